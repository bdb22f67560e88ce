/*
 * Checks the stroke section: its header bytes, positions, gain and loop data as written, and the
 * same data read back by stroke id. Helpers build strokes with known values, write them behind a
 * TSMP section and read them either by walking over the sections or through an index built once
 * per stream. Header positions are words counted from the start of the stream, so a section's
 * bytes depend on what stands before it. The CDecodeLegacy collector and the static normalisation
 * fields of SAuxStrokeInfo are shared between tests, so a test that changes them has to put them
 * back.
 */
#include "External/Brusk/Codec/DSP.h"
#include "External/Brusk/Codec/DecodeLegacy.h"
#include "External/Brusk/Codec/SectionStroke.h"
#include "External/Brusk/Codec/tests/SectionFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

using namespace Brusk::Codec;
using namespace Brusk::Codec::TQ1;
using namespace SectionFixture;

namespace SectionStrokeTests
{
// Bundles the four arguments from which CSectionStroke writes a section, so that a test can fill
// them together and then change single fields.
struct SStroke
{
    SStrokeAttributes stroke;
    SSmpAttributes smp;
    SAuxStrokeInfo aux;
    RUzuStreamMemory coded;
};

// Sets the values that the layout tests look for in the bytes. Positions in aux are words relative
// to the first coded word; the writer turns them into positions in the stream.
void Fill(SStroke& s, int id)
{
    s.stroke.SetID(id);
    s.stroke.SetType(EStrokeType(3));
    s.stroke.SetRootKey(61);
    s.stroke.SetLevel(-6.0);
    s.stroke.SetAttackLen(1234);
    s.stroke.SetEmphasisMode(EEmphasisMode(2));
    s.smp.sampleRate = 44100;
    s.smp.channelCnt = 2;
    s.smp.srcBitDepth = 14;
    // Negative on purpose of the check: generations 1 and 2 store the magnitude 5000, later ones
    // the signed value, and a positive peak could not show the difference.
    s.aux.refPeak = -5000;
    s.aux.secondStart = 3;
    // Begin and end differ, which makes this a looped stroke; setting both to the same word turns
    // the loop off.
    s.aux.loopBegin = 10;
    s.aux.loopEnd = 12;
    // 48 bytes are 12 words of four bytes, so loopEnd 12 is the end of the data there. No byte is
    // zero, which lets the tests tell coded data from padding.
    for (int i = 0; i < 48; ++i)
        s.coded.PutU8(unsigned(0xC0 + i));
}

// Reads a big-endian number of up to four bytes; with a larger width the first bytes would be
// shifted out of the result.
uint32_t U(const Bytes& b, size_t at, int width)
{
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}
}  // namespace SectionStrokeTests

