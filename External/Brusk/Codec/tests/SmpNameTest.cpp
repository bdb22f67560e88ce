/*
 * Checks how a sample file name is taken apart into up to three text parts and a major and minor
 * version number. The main table primes every output with a marker before the call, so it can tell
 * an output that was written from one that was left alone. Two smaller tests compare a bare name
 * with a full path and look at the return values of the two splitting schemes directly.
 */
#include "External/Brusk/Codec/SmpName.h"

#include <gtest/gtest.h>

using namespace Brusk::Codec::Util;

TEST(SmpName, SplitsNamesAndVersions)
{
    // "-" marks an output that keeps the caller's value.
    const char* const kKeep = "-";
    // No expected version in the table uses 999, so finding it afterwards means the number was not
    // written.
    constexpr unsigned kKeepNumber = 999;
    struct SCase
    {
        const char* input;
        const char* part1;
        const char* part2;
        const char* part3;
        unsigned major;
        unsigned minor;
    };
    // A single digit after the dot counts as tenths: "1.5" gives minor 50, while "1.25" gives 25.
    // The V form always has major 1 and takes its digit as tenths, so "V3" gives 1 and 30.
    const SCase kCases[] = {
        {"Brass_Warm_Soft 1.5", "Brass", "Warm", "Soft", 1, 50},
        {"Brass_Warm_Soft 1.25", "Brass", "Warm", "Soft", 1, 25},
        {"Brass_Soft 2.1", "Brass", kKeep, "Soft", 2, 10},
        {"A_B_Soft V3", "A", "B", "Soft", 1, 30},
        {"A_B_Soft v7", "A", "B", "Soft", 1, 70},
        {"Brass_v5", "Brass", " ", "", 1, 50},
        {"A_Soft V3", "A", kKeep, "Soft V3", kKeepNumber, kKeepNumber},
        // The dotted rule drops "x.5" whole: the digit before the dot is
        // missing, so the major version keeps its value.
        {"Brass_Warm_Soft x.5", "Brass", "Warm", "Soft", kKeepNumber, 50},
        {"Brass", "Brass", kKeep, kKeep, kKeepNumber, kKeepNumber},
        {"a_b_c_d", "a_b_c_d", kKeep, kKeep, kKeepNumber, kKeepNumber},
        {"/x/y/Brass_Soft 2.1.tsmp", "Brass", kKeep, "Soft", 2, 10},
        {"/x/y/Brass_Soft 2.1.TSMP4", "Brass", kKeep, "Soft", 2, 10},
        {"Brass_Warm", "Brass", kKeep, "Warm", kKeepNumber, kKeepNumber},
        {"Brass_Warm_Soft 3.x", "Brass", "Warm", "Soft 3.x", 3, kKeepNumber},
        {"Brass_Warm_Soft V", "Brass", "Warm", "Soft V", kKeepNumber, kKeepNumber},
        {"Brass_Warm_.5", "Brass", "Warm", "", kKeepNumber, 50},
        {"Brass_Warm_S", "Brass", "Warm", "S", kKeepNumber, kKeepNumber},
        {"Brass_Warm_Soft 1.2x", "Brass", "Warm", "Soft", 1, kKeepNumber},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.input);
        std::string p1 = kKeep, p2 = kKeep, p3 = kKeep;
        unsigned major = kKeepNumber, minor = kKeepNumber;
        // The call returns true even for names it leaves whole, such as "a_b_c_d", so only the
        // outputs tell the cases apart.
        EXPECT_TRUE(SmpName_Split(c.input, p1, p2, p3, major, minor));
        EXPECT_EQ(p1, c.part1);
        EXPECT_EQ(p2, c.part2);
        EXPECT_EQ(p3, c.part3);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
}

TEST(SmpName, ExtensionlessNameIsSplitWhole)
{
    // "1" is no sample extension, so the dot stays part of the name.
    std::string p1, p2 = "-", p3;
    unsigned major = 0, minor = 0;
    SmpName_Split("Brass_Soft 2.1", p1, p2, p3, major, minor);
    EXPECT_EQ(p3, "Soft");
    EXPECT_EQ(major, 2u);
    // The same name with a folder and a sample extension has to give the same parts as the bare
    // name above.
    std::string q1, q2, q3;
    unsigned qmajor = 0, qminor = 0;
    SmpName_Split("/x/y/Brass_Soft 2.1.tsmp", q1, q2, q3, qmajor, qminor);
    EXPECT_EQ(q1, p1);
    EXPECT_EQ(q3, p3);
    EXPECT_EQ(qminor, minor);
}

TEST(SmpName, SchemesReportWhetherTheNameHasAnUnderscore)
{
    std::string p1, p2, p3;
    unsigned major = 0, minor = 0;
    EXPECT_FALSE(S_SplitSmpName_v1_2("Brass", p1, p2, p3, major, minor));
    EXPECT_TRUE(S_SplitSmpName_v1_2("Brass_Warm", p1, p2, p3, major, minor));
    // This scheme has no output for a middle part: what follows the underscore goes straight to
    // p3.
    EXPECT_FALSE(S_SplitSmpName_v3("Brass", p1, p3, major, minor));
    EXPECT_TRUE(S_SplitSmpName_v3("Brass_W", p1, p3, major, minor));
    EXPECT_EQ(p3, "W");
}
