/*
 * Runs the stroke encoder on synthetic signals and checks the coded blocks, the section layout of
 * the finished file, the logged statistics and the samples that come back from decoding. The tests
 * share one path: a signal is wrapped as a source, attributes name the stroke ids, and the strokes
 * are coded between EncodeBegin and EncodeEnd, by the encoder directly or through the fixture's
 * EncodeOne. Several tests then decode the file and code the result again, to show that a second
 * pass changes nothing. Later tests vary the order, the threading and the moment at which sections
 * are written, and expect the same bytes each time.
 */
#include "External/Brusk/Codec/TQ1/Factory.h"
#include "External/Brusk/Codec/TQ1/tests/CodecFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

using namespace CodecFixture;
using namespace Pellix::TavloSmp;

namespace EncodeTests
{
// The header words of a coded stroke, stop mark last.
std::vector<CBlockHdr> Headers(const SCodec& codec, const std::vector<uint8_t>& blocks, int channels)
{
    const SMetric& m = GetEncodeMetric(codec);
    // A header takes four bytes when the metric says 32 bits and three bytes for any other value.
    const size_t hdrBytes = m.hdrBits == 32 ? 4 : 3;
    std::vector<CBlockHdr> out;
    size_t pos = 0;
    // The bound covers a whole header, so trailing bytes too few for one are not read. Blocks that
    // end without a stop mark therefore give a list whose last entry is not a stop.
    while (pos + hdrBytes <= blocks.size())
    {
        uint32_t word = 0;
        // Header words are stored with the high byte first: the bytes 12 34 56 in hex give the
        // word 123456.
        for (size_t i = 0; i < hdrBytes; ++i)
            word = word << 8 | blocks[pos + i];
        const CBlockHdr hdr = CBlockHdr::FromWord(word);
        out.push_back(hdr);
        // The stop mark is added to the list before the loop is left, so callers that check coded
        // blocks only must skip the last entry.
        if (hdr.IsStop())
            break;
        pos += hdrBytes;
        // Widened to 64 bits before multiplying, so that a large sample count cannot overflow the
        // product.
        uint64_t bits = uint64_t(hdr.sampleCnt) * unsigned(hdr.bitWidth);
        // The payload is padded to whole words, so the bit count is rounded up. With 32-bit words,
        // 28 samples of 5 bits are 140 bits and take 5 words.
        uint64_t words = (bits + unsigned(m.wordBits) - 1) / unsigned(m.wordBits);
        // In planar stereo blocks with linearMode set, each channel's half is padded on its own,
        // which can take more words than rounding the total. With 32-bit words, 28 samples of 5
        // bits are 14 per channel, 70 bits or 3 words each, so 6 words and not 5. Using the joint
        // count would put the next header read in the middle of a payload.
        if (m.planar && hdr.linearMode && channels > 1)
            words = 2 * ((uint64_t(hdr.sampleCnt / 2) * unsigned(hdr.bitWidth) + unsigned(m.wordBits) - 1) / unsigned(m.wordBits));
        pos += size_t(words) * size_t(m.wordBits / 8);
    }
    return out;
}

// Outcome of one attempt at coding: the encoded result, meaningful only while thrown is still -1,
// or else the exception's value as an int.
struct SRun
{
    SEncoded encoded;
    int thrown = -1;
};

// Codes the values as stroke 1 and records an EException in run.thrown instead of letting it
// escape, so that a table row can name the exception it expects. Exceptions of other types still
// propagate. The run must be fresh, because a success does not reset thrown.
void Encode(SRun& run, const SCodec& codec, const SEncodeAttributes& params, const std::vector<int32_t>& values, int channels, int bits,
            int secondStart, int loopBegin, int end, bool loop)
{
    auto source = Source(values, channels, bits, secondStart, loopBegin, end);
    CAttributes attributes;
    // The id described here has to be the one given to StrokeOf below; a stroke that the
    // attributes don't describe is refused with kException_UnknownStroke.
    Describe(attributes, {1});
    try
    {
        EncodeOne(codec, params, attributes, StrokeOf(1, loop), *source, &run.encoded);
    }
    catch (CSmpEncode::EException e)
    {
        run.thrown = int(e);
    }
}
}  // namespace EncodeTests

