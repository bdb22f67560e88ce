#pragma once

// Sample categories: a main category and a sub-category, their names, the
// 32-bit category code, the fixed presentation order of the 26 category pairs
// and the conversion to the older 16-category set.

#include <cstdint>

namespace Pellix::TavloSmp
{
enum EMainCat : uint32_t
{
    kMainCat_Undefined = 0,
    kMainCat_Bass = 1,
    kMainCat_Drums = 2,
    kMainCat_AccordionHarm = 3,
    kMainCat_Effects = 4,
    kMainCat_GuitarPlucked = 5,
    kMainCat_Organ = 6,
    kMainCat_Percussion = 7,
    kMainCat_Piano = 8,
    kMainCat_Strings = 9,
    kMainCat_Synth = 10,
    kMainCat_Choir = 11,
    kMainCat_Brass = 12,
    kMainCat_Orchestral = 13,
    kMainCat_Misc = 14,
    kMainCat_User = 15,
    kMainCat_Mellotron = 16,
    kMainCat_Rhythmic = 17,
    kMainCat_Wind = 18,
    kMainCat_Last = kMainCat_Wind,
};

struct SCatPair
{
    EMainCat main = kMainCat_Undefined;
    unsigned char sub = 0;

    bool operator==(const SCatPair& rhs) const { return main == rhs.main && sub == rhs.sub; }
};

// The names are "" for a main above 18; a sub out of range gives "Error".
const char* GetMainCategoryName(EMainCat main, bool shortName);
const char* GetSubCategoryName(EMainCat main, unsigned char sub, bool shortName);
unsigned GetSubCategoryCnt(EMainCat main);

// Composed names. Each returns its own static buffer of 33 characters that
// the next call of the same function overwrites; callers copy the text.
const char* GetCategoryNameLong(EMainCat main, unsigned char sub, bool mainFirst);
const char* GetCategoryNameShorter(EMainCat main, unsigned char sub, bool mainFirst);
const char* GetCategoryNameShort(EMainCat main, unsigned char sub, bool mainFirst);

// Main category in bits 16 and up, sub-category in bits 0-7; bits 8-15 are ignored.
inline unsigned int EncodeCategory(EMainCat main, unsigned char sub) { return unsigned(main) << 16 | sub; }
inline void DecodeCategory(unsigned int code, EMainCat* main, unsigned char* sub)
{
    *main = EMainCat(code >> 16);
    *sub = (unsigned char)(code & 0xFF);
}

// The presentation order: index of a code's pair, 25 ("Undefined") for a code not in the list.
unsigned GetCatCnt();
unsigned GetCatIndex(unsigned int code);
bool CompareCategory(unsigned int lhs, unsigned int rhs);
// Alphabetical by the long name, main first; the all-ones code sorts last.
bool CompareCategoryAlpha(unsigned int lhs, unsigned int rhs);
bool IsCategoryValid(unsigned int code);

// Onto the older main categories 0..15, as generation-2 files store them.
EMainCat ConvertCategoryMain7to5(EMainCat main);
unsigned char ConvertCategorySub7to5(EMainCat main, unsigned char sub);

// A position in the presentation order.
class CCatIterator
{
public:
    explicit CCatIterator(unsigned pos = 0) : m_pos(pos) {}
    // A pair that is not in the list starts at position 0.
    explicit CCatIterator(const SCatPair& pair);

    static unsigned Begin() { return 0; }
    static unsigned End();
    static unsigned GetCnt() { return End(); }

    bool IsOk() const { return m_pos < End(); }
    SCatPair operator*() const;
    CCatIterator& operator++()
    {
        ++m_pos;
        return *this;
    }
    CCatIterator& operator--()
    {
        --m_pos;
        return *this;
    }
    bool operator==(const CCatIterator& rhs) const { return m_pos == rhs.m_pos; }
    bool operator!=(const CCatIterator& rhs) const { return m_pos != rhs.m_pos; }
    unsigned GetPos() const { return m_pos; }

private:
    unsigned m_pos;
};
}  // namespace Pellix::TavloSmp
