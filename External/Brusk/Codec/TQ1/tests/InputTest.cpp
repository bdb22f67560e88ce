/*
 * Checks what lies around the encoder's block coding: how samples get in (conversion from float,
 * peaks, pre-emphasis, the shift to the target depth, playing on through a loop) and how the
 * progress object counts what comes out. Float sources go through CFloatBridge and Populate,
 * integer ones through Ints and a CSmpInput. The target depth and the normalize mode are static
 * settings of CSmpInput, shared by all tests in the process, so a test that changes them holds an
 * SSettings first. The progress tests cover the arithmetic on one thread and then the same
 * counters under eight.
 */
#include "External/Brusk/Codec/TQ1/Input.h"
#include "External/Brusk/Codec/TQ1/Progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace Brusk::Codec;

namespace InputTests
{
// A bridge over a float source.
struct CFloatBridge : CSmpStreamBridge
{
    // The loop end is set to the number of values over all channels, not to the number of frames.
    CFloatBridge(std::vector<float> values, int channels, int bits, Pellix::TavloSmp::EEmphasisMode mode)
        : CSmpStreamBridge(mode), source(std::move(values))
    {
        props.channelCnt = channels;
        props.srcBitDepth = bits;
        props.sampleRate = 44100;
        props.loopEnd = int(source.size());
    }
    SSmpAttributes Bridge_GetProps() const override { return props; }
    void Bridge_Read(float* dst, int frames) const override
    {
        // Stops at the end of the source and leaves the rest of dst as it was. There is no read
        // position: each call starts at the first value.
        for (size_t i = 0; i < size_t(frames) * size_t(props.channelCnt) && i < source.size(); ++i)
            dst[i] = source[i];
    }
    std::vector<float> source;
    SSmpAttributes props;
};

// An integer stream with attributes, read through the encoder input.
std::unique_ptr<CSmpStreamBridgeDecode> Ints(int n, int bits, int loopBegin, int loopEnd, int peak)
{
    // Each value equals its position, so a read shows directly where it came from. The peak is
    // given by the caller and not measured, which lets a case claim 20000 for a stream of ten
    // small values. A loop that begins at its end makes the stream a one-shot.
    auto stream = std::make_unique<CSmpStreamBridgeDecode>();
    for (int i = 0; i < n; ++i)
        *stream << i;
    SSmpAttributes a;
    a.channelCnt = 1;
    a.srcBitDepth = bits;
    a.loopBegin = loopBegin;
    a.loopEnd = loopEnd;
    a.srcPeakTrue = a.srcPeakRef = peak;
    stream->SetAttributes(a);
    return stream;
}

// Takes the static settings on construction and puts them back on destruction, so they are
// restored even when an ASSERT leaves the test early.
struct SSettings
{
    int depth;
    ENormalizeEncode mode;
    SSettings() : depth(CSmpInput::S_GetReqTgtBitDepth()), mode(CSmpInput::S_GetNormalizeMode()) {}
    ~SSettings()
    {
        CSmpInput::S_SetReqTgtBitDepth(depth);
        CSmpInput::S_SetNormalizeMode(mode);
    }
};
}  // namespace InputTests

TEST(TQ1Input, PopulateMeasuresPeaksAndConverts)
{
    InputTests::CFloatBridge bridge({0.5f, -0.75f}, 1, 16, Brusk::Codec::kEmphasisMode_None);
    bridge.Populate();
    ASSERT_EQ(bridge.GetLength(), 2u);
    // Scaled by 32767 and cut towards zero: 0.5 gives 16383.5, stored as 16383, and -0.75 gives
    // -24575.25, stored as -24575. The peak is the value of largest magnitude and keeps its sign.
    EXPECT_EQ(bridge[0u], 16383);
    EXPECT_EQ(bridge[1u], -24575);
    EXPECT_EQ(bridge.GetSrcPeak_Ref(), -24575);
    EXPECT_EQ(bridge.GetSrcPeak_True(), -24575);
    EXPECT_EQ(bridge.GetLoopEnd(), 2);
}

TEST(TQ1Input, PreEmphasis)
{
    std::vector<float> constant(4, 0.25f);
    CPreEmphasis filter(constant.data(), 4, 1, 0.6857);
    filter.Flt();
    // The expected values fit y = (x - c * previous x) / (1 - c) with a history of zero. The first
    // output is 0.25 / 0.3143, about 0.795; from then on the previous input is 0.25 as well, and
    // the factor cancels out.
    EXPECT_NEAR(constant[0], 0.25 / (1 - 0.6857), 1e-6);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(constant[size_t(i)], 0.25, 1e-6);
    // The history runs on into the next call: a constant stays constant.
    std::fill(constant.begin(), constant.end(), 0.25f);
    filter.Flt();
    EXPECT_NEAR(constant[0], 0.25, 1e-6);

    InputTests::CFloatBridge bridge({0.25f, 0.25f, 0.25f}, 1, 16, Brusk::Codec::kEmphasisMode_1);
    bridge.Populate();
    // The reference peak is that of the source before the filter, 8191; the true peak is that of
    // the filtered values, here the raised first one, 26063. The cast to float repeats the
    // rounding of the filtered sample.
    EXPECT_EQ(bridge.GetSrcPeak_Ref(), int(0.25 * 32767));
    EXPECT_EQ(bridge.GetSrcPeak_True(), int(float(0.25 / (1 - 0.6857)) * 32767.0));
}

