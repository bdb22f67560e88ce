#include "bench/BestTime.h"

#include <gtest/gtest.h>

namespace
{
struct SJudgingCase
{
    const char* name;
    double times[3];  // seconds per run at 1x, 10x and 30x
    bool met;
    int from;  // the smallest size judged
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
