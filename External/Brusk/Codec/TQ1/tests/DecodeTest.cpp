/*
 * Decodes stroke files assembled by hand and compares samples, loop positions and error codes with
 * fixed expectations, so that the decoder is tested without CEncode. A test fills an SBlocks,
 * takes the position of the end before appending the stop mark, and lets BuildFile wrap the bytes
 * in the file's sections. Decode then runs the three decoder steps and turns the decoder's
 * exception into a number to compare. The filter table has a test of its own that needs no file.
 */
#include "External/Brusk/Codec/DecodeLegacy.h"
#include "External/Brusk/Codec/SectionCommon.h"
#include "External/Brusk/Codec/SectionMap.h"
#include "External/Brusk/Codec/TQ1/tests/CodecFixture.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace CodecFixture;
using namespace Pellix::TavloSmp;

namespace DecodeTests
{
// Blocks laid out bit by bit from the format: a header word, then the
// residuals most significant bit first in words of the metric.
struct SBlocks
{
    explicit SBlocks(const SMetric& m) : metric(m) {}

    void Word(uint64_t value, unsigned bytes)
    {
        // The most significant byte goes first: 0x123456 in 3 bytes becomes 12 34 56.
        for (int i = int(bytes) - 1; i >= 0; --i)
            out.push_back(uint8_t(value >> (8 * i)));
    }
    void Header(bool linear, bool loopEntry, unsigned width, unsigned order, unsigned count)
    {
        // The width is stored less one, so 1 to 16 fit four bits. The fields are not masked: an
        // order above 15 or a count above 16383 would spill into the field above it. A stop mark
        // with count 32 becomes 0x800020.
        const uint32_t word = (uint32_t(linear) << 23) | ((width - 1) << 19) | (uint32_t(loopEntry) << 18) | (order << 14) | count;
        Word(word, metric.hdrBits == 32 ? 4 : 3);
    }
    // Residuals of one lane, packed into whole words.
    void Residuals(const std::vector<int>& values, unsigned width)
    {
        std::vector<bool> bits;
        // The conversion to unsigned keeps the two's-complement pattern, of which the low bits are
        // written: -2 in width 3 gives 110. A value too large for the width loses its upper bits
        // without notice.
        for (int v : values)
            for (int b = int(width) - 1; b >= 0; --b)
                bits.push_back((uint32_t(v) >> b) & 1);
        // Fills the last word with zero bits. 13 residuals of width 5 are 65 bits, filled to 96 on
        // 32-bit words and to 72 on 24-bit words, three words in both cases. It also makes the bit
        // count a multiple of 8, which the byte loop below depends on.
        while (bits.size() % unsigned(metric.wordBits))
            bits.push_back(false);
        for (size_t i = 0; i < bits.size(); i += 8)
        {
            uint8_t byte = 0;
            for (size_t b = 0; b < 8; ++b)
                byte = uint8_t(byte << 1 | bits[i + b]);
            out.push_back(byte);
        }
    }
    // The count in the header comes from the residuals, over all channels together, so header and
    // data cannot disagree. Tests that need a wrong count call Header directly.
    void Block(bool linear, bool loopEntry, unsigned width, unsigned order, const std::vector<int>& residuals)
    {
        Header(linear, loopEntry, width, order, unsigned(residuals.size()));
        Residuals(residuals, width);
    }
    void Stop(unsigned count) { Header(true, false, 1, 0, count); }
    // The position of the next header in words from the first block.
    uint32_t Here() const { return uint32_t(out.size() / unsigned(metric.align)); }