TEST(SectionStroke, HeaderLayoutPerVersion)
{
    struct SCase
    {
        const char* name;
        SCodec codec;
        unsigned version;
        unsigned headerSize;
        bool attack;
    };
    const SCase kCases[] = {
        {"generation 1", Codec(kFormat_1), 8, 87, false},
        {"generation 2", Codec(kFormat_2), 9, 51, false},
        {"generation 3", Codec(kFormat_3, 12), 10, 96, false},
        {"generation 3 sub-format 1", Codec(kFormat_3, 12, kSubFormat_1), 11, 96, true},
        {"generation 4", Codec(kFormat_4, 4), 11, 96, true},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSectionStroke::GetStrokeHdrSize(c.codec), c.headerSize);
        // The offset of the data also counts the section header in front of the body, 9 bytes up
        // to generation 2 and 12 after it. For generation 3 that is 12 + 96 = 108.
        EXPECT_EQ(CSectionStroke::GetStrokeBinOffset(c.codec), c.headerSize + (c.codec.format <= kFormat_2 ? 9 : 12));
        SectionStrokeTests::SStroke s;
        SectionStrokeTests::Fill(s, 7);
        s.stroke.EnableLoopDecay(true);
        s.stroke.SetLoopDecay(2.0);
        const SMetric& metric = GetEncodeMetric(c.codec);
        RUzuStreamMemory stream;
        CAttributes none;
        CSectionTSMP(none).Write(c.codec, metric, &stream);
        CSectionStroke(s.stroke, s.smp, s.aux, s.coded).Write(c.codec, metric, &stream);
        const Bytes bytes = Content(stream);
        RUzuStreamMemory check;
        Load(check, bytes);
        CSectionIterator it(c.codec.format, check);
        ASSERT_TRUE(it.Seek(kTagStroke));
        EXPECT_EQ(it.GetVersion(), c.version);
        const size_t b = size_t(it.GetBodyStart());
        // The header has three bytes for a decay, so only the low 24 bits of the DSP word can be
        // compared.
        const uint32_t decay = uint32_t(Decay2DSP(2.0f, SMetric::kEnvelopeUpdateRate)) & 0xFFFFFF;
        EXPECT_EQ(SectionStrokeTests::U(bytes, b, 4), 7u);
        EXPECT_EQ(bytes[b + 4], 3);
        EXPECT_EQ(bytes[b + 5], 61);
        EXPECT_EQ(SectionStrokeTests::U(bytes, b + 6, 2), 44100u);
        EXPECT_EQ(bytes[b + 8], 2);
        // 0xFFEC78 is -5000 in 24 bits, 0x1000000 - 0x1388.
        EXPECT_EQ(SectionStrokeTests::U(bytes, b + 13, 3), c.codec.format >= kFormat_3 ? 0xFFEC78u : 5000u);
        // Only generation 1 repeats the loop decay here, behind the start position. The others
        // hold 0x800000 in this place and carry the decay solely behind the loop begin, at offset
        // 40.
        EXPECT_EQ(SectionStrokeTests::U(bytes, b + 22, 3), c.codec.format == kFormat_1 ? decay : 0x800000u);
        EXPECT_EQ(SectionStrokeTests::U(bytes, b + 31, 3), 0x800000u);
        EXPECT_EQ(SectionStrokeTests::U(bytes, b + 40, 3), decay);
        // The first coded block follows the header and its alignment words.
        const uint32_t start = SectionStrokeTests::U(bytes, b + 18, 4);
        EXPECT_EQ(bytes[start * unsigned(metric.align)], 0xC0);
        EXPECT_EQ(SectionStrokeTests::U(bytes, b + 36, 4), start + 10);
        // The padding is chosen so that the loop begin falls on a segment boundary, not the start
        // of the data. Moving the loop begin therefore moves the data as well.
        EXPECT_EQ((start + 10) % unsigned(metric.segmentWords), 0u);
        // Everything between the end of the header and the first coded byte has to be zero.
        for (size_t i = b + c.headerSize; i < start * unsigned(metric.align); ++i)
            EXPECT_EQ(bytes[i], 0) << i;
        if (c.codec.format >= kFormat_3)
        {
            // The extra fields of generation 3 and later begin at offset 51, which is the whole
            // header size of generation 2.
            const size_t k = b + 51;
            if (c.attack)
            {
                EXPECT_EQ(SectionStrokeTests::U(bytes, k, 4), 1234u);
            }
            // With an attack length the level stands at body offset 57, otherwise at 52. The decay
            // follows five bytes after the level in both layouts.
            const size_t level = k + (c.attack ? 6 : 1);
            EXPECT_EQ(SectionStrokeTests::U(bytes, level, 4), 0xC0C00000u);  // -6.0f
            EXPECT_EQ(SectionStrokeTests::U(bytes, level + 5, 4), 0x40000000u);  // 2.0f
            // The header is 96 bytes in both layouts, so the one without an attack length ends in
            // five more zero bytes.
            const size_t trailing = c.attack ? 5 : 10;
            for (size_t i = b + 96 - trailing; i < b + 96; ++i)
                EXPECT_EQ(bytes[i], 0);
        }
    }
}

TEST(SectionStroke, PositionsFromTheExample)
{
    // SHARC: a section starting at byte 4000 with a loop begin 100 words into the data.
    SectionStrokeTests::SStroke s;
    SectionStrokeTests::Fill(s, 1);
    s.aux.start = 0;
    s.aux.loopBegin = 100;
    s.aux.loopEnd = 200;
    RUzuStreamMemory stream;
    // Moves the section to byte 4000; the zeros take the place of earlier sections because
    // positions count from the start of the stream.
    stream.PutZeros(4000);
    const SCodec codec = Codec(kFormat_3, 12);
    CSectionStroke(s.stroke, s.smp, s.aux, s.coded).Write(codec, s_kMetricSharc, &stream);
    const Bytes bytes = Content(stream);
    // The 12-byte section header comes first, so the body begins at 4012 and its 96 header bytes
    // end at 4108, which is word 1027.
    const size_t b = 4012;
    EXPECT_EQ(SectionStrokeTests::U(bytes, b + 18, 4), 1052u);
    // Data directly behind the header would put the loop begin at word 1127. The 25 padding words
    // move it to 1152, and the data start to 1052.
    EXPECT_EQ(SectionStrokeTests::U(bytes, b + 36, 4), 1152u);
    EXPECT_EQ(SectionStrokeTests::U(bytes, b + 45, 4), 1252u);
    // 25 words of padding: 100 zero bytes between the header (ending at word 1027) and the data.
    for (size_t i = 4108; i < 4208; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[4208], 0xC0);
}

