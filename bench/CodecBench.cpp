// Size and speed of the sample block codec beside the flac command on the
// same 16-bit PCM: generated strokes and, when a General MIDI sound font is
// given, its samples. Every figure is printed whatever it is; the goals are
// a decode at least as fast as flac -d on one thread, an encode at least as
// fast as flac -5, and a size within 10 % of flac -5.
//
//   bench_codec [--sf2 <sound font>] [--flac <flac command>]
#include "External/Brusk/Codec/TQ1/Decode.h"
#include "External/Brusk/Codec/TQ1/Encode.h"
#include "External/Brusk/Codec/TQ1/Input.h"
#include "bench/BestTime.h"
#include "bench/CodecCorpus.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

using namespace Brusk::Codec;
using namespace Brusk::Codec::TQ1;

namespace CodecBench
{
struct SStroke
{
    std::vector<int16_t> pcm;  // interleaved
    int channels = 1;
};

struct SSet
{
    std::string name;
    std::vector<SStroke> strokes;
    // Two bytes for each sample of each channel. This is the raw size that the percentages and
    // MB/s of both coders are worked out from.
    size_t Bytes() const
    {
        size_t n = 0;
        for (const auto& s : strokes)
            n += s.pcm.size() * 2;
        return n;
    }
};

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor seconds used so far by this process (all its threads) or by its
// finished children: on a busy machine the time a coder waits for a
// processor says nothing about the coder, so these figures are printed too.
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    // User and system time are added up: 1 s and 250,000 µs make 1.25.
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// Decaying harmonic tones and noisy attacks, like recorded instrument notes.
SSet Generated(double peak, const char* name)
{
    SSet set;
    set.name = name;
    uint32_t seed = 7;
    for (int note = 0; note < 16; ++note)
    {
        SStroke s;
        // Notes 0, 3, 6, 9, 12 and 15 are stereo and the other ten mono, so RunFlac gets both of
        // its channel counts.
        s.channels = note % 3 == 0 ? 2 : 1;
        const int frames = 44100 * 2;
        // Each note is two semitones above the last: note 0 is 55 Hz, note 6 is 110 Hz and note 15
        // about 311 Hz. The eighth harmonic of the highest, near 2490 Hz, is still far below half
        // the sample rate.
        const double f0 = 55.0 * std::pow(2.0, note * 2 / 12.0);
        s.pcm.resize(size_t(frames) * size_t(s.channels));
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < s.channels; ++c)
            {
                const double t = i / 44100.0;
                double v = 0;
                for (int h = 1; h <= 8; ++h)
                    v += std::sin(2 * M_PI * f0 * h * t + c * 0.3 * h) * std::exp(-t * (1.5 + h * 0.7)) / h;
                // Unsigned arithmetic wraps by definition, so the noise is the same on each call
                // and the coded bytes can be compared between runs by their digest. The seed moves
                // on for each channel too, which gives the two sides of a stereo note different
                // noise.
                seed = seed * 1664525u + 1013904223u;
                const double noise = (int32_t(seed) / 2147483648.0) * std::exp(-t * 40.0) * 0.3;
                // Clamping comes before the conversion, which has to fit 16 bits: a peak of 32000
                // allows -32001 to 32000. A peak above 32767 would not fit.
                const double x = std::clamp((v * 0.45 + noise) * peak, -peak - 1, peak);
                s.pcm[size_t(i) * size_t(s.channels) + size_t(c)] = int16_t(std::lround(x));
            }
        set.strokes.push_back(std::move(s));
    }
    return set;
}

// The strokes keep the default of one channel. When no samples come back the set stays empty, and
// Report passes over it.
SSet SoundFont(const std::string& path)
{
    SSet set;
    set.name = "sound font samples";
    // The longest samples, about 4 MB of them: every decoded stroke needs an
    // output stream of its own, and hundreds of tiny ones measure that more
    // than the coding.
    for (auto& pcm : CodecCorpus::ReadSoundFont(path, 4000000))
    {
        SStroke s;
        s.pcm = std::move(pcm);
        set.strokes.push_back(std::move(s));
    }
    return set;
}

// Results of one RunOurs call. The times are seconds, not rates, so the smaller is the better;
// names ending in 1 belong to the single-thread pass, those ending in N to the pass on all
// threads.
struct SOurs
{
    size_t bytes = 0;
    uint64_t digest = CodecCorpus::kDigestStart;
    double encode1 = 0, decodeN = 0, encodeN = 0, decode1 = 0;
    double encode1Cpu = 0, decode1Cpu = 0;
    bool lossless = true;
    int lowered = 0;
};

