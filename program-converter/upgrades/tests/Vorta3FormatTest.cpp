/*
 * Checks the rebuild of a Vorta 3 format-2 program into the format-3 layout against the same copy
 * lists that describe it. The lists are turned into parameter names and paired with their source
 * and target buffers; the names are then looked up in both layouts, which shows that the
 * declarations match, that no format-2 parameter is forgotten and that values land in the right
 * layer. The other tests cover what a plain copy does not: the delay-rate map, the new header,
 * values that are dropped and programs already in format 3.
 */
#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/layouts/vorta3format2_archive.h"
#include "program-converter/report/ProgramReport.h"
#include "program-converter/upgrades/Vorta3FormatConverter.h"
#include "program-converter/upgrades/tests/ProgramFiles.h"
#include "program-converter/upgrades/vorta3_format_lists.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using programConverter::SProgramReport;
namespace f2 = vorta3format2;

namespace Vorta3FormatTests
{
// Turns each list entry into a string followed by a comma, so a whole list can stand between the
// braces of a vector. The comma after the last name is allowed there.
#define VORTA3_FORMAT_TEST_NAME(name) #name,
// A copy list with the buffers it runs between, layer A first, then layer B.
struct SSection
{
    // Used in the trace messages to tell which list a failing name came from.
    const char* list;
    std::vector<std::string> names;
    std::vector<int> targetA, sourceA, targetB, sourceB;
};

// Source and target vectors are matched by index, so their order must agree: PresetIIA at index 1
// is filled from PresetIIA at index 1. Buffers are held as int because the two layouts have
// separate enum types. Multi common exists once per program and leaves its layer B vectors empty,
// which the tests take as the sign of a shared section. The mixer names are written out, as there
// is no macro list for them.
std::vector<SSection> sections()
{
    return {
        {"multi common", {VORTA3_FORMAT_MULTI_COMMON(VORTA3_FORMAT_TEST_NAME)}, {vorta3::MultiCommon},
         {f2::MultiCommon}, {}, {}},
        {"piano", {VORTA3_FORMAT_PIANO(VORTA3_FORMAT_TEST_NAME)}, {vorta3::PianoA}, {f2::PianoA}, {vorta3::PianoB},
         {f2::PianoB}},
        {"organ", {VORTA3_FORMAT_ORGAN(VORTA3_FORMAT_TEST_NAME)}, {vorta3::OrganA}, {f2::OrganA}, {vorta3::OrganB},
         {f2::OrganB}},
        {"preset", {VORTA3_FORMAT_PRESET(VORTA3_FORMAT_TEST_NAME)}, {vorta3::PresetIA, vorta3::PresetIIA},
         {f2::PresetIA, f2::PresetIIA}, {vorta3::PresetIB, vorta3::PresetIIB}, {f2::PresetIB, f2::PresetIIB}},
        {"synth", {VORTA3_FORMAT_SYNTH(VORTA3_FORMAT_TEST_NAME)}, {vorta3::SynthA}, {f2::SynthA}, {vorta3::SynthB},
         {f2::SynthB}},
        {"synth common", {VORTA3_FORMAT_SYNTH_COMMON(VORTA3_FORMAT_TEST_NAME)}, {vorta3::SynthCommonA},
         {f2::SynthCommonA}, {vorta3::SynthCommonB}, {f2::SynthCommonB}},
        {"extern", {VORTA3_FORMAT_EXTERN(VORTA3_FORMAT_TEST_NAME)}, {vorta3::ExternA}, {f2::ExternA},
         {vorta3::ExternB}, {f2::ExternB}},
        {"effects", {VORTA3_FORMAT_EFFECTS(VORTA3_FORMAT_TEST_NAME)}, {vorta3::EffectsA}, {f2::EffectsA},
         {vorta3::EffectsB}, {f2::EffectsB}},
        {"mixer",
         {"Param_Com_kAudioRouteProg", "Param_Com_kAudioRouteProgSub", "Param_Com_kAudioRouteProgSubDest"},
         {vorta3::MixerA},
         {f2::MixerA},
         {vorta3::MixerB},
         {f2::MixerB}},
    };
}
#undef VORTA3_FORMAT_TEST_NAME

// A value in range that is not the default.
int otherValue(const SParamInfo& info)
{
    // With a range of 0 to 1 and a default of 1 this gives 0; with a default of 0 it gives 1. A
    // parameter whose minimum and maximum are equal has no other value to give.
    return info.defaultValue != info.max ? info.max : info.min;
}

// Bank 4, entry 9, category 2 and binary version 207 are distinct numbers, so a mixed-up header
// field is noticed.
CArchive format2Program()
{
    CArchive archive = ProgramFiles::program(f2::ArchiveConfig, {2, 3});
    archive.GetBINHeader() = file_header::SBINHeader(1, {'t', 'v', '3', 'p'}, 4, 9, 2, 207);
    return archive;
}

// Runs the rebuild; true when it went through.
bool rebuild(CArchive& archive, SProgramReport& report)
{
    file_header::SVersion version = archive.GetVersionHeader();
    try
    {
        // A failed rebuild is reported by throwing an int. Anything else that is thrown passes
        // through and fails the test that called.
        vorta3::format2ToFormat3(archive, version, report, {});
    }
    catch (int)
    {
        return false;
    }
    return true;
}
}  // namespace Vorta3FormatTests