TEST(SectionStroke, RoundTripEveryVersion)
{
    struct SCase
    {
        const char* name;
        SCodec codec;
        // Serves as input and as expected result: the stroke is written with the loop decay on or
        // off and has to come back the same way.
        bool decay;
    };
    const SCase kCases[] = {
        {"generation 1", Codec(kFormat_1), true},
        {"generation 2", Codec(kFormat_2), true},
        {"generation 3", Codec(kFormat_3, 12), false},
        {"generation 3 sub-format 1", Codec(kFormat_3, 12, kSubFormat_1), true},
        {"generation 4", Codec(kFormat_4, 4), true},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const SMetric& metric = GetEncodeMetric(c.codec);
        SectionStrokeTests::SStroke a, b;
        SectionStrokeTests::Fill(a, 5);
        SectionStrokeTests::Fill(b, 9);
        b.stroke.SetDetune(-1200);
        b.smp.sampleRate = 48000;
        b.stroke.EnableLoopDecay(c.decay);
        b.stroke.SetLoopDecay(0.75);
        // An empty loop at the end of the data. It has to read back as no loop, while the decay
        // setting is kept independently of it.
        b.aux.loopBegin = b.aux.loopEnd = 12;
        RUzuStreamMemory stream;
        CAttributes none;
        CSectionTSMP(none).Write(c.codec, metric, &stream);
        CSectionStroke(b.stroke, b.smp, b.aux, b.coded).Write(c.codec, metric, &stream);
        // Stroke 9 is written first and stroke 5 second, so reading 5 later has to pass over a
        // section with another id.
        CSectionStroke(a.stroke, a.smp, a.aux, a.coded).Write(c.codec, metric, &stream);

        // Gives the shared collector a zone for stroke 9, so that the read below has somewhere to
        // put the root key of an old generation.
        CDecodeLegacy::S_Create(c.codec)->Add(9, 80);
        SStrokeAttributes stroke;
        SSmpAttributes smp;
        // A value the section does not supply, so that the 0 checked below must have been set by
        // the read.
        smp.srcBitDepth = 99;
        SAuxStrokeInfo aux;
        ASSERT_EQ(CSectionStroke(9, &stroke, &smp, &aux).Read(c.codec, metric, stream), kSection_Ok);
        // A successful read leaves the stream on the first coded byte, where decoding can go on
        // without another seek.
        EXPECT_EQ(stream.Tell(), uint64_t(aux.start) * unsigned(metric.align));
        EXPECT_EQ(stream.GetU8(), 0xC0u);
        EXPECT_EQ(stroke.id, 9);
        EXPECT_EQ(stroke.rootKey, 61);
        EXPECT_EQ(stroke.type, EStrokeType(3));
        // The source had a detune of -1200; the section does not bring it back.
        EXPECT_EQ(stroke.detune, 0);
        // 48000 was set for this stroke and comes back as 24000, while the 44100 of the other
        // stroke returns unchanged.
        EXPECT_EQ(smp.sampleRate, 24000);
        EXPECT_EQ(smp.channelCnt, 2);
        EXPECT_EQ(smp.srcBitDepth, 0);
        EXPECT_FALSE(stroke.loop);  // loop begin equals end
        EXPECT_EQ(stroke.loopDecayEnabled, c.decay);
        if (c.decay)
        {
            // Compared as DSP words, because the float may come back slightly different and still
            // stand for the same stored decay.
            EXPECT_EQ(Decay2DSP(stroke.loopDecay, SMetric::kEnvelopeUpdateRate), Decay2DSP(0.75f, SMetric::kEnvelopeUpdateRate));
        }
        EXPECT_EQ(aux.refPeak, c.codec.format >= kFormat_3 ? -5000 : 5000);
        // Positions come back counted from the start of the stream, so the relative 3 that was
        // written has aux.start added to it.
        EXPECT_EQ(aux.secondStart, aux.start + 3);
        EXPECT_EQ(aux.loopEnd, aux.start + 12);
        const bool attack = c.codec.format == kFormat_4 || c.codec.subFormat == kSubFormat_1;
        EXPECT_EQ(stroke.attackLen, attack ? 1234u : 0u);
        // No normalisation: the mantissa is half the linear gain, the shift 24 + 1 - 14.
        EXPECT_EQ(aux.gainMantissa, Level2DSP(-6.0) >> 1);
        EXPECT_EQ(aux.gainShift, 11);
        EXPECT_NEAR(stroke.level, 20 * std::log10(GetDoubleNormalize(aux.gainMantissa, 1) * 8), 1e-4);
        if (c.codec.format <= kFormat_2)
        {
            // For generations 1 and 2 a read without an index also passes the root key on to the
            // zone of that stroke. With an index, SetRootKeys does this instead.
            EXPECT_EQ(CDecodeLegacy::S_Get()->GetZones()[0].zone.GetRootKey(), 61u);
        }
        // The collector is shared, so it goes before the next codec creates its own.
        CDecodeLegacy::S_Dispose();

        SStrokeAttributes other;
        // The stream now stands inside the coded data of stroke 9, and the read still finds stroke
        // 5: the search does not depend on the current position.
        ASSERT_EQ(CSectionStroke(5, &other, &smp, &aux).Read(c.codec, metric, stream), kSection_Ok);
        EXPECT_TRUE(other.loop);
        EXPECT_FALSE(other.loopDecayEnabled);
        EXPECT_EQ(smp.sampleRate, 44100);
        // Stroke sections exist but none has id 6. A file without such sections gives
        // kSection_Absent instead.
        EXPECT_EQ(CSectionStroke(6, &other, &smp, &aux).Read(c.codec, metric, stream), kSection_NoStrokeId);
    }
}

