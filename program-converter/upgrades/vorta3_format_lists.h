/*
 * Holds the parameter names that are carried from format 2 to format 3, as macros that apply a
 * caller's macro X to one name after another. The same list can thus produce copy statements in
 * one place and name strings in another, and the two cannot drift apart. There is no separator
 * between entries, so X has to supply its own comma or semicolon. A name must exist in both
 * layouts with the same width and limits, and each entry but the last needs its trailing
 * backslash, or the list ends early. The mixer routing has no list here.
 */
#pragma once

// What the Vorta 3 format-2 to format-3 rebuild copies, section by section, in
// copy order. Every target parameter takes the value of the same-named source
// parameter; the delay rates go through the delay-rate map.

// clang-format off
#define VORTA3_FORMAT_MULTI_COMMON(X) \
    X(Param_Com_kSlotFocus) \
    X(Param_Com_kSlotEnable) \
    X(Param_Spl_kEnable) \
    X(Param_Spl_kLowEnable) \
    X(Param_Spl_kMidEnable) \
    X(Param_Spl_kHighEnable) \
    X(Param_Spl_kLowPos) \
    X(Param_Spl_kMidPos) \
    X(Param_Spl_kHighPos) \
    X(Param_Spl_kLowWidth) \
    X(Param_Spl_kMidWidth) \
    X(Param_Spl_kHighWidth) \
    X(Param_Pno_kLayerDetune) \
    X(Param_Com_kOrgPStickEnable) \
    X(Param_Com_kOrgVibratoType) \
    X(Param_Effects_kLeslieSpeed) \
    X(Param_Effects_kLeslieSpeed_Whl) \
    X(Param_Effects_kLeslieSpeed_AT) \
    X(Param_Effects_kLeslieSpeed_Pdl) \
    X(Param_Com_kLeslieRotorAngle) \
    X(Param_Com_kLeslieHornAngle) \
    X(Param_Com_kTransposeEnable) \
    X(Param_Com_kTransposeValue) \
    X(Param_Com_kMasterClockRate) \
    X(Param_Effects_kLeslieDrv)

// The level is listed without its _Whl, _AT and _Pdl amounts, so these are not carried over and a
// level aftertouch of 50 comes out as 0. Adding them here would change how converted programs
// respond.
#define VORTA3_FORMAT_PIANO(X) \
    X(Param_Pno_kEnable) \
    X(Param_Pno_kKbZone) \
    X(Param_Pno_kLevel) \
    X(Param_Pno_kOctaveShift) \
    X(Param_Pno_kPitchStickEnable) \
    X(Param_Pno_kSustainEnable) \
    X(Param_Pno_kBank) \
    X(Param_Pno_kEntry) \
    X(Param_Pno_kVariation) \
    X(Param_Pno_kNameHash_Private) \
    X(Param_Pno_kAcoustic) \
    X(Param_Pno_kPedalNoise) \
    X(Param_Pno_kKbdTouch) \
    X(Param_Pno_kEq)

// For programs before 2.3 the old level has to be converted into Param_Org_kLevel before this list
// is copied: an old 22 is then carried as 122. Copying first would carry the unused new level
// instead. The preset focus and the morph amounts of the level are left out.
#define VORTA3_FORMAT_ORGAN(X) \
    X(Param_Org_kEnable) \
    X(Param_Org_kKbZone) \
    X(Param_Org_kLevel) \
    X(Param_Org_kOctaveShift) \
    X(Param_Org_kSustainEnable) \
    X(Param_Org_kModel)

