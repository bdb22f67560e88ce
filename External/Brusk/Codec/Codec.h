#pragma once

// The codec descriptor (which generation and target processor a sample file
// is written for), the fixed parameter set each target processor imposes on
// the block coder, the coder parameters, and the two abstract coder
// interfaces that a concrete block coder implements.

#include "instrument-protocol/TavloSmp/TavloSmp.h"

#include <cstdint>
#include <string>

namespace Brusk::Codec
{
class CAttributes;
class CSmpStream;
class CSmpStreamBridge;
class RUzuStream;
struct SSmpAttributes;
struct SStrokeAttributes;

// Generation and target of one sample file; copied by value.
struct SCodec
{
    Pellix::TavloSmp::EFormat format = Pellix::TavloSmp::kFormat_None;
    // 1 marks a generation-3 file whose map section is not version 12.
    Pellix::TavloSmp::ESubFormat subFormat = Pellix::TavloSmp::kSubFormat_Normal;
    Pellix::TavloSmp::EMetric metric = Pellix::TavloSmp::kMetric_Void;
    // Minor version, stored in the first section of generations 3 and 4.
    int minor = 0;

    bool operator==(const SCodec& rhs) const
    {
        return format == rhs.format && subFormat == rhs.subFormat && metric == rhs.metric && minor == rhs.minor;
    }
    bool operator!=(const SCodec& rhs) const { return !(*this == rhs); }
};

// The content version of the container header of a sample file: 8 for
// generation 1, 200/300/400 + revision for generations 2/3/4, else 0.
int GetBinHdrVersion(const SCodec& codec, int revision);

namespace TQ1
{
// The parameters one target processor imposes on the block coder. One
// immutable instance per target (see GetEncodeMetric).
struct SMetric
{
    static constexpr int32_t kMaxSrcBitDepth = 24;
    static constexpr int32_t kMaxTgtBitDepth = 16;
    static constexpr int32_t kNomTgtBitDepth = 14;
    static constexpr int32_t kMinTgtBitDepth = 12;
    static constexpr int32_t kPlayerBitDepth = 24;
    // Envelope updates per second of the instrument's player; the rate of the decay conversions.
    static constexpr int32_t kEnvelopeUpdateRate = 21700;

    void Validate() const {}

    Pellix::TavloSmp::EMetric metric;
    // Width in bits of one residual word, the unit residual bits are packed and counted in.
    int32_t wordBits;
    // Shortest analysis chunk in sample frames; also the word divisor when a block is widened.
    int32_t chunkMin;
    int32_t chunkMax;
    // 32 gives a 4-byte block header, otherwise 24 a 3-byte one.
    int32_t hdrBits;
    // Most samples (all channels counted) one block may carry.
    int32_t maxBlockSamples;
    // A segment that must be expanded becomes a whole multiple of this many words.
    int32_t segmentWords;
    // Byte alignment of sections and the unit of the stroke positions (one word of the target).
    int32_t align;
    // Least samples per coded word a block must reach; 0 mono, 1 two channels.
    double minDensity[2];
    // Per segment (attack, middle, loop or tail): 1 = expand to whole multiples of segmentWords.
    uint8_t expandSegment[3];
    // 1 = residual words of a multi-channel block are packed channel by channel.
    int32_t planar;
};

extern const SMetric s_kMetricSharc;
extern const SMetric s_kMetricSharc_v4;
extern const SMetric s_kMetricFreescale;
extern const SMetric s_kMetricVoid;

// Generations 1 and 2: Freescale; 3 and 4 by the descriptor's metric
// (SHARC has a planar variant in generation 4); anything else: Void.
const SMetric& GetEncodeMetric(const SCodec& codec);
}  // namespace TQ1

enum ENormalizeEncode : int32_t {};

// Parameters of an encoder.
struct SEncodeAttributes
{
    int32_t tgtBitDepth = 16;
    int32_t orderZeroOnly = 0;  // 1 = every block is coded without prediction
    int32_t fixedWidth16 = 0;   // 1 = every block uses residual width 16
    ENormalizeEncode normalizeMode{};
};

// Parameters of a decoder: the name of the source file, from which the
// oldest generations take their names and revision.
struct SDecodeAttributes
{
    std::string sourceFileName;
};

// A decoder of one sample file. Failures are thrown as EException values.
class CSmpDecode
{
public:
    enum EException : int32_t
    {
        kException_Failed = 19,
    };

    virtual ~CSmpDecode() = default;
    virtual void DecodeBegin(const RUzuStream& stream, CAttributes* attributes) = 0;
    virtual void DecodeStroke(unsigned int strokeId, const RUzuStream& stream, SStrokeAttributes* stroke, CSmpStream* samples) = 0;
    virtual void DecodeEnd(const RUzuStream& stream, CAttributes* attributes) = 0;

    // Optional, after DecodeBegin: the stroke's attributes and the sample
    // attributes its DecodeStroke will give (its peak and bit depth; not
    // the positions, which need the values), read from the stroke section's
    // header alone. False when this decoder can only tell them by decoding
    // the stroke. A decoder that answers true decodes its strokes after
    // DecodeEnd too, so a file's closing sections may be read first.
    virtual bool PeekStroke(unsigned int, const RUzuStream&, SStrokeAttributes*, SSmpAttributes*) { return false; }
};

// An encoder of one sample file. Failures of the map (at EncodeBegin) and
// inside one stroke are thrown as EException values.
class CSmpEncode
{
public:
    enum EException : int32_t
    {
        kException_ExpandFailed = 0,
        kException_DensityNotReachable = 1,
        kException_Cancelled = 2,
        kException_InvalidLoop = 4,
        kException_UnknownStroke = 5,
        // The map cannot be written as it stands: a stroke id listed twice,
        // or more zones or strokes than the format's counts hold.
        kException_InvalidMap = 6,
    };

    virtual ~CSmpEncode() = default;
    virtual void EncodeBegin(const CAttributes& attributes) = 0;
    virtual void EncodeStroke(const SStrokeAttributes& stroke, const CSmpStreamBridge& samples) = 0;
    virtual void EncodeEnd(RUzuStream* stream) = 0;

    // Optional, for a caller that knows every stroke before any is coded:
    // the stroke's samples as EncodeStroke will get them. Once every stroke
    // of the map is announced, EncodeReady may write ahead.
    virtual void AnnounceStroke(const SStrokeAttributes&, const CSmpStreamBridge&) {}
    // Writes to the stream what of the file can already be written while
    // strokes are still being coded (on any thread, never on two at once,
    // and not while EncodeEnd runs); EncodeEnd then writes the rest to the
    // same stream. The bytes are those EncodeEnd alone would write.
    virtual void EncodeReady(RUzuStream*) {}
    // Once every stroke is announced: how many stroke sections EncodeReady
    // has written (any thread may ask); -1 when this encoder does not write
    // ahead.
    virtual int GetStrokesWrittenAhead() const { return -1; }
};
}  // namespace Brusk::Codec