using namespace Vorta3FormatTests;

// Equal width and limits mean that a value valid in format 2 can be stored in format 3 without
// being clipped or refused. Defaults are not compared, as the copy overwrites them. Checking the
// layer A buffers is how each section is sampled here.
TEST(Vorta3Format, ListedParametersAreDeclaredAlikeInBothLayouts)
{
    const CArchive target(vorta3::ArchiveConfig), source(f2::ArchiveConfig);
    for (const SSection& section : sections())
        for (const std::string& name : section.names)
        {
            SCOPED_TRACE(std::string(section.list) + " " + name);
            const int t = ProgramFiles::paramByName(vorta3::ArchiveConfig, name);
            const int s = ProgramFiles::paramByName(f2::ArchiveConfig, name);
            // A name that is missing from a layout must stop the test here, before the index is
            // used to fetch its declaration.
            ASSERT_GE(t, 0);
            ASSERT_GE(s, 0);
            for (size_t i = 0; i < section.targetA.size(); ++i)
            {
                const SParamInfo& to = target.GetBuffer(section.targetA[i]).GetParamInfo(t);
                const SParamInfo& from = source.GetBuffer(section.sourceA[i]).GetParamInfo(s);
                // An index can be valid for the layout while the parameter is absent from this
                // buffer, so presence is checked separately.
                ASSERT_TRUE(to.IsPresent());
                ASSERT_TRUE(from.IsPresent());
                EXPECT_EQ(to.width, from.width);
                EXPECT_EQ(to.min, from.min);
                EXPECT_EQ(to.max, from.max);
            }
        }
}

// Walks the format-2 layout instead of the lists, which catches a parameter that nobody listed.
TEST(Vorta3Format, EveryFormat2ParameterIsCarriedOrKnownToBeDropped)
{
    // Not carried: the old levels and routing, which the format-2 fixes read,
    // the delay rates, which are mapped, and what format 3 has no place for,
    // which gets a remark when set.
    const std::set<std::string> dropped = {
        "Param_Com_kDualKbd",      "Param_Com_kDualKbdStyle", "Param_Org_kPresetFocus",
        "Param_Pno_kLevel_AT",     "Param_Pno_kLevel_Pdl",    "Param_Pno_kLevel_Whl",
        "Param_Org_kLevel_AT",     "Param_Org_kLevel_Pdl",    "Param_Org_kLevel_Whl",
        "Param_Syn_kLevel_AT",     "Param_Syn_kLevel_Pdl",    "Param_Syn_kLevel_Whl",
        "XXX_Reserved",            "Param_Effects_kDlyRateClkDiv", "Param_Effects_kDlyRateClkDiv_AT",
        "Param_Effects_kDlyRateClkDiv_Pdl", "Param_Effects_kDlyRateClkDiv_Whl"};
    const CArchive source(f2::ArchiveConfig);
    // One set for each buffer, because the same name may be copied from one buffer and overlooked
    // in another.
    std::vector<std::set<std::string>> carried(size_t(source.GetBufferCount()));
    for (const SSection& section : sections())
        for (const std::vector<int>* buffers : {&section.sourceA, &section.sourceB})
            for (int b : *buffers)
                carried[size_t(b)].insert(section.names.begin(), section.names.end());
    for (int b = 0; b < source.GetBufferCount(); ++b)
        for (int p = 0; p < int(source.GetBuffer(b).m_params.size()); ++p)
        {
            if (!source.GetBuffer(b).GetParamInfo(p).IsPresent())
                continue;
            const std::string name = f2::EParam_toString(p);
            // Matches anywhere in the name, so it covers the old levels, their morph amounts such
            // as Param_Pno_kLevel_EOL_AT, and the old routing.
            const bool oldLevel = name.find("_EOL") != std::string::npos;
            EXPECT_TRUE(carried[size_t(b)].count(name) || dropped.count(name) || oldLevel)
                << f2::EBuffer_toString(b) << " " << name;
        }
}

