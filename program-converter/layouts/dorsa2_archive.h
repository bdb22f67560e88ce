/*
 * Describes one program layout through two name lists that macros expand into enumerations. The
 * numbers index an archive built from ArchiveConfig, where a value is addressed by buffer and
 * parameter together. The enumerations are unscoped and share names such as MultiCom and
 * XXX_Reserved with other layouts, so the namespace is what keeps them apart.
 */
#pragma once

// Dorsa 2 programs (file tag "td2p", version word 1.2).

#include "program-converter/archive/archive_base.h"
#include "program-converter/layouts/Layout.h"

#include <string>

// clang-format off
#define DORSA2_BUFFERS(X) \
    X(MultiCom) X(PnoCom) X(PnoA) X(PnoB) X(PnoFxA) X(PnoFxB) X(SynCom) X(SynA) X(SynB) X(SynFxA) X(SynFxB)

// Byte-wise ascending order: an enumerator's value is its place in this list.
#define DORSA2_PARAMS(X) \
    X(Edt_Com_kEffectsCmpGlobal) \
    X(Edt_Com_kEffectsDlyGlobal) \
    X(Edt_Com_kEffectsEqGlobal) \
    X(Edt_Com_kEffectsRvbChorale) \
    X(Edt_Com_kEffectsRvbColor) \
    X(Edt_Com_kEffectsRvbEnable) \
    X(Edt_Com_kEffectsRvbPerLayer) \
    X(Edt_Com_kEffectsRvbPreDelay) \
    X(Edt_Com_kEffectsRvbType) \
    X(Edt_Com_kFxSectionFocus_private) \
    X(Edt_Com_kSplitEnable) \
    X(Edt_Com_kSplitPosition) \
    X(Edt_Com_kSplitWidth) \
    X(Edt_Com_kTransposeEnable) \
    X(Edt_Com_kTransposeValue) \
    X(Edt_Effects_kAmpAltTone) \
    X(Edt_Effects_kAmpDrive) \
    X(Edt_Effects_kAmpEnable) \
    X(Edt_Effects_kAmpType) \
    X(Edt_Effects_kCmpAmt) \
    X(Edt_Effects_kCmpEnable) \
    X(Edt_Effects_kDlyEnable) \
    X(Edt_Effects_kDlyFeedback) \
    X(Edt_Effects_kDlyFlam) \
    X(Edt_Effects_kDlyFltType) \
    X(Edt_Effects_kDlyMix) \
    X(Edt_Effects_kDlyPingPong) \
    X(Edt_Effects_kDlyRate) \
    X(Edt_Effects_kEqBass) \
    X(Edt_Effects_kEqEnable) \
    X(Edt_Effects_kEqMid) \
    X(Edt_Effects_kEqMidFreq) \
    X(Edt_Effects_kEqTreble) \
    X(Edt_Effects_kFx1Amt) \
    X(Edt_Effects_kFx1Enable) \
    X(Edt_Effects_kFx1PedalEnable) \
    X(Edt_Effects_kFx1Rate) \
    X(Edt_Effects_kFx1Type) \
    X(Edt_Effects_kFx2Amt) \
    X(Edt_Effects_kFx2Enable) \
    X(Edt_Effects_kFx2Mono) \
    X(Edt_Effects_kFx2Rate) \
    X(Edt_Effects_kFx2Type) \
    X(Edt_Effects_kRvbAmt) \
    X(Edt_PnoCom_kLayerEnable_private) \
    X(Edt_PnoCom_kLayerFocus_private) \
    X(Edt_Pno_kAcoustic) \
    X(Edt_Pno_kBank) \
    X(Edt_Pno_kDynComp) \
    X(Edt_Pno_kEntry) \
    X(Edt_Pno_kEq) \
    X(Edt_Pno_kKbdTouch) \
    X(Edt_Pno_kKbdZone) \
    X(Edt_Pno_kLayerLevel) \
    X(Edt_Pno_kNameHash_Private) \
    X(Edt_Pno_kOctaveShift) \
    X(Edt_Pno_kPedalNoise) \
    X(Edt_Pno_kSustainPedalEnable) \
    X(Edt_Pno_kUnison) \
    X(Edt_Pno_kVariation) \
    X(Edt_Pno_kVolumePedalEnable) \
    X(Edt_SynCom_kLayerEnable_private) \
    X(Edt_SynCom_kLayerFocus_private) \
    X(Edt_Syn_kAmpEnvAtk) \
    X(Edt_Syn_kAmpEnvDcyRls) \
    X(Edt_Syn_kDynamics) \
    X(Edt_Syn_kGlideRate) \
    X(Edt_Syn_kKbdZone) \
    X(Edt_Syn_kLayerLevel) \
    X(Edt_Syn_kOctaveShift) \
    X(Edt_Syn_kOscUnison) \
    X(Edt_Syn_kSmpId) \
    X(Edt_Syn_kSmpNameHash_Private) \
    X(Edt_Syn_kSmpTimbre) \
    X(Edt_Syn_kSustainPedalEnable) \
    X(Edt_Syn_kVibAmt) \
    X(Edt_Syn_kVibDly) \
    X(Edt_Syn_kVibDly_obsolete) \
    X(Edt_Syn_kVibMode) \
    X(Edt_Syn_kVibRate) \
    X(Edt_Syn_kVibratoButtonEnable) \
    X(Edt_Syn_kVoiceMode) \
    X(Edt_Syn_kVolumePedalEnable) \
    X(XXX_Reserved)
// clang-format on

namespace dorsa2
{
// Numbers run from MultiCom, 0, to SynFxB, 10, in the order the buffers lie in the payload. The
// four effects buffers declare the same parameters, so Edt_Effects_kRvbAmt has a separate value in
// each of them.
enum EBuffer : int
{
    DORSA2_BUFFERS(LAYOUT_ENUMERATOR)
};

// XXX_Reserved is 83, so there are 84 parameters. In byte order the underscore comes after the
// capitals and before the small letters: Edt_PnoCom_ names precede Edt_Pno_ names, and kVibRate
// precedes kVibratoButtonEnable. A new name must go in its sorted place, which shifts the numbers
// after it.
enum EParam : int
{
    DORSA2_PARAMS(LAYOUT_ENUMERATOR)
};

// Numbers outside 0 to 10 give "Unknown_Buffer" instead of an error.
std::string EBuffer_toString(int buffer);
// Numbers outside 0 to 83, negative ones included, give "Unknown_Parameter".
std::string EParam_toString(int param);
void loadBufferInfo(CArchive& archive);

extern const file_header::SBINHeader defaultBinHeader;
extern const file_header::SVersion defaultVersion;
extern const SArchiveConfig ArchiveConfig;
}  // namespace dorsa2
