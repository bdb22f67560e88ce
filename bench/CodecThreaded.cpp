// Speed of the threaded sample drivers on a multi-stroke file: strokes per
// second and MB/s of PCM decoded and encoded with every processor beside the
// same run on one thread (the reference). With --peak-strokes N it only
// decodes a file of N short strokes, so that the wrapper script can report
// the peak memory of that decode on its own.
//
//   bench_codec_threaded [--strokes N] [--frames F] [--peak-strokes N]
#include "External/Brusk/Codec/IO/TavloFile.h"
#include "External/Brusk/Codec/Threaded/DecodeBundle.h"
#include "External/Brusk/Codec/Threaded/EncodeBundle.h"
#include "External/Brusk/Codec/TQ1/Encode.h"
#include "External/Brusk/Thread/ThreadHandler.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/init.h>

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

namespace CodecThreadedBench
{
class CBenchApp : public wxAppConsole
{
public:
    bool OnInit() override { return true; }
};

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void RunUntil(const std::function<bool()>& done)
{
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator active(loop.get());
    while (!done())
    {
        loop->DispatchTimeout(1);
        wxTheApp->ProcessPendingEvents();
    }
}

// Finished worker threads end within one 100 ms poll after they are
// deleted; the program waits for that before it goes on or ends.
void Settle()
{
    const auto t0 = std::chrono::steady_clock::now();
    RunUntil([&] { return Seconds(t0) > 0.3; });
}

// A decaying tone with a noisy attack per stroke, 14-bit, stereo.
std::vector<int32_t> Stroke(int frames, int seed)
{
    std::vector<int32_t> out(size_t(frames) * 2);
    uint32_t state = uint32_t(seed) * 2654435761u + 7;
    const double f0 = 55.0 * std::pow(2.0, (seed % 60) / 12.0);
    for (int f = 0; f < frames; ++f)
    {
        const double env = std::exp(-3.0 * f / 44100.0);
        for (int c = 0; c < 2; ++c)
        {
            state = state * 1664525u + 1013904223u;
            const double noise = f < 2000 ? double(int16_t(state >> 16)) / 32768.0 * (1.0 - f / 2000.0) : 0.0;
            const double v = (std::sin(2 * M_PI * f0 * f / 44100.0 + c) * 0.6 + 0.2 * noise) * env;
            out[size_t(f) * 2 + size_t(c)] = int32_t(std::lround(v * 8000.0));
        }
    }
    return out;
}

// Writes a generation-3 file of the given strokes with the block encoder on one thread.
void WriteFile(const wxString& path, int strokes, int frames)
{
    const SCodec codec{Pellix::TavloSmp::kFormat_3, Pellix::TavloSmp::kSubFormat_Normal, Pellix::TavloSmp::kMetric_Sharc, 0};
    CAttributes attributes;
    attributes.GetCommon().SetRevision(1);
    SMapAttributes::SZoneParams zone(60);
    zone.SetNoteExtend_Hi(127);
    attributes.GetMap().AddZone(zone);
    for (int i = 0; i < strokes; ++i)
        attributes.GetMap().AddStroke(SMapAttributes::SStrokeParams(i));
    SEncodeAttributes params;
    params.tgtBitDepth = 14;
    CProgress progress;
    TQ1::CEncode encoder(codec, params, progress);
    encoder.EncodeBegin(attributes);
    for (int i = 0; i < strokes; ++i)
    {
        const std::vector<int32_t> values = Stroke(frames, i);
        CSmpStreamBridgeDecode source;
        source.Write(values.data(), unsigned(values.size()));
        SSmpAttributes a;
        a.sampleRate = 44100;
        a.channelCnt = 2;
        a.srcBitDepth = 14;
        a.loopBegin = a.loopEnd = int(values.size());
        a.srcPeakRef = a.srcPeakTrue = 8000;
        source.SetAttributes(a);
        SStrokeAttributes stroke;
        stroke.SetID(i);
        encoder.EncodeStroke(stroke, source);
    }
    RUzuOutputTavloFile out(path, Brusk::FileSystem::CFileType::s_kTSMP, unsigned(GetBinHdrVersion(codec, 1)), 0);
    encoder.EncodeEnd(&out);
    out.Close();
}

struct SListener : INotifyDecode, INotifyEncode, IProgress
{
    int result = -1;
    void OnDecodeCompleted(EResult r) override { result = r; }
    void OnEncodeCompleted(EResult r) override { result = r; }
    void OnProgress(unsigned) override {}
    void OnSetStatus(const wxString&) override {}
    void OnLog(const wxString&) override {}
};

struct SRun
{
    double decodeS = 0;
    double encodeS = 0;
    bool ok = false;
};

SRun Measure(const wxString& source, const wxString& target, int processors)
{
    Brusk::Thread::CThreadHandler::S_SetProcessorCountForTest(processors);
    SRun run;
    SListener listener;
    CAttributes attributes;
    std::vector<CStrokeIO*> strokes;
    auto t0 = std::chrono::steady_clock::now();
    {
        CDecodeBundle decode(source, listener);
        if (decode.DecodeAsync(&attributes, &strokes) != kResult_Success)
            return run;
        RunUntil([&] { return listener.result >= 0; });
    }
    run.decodeS = Seconds(t0);
    Settle();
    const bool decoded = listener.result == kResult_Success;
    listener.result = -1;
    t0 = std::chrono::steady_clock::now();
    {
        const SCodec target4{Pellix::TavloSmp::kFormat_4, Pellix::TavloSmp::kSubFormat_Normal, Pellix::TavloSmp::kMetric_Sharc, 0};
        CEncodeBundle encode(target4, target, listener, listener);
        if (encode.EncodeAsync(attributes, strokes) == kResult_Success)
            RunUntil([&] { return listener.result >= 0; });
    }
    run.encodeS = Seconds(t0);
    Settle();
    run.ok = decoded && listener.result == kResult_Success;
    for (auto* s : strokes)
        delete s;
    return run;
}
}  // namespace CodecThreadedBench

