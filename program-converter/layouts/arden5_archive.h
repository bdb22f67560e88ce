/*
 * Describes one program layout through two name lists that macros expand into enumerations. An
 * EBuffer number picks a part of the payload and an EParam number picks a value within it; an
 * archive needs both, because one parameter may be declared in several buffers. ArchiveConfig is
 * what a CArchive is built from.
 */
#pragma once

// Arden 5 programs (file tag "ta5p", version word 1.1).

#include "program-converter/archive/archive_base.h"
#include "program-converter/layouts/Layout.h"

#include <string>

// clang-format off
#define ARDEN5_BUFFERS(X) \
    X(MultiCom) X(Effects) X(PianoA) X(PianoB) X(SynthA) X(SynthB)

// Byte-wise ascending order: an enumerator's value is its place in this list.
#define ARDEN5_PARAMS(X) \
    X(Edt_Com_kSlotPnoEnable) \
    X(Edt_Com_kSlotPnoFocus) \
    X(Edt_Com_kSlotSynEnable) \
    X(Edt_Com_kSlotSynFocus) \
    X(Edt_Com_kSplMode) \
    X(Edt_Com_kSplPos) \
    X(Edt_Com_kSplWidth) \
    X(Edt_Com_kTransposeEnable) \
    X(Edt_Com_kTransposeValue) \
    X(Edt_Effects_kDlyEnable) \
    X(Edt_Effects_kDlyFeedback) \
    X(Edt_Effects_kDlyMix) \
    X(Edt_Effects_kDlyPingPong) \
    X(Edt_Effects_kDlyRate) \
    X(Edt_Effects_kDlySrc) \
    X(Edt_Effects_kEqlBass) \
    X(Edt_Effects_kEqlEnable) \
    X(Edt_Effects_kEqlMidFreq) \
    X(Edt_Effects_kEqlMidGain) \
    X(Edt_Effects_kEqlSrc) \
    X(Edt_Effects_kEqlTreble) \
    X(Edt_Effects_kFx1Enable) \
    X(Edt_Effects_kFx1PedCtrl) \
    X(Edt_Effects_kFx1Rate) \
    X(Edt_Effects_kFx1Src) \
    X(Edt_Effects_kFx1Type) \
    X(Edt_Effects_kFx2Deep) \
    X(Edt_Effects_kFx2Enable) \
    X(Edt_Effects_kFx2Rate) \
    X(Edt_Effects_kFx2Src) \
    X(Edt_Effects_kFx2Type) \
    X(Edt_Effects_kRvbAmt) \
    X(Edt_Effects_kRvbChorale) \
    X(Edt_Effects_kRvbColor) \
    X(Edt_Effects_kRvbEnable) \
    X(Edt_Effects_kRvbType) \
    X(Edt_Effects_kSpkAmt) \
    X(Edt_Effects_kSpkEnable) \
    X(Edt_Effects_kSpkSrc) \
    X(Edt_Effects_kSpkType) \
    X(Edt_Pno_kAcoustic) \
    X(Edt_Pno_kBank) \
    X(Edt_Pno_kControlEnable) \
    X(Edt_Pno_kDynComp_revB) \
    X(Edt_Pno_kEntry) \
    X(Edt_Pno_kKbZone) \
    X(Edt_Pno_kKbdTouch) \
    X(Edt_Pno_kLayerDetune) \
    X(Edt_Pno_kLevel) \
    X(Edt_Pno_kNameHash_Private) \
    X(Edt_Pno_kOctaveShift) \
    X(Edt_Pno_kPedalNoise) \
    X(Edt_Pno_kSustainEnable) \
    X(Edt_Pno_kTimbre) \
    X(Edt_Pno_kVariation) \
    X(Edt_Syn_kAmpEnvAtc) \
    X(Edt_Syn_kAmpEnvDcyRls) \
    X(Edt_Syn_kControlEnable) \
    X(Edt_Syn_kDynamics) \
    X(Edt_Syn_kGlideRate_revB) \
    X(Edt_Syn_kKbZone) \
    X(Edt_Syn_kLevel) \
    X(Edt_Syn_kOctaveShift) \
    X(Edt_Syn_kSmpNameHash_Private) \
    X(Edt_Syn_kSmpPos) \
    X(Edt_Syn_kSustainEnable) \
    X(Edt_Syn_kTimbre) \
    X(Edt_Syn_kUnison) \
    X(Edt_Syn_kVibratoAmt) \
    X(Edt_Syn_kVibratoDly) \
    X(Edt_Syn_kVibratoMode_EOL) \
    X(Edt_Syn_kVibratoRate) \
    X(Edt_Syn_kVibratoSrc) \
    X(Edt_Syn_kVoiceMode_revB) \
    X(XXX_Reserved)
// clang-format on

namespace arden5
{
// Buffer numbers follow the payload: MultiCom is 0 and comes first, SynthB is 5 and comes last.
// Moving a name in the list therefore changes which bytes a number refers to.
enum EBuffer : int
{
    ARDEN5_BUFFERS(LAYOUT_ENUMERATOR)
};

// XXX_Reserved is 74, one less than the 75 parameters. A name added in the middle raises each
// number after it, and the tests hold some of these numbers as literals, for example 14 for
// Edt_Effects_kDlySrc.
enum EParam : int
{
    ARDEN5_PARAMS(LAYOUT_ENUMERATOR)
};

// Numbers outside 0 to 5 give "Unknown_Buffer" instead of an error.
std::string EBuffer_toString(int buffer);
// Numbers outside 0 to 74, negative ones included, give "Unknown_Parameter".
std::string EParam_toString(int param);
void loadBufferInfo(CArchive& archive);

extern const file_header::SBINHeader defaultBinHeader;
extern const file_header::SVersion defaultVersion;
extern const SArchiveConfig ArchiveConfig;
}  // namespace arden5
