/*
 * Tests how the two effect slots of a Vorta 3 program are spread over the five effect buffers of
 * Vorta 4. Slot A serves the A layers of piano and synth, slot B the B layers, and both compete
 * for the one organ buffer. The tables give each slot a recognisable value in one parameter,
 * convert a small program and check which slot's value arrived in which buffer. Further tests
 * cover the value maps, the rotary and the section modes left at the end.
 */
#include "program-converter/vorta4/tests/Vorta4Conversion.h"

#include <gtest/gtest.h>

using namespace Vorta4Conversion;
namespace v3 = vorta3;
namespace v4 = vorta4;

namespace
{
// The order here is the order of the holds arrays in the tests; changing one means changing the
// other.
constexpr v4::EBuffer kTargets[] = {v4::OrgFx, v4::PnoA_fx, v4::PnoB_fx, v4::SynA_fx, v4::SynB_fx};
// The two must differ, since the marker is all that tells the slots apart in a target buffer.
constexpr int kMarkerA = 11, kMarkerB = 22;

// What one target buffer holds of a unit: the marker of slot A or B (or
// nothing, the Vorta 4 default), and its enable (-1: the default).
struct SHolds
{
    // A letter other than A or B means that the buffer's default marker is expected.
    char from;
    int enable;
};
constexpr SHolds kDefault = {'-', -1};

// Checks all five buffers, so a unit that also lands in a layer it was not routed to makes the
// test fail.
void expectHolds(const SConverted& converted, v4::EParam enable, v4::EParam marker, const SHolds (&holds)[5])
{
    for (size_t i = 0; i < std::size(kTargets); ++i)
    {
        SCOPED_TRACE(v4::EBuffer_toString(kTargets[i]));
        // The default is looked up for each buffer instead of being assumed equal in all of them.
        const int expectedMarker =
            holds[i].from == 'A' ? kMarkerA : holds[i].from == 'B' ? kMarkerB : targetDefault(kTargets[i], marker);
        EXPECT_EQ(converted.value(kTargets[i], marker), expectedMarker);
        EXPECT_EQ(converted.value(kTargets[i], enable),
                  holds[i].enable < 0 ? targetDefault(kTargets[i], enable) : holds[i].enable);
    }
}
}  // namespace

