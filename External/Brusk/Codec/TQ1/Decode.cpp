#include "External/Brusk/Codec/TQ1/Decode.h"

#include "External/Brusk/Codec/DecodeLegacy.h"
#include "External/Brusk/Codec/Probe.h"
#include "External/Brusk/Codec/SectionCategory.h"
#include "External/Brusk/Codec/SectionCommon.h"
#include "External/Brusk/Codec/SectionMap.h"
#include "External/Brusk/Codec/SectionPreset.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace Brusk::Codec::TQ1
{
using namespace Pellix::TavloSmp;

const int32_t CFilter::g_coeff[CFilter::kOrders][CFilter::kTaps] = {
    {0, 0, 0, 0, 0, 0, 0},         {1, 0, 0, 0, 0, 0, 0},          {2, -1, 0, 0, 0, 0, 0},
    {3, -3, 1, 0, 0, 0, 0},        {4, -6, 4, -1, 0, 0, 0},        {5, -10, 10, -5, 1, 0, 0},
    {6, -15, 20, -15, 6, -1, 0},   {7, -21, 35, -35, 21, -7, 1},
};

int CFilter::Tick(int residual)
{
    uint32_t prediction = 0;
    for (int j = 0; j < kTaps; ++j)
        prediction += uint32_t(m_coeff[j]) * uint32_t(m_history[(m_index + kHistory - 1 - unsigned(j)) % kHistory]);
    const int32_t sample = int32_t(prediction + uint32_t(residual));
    Put(sample);
    return sample;
}

CBlockHdr CBlockHdr::FromWord(uint32_t word)
{
    CBlockHdr hdr;
    hdr.linearMode = (word >> 23) & 1;
    hdr.bitWidth = int((word >> 19) & 0xF) + 1;
    hdr.loopEntry = (word >> 18) & 1;
    hdr.filterOrder = int((word >> 14) & 0xF);
    hdr.sampleCnt = int(word & 0x3FFF);
    return hdr;
}

uint32_t CBlockHdr::ToWord() const
{
    return (uint32_t(linearMode) << 23) | (uint32_t((bitWidth - 1) & 0xF) << 19) | (uint32_t(loopEntry) << 18) |
           (uint32_t(filterOrder & 0xF) << 14) | uint32_t(sampleCnt & 0x3FFF);
}

unsigned CBlockHdr::GetSize(const SMetric& metric)
{
    if (metric.hdrBits == 32)
        return 4;
    return metric.wordBits == 24 ? 3 : 0;
}

bool IsPlanarBlock(const SMetric& metric, bool linear, unsigned channels) { return metric.planar && linear && channels > 1; }

unsigned GetBlockWords(const SMetric& metric, bool linear, unsigned count, unsigned width, unsigned channels)
{
    const uint64_t wordBits = uint64_t(metric.wordBits);
    if (!IsPlanarBlock(metric, linear, channels))
        return unsigned((uint64_t(count) * width + wordBits - 1) / wordBits);
    uint64_t words = 0;
    for (unsigned c = 0; c < channels; ++c)
    {
        const uint64_t n = count / channels + (c < count % channels ? 1 : 0);
        words += (n * width + wordBits - 1) / wordBits;
    }
    return unsigned(words);
}

namespace DecodeDetail
{
// The residual whose first bit is bit of the 8 bytes at p, of the given width.
inline int32_t Residual(const uint8_t* p, unsigned bit, unsigned width)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return int32_t(int64_t(v << (bit & 7)) >> (64 - width));
}

// Eight residuals of width W take W bytes: groups of eight are read with
// every offset and shift known, as long as each read stays within size.
// Returns how many residuals it read (a multiple of eight).
template <unsigned W>
unsigned UnpackGroups(const uint8_t* bytes, uint64_t size, unsigned n, int32_t* out, unsigned step)
{
    unsigned i = 0;
    uint64_t at = 0;
    // The last residual of a group is read from byte 7W/8 on, 8 bytes long.
    for (; i + 8 <= n && at + W + 8 <= size; i += 8, at += W)
        [&]<unsigned... K>(std::integer_sequence<unsigned, K...>) {
            ((out[size_t(i + K) * step] = Residual(bytes + at + (K * W) / 8, K * W, W)), ...);
        }(std::make_integer_sequence<unsigned, 8>{});
    return i;
}

using UnpackGroupsFn = unsigned (*)(const uint8_t*, uint64_t, unsigned, int32_t*, unsigned);
template <unsigned... W>
constexpr std::array<UnpackGroupsFn, sizeof...(W)> MakeUnpackGroups(std::integer_sequence<unsigned, W...>)
{
    return {&UnpackGroups<W + 1>...};
}
// Entry w - 1 reads residuals of width w, 1..32.
constexpr auto g_unpackGroups = MakeUnpackGroups(std::make_integer_sequence<unsigned, 32>{});

// Reads n residuals of the given width from a most-significant-bit-first
// bit string of size bytes, every step-th slot of out.
void UnpackBits(const uint8_t* bytes, uint64_t size, unsigned n, unsigned width, int32_t* out, unsigned step)
{
    unsigned i = width >= 1 && width <= g_unpackGroups.size() ? g_unpackGroups[width - 1](bytes, size, n, out, step) : 0;
    uint64_t bit = uint64_t(i) * width;
    // Eight bytes at a time while eight remain; the last few residuals from a
    // copy padded with zeros, so nothing past the string is read.
    for (; i < n && (bit >> 3) + 8 <= size; ++i, bit += width)
        out[size_t(i) * step] = Residual(bytes + (bit >> 3), unsigned(bit), width);
    for (; i < n; ++i, bit += width)
    {
        uint8_t tail[8] = {};
        const uint64_t at = bit >> 3;
        if (at < size)
            std::memcpy(tail, bytes + at, size_t(std::min<uint64_t>(8, size - at)));
        out[size_t(i) * step] = Residual(tail, unsigned(bit), width);
    }
}

// Runs one channel's residuals (every step-th value from first) through its
// predictor in place.
void Filter(CFilter& filter, int order, int32_t* data, unsigned n, unsigned step)
{
    filter.SetOrder(order);
    if (n == 0)
        return;
    int32_t h[CFilter::kTaps];
    for (int j = 0; j < CFilter::kTaps; ++j)
        h[j] = filter.GetAt(-1 - j);
    const int32_t* c = filter.GetCoeff();
    auto put = [&](uint32_t s, int32_t* d) {
        *d = int32_t(s);
        for (int j = CFilter::kTaps - 1; j > 0; --j)
            h[j] = h[j - 1];
        h[0] = int32_t(s);
    };
    int32_t* d = data;
    switch (order)
    {
    case 0:
        break;
    case 1:
    {
        uint32_t a = uint32_t(h[0]);
        for (unsigned i = 0; i < n; ++i, d += step)
            *d = int32_t(a += uint32_t(*d));
        break;
    }
    case 2:
    {
        uint32_t a = uint32_t(h[0]), b = uint32_t(h[1]);
        for (unsigned i = 0; i < n; ++i, d += step)
        {
            const uint32_t s = 2 * a - b + uint32_t(*d);
            *d = int32_t(s);
            b = a;
            a = s;
        }
        break;
    }
    case 3:
    {
        uint32_t a = uint32_t(h[0]), b = uint32_t(h[1]), e = uint32_t(h[2]);
        for (unsigned i = 0; i < n; ++i, d += step)
        {
            const uint32_t s = 3 * a - 3 * b + e + uint32_t(*d);
            *d = int32_t(s);
            e = b;
            b = a;
            a = s;
        }
        break;
    }
    case 4:
    {
        uint32_t a = uint32_t(h[0]), b = uint32_t(h[1]), e = uint32_t(h[2]), f = uint32_t(h[3]);
        for (unsigned i = 0; i < n; ++i, d += step)
        {
            const uint32_t s = 4 * a - 6 * b + 4 * e - f + uint32_t(*d);
            *d = int32_t(s);
            f = e;
            e = b;
            b = a;
            a = s;
        }
        break;
    }
    default:
        for (unsigned i = 0; i < n; ++i, d += step)
        {
            uint32_t s = uint32_t(*d);
            for (int j = 0; j < CFilter::kTaps; ++j)
                s += uint32_t(c[j]) * uint32_t(h[j]);
            put(s, d);
        }
        break;
    }
    // The history keeps the last samples of the channel for the next block.
    const unsigned keep = std::min(n, CFilter::kHistory);
    for (unsigned i = n - keep; i < n; ++i)
        filter.Put(data[size_t(i) * step]);
}

// The end of the stroke section whose body holds the position, or 0.
uint64_t FindSectionEnd(const std::vector<std::pair<uint64_t, uint64_t>>& sections, uint64_t first)
{
    auto it = std::upper_bound(sections.begin(), sections.end(), std::make_pair(first, UINT64_MAX));
    if (it == sections.begin())
        return 0;
    --it;
    return first <= it->second ? it->second : 0;
}

[[noreturn]] void Fail() { throw CSmpDecode::kException_Failed; }
}  // namespace DecodeDetail

