/*
 * Exercises the map section writer and reader against byte streams laid out by hand as well as
 * against each other. Round trips start from attributes built in code, pass through Write and
 * Read, and compare fields and then bytes. The hand-built bodies reach versions and damaged counts
 * the round trips don't cover. Generations 3 and 4 carry zones that own a run of strokes, while
 * generations 1 and 2 carry one entry per stroke. Reading those also goes through the
 * CDecodeLegacy singleton, which has to be created before the read, given root keys, resolved into
 * the attributes and then disposed.
 */
#include "External/Brusk/Codec/DSP.h"
#include "External/Brusk/Codec/DecodeLegacy.h"
#include "External/Brusk/Codec/SectionMap.h"
#include "External/Brusk/Codec/tests/SectionFixture.h"

#include <gtest/gtest.h>

using namespace Brusk::Codec;
using namespace Brusk::Codec::TQ1;
using namespace SectionFixture;

namespace SectionMapTests
{
// Three zones given out of root-key order, with one, two and one strokes.
CAttributes Sample()
{
    CAttributes attributes;
    SMapAttributes& map = attributes.GetMap();
    map.SetGlobalLevel(-3.0);
    map.SetGlobalDetune(-39);
    // Levels are given as the words they are stored as and turned into levels here, so a test can
    // convert back with Level2DSP and compare integers exactly instead of floating-point values.
    map.SetNoteLevel(60, DSP2Level(900000));
    map.SetNoteDetune(61, 25);
    map.SetNoteUnison(62, SMapAttributes::kUnisonNote_1, 70);
    map.SetNoteRandom(63, SMapAttributes::kRandomNote_0, 10);
    map.SetSampleUnisonMode(EUnisonMode(2));
    map.SetSampleUnisonTopKey(100);
    map.SetSampleUnisonDetuneMax(1001);
    map.SetSampleUnisonDetuneMax2(1002);
    map.SetSampleUnisonDetuneMax3(1003);
    map.SetSampleUnisonSameDetuneMin(1004);
    map.SetSampleUnisonPanMax(11);
    map.SetSampleUnisonPanMax2(12);
    map.SetSampleUnisonPanMax3(13);
    map.SetSampleUnisonNumVoice1(3);
    map.SetSampleUnisonNumVoice2(4);
    map.SetSampleUnisonNumVoice3(5);
    map.SetSampleUnisonNumVoiceSame(6);
    map.SetSampleUnisonGainX3_1(DSP2Level(500000));
    map.SetSampleUnisonGainX3_2(DSP2Level(600000));
    map.SetSampleUnisonGainX3_3(DSP2Level(700000));
    map.SetSampleUnisonGainX3_Same(DSP2Level(800000));
    map.SetRandomStrokeMode(ERandomMode(1));
    map.SetBlockRandomSustPed(true);
    map.SetSampleUnisonBlockMode(EUnisonBlockMode(3));
    // The columns are root, upper and lower key. The ranges 1-54, 55-66 and 67-127 touch without
    // gaps, so a reader that derives lower keys from the upper keys can be checked against them.
    // The root order 60, 48, 72 makes any sorting of the zones visible.
    const unsigned kZones[][3] = {{60, 66, 55}, {48, 54, 1}, {72, 127, 67}};
    const unsigned kStrokes[] = {1, 2, 1};
    int id = 100;
    for (int z = 0; z < 3; ++z)
    {
        SMapAttributes::SZoneParams zone(kZones[z][0]);
        zone.SetNoteExtend_Hi(int(kZones[z][1]));
        zone.SetNoteExtend_Lo(int(kZones[z][2]));
        zone.SetZoneMode(EZoneMode(z));
        zone.SetZonePlayback(EZonePlayback(1));
        // Only the middle zone is one-shot and the zone modes are 0, 1 and 2, so zones that got
        // swapped or shared a flag would not compare equal.
        zone.SetZoneIsOneShot(z == 1);
        map.AddZone(zone);
        for (unsigned k = 0; k < kStrokes[z]; ++k)
        {
            // The id is advanced before the strength is set, so the stroke with id 100 gets
            // strength 1101. Later checks rely on this as strength = 1001 + id.
            SMapAttributes::SStrokeParams stroke(id++);
            stroke.SetStrength(1000 + id);
            stroke.SetVelocityMin(10 + k);
            stroke.SetVelocityMax(100 + k);
            map.AddStroke(stroke);
        }
    }
    return attributes;
}

Bytes Write(const SCodec& codec, const CAttributes& attributes)
{
    // The TSMP section goes in front of the map, as in the hand-built streams that begin with
    // FirstSection. Both sections use the same metric, so their padding agrees.
    RUzuStreamMemory stream;
    const SMetric& metric = GetEncodeMetric(codec);
    CSectionTSMP(attributes).Write(codec, metric, &stream);
    CSectionMap(attributes).Write(codec, metric, &stream);
    return Content(stream);
}

int Read(const SCodec& codec, const Bytes& bytes, CAttributes& read)
{
    // Returns the result code of the map section alone. For generations 1 and 2 the zones do not
    // end up in the attributes through this call; they wait in the legacy collector until it is
    // resolved.
    RUzuStreamMemory stream;
    Load(stream, bytes);
    return CSectionMap(&read).Read(codec, GetEncodeMetric(codec), stream);
}

// The fixed part of a generation 3 or 4 body up to the zone count, for version v.
Bytes NewHead(unsigned version)
{
    // Every level is the word 1048576 and every detune is zero. The result is 6 + 128 * 6 = 774
    // bytes below version 21, and 6 + 128 * 10 + 31 = 1317 bytes from version 21 on.
    Bytes body;
    Put(body, 1048576, 3);
    Put(body, 0, 3);
    for (int note = 0; note < 128; ++note)
    {
        Put(body, 1048576, 3);
        Put(body, 0, 3);
        // Each note's four unison and random entries name the note itself, which is also what a
        // map reads back as when its version does not store them.
        if (version >= 21)
            PutAll(body, {uint8_t(note), uint8_t(note), uint8_t(note), uint8_t(note)});
    }
    // These 31 zero bytes stand where the sample unison settings go, between the note table and
    // the zone count.
    if (version >= 21)
        body.resize(body.size() + 31, 0);
    return body;
}
}  // namespace SectionMapTests