// Mod 1, Mod 2, delay and amp follow the same routing rules, so each of the nine rows runs for
// each of the four units.
TEST(Vorta4Effects, RoutedUnitsGoToTheLayerTheyActedOn)
{
    struct SUnit
    {
        const char* name;
        // The marker is an ordinary parameter of the unit that reaches the target unscaled, which
        // lets the same numbers serve all four units.
        v3::EParam enable, routing, marker;
        v4::EParam targetEnable, targetMarker;
    };
    const SUnit units[] = {
        {"Mod 1", v3::Param_Effects_kFx1Enable, v3::Param_Effects_kFx1Src, v3::Param_Effects_kFx1Amt,
         v4::Edt_Effects_kFx1Enable, v4::Edt_Effects_kFx1Amt},
        {"Mod 2", v3::Param_Effects_kFx2Enable, v3::Param_Effects_kFx2Src, v3::Param_Effects_kFx2Rate,
         v4::Edt_Effects_kFx2Enable, v4::Edt_Effects_kFx2Rate},
        {"Delay", v3::Param_Effects_kDlyEnable, v3::Param_Effects_kDlySrc, v3::Param_Effects_kDlyMix,
         v4::Edt_Effects_kDlyEnable, v4::Edt_Effects_kDlyMix},
        {"Amp", v3::Param_Effects_kAmpEnable, v3::Param_Effects_kAmpSrc, v3::Param_Effects_kAmpBass,
         v4::Edt_Effects_kAmpEnable, v4::Edt_Effects_kAmpBass},
    };
    // Routing: 0 organ, 1 piano, 2 synth, 3 only in a damaged file.
    struct SRow
    {
        const char* name;
        int routingA, enableA, routingB, enableB;
        SHolds holds[5];  // OrgFx, PnoA_fx, PnoB_fx, SynA_fx, SynB_fx
        bool merged;      // both slots on the organ: slot A's kept, with a remark
    };
    // When both slots point at the organ, the one that is on wins; if both are on or both are off,
    // slot A's settings are used. Only two enabled units lose something audible, so only that row
    // expects a remark. A unit with routing 3 reaches no buffer at all.
    const SRow rows[] = {
        {"A piano on, B synth off", 1, 1, 2, 0, {kDefault, {'A', 1}, kDefault, kDefault, {'B', 0}}, false},
        {"A piano, B piano", 1, 0, 1, 1, {kDefault, {'A', 0}, {'B', 1}, kDefault, kDefault}, false},
        {"both on the organ and on", 0, 1, 0, 1, {{'A', 1}, kDefault, kDefault, kDefault, kDefault}, true},
        {"A organ off, B organ on", 0, 0, 0, 1, {{'B', 1}, kDefault, kDefault, kDefault, kDefault}, false},
        {"A organ on, B piano on", 0, 1, 1, 1, {{'A', 1}, kDefault, {'B', 1}, kDefault, kDefault}, false},
        {"A synth on, B organ off: the organ takes A's settings, off", 2, 1, 0, 0,
         {{'A', 0}, kDefault, kDefault, {'A', 1}, kDefault}, false},
        {"both on the organ and off", 0, 0, 0, 0, {{'A', 0}, kDefault, kDefault, kDefault, kDefault}, false},
        {"A routing 3, B synth on", 3, 1, 2, 1, {kDefault, kDefault, kDefault, kDefault, {'B', 1}}, false},
        {"A organ on, B routing 3", 0, 1, 3, 1, {{'A', 1}, kDefault, kDefault, kDefault, kDefault}, false},
    };
    for (const SUnit& unit : units)
        for (const SRow& row : rows)
        {
            SCOPED_TRACE(std::string(unit.name) + ": " + row.name);
            // The last field is set only for routing 3, the value that an intact file does not
            // hold.
            const SConverted converted =
                convert(program({{v3::EffectsA, unit.routing, row.routingA, row.routingA == 3},
                                 {v3::EffectsA, unit.enable, row.enableA},
                                 {v3::EffectsA, unit.marker, kMarkerA},
                                 {v3::EffectsB, unit.routing, row.routingB, row.routingB == 3},
                                 {v3::EffectsB, unit.enable, row.enableB},
                                 {v3::EffectsB, unit.marker, kMarkerB}}));
            expectHolds(converted, unit.targetEnable, unit.targetMarker, row.holds);
            // The remark names the unit, so its text is built from the table. A remark raises the
            // result to 1.
            Strings remarks;
            if (row.merged)
                remarks.push_back(std::string("Effects: Applying ") + unit.name + " from Organ A");
            EXPECT_EQ(converted.remarks(), remarks);
            EXPECT_EQ(converted.result, remarks.empty() ? 0 : 1);
        }
}

