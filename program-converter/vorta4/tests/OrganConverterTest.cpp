/*
 * Checks the organ conversion: layer values, the choice between the two presets of an organ, and
 * the one vibrato type of the source program, which has to be placed with the model that uses it.
 * The first test compares a table of cases. The other two walk through models and vibrato types
 * and work out the expected values, remarks and result from how many types a model has. One of
 * them calls convert() with both organs on the same model; the other goes through convertFile()
 * with only organ A changed.
 */
#include "program-converter/vorta4/tests/Vorta4Conversion.h"

#include <gtest/gtest.h>

using namespace Vorta4Conversion;
namespace v3 = vorta3;
namespace v4 = vorta4;

TEST(Vorta4Organ, LayersAndThePresetInFocus)
{
    // The presets are chosen by whether the focus is even or odd: 0 and 2 take Preset I, 1 and 3
    // take Preset II. Giving the two presets different values, 3 and 6 for kDb2, shows which one
    // was read. One source preset is split over two target buffers, drawbars in one and vibrato
    // and percussion in the other. The zone is mapped, not copied: 9 becomes 5. The fourth field
    // of a source row is set for a value out of range, here 11, which must end in result 2.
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
        // A type fits when it is below typeCount, so 3 allows the types 0, 1 and 2.
        int model;
        int typeCount;
        v4::EParam target;
    };
    // In the rows with 0 types the target has no effect on what is expected: written and kept are
    // both false for them, so the three targets are compared with their defaults.
    const SModel models[] = {{0, 6, v4::Edt_OrgCom_kVibratoTypeB3},
                             {1, 3, v4::Edt_OrgCom_kVibratoTypeVox},
                             {2, 4, v4::Edt_OrgCom_kVibratoTypeFarfisa},
                             {3, 0, v4::Edt_OrgCom_kVibratoTypeB3},
                             {4, 0, v4::Edt_OrgCom_kVibratoTypeB3},
                             {5, 0, v4::Edt_OrgCom_kVibratoTypeB3}};
    // All three are checked for every model, so that a type written to the wrong model's parameter
    // is noticed.
    const v4::EParam targets[] = {v4::Edt_OrgCom_kVibratoTypeB3, v4::Edt_OrgCom_kVibratoTypeVox,
                                  v4::Edt_OrgCom_kVibratoTypeFarfisa};
    for (const SModel& m : models)
        for (int type = 0; type <= 5; ++type)
        {
            SCOPED_TRACE("model " + std::to_string(m.model) + ", vibrato type " + std::to_string(type));
            // Both organs get the same model, so no other model can claim the type and a type that
            // does not fit is remarked for each organ. The last field marks model 5 as out of
            // range.
            const SConverted converted = convert(program({{v3::OrganA, v3::Param_Org_kModel, m.model, m.model > 4},
                                                          {v3::OrganB, v3::Param_Org_kModel, m.model, m.model > 4},
                                                          {v3::MultiCommon, v3::Param_Com_kOrgVibratoType, type}}));
            if (m.model > 4)
            {
                // With result 2 the conversion has failed, so there are no converted values to
                // compare.
                EXPECT_EQ(converted.result, 2);
                continue;
            }
            // A type the model does not have leaves the model's own, with a remark per section.
            const bool written = type < m.typeCount;
            // Model 1 with type 3 has types but not this one: its default is kept and the result
            // is 1. Models 3 and 4 have no types at all, so nothing is kept, nothing is remarked
            // and the result stays 0.
            const bool kept = m.typeCount > 0 && !written;
            EXPECT_EQ(converted.result, kept ? 1 : 0);
            // Organ A's remark comes before organ B's, and the comparison below depends on that
            // order.
            Strings remarks;
            if (kept)
                for (const char* section : {"Organ A", "Organ B"})
                    remarks.push_back(std::string(section) + ": Keeping vibrato type " +
                                      std::to_string(targetDefault(v4::OrgCom, m.target)) + " of organ model " +
                                      std::to_string(m.model) + ", which has no vibrato type " + std::to_string(type));
            EXPECT_EQ(converted.remarks(), remarks);
            // The && binds before the ?:, so the type is expected only at the model's own target.
            // Model 2 with type 3 puts 3 there and leaves the other two at their defaults; with
            // type 4 all three keep their defaults.
            for (v4::EParam target : targets)
                EXPECT_EQ(converted.value(v4::OrgCom, target),
                          written && target == m.target ? type : targetDefault(v4::OrgCom, target))
                    << v4::EParam_toString(target);
        }
}

TEST(Vorta4Organ, EveryVibratoTypeConvertsForModelsOneAndTwo)
{
    // As a user's file: organ A of model 1 or 2, switched on or off, against
    // every vibrato type of the program; organ B stays at model 0, which takes
    // them all.
    struct SModel
    {
        int model;
        int typeCount;
        v4::EParam target;
    };
    // Only these two models have some of the types 0 to 5 but not all, so only they can both take
    // a type and turn one down.
    const SModel models[] = {{1, 3, v4::Edt_OrgCom_kVibratoTypeVox}, {2, 4, v4::Edt_OrgCom_kVibratoTypeFarfisa}};
    for (const SModel& m : models)
        for (int enable = 0; enable <= 1; ++enable)
            for (int type = 0; type <= 5; ++type)
            {
                // The brackets round the choice of "on" or "off" are needed, since + binds before
                // ?:.
                SCOPED_TRACE("model " + std::to_string(m.model) + ", organ " + (enable ? "on" : "off") +
                             ", vibrato type " + std::to_string(type));
                // The enable appears in no expectation below: an organ that is switched off has
                // its vibrato type converted and remarked just like one that is on.
                const SConverted converted = convertFile(program({{v3::OrganA, v3::Param_Org_kModel, m.model},
                                                                  {v3::OrganA, v3::Param_Org_kEnable, enable},
                                                                  {v3::MultiCommon, v3::Param_Com_kOrgVibratoType, type}}));
                // Model 1 takes type 2 but not 3, and model 2 takes type 3 but not 4.
                const bool fits = type < m.typeCount;
                const int kept = targetDefault(v4::OrgCom, m.target);
                EXPECT_EQ(converted.result, fits ? 0 : 1);
                EXPECT_EQ(converted.report.result, fits ? 0 : 1);
                // Result 1 stands for remarks, not for failure, so a program must be written in
                // both cases. Without one the values below could not be read, hence the ASSERT.
                ASSERT_TRUE(converted.written);
                // Organ B adds no remark, because its model 0 has all six types.
                EXPECT_EQ(converted.remarks(),
                          fits ? Strings()
                               : Strings{"Organ A: Keeping vibrato type " + std::to_string(kept) + " of organ model " +
                                         std::to_string(m.model) + ", which has no vibrato type " +
                                         std::to_string(type)});
                EXPECT_EQ(converted.value(v4::OrgCom, m.target), fits ? type : kept);
                // Organ B's model takes the type even when organ A's cannot. With model 1 and type
                // 4, organ A's target keeps its default while this one becomes 4.
                EXPECT_EQ(converted.value(v4::OrgCom, v4::Edt_OrgCom_kVibratoTypeB3), type);
                EXPECT_EQ(converted.value(v4::OrgA_buf, v4::Edt_Org_kModel), m.model);
            }
}