uint32_t SBlockBytes::GetWord(unsigned bytes)
{
    uint32_t word = 0;
    for (unsigned k = 0; k < bytes; ++k)
        word = word << 8 | data[pos + k];
    pos += bytes;
    return word;
}

SBlockBytes SBlockBytes::From(const RUzuStream& stream, uint64_t len, std::vector<uint8_t>* copy)
{
    const uint64_t first = stream.Tell();
    if (const uint8_t* direct = stream.GetDirect(first, len))
        return {direct, len, 0};
    copy->resize(size_t(len));
    stream.GetBytes(copy->data(), len);
    stream.Seek(first);
    return {copy->data(), len, 0};
}

CDecode::CDecode(const SDecodeAttributes& attributes) : m_attributes(attributes), m_metric(s_kMetricVoid) {}

CDecode::~CDecode() { DisposeIntermediate(); }

void CDecode::DisposeIntermediate() { m_strokes.clear(); }

void CDecode::DecodeBegin(const RUzuStream& stream, CAttributes* attributes)
{
    DisposeIntermediate();
    if (!ProbeFormat(stream, &m_codec))
        DecodeDetail::Fail();
    m_metric = GetEncodeMetric(m_codec);

    if (CSectionCommon(m_attributes, attributes).Read(m_codec, m_metric, stream) != kSection_Ok)
        DecodeDetail::Fail();
    int result = CSectionCategory(attributes).Read(m_codec, m_metric, stream);
    if (result != kSection_Ok && result != kSection_Absent)
        DecodeDetail::Fail();
    if (CSectionMap(attributes).Read(m_codec, m_metric, stream) != kSection_Ok)
        DecodeDetail::Fail();
    // Every stroke has one state, which its stroke thread owns while it
    // decodes: a map listing an id twice is refused.
    for (const auto& stroke : attributes->GetMap().GetStrokeList())
        if (!m_strokes.emplace(unsigned(stroke.GetId()), std::make_unique<SDecodeIntermediate>()).second)
            DecodeDetail::Fail();
    if (m_codec.format == kFormat_1)
    {
        result = CSectionProgram(attributes).Read(m_codec, m_metric, stream);
        if (result != kSection_Ok && result != kSection_Absent)
            DecodeDetail::Fail();
    }
    m_strokeIndex = CStrokeSectionIndex(m_codec, stream);
    // The stroke threads read through the index and never write the shared
    // collector; the root keys reach it here, before they start.
    m_strokeIndex.SetRootKeys(m_codec, CDecodeLegacy::S_Get());
    m_strokeSections.clear();
    for (const auto& entry : m_strokeIndex.GetEntries())
        m_strokeSections.emplace_back(entry.bodyStart, entry.bodyStart + entry.size);
    std::sort(m_strokeSections.begin(), m_strokeSections.end());
    CSectionPreset preset(attributes);
    result = preset.Read(m_codec, m_metric, stream);
    attributes->GetCommon().SetConvertedFromFormat(preset.GetConvertedFromFormat());
    if (result != kSection_Ok && result != kSection_Absent)
        DecodeDetail::Fail();
}

