/*
 * Checks the two decay-to-release mappings against an independently written rule and against
 * picked table entries. Both answer -1 for a decay outside their domain.
 */
#include "program-converter/arden6/Arden6Convert.h"
#include "program-converter/arden6/arden6_release_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

TEST(ReleaseFromDecay, FollowsItsRuleAroundTheWholeRange)
{
    // The range runs past both ends of the rule, so 0, the positive decays and those below -60
    // must give -1. Inside it, -25 gives 59, -26 gives 110 - 52 = 58 and -55 gives 0.
    for (int decay = -70; decay <= 70; ++decay)
    {
        SCOPED_TRACE(decay);
        int expected = -1;
        if (decay <= -1 && decay >= -25)
            expected = 59;
        else if (decay <= -26 && decay >= -55)
            expected = 110 - 2 * std::abs(decay);
        else if (decay <= -56 && decay >= -60)
            expected = 0;
        EXPECT_EQ(releaseFromDecay(decay), expected);
    }
}

TEST(ConvertDecay, RisesFromTwoToTheTopAndNeverReadsPastItsTable)
{
    ASSERT_EQ(arden6::releaseSrcToDest.size(), 61u);
    // Equal neighbours count as sorted, which the table needs: decays 39 and 40 both give 80.
    EXPECT_TRUE(std::is_sorted(arden6::releaseSrcToDest.begin(), arden6::releaseSrcToDest.end()));
    struct SCase
    {
        const char* name;
        int decay, release;
    };
    const SCase cases[] = {
        {"first entry", 0, 2},     {"below the open entry", 39, 80}, {"the open entry", 40, 80},
        {"above the open entry", 41, 81}, {"last entry", 60, 127},  {"just past the table", 61, -1},
        {"largest damaged value", 63, -1}, {"negative", -1, -1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arden6::convertDecay(c.decay), c.release);
    }
}
