/*
 * Sorts samples into banks by their category. A bank's number is its row index in one of two
 * tables, and FindBank searches such a table for a main and sub category. PlaceByCategory decodes
 * a raw category number, asks FindBank for the bank and decides whether the entry can be kept.
 * Callers choose the table, so the same category can land in different banks.
 */
#include "External/Brusk/Product/Models/SampleBanks.h"

namespace Brusk::Product::SampleBanks
{
namespace SampleBanksDetail
{
using namespace Pellix::TavloSmp;

// Inserting or moving a row renumbers every bank after it.
constexpr SBank kManyBanksV2[] = {
    {kMainCat_AccordionHarm, kAnySub},  // 0
    {kMainCat_Bass, kAnySub},           // 1
    {kMainCat_Brass, 2},                // 2 ensemble
    {kMainCat_Brass, 1},                // 3 solo
    {kMainCat_Choir, kAnySub},          // 4
    {kMainCat_Drums, kAnySub},          // 5
    {kMainCat_Effects, kAnySub},        // 6
    {kMainCat_GuitarPlucked, kAnySub},  // 7
    {kMainCat_Mellotron, kAnySub},      // 8
    {kMainCat_Misc, kAnySub},           // 9
    {kMainCat_Orchestral, kAnySub},     // 10
    {kMainCat_Organ, kAnySub},          // 11
    {kMainCat_Percussion, kAnySub},     // 12
    {kMainCat_Piano, kAnySub},          // 13
    {kMainCat_Rhythmic, kAnySub},       // 14
    {kMainCat_Strings, 3},              // 15 analog
    {kMainCat_Strings, 2},              // 16 ensemble
    {kMainCat_Strings, 1},              // 17 solo
    {kMainCat_Synth, 3},                // 18 bass
    {kMainCat_Synth, 4},                // 19 classic
    {kMainCat_Synth, 7},                // 20 lead
    {kMainCat_Synth, 1},                // 21 pad
    {kMainCat_Wind, 2},                 // 22 ensemble
    {kMainCat_Wind, 1},                 // 23 solo
    {kMainCat_User, kAnySub},           // 24
    {kMainCat_Undefined, kAnySub},      // 25
};

// Rows 0 to 21 equal those of V2. There are no Wind rows, so User and Undefined sit at 22 and 23
// instead of 24 and 25, and a Wind sample ends in 23.
constexpr SBank kManyBanksV1[] = {
    {kMainCat_AccordionHarm, kAnySub},  // 0
    {kMainCat_Bass, kAnySub},           // 1
    {kMainCat_Brass, 2},                // 2 ensemble
    {kMainCat_Brass, 1},                // 3 solo
    {kMainCat_Choir, kAnySub},          // 4
    {kMainCat_Drums, kAnySub},          // 5
    {kMainCat_Effects, kAnySub},        // 6
    {kMainCat_GuitarPlucked, kAnySub},  // 7
    {kMainCat_Mellotron, kAnySub},      // 8
    {kMainCat_Misc, kAnySub},           // 9
    {kMainCat_Orchestral, kAnySub},     // 10
    {kMainCat_Organ, kAnySub},          // 11
    {kMainCat_Percussion, kAnySub},     // 12
    {kMainCat_Piano, kAnySub},          // 13
    {kMainCat_Rhythmic, kAnySub},       // 14
    {kMainCat_Strings, 3},              // 15 analog
    {kMainCat_Strings, 2},              // 16 ensemble
    {kMainCat_Strings, 1},              // 17 solo
    {kMainCat_Synth, 3},                // 18 bass
    {kMainCat_Synth, 4},                // 19 classic
    {kMainCat_Synth, 7},                // 20 lead
    {kMainCat_Synth, 1},                // 21 pad
    {kMainCat_User, kAnySub},           // 22
    {kMainCat_Undefined, kAnySub},      // 23
};
}  // namespace SampleBanksDetail

std::span<SBank const> ManyBanksV1()
{
    return SampleBanksDetail::kManyBanksV1;
}

std::span<SBank const> ManyBanksV2()
{
    return SampleBanksDetail::kManyBanksV2;
}

// The first matching row wins, and kAnySub on either side matches every sub category. In V2,
// Strings with sub 2 gives 16, while Strings with kAnySub gives 15, the first Strings row.
unsigned FindBank(std::span<SBank const> banks, Pellix::TavloSmp::EMainCat main, int sub)
{
    for (unsigned i = 0; i < banks.size(); ++i)
        if (banks[i].main == main && (banks[i].sub == kAnySub || sub == kAnySub || banks[i].sub == sub))
            return i;
    // A category without a row goes to the Undefined bank: Synth with sub 5 gives 25 in V2. The
    // test stops the recursion after one step, and a table that has no Undefined row ends at bank
    // 0.
    if (main != Pellix::TavloSmp::kMainCat_Undefined)
        return FindBank(banks, Pellix::TavloSmp::kMainCat_Undefined, kAnySub);
    return 0;
}

// The entry survives only if the file already sits in the bank its category asks for; otherwise it
// becomes 0xFFFFFFFF. With V2, a Brass file of sub 1 at bank 3, entry 7 stays there, but from bank
// 2 it gets bank 3 and entry 0xFFFFFFFF.
void PlaceByCategory(std::span<SBank const> banks, unsigned category, unsigned bank, unsigned entry,
                     unsigned* newBank, unsigned* newEntry)
{
    // These starting values lead to the Undefined bank if decoding writes nothing.
    Pellix::TavloSmp::EMainCat main = Pellix::TavloSmp::kMainCat_Undefined;
    unsigned char sub = 0;
    Pellix::TavloSmp::DecodeCategory(category, &main, &sub);
    *newBank = FindBank(banks, main, sub);
    *newEntry = *newBank == bank ? entry : 0xFFFFFFFF;
}
}  // namespace Brusk::Product::SampleBanks