TEST(SectionStroke, ReadResults)
{
    const SCodec codec = Codec(kFormat_4, 4);
    SStrokeAttributes stroke;
    SSmpAttributes smp;
    SAuxStrokeInfo aux;
    RUzuStreamMemory stream;
    Load(stream, FirstSection(kFormat_4));
    EXPECT_EQ(CSectionStroke(1, &stroke, &smp, &aux).Read(codec, s_kMetricSharc_v4, stream), kSection_Absent);

    Bytes body(96, 0);
    // The id is the first big-endian word of the body, so this makes it stroke 1.
    body[3] = 1;
    Bytes bytes = FirstSection(kFormat_4);
    // Version 10 belongs to generation 3 without a sub-format; generation 4 expects 11, and a
    // matching id does not make up for that.
    AddSection(bytes, kFormat_4, kTagStroke, 10, body, 4);
    Load(stream, bytes);
    EXPECT_EQ(CSectionStroke(1, &stroke, &smp, &aux).Read(codec, s_kMetricSharc_v4, stream), kSection_WrongVersion);

    struct SCase
    {
        const char* name;
        uint32_t start;
        uint32_t end;
        int result;
    };
    // The section body runs from byte 28 to 124 (words 7 to 31).
    const SCase kCases[] = {
        {"start at the header", 7, 31, kSection_Ok},
        {"start before the section", 2, 31, kSection_WrongSize},
        {"end past the section", 7, 32, kSection_WrongSize},
        {"end before start", 20, 10, kSection_WrongSize},
        {"far away", 0x40000000, 0x40000001, kSection_WrongSize},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Bytes positioned = body;
        for (int i = 0; i < 4; ++i)
        {
            // Offset 18 holds the start and 45 the end, both big-endian: the shifts run 24, 16, 8,
            // 0.
            positioned[size_t(18 + i)] = uint8_t(c.start >> (24 - 8 * i));
            positioned[size_t(45 + i)] = uint8_t(c.end >> (24 - 8 * i));
        }
        Bytes file = FirstSection(kFormat_4);
        AddSection(file, kFormat_4, kTagStroke, 11, positioned, 4);
        // Confirms the word numbers in the cases: 16 bytes of first section, 12 of section header
        // and 96 of body make 124, which is word 31.
        ASSERT_EQ(file.size(), 124u);
        Load(stream, file);
        EXPECT_EQ(CSectionStroke(1, &stroke, &smp, &aux).Read(codec, s_kMetricSharc_v4, stream), c.result);
    }
}

TEST(SectionStroke, GainWithGlobalNormalisation)
{
    SectionStrokeTests::SStroke s;
    SectionStrokeTests::Fill(s, 1);
    SAuxStrokeInfo::s_isGlobalNormalize = true;
    SAuxStrokeInfo::s_globalPeak14 = -4096;
    // The sign of the peak does not matter. A 14-bit sample reaches 8192, twice 4096, so the gain
    // is 2.
    EXPECT_DOUBLE_EQ(CSectionStroke::GetGlobalNormGain_(s_kMetricSharc), 2.0);
    int shift = 0, mantissa = 0;
    CSectionStroke(s.stroke, s.smp, s.aux, s.coded).GetNormFactors(s_kMetricSharc, 0.0f, &shift, &mantissa);
    // These fields are static and the other tests count on no normalisation, so they are reset
    // right after the call.
    SAuxStrokeInfo::s_isGlobalNormalize = false;
    SAuxStrokeInfo::s_globalPeak14 = 1;
    // 524288 is also the mantissa of 0 dB without normalisation. The gain of 2 shows up only in
    // the shift, which is 12 instead of 11.
    EXPECT_EQ(mantissa, 1048576 / 2);
    EXPECT_EQ(shift, 24 + 2 - 14);
}

