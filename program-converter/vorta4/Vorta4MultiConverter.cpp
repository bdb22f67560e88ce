/*
 * Converts what belongs to the program as a whole: transpose, clock, splits, rotary settings,
 * pitch stick, and which sections and layers are on. Tables pair each destination parameter with
 * its source, and small maps adjust the values whose numbering differs. The first steps share the
 * source buffer selected in copy, while the later ones select or name their own, so the order of
 * the calls matters.
 */
#include "program-converter/vorta4/Vorta4Converters.h"

#include <utility>

namespace vorta4
{
namespace Vorta4MultiDetail
{
using SPair = std::pair<EParam, vorta3::EParam>;

constexpr SPair kTransposeAndClock[] = {
    {Edt_Com_kTransposeEnable, vorta3::Param_Com_kTransposeEnable},
    {Edt_Com_kTransposeValue, vorta3::Param_Com_kTransposeValue},
    {Edt_Com_kMasterClockRate, vorta3::Param_Com_kMasterClockRate},
};
constexpr SPair kSplitCopies[] = {
    {Edt_Com_kSplitEnabled, vorta3::Param_Spl_kEnable},
    {Edt_Com_kSplitEnabledLow, vorta3::Param_Spl_kLowEnable},
    {Edt_Com_kSplitEnabledMid, vorta3::Param_Spl_kMidEnable},
    {Edt_Com_kSplitEnabledHigh, vorta3::Param_Spl_kHighEnable},
    {Edt_Com_kSplitWidthLow, vorta3::Param_Spl_kLowWidth},
    {Edt_Com_kSplitWidthMid, vorta3::Param_Spl_kMidWidth},
    {Edt_Com_kSplitWidthHigh, vorta3::Param_Spl_kHighWidth},
};
// Kept apart from the plain split copies because positions go through splitPosition: 0 becomes 1.
constexpr SPair kSplitPositions[] = {
    {Edt_Com_kSplitPosLow, vorta3::Param_Spl_kLowPos},
    {Edt_Com_kSplitPosMid, vorta3::Param_Spl_kMidPos},
    {Edt_Com_kSplitPosHigh, vorta3::Param_Spl_kHighPos},
};
constexpr SPair kLeslieCopies[] = {
    {Edt_OrgCom_kLeslieRotorAngle, vorta3::Param_Com_kLeslieRotorAngle},
    {Edt_OrgCom_kLeslieHornAngle, vorta3::Param_Com_kLeslieHornAngle},
    {Edt_OrgCom_kEffectsLeslieDrv, vorta3::Param_Effects_kLeslieDrv},
};

struct SPitchStick
{
    EBuffer dest;
    EParam destParam;
    vorta3::EBuffer src;
    vorta3::EParam srcParam;
};
// The organ has a single enable, read from the common buffer, whereas piano and synth have one per
// slot.
constexpr SPitchStick kPitchStickEnables[] = {
    {OrgCom, Edt_OrgCom_kOrgPStickEnable, vorta3::MultiCommon, vorta3::Param_Com_kOrgPStickEnable},
    {PnoA, Edt_Pno_kPStickEnable, vorta3::PianoA, vorta3::Param_Pno_kPitchStickEnable},
    {PnoB, Edt_Pno_kPStickEnable, vorta3::PianoB, vorta3::Param_Pno_kPitchStickEnable},
    {SynA, Edt_Syn_kPStickEnable, vorta3::SynthCommonA, vorta3::Param_Syn_kPitchStickEnable},
    {SynB, Edt_Syn_kPStickEnable, vorta3::SynthCommonB, vorta3::Param_Syn_kPitchStickEnable},
};

// One section's source enables in the two slots, and the destinations for its layer mask, its
// focus and its overall switch.
struct SSection
{
    vorta3::EParam enable;
    vorta3::EBuffer slotA, slotB;
    EBuffer dest;
    EParam layerEnable, layerFocus, sectionEnable;
};
constexpr SSection kSections[] = {
    {vorta3::Param_Org_kEnable, vorta3::OrganA, vorta3::OrganB, OrgCom, Edt_OrgCom_kLayerEnableOrg_I_private,
     Edt_OrgCom_kLayerFocusOrg_I_private, Edt_Com_kSectionEnableOrg_I_private},
    {vorta3::Param_Pno_kEnable, vorta3::PianoA, vorta3::PianoB, PnoCom, Edt_PnoCom_kLayerEnablePno_I_private,
     Edt_PnoCom_kLayerFocusPno_I_private, Edt_Com_kSectionEnablePno_I_private},
    {vorta3::Param_Syn_kEnable, vorta3::SynthCommonA, vorta3::SynthCommonB, SynCom,
     Edt_SynCom_kLayerEnableSyn_I_private, Edt_SynCom_kLayerFocusSyn_I_private, Edt_Com_kSectionEnableSyn_I_private},
};

// The Vorta 4 keyboard has one split point more below the Vorta 3's lowest.
int splitPosition(int position) { return position + 1; }
// Only speed 3 gives 1; the rest become 0.
int rotarySpeed(int speed) { return speed == 3 ? 1 : 0; }
}  // namespace Vorta4MultiDetail

using namespace Vorta4MultiDetail;

void CVorta4MultiConverter::copy()
{
    selectLayer(MultiCom, vorta3::MultiCommon, "Global");
    copyPairs(*this, kTransposeAndClock);
    // This and copyLeslie set just the destination and read from the MultiCommon source selected
    // above. They must come before copyPitchStick, which changes the source buffer.
    copySplit();
    copyLeslie();
    copyPitchStick();
    copyEnableFocus();
}

void CVorta4MultiConverter::copySplit()
{
    setDestBuffer(MultiCom);
    copyPairs(*this, kSplitCopies);
    // Still reads from MultiCommon and writes to MultiCom, as the table copy before it did.
    for (const auto& [dest, src] : kSplitPositions)
        convertParam(dest, src, splitPosition, 1);
}

void CVorta4MultiConverter::copyLeslie()
{
    setDestBuffer(OrgCom);
    copyPairs(*this, kLeslieCopies);
    convertParam(Edt_OrgCom_kEffectsLeslieSpeed, vorta3::Param_Effects_kLeslieSpeed, rotarySpeed, 1);
}

void CVorta4MultiConverter::copyPitchStick()
{
    for (const SPitchStick& stick : kPitchStickEnables)
    {
        setSrcBuffer(stick.src);
        setDestBuffer(stick.dest);
        copyParam(stick.destParam, stick.srcParam, 1);
    }
    // The source has one range for the whole program, so it is repeated in all three synth layers,
    // including C, which has no counterpart in the source.
    const int range = get(vorta3::MultiCommon, vorta3::Param_Syn_kPitchStickRange);
    for (EBuffer layer : {SynA, SynB, SynC})
        set(layer, Edt_Syn_kPitchStickRange, range);
}

void CVorta4MultiConverter::copyEnableFocus()
{
    for (const SSection& section : kSections)
    {
        const int slots = get(vorta3::MultiCommon, vorta3::Param_Com_kSlotEnable);
        // Reduced to 0 or 1 so that a and b fill exactly bits 0 and 1 of the mask.
        const int a = get(section.slotA, section.enable) == 1 ? 1 : 0;
        const int b = get(section.slotB, section.enable) == 1 ? 1 : 0;
        // A layer counts only if its section is enabled and its slot is in use. With both enabled
        // and slots 1, 3 & 1 leaves layer A alone; with only A enabled and slots 2, 1 & 2 gives 0
        // and the section is switched off.
        const int layers = (a + 2 * b) & slots;
        set(section.dest, section.layerEnable, layers);
        set(section.dest, section.layerFocus, get(vorta3::MultiCommon, vorta3::Param_Com_kSlotFocus));
        set(MultiCom, section.sectionEnable, layers != 0 ? 1 : 0);
    }
}
}  // namespace vorta4