// Stroke shapes and encoder options, each with what its coded blocks must show.
TEST(TQ1Encode, PlansAndOptions)
{
    using namespace EncodeTests;
    // The checks in the table below capture these locals by reference. That holds because the
    // table is built and used up within this function.
    const SCodec sharc = CodecOf(kFormat_3, kMetric_Sharc);
    const SCodec voidMetric = CodecOf(kFormat_3, kMetric_Void);
    SEncodeAttributes plain;
    SEncodeAttributes zeroOnly;
    zeroOnly.orderZeroOnly = 1;
    SEncodeAttributes width16;
    width16.fixedWidth16 = 1;
    const std::vector<int32_t> sweep = Make(ESignal::Sweep, 10000, 1);
    std::vector<int32_t> quiet = sweep;
    // Scales the sweep to an eighth of its level; the integer division rounds towards zero.
    for (auto& v : quiet)
        v /= 8;
    // 3000 frames of two channels make 6000 interleaved values, which is why the stereo rows end
    // at 6000.
    const std::vector<int32_t> stereoSweep = Make(ESignal::Sweep, 3000, 2);

    struct SCase
    {
        const char* name;
        SCodec codec;
        SEncodeAttributes params;
        std::vector<int32_t> values;
        int channels;
        // Positions count values, not frames. In stereo a secondStart of 80 is an attack of 40
        // frames, and an odd position falls inside a frame.
        int secondStart, loopBegin, end;
        bool loop;
        // The expected EException value, or -1 when coding has to succeed.
        int thrown;
        // Extra checks on a successful run. Rows that expect an exception leave it null.
        std::function<void(const SRun&)> check;
    };
    const SCase kCases[] = {
        {"one-shot mono of 10000 from 0: all in the middle segment, no fill", sharc, plain, quiet, 1, 0, 10000, 10000, false, -1,
         [](const SRun& r) {
             EXPECT_EQ(r.encoded.aux.secondStart, 0u);
             // A one-shot stroke shows as an empty loop placed after its samples: both loop ends
             // are equal but not zero, and with secondStart at 0 there is no attack segment
             // either.
             EXPECT_EQ(r.encoded.aux.loopBegin, r.encoded.aux.loopEnd);
             EXPECT_GT(r.encoded.aux.loopEnd, 0u);
         }},
        {"looped stereo with a 40-frame attack before a later loop", sharc, plain, stereoSweep, 2, 80, 2000, 6000, true,
         CSmpEncode::kException_InvalidLoop, nullptr},
        {"loop of 10 frames is unwound to at least K", sharc, plain, Make(ESignal::Sweep, 300, 1), 1, 0, 290, 300, true, -1,
         [](const SRun& r) {
             CAttributes attributes;
             SStrokeAttributes stroke;
             CSmpStreamBridgeDecode samples;
             DecodeFile(r.encoded.file, 1, &attributes, &stroke, &samples);
             const int loop = samples.GetLoopEnd() - samples.GetLoopBegin();
             // The loop given is 290 to 300, so 10 values. Only whole repeats keep its sound, so
             // the unwound length must reach 64 and also stay a multiple of 10; 70 is the smallest
             // length that passes both checks.
             EXPECT_GE(loop, 64);
             EXPECT_EQ(loop % 10, 0);
         }},
        {"order zero only", sharc, zeroOnly, quiet, 1, 0, 10000, 10000, false, -1,
         [&](const SRun& r) {
             for (const auto& h : Headers(sharc, r.encoded.blocks, 1))
                 EXPECT_EQ(h.filterOrder, 0);
         }},
        {"fixed width 16", voidMetric, width16, quiet, 1, 0, 10000, 10000, false, -1,
         [&](const SRun& r) {
             const auto headers = Headers(voidMetric, r.encoded.blocks, 1);
             // Stops one short of the end to leave out the stop mark, whose fields don't describe
             // coded samples. Writing i + 1 on the left avoids the unsigned wrap that size() - 1
             // would give for an empty list.
             for (size_t i = 0; i + 1 < headers.size(); ++i)
                 EXPECT_EQ(headers[i].bitWidth, 16);
         }},
        {"zeros code with width 2", sharc, plain, std::vector<int32_t>(5000, 0), 1, 0, 5000, 5000, false, -1,
         [&](const SRun& r) {
             const auto headers = Headers(sharc, r.encoded.blocks, 1);
             // Demands at least one coded block besides the stop mark; otherwise the loop below
             // would check nothing and still pass.
             ASSERT_GE(headers.size(), 2u);
             for (size_t i = 0; i + 1 < headers.size(); ++i)
                 EXPECT_EQ(headers[i].bitWidth, 2);
         }},
        {"stereo stop mark carries 64", sharc, plain, stereoSweep, 2, 0, 6000, 6000, false, -1,
         [&](const SRun& r) {
             const auto headers = Headers(sharc, r.encoded.blocks, 2);
             // back() is undefined on an empty vector, so the lambda has to return here if there
             // are no headers.
             ASSERT_FALSE(headers.empty());
             EXPECT_TRUE(headers.back().IsStop());
             EXPECT_EQ(headers.back().sampleCnt, 64);
         }},
        {"stereo positions inside a frame are taken to whole frames", sharc, plain, stereoSweep, 2, 0, 3001, 5999, true, -1,
         [&](const SRun& r) {
             CAttributes attributes;
             SStrokeAttributes stroke;
             CSmpStreamBridgeDecode samples;
             DecodeFile(r.encoded.file, 1, &attributes, &stroke, &samples);
             // The row gives 3001 and 5999, both of which point at the second channel of a frame.
             // An odd loop position after decoding would swap the channels at the loop.
             EXPECT_EQ(samples.GetLoopBegin() % 2, 0);
             EXPECT_EQ(samples.GetLoopEnd() % 2, 0);
             // 5998 is the last whole-frame position not beyond the given end of 5999. The encode
             // shift is zero or negative here, so negating it gives a valid right shift: with a
             // shift of -2, a source value of 1001 is expected back as 250.
             for (unsigned i = 0; i < 5998; ++i)
                 ASSERT_EQ(samples[i], stereoSweep[i] >> -r.encoded.aux.encodeShift) << i;
         }},
        {"no samples: a lone stop mark", sharc, plain, {}, 1, 0, 0, 0, false, -1,
         [](const SRun& r) { EXPECT_EQ(r.encoded.blocks.size(), 4u); }},
        {"16-bit full scale is coded at a lower depth", sharc, plain, Make(ESignal::Noise, 4000, 1), 1, 0, 4000, 4000, false, -1,
         [](const SRun& r) { EXPECT_LE(r.encoded.aux.encodeShift, -2); }},
        {"24-bit values without scaling cannot reach the density", sharc,
         SEncodeAttributes{16, 0, 0, kNormalizeEncode_None},
         [] {
             // The lambda is called on the spot to build the row's values. Multiplying by 256 adds
             // eight bits to the signal's range, and with normalizing set to none the encoder may
             // not scale them down again.
             std::vector<int32_t> v = Make(ESignal::Noise, 2000, 1);
             for (auto& x : v)
                 x *= 256;
             return v;
         }(),
         1, 0, 2000, 2000, false, CSmpEncode::kException_DensityNotReachable, nullptr},
    };
    for (const auto& c : kCases)
    {
        // Adds the row's name to any failure message, since all rows fail at the same few source
        // lines.
        SCOPED_TRACE(c.name);
        SRun run;
        Encode(run, c.codec, c.params, c.values, c.channels, 16, c.secondStart, c.loopBegin, c.end, c.loop);
        EXPECT_EQ(run.thrown, c.thrown);
        // After an exception there is no finished file to decode, so the checks on the result run
        // only for a successful attempt.
        if (run.thrown == -1)
        {
            EXPECT_EQ(CheckStroke(c.codec, run.encoded.file, 1, c.channels).fault, "");
            // Calling an empty std::function throws, so the null entry has to be tested first.
            if (c.check)
                c.check(run);
        }
    }
}

