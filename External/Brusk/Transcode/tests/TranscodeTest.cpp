#include "External/Brusk/Codec/Threaded/tests/DriverFixture.h"
#include "External/Brusk/Codec/MemoryBlock.h"
#include "External/Brusk/Codec/Probe.h"
#include "External/Brusk/Codec/SectionStroke.h"
#include "External/Brusk/Codec/TQ1/Factory.h"
#include "External/Brusk/Thread/ThreadBase.h"
#include "External/Brusk/Transcode/TranscodeMulti.h"

#include <gtest/gtest.h>

#include <wx/file.h>
#include <wx/filename.h>

#include <algorithm>
#include <functional>

using namespace DriverFixture;
using namespace Pellix::TavloSmp;
using Brusk::Transcode::CTranscodeMulti;
using Brusk::Transcode::ITranscode;
using QueueJob = Brusk::Transcode::STranscodeInfo;
using TResult = ITranscode::EResult;

namespace TranscodeTests
{
const SCodec kGen3Freescale{kFormat_3, kSubFormat_Normal, kMetric_Freescale, 0};
const SCodec kGen4Sharc{kFormat_4, kSubFormat_Normal, kMetric_Sharc, 0};

struct SListener : ITranscode
{
    std::vector<int> completions;
    std::vector<unsigned> progress;
    std::vector<std::pair<int, wxString>> errors;
    void OnTranscodeCompleted(EResult result, const SDetails&) override { completions.push_back(result); }
    void OnTranscodeProgress(unsigned percent) override { progress.push_back(percent); }
    void OnTranscodeError(EResult result, const wxString& text) override { errors.emplace_back(result, text); }
};

struct SDecodedFile
{
    SCodec codec;
    CAttributes attributes;
    std::vector<int> ids;
    std::vector<std::vector<int32_t>> values;
};

// The whole file through the block decoder on its own.
SDecodedFile DecodeAll(const wxString& path)
{
    SDecodedFile out;
    RUzuStreamMemory payload;
    if (!ReadPayload(path, &payload))
        return out;
    out.codec = ProbeCodec(payload);
    auto decoder = CreateDecoder(out.codec, SDecodeAttributes{});
    payload.Seek(0);
    decoder->DecodeBegin(payload, &out.attributes);
    for (const auto& stroke : out.attributes.GetMap().GetStrokeList())
    {
        SStrokeAttributes attributes;
        CSmpStreamBridgeDecode samples;
        decoder->DecodeStroke(unsigned(stroke.GetId()), payload, &attributes, &samples);
        out.ids.push_back(attributes.id);
        out.values.push_back(ValuesOf(samples, samples.GetLength()));
    }
    decoder->DecodeEnd(payload, &out.attributes);
    return out;
}

QueueJob JobFor(const SCodec& target)
{
    QueueJob job;
    job.info = {7, 12};
    job.target = target;
    return job;
}

wxString Join(const wxString& a, const wxString& b)
{
    return a + wxFileName::GetPathSeparator() + b;
}

// The way a file was transcoded before its strokes were read one at a time:
// the whole file decoded, then every stroke encoded, with the transcoder's
// changes to the attributes. The new file's bytes, or none on a failure.
std::vector<uint8_t> TranscodeWhole(const wxString& source, const wxString& target, const QueueJob& job)
{
    SReport report;
    CAttributes attributes;
    std::vector<CStrokeIO*> strokes;
    {
        CDecodeBundle decode(source, report);
        if (decode.DecodeAsync(&attributes, &strokes) != kResult_Success || !RunUntil([&] { return !report.completions.empty(); }))
            return {};
    }
    const bool decoded = report.completions == std::vector<int>{kResult_Success};
    attributes.AddCommon().SetTranscodeInfo(job.info);
    Brusk::Transcode::TranscodeDetail::DropMeta(attributes);
    report.completions.clear();
    if (decoded)
    {
        CEncodeBundle encode(job.target, target, report, report);
        if (encode.EncodeAsync(attributes, strokes) == kResult_Success)
            RunUntil([&] { return !report.completions.empty(); });
    }
    Settle();
    FreeStrokes(strokes);
    return report.completions == std::vector<int>{kResult_Success} ? ReadBytes(target) : std::vector<uint8_t>();
}

// Transcodes one file through a queue; the new file's bytes, or none on a failure.
std::vector<uint8_t> TranscodeQueued(const wxString& source, const QueueJob& job, const std::function<void()>& whileRunning = {})
{
    SListener listener;
    wxArrayString sources;
    sources.Add(source);
    CTranscodeMulti queue(listener, job, sources, CTranscodeMulti::kOutput_TempFolder);
    if (queue.TranscodeAsync() != ITranscode::kResult_Success)
        return {};
    RunUntil([&] {
        if (whileRunning)
            whileRunning();
        return !listener.completions.empty();
    });
    Settle();
    return listener.completions == std::vector<int>{ITranscode::kResult_Success} ? ReadBytes(queue.GetOutputFiles()[0])
                                                                                 : std::vector<uint8_t>();
}

// A sample file whose second stroke passes every check until its values
// are decoded: its section claims three channels (the payload goes into a
// new container, so the file's checksums hold).
void WriteUndecodableStrokeFile(const wxString& path, const SCodec& codec)
{
    const wxString valid = path + wxS(".valid");
    WriteSampleFile(valid, codec, 2, {{1, 700}, {2, 500}});
    RUzuStreamMemory payload;
    std::vector<uint8_t> bytes = PayloadBytes(valid, &payload);
    const TQ1::CStrokeSectionIndex index(codec, payload);
    const auto* section = bytes.empty() ? nullptr : index.Find(2);
    if (!section)
        return;
    // The section opens with u32 id, u8 type, u8 root key, u16 rate, u8 channels.
    bytes[size_t(section->bodyStart) + 8] = 3;
    WritePayloadFile(path, codec, bytes);
}

struct SProcessors
{
    explicit SProcessors(int count) { Brusk::Thread::CThreadHandler::S_SetProcessorCountForTest(count); }
    ~SProcessors() { Brusk::Thread::CThreadHandler::S_SetProcessorCountForTest(0); }
};
struct SValuesAhead
{
    explicit SValuesAhead(int64_t values) { Brusk::Codec::Util::CEncodeMultiThreaded::S_SetValuesAheadForTest(values); }
    ~SValuesAhead() { Brusk::Codec::Util::CEncodeMultiThreaded::S_SetValuesAheadForTest(-1); }
};
}  // namespace TranscodeTests

