/*
 * Checks the attribute containers, the choice of codec metric and header version, and the
 * collector that works out zone ranges for legacy formats. The attribute tests set values and read
 * back limits, defaults and replaced parts. The legacy tests follow a fixed order: create the
 * shared collector, add zones, supply root keys, resolve into a CAttributes, then dispose.
 * Resolving has to wait for the root keys, because a zone's lower key comes from the upper key of
 * the zone with the next lower root.
 */
#include "External/Brusk/Codec/Attributes.h"
#include "External/Brusk/Codec/Codec.h"
#include "External/Brusk/Codec/DecodeLegacy.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

using namespace Brusk::Codec;
using namespace Pellix::TavloSmp;

TEST(Attributes, CommonPart)
{
    SCommonAttributes common;
    common.SetConvertedFromFormat(kFormat_2);
    EXPECT_EQ(common.GetFlags(), 4u);
    EXPECT_EQ(common.GetConvertedFromFormat(), kFormat_2);
    common.UseEmbeddedName(true);
    // The second source format replaces the first but must leave the name flag set just before,
    // which is still part of the 7.
    common.SetConvertedFromFormat(kFormat_1);
    EXPECT_EQ(common.GetFlags(), 7u);
    EXPECT_EQ(common.GetConvertedFromFormat(), kFormat_1);
    // A source format of 4 reads back as none, and the two flags checked next must survive the
    // change.
    common.SetConvertedFromFormat(EFormat(4));
    EXPECT_EQ(common.GetConvertedFromFormat(), kFormat_None);
    EXPECT_TRUE(common.IsEmbeddedName());
    EXPECT_TRUE(common.IsFactorySound());
    // The last argument, false, also switches off the embedded-name flag.
    common.SetName("a", "b", "c", false);
    EXPECT_FALSE(common.IsEmbeddedName());
    EXPECT_EQ(common.GetName3(), "c");
    EXPECT_FALSE(common.IsTranscoded());
    common.SetTranscodeInfo({3, 77});
    EXPECT_TRUE(common.IsTranscoded());
    EXPECT_EQ(common.GetTranscodeBuild(), 77);
}

TEST(Attributes, MapPart)
{
    SMapAttributes map;
    map.SetGlobalLevel(12.0);
    // 12.0 is cut to the upper limit, compared exactly, while -40.0 below passes unchanged.
    EXPECT_EQ(map.GetGlobalLevel(), 9.00000021183401);
    map.SetGlobalLevel(-40.0);
    EXPECT_EQ(map.GetGlobalLevel(), -40.0);
    // Without any setting, each note maps to itself; both ends and a middle note are tried.
    for (unsigned note : {0u, 60u, 127u})
    {
        EXPECT_EQ(map.GetNoteUnison(note, SMapAttributes::kUnisonNote_0), int(note));
        EXPECT_EQ(map.GetNoteUnison(note, SMapAttributes::kUnisonNote_1), int(note));
        EXPECT_EQ(map.GetNoteRandom(note, SMapAttributes::kRandomNote_1), int(note));
    }
    EXPECT_EQ(map.GetSampleUnisonNumVoice1(), 2u);
    EXPECT_EQ(map.GetSampleUnisonNumVoiceSame(), 2u);
    map.SetNoteLevel(200, 5.0);  // out of range: ignored

    // A stroke added before any zone is counted but creates no zone. Later strokes join the zone
    // added last, so the zone below holds strokes 2 and 3, not 1.
    map.AddStroke(SMapAttributes::SStrokeParams(1));
    EXPECT_EQ(map.GetStrokeCnt(), 1u);
    EXPECT_EQ(map.GetZoneCnt(), 0u);
    map.AddZone(SMapAttributes::SZoneParams(60));
    map.AddStroke(SMapAttributes::SStrokeParams(2));
    map.AddStroke(SMapAttributes::SStrokeParams(3));
    EXPECT_EQ(map.GetZoneList()[0].GetStrokeCnt(), 2u);
    const SMapAttributes::SStrokeParams stroke(9);
    EXPECT_EQ(stroke.GetStrength(), 32767);
    EXPECT_EQ(stroke.GetVelocityMax(), 127u);
}