// A decoded stroke (14 bits, no encode shift, no global normalisation) that
// is written again keeps its gain word for word: over every mantissa word
// the level read back writes the same mantissa and shift. Above +18 dB a
// 32-bit float level is coarser than one mantissa step; there it lands on
// the nearest word the float can name.
TEST(SectionStroke, LevelReadBackWritesTheSameGainForEveryMantissa)
{
    SectionStrokeTests::SStroke s;
    SectionStrokeTests::Fill(s, 1);
    // The shift depends on the source bit depth and the encode shift, so both are fixed here to
    // keep it at 11 for the whole loop.
    s.smp.srcBitDepth = SMetric::kNomTgtBitDepth;
    s.aux.encodeShift = 0;
    SAuxStrokeInfo::s_isGlobalNormalize = false;
    const CSectionStroke writer(s.stroke, s.smp, s.aux, s.coded);
    const int kShift = 11;  // 24 + 1 - 14
    // 0 dB is the word 1 << 19, and 1 << 22 is eight times that: 20 * log10(8) is about 18.06 dB.
    const int kExactUpTo = 1 << 22;  // +18 dB
    int mismatches = 0;
    // Covers all 24-bit words, about 16.8 million, and stops after ten mismatches so that a broken
    // conversion does not flood the output.
    for (int word = 0; word < (1 << 24) && mismatches < 10; ++word)
    {
        int shift = 0, mantissa = 0;
        writer.GetNormFactors(s_kMetricSharc, CSectionStroke::GainToLevel(word, kShift), &shift, &mantissa);
        // The shift must match exactly in both ranges; only the mantissa may be off, by up to
        // three words, above the limit.
        const bool ok = shift == kShift && (word <= kExactUpTo ? mantissa == word : std::abs(mantissa - word) <= 3);
        if (!ok)
        {
            ++mismatches;
            ADD_FAILURE() << "word " << word << " writes back as " << mantissa << " shift " << shift;
        }
    }
    EXPECT_EQ(CSectionStroke::GainToLevel(1 << 19, kShift), 0.0f);
    // Silence becomes minus infinity, and the loop above has already shown for word 0 that the
    // writer turns it back into mantissa 0.
    EXPECT_EQ(CSectionStroke::GainToLevel(0, kShift), -HUGE_VALF);
}

// Write, read and write again through the section: the second section is
// the first byte for byte and 0 dB reads back as exactly 0 dB.
TEST(SectionStroke, DecodedLevelWritesTheSameSection)
{
    struct SCase
    {
        const char* name;
        SCodec codec;
        float level;
    };
    const SCase kCases[] = {
        {"0 dB, generation 3", Codec(kFormat_3, 12), 0.0f},
        {"0 dB, generation 1", Codec(kFormat_1), 0.0f},
        {"-6 dB, generation 4", Codec(kFormat_4, 4), -6.0f},
        {"+12 dB, generation 2", Codec(kFormat_2), 12.0f},
        {"-47.3 dB, generation 4", Codec(kFormat_4, 4), -47.3f},
        {"-96 dB, generation 3 sub-format 1", Codec(kFormat_3, 12, kSubFormat_1), -96.0f},
    };
    SAuxStrokeInfo::s_isGlobalNormalize = false;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const SMetric& metric = GetEncodeMetric(c.codec);
        SectionStrokeTests::SStroke s;
        SectionStrokeTests::Fill(s, 4);
        s.stroke.SetLevel(c.level);
        s.smp.srcBitDepth = SMetric::kNomTgtBitDepth;
        CAttributes none;
        RUzuStreamMemory first;
        CSectionTSMP(none).Write(c.codec, metric, &first);
        CSectionStroke(s.stroke, s.smp, s.aux, s.coded).Write(c.codec, metric, &first);

        // Starts as a copy, so that attributes the section does not carry keep their values for
        // the second write and only what was read can make a difference.
        SStrokeAttributes stroke = s.stroke;
        SSmpAttributes smp;
        SAuxStrokeInfo aux;
        ASSERT_EQ(CSectionStroke(4, &stroke, &smp, &aux).Read(c.codec, metric, first), kSection_Ok);
        if (c.level == 0.0f)
        {
            EXPECT_EQ(stroke.level, 0.0f);
        }
        RUzuStreamMemory second;
        CSectionTSMP(none).Write(c.codec, metric, &second);
        // Uses the original smp and aux, because the aux that was read holds stream positions
        // rather than relative ones.
        CSectionStroke(stroke, s.smp, s.aux, s.coded).Write(c.codec, metric, &second);
        // From generation 3 on the header also holds the level as a float, so equal bytes require
        // the very same float and not just the same mantissa.
        EXPECT_EQ(Content(second), Content(first));
    }
}

