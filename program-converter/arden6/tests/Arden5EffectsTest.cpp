/*
 * Checks how the one Arden 5 effects section is spread over the four Arden 6 effect buffers, the
 * effects mode flags and the global settings. The tests start from a quiet source program, change
 * a few parameters, convert it and read the result back. Most of them go through the convert
 * helper; those that must look into the destination after a failure call convertFromArden5 with
 * their own archive and report. The table of units drives the tests on placement, on bad selectors
 * and on writing order, while a second table covers the value maps.
 */
#include "program-converter/arden6/Arden5ToArden6.h"
#include "program-converter/arden6/Arden6Convert.h"
#include "program-converter/arden6/tests/Conversion.h"

#include <gtest/gtest.h>

#include <utility>

using Conversion::convert;
using Conversion::quietArden5;
using Strings = std::vector<std::string>;
namespace a5 = arden5;
namespace a6 = arden6;

namespace Arden5EffectsTest
{
// The order counts: the first test collects buffer names in this order and compares them with
// ordered lists.
constexpr a6::EBuffer kFxBuffers[] = {a6::PnoFxA, a6::PnoFxB, a6::SynFxA, a6::SynFxB};

// One unit of the Arden 5 effects section, with a value that marks where it lands.
struct SUnit
{
    // Also the name the converter puts in its remark about a bad selector, so the spelling must
    // match exactly.
    const char* name;
    // The marker is a source parameter that reaches landed unchanged, so a 99 put in comes out as
    // 99. For the amp this holds only while its type is not 4, since that type sends the amount to
    // the compressor instead.
    a5::EParam selector, enable, marker;
    a6::EParam landed;
    // XXX_Reserved makes the first test skip the check of the global flag for that unit.
    a6::EParam global;  // its flag in MultiCom that says "all four layers", or XXX_Reserved
};

// The table order is not the order in which the converter writes the units; the last test relies
// on the difference.
const SUnit kUnits[] = {
    {"Mod 1", a5::Edt_Effects_kFx1Src, a5::Edt_Effects_kFx1Enable, a5::Edt_Effects_kFx1Rate,
     a6::Edt_Effects_kFx1Rate, a6::XXX_Reserved},
    {"Mod 2", a5::Edt_Effects_kFx2Src, a5::Edt_Effects_kFx2Enable, a5::Edt_Effects_kFx2Rate,
     a6::Edt_Effects_kFx2Rate, a6::XXX_Reserved},
    {"Delay", a5::Edt_Effects_kDlySrc, a5::Edt_Effects_kDlyEnable, a5::Edt_Effects_kDlyMix,
     a6::Edt_Effects_kDlyMix, a6::Edt_Com_kEffectsDlyGlobal},
    {"Equalizer", a5::Edt_Effects_kEqlSrc, a5::Edt_Effects_kEqlEnable, a5::Edt_Effects_kEqlMidFreq,
     a6::Edt_Effects_kEqMidFreq, a6::Edt_Com_kEffectsEqGlobal},
    {"Amp/Comp", a5::Edt_Effects_kSpkSrc, a5::Edt_Effects_kSpkEnable, a5::Edt_Effects_kSpkAmt,
     a6::Edt_Effects_kAmpDrive, a6::XXX_Reserved},
};

int modeFlags(const CArchive& program)
{
    // Packs two flags into one number to compare: 10 means the piano flag is 1 and the synth flag
    // 0, and 11 means both are 1.
    return program.GetValue(a6::PnoCom, a6::Edt_PnoCom_kEffectsSectionModePno_private) * 10 +
           program.GetValue(a6::SynCom, a6::Edt_SynCom_kEffectsSectionModeSyn_private);
}
}  // namespace Arden5EffectsTest

using namespace Arden5EffectsTest;