void CDecode::GetSectionBoundary(int position, int length, const SAuxStrokeInfo& aux, SSmpAttributes* smp) const
{
    const uint64_t p = uint64_t(unsigned(position));
    const uint64_t align = uint64_t(m_metric.align);
    if (p == align * aux.secondStart)
        smp->secondStart = length;
    else if (p == align * aux.loopBegin)
        smp->loopBegin = length;
    if (p == align * aux.loopEnd)
        smp->loopEnd = length;
}

void CDecode::Unpack(unsigned count, unsigned width, unsigned words, SBlockBytes& bytes, int32_t* out) const
{
    const uint64_t size = uint64_t(words) * unsigned(m_metric.wordBits / 8);
    // Never more residuals than the words hold.
    const unsigned n = unsigned(std::min<uint64_t>(count, size * 8 / std::max(width, 1u)));
    DecodeDetail::UnpackBits(bytes.data + bytes.pos, size, n, width, out, 1);
    std::fill(out + n, out + count, 0);
    bytes.pos += size;
}

void CDecode::UnpackSamples(SDecodeIntermediate* state, unsigned count, unsigned width, unsigned words, const RUzuStream& stream)
{
    if (!state->residuals)
        state->residuals.reset(new int32_t[SDecodeIntermediate::kResidualCap]);
    const uint64_t first = stream.Tell();
    std::vector<uint8_t> copy;
    SBlockBytes bytes = SBlockBytes::From(stream, uint64_t(words) * unsigned(m_metric.wordBits / 8), &copy);
    Unpack(std::min(count, SDecodeIntermediate::kResidualCap), width, words, bytes, state->residuals.get());
    stream.Seek(first + bytes.pos);
}

