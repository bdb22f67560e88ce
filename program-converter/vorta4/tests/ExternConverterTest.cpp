/*
 * Checks what becomes of the extern sections of layers A and B, whose settings land in the synth
 * layers SynA and SynB. A table of cases pairs source values with the target values, remarks and
 * result they must give, and one loop converts and compares each case. Two lambdas build the long
 * setting lists, so that the same nine values stand on both sides. The cases mainly differ in the
 * enables, where a synth and an extern on one layer compete.
 */
#include "program-converter/vorta4/tests/Vorta4Conversion.h"

#include <gtest/gtest.h>

using namespace Vorta4Conversion;
namespace v3 = vorta3;
namespace v4 = vorta4;

TEST(Vorta4Extern, SettingsAndEnable)
{
    // Every carried setting away from its default.
    const auto settings = [](v3::EBuffer extern_) {
        // Each number must equal the one in the matching row of carried() below. kSendOnLoadCC is
        // the row behind kSendOnLoad there.
        return std::vector<SSource>{{extern_, v3::Param_Ext_kModWheelEnable, 0},  {extern_, v3::Param_Ext_kAftertouchEnable, 0},
                                    {extern_, v3::Param_Ext_kCtrlPedalEnable, 0}, {extern_, v3::Param_Ext_kSwellPedalEnable, 0},
                                    {extern_, v3::Param_Ext_kSendOnLoadCC, 1},    {extern_, v3::Param_Ext_kBCValue_LSB, 128},
                                    {extern_, v3::Param_Ext_kBCValue_MSB, 7},     {extern_, v3::Param_Ext_kPCValue, 99},
                                    {extern_, v3::Param_Ext_kVolPedalEnable, 0}};
    };
    // The enable is a parameter because it does not follow from settings(): it is 0 where the
    // layer's synth wins and 1 where the source's own enable is kept.
    const auto carried = [](v4::EBuffer layer, int enable) {
        return std::vector<STarget>{{layer, v4::Edt_Ext_kModWheelEnable, 0},  {layer, v4::Edt_Ext_kAftertouchEnable, 0},
                                    {layer, v4::Edt_Ext_kCtrlPedalEnable, 0}, {layer, v4::Edt_Ext_kSwellPedalEnable, 0},
                                    {layer, v4::Edt_Ext_kSendOnLoad, 1},      {layer, v4::Edt_Ext_kBCValue_LSB, 128},
                                    {layer, v4::Edt_Ext_kBCValue_MSB, 7},     {layer, v4::Edt_Ext_kPCValue, 99},
                                    {layer, v4::Edt_Ext_kVolPedalEnable, 0},  {layer, v4::Edt_Ext_kEnable, enable}};
    };
    // The first list is taken by value, so the rows are appended to a copy.
    const auto with = [](std::vector<SSource> a, const std::vector<SSource>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // kSlotEnable is a bit mask, 1 for A and 2 for B. With 1, layer B has synth and extern both on
    // but is not in use, so its extern keeps 1 and no remark is expected. With 3, the same two
    // enables on B give 0, one remark and result 1.
    const SCase cases[] = {
        {"A plays synth and extern: settings carried, extern off",
         with(settings(v3::ExternA),
              {{v3::MultiCommon, v3::Param_Com_kSlotEnable, 1}, {v3::SynthCommonA, v3::Param_Syn_kEnable, 1}, {v3::ExternA, v3::Param_Ext_kEnable, 1}}),
         carried(v4::SynA, 0),
         {"Synth A: Unable to activate both synth and extern sections on layer A"},
         1},
        {"B not in use: its extern enable comes from the source, whatever A's synth",
         with(settings(v3::ExternB),
              {{v3::MultiCommon, v3::Param_Com_kSlotEnable, 1}, {v3::SynthCommonA, v3::Param_Syn_kEnable, 1},
               {v3::SynthCommonB, v3::Param_Syn_kEnable, 1}, {v3::ExternB, v3::Param_Ext_kEnable, 1}}),
         carried(v4::SynB, 1)},
        {"B plays synth and extern in both slots: extern off",
         {{v3::MultiCommon, v3::Param_Com_kSlotEnable, 3}, {v3::SynthCommonB, v3::Param_Syn_kEnable, 1}, {v3::ExternB, v3::Param_Ext_kEnable, 1}},
         {{v4::SynB, v4::Edt_Ext_kEnable, 0}},
         {"Synth B: Unable to activate both synth and extern sections on layer B"},
         1},
        {"send on load follows the controller's, not the program change's",
         {{v3::ExternA, v3::Param_Ext_kSendOnLoadCC, 1}, {v3::ExternA, v3::Param_Ext_kSendOnLoadPC, 0},
          {v3::ExternB, v3::Param_Ext_kSendOnLoadCC, 0}, {v3::ExternB, v3::Param_Ext_kSendOnLoadPC, 1}},
         {{v4::SynA, v4::Edt_Ext_kSendOnLoad, 1}, {v4::SynB, v4::Edt_Ext_kSendOnLoad, 0}}},
        {"an enabled extern's values without a place go without a remark",
         {{v3::ExternA, v3::Param_Ext_kEnable, 1}, {v3::ExternA, v3::Param_Ext_kMIDICh, 5},
          {v3::ExternA, v3::Param_Ext_kCCNumber, 2}, {v3::ExternA, v3::Param_Ext_kCCValue_Pdl, -3},
          {v3::ExternA, v3::Param_Ext_kPCValue_Whl, 9}, {v3::ExternA, v3::Param_Ext_kParamSelect, 0},
          {v3::ExternA, v3::Param_Ext_kSendOnLoadPC, 1}, {v3::ExternA, v3::Param_Ext_kSendOnLoadVol, 1},
          {v3::ExternA, v3::Param_Ext_kVelCurve, 2}, {v3::ExternA, v3::Param_Ext_kVolValue, 100}},
         {{v4::SynA, v4::Edt_Ext_kEnable, 1}}},
        {"the same values on a disabled extern go without a remark",
         {{v3::ExternB, v3::Param_Ext_kMIDICh, 5}, {v3::ExternB, v3::Param_Ext_kVolValue_AT, 4}},
         {{v4::SynB, v4::Edt_Ext_kEnable, 0}}},
    };
    for (const SCase& c : cases)
        expectCase(c, viaEntry());
}