// Runs each of the five units through all nine cases, 45 conversions, so that the units are held
// to the same placement rules.
TEST(Arden5Effects, SelectorNamesTheLayersThatReceiveTheUnit)
{
    struct SCase
    {
        int selector;
        bool enabled;
        // Does not depend on the enable: selector 4 places the unit on synth layer B whether it is
        // on or off.
        Strings receive;  // effect buffers holding the unit's marker
        // A section's flag is expected to be 0 when an enabled unit sits on just one of its two
        // layers. Selector 0 enabled gives 1, as the piano layers then differ; selector 2 gives
        // 11, as they match. Selector 4 gives 10 when enabled but 11 when disabled, because a unit
        // that is off does not count.
        int modeFlags;    // piano flag × 10 + synth flag
        // Becomes 1 for selector 6, with the unit on or off. Selectors 2 and 5, which cover one
        // section each, leave it at 0.
        int global;
    };
    // The other units stay on piano layer A, disabled.
    const SCase cases[] = {
        {0, true, {"PnoFxA"}, 1, 0},
        {1, true, {"PnoFxB"}, 1, 0},
        {2, true, {"PnoFxA", "PnoFxB"}, 11, 0},
        {3, true, {"SynFxA"}, 10, 0},
        {4, true, {"SynFxB"}, 10, 0},
        {4, false, {"SynFxB"}, 11, 0},
        {5, true, {"SynFxA", "SynFxB"}, 11, 0},
        {6, true, {"PnoFxA", "PnoFxB", "SynFxA", "SynFxB"}, 11, 1},
        {6, false, {"PnoFxA", "PnoFxB", "SynFxA", "SynFxB"}, 11, 1},
    };
    for (const SUnit& unit : kUnits)
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(std::string(unit.name) + " selector " + std::to_string(c.selector) +
                         (c.enabled ? " enabled" : " disabled"));
            CArchive source = quietArden5();
            Conversion::setDamaged(source, a5::Effects, unit.selector, c.selector);  // 6 lies past some ranges
            // Stops the test if the source refuses the value, since the case would then prove
            // nothing.
            ASSERT_TRUE(source.SetValue(a5::Effects, unit.enable, c.enabled));
            ASSERT_TRUE(source.SetValue(a5::Effects, unit.marker, 99));
            const Conversion::SConverted converted = convert(source, "ta5p");
            ASSERT_EQ(converted.result, 0);
            Strings receive;
            // Looks at all four buffers, not just the expected ones, so a marker that lands on an
            // extra layer fails the case too.
            for (a6::EBuffer buffer : kFxBuffers)
                if (converted.value(buffer, unit.landed) == 99)
                    receive.push_back(a6::EBuffer_toString(buffer));
            EXPECT_EQ(receive, c.receive);
            EXPECT_EQ(modeFlags(converted.program), c.modeFlags);
            if (unit.global != a6::XXX_Reserved)
            {
                EXPECT_EQ(converted.value(a6::MultiCom, unit.global), c.global);
            }
        }
}

// Selector 7 stands for no layer. The conversion must report failure without throwing, since the
// reverb amount and the header are still expected in the destination.
TEST(Arden5Effects, UnplaceableSelectorFailsBothSectionsButTheReverbIsConverted)
{
    for (const SUnit& unit : kUnits)
    {
        SCOPED_TRACE(unit.name);
        CArchive source = quietArden5();
        // A mark in the source header, looked for in the destination at the end. The driver writes
        // the header after the last converter, so finding it shows that nothing threw.
        source.GetBINHeader().m_bank = 4;
        Conversion::setDamaged(source, a5::Effects, unit.selector, 7);
        ASSERT_TRUE(source.SetValue(a5::Effects, unit.marker, 99));
        ASSERT_TRUE(source.SetValue(a5::Effects, a5::Edt_Effects_kRvbAmt, 90));
        // The driver is called directly because the entry writes nothing after a failure, and this
        // test has to see what reached the destination.
        CArchive dest(arden6::ArchiveConfig);
        programConverter::SProgramReport report("program");
        EXPECT_EQ(arden6::convertFromArden5(dest, source, report, {}), 2);
        EXPECT_EQ(report.result, 2);
        const std::string remark = std::string("Incorrect Src selected for ") + unit.name;
        // The same remark is expected twice, matching the two sections that fail.
        EXPECT_EQ(report.get("Effects").messages, (Strings{remark, remark}));
        // A fresh archive supplies the expected values, so the check does not repeat any default
        // and covers each parameter present in the four buffers.
        const CArchive defaults(arden6::ArchiveConfig);
        for (a6::EBuffer buffer : kFxBuffers)
            for (int param = 0; param < a6::XXX_Reserved; ++param)
                if (defaults.GetBuffer(buffer).GetParamInfo(param).IsPresent())
                {
                    SCOPED_TRACE(a6::EBuffer_toString(buffer) + " - " + a6::EParam_toString(param));
                    // The source amount of 90 arrives as 62 in all four buffers; everything else,
                    // the marker included, must still be at its default.
                    EXPECT_EQ(dest.GetValue(buffer, param),
                              param == a6::Edt_Effects_kRvbAmt ? 62 : defaults.GetValue(buffer, param));
                }
        // Neither section gets its flag set, unlike a disabled unit with a valid selector, which
        // gives 11.
        EXPECT_EQ(modeFlags(dest), 0);
        EXPECT_EQ(dest.GetBINHeader().m_bank, 4);  // the header is written all the same
    }

    // Through the entry nothing is saved.
    CArchive source = quietArden5();
    Conversion::setDamaged(source, a5::Effects, a5::Edt_Effects_kFx2Src, 7);
    const Conversion::SConverted converted = convert(source, "ta5p");
    // The entry's own result is 5, while the report keeps the driver's 2; callers that look at
    // just one of them see different numbers.
    EXPECT_EQ(converted.result, 5);
    EXPECT_EQ(converted.report.result, 2);
    EXPECT_FALSE(converted.written);
}

