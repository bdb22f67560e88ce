/*
 * Runs build strings through parsing and formatting in one table, then checks the version digits
 * separately. Each row states the parsed fields and the final text, so a mistake in either step
 * shows up under the row's name.
 */
#include "External/Brusk/Application/BuildInfo.h"

#include <gtest/gtest.h>

TEST(BuildInfo, BuildStringsAndVersionText)
{
    struct SCase
    {
        const char* name;
        const char* build;
        // Stays 0 in rows with a comma, where the number goes to the patch level instead.
        unsigned expectBuild;
        const char* expectBranch;
        unsigned expectPatch;
        const char* expectText;  // for name "Korvalo", version 914
    };
    const SCase cases[] = {
        {"release build", "1418", 1418, "", 0, "Korvalo v9.14 build 1418"},
        {"branch build", "beta,3", 0, "beta", 3, "Korvalo v9.14 build beta_3"},
        {"last comma splits", "a,b,7", 0, "a,b", 7, "Korvalo v9.14 build a,b_7"},
        {"comma alone", ",", 0, "", 0, "Korvalo v9.14 build 0"},
        {"empty", "", 0, "", 0, "Korvalo v9.14 build 0"},
        {"not a number", "12x", 0, "", 0, "Korvalo v9.14 build 0"},
        {"negative", "-5", 0, "", 0, "Korvalo v9.14 build 0"},
        {"branch with bad patch", "rc,x", 0, "rc", 0, "Korvalo v9.14 build rc_0"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Brusk::SBuildInfo info = Brusk::ParseBuildString(c.build);
        EXPECT_EQ(info.build, c.expectBuild);
        EXPECT_EQ(info.branch, c.expectBranch);
        EXPECT_EQ(info.patchLevel, c.expectPatch);
        // Makes the same choice as CApplication::GetAppVersionString, so the expected text matches
        // what the application would show.
        const unsigned number = info.branch.empty() ? info.build : info.patchLevel;
        EXPECT_EQ(Brusk::FormatAppVersion("Korvalo", 914, info.branch, number), c.expectText);
    }
}

TEST(BuildInfo, VersionKeepsTwoDecimals)
{
    // Guards the zeros: 900 must not shrink to "9", nor 1005 to "10.5".
    EXPECT_EQ(Brusk::FormatAppVersion("Korvalo", 900, "", 1), "Korvalo v9.00 build 1");
    EXPECT_EQ(Brusk::FormatAppVersion("Korvalo", 1005, "", 2), "Korvalo v10.05 build 2");
}
