/*
 * Checks how a preset is stored in a section and converted between format generations. A sample
 * preset is written to a memory stream behind a TSMP section, then examined through a section
 * iterator or as raw body bytes and read back into new attributes. The layout depends on
 * generation and minor, so the tests pin versions, payload sizes and single byte offsets.
 * Hand-built sections cover shortened bodies, a wrong version and absence. Reading a record of one
 * version also fills the records of other versions by conversion.
 */
#include "External/Brusk/Codec/SectionPreset.h"
#include "External/Brusk/Codec/tests/SectionFixture.h"

#include <gtest/gtest.h>

using namespace Brusk::Codec;
using namespace Brusk::Codec::TQ1;
using namespace SectionFixture;

namespace SectionPresetTests
{
Bytes Write(const SCodec& codec, const CAttributes& attributes)
{
    RUzuStreamMemory stream;
    const SMetric& metric = GetEncodeMetric(codec);
    CSectionTSMP(attributes).Write(codec, metric, &stream);
    CSectionPreset(attributes).Write(codec, metric, &stream);
    return Content(stream);
}

// Each record gets its own number range, so a value read back tells where it came from: index 21
// is 31 in preset7 but 121 in preset9.
CAttributes Sample()
{
    CAttributes attributes;
    SPreset* preset = attributes.AddPreset();
    for (unsigned i = 0; i < SPreset5::kCnt; ++i)
        preset->preset5.value[i] = int(i % 3);
    for (unsigned i = 0; i < SPreset7::kCnt; ++i)
        preset->preset7.value[i] = int(10 + i);
    for (unsigned i = 0; i < SPreset9::kCnt; ++i)
        preset->preset9.value[i] = int(100 + i);
    // These nine run from -65000 to -73000, too large for one byte; the generation 4 body gives
    // each of them four.
    for (unsigned i = 65; i <= 73; ++i)
        preset->preset9.value[i] = -int(1000 * i);
    preset->preset9.value[83] = 0;
    preset->preset9.value[85] = 0;
    preset->preset9.flag1 = true;
    preset->preset9.flag3 = true;
    return attributes;
}
}  // namespace SectionPresetTests

TEST(SectionPreset, PayloadPerGenerationAndMinor)
{
    struct SCase
    {
        const char* name;
        SCodec codec;
        unsigned version;
        size_t payload;
    };
    // The version follows the generation, but the payload also depends on the minor: generation 3
    // grows from 9 to 24 bytes at minor 12, generation 4 from nothing to 105 at minor 4. The sum
    // lists the groups in body order.
    const SCase kCases[] = {
        {"generation 1", Codec(kFormat_1), 5, 9},
        {"generation 2", Codec(kFormat_2), 5, 9},
        {"generation 3, minor 11", Codec(kFormat_3, 11), 7, 9},
        {"generation 3, minor 12", Codec(kFormat_3, 12), 7, 24},
        {"generation 4, minor 3", Codec(kFormat_4, 3), 17, 0},
        {"generation 4, minor 4", Codec(kFormat_4, 4), 17, 2 + 4 + 37 + 36 + 9 + 3 + 4 + 1 + 9},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const CAttributes source = SectionPresetTests::Sample();
        const Bytes bytes = SectionPresetTests::Write(c.codec, source);
        RUzuStreamMemory stream;
        Load(stream, bytes);
        CSectionIterator it(c.codec.format, stream);
        ASSERT_TRUE(it.Seek(kTagPreset));
        EXPECT_EQ(it.GetVersion(), c.version);
        const unsigned align = unsigned(GetEncodeMetric(c.codec).align);
        // The section size includes padding up to the next multiple of align. With align 4 and a
        // body starting on such a multiple, 105 bytes take 3 more and the size is 108. The outer
        // modulo turns a full align into zero.
        EXPECT_EQ(it.GetSize(), (c.payload + (align - (it.GetBodyStart() + c.payload) % align) % align));

        CAttributes read;
        CSectionPreset reader(&read);
        ASSERT_EQ(reader.Read(c.codec, GetEncodeMetric(c.codec), stream), kSection_Ok);
        EXPECT_EQ(reader.GetConvertedFromFormat(), c.codec.format);
        // What was read writes the same bytes again.
        EXPECT_EQ(SectionPresetTests::Write(c.codec, read), bytes);
    }
}