TEST(SectionMap, RoundTripEveryVersionWritten)
{
    // The flags say which groups of fields the written version stores. Where a flag is false, the
    // test expects the reader's default instead of the source value.
    struct SCase
    {
        const char* name;
        SCodec codec;
        unsigned version;
        bool unison;
        bool velocities;
        bool oneShot;
    };
    // The 12 passed to Codec is the minor number, not the map version. The same minor gives map
    // version 12 or 14 depending on the sub-format, which is why the version is listed separately.
    const SCase kCases[] = {
        {"generation 3, version 12", Codec(kFormat_3, 12), 12, false, false, false},
        {"generation 3 sub-format 1, version 14", Codec(kFormat_3, 12, kSubFormat_1), 14, false, true, true},
        {"generation 4, version 21", Codec(kFormat_4, 4), 21, true, true, true},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const CAttributes source = SectionMapTests::Sample();
        const Bytes bytes = SectionMapTests::Write(c.codec, source);
        RUzuStreamMemory written;
        Load(written, bytes);
        // Checks the version in the bytes themselves before reading, so a writer that chose
        // another version cannot pass just because the reader accepts it too.
        CSectionIterator it(c.codec.format, written);
        ASSERT_TRUE(it.Seek(kTagMap));
        EXPECT_EQ(it.GetVersion(), c.version);

        CAttributes read;
        ASSERT_EQ(SectionMapTests::Read(c.codec, bytes, read), kSection_Ok);
        const SMapAttributes& a = source.GetMap();
        const SMapAttributes& b = read.GetMap();
        EXPECT_EQ(Level2DSP(b.GetGlobalLevel()), Level2DSP(a.GetGlobalLevel()));
        EXPECT_EQ(b.GetGlobalDetune(), -39);
        EXPECT_EQ(Level2DSP(b.GetNoteLevel(60)), 900000);
        EXPECT_EQ(b.GetNoteDetune(61), 25);
        // Without stored unison data a note maps to itself, so note 62 reads 62 and note 63 reads
        // 63. The other fields fall back to fixed defaults: 0 for detune and pan, 2 voices and a
        // gain word of 1048576.
        EXPECT_EQ(b.GetNoteUnison(62, SMapAttributes::kUnisonNote_1), c.unison ? 70 : 62);
        EXPECT_EQ(b.GetNoteRandom(63, SMapAttributes::kRandomNote_0), c.unison ? 10 : 63);
        EXPECT_EQ(b.GetSampleUnisonDetuneMax2(), c.unison ? 1002u : 0u);
        EXPECT_EQ(b.GetSampleUnisonSameDetuneMin(), c.unison ? 1004u : 0u);
        EXPECT_EQ(b.GetSampleUnisonPanMax3(), c.unison ? 13u : 0u);
        EXPECT_EQ(b.GetSampleUnisonNumVoiceSame(), c.unison ? 6u : 2u);
        EXPECT_EQ(Level2DSP(b.GetSampleUnisonGainX3_3()), c.unison ? 700000 : 1048576);
        EXPECT_EQ(b.GetBlockRandomSustPed(), c.unison);
        EXPECT_EQ(b.GetSampleUnisonBlockMode(), EUnisonBlockMode(c.unison ? 3 : 0));

        ASSERT_EQ(b.GetZoneCnt(), 3u);
        ASSERT_EQ(b.GetStrokeCnt(), 4u);
        // Version 12 has no lower keys: zones come back highest first, reaching
        // down to the next one, each with its own strokes.
        const unsigned kOrder12[] = {2, 0, 1};
        // Each lower key is one above the upper key of the next zone down: 66 + 1 = 67 and 54 + 1
        // = 55. The lowest zone has nothing below it and reaches 0, although the source said 1.
        const int kLower12[] = {67, 55, 0};
        for (unsigned z = 0; z < 3; ++z)
        {
            SCOPED_TRACE(z);
            // Maps a position in the read zone list to the source zone it came from. For version
            // 12 the roots come back as 72, 60, 48, which are source zones 2, 0 and 1.
            const unsigned from = c.version == 12 ? kOrder12[z] : z;
            const auto& zb = b.GetZoneList()[z];
            const auto& za = a.GetZoneList()[from];
            EXPECT_EQ(zb.GetRootKey(), za.GetRootKey());
            EXPECT_EQ(zb.GetNoteExtend_Hi(), za.GetNoteExtend_Hi());
            EXPECT_EQ(zb.GetNoteExtend_Lo(), c.version == 12 ? kLower12[z] : za.GetNoteExtend_Lo());
            EXPECT_EQ(zb.GetZoneMode(), za.GetZoneMode());
            EXPECT_EQ(zb.GetZonePlayback(), EZonePlayback(c.version >= 14 ? 1 : 0));
            EXPECT_EQ(zb.GetZoneIsOneShot(), c.oneShot && za.GetZoneIsOneShot());
            EXPECT_EQ(zb.GetStrokeCnt(), za.GetStrokeCnt());
            // GetZone takes a position in the stroke list and finds the zone owning that stroke.
            // Stroke 0 belongs to whichever zone comes first, root 72 in version 12 and root 60
            // otherwise.
            EXPECT_EQ(CDecodeLegacy::GetZone(b, 0).GetRootKey(), c.version == 12 ? 72u : 60u);
        }
        // Each zone keeps its own strokes.
        EXPECT_EQ(CDecodeLegacy::GetZone(b, 3).GetRootKey(), c.version == 12 ? 48u : 72u);
        // The strokes follow their reordered zones: 103 from root 72, 100 from root 60, then 101
        // and 102 from root 48.
        const int kIds12[] = {103, 100, 101, 102};
        for (unsigned s = 0; s < 4; ++s)
        {
            SCOPED_TRACE(s);
            const auto& sb = b.GetStrokeList()[s];
            const int id = c.version == 12 ? kIds12[s] : int(100 + s);
            EXPECT_EQ(sb.GetId(), id);
            EXPECT_EQ(sb.GetStrength(), 1001 + id);
            // The id minus 100 is the stroke's position in the source list, whatever the order
            // read. Version 12 stores no velocities, so its upper limit reads as 127.
            EXPECT_EQ(sb.GetVelocityMax(), c.velocities ? a.GetStrokeList()[unsigned(id - 100)].GetVelocityMax() : 127u);
            EXPECT_EQ(sb.GetLevel(), 0.0);
        }

        // Writing what was read gives the same bytes, except version 12 whose zones were reordered.
        if (c.version != 12)
        {
            EXPECT_EQ(SectionMapTests::Write(c.codec, read), bytes);
        }
    }
}

