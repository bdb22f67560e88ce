#include "External/Brusk/Product/BankCategories.h"

namespace Brusk::Product
{
namespace BankCategoryTablesDetail
{
constexpr unsigned kSampleBanks[] = {
    0x30000,  // 0 Accordion/Harm
    0x10000,  // 1 Bass
    0xC0002,  // 2 Brass; Ensemble
    0xC0001,  // 3 Brass; Solo
    0xB0000,  // 4 Choir
    0x20000,  // 5 Drums
    0x40000,  // 6 Effects
    0x50000,  // 7 Guitar/Plucked
    0x100000,  // 8 Mellotron
    0xE0000,  // 9 Misc
    0xD0000,  // 10 Orchestral
    0x60000,  // 11 Organ
    0x70001,  // 12 Percussion; Tuned
    0x80000,  // 13 Piano
    0x110000,  // 14 Rhythmic
    0x90003,  // 15 Strings; Analog
    0x90002,  // 16 Strings; Ensemble
    0x90001,  // 17 Strings; Solo
    0xA0003,  // 18 Synth; Bass
    0xA0004,  // 19 Synth; Classic
    0xA0007,  // 20 Synth; Lead
    0xA0001,  // 21 Synth; Pad
    0x120002,  // 22 Wind; Ensemble
    0x120001,  // 23 Wind; Solo
    0xF0000,  // 24 User
    0x0,  // 25 Undefined
};

// CArden6, CArden5, CDorsa2, CVorta4
constexpr SPianoBank kPianoBanks_Arden6Data[] = {
    {2, {5, 1}},
    {1, {6}},
    {2, {3, 2}},
    {2, {4, 7}},
    {2, {14, 15}},
    {3, {16, 8, 0}},
};
// CKaldo3Base
constexpr SPianoBank kPianoBanks_Kaldo3Data[] = {
    {5, {5, 1, 16, 8, 0}},
    {1, {6}},
    {4, {3, 2, 14, 15}},
    {4, {3, 2, 14, 15}},
    {2, {4, 7}},
};
// CKaldo3HP, CKaldo4
constexpr SPianoBank kPianoBanks_Kaldo3HPData[] = {
    {5, {5, 1, 16, 8, 0}},
    {1, {6}},
    {2, {3, 2}},
    {2, {14, 15}},
    {2, {4, 7}},
};
// CArden
constexpr SPianoBank kPianoBanks_ArdenData[] = {
    {4, {5, 16, 8, 0}},
    {1, {6}},
    {4, {3, 2, 14, 15}},
    {1, {1}},
    {1, {4}},
    {1, {7}},
};
// CArden2, CVorta2, CKaldo5, CArden3
constexpr SPianoBank kPianoBanks_Arden2Data[] = {
    {5, {5, 1, 16, 8, 0}},
    {1, {6}},
    {2, {3, 2}},
    {2, {14, 15}},
    {1, {4}},
    {1, {7}},
};
// CVortaBase
constexpr SPianoBank kPianoBanks_VortaData[] = {
    {7, {3, 2, 14, 15, 16, 8, 0}},
    {7, {3, 2, 14, 15, 16, 8, 0}},
    {2, {4, 7}},
    {1, {5}},
    {1, {6}},
    {1, {1}},
};
// CVorta3, CKaldo6, CArden4
constexpr SPianoBank kPianoBanks_Vorta3Data[] = {
    {2, {5, 1}},
    {1, {6}},
    {2, {3, 2}},
    {2, {4, 7}},
    {1, {14}},
    {4, {15, 16, 8, 0}},
};
}  // namespace BankCategoryTablesDetail

std::span<unsigned const> GetSampleBankCategoryTable()
{
    return BankCategoryTablesDetail::kSampleBanks;
}

const std::span<SPianoBank const> kPianoBanks_Arden6 = BankCategoryTablesDetail::kPianoBanks_Arden6Data;
const std::span<SPianoBank const> kPianoBanks_Kaldo3 = BankCategoryTablesDetail::kPianoBanks_Kaldo3Data;
const std::span<SPianoBank const> kPianoBanks_Kaldo3HP = BankCategoryTablesDetail::kPianoBanks_Kaldo3HPData;
const std::span<SPianoBank const> kPianoBanks_Arden = BankCategoryTablesDetail::kPianoBanks_ArdenData;
const std::span<SPianoBank const> kPianoBanks_Arden2 = BankCategoryTablesDetail::kPianoBanks_Arden2Data;
const std::span<SPianoBank const> kPianoBanks_Vorta = BankCategoryTablesDetail::kPianoBanks_VortaData;
const std::span<SPianoBank const> kPianoBanks_Vorta3 = BankCategoryTablesDetail::kPianoBanks_Vorta3Data;
}  // namespace Brusk::Product
