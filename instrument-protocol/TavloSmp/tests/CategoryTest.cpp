/*
 * Checks the category functions against literal expectations: composed and single names, the
 * 32-bit code, the presentation order, both comparisons and the conversion to the older set. Most
 * tests walk a table of named cases, with SCOPED_TRACE adding the case to a failure message. The
 * order test drives the iterator through the whole list and feeds its pairs back into the index
 * functions, so the two directions have to agree. Out-of-range categories are covered as well,
 * since they have defined results.
 */
#include "instrument-protocol/TavloSmp/Category.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace Pellix::TavloSmp;

namespace CategoryTests
{
// One category pair with the text expected from the long, shorter and short composers. The main
// category is a plain number so that rows can go past the enum, as 19 and 40 do.
struct SNameCase
{
    const char* name;
    unsigned main;
    unsigned sub;
    bool mainFirst;
    const char* longName;
    const char* shorter;
    const char* shortName;
};

// An empty part drops the space as well, so Orchestral stands alone. A main out of range still
// pairs its empty name with "Error", and the long and shorter forms keep the space: " Error" with
// main first, "Error " with sub first. The short form joins the parts without a space.
const SNameCase kNameCases[] = {
    {"strings ensemble", 9, 2, true, "Strings Ensemble", "Strings Ensem", "StringsEnsem"},
    {"acoustic piano sub first", 8, 1, false, "Acoustic Piano", "Piano", "Piano"},
    {"synth misc has a sub name", 10, 0, true, "Synth Misc", "Syn Misc", "SynMisc"},
    {"synth classic", 10, 4, false, "Classic Synth", "Cla Syn", "ClaSyn"},
    {"main without subs", 13, 0, true, "Orchestral", "Orchest", "Orchest"},
    {"sub out of range main first", 10, 8, true, "Synth Error", "Syn Error", "SynError"},
    {"sub out of range sub first", 4, 1, false, "Error Effects", "Error FX", "ErrorFX"},
    {"main out of range main first", 19, 0, true, " Error", " Error", "Error"},
    {"main out of range sub first", 40, 0, false, "Error ", "Error ", "Error"},
    {"percussion tuned short", 7, 1, true, "Percussion Tuned", "Perc Tuned", "PercTuned"},
    {"percussion percussive has no short sub", 7, 2, true, "Percussion Percussive", "Perc", "Perc"},
    {"wind solo", 18, 1, true, "Wind Solo", "Wind Solo", "WindSolo"},
};
}  // namespace CategoryTests

TEST(Category, ComposedNames)
{
    for (const auto& c : CategoryTests::kNameCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(GetCategoryNameLong(EMainCat(c.main), c.sub, c.mainFirst), c.longName);
        EXPECT_STREQ(GetCategoryNameShorter(EMainCat(c.main), c.sub, c.mainFirst), c.shorter);
        EXPECT_STREQ(GetCategoryNameShort(EMainCat(c.main), c.sub, c.mainFirst), c.shortName);
    }
}

TEST(Category, SingleNamesAndCounts)
{
    EXPECT_STREQ(GetSubCategoryName(kMainCat_Synth, 8, false), "Error");
    // With an unknown main there are no subs, so even sub 0 is out of range and gives "Error",
    // while the main name is empty.
    EXPECT_STREQ(GetSubCategoryName(EMainCat(19), 0, false), "Error");
    EXPECT_STREQ(GetMainCategoryName(EMainCat(19), false), "");
    EXPECT_STREQ(GetMainCategoryName(kMainCat_GuitarPlucked, true), "Gtr/Pluck");
    EXPECT_STREQ(GetSubCategoryName(kMainCat_Strings, 3, true), "Ana");
    EXPECT_STREQ(GetSubCategoryName(kMainCat_Bass, 0, false), "");
    EXPECT_EQ(GetSubCategoryCnt(kMainCat_Synth), 8u);
    EXPECT_EQ(GetSubCategoryCnt(kMainCat_Percussion), 3u);
    EXPECT_EQ(GetSubCategoryCnt(EMainCat(19)), 0u);
}

TEST(Category, CodeEncodingIgnoresBits8To15)
{
    // Main 10 is 0xA, shifted up by 16 bits, with sub 4 in the low byte.
    EXPECT_EQ(EncodeCategory(kMainCat_Synth, 4), 0xA0004u);
    EMainCat main;
    unsigned char sub;
    // The 0x12 in bits 8 to 15 must vanish: the result is the same pair as for 0xA0004.
    DecodeCategory(0xA1204, &main, &sub);
    EXPECT_EQ(main, kMainCat_Synth);
    EXPECT_EQ(sub, 4);
}