TEST(SectionMap, UnisonBlockBytesInWrittenOrder)
{
    const Bytes bytes = SectionMapTests::Write(Codec(kFormat_4, 4), SectionMapTests::Sample());
    const Bytes body = BodyOf(bytes, kFormat_4, kTagMap);
    // Offset of the unison block in the body: 3 bytes each for global level and detune, then 10
    // bytes for each of the 128 notes, so 1286.
    const size_t block = 6 + 128 * 10;
    // Two-byte detunes and three-byte gains are big-endian: 1001 is 03 E9 and 500000 is 07 A1 20.
    // The last two bytes are the random stroke mode and the sustain pedal flag, which makes 31
    // bytes in all, directly followed by the zone count.
    const Bytes expected = {2, 100, 0x03, 0xE9, 0x03, 0xEA, 0x03, 0xEB, 0x03, 0xEC, 11, 12, 13, 3, 4, 5, 6,
                            0x07, 0xA1, 0x20, 0x09, 0x27, 0xC0, 0x0A, 0xAE, 0x60, 0x0C, 0x35, 0x00, 1, 1};
    ASSERT_GT(body.size(), block + expected.size());
    EXPECT_EQ(Bytes(body.begin() + long(block), body.begin() + long(block + expected.size())), expected);
    EXPECT_EQ(body[block + 31], 3);  // zone count
}

