/*
 * Writes attribute sections into memory streams, compares them with bytes built by hand and reads
 * them back into fresh attributes. It covers the common, category, program and meta sections over
 * the four generations, whose layouts, versions and padding differ. WriteOne puts the first
 * section in front of the one under test, as the readers look for their section behind it. Reading
 * an old common section also creates the static CDecodeLegacy, which the tests dispose of so that
 * it does not reach the next check.
 */
#include "External/Brusk/Codec/DecodeLegacy.h"
#include "External/Brusk/Codec/SectionCategory.h"
#include "External/Brusk/Codec/SectionCommon.h"
#include "External/Brusk/Codec/tests/SectionFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Brusk::Codec;
using namespace Brusk::Codec::TQ1;
using namespace SectionFixture;

namespace SectionCommonTests
{
// One name fills the 32 characters of a stored name exactly, the other is 8 too long, so the two
// sit on either side of the cut.
const std::string k32(32, 'N');
const std::string k40 = "0123456789012345678901234567890123456789";

// Builds the expected name field of 33 bytes: at most 32 characters, then zeros, so at least one
// zero ends it. "Cello" gives 5 letters and 28 zeros, k40 gives 32 characters and one zero.
void PutName(Bytes& out, const std::string& name)
{
    const size_t n = std::min<size_t>(name.size(), 32);
    out.insert(out.end(), name.begin(), name.begin() + long(n));
    out.resize(out.size() + 33 - n, 0);
}

// Gives each field a value of its own, so that swapped fields show up in the bytes. The third name
// is too long on purpose and comes back cut.
CAttributes Sample()
{
    CAttributes attributes;
    SCommonAttributes& common = attributes.GetCommon();
    common.SetEditorVersion(0x010203, 0x030405);
    common.SetTranscodeInfo({5, 0x0102});
    common.SetRevision(12);
    common.SetName("Cello", k32, k40, true);
    return attributes;
}

// Writes the first section and one section with `write`, returns the bytes.
template <typename TSection>
Bytes WriteOne(const SCodec& codec, const CAttributes& attributes)
{
    // The section goes behind a first section because lookups step on before they compare, so a
    // section at the very start would not be found.
    RUzuStreamMemory stream;
    const SMetric& metric = GetEncodeMetric(codec);
    CSectionTSMP(attributes).Write(codec, metric, &stream);
    TSection(attributes).Write(codec, metric, &stream);
    return Content(stream);
}
}  // namespace SectionCommonTests

TEST(SectionCommon, BodiesPerGeneration)
{
    using namespace SectionCommonTests;
    Bytes names;
    PutName(names, "Cello");
    PutName(names, k32);
    PutName(names, k40);

    // Transcode info 5 and 0x0102, build 0x030405, revision 12 in three bytes, then the
    // embedded-name flag. The editor version has no place here, which is why it reads back as 0.
    // With the names the body has 10 + 99 = 109 bytes.
    Bytes newBody;
    PutAll(newBody, {0x05, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00, 0x0C, 0x01});
    newBody.insert(newBody.end(), names.begin(), names.end());
    // Here the editor version and build come first, then revision and flag and two zero bytes, so
    // the body has 12 + 99 = 111 bytes.
    Bytes body2;
    PutAll(body2, {0x01, 0x02, 0x03, 0x03, 0x04, 0x05, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x00});
    body2.insert(body2.end(), names.begin(), names.end());
    // Zones with mode 1 give allocation mode 1.
    const Bytes body1 = {0x01, 0x02, 0x03, 0x03, 0x04, 0x05, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};

    struct SCase
    {
        const char* name;
        SCodec codec;
        unsigned version;
        Bytes body;
    };
    const SCase kCases[] = {
        {"generation 4", Codec(kFormat_4, 4), 11, newBody},
        {"generation 3", Codec(kFormat_3, 12), 10, newBody},
        {"generation 2", Codec(kFormat_2), 9, body2},
        {"generation 1", Codec(kFormat_1), 8, body1},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CAttributes attributes = Sample();
        // The allocation mode is worked out from the zones of the map, so the map needs a zone
        // although just the common section is written.
        SMapAttributes::SZoneParams zone(60);
        zone.SetZoneMode(EZoneMode(1));
        attributes.GetMap().AddZone(zone);
        const Bytes bytes = WriteOne<CSectionCommon>(c.codec, attributes);
        // Both sides must pad to the same boundary. For generation 3 the section ends at 16 + 12 +
        // 109 = 137 and gets 3 bytes to reach 140; for generation 2 it ends at 9 + 9 + 111 = 129,
        // already a multiple of 3.
        const unsigned align = unsigned(GetEncodeMetric(c.codec).align);
        Bytes expected = FirstSection(c.codec.format, 2, unsigned(c.codec.minor), align);
        AddSection(expected, c.codec.format, kTagCommon, c.version, c.body, align);
        EXPECT_EQ(bytes, expected);
    }
}

