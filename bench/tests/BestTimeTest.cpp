/*
 * Checks how the benchmark helpers turn times into a verdict, using times written out here rather
 * than measured. A table goes through the growth judgement, which picks a base size, compares the
 * largest with it and scales the goal to that span. The retry tests pass MeasureUntilMet a
 * callback that counts its own calls, so they see both the verdict and how many tries it took.
 */
#include "bench/BestTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct SJudgingCase
{
    const char* name;
    double times[3];  // seconds per run at 1x, 10x and 30x
    bool met;
    // An index into times, not a size: 1 makes the 10x run the base, as in the first row, where
    // 0.120 / 0.040 = 3.0 stays within 3.29.
    int from;  // the smallest size judged
    // Set when even the largest time is too short to judge by growth: 0.0047 / 0.0001 is 47, over
    // the goal of 40, yet that row passes.
    bool underFloor;
};

// Growth goal 40 over 30x, the scaling rows' goal: 3.29 from 10x to 30x.
const SJudgingCase kCases[] = {
    {"linear above the floor from 10x", {0.004, 0.040, 0.120}, true, 1, false},
    {"a tenth over linear from 10x", {0.004, 0.064, 0.233}, false, 1, false},
    {"square from 10x", {0.001, 0.030, 0.270}, false, 1, false},
    {"only the largest above the floor, linear", {0.0010, 0.010, 0.030}, true, 0, false},
    {"only the largest above the floor, too steep", {0.0005, 0.010, 0.030}, false, 0, false},
    {"largest just under the floor, steep", {0.0001, 0.0015, 0.0047}, true, 0, true},
    {"largest at the floor, steep", {0.0001, 0.0015, 0.025}, false, 0, false},
    {"every size above the floor", {0.030, 0.300, 0.900}, true, 0, false},
    {"every size above the floor, too steep", {0.030, 0.300, 1.300}, false, 0, false},
};

TEST(BenchJudging, GrowthIsJudgedAboveTheFloorAndTheBoundBelowIt)
{
    const unsigned sizes[3] = {1000, 10000, 30000};
    for (const SJudgingCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const BenchSupport::SGrowth judged = BenchSupport::JudgeGrowth(c.times, sizes, 3, 40, 30);
        EXPECT_EQ(judged.met, c.met);
        EXPECT_EQ(judged.from, c.from);
        EXPECT_EQ(judged.to, 2);
        EXPECT_EQ(judged.underFloor, c.underFloor);
        EXPECT_DOUBLE_EQ(judged.growth, c.times[2] / c.times[c.from]);
    }
}

// The goal is scaled as a power of size: 40 over 30x becomes 40^(ln 3 / ln 30), about 3.29, when
// only 10x to 30x is compared.
TEST(BenchJudging, TheGoalIsScaledToTheSizesCompared)
{
    const unsigned sizes[3] = {1000, 10000, 30000};
    const double times[3] = {0.004, 0.064, 0.233};
    const BenchSupport::SGrowth judged = BenchSupport::JudgeGrowth(times, sizes, 3, 40, 30);
    EXPECT_NEAR(judged.allowed, 3.29, 0.01);
    const double whole[3] = {0.030, 0.300, 0.900};
    EXPECT_NEAR(BenchSupport::JudgeGrowth(whole, sizes, 3, 40, 30).allowed, 40.0, 1e-9);
}
}  // namespace

namespace
{
// Two figures whose goals are met in the tries listed, and how the tries
// end: how many are measured and whether the measuring passes.
struct STriesCase
{
    const char* name;
    std::vector<std::vector<bool>> metInTry;  // per try: met[figure]
    int triesMeasured;
    bool passed;
    int failInTry = 0;  // the try that goes wrong (from 1), or 0
};

TEST(BenchJudging, AMissedFigureIsMeasuredAgainAndFailsOnlyWhenEveryTryMisses)
{
    // Met goals add up over the tries, figure by figure. The row where every figure misses holds a
    // fourth, passing try, so going past three tries would show in both the count and the verdict.
    const STriesCase cases[] = {
        {"both met at once", {{true, true}}, 1, true},
        {"one met on the second try", {{true, false}, {true, true}}, 2, true},
        {"each met in a different try", {{true, false}, {false, true}}, 2, true},
        {"the last try meets the last goal", {{false, false}, {true, false}, {false, true}}, 3, true},
        {"one figure misses every try", {{true, false}, {true, false}, {true, false}}, 3, false},
        {"every figure misses every try", {{false, false}, {false, false}, {false, false}, {true, true}}, 3, false},
        {"a try that goes wrong is not tried again", {{true, false}, {true, true}}, 1, false, 1},
        {"a try that goes wrong fails though its goals are met", {{true, false}, {true, true}}, 2, false, 2},
    };
    for (const STriesCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        int measured = 0;
        testing::internal::CaptureStdout();
        const bool passed = BenchSupport::MeasureUntilMet("figures", [&](BenchSupport::CGoals& goals) {
            // The index is taken before the increment, so from here on measured is the number of
            // the current try, counted from 1 as failInTry is.
            const std::vector<bool>& met = c.metInTry[size_t(measured++)];
            // Judge answers for this try alone: a figure met in try 1 and missed in try 2 still
            // gives false in try 2.
            EXPECT_EQ(goals.Judge("first", met[0]), met[0]);
            goals.Judge("second", met[1]);
            if (measured == c.failInTry)
                goals.Fail();
        });
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(measured, c.triesMeasured);
        EXPECT_EQ(passed, c.passed);
        // Every try after the first is announced, and goals missed in every try are told.
        for (int t = 2; t <= 3; ++t)
            EXPECT_EQ(printed.find("try " + std::to_string(t) + " of 3") != std::string::npos, t <= c.triesMeasured)
                << printed;
        EXPECT_EQ(printed.find("missed in each of 3 tries") != std::string::npos, !c.passed && c.failInTry == 0) << printed;
    }
}

// A miss outweighs an earlier success under the same name, so all three tries are used up.
TEST(BenchJudging, AFigureJudgedTwiceInATryMustMeetItsGoalBothTimes)
{
    int measured = 0;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(BenchSupport::MeasureUntilMet("figure", [&](BenchSupport::CGoals& goals) {
        ++measured;
        goals.Judge("row", true);
        goals.Judge("row", false);
    }));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(measured, 3);
}

TEST(BenchJudging, OneFigureGetsTheSameTries)
{
    int measured = 0;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(BenchSupport::MeasureUntilMet("figure", [&] { return ++measured == 3; }));
    EXPECT_EQ(measured, 3);
    measured = 0;
    // This would first be true on a fourth call, so a false verdict with a count of 3 shows that
    // none is made.
    EXPECT_FALSE(BenchSupport::MeasureUntilMet("figure", [&] { return ++measured > 3; }));
    EXPECT_EQ(measured, 3);
    testing::internal::GetCapturedStdout();
}

TEST(BenchJudging, MedianOfOddAndEvenCounts)
{
    EXPECT_EQ(BenchSupport::Median({}), 0);
    EXPECT_EQ(BenchSupport::Median({3, 1, 2}), 2);
    // An even count gives the mean of the two middle values in sorted order, here (2 + 3) / 2.
    EXPECT_EQ(BenchSupport::Median({4, 1, 3, 2}), 2.5);
}
}  // namespace
