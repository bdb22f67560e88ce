/*
 * Builds two fixed tables of sample banks at compile time and searches them for the bank of a
 * sample category. The index of a row is the bank number, so a row moved or inserted renumbers the
 * banks behind it. Both tables are joined from shared pieces, which keeps their first 22 banks
 * equal. PlaceByCategory decodes a category code and hands the result to FindBank, which works on
 * either table.
 */
#include "External/Brusk/Product/OlderModels/SampleBanks.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace Brusk::Product::SampleBanks
{
namespace SampleBanksDetail
{
using namespace Pellix::TavloSmp;

// The banks both layouts begin with, one per category up to the synth pads.
constexpr SBank kCategoryBanks[] = {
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
};

// Only the second layout takes these two; they push user from bank 22 to 24 and undefined from 23
// to 25.
constexpr SBank kWindBanks[] = {
    {kMainCat_Wind, 2},  // ensemble
    {kMainCat_Wind, 1},  // solo
};

// Both layouts end with these.
constexpr SBank kLastBanks[] = {
    {kMainCat_User, kAnySub},
    {kMainCat_Undefined, kAnySub},
};

// Each array length is deduced, so the result size follows the pieces: 22 + 2 + 2 gives 26. The
// fold runs left to right, so the argument order sets the bank numbers.
template <size_t... N>
constexpr std::array<SBank, (N + ...)> Join(SBank const (&... parts)[N])
{
    std::array<SBank, (N + ...)> result{};
    size_t at = 0;
    ((std::copy(std::begin(parts), std::end(parts), result.begin() + at), at += N), ...);
    return result;
}

// 24 banks: 0 to 21 by category, 22 user, 23 undefined.
constexpr auto kManyBanksV1 = Join(kCategoryBanks, kLastBanks);
// 26 banks: 0 to 21 by category, 22 and 23 wind, 24 user, 25 undefined.
constexpr auto kManyBanksV2 = Join(kCategoryBanks, kWindBanks, kLastBanks);
static_assert(kManyBanksV1.size() == 24 && kManyBanksV2.size() == 26);
}  // namespace SampleBanksDetail

std::span<SBank const> ManyBanksV1()
{
    return SampleBanksDetail::kManyBanksV1;
}

std::span<SBank const> ManyBanksV2()
{
    return SampleBanksDetail::kManyBanksV2;
}

unsigned FindBank(std::span<SBank const> banks, Pellix::TavloSmp::EMainCat main, int sub)
{
    for (unsigned i = 0; i < banks.size(); ++i)
        if (banks[i].main == main && (banks[i].sub == kAnySub || sub == kAnySub || banks[i].sub == sub))
            return i;
    // The second search asks for the undefined category itself, so it cannot recurse again. Synth
    // sub-category 5 has no row and ends in bank 25 of the second layout or 23 of the first.
    if (main != Pellix::TavloSmp::kMainCat_Undefined)
        return FindBank(banks, Pellix::TavloSmp::kMainCat_Undefined, kAnySub);
    return 0;
}

void PlaceByCategory(std::span<SBank const> banks, unsigned category, unsigned bank, unsigned entry,
                     unsigned* newBank, unsigned* newEntry)
{
    Pellix::TavloSmp::EMainCat main = Pellix::TavloSmp::kMainCat_Undefined;
    unsigned char sub = 0;
    Pellix::TavloSmp::DecodeCategory(category, &main, &sub);
    *newBank = FindBank(banks, main, sub);
    *newEntry = *newBank == bank ? entry : 0xFFFFFFFF;
}
}  // namespace Brusk::Product::SampleBanks