namespace SectionStrokeTests
{
// A memory stream that counts the windows its reader fetches from the store.
class CCountingStream : public RUzuStreamMemory
{
public:
    int ReadBuffer(uint64_t pos, int len, uint8_t* dst) const override
    {
        ++fetches;
        return RUzuStreamMemory::ReadBuffer(pos, len, dst);
    }
    mutable int fetches = 0;
};

// Holds what one read produced, including where it left the stream, so that two ways of reading
// can be compared field by field.
struct SReadResult
{
    int result = 0;
    SStrokeAttributes stroke;
    SSmpAttributes smp;
    SAuxStrokeInfo aux;
    uint64_t tell = 0;
};

// A null index makes the section walk over the stream; otherwise the index has to be built from
// this same stream, as its entries hold positions in it.
SReadResult ReadOne(const SCodec& codec, const RUzuStream& stream, uint32_t id, const CStrokeSectionIndex* index)
{
    SReadResult r;
    CSectionStroke section(id, &r.stroke, &r.smp, &r.aux);
    section.SetIndex(index);
    r.result = section.Read(codec, GetEncodeMetric(codec), stream);
    r.tell = stream.Tell();
    return r;
}

// Stroke sections of the ids in this order (a repeated id gets root key 70),
// with a foreign section after the first one.
void WriteStrokes(const SCodec& codec, const std::vector<int>& ids, size_t codedBytes, RUzuStream* stream)
{
    const SMetric& metric = GetEncodeMetric(codec);
    CAttributes none;
    CSectionTSMP(none).Write(codec, metric, stream);
    std::vector<int> seen;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        SStroke s;
        Fill(s, ids[i]);
        RUzuStreamMemory coded;
        for (size_t b = 0; b < codedBytes; ++b)
            coded.PutU8(unsigned(b * 7 + i));
        // Equal begin and end give strokes without a loop. The division drops a remainder: 40
        // bytes are 10 words of four.
        s.aux.loopBegin = s.aux.loopEnd = uint32_t(codedBytes / unsigned(metric.align));
        s.aux.refPeak = -100 * ids[i];
        s.stroke.SetLevel(-0.5f * float(i));
        // Marks repeats, so the root key tells which of two sections with one id was read: 61 for
        // the first, 70 for a later one.
        if (std::find(seen.begin(), seen.end(), ids[i]) != seen.end())
            s.stroke.SetRootKey(70);
        seen.push_back(ids[i]);
        CSectionStroke(s.stroke, s.smp, s.aux, coded).Write(codec, metric, stream);
        if (i == 0)
        {
            CScopedSectionWriter foreign(codec, metric, SSectionHeader(0x787878, 1), *stream);
            // Puts the second stroke's id where a stroke body has its own. A search that ignored
            // the tag would take this section for that stroke.
            stream->PutU32(uint32_t(ids[1]));
        }
    }
}

// 200 stroke sections of 5000 coded bytes each, ids 1 to 200 (generation 3);
// returns their ids.
std::vector<int> WriteManyStrokes(const SCodec& codec, RUzuStream* stream)
{
    std::vector<int> ids;
    for (int id = 1; id <= 200; ++id)
        ids.push_back(id);
    WriteStrokes(codec, ids, 5000, stream);
    return ids;
}
}  // namespace SectionStrokeTests

// Reads through the per-file index give exactly what the walk over every
// section gives: results, attributes, gains, positions and where the stream
// stands, also for a repeated id (the first section wins), an id no section
// carries, and a file without stroke sections.
TEST(SectionStroke, IndexReadsAsTheWalk)
{
    using namespace SectionStrokeTests;
    struct SCase
    {
        const char* name;
        SCodec codec;
    };
    const SCase kCases[] = {
        {"generation 1", Codec(kFormat_1)},
        {"generation 2", Codec(kFormat_2)},
        {"generation 3", Codec(kFormat_3, 12)},
        {"generation 4", Codec(kFormat_4, 4)},
    };
    const std::vector<int> ids = {5, 9, 7, 2, 7, 40};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RUzuStreamMemory stream;
        WriteStrokes(c.codec, ids, 40, &stream);
        const CStrokeSectionIndex index(c.codec, stream);
        // Both sections with id 7 are listed; the choice of the first is made when reading.
        ASSERT_EQ(index.GetEntries().size(), ids.size());
        for (uint32_t id : {5u, 9u, 7u, 2u, 40u, 99u})
        {
            SCOPED_TRACE(id);
            const SReadResult walk = ReadOne(c.codec, stream, id, nullptr);
            const SReadResult indexed = ReadOne(c.codec, stream, id, &index);
            EXPECT_EQ(indexed.result, walk.result);
            // Comparing the two ways alone would let both fail alike, so the result itself is
            // checked too.
            EXPECT_EQ(indexed.result, id == 99 ? kSection_NoStrokeId : kSection_Ok);
            EXPECT_EQ(indexed.tell, walk.tell);
            EXPECT_EQ(indexed.stroke.id, walk.stroke.id);
            EXPECT_EQ(indexed.stroke.rootKey, walk.stroke.rootKey);
            EXPECT_EQ(indexed.stroke.level, walk.stroke.level);
            EXPECT_EQ(indexed.stroke.loop, walk.stroke.loop);
            EXPECT_EQ(indexed.stroke.attackLen, walk.stroke.attackLen);
            EXPECT_EQ(indexed.smp.sampleRate, walk.smp.sampleRate);
            EXPECT_EQ(indexed.aux.start, walk.aux.start);
            EXPECT_EQ(indexed.aux.loopEnd, walk.aux.loopEnd);
            EXPECT_EQ(indexed.aux.refPeak, walk.aux.refPeak);
            EXPECT_EQ(indexed.aux.gainMantissa, walk.aux.gainMantissa);
            EXPECT_EQ(indexed.aux.gainShift, walk.aux.gainShift);
        }
        EXPECT_EQ(ReadOne(c.codec, stream, 7, &index).stroke.rootKey, 61);

        RUzuStreamMemory empty;
        CAttributes none;
        CSectionTSMP(none).Write(c.codec, GetEncodeMetric(c.codec), &empty);
        const CStrokeSectionIndex emptyIndex(c.codec, empty);
        // An empty index has to lead to kSection_Absent and not to kSection_NoStrokeId, just as
        // the walk does.
        EXPECT_EQ(ReadOne(c.codec, empty, 5, &emptyIndex).result, kSection_Absent);
        EXPECT_EQ(ReadOne(c.codec, empty, 5, nullptr).result, kSection_Absent);
    }
}

