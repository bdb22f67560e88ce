/*
 * Checks how the synth and oscillator settings of a Vorta 3 program come out in a Vorta 4 program.
 * Most tests are tables: a row sets a few source parameters and lists the target values, remarks
 * and result expected after one conversion, and a loop hands it to expectCase. Result 1 goes with
 * remarks and 2 with a failed conversion. Layers A and B are converted in the same run, so many
 * rows test a different value on each. The sample test calls the conversion directly, because it
 * also has to inspect the calls made to its sound lookup.
 */
#include "program-converter/vorta4/tests/Vorta4Conversion.h"

#include <gtest/gtest.h>

using namespace Vorta4Conversion;
namespace v3 = vorta3;
namespace v4 = vorta4;

namespace
{
// The playing settings of one layer, told apart by their source: the synth
// common buffer gives zone 2 (Vorta 4: 9), octave 2, pitch stick 1, sustain 0;
// the extern buffer zone 3 (10), octave -3, pitch stick 0, sustain 1.
std::vector<SSource> playing(v3::EBuffer synthCommon, v3::EBuffer extern_, int synthEnable, int externEnable)
{
    // Both buffers get their full settings whatever the two enables say, so a layer taken from the
    // wrong buffer shows up as a wrong value and not as a default that might pass.
    return {{synthCommon, v3::Param_Syn_kEnable, synthEnable}, {extern_, v3::Param_Ext_kEnable, externEnable},
            {synthCommon, v3::Param_Syn_kKbZone, 2},           {synthCommon, v3::Param_Syn_kOctaveShift, 2},
            {synthCommon, v3::Param_Syn_kPitchStickEnable, 1}, {synthCommon, v3::Param_Syn_kSustainEnable, 0},
            {extern_, v3::Param_Ext_kKbZone, 3},               {extern_, v3::Param_Ext_kOctaveShift, -3},
            {extern_, v3::Param_Ext_kPitchStickEnable, 0},     {extern_, v3::Param_Ext_kSustainEnable, 1}};
}

// Gives the four target values that match the settings made by playing. The extern enable is left
// out on purpose: it does not follow from fromExtern, since a layer can take its settings from the
// synth common buffer and still keep its extern on. Each case states it separately.
std::vector<STarget> playedBy(v4::EBuffer layer, bool fromExtern)
{
    return {{layer, v4::Edt_Syn_kKbZone, fromExtern ? 10 : 9},
            {layer, v4::Edt_Syn_kOctaveShift, fromExtern ? -3 : 2},
            {layer, v4::Edt_Syn_kPStickEnable, fromExtern ? 0 : 1},
            {layer, v4::Edt_Syn_kSustainEnable, fromExtern ? 1 : 0}};
}

template <class T>
std::vector<T> join(std::initializer_list<std::vector<T>> parts)
{
    // The parts are copied in the order given, because an initializer_list allows only const
    // access to its elements. An empty part adds nothing.
    std::vector<T> all;
    for (const std::vector<T>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The cases use the value as bits: 1 puts slot A in use, 2 slot B, and 3 both.
std::vector<SSource> slots(int value) { return {{v3::MultiCommon, v3::Param_Com_kSlotEnable, value}}; }
}  // namespace

// The extern plays a layer only when its slot is in use and the synth section is off while the
// extern is on. In the other combinations tested the synth common buffer supplies the settings.
// Having both sections on draws a remark and switches the extern off, but only for a layer in use;
// an unused layer keeps its extern enable and gets no remark.
TEST(Vorta4Synth, SynthOrExternPlaysTheLayer)
{
    // With slots(1) and both sections of B on, B expects zone 9 and octave 2 from its synth
    // common, extern enable 1 and no remark. With slots(3), the same two enables on B still give
    // zone 9, but the extern enable becomes 0 and the result is 1. With slots(1) and only A's
    // extern on, A expects zone 10 and octave -3.
    const SCase cases[] = {
        {"slot A only: B with both on is not in use, no remark, from its synth common",
         join<SSource>({slots(1), playing(v3::SynthCommonA, v3::ExternA, 1, 0), playing(v3::SynthCommonB, v3::ExternB, 1, 1)}),
         join<STarget>({playedBy(v4::SynA, false), playedBy(v4::SynB, false),
                        {{v4::SynA, v4::Edt_Ext_kEnable, 0}, {v4::SynB, v4::Edt_Ext_kEnable, 1}}})},
        {"both slots, A with both on: remark, from the synth common, extern off",
         join<SSource>({slots(3), playing(v3::SynthCommonA, v3::ExternA, 1, 1), playing(v3::SynthCommonB, v3::ExternB, 0, 0)}),
         join<STarget>({playedBy(v4::SynA, false), playedBy(v4::SynB, false),
                        {{v4::SynA, v4::Edt_Ext_kEnable, 0}, {v4::SynB, v4::Edt_Ext_kEnable, 0}}}),
         {"Synth A: Unable to activate both synth and extern sections on layer A"},
         1},
        {"both slots, B with both on: remark on layer B",
         join<SSource>({slots(3), playing(v3::SynthCommonB, v3::ExternB, 1, 1)}),
         join<STarget>({playedBy(v4::SynB, false), {{v4::SynB, v4::Edt_Ext_kEnable, 0}}}),
         {"Synth B: Unable to activate both synth and extern sections on layer B"},
         1},
        {"A with only the extern on: from the extern",
         join<SSource>({slots(1), playing(v3::SynthCommonA, v3::ExternA, 0, 1)}),
         join<STarget>({playedBy(v4::SynA, true), {{v4::SynA, v4::Edt_Ext_kEnable, 1}}})},
        {"slot B only: B's extern plays it, A (not in use) from its synth common",
         join<SSource>({slots(2), playing(v3::SynthCommonA, v3::ExternA, 0, 1), playing(v3::SynthCommonB, v3::ExternB, 0, 1)}),
         join<STarget>({playedBy(v4::SynA, false), playedBy(v4::SynB, true),
                        {{v4::SynA, v4::Edt_Ext_kEnable, 1}, {v4::SynB, v4::Edt_Ext_kEnable, 1}}})},
        {"neither on: from the synth common",
         join<SSource>({slots(3), playing(v3::SynthCommonA, v3::ExternA, 0, 0)}),
         join<STarget>({playedBy(v4::SynA, false)})},
    };
    for (const SCase& c : cases)
        expectCase(c, viaEntry());
}

// One source buffer feeds several targets. Layer levels move from each synth common buffer to the
// shared SynCom, arpeggiator, voice and vibrato settings go to SynA or SynB, and filter and
// envelope settings go to the matching sound buffer. An entry in the wrong target buffer would
// therefore test a different parameter, even where the parameter name looks right.
TEST(Vorta4Synth, LayerSettingsAndValueMaps)
{
    // Arpeggiator range is multiplied by 32, so 3 becomes 96. Voice modes 1 and 2 change places,
    // and vibrato modes 1, 2 and 3 all become 2. Resonance 127 gives 95.25, cut to 95, and -1
    // gives -0.75, cut to 0. With tracking on, the filter frequency rises by 24 and stops at 127:
    // 50 becomes 74, and 110 becomes 127 instead of 134. Filter modulation 30 and -30 both give
    // amount 63; the sign only decides which envelope goes with it, the source's own or the fixed
    // one with attack 0, decay 127, release 127 and velocity 1.
    const SCase cases[] = {
        {"levels, arpeggiator, voice, filter and amp envelope",
         {{v3::SynthCommonA, v3::Param_Syn_kLevel, 70},
          {v3::SynthCommonA, v3::Param_Syn_kLevel_Pdl, -20},
          {v3::SynthCommonB, v3::Param_Syn_kLevel_Whl, 90},
          {v3::SynthA, v3::Param_Syn_kArpRun, 1},
          {v3::SynthA, v3::Param_Syn_kArpKbdSync, 1},
          {v3::SynthA, v3::Param_Syn_kArpPattern, 3},
          {v3::SynthA, v3::Param_Syn_kArpRange, 3},
          {v3::SynthB, v3::Param_Syn_kArpRange, 1},
          {v3::SynthA, v3::Param_Syn_kArpClkEnable, 1},
          {v3::SynthA, v3::Param_Syn_kArpRateClkDiv, 100},
          {v3::SynthA, v3::Param_Syn_kArpRateClkDiv_AT, -5},
          {v3::SynthB, v3::Param_Syn_kArpRateClkDiv_Whl, 7},
          {v3::SynthA, v3::Param_Syn_kVoiceMode, 1},
          {v3::SynthB, v3::Param_Syn_kVoiceMode, 2},
          {v3::SynthA, v3::Param_Syn_kGlideRate, 99},
          {v3::SynthB, v3::Param_Syn_kUnison, 3},
          {v3::SynthA, v3::Param_Syn_kFltType, 5},
          {v3::SynthA, v3::Param_Syn_kFltDrive, 2},
          {v3::SynthA, v3::Param_Syn_kFltFreq_AT, -100},
          {v3::SynthA, v3::Param_Syn_kFltFreq_Whl, 11},
          {v3::SynthA, v3::Param_Syn_kAmpEnvAtc, 12},
          {v3::SynthA, v3::Param_Syn_kAmpEnvDcy, 34},
          {v3::SynthA, v3::Param_Syn_kAmpEnvRls, 56},
          {v3::SynthB, v3::Param_Syn_kAmpEnvVel, 3}},
         {{v4::SynCom, v4::Edt_SynCom_kLayerLevelSynA, 70},
          {v4::SynCom, v4::Edt_SynCom_kLayerLevelSynA_Pdl, -20},
          {v4::SynCom, v4::Edt_SynCom_kLayerLevelSynB_Whl, 90},
          {v4::SynCom, v4::Edt_SynCom_kLayerLevelSynB, 127},
          {v4::SynA, v4::Edt_Syn_kArpRun, 1},
          {v4::SynA, v4::Edt_Syn_kArpKbdSync, 1},
          {v4::SynA, v4::Edt_Syn_kArpDir, 3},
          {v4::SynA, v4::Edt_Syn_kArpRange, 96},
          {v4::SynB, v4::Edt_Syn_kArpRange, 32},
          {v4::SynA, v4::Edt_Syn_kArpClkEnable, 1},
          {v4::SynA, v4::Edt_Syn_kArpRateClkDiv, 100},
          {v4::SynA, v4::Edt_Syn_kArpRateClkDiv_AT, -5},
          {v4::SynB, v4::Edt_Syn_kArpRateClkDiv_Whl, 7},
          {v4::SynA, v4::Edt_Syn_kVoiceMode, 2},
          {v4::SynB, v4::Edt_Syn_kVoiceMode, 1},
          {v4::SynA, v4::Edt_Syn_kGlideRate, 99},
          {v4::SynB, v4::Edt_Syn_kOscUnison, 3},
          {v4::SynA_sound, v4::Edt_Syn_kFltType, 5},
          {v4::SynB_sound, v4::Edt_Syn_kFltType, 0},
          {v4::SynA_sound, v4::Edt_Syn_kFltDrive, 2},
          {v4::SynA_sound, v4::Edt_Syn_kFltFreq_AT, -100},
          {v4::SynA_sound, v4::Edt_Syn_kFltFreq_Whl, 11},
          {v4::SynA_sound, v4::Edt_Syn_kFltEnable, 1},
          {v4::SynB_sound, v4::Edt_Syn_kFltEnable, 1},
          {v4::SynA_sound, v4::Edt_Syn_kAmpEnvAtk, 12},
          {v4::SynA_sound, v4::Edt_Syn_kAmpEnvDcy, 34},
          {v4::SynA_sound, v4::Edt_Syn_kAmpEnvRls, 56},
          {v4::SynB_sound, v4::Edt_Syn_kAmpEnvVel, 3}}},
        {"vibrato modes 0 and 1, 2 and 3",
         {{v3::SynthA, v3::Param_Syn_kVibratoMode, 0}, {v3::SynthB, v3::Param_Syn_kVibratoMode, 1}},
         {{v4::SynA, v4::Edt_Syn_kVibMode, 0}, {v4::SynB, v4::Edt_Syn_kVibMode, 2}}},
        {"vibrato modes 2 and 3",
         {{v3::SynthA, v3::Param_Syn_kVibratoMode, 2}, {v3::SynthB, v3::Param_Syn_kVibratoMode, 3}},
         {{v4::SynA, v4::Edt_Syn_kVibMode, 2}, {v4::SynB, v4::Edt_Syn_kVibMode, 2}}},
        {"vibrato modes 4 and 5",
         {{v3::SynthA, v3::Param_Syn_kVibratoMode, 4}, {v3::SynthB, v3::Param_Syn_kVibratoMode, 5}},
         {{v4::SynA, v4::Edt_Syn_kVibMode, 3}, {v4::SynB, v4::Edt_Syn_kVibMode, 4}}},
        {"resonance three quarters, truncated toward zero",
         {{v3::SynthA, v3::Param_Syn_kFltRes, 127},
          {v3::SynthA, v3::Param_Syn_kFltRes_AT, -127},
          {v3::SynthA, v3::Param_Syn_kFltRes_Pdl, -1},
          {v3::SynthA, v3::Param_Syn_kFltRes_Whl, 3},
          {v3::SynthB, v3::Param_Syn_kFltRes, 3}},
         {{v4::SynA_sound, v4::Edt_Syn_kFltRes, 95},
          {v4::SynA_sound, v4::Edt_Syn_kFltRes_AT, -95},
          {v4::SynA_sound, v4::Edt_Syn_kFltRes_Pdl, 0},
          {v4::SynA_sound, v4::Edt_Syn_kFltRes_Whl, 2},
          {v4::SynB_sound, v4::Edt_Syn_kFltRes, 2}}},
        {"frequency by the layer's own keyboard tracking",
         {{v3::SynthA, v3::Param_Syn_kFltFreq, 110}, {v3::SynthA, v3::Param_Syn_kFltKbdTrk, 1},
          {v3::SynthB, v3::Param_Syn_kFltFreq, 110}, {v3::SynthB, v3::Param_Syn_kFltKbdTrk, 0}},
         {{v4::SynA_sound, v4::Edt_Syn_kFltFreq, 127}, {v4::SynA_sound, v4::Edt_Syn_kFltKbdTrk, 1},
          {v4::SynB_sound, v4::Edt_Syn_kFltFreq, 110}, {v4::SynB_sound, v4::Edt_Syn_kFltKbdTrk, 0}}},
        {"frequency 50 with tracking 3 rises by 24, 0 with tracking 2 becomes 24",
         {{v3::SynthA, v3::Param_Syn_kFltFreq, 50}, {v3::SynthA, v3::Param_Syn_kFltKbdTrk, 3},
          {v3::SynthB, v3::Param_Syn_kFltFreq, 0}, {v3::SynthB, v3::Param_Syn_kFltKbdTrk, 2}},
         {{v4::SynA_sound, v4::Edt_Syn_kFltFreq, 74}, {v4::SynB_sound, v4::Edt_Syn_kFltFreq, 24}}},
        {"positive filter modulation takes the modulation envelope",
         {{v3::SynthA, v3::Param_Syn_kFltMod, 30}, {v3::SynthA, v3::Param_Syn_kModEnvAtc, 5},
          {v3::SynthA, v3::Param_Syn_kModEnvDcy, 6}, {v3::SynthA, v3::Param_Syn_kModEnvRls, 7},
          {v3::SynthB, v3::Param_Syn_kFltMod, 60}, {v3::SynthB, v3::Param_Syn_kModEnvVel, 1}},
         {{v4::SynA_sound, v4::Edt_Syn_kFltEnvAmt, 63}, {v4::SynA_sound, v4::Edt_Syn_kFltEnvAtk, 5},
          {v4::SynA_sound, v4::Edt_Syn_kFltEnvDcy, 6}, {v4::SynA_sound, v4::Edt_Syn_kFltEnvRls, 7},
          {v4::SynA_sound, v4::Edt_Syn_kFltEnvVel, 0}, {v4::SynB_sound, v4::Edt_Syn_kFltEnvAmt, 127},
          {v4::SynB_sound, v4::Edt_Syn_kFltEnvVel, 1}}},
        {"filter modulation 0 or negative: the fixed envelope",
         {{v3::SynthA, v3::Param_Syn_kFltMod, -30}, {v3::SynthA, v3::Param_Syn_kModEnvAtc, 5},
          {v3::SynthB, v3::Param_Syn_kFltMod, 0}, {v3::SynthB, v3::Param_Syn_kModEnvDcy, 6}},
         {{v4::SynA_sound, v4::Edt_Syn_kFltEnvAmt, 63}, {v4::SynA_sound, v4::Edt_Syn_kFltEnvAtk, 0},
          {v4::SynA_sound, v4::Edt_Syn_kFltEnvDcy, 127}, {v4::SynA_sound, v4::Edt_Syn_kFltEnvRls, 127},
          {v4::SynA_sound, v4::Edt_Syn_kFltEnvVel, 1}, {v4::SynB_sound, v4::Edt_Syn_kFltEnvAmt, 0},
          {v4::SynB_sound, v4::Edt_Syn_kFltEnvDcy, 127}, {v4::SynB_sound, v4::Edt_Syn_kFltEnvVel, 1}}},
        {"voice mode outside its table fails", {{v3::SynthB, v3::Param_Syn_kVoiceMode, 3, true}}, {}, {}, 2},
        {"vibrato mode outside its table fails", {{v3::SynthA, v3::Param_Syn_kVibratoMode, 6, true}}, {}, {}, 2},
        {"filter type outside its table fails", {{v3::SynthA, v3::Param_Syn_kFltType, 7, true}}, {}, {}, 2},
        {"synth keyboard zone outside its table fails", {{v3::SynthCommonB, v3::Param_Syn_kKbZone, 13, true}}, {}, {}, 2},
    };
    // The last four rows expect result 2 and list no target values. A value that indexes a table
    // has no nearest valid entry to fall back on, so it fails the conversion, unlike the filter
    // frequency, which is held at its upper end.
    for (const SCase& c : cases)
        expectCase(c, viaEntry());
}

// The sign of the base oscillator modulation picks the path. A positive value goes to the
// oscillator envelope and leaves the LFO free for the filter. A negative value with oscillator
// configuration 1 or 2 takes the LFO itself, so the filter LFO amount is lost. Zero, or a negative
// value with another configuration, leaves the LFO to the filter; the latter also draws a remark.
// The after-touch, pedal and wheel amounts follow the path chosen by the base value, whatever
// their own signs.
TEST(Vorta4Synth, OscillatorModulationOnEnvelopeOrLfo)
{
    // Configuration 1 gives envelope destination 1 but LFO destination 2, while configuration 2
    // gives envelope destination 0 but LFO destination 1; the filter LFO uses destination 3. The
    // linear LFO amount flips the sign and scales 60 to 127: -1 becomes 2, -30 becomes 63, -60
    // becomes 127, and a wheel amount of 30 becomes -63. The oscillator envelope copies what the
    // filter envelope receives, so the second row, which leaves the filter modulation unset,
    // expects the fixed attack 0 and decay 127.
    const SCase cases[] = {
        {"positive, configuration 1: envelope amount with the filter envelope, destination 1",
         {{v3::SynthA, v3::Param_Syn_kOscMod, 20}, {v3::SynthA, v3::Param_Syn_kOscMod_AT, -60},
          {v3::SynthA, v3::Param_Syn_kOscMod_Whl, 60}, {v3::SynthA, v3::Edt_Syn_kOscConf, 1},
          {v3::SynthA, v3::Param_Syn_kFltMod, 10}, {v3::SynthA, v3::Param_Syn_kModEnvAtc, 4},
          {v3::SynthA, v3::Param_Syn_kModEnvDcy, 8}, {v3::SynthA, v3::Param_Syn_kModEnvRls, 15},
          {v3::SynthA, v3::Param_Syn_kModEnvVel, 1}, {v3::SynthA, v3::Param_Syn_kFltLFOAmt, 50},
          {v3::SynthA, v3::Param_Syn_kLFOWave, 4}, {v3::SynthA, v3::Param_Syn_kLFOClkEnable, 1},
          {v3::SynthA, v3::Param_Syn_kLFORateClkDiv, 3}, {v3::SynthA, v3::Param_Syn_kLFORateClkDiv_Pdl, -9}},
         {{v4::SynA_sound, v4::Edt_Syn_kOscEnvAmt, 20}, {v4::SynA_sound, v4::Edt_Syn_kOscEnvAmt_AT, -60},
          {v4::SynA_sound, v4::Edt_Syn_kOscEnvAmt_Whl, 60}, {v4::SynA_sound, v4::Edt_Syn_kOscEnvAtk, 4},
          {v4::SynA_sound, v4::Edt_Syn_kOscEnvDcy, 8}, {v4::SynA_sound, v4::Edt_Syn_kOscEnvRls, 15},
          {v4::SynA_sound, v4::Edt_Syn_kOscEnvVel, 1}, {v4::SynA_sound, v4::Edt_Syn_kOscEnvDst, 1},
          {v4::SynA_sound, v4::Edt_Syn_kLFODst, 3}, {v4::SynA_sound, v4::Edt_Syn_kLFOAmt, 50},
          {v4::SynA_sound, v4::Edt_Syn_kLFOWave, 4}, {v4::SynA_sound, v4::Edt_Syn_kLFOClkEnable, 1},
          {v4::SynA_sound, v4::Edt_Syn_kLFORateClkDiv, 3}, {v4::SynA_sound, v4::Edt_Syn_kLFORateClkDiv_Pdl, -9}}},
        {"positive, configuration 2 and no filter LFO: destination 0 on both",
         {{v3::SynthB, v3::Param_Syn_kOscMod, 1}, {v3::SynthB, v3::Edt_Syn_kOscConf, 2}},
         {{v4::SynB_sound, v4::Edt_Syn_kOscEnvAmt, 1}, {v4::SynB_sound, v4::Edt_Syn_kOscEnvDst, 0},
          {v4::SynB_sound, v4::Edt_Syn_kOscEnvAtk, 0}, {v4::SynB_sound, v4::Edt_Syn_kOscEnvDcy, 127},
          {v4::SynB_sound, v4::Edt_Syn_kLFODst, 0}, {v4::SynB_sound, v4::Edt_Syn_kLFOAmt, 32}}},
        {"negative, configuration 2: linear LFO amount, destination 1, filter LFO left behind",
         {{v3::SynthA, v3::Param_Syn_kOscMod, -1}, {v3::SynthA, v3::Param_Syn_kOscMod_AT, -30},
          {v3::SynthA, v3::Param_Syn_kOscMod_Pdl, -60}, {v3::SynthA, v3::Param_Syn_kOscMod_Whl, 30},
          {v3::SynthA, v3::Edt_Syn_kOscConf, 2}, {v3::SynthA, v3::Param_Syn_kFltLFOAmt, 40}},
         {{v4::SynA_sound, v4::Edt_Syn_kLFODst, 1}, {v4::SynA_sound, v4::Edt_Syn_kLFOAmt, 2},
          {v4::SynA_sound, v4::Edt_Syn_kLFOAmt_AT, 63}, {v4::SynA_sound, v4::Edt_Syn_kLFOAmt_Pdl, 127},
          {v4::SynA_sound, v4::Edt_Syn_kLFOAmt_Whl, -63}, {v4::SynA_sound, v4::Edt_Syn_kOscEnvAmt, 0}}},
        {"negative, configuration 1: curved LFO amount, destination 2",
         {{v3::SynthB, v3::Param_Syn_kOscMod, -38}, {v3::SynthB, v3::Edt_Syn_kOscConf, 1}},
         {{v4::SynB_sound, v4::Edt_Syn_kLFODst, 2}, {v4::SynB_sound, v4::Edt_Syn_kLFOAmt, 30}}},
        {"negative, another configuration: remark, the filter LFO on destination 3",
         {{v3::SynthA, v3::Param_Syn_kOscMod, -30}, {v3::SynthA, v3::Edt_Syn_kOscConf, 0},
          {v3::SynthA, v3::Param_Syn_kFltLFOAmt, 40}, {v3::SynthB, v3::Param_Syn_kOscMod, -5},
          {v3::SynthB, v3::Edt_Syn_kOscConf, 14}},
         {{v4::SynA_sound, v4::Edt_Syn_kLFODst, 3}, {v4::SynA_sound, v4::Edt_Syn_kLFOAmt, 40},
          {v4::SynB_sound, v4::Edt_Syn_kLFODst, 0}, {v4::SynB_sound, v4::Edt_Syn_kLFOAmt, 32}},
         {"Synth A: Second oscillator will not be applied", "Synth B: Second oscillator will not be applied"},
         1},
        {"zero carries the filter LFO too; its modulation amounts are left behind",
         {{v3::SynthA, v3::Param_Syn_kFltLFOAmt, 77}, {v3::SynthA, v3::Param_Syn_kOscMod_Pdl, 5},
          {v3::SynthA, v3::Edt_Syn_kOscConf, 1}},
         {{v4::SynA_sound, v4::Edt_Syn_kLFODst, 3}, {v4::SynA_sound, v4::Edt_Syn_kLFOAmt, 77},
          {v4::SynA_sound, v4::Edt_Syn_kOscEnvAmt, 0}, {v4::SynA_sound, v4::Edt_Syn_kOscEnvDst, 0},
          {v4::SynA_sound, v4::Edt_Syn_kLFOAmt_Pdl, 0}}},
    };
    for (const SCase& c : cases)
        expectCase(c, viaEntry());
}

// The curve applies to negative modulation with configuration 1. It is far flatter than the linear
// scale of configuration 2: -60 gives 62 here and 127 there. It is also uneven, with -41 giving 31
// and -42 already 36, and it is not symmetric, since +60 gives -46. That is why both sides of such
// steps are listed.
TEST(Vorta4Synth, CurvedLfoAmountAtItsTellingValues)
{
    // Source depth -> LFO amount, four per conversion (the first negative).
    const std::pair<int, int> rows[][4] = {
        {{-1, 1}, {-10, 8}, {-33, 25}, {-34, 27}},
        {{-38, 30}, {-41, 31}, {-42, 36}, {-50, 48}},
        {{-56, 57}, {-57, 59}, {-60, 62}, {60, -46}},
    };
    // Sources and targets are matched by index, so both arrays must keep the order base,
    // after-touch, pedal, wheel. The base comes first because its sign sends all four to the LFO,
    // which is why the first number of each row has to be negative.
    const v3::EParam sources[] = {v3::Param_Syn_kOscMod, v3::Param_Syn_kOscMod_AT, v3::Param_Syn_kOscMod_Pdl,
                                  v3::Param_Syn_kOscMod_Whl};
    const v4::EParam targets[] = {v4::Edt_Syn_kLFOAmt, v4::Edt_Syn_kLFOAmt_AT, v4::Edt_Syn_kLFOAmt_Pdl,
                                  v4::Edt_Syn_kLFOAmt_Whl};
    for (const auto& row : rows)
    {
        // Configuration 1 selects the curve and LFO destination 2. With configuration 2 the same
        // depths would take the linear scale.
        std::vector<SSource> source = {{v3::SynthA, v3::Edt_Syn_kOscConf, 1}};
        std::vector<STarget> expected = {{v4::SynA_sound, v4::Edt_Syn_kLFODst, 2}};
        // For the first row this sets the base to -1, after-touch to -10, pedal to -33 and wheel
        // to -34, and expects LFO amounts of 1, 8, 25 and 27 in the same places.
        for (int i = 0; i < 4; ++i)
        {
            source.push_back({v3::SynthA, sources[i], row[i].first});
            expected.push_back({v4::SynA_sound, targets[i], row[i].second});
        }
        expectCase({"curve", source, expected}, viaEntry());
    }
}

// Vorta 4 holds the keyboard in two places, a common switch and one per layer. Hold on either
// layer must set the common switch as well, while the other layer's own switch stays 0.
TEST(Vorta4Synth, KeyboardHoldAndLosses)
{
    // The last two rows name no target and no remark: settings without a counterpart are dropped
    // silently, and the conversion must not count them as a loss worth reporting.
    const SCase cases[] = {
        {"no hold", {}, {{v4::SynCom, v4::Edt_SynCom_kKbdHoldEnableCommon, 0}, {v4::SynA, v4::Edt_Syn_kKbdHoldEnableLayer, 0}, {v4::SynB, v4::Edt_Syn_kKbdHoldEnableLayer, 0}}},
        {"hold on A", {{v3::SynthA, v3::Param_Syn_kKbdHold, 1}},
         {{v4::SynCom, v4::Edt_SynCom_kKbdHoldEnableCommon, 1}, {v4::SynA, v4::Edt_Syn_kKbdHoldEnableLayer, 1}, {v4::SynB, v4::Edt_Syn_kKbdHoldEnableLayer, 0}}},
        {"hold on B", {{v3::SynthB, v3::Param_Syn_kKbdHold, 1}},
         {{v4::SynCom, v4::Edt_SynCom_kKbdHoldEnableCommon, 1}, {v4::SynA, v4::Edt_Syn_kKbdHoldEnableLayer, 0}, {v4::SynB, v4::Edt_Syn_kKbdHoldEnableLayer, 1}}},
        {"detune, fast attack and filter LFO amounts have no place and no remark",
         {{v3::SynthA, v3::Edt_Syn_kDualOscDetune, 30},
          {v3::SynthA, v3::Edt_Syn_kSmpFastAtk, 1},
          {v3::SynthB, v3::Param_Syn_kFltLFOAmt_AT, -4},
          {v3::SynthB, v3::Param_Syn_kFltLFOAmt_Pdl, 5},
          {v3::SynthB, v3::Param_Syn_kFltLFOAmt_Whl, 6}},
         {}},
        {"name words, preset name hash and preset position go without a remark",
         {{v3::SynthCommonA, v3::Param_Syn_kName1_Private, 0x41424344},
          {v3::SynthCommonA, v3::Param_Syn_kName8_Private, -5},
          {v3::SynthCommonB, v3::Param_Syn_kPresetNameHash_Private, 77},
          {v3::SynthCommonB, v3::Param_Syn_kPresetPos, 799}},
         {}},
    };
    for (const SCase& c : cases)
        expectCase(c, viaEntry());
}

// The source bank decides how the wave number is read. Bank 0 goes through the classic wave table,
// bank 2 becomes the classic saw with a remark, and banks 5 to 7 are unknown. An unknown bank is
// not a failure: the result is 1, the oscillator control is still copied, and bank, category and
// wave stay at their defaults.
TEST(Vorta4Oscillator, BanksAndWaves)
{
    const auto osc = [](v4::EBuffer sound, int bank, int category, int wave) {
        return std::vector<STarget>{{sound, v4::Edt_Syn_kOscBank, bank}, {sound, v4::Edt_Syn_kOscCat, category}, {sound, v4::Edt_Syn_kOscWave, wave}};
    };
    // The damaged flag goes on the bank entry alone. The wave is always an ordinary value, even
    // when the bank is one the converter does not know.
    const auto source = [](v3::EBuffer synth, int bank, int wave, bool damaged = false) {
        return std::vector<SSource>{{synth, v3::Edt_Syn_kOscBank, bank, damaged}, {synth, v3::Edt_Syn_kOscWave, wave}};
    };
    // The mode is kept in the layer buffer, not in the sound buffer that holds bank, category and
    // wave. Oscillator layers expect 1 here, and an unknown bank still counts as an oscillator;
    // the sample test expects 0.
    const auto mode = [](int a, int b) {
        return std::vector<STarget>{{v4::SynA, v4::Edt_Syn_kMode, a}, {v4::SynB, v4::Edt_Syn_kMode, b}};
    };
    // The expected wave is read from the target's defaults, so the unknown bank row stays right if
    // that default changes. Layer B is compared with the same number.
    const int dfltWave = targetDefault(v4::SynA_sound, v4::Edt_Syn_kOscWave);
    std::vector<SCase> cases = {
        {"unknown banks 5 and 7: remark, the control copied, the rest at its defaults",
         join<SSource>({source(v3::SynthA, 5, 3, true), source(v3::SynthB, 7, 3, true),
                        {{v3::SynthA, v3::Edt_Syn_kOscCtrl, 90}, {v3::SynthA, v3::Edt_Syn_kOscCtrl_Whl, -90}}}),
         join<STarget>({osc(v4::SynA_sound, 0, 0, dfltWave), osc(v4::SynB_sound, 0, 0, dfltWave), mode(1, 1),
                        {{v4::SynA_sound, v4::Edt_Syn_kOscCtrl, 90}, {v4::SynA_sound, v4::Edt_Syn_kOscCtrl_Whl, -90}}}),
         {"Synth A: Unknown Synth configuration", "Synth B: Unknown Synth configuration"},
         1},
        {"unknown bank 6", source(v3::SynthA, 6, 0, true), {}, {"Synth A: Unknown Synth configuration"}, 1},
        {"formant whatever its wave, control kept",
         join<SSource>({source(v3::SynthA, 2, 17), {{v3::SynthA, v3::Edt_Syn_kOscCtrl, 44}}}),
         join<STarget>({osc(v4::SynA_sound, 0, 0, 2), mode(1, 1), {{v4::SynA_sound, v4::Edt_Syn_kOscCtrl, 44}}}),
         {"Synth A: Mapping Formant to Classic Saw"},
         1},
    };
    // Analog classic waves 0 to 9 -> category and wave; above 7 the saw, without a remark.
    const std::pair<int, int> classic[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {4, 5}, {6, 2}, {0, 2}, {0, 2}};
    // Each pass tests two waves in one conversion, w on layer A and w + 1 on layer B. For w = 6, A
    // expects category 4 wave 5 and B category 6 wave 2. The step of 2 keeps w + 1 within the ten
    // entries.
    for (int w = 0; w < 10; w += 2)
        cases.push_back({"analog classic", join<SSource>({source(v3::SynthA, 0, w), source(v3::SynthB, 0, w + 1)}),
                         join<STarget>({osc(v4::SynA_sound, 0, classic[w].first, classic[w].second),
                                        osc(v4::SynB_sound, 0, classic[w + 1].first, classic[w + 1].second), mode(1, 1)}),
                         Strings{}, 0});
    for (const SCase& c : cases)
        expectCase(c, viaEntry());
}

// Wavetable numbers are regrouped into categories, and the runs are not continuous. Waves 16 to 24
// become category 2 waves 0 to 8, but 25 and 26 then swap to 10 and 9, and 34, 35 and 39 return to
// category 2 after category 4 has begun. Numbers from 46 up fall back to category 0 wave 2 with a
// remark. Waves 7 and 8 share target 7 without one.
TEST(Vorta4Oscillator, WaveTables)
{
    // A null message means a wave that converts without a remark and with result 0. Any other
    // message is expected behind the layer's prefix, with result 1.
    struct SRow
    {
        int wave, category, target;
        const char* message;
    };
    // The ends of every run, the single rows and the substitutions.
    const SRow rows[] = {
        {0, 3, 0, nullptr},  {1, 3, 1, nullptr},  {2, 3, 0, "Mapping wavetable 4th harmonic to 2nd harmonic"},
        {3, 3, 0, "Mapping wavetable 5th harmonic to 2nd harmonic"},
        {4, 3, 0, "Mapping wavetable 6th harmonic to 2nd harmonic"},
        {5, 3, 0, "Mapping wavetable 7th harmonic to 2nd harmonic"},
        {6, 3, 0, "Mapping wavetable 8th harmonic to 2nd harmonic"},
        {7, 3, 7, nullptr},  {8, 3, 7, nullptr},  {9, 3, 9, nullptr},   {10, 1, 0, nullptr}, {15, 1, 5, nullptr},
        {16, 2, 0, nullptr}, {24, 2, 8, nullptr}, {25, 2, 10, nullptr}, {26, 2, 9, nullptr}, {27, 4, 0, nullptr},
        {33, 4, 6, nullptr}, {34, 2, 11, nullptr}, {35, 2, 12, nullptr}, {36, 4, 7, nullptr}, {38, 4, 9, nullptr},
        {39, 2, 13, nullptr}, {40, 0, 0, nullptr}, {45, 0, 5, nullptr}, {46, 0, 2, "Unknown Wavetable"},
        {399, 0, 2, "Unknown Wavetable"},
    };
    // Every row is a conversion of its own, so each remark can be tied to one wave. All rows
    // expect bank 3, even an unknown number such as 399.
    for (const SRow& row : rows)
        expectCase({"wavetable",
                    {{v3::SynthB, v3::Edt_Syn_kOscBank, 1}, {v3::SynthB, v3::Edt_Syn_kOscWave, row.wave}},
                    {{v4::SynB_sound, v4::Edt_Syn_kOscBank, 3},
                     {v4::SynB_sound, v4::Edt_Syn_kOscCat, row.category},
                     {v4::SynB_sound, v4::Edt_Syn_kOscWave, row.target},
                     {v4::SynB, v4::Edt_Syn_kMode, 1}},
                    row.message ? Strings{std::string("Synth B: ") + row.message} : Strings{},
                    row.message ? 1 : 0},
                   viaEntry());
}

TEST(Vorta4Oscillator, SuperWaves)
{
    // The control belongs to the expected values because two source waves can share one target
    // wave and differ only in it. Waves 0 and 1 both become wave 0, with control 36 and 78.
    struct SRow
    {
        int wave, target, control;
        const char* message;
    };
    const SRow rows[] = {
        {0, 0, 36, nullptr}, {1, 0, 78, nullptr}, {2, 1, 36, nullptr}, {3, 1, 78, nullptr}, {4, 3, 36, nullptr},
        {5, 3, 78, nullptr}, {6, 0, 78, "Mapping Superwave Strings to Saw"},   {7, 2, 36, nullptr},
        {8, 5, 0, "Unknown Supersaw"},
    };
    // The source control is 36: a superwave written with another control overwrites it without a remark.
    for (const SRow& row : rows)
    {
        Strings remarks;
        if (row.message)
            remarks.push_back(std::string("Synth A: ") + row.message);
        // The after-touch amount of 12 must come through in every row, even where the control
        // itself is replaced, such as wave 1 with 78. An unknown wave still expects category 6,
        // with wave 5 and control 0.
        expectCase({"superwave",
                    {{v3::SynthA, v3::Edt_Syn_kOscBank, 3},
                     {v3::SynthA, v3::Edt_Syn_kOscWave, row.wave},
                     {v3::SynthA, v3::Edt_Syn_kOscCtrl, 36},
                     {v3::SynthA, v3::Edt_Syn_kOscCtrl_AT, 12}},
                    {{v4::SynA_sound, v4::Edt_Syn_kOscBank, 0},
                     {v4::SynA_sound, v4::Edt_Syn_kOscCat, 6},
                     {v4::SynA_sound, v4::Edt_Syn_kOscWave, row.target},
                     {v4::SynA_sound, v4::Edt_Syn_kOscCtrl, row.control},
                     {v4::SynA_sound, v4::Edt_Syn_kOscCtrl_AT, 12},
                     {v4::SynA, v4::Edt_Syn_kMode, 1}},
                    remarks,
                    remarks.empty() ? 0 : 1},
                   viaEntry());
    }
}

// A sample is carried by its name hash. Without mapping the hash is copied as it is; with mapping
// it is replaced by the newest version that the lookup reports. A hash the lookup does not know is
// kept and draws a remark, so the reference is never cleared.
TEST(Vorta4Oscillator, SamplesMappedOnlyWhenAsked)
{
    constexpr uint32_t kKnown = 0x10203040, kNewest = 0x90A0B0C0, kUnknown = 0x0BADF00D;
    struct SRow
    {
        const char* name;
        bool mapSamples;
        uint32_t hash, expected;
        Strings remarks;
        bool lookedUp;
    };
    // The expected hash alone cannot show that the lookup was left alone, since an unknown sample
    // keeps its hash with or without mapping. The last field therefore states whether a call is
    // expected.
    const SRow rows[] = {
        {"not mapped: copied unchanged, never looked up", false, kKnown, kKnown, {}, false},
        {"not mapped, unknown: no remark", false, kUnknown, kUnknown, {}, false},
        {"mapped: the newest version", true, kKnown, kNewest, {}, true},
        {"mapped, unknown: remark, hash kept", true, kUnknown, kUnknown, {"Synth B: Unable to identify sample"}, true},
    };
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The lookup is built anew for each row, so its list of calls holds only those of this
        // conversion. It has to outlive the conversion, because the calls are read afterwards.
        CFakeSoundLookup lookup({{0, 2, 0, "Default Sound"}, {kKnown, 0, kNewest, "Pad Vox v2"}});
        // Bank 4 marks layer B as a sample. Wave 6 is set as well so that a wave wrongly carried
        // over would differ from the default checked below.
        const SConverted converted =
            convertFile(program({{v3::SynthB, v3::Edt_Syn_kOscBank, 4},
                                 {v3::SynthB, v3::Edt_Syn_kOscWave, 6},
                                 {v3::SynthB, v3::Param_Syn_kSmpNameHash_Private, int(row.hash)}}),
                        {row.mapSamples}, &lookup);
        EXPECT_EQ(converted.result, row.remarks.empty() ? 0 : 1);
        EXPECT_EQ(converted.remarks(), row.remarks);
        // The hash went in as an int, so it is compared as unsigned again. The newest hash,
        // 0x90A0B0C0, is larger than a signed 32-bit int can hold.
        EXPECT_EQ(uint32_t(converted.value(v4::SynB, v4::Edt_Syn_kSmpNameHash_Private)), row.expected);
        // Only the layer with the sample changes to mode 0; layer A was not set and remains an
        // oscillator.
        EXPECT_EQ(converted.value(v4::SynB, v4::Edt_Syn_kMode), 0);
        EXPECT_EQ(converted.value(v4::SynA, v4::Edt_Syn_kMode), 1);
        // Bank, category and wave are not written for a sample.
        EXPECT_EQ(converted.value(v4::SynB_sound, v4::Edt_Syn_kOscWave),
                  targetDefault(v4::SynB_sound, v4::Edt_Syn_kOscWave));
        // Only a call with this row's hash and instrument 46 counts. Calls about other hashes must
        // not make an unmapped sample look as if it had been looked up.
        bool lookedUp = false;
        for (const CFakeSoundLookup::SCall& call : lookup.calls)
            lookedUp = lookedUp || (call.hash == row.hash && call.instrumentId == 46);
        EXPECT_EQ(lookedUp, row.lookedUp);
    }
}