// Checks the two refusals of EncodeStroke by exception value: an id missing from the attributes,
// and a progress object that has been told to quit. Both go through the same encoder, so the first
// refusal must not spoil it for the second.
TEST(TQ1Encode, UnknownStrokeAndCancel)
{
    const SCodec codec = CodecOf(kFormat_3, kMetric_Sharc);
    CAttributes attributes;
    Describe(attributes, {1});
    auto source = Source(Make(ESignal::Sweep, 2000, 1), 1, 16, 0, 2000, 2000);
    CProgress progress;
    CEncode encoder(codec, SEncodeAttributes{}, progress);
    encoder.EncodeBegin(attributes);
    // EXPECT_THROW checks only the type, so the same call is repeated below to compare the value
    // that was thrown.
    EXPECT_THROW(encoder.EncodeStroke(StrokeOf(2, false), *source), CSmpEncode::EException);
    try
    {
        encoder.EncodeStroke(StrokeOf(2, false), *source);
    }
    catch (CSmpEncode::EException e)
    {
        EXPECT_EQ(e, CSmpEncode::kException_UnknownStroke);
    }
    // Quit comes after the encoder was built and begun, so the encoder has to notice the change in
    // the progress object it was given. Stroke 1 is described, which leaves the cancel as the
    // reason for the refusal.
    progress.Quit();
    try
    {
        encoder.EncodeStroke(StrokeOf(1, false), *source);
        // Reached only if nothing was thrown; without it the test would pass silently.
        ADD_FAILURE() << "no cancel";
    }
    catch (CSmpEncode::EException e)
    {
        EXPECT_EQ(e, CSmpEncode::kException_Cancelled);
    }
}

