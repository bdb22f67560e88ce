#include "External/Brusk/Codec/Threaded/DecodeBundle.h"
#include "External/Brusk/Codec/Threaded/EncodeBundle.h"
#include "External/Brusk/Codec/Threaded/tests/DriverFixture.h"
#include "External/Brusk/Thread/ThreadHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace DriverFixture;
using namespace Pellix::TavloSmp;

namespace EncodeDriverTests
{
const SCodec kGen3Stereo{kFormat_3, kSubFormat_Normal, kMetric_Sharc, 0};

class CWatchedEncodeBundle : public CEncodeBundle
{
public:
    CWatchedEncodeBundle(const SCodec& target, const wxString& path, SReport& report, std::shared_ptr<SWatch> watch)
        : CEncodeBundle(target, path, report, report), m_watch(std::move(watch))
    {
    }
    std::unique_ptr<CSmpEncode> CreateEncoder() override
    {
        return std::make_unique<CWatchedEncode>(CEncodeBundle::CreateEncoder(), m_watch);
    }

private:
    std::shared_ptr<SWatch> m_watch;
};

// Strokes of the given ids and lengths, owned by their records.
struct SInput
{
    SInput(const std::vector<SStrokeShape>& shapes, int channels)
    {
        Describe(attributes, shapes, false);
        for (const auto& s : shapes)
        {
            auto* stroke = new SStrokeAttributes;
            stroke->SetID(s.id);
            stroke->EnableLoop(s.loop);
            stroke->SetRootKey(60);
            const auto values = Signal(s.frames, channels, s.id);
            auto source = SourceOf(values, channels, s.loop ? s.frames / 2 * channels : s.frames * channels);
            strokes.push_back(new CStrokeIO(stroke, source.release(), true));
        }
    }
    ~SInput() { FreeStrokes(strokes); }
    CAttributes attributes;
    std::vector<CStrokeIO*> strokes;
};

std::vector<SStrokeShape> TenStrokes()
{
    std::vector<SStrokeShape> shapes;
    for (int i = 0; i < 10; ++i)
        shapes.push_back({(i * 7) % 10, 400 + 131 * i, i % 3 == 0});
    return shapes;
}

struct SProcessors
{
    explicit SProcessors(int count) { Brusk::Thread::CThreadHandler::S_SetProcessorCountForTest(count); }
    ~SProcessors() { Brusk::Thread::CThreadHandler::S_SetProcessorCountForTest(0); }
};

struct SAbortDelay
{
    explicit SAbortDelay(int ms) { Brusk::Thread::CMultiThreadBase::S_SetAbortDelayForTest(ms); }
    ~SAbortDelay() { Brusk::Thread::CMultiThreadBase::S_SetAbortDelayForTest(Brusk::Thread::CMultiThreadBase::kAbortDelayMs); }
};

// Encodes the input to the path and waits for the one completion.
std::vector<int> EncodeAndWait(const SInput& input, const wxString& path, SReport& report, std::shared_ptr<SWatch> watch = nullptr)
{
    if (!watch)
        watch = std::make_shared<SWatch>();
    CWatchedEncodeBundle driver(kGen3Stereo, path, report, watch);
    const EResult r = driver.EncodeAsync(input.attributes, input.strokes);
    if (r != kResult_Success)
        return {r};
    RunUntil([&] { return !report.completions.empty(); });
    Settle();
    return report.completions;
}
}  // namespace EncodeDriverTests

TEST(EncodeDriver, ProgressPerStrokeThenOneCompletionAndAFileThatDecodes)
{
    using namespace EncodeDriverTests;
    STempDir dir;
    SInput input({{4, 900}, {1, 1200, true}, {9, 700}}, 2);
    SReport report;
    const wxString path = dir.File("three.tsmp3");
    EXPECT_EQ(EncodeAndWait(input, path, report), std::vector<int>{kResult_Success});
    EXPECT_EQ(report.progress, (std::vector<unsigned>{33, 66, 100}));

    SReport decoded;
    CAttributes attributes;
    std::vector<CStrokeIO*> strokes;
    CDecodeBundle decoder(path, decoded);
    ASSERT_EQ(decoder.DecodeAsync(&attributes, &strokes), kResult_Success);
    ASSERT_TRUE(RunUntil([&] { return !decoded.completions.empty(); }));
    EXPECT_EQ(decoded.completions, std::vector<int>{kResult_Success});
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_EQ(strokes[0]->GetStrokeAttr()->id, 4);
    EXPECT_EQ(strokes[1]->GetStrokeAttr()->id, 1);
    EXPECT_EQ(strokes[2]->GetStrokeAttr()->id, 9);
    FreeStrokes(strokes);
    Settle();
}