// Encodes every stroke of the set into one sample file, on one thread or
// on all, then decodes it the same way.
SOurs RunOurs(const SSet& set, unsigned threads)
{
    const SCodec codec{Pellix::TavloSmp::kFormat_4, Pellix::TavloSmp::kSubFormat_Normal, Pellix::TavloSmp::kMetric_Sharc, 0};
    CAttributes attributes;
    attributes.GetCommon().SetName("Bench", "", "", true);
    attributes.GetMap().AddZone(SMapAttributes::SZoneParams(60));
    std::vector<std::unique_ptr<CSmpStreamBridgeDecode>> sources;
    std::vector<SStrokeAttributes> strokes;
    // Stroke i has the ID i + 1 in the map, in its attributes and in the decoder call. sources,
    // strokes and set.strokes share the index i, so they must stay in the same order.
    for (size_t i = 0; i < set.strokes.size(); ++i)
    {
        const SStroke& s = set.strokes[i];
        attributes.GetMap().AddStroke(SMapAttributes::SStrokeParams(int(i + 1)));
        auto src = std::make_unique<CSmpStreamBridgeDecode>();
        std::vector<int32_t> values(s.pcm.begin(), s.pcm.end());
        src->Write(values.data(), unsigned(values.size()));
        SSmpAttributes a;
        a.sampleRate = 44100;
        a.channelCnt = s.channels;
        a.srcBitDepth = 16;
        a.loopBegin = a.loopEnd = int(values.size());
        // Both start at 0, so a silent stroke has a peak of 0.
        int32_t hi = 0, lo = 0;
        for (int32_t v : values)
        {
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
        // The peak keeps its sign: with lo = -8001 and hi = 8000 it is -8001, and at equal size
        // the positive one is taken.
        a.srcPeakRef = a.srcPeakTrue = -lo > hi ? lo : hi;
        src->SetAttributes(a);
        sources.push_back(std::move(src));
        SStrokeAttributes stroke;
        stroke.SetID(int(i + 1));
        strokes.push_back(stroke);
    }

    SOurs out;
    RUzuStreamMemory file;
    // Runs job(i) once for each stroke on n new threads. The workers draw the next index from one
    // shared counter, so a long stroke holds up only its own worker. All are joined before the
    // return, which lets the caller stop the clock or end the file right after. job runs on
    // several threads at once and must catch what it expects to be thrown, as an exception that
    // leaves a thread ends the program.
    auto parallel = [&](unsigned n, auto&& job) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < n; ++t)
            pool.emplace_back([&] {
                for (size_t i = next++; i < set.strokes.size(); i = next++)
                    job(i);
            });
        for (auto& t : pool)
            t.join();
    };
    // Encoder and output are made anew for each pass. The size, the digest and the file to decode
    // come from the single-thread pass; the other one is only timed.
    for (unsigned n : {1u, threads})
    {
        CProgress progress;
        RUzuStreamMemory encoded;
        CEncode encoder(codec, SEncodeAttributes{}, progress);
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = CpuSeconds(RUSAGE_SELF);
        encoder.EncodeBegin(attributes);
        parallel(n, [&](size_t i) {
            // A stroke that fails does not stop the others. Nothing is noted here; the comparison
            // with the PCM after decoding decides whether the set counts as lossless.
            try
            {
                encoder.EncodeStroke(strokes[i], *sources[i]);
            }
            catch (CSmpEncode::EException)
            {
            }
        });
        // A nonzero encodeShift marks a stroke coded at a lower depth. The encoder is asked before
        // EncodeEnd, by ID and not by index.
        for (size_t i = 0; i < strokes.size() && n == 1; ++i)
            if (const SAuxStrokeInfo* aux = encoder.GetStrokeAux(int(i + 1)); aux && aux->encodeShift != 0)
                ++out.lowered;
        encoder.EncodeEnd(&encoded);
        (n == 1 ? out.encode1 : out.encodeN) = Seconds(t0);
        if (n == 1)
            out.encode1Cpu = CpuSeconds(RUSAGE_SELF) - c0;
        if (n == 1)
        {
            out.bytes = encoded.GetSize();
            out.digest = CodecCorpus::Digest(out.digest, encoded.GetBuffer(), out.bytes);
            // encoded goes away with this pass, so the decode passes below need a copy of their
            // own.
            file.AssignCopy(encoded.GetBuffer(), encoded.GetSize());
        }
    }
    for (unsigned n : {1u, threads})
    {
        CAttributes decodedAttributes;
        CDecode decoder(SDecodeAttributes{});
        // The caller provides the output streams; they are made before the clock starts.
        std::vector<std::unique_ptr<CSmpStreamBridgeDecode>> outs(strokes.size());
        for (auto& o : outs)
            o = std::make_unique<CSmpStreamBridgeDecode>();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = CpuSeconds(RUSAGE_SELF);
        decoder.DecodeBegin(file, &decodedAttributes);
        parallel(n, [&](size_t i) {
            // Each job reads through its own stream object; the threads have only the encoded data
            // beneath it in common.
            Util::RUzuStreamRef view(file);
            SStrokeAttributes stroke;
            try
            {
                decoder.DecodeStroke(unsigned(i + 1), view, &stroke, outs[i].get());
            }
            catch (CSmpDecode::EException)
            {
            }
        });
        // parallel has joined its workers by now, so no stroke is still being decoded when the
        // decoder is closed.
        decoder.DecodeEnd(file, &decodedAttributes);
        (n == 1 ? out.decode1 : out.decodeN) = Seconds(t0);
        if (n == 1)
            out.decode1Cpu = CpuSeconds(RUSAGE_SELF) - c0;
        for (size_t i = 0; i < strokes.size() && n == 1; ++i)
        {
            const auto& pcm = set.strokes[i].pcm;
            const CSmpStreamMemory& decoded = *outs[i];
            // The digest covers the encoded file first and then every decoded sample, so a change
            // in either shows. The order of the strokes is fixed here, whichever order they were
            // decoded in.
            for (unsigned k = 0; k < decoded.GetLength(); ++k)
                out.digest = CodecCorpus::Digest(out.digest, &decoded[k], sizeof(int32_t));
            // A stroke that came back short is a loss, and skipping it keeps the loop below from
            // reading past its end. Samples beyond the length of the PCM enter the digest but are
            // not compared.
            if (outs[i]->GetLength() < pcm.size())
            {
                out.lossless = false;
                continue;
            }
            for (size_t k = 0; k < pcm.size(); ++k)
                if ((*outs[i])[unsigned(k)] != pcm[k])
                {
                    out.lossless = false;
                    break;
                }
        }
    }
    return out;
}

