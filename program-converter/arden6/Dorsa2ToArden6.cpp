/*
 * Converts the four sections of a Dorsa 2 program through lists of parameter pairs, with separate
 * code for values that need a limit, a calculation or a constant. Each converter selects a source
 * and a destination buffer first, and the copyPairs, get and set calls that follow work on that
 * selection. Piano and synth do their common buffer and then layers A and B; the effects do four
 * buffers under one report layer. The synth envelope can throw, which ends the run before the
 * effects are reached.
 */
#include "program-converter/arden6/Dorsa2ToArden6.h"

#include "program-converter/arden6/Arden6Sections.h"
#include "program-converter/report/ProgramReport.h"

#include <utility>

namespace dorsa2ToArden6
{
namespace Dorsa2ToArden6Detail
{
using SPair = std::pair<arden6::EParam, dorsa2::EParam>;
// Destination first, source second. The two enumerators share a name but come from different
// enums, so their numeric values need not agree.
#define SAME_NAME(name) SPair{arden6::name, dorsa2::name}

// The split position is left out because CMultiConverter::copy() has to limit it.
constexpr SPair kMultiCopies[] = {
    SAME_NAME(Edt_Com_kSplitEnable),        SAME_NAME(Edt_Com_kSplitWidth),
    SAME_NAME(Edt_Com_kTransposeEnable),    SAME_NAME(Edt_Com_kTransposeValue),
    SAME_NAME(Edt_Com_kEffectsEqGlobal),    SAME_NAME(Edt_Com_kEffectsDlyGlobal),
    SAME_NAME(Edt_Com_kEffectsCmpGlobal),   SAME_NAME(Edt_Com_kEffectsRvbPerLayer),
    SAME_NAME(Edt_Com_kEffectsRvbEnable),   SAME_NAME(Edt_Com_kEffectsRvbColor),
    SAME_NAME(Edt_Com_kEffectsRvbType),     SAME_NAME(Edt_Com_kEffectsRvbPreDelay),
    SAME_NAME(Edt_Com_kEffectsRvbChorale),
};
constexpr SPair kPianoCommonCopies[] = {
    SAME_NAME(Edt_PnoCom_kLayerFocus_private),
    SAME_NAME(Edt_PnoCom_kLayerEnable_private),
};
constexpr SPair kPianoLayerCopies[] = {
    SAME_NAME(Edt_Pno_kLayerLevel),   SAME_NAME(Edt_Pno_kKbdZone),
    SAME_NAME(Edt_Pno_kOctaveShift),  SAME_NAME(Edt_Pno_kSustainPedalEnable),
    SAME_NAME(Edt_Pno_kVolumePedalEnable), SAME_NAME(Edt_Pno_kBank),
    SAME_NAME(Edt_Pno_kEntry),        SAME_NAME(Edt_Pno_kVariation),
    SAME_NAME(Edt_Pno_kNameHash_Private), SAME_NAME(Edt_Pno_kPedalNoise),
    SAME_NAME(Edt_Pno_kKbdTouch),     SAME_NAME(Edt_Pno_kUnison),
    SAME_NAME(Edt_Pno_kDynComp),      SAME_NAME(Edt_Pno_kEq),
};
constexpr SPair kSynthCommonCopies[] = {
    SAME_NAME(Edt_SynCom_kLayerFocus_private),
    SAME_NAME(Edt_SynCom_kLayerEnable_private),
};
// The combined decay/release parameter is not listed: one source value becomes two destination
// values, which writeEnvelope works out.
constexpr SPair kSynthLayerCopies[] = {
    SAME_NAME(Edt_Syn_kLayerLevel),          SAME_NAME(Edt_Syn_kSmpId),
    SAME_NAME(Edt_Syn_kSmpNameHash_Private), SAME_NAME(Edt_Syn_kKbdZone),
    SAME_NAME(Edt_Syn_kOctaveShift),         SAME_NAME(Edt_Syn_kSustainPedalEnable),
    SAME_NAME(Edt_Syn_kVolumePedalEnable),   SAME_NAME(Edt_Syn_kVibratoButtonEnable),
    SAME_NAME(Edt_Syn_kVibMode),             SAME_NAME(Edt_Syn_kVibDly_obsolete),
    SAME_NAME(Edt_Syn_kVoiceMode),           SAME_NAME(Edt_Syn_kGlideRate),
    SAME_NAME(Edt_Syn_kOscUnison),           SAME_NAME(Edt_Syn_kAmpEnvAtk),
    SAME_NAME(Edt_Syn_kDynamics),            SAME_NAME(Edt_Syn_kVibRate),
    SAME_NAME(Edt_Syn_kVibAmt),              SAME_NAME(Edt_Syn_kVibDly),
};
// The pairs name no buffer, so the one list serves the piano and the synth effect buffers alike.
constexpr SPair kEffectCopies[] = {
    SAME_NAME(Edt_Effects_kFx1Enable),  SAME_NAME(Edt_Effects_kFx1Rate),   SAME_NAME(Edt_Effects_kFx1Amt),
    SAME_NAME(Edt_Effects_kFx1Type),    SAME_NAME(Edt_Effects_kFx1PedalEnable),
    SAME_NAME(Edt_Effects_kFx2Enable),  SAME_NAME(Edt_Effects_kFx2Rate),   SAME_NAME(Edt_Effects_kFx2Amt),
    SAME_NAME(Edt_Effects_kFx2Type),    SAME_NAME(Edt_Effects_kFx2Mono),
    SAME_NAME(Edt_Effects_kEqEnable),   SAME_NAME(Edt_Effects_kEqTreble),  SAME_NAME(Edt_Effects_kEqMid),
    SAME_NAME(Edt_Effects_kEqBass),     SAME_NAME(Edt_Effects_kEqMidFreq),
    SAME_NAME(Edt_Effects_kDlyEnable),  SAME_NAME(Edt_Effects_kDlyRate),   SAME_NAME(Edt_Effects_kDlyMix),
    SAME_NAME(Edt_Effects_kDlyPingPong), SAME_NAME(Edt_Effects_kDlyFltType), SAME_NAME(Edt_Effects_kDlyFeedback),
    SAME_NAME(Edt_Effects_kDlyFlam),
    SAME_NAME(Edt_Effects_kAmpEnable),  SAME_NAME(Edt_Effects_kAmpDrive),  SAME_NAME(Edt_Effects_kAmpType),
    SAME_NAME(Edt_Effects_kAmpAltTone),
    SAME_NAME(Edt_Effects_kCmpEnable),  SAME_NAME(Edt_Effects_kCmpAmt),    SAME_NAME(Edt_Effects_kRvbAmt),
};
#undef SAME_NAME

// Multiplying before the integer division keeps the precision: 1 gives 2, 30 gives 63 (from 63.5)
// and 60 gives 127. A positive value in that range never yields the -1 that writeEnvelope treats
// as having no release.
int proportionalRelease(int value) { return value * 127 / 60; }

// A section's common buffer, under "Global", with the section's effects mode off.
template <size_t N>
void copyCommon(CBaseConverter& converter, arden6::EBuffer dest, dorsa2::EBuffer src, const SPair (&copies)[N],
                arden6::EParam effectsMode)
{
    // The selection also serves the effects mode below, which goes into the same common buffer as
    // the copies.
    converter.selectLayer(dest, src, "Global");
    copyPairs(converter, copies);
    converter.set(effectsMode, 0);
}
}  // namespace Dorsa2ToArden6Detail

using namespace Dorsa2ToArden6Detail;

void CMultiConverter::copy()
{
    selectLayer(arden6::MultiCom, dorsa2::MultiCom, "Global");
    copyPairs(*this, kMultiCopies);
    int position = get(dorsa2::Edt_Com_kSplitPosition);
    // Positions up to 8 pass unchanged. From 9 on they all become 8, and the result is raised to a
    // conversion with remarks, not a failure.
    if (position >= 9)
    {
        pushBackReport("Mapping splitpoint from C7 to F6");
        setConversionResult(programConverter::OkWithRemarks);
        position = 8;
    }
    set(arden6::Edt_Com_kSplitPosition, position);
    set(arden6::Edt_Com_kFxEnable, 1);
    set(arden6::Edt_Com_kFxSectionFocus_private, 1);
}

void CPianoConverter::copy()
{
    copyCommon(*this, arden6::PnoCom, dorsa2::PnoCom, kPianoCommonCopies,
               arden6::Edt_PnoCom_kEffectsSectionModePno_private);
    copyLayer(arden6::PnoA, dorsa2::PnoA, "Piano A");
    copyLayer(arden6::PnoB, dorsa2::PnoB, "Piano B");
}

void CPianoConverter::copyLayer(arden6::EBuffer dest, dorsa2::EBuffer src, std::string layerName)
{
    selectLayer(dest, src, std::move(layerName));
    // The pairs leave out the acoustic parameter, so it is set to a constant 1 for both layers.
    copyPairs(*this, kPianoLayerCopies);
    set(arden6::Edt_Pno_kAcoustic, 1);
}

void CSynthConverter::copy()
{
    copyCommon(*this, arden6::SynCom, dorsa2::SynCom, kSynthCommonCopies,
               arden6::Edt_SynCom_kEffectsSectionModeSyn_private);
    copyLayer(arden6::SynA, dorsa2::SynA, "Synth A");
    copyLayer(arden6::SynB, dorsa2::SynB, "Synth B");
}

void CSynthConverter::copyLayer(arden6::EBuffer dest, dorsa2::EBuffer src, std::string layerName)
{
    selectLayer(dest, src, std::move(layerName));
    copyPairs(*this, kSynthLayerCopies);
    // Reads from the source layer selected above. A value of 30 gives decay 127 and release 63; 0
    // gives 127 and 59 with a remark; -30 gives decay (127 * -30 + 7620) / 60 = 63 and takes its
    // release from releaseFromDecay. If that finds none, the throw leaves the copies above in
    // place but skips any later layer.
    arden6::writeEnvelope(*this, get(dorsa2::Edt_Syn_kAmpEnvDcyRls), proportionalRelease);
}

void CEffectConverter::copy()
{
    // Set once for all four buffers, which is why copyLayer below takes no layer name and sets its
    // buffers directly.
    setReportLayer("Effects");
    copyLayer(arden6::PnoFxA, dorsa2::PnoFxA);
    copyLayer(arden6::PnoFxB, dorsa2::PnoFxB);
    copyLayer(arden6::SynFxA, dorsa2::SynFxA);
    copyLayer(arden6::SynFxB, dorsa2::SynFxB);
}

void CEffectConverter::copyLayer(arden6::EBuffer dest, dorsa2::EBuffer src)
{
    // Both buffers must be switched before the copy, or the pairs would still act on the previous
    // layer.
    setSrcBuffer(src);
    setDestBuffer(dest);
    copyPairs(*this, kEffectCopies);
}
}  // namespace dorsa2ToArden6