// The file does not depend on how many strokes run at once, nor on whether
// it was written while strokes were still at work or only at the end.
TEST(EncodeDriver, OneThreadAndManyThreadsWriteTheSameBytes)
{
    using namespace EncodeDriverTests;
    STempDir dir;
    SInput input(TenStrokes(), 2);
    constexpr int kRuns = 3;
    std::vector<uint8_t> bytes[kRuns];
    const int processors[kRuns] = {1, 8, 8};
    const bool writeAhead[kRuns] = {true, true, false};
    for (int i = 0; i < kRuns; ++i)
    {
        SCOPED_TRACE(i);
        SProcessors count(processors[i]);
        SReport report;
        auto watch = std::make_shared<SWatch>();
        watch->writeAhead = writeAhead[i];
        const wxString path = dir.File(wxString::Format("out%d.tsmp3", i));
        EXPECT_EQ(EncodeAndWait(input, path, report, watch), std::vector<int>{kResult_Success});
        EXPECT_LE(watch->maxRunning, processors[i]);
        // On one thread every stroke but the last finds its section's place known.
        if (processors[i] == 1)
        {
            EXPECT_GT(watch->writtenAhead.load(), 0u);
        }
        if (!writeAhead[i])
        {
            EXPECT_EQ(watch->writtenAhead.load(), 0u);
        }
        bytes[i] = ReadBytes(path);
    }
    ASSERT_FALSE(bytes[0].empty());
    // The container header carries no time, so the whole files compare.
    EXPECT_TRUE(bytes[0] == bytes[1]);
    EXPECT_TRUE(bytes[0] == bytes[2]);
}

// While the stroke whose section comes first is held up, the other strokes
// are all coded ahead of it, short as they are, rather than two per thread;
// the file still gets every section in its place: the bytes of one thread.
TEST(EncodeDriver, ShortStrokesAreCodedFarPastAHeldUpStrokeIntoTheBytesOfOneThread)
{
    using namespace EncodeDriverTests;
    STempDir dir;
    constexpr int kStrokes = 48;
    std::vector<SStrokeShape> shapes;
    for (int id = 1; id <= kStrokes; ++id)
        shapes.push_back({id, 300 + 37 * (id % 5), id % 4 == 0});
    SInput input(shapes, 2);
    constexpr int kRuns = 2;
    const int processors[kRuns] = {1, 4};
    std::vector<uint8_t> bytes[kRuns];
    for (int i = 0; i < kRuns; ++i)
    {
        SCOPED_TRACE(processors[i]);
        SProcessors count(processors[i]);
        SReport report;
        auto watch = std::make_shared<SWatch>();
        // Sections go in descending id order: the highest id is coded first
        // and nothing can be written before it.
        if (processors[i] > 1)
            watch->plans[kStrokes].holdUntilFinished = kStrokes - 1;
        const wxString path = dir.File(wxString::Format("held%d.tsmp3", i));
        EXPECT_EQ(EncodeAndWait(input, path, report, watch), std::vector<int>{kResult_Success});
        EXPECT_FALSE(watch->holdRanOut);
        bytes[i] = ReadBytes(path);
    }
    ASSERT_FALSE(bytes[0].empty());
    EXPECT_TRUE(bytes[0] == bytes[1]);
}

// A run cancelled after part of the file was written leaves no file.
TEST(EncodeDriver, QuitAfterTheFileWasPartlyWrittenLeavesNoFile)
{
    using namespace EncodeDriverTests;
    SProcessors two(2);
    STempDir dir;
    SInput input({{1, 3000}, {2, 3000}, {3, 3000}, {4, 20000}}, 2);
    auto watch = std::make_shared<SWatch>();
    // Strokes are coded from the highest id down: 4 finishes and is written
    // while 3 is still at work.
    watch->plans[3].delayMs = 400;
    SReport report;
    const wxString path = dir.File("partial.tsmp3");
    CWatchedEncodeBundle driver(kGen3Stereo, path, report, watch);
    ASSERT_EQ(driver.EncodeAsync(input.attributes, input.strokes), kResult_Success);
    ASSERT_TRUE(RunUntil([&] { return watch->writtenAhead > 0; }, 30000));
    ASSERT_TRUE(report.completions.empty());
    driver.Quit();
    ASSERT_TRUE(RunUntil([&] { return !report.completions.empty(); }, 30000));
    Settle();
    EXPECT_EQ(report.completions, std::vector<int>{kResult_Cancelled});
    EXPECT_FALSE(wxFileExists(path));
}

