#include "External/Brusk/Codec/Threaded/tests/DriverFixture.h"
#include "External/Brusk/Codec/Probe.h"
#include "External/Brusk/Codec/TQ1/Factory.h"
#include "External/Brusk/Transcode/TranscodeMulti.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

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
}  // namespace TranscodeTests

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