// Strokes read from the file one at a time as the encoder takes them give
// the very bytes that decoding the whole file first gave, whatever the
// number of threads, the map's order of the strokes or their shapes.
TEST(Transcode, StrokesReadOneAtATimeGiveTheBytesOfTheWholeFileWay)
{
    using namespace TranscodeTests;
    STempDir dir;
    struct SCase
    {
        const char* name;
        SCodec source;
        SCodec target;
        int channels;
        std::vector<SStrokeShape> strokes;
        int processors;
    } const kCases[] = {
        {"stereo, map out of order, loops", kGen3Freescale, kGen4Sharc, 2,
         {{9, 3000, true}, {2, 700}, {14, 12000}, {5, 40, true}, {1, 5000, true}, {30, 1}, {7, 2600}, {3, 9000, true}}, 3},
        {"stereo on one thread", kGen3Freescale, kGen4Sharc, 2, {{4, 2000}, {1, 3000, true}, {2, 500}}, 1},
        {"mono, newest generation to generation 3", kGen4Sharc, kGen3Freescale, 1, {{1, 8000, true}, {6, 300}, {3, 4100}}, 4},
        {"one stroke", kGen3Freescale, kGen4Sharc, 1, {{1, 20000, true}}, 2},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        SProcessors processors(c.processors);
        const wxString source = dir.File("src.tsmp");
        WriteSampleFile(source, c.source, c.channels, c.strokes);
        const std::vector<uint8_t> whole = TranscodeWhole(source, dir.File("whole.out"), JobFor(c.target));
        ASSERT_FALSE(whole.empty());
        EXPECT_TRUE(TranscodeQueued(source, JobFor(c.target)) == whole);
    }
}

