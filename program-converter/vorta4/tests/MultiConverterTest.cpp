/*
 * Checks the values that the two slots of a program share, and how the source's enables per slot
 * turn into layer masks. The first test is a table of single conversions, each compared by
 * expectCase. The second builds its cases in nested loops, three sections by ten slot settings by
 * two focus values, so 60 conversions run through the same comparison. Both set only the values a
 * case is about and leave the rest at the defaults.
 */
#include "program-converter/vorta4/tests/Vorta4Conversion.h"

#include <gtest/gtest.h>

using namespace Vorta4Conversion;
namespace v3 = vorta3;
namespace v4 = vorta4;

TEST(Vorta4Multi, SplitRotaryPitchStickAndCopies)
{
    // Split positions move up by one, 0 to 1 and 9 to 10, while the width is copied as it is. Of
    // the four rotary speeds only 3 gives 1; 0, 1 and 2 all give 0. The single pitch-stick range
    // is spread over SynA, SynB and SynC. The 0 expected for PnoA's pitch stick has no source row,
    // so it rests on the source's default.
    const SCase cases[] = {
        {"split positions one up",
         {{v3::MultiCommon, v3::Param_Spl_kLowPos, 0},
          {v3::MultiCommon, v3::Param_Spl_kMidPos, 4},
          {v3::MultiCommon, v3::Param_Spl_kHighPos, 9},
          {v3::MultiCommon, v3::Param_Spl_kMidWidth, 2},
          {v3::MultiCommon, v3::Param_Spl_kEnable, 1}},
         {{v4::MultiCom, v4::Edt_Com_kSplitPosLow, 1},
          {v4::MultiCom, v4::Edt_Com_kSplitPosMid, 5},
          {v4::MultiCom, v4::Edt_Com_kSplitPosHigh, 10},
          {v4::MultiCom, v4::Edt_Com_kSplitWidthMid, 2},
          {v4::MultiCom, v4::Edt_Com_kSplitEnabled, 1}}},
        {"rotary speed 0", {{v3::MultiCommon, v3::Param_Effects_kLeslieSpeed, 0}}, {{v4::OrgCom, v4::Edt_OrgCom_kEffectsLeslieSpeed, 0}}},
        {"rotary speed 1", {{v3::MultiCommon, v3::Param_Effects_kLeslieSpeed, 1}}, {{v4::OrgCom, v4::Edt_OrgCom_kEffectsLeslieSpeed, 0}}},
        {"rotary speed 2", {{v3::MultiCommon, v3::Param_Effects_kLeslieSpeed, 2}}, {{v4::OrgCom, v4::Edt_OrgCom_kEffectsLeslieSpeed, 0}}},
        {"rotary speed 3", {{v3::MultiCommon, v3::Param_Effects_kLeslieSpeed, 3}}, {{v4::OrgCom, v4::Edt_OrgCom_kEffectsLeslieSpeed, 1}}},
        {"rotary angles and drive, transpose and clock",
         {{v3::MultiCommon, v3::Param_Com_kLeslieHornAngle, 100},
          {v3::MultiCommon, v3::Param_Effects_kLeslieDrv, 33},
          {v3::MultiCommon, v3::Param_Com_kTransposeValue, -6},
          {v3::MultiCommon, v3::Param_Com_kMasterClockRate, 240}},
         {{v4::OrgCom, v4::Edt_OrgCom_kLeslieHornAngle, 100},
          {v4::OrgCom, v4::Edt_OrgCom_kEffectsLeslieDrv, 33},
          {v4::MultiCom, v4::Edt_Com_kTransposeValue, -6},
          {v4::MultiCom, v4::Edt_Com_kMasterClockRate, 240}}},
        {"pitch-stick range 7 in all three synth layers, enables per layer",
         {{v3::MultiCommon, v3::Param_Syn_kPitchStickRange, 7},
          {v3::PianoB, v3::Param_Pno_kPitchStickEnable, 1},
          {v3::SynthCommonA, v3::Param_Syn_kPitchStickEnable, 0}},
         {{v4::SynA, v4::Edt_Syn_kPitchStickRange, 7},
          {v4::SynB, v4::Edt_Syn_kPitchStickRange, 7},
          {v4::SynC, v4::Edt_Syn_kPitchStickRange, 7},
          {v4::PnoA, v4::Edt_Pno_kPStickEnable, 0},
          {v4::PnoB, v4::Edt_Pno_kPStickEnable, 1},
          {v4::SynA, v4::Edt_Syn_kPStickEnable, 0}}},
    };
    for (const SCase& c : cases)
        expectCase(c);
}

