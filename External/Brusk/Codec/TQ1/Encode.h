#pragma once

// The block encoder. Every stroke is cut into three segments (attack,
// middle, loop or tail), each segment into analysis chunks; consecutive
// chunks that share a predictor order and a residual width are merged into
// blocks. Every block must reach its metric's coding density, and the loop
// segment is made a whole number of segment words long so that the player
// can jump to it. Where that cannot be reached the loop is unwound once more,
// and where the density cannot be reached the bit depth is lowered one bit
// at a time.
//
// Rules of the plan (beyond the block format itself):
// - A block whose residuals need more than kNomTgtBitDepth bits counts as a
//   block that misses its density: the bit depth is lowered instead of
//   failing while the stroke is written.
// - The coded length the plan counts is the length the writer writes. Under
//   a planar metric the linear blocks of more than one channel are packed
//   channel by channel (and counted so); all other blocks are interleaved.
// - The expansion only accepts a split or a widening whose exact cost in
//   words is known and does not exceed the words still missing, and only
//   while every changed block stays strictly above its density limit.
// - A new bit depth starts a new segment plan, with no loop repetitions.

#include "External/Brusk/Codec/Attributes.h"
#include "External/Brusk/Codec/Codec.h"
#include "External/Brusk/Codec/SectionStroke.h"
#include "External/Brusk/Codec/UzuStream.h"
#include "External/Brusk/Codec/TQ1/Input.h"
#include "External/Brusk/Codec/TQ1/Progress.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Brusk::Codec::TQ1
{
struct CBlockInfo
{
    int32_t wordBits = 0;
    int32_t firstChunk = 0;
    int32_t linear = 0;
    int32_t loopEntry = 0;
    int32_t order = 0;
    int32_t width = 0;
    int32_t count = 0;
    int32_t channels = 0;
    int32_t planar = 0;
    // The widest residual of the block at its order (the width it needs).
    int32_t needWidth = 0;
};

// One analysis chunk: for orders 0 to 4 the widest residual, and the best
// (narrowest) order; ties keep the lower order.
struct CChunk
{
    static constexpr int kOrders = 5;

    int count = 0;
    int width[kOrders] = {};
    int bestWidth = 0;
    int bestOrder = 0;
};

// The running difference state of the analysis (each channel's last
// values: the differences of every order follow from them) and the open
// block's choice.
class CChunkBuffer
{
public:
    void Reset();
    // Analyses n samples; when residuals is given, also stores the residuals of that order.
    void Analyze(const int32_t* samples, int n, int channels, CChunk* chunk, int order = -1, int32_t* residuals = nullptr);

    int openWidth = 0;
    int openOrder = 0;
    bool openLinear = false;

private:
    // The last four values of each channel, the latest first (0 at the start).
    uint32_t m_last[2][4] = {};
};

// The word sink of the packer.
class CStreamWriter
{
public:
    CStreamWriter(int wordBits, RUzuStream* stream) : m_wordBits(wordBits), m_stream(stream) {}
    void Write(unsigned int word);
    unsigned GetWordCnt() const { return m_words; }
    int GetWordBits() const { return m_wordBits; }
    RUzuStream* GetStream() const { return m_stream; }
    void AddWords(unsigned n) { m_words += n; }

private:
    int m_wordBits;
    RUzuStream* m_stream;
    unsigned m_words = 0;
};

// The plan of one stroke.
class CHistory
{
public:
    CHistory(const SMetric& metric, CProgress& progress, int strokeId, int channels);

    // Segment lengths in samples of the unwound input: [0,S), [S,B), [B,E).
    void SetSegments(int s, int b, int e)
    {
        m_S = s;
        m_B = b;
        m_E = e;
    }
    void Clear();
    void PushBlock(const CBlockInfo& block, int segment);
    // 0 when every segment passes, 1 when a block misses its density, 3 when
    // the loop must be unwound once more.
    int Expand();
    int AnalyzeSegment(int segment);
    int ExpandOne(int segment);

    int GetW() const { return m_W; }
    int GetX() const { return m_X; }
    int GetRepetitions() const { return m_repetitions; }
    void ResetRepetitions() { m_repetitions = 0; }
    int GetS() const { return m_S; }
    int GetB() const { return m_B; }
    int GetE() const { return m_E; }
    std::vector<CBlockInfo>& GetBlocks() { return m_blocks; }
    int GetSegmentFirst(int segment) const { return m_segStart[segment]; }
    int GetSegmentEnd(int segment) const { return segment < 2 ? m_segStart[segment + 1] : int(m_blocks.size()); }
    unsigned GetSegmentWords(int segment) const { return m_segWords[segment]; }
    void FinishSegments();
    double GetDensityLimit() const;
    unsigned Words(const CBlockInfo& block) const;
    int m_chunkCnt = 0;

private:
    const SMetric& m_metric;
    CProgress& m_progress;
    int m_strokeId;
    int m_channels;
    std::vector<CBlockInfo> m_blocks;
    // The statistics of one segment's blocks, handed to the sink together.
    std::vector<CProgress::SBlockStats> m_stats;
    int m_segStart[3] = {-1, -1, -1};
    unsigned m_missing[3] = {};
    unsigned m_segWords[3] = {};
    int m_S = 0;
    int m_B = 0;
    int m_E = 0;
    int m_W;
    int m_X;
    int m_repetitions = 0;
};

// Stroke threads write their states all the time: each on its own cache lines.
struct alignas(64) SStrokeIntermediate
{
    SStrokeAttributes stroke;
    SSmpAttributes source;
    SAuxStrokeInfo aux;
    RUzuStreamMemory stream;
    // Set by the stroke's thread once the stroke is coded; the state is
    // not written after it.
    std::atomic<bool> done{false};
};

class CEncode : public CSmpEncode
{
public:
    static constexpr int kInputCapacity = 16384;

    CEncode(const SCodec& codec, const SEncodeAttributes& attributes, CProgress& progress);
    ~CEncode() override;

    void EncodeBegin(const CAttributes& attributes) override;
    void EncodeStroke(const SStrokeAttributes& stroke, const CSmpStreamBridge& samples) override;
    void EncodeEnd(RUzuStream* stream) override;
    void AnnounceStroke(const SStrokeAttributes& stroke, const CSmpStreamBridge& samples) override;
    void EncodeReady(RUzuStream* stream) override;
    int GetStrokesWrittenAhead() const override;

    int GetGlobalPeak14() const;
    void WriteHdr(RUzuStream* stream, int linear, int loopEntry, int width, int order, int count) const;
    void WriteStopHdr(RUzuStream* stream, int count) const;
    // Packs residuals (masked to width bits) into words; returns the words written.
    unsigned WriteChunk(RUzuStream* stream, int width, const int* residuals, int count, int channels, bool planar) const;

    const SMetric& GetMetric() const { return m_metric; }
    // The coded blocks of a stroke, from its EncodeStroke until its section
    // is written (then empty); null for a stroke not begun.
    const RUzuStreamMemory* GetStrokeStream(int strokeId) const;
    const SAuxStrokeInfo* GetStrokeAux(int strokeId) const;

private:
    void Phase0(CHistory& history, const CSmpStream& source, const SStrokeAttributes& stroke, int channels) const;
    void Phase1(CHistory& history, const CSmpInput& input, int channels) const;
    void Phase2(CHistory& history, const CSmpInput& input, SStrokeIntermediate& state) const;
    // Writes the stroke sections not yet written, in descending id order;
    // with onlyDone, stops at the first stroke still being coded.
    void WriteStrokes(RUzuStream* stream, int32_t globalPeak, bool onlyDone);

    SCodec m_codec;
    const SMetric& m_metric;
    SEncodeAttributes m_encode;
    CProgress& m_progress;
    const CAttributes* m_attributes = nullptr;
    std::map<int, std::unique_ptr<SStrokeIntermediate>> m_strokes;
    RUzuStreamMemory m_header;
    RUzuStreamMemory m_tail;
    bool m_legacy = false;
    // The reference peaks of the announced strokes, by id.
    std::map<int, int32_t> m_announced;
    // What has been written ahead: the header stream, and how many stroke
    // sections (from the highest id down).
    bool m_headerWritten = false;
    std::atomic<size_t> m_strokesWritten{0};
    // The first stroke whose section is not written yet, in that order:
    // each writing goes on from there rather than counting its way to it.
    std::map<int, std::unique_ptr<SStrokeIntermediate>>::reverse_iterator m_nextToWrite = m_strokes.rbegin();
    // The peak of the announced strokes once taken (none until then, and
    // again none when a stroke is announced after it).
    std::optional<int32_t> m_announcedPeak;
    // Set once every stroke of the map has been announced.
    std::atomic<bool> m_allAnnounced{false};
    // The peak of all strokes the sections written so far were written with.
    int32_t m_writtenPeak = 1;
};
}  // namespace Brusk::Codec::TQ1