// A file of many strokes is transcoded a few strokes at a time: the decoded
// samples held at once follow the threads, not the size of the file.
TEST(Transcode, LargeFileHoldsTheStrokesInWorkNotTheFile)
{
    using namespace TranscodeTests;
    STempDir dir;
    SProcessors processors(2);
    // The coding ahead of the writing is held to its places: with the
    // budget of values, a stroke held up on a busy machine could let the
    // rest of this small file be coded ahead of it.
    SValuesAhead places(0);
    constexpr int kStrokes = 32;
    constexpr int kFrames = 32768;
    // One stroke's decoded values: 32-bit, stereo.
    constexpr size_t kStrokeBytes = size_t(kFrames) * 2 * 4;
    std::vector<SStrokeShape> strokes;
    for (int id = 1; id <= kStrokes; ++id)
        strokes.push_back({id, kFrames, id % 3 == 0});
    const wxString source = dir.File("large.tsmp3");
    WriteSampleFile(source, kGen3Freescale, 2, strokes);
    const SDecodedFile original = DecodeAll(source);

    const size_t before = Brusk::Codec::CMemoryBlock::S_RegionBytesInUseForTest();
    size_t most = before;
    const std::vector<uint8_t> bytes =
        TranscodeQueued(source, JobFor(kGen4Sharc), [&] { most = std::max(most, Brusk::Codec::CMemoryBlock::S_RegionBytesInUseForTest()); });
    ASSERT_FALSE(bytes.empty());
    // Two threads and the strokes coded ahead of the one being written,
    // against 32 strokes for the whole file.
    EXPECT_LT(most - before, 8 * kStrokeBytes);

    const wxString output = dir.File("large.tsmp4");
    {
        wxFile file(output, wxFile::write);
        file.Write(bytes.data(), bytes.size());
    }
    const SDecodedFile result = DecodeAll(output);
    EXPECT_EQ(result.ids, original.ids);
    ASSERT_EQ(result.values.size(), original.values.size());
    for (size_t i = 0; i < result.values.size(); ++i)
        EXPECT_TRUE(result.values[i] == original.values[i]) << "stroke " << result.ids[i];
}

// The new file decodes to the samples of the source; its meta section
// describes the new file (its processor, its own data size, no filler),
// not the source it came from.
TEST(Transcode, Generation3StereoToGeneration4KeepsTheSamplesAndWritesItsOwnMeta)
{
    using namespace TranscodeTests;
    STempDir dir;
    const wxString source = dir.File("pad.tsmp3");
    WriteSampleFile(source, kGen3Freescale, 2, {{3, 2000, true}, {1, 1500}, {2, 900}}, false, [](CAttributes& a) {
        SMetaAttributes* meta = a.AddMeta();
        meta->metricId = 1;
        meta->dataSize = 100;
        meta->fillerSize = 200000;
    });
    const SDecodedFile original = DecodeAll(source);
    ASSERT_EQ(original.ids.size(), 3u);
    ASSERT_GE(original.values[0].size(), 4000u);

    SListener listener;
    wxArrayString sources;
    sources.Add(source);
    CTranscodeMulti queue(listener, JobFor(kGen4Sharc), sources, CTranscodeMulti::kOutput_TempFolder);
    ASSERT_EQ(queue.TranscodeAsync(), ITranscode::kResult_Success);
    ASSERT_TRUE(RunUntil([&] { return !listener.completions.empty(); }));
    Settle();
    EXPECT_EQ(listener.completions, std::vector<int>{ITranscode::kResult_Success});
    EXPECT_EQ(listener.progress, std::vector<unsigned>{100});

    const wxString output = queue.GetOutputFiles()[0];
    EXPECT_EQ(wxFileName(output).GetFullName(), "pad.tsmp4");
    const SDecodedFile result = DecodeAll(output);
    EXPECT_EQ(result.codec, kGen4Sharc);
    EXPECT_EQ(result.ids, original.ids);
    ASSERT_EQ(result.values.size(), original.values.size());
    for (size_t i = 0; i < result.values.size(); ++i)
    {
        SCOPED_TRACE("stroke " + std::to_string(result.ids[i]));
        EXPECT_TRUE(result.values[i] == original.values[i]);
    }
    EXPECT_EQ(result.attributes.GetCommon().GetTranscodeApp(), 7);
    EXPECT_EQ(result.attributes.GetCommon().GetTranscodeBuild(), 12);
    ASSERT_TRUE(result.attributes.HasMeta());
    const SMetaAttributes& meta = *result.attributes.GetMeta();
    EXPECT_EQ(meta.metricId, uint32_t(TQ1::GetEncodeMetric(kGen4Sharc).metric));
    EXPECT_EQ(meta.fillerSize, 0u);
    RUzuStreamMemory payload;
    ASSERT_TRUE(ReadPayload(output, &payload));
    EXPECT_GT(meta.dataSize, 100u);
    EXPECT_LT(meta.dataSize, payload.GetSize());
    EXPECT_GT(meta.dataSize + 64, payload.GetSize());
}