#define VORTA3_FORMAT_PRESET(X) \
    X(Param_Preset_kDb1) \
    X(Param_Preset_kDb1_Whl) \
    X(Param_Preset_kDb1_AT) \
    X(Param_Preset_kDb1_Pdl) \
    X(Param_Preset_kDb2) \
    X(Param_Preset_kDb2_Whl) \
    X(Param_Preset_kDb2_AT) \
    X(Param_Preset_kDb2_Pdl) \
    X(Param_Preset_kDb3) \
    X(Param_Preset_kDb3_Whl) \
    X(Param_Preset_kDb3_AT) \
    X(Param_Preset_kDb3_Pdl) \
    X(Param_Preset_kDb4) \
    X(Param_Preset_kDb4_Whl) \
    X(Param_Preset_kDb4_AT) \
    X(Param_Preset_kDb4_Pdl) \
    X(Param_Preset_kDb5) \
    X(Param_Preset_kDb5_Whl) \
    X(Param_Preset_kDb5_AT) \
    X(Param_Preset_kDb5_Pdl) \
    X(Param_Preset_kDb6) \
    X(Param_Preset_kDb6_Whl) \
    X(Param_Preset_kDb6_AT) \
    X(Param_Preset_kDb6_Pdl) \
    X(Param_Preset_kDb7) \
    X(Param_Preset_kDb7_Whl) \
    X(Param_Preset_kDb7_AT) \
    X(Param_Preset_kDb7_Pdl) \
    X(Param_Preset_kDb8) \
    X(Param_Preset_kDb8_Whl) \
    X(Param_Preset_kDb8_AT) \
    X(Param_Preset_kDb8_Pdl) \
    X(Param_Preset_kDb9) \
    X(Param_Preset_kDb9_Whl) \
    X(Param_Preset_kDb9_AT) \
    X(Param_Preset_kDb9_Pdl) \
    X(Param_Preset_kVibratoEnable) \
    X(Param_Preset_kB3PercEnable) \
    X(Param_Preset_kB3PercHarmonic) \
    X(Param_Preset_kB3PercSpeed) \
    X(Param_Preset_kB3PercLevel)

// Covers the synth buffer of a layer; the enable, zone, level and name parameters sit in a second
// buffer with its own list. The Param_ and Edt_ prefixes are part of the names and must be written
// as the layouts declare them. The arpeggiator rate is copied as it stands, so the correction for
// 2.1 programs, which turns a rate of 0 with the clock off into 54, has to come before the copy.
#define VORTA3_FORMAT_SYNTH(X) \
    X(Param_Syn_kKbdHold) \
    X(Param_Syn_kArpRun) \
    X(Param_Syn_kArpKbdSync) \
    X(Param_Syn_kArpRange) \
    X(Param_Syn_kArpPattern) \
    X(Param_Syn_kArpClkEnable) \
    X(Param_Syn_kArpRateClkDiv) \
    X(Param_Syn_kArpRateClkDiv_Whl) \
    X(Param_Syn_kArpRateClkDiv_AT) \
    X(Param_Syn_kArpRateClkDiv_Pdl) \
    X(Param_Syn_kVoiceMode) \
    X(Param_Syn_kGlideRate) \
    X(Param_Syn_kUnison) \
    X(Param_Syn_kVibratoMode) \
    X(Param_Syn_kLFOWave) \
    X(Param_Syn_kLFOClkEnable) \
    X(Param_Syn_kLFORateClkDiv) \
    X(Param_Syn_kLFORateClkDiv_Whl) \
    X(Param_Syn_kLFORateClkDiv_AT) \
    X(Param_Syn_kLFORateClkDiv_Pdl) \
    X(Param_Syn_kModEnvAtc) \
    X(Param_Syn_kModEnvDcy) \
    X(Param_Syn_kModEnvRls) \
    X(Param_Syn_kModEnvVel) \
    X(Edt_Syn_kOscBank) \
    X(Edt_Syn_kOscWave) \
    X(Edt_Syn_kOscConf) \
    X(Edt_Syn_kDualOscDetune) \
    X(Edt_Syn_kOscCtrl) \
    X(Edt_Syn_kOscCtrl_Whl) \
    X(Edt_Syn_kOscCtrl_AT) \
    X(Edt_Syn_kOscCtrl_Pdl) \
    X(Param_Syn_kOscMod) \
    X(Param_Syn_kOscMod_Whl) \
    X(Param_Syn_kOscMod_AT) \
    X(Param_Syn_kOscMod_Pdl) \
    X(Param_Syn_kFltType) \
    X(Param_Syn_kFltFreq) \
    X(Param_Syn_kFltFreq_Whl) \
    X(Param_Syn_kFltFreq_AT) \
    X(Param_Syn_kFltFreq_Pdl) \
    X(Param_Syn_kFltRes) \
    X(Param_Syn_kFltRes_Whl) \
    X(Param_Syn_kFltRes_AT) \
    X(Param_Syn_kFltRes_Pdl) \
    X(Param_Syn_kFltLFOAmt) \
    X(Param_Syn_kFltLFOAmt_Whl) \
    X(Param_Syn_kFltLFOAmt_AT) \
    X(Param_Syn_kFltLFOAmt_Pdl) \
    X(Param_Syn_kFltMod) \
    X(Param_Syn_kFltKbdTrk) \
    X(Param_Syn_kFltDrive) \
    X(Param_Syn_kAmpEnvAtc) \
    X(Param_Syn_kAmpEnvDcy) \
    X(Param_Syn_kAmpEnvRls) \
    X(Param_Syn_kAmpEnvVel) \
    X(Param_Syn_kSmpNameHash_Private) \
    X(Edt_Syn_kSmpFastAtk)