TEST(Attributes, OptionalParts)
{
    CAttributes attributes;
    EXPECT_FALSE(attributes.HasCategory() || attributes.HasProgram() || attributes.HasPreset() || attributes.HasMeta());
    EXPECT_EQ(attributes.GetCategory(), nullptr);
    attributes.AddCategory()->subCategory = 3;
    EXPECT_EQ(attributes.AddCategory()->subCategory, 0);  // replaced by a fresh part
    EXPECT_EQ(attributes.GetCategory()->mainCategory, kMainCat_Misc);

    SProgramAttributes* program = attributes.AddProgram();
    EXPECT_STREQ(program->name, "unnamed");
    // The 40 characters given are cut to 32, and the string comparison needs a terminator after
    // them.
    program->SetName("0123456789012345678901234567890123456789");
    EXPECT_STREQ(program->name, "01234567890123456789012345678901");
    EXPECT_EQ(program->sourceLocation[0], -1);

    EXPECT_EQ(attributes.AddPreset()->preset9.value[26], 6);
    EXPECT_TRUE(attributes.HasPreset());
    EXPECT_EQ(attributes.AddMeta()->dataSize, 0u);

    const SStrokeAttributes strokeDefaults;
    EXPECT_EQ(strokeDefaults.id, -1);
    EXPECT_EQ(strokeDefaults.rootKey, 64);
}

TEST(CodecDescriptor, MetricsAndVersions)
{
    struct SCase
    {
        const char* name;
        SCodec codec;
        const TQ1::SMetric* metric;
    };
    // Formats 1 and 2 give the Freescale metric even when the metric field says Sharc or Void.
    // Format 3 follows the field, format 4 has its own Sharc table, and an unknown metric or no
    // format gives the void one.
    const SCase kCases[] = {
        {"generation 1", {kFormat_1, kSubFormat_Normal, kMetric_Sharc, 0}, &TQ1::s_kMetricFreescale},
        {"generation 2", {kFormat_2, kSubFormat_Normal, kMetric_Void, 0}, &TQ1::s_kMetricFreescale},
        {"generation 3 sharc", {kFormat_3, kSubFormat_Normal, kMetric_Sharc, 12}, &TQ1::s_kMetricSharc},
        {"generation 4 sharc is planar", {kFormat_4, kSubFormat_Normal, kMetric_Sharc, 0}, &TQ1::s_kMetricSharc_v4},
        {"generation 3 freescale", {kFormat_3, kSubFormat_Normal, kMetric_Freescale, 0}, &TQ1::s_kMetricFreescale},
        {"generation 3 unknown metric", {kFormat_3, kSubFormat_Normal, EMetric(5), 0}, &TQ1::s_kMetricVoid},
        {"no generation", {kFormat_None, kSubFormat_Normal, kMetric_Sharc, 0}, &TQ1::s_kMetricVoid},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Addresses are compared, so this checks which table is selected; a different table with
        // equal contents would fail.
        EXPECT_EQ(&TQ1::GetEncodeMetric(c.codec), c.metric);
    }
    EXPECT_EQ(TQ1::s_kMetricSharc_v4.planar, 1);
    EXPECT_EQ(TQ1::s_kMetricFreescale.align, 3);
    EXPECT_DOUBLE_EQ(TQ1::s_kMetricSharc_v4.minDensity[1], 78.0 / 37);

    // The version is the format times 100 plus the second argument: 3 and 12 give 312. Format 1
    // gives 8 here instead, and the unknown format 5 gives 0.
    EXPECT_EQ(GetBinHdrVersion({kFormat_3, kSubFormat_Normal, kMetric_Sharc, 0}, 12), 312);
    EXPECT_EQ(GetBinHdrVersion({kFormat_1, kSubFormat_Normal, kMetric_Sharc, 0}, 12), 8);
    EXPECT_EQ(GetBinHdrVersion({kFormat_2, kSubFormat_Normal, kMetric_Sharc, 0}, 5), 205);
    EXPECT_EQ(GetBinHdrVersion({kFormat_4, kSubFormat_Normal, kMetric_Sharc, 0}, 1), 401);
    EXPECT_EQ(GetBinHdrVersion({EFormat(5), kSubFormat_Normal, kMetric_Sharc, 0}, 1), 0);

    const SCodec a{kFormat_3, kSubFormat_Normal, kMetric_Sharc, 11};
    SCodec b = a;
    EXPECT_EQ(a, b);
    b.minor = 12;
    EXPECT_NE(a, b);
}