    // Only a reference is held, so the metric must outlive the blocks.
    const SMetric& metric;
    std::vector<uint8_t> out;
};

// A complete file of one stroke around the given blocks, written with the
// section writers; positions in aux are words from the first block.
void BuildFile(const SCodec& codec, const std::vector<uint8_t>& blocks, int channels, bool loop, const SAuxStrokeInfo& aux,
               RUzuStreamMemory* file, int id = 5)
{
    const SMetric& metric = GetEncodeMetric(codec);
    CAttributes attributes;
    Describe(attributes, {id});
    // For formats 1 and 2, S_Create and S_Dispose enclose all the section writers below, so a
    // section added to the file belongs between them.
    const bool legacy = codec.format == kFormat_1 || codec.format == kFormat_2;
    if (legacy)
        CDecodeLegacy::S_Create(codec);
    CSectionTSMP(attributes).Write(codec, metric, file);
    CSectionCommon(attributes).Write(codec, metric, file);
    CSectionMap(attributes).Write(codec, metric, file);
    // With no blocks given, the stroke section is written around an empty stream, which the case
    // without any blocks relies on.
    RUzuStreamMemory coded;
    if (!blocks.empty())
        coded.PutBytes(blocks.data(), blocks.size());
    SStrokeAttributes stroke = StrokeOf(id, loop);
    SSmpAttributes smp;
    smp.sampleRate = 44100;
    smp.channelCnt = channels;
    smp.srcBitDepth = 14;
    CSectionStroke(stroke, smp, aux, coded).Write(codec, metric, file);
    if (legacy)
        CDecodeLegacy::S_Dispose();
}

struct SResult
{
    std::vector<int32_t> samples;
    SSmpAttributes smp;
    // Stays -1 when nothing was thrown; otherwise it holds the value of the decoder's exception.
    int thrown = -1;
};

SResult Decode(const RUzuStream& file, unsigned id = 5)
{
    SResult result;
    CAttributes attributes;
    SStrokeAttributes stroke;
    CSmpStreamBridgeDecode samples;
    CDecode decoder(SDecodeAttributes{});
    try
    {
        decoder.DecodeBegin(file, &attributes);
        decoder.DecodeStroke(id, file, &stroke, &samples);
        decoder.DecodeEnd(file, &attributes);
    }
    catch (CSmpDecode::EException e)
    {
        result.thrown = int(e);
    }
    // Runs after a caught exception too, so the result holds whatever the stream contains at that
    // point. The read is skipped for a length of 0.
    result.samples.resize(samples.GetLength());
    if (!result.samples.empty())
        samples.ReadAt(result.samples.data(), unsigned(result.samples.size()), 0);
    result.smp = samples.GetAttributes();
    return result;
}

// Equal loop begin and end describe a stroke without a loop that ends at the given word.
SAuxStrokeInfo OneShotAt(uint32_t end)
{
    SAuxStrokeInfo aux;
    aux.loopBegin = aux.loopEnd = end;
    return aux;
}
}  // namespace DecodeTests

