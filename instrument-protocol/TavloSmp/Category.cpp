/*
 * Turns category codes and main/sub pairs into names, list positions and sort orders, using the
 * tables in CategoryTable. Codes are first split by DecodeCategory and then looked up by linear
 * search through the pair table, whose order is also the order CompareCategory sorts by.
 * Out-of-range input gets a substitute such as an empty name, "Error", zero or a table entry, so
 * IsCategoryValid is the call that tells whether a code is listed. The composed names live in
 * static buffers that later calls overwrite.
 */
#include "instrument-protocol/TavloSmp/Category.h"
#include "instrument-protocol/TavloSmp/CategoryTable.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Pellix::TavloSmp
{
namespace CategoryDetail
{
// Room for 32 characters and the terminating zero; snprintf cuts longer names.
constexpr unsigned kNameBufferSize = 33;
const char kError[] = "Error";

// The cast turns a negative value into a large one, so a single comparison covers both ends of the
// range.
bool IsMainKnown(EMainCat main) { return unsigned(main) < CategoryTable::kMainCnt; }
bool IsSubKnown(EMainCat main, unsigned char sub) { return IsMainKnown(main) && sub < CategoryTable::kMain[main].subCnt; }

// Composes "M S" (or "S M") with the given separator; an empty sub name gives M alone
// when a separator is used, and a sub out of range reads "Error".
const char* Compose(char* buffer, EMainCat main, unsigned char sub, bool mainFirst, bool shortNames, const char* separator)
{
    const char* m = GetMainCategoryName(main, shortNames);
    const char* s = IsSubKnown(main, sub) ? GetSubCategoryName(main, sub, shortNames) : kError;
    std::string text;
    if (*separator && *s == '\0')
        text = m;
    else if (mainFirst)
        text = std::string(m) + separator + s;
    else
        text = std::string(s) + separator + m;
    std::snprintf(buffer, kNameBufferSize, "%s", text.c_str());
    return buffer;
}
}  // namespace CategoryDetail

const char* GetMainCategoryName(EMainCat main, bool shortName)
{
    if (!CategoryDetail::IsMainKnown(main))
        return "";
    const auto& entry = CategoryTable::kMain[main];
    return shortName ? entry.shortName : entry.longName;
}

const char* GetSubCategoryName(EMainCat main, unsigned char sub, bool shortName)
{
    if (!CategoryDetail::IsSubKnown(main, sub))
        return CategoryDetail::kError;
    const auto& entry = CategoryTable::kMain[main].sub[sub];
    return shortName ? entry.shortName : entry.longName;
}

unsigned GetSubCategoryCnt(EMainCat main) { return CategoryDetail::IsMainKnown(main) ? CategoryTable::kMain[main].subCnt : 0; }

// The result stays valid only until the next call of this function, so callers that keep it must
// copy it. The two shorter forms have buffers of their own, so a long and a short name can be held
// together.
const char* GetCategoryNameLong(EMainCat main, unsigned char sub, bool mainFirst)
{
    static char buffer[CategoryDetail::kNameBufferSize];
    return CategoryDetail::Compose(buffer, main, sub, mainFirst, false, " ");
}

const char* GetCategoryNameShorter(EMainCat main, unsigned char sub, bool mainFirst)
{
    static char buffer[CategoryDetail::kNameBufferSize];
    return CategoryDetail::Compose(buffer, main, sub, mainFirst, true, " ");
}

const char* GetCategoryNameShort(EMainCat main, unsigned char sub, bool mainFirst)
{
    static char buffer[CategoryDetail::kNameBufferSize];
    return CategoryDetail::Compose(buffer, main, sub, mainFirst, true, "");
}

unsigned GetCatCnt() { return CategoryTable::kPairCnt; }

unsigned GetCatIndex(unsigned int code)
{
    EMainCat main;
    unsigned char sub;
    DecodeCategory(code, &main, &sub);
    for (unsigned i = 0; i < CategoryTable::kPairCnt; ++i)
        if (CategoryTable::kPairs[i] == SCatPair{main, sub})
            return i;
    // An unlisted code shares the last entry's index, so CompareCategory puts it at the end and
    // treats it as equal to that entry.
    return CategoryTable::kPairCnt - 1;
}

bool CompareCategory(unsigned int lhs, unsigned int rhs) { return GetCatIndex(lhs) < GetCatIndex(rhs); }

bool CompareCategoryAlpha(unsigned int lhs, unsigned int rhs)
{
    // Equal codes must give false for a valid sort order, and the all-ones code goes behind the
    // others.
    if (lhs == rhs || lhs == 0xFFFFFFFFu)
        return false;
    if (rhs == 0xFFFFFFFFu)
        return true;
    EMainCat main;
    unsigned char sub;
    DecodeCategory(lhs, &main, &sub);
    // The copy is needed: the second GetCategoryNameLong call writes to the same buffer, and
    // without it the name would be compared with itself.
    const std::string left = GetCategoryNameLong(main, sub, true);
    DecodeCategory(rhs, &main, &sub);
    return left < GetCategoryNameLong(main, sub, true);
}

bool IsCategoryValid(unsigned int code)
{
    EMainCat main;
    unsigned char sub;
    DecodeCategory(code, &main, &sub);
    for (const SCatPair& pair : CategoryTable::kPairs)
        if (pair == SCatPair{main, sub})
            return true;
    return false;
}

EMainCat ConvertCategoryMain7to5(EMainCat main)
{
    switch (main)
    {
    case kMainCat_Mellotron: return kMainCat_Misc;
    case kMainCat_Rhythmic: return kMainCat_Percussion;
    case kMainCat_Wind: return kMainCat_Brass;
    default: return main;
    }
}

// Takes main as it was before ConvertCategoryMain7to5, because that call replaces two of the
// values tested here. With kMainCat_Rhythmic, sub 4 becomes 0; with the converted
// kMainCat_Percussion it would stay 4.
unsigned char ConvertCategorySub7to5(EMainCat main, unsigned char sub)
{
    if (main == kMainCat_Mellotron || main == kMainCat_Rhythmic)
        return 0;
    if (main == kMainCat_Synth && sub >= 3 && sub <= 7)
        return 0;
    return sub;
}

// A pair missing from the table leaves the iterator on the first entry, unlike GetCatIndex, which
// falls back to the last.
CCatIterator::CCatIterator(const SCatPair& pair) : m_pos(0)
{
    for (unsigned i = 0; i < CategoryTable::kPairCnt; ++i)
        if (CategoryTable::kPairs[i] == pair)
            m_pos = i;
}

unsigned CCatIterator::End() { return CategoryTable::kPairCnt; }

// When IsOk() is false the table is not read, and the caller gets a default SCatPair.
SCatPair CCatIterator::operator*() const { return IsOk() ? CategoryTable::kPairs[m_pos] : SCatPair{}; }
}  // namespace Pellix::TavloSmp
