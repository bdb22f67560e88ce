#pragma once

// Which Sound Library categories belong to a piano or sample bank, as the
// models with bank tables answer BankToCategories. A model class calls
// BankToCategories below with its piano table; unlike the base answer it
// appends to the list.

#include "External/Brusk/Product/ProductBase.h"

#include <span>
#include <vector>

namespace Brusk::Product
{
// The piano category numbers of the catalogue that one piano bank holds.
struct SPianoBank
{
    unsigned count = 0;
    unsigned numbers[7] = {};
};

// The sample category code (main << 16 | sub) of each of the 26 sample banks;
// the newest Vorta description gives it out as its sample bank categories.
std::span<unsigned const> GetSampleBankCategoryTable();

// Piano bank tables of the models that share this answer.
extern const std::span<SPianoBank const> kPianoBanks_Arden6;    // also Arden 5, Dorsa 2, Vorta 4
extern const std::span<SPianoBank const> kPianoBanks_Kaldo3;    // both Kaldo 3 classes
extern const std::span<SPianoBank const> kPianoBanks_Kaldo3HP;  // also Kaldo 4
extern const std::span<SPianoBank const> kPianoBanks_Arden;
extern const std::span<SPianoBank const> kPianoBanks_Arden2;    // also Vorta 2, Kaldo 5, Arden 3
extern const std::span<SPianoBank const> kPianoBanks_Vorta;     // every first-generation Vorta class
extern const std::span<SPianoBank const> kPianoBanks_Vorta3;    // also Kaldo 6, Arden 4

// Sample banks: the bank's category with main category in the low half and
// sub-category in the high half; a bank past the table gives 1 and appends
// nothing. Piano banks: the bank's numbers in table order, or "no category"
// past the table. Any other kind gives 1.
int BankToCategories(ECategoryIntrumentType kind, unsigned bank, std::span<SPianoBank const> pianoBanks,
                     std::vector<SoundLibrary::CategoryID>& out);
// Appends the Sound Library synth categories that go with a synth bank's
// category (the Kaldo 5 merge, which the Vorta 2 and Arden 3 descriptions share).
void MergeSynthCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out);
}  // namespace Brusk::Product