// Blocks built by hand from the format, on each word size: widths, fill bits,
// orders, the stereo interleave and the predictor histories that run on
// from block to block.
TEST(TQ1Decode, HandBuiltBlocks)
{
    using namespace DecodeTests;
    struct SBlock
    {
        bool linear;
        unsigned width;
        unsigned order;
        // Stereo residuals are listed interleaved, even for a planar block, where the test splits
        // them into channels itself.
        std::vector<int> residuals;
    };
    struct SCase
    {
        const char* name;
        SCodec codec;
        int channels;
        std::vector<SBlock> blocks;
        std::vector<int32_t> expected;
    };
    // Holds both extremes of width 5, -16 and 15. Its 65 bits are one more than two 32-bit words,
    // so a decoder that rounds down would look for the next header one word early.
    const std::vector<int> thirteen = {-16, -9, -3, -1, 0, 1, 2, 3, 7, 15, -7, 5, 4};
    // Expected values follow from the predictor plus the residual. Order 2 on 1, 1, 1 gives 1, 2 x
    // 1 + 1 = 3 and 2 x 3 - 1 + 1 = 6; order 1 then continues from that 6 with 6 + 0 = 6 and 6 - 6
    // = 0. After order 3 has produced 1, 3, 6, order 4 gives 4 x 6 - 6 x 3 + 4 x 1 = 10. In stereo
    // each channel keeps its own history.
    const SCase kCases[] = {
        {"width 5 with 13 residuals takes 3 words, then the next header", CodecOf(kFormat_3, kMetric_Sharc), 1,
         {{true, 5, 0, thirteen}, {false, 3, 0, {1, -2}}},
         {-16, -9, -3, -1, 0, 1, 2, 3, 7, 15, -7, 5, 4, 1, -2}},
        {"the same on 24-bit words with 3-byte headers", CodecOf(kFormat_3, kMetric_Freescale), 1,
         {{true, 5, 0, thirteen}, {false, 3, 0, {1, -2}}},
         {-16, -9, -3, -1, 0, 1, 2, 3, 7, 15, -7, 5, 4, 1, -2}},
        {"width 1 residuals are -1 or 0", CodecOf(kFormat_3, kMetric_Sharc), 1, {{false, 1, 0, {-1, 0, -1, -1}}}, {-1, 0, -1, -1}},
        {"width 16 extremes", CodecOf(kFormat_3, kMetric_Void), 1, {{false, 16, 0, {-32768, 32767, 0}}}, {-32768, 32767, 0}},
        {"order 1 on a fresh channel", CodecOf(kFormat_3, kMetric_Sharc), 1, {{false, 4, 1, {5, 1, 1}}}, {5, 6, 7}},
        {"order 2, then order 1 running on", CodecOf(kFormat_3, kMetric_Sharc), 1,
         {{false, 4, 2, {1, 1, 1}}, {false, 4, 1, {0, -6}}},
         {1, 3, 6, 6, 0}},
        {"orders 3 and 4", CodecOf(kFormat_3, kMetric_Sharc), 1,
         {{false, 4, 3, {1, 0, 0}}, {false, 4, 4, {0, 0}}},
         {1, 3, 6, 10, 15}},
        {"order 7 takes the table's last row", CodecOf(kFormat_3, kMetric_Sharc), 1, {{false, 4, 7, {1, 0}}}, {1, 7}},
        {"stereo: residual i goes to channel i mod 2, every block from channel 0", CodecOf(kFormat_3, kMetric_Sharc), 2,
         {{true, 6, 0, {10, -10, 11, -11}}, {false, 4, 1, {1, -1, 2, -2}}},
         {10, -10, 11, -11, 12, -12, 14, -14}},
        {"planar stereo: a linear block's words channel by channel", CodecOf(kFormat_4, kMetric_Sharc), 2,
         {{true, 14, 0, {100, -100, 200, -200, 300, -300}}, {false, 4, 1, {1, -1}}},
         {100, -100, 200, -200, 300, -300, 301, -301}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const SMetric& metric = GetEncodeMetric(c.codec);
        SBlocks blocks(metric);
        for (const auto& b : c.blocks)
        {
            // Only linear blocks are laid out by channel. Other blocks stay interleaved in a
            // planar format as well, so they take the common path.
            if (metric.planar && b.linear && c.channels == 2)
            {
                // Each channel's residuals fill their own words; with equal
                // counts a full word of channel 0 is followed by one of channel 1.
                std::vector<int> lane[2];
                for (size_t i = 0; i < b.residuals.size(); ++i)
                    lane[i % 2].push_back(b.residuals[i]);
                blocks.Header(true, false, b.width, b.order, unsigned(b.residuals.size()));
                SBlocks words[2] = {SBlocks(metric), SBlocks(metric)};
                words[0].Residuals(lane[0], b.width);
                words[1].Residuals(lane[1], b.width);
                const size_t wordBytes = size_t(metric.wordBits / 8);
                // The count is even, so both lanes have the same length and the size of the first
                // bounds both. Three values of width 14 per channel fill two 32-bit words each,
                // written as first word of channel 0, first of channel 1, second of channel 0,
                // second of channel 1.
                for (size_t w = 0; w < words[0].out.size(); w += wordBytes)
                    for (int l = 0; l < 2; ++l)
                        blocks.out.insert(blocks.out.end(), words[l].out.begin() + long(w), words[l].out.begin() + long(w + wordBytes));
            }
            else
                blocks.Block(b.linear, false, b.width, b.order, b.residuals);
        }
        // Taken before the stop mark is appended, because the end position names the stop mark's
        // own header and not the byte behind it.
        const uint32_t end = blocks.Here();
        blocks.Stop(unsigned(metric.chunkMin * c.channels));
        RUzuStreamMemory file;
        BuildFile(c.codec, blocks.out, c.channels, false, OneShotAt(end), &file);
        const SResult result = Decode(file);
        EXPECT_EQ(result.thrown, -1);
        EXPECT_EQ(result.samples, c.expected);
        // Positions count values over all channels: the stereo case with 4 frames must report 8.
        EXPECT_EQ(result.smp.loopEnd, int(c.expected.size()));
        EXPECT_EQ(result.smp.channelCnt, c.channels);
        EXPECT_EQ(result.smp.srcBitDepth, SMetric::kNomTgtBitDepth);
    }
}

// One minimal file per generation, each on its generation's metric.
TEST(TQ1Decode, MinimalFilePerGeneration)
{
    using namespace DecodeTests;
    const SCodec kCodecs[] = {
        CodecOf(kFormat_1, kMetric_Freescale),
        CodecOf(kFormat_2, kMetric_Freescale),
        CodecOf(kFormat_3, kMetric_Sharc),
        CodecOf(kFormat_4, kMetric_Sharc),
    };
    for (const auto& codec : kCodecs)
    {
        SCOPED_TRACE(int(codec.format));
        const SMetric& metric = GetEncodeMetric(codec);
        SBlocks blocks(metric);
        blocks.Block(true, false, 8, 0, {-100, 50, 0, 127});
        blocks.Block(false, false, 3, 2, {1, -1, 0});
        const uint32_t end = blocks.Here();
        blocks.Stop(unsigned(metric.chunkMin));
        RUzuStreamMemory file;
        BuildFile(codec, blocks.out, 1, false, OneShotAt(end), &file);
        const SResult result = Decode(file);
        EXPECT_EQ(result.thrown, -1);
        // Order 2 from (0, 127): 254 + 1 - 0 = 255, 383 - 1 = 382... as 2a - b + r.
        EXPECT_EQ(result.samples, (std::vector<int32_t>{-100, 50, 0, 127, 255, 382, 509}));
        // The peak is the last sample, 2 x 382 - 255 + 0 = 509. BuildFile sets no peak and no
        // residual is larger than 127, so the figure has to come from the decoded values.
        EXPECT_EQ(result.smp.srcPeakTrue, 509);
    }
}

// Boundaries and the loop placement of the decoded stroke.
TEST(TQ1Decode, BoundariesAndLoop)
{
    using namespace DecodeTests;
    const SCodec codec = CodecOf(kFormat_3, kMetric_Sharc);
    const SMetric& metric = GetEncodeMetric(codec);
    struct SCase
    {
        const char* name;
        bool loop;
        int secondStartAt;  // in samples; the block layout puts a header there
        int loopBeginAt;
        int loopEndAt;
        int expectSecond;
        int expectBegin;
        int expectEnd;
    };
    // A looped stroke comes back with both loop ends 10 values earlier, so the loop keeps its 2000
    // values. A one-shot gets a loop begin 128 values before its end, 5000 - 128 = 4872, and 0
    // when it is shorter than that, as with 40 values.
    const SCase kCases[] = {
        {"looped stereo at 1000 and 3000", true, 0, 1000, 3000, 0, 990, 2990},
        {"one-shot stereo ending at 5000", false, 200, 5000, 5000, 200, 4872, 5000},
        {"a one-shot shorter than its tail keeps a loop begin of 0", false, 0, 40, 40, 0, 0, 40},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        SBlocks blocks(metric);
        SAuxStrokeInfo aux;
        int at = 0;
        auto runTo = [&](int target) {
            while (at < target)
            {
                // Blocks are cut at the target, so that the next header stands exactly there: 1000
                // is reached with 400, 400 and 200 values. Targets have to rise from call to call,
                // and a target already reached adds nothing. They are even, so each block holds
                // whole stereo frames.
                const int n = std::min(target - at, 400);
                blocks.Block(false, false, 2, 0, std::vector<int>(size_t(n), 1));
                at += n;
            }
        };
        runTo(c.secondStartAt);
        // Each position is taken between two runs, when the next thing appended is the header it
        // has to point to.
        aux.secondStart = blocks.Here();
        runTo(c.loopBeginAt);
        aux.loopBegin = blocks.Here();
        runTo(c.loopEndAt);
        aux.loopEnd = blocks.Here();
        blocks.Stop(64);
        RUzuStreamMemory file;
        BuildFile(codec, blocks.out, 2, c.loop, aux, &file);
        const SResult result = Decode(file);
        EXPECT_EQ(result.thrown, -1);
        EXPECT_EQ(result.smp.secondStart, c.expectSecond);
        EXPECT_EQ(result.smp.loopBegin, c.expectBegin);
        EXPECT_EQ(result.smp.loopEnd, c.expectEnd);
        // The samples are not cut at the moved loop end: the looped case reports an end of 2990
        // but still delivers 3000 values.
        EXPECT_EQ(int(result.samples.size()), c.loopEndAt);
    }
}

// Damaged and truncated data ends with the decoder's error, quickly, and
// never reads past the stroke's section.
TEST(TQ1Decode, DamagedDataEndsWithTheError)
{
    using namespace DecodeTests;
    const SCodec codec = CodecOf(kFormat_3, kMetric_Sharc);
    const SMetric& metric = GetEncodeMetric(codec);
    struct SCase
    {
        const char* name;
        std::vector<uint8_t> blocks;
        int channels;
        unsigned strokeId;
        int expected;  // -1: decodes
    };
    SBlocks good(metric);
    good.Block(true, false, 8, 0, {1, 2, 3});
    good.Stop(32);
    SBlocks noStop(metric);
    noStop.Block(true, false, 8, 0, {1, 2, 3});
    SBlocks zeros(metric);
    // A zero word reads as a header that is not linear and has count 0. It yields no samples and
    // is not a stop mark, so the decoder must reach an error by itself instead of waiting for
    // data.
    zeros.out.assign(4096, 0);
    SBlocks overlong(metric);
    // The header announces 16383 values of 16 bits, which is 32766 bytes, but only 4 bytes follow.
    overlong.Header(false, false, 16, 0, 16383);
    overlong.Word(0, 4);
    SBlocks order8(metric);
    // Order 8 is the first one beyond the highest order accepted above, 7. The stop mark behind
    // the block leaves the order as the only reason to fail.
    order8.Block(false, false, 4, 8, {1, 2});
    order8.Stop(32);
    const SCase kCases[] = {
        {"intact", good.out, 1, 5, -1},
        {"no stop mark", noStop.out, 1, 5, CSmpDecode::kException_Failed},
        {"all-zero headers to the section's end", zeros.out, 1, 5, CSmpDecode::kException_Failed},
        {"residuals beyond the section", overlong.out, 1, 5, CSmpDecode::kException_Failed},
        {"no predictor for order 8", order8.out, 1, 5, CSmpDecode::kException_Failed},
        {"three channels", good.out, 3, 5, CSmpDecode::kException_Failed},
        {"no stroke section with the id", good.out, 1, 6, CSmpDecode::kException_Failed},
        {"no blocks at all", {}, 1, 5, CSmpDecode::kException_Failed},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RUzuStreamMemory file;
        // All cases use end position 0, the intact one included. As that one decodes, a failure in
        // another case comes from its blocks, channel count or id and not from the positions.
        BuildFile(codec, c.blocks, c.channels, false, OneShotAt(0), &file);
        const auto start = std::chrono::steady_clock::now();
        // BuildFile writes the stroke under its default id 5, so asking for 6 tests a stroke that
        // is not there.
        const SResult result = Decode(file, c.strokeId);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(result.thrown, c.expected);
    }
}

// A lone stop mark is an empty stroke with peak 0.
TEST(TQ1Decode, LoneStopMarkIsAnEmptyStroke)
{
    using namespace DecodeTests;
    const SCodec codec = CodecOf(kFormat_3, kMetric_Sharc);
    SBlocks blocks(GetEncodeMetric(codec));
    blocks.Stop(32);
    RUzuStreamMemory file;
    BuildFile(codec, blocks.out, 1, false, OneShotAt(0), &file);
    const SResult result = Decode(file);
    EXPECT_EQ(result.thrown, -1);
    EXPECT_TRUE(result.samples.empty());
    EXPECT_EQ(result.smp.srcPeakTrue, 0);
}

// With these coefficients a residual is the k-th difference of a channel's values, so order k
// predicts a polynomial of degree below k exactly. The expected numbers are computed instead of
// listed.
TEST(TQ1Decode, FilterTable)
{
    // Row k holds (-1)^j C(k, j+1).
    for (int k = 0; k < CFilter::kOrders; ++k)
    {
        SCOPED_TRACE(k);
        int64_t binomial = 1;
        for (int j = 0; j < CFilter::kTaps; ++j)
        {
            // Steps from C(k, j) to C(k, j + 1); multiplying first keeps the integer division
            // exact. For k = 3 this gives 3, 3, 1 and then zeros, with signs 3, -3, 1. Row 0 is
            // all zeros, so order 0 predicts 0 and the residual is the sample itself.
            binomial = j + 1 > k ? 0 : binomial * (k - j) / (j + 1);
            EXPECT_EQ(CFilter::g_coeff[k][j], (j % 2 ? -1 : 1) * binomial);
        }
    }
}