TEST(SectionMap, ReadsEveryAcceptedVersion)
{
    struct SCase
    {
        const char* name;
        unsigned version;
        int result;
    };
    // Covers both ends of the accepted range, 12 to 21, and the first version outside it on either
    // side.
    const SCase kCases[] = {
        {"12", 12, kSection_Ok}, {"13", 13, kSection_Ok}, {"14", 14, kSection_Ok}, {"15", 15, kSection_Ok},
        {"18", 18, kSection_Ok}, {"20", 20, kSection_Ok}, {"21", 21, kSection_Ok}, {"11 is refused", 11, kSection_WrongVersion},
        {"22 is refused", 22, kSection_WrongVersion},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // One zone (root 60, upper 70, lower 50, mode 1, playback 2, one-shot) with one stroke.
        Bytes body = SectionMapTests::NewHead(c.version);
        body.push_back(1);
        PutAll(body, {60, 70});
        // The layout grows with the version. Version 13 adds the lower key and the playback mode,
        // 14 the one-shot flag and a velocity pair per stroke, and 21 a five-byte extension after
        // the zones.
        if (c.version >= 13)
            body.push_back(50);
        body.push_back(1);
        if (c.version >= 13)
            body.push_back(2);
        if (c.version >= 14)
            body.push_back(1);
        // A two-byte stroke count of 1, then the stroke's four-byte id 42 and its two-byte
        // strength.
        PutAll(body, {0, 1, 0, 0, 0, 42, 0x12, 0x34});
        if (c.version >= 14)
            PutAll(body, {20, 90});
        // The last of these five bytes is the unison block mode, which the test expects to read as
        // 4.
        if (c.version >= 21)
            PutAll(body, {0, 0, 0, 1, 4});
        Bytes bytes = FirstSection(kFormat_3, 2, 12);
        AddSection(bytes, kFormat_3, kTagMap, c.version, body, 4);
        CAttributes read;
        // The codec stays the same for every case, so the layout has to be picked from the version
        // in the section header. Even version 21 is read here under generation 3.
        ASSERT_EQ(SectionMapTests::Read(Codec(kFormat_3, 12), bytes, read), c.result);
        if (c.result != kSection_Ok)
            continue;
        const SMapAttributes& map = read.GetMap();
        ASSERT_EQ(map.GetZoneCnt(), 1u);
        const auto& zone = map.GetZoneList()[0];
        // With a single zone in version 12 there is no zone below to derive a lower key from, so
        // it is 0.
        EXPECT_EQ(zone.GetNoteExtend_Lo(), c.version >= 13 ? 50 : 0);
        EXPECT_EQ(zone.GetZonePlayback(), EZonePlayback(c.version >= 13 ? 2 : 0));
        EXPECT_EQ(zone.GetZoneIsOneShot(), c.version >= 14);
        ASSERT_EQ(map.GetStrokeCnt(), 1u);
        EXPECT_EQ(map.GetStrokeList()[0].GetId(), 42);
        EXPECT_EQ(map.GetStrokeList()[0].GetStrength(), 0x1234);
        EXPECT_EQ(map.GetStrokeList()[0].GetVelocityMin(), c.version >= 14 ? 20u : 0u);
        EXPECT_EQ(map.GetStrokeList()[0].GetVelocityMax(), c.version >= 14 ? 90u : 127u);
        EXPECT_EQ(map.GetSampleUnisonBlockMode(), EUnisonBlockMode(c.version >= 21 ? 4 : 0));
        EXPECT_EQ(Level2DSP(map.GetGlobalLevel()), 1048576);
    }
}