// Setting one layer at a time exposes a copy that reads the wrong layer: with both layers set
// alike, a swap of A and B would go unseen.
TEST(Vorta3Format, EveryListedParameterArrivesInItsOwnLayer)
{
    // First layer A is set away from its defaults and layer B left alone, then the other way round.
    for (bool layerA : {true, false})
    {
        SCOPED_TRACE(layerA ? "layer A set" : "layer B set");
        CArchive archive = format2Program();
        const CArchive defaults(f2::ArchiveConfig);
        for (const SSection& section : sections())
        {
            // A shared section has no layer B and is set in both passes.
            const std::vector<int>& set = layerA || section.sourceB.empty() ? section.sourceA : section.sourceB;
            for (int b : set)
                for (const std::string& name : section.names)
                {
                    const int p = ProgramFiles::paramByName(f2::ArchiveConfig, name);
                    ASSERT_TRUE(archive.SetValue(b, p, otherValue(archive.GetBuffer(b).GetParamInfo(p)))) << name;
                }
        }
        // The rebuild replaces the contents and layout of the archive, so the values to expect are
        // kept in a copy.
        const CArchive source = archive;
        SProgramReport report("p");
        ASSERT_TRUE(rebuild(archive, report));
        for (const SSection& section : sections())
        {
            const bool single = section.sourceB.empty();
            // Looks first at the layer that was set, then at the one left alone.
            for (bool isSet : {true, false})
            {
                if (single && !isSet)
                    continue;
                // In the second pass layerA is false, so isSet true picks layer B and isSet false
                // picks layer A. A shared section is always read through its layer A vectors.
                const bool fromA = single || isSet == layerA;
                const std::vector<int>& from = fromA ? section.sourceA : section.sourceB;
                const std::vector<int>& to = fromA ? section.targetA : section.targetB;
                for (size_t i = 0; i < from.size(); ++i)
                    for (const std::string& name : section.names)
                    {
                        SCOPED_TRACE(std::string(section.list) + " " + f2::EBuffer_toString(from[i]) + " " + name);
                        const int s = ProgramFiles::paramByName(f2::ArchiveConfig, name);
                        const int t = ProgramFiles::paramByName(vorta3::ArchiveConfig, name);
                        const int expected = source.GetValue(from[i], s);
                        // Guards the test itself: the source must differ from the defaults in the
                        // set layer and nowhere in the other, or the comparison below would prove
                        // little.
                        EXPECT_EQ(expected != defaults.GetValue(from[i], s), isSet);
                        EXPECT_EQ(archive.GetValue(to[i], t), expected);
                    }
            }
        }
        EXPECT_EQ(report.result, 0);
    }
}

// The map multiplies by 129 and limits the result to 16383 either way. 127 * 129 is exactly 16383,
// so the old maximum meets the new one, and -128 would give -16512 and is cut to -16383. The two
// extreme int values check that the multiplication does not overflow before the limit applies.
TEST(Vorta3Format, DelayRateMap)
{
    struct SCase
    {
        int from, to;
    };
    const SCase cases[] = {{0, 0},        {1, 129},       {64, 8256},       {127, 16383},     {200, 16383},
                           {-10, -1290},  {-127, -16383}, {-128, -16383},   {INT_MIN, -16383}, {INT_MAX, 16383}};
    for (const SCase& c : cases)
        EXPECT_EQ(vorta3::delayRateToFormat3(c.from), c.to) << c.from;
}

// The rate and its three morph amounts go through the same map, and negative amounts keep their
// sign: -10 becomes -1290.
TEST(Vorta3Format, DelayRatesOfBothSlotsAreMapped)
{
    CArchive archive = format2Program();
    const int rates[] = {64, 10, -10, 127};
    const f2::EParam from[] = {f2::Param_Effects_kDlyRateClkDiv, f2::Param_Effects_kDlyRateClkDiv_AT,
                               f2::Param_Effects_kDlyRateClkDiv_Pdl, f2::Param_Effects_kDlyRateClkDiv_Whl};
    const vorta3::EParam to[] = {vorta3::Param_Effects_kDlyRateClkDiv, vorta3::Param_Effects_kDlyRateClkDiv_AT,
                                 vorta3::Param_Effects_kDlyRateClkDiv_Pdl, vorta3::Param_Effects_kDlyRateClkDiv_Whl};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(archive.SetValue(f2::EffectsB, from[i], rates[i]));
    SProgramReport report("p");
    ASSERT_TRUE(rebuild(archive, report));
    const int expected[] = {8256, 1290, -1290, 16383};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(archive.GetValue(vorta3::EffectsB, to[i]), expected[i]);
        // Layer A was not touched, so it shows the mapped defaults: a rate of 64, which becomes
        // 8256, and morph amounts of 0.
        EXPECT_EQ(archive.GetValue(vorta3::EffectsA, to[i]), i == 0 ? 64 * 129 : 0);
    }
}