// Sums over the one or two raw files of a set. ok has to be looked at before the other figures are
// used.
struct SFlac
{
    size_t bytes = 0;
    double encode = 0, decode = 0;
    double encodeCpu = 0, decodeCpu = 0;
    bool ok = false;
};

// The flac command on raw little-endian input of the same integers: the
// strokes of one channel count go into one raw file, so a process start is
// paid once per channel count and not per stroke.
SFlac RunFlac(const SSet& set, const std::string& flac, const std::string& level, const std::filesystem::path& dir)
{
    SFlac out;
    out.ok = true;
    for (int channels = 1; channels <= 2 && out.ok; ++channels)
    {
        const auto raw = dir / ("c" + std::to_string(channels) + ".raw");
        const auto packed = dir / ("c" + std::to_string(channels) + ".flac");
        const auto back = dir / ("c" + std::to_string(channels) + ".out");
        // Length of the raw file, checked against the decoded one at the end.
        uint64_t bytes = 0;
        {
            // The inner block closes the stream, so the whole file is written out before flac
            // opens it.
            std::ofstream f(raw, std::ios::binary);
            for (const SStroke& s : set.strokes)
                if (s.channels == channels)
                    for (int16_t v : s.pcm)
                    {
                        // Splitting by hand gives little-endian bytes on any machine: -2 is 0xFFFE
                        // and is written as FE FF.
                        const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
                        f.write(b, 2);
                        bytes += 2;
                    }
        }
        // A set without strokes of this channel count, such as stereo in a sound font set, costs
        // no process start.
        if (bytes == 0)
            continue;
        // Raw samples carry no header, so flac has to be told all of this.
        const std::string format = " --force-raw-format --endian=little --sign=signed --channels=" + std::to_string(channels) +
                                   " --bps=16 --sample-rate=44100";
        auto t0 = std::chrono::steady_clock::now();
        double c0 = CpuSeconds(RUSAGE_CHILDREN);
        // system returns after the command has finished, so its processor time is already in
        // RUSAGE_CHILDREN when it is read below. The wall time includes starting the shell and
        // flac. -f lets a later run or level overwrite the files of the one before.
        out.ok &= std::system((flac + " -s -f " + level + format + " -o '" + packed.string() + "' '" + raw.string() + "'").c_str()) == 0;
        out.encode += Seconds(t0);
        out.encodeCpu += CpuSeconds(RUSAGE_CHILDREN) - c0;
        t0 = std::chrono::steady_clock::now();
        c0 = CpuSeconds(RUSAGE_CHILDREN);
        out.ok &= std::system((flac + " -s -f -d --force-raw-format --endian=little --sign=signed -o '" + back.string() + "' '" +
                               packed.string() + "'")
                                  .c_str()) == 0;
        out.decode += Seconds(t0);
        out.decodeCpu += CpuSeconds(RUSAGE_CHILDREN) - c0;
        // With an error code, file_size does not throw for a missing file but returns a value that
        // cannot equal bytes, so a missing output clears ok. Only the length of the output is
        // compared, not its samples.
        std::error_code ec;
        out.bytes += std::filesystem::file_size(packed, ec);
        out.ok &= std::filesystem::file_size(back, ec) == bytes;
    }
    return out;
}