TEST(SectionMap, ExtensionNeedsFiveBytes)
{
    Bytes body = SectionMapTests::NewHead(21);
    body.push_back(0);  // no zones, and the section ends before the extension
    Bytes bytes = FirstSection(kFormat_4);
    // Start section, header and body come to 16 + 12 + 1318 = 1346 bytes, so two padding bytes
    // follow the zone count. They count towards the section size but are too few to be taken for
    // the extension.
    AddSection(bytes, kFormat_4, kTagMap, 21, body, 4);
    CAttributes read;
    // A value set beforehand shows that the reader resets the mode to 0 when the extension is
    // absent, rather than leaving the old one in place.
    read.GetMap().SetSampleUnisonBlockMode(EUnisonBlockMode(9));
    ASSERT_EQ(SectionMapTests::Read(Codec(kFormat_4, 4), bytes, read), kSection_Ok);
    EXPECT_EQ(read.GetMap().GetSampleUnisonBlockMode(), EUnisonBlockMode(0));
    EXPECT_EQ(read.GetMap().GetZoneCnt(), 0u);
}

TEST(SectionMap, OldGenerationsCarryZonesPerStroke)
{
    // The entry member is the number of bytes one stroke takes in the body, 12 in generation 1 and
    // 15 in generation 2.
    struct SCase
    {
        const char* name;
        SCodec codec;
        unsigned version;
        size_t entry;
    };
    const SCase kCases[] = {
        {"generation 1", Codec(kFormat_1), 9, 12},
        {"generation 2", Codec(kFormat_2), 10, 15},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // The shape these generations keep: one stroke per zone.
        CAttributes source;
        SMapAttributes& map = source.GetMap();
        map.SetGlobalDetune(-39);
        // Columns are root, lower key, upper key and zone mode. The zones ascend and each lower
        // key is one above the upper key before it, so the ranges can be rebuilt from upper keys,
        // and writing the result again gives the same bytes.
        const int kZones[][4] = {{48, 1, 54, 1}, {60, 55, 66, 1}, {72, 67, 127, 1}};
        for (int z = 0; z < 3; ++z)
        {
            SMapAttributes::SZoneParams zone(unsigned(kZones[z][0]));
            zone.SetNoteExtend_Lo(kZones[z][1]);
            zone.SetNoteExtend_Hi(kZones[z][2]);
            zone.SetZoneMode(EZoneMode(c.codec.format == kFormat_2 ? kZones[z][3] : 1));
            map.AddZone(zone);
            SMapAttributes::SStrokeParams stroke(z + 1);
            stroke.SetLevel(DSP2Level(1000000 + z));
            stroke.SetDetune(-10 * z);
            stroke.SetStrength(500 + z);
            map.AddStroke(stroke);
        }
        const Bytes bytes = SectionMapTests::Write(c.codec, source);
        const Bytes body = BodyOf(bytes, c.codec.format, kTagMap);
        // The fixed part is 783 bytes plus a three-byte stroke count, so entries start at 786. The
        // body may exceed the entries only by padding, which is less than one three-byte word.
        ASSERT_GE(body.size(), 786 + 3 * c.entry);
        EXPECT_LT(body.size(), 786 + 3 * c.entry + 3);
        EXPECT_EQ(Bytes(body.begin() + 3, body.begin() + 6), (Bytes{0xFF, 0xFF, 0x9D}));  // -39 cents
        // Low byte of the big-endian stroke count.
        EXPECT_EQ(body[785], 3);
        EXPECT_EQ(body[786 + c.entry + 9], 66);  // upper key of the second stroke's zone

        // Reading feeds the legacy collector; the root keys come from the stroke sections.
        CDecodeLegacy* legacy = CDecodeLegacy::S_Create(c.codec);
        // The collector must exist before the map is read, because the read fills it. Root keys
        // are set by stroke id afterwards, since they are not in the map. Only the resolve step
        // then puts the zones into the attributes, and it has to run before the collector is
        // disposed.
        legacy->SetAllocMode(EAllocatorMode(1));
        CAttributes read;
        ASSERT_EQ(SectionMapTests::Read(c.codec, bytes, read), kSection_Ok);
        for (int z = 0; z < 3; ++z)
            legacy->SetRootKey(unsigned(z + 1), kZones[z][0]);
        DecodeLegacy_Resolve(&read);
        DecodeLegacy_Dispose();
        const SMapAttributes& back = read.GetMap();
        ASSERT_EQ(back.GetZoneCnt(), 3u);
        ASSERT_EQ(back.GetStrokeCnt(), 3u);
        for (int z = 0; z < 3; ++z)
        {
            SCOPED_TRACE(z);
            const auto& zone = back.GetZoneList()[size_t(z)];
            EXPECT_EQ(zone.GetRootKey(), unsigned(kZones[z][0]));
            EXPECT_EQ(zone.GetNoteExtend_Lo(), kZones[z][1]);
            EXPECT_EQ(zone.GetNoteExtend_Hi(), kZones[z][2]);
            EXPECT_EQ(zone.GetZoneMode(), EZoneMode(1));
            const auto& stroke = back.GetStrokeList()[size_t(z)];
            EXPECT_EQ(stroke.GetId(), z + 1);
            EXPECT_EQ(Level2DSP(stroke.GetLevel()), 1000000 + z);
            EXPECT_EQ(stroke.GetDetune(), -10 * z);
            EXPECT_EQ(stroke.GetStrength(), 500 + z);
        }
        EXPECT_EQ(back.GetGlobalDetune(), -39);
        EXPECT_EQ(SectionMapTests::Write(c.codec, read), bytes);
    }
}

