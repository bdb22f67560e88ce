/*
 * Tests the frame around the section converters: keyboard zones, the file header, the layer report
 * and the overall result. Apart from the zone test, which calls one converter directly, the tests
 * build a source program in memory, run the whole conversion and inspect the outcome. Result 0
 * stands for a clean run, 1 for a run with a remark and 2 for a failure, after which the header
 * must be the default one.
 */
#include "program-converter/vorta4/Vorta4Converters.h"
#include "program-converter/vorta4/tests/Vorta4Conversion.h"

#include <gtest/gtest.h>

using namespace Vorta4Conversion;
using programConverter::SProgramReport;

namespace
{
// Keeps order and duplicates, so a comparison with a list also checks the sequence of layers.
Strings layerNames(const SProgramReport& report)
{
    Strings names;
    for (const programConverter::SLayerReport& layer : report)
        names.push_back(layer.name);
    return names;
}
}  // namespace

// Runs all eight combinations of the three split switches, so that a fixed zone is shown to ignore
// them and a middle zone to react to exactly one.
TEST(Vorta4KbdZone, MiddleZonesFollowTheSplitPoints)
{
    // The zones that do not depend on the split points, with their Vorta 4 zone.
    const std::pair<int, int> fixed[] = {{0, 0}, {1, 1}, {2, 9}, {3, 10}, {7, 4}, {8, 6}, {9, 5}, {10, 5}};
    struct SMiddle
    {
        int zone;
        bool low, mid, high;  // the one combination that gives the special zone
        int special, otherwise;
    };
    // Zone 4, for example, becomes 0 when low is off and mid and high are on, and 2 in the other
    // seven combinations.
    const SMiddle middles[] = {{4, false, true, true, 0, 2}, {5, true, false, true, 9, 3}, {6, true, true, false, 10, 8}};
    for (int splits = 0; splits < 8; ++splits)
    {
        // One bit per switch: splits 6 means low off, mid on and high on.
        const bool low = splits & 1, mid = splits & 2, high = splits & 4;
        SCOPED_TRACE("L " + std::to_string(low) + " M " + std::to_string(mid) + " H " + std::to_string(high));
        CArchive source = program({{vorta3::MultiCommon, vorta3::Param_Spl_kLowEnable, low},
                                   {vorta3::MultiCommon, vorta3::Param_Spl_kMidEnable, mid},
                                   {vorta3::MultiCommon, vorta3::Param_Spl_kHighEnable, high}});
        CArchive dest(vorta4::ArchiveConfig);
        SProgramReport report("program");
        // The converter is only constructed, not run, because the zone depends on nothing but the
        // source's split switches.
        vorta4::CVorta4MultiConverter converter(dest, source, report, {});
        for (const auto& [zone, expected] : fixed)
            EXPECT_EQ(converter.MapKbdZone(zone), expected) << zone;
        for (const SMiddle& m : middles)
            EXPECT_EQ(converter.MapKbdZone(m.zone),
                      low == m.low && mid == m.mid && high == m.high ? m.special : m.otherwise)
                << m.zone;
        // The values just outside 0 to 10 must throw rather than pick some zone.
        for (int rejected : {11, -1})
            EXPECT_THROW(converter.MapKbdZone(rejected), int) << rejected;
    }
}

// Bank numbers below 6 are raised to 6 and higher ones kept, for both source formats; entry and
// category pass through unchanged, including 0 and 0xFFFFFFFF.
TEST(Vorta4Driver, HeaderTakesPlaceFromTheSourceAndBankAtLeastSix)
{
    struct SHeaderCase
    {
        const char* name;
        const SArchiveConfig* layout;
        file_header::SVersion version;
        uint16_t bank, expectedBank;
        uint32_t category;
    };
    const SHeaderCase cases[] = {
        {"bank 0", &vorta3::ArchiveConfig, {3, 4}, 0, 6, 0xFFFFFFFF},
        {"bank 3", &vorta3::ArchiveConfig, {3, 1}, 3, 6, 12},
        {"bank 6", &vorta3::ArchiveConfig, {3, 0}, 6, 6, 0},
        {"bank 7", &vorta3::ArchiveConfig, {3, 4}, 7, 7, 0xFFFFFFFF},
        {"bank 200, format 2", &vorta3format2::ArchiveConfig, {2, 1}, 200, 200, 3},
    };
    for (const SHeaderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive source = ProgramFiles::program(*c.layout, c.version);
        source.GetBINHeader().m_bank = c.bank;
        source.GetBINHeader().m_entry = 17;
        source.GetBINHeader().m_category = c.category;
        const SConverted converted = convert(source);
        // A failed conversion leaves the default header, so comparing the fields after one would
        // only add noise.
        ASSERT_EQ(converted.result, 0) << testing::PrintToString(converted.remarks());
        // Starting from the default and replacing three fields makes the comparison cover the rest
        // of the header too.
        file_header::SBINHeader expected = vorta4::defaultBinHeader;
        expected.m_bank = c.expectedBank;
        expected.m_entry = 17;
        expected.m_category = c.category;
        EXPECT_EQ(CArchive(converted.program).GetBINHeader(), expected);
        // The tag and version are spelled out because the comparison above would accept whatever
        // the default header held.
        EXPECT_EQ(std::string(expected.m_binTag.data(), 4), "tv4p");
        EXPECT_EQ(expected.m_binVersion, 313u);
        EXPECT_EQ(converted.program.GetVersionHeader(), (file_header::SVersion{3, 13}));
    }
}

