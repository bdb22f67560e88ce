/*
 * Produces test signals, runs them through the encoder and decoder, and parses the coded result a
 * second time with its own arithmetic. Values from Make become a stream in Source, which also
 * measures their peak; EncodeOne turns that stream into an SEncoded holding both the whole file
 * and the bare blocks. DecodeFile reads such a file back, while CheckStroke walks its headers
 * without using CDecode. Sample positions count interleaved values, not frames.
 */
#pragma once

// Helpers of the block codec tests: sample files built with the encoder
// from generated signals, decoded back, and an independent checker of the
// block streams the encoder writes.

#include "External/Brusk/Codec/Attributes.h"
#include "External/Brusk/Codec/Section.h"
#include "External/Brusk/Codec/SectionStroke.h"
#include "External/Brusk/Codec/TQ1/Decode.h"
#include "External/Brusk/Codec/TQ1/Encode.h"
#include "External/Brusk/Codec/TQ1/Input.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CodecFixture
{
using namespace Brusk::Codec;
using namespace Brusk::Codec::TQ1;
using Pellix::TavloSmp::EFormat;
using Pellix::TavloSmp::EMetric;

enum class ESignal
{
    Silence,
    Square,
    Sweep,
    Noise,
    OneSample,
};

// Interleaved 16-bit values of a signal.
inline std::vector<int32_t> Make(ESignal signal, int frames, int channels, uint32_t seed = 12345)
{
    std::vector<int32_t> out(size_t(frames) * size_t(channels));
    uint32_t state = seed;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            int32_t v = 0;
            switch (signal)
            {
            case ESignal::Silence: v = 0; break;
            // Frames 0 to 36 are at the negative extreme, frames 37 to 73 at the positive one, and
            // so on, which exercises the widest jumps 16 bits allow.
            case ESignal::Square: v = ((f / 37) % 2) ? 32767 : -32768; break;
            case ESignal::Sweep:
            {
                const double t = double(f) / 44100.0;
                // The frequency is the derivative of the bracket, 50 + 8000 t Hz, so it has risen
                // to 8050 Hz after one second. The offset of 0.7 per channel keeps the channels
                // from being identical.
                const double phase = 2 * M_PI * (50.0 * t + 4000.0 * t * t) + c * 0.7;
                v = int32_t(std::lround(std::sin(phase) * 30000.0));
                break;
            }
            case ESignal::Noise:
                // The state advances once per value, not per frame, so the channels differ. The
                // same seed gives the same signal again, which keeps failures repeatable.
                state = state * 1664525u + 1013904223u;
                v = int32_t(int16_t(state >> 16));
                break;
            // Only frame 0 is nonzero: 1234 on channel 0 and -766 on channel 1.
            case ESignal::OneSample: v = f == 0 ? 1234 - 2000 * c : 0; break;
            }
            out[size_t(f) * size_t(channels) + size_t(c)] = v;
        }
    return out;
}