TEST(LegacyZones, ResolvesLowerKeys)
{
    using TQ1::CDecodeLegacy;
    CDecodeLegacy* legacy = CDecodeLegacy::S_Create({kFormat_1, kSubFormat_Normal, kMetric_Freescale, 0});
    legacy->SetAllocMode(EAllocatorMode(2));
    EXPECT_EQ(legacy->GetZoneMode(), EZoneMode(1));
    // This overload names no mode, so the zone takes the collector's current one, 1, as the
    // expected table shows. The call with four arguments gives the lower key 40 before the upper
    // key 45.
    legacy->Add(10, 54);
    legacy->Add(11, 66, EZoneMode(0));
    legacy->Add(12, 127, EZoneMode(2));
    legacy->Add(13, 40, 45, EZoneMode(0));
    // Root keys arrive with the stroke sections, in any order.
    legacy->SetRootKey(12, 72);
    legacy->SetRootKey(10, 48);
    legacy->SetRootKey(11, 60);
    legacy->SetRootKey(13, 42);
    legacy->SetRootKey(99, 1);  // never added: nothing changes
    EXPECT_EQ(CDecodeLegacy::S_Create({}), legacy);  // a second create reuses it, emptied
    EXPECT_TRUE(legacy->GetZones().empty());
    EXPECT_EQ(legacy->GetZoneMode(), EZoneMode(1));  // the allocation mode stays

    // The second create dropped the earlier zones, so they are added again before resolving.
    legacy->Add(10, 54);
    legacy->Add(11, 66, EZoneMode(0));
    legacy->Add(12, 127, EZoneMode(2));
    legacy->Add(13, 40, 45, EZoneMode(0));
    legacy->SetRootKey(12, 72);
    legacy->SetRootKey(10, 48);
    legacy->SetRootKey(11, 60);
    legacy->SetRootKey(13, 42);
    CAttributes attributes;
    // Resolving must come before disposal, which removes the shared collector. The repeated call
    // further down then leaves the four zones as they are.
    TQ1::DecodeLegacy_Resolve(&attributes);
    TQ1::DecodeLegacy_Dispose();
    EXPECT_FALSE(CDecodeLegacy::S_IsCreated());
    TQ1::DecodeLegacy_Resolve(&attributes);  // nothing to resolve: no effect

    struct SExpected
    {
        unsigned root;
        int lo, hi, mode;
    };
    // 48 takes the zone below it (root 42, upper 45); the given lower key 40 stays.
    const SExpected kExpected[] = {{48, 46, 54, 1}, {60, 55, 66, 0}, {72, 67, 127, 2}, {42, 40, 45, 0}};
    const auto& zones = attributes.GetMap().GetZoneList();
    // A fatal check, because the loop indexes kExpected by zone and must not run past its four
    // rows.
    ASSERT_EQ(zones.size(), 4u);
    for (size_t i = 0; i < zones.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(zones[i].GetRootKey(), kExpected[i].root);
        EXPECT_EQ(zones[i].GetNoteExtend_Lo(), kExpected[i].lo);
        EXPECT_EQ(zones[i].GetNoteExtend_Hi(), kExpected[i].hi);
        EXPECT_EQ(int(zones[i].GetZoneMode()), kExpected[i].mode);
        EXPECT_EQ(zones[i].GetStrokeCnt(), 1u);
    }
}