// A 16-bit source coded at a lower depth decodes to its values shifted by
// the encode shift, and its decoded stroke codes to the same blocks again.
TEST(TQ1Encode, LoweredDepthIsStable)
{
    const SCodec codec = CodecOf(kFormat_4, kMetric_Sharc);
    const std::vector<int32_t> values = Make(ESignal::Noise, 3000, 2);
    auto source = Source(values, 2, 16, 0, 2000, 6000);
    CAttributes attributes;
    Describe(attributes, {1});
    SEncoded first;
    EncodeOne(codec, SEncodeAttributes{}, attributes, StrokeOf(1, true), *source, &first);
    // Without a negative shift the depth was not lowered and the test would prove nothing. The
    // comparison below also relies on it, as it shifts right by the negated value.
    ASSERT_LT(first.aux.encodeShift, 0);

    CAttributes decodedAttributes;
    SStrokeAttributes stroke;
    CSmpStreamBridgeDecode decoded;
    CDecode decoder(SDecodeAttributes{});
    decoder.DecodeBegin(first.file, &decodedAttributes);
    decoder.DecodeStroke(1, first.file, &stroke, &decoded);
    decoder.DecodeEnd(first.file, &decodedAttributes);
    for (unsigned i = 0; i < values.size(); ++i)
    {
        int32_t v = 0;
        decoded.ReadAt(&v, 1, i);
        // The shift rounds towards minus infinity, unlike a division: with an encode shift of -2,
        // a source value of -5 must decode to -2, not -1.
        ASSERT_EQ(v, values[i] >> -first.aux.encodeShift) << i;
    }
    SEncoded second;
    // The decoded attributes and stroke are passed on together with the samples, so that the
    // second pass works from what the file holds and not from the original description.
    EncodeOne(codec, SEncodeAttributes{}, decodedAttributes, stroke, decoded, &second);
    EXPECT_EQ(FirstDifference(second.blocks, first.blocks), "");
}

// Checks what the encoder reports through its progress object: the order of the log lines while
// the file is begun, the byte totals and the range of the coding density.
TEST(TQ1Encode, StatisticsAndLog)
{
    struct SLog : CProgress
    {
        void OnLog(const std::string& text) override { lines.push_back(text); }
        std::vector<std::string> lines;
    };
    const SCodec codec = CodecOf(kFormat_3, kMetric_Sharc);
    CAttributes attributes;
    Describe(attributes, {1});
    // The category is there so that the log has a category line to show between the common and the
    // map section.
    attributes.AddCategory();
    auto source = Source(Make(ESignal::Sweep, 4000, 1), 1, 16, 0, 4000, 4000);
    SLog progress;
    CEncode encoder(codec, SEncodeAttributes{}, progress);
    encoder.EncodeBegin(attributes);
    // An assertion rather than an expectation, because the lines are indexed directly below.
    ASSERT_GE(progress.lines.size(), 4u);
    EXPECT_EQ(progress.lines[0], "Build TSMP Section\n");
    EXPECT_EQ(progress.lines[1], "Build Common Section\n");
    EXPECT_EQ(progress.lines[2], "Build Category Section\n");
    EXPECT_EQ(progress.lines[3], "Build Map Section\n");
    encoder.EncodeStroke(StrokeOf(1, false), *source);
    RUzuStreamMemory file;
    encoder.EncodeEnd(&file);
    // The consumed bytes are those of the source at its own depth: 4000 samples of 16 bits make
    // 8000 bytes.
    EXPECT_EQ(progress.GetConsumedBytes(), 16 * 4000 / 8);
    EXPECT_GT(progress.GetProducedBytes(), 0);
    double lo = 0, hi = 0;
    progress.GetCodingDensity(&lo, &hi);
    EXPECT_GE(lo, 32.0 / 15.0);
    EXPECT_GE(hi, lo);
    // find compares whole strings, so the length of the ruler and the line break are part of what
    // is checked.
    EXPECT_NE(std::find(progress.lines.begin(), progress.lines.end(), "[1] Segment 1 ==========================================\n"),
              progress.lines.end());
    EXPECT_NE(std::find(progress.lines.begin(), progress.lines.end(), "Build Stroke Section\n"), progress.lines.end());
}

