// Transcoding of a large sample file: the time and the peak memory of
// re-encoding a generation-3 file of about 50, 150 and 500 MB into
// generation 4 the way the program does it (the transcoding queue), beside
// the former way of the same work (the whole file decoded, then encoded),
// with the growth of each from the smallest file to the largest. Memory
// should follow the strokes in work, not the file.
//
// Every measured run is a child process of its own, so that its peak
// resident set (ru_maxrss) is its own: a first child writes the file
// (deterministic, not measured), then one child per way transcodes it. The
// digests of both new files are printed: they must be the same.
//
//   bench_transcode [--sizes 50,150,500]
#include "External/Brusk/Codec/IO/TavloFile.h"
#include "External/Brusk/Codec/Threaded/DecodeBundle.h"
#include "External/Brusk/Codec/Threaded/EncodeBundle.h"
#include "External/Brusk/Thread/ThreadBase.h"
#include "External/Brusk/Thread/ThreadHandler.h"
#include "External/Brusk/Transcode/Transcode.h"
#include "External/Brusk/Transcode/TranscodeMulti.h"
#include "bench/CodecCorpus.h"
#include "bench/ConsoleBench.h"

#include <wx/filename.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Brusk::Codec;
using namespace Brusk::Codec::Util;

namespace TranscodeBench
{
using BenchSupport::RunUntil;
using BenchSupport::Seconds;

const SCodec kSource{Pellix::TavloSmp::kFormat_3, Pellix::TavloSmp::kSubFormat_Normal, Pellix::TavloSmp::kMetric_Sharc, 0};
const SCodec kTarget{Pellix::TavloSmp::kFormat_4, Pellix::TavloSmp::kSubFormat_Normal, Pellix::TavloSmp::kMetric_Sharc, 0};

// A stroke of the generated file: about 9 s of stereo.
constexpr int kFrames = 400000;
// Coded bytes of one generated stroke, about (measured once).
constexpr double kStrokeBytes = 0.807e6;

// A slowly decaying tone per stroke with a noisy attack, made as it is needed.
class CGenerated : public IStrokeSource
{
public:
    static constexpr int kAmplitude = 6000;
    static constexpr int kNoise = 512;

    explicit CGenerated(int seed) : m_seed(seed) {}

    EResult Load(SStrokeAttributes*, CSmpStreamBridge* samples) override
    {
        samples->Reserve(uint64_t(kFrames) * 2);
        int32_t* out = samples->Extend(unsigned(kFrames) * 2);
        uint32_t state = uint32_t(m_seed) * 2654435761u + 7;
        const double w = 2 * M_PI * 55.0 * std::pow(2.0, (m_seed % 60) / 12.0) / 44100.0;
        // A rotation per frame: one multiply-add instead of a sine.
        const double c = std::cos(w), s = std::sin(w);
        double x = 1, y = 0, env = 1;
        const double decay = std::exp(-0.25 / 44100.0);
        for (int f = 0; f < kFrames; ++f)
        {
            const double nx = x * c - y * s;
            y = x * s + y * c;
            x = nx;
            env *= decay;
            for (int ch = 0; ch < 2; ++ch)
            {
                state = state * 1664525u + 1013904223u;
                // A noisy attack, then a little noise throughout, as a recording has.
                const int noise = int(int16_t(state >> 16)) * (f < 20000 ? kNoise : kNoise / 16) / 32768;
                out[size_t(f) * 2 + size_t(ch)] = int32_t(std::lround((ch ? y : x) * kAmplitude * env)) + noise;
            }
        }
        return kResult_Success;
    }

