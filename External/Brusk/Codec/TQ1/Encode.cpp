/*
 * Turns PCM strokes into coded blocks and assembles the sample file around them. For each stroke,
 * Phase0 fixes the segment positions, Phase1 measures chunks with CChunkBuffer and gathers them
 * into blocks, and CHistory::Expand checks density and fills segments to whole units. Only a plan
 * that passes reaches Phase2, which reads the same samples again and writes them; otherwise
 * EncodeStroke repeats with a longer loop or a lower bit depth. EncodeBegin must come first, since
 * it creates the per-stroke states that threads then fill separately. Sections leave in one fixed
 * order, either ahead through EncodeReady or all together in EncodeEnd.
 */
#include "External/Brusk/Codec/TQ1/Encode.h"

#include "External/Brusk/Codec/DecodeLegacy.h"
#include "External/Brusk/Codec/Section.h"
#include "External/Brusk/Codec/SectionCategory.h"
#include "External/Brusk/Codec/SectionCommon.h"
#include "External/Brusk/Codec/SectionMap.h"
#include "External/Brusk/Codec/SectionPreset.h"
#include "External/Brusk/Codec/TQ1/Decode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Brusk::Codec::TQ1
{
using namespace Pellix::TavloSmp;

namespace EncodeDetail
{
// Takes the OR of many Magnitude values and returns the signed width that holds them all: 5
// (binary 101) gives three bits plus the sign, so 4, enough for -8..7. The floor of 2 keeps an
// order 0 linear block from getting width 1, which CBlockHdr::IsStop reads as the stop mark.
int WidthOf(uint32_t magnitudes)
{
    int bits = 1;
    while (magnitudes)
    {
        ++bits;
        magnitudes >>= 1;
    }
    return std::max(bits, 2);
}

// The stroke section keeps the reference peak at 14 bits: the global
// normalisation divides 14-bit full scale by it, and a decoder hands the
// stroke back as 14 bits deep with this peak. Scaling it to the requested
// depth instead made every decode and encode at another depth scale the
// stored peak again.
int32_t PeakAtNominalDepth(int32_t peak, int srcBitDepth)
{
    // A 16-bit peak of 32768 has s = -2 and becomes 8192; a 12-bit peak is shifted up by 2. Both
    // shifts are capped at 31 because shifting a 32-bit value by its full width or more is
    // undefined, and the left shift runs unsigned so it cannot overflow a signed value.
    const int s = SMetric::kNomTgtBitDepth - srcBitDepth;
    if (s >= 0)
        return int32_t(uint32_t(peak) << std::min(s, 31));
    return peak >> std::min(-s, 31);
}

// The overload is picked by the type of b, so fmt must carry %f here and %d in the int version.
// Text beyond 127 characters is cut by snprintf, not written past the buffer.
std::string Format(const char* fmt, int a, double b)
{
    char line[128];
    std::snprintf(line, sizeof(line), fmt, a, b);
    return line;
}

std::string Format(const char* fmt, int a, int b)
{
    char line[128];
    std::snprintf(line, sizeof(line), fmt, a, b);
    return line;
}
}  // namespace EncodeDetail

// ---- analysis

void CChunkBuffer::Reset()
{
    // Zero history is also what the decoder's CFilter starts from, so the first differences of a
    // stroke match its predictions. Phase1 and Phase2 each begin with a reset ring and therefore
    // see the same residuals.
    std::memset(m_last, 0, sizeof(m_last));
    openWidth = 0;
    openOrder = 0;
    openLinear = false;
}

namespace EncodeDetail
{
// The differences of order 0 to 4 of the value at x, whose predecessors of
// its channel stand lanes, 2 lanes, ... before it; wrapping 32-bit
// arithmetic, as the decoder's predictor sums.
template <int lanes>
struct SDifferences
{
    uint32_t e[CChunk::kOrders];
    explicit SDifferences(const uint32_t* x)
    {
        const uint32_t a0 = x[0], a1 = x[-lanes], a2 = x[-2 * lanes], a3 = x[-3 * lanes], a4 = x[-4 * lanes];
        // Order k is the difference of order k - 1 taken once more. For 10, 13, 16 the order 1
        // value at 16 is 3 and the order 2 value is 16 - 26 + 10 = 0, so a straight ramp costs
        // almost nothing at order 2.
        e[0] = a0;
        e[1] = a0 - a1;
        e[2] = a0 - 2 * a1 + a2;
        e[3] = a0 - 3 * a1 + 3 * a2 - a3;
        e[4] = a0 - 4 * a1 + 6 * a2 - 4 * a3 + a4;
    }
};

// Leaves values from zero up as they are and flips the bits of negative ones, so -6 becomes 5 and
// needs the same signed width as 5. This lets the widths of many residuals be found by OR alone,
// without a maximum.
inline uint32_t Magnitude(uint32_t v) { return v ^ uint32_t(int32_t(v) >> 31); }

// Working memory of the stroke threads, kept by each thread from stroke to
// stroke: fresh blocks per stroke cost a page fault for every page, and the
// threads' heaps handed them back to the system and took them again each
// time. Contents do not carry over: every user writes before it reads.
enum EScratch
{
    kScratch_Analysis,
    kScratch_Residuals,
    kScratchCnt
};

// The block only grows, and its contents are lost when it does. The pointer stays good until the
// same thread asks for the same slot with a larger n; the two slots are separate so that Phase2's
// residuals survive the working memory Analyze takes meanwhile.
uint32_t* Scratch(EScratch slot, size_t n)
{
    thread_local std::unique_ptr<uint32_t[]> s_blocks[kScratchCnt];
    thread_local size_t s_sizes[kScratchCnt] = {};
    if (s_sizes[slot] < n)
    {
        // The old block goes before the new one is taken, so the two are never held together.
        s_blocks[slot].reset();
        s_blocks[slot].reset(new uint32_t[n]);
        s_sizes[slot] = n;
    }
    return s_blocks[slot].get();
}

// Chunks of whole frames: t holds each channel's last four values before
// the chunk's n values, so every value finds its predecessors in place.
template <int lanes>
void AnalyzeFrames(const uint32_t* x, int n, uint32_t magnitude[CChunk::kOrders], int order, int32_t* residuals)
{
    // Five separate accumulators collect all orders in one run over the samples; only the highest
    // set bit of each matters afterwards.
    uint32_t m0 = 0, m1 = 0, m2 = 0, m3 = 0, m4 = 0;
    for (int i = 0; i < n; ++i)
    {
        const SDifferences<lanes> d(x + i);
        m0 |= Magnitude(d.e[0]);
        m1 |= Magnitude(d.e[1]);
        m2 |= Magnitude(d.e[2]);
        m3 |= Magnitude(d.e[3]);
        m4 |= Magnitude(d.e[4]);
    }
    magnitude[0] = m0;
    magnitude[1] = m1;
    magnitude[2] = m2;
    magnitude[3] = m3;
    magnitude[4] = m4;
    // Phase1 passes no residuals and wants the widths alone; Phase2 passes a buffer and the order
    // its plan has already chosen.
    if (!residuals)
        return;
    switch (order)
    {
    // At order 0 the residual is the sample itself, so a copy is enough.
    case 0: std::memcpy(residuals, x, size_t(n) * sizeof(int32_t)); break;
    case 1: for (int i = 0; i < n; ++i) residuals[i] = int32_t(SDifferences<lanes>(x + i).e[1]); break;
    case 2: for (int i = 0; i < n; ++i) residuals[i] = int32_t(SDifferences<lanes>(x + i).e[2]); break;
    case 3: for (int i = 0; i < n; ++i) residuals[i] = int32_t(SDifferences<lanes>(x + i).e[3]); break;
    default: for (int i = 0; i < n; ++i) residuals[i] = int32_t(SDifferences<lanes>(x + i).e[4]); break;
    }
}
}  // namespace EncodeDetail

// Measures n interleaved values at every order, carries each channel's last four values on to the
// next call, and fills residuals at the given order if a buffer is passed. Calls must follow the
// sample order without gaps, because the differences at the start of a chunk reach back into the
// one before it.
void CChunkBuffer::Analyze(const int32_t* samples, int n, int channels, CChunk* chunk, int order, int32_t* residuals)
{
    const int lanes = channels == 2 ? 2 : 1;
    uint32_t magnitude[CChunk::kOrders] = {};
    // Every chunk starts again with channel 0, so each channel's history is
    // its own; a chunk of whole frames runs over the values in place.
    uint32_t* x = EncodeDetail::Scratch(EncodeDetail::kScratch_Analysis, size_t(std::max(n, 0) + 4 * lanes)) + 4 * lanes;
    // m_last[c][0] is the newest value and lands nearest to the chunk. With two lanes, channel 0
    // fills x[-2], x[-4], x[-6], x[-8] and channel 1 fills x[-1], x[-3], x[-5], x[-7].
    for (int c = 0; c < lanes; ++c)
        for (int k = 0; k < 4; ++k)
            x[c - (k + 1) * lanes] = m_last[c][k];
    if (n > 0)
        std::memcpy(x, samples, size_t(n) * sizeof(int32_t));
    if (n % lanes == 0)
    {
        if (lanes == 2)
            EncodeDetail::AnalyzeFrames<2>(x, n, magnitude, order, residuals);
        else
            EncodeDetail::AnalyzeFrames<1>(x, n, magnitude, order, residuals);
        // A chunk shorter than four frames reaches back into the history laid before x: with n = 2
        // and two lanes, k = 1 reads x[-2] and x[-1], the previous newest values. An empty chunk
        // leaves the history as it was.
        for (int c = 0; c < lanes && n > 0; ++c)
            for (int k = 0; k < 4; ++k)
                m_last[c][k] = x[n - lanes + c - k * lanes];
    }
    else
    {
        // A part frame at the end: each channel runs over its own values.
        for (int c = 0; c < lanes; ++c)
        {
            // The window runs from oldest to newest. The leading 0 is only a filler that the first
            // shift drops; after it h[4] is the current value and h[3] to h[0] are its four
            // predecessors.
            uint32_t h[5] = {0, m_last[c][3], m_last[c][2], m_last[c][1], m_last[c][0]};
            for (int i = c; i < n; i += lanes)
            {
                h[0] = h[1];
                h[1] = h[2];
                h[2] = h[3];
                h[3] = h[4];
                h[4] = uint32_t(samples[i]);
                const EncodeDetail::SDifferences<1> d(h + 4);
                for (int k = 0; k < CChunk::kOrders; ++k)
                    magnitude[k] |= EncodeDetail::Magnitude(d.e[k]);
                if (residuals)
                    residuals[i] = int32_t(d.e[order]);
            }
            // Turns the window back into newest-first order. A channel that got no value in this
            // chunk keeps its old history, since its window never moved.
            for (int k = 0; k < 4; ++k)
                m_last[c][k] = h[4 - k];
        }
    }
    chunk->count = n;
    // The strict comparison below keeps the lowest order on a tie: widths 7, 5, 5, 6, 8 choose
    // order 1. If no order comes below the starting width, order 0 stays together with that
    // starting width.
    chunk->bestWidth = SMetric::kMaxSrcBitDepth;
    chunk->bestOrder = 0;
    for (int k = 0; k < CChunk::kOrders; ++k)
    {
        chunk->width[k] = EncodeDetail::WidthOf(magnitude[k]);
        if (chunk->width[k] < chunk->bestWidth)
        {
            chunk->bestWidth = chunk->width[k];
            chunk->bestOrder = k;
        }
    }
}

// Word sizes of 25 to 32 bits take four bytes, 17 to 24 take three, and the rest take two. The
// count kept is in words, not bytes, as the plan counts them.
void CStreamWriter::Write(unsigned int word)
{
    if (m_wordBits > 24)
        m_stream->PutU32(word);
    else if (m_wordBits > 16)
        m_stream->PutU24(word & 0xFFFFFF);
    else
        m_stream->PutU16(word & 0xFFFF);
    ++m_words;
}

// ---- plan

CHistory::CHistory(const SMetric& metric, CProgress& progress, int strokeId, int channels)
    : m_metric(metric), m_progress(progress), m_strokeId(strokeId), m_channels(channels), m_W(channels * metric.chunkMin),
      m_X(channels * (metric.chunkMax - metric.chunkMin))
{
}

// -1 marks a segment that has no block yet. The repetition count is left alone on purpose: Phase1
// calls this on every try, and the count must survive to make the next loop longer.
void CHistory::Clear()
{
    m_blocks.clear();
    std::fill(std::begin(m_segStart), std::end(m_segStart), -1);
    std::fill(std::begin(m_missing), std::end(m_missing), 0u);
    std::fill(std::begin(m_segWords), std::end(m_segWords), 0u);
    m_chunkCnt = 0;
}

void CHistory::PushBlock(const CBlockInfo& block, int segment)
{
    // Segments skipped because they are empty get the same start as this one. If the first loop
    // block is pushed at index 5 and no second segment came before it, segments 1 and 2 both start
    // at 5.
    for (int s = 0; s <= segment; ++s)
        if (m_segStart[s] < 0)
            m_segStart[s] = int(m_blocks.size());
    m_blocks.push_back(block);
}

// Gives trailing segments without blocks, such as the loop of a one-shot stroke, a start at the
// end of the list, so that no start stays at -1.
void CHistory::FinishSegments()
{
    for (int s = 0; s < 3; ++s)
        if (m_segStart[s] < 0)
            m_segStart[s] = int(m_blocks.size());
}

double CHistory::GetDensityLimit() const { return m_metric.minDensity[m_channels == 2 ? 1 : 0]; }

unsigned CHistory::Words(const CBlockInfo& block) const
{
    return GetBlockWords(m_metric, block.linear != 0, unsigned(block.count), unsigned(block.width), unsigned(block.channels));
}

// Totals the words of one segment and returns 1 if a block is too costly or too wide for the
// current depth, 2 if the segment does not end on a whole unit of segmentWords, and 0 otherwise.
// An empty segment gives 0.
int CHistory::AnalyzeSegment(int segment)
{
    const double limit = GetDensityLimit();
    int result = 0;
    uint64_t length = 0;
    uint64_t samples = 0;
    uint64_t residualWords = 0;
    const int first = GetSegmentFirst(segment);
    const int end = GetSegmentEnd(segment);
    m_stats.clear();
    for (int i = first; i < end; ++i)
    {
        const CBlockInfo& block = m_blocks[size_t(i)];
        const unsigned words = Words(block);
        // Samples per word, with one word added for the header: 56 samples in 27 residual words
        // give 56 / 28 = 2.0.
        const double density = double(block.count) / double(words + 1);
        m_stats.push_back({density, block.order, block.width});
        // The loop goes on after a failure so that the totals and the block statistics still cover
        // the whole segment.
        if (limit > density || block.needWidth > SMetric::kNomTgtBitDepth)
            result = 1;
        length += words + 1;
        residualWords += words;
        samples += unsigned(block.count);
    }
    m_progress.AddBlockStats(m_stats.data(), m_stats.size());
    const unsigned segmentWords = unsigned(m_metric.segmentWords);
    m_segWords[segment] = unsigned(length);
    // If segmentWords were 512, a length of 1000 would leave 488 and so miss 24 words. The outer
    // remainder turns a full 512 into 0 when the length already fits.
    m_missing[segment] = unsigned((segmentWords - length % segmentWords) % segmentWords);

    const double wordBytes = m_metric.wordBits / 8.0;
    // Both ratios compare coded bytes with two bytes per sample; the second also counts
    // m_metric.align bytes for every block. An empty segment has no samples to divide by and
    // reports 0.
    const double optimal = samples ? residualWords * wordBytes / (2.0 * double(samples)) : 0.0;
    const double withHeaders = samples ? (residualWords * wordBytes + double(end - first) * m_metric.align) / (2.0 * double(samples)) : 0.0;
    m_progress.Log(EncodeDetail::Format("[%d] Segment %d ==========================================\n", m_strokeId, segment));
    m_progress.Log(EncodeDetail::Format("[%d] CodedRatio (Optimal) %f\n", m_strokeId, optimal));
    m_progress.Log(EncodeDetail::Format("[%d] CodedRatio (True) %f\n", m_strokeId, withHeaders));
    m_progress.Log(EncodeDetail::Format("[%d] Expand Analyze -> %d\n", m_strokeId, int(m_missing[segment])));
    if (result)
        return 1;
    return m_missing[segment] ? 2 : 0;
}

// Uses up the missing words without changing a sample: first by cutting blocks in two, which adds
// a header and perhaps some rounding, then by writing residuals wider than they need. Returns 3 if
// words are still missing, else 0.
int CHistory::ExpandOne(int segment)
{
    const double limit = GetDensityLimit();
    unsigned missing = m_missing[segment];
    auto density = [&](const CBlockInfo& b) { return double(b.count) / double(Words(b) + 1); };

    for (int pass = 0; pass < 10 && missing > 0; ++pass)
    {
        bool changed = false;
        for (int i = GetSegmentFirst(segment); i < GetSegmentEnd(segment) && missing > 0; ++i)
        {
            CBlockInfo& block = m_blocks[size_t(i)];
            if (block.linear || block.count <= m_W)
                continue;
            CBlockInfo front = block;
            CBlockInfo back = block;
            // The cut falls on a multiple of W, and the back half keeps any odd remainder: a count
            // of 5W + 3 becomes 2W in front and 3W + 3 behind, whose first chunk is 2 further on.
            front.count = m_W * ((block.count / m_W) / 2);
            back.count = block.count - front.count;
            back.firstChunk = block.firstChunk + front.count / m_W;
            if (front.count <= 0 || back.count <= 0)
                continue;
            const unsigned before = Words(block) + 1;
            const unsigned after = Words(front) + Words(back) + 2;
            // A cut must add words, but no more than are missing, because nothing here can take
            // words away again. Testing after <= before first also keeps the unsigned subtraction
            // from wrapping.
            if (after <= before || after - before > missing)
                continue;
            // Each half must stay above the density limit on its own, or the filling would bring
            // about the failure that AnalyzeSegment tests for.
            if (!(density(front) > limit) || !(density(back) > limit))
                continue;
            missing -= after - before;
            // The back half is stored before the insert because inserting may move the vector's
            // storage and end the reference. Later segments then start one block further on, and
            // the extra step of i passes over the back half until the next pass.
            block = back;
            m_blocks.insert(m_blocks.begin() + i, front);
            for (int s = segment + 1; s < 3; ++s)
                ++m_segStart[s];
            ++i;
            changed = true;
        }
        if (!changed)
            break;
    }
    for (int i = GetSegmentFirst(segment); i < GetSegmentEnd(segment) && missing > 0; ++i)
    {
        CBlockInfo& block = m_blocks[size_t(i)];
        if (block.linear)
            continue;
        // A wider field still holds the same residuals, only with more sign bits, and 16 is the
        // most the header can state. For 56 residuals in 32-bit words, going from width 4 to 5
        // raises 224 bits to 280, so 7 words become 9 and the cost is 2.
        while (block.width < 16 && missing > 0)
        {
            CBlockInfo wider = block;
            ++wider.width;
            const unsigned cost = Words(wider) - Words(block);
            if (cost == 0 || cost > missing || !(density(wider) > limit))
                break;
            block = wider;
            missing -= cost;
        }
    }
    m_missing[segment] = missing;
    // Cuts and wider fields have changed the lengths, so the total is taken afresh; EncodeStroke
    // derives the stored segment positions from it.
    uint64_t length = 0;
    for (int i = GetSegmentFirst(segment); i < GetSegmentEnd(segment); ++i)
        length += Words(m_blocks[size_t(i)]) + 1;
    m_segWords[segment] = unsigned(length);
    return missing ? 3 : 0;
}

// Returns 0 when the plan can be written, 1 when only a lower bit depth can help, and 3 when a
// segment could not be filled. On 3 the repetition count has gone up, so the next Phase1 plans the
// loop one more time round. A segment whose expandSegment entry is off may end on a part unit.
int CHistory::Expand()
{
    for (int segment = 0; segment < 3; ++segment)
    {
        const int result = AnalyzeSegment(segment);
        if (result == 1)
            return 1;
        if (result == 2 && m_metric.expandSegment[segment] && ExpandOne(segment) != 0)
        {
            ++m_repetitions;
            return 3;
        }
    }
    return 0;
}

// ---- encoder

CEncode::CEncode(const SCodec& codec, const SEncodeAttributes& attributes, CProgress& progress)
    : m_codec(codec), m_metric(GetEncodeMetric(codec)), m_encode(attributes), m_progress(progress)
{
    // These settings go through static functions of CSmpInput rather than into this encoder, so
    // they are not private to it.
    CSmpInput::S_SetReqTgtBitDepth(attributes.tgtBitDepth);
    CSmpInput::S_SetNormalizeMode(attributes.normalizeMode);
    if (codec.format == kFormat_1 || codec.format == kFormat_2)
    {
        CDecodeLegacy::S_Create(codec);
        m_legacy = true;
    }
}

CEncode::~CEncode()
{
    m_strokes.clear();
    if (m_legacy)
        CDecodeLegacy::S_Dispose();
}

void CEncode::EncodeBegin(const CAttributes& attributes)
{
    // Only the address is kept, so the attributes must outlive the encoding up to EncodeEnd.
    m_attributes = &attributes;
    m_progress.Reset();
    m_strokes.clear();
    // Stands before the strokes as they are added.
    m_nextToWrite = m_strokes.rbegin();
    m_announced.clear();
    m_announcedPeak.reset();
    m_headerWritten = false;
    m_strokesWritten = 0;
    m_allAnnounced = false;
    // One state per stroke id: a map listing an id twice would have two
    // stroke threads write the same state.
    for (const auto& stroke : attributes.GetMap().GetStrokeList())
        if (!m_strokes.emplace(stroke.GetId(), std::make_unique<SStrokeIntermediate>()).second)
            throw kException_InvalidMap;

    auto step = [&](const char* line, RUzuStream& stream, const CSectionGBase& section) {
        m_progress.Log(line);
        const uint64_t before = stream.Tell();
        section.Write(m_codec, m_metric, &stream);
        m_progress.AddProducedBytes(int(stream.Tell() - before));
    };
    // Two streams are built here: m_header is put in front of the strokes and m_tail after them.
    // The category section is left out for kFormat_1, and the program section is written for that
    // format alone.
    step("Build TSMP Section\n", m_header, CSectionTSMP(attributes));
    step("Build Common Section\n", m_header, CSectionCommon(attributes));
    if (m_codec.format != kFormat_1 && attributes.HasCategory())
        step("Build Category Section\n", m_header, CSectionCategory(attributes));
    step("Build Map Section\n", m_header, CSectionMap(attributes));
    if (attributes.HasPreset())
        step("Build Preset Section\n", m_tail, CSectionPreset(attributes));
    if (m_codec.format == kFormat_1 && attributes.HasProgram())
        step("Build Program Section\n", m_tail, CSectionProgram(attributes));
}

namespace EncodeDetail
{
// The largest magnitude of the peaks; a file of silence counts as peak 1.
template <typename Range, typename Peak>
int LargestPeak(const Range& range, Peak peak)
{
    int largest = 0;
    for (const auto& entry : range)
        largest = std::max(largest, std::abs(peak(entry)));
    return largest == 0 ? 1 : largest;
}
}  // namespace EncodeDetail

// Only meaningful once every stroke has been encoded, because refPeak is filled in by
// EncodeStroke.
int CEncode::GetGlobalPeak14() const
{
    return EncodeDetail::LargestPeak(m_strokes, [](const auto& entry) { return entry.second->aux.refPeak; });
}

void CEncode::WriteHdr(RUzuStream* stream, int linear, int loopEntry, int width, int order, int count) const
{
    CBlockHdr hdr;
    hdr.linearMode = linear != 0;
    hdr.loopEntry = loopEntry != 0;
    hdr.bitWidth = width;
    hdr.filterOrder = order;
    hdr.sampleCnt = count;
    if (CBlockHdr::GetSize(m_metric) == 4)
        stream->PutU32(hdr.ToWord());
    else
        stream->PutU24(hdr.ToWord());
}

// Linear mode, width 1 and order 0 together are the pattern that CBlockHdr::IsStop recognises.
void CEncode::WriteStopHdr(RUzuStream* stream, int count) const { WriteHdr(stream, 1, 0, 1, 0, count); }

// Packs the low width bits of each residual, most significant bit first, and returns the number of
// words written. That number must agree with CHistory::Words, on which the stream size and the
// segment positions are based.
unsigned CEncode::WriteChunk(RUzuStream* stream, int width, const int* residuals, int count, int channels, bool planar) const
{
    const unsigned wordBits = unsigned(m_metric.wordBits);
    // Shifting by 32 would be undefined, so full width gets its mask directly.
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1);
    CStreamWriter writer(int(wordBits), stream);
    if (!planar || channels < 2)
    {
        // One continuous most-significant-bit-first bit string; words are
        // big-endian, so whole words are whole bytes of that string.
        const unsigned wordBytes = wordBits / 8;
        // Rounds up to whole words: 30 residuals of width 5 are 150 bits and take five 32-bit
        // words.
        const unsigned words = unsigned((uint64_t(count) * unsigned(width) + wordBits - 1) / wordBits);
        // A small run of bytes at a time: a stroke thread's stack stays small
        // while it waits to be ended.
        uint8_t out[1024];
        size_t n = 0;
        size_t written = 0;
        auto put = [&](uint8_t byte) {
            out[n++] = byte;
            if (n == sizeof out)
            {
                stream->PutBytes(out, n);
                written += n;
                n = 0;
            }
        };
        // Fewer than 8 bits remain between residuals, so the 64-bit accumulator has ample room,
        // and older bits above them fall away in the byte cast. With width 5, the residuals 3 and
        // -1 give 00011 11111: the byte 0x1F leaves, and the two remaining bits would end as 0xC0.
        uint64_t acc = 0;
        unsigned bits = 0;
        for (int i = 0; i < count; ++i)
        {
            acc = (acc << width) | (uint32_t(residuals[i]) & mask);
            bits += unsigned(width);
            while (bits >= 8)
            {
                bits -= 8;
                put(uint8_t(acc >> bits));
            }
        }
        if (bits > 0)
            put(uint8_t(acc << (8 - bits)));
        // Fills the last word with zero bytes, since the next header must start on a word's end.
        while (written + n < size_t(words) * wordBytes)
            put(0);
        stream->PutBytes(out, n);
        // These bytes went to the stream directly, so the writer has to be told of the words it
        // did not write itself.
        writer.AddWords(words);
        return writer.GetWordCnt();
    }
    // Channel by channel: each channel fills its own words; a full word
    // leaves at once, the partial words follow in channel order.
    std::vector<uint64_t> acc(size_t(channels), 0);
    std::vector<unsigned> bits(size_t(channels), 0);
    const int rounds = (count + channels - 1) / channels;
    for (int e = 0; e < rounds; ++e)
        for (int c = 0; c < channels; ++c)
        {
            const int i = c + channels * e;
            if (i >= count)
                continue;
            acc[size_t(c)] = (acc[size_t(c)] << width) | (uint32_t(residuals[i]) & mask);
            bits[size_t(c)] += unsigned(width);
            // With width 12 and 32-bit words, each channel reaches 36 bits in the third round; its
            // word is written and 4 bits stay for the next one. Channels fill up in the same
            // round, so full words alternate between them.
            if (bits[size_t(c)] >= wordBits)
            {
                bits[size_t(c)] -= wordBits;
                writer.Write(unsigned(acc[size_t(c)] >> bits[size_t(c)]) & (wordBits >= 32 ? 0xFFFFFFFFu : ((1u << wordBits) - 1)));
            }
        }
    // The leftover bits move to the top of their word, with zeros below.
    for (int c = 0; c < channels; ++c)
        if (bits[size_t(c)] > 0)
            writer.Write(unsigned(acc[size_t(c)] << (wordBits - bits[size_t(c)])) & (wordBits >= 32 ? 0xFFFFFFFFu : ((1u << wordBits) - 1)));
    return writer.GetWordCnt();
}