void CDecode::UnpackPlanar(unsigned channels, unsigned count, unsigned width, SBlockBytes& bytes, int32_t* out) const
{
    // The writer fills one word accumulator per channel, taking residuals
    // from the channels in turn, and emits each word as soon as it is full;
    // the leftover partial words follow channel by channel. Replaying that
    // order tells which channel every word of the stream belongs to.
    const unsigned wordBits = unsigned(m_metric.wordBits);
    const unsigned wordBytes = wordBits / 8;
    unsigned perChannel[2] = {count / channels + (0 < count % channels), count / channels + (1 < count % channels)};
    std::vector<uint8_t> lanes[2];
    unsigned bits[2] = {0, 0};
    auto take = [&](unsigned c) {
        lanes[c].insert(lanes[c].end(), bytes.data + bytes.pos, bytes.data + bytes.pos + wordBytes);
        bytes.pos += wordBytes;
    };
    const unsigned rounds = std::max(perChannel[0], perChannel[1]);
    for (unsigned e = 0; e < rounds; ++e)
        for (unsigned c = 0; c < channels; ++c)
            if (e < perChannel[c])
            {
                bits[c] += width;
                if (bits[c] >= wordBits)
                {
                    bits[c] -= wordBits;
                    take(c);
                }
            }
    for (unsigned c = 0; c < channels; ++c)
        if (bits[c] > 0)
            take(c);
    for (unsigned c = 0; c < channels; ++c)
        DecodeDetail::UnpackBits(lanes[c].data(), lanes[c].size(), perChannel[c], width, out + c, channels);
}

bool CDecode::ReadHeader(const SDecodeIntermediate& state, SBlockBytes& bytes, CBlockHdr* hdr, unsigned* words) const
{
    const unsigned hdrSize = CBlockHdr::GetSize(m_metric);
    if (hdrSize == 0 || bytes.pos + hdrSize > bytes.size)
        DecodeDetail::Fail();
    *hdr = CBlockHdr::FromWord(bytes.GetWord(hdrSize));
    if (hdr->IsStop())
        return false;
    // Damaged data: the predictor has no row for these orders.
    if (hdr->filterOrder >= CFilter::kOrders)
        DecodeDetail::Fail();
    *words = GetBlockWords(m_metric, hdr->linearMode, unsigned(hdr->sampleCnt), unsigned(hdr->bitWidth), unsigned(state.channels));
    if (bytes.pos + uint64_t(*words) * unsigned(m_metric.wordBits / 8) > bytes.size)
        DecodeDetail::Fail();
    return true;
}