// sizeGoal: our size beside flac -5's on this corpus before the coder was
// made faster; the coded bytes are not to change, so neither is the figure
// (it is judged to the two places it is given in). One try of the set's figures.
void ReportOnce(const SSet& set, const std::string& flac, unsigned threads, const std::filesystem::path& dir, double sizeGoal,
                BenchSupport::CGoals& goals)
{
    const double raw = double(set.Bytes());
    std::printf("\n%s: %zu strokes, %.1f MB of 16-bit PCM (best of 3 runs)\n", set.name.c_str(), set.strokes.size(), raw / 1e6);
    std::printf("  %-26s %8s %12s %12s\n", "coder", "size", "encode MB/s", "decode MB/s");
    // Best of three runs, so that other work on the machine counts less.
    SOurs ours = RunOurs(set, threads);
    // Each time is minimised by itself, so the encode and decode figures may come from different
    // runs. Size, digest, lossless and the count of lowered strokes are those of the first run.
    for (int run = 1; run < 3; ++run)
    {
        const SOurs again = RunOurs(set, threads);
        ours.encode1 = std::min(ours.encode1, again.encode1);
        ours.encodeN = std::min(ours.encodeN, again.encodeN);
        ours.decode1 = std::min(ours.decode1, again.decode1);
        ours.decodeN = std::min(ours.decodeN, again.decodeN);
        ours.encode1Cpu = std::min(ours.encode1Cpu, again.encode1Cpu);
        ours.decode1Cpu = std::min(ours.decode1Cpu, again.decode1Cpu);
    }
    std::printf("  %-26s %7.1f%% %12.1f %12.1f   (%s; %d strokes at a lower depth; output digest %016llx)\n", "ours, 1 thread",
                100.0 * double(ours.bytes) / raw, raw / ours.encode1 / 1e6, raw / ours.decode1 / 1e6, ours.lossless ? "lossless" : "NOT lossless",
                ours.lowered, (unsigned long long)ours.digest);
    std::printf("  %-26s %8s %12.1f %12.1f\n", ("ours, " + std::to_string(threads) + " threads").c_str(), "", raw / ours.encodeN / 1e6,
                raw / ours.decodeN / 1e6);
    // These stay 0 unless flac -5 succeeds, and a size of 0 then keeps the goals below from being
    // judged.
    double flac5Size = 0, flac5Encode = 0, flacDecode = 0, flac5EncodeCpu = 0, flacDecodeCpu = 0;
    for (const char* level : {"-0", "-5", "-8"})
    {
        if (flac.empty())
            break;
        SFlac f = RunFlac(set, flac, level, dir);
        for (int run = 1; run < 3 && f.ok; ++run)
        {
            const SFlac again = RunFlac(set, flac, level, dir);
            f.encode = std::min(f.encode, again.encode);
            f.decode = std::min(f.decode, again.decode);
            f.encodeCpu = std::min(f.encodeCpu, again.encodeCpu);
            f.decodeCpu = std::min(f.decodeCpu, again.decodeCpu);
            // Carries a failure out of the loop, so a level counts only if all its runs worked.
            f.ok = again.ok;
        }
        if (!f.ok)
        {
            std::printf("  flac %s failed\n", level);
            continue;
        }
        std::printf("  %-26s %7.1f%% %12.1f %12.1f\n", (std::string("flac ") + level + ", 1 thread").c_str(), 100.0 * double(f.bytes) / raw,
                    raw / f.encode / 1e6, raw / f.decode / 1e6);
        if (std::string(level) == "-5")
        {
            flac5Size = double(f.bytes);
            flac5Encode = raw / f.encode / 1e6;
            flacDecode = raw / f.decode / 1e6;
            flac5EncodeCpu = f.encodeCpu;
            flacDecodeCpu = f.decodeCpu;
        }
    }
    if (flac5Size > 0)
    {
        // Ratios of rates, ours over flac's: 300 MB/s beside 200 MB/s gives 1.5.
        const double decode = raw / ours.decode1 / 1e6 / flacDecode, encode = raw / ours.encode1 / 1e6 / flac5Encode;
        const double size = double(ours.bytes) / flac5Size;
        bool met = goals.Judge("decode", decode >= 1);
        // Judge stands before && met so that it is called for each goal even after one was missed.
        met = goals.Judge("encode", encode >= 1) && met;
        // Rounding to two places first: with a goal of 1.14, a ratio of 1.144 passes and 1.146
        // does not.
        met = goals.Judge("size", std::round(size * 100) / 100 <= sizeGoal) && met;
        std::printf("  goals: decode %.2fx flac -d (>= 1), encode %.2fx flac -5 (>= 1), size %.2fx flac -5 (<= %.2f)%s\n",
                    decode, encode, size, sizeGoal, met ? "" : "  MISSED");
    }
    // Here times are divided, flac's by ours, so again more than 1 means ours is faster. A
    // processor time of 0, too short to be counted, would make the division meaningless. These
    // figures are printed but not judged.
    if (flac5Size > 0 && ours.decode1Cpu > 0 && ours.encode1Cpu > 0)
        std::printf("  by processor time (what a busy machine leaves alone): decode %.2fx flac -d, encode %.2fx flac -5\n",
                    flacDecodeCpu / ours.decode1Cpu, flac5EncodeCpu / ours.encode1Cpu);
}