wxIMPLEMENT_APP_NO_MAIN(CodecThreadedBench::CBenchApp);

int main(int argc, char** argv)
{
    using namespace CodecThreadedBench;
    int strokeCnt = 64;
    int frames = 88200;
    int peakStrokes = 0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (!std::strcmp(argv[i], "--strokes"))
            strokeCnt = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--frames"))
            frames = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--peak-strokes"))
            peakStrokes = std::atoi(argv[i + 1]);
    }
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "wxWidgets could not start\n");
        return 1;
    }
    const wxString dir = wxFileName::CreateTempFileName("bench-threaded");
    wxRemoveFile(dir);
    wxMkdir(dir);
    const wxString source = dir + "/source.tsmp3";
    const wxString target = dir + "/target.tsmp4";
    int status = 0;
    if (peakStrokes > 0)
    {
        // 2000 frames of stereo: 16 KB of 16-bit PCM per stroke.
        WriteFile(source, peakStrokes, 2000);
        SListener listener;
        CAttributes attributes;
        std::vector<CStrokeIO*> strokes;
        CDecodeBundle decode(source, listener);
        if (decode.DecodeAsync(&attributes, &strokes) == kResult_Success)
            RunUntil([&] { return listener.result >= 0; });
        std::printf("peak_decode %d strokes of 2000 stereo frames: result %d, %.1f MB of 16-bit PCM\n", peakStrokes, listener.result,
                    peakStrokes * 2000.0 * 4 / 1e6);
        status = listener.result == 0 ? 0 : 1;
        Settle();
        for (auto* s : strokes)
            delete s;
    }
    else
    {
        WriteFile(source, strokeCnt, frames);
        const double mb = double(strokeCnt) * frames * 4 / 1e6;  // 16-bit stereo PCM
        const SRun one = Measure(source, target, 1);
        const SRun all = Measure(source, target, 0);
        const int threads = Brusk::Thread::CThreadHandler::S_Maximum(0);
        std::printf("bench_codec_threaded   %d strokes of %d stereo frames (%.1f MB of 16-bit PCM), generation 3 to 4\n", strokeCnt, frames,
                    mb);
        std::printf("  decode: %2d threads %7.1f strokes/s %7.1f MB/s   1 thread %7.1f strokes/s %7.1f MB/s   speed-up %.2f\n",
                    threads, strokeCnt / all.decodeS, mb / all.decodeS, strokeCnt / one.decodeS, mb / one.decodeS, one.decodeS / all.decodeS);
        std::printf("  encode: %2d threads %7.1f strokes/s %7.1f MB/s   1 thread %7.1f strokes/s %7.1f MB/s   speed-up %.2f\n",
                    threads, strokeCnt / all.encodeS, mb / all.encodeS, strokeCnt / one.encodeS, mb / one.encodeS, one.encodeS / all.encodeS);
        if (!one.ok || !all.ok)
        {
            std::printf("  a run failed\n");
            status = 1;
        }
    }
    std::fflush(stdout);
    wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