TEST(LegacyZones, ExampleKeysAndStrokeZones)
{
    using TQ1::CDecodeLegacy;
    CDecodeLegacy* legacy = CDecodeLegacy::S_Create({kFormat_2, kSubFormat_Normal, kMetric_Freescale, 0});
    legacy->Add(1, 54, EZoneMode(0));
    legacy->Add(2, 66, EZoneMode(0));
    legacy->Add(3, 127, EZoneMode(0));
    legacy->SetRootKey(1, 48);
    legacy->SetRootKey(2, 60);
    legacy->SetRootKey(3, 72);
    // Only strictly lower roots count. Nothing lies below 48, so the answer is 1; 60 looks to root
    // 48 and gets 54 + 1; 61 looks to root 60 and gets 66 + 1.
    EXPECT_EQ(legacy->Resolve_GetNoteExtendLo(48), 1);
    EXPECT_EQ(legacy->Resolve_GetNoteExtendLo(60), 55);
    EXPECT_EQ(legacy->Resolve_GetNoteExtendLo(61), 67);
    CAttributes attributes;
    legacy->Resolve(&attributes);
    // The collector pointer is not used after this; the zones are read from the attributes, where
    // Resolve put them.
    CDecodeLegacy::S_Dispose();
    const auto& zones = attributes.GetMap().GetZoneList();
    ASSERT_EQ(zones.size(), 3u);
    EXPECT_EQ(zones[0].GetNoteExtend_Lo(), 1);
    EXPECT_EQ(zones[1].GetNoteExtend_Lo(), 55);
    EXPECT_EQ(zones[2].GetNoteExtend_Lo(), 67);

    SMapAttributes map;
    SMapAttributes::SZoneParams low(40), high(70);
    map.AddZone(low);
    map.AddStroke(SMapAttributes::SStrokeParams(1));
    map.AddStroke(SMapAttributes::SStrokeParams(2));
    map.AddZone(high);
    map.AddStroke(SMapAttributes::SStrokeParams(3));
    // The second argument is a zero-based stroke index running across zones. Indexes 0 and 1 lie
    // in the zone with root 40, index 2 in the one with root 70, and index 3 is past the end.
    EXPECT_EQ(CDecodeLegacy::GetZone(map, 1).GetRootKey(), 40u);
    EXPECT_EQ(CDecodeLegacy::GetZone(map, 2).GetRootKey(), 70u);
    EXPECT_EQ(CDecodeLegacy::GetZone(map, 3).GetRootKey(), 0u);  // the default zone

    SMapAttributes modes;
    EXPECT_EQ(CDecodeLegacy::GetAllocMode(modes), EAllocatorMode(0));
    // The variable names give the zone modes, not the root keys in the constructors.
    SMapAttributes::SZoneParams two(1), one(2);
    two.SetZoneMode(EZoneMode(2));
    one.SetZoneMode(EZoneMode(1));
    modes.AddZone(two);
    // A zone of mode 2 alone still gives allocation mode 0; one zone of mode 1 anywhere in this
    // list turns it to 1.
    EXPECT_EQ(CDecodeLegacy::GetAllocMode(modes), EAllocatorMode(0));
    modes.AddZone(one);
    EXPECT_EQ(CDecodeLegacy::GetAllocMode(modes), EAllocatorMode(1));
}

// Lower keys come from the zone with the next lower root key; among zones of
// one root key the first collected counts, and a zone whose root key never
// arrived is never taken. A key added twice gets its root key once.
TEST(LegacyZones, EqualRootKeysAndMissingRootKeys)
{
    using TQ1::CDecodeLegacy;
    CDecodeLegacy* legacy = CDecodeLegacy::S_Create({kFormat_2, kSubFormat_Normal, kMetric_Freescale, 0});
    struct SZone
    {
        unsigned key;
        int hi;
        int root;  // 0: none arrives
        int lo;    // expected
    };
    // Root 60 looks to root 40, whose first zone ends at 45, so it starts at 46 and not 51. Root
    // 30 starts at 1: had the zone without a root counted as root 0, it would start at 31.
    const SZone kZones[] = {
        {1, 45, 40, 36}, {2, 50, 40, 36}, {3, 70, 60, 46}, {4, 30, 0, 1}, {5, 35, 30, 1}, {6, 90, 85, 71}, {6, 100, 0, 1},
    };
    for (const auto& z : kZones)
        legacy->Add(z.key, z.hi, EZoneMode(0));
    // All zones are in place before the first root key arrives. Key 6 is there twice but gets one
    // root key, which goes to the first; the second keeps root 0 and lower key 1.
    for (const auto& z : kZones)
        if (z.root != 0)
            legacy->SetRootKey(z.key, z.root);
    CAttributes attributes;
    TQ1::DecodeLegacy_Resolve(&attributes);
    TQ1::DecodeLegacy_Dispose();
    const auto& zones = attributes.GetMap().GetZoneList();
    ASSERT_EQ(zones.size(), std::size(kZones));
    for (size_t i = 0; i < zones.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(zones[i].GetRootKey(), unsigned(kZones[i].root));
        EXPECT_EQ(zones[i].GetNoteExtend_Lo(), kZones[i].lo);
    }
}