void CDecode::DecodeBlock(SDecodeIntermediate* state, const CBlockHdr& hdr, unsigned words, SBlockBytes& bytes, int32_t* out) const
{
    const unsigned count = unsigned(hdr.sampleCnt);
    const unsigned width = unsigned(hdr.bitWidth);
    const unsigned channels = unsigned(state->channels);
    if (IsPlanarBlock(m_metric, hdr.linearMode, channels))
        UnpackPlanar(channels, count, width, bytes, out);
    else
        Unpack(count, width, words, bytes, out);
    for (unsigned c = 0; c < channels; ++c)
        DecodeDetail::Filter(state->filter[c], hdr.filterOrder, out + c, count / channels + (c < count % channels), channels);

    // The peak is the first sample of the largest magnitude.
    auto magnitude = [](int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); };
    uint32_t most = 0;
    for (unsigned i = 0; i < count; ++i)
        most = std::max(most, magnitude(out[i]));
    if (count > 0 && (!state->hasPeak || most > magnitude(state->peak)))
    {
        unsigned i = 0;
        while (magnitude(out[i]) != most)
            ++i;
        state->peak = out[i];
        state->hasPeak = true;
    }
}

int CDecode::DecodeChunk(SDecodeIntermediate* state, const RUzuStream& stream, CSmpStream* samples)
{
    const uint64_t first = stream.Tell();
    std::vector<uint8_t> copy;
    SBlockBytes bytes = SBlockBytes::From(stream, state->sectionEnd > first ? state->sectionEnd - first : 0, &copy);
    CBlockHdr hdr;
    unsigned words = 0;
    const bool block = ReadHeader(*state, bytes, &hdr, &words);
    if (block)
    {
        if (!state->residuals)
            state->residuals.reset(new int32_t[SDecodeIntermediate::kResidualCap]);
        DecodeBlock(state, hdr, words, bytes, state->residuals.get());
    }
    stream.Seek(first + bytes.pos);
    if (!block)
        return 1;
    samples->Write(state->residuals.get(), unsigned(hdr.sampleCnt));
    return 0;
}

