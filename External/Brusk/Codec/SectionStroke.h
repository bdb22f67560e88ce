#pragma once

// The "stk" section, one per stroke: a fixed stroke header describing the
// stroke's playback, alignment words, then the stroke's coded blocks.
//
// Stroke header, all generations (51 bytes; positions in words of `align`
// bytes, absolute in the stream):
//   u32 id, u8 type, u8 root key, u16 playback rate, u8 channels,
//   u24 gain mantissa, u8 gain shift, u24 reference peak (generations 1, 2:
//   its magnitude), u16 0, u32 start, u24 (generation 1: loop decay word,
//   else 0x800000), u16 0, u32 second start, u24 0x800000, u16 0,
//   u32 loop begin, u24 loop decay word, u16 0, u32 end, u16 0
// Continuation: generation 1 twelve u24 of 0 (87 bytes in all); generation
// 2 none (51); generations 3, 4 (96): [u32 attack length, u8 emphasis mode]
// when the stroke version is 11, u8 0, f32 level, u8 0, f32 loop decay,
// 4 bytes 0, 3 x u32 + s32 0, u32 aux value, u8 encode shift, then 5 (with
// attack length) or 10 zero bytes.

#include "External/Brusk/Codec/Section.h"
#include "External/Brusk/Codec/SmpStream.h"

#include <unordered_map>
#include <vector>

namespace Brusk::Codec::TQ1
{
// Per-stroke positions and gains shared by the stroke section and the block
// coder. Positions are in words: relative to the first coded block while
// encoding, absolute stream word positions after reading.
struct SAuxStrokeInfo
{
    uint32_t start = 0;
    uint32_t secondStart = 0;
    uint32_t loopBegin = 0;
    uint32_t loopEnd = 0;
    int32_t refPeak = 0;
    int32_t gainShift = 0;
    int32_t gainMantissa = 0;
    int32_t encodeShift = 0;
    uint32_t extra = 0;  // read from generations 3 and 4, written 0

    // Set by the encoder before it writes stroke sections, for the sections
    // it writes on the same thread: encoders of other files may write at the same time.
    static thread_local bool s_isGlobalNormalize;
    static thread_local int32_t s_globalPeak14;  // largest reference peak of the file, at least 1
};

class CDecodeLegacy;

// Where the stroke sections of one file stand, found in one walk over its
// sections. A stroke read that is given the index goes straight to its
// section instead of walking every section from the start, which made
// decoding a file of many strokes take time quadratic in their number. The
// index belongs to the file's bytes, so it serves every view of them.
class CStrokeSectionIndex
{
public:
    struct SEntry
    {
        uint32_t id = 0;
        uint32_t version = 0;
        uint64_t bodyStart = 0;
        uint64_t size = 0;
        unsigned rootKey = 0;
    };

    CStrokeSectionIndex() = default;
    CStrokeSectionIndex(const SCodec& codec, const RUzuStream& stream);

    // The stroke sections in stream order.
    const std::vector<SEntry>& GetEntries() const { return m_entries; }
    // The first section in stream order that carries the id, or nothing.
    const SEntry* Find(uint32_t id) const;
    // Generations 1 and 2: hands the root key of every stroke that a read
    // would accept to the legacy zone collector, once, before strokes are
    // read on several threads. Reads given the index leave the collector
    // alone, so they share nothing that they write.
    void SetRootKeys(const SCodec& codec, CDecodeLegacy* legacy) const;

private:
    std::vector<SEntry> m_entries;
    std::unordered_map<uint32_t, size_t> m_first;
};

class CSectionStroke : public CSectionBase
{
public:
    // The word that means "no loop decay".
    static constexpr uint32_t kNoDecayWord = 0x800000;
    static constexpr uint32_t kNoStrokeId = 0xFFFFFFFF;

    // Read direction: the stroke id to find.
    CSectionStroke(uint32_t strokeId, SStrokeAttributes* stroke, SSmpAttributes* smp, SAuxStrokeInfo* aux)
        : m_strokeId(strokeId), m_stroke(stroke), m_smp(smp), m_aux(aux)
    {
    }
    // Write direction: the stroke's coded block stream.
    CSectionStroke(const SStrokeAttributes& stroke, const SSmpAttributes& smp, const SAuxStrokeInfo& aux, const RUzuStream& coded)
        : m_strokeId(kNoStrokeId), m_stroke(const_cast<SStrokeAttributes*>(&stroke)), m_smp(const_cast<SSmpAttributes*>(&smp)),
          m_aux(const_cast<SAuxStrokeInfo*>(&aux)), m_coded(&coded)
    {
    }
    virtual ~CSectionStroke() = default;

    static const SSectionHeader& GetHdr(const SCodec& codec);
    // The stroke header's length without the section header: 87, 51 or 96.
    static unsigned GetStrokeHdrSize(const SCodec& codec);
    // From the section header's first byte to the end of the stroke header.
    static unsigned GetStrokeBinOffset(const SCodec& codec);

    // Finds the section of the stroke id and reads its header; leaves the
    // stream at the first coded block. A start or end position outside the
    // section gives 4.
    virtual int Read(const SCodec& codec, const SMetric& metric, const RUzuStream& stream);
    // Reads look the section up in this index of the same bytes (not owned)
    // and leave the root key to the index's SetRootKeys.
    void SetIndex(const CStrokeSectionIndex* index) { m_index = index; }
    virtual void Write(const SCodec& codec, const SMetric& metric, RUzuStream* stream) const;

    void GetNormFactors(const SMetric& metric, float level, int* gainShift, int* gainMantissa) const;
    static double GetGlobalNormGain_(const SMetric& metric);
    // The level in dB that a stored gain mantissa and gain shift stand for;
    // writing that level again for a 14-bit stroke without normalisation
    // gives back the same mantissa and shift.
    static float GainToLevel(int gainMantissa, int gainShift);
    // The same, but a stored level float that writes the same gain is kept.
    static float StoredGainLevel(int gainMantissa, int gainShift, float storedLevel);

private:
    uint32_t m_strokeId;
    SStrokeAttributes* m_stroke;
    SSmpAttributes* m_smp;
    SAuxStrokeInfo* m_aux;
    const RUzuStream* m_coded = nullptr;
    const CStrokeSectionIndex* m_index = nullptr;
};
}  // namespace Brusk::Codec::TQ1