// Kept apart from the synth list because it runs between the SynthCommon buffers; an entry moved
// to the other list would be looked up in a buffer that may not hold it. The name is spread over
// eight parameters, and leaving one out would lose a piece of it. As with piano and organ, the
// level goes without its morph amounts.
#define VORTA3_FORMAT_SYNTH_COMMON(X) \
    X(Param_Syn_kEnable) \
    X(Param_Syn_kKbZone) \
    X(Param_Syn_kLevel) \
    X(Param_Syn_kOctaveShift) \
    X(Param_Syn_kPitchStickEnable) \
    X(Param_Syn_kSustainEnable) \
    X(Param_Syn_kPresetPos) \
    X(Param_Syn_kName1_Private) \
    X(Param_Syn_kName2_Private) \
    X(Param_Syn_kName3_Private) \
    X(Param_Syn_kName4_Private) \
    X(Param_Syn_kName5_Private) \
    X(Param_Syn_kName6_Private) \
    X(Param_Syn_kName7_Private) \
    X(Param_Syn_kName8_Private)

// Param_Ext_kVolPedalEnable is not copied. A rebuilt program starts as 3.0, and the later format-3
// steps switch the volume pedal on for programs below 3.4. The controller, program change and
// volume values do keep their morph amounts, unlike the levels of the other sections.
#define VORTA3_FORMAT_EXTERN(X) \
    X(Param_Ext_kEnable) \
    X(Param_Ext_kKbZone) \
    X(Param_Ext_kOctaveShift) \
    X(Param_Ext_kVelCurve) \
    X(Param_Ext_kMIDICh) \
    X(Param_Ext_kPitchStickEnable) \
    X(Param_Ext_kSustainEnable) \
    X(Param_Ext_kModWheelEnable) \
    X(Param_Ext_kAftertouchEnable) \
    X(Param_Ext_kCtrlPedalEnable) \
    X(Param_Ext_kSwellPedalEnable) \
    X(Param_Ext_kParamSelect) \
    X(Param_Ext_kCCNumber) \
    X(Param_Ext_kCCValue) \
    X(Param_Ext_kCCValue_Whl) \
    X(Param_Ext_kCCValue_AT) \
    X(Param_Ext_kCCValue_Pdl) \
    X(Param_Ext_kSendOnLoadCC) \
    X(Param_Ext_kBCValue_LSB) \
    X(Param_Ext_kBCValue_MSB) \
    X(Param_Ext_kPCValue) \
    X(Param_Ext_kPCValue_Whl) \
    X(Param_Ext_kPCValue_AT) \
    X(Param_Ext_kPCValue_Pdl) \
    X(Param_Ext_kSendOnLoadPC) \
    X(Param_Ext_kVolValue) \
    X(Param_Ext_kVolValue_Whl) \
    X(Param_Ext_kVolValue_AT) \
    X(Param_Ext_kVolValue_Pdl) \
    X(Param_Ext_kSendOnLoadVol)