TEST(TranscodeMulti, ThreeFilesReportOneProgressEachThenDone)
{
    using namespace TranscodeTests;
    STempDir dir;
    wxArrayString sources;
    for (const char* name : {"one", "two", "three"})
    {
        sources.Add(dir.File(wxString(name) + ".tsmp3"));
        WriteSampleFile(sources.Last(), kGen3Freescale, 2, {{1, 600}, {2, 500}});
    }
    SListener listener;
    CTranscodeMulti queue(listener, JobFor(kGen4Sharc), sources, CTranscodeMulti::kOutput_BesideSource);
    ASSERT_EQ(queue.TranscodeAsync(), ITranscode::kResult_Success);
    EXPECT_TRUE(queue.IsBusy());
    EXPECT_EQ(queue.TranscodeAsync(), ITranscode::kResult_Busy);
    EXPECT_EQ(queue.GetErrorText(ITranscode::kResult_Busy), "Busy");
    ASSERT_TRUE(RunUntil([&] { return !listener.completions.empty(); }));
    Settle();
    EXPECT_EQ(listener.progress, (std::vector<unsigned>{33, 66, 99}));
    EXPECT_EQ(listener.completions, std::vector<int>{ITranscode::kResult_Success});
    EXPECT_FALSE(queue.IsBusy());
    ASSERT_EQ(queue.GetOutputFiles().size(), 3u);
    for (const wxString& output : queue.GetOutputFiles())
    {
        SCOPED_TRACE(output.utf8_string());
        EXPECT_TRUE(wxFileExists(output));
        EXPECT_EQ(DecodeAll(output).codec, kGen4Sharc);
    }
}