// These two units have no routing: each slot's unit goes to its own piano and synth layer whether
// it is on or off. The organ takes the slot that is on, slot A if both are, and keeps its defaults
// if neither is.
TEST(Vorta4Effects, ReverbAndCompressorReachEveryLayerOfTheirSlot)
{
    struct SUnit
    {
        const char* name;
        v3::EParam enable, marker;
        v4::EParam targetEnable, targetMarker;
    };
    const SUnit units[] = {
        {"Reverb", v3::Param_Effects_kRvbEnable, v3::Param_Effects_kRvbAmt, v4::Edt_Effects_kRvbEnable,
         v4::Edt_Effects_kRvbAmt},
        {"Compressor", v3::Param_Effects_kCmpEnable, v3::Param_Effects_kCmpAmt, v4::Edt_Effects_kCmpEnable,
         v4::Edt_Effects_kCmpAmt},
    };
    struct SRow
    {
        const char* name;
        int enableA, enableB;
        // Gives slot B the same marker as slot A, so the two units agree in both values tested.
        bool sameSettings;
        SHolds organ;
        bool merged;
    };
    const SRow rows[] = {
        {"on in B only", 0, 1, false, {'B', 1}, false},
        {"on in A only", 1, 0, false, {'A', 1}, false},
        {"off in both", 0, 0, false, kDefault, false},
        {"on in both, alike", 1, 1, true, {'A', 1}, false},
        {"on in both, different: slot A's, without a remark", 1, 1, false, {'A', 1}, false},
    };
    for (const SUnit& unit : units)
        for (const SRow& row : rows)
        {
            SCOPED_TRACE(std::string(unit.name) + ": " + row.name);
            // The reverb's marker is its amount, which arrives as 88 in 100.
            const bool reverb = unit.enable == v3::Param_Effects_kRvbEnable;
            // For the reverb, 50 arrives as 44 and 100 as 88, which keeps the slots
            // distinguishable after scaling; the compressor's 11 and 22 arrive unchanged.
            const int markerA = reverb ? 50 : kMarkerA;
            const int markerB = row.sameSettings ? markerA : reverb ? 100 : kMarkerB;
            const SConverted converted = convert(program({{v3::EffectsA, unit.enable, row.enableA},
                                                          {v3::EffectsA, unit.marker, markerA},
                                                          {v3::EffectsB, unit.enable, row.enableB},
                                                          {v3::EffectsB, unit.marker, markerB}}));
            // The same integer division as in the conversion, so that the fractions are dropped
            // alike.
            const int mappedA = reverb ? markerA * 88 / 100 : markerA, mappedB = reverb ? markerB * 88 / 100 : markerB;
            // The enable is compared with the source value, which means that a unit that is off
            // must still bring its settings along.
            for (const auto& [buffer, marker, enable] :
                 {std::tuple{v4::PnoA_fx, mappedA, row.enableA}, std::tuple{v4::SynA_fx, mappedA, row.enableA},
                  std::tuple{v4::PnoB_fx, mappedB, row.enableB}, std::tuple{v4::SynB_fx, mappedB, row.enableB}})
            {
                EXPECT_EQ(converted.value(buffer, unit.targetMarker), marker) << v4::EBuffer_toString(buffer);
                EXPECT_EQ(converted.value(buffer, unit.targetEnable), enable) << v4::EBuffer_toString(buffer);
            }
            // The organ's marker follows the slot named in the row, and the default counts only
            // when both units are off.
            EXPECT_EQ(converted.value(v4::OrgFx, unit.targetMarker),
                      row.organ.from == 'A'   ? mappedA
                      : row.organ.from == 'B' ? mappedB
                                              : targetDefault(v4::OrgFx, unit.targetMarker));
            // A negative enable in the row again asks for the buffer's default.
            EXPECT_EQ(converted.value(v4::OrgFx, unit.targetEnable),
                      row.organ.enable < 0 ? targetDefault(v4::OrgFx, unit.targetEnable) : row.organ.enable);
            EXPECT_EQ(converted.remarks(), row.merged ? Strings{std::string("Effects: Applying ") + unit.name +
                                                                " from Organ A"}
                                                      : Strings{});
            EXPECT_EQ(converted.result, row.merged ? 1 : 0);
        }
}