// The rebuild ends at 3.0, not at the newest revision, so that the format-3 steps still apply to
// the result. At this stage the header keeps its own tag, bank, entry and category, and just the
// binary version moves from 207 to 300.
TEST(Vorta3Format, RebuiltHeaderAndVersion)
{
    CArchive archive = format2Program();
    SProgramReport report("p");
    ASSERT_TRUE(rebuild(archive, report));
    EXPECT_EQ(archive.GetVersionHeader(), file_header::SVersion(3, 0));
    EXPECT_EQ(archive.GetBINHeader(), file_header::SBINHeader(1, {'t', 'v', '3', 'p'}, 4, 9, 2, 300));
    EXPECT_EQ(archive.GetArchiveConfig().defaultHeader, vorta3::defaultBinHeader);
    EXPECT_EQ(archive.GetPayload().size(), CArchive(vorta3::ArchiveConfig).GetPayload().size());
    // Format 3 has no dual keyboard switch of its own; it stays off.
    EXPECT_EQ(archive.GetValue(vorta3::MultiCommon, vorta3::Param_Com_kDualKbdEnable), 0);
}

// A format-3 program keeps its payload, and the rebuild merely makes sure that the report has its
// layers.
TEST(Vorta3Format, Format3PassesThroughWithTheLayersOnly)
{
    CArchive archive = ProgramFiles::program(vorta3::ArchiveConfig, {3, 1});
    ASSERT_TRUE(archive.SetValue(vorta3::PianoA, vorta3::Param_Pno_kKbZone, 3));
    const CArchive before = archive;
    SProgramReport report("p");
    // A layer that exists before the rebuild keeps its place, which is why Synth A comes first in
    // the expected order.
    report.get("Synth A").messages.push_back("earlier");
    ASSERT_TRUE(rebuild(archive, report));
    // The second run shows that layers already present are found again and not added twice.
    ASSERT_TRUE(rebuild(archive, report));
    EXPECT_EQ(archive.GetPayload(), before.GetPayload());
    std::vector<std::string> layers;
    for (const programConverter::SLayerReport& layer : report)
        layers.push_back(layer.name);
    EXPECT_EQ(layers, (std::vector<std::string>{"Synth A", "Organ A", "Organ B", "Piano A", "Piano B", "Synth B",
                                                "Effects", "Global"}));
}

// Values without a place in format 3 are dropped silently: the rebuild succeeds, the result stays
// 0 and no layer receives a message.
TEST(Vorta3Format, DroppedValuesLeaveNoRemarkAndResultZero)
{
    struct SCase
    {
        const char* name;
        f2::EBuffer buffer;
        f2::EParam param;
        int value;
    };
    const SCase cases[] = {
        {"dual keyboard on", f2::MultiCommon, f2::Param_Com_kDualKbd, 1},
        {"dual keyboard style", f2::MultiCommon, f2::Param_Com_kDualKbdStyle, 2},
        {"preset focus", f2::OrganB, f2::Param_Org_kPresetFocus, 2},
        {"piano level aftertouch", f2::PianoA, f2::Param_Pno_kLevel_AT, 50},
        {"organ level pedal", f2::OrganA, f2::Param_Org_kLevel_Pdl, -3},
        {"synth level wheel", f2::SynthCommonB, f2::Param_Syn_kLevel_Whl, 127},
        {"old level amounts", f2::PianoB, f2::Param_Pno_kLevel_EOL_AT, 5},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive archive = format2Program();
        ASSERT_TRUE(archive.SetValue(c.buffer, c.param, c.value));
        SProgramReport report("p");
        ASSERT_TRUE(rebuild(archive, report));
        EXPECT_EQ(report.result, 0);
        // The layers themselves are expected, so their messages are added up instead of the layers
        // being counted.
        size_t remarks = 0;
        for (const programConverter::SLayerReport& layer : report)
            remarks += layer.size();
        EXPECT_EQ(remarks, 0u);
    }
    // The morph amounts of the levels come out at 0.
    CArchive archive = format2Program();
    // Format 3 has a parameter of this name too, but it is left out of the copy, so the 50 must
    // not turn up there.
    ASSERT_TRUE(archive.SetValue(f2::PianoA, f2::Param_Pno_kLevel_AT, 50));
    SProgramReport report("p");
    ASSERT_TRUE(rebuild(archive, report));
    EXPECT_EQ(archive.GetValue(vorta3::PianoA, vorta3::Param_Pno_kLevel_AT), 0);
}