TEST(SectionMap, ReadsGenerationOneVersionEightWithItsSizeFault)
{
    // Version 8 declares 3 bytes per stroke too many; the next section is still found.
    Bytes body(783, 0);
    // Two strokes of 12 bytes each follow the 783 fixed bytes and the count, which makes a body of
    // 810 bytes.
    Put(body, 2, 3);
    for (int s = 0; s < 2; ++s)
        PutAll(body, {0, 0, uint8_t(s + 1), 0x10, 0, 0, 0, 0, 0, 60, 0, 7});
    Bytes bytes = FirstSection(kFormat_1, 0, 0, 3);
    // The header is written by hand because AddSection would declare the true size. The declared
    // size is 816, which is 2 * 3 more than the body holds.
    PutHeader(bytes, kFormat_1, kTagMap, 8, uint32_t(body.size() + 6));
    bytes.insert(bytes.end(), body.begin(), body.end());
    AddSection(bytes, kFormat_1, kTagPreset, 5, Bytes(9, 1), 3);
    CDecodeLegacy::S_Create(Codec(kFormat_1));
    CAttributes read;
    ASSERT_EQ(SectionMapTests::Read(Codec(kFormat_1), bytes, read), kSection_Ok);
    EXPECT_EQ(read.GetMap().GetStrokeCnt(), 2u);
    // The two zones are still in the collector, as nothing has resolved them, so they must be
    // counted before it is disposed.
    EXPECT_EQ(CDecodeLegacy::S_Get()->GetZones().size(), 2u);
    CDecodeLegacy::S_Dispose();
    RUzuStreamMemory stream;
    Load(stream, bytes);
    CSectionIterator it(kFormat_1, stream);
    // Stepping by the declared size would land 6 bytes past the start of the preset section, so
    // finding it shows that the iterator corrects the size for this version.
    EXPECT_TRUE(it.Seek(kTagPreset));
}