// With the index a stroke read fetches only the windows of its own section,
// however many sections stand before it.
TEST(SectionStroke, IndexedReadTouchesOnlyItsSection)
{
    using namespace SectionStrokeTests;
    const SCodec codec = Codec(kFormat_3, 12);
    CCountingStream stream;
    WriteManyStrokes(codec, &stream);
    const CStrokeSectionIndex index(codec, stream);
    for (int id : {1, 100, 200})
    {
        SCOPED_TRACE(id);
        // Building the index goes over the whole stream, so its fetches are cleared and only those
        // of the single read count.
        stream.fetches = 0;
        const SReadResult r = ReadOne(codec, stream, uint32_t(id), &index);
        ASSERT_EQ(r.result, kSection_Ok);
        EXPECT_EQ(r.stroke.id, id);
        // The limit is the same for id 200, although 199 stroke sections with 5000 coded bytes
        // each stand before it.
        EXPECT_LE(stream.fetches, 3);
    }
}

// Strokes of generation-1 and generation-2 files read on several threads at
// once: the root keys reach the shared zone collector once, from the index,
// and the reads themselves never write it (a root key planted in the
// collector afterwards stays), while every thread reads every stroke right.
TEST(SectionStroke, ParallelReadsOfOldGenerationsLeaveTheZoneCollectorAlone)
{
    using namespace SectionStrokeTests;
    const SCodec kCodecs[] = {Codec(kFormat_1), Codec(kFormat_2)};
    const std::vector<int> ids = {3, 5, 8, 11, 12, 20};
    for (const auto& codec : kCodecs)
    {
        SCOPED_TRACE(codec.format);
        RUzuStreamMemory file;
        WriteStrokes(codec, ids, 64, &file);
        CDecodeLegacy* legacy = CDecodeLegacy::S_Create(codec);
        // The checks below use the index of an id as the index of its zone, so the zones have to
        // be added in the order of ids.
        for (int id : ids)
            legacy->Add(unsigned(id), 100 + id);
        legacy->Add(77, 127);  // a zone without a stroke keeps root key 0

        const CStrokeSectionIndex index(codec, file);
        index.SetRootKeys(codec, legacy);
        for (size_t z = 0; z < ids.size(); ++z)
            EXPECT_EQ(legacy->GetZones()[z].zone.GetRootKey(), 61u);
        EXPECT_EQ(legacy->GetZones().back().zone.GetRootKey(), 0u);

        for (int id : ids)
            legacy->SetRootKey(unsigned(id), 1);
        const int kThreads = 8;
        // Each thread appends only to its own inner vector, so the results need no lock.
        std::vector<std::vector<SReadResult>> results(kThreads);
        std::vector<std::thread> threads;
        // The thread number is captured by value, since the loop variable changes while the
        // threads start.
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Each thread reads through its own view, which keeps the stream positions apart;
                // the index is shared and only read.
                const Util::RUzuStreamRef view(file);
                for (int round = 0; round < 20; ++round)
                    for (int id : ids)
                        results[size_t(t)].push_back(ReadOne(codec, view, uint32_t(id), &index));
            });
        for (auto& thread : threads)
            thread.join();

        for (int t = 0; t < kThreads; ++t)
            for (size_t i = 0; i < results[size_t(t)].size(); ++i)
            {
                // The ids repeat in order within a thread, 6 per round and 120 in all, so result 7
                // belongs to ids[1], which is 5.
                const SReadResult& r = results[size_t(t)][i];
                ASSERT_EQ(r.result, kSection_Ok);
                EXPECT_EQ(r.stroke.id, ids[i % ids.size()]);
                EXPECT_EQ(r.stroke.rootKey, 61);
                // Written as -100 times the id; these generations keep only the magnitude.
                EXPECT_EQ(r.aux.refPeak, 100 * ids[i % ids.size()]);
            }
        for (size_t z = 0; z < ids.size(); ++z)
            EXPECT_EQ(legacy->GetZones()[z].zone.GetRootKey(), 1u);
        CDecodeLegacy::S_Dispose();
    }
}