// A stroke the encoder refuses ends the run with one completion whose text
// says why, and no file is left at the output path.
TEST(EncodeDriver, FailingStrokeGivesItsOwnTextAndNoFile)
{
    using namespace EncodeDriverTests;
    STempDir dir;
    struct SCase
    {
        const char* name;
        SStrokePlan plan;
        int result;
        const char* text;
    } const kCases[] = {
        {"density not reachable", {0, true, CSmpEncode::kException_DensityNotReachable}, kResult_BandwidthTooLow,
         "Encoding failed: Bandwidth too low"},
        {"invalid loop", {0, true, CSmpEncode::kException_InvalidLoop}, kResult_InvalidLoop, "Encoding failed: Invalid loop settings"},
        {"expansion failed", {30, true, CSmpEncode::kException_ExpandFailed}, kResult_ExpandFailed, "Encoding failed to expand"},
        {"not the encoder's exception", {0, true, 0, true}, kResult_Failed, "Encoding failed"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        SInput input(TenStrokes(), 2);
        auto watch = std::make_shared<SWatch>();
        watch->plans[input.strokes[3]->GetStrokeAttr()->id] = c.plan;
        SReport report;
        const wxString path = dir.File("failed.tsmp3");
        EXPECT_EQ(EncodeAndWait(input, path, report, watch), std::vector<int>{c.result});
        EXPECT_EQ(CEncodeMultiThreaded::GetErrorText(EResult(c.result)), c.text);
        EXPECT_FALSE(wxFileExists(path));
        EXPECT_EQ(watch->running, 0);
    }
}

// A map the format cannot carry is refused before any stroke runs: one
// stroke state per id, and counts that fit their fields.
TEST(EncodeDriver, MapThatCannotBeWrittenIsRefusedWithNoFile)
{
    using namespace EncodeDriverTests;
    STempDir dir;
    struct SCase
    {
        const char* name;
        std::vector<SStrokeShape> strokes;
        std::function<void(CAttributes&)> tweak;
    };
    const SCase kCases[] = {
        {"stroke id listed twice", {{5, 600}, {5, 400}}, {}},
        {"256 zones", {{1, 600}},
         [](CAttributes& a) {
             for (int z = 0; z < 255; ++z)
                 a.GetMap().AddZone(SMapAttributes::SZoneParams(unsigned(z % 128)));
         }},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        SInput input(c.strokes, 2);
        if (c.tweak)
            c.tweak(input.attributes);
        auto watch = std::make_shared<SWatch>();
        SReport report;
        const wxString path = dir.File("refused.tsmp3");
        EXPECT_EQ(EncodeAndWait(input, path, report, watch), std::vector<int>{kResult_Failed});
        EXPECT_EQ(watch->started, 0);
        EXPECT_TRUE(report.completions.empty());
        EXPECT_FALSE(wxFileExists(path));
    }
}

TEST(EncodeDriver, EmptyStrokeListCompletesOnceWithFailure)
{
    using namespace EncodeDriverTests;
    STempDir dir;
    SInput input({}, 2);
    SReport report;
    const wxString path = dir.File("empty.tsmp3");
    EXPECT_EQ(EncodeAndWait(input, path, report), std::vector<int>{kResult_Failed});
    EXPECT_FALSE(wxFileExists(path));
}

// The strokes belong to the caller, who may free them as soon as it hears
// of the end; so the end is only reported once no stroke thread reads them,
// even when the abort's deadline passes first.
TEST(EncodeDriver, AbortIsReportedOnlyAfterEveryStrokeStoppedReadingTheCallersSamples)
{
    using namespace EncodeDriverTests;
    SProcessors four(4);
    SAbortDelay shortAbort(40);
    STempDir dir;
    auto input = std::make_unique<SInput>(std::vector<SStrokeShape>{{1, 300}, {2, 3000}}, 2);
    auto watch = std::make_shared<SWatch>();
    watch->plans[1].fail = true;
    watch->plans[1].code = CSmpEncode::kException_InvalidLoop;
    watch->plans[2].delayMs = 600;
    // Workers take strokes as they come free: the failure waits until both run.
    watch->overlap = 2;
    SReport report;
    int runningAtCompletion = -1;
    auto* driver = new CWatchedEncodeBundle(kGen3Stereo, dir.File("x.tsmp3"), report, watch);
    report.onCompleted = [&] {
        runningAtCompletion = watch->running;
        input.reset();
        wxTheApp->CallAfter([driver] { delete driver; });
    };
    ASSERT_EQ(driver->EncodeAsync(input->attributes, input->strokes), kResult_Success);
    ASSERT_TRUE(RunUntil([&] { return watch->coderDestroyed.load(); }, 30000));
    EXPECT_EQ(report.completions, std::vector<int>{kResult_InvalidLoop});
    EXPECT_EQ(runningAtCompletion, 0);
    EXPECT_EQ(watch->finished, 2);
    Settle();
}

// Quit stops the strokes at work through the encoder's quit flag: each one
// that started ends in the coder's cancel instead of running to its end.
TEST(EncodeDriver, QuitEndsPromptlyWithCancelledAndNoFile)
{
    using namespace EncodeDriverTests;
    STempDir dir;
    SInput input({{1, 1500000}, {2, 1500000}, {3, 1500000}, {4, 1500000}}, 2);
    SReport report;
    const wxString path = dir.File("quit.tsmp3");
    auto watch = std::make_shared<SWatch>();
    CWatchedEncodeBundle driver(kGen3Stereo, path, report, watch);
    ASSERT_EQ(driver.EncodeAsync(input.attributes, input.strokes), kResult_Success);
    ASSERT_TRUE(RunUntil([&] { return watch->started > 0; }, 30000));
    ASSERT_TRUE(report.completions.empty());
    driver.Quit();
    ASSERT_TRUE(RunUntil([&] { return !report.completions.empty(); }, 30000));
    Settle();
    EXPECT_EQ(watch->thrown, watch->started);
    EXPECT_EQ(report.completions, std::vector<int>{kResult_Cancelled});
    EXPECT_EQ(CEncodeMultiThreaded::GetErrorText(kResult_Cancelled), "Encoding cancelled by user");
    EXPECT_FALSE(wxFileExists(path));
    SDetails details;
    driver.GetDetails(&details);
    EXPECT_EQ(details.consumedBytes, 0u);
}

namespace EncodeDriverTests
{
// An encoder that has written a given number of stroke sections and, once
// asked again, all of them: a stroke that waits for its turn asks twice.
class CWrittenAhead : public CSmpEncode
{
public:
    explicit CWrittenAhead(int written) : m_written(written) {}
    void EncodeBegin(const CAttributes&) override {}
    void EncodeStroke(const SStrokeAttributes&, const CSmpStreamBridge&) override {}
    void EncodeEnd(RUzuStream*) override {}
    int GetStrokesWrittenAhead() const override { return ++asked == 1 ? m_written : 1 << 20; }

    mutable std::atomic<int> asked{0};

private:
    int m_written;
};
}  // namespace EncodeDriverTests

TEST(EncodeDriver, StrokesAreCodedAheadOfTheWritingWithinThePlacesOrTheSizesAllowed)
{
    struct SCase
    {
        const char* name;
        std::vector<uint64_t> sizes;
        int written;
        unsigned position;
        bool waits;
        uint64_t valuesAhead = 0;
    };
    // Two places ahead: the strokes from the first unwritten one on may be as
    // large together as two strokes of the largest size, or as the values
    // allowed ahead when they are more.
    const SCase cases[] = {
        {"within the places", {10, 10, 10, 10}, 0, 1, false},
        {"small strokes past a long one at work", {100, 1, 1, 1, 1, 1, 1}, 0, 5, false},
        {"counted from the first unwritten stroke", {100, 100, 1, 1, 1, 1}, 2, 5, false},
        {"long strokes past the places wait", {100, 100, 100, 100}, 0, 2, true},
        {"past the sizes allowed", {100, 60, 60, 60}, 0, 3, true},
        {"a stroke of unknown size leaves only the places", {100, 0, 1, 1, 1}, 0, 3, true},
        {"unknown sizes still go by the places", {0, 0, 0, 0}, 1, 2, false},
        {"far past the places within the values allowed", {100, 100, 100, 100, 100, 100}, 0, 4, false, 500},
        {"counted from the first unwritten stroke within the values allowed", {100, 100, 100, 100, 100, 100}, 1, 5, false, 500},
        {"past the values allowed", {100, 100, 100, 100, 100, 100}, 0, 4, true, 450},
        {"values allowed below two of the largest change nothing", {100, 60, 60, 60}, 0, 3, true, 150},
        {"a stroke of unknown size leaves only the places whatever the values allowed", {100, 0, 1, 1, 1}, 0, 3, true, 1000},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SEncodeRun run;
        auto encoder = std::make_unique<EncodeDriverTests::CWrittenAhead>(c.written);
        EncodeDriverTests::CWrittenAhead& asked = *encoder;
        run.encoder = std::move(encoder);
        run.ahead = 2;
        run.valuesAhead = c.valuesAhead;
        run.SetStrokeSizes(c.sizes);
        run.WaitForTurn(c.position);
        EXPECT_EQ(asked.asked.load() > 1, c.waits);
    }
}