TEST(Category, PresentationOrder)
{
    // The order is spelled out again instead of read from kPairs, so an accidental change to that
    // table fails here.
    const unsigned kExpected[][2] = {{9, 2}, {9, 1}, {12, 2}, {12, 1}, {18, 2}, {18, 1}, {13, 0}, {1, 0}, {5, 0},
                                     {7, 1}, {8, 0}, {6, 0}, {3, 0}, {11, 0}, {9, 3}, {16, 0}, {10, 4}, {10, 1},
                                     {10, 7}, {10, 3}, {17, 0}, {2, 0}, {4, 0}, {14, 0}, {15, 0}, {0, 0}};
    ASSERT_EQ(GetCatCnt(), 26u);
    unsigned index = 0;
    // The iterator and the index advance together, which ties position, pair and code to one
    // another at each step.
    for (CCatIterator it(CCatIterator::Begin()); it.IsOk(); ++it, ++index)
    {
        SCOPED_TRACE(index);
        const SCatPair pair = *it;
        EXPECT_EQ(unsigned(pair.main), kExpected[index][0]);
        EXPECT_EQ(pair.sub, kExpected[index][1]);
        const unsigned code = EncodeCategory(pair.main, pair.sub);
        EXPECT_EQ(GetCatIndex(code), index);
        EXPECT_TRUE(IsCategoryValid(code));
        // Every listed pair names a sub-category its main category has.
        EXPECT_LT(pair.sub, GetSubCategoryCnt(pair.main));
        EXPECT_EQ(CCatIterator(pair).GetPos(), index);
    }
    // Shows that the loop ended after the last pair and not early.
    EXPECT_EQ(index, 26u);
}

TEST(Category, IndexValidityAndComparison)
{
    struct SCase
    {
        const char* name;
        unsigned code;
        unsigned index;
        bool valid;
    };
    // Index 25 is ambiguous: the undefined code really stands there, and unlisted codes fall back
    // to it. The valid column tells them apart. 0x130000 is main 19, one past the table.
    const SCase kCases[] = {
        {"first pair", 0x90002, 0, true},
        {"undefined", 0, 25, true},
        {"synth fx is not listed", 0xA0002, 25, false},
        {"synth pad", 0xA0001, 17, true},
        {"main beyond the table", 0x130000, 25, false},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetCatIndex(c.code), c.index);
        EXPECT_EQ(IsCategoryValid(c.code), c.valid);
    }
    EXPECT_TRUE(CompareCategory(0x90002, 0));
    EXPECT_FALSE(CompareCategory(0, 0x90002));
    // An unlisted pair starts the iterator at 0, whereas GetCatIndex answers 25 for the same pair.
    EXPECT_EQ(CCatIterator(SCatPair{kMainCat_Synth, 2}).GetPos(), 0u);
}

TEST(Category, AlphabeticalOrderPutsAllOnesLast)
{
    // Compares "Piano Acoustic" with "Organ Tonewheel". With the sub-category first, Acoustic
    // would precede Tonewheel and the answer would turn round.
    EXPECT_FALSE(CompareCategoryAlpha(0x80001, 0x60003));
    EXPECT_TRUE(CompareCategoryAlpha(0x60003, 0x80001));
    // Equal codes must compare false, because std::sort requires a strict ordering.
    EXPECT_FALSE(CompareCategoryAlpha(0x60003, 0x60003));
    EXPECT_FALSE(CompareCategoryAlpha(0xFFFFFFFF, 0x10001));
    EXPECT_TRUE(CompareCategoryAlpha(0x10001, 0xFFFFFFFF));

    std::vector<unsigned> codes;
    for (CCatIterator it; it.IsOk(); ++it)
        codes.push_back(EncodeCategory((*it).main, (*it).sub));
    codes.push_back(0xFFFFFFFF);
    std::sort(codes.begin(), codes.end(), CompareCategoryAlpha);
    EXPECT_EQ(codes.back(), 0xFFFFFFFFu);
    // The bound stops before the last element, the all-ones code, whose place is not decided by
    // its name.
    for (size_t i = 1; i + 1 < codes.size(); ++i)
    {
        // The name is copied into a string because the next call overwrites the static buffer it
        // points to.
        std::string a = GetCategoryNameLong(EMainCat(codes[i - 1] >> 16), codes[i - 1] & 0xFF, true);
        EXPECT_LE(a, std::string(GetCategoryNameLong(EMainCat(codes[i] >> 16), codes[i] & 0xFF, true)));
    }
}

TEST(Category, ConversionToTheOlderSet)
{
    struct SCase
    {
        const char* name;
        unsigned main, sub, main5, sub5;
    };
    // Within Synth, sub 2 survives while 3, 5 and 7 fall back to 0. Wind changes its main category
    // but keeps its sub.
    const SCase kCases[] = {
        {"wind becomes brass, sub kept", 18, 2, 12, 2},
        {"mellotron becomes misc", 16, 0, 14, 0},
        {"rhythmic becomes percussion", 17, 0, 7, 0},
        {"synth fx kept", 10, 2, 10, 2},
        {"synth rhythmic dropped", 10, 5, 10, 0},
        {"synth bass dropped", 10, 3, 10, 0},
        {"synth lead dropped", 10, 7, 10, 0},
        {"strings kept", 9, 3, 9, 3},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unsigned(ConvertCategoryMain7to5(EMainCat(c.main))), c.main5);
        EXPECT_EQ(ConvertCategorySub7to5(EMainCat(c.main), c.sub), c.sub5);
    }
    // Every converted main category lies within the older set of 16.
    for (unsigned main = 0; main <= kMainCat_Last; ++main)
        EXPECT_LE(unsigned(ConvertCategoryMain7to5(EMainCat(main))), 15u);
}