TEST(TQ1Input, EncodeShiftByMode)
{
    InputTests::SSettings keep;
    struct SCase
    {
        const char* name;
        ENormalizeEncode mode;
        int target;
        int bits;
        int peak;
        int shift;
    };
    // At 14 bits full scale is 8192, so a true peak of 20000 needs two halvings (10000, then 5000)
    // while 5000 fits as it is. By depth the shift is target minus source, 14 - 16 = -2, but 12
    // bits into 14 gives 0: samples are not scaled up.
    const SCase kCases[] = {
        {"true peak 20000 at target 14", kNormalizeEncode_TruePeak, 14, 16, 20000, -2},
        {"true peak 5000 at target 14", kNormalizeEncode_TruePeak, 14, 16, 5000, 0},
        {"true peak -1", kNormalizeEncode_TruePeak, 12, 16, -1, 0},
        {"by depth 16 to 14", kNormalizeEncode_ReduceByBitDepth, 14, 16, 100, -2},
        {"by depth 12 to 14", kNormalizeEncode_ReduceByBitDepth, 14, 12, 100, 0},
        {"no scaling", kNormalizeEncode_None, 12, 24, 8000000, 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CSmpInput::S_SetReqTgtBitDepth(c.target);
        CSmpInput::S_SetNormalizeMode(c.mode);
        auto stream = InputTests::Ints(10, c.bits, 10, 10, c.peak);
        CSmpInput input(*stream, 16);
        EXPECT_EQ(input.GetEncodeShift(), c.shift);
    }
    CSmpInput::S_SetReqTgtBitDepth(24);
    CSmpInput::S_SetNormalizeMode(kNormalizeEncode_ReduceByBitDepth);
    auto stream = InputTests::Ints(10, 16, 10, 10, 100);
    CSmpInput input(*stream, 16);
    // Asking for 16 bits of a 16-bit source leaves the target at 24 and the shift at 0; asking for
    // 13 gives 13 - 16 = -3.
    input.SetTgtBitDepth(16);
    EXPECT_EQ(input.GetTgtBitDepth(), 24);
    EXPECT_EQ(input.GetEncodeShift(), 0);
    input.SetTgtBitDepth(13);
    EXPECT_EQ(input.GetEncodeShift(), -3);
    CSmpInput::S_SetReqTgtBitDepth(14);
    EXPECT_EQ(CSmpInput::GetReqTgtFullScale(), 8192);
    // 25 is 100 >> 2, the shift for the 14 bits just requested; the 13 set on this input would
    // give 100 >> 3 = 12.
    EXPECT_EQ(input.GetPeak_Ref(), 25);
}

TEST(TQ1Input, LoopUnwinding)
{
    InputTests::SSettings keep;
    CSmpInput::S_SetNormalizeMode(kNormalizeEncode_None);
    auto stream = InputTests::Ints(200, 16, 100, 200, 199);
    CSmpInput input(*stream, 64);
    // The loop is 100..200 with its end excluded: 250 becomes 100 + (250 - 100) % 100 = 150, 200
    // is already the loop's first position, and 80 lies before the loop and stays.
    EXPECT_EQ(input.UnwindLoop(250), 150);
    EXPECT_EQ(input.UnwindLoop(200), 100);
    EXPECT_EQ(input.UnwindLoop(80), 80);
    input.Seek(190);
    const int32_t* p = input.Get(20);
    std::vector<int32_t> got(p, p + 20);
    std::vector<int32_t> expected;
    for (int i = 190; i < 200; ++i)
        expected.push_back(i);
    for (int i = 100; i < 110; ++i)
        expected.push_back(i);
    EXPECT_EQ(got, expected);
    // The position is kept unwound: 190 + 20 = 210 reads as 110.
    EXPECT_EQ(input.Tell(), 110);
    // Many times around a short loop, with reads larger than the loop.
    input.Seek(0);
    for (int round = 0; round < 30; ++round)
    {
        const int32_t* q = input.Get(50);
        // Values equal positions, so UnwindLoop gives the expected sample. The 1500 values read
        // are the first 200 played straight and then 13 rounds of the loop.
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(q[i], input.UnwindLoop(round * 50 + i)) << round << " " << i;
    }
}

TEST(TQ1Input, OneShotReadPastTheEndIsSilence)
{
    InputTests::SSettings keep;
    CSmpInput::S_SetNormalizeMode(kNormalizeEncode_None);
    auto stream = InputTests::Ints(5, 16, 5, 5, 4);
    CSmpInput input(*stream, 64);
    const int32_t* p = input.Get(8);
    EXPECT_EQ(std::vector<int32_t>(p, p + 8), (std::vector<int32_t>{0, 1, 2, 3, 4, 0, 0, 0}));
}

TEST(TQ1Progress, CountersAndShares)
{
    CProgress progress;
    Util::SDetails details;
    Util::GetDetails(&progress, &details);
    // With nothing consumed the ratio is reported as 0, not as a division by zero.
    EXPECT_EQ(details.compression, 0.0);

    // The fields are density, filter order and bit width. Width 0 and width 16 fall outside the 15
    // counted widths, and order 9 outside the 8 counted orders; such a value is left out of its
    // histogram, while the block's other field may still count.
    progress.AddBlockStats({5.0, 0, 0});
    progress.AddBlockStats({3.0, 0, 3});
    progress.AddBlockStats({4.0, 1, 3});
    progress.AddBlockStats({4.0, 9, 16});
    double lo = 0, hi = 0;
    progress.GetCodingDensity(&lo, &hi);
    EXPECT_EQ(lo, 3.0);
    EXPECT_EQ(hi, 5.0);
    progress.AddConsumedBytes(200);
    progress.AddProducedBytes(50);
    Util::GetDetails(&progress, &details);
    EXPECT_EQ(details.compression, 25.0);
    EXPECT_EQ(details.bitWidthCnt, 15u);
    // Width w is held in slot w - 1, so both counted blocks, of width 3, are in slot 2. Orders use
    // their own number as slot: two blocks of the three counted have order 0, hence 66.67.
    EXPECT_EQ(details.bitWidth[2], 100.0);
    EXPECT_EQ(details.bitWidth[0], 0.0);
    EXPECT_EQ(details.fltOrderCnt, 8u);
    EXPECT_NEAR(details.fltOrder[0], 66.67, 0.01);
    EXPECT_NEAR(details.fltOrder[1], 33.33, 0.01);

    progress.Quit();
    progress.Reset();
    // Reset clears the counts but not the request to quit.
    EXPECT_TRUE(progress.IsQuit());
    EXPECT_EQ(progress.GetConsumedBytes(), 0);
    progress.GetCodingDensity(&lo, &hi);
    // The minimum goes back to a huge start value, so that the next block reported can lower it.
    EXPECT_EQ(lo, 4294967295.0);
    Util::GetDetails(&progress, &details);
    EXPECT_EQ(details.fltOrder[0], 0.0);  // nothing counted: no shares
    Util::GetDetails(nullptr, &details);
    // Without a progress object the details are cleared, not left as the call before filled them.
    EXPECT_EQ(details.consumedBytes, 0u);
    EXPECT_EQ(details.fltOrderCnt, 0u);
}

// Stroke threads report at the same moment: no count and no extreme may be lost.
TEST(TQ1Progress, ThreadsReportingAtOnceLoseNothing)
{
    CProgress progress;
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&progress, t] {
            for (int r = 0; r < kRounds; ++r)
            {
                // Each thread's densities lie in a band of their own, so the
                // extremes come from different threads.
                const CProgress::SBlockStats batch[2] = {{1.0 + t + r * 1e-4, t % 8, 1 + t % 15},
                                                         {100.0 - t - r * 1e-4, (t + 1) % 8, 1 + (t + 1) % 15}};
                progress.AddBlockStats(batch, 2);
                progress.AddConsumedBytes(3);
                progress.AddProducedBytes(1);
                progress.Log("line\n");
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(progress.GetConsumedBytes(), 3 * kThreads * kRounds);
    EXPECT_EQ(progress.GetProducedBytes(), kThreads * kRounds);
    double lo = 0, hi = 0;
    progress.GetCodingDensity(&lo, &hi);
    // Exact comparison works as both extremes are reported with t and r at 0: 1.0 + 0 + 0 and
    // 100.0 - 0 - 0.
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 100.0);
    unsigned count = 0;
    unsigned orders[CProgress::kFltOrderCnt] = {};
    progress.GetHistFltOrder(&count, orders);
    unsigned widths[CProgress::kBitWidthCnt] = {};
    progress.GetHistBitWidth(&count, widths);
    unsigned orderSum = 0, widthSum = 0;
    for (unsigned n : orders)
        orderSum += n;
    for (unsigned n : widths)
        widthSum += n;
    // The orders reported are 0 to 7 and the widths 1 to 9, all inside the histograms, so each sum
    // must be the full number of blocks, 2 * 8 * 2000 = 32000.
    EXPECT_EQ(orderSum, 2u * kThreads * kRounds);
    EXPECT_EQ(widthSum, 2u * kThreads * kRounds);
    // Threads 0 and 7 each put one block a round at order 0.
    EXPECT_EQ(orders[0], 2u * kRounds);
}