// A file that fails stops the queue: the files before it keep their
// outputs, the ones after it are not started, and the failure's text names
// the step and the driver's own reason.
TEST(TranscodeMulti, FailureStopsTheQueueAndKeepsEarlierOutputs)
{
    using namespace TranscodeTests;
    struct SCase
    {
        const char* name;
        bool secondMissing;       // else its output path is taken by a folder
        int result;
        const char* text;
    } const kCases[] = {
        {"second source missing", true, ITranscode::kResult_DecodeError, "Decode error: Unable to open input file"},
        {"second output cannot be written", false, ITranscode::kResult_EncodeError, "Encode error: Encoding failed: Unable to open file"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        STempDir dir;
        wxArrayString sources;
        sources.Add(dir.File("first.tsmp3"));
        sources.Add(dir.File("second.tsmp3"));
        sources.Add(dir.File("third.tsmp3"));
        WriteSampleFile(sources[0], kGen3Freescale, 2, {{1, 600}});
        if (!c.secondMissing)
        {
            WriteSampleFile(sources[1], kGen3Freescale, 2, {{1, 600}});
            wxMkdir(dir.File("tsmp4"));
            wxMkdir(dir.File(Join("tsmp4", "second.tsmp4")));
        }
        WriteSampleFile(sources[2], kGen3Freescale, 2, {{1, 600}});
        SListener listener;
        CTranscodeMulti queue(listener, JobFor(kGen4Sharc), sources, CTranscodeMulti::kOutput_BesideSource);
        ASSERT_EQ(queue.TranscodeAsync(), ITranscode::kResult_Success);
        ASSERT_TRUE(RunUntil([&] { return !listener.completions.empty(); }));
        Settle();
        EXPECT_EQ(listener.progress, std::vector<unsigned>{33});
        EXPECT_EQ(listener.completions, std::vector<int>{c.result});
        EXPECT_EQ(queue.GetErrorText(TResult(c.result)), c.text);
        ASSERT_EQ(queue.GetOutputFiles().size(), 3u);
        EXPECT_TRUE(wxFileExists(queue.GetOutputFiles()[0]));
        EXPECT_FALSE(wxFileExists(queue.GetOutputFiles()[1]));
        EXPECT_FALSE(wxFileExists(queue.GetOutputFiles()[2]));
        // What stood in the way is not the queue's to remove.
        EXPECT_EQ(wxDirExists(queue.GetOutputFiles()[1]), !c.secondMissing);
    }
}

// One file on its own: every way it can end gives exactly one completion
// (or the start's own failure), with a text naming the reason.
TEST(Transcode, EachFileEndsOnceWithItsReason)
{
    using namespace TranscodeTests;
    STempDir dir;
    const wxString good = dir.File("good.tsmp3");
    WriteSampleFile(good, kGen3Freescale, 2, {{1, 600}, {2, 700}});
    const wxString noStrokes = dir.File("none.tsmp3");
    WriteSampleFile(noStrokes, kGen3Freescale, 2, {});
    const wxString sharedId = dir.File("shared.tsmp3");
    WriteSharedIdFile(sharedId, kGen3Freescale, 2, 1, 2);
    const wxString undecodable = dir.File("undecodable.tsmp3");
    WriteUndecodableStrokeFile(undecodable, kGen3Freescale);
    struct SCase
    {
        const char* name;
        wxString source;
        wxString target;
        int started;
        std::vector<int> completions;
        const char* text;
    } const kCases[] = {
        {"done", good, dir.File("good.tsmp4"), ITranscode::kResult_Success, {ITranscode::kResult_Success}, "Success"},
        {"missing source", dir.File("missing.tsmp3"), dir.File("m.tsmp4"), ITranscode::kResult_DecodeError, {},
         "Decode error: Unable to open input file"},
        {"map without strokes", noStrokes, dir.File("n.tsmp4"), ITranscode::kResult_Success, {ITranscode::kResult_DecodeError},
         "Decode error: Decode of map failed"},
        {"map lists a stroke id twice", sharedId, dir.File("s.tsmp4"), ITranscode::kResult_DecodeError, {},
         "Decode error: Decode failed due to unknown error"},
        {"a stroke cannot be decoded", undecodable, dir.File("u.tsmp4"), ITranscode::kResult_Success, {ITranscode::kResult_DecodeError},
         "Decode error: Decode failed"},
        {"target folder missing", good, dir.File(Join("nowhere", "g.tsmp4")), ITranscode::kResult_Success,
         {ITranscode::kResult_EncodeError}, "Encode error: Encoding failed: Unable to open file"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Brusk::Transcode::STranscodeAttributesFile job;
        job.info = {7, 12};
        job.target = kGen4Sharc;
        job.sourcePath = c.source;
        job.targetPath = c.target;
        SListener listener;
        Brusk::Transcode::CTranscode transcode(job, listener);
        EXPECT_EQ(transcode.TranscodeAsync(), c.started);
        RunUntil([&] { return !listener.completions.empty(); }, c.completions.empty() ? 300 : 10000);
        Settle();
        EXPECT_EQ(listener.completions, c.completions);
        const int shown = c.completions.empty() ? c.started : c.completions.front();
        EXPECT_EQ(transcode.GetErrorText(TResult(shown)), c.text);
        EXPECT_EQ(wxFileExists(c.target), shown == ITranscode::kResult_Success);
        if (shown != ITranscode::kResult_DecodeError || c.started == ITranscode::kResult_Success)
        {
            EXPECT_EQ(transcode.GetSrcCodec(), kGen3Freescale);
        }
    }
}

// The owner may give a running queue up at any moment: whatever step runs
// is stopped or left to finish on its own, and nothing it used is freed
// under a worker thread (the address sanitizer watches this test).
TEST(TranscodeMulti, DestroyedWhileRunningLeavesNoThreadOnFreedData)
{
    using namespace TranscodeTests;
    STempDir dir;
    wxArrayString sources;
    sources.Add(dir.File("big.tsmp3"));
    WriteSampleFile(sources[0], kGen3Freescale, 2, {{1, 60000}, {2, 60000}, {3, 60000}, {4, 60000}, {5, 60000}, {6, 60000}});
    for (long afterMs : {0L, 20L, 80L, 250L})
    {
        SCOPED_TRACE("destroyed after " + std::to_string(afterMs) + " ms");
        SListener listener;
        auto queue = std::make_unique<CTranscodeMulti>(listener, JobFor(kGen4Sharc), sources, CTranscodeMulti::kOutput_TempFolder);
        ASSERT_EQ(queue->TranscodeAsync(), ITranscode::kResult_Success);
        if (afterMs)
            RunFor(afterMs);
        queue.reset();
        Settle();
        EXPECT_LE(listener.completions.size(), 1u);
    }
    // The strokes left to finish on their own end before the next test, and
    // never run into the program's exit.
    EXPECT_TRUE(RunUntil([] { return Brusk::Thread::CThreadBase::S_GetAliveCountForTest() == 0; }, 60000));
}

// Where the outputs go and what they are called. The sources do not exist,
// so the queue stops at once with the first file's decode error, after it
// has planned every output and made its folders.
TEST(TranscodeMulti, OutputNaming)
{
    using namespace TranscodeTests;
    const wxString kTemp = "<temp>";
    struct SCase
    {
        const char* name;
        int format;
        CTranscodeMulti::EOutput output;
        std::vector<const char*> sources;  // below the test's folder
        std::vector<const char*> outputs;  // below the test's folder, or below <temp>
    } const kCases[] = {
        {"format 1 gives tsmp", 1, CTranscodeMulti::kOutput_BesideSource, {"a/x.tsmp3"}, {"a/tsmp/x.tsmp"}},
        {"format 2 gives tsmp", 2, CTranscodeMulti::kOutput_BesideSource, {"a/x.tsmp3"}, {"a/tsmp/x.tsmp"}},
        {"format 3 gives tsmp3", 3, CTranscodeMulti::kOutput_BesideSource, {"a/x.tsmp"}, {"a/tsmp3/x.tsmp3"}},
        {"format 4 gives tsmp4", 4, CTranscodeMulti::kOutput_BesideSource, {"a/b/x.tsmp"}, {"a/b/tsmp4/x.tsmp4"}},
        {"format 0 gives tsmp3", 0, CTranscodeMulti::kOutput_BesideSource, {"a/x.tsmp"}, {"a/tsmp3/x.tsmp3"}},
        {"same name beside two sources", 4, CTranscodeMulti::kOutput_BesideSource, {"a/x.tsmp", "b/x.tsmp"},
         {"a/tsmp4/x.tsmp4", "b/tsmp4/x.tsmp4"}},
        {"same name, other extension, one folder", 4, CTranscodeMulti::kOutput_BesideSource, {"a/x.tsmp", "a/x.tsmp3"},
         {"a/tsmp4/x.tsmp4", "a/tsmp4/2/x.tsmp4"}},
        {"temporary folder", 4, CTranscodeMulti::kOutput_TempFolder, {"a/x.tsmp", "b/y.tsmp3"}, {"<temp>/x.tsmp4", "<temp>/y.tsmp4"}},
        {"same name from two folders into the temporary folder", 3, CTranscodeMulti::kOutput_TempFolder,
         {"a/x.tsmp", "b/x.tsmp", "c/x.tsmp"}, {"<temp>/x.tsmp3", "<temp>/2/x.tsmp3", "<temp>/3/x.tsmp3"}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        STempDir dir;
        wxArrayString sources;
        for (const char* s : c.sources)
            sources.Add(dir.File(s));
        QueueJob job = JobFor(kGen4Sharc);
        job.target.format = EFormat(c.format);
        SListener listener;
        CTranscodeMulti queue(listener, job, sources, c.output);
        EXPECT_EQ(queue.TranscodeAsync(), ITranscode::kResult_DecodeError);
        EXPECT_EQ(queue.GetErrorText(ITranscode::kResult_DecodeError), "Decode error: Unable to open input file");
        const wxArrayString& outputs = queue.GetOutputFiles();
        ASSERT_EQ(outputs.size(), c.outputs.size());
        const wxString temp = wxFileName(outputs[0]).GetPath();
        for (size_t i = 0; i < outputs.size(); ++i)
        {
            wxString expected = c.outputs[i];
            if (expected.StartsWith(kTemp, &expected))
                expected = temp + expected;
            else
                expected = dir.File(expected);
            EXPECT_EQ(outputs[i], expected);
            EXPECT_TRUE(wxDirExists(wxFileName(outputs[i]).GetPath()));
        }
        if (c.output == CTranscodeMulti::kOutput_TempFolder)
        {
            EXPECT_FALSE(temp.StartsWith(dir.path));
        }
        EXPECT_TRUE(listener.completions.empty());
    }
}

TEST(TranscodeMulti, OutputFolderThatCannotBeMadeIsReported)
{
    using namespace TranscodeTests;
    STempDir dir;
    wxMkdir(dir.File("a"));
    {
        wxFFile blocker(dir.File(Join("a", "tsmp4")), "wb");
    }
    wxArrayString sources;
    sources.Add(dir.File(Join("a", "x.tsmp")));
    SListener listener;
    CTranscodeMulti queue(listener, JobFor(kGen4Sharc), sources, CTranscodeMulti::kOutput_BesideSource);
    EXPECT_EQ(queue.TranscodeAsync(), ITranscode::kResult_FileError);
    ASSERT_EQ(listener.errors.size(), 1u);
    EXPECT_EQ(listener.errors[0].first, ITranscode::kResult_FileError);
    EXPECT_EQ(listener.errors[0].second, "Unable to create folder '" + dir.File(Join("a", "tsmp4")) + "'");
    EXPECT_TRUE(queue.GetOutputFiles().empty());
}

TEST(TranscodeMulti, TraceQueueFramesTheCurrentFile)
{
    using namespace TranscodeTests;
    struct SCase
    {
        const char* name;
        std::vector<const char*> files;
        unsigned current;
        const char* text;
    } const kCases[] = {
        {"middle", {"/p/a.tsmp", "/q/b.tsmp3", "c"}, 1, "a, ==b==, c"},
        {"first", {"/p/a.tsmp", "/q/b.tsmp3"}, 0, "==a==, b"},
        {"past the end", {"/p/a.tsmp"}, 5, "a"},
        {"empty", {}, 0, ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        wxArrayString files;
        for (const char* f : c.files)
            files.Add(f);
        EXPECT_EQ(Brusk::Transcode::TraceQueue(files, c.current), c.text);
    }
}
