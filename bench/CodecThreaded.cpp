// Speed of the threaded sample drivers on a multi-stroke file, judged by what
// they add to the strokes' own work: the decode and the encode with every
// usable processor beside the strokes alone on as many plain threads, without
// the file, its sections, the drivers' jobs or the writing, taken in turns in
// the same run (goal: the drivers take at most 1.25 times as long, the median
// of the rounds). Strokes per second, MB/s of PCM and the speed-up against one
// thread are printed beside it, not judged: how far the strokes themselves
// scale is the machine's. With --peak-strokes N it only decodes a
// file of N short strokes, so that the wrapper script can report the peak
// memory of that decode on its own.
//
// The samples of a sound font are measured the same way when one is given.
//
//   bench_codec_threaded [--strokes N] [--frames F] [--sf2 <sound font>] [--peak-strokes N]
#include "External/Brusk/Codec/IO/TavloFile.h"
#include "External/Brusk/Codec/Probe.h"
#include "External/Brusk/Codec/TQ1/Encode.h"
#include "External/Brusk/Codec/TQ1/Factory.h"
#include "External/Brusk/Codec/Threaded/DecodeBundle.h"
#include "External/Brusk/Codec/Threaded/EncodeBundle.h"
#include "External/Brusk/Codec/Threaded/ProgressEx.h"
#include "External/Brusk/Thread/ThreadHandler.h"
#include "bench/BestTime.h"
#include "bench/CodecCorpus.h"
#include "bench/ConsoleBench.h"

#include <wx/filename.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Brusk::Codec;
using namespace Brusk::Codec::Util;

namespace CodecThreadedBench
{
using BenchSupport::RunUntil;
using BenchSupport::Seconds;

// Finished worker threads end within one 100 ms poll after they are
// deleted; the program waits for that before it goes on or ends.
void Settle()
{
    const auto t0 = std::chrono::steady_clock::now();
    RunUntil([&] { return Seconds(t0) > 0.3; });
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"), or -1.
double StatusMegabytes(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    double mb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (!std::strncmp(line, field, n) && line[n] == ':')
            mb = std::atof(line + n + 1) / 1024.0;
    std::fclose(f);
    return mb;
}

// From here on the peak resident size counts from the present one.
bool ResetPeakMemory()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// One stroke's source: interleaved values of the given depth.
struct SSource
{
    std::vector<int32_t> values;
    int channels = 2;
    int depth = 14;
};

// A decaying tone with a noisy attack per stroke, 14-bit, stereo.
std::vector<SSource> Generated(int strokes, int frames)
{
    std::vector<SSource> out(size_t(std::max(strokes, 0)));
    for (int seed = 0; seed < strokes; ++seed)
    {
        std::vector<int32_t>& values = out[size_t(seed)].values;
        values.resize(size_t(frames) * 2);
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
                values[size_t(f) * 2 + size_t(c)] = int32_t(std::lround(v * 8000.0));
            }
        }
    }
    return out;
}

// The longest samples of a sound font, about 4 MB of 16-bit mono PCM.
std::vector<SSource> SoundFont(const std::string& path)
{
    std::vector<SSource> out;
    for (const auto& pcm : CodecCorpus::ReadSoundFont(path, 4000000))
        out.push_back({std::vector<int32_t>(pcm.begin(), pcm.end()), 1, 16});
    return out;
}

double PcmMegabytes(const std::vector<SSource>& strokes)
{
    double values = 0;
    for (const SSource& s : strokes)
        values += double(s.values.size());
    return values * 2 / 1e6;
}