// Sets where the loop and the segments lie, in values over all channels: the first segment ends at
// S, the second at B and the loop at E. A segment that is not empty must reach K, or Phase1 could
// not divide it into chunks of W to W + X values.
void CEncode::Phase0(CHistory& history, const CSmpStream& source, const SStrokeAttributes& stroke, int channels) const
{
    m_progress.OnProgress(0);
    history.ResetRepetitions();
    const int64_t W = history.GetW();
    // If chunkMin were 16 and chunkMax 20, mono would give W = 16, X = 4 and K = 64. Any length
    // from 64 up then has at least four chunks, whose 16 spare values cover the largest remainder,
    // 15.
    const int64_t K = (m_metric.chunkMin / (m_metric.chunkMax - m_metric.chunkMin)) * W;
    // Blocks start every channel afresh, so segments hold whole frames: a
    // position inside a frame is taken back to the frame's start.
    auto frame = [channels](int64_t position) { return position - position % channels; };
    const int64_t secondStart = frame(source.GetSecondStart());
    const int64_t loopBegin = frame(source.GetLoopBegin());
    const int64_t end = frame(source.GetEnd());
    // Positions that run backwards cannot be cut into segments.
    if (secondStart < 0 || end < secondStart || (stroke.loop && (loopBegin < secondStart || end < loopBegin)))
        throw kException_InvalidLoop;

    int64_t S = secondStart;
    int64_t B = 0;
    int64_t E = 0;
    if (stroke.loop)
    {
        B = S + (loopBegin - secondStart);
        E = B + (end - loopBegin);
    }
    else
        B = E = S + (end - secondStart);
    // Both ends move by the same five frames, so the loop keeps its length.
    if (B != E)
    {
        B += 5 * channels;
        E += 5 * channels;
    }
    // A first segment that is too short may grow only if the second one is empty; otherwise the
    // stroke is refused. B and E move along, so the later lengths stay the same.
    if (S != 0)
    {
        if (B != S && S < K)
            throw kException_InvalidLoop;
        if (S < K)
        {
            const int64_t d = K - S;
            S = K;
            B += d;
            E += d;
        }
    }
    // Starts the loop later instead of changing its length: with K = 64, S = 0, B = 20 and E =
    // 120, d is 44 and the loop runs from 64 to 164. In a one-shot stroke B equals E, so its end
    // moves out with it.
    if (B - S > 0 && B - S < K)
    {
        const int64_t d = K - (B - S);
        B += d;
        E += d;
    }
    const int64_t loopLength = end - loopBegin;
    // A short loop is unrolled by whole rounds so that it still closes on itself. With K = 64 and
    // a loop of 20, (44 + 19) / 20 = 3 rounds are added and the segment becomes 80 long.
    if (E - B > 0 && E - B < K && loopLength > 0)
        E += ((K - (E - B) + loopLength - 1) / loopLength) * loopLength;
    // The positions are handed over as int, and this bound leaves headroom below its limit for the
    // lengths built from them.
    if (E > int64_t(INT32_MAX) / 32)
        throw kException_InvalidLoop;
    history.SetSegments(int(S), int(B), int(E));
}