TEST(SectionMap, DetuneWordsSettleOnWholeCents)
{
    // -100 units is no whole number of cents: it reads as -39 cents, which is written as -99.
    Bytes body;
    Put(body, 1048576, 3);
    // The 24-bit two's complement form of -100; the bytes FF FF 9D expected below are -99.
    PutAll(body, {0xFF, 0xFF, 0x9C});
    body.resize(783, 0);
    Put(body, 0, 3);
    Bytes bytes = FirstSection(kFormat_2, 0, 0, 3);
    AddSection(bytes, kFormat_2, kTagMap, 10, body, 3);
    CAttributes read;
    CDecodeLegacy::S_Create(Codec(kFormat_2));
    ASSERT_EQ(SectionMapTests::Read(Codec(kFormat_2), bytes, read), kSection_Ok);
    CDecodeLegacy::S_Dispose();
    EXPECT_EQ(read.GetMap().GetGlobalDetune(), -39);
    const Bytes again = BodyOf(SectionMapTests::Write(Codec(kFormat_2), read), kFormat_2, kTagMap);
    EXPECT_EQ(Bytes(again.begin() + 3, again.begin() + 6), (Bytes{0xFF, 0xFF, 0x9D}));
}

TEST(SectionMap, CountsBeyondTheSectionAreRefused)
{
    struct SCase
    {
        const char* name;
        SCodec codec;
        unsigned version;
        Bytes tail;
    };
    // Each tail ends right at a count with all bits set: 16777215 strokes with no entry behind
    // them, and one zone claiming 65535 strokes. At most a few padding bytes follow, so the sizes
    // cannot match.
    const SCase kCases[] = {
        {"old stroke count", Codec(kFormat_1), 9, {0xFF, 0xFF, 0xFF}},
        {"zone stroke count", Codec(kFormat_3, 12), 14, {1, 60, 70, 50, 0, 0, 0, 0xFF, 0xFF}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Bytes body;
        if (c.codec.format == kFormat_1)
            body.resize(783, 0);
        else
            body = SectionMapTests::NewHead(c.version);
        body.insert(body.end(), c.tail.begin(), c.tail.end());
        const unsigned align = unsigned(GetEncodeMetric(c.codec).align);
        Bytes bytes = FirstSection(c.codec.format, 2, 12, align);
        AddSection(bytes, c.codec.format, kTagMap, c.version, body, align);
        CAttributes read;
        EXPECT_EQ(SectionMapTests::Read(c.codec, bytes, read), kSection_WrongSize);
    }
    CAttributes read;
    // An unknown format and a stream without a map section have result codes of their own, so a
    // caller can tell both from a damaged map.
    EXPECT_EQ(SectionMapTests::Read(Codec(EFormat(7)), FirstSection(kFormat_3), read), kSection_WrongFormat);
    EXPECT_EQ(SectionMapTests::Read(Codec(kFormat_3), FirstSection(kFormat_3), read), kSection_Absent);
}

TEST(SectionMap, WriterKeepsCountsAndEntriesTogether)
{
    // A zone claiming more strokes than the list holds writes only those there are.
    CAttributes source;
    SMapAttributes::SZoneParams zone(60);
    // The count and the list are set directly instead of through AddStroke, so the claim of 5
    // stays beside a list of one.
    zone.strokeCnt = 5;
    source.GetMap().AddZone(zone);
    source.GetMap().strokes.push_back(SMapAttributes::SStrokeParams(1));
    CAttributes read;
    ASSERT_EQ(SectionMapTests::Read(Codec(kFormat_4, 4), SectionMapTests::Write(Codec(kFormat_4, 4), source), read), kSection_Ok);
    ASSERT_EQ(read.GetMap().GetZoneCnt(), 1u);
    EXPECT_EQ(read.GetMap().GetZoneList()[0].GetStrokeCnt(), 1u);
    EXPECT_EQ(read.GetMap().GetStrokeCnt(), 1u);
}

// A declared section size reaching past the end of the stream never lets a
// count read more entries than the stream holds.
TEST(SectionMap, CountsBeyondTheBytesPresentAreRefused)
{
    struct SCase
    {
        const char* name;
        SCodec codec;
        unsigned version;
        Bytes tail;  // after the fixed part; the stream ends with it
        int result;
        unsigned strokes;
    };
    // One whole entry: three bytes each for id, level and detune, then the upper key and a
    // two-byte strength. Generation 2 adds three more bytes.
    const Bytes entry1 = {0, 0, 1, 0x10, 0, 0, 0, 0, 0, 60, 0x7F, 0xFF};
    const Bytes entry2 = {0, 0, 1, 0x10, 0, 0, 0, 0, 0, 60, 0x7F, 0xFF, 0, 0, 0};
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The claimed entries would all fit the declared size. In generation 1, 4096 * 12 = 49152
    // bytes are claimed while only two entries are there, so the refusal has to come from the real
    // end of the stream. The last case has the same oversized header but a true count, and is
    // accepted.
    const SCase kCases[] = {
        {"generation 1 count past the bytes", Codec(kFormat_1), 9, join({{0x00, 0x10, 0x00}, entry1, entry1}), kSection_WrongSize, 0},
        {"generation 2 count past the bytes", Codec(kFormat_2), 10, join({{0x00, 0x08, 0x00}, entry2}), kSection_WrongSize, 0},
        {"zone stroke count past the bytes", Codec(kFormat_3, 12), 12, {1, 60, 70, 0, 0x10, 0x00, 0, 0, 0, 1, 0x7F, 0xFF},
         kSection_WrongSize, 0},
        {"every entry present", Codec(kFormat_1), 9, join({{0x00, 0x00, 0x02}, entry1, entry1}), kSection_Ok, 2},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const bool old = c.codec.format == kFormat_1 || c.codec.format == kFormat_2;
        Bytes body = old ? Bytes(783, 0) : SectionMapTests::NewHead(c.version);
        body.insert(body.end(), c.tail.begin(), c.tail.end());
        Bytes bytes = FirstSection(c.codec.format, 2, 12, unsigned(GetEncodeMetric(c.codec).align));
        // The header bypasses AddSection to declare a size far beyond the bytes that follow.
        PutHeader(bytes, c.codec.format, kTagMap, c.version, 0x7FFFFFF0);
        bytes.insert(bytes.end(), body.begin(), body.end());
        CAttributes read;
        EXPECT_EQ(SectionMapTests::Read(c.codec, bytes, read), c.result);
        if (c.result == kSection_Ok)
        {
            EXPECT_EQ(read.GetMap().GetStrokeCnt(), c.strokes);
        }
    }
}

// The writer refuses a map whose counts do not fit their fields, before it
// writes anything: a cut count would leave stroke sections the map does not
// list.
TEST(SectionMap, WriterRefusesCountsBeyondTheirFields)
{
    struct SCase
    {
        const char* name;
        unsigned zones;
        unsigned strokesInFirst;  // claimed by the first zone
        unsigned listed;          // strokes in the list
        bool refused;
    };
    // The zone count has to fit one byte and a zone's stroke count two. In the last case the claim
    // of 70000 is first cut to the 3 strokes listed, which fits, so it is not refused.
    const SCase kCases[] = {
        {"255 zones", 255, 1, 1, false},
        {"256 zones", 256, 1, 1, true},
        {"65535 strokes in a zone", 1, 65535, 65535, false},
        {"65536 strokes in a zone", 1, 65536, 65536, true},
        {"a zone claiming more strokes than are listed", 1, 70000, 3, false},
    };
    const SCodec codec = Codec(kFormat_4, 4);
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CAttributes attributes;
        SMapAttributes& map = attributes.GetMap();
        // The remainder keeps root keys within the 128 notes; repeated roots do not matter here,
        // since only the number of zones is tested.
        for (unsigned z = 0; z < c.zones; ++z)
            map.AddZone(SMapAttributes::SZoneParams(z % 128));
        for (unsigned k = 0; k < c.listed; ++k)
            map.strokes.push_back(SMapAttributes::SStrokeParams(int(k)));
        map.zones.front().strokeCnt = c.strokesInFirst;
        RUzuStreamMemory stream;
        bool refused = false;
        try
        {
            // Only the map is written, with no TSMP section before it, so an empty stream
            // afterwards proves that the refusal came before the first byte.
            CSectionMap(attributes).Write(codec, GetEncodeMetric(codec), &stream);
        }
        catch (CSmpEncode::EException e)
        {
            refused = true;
            EXPECT_EQ(e, CSmpEncode::kException_InvalidMap);
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(stream.GetSize() == 0, c.refused);
    }
}