    // What the stroke's samples are known to be before they are made.
    static SSmpAttributes Known()
    {
        SSmpAttributes a;
        a.sampleRate = 44100;
        a.channelCnt = 2;
        a.srcBitDepth = 14;
        a.loopBegin = a.loopEnd = kFrames * 2;
        a.srcPeakRef = a.srcPeakTrue = kAmplitude + kNoise;
        return a;
    }

private:
    int m_seed;
};

struct SListener : INotifyDecode, INotifyEncode, IProgress, Brusk::Transcode::ITranscode
{
    int result = -1;
    void OnDecodeCompleted(Brusk::Codec::Util::EResult r) override { result = r; }
    void OnEncodeCompleted(Brusk::Codec::Util::EResult r) override { result = r; }
    void OnProgress(unsigned) override {}
    void OnSetStatus(const wxString&) override {}
    void OnLog(const wxString&) override {}
    void OnTranscodeCompleted(Brusk::Transcode::ITranscode::EResult r, const SDetails&) override { result = r; }
    void OnTranscodeProgress(unsigned) override {}
    void OnTranscodeError(Brusk::Transcode::ITranscode::EResult, const wxString&) override {}
};

// Encodes the strokes of the records into a new file with the threaded driver.
bool Encode(const SCodec& codec, const CAttributes& attributes, const std::vector<CStrokeIO*>& strokes, const wxString& path)
{
    SListener listener;
    CEncodeBundle encode(codec, path, listener, listener);
    if (encode.EncodeAsync(attributes, strokes) != kResult_Success)
        return false;
    RunUntil([&] { return listener.result >= 0; });
    return listener.result == kResult_Success;
}

// Child: writes a file of the given number of strokes.
int WriteFile(const wxString& path, int strokeCnt)
{
    CAttributes attributes;
    attributes.GetCommon().SetName("Bench", "", "", false);
    attributes.GetCommon().SetRevision(1);
    SMapAttributes::SZoneParams zone(60);
    zone.SetNoteExtend_Hi(127);
    attributes.GetMap().AddZone(zone);
    std::vector<CStrokeIO*> strokes;
    for (int i = 0; i < strokeCnt; ++i)
    {
        attributes.GetMap().AddStroke(SMapAttributes::SStrokeParams(i));
        auto* stroke = new SStrokeAttributes;
        stroke->SetID(i);
        stroke->SetRootKey(60);
        auto* samples = new CSmpStreamBridgeDecode;
        samples->SetAttributes(CGenerated::Known());
        strokes.push_back(new CStrokeIO(stroke, samples, true, std::make_unique<CGenerated>(i)));
    }
    const bool ok = Encode(kSource, attributes, strokes, path);
    for (auto* s : strokes)
        delete s;
    return ok ? 0 : 1;
}

// Child: transcodes the file as the program does; prints the seconds.
int TranscodeQueued(const wxString& source)
{
    SListener listener;
    wxArrayString sources;
    sources.Add(source);
    Brusk::Transcode::STranscodeInfo job;
    job.info = {7, 12};
    job.target = kTarget;
    const auto t0 = std::chrono::steady_clock::now();
    Brusk::Transcode::CTranscodeMulti queue(listener, job, sources, Brusk::Transcode::CTranscodeMulti::kOutput_BesideSource);
    if (queue.TranscodeAsync() != Brusk::Transcode::ITranscode::kResult_Success)
        return 1;
    RunUntil([&] { return listener.result >= 0; });
    std::printf("%.3f\n", Seconds(t0));
    return listener.result == 0 ? 0 : 1;
}

// Child: the former way, the whole file decoded and then encoded; prints the seconds.
int TranscodeWhole(const wxString& source, const wxString& target)
{
    SListener listener;
    CAttributes attributes;
    std::vector<CStrokeIO*> strokes;
    const auto t0 = std::chrono::steady_clock::now();
    {
        CDecodeBundle decode(source, listener);
        if (decode.DecodeAsync(&attributes, &strokes) != kResult_Success)
            return 1;
        RunUntil([&] { return listener.result >= 0; });
    }
    if (listener.result != kResult_Success)
        return 1;
    attributes.AddCommon().SetTranscodeInfo({7, 12});
    Brusk::Transcode::TranscodeDetail::DropMeta(attributes);
    const bool ok = Encode(kTarget, attributes, strokes, target);
    std::printf("%.3f\n", Seconds(t0));
    for (auto* s : strokes)
        delete s;
    return ok ? 0 : 1;
}

struct SChild
{
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
};

// Runs this program with the arguments; its peak resident set and what it printed.
SChild RunChild(const char* self, const std::vector<std::string>& args, const std::string& outPath)
{
    SChild child;
    // What this process printed must not be printed again by the child.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (!freopen(outPath.c_str(), "w", stdout))
            _exit(2);
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(3);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return child;
    child.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    child.peakMb = double(usage.ru_maxrss) / 1024.0;
    if (FILE* f = std::fopen(outPath.c_str(), "r"))
    {
        if (std::fscanf(f, "%lf", &child.seconds) != 1)
            child.seconds = 0;
        std::fclose(f);
    }
    return child;
}

double FileMegabytes(const std::string& path)
{
    return double(wxFileName::GetSize(path).GetValue()) / 1e6;
}

int Parent(const char* self, const std::vector<int>& sizes)
{
    const wxString dir = wxFileName::CreateTempFileName("bench-transcode");
    wxRemoveFile(dir);
    wxMkdir(dir);
    const std::string d = dir.utf8_string();
    std::printf("load average at the start: %s", CodecCorpus::LoadAverage().c_str());
    std::printf("bench_transcode: a generation-3 file of stereo strokes (%d frames each) to generation 4, %u threads\n", kFrames,
                unsigned(Brusk::Thread::CThreadHandler::S_Maximum(0)));
    std::printf("  %-6s %9s %8s | %-32s | %-32s | %s\n", "size", "file MB", "strokes", "transcoder: s, peak MB, x file", "whole file first: s, peak MB, x file",
                "same bytes");
    struct SRow
    {
        int size;
        SChild queued, whole;
    };
    std::vector<SRow> rows;
    int status = 0;
    for (int mb : sizes)
    {
        const int strokeCnt = std::max(1, int(std::lround(mb * 1e6 / kStrokeBytes)));
        const std::string source = d + "/source.tsmp3";
        const std::string whole = d + "/whole.tsmp4";
        const std::string queued = d + "/tsmp4/source.tsmp4";
        const std::string out = d + "/child.txt";
        if (!RunChild(self, {"--write", source, std::to_string(strokeCnt)}, out).ok)
        {
            std::printf("  the %d MB file could not be written\n", mb);
            return 1;
        }
        const double fileMb = FileMegabytes(source);
        SRow row{mb, RunChild(self, {"--queued", source}, out), RunChild(self, {"--whole", source, whole}, out)};
        const bool same = row.queued.ok && row.whole.ok && CodecCorpus::FileDigest(queued) == CodecCorpus::FileDigest(whole);
        std::printf("  %4dx  %9.1f %8d | %8.2f s %8.1f MB %6.2fx | %8.2f s %8.1f MB %6.2fx | %s\n", mb / sizes.front(), fileMb, strokeCnt,
                    row.queued.seconds, row.queued.peakMb, row.queued.peakMb / fileMb, row.whole.seconds, row.whole.peakMb,
                    row.whole.peakMb / fileMb, same ? "yes" : "NO");
        if (!same)
            status = 1;
        rows.push_back(row);
        wxRemoveFile(source);
        wxRemoveFile(whole);
        wxRemoveFile(queued);
    }
    if (rows.size() > 1)
    {
        const SRow& a = rows.front();
        const SRow& b = rows.back();
        std::printf("  growth from %d to %d MB (%.0fx the file): transcoder time %.1fx, peak memory %.2fx; whole file first: time %.1fx, peak memory %.2fx\n",
                    a.size, b.size, double(b.size) / a.size, b.queued.seconds / a.queued.seconds, b.queued.peakMb / a.queued.peakMb,
                    b.whole.seconds / a.whole.seconds, b.whole.peakMb / a.whole.peakMb);
    }
    wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
    return status;
}
}  // namespace TranscodeBench