// Generations outside 1 to 4 get the coders that do nothing.
TEST(TQ1Encode, FactoryGivesVoidCodersOutsideTheGenerations)
{
    CProgress progress;
    // 1 and 4 are the outermost valid generations, 0 and 5 their nearest neighbours outside.
    for (int format : {0, 1, 4, 5})
    {
        SCOPED_TRACE(format);
        const SCodec codec = CodecOf(EFormat(format), kMetric_Sharc);
        auto decoder = CreateDecoder(codec, SDecodeAttributes{});
        auto encoder = CreateEncoder(codec, SEncodeAttributes{}, progress);
        const bool isVoid = format == 0 || format == 5;
        EXPECT_EQ(dynamic_cast<Void::CDecode*>(decoder.get()) != nullptr, isVoid);
        EXPECT_EQ(dynamic_cast<Void::CEncode*>(encoder.get()) != nullptr, isVoid);
        if (isVoid)
        {
            RUzuStreamMemory empty;
            CAttributes attributes;
            // Sets a marker value first, so that a decoder which overwrote or cleared the
            // attributes would be caught below.
            attributes.GetCommon().SetRevision(7);
            CSmpStreamBridgeDecode samples;
            SStrokeAttributes stroke;
            decoder->DecodeBegin(empty, &attributes);
            decoder->DecodeStroke(1, empty, &stroke, &samples);
            decoder->DecodeEnd(empty, &attributes);
            EXPECT_EQ(attributes.GetCommon().GetRevision(), 7u);
            EXPECT_EQ(samples.GetLength(), 0u);
            RUzuStreamMemory out;
            encoder->EncodeBegin(attributes);
            encoder->EncodeEnd(&out);
            EXPECT_EQ(out.GetSize(), 0u);
        }
    }
}

// Sections in file order: first, "hdr", ["cat"], "map", strokes by descending
// id, ["sty"], "meta"; every stroke decodes.
TEST(TQ1Encode, SectionOrderAndStrokesByDescendingId)
{
    const SCodec codec = CodecOf(kFormat_3, kMetric_Sharc);
    CAttributes attributes;
    Describe(attributes, {4, 9, 6});
    attributes.AddCategory();
    auto source = Source(Make(ESignal::Sweep, 1500, 1), 1, 16, 0, 1500, 1500);
    CProgress progress;
    RUzuStreamMemory file;
    {
        CEncode encoder(codec, SEncodeAttributes{}, progress);
        encoder.EncodeBegin(attributes);
        // The coding order is neither ascending nor descending, so the descending order found in
        // the file has to come from the encoder.
        for (int id : {6, 4, 9})
            encoder.EncodeStroke(StrokeOf(id, false), *source);
        encoder.EncodeEnd(&file);
    }
    std::vector<std::string> order;
    CSectionIterator it(codec.format, file);
    auto name = [&] {
        std::string text;
        // A tag packs up to four characters into 32 bits, first character in the high byte. Zero
        // bytes are skipped, so a three-letter tag gives "hdr" without a stray null character in
        // the string.
        for (int shift = 24; shift >= 0; shift -= 8)
            if (char c = char(it.GetTag() >> shift))
                text += c;
        if (it.GetTag() == kTagStroke)
        {
            // A stroke section's body begins with its id, which is appended to tell the strokes
            // apart, as in "stk9". The seek moves the file's own position between steps of the
            // iterator, so the iterator must not depend on where it was left.
            file.Seek(it.GetBodyStart());
            text += std::to_string(file.GetU32());
        }
        return text;
    };
    // The iterator already stands on the first section when built, so its name is taken before the
    // first call of Next.
    order.push_back(name());
    while (it.Next())
        order.push_back(name());
    EXPECT_EQ(order, (std::vector<std::string>{"TSMP", "hdr", "cat", "map", "stk9", "stk6", "stk4", "meta"}));
    for (unsigned id : {4u, 6u, 9u})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(CheckStroke(codec, file, id, 1).fault, "");
    }
}