TEST(Vorta4Multi, LayerEnableIsTheSectionsSlotsMaskedBySlotEnable)
{
    // The names that differ between organ, piano and synth, so that one loop body serves all
    // three. The section enable is held in MultiCom, not in dest with the other two targets.
    struct SSection
    {
        const char* name;
        // The same enable parameter is set in both buffers, once for each slot.
        v3::EBuffer slotA, slotB;
        v3::EParam enable;
        v4::EBuffer dest;
        v4::EParam layerEnable, layerFocus, sectionEnable;
    };
    const SSection sections[] = {
        {"organ", v3::OrganA, v3::OrganB, v3::Param_Org_kEnable, v4::OrgCom, v4::Edt_OrgCom_kLayerEnableOrg_I_private,
         v4::Edt_OrgCom_kLayerFocusOrg_I_private, v4::Edt_Com_kSectionEnableOrg_I_private},
        {"piano", v3::PianoA, v3::PianoB, v3::Param_Pno_kEnable, v4::PnoCom, v4::Edt_PnoCom_kLayerEnablePno_I_private,
         v4::Edt_PnoCom_kLayerFocusPno_I_private, v4::Edt_Com_kSectionEnablePno_I_private},
        {"synth", v3::SynthCommonA, v3::SynthCommonB, v3::Param_Syn_kEnable, v4::SynCom,
         v4::Edt_SynCom_kLayerEnableSyn_I_private, v4::Edt_SynCom_kLayerFocusSyn_I_private,
         v4::Edt_Com_kSectionEnableSyn_I_private},
    };
    struct SSlots
    {
        // The last field is the expected layer mask, slotEnable & (onA | onB << 1), with bit 0 for
        // A and bit 1 for B. For {2, 1, 1, 2} that is 2 & 3 = 2; for {1, 0, 1, 0} it is 1 & 2 = 0,
        // because B is on but its slot is not.
        int slotEnable, onA, onB, layers;
    };
    const SSlots slots[] = {
        {1, 1, 0, 1}, {1, 0, 1, 0}, {1, 1, 1, 1}, {2, 1, 0, 0}, {2, 0, 1, 2},
        {2, 1, 1, 2}, {3, 1, 0, 1}, {3, 0, 1, 2}, {3, 1, 1, 3}, {3, 0, 0, 0},
    };
    for (const SSection& section : sections)
        for (const SSlots& s : slots)
            for (int focus : {0, 1})
            {
                // Kept in a local of its own, because the case below takes only the character
                // pointer and needs the text until expectCase returns.
                const std::string name = std::string(section.name) + ", slots " + std::to_string(s.slotEnable) +
                                         ", on " + std::to_string(s.onA) + std::to_string(s.onB) + ", focus " +
                                         std::to_string(focus);
                // The focus must arrive unchanged even when no layer is left on. The section
                // enable is 1 as soon as the mask has a bit: slots 2 with only A on gives mask 0
                // and a section that is off, slots 3 with only B on gives mask 2 and a section
                // that is on.
                expectCase({name.c_str(),
                            {{v3::MultiCommon, v3::Param_Com_kSlotEnable, s.slotEnable},
                             {v3::MultiCommon, v3::Param_Com_kSlotFocus, focus},
                             {section.slotA, section.enable, s.onA},
                             {section.slotB, section.enable, s.onB}},
                            {{section.dest, section.layerEnable, s.layers},
                             {section.dest, section.layerFocus, focus},
                             {v4::MultiCom, section.sectionEnable, s.layers != 0 ? 1 : 0}}});
            }
}