namespace EncodeDetail
{
// Decides the block of one analysed chunk and adds the chunk to it.
void Decide(CHistory& history, CChunkBuffer& ring, const CChunk& chunk, bool segmentStart, int segment, const SMetric& metric,
            const SEncodeAttributes& encode, int channels)
{
    const int W = history.GetW();
    const bool longChunk = chunk.count > W;
    std::vector<CBlockInfo>& blocks = history.GetBlocks();
    // With no open block at a segment's start, a block never spans two segments, and each segment
    // begins at a header.
    CBlockInfo* open = blocks.empty() || segmentStart ? nullptr : &blocks.back();

    bool linear = false;
    int order = chunk.bestOrder;
    int width = chunk.bestWidth;
    bool fresh = true;
    if (encode.orderZeroOnly)
    {
        order = 0;
        width = chunk.width[0];
        linear = longChunk;
        // Even with order 0 alone, a chunk joins the open block only if that block is not linear,
        // has the same width and has room left.
        fresh = segmentStart || linear || !open || ring.openLinear || open->count + W > metric.maxBlockSamples || ring.openOrder != 0 ||
                ring.openWidth != width;
    }
    else if (segmentStart || longChunk)
    {
        // An order 0 block holds the samples themselves, so its residuals do not depend on what
        // came before the segment. A long chunk is also kept as a linear block of its own.
        linear = true;
        order = 0;
        // A chunk joins when it fits the open block's order and width and no order would make it
        // narrower. With the open block at order 2 and width 5, a chunk needing 5 there and 5 at
        // best joins; one that could do with 4 at another order starts a new block.
        width = chunk.width[0];
    }
    else if (open && !ring.openLinear && open->count + W <= metric.maxBlockSamples && chunk.width[ring.openOrder] <= ring.openWidth &&
             !(chunk.bestWidth < ring.openWidth))
    {
        fresh = false;
        order = ring.openOrder;
        width = ring.openWidth;
    }

    if (fresh)
    {
        CBlockInfo block;
        block.wordBits = metric.wordBits;
        block.firstChunk = history.m_chunkCnt;
        block.linear = linear;
        block.loopEntry = segmentStart && segment == 2;
        block.order = order;
        // With fixedWidth16 only the written width changes. openWidth and needWidth keep the
        // measured one, so chunks are grouped as usual and AnalyzeSegment still sees samples that
        // are too wide for the depth.
        block.width = encode.fixedWidth16 ? 16 : width;
        block.count = 0;
        block.channels = channels;
        block.planar = metric.planar;
        block.needWidth = chunk.width[order];
        history.PushBlock(block, segment);
        ring.openLinear = linear;
        ring.openOrder = order;
        ring.openWidth = width;
    }
    // Fetched anew, because PushBlock may have moved the storage that open pointed into.
    CBlockInfo& block = blocks.back();
    block.count += chunk.count;
    block.needWidth = std::max(block.needWidth, chunk.width[order]);
    ++history.m_chunkCnt;
}
}  // namespace EncodeDetail

