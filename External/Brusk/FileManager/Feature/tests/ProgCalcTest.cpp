/*
 * Checks how weighted stages and the percentage of the current stage combine into one total. The
 * tests add stages to a CProgCalc, move on with IncStage and read GetTotalProgress. Expected
 * totals are worked out by hand from weights of 2, 10 and 100 for small, medium and large.
 */
#include "External/Brusk/FileManager/Feature/Util.h"

#include <gtest/gtest.h>

#include <vector>

using Brusk::FileManager::Feature::CProgCalc;

TEST(ProgCalc, TotalProgressOverWeightedStages)
{
    using W = CProgCalc::EWeight;
    struct SCase
    {
        const char* name;
        std::vector<W> stages;
        unsigned stage;  // IncStage calls before the reading
        double percent;
        double total;
    };
    const W s = CProgCalc::kWeightSmall, m = CProgCalc::kWeightMedium, l = CProgCalc::kWeightLarge;
    // Half of the long stage in {m, l, s} gives 10 + 50 = 60 out of 10 + 100 + 2 = 112, about
    // 53.57 percent.
    const SCase cases[] = {
        {"first stage at its start", {m, l, s}, 0, 0, 0},
        {"last stage at its end", {m, l, s}, 2, 100, 100},
        {"long stage half done", {m, l, s}, 1, 50, 60.0 / 112 * 100},
        {"four stages, third half done", {s, m, l, m}, 2, 50, 62.0 / 122 * 100},
        {"progress is not clamped", {l, l}, 0, 150, 75},
        {"no stages", {}, 0, 50, 0},
        {"one IncStage too many", {m, l, s}, 3, 50, 0},
    };
    for (const SCase& c : cases)
    {
        CProgCalc calc;
        for (W w : c.stages)
            calc.AddStage(w);
        for (unsigned i = 0; i < c.stage; ++i)
            calc.IncStage();
        EXPECT_NEAR(calc.GetTotalProgress(c.percent), c.total, 1e-9) << c.name;
    }
    EXPECT_NEAR(60.0 / 112 * 100, 53.57, 0.005);
    EXPECT_NEAR(62.0 / 122 * 100, 50.82, 0.005);
}

TEST(ProgCalc, StagesCountFromTheFirstResultUntilReset)
{
    CProgCalc calc;
    calc.AddStage(CProgCalc::kWeightMedium);
    calc.AddStage(CProgCalc::kWeightLarge);
    EXPECT_NEAR(calc.GetTotalProgress(50), 100.0 / 110 * 5, 1e-9);
    // The first reading has fixed the shares at 10 and 100, so this stage gets none until a Reset,
    // and the end of the large stage already stands at 110 of 110.
    calc.AddStage(CProgCalc::kWeightSmall);
    calc.IncStage();
    EXPECT_NEAR(calc.GetTotalProgress(100), 100, 1e-9) << "the late stage does not count yet";
    calc.IncStage();
    EXPECT_EQ(calc.GetTotalProgress(100), 0) << "the late stage owns no slice";

    calc.Reset();
    EXPECT_EQ(calc.GetTotalProgress(50), 0) << "a reset leaves no stages";
    calc.Reset();
    for (auto w : {CProgCalc::kWeightMedium, CProgCalc::kWeightLarge, CProgCalc::kWeightSmall})
        calc.AddStage(w);
    calc.IncStage();
    EXPECT_NEAR(calc.GetTotalProgress(100), 110.0 / 112 * 100, 1e-9);
}

TEST(ProgCalc, A129thStageIsIgnored)
{
    CProgCalc calc;
    for (unsigned i = 0; i < CProgCalc::s_kMaxStages; ++i)
        calc.AddStage(CProgCalc::kWeightSmall);
    // If this stage were taken in, the 128 small ones would end at 256 of 356, about 72 percent,
    // and not at 100.
    calc.AddStage(CProgCalc::kWeightLarge);
    for (unsigned i = 0; i < CProgCalc::s_kMaxStages - 1; ++i)
        calc.IncStage();
    EXPECT_NEAR(calc.GetTotalProgress(100), 100, 1e-9) << "the heavy 129th stage took no share";
    calc.IncStage();
    EXPECT_EQ(calc.GetTotalProgress(50), 0) << "stage 128 lies beyond the tables";
}