TEST(SectionPreset, GenerationFourLayout)
{
    const CAttributes source = SectionPresetTests::Sample();
    const SCodec codec = Codec(kFormat_4, 4);
    const Bytes body = BodyOf(SectionPresetTests::Write(codec, source), kFormat_4, kTagPreset);
    ASSERT_GE(body.size(), 105u);
    // The sample holds 100 + i, so a byte names its index: 121 is value 21, and 123 right behind
    // it shows that value 22 is left out.
    EXPECT_EQ(body[0], 121);
    EXPECT_EQ(body[1], 123);
    EXPECT_EQ(body[2], 124);
    EXPECT_EQ(body[6], 128);
    EXPECT_EQ(body[42], 164);
    // The 3 x 3 block column by column: 65, 68, 71, 66 ...
    const int kBlock[] = {65, 68, 71, 66};
    for (int i = 0; i < 4; ++i)
    {
        // Big-endian, assembled unsigned so that the top byte is not shifted into the sign bit of
        // an int. -65000 stands as FF FF 02 18.
        const int32_t v = int32_t(uint32_t(body[43 + 4 * i]) << 24 | uint32_t(body[44 + 4 * i]) << 16 | uint32_t(body[45 + 4 * i]) << 8 | body[46 + 4 * i]);
        EXPECT_EQ(v, -1000 * kBlock[i]);
    }
    EXPECT_EQ(body[79], 174);
    EXPECT_EQ(body[88], 1);    // flag 1
    EXPECT_EQ(body[89], 184);
    EXPECT_EQ(body[90], 0);    // flag 2
    EXPECT_EQ(body[94], 1);    // marker
    EXPECT_EQ(body[95], 1);    // flag 3
    EXPECT_EQ(body[96], 186);
    EXPECT_EQ(body[97], 189);
    EXPECT_EQ(body[104], 194);

    RUzuStreamMemory stream;
    Load(stream, SectionPresetTests::Write(codec, source));
    CAttributes read;
    ASSERT_EQ(CSectionPreset(&read).Read(codec, s_kMetricSharc_v4, stream), kSection_Ok);
    const SPreset9& p9 = read.GetPreset()->preset9;
    // In column order value 70 is the eighth of the block, at bytes 71 to 74. A reader going row
    // by row would put -72000 here.
    EXPECT_EQ(p9.value[70], -70000);
    // One byte read as unsigned; with sign extension 194 would come back as -62.
    EXPECT_EQ(p9.value[94], 194);
    EXPECT_TRUE(p9.flag1);
    EXPECT_FALSE(p9.flag2);
    EXPECT_TRUE(p9.flag3);
    // Values 0..20 and 22 are not stored: they keep the defaults and reach the version-7 record so.
    EXPECT_EQ(p9.value[1], 127);
    // The source preset7 held 31 here, so 121 can only be value 21 of preset9, carried over by the
    // conversion.
    EXPECT_EQ(read.GetPreset()->preset7.value[21], 121);
}

TEST(SectionPreset, GenerationFourWithoutExtension)
{
    const CAttributes source = SectionPresetTests::Sample();
    Bytes body = BodyOf(SectionPresetTests::Write(Codec(kFormat_4, 4), source), kFormat_4, kTagPreset);
    // Drops the last 14 of 105 bytes: the four that end with the marker, flag 3 and values 86 to
    // 94. The reader has to accept this length and leave zeros for them.
    body.resize(91);  // ends after flag 2
    Bytes bytes = FirstSection(kFormat_4, 2, 4);
    AddSection(bytes, kFormat_4, kTagPreset, 17, body, 4);
    RUzuStreamMemory stream;
    Load(stream, bytes);
    CAttributes read;
    ASSERT_EQ(CSectionPreset(&read).Read(Codec(kFormat_4, 4), s_kMetricSharc_v4, stream), kSection_Ok);
    const SPreset9& p9 = read.GetPreset()->preset9;
    EXPECT_FALSE(p9.flag3);
    for (unsigned i = 86; i <= 94; ++i)
        EXPECT_EQ(p9.value[i], 0) << i;
    // Stored at byte 89, just before the cut, so it still arrives.
    EXPECT_EQ(p9.value[84], 184);
}