// Plans blocks without writing any. The input must stand at the stroke's start; one ring runs
// through all three segments, so its history carries over just as it will in Phase2.
void CEncode::Phase1(CHistory& history, const CSmpInput& input, int channels) const
{
    history.Clear();
    CChunkBuffer ring;
    ring.Reset();
    const int64_t W = history.GetW();
    const int64_t X = history.GetX();
    // Only the loop is multiplied by the repetitions. The product is taken in 64 bits, as it may
    // exceed an int.
    const int64_t lengths[3] = {history.GetS(), int64_t(history.GetB()) - history.GetS(),
                                (int64_t(history.GetE()) - history.GetB()) * (history.GetRepetitions() + 1)};
    const int64_t total = lengths[0] + lengths[1] + lengths[2];
    int64_t planned = 0;
    int reported = 0;
    CChunk chunk;
    for (int segment = 0; segment < 3; ++segment)
    {
        const int64_t length = lengths[segment];
        if (length <= 0)
            continue;
        int64_t chunks = length / W;
        int64_t rest = length % W;
        if (chunks == 0)
        {
            chunks = 1;  // shorter than one chunk: taken whole
            rest = 0;
        }
        for (int64_t j = 0; j < chunks; ++j)
        {
            // The remainder is spread over the first chunks, at most X each. With W = 16 and X =
            // 4, a segment of 79 is four chunks with 15 left over, giving sizes 20, 20, 20 and 19.
            int64_t size = j == 0 && length < W ? length : W;
            const int64_t extra = std::min(X, rest);
            rest -= extra;
            size += extra;
            if (j == chunks - 1)
            {
                size += rest;  // never left over when the segment is at least K long
                rest = 0;
            }
            ring.Analyze(input.Get(int(size)), int(size), channels, &chunk);
            EncodeDetail::Decide(history, ring, chunk, j == 0, segment, m_metric, m_encode, channels);
            planned += size;
            // Planning accounts for the first half of the progress and Phase2 for the second; a
            // value is reported only when it changes.
            const int percent = total ? int(planned * 50 / total) : 50;
            if (percent != reported)
            {
                reported = percent;
                m_progress.OnProgress(percent);
            }
            if (m_progress.IsQuit())
            {
                // Even a plan that is broken off leaves every segment with a start; EncodeStroke
                // then throws kException_Cancelled.
                history.FinishSegments();
                return;
            }
        }
    }
    history.FinishSegments();
    m_progress.OnProgress(50);
}

