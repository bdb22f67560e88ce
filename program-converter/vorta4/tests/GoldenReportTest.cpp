// The whole report of a full Vorta 3 format-2 program converted to Vorta 4,
// upgrade included, against a committed text.

#include "program-converter/arden6/tests/GoldenReport.h"
#include "program-converter/vorta4/tests/Vorta4Conversion.h"

#include <gtest/gtest.h>

namespace f2 = vorta3format2;

namespace Vorta4GoldenReportTest
{
// Every section in use, with something each converter has to remark.
CArchive fullFormat2Program()
{
    CArchive source = ProgramFiles::program(f2::ArchiveConfig, {2, 1});
    // Bank 2 must come out as 6, while entry 13 has to stay 13; the end of the test checks both.
    source.GetBINHeader().m_bank = 2;
    source.GetBINHeader().m_entry = 13;
    // Each row is a buffer with a parameter and its value. The two hashes steer the look-ups:
    // 0x2468 on PianoA has a row in the test's table, 0x1357 on SynthB has none.
    const std::pair<f2::EBuffer, std::pair<f2::EParam, int>> values[] = {
        {f2::MultiCommon, {f2::Param_Com_kSlotEnable, 3}},
        {f2::MultiCommon, {f2::Param_Com_kDualKbd, 1}},
        {f2::MultiCommon, {f2::Param_Com_kTransposeEnable, 1}},
        {f2::MultiCommon, {f2::Param_Com_kTransposeValue, -2}},
        {f2::OrganA, {f2::Param_Org_kEnable, 1}},
        {f2::OrganA, {f2::Param_Org_kLevel_EOL, 12}},
        {f2::PresetIA, {f2::Param_Preset_kDb1_AT, 2}},
        {f2::PianoA, {f2::Param_Pno_kEnable, 1}},
        {f2::PianoA, {f2::Param_Pno_kNameHash_Private, 0x2468}},
        {f2::PianoA, {f2::Param_Pno_kKbdTouch, 3}},
        {f2::PianoB, {f2::Param_Pno_kBank, 2}},
        {f2::PianoB, {f2::Param_Pno_kEq, 6}},
        {f2::SynthCommonA, {f2::Param_Syn_kEnable, 1}},
        {f2::SynthA, {f2::Edt_Syn_kOscBank, 1}},
        {f2::SynthA, {f2::Edt_Syn_kOscWave, 4}},
        {f2::SynthA, {f2::Param_Syn_kOscMod, -20}},
        {f2::SynthA, {f2::Edt_Syn_kOscConf, 3}},
        {f2::SynthA, {f2::Param_Syn_kFltLFOAmt, 30}},
        {f2::SynthA, {f2::Edt_Syn_kDualOscDetune, 40}},
        {f2::ExternA, {f2::Param_Ext_kEnable, 1}},
        {f2::SynthCommonB, {f2::Param_Syn_kEnable, 1}},
        {f2::SynthB, {f2::Edt_Syn_kOscBank, 4}},
        {f2::SynthB, {f2::Param_Syn_kSmpNameHash_Private, 0x1357}},
        {f2::SynthB, {f2::Param_Syn_kArpRange, 2}},
        {f2::ExternA, {f2::Param_Ext_kVelCurve, 0}},
        {f2::ExternB, {f2::Param_Ext_kMIDICh, 9}},
        {f2::EffectsA, {f2::Param_Effects_kRvbEnable, 1}},
        {f2::EffectsB, {f2::Param_Effects_kDlyEnable, 1}},
    };
    // EXPECT_TRUE is used because a fatal ASSERT cannot stand in a function that returns a value.
    // A refused value is named in the failure and the remaining rows are still set.
    for (const auto& [buffer, value] : values)
        EXPECT_TRUE(source.SetValue(buffer, value.first, value.second)) << f2::EParam_toString(value.first);
    return source;
}
}  // namespace Vorta4GoldenReportTest

TEST(Vorta4GoldenReport, FullFormat2Program)
{
    using namespace Vorta4Conversion;
    // The piano of layer A has a newer version, the sample of layer B is unknown.
    CFakeSoundLookup lookup({{0, 2, 0, "Default Sound"}, {0x2468, 0, 0x8642, "Bright Grand v4"}});
    // The look-up is passed by address and has to live through this call. The true switches sample
    // mapping on, so the sample of layer B is looked up as well as the pianos.
    SConverted converted = convertFile(Vorta4GoldenReportTest::fullFormat2Program(), {true}, &lookup);
    // Compared before the ASSERT below, so the dump, which includes whether anything was written,
    // is checked even when no program comes out.
    GoldenReport::compare(VORTA4_GOLDEN_DIR, "vorta3_format2_report.txt",
                          GoldenReport::dump(converted.result, converted.report, converted.written));
    ASSERT_TRUE(converted.written);
    // The look-up row for 0x2468 has result 0, a newer sound found, so its new hash replaces the
    // old one.
    EXPECT_EQ(uint32_t(converted.value(vorta4::PnoA, vorta4::Edt_Pno_kNameHash_Private)), 0x8642u);
    EXPECT_EQ(converted.program.GetBINHeader().m_bank, 6);
    EXPECT_EQ(converted.program.GetBINHeader().m_entry, 13);
}
