/*
 * Checks the preset defaults and the conversions between versions 5, 7 and 9. Records are
 * converted up and back again, because the way down is lossy and the expected result may differ
 * from the input. Targets are often filled with odd values beforehand, which shows which positions
 * a conversion overwrites and which it leaves alone.
 */
#include "instrument-protocol/TavloSmp/Preset.h"

#include <gtest/gtest.h>

using namespace Pellix::TavloSmp;

TEST(Preset, Defaults)
{
    const SPreset7 p7;
    const SPreset9 p9;
    // Lists position and value of the nonzero defaults; the other positions are expected to be 0
    // in both records.
    const int kNonZero7[][2] = {{1, 127}, {2, 127}, {6, 59}, {7, 127}, {8, 30}, {12, 127}};
    int expected[SPreset7::kCnt] = {};
    for (const auto& v : kNonZero7)
        expected[v[0]] = v[1];
    for (unsigned i = 0; i < SPreset7::kCnt; ++i)
    {
        EXPECT_EQ(p7.value[i], expected[i]) << i;
        EXPECT_EQ(p9.value[i], expected[i]) << i;
    }
    EXPECT_EQ(p9.value[26], 6);
    EXPECT_EQ(p9.value[25], 0);
    EXPECT_FALSE(p9.flag1 || p9.flag2 || p9.flag3);
}