inline int32_t PeakOf(const std::vector<int32_t>& values)
{
    int32_t hi = 0;
    int32_t lo = 0;
    for (int32_t v : values)
    {
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    // Returns the value of largest magnitude with its sign: -5 and 3 give -5, while -5 and 5 give
    // 5. Widening before the negation keeps the lowest 32-bit value from overflowing. An empty
    // vector gives 0.
    return -int64_t(lo) > hi ? lo : hi;
}

// A source stream of PCM values with its attributes (positions in values).
inline std::unique_ptr<CSmpStreamBridgeDecode> Source(const std::vector<int32_t>& values, int channels, int bits, int secondStart,
                                                      int loopBegin, int loopEnd)
{
    auto stream = std::make_unique<CSmpStreamBridgeDecode>();
    // The data pointer of an empty vector may be null, so an empty signal skips the write and
    // keeps only its attributes.
    if (!values.empty())
        stream->Write(values.data(), unsigned(values.size()));
    SSmpAttributes a;
    a.sampleRate = 44100;
    a.channelCnt = channels;
    a.srcBitDepth = bits;
    a.secondStart = secondStart;
    a.loopBegin = loopBegin;
    a.loopEnd = loopEnd;
    a.srcPeakRef = a.srcPeakTrue = PeakOf(values);
    stream->SetAttributes(a);
    return stream;
}

inline SCodec CodecOf(EFormat format, EMetric metric) { return SCodec{format, Pellix::TavloSmp::kSubFormat_Normal, metric, 0}; }

// Attributes of a sample with one zone holding the given strokes.
inline void Describe(CAttributes& attributes, const std::vector<int>& strokeIds)
{
    attributes.GetCommon().SetName("Test", "", "", true);
    attributes.GetCommon().SetRevision(1);
    SMapAttributes::SZoneParams zone(60);
    zone.SetNoteExtend_Lo(0);
    zone.SetNoteExtend_Hi(127);
    attributes.GetMap().AddZone(zone);
    for (int id : strokeIds)
        attributes.GetMap().AddStroke(SMapAttributes::SStrokeParams(id));
}

inline SStrokeAttributes StrokeOf(int id, bool loop)
{
    SStrokeAttributes s;
    s.SetID(id);
    s.EnableLoop(loop);
    s.SetRootKey(60);
    return s;
}

struct SEncoded
{
    RUzuStreamMemory file;
    std::vector<uint8_t> blocks;  // the coded blocks of the stroke
    SAuxStrokeInfo aux;
};

// Encodes one stroke into a whole file; throws the encoder's exception.
inline void EncodeOne(const SCodec& codec, const SEncodeAttributes& params, const CAttributes& attributes, const SStrokeAttributes& stroke,
                      const CSmpStreamBridge& source, SEncoded* out)
{
    CProgress progress;
    CEncode encoder(codec, params, progress);
    encoder.EncodeBegin(attributes);
    encoder.EncodeStroke(stroke, source);
    const RUzuStreamMemory* coded = encoder.GetStrokeStream(stroke.id);
    // The encoder ends with this function, so the coded bytes and the positions are copied into
    // the result instead of being kept as pointers.
    out->blocks.assign(coded->GetBuffer(), coded->GetBuffer() + coded->GetSize());
    out->aux = *encoder.GetStrokeAux(stroke.id);
    encoder.EncodeEnd(&out->file);
}

// Nothing is caught here, so an exception from any of the three steps reaches the calling test.
inline void DecodeFile(const RUzuStream& file, unsigned id, CAttributes* attributes, SStrokeAttributes* stroke, CSmpStream* samples)
{
    CDecode decoder(SDecodeAttributes{});
    decoder.DecodeBegin(file, attributes);
    decoder.DecodeStroke(id, file, stroke, samples);
    decoder.DecodeEnd(file, attributes);
}

inline std::vector<uint8_t> Bytes(const RUzuStreamMemory& stream) { return {stream.GetBuffer(), stream.GetBuffer() + stream.GetSize()}; }

// Where two byte strings first differ, as text; empty when equal.
inline std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a == b)
        return "";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    std::string out = "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ", first difference at " + std::to_string(i) + ":";
    // Prints eight pairs from the first difference on, with a dash past the end of a string. For 1
    // 2 3 against 1 2 4 the first pair is 3/4 and the other seven are -/-.
    for (size_t j = i; j < i + 8; ++j)
        out += " " + (j < a.size() ? std::to_string(a[j]) : std::string("-")) + "/" + (j < b.size() ? std::to_string(b[j]) : std::string("-"));
    return out;
}

// What a checker found wrong with a coded stroke; empty when nothing.
struct SCheck
{
    std::string fault;
    // Both counts are filled only on success, because each fault returns a fresh record. The
    // samples are values summed over the channels.
    unsigned blocks = 0;
    unsigned samples = 0;
};

