#include "External/Brusk/Codec/Threaded/DecodeBundle.h"
#include "External/Brusk/Codec/Threaded/tests/DriverFixture.h"
#include "External/Brusk/Codec/SectionMap.h"
#include "External/Brusk/Codec/TQ1/Decode.h"
#include "External/Brusk/Thread/ThreadHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace DriverFixture;
using namespace Pellix::TavloSmp;

namespace DecodeDriverTests
{
const SCodec kGen3Stereo{kFormat_3, kSubFormat_Normal, kMetric_Sharc, 0};
const SCodec kGen4{kFormat_4, kSubFormat_Normal, kMetric_Sharc, 0};

class CWatchedDecodeBundle : public CDecodeBundle
{
public:
    CWatchedDecodeBundle(const wxString& path, INotifyDecode& listener, std::shared_ptr<SWatch> watch)
        : CDecodeBundle(path, listener), m_watch(std::move(watch))
    {
    }

protected:
    std::unique_ptr<CSmpDecode> NewDecoder(const SCodec& codec, const SDecodeAttributes& attributes) override
    {
        return std::make_unique<CWatchedDecode>(CDecodeBundle::NewDecoder(codec, attributes), m_watch);
    }

private:
    std::shared_ptr<SWatch> m_watch;
};

// The samples of one stroke as the block decoder gives them on its own.
std::vector<int32_t> DecodeDirect(const wxString& path, unsigned id)
{
    RUzuStreamMemory payload;
    if (!ReadPayload(path, &payload))
        return {};
    CAttributes attributes;
    SStrokeAttributes stroke;
    CSmpStreamBridgeDecode samples;
    TQ1::CDecode decoder(SDecodeAttributes{});
    decoder.DecodeBegin(payload, &attributes);
    decoder.DecodeStroke(id, payload, &stroke, &samples);
    return ValuesOf(samples, samples.GetLength());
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
}  // namespace DecodeDriverTests

// Strokes that finish in reverse order still come out in the map's order,
// each with the samples the decoder gives on its own, and never more than
// four run at once on a machine of four processors.
TEST(DecodeDriver, TenStrokesOnFourThreadsComeOutInMapOrder)
{
    using namespace DecodeDriverTests;
    SProcessors four(4);
    STempDir dir;
    const wxString path = dir.File("ten.tsmp3");
    const std::vector<int> ids = {7, 2, 9, 0, 5, 1, 8, 3, 6, 4};
    std::vector<SStrokeShape> shapes;
    for (size_t i = 0; i < ids.size(); ++i)
        shapes.push_back({ids[i], 500 + 97 * int(i), i % 2 == 0});
    WriteSampleFile(path, kGen3Stereo, 2, shapes);

    auto watch = std::make_shared<SWatch>();
    watch->overlap = 4;
    for (size_t i = 0; i < ids.size(); ++i)
        watch->plans[ids[i]].delayMs = int(ids.size() - i) * 15;
    SReport report;
    CAttributes attributes;
    std::vector<CStrokeIO*> strokes;
    {
        CWatchedDecodeBundle driver(path, report, watch);
        ASSERT_EQ(driver.DecodeAsync(&attributes, &strokes), kResult_Success);
        ASSERT_TRUE(RunUntil([&] { return !report.completions.empty(); }));
        Settle();
        EXPECT_EQ(driver.GetCodec(), kGen3Stereo);
    }
    EXPECT_EQ(report.completions, std::vector<int>{kResult_Success});
    EXPECT_EQ(watch->started, 10);
    EXPECT_EQ(watch->maxRunning, 4);
    ASSERT_EQ(strokes.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        SCOPED_TRACE("stroke " + std::to_string(i));
        ASSERT_TRUE(strokes[i]->IsOwner());
        EXPECT_EQ(strokes[i]->GetStrokeAttr()->id, ids[i]);
        const CSmpStream& samples = *strokes[i]->GetSmpStream();
        EXPECT_EQ(samples.GetChannelCnt(), 2);
        EXPECT_EQ(ValuesOf(samples, samples.GetLength()), DecodeDirect(path, unsigned(ids[i])));
    }
    FreeStrokes(strokes);
}

// Whatever the failure, DecodeAsync either reports it itself and nothing
// follows, or returns 0 and the listener hears exactly one result.
TEST(DecodeDriver, FailuresEndWithOneResultEitherReturnedOrReported)
{
    using namespace DecodeDriverTests;
    STempDir dir;
    const wxString good = dir.File("good.tsmp3");
    WriteSampleFile(good, kGen3Stereo, 2, {{1, 300}, {2, 400}, {3, 500}});
    const wxString empty = dir.File("empty.tsmp3");
    WriteSampleFile(empty, kGen3Stereo, 2, {});
    const wxString junk = dir.File("junk.tsmp3");
    {
        wxFFile file(junk, "wb");
        file.Write("this is not a container at all", 30);
    }
    const wxString zeros = dir.File("zeros.tsmp3");
    {
        RUzuOutputTavloFile out(zeros, Brusk::FileSystem::CFileType::s_kTSMP, 300, 0);
        out.PutZeros(256);
        out.Close();
    }

    struct SCase
    {
        const char* name;
        wxString path;
        int failingStroke;  // 0: none
        int returned;
        std::vector<int> reported;
        const char* text;
    } const kCases[] = {
        {"missing file", dir.File("missing.tsmp3"), 0, kResult_OpenFailed, {}, "Unable to open input file"},
        {"not a container", junk, 0, kResult_OpenFailed, {}, "Unable to open input file"},
        {"no known section stream", zeros, 0, kResult_UnknownFormat, {}, "File format not recognized"},
        {"one stroke fails", good, 2, kResult_Success, {kResult_Failed}, "Decode failed"},
        {"map without strokes", empty, 0, kResult_Success, {kResult_MapFailed}, "Decode of map failed"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        auto watch = std::make_shared<SWatch>();
        if (c.failingStroke)
            watch->plans[c.failingStroke].fail = true;
        SReport report;
        CAttributes attributes;
        std::vector<CStrokeIO*> strokes;
        CWatchedDecodeBundle driver(c.path, report, watch);
        const EResult r = driver.DecodeAsync(&attributes, &strokes);
        EXPECT_EQ(r, c.returned);
        RunUntil([&] { return !report.completions.empty(); }, c.reported.empty() ? 300 : 5000);
        Settle();
        EXPECT_EQ(report.completions, c.reported);
        const int shown = c.reported.empty() ? r : c.reported.front();
        EXPECT_EQ(CDecodeMultiThreaded::GetErrorText(EResult(shown)), c.text);
        EXPECT_TRUE(strokes.empty());
    }
}

// After a failed stroke the abort may come while another stroke still
// decodes; the driver may even be destroyed then. The decoder and that
// stroke's data stay alive until its thread has finished.
TEST(DecodeDriver, DecoderOutlivesAbortAndDriverWhileAStrokeStillRuns)
{
    using namespace DecodeDriverTests;
    SProcessors four(4);
    SAbortDelay shortAbort(40);
    STempDir dir;
    const wxString path = dir.File("slow.tsmp3");
    WriteSampleFile(path, kGen3Stereo, 2, {{1, 300}, {2, 3000}});
    auto watch = std::make_shared<SWatch>();
    watch->plans[1].fail = true;
    watch->plans[2].delayMs = 1500;
    // Workers take strokes as they come free: the failure waits until both run.
    watch->overlap = 2;

    SReport report;
    CAttributes attributes;
    std::vector<CStrokeIO*> strokes;
    auto* driver = new CWatchedDecodeBundle(path, report, watch);
    int runningAtCompletion = -1;
    report.onCompleted = [&] {
        runningAtCompletion = watch->running;
        wxTheApp->CallAfter([driver] { delete driver; });
    };
    ASSERT_EQ(driver->DecodeAsync(&attributes, &strokes), kResult_Success);
    ASSERT_TRUE(RunUntil([&] { return watch->coderDestroyed.load(); }));
    EXPECT_EQ(report.completions, std::vector<int>{kResult_Failed});
    EXPECT_EQ(runningAtCompletion, 1);
    EXPECT_FALSE(watch->coderDestroyedWhileRunning);
    EXPECT_EQ(watch->finished, 2);
    EXPECT_TRUE(strokes.empty());
    Settle();
}

// One stroke state per id: a map that lists an id twice would have two
// stroke threads decode into the same state. Such a file is refused before
// any stroke thread starts.
TEST(DecodeDriver, MapListingAStrokeIdTwiceIsRefusedBeforeAnyStrokeRuns)
{
    using namespace DecodeDriverTests;
    STempDir dir;
    const wxString path = dir.File("shared.tsmp3");
    WriteSharedIdFile(path, kGen3Stereo, 2, 3, 8);
    {
        // The fixture is what it claims: both records carry id 3.
        RUzuStreamMemory payload;
        ASSERT_TRUE(ReadPayload(path, &payload));
        CAttributes map;
        ASSERT_EQ(TQ1::CSectionMap(&map).Read(kGen3Stereo, TQ1::GetEncodeMetric(kGen3Stereo), payload), TQ1::kSection_Ok);
        std::vector<int> ids;
        for (const auto& stroke : map.GetMap().GetStrokeList())
            ids.push_back(stroke.GetId());
        ASSERT_EQ(ids, (std::vector<int>{3, 3}));
    }

    auto watch = std::make_shared<SWatch>();
    SReport report;
    CAttributes attributes;
    std::vector<CStrokeIO*> strokes;
    {
        CWatchedDecodeBundle driver(path, report, watch);
        const EResult r = driver.DecodeAsync(&attributes, &strokes);
        EXPECT_EQ(r, kResult_Unknown);
        EXPECT_EQ(CDecodeMultiThreaded::GetErrorText(r), "Decode failed due to unknown error");
        if (r == kResult_Success)
        {
            RunUntil([&] { return !report.completions.empty(); });
        }
    }
    Settle();
    EXPECT_EQ(watch->started, 0);
    EXPECT_TRUE(report.completions.empty());
    EXPECT_TRUE(strokes.empty());
    FreeStrokes(strokes);
}

// The peek learns the codec and the factory flag from the opening sections
// only: a file whose payload checksum no longer matches (a byte near its end
// changed) still peeks, while a full decode refuses it.
TEST(PeekBundle, ReadsOnlyTheOpeningSections)
{
    using namespace DecodeDriverTests;
    STempDir dir;
    const wxString factory = dir.File("factory.tsmp3");
    WriteSampleFile(factory, kGen3Stereo, 2, {{1, 300}}, true);
    const wxString user = dir.File("user.tsmp4");
    WriteSampleFile(user, kGen4, 1, {{1, 300}}, false);
    const wxString damaged = dir.File("damaged.tsmp3");
    WriteSampleFile(damaged, kGen3Stereo, 2, {{1, 4000}}, true);
    {
        std::vector<uint8_t> bytes = ReadBytes(damaged);
        bytes[bytes.size() - 40] ^= 0x5A;
        wxFFile file(damaged, "wb");
        file.Write(bytes.data(), bytes.size());
    }

    struct SCase
    {
        const char* name;
        wxString path;
        SCodec codec;
        bool factory;
    } const kCases[] = {
        {"factory sound", factory, kGen3Stereo, true},
        {"user sound", user, kGen4, false},
        {"missing file", dir.File("missing.tsmp3"), SCodec{}, false},
        {"payload checksum broken", damaged, kGen3Stereo, true},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CPeekBundle peek(c.path);
        EXPECT_EQ(peek.GetCodec(), c.codec);
        EXPECT_EQ(peek.IsFactoryLibrary(), c.factory);
    }

    SReport report;
    CAttributes attributes;
    std::vector<CStrokeIO*> strokes;
    CDecodeBundle full(damaged, report);
    EXPECT_EQ(full.DecodeAsync(&attributes, &strokes), kResult_OpenFailed);
}

// Strokes read one at a time come from the file whose checksums were tested,
// also when another file takes its name, or it is removed, between that test
// and a stroke's read; a file written over in place is refused: nothing
// unchecked is decoded.
TEST(DecodeDriver, StrokesReadOneAtATimeComeFromTheFileThatWasChecked)
{
    using namespace DecodeDriverTests;
    STempDir dir;
    const wxString path = dir.File("sound.tsmp3");
    const wxString other = dir.File("other.tsmp3");
    enum EChange
    {
        kRenamedOver,
        kRemoved,
        kCopiedOver,
    };
    struct SCase
    {
        const char* name;
        EChange change;
        EResult loaded;
    } const kCases[] = {
        {"another file takes its name", kRenamedOver, kResult_Success},
        {"the file is removed", kRemoved, kResult_Success},
        {"another file is copied over it in place", kCopiedOver, kResult_OpenFailed},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        WriteSampleFile(path, kGen3Stereo, 2, {{1, 700}, {2, 500}});
        const std::vector<std::vector<int32_t>> expected = {DecodeDirect(path, 1), DecodeDirect(path, 2)};
        ASSERT_FALSE(expected[0].empty());

        SReport report;
        CAttributes attributes;
        std::vector<CStrokeIO*> strokes;
        CDecodeBundle decode(path, report);
        bool pending = true;
        ASSERT_EQ(decode.DecodeOnDemand(&attributes, &strokes, &pending), kResult_Success);
        ASSERT_FALSE(pending);
        ASSERT_EQ(strokes.size(), 2u);

        // Same strokes, other shape: a valid file of its own.
        WriteSampleFile(other, kGen3Stereo, 1, {{1, 900}, {2, 300}});
        if (c.change == kRenamedOver)
            ASSERT_TRUE(wxRenameFile(other, path, true));
        else if (c.change == kRemoved)
            ASSERT_TRUE(wxRemoveFile(path));
        else
        {
            // Truncated and written through the same file, as a copy over it does.
            const std::vector<uint8_t> bytes = ReadBytes(other);
            wxFFile file(path, "r+b");
            ASSERT_TRUE(file.IsOpened());
            ASSERT_TRUE(ftruncate(fileno(file.fp()), 0) == 0);
            ASSERT_EQ(file.Write(bytes.data(), bytes.size()), bytes.size());
        }
        for (size_t i = 0; i < strokes.size(); ++i)
        {
            const EResult loaded = strokes[i]->Load();
            EXPECT_EQ(loaded, c.loaded) << "stroke " << i + 1;
            const auto& samples = *strokes[i]->GetSmpStream();
            if (loaded == kResult_Success && c.loaded == kResult_Success)
                EXPECT_TRUE(ValuesOf(samples, samples.GetLength()) == expected[i]) << "stroke " << i + 1;
            strokes[i]->Unload();
        }
        FreeStrokes(strokes);
    }
}
