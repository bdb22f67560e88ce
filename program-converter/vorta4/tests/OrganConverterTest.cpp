#include "program-converter/vorta4/tests/Vorta4Conversion.h"

#include <gtest/gtest.h>

using namespace Vorta4Conversion;
namespace v3 = vorta3;
namespace v4 = vorta4;

TEST(Vorta4Organ, LayersAndThePresetInFocus)
{
    const SCase cases[] = {
        {"levels with their amounts, zone, octave, sustain, model",
         {{v3::OrganA, v3::Param_Org_kLevel, 90},
          {v3::OrganA, v3::Param_Org_kLevel_Whl, -127},
          {v3::OrganB, v3::Param_Org_kLevel_AT, 40},
          {v3::OrganB, v3::Param_Org_kKbZone, 9},
          {v3::OrganB, v3::Param_Org_kOctaveShift, -6},
          {v3::OrganA, v3::Param_Org_kSustainEnable, 1},
          {v3::OrganA, v3::Param_Org_kModel, 4}},
         {{v4::OrgCom, v4::Edt_OrgCom_kLayerLevelOrgA, 90},
          {v4::OrgCom, v4::Edt_OrgCom_kLayerLevelOrgA_Whl, -127},
          {v4::OrgCom, v4::Edt_OrgCom_kLayerLevelOrgB_AT, 40},
          {v4::OrgB_buf, v4::Edt_Org_kKbZone, 5},
          {v4::OrgB_buf, v4::Edt_Org_kOctaveShift, -6},
          {v4::OrgA_buf, v4::Edt_Org_kSustainEnable, 1},
          {v4::OrgA_buf, v4::Edt_Org_kModel, 4}}},
        {"focus 0 takes Preset I",
         {{v3::OrganA, v3::Param_Org_kPresetFocus, 0}, {v3::PresetIA, v3::Param_Preset_kDb2, 3}, {v3::PresetIIA, v3::Param_Preset_kDb2, 6}},
         {{v4::OrgA_drawbar, v4::Edt_Org_Preset_kDb2, 3}}},
        {"focus 1 takes Preset II",
         {{v3::OrganA, v3::Param_Org_kPresetFocus, 1}, {v3::PresetIA, v3::Param_Preset_kDb2, 3}, {v3::PresetIIA, v3::Param_Preset_kDb2, 6}},
         {{v4::OrgA_drawbar, v4::Edt_Org_Preset_kDb2, 6}}},
        {"focus 2 takes Preset I",
         {{v3::OrganB, v3::Param_Org_kPresetFocus, 2}, {v3::PresetIB, v3::Param_Preset_kB3PercLevel, 1}, {v3::PresetIB, v3::Param_Preset_kDb9, 7}},
         {{v4::OrgB_vibperc, v4::Edt_Org_Preset_kB3PercLevel, 1}, {v4::OrgB_drawbar, v4::Edt_Org_Preset_kDb9, 7}}},
        {"focus 3 takes Preset II",
         {{v3::OrganB, v3::Param_Org_kPresetFocus, 3}, {v3::PresetIIB, v3::Param_Preset_kVibratoEnable, 1}, {v3::PresetIIB, v3::Param_Preset_kDb1, 0}},
         {{v4::OrgB_vibperc, v4::Edt_Org_Preset_kVibratoEnable, 1}, {v4::OrgB_drawbar, v4::Edt_Org_Preset_kDb1, 0}}},
        {"drawbar amounts stay behind without a remark",
         {{v3::PresetIA, v3::Param_Preset_kDb3, 5},
          {v3::PresetIA, v3::Param_Preset_kDb3_AT, 6},
          {v3::PresetIA, v3::Param_Preset_kDb9_Whl, -3},
          {v3::PresetIIA, v3::Param_Preset_kDb4_Pdl, 7}},
         {{v4::OrgA_drawbar, v4::Edt_Org_Preset_kDb3, 5},
          {v4::OrgA_drawbar, v4::Edt_Org_Preset_kDb3_AT, 0},
          {v4::OrgA_drawbar, v4::Edt_Org_Preset_kDb9_Whl, 0}}},
        {"models 0 and 2 take the one vibrato type, model 1's keeps its default",
         {{v3::OrganB, v3::Param_Org_kModel, 2}, {v3::MultiCommon, v3::Param_Com_kOrgVibratoType, 3}},
         {{v4::OrgCom, v4::Edt_OrgCom_kVibratoTypeB3, 3},
          {v4::OrgCom, v4::Edt_OrgCom_kVibratoTypeFarfisa, 3},
          {v4::OrgCom, v4::Edt_OrgCom_kVibratoTypeVox, targetDefault(v4::OrgCom, v4::Edt_OrgCom_kVibratoTypeVox)}}},
        {"keyboard zone out of range fails without a remark",
         {{v3::OrganA, v3::Param_Org_kKbZone, 11, true}},
         {},
         {},
         2},
    };
    for (const SCase& c : cases)
        expectCase(c);
}

TEST(Vorta4Organ, VibratoTypeGoesToTheModelThatCanTakeIt)
{
    // Per model, where its vibrato type goes and how many types it has; models
    // 3 and 4 have none, 5 is not a Vorta 3 model.
    struct SModel
    {
        int model;
        int typeCount;
        v4::EParam target;
    };
    const SModel models[] = {{0, 6, v4::Edt_OrgCom_kVibratoTypeB3},
                             {1, 3, v4::Edt_OrgCom_kVibratoTypeVox},
                             {2, 4, v4::Edt_OrgCom_kVibratoTypeFarfisa},
                             {3, 0, v4::Edt_OrgCom_kVibratoTypeB3},
                             {4, 0, v4::Edt_OrgCom_kVibratoTypeB3},
                             {5, 0, v4::Edt_OrgCom_kVibratoTypeB3}};
    const v4::EParam targets[] = {v4::Edt_OrgCom_kVibratoTypeB3, v4::Edt_OrgCom_kVibratoTypeVox,
                                  v4::Edt_OrgCom_kVibratoTypeFarfisa};
    for (const SModel& m : models)
        for (int type = 0; type <= 5; ++type)
        {
            SCOPED_TRACE("model " + std::to_string(m.model) + ", vibrato type " + std::to_string(type));
            const SConverted converted = convert(program({{v3::OrganA, v3::Param_Org_kModel, m.model, m.model > 4},
                                                          {v3::OrganB, v3::Param_Org_kModel, m.model, m.model > 4},
                                                          {v3::MultiCommon, v3::Param_Com_kOrgVibratoType, type}}));
            if (m.model > 4)
            {
                EXPECT_EQ(converted.result, 2);
                continue;
            }
            // A type the model's map does not have fails the conversion, without a remark.
            const bool written = type < m.typeCount;
            const bool rejected = m.typeCount > 0 && !written;
            EXPECT_EQ(converted.result, rejected ? 2 : 0);
            EXPECT_EQ(converted.remarks(), Strings());
            if (rejected)
                continue;
            for (v4::EParam target : targets)
                EXPECT_EQ(converted.value(v4::OrgCom, target),
                          written && target == m.target ? type : targetDefault(v4::OrgCom, target))
                    << v4::EParam_toString(target);
        }
}