void CDecode::DecodeStroke(unsigned int strokeId, const RUzuStream& stream, SStrokeAttributes* stroke, CSmpStream* samples)
{
    SSmpAttributes smp;
    SAuxStrokeInfo aux;
    CSectionStroke section(strokeId, stroke, &smp, &aux);
    section.SetIndex(&m_strokeIndex);
    if (section.Read(m_codec, m_metric, stream) != kSection_Ok)
        DecodeDetail::Fail();
    const auto found = m_strokes.find(strokeId);
    if (found == m_strokes.end())
        DecodeDetail::Fail();
    SDecodeIntermediate* state = found->second.get();
    // The state holds two channel filters; more channels is damaged data.
    if (smp.channelCnt < 1 || smp.channelCnt > 2)
        DecodeDetail::Fail();
    state->stroke = stroke;
    state->output = samples;
    state->channels = smp.channelCnt;
    state->filter[0] = CFilter();
    state->filter[1] = CFilter();
    state->peak = 0;
    state->hasPeak = false;
    state->sectionEnd = std::min(DecodeDetail::FindSectionEnd(m_strokeSections, stream.Tell()), stream.GetSize());

    // The stroke's blocks are read in place where the stream's store holds
    // them in memory (a file's payload always is), else from one copy.
    const uint64_t first = stream.Tell();
    std::vector<uint8_t> copy;
    SBlockBytes bytes = SBlockBytes::From(stream, state->sectionEnd > first ? state->sectionEnd - first : 0, &copy);

    // The headers alone tell how many values the stroke holds (and whether
    // its blocks stay within the section), so the values are decoded straight
    // into an output taken once, at the stroke's size.
    const unsigned wordBytes = unsigned(m_metric.wordBits / 8);
    uint64_t total = 0;
    CBlockHdr hdr;
    unsigned words = 0;
    while (ReadHeader(*state, bytes, &hdr, &words))
    {
        total += unsigned(hdr.sampleCnt);
        bytes.pos += uint64_t(words) * wordBytes;
    }
    if (total > UINT32_MAX - samples->Tell())
        DecodeDetail::Fail();
    bytes.pos = 0;
    std::unique_ptr<int32_t[]> scratch;
    // A stroke of no values still walks its blocks through a valid pointer.
    int32_t none[2] = {};
    int32_t* out = none;
    if (auto* memory = dynamic_cast<CSmpStreamMemory*>(samples))
    {
        if (total > 0)
        {
            memory->Reserve(uint64_t(memory->Tell()) + total);
            out = memory->Extend(unsigned(total));
        }
    }
    else
    {
        scratch.reset(new int32_t[size_t(std::max<uint64_t>(total, 1))]);
        out = scratch.get();
    }

    uint64_t produced = 0;
    for (;;)
    {
        GetSectionBoundary(int(first + bytes.pos), int(produced), aux, &smp);
        if (!ReadHeader(*state, bytes, &hdr, &words))
            break;
        DecodeBlock(state, hdr, words, bytes, out + produced);
        produced += unsigned(hdr.sampleCnt);
    }
    stream.Seek(first + bytes.pos);
    if (scratch)
        samples->Write(scratch.get(), unsigned(total));

    const int channels = smp.channelCnt;
    smp.srcBitDepth = SMetric::kNomTgtBitDepth;
    smp.srcPeakRef = aux.refPeak;
    smp.srcPeakTrue = state->peak;
    if (stroke->loop)
    {
        smp.loopBegin -= 5 * channels;
        smp.loopEnd -= 5 * channels;
    }
    else
        smp.loopBegin = smp.loopEnd - (m_metric.chunkMin / (m_metric.chunkMax - m_metric.chunkMin)) * m_metric.chunkMin * channels;
    // A stroke shorter than its tail or loop shift has no earlier position to point at.
    smp.loopBegin = std::max(smp.loopBegin, 0);
    smp.loopEnd = std::max(smp.loopEnd, 0);
    samples->SetAttributes(smp);
    state->stroke = nullptr;
    state->output = nullptr;
}

void CDecode::DecodeEnd(const RUzuStream& stream, CAttributes* attributes)
{
    if (m_codec.format == kFormat_3 || m_codec.format == kFormat_4)
    {
        // The strokes' states stay with the decoder: a caller that peeked at
        // the strokes may decode them after the closing sections.
        CSectionMeta(attributes).Read(m_codec, m_metric, stream);
        return;
    }
    if (m_codec.format == kFormat_1 || m_codec.format == kFormat_2)
        DecodeLegacy_Resolve(attributes);
    DisposeIntermediate();
    if (m_codec.format == kFormat_1 || m_codec.format == kFormat_2)
        DecodeLegacy_Dispose();
}

bool CDecode::PeekStroke(unsigned int strokeId, const RUzuStream& stream, SStrokeAttributes* stroke, SSmpAttributes* samples)
{
    // The older generations resolve their zones from all strokes read in
    // full: they are decoded with the whole file.
    if (m_codec.format != kFormat_3 && m_codec.format != kFormat_4)
        return false;
    SSmpAttributes smp;
    SAuxStrokeInfo aux;
    CSectionStroke section(strokeId, stroke, &smp, &aux);
    section.SetIndex(&m_strokeIndex);
    if (section.Read(m_codec, m_metric, stream) != kSection_Ok || m_strokes.find(strokeId) == m_strokes.end())
        DecodeDetail::Fail();
    // As DecodeStroke sets them.
    smp.srcBitDepth = SMetric::kNomTgtBitDepth;
    smp.srcPeakRef = aux.refPeak;
    *samples = smp;
    return true;
}
}  // namespace Brusk::Codec::TQ1