// Writes the finished plan: it reads the samples again from the same start, block by block, takes
// the residuals at each block's order and ends with a stop header. Cuts and wider fields made by
// ExpandOne need no special care here, since every block carries its own count, order and width.
void CEncode::Phase2(CHistory& history, const CSmpInput& input, SStrokeIntermediate& state) const
{
    m_progress.OnProgress(50);
    CChunkBuffer ring;
    ring.Reset();
    int32_t* residuals = reinterpret_cast<int32_t*>(EncodeDetail::Scratch(EncodeDetail::kScratch_Residuals, kInputCapacity));
    RUzuStream* stream = &state.stream;
    const int channels = std::max(1, state.source.channelCnt);
    const std::vector<CBlockInfo>& blocks = history.GetBlocks();
    // The plan tells the coded size, so the stroke's stream takes it once.
    const unsigned hdrBytes = CBlockHdr::GetSize(m_metric);
    // Starts from what the stream already holds plus the stop header; the loop adds a header and
    // the residual words of each block.
    uint64_t bytes = state.stream.Tell() + hdrBytes;
    for (const CBlockInfo& block : blocks)
        bytes += hdrBytes + uint64_t(history.Words(block)) * unsigned(m_metric.wordBits / 8);
    state.stream.Reserve(bytes);
    CChunk chunk;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const CBlockInfo& block = blocks[i];
        ring.Analyze(input.Get(block.count), block.count, channels, &chunk, block.order, residuals);
        // Checked before the header is written, on the width measured over the whole block at its
        // own order.
        if (chunk.width[block.order] > SMetric::kNomTgtBitDepth)
            throw kException_DensityNotReachable;
        WriteHdr(stream, block.linear, block.loopEntry, block.width, block.order, block.count);
        WriteChunk(stream, block.width, residuals, block.count, channels, IsPlanarBlock(m_metric, block.linear != 0, unsigned(channels)));
        m_progress.OnProgress(50 + double(i + 1) * 50 / double(blocks.size()));
        if (m_progress.IsQuit())
            return;
    }
    WriteStopHdr(stream, history.GetW());
    m_progress.AddConsumedBytes(int(int64_t(std::min(16, state.source.srcBitDepth)) * state.source.loopEnd / 8));
    m_progress.OnProgress(100);
}