// Strokes encoded on worker threads at the same time, and decoded so, give
// the same file and samples as one after another.
TEST(TQ1Encode, StrokesInParallelMatchSequential)
{
    const SCodec codec = CodecOf(kFormat_4, kMetric_Sharc);
    CAttributes attributes;
    Describe(attributes, {1, 2, 3, 4});
    std::vector<std::unique_ptr<CSmpStreamBridgeDecode>> sources;
    // The lengths differ between strokes: 3000 + 500 * i stereo frames are 6000 + 1000 * i values,
    // which is the end position passed along. Strokes of unequal length make it likelier that
    // threads finish out of order.
    for (int i = 0; i < 4; ++i)
        sources.push_back(Source(Make(i % 2 ? ESignal::Noise : ESignal::Sweep, 3000 + 500 * i, 2, uint32_t(i)), 2, 16, 0, 2000, 6000 + 1000 * i));
    auto encode = [&](bool parallel) {
        CProgress progress;
        RUzuStreamMemory file;
        CEncode encoder(codec, SEncodeAttributes{}, progress);
        encoder.EncodeBegin(attributes);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
        {
            // i is captured by value because the loop changes it while earlier threads may still
            // be running. The rest is captured by reference and outlives the threads, which are
            // joined before the lambda returns.
            auto job = [&, i] { encoder.EncodeStroke(StrokeOf(i + 1, true), *sources[size_t(i)]); };
            if (parallel)
                threads.emplace_back(job);
            else
                job();
        }
        // EncodeEnd needs all strokes finished, and destroying a thread that was not joined ends
        // the program. In the sequential run the list is empty.
        for (auto& t : threads)
            t.join();
        encoder.EncodeEnd(&file);
        return Bytes(file);
    };
    const std::vector<uint8_t> sequential = encode(false);
    EXPECT_EQ(FirstDifference(encode(true), sequential), "");

    RUzuStreamMemory file;
    file.AssignCopy(sequential.data(), sequential.size());
    CAttributes decodedAttributes;
    CDecode decoder(SDecodeAttributes{});
    decoder.DecodeBegin(file, &decodedAttributes);
    // Both vectors get their full size up front, so the addresses handed to the threads stay valid
    // and each thread writes to its own element.
    std::vector<CSmpStreamBridgeDecode> outs(4);
    std::vector<SStrokeAttributes> strokes(4);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            // A stream carries a read position, as the Seek calls elsewhere show, so each thread
            // reads through a view of its own instead of sharing the file object.
            Util::RUzuStreamRef view(file);
            decoder.DecodeStroke(i + 1, view, &strokes[i], &outs[i]);
        });
    for (auto& t : threads)
        t.join();
    decoder.DecodeEnd(file, &decodedAttributes);
    for (unsigned i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        CAttributes a;
        SStrokeAttributes s;
        CSmpStreamBridgeDecode one;
        // Decodes the stroke again from scratch on this thread alone, as the reference for the
        // parallel result.
        DecodeFile(file, i + 1, &a, &s, &one);
        ASSERT_EQ(outs[i].GetLength(), one.GetLength());
        for (unsigned k = 0; k < one.GetLength(); ++k)
            ASSERT_EQ(outs[i][k], one[k]) << k;
        EXPECT_EQ(outs[i].GetLoopBegin(), one.GetLoopBegin());
    }
}