// Layers appear in the report even when there is nothing to say about them.
TEST(Vorta4Driver, QuietProgramGivesNineEmptyLayersInOrder)
{
    const SConverted converted = convert(program({}));
    EXPECT_EQ(converted.result, 0);
    EXPECT_EQ(converted.report.result, 0);
    EXPECT_EQ(layerNames(converted.report), (Strings{"Organ A", "Organ B", "Piano A", "Piano B", "Synth A", "Synth B",
                                                     "Effects", "Global", "Synth C"}));
    EXPECT_EQ(converted.remarks(), Strings{});
}

TEST(Vorta4Driver, ResultIsTheWorstOfUpgradeAndConverters)
{
    // In the second case the transpose value arrives because its section comes before the organ,
    // while reverb stays at its default and the section mode stays at 1, since the conversion
    // stopped before reaching them.
    const SCase cases[] = {
        {"one converter with a remark",
         {{vorta3::EffectsA, vorta3::Param_Effects_kDlyEnable, 1},
          {vorta3::EffectsB, vorta3::Param_Effects_kDlyEnable, 1},
          {vorta3::EffectsA, vorta3::Param_Effects_kDlySrc, 0},
          {vorta3::EffectsB, vorta3::Param_Effects_kDlySrc, 0}},
         {},
         {"Effects: Applying Delay from Organ A"},
         1},
        {"organ model rejected: later sections and header stay at their defaults",
         {{vorta3::OrganB, vorta3::Param_Org_kModel, 5, true},
          {vorta3::EffectsA, vorta3::Param_Effects_kRvbEnable, 1},
          {vorta3::MultiCommon, vorta3::Param_Com_kTransposeValue, 3}},
         {{vorta4::MultiCom, vorta4::Edt_Com_kTransposeValue, 3},
          {vorta4::PnoA_fx, vorta4::Edt_Effects_kRvbEnable, targetDefault(vorta4::PnoA_fx, vorta4::Edt_Effects_kRvbEnable)},
          {vorta4::PnoCom, vorta4::Edt_PnoCom_kEffectsSectionModePno_private, 1}},
         {},
         2},
    };
    for (const SCase& c : cases)
        expectCase(c);

    // The header of the failed conversion is the default one.
    CArchive failing = program({{vorta3::OrganA, vorta3::Param_Org_kModel, 5, true}});
    // A bank of 9 would survive a normal conversion, so finding the default header shows that none
    // of the source header was copied.
    failing.GetBINHeader().m_bank = 9;
    const SConverted failed = convert(failing);
    EXPECT_EQ(failed.result, 2);
    EXPECT_EQ(failed.report.result, 2);
    EXPECT_EQ(CArchive(failed.program).GetBINHeader(), vorta4::defaultBinHeader);
}

TEST(Vorta4Driver, Format2DroppedValuesLeaveNoRemarkAndRefusedUpgradeGivesNoLayers)
{
    CArchive lossy = ProgramFiles::program(vorta3format2::ArchiveConfig, {2, 4});
    // The value must really be in the source, or the missing remark would prove nothing.
    ASSERT_TRUE(lossy.SetValue(vorta3format2::MultiCommon, vorta3format2::Param_Com_kDualKbd, 1));
    const SConverted converted = convert(lossy);
    EXPECT_EQ(converted.result, 0);
    EXPECT_EQ(converted.report.result, 0);

    // A source version that is refused stops everything before a layer is reported, unlike a
    // converter that fails midway.
    const SConverted refused = convert(ProgramFiles::program(vorta3::ArchiveConfig, {4, 0}));
    EXPECT_EQ(refused.result, 2);
    EXPECT_EQ(refused.report.size(), 0u);
    EXPECT_EQ(CArchive(refused.program).GetBINHeader(), vorta4::defaultBinHeader);
}