// Writes a generation-3 file of the given strokes with the block encoder on one thread.
void WriteFile(const wxString& path, const std::vector<SSource>& strokes)
{
    const SCodec codec{Pellix::TavloSmp::kFormat_3, Pellix::TavloSmp::kSubFormat_Normal, Pellix::TavloSmp::kMetric_Sharc, 0};
    CAttributes attributes;
    attributes.GetCommon().SetRevision(1);
    SMapAttributes::SZoneParams zone(60);
    zone.SetNoteExtend_Hi(127);
    attributes.GetMap().AddZone(zone);
    for (size_t i = 0; i < strokes.size(); ++i)
        attributes.GetMap().AddStroke(SMapAttributes::SStrokeParams(int(i)));
    SEncodeAttributes params;
    params.tgtBitDepth = 14;
    CProgress progress;
    TQ1::CEncode encoder(codec, params, progress);
    encoder.EncodeBegin(attributes);
    for (size_t i = 0; i < strokes.size(); ++i)
    {
        const SSource& s = strokes[i];
        CSmpStreamBridgeDecode source;
        source.Write(s.values.data(), unsigned(s.values.size()));
        SSmpAttributes a;
        a.sampleRate = 44100;
        a.channelCnt = s.channels;
        a.srcBitDepth = s.depth;
        a.loopBegin = a.loopEnd = int(s.values.size());
        int32_t hi = 0, lo = 0;
        for (int32_t v : s.values)
        {
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
        a.srcPeakRef = a.srcPeakTrue = -lo > hi ? lo : hi;
        source.SetAttributes(a);
        SStrokeAttributes stroke;
        stroke.SetID(int(i));
        try
        {
            encoder.EncodeStroke(stroke, source);
        }
        catch (CSmpEncode::EException)
        {
        }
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
    // Of the encoded file's bytes: the same with any number of threads.
    uint64_t digest = 0;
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
    // Each encode writes a new file, as a transcode does: the removal of
    // the last run's file is no part of the encode.
    if (wxFileExists(target))
        wxRemoveFile(target);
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
    run.digest = CodecCorpus::FileDigest(target.utf8_string());
    for (auto* s : strokes)
        delete s;
    return run;
}

// Threads that run the pieces of a work, each taking the next piece when it
// is free, while the caller waits: the plainest way to spread the strokes.
// Several keep to a processor each, so that none waits behind another, as
// the drivers' stroke threads do; a lone one runs wherever the system puts
// it, as the drivers' lone stroke thread does.
class CPlainCrew
{
public:
    explicit CPlainCrew(int threads)
    {
        cpu_set_t usable;
        CPU_ZERO(&usable);
        const bool held = threads > 1 && sched_getaffinity(0, sizeof usable, &usable) == 0;
        int cpu = -1;
        for (int i = 0; i < std::max(1, threads); ++i)
        {
            do
                ++cpu;
            while (held && cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &usable));
            m_threads.emplace_back([this, cpu, held] {
                if (held && cpu < CPU_SETSIZE)
                {
                    cpu_set_t set;
                    CPU_ZERO(&set);
                    CPU_SET(cpu, &set);
                    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
                }
                Serve();
            });
        }
    }

    ~CPlainCrew()
    {
        {
            std::lock_guard hold(m_lock);
            m_ending = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    void Run(unsigned pieces, const std::function<void(unsigned)>& work)
    {
        std::unique_lock hold(m_lock);
        m_work = &work;
        m_pieces = pieces;
        m_next = 0;
        m_busy = unsigned(m_threads.size());
        ++m_round;
        m_wake.notify_all();
        m_done.wait(hold, [this] { return m_busy == 0; });
        m_work = nullptr;
    }

private:
    void Serve()
    {
        unsigned seen = 0;
        for (;;)
        {
            const std::function<void(unsigned)>* work = nullptr;
            {
                std::unique_lock hold(m_lock);
                m_wake.wait(hold, [&] { return m_ending || m_round != seen; });
                if (m_ending)
                    return;
                seen = m_round;
                work = m_work;
            }
            for (unsigned i; (i = m_next.fetch_add(1)) < m_pieces;)
                (*work)(i);
            std::lock_guard hold(m_lock);
            if (--m_busy == 0)
                m_done.notify_one();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    const std::function<void(unsigned)>* m_work = nullptr;
    unsigned m_pieces = 0;
    std::atomic<unsigned> m_next{0};
    unsigned m_busy = 0;
    unsigned m_round = 0;
    bool m_ending = false;
};

// The strokes' own work with nothing around it, timed as the drivers are:
// every stroke of the file decoded, and then coded again, straight by the
// codec on as many plain threads, each taking the next stroke when it is
// free. Reading and checking the file, its sections, the drivers' jobs and
// their words to the GUI thread, and the writing of the new file are done
// untimed or not at all, so the speed-up is that of the strokes alone on
// this machine's processors at that moment.
SRun MeasureStrokesAlone(const wxString& source, CPlainCrew& crew)
{
    SRun run;
    RUzuStreamMemory payload;
    if (!RUzuInputTavloFile::S_ReadPayload(source, &payload))
        return run;
    std::unique_ptr<CSmpDecode> decoder = CreateDecoder(ProbeCodec(payload), SDecodeAttributes());
    if (!decoder)
        return run;
    CAttributes attributes;
    try
    {
        payload.Seek(0);
        decoder->DecodeBegin(payload, &attributes);
    }
    catch (...)
    {
        return run;
    }
    std::vector<unsigned> ids;
    for (const auto& stroke : attributes.GetMap().GetStrokeList())
        ids.push_back(unsigned(stroke.GetId()));
    const unsigned count = unsigned(ids.size());
    std::vector<SStrokeAttributes> strokes(count);
    std::vector<std::unique_ptr<CSmpStreamBridgeDecode>> samples(count);
    for (auto& stream : samples)
        stream = std::make_unique<CSmpStreamBridgeDecode>();
    std::atomic<bool> failed{false};
    Settle();
    auto t0 = std::chrono::steady_clock::now();
    crew.Run(count, [&](unsigned i) {
        try
        {
            const RUzuStreamRef view(payload);
            decoder->DecodeStroke(ids[i], view, &strokes[i], samples[i].get());
        }
        catch (...)
        {
            failed = true;
        }
    });
    run.decodeS = Seconds(t0);
    try
    {
        decoder->DecodeEnd(payload, &attributes);
    }
    catch (...)
    {
        return run;
    }
    SListener listener;
    CProgressEx sink(listener);
    const SCodec target4{Pellix::TavloSmp::kFormat_4, Pellix::TavloSmp::kSubFormat_Normal, Pellix::TavloSmp::kMetric_Sharc, 0};
    std::unique_ptr<CSmpEncode> encoder = CreateEncoder(target4, CEncodeMultiThreaded::S_GetEncodeAttributes(), sink);
    if (!encoder)
        return run;
    encoder->EncodeBegin(attributes);
    Settle();
    t0 = std::chrono::steady_clock::now();
    crew.Run(count, [&](unsigned i) {
        try
        {
            encoder->EncodeStroke(strokes[i], *samples[i]);
        }
        catch (...)
        {
            failed = true;
        }
    });
    run.encodeS = Seconds(t0);
    run.ok = !failed;
    return run;
}

constexpr int kRuns = 5;

// The shorter times of two runs; a failed run or a changed file counts against both.
SRun Best(const SRun& a, const SRun& b, bool first)
{
    if (first)
        return b;
    SRun best = a;
    best.decodeS = std::min(a.decodeS, b.decodeS);
    best.encodeS = std::min(a.encodeS, b.encodeS);
    best.ok = a.ok && b.ok && a.digest == b.digest;
    return best;
}

// The corpus as often over as it takes for the decode with every thread to
// reach kNoiseFloor or more (at most 64 times), written to source. The
// speed-up is judged on that shorter run: a few milliseconds of it say more
// about waking the workers and about the machine's passing moments than
// about the drivers, and one late thread there moves the figure by more than
// the goal's margin.
std::vector<SSource> RepeatToFloor(const std::vector<SSource>& corpus, const wxString& source, const wxString& target,
                                   int threads, int* times)
{
    std::vector<SSource> strokes = corpus;
    *times = 1;
    WriteFile(source, strokes);
    // A larger file spreads the drivers' fixed work over more strokes, so the
    // first guess can fall short: the file is measured again until it reaches
    // the floor with a margin, so that the best of the runs judged reaches it too.
    const double wanted = 1.2 * BenchSupport::kNoiseFloor;
    for (int attempt = 0; attempt < 4 && !corpus.empty(); ++attempt)
    {
        double all = 1e9;
        for (int i = 0; i < 3; ++i)
        {
            const SRun run = Measure(source, target, threads);
            // A run that failed is reported by the measuring itself.
            if (!run.ok)
                return strokes;
            all = std::min(all, run.decodeS);
        }
        if (all >= wanted || *times >= 64)
            return strokes;
        *times = std::min(64, std::max(*times + 1, int(std::ceil(*times * wanted / std::max(all, 1e-6)))));
        strokes.clear();
        strokes.reserve(corpus.size() * size_t(*times));
        for (int i = 0; i < *times; ++i)
            strokes.insert(strokes.end(), corpus.begin(), corpus.end());
        WriteFile(source, strokes);
    }
    return strokes;
}

// What the drivers may add to the strokes' own work: with every thread they
// take at most this many times as long as the strokes alone on as many plain
// threads, in the same round.
constexpr double kDriverGoal = 1.25;

// Decodes and encodes the file with the drivers and the strokes alone, every
// thread each, in turns, and judges the median of the rounds' ratios; the
// same with one thread gives the speed-up printed beside it, not judged: it
// is the machine's as much as the code's.
bool Report(const char* name, const std::vector<SSource>& corpus, const wxString& dir)
{
    const wxString source = dir + "/source.tsmp3";
    const wxString target = dir + "/target.tsmp4";
    // As many threads as the drivers take by themselves: the processors the program may run on.
    Brusk::Thread::CThreadHandler::S_SetProcessorCountForTest(0);
    const int threads = Brusk::Thread::CThreadHandler::S_Maximum(0);
    int times = 1;
    const std::vector<SSource> strokes = RepeatToFloor(corpus, source, target, threads, &times);
    const double mb = PcmMegabytes(strokes);
    const double count = double(strokes.size());
    std::printf("bench_codec_threaded   %s: %zu strokes (%.1f MB of 16-bit PCM), generation 3 to 4, %d rounds\n", name,
                strokes.size(), mb, kRuns);
    if (times > 1)
        std::printf("  %zu strokes (%.1f MB) taken %d times over, so that the decode with %d threads reaches %.0f ms\n", corpus.size(),
                    PcmMegabytes(corpus), times, threads, BenchSupport::kNoiseFloor * 1e3);
    CPlainCrew plainOne(1), plainAll(threads);
    return BenchSupport::MeasureUntilMet(name, [&](BenchSupport::CGoals& goals) {
        // Each round takes the drivers and the strokes alone with every
        // thread one right after the other, first one and then the other
        // ahead, so that a busy moment of the machine falls on both alike.
        SRun one, all, aloneOne, aloneAll;
        std::vector<double> decodeRatios, encodeRatios, decodeTimes, encodeTimes, aloneDecodeTimes, aloneEncodeTimes;
        for (int i = 0; i < kRuns; ++i)
        {
            SRun drivers, alone;
            if (i % 2 == 0)
            {
                drivers = Measure(source, target, threads);
                alone = MeasureStrokesAlone(source, plainAll);
            }
            else
            {
                alone = MeasureStrokesAlone(source, plainAll);
                drivers = Measure(source, target, threads);
            }
            all = Best(all, drivers, i == 0);
            aloneAll = Best(aloneAll, alone, i == 0);
            if (drivers.ok && alone.ok)
            {
                decodeRatios.push_back(drivers.decodeS / alone.decodeS);
                encodeRatios.push_back(drivers.encodeS / alone.encodeS);
                decodeTimes.push_back(drivers.decodeS);
                encodeTimes.push_back(drivers.encodeS);
                aloneDecodeTimes.push_back(alone.decodeS);
                aloneEncodeTimes.push_back(alone.encodeS);
            }
            one = Best(one, Measure(source, target, 1), i == 0);
            aloneOne = Best(aloneOne, MeasureStrokesAlone(source, plainOne), i == 0);
        }
        if (!one.ok || !all.ok || !aloneAll.ok || one.digest != all.digest)
        {
            std::printf("  encoded file digest: %016llx with %d threads, %016llx with 1 thread\n", (unsigned long long)all.digest,
                        threads, (unsigned long long)one.digest);
            std::printf(one.ok && all.ok && aloneAll.ok ? "  the files differ\n" : "  a run failed\n");
            goals.Fail();
            return;
        }
        const double decodeRatio = BenchSupport::Median(decodeRatios), encodeRatio = BenchSupport::Median(encodeRatios);
        const bool decodeMet = goals.Judge("decode", decodeRatio <= kDriverGoal);
        const bool encodeMet = goals.Judge("encode", encodeRatio <= kDriverGoal);
        const auto line = [&](const char* what, double ratio, double median, double aloneMedian, double best, double oneBest,
                              double aloneBest, double aloneOneBest, bool goalMet) {
            std::printf("  %s: drivers %2d threads %7.1f ms, strokes alone %7.1f ms (medians): drivers/alone %.2f (goal <= %.2f)%s"
                        "   %7.1f strokes/s %7.1f MB/s; speed-up against 1 thread %.2f, strokes alone %.2f (not judged)\n",
                        what, threads, median * 1e3, aloneMedian * 1e3, ratio, kDriverGoal, goalMet ? "" : "  MISSED", count / best,
                        mb / best, oneBest / best, aloneOneBest / aloneBest);
        };
        line("decode", decodeRatio, BenchSupport::Median(decodeTimes), BenchSupport::Median(aloneDecodeTimes), all.decodeS, one.decodeS,
             aloneAll.decodeS, aloneOne.decodeS, decodeMet);
        line("encode", encodeRatio, BenchSupport::Median(encodeTimes), BenchSupport::Median(aloneEncodeTimes), all.encodeS, one.encodeS,
             aloneAll.encodeS, aloneOne.encodeS, encodeMet);
        std::printf("  rounds' drivers/alone, decode:");
        for (double r : decodeRatios)
            std::printf(" %.2f", r);
        std::printf("; encode:");
        for (double r : encodeRatios)
            std::printf(" %.2f", r);
        std::printf("; 1 thread (best): drivers %.1f / %.1f ms, strokes alone %.1f / %.1f ms\n", one.decodeS * 1e3, one.encodeS * 1e3,
                    aloneOne.decodeS * 1e3, aloneOne.encodeS * 1e3);
        std::fflush(stdout);
    });
}
}  // namespace CodecThreadedBench

wxIMPLEMENT_APP_NO_MAIN(BenchSupport::CConsoleBenchApp);

int main(int argc, char** argv)
{
    using namespace CodecThreadedBench;
    int strokeCnt = 64;
    int frames = 88200;
    int peakStrokes = 0;
    std::string sf2;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (!std::strcmp(argv[i], "--strokes"))
            strokeCnt = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--frames"))
            frames = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--peak-strokes"))
            peakStrokes = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--sf2"))
            sf2 = argv[i + 1];
    }
    return BenchSupport::RunWithConsole(argc, argv, [&] {
        const wxString dir = wxFileName::CreateTempFileName("bench-threaded");
        wxRemoveFile(dir);
        wxMkdir(dir);
        int status = 0;
        if (peakStrokes > 0)
        {
            // 2000 frames of stereo: 16 KB of 16-bit PCM per stroke.
            const wxString source = dir + "/source.tsmp3";
            WriteFile(source, Generated(peakStrokes, 2000));
            // The program itself (its libraries above all) and the writing of the
            // file are no part of the decode's memory: it counts from here.
            const bool reset = ResetPeakMemory();
            const double before = StatusMegabytes("VmRSS");
            SListener listener;
            CAttributes attributes;
            std::vector<CStrokeIO*> strokes;
            {
                CDecodeBundle decode(source, listener);
                if (decode.DecodeAsync(&attributes, &strokes) == kResult_Success)
                    RunUntil([&] { return listener.result >= 0; });
                Settle();
            }
            const double pcm = peakStrokes * 2000.0 * 4 / 1e6;
            std::printf("peak_decode %d strokes of 2000 stereo frames: result %d, %.1f MB of 16-bit PCM\n", peakStrokes, listener.result, pcm);
            bool small = true;
            if (reset && before >= 0)
            {
                const double peak = StatusMegabytes("VmHWM") - before;
                small = peak <= 4 * pcm + 16;
                std::printf("  peak memory of the decode above the %.1f MB the program held before it: %.1f MB (goal <= 4 x PCM + 16 MB = %.1f MB)%s\n",
                            before, peak, 4 * pcm + 16, small ? "" : "  MISSED");
            }
            else
                std::printf("  the peak memory of the decode alone cannot be told here (no /proc/self/clear_refs)\n");
            status = listener.result == 0 && small ? 0 : 1;
            for (auto* s : strokes)
                delete s;
        }
        else
        {
            std::printf("load average at the start: %s", CodecCorpus::LoadAverage().c_str());
            const std::string generated = std::to_string(strokeCnt) + " generated strokes of " + std::to_string(frames) + " stereo frames";
            if (!Report(generated.c_str(), Generated(strokeCnt, frames), dir))
                status = 1;
            const std::vector<SSource> samples = sf2.empty() ? std::vector<SSource>() : SoundFont(sf2);
            if (samples.empty())
                std::printf("(no sound font given or readable: its samples are not measured)\n");
            else if (!Report("sound font samples", samples, dir))
                status = 1;
        }
        std::fflush(stdout);
        wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
        return status;
    });
}