// The stored reference peak is the source's peak at 14 bits, whatever depth
// the source has and the encoder is asked for; a decoder hands it back with
// a 14-bit stroke, so decoding and encoding again at the default depth keeps
// the stored peak (it used to grow fourfold on every pass).
TEST(TQ1Encode, StoredPeakIsFourteenBitAndSurvivesDecodeAndEncode)
{
    struct SCase
    {
        const char* name;
        int bits;
        int32_t peak;
        int32_t stored;
    };
    // The stored peak is the source peak moved to 14 bits with its sign kept: -20000 at 16 bits is
    // divided by 4 to -5000, 3000000 at 24 bits by 1024 to 2929.69, cut to 2929, and -1500 at 12
    // bits is multiplied by 4 to -6000.
    const SCase kCases[] = {
        {"16-bit source", 16, -20000, -5000},
        {"24-bit source", 24, 3000000, 2929},
        {"14-bit source", 14, 6000, 6000},
        {"12-bit source", 12, -1500, -6000},
    };
    const SCodec codec = CodecOf(kFormat_3, kMetric_Sharc);
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> values(1500);
        // The sine reaches at most half the peak, so the value set next at index 157 is the one
        // extreme of the signal. That index lies near the sine's first crest, as 157 * 0.01 is
        // close to a quarter turn.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = int32_t(std::lround(c.peak / 2 * std::sin(double(i) * 0.01)));
        values[157] = c.peak;
        auto source = Source(values, 1, c.bits, 0, 1500, 1500);
        ASSERT_EQ(source->GetSrcPeak_Ref(), c.peak);
        CAttributes attributes;
        Describe(attributes, {2});
        SEncoded encoded;
        ASSERT_NO_THROW(EncodeOne(codec, SEncodeAttributes{}, attributes, StrokeOf(2, false), *source, &encoded));
        EXPECT_EQ(encoded.aux.refPeak, c.stored);
        // The second pass starts from the file written by the first, so an error that grows with
        // each pass shows up as well as one that appears at once.
        for (int pass = 1; pass <= 2; ++pass)
        {
            SCOPED_TRACE(pass);
            CAttributes decodedAttributes;
            SStrokeAttributes stroke;
            CSmpStreamBridgeDecode decoded;
            ASSERT_NO_THROW(DecodeFile(encoded.file, 2, &decodedAttributes, &stroke, &decoded));
            EXPECT_EQ(decoded.GetSrcPeak_Ref(), c.stored);
            SEncoded again;
            ASSERT_NO_THROW(EncodeOne(codec, SEncodeAttributes{}, decodedAttributes, stroke, decoded, &again));
            EXPECT_EQ(again.aux.refPeak, c.stored);
            // Puts the new file in place of the old one for the next pass. The bytes are copied
            // because the second result goes out of scope with this iteration.
            const std::vector<uint8_t> bytes = Bytes(again.file);
            encoded.file.AssignCopy(bytes.data(), bytes.size());
        }
    }
}

// A stroke's buffers are sized to the stroke: its coded stream holds exactly
// its coded bytes, and a decoded stroke exactly its values, whatever their
// number, rather than a doubling's worth or a fixed size.
TEST(TQ1Encode, StrokeBuffersAreSizedToTheStroke)
{
    const SCodec codec = CodecOf(kFormat_4, kMetric_Sharc);
    // In stereo these are 200, 60002 and 140000 values. None is a power of two, so a buffer grown
    // by doubling from one would not fit exactly by chance.
    for (int frames : {100, 30001, 70000})
    {
        SCOPED_TRACE(frames);
        const std::vector<int32_t> values = Make(ESignal::Sweep, frames, 2);
        auto source = Source(values, 2, 16, 0, int(values.size()), int(values.size()));
        CAttributes attributes;
        Describe(attributes, {1});
        CProgress progress;
        RUzuStreamMemory file;
        CEncode encoder(codec, SEncodeAttributes{}, progress);
        encoder.EncodeBegin(attributes);
        encoder.EncodeStroke(StrokeOf(1, false), *source);
        // Looked up between EncodeStroke and EncodeEnd, while the stroke is coded but the file not
        // yet written.
        const RUzuStreamMemory* coded = encoder.GetStrokeStream(1);
        ASSERT_NE(coded, nullptr);
        EXPECT_EQ(coded->GetAllocated(), coded->GetSize());
        encoder.EncodeEnd(&file);

        CAttributes decodedAttributes;
        SStrokeAttributes stroke;
        CSmpStreamBridgeDecode decoded;
        DecodeFile(file, 1, &decodedAttributes, &stroke, &decoded);
        // The decoded stroke may be longer than the source, so only a lower bound is checked here;
        // the exact fit is checked against its own length.
        EXPECT_GE(decoded.GetLength(), values.size());
        EXPECT_EQ(decoded.GetAllocated(), decoded.GetLength());
    }
}

namespace EncodeTests
{
struct SSectionCount : CProgress
{
    // The comparison gives 0 or 1, so the count rises by one for each log line that is exactly
    // this text.
    void OnLog(const std::string& text) override { sections += text == "Build Stroke Section\n"; }
    int sections = 0;
};

// Three strokes of different peaks; the loudest has the lowest id, so its
// section is written last.
struct SThreeStrokes
{
    SThreeStrokes()
    {
        Describe(attributes, {4, 9, 6});
        attributes.AddCategory();
        sources[4] = Source(Make(ESignal::Noise, 1500, 1), 1, 16, 0, 1500, 1500);
        sources[6] = Source(Make(ESignal::Sweep, 1700, 1), 1, 16, 0, 1700, 1700);
        sources[9] = Source(Make(ESignal::OneSample, 1300, 1), 1, 16, 0, 1300, 1300);
    }