// Takes a version-5 record up to version 7 and back, then repeats the trip through version 9 and
// expects the same results.
TEST(Preset, FiveToSevenToFive)
{
    struct SCase
    {
        const char* name;
        int p5[9];
        int p7Index[6];   // the version-7 values checked (index, -1 ends)
        int p7Value[6];
        int back[9];      // the version-5 record after converting back
    };
    // The returned record can differ from the input. In the extremes case, value 4 goes from 3 to
    // 127 and back to 2, since indexes 2 and 3 share 127. With the filter off, value 3 returns as
    // 1, and values 4 and 5 return as 0 because they were derived from the defaults 0 and 127.
    const SCase kCases[] = {
        {"filter on, mid values", {0, 0, 0, 1, 1, 2, 0, 0, 0}, {4, 12, 16, 14, 10, -1}, {32, 41, 87, 3, 0},
         {0, 0, 0, 1, 1, 2, 0, 0, 0}},
        {"filter on, extremes", {2, 3, 0, 1, 3, 0, 0, 0, 0}, {4, 12, 16, 1, 2, 3}, {127, 127, 0, 75, 0, 62},
         {2, 3, 0, 1, 2, 0, 0, 0, 0}},
        {"filter off keeps the defaults", {1, 1, 0, 0, 3, 2, 0, 0, 0}, {4, 12, 14, 1, 2, 3}, {0, 127, 0, 102, 0, 32},
         {1, 1, 0, 1, 0, 0, 0, 0, 0}},
        {"out of range indexes leave the defaults", {7, -1, 0, 1, 9, 5, 0, 0, 0}, {4, 12, 1, 2, 3, 14},
         {0, 127, 127, 127, 0, 3}, {0, 0, 0, 1, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        SPreset5 p5;
        std::copy(c.p5, c.p5 + 9, p5.value);
        SPreset7 p7;
        p7.value[20] = 99;  // overwritten by the defaults
        Convert(p5, p7);
        EXPECT_EQ(p7.value[20], 0);
        for (int i = 0; i < 6 && c.p7Index[i] >= 0; ++i)
            EXPECT_EQ(p7.value[c.p7Index[i]], c.p7Value[i]) << "P7[" << c.p7Index[i] << "]";
        SPreset5 back;
        // The stale 5 must come back as 0, since converting down resets the whole version-5 record
        // first.
        back.value[8] = 5;
        Convert(p7, back);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(back.value[i], c.back[i]) << "P5[" << i << "]";

        // The same rules through the version-9 record.
        SPreset9 p9;
        // Position 90 lies past the 24 shared values, so converting from version 5 must leave the
        // 42 in place.
        p9.value[90] = 42;
        Convert(p5, p9);
        for (unsigned i = 0; i < SPreset7::kCnt; ++i)
            EXPECT_EQ(p9.value[i], p7.value[i]) << i;
        EXPECT_EQ(p9.value[90], 42);
        SPreset5 back9;
        Convert(p9, back9);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(back9.value[i], c.back[i]) << "P5[" << i << "] via 9";
    }
}

TEST(Preset, SevenToNine)
{
    struct SCase
    {
        const char* name;
        // The number in a field's name is the position it sets or checks: v for version 7, p for
        // version 9.
        int v2, v3, v4, v10, v11, v12, v14;
        int fltType, p24, p25, p80, p81, p82;
    };
    // In the clamp case value 14 = 3 gives a step of 12, so 100 becomes 124 and then 148, cut to
    // 127. In the type 6 case value 14 = 4 is outside 1 to 3, so the step is 0 and the three
    // values stay at 60.
    const SCase kCases[] = {
        {"no filter whatever the type", 0, 20, 100, 7, 0, 127, 0, 6, 1, 3, 127, 127, 127},
        {"steep slope clamps at 127", 127, 5, 31, 0, 0, 100, 3, 2, 0, 0, 100, 124, 127},
        {"type 0 slope 1", 127, 5, 64, 0, 1, 60, 1, 1, 0, 2, 60, 68, 76},
        {"type 0 other slope", 127, 5, 64, 0, 2, 60, 2, 0, 0, 2, 60, 76, 92},
        {"type 6", 127, 5, 64, 6, 0, 60, 4, 3, 0, 2, 60, 60, 60},
        {"type 7 slope 0", 127, 5, 64, 7, 0, 60, 0, 5, 0, 2, 60, 60, 60},
        {"type 7 slope 1", 127, 5, 64, 7, 1, 60, 0, 4, 0, 2, 60, 60, 60},
        {"other type", 127, 5, 64, 3, 0, 60, 0, 1, 0, 2, 60, 60, 60},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        SPreset7 p7;
        p7.value[2] = c.v2;
        p7.value[3] = c.v3;
        p7.value[4] = c.v4;
        p7.value[10] = c.v10;
        p7.value[11] = c.v11;
        p7.value[12] = c.v12;
        p7.value[14] = c.v14;
        SPreset9 p9;
        // With the three flags set beforehand, the checks can tell that flags 1 and 2 are cleared
        // and flag 3 is untouched.
        p9.flag1 = p9.flag2 = p9.flag3 = true;
        p9.value[84] = 9;
        p9.value[77] = 9;
        // Position 50 is not written by the conversion and must still hold 9, unlike 77 and 84,
        // which return to 0.
        p9.value[50] = 9;
        Convert(p7, p9);
        for (unsigned i = 0; i < SPreset7::kCnt; ++i)
            EXPECT_EQ(p9.value[i], p7.value[i]) << i;
        EXPECT_EQ(p9.value[26], c.fltType);
        EXPECT_EQ(p9.value[24], c.p24);
        EXPECT_EQ(p9.value[25], c.p25);
        for (int i = 74; i <= 76; ++i)
            EXPECT_EQ(p9.value[i], c.v3);
        for (int i = 77; i <= 79; ++i)
            EXPECT_EQ(p9.value[i], 0);
        EXPECT_EQ(p9.value[80], c.p80);
        EXPECT_EQ(p9.value[81], c.p81);
        EXPECT_EQ(p9.value[82], c.p82);
        EXPECT_FALSE(p9.flag1);
        EXPECT_FALSE(p9.flag2);
        EXPECT_EQ(p9.value[84], 0);
        EXPECT_TRUE(p9.flag3);
        EXPECT_EQ(p9.value[50], 9);

        SPreset7 back;
        // Going back to version 7 is lossless, because the first 24 values were carried over
        // unchanged.
        Convert(p9, back);
        for (unsigned i = 0; i < SPreset7::kCnt; ++i)
            EXPECT_EQ(back.value[i], p7.value[i]) << i;
    }
}
