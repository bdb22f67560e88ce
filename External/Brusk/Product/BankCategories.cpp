/*
 * Translates piano, sample and synth banks into Sound Library category ids. Results are added
 * behind whatever the caller's list already holds.
 */
#include "External/Brusk/Product/BankCategories.h"

namespace Brusk::Product
{
int BankToCategories(ECategoryIntrumentType kind, unsigned bank, std::span<SPianoBank const> pianoBanks,
                     std::vector<SoundLibrary::CategoryID>& out)
{
    switch (kind)
    {
    case eCategoryIntrumentType_Sample:
    {
        const std::span<unsigned const> table = GetSampleBankCategoryTable();
        if (bank >= table.size())
            return 1;
        const unsigned code = table[bank];
        // Swaps the halves: bank 2 holds 0xC0002 and yields 0x2000C, main category 12 low and
        // sub-category 2 high.
        out.push_back((code << 16) | (code >> 16));
        return 0;
    }
    case eCategoryIntrumentType_Piano:
        if (bank >= pianoBanks.size())
        {
            out.push_back(0xFFFFFFFF);
            return 0;
        }
        // The second bound keeps the read inside the array should a count exceed its size.
        for (unsigned i = 0; i < pianoBanks[bank].count && i < std::size(pianoBanks[bank].numbers); ++i)
            out.push_back(pianoBanks[bank].numbers[i]);
        return 0;
    default:
        return 1;
    }
}
void MergeSynthCategories(unsigned category, std::vector<SoundLibrary::CategoryID>& out)
{
    // A Sound Library key: x in the low half, y in the high half.
    const auto key = [](unsigned x, unsigned y) { return SoundLibrary::CategoryID(x | (y << 16)); };
    const unsigned main = category >> 16;
    const unsigned sub = category & 0xFF;
    // Any one of the three brings in all three: 0xA0004 appends 0x4000A, 0xA and 0x7000A. A
    // category outside both groups appends nothing.
    if (main == 10 && (sub == 0 || sub == 4 || sub == 7))
    {
        out.push_back(key(10, 4));
        out.push_back(key(10, 0));
        out.push_back(key(10, 7));
    }
    else if ((main == 10 && sub == 3) || (main == 1 && sub == 0))
    {
        out.push_back(key(1, 0));
        out.push_back(key(10, 3));
    }
}
}  // namespace Brusk::Product