    // Codes the strokes in the given order into a file; with ahead, every
    // stroke is announced first and the file is written after each stroke
    // as far as it can be. Returns the file's bytes; counts the stroke
    // sections written after each stroke.
    std::vector<uint8_t> Encode(const std::vector<int>& order, bool ahead, std::vector<int>* written = nullptr) const
    {
        const SCodec codec = CodecOf(kFormat_3, kMetric_Sharc);
        SSectionCount progress;
        RUzuStreamMemory file;
        CEncode encoder(codec, SEncodeAttributes{}, progress);
        encoder.EncodeBegin(attributes);
        // All announcements come before the first stroke is coded, and use the same stroke
        // attributes and sources as the coding below.
        if (ahead)
            for (const auto& [id, source] : sources)
                encoder.AnnounceStroke(StrokeOf(id, false), *source);
        for (int id : order)
        {
            encoder.EncodeStroke(StrokeOf(id, false), *sources.at(id));
            // Called in both modes, so that the unannounced run shows that nothing is written
            // early.
            encoder.EncodeReady(&file);
            // The counter runs on over the whole file, so the recorded numbers are totals and not
            // the sections added by this stroke.
            if (written)
                written->push_back(progress.sections);
        }
        encoder.EncodeEnd(&file);
        return Bytes(file);
    }

    CAttributes attributes;
    std::map<int, std::unique_ptr<CSmpStreamBridgeDecode>> sources;
};
}  // namespace EncodeTests

// Sections written while other strokes are still being coded are the bytes
// the end step alone writes, whatever order the strokes finish in; a stroke
// section is written once every stroke with a higher id is done.
TEST(TQ1Encode, WritingAheadGivesTheBytesOfTheEndStepAlone)
{
    using namespace EncodeTests;
    const SThreeStrokes strokes;
    // The reference file is coded without announcements, which leaves the writing to EncodeEnd.
    const std::vector<uint8_t> expected = strokes.Encode({4, 6, 9}, false);
    struct SCase
    {
        std::vector<int> order;
        bool ahead;
        std::vector<int> written;
    };
    // For the order 6, 9, 4: after 6 nothing goes out because 9 is still missing; once 9 is done,
    // 9 and 6 are both written, giving 2; stroke 4 makes it 3. For 4, 6, 9 everything waits for
    // the last stroke.
    const SCase cases[] = {
        {{9, 6, 4}, true, {1, 2, 3}},
        {{4, 6, 9}, true, {0, 0, 3}},
        {{6, 9, 4}, true, {0, 2, 3}},
        // Without every stroke announced nothing can be written ahead.
        {{9, 6, 4}, false, {0, 0, 0}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.order) + (c.ahead ? " ahead" : ""));
        std::vector<int> written;
        EXPECT_EQ(FirstDifference(expected, strokes.Encode(c.order, c.ahead, &written)), "");
        EXPECT_EQ(written, c.written);
    }
}

// Sections written ahead carry the announced peaks: a stroke then coded from
// other samples than announced makes the end step fail instead of writing a
// file whose levels are wrong.
TEST(TQ1Encode, StrokeCodedFromOtherSamplesThanAnnouncedFailsTheEnd)
{
    using namespace EncodeTests;
    const SThreeStrokes strokes;
    const SCodec codec = CodecOf(kFormat_3, kMetric_Sharc);
    CProgress progress;
    RUzuStreamMemory file;
    CEncode encoder(codec, SEncodeAttributes{}, progress);
    encoder.EncodeBegin(strokes.attributes);
    for (const auto& [id, source] : strokes.sources)
        encoder.AnnounceStroke(StrokeOf(id, false), *source);
    encoder.EncodeStroke(StrokeOf(9, false), *strokes.sources.at(9));
    // This call must come before the mismatched stroke: it writes sections that rest on the
    // announced peaks and can no longer be adapted.
    encoder.EncodeReady(&file);
    encoder.EncodeStroke(StrokeOf(6, false), *strokes.sources.at(6));
    // The loudest stroke coded from quiet samples lowers the file's peak.
    encoder.EncodeStroke(StrokeOf(4, false), *strokes.sources.at(9));
    // The mismatch is reported here and not by EncodeStroke, since it is the peak over all strokes
    // that has to agree with what was announced.
    EXPECT_THROW(encoder.EncodeEnd(&file), CSmpEncode::EException);
}