wxIMPLEMENT_APP_NO_MAIN(BenchSupport::CConsoleBenchApp);

int main(int argc, char** argv)
{
    using namespace TranscodeBench;
    std::vector<int> sizes{50, 150, 500};
    std::string mode;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
    {
        if (!std::strcmp(argv[i], "--sizes") && i + 1 < argc)
        {
            sizes.clear();
            for (const char* p = argv[++i]; *p;)
            {
                sizes.push_back(std::atoi(p));
                p = std::strchr(p, ',') ? std::strchr(p, ',') + 1 : p + std::strlen(p);
            }
        }
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            mode = argv[i];
        else
            args.push_back(argv[i]);
    }
    return BenchSupport::RunWithConsole(argc, argv, [&] {
        int status = 1;
        if (mode == "--write" && args.size() == 2)
            status = WriteFile(args[0], std::atoi(args[1].c_str()));
        else if (mode == "--queued" && args.size() == 1)
            status = TranscodeQueued(args[0]);
        else if (mode == "--whole" && args.size() == 2)
            status = TranscodeWhole(args[0], args[1]);
        else if (mode.empty() && !sizes.empty() && sizes.front() > 0)
            status = Parent("/proc/self/exe", sizes);
        std::fflush(stdout);
        // The drivers' worker threads end on their own after their last stroke.
        RunUntil([] { return Brusk::Thread::CThreadBase::S_GetAliveCountForTest() == 0; });
        return status;
    });
}