// Checks single values from source to target, one conversion per value, so that a failure points
// to one pair.
TEST(Vorta4Effects, ValueMaps)
{
    struct SMap
    {
        const char* name;
        v3::EParam src;
        v4::EParam dest;
        std::vector<std::pair<int, int>> values;  // source to target
        // The type maps know the values 0 to 5, so 6 is the first that has to be refused.
        bool rejectsSix;
    };
    // The reverb amounts are cut towards zero: 127 gives 111.76 and becomes 111, -127 becomes
    // -111, and -1 becomes 0. Several reverb types share a target, such as 0 and 1 with 4.
    const SMap maps[] = {
        {"Mod 1 type", v3::Param_Effects_kFx1Type, v4::Edt_Effects_kFx1Type, {{0, 0}, {1, 2}, {2, 5}, {3, 8}, {4, 6}, {5, 7}}, true},
        {"Mod 2 type", v3::Param_Effects_kFx2Type, v4::Edt_Effects_kFx2Type, {{0, 0}, {1, 1}, {2, 3}, {3, 7}, {4, 4}, {5, 5}}, true},
        {"amp type", v3::Param_Effects_kAmpType, v4::Edt_Effects_kAmpTypeNew, {{0, 0}, {1, 1}, {2, 3}, {3, 5}, {4, 8}, {5, 9}}, true},
        {"reverb type", v3::Param_Effects_kRvbType, v4::Edt_Effects_kRvbType, {{0, 4}, {1, 4}, {2, 6}, {3, 6}, {4, 8}, {5, 8}}, true},
        {"reverb amount", v3::Param_Effects_kRvbAmt, v4::Edt_Effects_kRvbAmt, {{127, 111}, {100, 88}, {64, 56}, {0, 0}}, false},
        {"reverb amount by aftertouch", v3::Param_Effects_kRvbAmt_AT, v4::Edt_Effects_kRvbAmt_AT, {{-127, -111}, {-1, 0}, {127, 111}}, false},
        {"reverb amount by wheel", v3::Param_Effects_kRvbAmt_Whl, v4::Edt_Effects_kRvbAmt_Whl, {{-64, -56}}, false},
        {"reverb colour", v3::Param_Effects_kRvbBright, v4::Edt_Effects_kRvbColor, {{0, 0}, {1, 2}}, false},
        {"compressor response", v3::Param_Effects_kCmpResponse, v4::Edt_Effects_kCmpResponse, {{0, 0}, {1, 1}}, false},
    };
    for (const SMap& map : maps)
    {
        SCOPED_TRACE(map.name);
        for (const auto& [from, to] : map.values)
        {
            // Slot A's piano: the type maps route their unit there, reverb and compressor always reach it.
            const SConverted converted = convert(program({{v3::EffectsA, map.src, from}}));
            // The listed values must convert without a remark or a failure before the mapped
            // number means much.
            EXPECT_EQ(converted.result, 0) << from;
            EXPECT_EQ(converted.value(v4::PnoA_fx, map.dest), to) << from;
        }
        if (map.rejectsSix)
        {
            // The value is placed in slot B, whereas the accepted values above use slot A, so both
            // slots are seen to pass through the map.
            const SConverted converted = convert(program({{v3::EffectsB, map.src, 6, true}}));
            EXPECT_EQ(converted.result, 2);
            EXPECT_EQ(converted.remarks(), Strings{});
            // The section mode still holds 1 because a rejected value ends the conversion before
            // the mode is switched off.
            EXPECT_EQ(converted.value(v4::PnoCom, v4::Edt_PnoCom_kEffectsSectionModePno_private), 1);
        }
    }
}