TEST(SectionPreset, OlderRecordsAreConverted)
{
    {
        // Generation 4 below minor 4: empty payload, a preset with defaults.
        RUzuStreamMemory stream;
        Load(stream, SectionPresetTests::Write(Codec(kFormat_4, 3), SectionPresetTests::Sample()));
        CAttributes read;
        ASSERT_EQ(CSectionPreset(&read).Read(Codec(kFormat_4, 3), s_kMetricSharc_v4, stream), kSection_Ok);
        EXPECT_EQ(read.GetPreset()->preset9.value[26], 6);
        EXPECT_EQ(read.GetPreset()->preset7.value[12], 127);
    }
    {
        // Nine bytes of a version-5 record reach the version-7 and version-9 records.
        Bytes bytes = FirstSection(kFormat_2, 0, 0, 3);
        AddSection(bytes, kFormat_2, kTagPreset, 5, {0, 0, 0, 1, 1, 2, 0, 0, 0}, 3);
        RUzuStreamMemory stream;
        Load(stream, bytes);
        CAttributes read;
        CSectionPreset reader(&read);
        ASSERT_EQ(reader.Read(Codec(kFormat_2), s_kMetricFreescale, stream), kSection_Ok);
        EXPECT_EQ(read.GetPreset()->preset7.value[4], 32);
        EXPECT_EQ(read.GetPreset()->preset9.value[16], 87);
        // Taken directly from the sixth payload byte, while the two values above come out of the
        // conversion.
        EXPECT_EQ(read.GetPreset()->preset5.value[5], 2);
        read.GetCommon().SetConvertedFromFormat(reader.GetConvertedFromFormat());
        EXPECT_EQ(read.GetCommon().GetFlags() & 6u, 4u);
    }
    {
        // Generation 3 from minor 12: 24 bytes into version 7, converted onward.
        Bytes payload(24, 0);
        payload[10] = 7;
        payload[12] = 60;
        Bytes bytes = FirstSection(kFormat_3, 2, 12);
        AddSection(bytes, kFormat_3, kTagPreset, 7, payload, 4);
        RUzuStreamMemory stream;
        Load(stream, bytes);
        CAttributes read;
        ASSERT_EQ(CSectionPreset(&read).Read(Codec(kFormat_3, 12), s_kMetricSharc, stream), kSection_Ok);
        // The empty generation 4 record gave 6 at this index, so 5 shows that the payload had an
        // effect.
        EXPECT_EQ(read.GetPreset()->preset9.value[26], 5);
        EXPECT_EQ(read.GetPreset()->preset5.value[5], 1);
    }
    {
        Bytes bytes = FirstSection(kFormat_3, 2, 12);
        // Generation 3 uses version 7, so version 6 is refused although 24 bytes is the right
        // length for minor 12, and no source format is reported.
        AddSection(bytes, kFormat_3, kTagPreset, 6, Bytes(24, 0), 4);
        RUzuStreamMemory stream;
        Load(stream, bytes);
        CAttributes read;
        CSectionPreset reader(&read);
        EXPECT_EQ(reader.Read(Codec(kFormat_3, 12), s_kMetricSharc, stream), kSection_WrongVersion);
        EXPECT_EQ(reader.GetConvertedFromFormat(), kFormat_None);
        Load(stream, FirstSection(kFormat_3));
        EXPECT_EQ(reader.Read(Codec(kFormat_3, 12), s_kMetricSharc, stream), kSection_Absent);
    }
}