// Encodes one stroke into its own state, trying plans until one passes. Calls for different
// strokes may run side by side because the map itself is not changed here; the id must be among
// those EncodeBegin listed.
void CEncode::EncodeStroke(const SStrokeAttributes& stroke, const CSmpStreamBridge& samples)
{
    const auto found = m_strokes.find(stroke.id);
    if (found == m_strokes.end())
        throw kException_UnknownStroke;
    SStrokeIntermediate& state = *found->second;
    if (m_attributes && m_attributes->GetCommon().IsTranscoded())
        CSmpInput::S_SetNormalizeMode(kNormalizeEncode_ReduceByBitDepth);

    const CSmpInput input(samples, kInputCapacity);
    state.stroke = stroke;
    state.source = samples.GetAttributes();
    state.aux = SAuxStrokeInfo();
    state.aux.refPeak = EncodeDetail::PeakAtNominalDepth(samples.GetSrcPeak_Ref(), samples.GetSrcBitDepth());
    const int channels = state.source.channelCnt;
    // Two channel filters is what the block format carries.
    if (channels < 1 || channels > 2)
        throw kException_UnknownStroke;

    CHistory history(m_metric, m_progress, stroke.id, channels);
    int depth = m_encode.tgtBitDepth;
    input.SetTgtBitDepth(depth);
    // Every planning round and the final writing return to this position, so all of them work on
    // the same samples.
    const int start = input.Tell();
    bool newPlan = true;
    int rounds = 0;
    for (;;)
    {
        if (m_progress.IsQuit())
            throw kException_Cancelled;
        if (newPlan)
        {
            Phase0(history, samples, stroke, channels);
            rounds = 0;
            newPlan = false;
        }
        input.Seek(start);
        Phase1(history, input, channels);
        if (m_progress.IsQuit())
            throw kException_Cancelled;
        const int result = history.Expand();
        if (result == 0)
        {
            input.Seek(start);
            Phase2(history, input, state);
            // The stored positions count words, headers included, not samples. A one-shot stroke
            // gets loopBegin equal to loopEnd: with segments of 0, 1024 and 0 words, both are
            // 1024.
            const bool looped = history.GetB() != history.GetE();
            const unsigned w0 = history.GetSegmentWords(0);
            const unsigned w1 = history.GetSegmentWords(1);
            const unsigned w2 = history.GetSegmentWords(2);
            state.aux.start = 0;
            state.aux.secondStart = w0;
            state.aux.loopBegin = looped ? w0 + w1 : w0 + w1 + w2;
            state.aux.loopEnd = w0 + w1 + w2;
            // Strokes run at the same time on one sink: each adds its own bytes.
            m_progress.AddProducedBytes(int(state.stream.GetSize()));
            break;
        }
        // One bit less makes the residuals smaller. The new depth starts with a fresh plan, which
        // also clears the repetitions; at the lowest depth the exception tells whether density or
        // filling was the obstacle.
        if (result == 1 || rounds >= 50)
        {
            if (depth <= SMetric::kMinTgtBitDepth)
                throw rounds < 50 ? kException_DensityNotReachable : kException_ExpandFailed;
            --depth;
            input.SetTgtBitDepth(depth);
            newPlan = true;
            continue;
        }
        // Keeps the depth and tries again with the repetition that Expand added. The count rises
        // by 2, so 25 such retries are made before the depth drops.
        rounds += 2;
    }
    // Read only now, when the depth is settled.
    state.aux.encodeShift = input.GetEncodeShift();
    // Pairs with the acquire load in WriteStrokes: a thread that sees done also sees the finished
    // stroke, aux and stream.
    state.done.store(true, std::memory_order_release);
}