// The delay rate and its three amounts are missing on purpose: they change scale between the
// formats, and a plain copy would store 64 where 8256 is meant. The other delay settings are
// copied as they are, including the clock switch that belongs to the rate.
#define VORTA3_FORMAT_EFFECTS(X) \
    X(Param_Effects_kLeslieEnable) \
    X(Param_Effects_kLeslieSrc) \
    X(Param_Effects_kFx1Enable) \
    X(Param_Effects_kFx1Src) \
    X(Param_Effects_kFx1Type) \
    X(Param_Effects_kFx1ClkEnable) \
    X(Param_Effects_kFx1RateClkDiv) \
    X(Param_Effects_kFx1RateClkDiv_Whl) \
    X(Param_Effects_kFx1RateClkDiv_AT) \
    X(Param_Effects_kFx1RateClkDiv_Pdl) \
    X(Param_Effects_kFx1Amt) \
    X(Param_Effects_kFx1Amt_Whl) \
    X(Param_Effects_kFx1Amt_AT) \
    X(Param_Effects_kFx1Amt_Pdl) \
    X(Param_Effects_kFx2Enable) \
    X(Param_Effects_kFx2Src) \
    X(Param_Effects_kFx2Type) \
    X(Param_Effects_kFx2Rate) \
    X(Param_Effects_kFx2Amt) \
    X(Param_Effects_kFx2Amt_Whl) \
    X(Param_Effects_kFx2Amt_AT) \
    X(Param_Effects_kFx2Amt_Pdl) \
    X(Param_Effects_kDlyEnable) \
    X(Param_Effects_kDlySrc) \
    X(Param_Effects_kDlyClkEnable) \
    X(Param_Effects_kDlyMix) \
    X(Param_Effects_kDlyMix_Whl) \
    X(Param_Effects_kDlyMix_AT) \
    X(Param_Effects_kDlyMix_Pdl) \
    X(Param_Effects_kDlyPingPong) \
    X(Param_Effects_kDlyFltType) \
    X(Param_Effects_kDlyFeedback) \
    X(Param_Effects_kDlyFeedback_Whl) \
    X(Param_Effects_kDlyFeedback_AT) \
    X(Param_Effects_kDlyFeedback_Pdl) \
    X(Param_Effects_kDlyMode) \
    X(Param_Effects_kAmpEnable) \
    X(Param_Effects_kAmpSrc) \
    X(Param_Effects_kAmpType) \
    X(Param_Effects_kAmpTreble) \
    X(Param_Effects_kAmpMid) \
    X(Param_Effects_kAmpBass) \
    X(Param_Effects_kAmpMidFreq) \
    X(Param_Effects_kAmpMidFreq_Whl) \
    X(Param_Effects_kAmpMidFreq_AT) \
    X(Param_Effects_kAmpMidFreq_Pdl) \
    X(Param_Effects_kAmpDrive) \
    X(Param_Effects_kAmpDrive_Whl) \
    X(Param_Effects_kAmpDrive_AT) \
    X(Param_Effects_kAmpDrive_Pdl) \
    X(Param_Effects_kRvbEnable) \
    X(Param_Effects_kRvbType) \
    X(Param_Effects_kRvbBright) \
    X(Param_Effects_kRvbAmt) \
    X(Param_Effects_kRvbAmt_Whl) \
    X(Param_Effects_kRvbAmt_AT) \
    X(Param_Effects_kRvbAmt_Pdl) \
    X(Param_Effects_kCmpEnable) \
    X(Param_Effects_kCmpAmt) \
    X(Param_Effects_kCmpResponse)

// X must send these values through the delay-rate map, which multiplies by 129 and limits the
// result to 16383 either way, so 10 becomes 1290 and -10 becomes -1290. The morph amounts need the
// same scale as the rate itself, or a wheel or pedal would move the delay far less than before.
#define VORTA3_FORMAT_DELAY_RATE(X) \
    X(Param_Effects_kDlyRateClkDiv) \
    X(Param_Effects_kDlyRateClkDiv_AT) \
    X(Param_Effects_kDlyRateClkDiv_Pdl) \
    X(Param_Effects_kDlyRateClkDiv_Whl)

// clang-format on