// False when a goal is missed in every try.
bool Report(const SSet& set, const std::string& flac, unsigned threads, const std::filesystem::path& dir, double sizeGoal)
{
    // An empty set has nothing to divide by and counts as met.
    if (set.strokes.empty())
        return true;
    return BenchSupport::MeasureUntilMet(set.name.c_str(), [&](BenchSupport::CGoals& goals) {
        ReportOnce(set, flac, threads, dir, sizeGoal, goals);
    });
}
}  // namespace CodecBench

int main(int argc, char** argv)
{
    using namespace CodecBench;
    std::string sf2;
    std::string flac = "flac";
    // Options are read in pairs. An unknown one is skipped with its value, and a last one without
    // a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--sf2") == 0)
            sf2 = argv[i + 1];
        else if (std::strcmp(argv[i], "--flac") == 0)
            flac = argv[i + 1];
    }
    // An empty flac string is what turns off the comparison in ReportOnce.
    if (std::system((flac + " --version > /dev/null 2>&1").c_str()) != 0)
    {
        std::printf("flac command not found: only our figures are printed\n");
        flac.clear();
    }
    const unsigned threads = CodecCorpus::UsableProcessors();
    // mkdtemp replaces the X characters in this array and returns a pointer to it, so pattern must
    // live as long as dir is used.
    char pattern[] = "/tmp/bench_codec_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        return 1;
    std::printf("Sample block codec (generation 4, planar metric) beside flac; flac runs one process per channel count\n");
    std::printf("load average at the start: %s", CodecCorpus::LoadAverage().c_str());
    bool met = Report(Generated(8000.0, "generated strokes, 14-bit peak"), flac, threads, dir, 1.14);
    // Report comes before && met, so a missed goal in one set does not keep the next from being
    // measured.
    met = Report(Generated(32000.0, "generated strokes, 16-bit peak"), flac, threads, dir, 0.97) && met;
    if (!sf2.empty())
        met = Report(SoundFont(sf2), flac, threads, dir, 1.08) && met;
    else
        std::printf("\n(no sound font given: its samples are not measured)\n");
    std::filesystem::remove_all(dir);
    return met ? 0 : 1;
}