void CEncode::AnnounceStroke(const SStrokeAttributes& stroke, const CSmpStreamBridge& samples)
{
    // Ids outside the map are ignored, so equal sizes below mean that every stroke has been
    // announced. Announcing an id again replaces its peak, which is why the cached maximum is
    // dropped.
    if (m_strokes.count(stroke.id))
    {
        m_announced[stroke.id] = EncodeDetail::PeakAtNominalDepth(samples.GetSrcPeak_Ref(), samples.GetSrcBitDepth());
        m_announcedPeak.reset();
    }
    m_allAnnounced = !m_strokes.empty() && m_announced.size() == m_strokes.size();
}

// Returns -1 until all strokes are announced, because EncodeReady writes nothing before then.
int CEncode::GetStrokesWrittenAhead() const
{
    return m_allAnnounced ? int(m_strokesWritten.load()) : -1;
}

// Writes stroke sections from m_nextToWrite on, walking the map from its last entry to its first,
// and leaves the iterator where it stopped so the next call goes on there. The peak and the
// normalise flag are handed to the sections through statics, which must be set before the first
// Write; the flag is put back to true afterwards.
void CEncode::WriteStrokes(RUzuStream* stream, int32_t globalPeak, bool onlyDone)
{
    SAuxStrokeInfo::s_globalPeak14 = globalPeak;
    m_writtenPeak = globalPeak;
    const bool transcoded = m_attributes && m_attributes->GetCommon().IsTranscoded();
    SAuxStrokeInfo::s_isGlobalNormalize = !transcoded;
    for (; m_nextToWrite != m_strokes.rend(); ++m_nextToWrite)
    {
        SStrokeIntermediate& state = *m_nextToWrite->second;
        // Stops at the first unfinished stroke even if later ones are done, since the order in the
        // file is fixed.
        if (onlyDone && !state.done.load(std::memory_order_acquire))
            break;
        m_progress.Log("Build Stroke Section\n");
        CSectionStroke(state.stroke, state.source, state.aux, state.stream).Write(m_codec, m_metric, stream);
        // Its coded blocks are in the file: their memory goes back at once,
        // for the strokes still to be coded, rather than with the file's end.
        state.stream.Assign(CMemoryBlock(), 0);
        ++m_strokesWritten;
    }
    SAuxStrokeInfo::s_isGlobalNormalize = true;
}