// Walks the blocks of one stroke section from its first header to its stop
// mark with the word arithmetic of the format, independently of the
// decoder, and checks every header field, the density of every block, that
// the loop begins on a segment boundary with its entry block and that the
// stop mark stands at the stroke's end.
inline SCheck CheckStroke(const SCodec& codec, const RUzuStream& file, unsigned strokeId, int channels)
{
    SCheck out;
    const SMetric& m = GetEncodeMetric(codec);
    SStrokeAttributes stroke;
    SSmpAttributes smp;
    SAuxStrokeInfo aux;
    if (CSectionStroke(strokeId, &stroke, &smp, &aux).Read(codec, m, file) != kSection_Ok)
        return {"stroke section not readable"};
    const unsigned hdrBytes = m.hdrBits == 32 ? 4 : 3;
    const unsigned wordBytes = unsigned(m.wordBits) / 8;
    const double limit = m.minDensity[channels == 2 ? 1 : 0];
    // The walk relies on the section reader leaving the stream at the first block header.
    uint64_t pos = file.Tell();
    const uint64_t size = file.GetSize();
    bool sawLoopEntry = false;
    if (aux.loopBegin % unsigned(m.segmentWords) != 0)
        return {"loop begin not on a segment boundary"};
    if (m.expandSegment[2] && (aux.loopEnd - aux.loopBegin) % unsigned(m.segmentWords) != 0)
        return {"loop segment not a whole number of segment words"};
    // Each pass moves at least one header forward. The bound ends the walk even on a very long run
    // of blocks without a stop mark.
    for (unsigned guard = 0; guard < 1000000; ++guard)
    {
        if (pos + hdrBytes > size)
            return {"ran past the data"};
        file.Seek(pos);
        const uint32_t word = hdrBytes == 4 ? file.GetU32() : file.GetU24();
        // The header's low 24 bits are, from the top, the linear flag, width - 1 in four bits, the
        // loop entry flag, the order in four bits and the count in fourteen. A linear block of
        // width 5, order 0 and 13 values reads 0xA0000D.
        const bool linear = (word >> 23) & 1;
        const unsigned width = ((word >> 19) & 15) + 1;
        const bool loopEntry = (word >> 18) & 1;
        const unsigned order = (word >> 14) & 15;
        const unsigned count = word & 0x3FFF;
        if (hdrBytes == 4 && (word >> 24) != 0)
            return {"high header bits set"};
        // Here loopBegin is a position in the file, in units of align bytes, since it is compared
        // with the stream position and not with an offset from the first block.
        const bool atLoop = pos == uint64_t(aux.loopBegin) * unsigned(m.align);
        // A stop mark is told from a block by these three fields alone. A data block must
        // therefore not combine them, or the walk would end at it.
        if (linear && width == 1 && order == 0)
        {
            if (pos != uint64_t(aux.loopEnd) * unsigned(m.align))
                return {"stop mark not at the loop end position"};
            if (count != unsigned(m.chunkMin * channels))
                return {"stop mark count"};
            if (stroke.loop && !sawLoopEntry && aux.loopBegin != aux.loopEnd)
                return {"loop without entry block"};
            return out;
        }
        // Compared for equality, so a flag on a wrong block fails just as a missing one does. An
        // empty loop must carry no flag.
        if (loopEntry != (atLoop && stroke.loop && aux.loopBegin != aux.loopEnd))
            return {"loop entry flag not on the loop's first block"};
        sawLoopEntry |= loopEntry;
        if (loopEntry && !linear)
            return {"loop entry block not linear"};
        // Four bits could hold an order up to 15, but encoder output is held to 4. The decoder is
        // tested with orders up to 7, so this limit is the stricter one.
        if (order > 4 || width > 16 || count == 0 || count > unsigned(m.maxBlockSamples) || count % unsigned(channels) != 0)
            return {"header field out of range"};
        uint64_t words = 0;
        // In planar linear blocks each channel is rounded up to whole words by itself. Six stereo
        // values of width 14 take 42 bits per channel, so on 32-bit words that is 2 + 2 = 4 words,
        // where interleaved packing would take 3.
        if (m.planar && linear && channels > 1)
            for (int c = 0; c < channels; ++c)
                words += (uint64_t(count / unsigned(channels)) * width + unsigned(m.wordBits) - 1) / unsigned(m.wordBits);
        else
            words = (uint64_t(count) * width + unsigned(m.wordBits) - 1) / unsigned(m.wordBits);
        // The added 1 is the header word. 13 values of width 5 fill 3 words of 32 bits, so their
        // density is 13 / 4 = 3.25.
        if (double(count) / double(words + 1) < limit)
            return {"block below its density"};
        pos += hdrBytes + words * wordBytes;
        ++out.blocks;
        out.samples += count;
    }
    return {"no stop mark"};
}
}  // namespace CodecFixture