namespace SectionStrokeTests
{
// A memory stream that hands its bytes out only as copies, as a stream over
// a file does.
class CCopyingStream : public RUzuStreamMemory
{
public:
    // Without a direct pointer the readers have to fetch the bytes through copies, which is the
    // second path under test.
    const uint8_t* GetDirect(uint64_t, uint64_t) const override { return nullptr; }
};

struct SWalkStep
{
    uint32_t tag, version, size;
    uint64_t bodyStart, tell;
    // Compares all five fields, which lets two whole walks be compared as vectors.
    bool operator==(const SWalkStep&) const = default;
};

std::vector<SWalkStep> Walk(EFormat format, const RUzuStream& stream)
{
    std::vector<SWalkStep> steps;
    CSectionIterator it(format, stream);
    // The iterator stands on the first section as soon as it is built, so that one is recorded
    // before Next is called.
    do
        steps.push_back({it.GetTag(), it.GetVersion(), it.GetSize(), it.GetBodyStart(), stream.Tell()});
    while (it.Next());
    return steps;
}
}  // namespace SectionStrokeTests

// A payload held in memory is walked by reading the headers in place, a
// stream that only copies bytes out window by window: both give the same
// headers, positions and index, also when the bytes end inside a header.
TEST(SectionStroke, WalksInPlaceAndThroughCopiesAgree)
{
    using namespace SectionStrokeTests;
    const SCodec kCodecs[] = {Codec(kFormat_1), Codec(kFormat_2), Codec(kFormat_3, 12), Codec(kFormat_4, 4)};
    const std::vector<int> ids = {5, 9, 7, 2, 7, 40};
    for (const auto& codec : kCodecs)
        for (const size_t cut : {size_t(0), size_t(5)})
        {
            SCOPED_TRACE(testing::Message() << "generation " << codec.format << ", header cut after " << cut << " bytes");
            RUzuStreamMemory written;
            WriteStrokes(codec, ids, 40, &written);
            std::vector<uint8_t> bytes(written.GetBuffer(), written.GetBuffer() + written.GetSize());
            // A header the bytes end in: only its first bytes are there.
            bytes.insert(bytes.end(), {0x73, 0x74, 0x72, 0x6b, 0x00});
            // A cut of 0 removes the five added bytes again and leaves a complete file; a cut of 5
            // keeps them as an unfinished header at the end.
            bytes.resize(bytes.size() - 5 + cut);
            RUzuStreamMemory inPlace;
            inPlace.AssignCopy(bytes.data(), bytes.size());
            CCopyingStream copied;
            copied.AssignCopy(bytes.data(), bytes.size());

            const auto steps = Walk(codec.format, inPlace);
            // Six strokes, the TSMP section and the foreign one make 8 steps. The unfinished
            // header counts as one more step, giving 9.
            EXPECT_EQ(steps.size(), ids.size() + 2 + (cut > 0 ? 1 : 0));
            EXPECT_TRUE(steps == Walk(codec.format, copied));

            const CStrokeSectionIndex a(codec, inPlace), b(codec, copied);
            // The unfinished header gets no entry in the index, so the count stays at six with and
            // without it.
            ASSERT_EQ(a.GetEntries().size(), ids.size());
            ASSERT_EQ(b.GetEntries().size(), ids.size());
            for (size_t i = 0; i < ids.size(); ++i)
            {
                SCOPED_TRACE(i);
                EXPECT_EQ(a.GetEntries()[i].id, uint32_t(ids[i]));
                EXPECT_EQ(a.GetEntries()[i].id, b.GetEntries()[i].id);
                EXPECT_EQ(a.GetEntries()[i].rootKey, b.GetEntries()[i].rootKey);
                EXPECT_EQ(a.GetEntries()[i].version, b.GetEntries()[i].version);
                EXPECT_EQ(a.GetEntries()[i].bodyStart, b.GetEntries()[i].bodyStart);
                EXPECT_EQ(a.GetEntries()[i].size, b.GetEntries()[i].size);
            }
            EXPECT_EQ(inPlace.Tell(), copied.Tell());
        }
}

// Walking the sections of a payload in memory, as every whole-file decode
// does several times, fetches no window of the stream per section.
TEST(SectionStroke, WalkOverAPayloadInMemoryFetchesNoWindowPerSection)
{
    using namespace SectionStrokeTests;
    const SCodec codec = Codec(kFormat_3, 12);
    CCountingStream stream;
    const std::vector<int> ids = WriteManyStrokes(codec, &stream);
    // Clears what writing may have added, so that only the two walks below are counted.
    stream.fetches = 0;
    CSectionIterator it(codec.format, stream);
    // No section has this tag, so the search has to run through to the end.
    EXPECT_FALSE(it.Seek(MakeTag("zzz")));
    const CStrokeSectionIndex index(codec, stream);
    EXPECT_EQ(index.GetEntries().size(), ids.size());
    // The search and the index each pass 202 sections, so even one fetch per section would go far
    // beyond this limit.
    EXPECT_LE(stream.fetches, 2);
}