// Writes the strokes that are finished so far, and may be called repeatedly while others are still
// being coded. It relies on announced peaks, as the measured ones are not complete yet.
void CEncode::EncodeReady(RUzuStream* stream)
{
    // Every stroke section depends on the peak of all strokes.
    if (m_announced.size() != m_strokes.size() || m_strokes.empty())
        return;
    // The maximum is kept between calls until another announcement clears it.
    if (!m_announcedPeak)
        m_announcedPeak = EncodeDetail::LargestPeak(m_announced, [](const auto& entry) { return entry.second; });
    const int peak = *m_announcedPeak;
    if (!m_headerWritten)
    {
        stream->PutStream(m_header);
        m_headerWritten = true;
    }
    WriteStrokes(stream, peak, true);
}

// Completes the file: the header if it is not out yet, the remaining strokes, the tail, and the
// meta section for kFormat_3 and kFormat_4. Every stroke must have been encoded by now, because
// done is no longer checked.
void CEncode::EncodeEnd(RUzuStream* stream)
{
    if (!m_headerWritten)
    {
        if (auto* memory = dynamic_cast<RUzuStreamMemory*>(stream))
        {
            // About the whole file at once rather than doubling stroke by stroke.
            uint64_t bytes = memory->Tell() + m_header.GetSize() + m_tail.GetSize() + 4096;
            for (const auto& entry : m_strokes)
                bytes += entry.second->stream.GetSize() + 256;
            memory->Reserve(bytes);
        }
        stream->PutStream(m_header);
        m_headerWritten = true;
    }
    // Sections written ahead took the announced peaks; strokes coded from
    // other samples than announced would leave them wrong.
    const int32_t peak = GetGlobalPeak14();
    // A file without sections written ahead has nothing to contradict, so the comparison applies
    // only once one is out.
    if (m_strokesWritten > 0 && peak != m_writtenPeak)
        throw kException_UnknownStroke;
    WriteStrokes(stream, peak, false);
    stream->PutStream(m_tail);
    if ((m_codec.format == kFormat_3 || m_codec.format == kFormat_4) && m_attributes)
        CSectionMeta(*m_attributes).Write(m_codec, m_metric, stream);
    // Frees all stroke states, which ends pointers obtained from GetStrokeStream and GetStrokeAux;
    // the iterator is set again because the entries it walked are gone.
    m_strokes.clear();
    m_nextToWrite = m_strokes.rbegin();
}

// Gives null for an unknown id. The encoder keeps ownership, and the coded blocks are released as
// soon as WriteStrokes has written the stroke, so they have to be read before that.
const RUzuStreamMemory* CEncode::GetStrokeStream(int strokeId) const
{
    const auto found = m_strokes.find(strokeId);
    return found == m_strokes.end() ? nullptr : &found->second->stream;
}

const SAuxStrokeInfo* CEncode::GetStrokeAux(int strokeId) const
{
    const auto found = m_strokes.find(strokeId);
    return found == m_strokes.end() ? nullptr : &found->second->aux;
}
}  // namespace Brusk::Codec::TQ1
