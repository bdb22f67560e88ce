#pragma once

// The block decoder: reads a sample file's header sections into attributes
// and decodes each stroke's blocks (a header word, then residuals packed
// most significant bit first) through a fixed polynomial predictor.
//
// Every stroke is decoded within the bounds of its own section: a block
// whose header or residual words would reach past the section's end ends
// the stroke with the decoder's error, so damaged or truncated data never
// loops and never reads beyond the data.

#include "External/Brusk/Codec/Codec.h"
#include "External/Brusk/Codec/SectionStroke.h"
#include "External/Brusk/Codec/SmpStream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Brusk::Codec::TQ1
{
// One block header; on the stream a big-endian word of 24 or 32 bits.
struct CBlockHdr
{
    bool linearMode = false;
    bool loopEntry = false;
    int bitWidth = 0;     // 1..16
    int filterOrder = 0;  // 0..15 in the field; the predictor has rows 0..7
    int sampleCnt = 0;    // residuals of all channels, 0..16383

    static CBlockHdr FromWord(uint32_t word);
    uint32_t ToWord() const;
    bool IsStop() const { return linearMode && bitWidth == 1 && filterOrder == 0; }
    // Bytes of a header word: 4 when hdrBits is 32, 3 for 24-bit words, else 0.
    static unsigned GetSize(const SMetric& metric);
};

// The predictor of one channel: a 32-slot history and a coefficient row.
class CFilter
{
public:
    static constexpr unsigned kHistory = 32;
    static constexpr int kOrders = 8;
    static constexpr int kTaps = 7;
    static const int32_t g_coeff[kOrders][kTaps];

    void SetOrder(int order) { m_coeff = g_coeff[order & (kOrders - 1)]; }
    int Tick(int residual);
    int GetAt(int offset) const { return m_history[(m_index + unsigned(offset)) % kHistory]; }
    void Put(int sample)
    {
        m_history[m_index] = sample;
        m_index = (m_index + 1) % kHistory;
    }
    const int32_t* GetCoeff() const { return m_coeff; }

private:
    unsigned m_index = 0;
    const int32_t* m_coeff = g_coeff[0];
    int32_t m_history[kHistory] = {};
};

// Stroke threads write their states all the time: each on its own cache lines.
struct alignas(64) SDecodeIntermediate
{
    static constexpr unsigned kResidualCap = 16384;

    SStrokeAttributes* stroke = nullptr;
    CSmpStream* output = nullptr;
    int channels = 1;
    CFilter filter[2];
    // Used only by the block-at-a-time helpers: a stroke decodes straight
    // into its output, so a stroke's decode holds no buffer beyond it.
    std::unique_ptr<int32_t[]> residuals;
    // Decoding state of the running stroke.
    uint64_t sectionEnd = 0;
    int32_t peak = 0;
    bool hasPeak = false;
};

// The coded bytes of a stroke's blocks, read in place.
struct SBlockBytes
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;

    // The next big-endian word of the given bytes; the caller checks the bounds.
    uint32_t GetWord(unsigned bytes);
    // The len bytes at the stream's position: in place where its store holds
    // them in memory, else copied into copy. The stream keeps its position.
    static SBlockBytes From(const RUzuStream& stream, uint64_t len, std::vector<uint8_t>* copy);
};

class CDecode : public CSmpDecode
{
public:
    explicit CDecode(const SDecodeAttributes& attributes);
    ~CDecode() override;

    void DecodeBegin(const RUzuStream& stream, CAttributes* attributes) override;
    void DecodeStroke(unsigned int strokeId, const RUzuStream& stream, SStrokeAttributes* stroke, CSmpStream* samples) override;
    void DecodeEnd(const RUzuStream& stream, CAttributes* attributes) override;
    bool PeekStroke(unsigned int strokeId, const RUzuStream& stream, SStrokeAttributes* stroke, SSmpAttributes* samples) override;

    // Reads one header and decodes its block; 1 at a stop mark, else 0.
    int DecodeChunk(SDecodeIntermediate* state, const RUzuStream& stream, CSmpStream* samples);
    // Unpacks count residuals of the given width from words into the state's buffer.
    void UnpackSamples(SDecodeIntermediate* state, unsigned count, unsigned width, unsigned words, const RUzuStream& stream);
    // The boundary rule: a header at a stored segment position marks that position in the output.
    void GetSectionBoundary(int position, int length, const SAuxStrokeInfo& aux, SSmpAttributes* smp) const;
    void DisposeIntermediate();

    const SCodec& GetCodec() const { return m_codec; }
    const SMetric& GetMetric() const { return m_metric; }

private:
    // Reads the block header at the bytes' position; false at a stop mark.
    // A header or residual area reaching past the bytes fails.
    bool ReadHeader(const SDecodeIntermediate& state, SBlockBytes& bytes, CBlockHdr* hdr, unsigned* words) const;
    // Unpacks and filters the block that follows its header into out.
    void DecodeBlock(SDecodeIntermediate* state, const CBlockHdr& hdr, unsigned words, SBlockBytes& bytes, int32_t* out) const;
    void Unpack(unsigned count, unsigned width, unsigned words, SBlockBytes& bytes, int32_t* out) const;
    void UnpackPlanar(unsigned channels, unsigned count, unsigned width, SBlockBytes& bytes, int32_t* out) const;

    SDecodeAttributes m_attributes;
    SMetric m_metric;
    SCodec m_codec;
    std::map<unsigned, std::unique_ptr<SDecodeIntermediate>> m_strokes;
    // Body start and end of every stroke section, in stream order; made once
    // per file, read by the stroke threads.
    std::vector<std::pair<uint64_t, uint64_t>> m_strokeSections;
    // The stroke sections by id; made once per file, read by the stroke threads.
    CStrokeSectionIndex m_strokeIndex;
};

// Words the residuals of one block take on the stream. Under a planar metric
// the linear blocks of more than one channel are packed channel by channel
// (each channel's residuals fill their own words); every other block is
// packed interleaved.
unsigned GetBlockWords(const SMetric& metric, bool linear, unsigned count, unsigned width, unsigned channels);
bool IsPlanarBlock(const SMetric& metric, bool linear, unsigned channels);
}  // namespace Brusk::Codec::TQ1