// The rotary has an enable of its own only for the organ. On a piano or synth layer it takes over
// that layer's amp, switching it on and setting its type to 7.
TEST(Vorta4Effects, RotaryOnTheOrganOrAsTheLayersAmp)
{
    struct SRow
    {
        const char* name;
        int enableA, routingA, enableB, routingB;
        // Lets a row start with an amp already in use, to show that the rotary replaces it without
        // a remark.
        int ampEnableA = 0;  // slot A's amp, routed to its piano
        int organRotary;
        v4::EBuffer ampLayer;  // the layer whose amp becomes the rotary; OrgFx for none
        Strings remarks;
    };
    // A remark is expected only when one slot's rotary is on the organ while the other's is on for
    // another layer, and it names the slot of that other layer. With A on the synth and B on the
    // organ, it is Organ A. A rotary that is off or has routing 3 claims no layer.
    const SRow rows[] = {
        {"A on the organ, B on the piano", 1, 0, 1, 1, 0, 1, v4::PnoB_fx, {"Effects: Enabling rotor on Organ B"}},
        {"A on the synth, B on the organ", 1, 2, 1, 0, 0, 1, v4::SynA_fx, {"Effects: Enabling rotor on Organ A"}},
        {"A on the organ, B off on the synth", 1, 0, 0, 2, 0, 1, v4::OrgFx, {}},
        {"none on the organ", 0, 0, 1, 2, 0, 0, v4::SynB_fx, {}},
        {"A on the piano over an enabled amp, without a remark", 1, 1, 0, 0, 1, 0, v4::PnoA_fx, {}},
        {"A on the piano over an amp that is off", 1, 1, 0, 0, 0, 0, v4::PnoA_fx, {}},
        {"A routing 3", 1, 3, 0, 0, 0, 0, v4::OrgFx, {}},
    };
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Slot A's amp is always routed to its piano with type 2, which gives the piano a known
        // amp to lose or keep.
        const SConverted converted = convert(program({{v3::EffectsA, v3::Param_Effects_kLeslieEnable, row.enableA},
                                                      {v3::EffectsA, v3::Param_Effects_kLeslieSrc, row.routingA,
                                                       row.routingA == 3},
                                                      {v3::EffectsB, v3::Param_Effects_kLeslieEnable, row.enableB},
                                                      {v3::EffectsB, v3::Param_Effects_kLeslieSrc, row.routingB},
                                                      {v3::EffectsA, v3::Param_Effects_kAmpEnable, row.ampEnableA},
                                                      {v3::EffectsA, v3::Param_Effects_kAmpSrc, 1},
                                                      {v3::EffectsA, v3::Param_Effects_kAmpType, 2}}));
        EXPECT_EQ(converted.value(v4::OrgCom, v4::Edt_OrgCom_kEffectsLeslieEnable), row.organRotary);
        for (v4::EBuffer layer : {v4::PnoA_fx, v4::PnoB_fx, v4::SynA_fx, v4::SynB_fx})
        {
            SCOPED_TRACE(v4::EBuffer_toString(layer));
            const bool rotary = layer == row.ampLayer;
            // Without a rotary, piano A must show its own amp: the enable from the row, and type
            // 3, which is what the amp map makes of 2.
            const bool slotAAmp = layer == v4::PnoA_fx;
            // The other layers are checked as well, so that a rotary reaching the wrong amp is
            // noticed.
            EXPECT_EQ(converted.value(layer, v4::Edt_Effects_kAmpEnable), rotary ? 1 : slotAAmp ? row.ampEnableA : 0);
            // No entry of the amp type map gives 7, so that number can only come from the rotary.
            EXPECT_EQ(converted.value(layer, v4::Edt_Effects_kAmpTypeNew),
                      rotary ? 7 : slotAAmp ? 3 : targetDefault(layer, v4::Edt_Effects_kAmpTypeNew));
        }
        EXPECT_EQ(converted.remarks(), row.remarks);
        EXPECT_EQ(converted.result, row.remarks.empty() ? 0 : 1);
    }
}

// After a complete conversion both section modes must be off, even for a program that sets
// nothing.
TEST(Vorta4Effects, SectionModesEndOff)
{
    const SConverted converted = convert(program({}));
    EXPECT_EQ(converted.value(v4::SynCom, v4::Edt_SynCom_kEffectsSectionModeSyn_private), 0);
    EXPECT_EQ(converted.value(v4::PnoCom, v4::Edt_PnoCom_kEffectsSectionModePno_private), 0);
    // The defaults are not 0, which shows that the conversion itself wrote the zeros above.
    EXPECT_NE(targetDefault(v4::SynCom, v4::Edt_SynCom_kEffectsSectionModeSyn_private), 0);
    EXPECT_NE(targetDefault(v4::PnoCom, v4::Edt_PnoCom_kEffectsSectionModePno_private), 0);
}