TEST(SectionCommon, RoundTripPerGeneration)
{
    struct SCase
    {
        const char* name;
        SCodec codec;
        int editorVersion;  // what reads back
        bool names;
        uint32_t revision;
    };
    // The revision is 12 in the source for each case. Generation 1 has no room for it, so 0 comes
    // back there.
    const SCase kCases[] = {
        {"generation 4 keeps no editor version", Codec(kFormat_4, 4), 0, true, 12},
        {"generation 3", Codec(kFormat_3, 12), 0, true, 12},
        {"generation 2", Codec(kFormat_2), 0x010203, true, 12},
        {"generation 1 keeps no names", Codec(kFormat_1), 0x010203, false, 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const CAttributes source = SectionCommonTests::Sample();
        RUzuStreamMemory stream;
        Load(stream, SectionCommonTests::WriteOne<CSectionCommon>(c.codec, source));
        CAttributes read;
        ASSERT_EQ(CSectionCommon(SDecodeAttributes{}, &read).Read(c.codec, GetEncodeMetric(c.codec), stream), kSection_Ok);
        const SCommonAttributes& common = read.GetCommon();
        EXPECT_EQ(common.GetEditorVersion(), c.editorVersion);
        EXPECT_EQ(common.GetEditorBuild(), 0x030405);
        EXPECT_EQ(common.GetRevision(), c.revision);
        if (c.names)
        {
            EXPECT_EQ(common.GetName1(), "Cello");
            EXPECT_EQ(common.GetName2(), SectionCommonTests::k32);
            EXPECT_EQ(common.GetName3(), SectionCommonTests::k40.substr(0, 32));
            EXPECT_TRUE(common.IsEmbeddedName());
        }
        else
            EXPECT_FALSE(common.IsEmbeddedName());
        EXPECT_EQ(CDecodeLegacy::S_IsCreated(), c.codec.format <= kFormat_2);
        // The collector is static and outlives the read. Left in place after generation 2, it
        // would make the check for generation 1 pass whatever that read does.
        CDecodeLegacy::S_Dispose();
    }
}

TEST(SectionCommon, NameFields)
{
    struct SCase
    {
        const char* name;
        std::string text;
        std::string written;
    };
    // The non-ASCII text has 7 bytes but gives 5 characters: each two-byte UTF-8 sequence becomes
    // one underscore, not two.
    const SCase kCases[] = {
        {"short name", "Cello", "Cello"},
        {"exactly 32", SectionCommonTests::k32, SectionCommonTests::k32},
        {"40 characters are cut", SectionCommonTests::k40, SectionCommonTests::k40.substr(0, 32)},
        {"non-ASCII letters become underscores", "C\xC3\xA9ll\xC3\xB3", "C_ll_"},
        {"empty", "", ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RUzuStreamMemory stream;
        CSectionCommon::S_WriteNameStr(stream, c.text);
        Bytes expected(c.written.begin(), c.written.end());
        expected.resize(33, 0);
        EXPECT_EQ(Content(stream), expected);
        stream.Seek(0);
        EXPECT_EQ(CSectionCommon::S_ReadNameStr(stream), c.written);
        // The read takes the whole field rather than stopping at the first zero, so the next field
        // starts at the right byte even after a short name.
        EXPECT_EQ(stream.Tell(), 33u);
    }
    // A field without a zero byte still ends at 32 characters.
    RUzuStreamMemory full;
    Bytes bytes(40, 'Z');
    Load(full, bytes);
    EXPECT_EQ(CSectionCommon::S_ReadNameStr(full), std::string(32, 'Z'));
}

TEST(SectionCommon, OldGenerationsTakeNamesFromTheFileName)
{
    // Generation 2: a revision of 0 is taken from the file name; names stay as stored.
    CAttributes source = SectionCommonTests::Sample();
    // A stored 0 counts as no revision and opens the way to the file name; a stored 3 further down
    // wins over it.
    source.GetCommon().SetRevision(0);
    const Bytes gen2 = SectionCommonTests::WriteOne<CSectionCommon>(Codec(kFormat_2), source);
    {
        RUzuStreamMemory stream;
        Load(stream, gen2);
        CAttributes read;
        // Directory and extension do not disturb the split. The ending 1.25 gives revision 25,
        // while V3 in the generation 1 case below gives 30.
        const SDecodeAttributes decode{"/x/Brass_Warm_Soft 1.25.tsmp"};
        ASSERT_EQ(CSectionCommon(decode, &read).Read(Codec(kFormat_2), s_kMetricFreescale, stream), kSection_Ok);
        EXPECT_EQ(read.GetCommon().GetRevision(), 25u);
        EXPECT_EQ(read.GetCommon().GetName1(), "Cello");
    }
    {
        source.GetCommon().SetRevision(3);
        RUzuStreamMemory stream;
        Load(stream, SectionCommonTests::WriteOne<CSectionCommon>(Codec(kFormat_2), source));
        CAttributes read;
        ASSERT_EQ(CSectionCommon(SDecodeAttributes{"Brass_Warm_Soft 1.25"}, &read).Read(Codec(kFormat_2), s_kMetricFreescale, stream), kSection_Ok);
        EXPECT_EQ(read.GetCommon().GetRevision(), 3u);
    }
    // Generation 1: all names from the file name, and the embedded-name flag cleared.
    const Bytes gen1 = SectionCommonTests::WriteOne<CSectionCommon>(Codec(kFormat_1), source);
    {
        RUzuStreamMemory stream;
        Load(stream, gen1);
        CAttributes read;
        // Old names and a set flag are put in first, so that the checks tell a field the read has
        // replaced from one it has left alone.
        read.GetCommon().SetName("old1", "old2", "old3", true);
        ASSERT_EQ(CSectionCommon(SDecodeAttributes{"Brass_Warm_Soft V3.tsmp"}, &read).Read(Codec(kFormat_1), s_kMetricFreescale, stream), kSection_Ok);
        EXPECT_EQ(read.GetCommon().GetName1(), "Brass");
        EXPECT_EQ(read.GetCommon().GetName2(), "Warm");
        EXPECT_EQ(read.GetCommon().GetName3(), "Soft");
        EXPECT_EQ(read.GetCommon().GetRevision(), 30u);
        EXPECT_FALSE(read.GetCommon().IsEmbeddedName());
    }
    {
        // A name the scheme cannot split lands whole in the first part; the others stay.
        RUzuStreamMemory stream;
        Load(stream, gen1);
        CAttributes read;
        read.GetCommon().SetName("old1", "old2", "old3", true);
        ASSERT_EQ(CSectionCommon(SDecodeAttributes{"a_b_c_d"}, &read).Read(Codec(kFormat_1), s_kMetricFreescale, stream), kSection_Ok);
        EXPECT_EQ(read.GetCommon().GetName1(), "a_b_c_d");
        EXPECT_EQ(read.GetCommon().GetName2(), "old2");
        EXPECT_EQ(read.GetCommon().GetName3(), "old3");
        EXPECT_FALSE(read.GetCommon().IsEmbeddedName());
    }
    // The allocation mode reaches the legacy zone collector.
    {
        // The zone with mode 1 makes the writer store allocation mode 1, and the read must hand
        // that value on to the collector, as the checks look for it there and not in the
        // attributes.
        CAttributes zoned = SectionCommonTests::Sample();
        SMapAttributes::SZoneParams zone(60);
        zone.SetZoneMode(EZoneMode(1));
        zoned.GetMap().AddZone(zone);
        RUzuStreamMemory stream;
        Load(stream, SectionCommonTests::WriteOne<CSectionCommon>(Codec(kFormat_1), zoned));
        CAttributes read;
        ASSERT_EQ(CSectionCommon(SDecodeAttributes{}, &read).Read(Codec(kFormat_1), s_kMetricFreescale, stream), kSection_Ok);
        // Checked with ASSERT because the next line follows the pointer from S_Get.
        ASSERT_TRUE(CDecodeLegacy::S_IsCreated());
        EXPECT_EQ(CDecodeLegacy::S_Get()->GetAllocMode(), EAllocatorMode(1));
    }
    // Several reads above have created the collector; it is disposed of once here so that later
    // tests start without it.
    CDecodeLegacy::S_Dispose();
}

TEST(SectionCommon, ReadResults)
{
    Bytes bytes = FirstSection(kFormat_3);
    // Version 9 belongs to generation 2, and generation 3 expects 10. The body has the 109 bytes
    // of a real one, so the version is what is wrong.
    AddSection(bytes, kFormat_3, kTagCommon, 9, Bytes(109, 0), 4);
    RUzuStreamMemory stream;
    Load(stream, bytes);
    CAttributes read;
    EXPECT_EQ(CSectionCommon(SDecodeAttributes{}, &read).Read(Codec(kFormat_3), s_kMetricSharc, stream), kSection_WrongVersion);
    RUzuStreamMemory empty;
    // A stream that ends after its first section has no common section, which is reported as
    // absent and not as a wrong version.
    Load(empty, FirstSection(kFormat_3));
    EXPECT_EQ(CSectionCommon(SDecodeAttributes{}, &read).Read(Codec(kFormat_3), s_kMetricSharc, empty), kSection_Absent);
}

TEST(SectionCategory, BodiesAndRoundTrips)
{
    CAttributes source;
    SCategoryAttributes* category = source.AddCategory();
    category->mainCategory = kMainCat_GuitarPlucked;
    category->subCategory = 2;
    Bytes expected = FirstSection(kFormat_3, 2, 12);
    // Main category, subcategory and six zero bytes. The extra fields and texts have no place in
    // this layout and appear in generation 2 below.
    AddSection(expected, kFormat_3, kTagCategory, 7, {0x05, 0x02, 0, 0, 0, 0, 0, 0}, 4);
    EXPECT_EQ(SectionCommonTests::WriteOne<CSectionCategory>(Codec(kFormat_3, 12), source), expected);

    for (EFormat format : {kFormat_3, kFormat_4})
    {
        SCOPED_TRACE(format);
        RUzuStreamMemory stream;
        Load(stream, SectionCommonTests::WriteOne<CSectionCategory>(Codec(format), source));
        CAttributes read;
        ASSERT_EQ(CSectionCategory(&read).Read(Codec(format), s_kMetricSharc, stream), kSection_Ok);
        EXPECT_EQ(read.GetCategory()->mainCategory, kMainCat_GuitarPlucked);
        EXPECT_EQ(read.GetCategory()->subCategory, 2);
    }

    // Generation 2: the older numbering, the further fields and the texts (at most 64 bytes).
    category->mainCategory = kMainCat_Wind;
    category->extra1 = 7;
    category->extra2 = 8;
    category->extra3 = 0x1209;
    category->text1 = std::string(80, 't');
    category->text2 = "two";
    // Wind is written as 12 in the older numbering. Of extra3, 0x1209, just the low byte 9 is
    // stored, and each text has its length in front: 80 characters are cut to 64, so the length
    // byte says 64 too.
    Bytes body = {12, 2, 7, 8, 9, 64};
    body.insert(body.end(), 64, 't');
    PutAll(body, {3, 't', 'w', 'o'});
    // The body has 6 + 64 + 4 = 74 bytes and ends at 9 + 9 + 74 = 92, so one padding byte follows
    // to reach 93.
    Bytes expected2 = FirstSection(kFormat_2, 0, 0, 3);
    AddSection(expected2, kFormat_2, kTagCategory, 5, body, 3);
    const Bytes gen2 = SectionCommonTests::WriteOne<CSectionCategory>(Codec(kFormat_2), source);
    EXPECT_EQ(gen2, expected2);
    RUzuStreamMemory stream;
    Load(stream, gen2);
    CAttributes read;
    ASSERT_EQ(CSectionCategory(&read).Read(Codec(kFormat_2), s_kMetricFreescale, stream), kSection_Ok);
    // The writer converts to the older numbering but the reader does not convert back, so a Wind
    // written as 12 returns as Brass. A round trip through generation 2 therefore does not keep
    // this category.
    EXPECT_EQ(read.GetCategory()->mainCategory, kMainCat_Brass);  // kept as stored
    EXPECT_EQ(read.GetCategory()->extra3, 9u);
    EXPECT_EQ(read.GetCategory()->text1, std::string(64, 't'));
    EXPECT_EQ(read.GetCategory()->text2, "two");

    // Generation 1 has none and reads as Misc.
    CAttributes old;
    // The stream still holds the generation 2 section from above. Getting Misc and 0 shows that
    // the result does not come from its bytes.
    EXPECT_EQ(CSectionCategory(&old).Read(Codec(kFormat_1), s_kMetricFreescale, stream), kSection_Ok);
    EXPECT_EQ(old.GetCategory()->mainCategory, kMainCat_Misc);
    EXPECT_EQ(old.GetCategory()->subCategory, 0);

    // A version the generation does not expect.
    Bytes beta = FirstSection(kFormat_3);
    // The size of 8 is right and generation 3 expects version 7, so a 6 is refused for its version
    // alone.
    AddSection(beta, kFormat_3, kTagCategory, 6, Bytes(8, 0), 4);
    Load(stream, beta);
    EXPECT_EQ(CSectionCategory(&old).Read(Codec(kFormat_3), s_kMetricSharc, stream), kSection_WrongVersion);
}

TEST(SectionProgram, BodyRoundTripAndLimits)
{
    CAttributes source;
    SProgramAttributes* program = source.AddProgram();
    program->SetName("Grand");
    program->SetType(3);
    program->SetDate(0x010203);
    program->SetCategory(4);
    program->SetBinaryVersion(5);
    const uint8_t blob[] = {0xAA, 0xBB};
    program->SetBinary(blob, 2);

    Bytes body = {'G', 'r', 'a', 'n', 'd'};
    body.resize(33, 0);
    // Behind the 33-byte name come seven values of three bytes: type, date, two source locations,
    // category, binary version and binary length. The locations were not set and are written as
    // 0xFFFFFF, which reads back as 16777215. The section ends at 9 + 9 + 56 = 74 and is padded to
    // 75, so the length field is what tells the two blob bytes from the padding.
    PutAll(body, {0, 0, 3, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 4, 0, 0, 5, 0, 0, 2, 0xAA, 0xBB});
    Bytes expected = FirstSection(kFormat_1, 0, 0, 3);
    AddSection(expected, kFormat_1, kTagProgram, 9, body, 3);
    const Bytes bytes = SectionCommonTests::WriteOne<CSectionProgram>(Codec(kFormat_1), source);
    EXPECT_EQ(bytes, expected);

    RUzuStreamMemory stream;
    Load(stream, bytes);
    CAttributes read;
    ASSERT_EQ(CSectionProgram(&read).Read(Codec(kFormat_1), s_kMetricFreescale, stream), kSection_Ok);
    EXPECT_STREQ(read.GetProgram()->name, "Grand");
    EXPECT_EQ(read.GetProgram()->sourceLocation[0], 16777215);
    EXPECT_EQ(read.GetProgram()->sourceLocation[1], 16777215);
    EXPECT_EQ(read.GetProgram()->date, 0x010203);
    EXPECT_EQ(read.GetProgram()->GetBinary(), std::vector<uint8_t>(blob, blob + 2));

    CAttributes none;
    // Generation 3 has no program section, so the read succeeds without adding a program. A
    // generation the reader does not know gives kSection_WrongFormat instead.
    EXPECT_EQ(CSectionProgram(&none).Read(Codec(kFormat_3), s_kMetricSharc, stream), kSection_Ok);
    EXPECT_FALSE(none.HasProgram());
    EXPECT_EQ(CSectionProgram(&none).Read(Codec(EFormat(5)), s_kMetricSharc, stream), kSection_WrongFormat);
    RUzuStreamMemory nothing;
    Load(nothing, SectionCommonTests::WriteOne<CSectionProgram>(Codec(kFormat_3), source));
    EXPECT_EQ(nothing.GetSize(), 16u);  // generation 3 writes no program section

    struct SCase
    {
        const char* name;
        uint32_t announced;
        uint32_t present;
        int result;
    };
    // The limit is 0x100000 bytes inclusive. In the last case the length claims 1000 bytes where
    // 10 and a little padding are left, so it must be refused before the copy runs out of the
    // section.
    const SCase kCases[] = {
        {"largest binary", 0x100000, 0x100000, kSection_Ok},
        {"one byte too large", 0x100001, 0x100001, kSection_WrongSize},
        {"longer than the section", 1000, 10, kSection_WrongSize},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Bytes big = FirstSection(kFormat_1, 0, 0, 3);
        Bytes programBody(33, 0);
        // 51 is the 33-byte name and six values of three bytes, which brings the next value to the
        // place of the binary length.
        programBody.resize(51, 0);
        Put(programBody, c.announced, 3);
        programBody.resize(programBody.size() + c.present, 0x5A);
        AddSection(big, kFormat_1, kTagProgram, 9, programBody, 3);
        Load(stream, big);
        CAttributes result;
        EXPECT_EQ(CSectionProgram(&result).Read(Codec(kFormat_1), s_kMetricFreescale, stream), c.result);
        // A refused size still leaves a program in the attributes, with an empty binary. Callers
        // must go by the result, not by whether a program is there.
        if (c.result == kSection_Ok)
            EXPECT_EQ(result.GetProgram()->GetBinary().size(), c.present);
        else
            EXPECT_TRUE(result.GetProgram()->GetBinary().empty());
    }
}

TEST(SectionMeta, BodiesAndLimits)
{
    const SCodec codec = Codec(kFormat_4, 4);
    {
        CAttributes source;
        RUzuStreamMemory stream;
        // Without meta attributes the writer records the stream position as the data size: 123456
        // is 0x0001E240, seen in the expected bytes behind the metric id 2. The filler size is
        // then 0, and two bytes pad the 10-byte body.
        stream.PutZeros(123456);
        CSectionMeta(source).Write(codec, s_kMetricSharc_v4, &stream);
        const Bytes bytes = Content(stream);
        const Bytes tail(bytes.begin() + 123456, bytes.end());
        const Bytes expected = {0x6D, 0x65, 0x74, 0x61, 0, 0, 0, 1, 0, 0, 0, 12, 0x00, 0x02, 0x00, 0x01, 0xE2, 0x40, 0x00, 0x00, 0x00, 0x00, 0, 0};
        EXPECT_EQ(tail, expected);
    }
    {
        CAttributes source;
        SMetaAttributes* meta = source.AddMeta();
        meta->metricId = 2;
        meta->dataSize = 150;
        meta->fillerSize = 10;
        // The first section takes 16 bytes and the filler section 12 + 32, so the meta section
        // starts at 60.
        Bytes prefix = FirstSection(kFormat_4);
        AddSection(prefix, kFormat_4, MakeTag("fil"), 1, Bytes(32, 0), 4);
        ASSERT_EQ(prefix.size(), 60u);
        RUzuStreamMemory stream;
        Load(stream, prefix);
        stream.Seek(60);
        CSectionMeta(source).Write(codec, s_kMetricSharc_v4, &stream);
        const Bytes bytes = Content(stream);
        // Behind the header and the 10-byte body come 100 zeros, which matches 150 + 10 - 60, the
        // recorded sizes less what the stream already holds. They end at 182, and two more bytes
        // pad to 184.
        ASSERT_EQ(bytes.size(), 60u + 12 + 10 + 100 + 2);
        // The body starts at 72 with a two-byte metric id, so the four-byte data size covers 74 to
        // 77 and its low byte is the last.
        EXPECT_EQ(bytes[60 + 12 + 5], 150);
        EXPECT_EQ(std::count(bytes.begin() + 82, bytes.end(), 0), 102);

        CAttributes read;
        ASSERT_EQ(CSectionMeta(&read).Read(codec, s_kMetricSharc_v4, stream), kSection_Ok);
        EXPECT_EQ(read.GetMeta()->dataSize, 150u);
        // The recorded 10 comes back, not the 100 zeros that were written.
        EXPECT_EQ(read.GetMeta()->fillerSize, 10u);
        EXPECT_EQ(read.GetMeta()->metricId, 2u);
    }
    {
        // Sizes that would have a re-encoded file padded with gigabytes of zeros.
        Bytes file = FirstSection(kFormat_4);
        // The section is as long as it should be, and the two sizes in it are 0x7FFFFFFF each.
        // They are refused for their values, and no meta attributes are left behind.
        AddSection(file, kFormat_4, kTagMeta, 1, {0, 2, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}, 4);
        RUzuStreamMemory stream;
        Load(stream, file);
        CAttributes read;
        EXPECT_EQ(CSectionMeta(&read).Read(codec, s_kMetricSharc_v4, stream), kSection_WrongSize);
        EXPECT_FALSE(read.HasMeta());
        Load(stream, FirstSection(kFormat_4));
        EXPECT_EQ(CSectionMeta(&read).Read(codec, s_kMetricSharc_v4, stream), kSection_Absent);
    }
}