// Each case changes a few source parameters and checks just the destination values it lists, so a
// new case should list every value its rule is meant to fix.
TEST(Arden5Effects, UnitValueMaps)
{
    struct SExpect
    {
        // Named for each value because a case may reach beyond one effect buffer: the reverb
        // settings land in MultiCom and the reverb amount in all four effect buffers.
        a6::EBuffer buffer;
        a6::EParam param;
        int value;
    };
    struct SCase
    {
        const char* name;
        std::vector<std::pair<a5::EParam, int>> source;  // in the Effects buffer; units stay on piano layer A
        std::vector<SExpect> expected;
    };
    // Piano layer A's effects, where the units of the quiet source land.
    const auto fx = a6::PnoFxA;
    // Several source types fold into one destination type and differ by amount: mod 1 types 0, 1
    // and 2 all become type 0 with 64, 96 and 127. Amp types 0 to 3 come out reversed as 3 to 0,
    // and type 4 feeds the compressor instead, leaving the amp off. Compressor amounts grow until
    // they reach a cap: 97 gives 126, while 98 and 127 both give 127. Reverb types move up by one,
    // so 0 gives 1 and 4 gives 5.
    const SCase cases[] = {
        {"mod 1 copies", {{a5::Edt_Effects_kFx1Enable, 1}, {a5::Edt_Effects_kFx1PedCtrl, 1}},
         {{fx, a6::Edt_Effects_kFx1Enable, 1}, {fx, a6::Edt_Effects_kFx1PedalEnable, 1}}},
        {"mod 1 type 0", {{a5::Edt_Effects_kFx1Type, 0}}, {{fx, a6::Edt_Effects_kFx1Type, 0}, {fx, a6::Edt_Effects_kFx1Amt, 64}}},
        {"mod 1 type 1", {{a5::Edt_Effects_kFx1Type, 1}}, {{fx, a6::Edt_Effects_kFx1Type, 0}, {fx, a6::Edt_Effects_kFx1Amt, 96}}},
        {"mod 1 type 2", {{a5::Edt_Effects_kFx1Type, 2}}, {{fx, a6::Edt_Effects_kFx1Type, 0}, {fx, a6::Edt_Effects_kFx1Amt, 127}}},
        {"mod 1 type 3", {{a5::Edt_Effects_kFx1Type, 3}}, {{fx, a6::Edt_Effects_kFx1Type, 1}, {fx, a6::Edt_Effects_kFx1Amt, 64}}},
        {"mod 1 type 4", {{a5::Edt_Effects_kFx1Type, 4}}, {{fx, a6::Edt_Effects_kFx1Type, 1}, {fx, a6::Edt_Effects_kFx1Amt, 127}}},
        {"mod 1 type 5", {{a5::Edt_Effects_kFx1Type, 5}}, {{fx, a6::Edt_Effects_kFx1Type, 1}, {fx, a6::Edt_Effects_kFx1Amt, 127}}},
        {"mod 1 type 6", {{a5::Edt_Effects_kFx1Type, 6}}, {{fx, a6::Edt_Effects_kFx1Type, 4}, {fx, a6::Edt_Effects_kFx1Amt, 64}}},
        {"mod 1 type 7", {{a5::Edt_Effects_kFx1Type, 7}}, {{fx, a6::Edt_Effects_kFx1Type, 5}, {fx, a6::Edt_Effects_kFx1Amt, 64}}},
        {"mod 2 type 0", {{a5::Edt_Effects_kFx2Type, 0}, {a5::Edt_Effects_kFx2Enable, 1}},
         {{fx, a6::Edt_Effects_kFx2Type, 0}, {fx, a6::Edt_Effects_kFx2Amt, 60}, {fx, a6::Edt_Effects_kFx2Mono, 1},
          {fx, a6::Edt_Effects_kFx2Enable, 1}}},
        {"mod 2 type 1 deep", {{a5::Edt_Effects_kFx2Type, 1}, {a5::Edt_Effects_kFx2Deep, 1}},
         {{fx, a6::Edt_Effects_kFx2Type, 1}, {fx, a6::Edt_Effects_kFx2Amt, 40}, {fx, a6::Edt_Effects_kFx2Mono, 1}}},
        {"mod 2 type 2", {{a5::Edt_Effects_kFx2Type, 2}},
         {{fx, a6::Edt_Effects_kFx2Type, 2}, {fx, a6::Edt_Effects_kFx2Amt, 60}, {fx, a6::Edt_Effects_kFx2Mono, 1}}},
        {"mod 2 type 3", {{a5::Edt_Effects_kFx2Type, 3}},
         {{fx, a6::Edt_Effects_kFx2Type, 3}, {fx, a6::Edt_Effects_kFx2Amt, 64}, {fx, a6::Edt_Effects_kFx2Mono, 0}}},
        {"mod 2 type 3 deep", {{a5::Edt_Effects_kFx2Type, 3}, {a5::Edt_Effects_kFx2Deep, 1}},
         {{fx, a6::Edt_Effects_kFx2Type, 3}, {fx, a6::Edt_Effects_kFx2Amt, 32}, {fx, a6::Edt_Effects_kFx2Mono, 0}}},
        {"mod 2 type 4", {{a5::Edt_Effects_kFx2Type, 4}, {a5::Edt_Effects_kFx2Rate, 10}},
         {{fx, a6::Edt_Effects_kFx2Type, 3}, {fx, a6::Edt_Effects_kFx2Amt, 127}, {fx, a6::Edt_Effects_kFx2Mono, 0},
          {fx, a6::Edt_Effects_kFx2Rate, 10}}},
        {"mod 2 type 4 deep", {{a5::Edt_Effects_kFx2Type, 4}, {a5::Edt_Effects_kFx2Deep, 1}},
         {{fx, a6::Edt_Effects_kFx2Type, 3}, {fx, a6::Edt_Effects_kFx2Amt, 96}, {fx, a6::Edt_Effects_kFx2Mono, 0}}},
        {"mod 2 type 5 deep", {{a5::Edt_Effects_kFx2Type, 5}, {a5::Edt_Effects_kFx2Deep, 1}},
         {{fx, a6::Edt_Effects_kFx2Type, 5}, {fx, a6::Edt_Effects_kFx2Amt, 40}, {fx, a6::Edt_Effects_kFx2Mono, 1}}},
        {"mod 2 damaged type 6 writes only the enable",
         {{a5::Edt_Effects_kFx2Type, 6}, {a5::Edt_Effects_kFx2Rate, 10}, {a5::Edt_Effects_kFx2Enable, 1}},
         {{fx, a6::Edt_Effects_kFx2Type, 0}, {fx, a6::Edt_Effects_kFx2Amt, 64}, {fx, a6::Edt_Effects_kFx2Mono, 0},
          {fx, a6::Edt_Effects_kFx2Rate, 64}, {fx, a6::Edt_Effects_kFx2Enable, 1}}},
        {"delay copies", {{a5::Edt_Effects_kDlyEnable, 1}, {a5::Edt_Effects_kDlyRate, 16383}},
         {{fx, a6::Edt_Effects_kDlyEnable, 1}, {fx, a6::Edt_Effects_kDlyRate, 16383}}},
        {"ping-pong off", {{a5::Edt_Effects_kDlyPingPong, 0}}, {{fx, a6::Edt_Effects_kDlyPingPong, 0}}},
        {"ping-pong on", {{a5::Edt_Effects_kDlyPingPong, 1}}, {{fx, a6::Edt_Effects_kDlyPingPong, 3}}},
        {"feedback 0", {{a5::Edt_Effects_kDlyFeedback, 0}}, {{fx, a6::Edt_Effects_kDlyFeedback, 0}}},
        {"feedback 1", {{a5::Edt_Effects_kDlyFeedback, 1}}, {{fx, a6::Edt_Effects_kDlyFeedback, 30}}},
        {"feedback 2", {{a5::Edt_Effects_kDlyFeedback, 2}}, {{fx, a6::Edt_Effects_kDlyFeedback, 64}}},
        {"feedback 3", {{a5::Edt_Effects_kDlyFeedback, 3}}, {{fx, a6::Edt_Effects_kDlyFeedback, 108}}},
        {"equalizer copies",
         {{a5::Edt_Effects_kEqlEnable, 1}, {a5::Edt_Effects_kEqlTreble, -60}, {a5::Edt_Effects_kEqlMidGain, 30},
          {a5::Edt_Effects_kEqlBass, 60}, {a5::Edt_Effects_kEqlMidFreq, 0}},
         {{fx, a6::Edt_Effects_kEqEnable, 1}, {fx, a6::Edt_Effects_kEqTreble, -60}, {fx, a6::Edt_Effects_kEqMid, 30},
          {fx, a6::Edt_Effects_kEqBass, 60}, {fx, a6::Edt_Effects_kEqMidFreq, 0}}},
        {"amp type 0", {{a5::Edt_Effects_kSpkType, 0}, {a5::Edt_Effects_kSpkAmt, 50}, {a5::Edt_Effects_kSpkEnable, 1}},
         {{fx, a6::Edt_Effects_kAmpType, 3}, {fx, a6::Edt_Effects_kAmpDrive, 50}, {fx, a6::Edt_Effects_kAmpEnable, 1},
          {fx, a6::Edt_Effects_kCmpAmt, 38}, {fx, a6::Edt_Effects_kCmpEnable, 0}}},
        {"amp type 1", {{a5::Edt_Effects_kSpkType, 1}}, {{fx, a6::Edt_Effects_kAmpType, 2}}},
        {"amp type 2", {{a5::Edt_Effects_kSpkType, 2}}, {{fx, a6::Edt_Effects_kAmpType, 1}}},
        {"amp type 3", {{a5::Edt_Effects_kSpkType, 3}}, {{fx, a6::Edt_Effects_kAmpType, 0}}},
        {"compressor 50", {{a5::Edt_Effects_kSpkType, 4}, {a5::Edt_Effects_kSpkAmt, 50}, {a5::Edt_Effects_kSpkEnable, 1}},
         {{fx, a6::Edt_Effects_kCmpAmt, 65}, {fx, a6::Edt_Effects_kCmpEnable, 1}, {fx, a6::Edt_Effects_kAmpType, 0},
          {fx, a6::Edt_Effects_kAmpDrive, 0}, {fx, a6::Edt_Effects_kAmpEnable, 0}}},
        {"compressor 10", {{a5::Edt_Effects_kSpkType, 4}, {a5::Edt_Effects_kSpkAmt, 10}}, {{fx, a6::Edt_Effects_kCmpAmt, 13}}},
        {"compressor 97", {{a5::Edt_Effects_kSpkType, 4}, {a5::Edt_Effects_kSpkAmt, 97}}, {{fx, a6::Edt_Effects_kCmpAmt, 126}}},
        {"compressor 98", {{a5::Edt_Effects_kSpkType, 4}, {a5::Edt_Effects_kSpkAmt, 98}}, {{fx, a6::Edt_Effects_kCmpAmt, 127}}},
        {"compressor 127", {{a5::Edt_Effects_kSpkType, 4}, {a5::Edt_Effects_kSpkAmt, 127}}, {{fx, a6::Edt_Effects_kCmpAmt, 127}}},
        {"reverb settings",
         {{a5::Edt_Effects_kRvbEnable, 1}, {a5::Edt_Effects_kRvbColor, 2}, {a5::Edt_Effects_kRvbChorale, 1},
          {a5::Edt_Effects_kRvbType, 0}},
         {{a6::MultiCom, a6::Edt_Com_kEffectsRvbEnable, 1}, {a6::MultiCom, a6::Edt_Com_kEffectsRvbColor, 2},
          {a6::MultiCom, a6::Edt_Com_kEffectsRvbChorale, 1}, {a6::MultiCom, a6::Edt_Com_kEffectsRvbType, 1}}},
        {"reverb type 4", {{a5::Edt_Effects_kRvbType, 4}}, {{a6::MultiCom, a6::Edt_Com_kEffectsRvbType, 5}}},
        {"reverb damaged type 7", {{a5::Edt_Effects_kRvbType, 7}}, {{a6::MultiCom, a6::Edt_Com_kEffectsRvbType, 0}}},
        {"reverb amount 90 truncated", {{a5::Edt_Effects_kRvbAmt, 90}},
         {{a6::PnoFxA, a6::Edt_Effects_kRvbAmt, 62}, {a6::PnoFxB, a6::Edt_Effects_kRvbAmt, 62},
          {a6::SynFxA, a6::Edt_Effects_kRvbAmt, 62}, {a6::SynFxB, a6::Edt_Effects_kRvbAmt, 62}}},
        {"reverb amount 64", {{a5::Edt_Effects_kRvbAmt, 64}}, {{a6::SynFxB, a6::Edt_Effects_kRvbAmt, 44}}},
        {"reverb amount 127", {{a5::Edt_Effects_kRvbAmt, 127}}, {{a6::PnoFxB, a6::Edt_Effects_kRvbAmt, 88}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive source = quietArden5();
        // The setter for damaged values serves all the cases, as some store a type outside the
        // valid ones, such as mod 2 type 6 or reverb type 7.
        for (const auto& [param, value] : c.source)
            Conversion::setDamaged(source, a5::Effects, param, value);
        const Conversion::SConverted converted = convert(source, "ta5p");
        // Holds for the damaged types as well: unlike a bad selector, they do not fail the
        // conversion.
        ASSERT_EQ(converted.result, 0);
        for (const SExpect& e : c.expected)
        {
            // Nested inside the case's trace, so a failure names the case, the buffer and the
            // parameter.
            SCOPED_TRACE(a6::EBuffer_toString(e.buffer) + " - " + a6::EParam_toString(e.param));
            EXPECT_EQ(converted.value(e.buffer, e.param), e.value);
        }
    }
}

TEST(Arden5Effects, UnitNames)
{
    // The five selectors have names. The last two rows are effects parameters that are not
    // selectors, one of them an enable of a named unit, and both must give "Unknown".
    const std::pair<a5::EParam, const char*> cases[] = {
        {a5::Edt_Effects_kFx1Src, "Mod 1"},      {a5::Edt_Effects_kFx2Src, "Mod 2"},
        {a5::Edt_Effects_kDlySrc, "Delay"},      {a5::Edt_Effects_kEqlSrc, "Equalizer"},
        {a5::Edt_Effects_kSpkSrc, "Amp/Comp"},   {a5::Edt_Effects_kRvbAmt, "Unknown"},
        {a5::Edt_Effects_kFx1Enable, "Unknown"},
    };
    for (const auto& [param, name] : cases)
        EXPECT_EQ(arden5ToArden6::allSourcesToString(param), name);
}

TEST(Arden5Effects, UnitsAreWrittenDelayEqualizerMod1Mod2AmpComp)
{
    // A damaged equalizer treble stops the conversion inside the equalizer:
    // the delay is written before it, the modulations and the amp after it are not.
    CArchive source = quietArden5();
    // Marks all five units, so that afterwards each one shows whether it was written before the
    // stop.
    for (const SUnit& unit : kUnits)
        ASSERT_TRUE(source.SetValue(a5::Effects, unit.marker, 99));
    // The value gets into the source but is refused when the converter sets it in the destination,
    // as the expected message below shows.
    Conversion::setDamaged(source, a5::Effects, a5::Edt_Effects_kEqlTreble, 63);
    CArchive dest(arden6::ArchiveConfig);
    programConverter::SProgramReport report("program");
    EXPECT_EQ(arden6::convertFromArden5(dest, source, report, {}), 2);
    // One message, and for piano layer A: the first refused value ends the run, so no later layer
    // adds its own.
    EXPECT_EQ(report.get("Effects").messages, Strings{"Unable to set PnoFxA - Edt_Effects_kEqTreble"});
    Strings landed;
    // Collects names in table order, so the list shows which units were written, not their
    // sequence. The order follows from where the run stopped.
    for (const SUnit& unit : kUnits)
        if (dest.GetValue(a6::PnoFxA, unit.landed) == 99)
            landed.push_back(unit.name);
    // Had the units been written in table order, Mod 1 and Mod 2 would have landed before the
    // equalizer stopped the run.
    EXPECT_EQ(landed, Strings{"Delay"});
}
