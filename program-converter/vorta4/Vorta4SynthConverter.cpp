/*
 * Converts the two synth layers of a Vorta 3 program, spreading each over a layer buffer (zone,
 * arpeggiator, voice) and a sound buffer (oscillator, filter, envelopes, LFO). copy() works in
 * passes, and each pass handles layer A before layer B. The calls share a selected source,
 * destination and report name, so each step selects its buffers before it uses the short get and
 * set forms. The oscillator pass reads back filter values that the layer pass has written, so that
 * order must stay. Table maps either throw on an unlisted value or fall back to a saw wave,
 * depending on the setting.
 */
#include "program-converter/vorta4/Vorta4Converters.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace vorta4
{
namespace Vorta4SynthDetail
{
using SPair = std::pair<EParam, vorta3::EParam>;

// Runs copied with a count rely on their names following one another.
static_assert(Edt_SynCom_kLayerLevelSynA_Whl == Edt_SynCom_kLayerLevelSynA + 3);
static_assert(Edt_SynCom_kLayerLevelSynB_Whl == Edt_SynCom_kLayerLevelSynB + 3);
static_assert(vorta3::Param_Syn_kLevel_Whl == vorta3::Param_Syn_kLevel + 3);
static_assert(Edt_Syn_kArpRateClkDiv_Whl == Edt_Syn_kArpRateClkDiv + 3);
static_assert(vorta3::Param_Syn_kArpRateClkDiv_Whl == vorta3::Param_Syn_kArpRateClkDiv + 3);
static_assert(Edt_Syn_kFltRes_Whl == Edt_Syn_kFltRes + 3);
static_assert(vorta3::Param_Syn_kFltRes_Whl == vorta3::Param_Syn_kFltRes + 3);
// The cutoff run starts at the aftertouch name: copyLayer converts the base frequency on its own
// and copies the three values from here on unchanged.
static_assert(Edt_Syn_kFltFreq_Whl == Edt_Syn_kFltFreq_AT + 2);
static_assert(vorta3::Param_Syn_kFltFreq_Whl == vorta3::Param_Syn_kFltFreq_AT + 2);
// The flat filter envelope is also written by counting up from the attack, with velocity as the
// fourth value.
static_assert(Edt_Syn_kFltEnvVel == Edt_Syn_kFltEnvAtk + 3);
static_assert(vorta3::Param_Syn_kModEnvVel == vorta3::Param_Syn_kModEnvAtc + 3);
static_assert(Edt_Syn_kAmpEnvVel == Edt_Syn_kAmpEnvAtk + 3);
static_assert(vorta3::Param_Syn_kAmpEnvVel == vorta3::Param_Syn_kAmpEnvAtc + 3);
static_assert(Edt_Syn_kLFORateClkDiv_Whl == Edt_Syn_kLFORateClkDiv + 3);
static_assert(vorta3::Param_Syn_kLFORateClkDiv_Whl == vorta3::Param_Syn_kLFORateClkDiv + 3);
static_assert(Edt_Syn_kOscEnvAmt_Whl == Edt_Syn_kOscEnvAmt + 3 && Edt_Syn_kLFOAmt_Whl == Edt_Syn_kLFOAmt + 3);
static_assert(vorta3::Param_Syn_kOscMod_Whl == vorta3::Param_Syn_kOscMod + 3);
static_assert(Edt_Syn_kOscCtrl_Whl == Edt_Syn_kOscCtrl + 3);
static_assert(vorta3::Edt_Syn_kOscCtrl_Whl == vorta3::Edt_Syn_kOscCtrl + 3);

// The four playing settings of a layer, from the synth or the extern section.
struct SPlaying
{
    // One destination with its two possible sources; copySynthOrExternal picks the same column for
    // all rows of a layer.
    EParam dest;
    vorta3::EParam fromSynth, fromExtern;
};
constexpr SPlaying kPlaying[] = {
    {Edt_Syn_kOctaveShift, vorta3::Param_Syn_kOctaveShift, vorta3::Param_Ext_kOctaveShift},
    {Edt_Syn_kPStickEnable, vorta3::Param_Syn_kPitchStickEnable, vorta3::Param_Ext_kPitchStickEnable},
    {Edt_Syn_kSustainEnable, vorta3::Param_Syn_kSustainEnable, vorta3::Param_Ext_kSustainEnable},
};

// Within the destination's sound buffer, the oscillator envelope takes the
// filter envelope (their names do not sort alike).
constexpr std::pair<EParam, EParam> kOscEnvelope[] = {
    {Edt_Syn_kOscEnvAtk, Edt_Syn_kFltEnvAtk},
    {Edt_Syn_kOscEnvDcy, Edt_Syn_kFltEnvDcy},
    {Edt_Syn_kOscEnvRls, Edt_Syn_kFltEnvRls},
    {Edt_Syn_kOscEnvVel, Edt_Syn_kFltEnvVel},
};
// The filter envelope that a program without positive filter modulation gets.
constexpr int kFlatFilterEnvelope[] = {0, 127, 127, 1};

// Looks a value up and throws an int when the table has no entry for it. Nothing in this converter
// catches that, so a bad value is not quietly turned into a valid one.
template <size_t N>
int fromTable(const int (&table)[N], int value)
{
    // The negative test comes first, so the index is known to be in range at the return.
    if (value < 0 || value >= int(N))
        throw 1;
    return table[value];
}

// These two tables change nothing; they are there for the range check in fromTable, so arpeggiator
// direction 4 or filter type 6 is rejected.
constexpr int kSame4[] = {0, 1, 2, 3};
constexpr int kSame6[] = {0, 1, 2, 3, 4, 5};
// Voice modes 1 and 2 change places.
constexpr int kVoiceModes[] = {0, 2, 1};
// Source modes 1, 2 and 3 share target 2, and the later ones move down by one: 4 becomes 3 and 5
// becomes 4.
constexpr int kVibModes[] = {0, 2, 2, 2, 3, 4};

int mapArpDir(int v) { return fromTable(kSame4, v); }
int mapVoiceMode(int v) { return fromTable(kVoiceModes, v); }
int mapVibMode(int v) { return fromTable(kVibModes, v); }
int mapFltType(int v) { return fromTable(kSame6, v); }
// Integer division drops the fraction: 127 becomes 381 / 4 = 95.
int mapFltRes(int v) { return 3 * v / 4; }
// The sign is dropped, so -60 and 60 both give 127 and 30 gives 63. copyLayer still treats the two
// signs differently when it chooses the envelope.
int mapFltEnvAmt(int v) { return std::abs(v) * 127 / 60; }
int mapOscEnvAmt(int v) { return v * 60 / 60; }
// Turns a negative depth into a positive amount: -60 gives 127 and -30 gives 63.
int mapOscModLfoAmtLinear(int v) { return -127 * v / 60; }

// Nearest integer to n / d (d > 0), halves away from zero.
int roundedQuotient(int n, int d) { return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d)); }

// A curve through the Vorta 3's modulation depths, in exact integer steps.
int mapOscModLfoAmtCurve(int v)
{
    // The first piece runs through zero: -33 gives 891 / 35, rounded to 25. Positive values also
    // land here and come out negative.
    if (v >= -33)
        return roundedQuotient(-27 * v, 35);
    int x;
    // The remaining pieces continue upwards: -34 gives 216 / 8 = 27, -41 gives 31, -42 gives 36,
    // -56 gives 57 and -57 gives 59.
    if (v >= -41)
        x = roundedQuotient(-5 * v + 46, 8);  // v × −0.625 + 5.75
    else if (v >= -56)
        x = roundedQuotient(-144 * v - 2400, 100);  // v × −1.44 − 24
    else
        x = 2 - v;
    // Only the last piece can pass the limit: -127 would give 129 and is held at 127.
    return std::min(x, 127);
}

struct SOscillator
{
    // The target's category and the wave inside it, with a remark for the report; a null message
    // means the mapping is silent.
    int category, wave;
    const char* message;
};

// Analog classic waves 0 to 7; above 7 the saw.
constexpr SOscillator kClassicWaves[] = {{0, 0, nullptr}, {0, 1, nullptr}, {0, 2, nullptr}, {0, 3, nullptr},
                                         {0, 4, nullptr}, {0, 5, nullptr}, {4, 5, nullptr}, {6, 2, nullptr}};
constexpr SOscillator kClassicOther = {0, 2, nullptr};

// Wavetables by runs of source waves: the run's first wave gives wave, the
// others count on from it.
struct SWaveRun
{
    int first, last;
    SOscillator target;
};
// The runs cover 0 to 45 without gaps or overlaps. Runs of one wave are used where the target does
// not follow its neighbours or needs its own remark.
constexpr SWaveRun kWaveTables[] = {
    {0, 1, {3, 0, nullptr}},
    {2, 2, {3, 0, "Mapping wavetable 4th harmonic to 2nd harmonic"}},
    {3, 3, {3, 0, "Mapping wavetable 5th harmonic to 2nd harmonic"}},
    {4, 4, {3, 0, "Mapping wavetable 6th harmonic to 2nd harmonic"}},
    {5, 5, {3, 0, "Mapping wavetable 7th harmonic to 2nd harmonic"}},
    {6, 6, {3, 0, "Mapping wavetable 8th harmonic to 2nd harmonic"}},
    {7, 7, {3, 7, nullptr}},
    {8, 8, {3, 7, nullptr}},
    {9, 9, {3, 9, nullptr}},
    {10, 15, {1, 0, nullptr}},
    {16, 24, {2, 0, nullptr}},
    {25, 25, {2, 10, nullptr}},
    {26, 26, {2, 9, nullptr}},
    {27, 33, {4, 0, nullptr}},
    {34, 34, {2, 11, nullptr}},
    {35, 35, {2, 12, nullptr}},
    {36, 38, {4, 7, nullptr}},
    {39, 39, {2, 13, nullptr}},
    {40, 45, {0, 0, nullptr}},
};
constexpr SOscillator kWaveTableOther = {0, 2, "Unknown Wavetable"};

SOscillator waveTable(int w)
{
    // Wave 12 falls in the run 10 to 15 and becomes category 1, wave 0 + 12 - 10 = 2; wave 37
    // becomes category 4, wave 8. A number outside all runs gets the saw with a remark.
    for (const SWaveRun& run : kWaveTables)
        if (w >= run.first && w <= run.last)
            return {run.target.category, run.target.wave + w - run.first, run.target.message};
    return kWaveTableOther;
}

// Superwaves 0 to 7 as a wave of category 6 with its control; above 7 unknown.
struct SSuperWave
{
    // Two source waves often share a target wave and differ only in the control value, for example
    // 0 and 1 with 36 and 78.
    int wave, control;
    const char* message;
};
constexpr SSuperWave kSuperWaves[] = {{0, 36, nullptr}, {0, 78, nullptr}, {1, 36, nullptr},
                                      {1, 78, nullptr}, {3, 36, nullptr}, {3, 78, nullptr},
                                      {0, 78, "Mapping Superwave Strings to Saw"}, {2, 36, nullptr}};
constexpr SSuperWave kSuperWaveOther = {5, 0, "Unknown Supersaw"};
constexpr int kSuperWaveCategory = 6;

// The values are compared with the number stored in the source program, so the order of the names
// matters.
enum EOscBank
{
    AnalogClassic,
    WaveTable,
    Formant,
    SuperWave,
    Sample,
};
}  // namespace Vorta4SynthDetail

using namespace Vorta4SynthDetail;

void CVorta4SynthConverter::copy()
{
    // Later passes depend on earlier ones: copyOscConfig takes envelope values that copyLayer has
    // put into the sound buffer. mapAnalogWave comes last and chooses between oscillator and
    // sample mode.
    copyLevels(SynCom, Edt_SynCom_kLayerLevelSynA, Edt_SynCom_kLayerLevelSynB, vorta3::SynthCommonA,
               vorta3::SynthCommonB, vorta3::Param_Syn_kLevel, "Synth");
    copySynthOrExternal(SynA, vorta3::SynthCommonA, vorta3::ExternA, "Synth A");
    copySynthOrExternal(SynB, vorta3::SynthCommonB, vorta3::ExternB, "Synth B");
    copyLayer(SynA, SynA_sound, vorta3::SynthA, "Synth A");
    copyLayer(SynB, SynB_sound, vorta3::SynthB, "Synth B");
    copyOscConfig(SynA_sound, vorta3::SynthA, "Synth A");
    copyOscConfig(SynB_sound, vorta3::SynthB, "Synth B");
    copyKeyboardHold();
    mapAnalogWave(SynA, SynA_sound, vorta3::SynthCommonA, vorta3::SynthA, "Synth A");
    mapAnalogWave(SynB, SynB_sound, vorta3::SynthCommonB, vorta3::SynthB, "Synth B");
}

// Fills a layer's zone and playing settings from one of two source sections. The synth section is
// used if it is active or if neither is; the extern section is used only when it is active alone.
void CVorta4SynthConverter::copySynthOrExternal(EBuffer layer, vorta3::EBuffer synthCommon, vorta3::EBuffer extern_,
                                                std::string layerName)
{
    const bool layerA = synthCommon == vorta3::SynthCommonA;
    setReportLayer(std::move(layerName));
    setDestBuffer(layer);
    const bool synth = sectionActive(layerA ? 0 : 1, synthCommon, vorta3::Param_Syn_kEnable);
    const bool external = sectionActive(layerA ? 0 : 1, extern_, vorta3::Param_Ext_kEnable);
    // A Vorta 4 layer takes one of the two, so the synth wins and the loss is reported. The report
    // name has to be set before this point.
    if (synth && external)
        remark(std::string("Unable to activate both synth and extern sections on layer ") + (layerA ? "A" : "B"));
    const bool fromExtern = external && !synth;
    setSrcBuffer(fromExtern ? extern_ : synthCommon);
    // Zone and playing settings must come from the same section, so both follow fromExtern.
    convertParam(Edt_Syn_kKbZone, fromExtern ? vorta3::Param_Ext_kKbZone : vorta3::Param_Syn_kKbZone,
                 [this](int zone) { return MapKbdZone(zone); }, 1);
    for (const SPlaying& setting : kPlaying)
        copyParam(setting.dest, fromExtern ? setting.fromExtern : setting.fromSynth, 1);
}

// Writes two destination buffers from one source buffer: first the layer's arpeggiator and voice
// settings, then, after the switch to sound, its filter and amplifier settings.
void CVorta4SynthConverter::copyLayer(EBuffer layer, EBuffer sound, vorta3::EBuffer synth, std::string layerName)
{
    selectLayer(layer, synth, std::move(layerName));
    copyParam(Edt_Syn_kArpRun, vorta3::Param_Syn_kArpRun, 1);
    copyParam(Edt_Syn_kArpKbdSync, vorta3::Param_Syn_kArpKbdSync, 1);
    convertParam(Edt_Syn_kArpDir, vorta3::Param_Syn_kArpPattern, mapArpDir, 1);
    set(Edt_Syn_kArpRange, get(vorta3::Param_Syn_kArpRange) * 32);
    copyParam(Edt_Syn_kArpClkEnable, vorta3::Param_Syn_kArpClkEnable, 1);
    copyParam(Edt_Syn_kArpRateClkDiv, vorta3::Param_Syn_kArpRateClkDiv, 4);
    convertParam(Edt_Syn_kVoiceMode, vorta3::Param_Syn_kVoiceMode, mapVoiceMode, 1);
    copyParam(Edt_Syn_kGlideRate, vorta3::Param_Syn_kGlideRate, 1);
    copyParam(Edt_Syn_kOscUnison, vorta3::Param_Syn_kUnison, 1);
    convertParam(Edt_Syn_kVibMode, vorta3::Param_Syn_kVibratoMode, mapVibMode, 1);

    // From here on the short forms write to the sound buffer, while the source stays the same.
    setDestBuffer(sound);
    convertParam(Edt_Syn_kFltType, vorta3::Param_Syn_kFltType, mapFltType, 1);
    convertParam(Edt_Syn_kFltRes, vorta3::Param_Syn_kFltRes, mapFltRes, 4);
    copyParam(Edt_Syn_kFltDrive, vorta3::Param_Syn_kFltDrive, 1);
    copyParam(Edt_Syn_kFltKbdTrk, vorta3::Param_Syn_kFltKbdTrk, 1);
    // With keyboard tracking on, the cutoff is raised by 24 and capped first so that it cannot
    // pass 127: 100 becomes 124, and both 103 and 110 become 127. Without tracking it stays as it
    // is.
    const int tracking = get(vorta3::Param_Syn_kFltKbdTrk);
    convertParam(Edt_Syn_kFltFreq, vorta3::Param_Syn_kFltFreq,
                 [tracking](int freq) { return tracking == 0 ? freq : std::min(freq, 103) + 24; }, 1);
    copyParam(Edt_Syn_kFltFreq_AT, vorta3::Param_Syn_kFltFreq_AT, 3);
    convertParam(Edt_Syn_kFltEnvAmt, vorta3::Param_Syn_kFltMod, mapFltEnvAmt, 1);
    // Only a positive depth keeps the source envelope. A zero or negative depth gets the flat one,
    // even though mapFltEnvAmt may have given it an amount above zero.
    if (get(vorta3::Param_Syn_kFltMod) > 0)
        copyParam(Edt_Syn_kFltEnvAtk, vorta3::Param_Syn_kModEnvAtc, 4);
    else
        for (int i = 0; i < int(std::size(kFlatFilterEnvelope)); ++i)
            set(EParam(Edt_Syn_kFltEnvAtk + i), kFlatFilterEnvelope[i]);
    set(Edt_Syn_kFltEnable, 1);
    copyParam(Edt_Syn_kAmpEnvAtk, vorta3::Param_Syn_kAmpEnvAtc, 4);
}

// Splits the single signed oscillator modulation of the source into an envelope amount (positive)
// or an LFO amount (negative). The target LFO has one destination, so the oscillator and the
// filter compete for it here.
void CVorta4SynthConverter::copyOscConfig(EBuffer sound, vorta3::EBuffer synth, std::string layerName)
{
    selectLayer(sound, synth, std::move(layerName));
    copyParam(Edt_Syn_kLFOWave, vorta3::Param_Syn_kLFOWave, 1);
    copyParam(Edt_Syn_kLFOClkEnable, vorta3::Param_Syn_kLFOClkEnable, 1);
    copyParam(Edt_Syn_kLFORateClkDiv, vorta3::Param_Syn_kLFORateClkDiv, 4);

    const int modulation = get(vorta3::Param_Syn_kOscMod);
    const int configuration = get(vorta3::Edt_Syn_kOscConf);
    if (modulation > 0)
    {
        convertParam(Edt_Syn_kOscEnvAmt, vorta3::Param_Syn_kOscMod, mapOscEnvAmt, 4);
        // The source is the destination's own filter envelope, so copyLayer must have run for this
        // sound. If the filter had no positive modulation, the oscillator envelope becomes 0, 127,
        // 127, 1.
        for (const auto& [dest, src] : kOscEnvelope)
            copyParamFromDest(sound, dest, sound, src, 1);
        // Positive modulation uses the envelope, which leaves the LFO free for the filter.
        copyFilterLfo();
        // Other configurations leave the envelope destination as it was.
        if (configuration == 1 || configuration == 2)
            set(Edt_Syn_kOscEnvDst, configuration == 1 ? 1 : 0);
    }
    else if (modulation < 0 && (configuration == 1 || configuration == 2))
    {
        set(Edt_Syn_kLFODst, configuration == 2 ? 1 : 2);
        // Configuration 2 scales in a straight line and configuration 1 uses the curve: a depth of
        // -30 gives 63 in the first case and 23 in the second. The filter's LFO amount is not
        // copied in this branch.
        convertParam(Edt_Syn_kLFOAmt, vorta3::Param_Syn_kOscMod,
                     configuration == 2 ? mapOscModLfoAmtLinear : mapOscModLfoAmtCurve, 4);
    }
    else
    {
        // Zero modulation also reaches this branch but loses nothing, so only a negative depth is
        // reported.
        if (modulation < 0)
            remark("Second oscillator will not be applied");
        copyFilterLfo();
    }
}

// Works on the buffers that copyOscConfig has selected. Without a filter amount, the LFO is sent
// to destination 0 and its amount is left alone.
void CVorta4SynthConverter::copyFilterLfo()
{
    if (get(vorta3::Param_Syn_kFltLFOAmt) != 0)
    {
        set(Edt_Syn_kLFODst, 3);
        copyParam(Edt_Syn_kLFOAmt, vorta3::Param_Syn_kFltLFOAmt, 1);
    }
    else
        set(Edt_Syn_kLFODst, 0);
}

void CVorta4SynthConverter::copyKeyboardHold()
{
    setReportLayer("Global");
    // The common switch is on if either layer holds, while the loop below keeps each layer's own
    // setting.
    const bool hold = get(vorta3::SynthA, vorta3::Param_Syn_kKbdHold) == 1 ||
                      get(vorta3::SynthB, vorta3::Param_Syn_kKbdHold) == 1;
    set(SynCom, Edt_SynCom_kKbdHoldEnableCommon, hold ? 1 : 0);
    for (const auto& [layer, synth] : {std::pair{SynA, vorta3::SynthA}, std::pair{SynB, vorta3::SynthB}})
    {
        setDestBuffer(layer);
        setSrcBuffer(synth);
        copyParam(Edt_Syn_kKbdHoldEnableLayer, vorta3::Param_Syn_kKbdHold, 1);
    }
}

// Picks the oscillator mapping by the source bank. The control values are copied before the
// choice, because a superwave replaces the first of them with a fixed value.
void CVorta4SynthConverter::mapAnalogWave(EBuffer layer, EBuffer sound, vorta3::EBuffer synthCommon,
                                          vorta3::EBuffer synth, std::string layerName)
{
    selectLayer(sound, synth, std::move(layerName));
    copyParam(Edt_Syn_kOscCtrl, vorta3::Edt_Syn_kOscCtrl, 4);
    switch (get(vorta3::Edt_Syn_kOscBank))
    {
    case AnalogClassic:
        return mapAnalogClassic(layer, sound, synth);
    case WaveTable:
        return mapWaveTable(layer, sound, synth);
    case Formant:
        return createFormant(layer, sound);
    case SuperWave:
        return mapSuperWave(layer, sound, synth);
    case Sample:
        return mapSample(layer, sound, synthCommon, synth);
    default:
        // An unlisted bank is only reported; the oscillator choice and the layer's mode are not
        // written.
        remark("Unknown Synth configuration");
    }
}

// The oscillator goes to the selected destination, which callers must have set to the sound
// buffer; the mode goes to the layer buffer, which is named explicitly.
void CVorta4SynthConverter::writeOscillator(EBuffer layer, int bank, int category, int wave, int control)
{
    set(Edt_Syn_kOscBank, bank);
    set(Edt_Syn_kOscCat, category);
    set(Edt_Syn_kOscWave, wave);
    // A negative control keeps the value that mapAnalogWave has copied.
    if (control >= 0)
        set(Edt_Syn_kOscCtrl, control);
    set(layer, Edt_Syn_kMode, 1);
}

void CVorta4SynthConverter::mapAnalogClassic(EBuffer layer, EBuffer sound, vorta3::EBuffer synth)
{
    setSrcBuffer(synth);
    setDestBuffer(sound);
    const int w = get(vorta3::Edt_Syn_kOscWave);
    const bool known = w >= 0 && w < int(std::size(kClassicWaves));
    // Wave 7 becomes category 6, wave 2, whereas 8 or a negative number becomes the saw without a
    // remark.
    const SOscillator& target = known ? kClassicWaves[w] : kClassicOther;
    writeOscillator(layer, 0, target.category, target.wave);
}

void CVorta4SynthConverter::mapWaveTable(EBuffer layer, EBuffer sound, vorta3::EBuffer synth)
{
    setSrcBuffer(synth);
    setDestBuffer(sound);
    const SOscillator target = waveTable(get(vorta3::Edt_Syn_kOscWave));
    if (target.message)
        remark(target.message);
    writeOscillator(layer, 3, target.category, target.wave);
}

void CVorta4SynthConverter::createFormant(EBuffer layer, EBuffer sound)
{
    setDestBuffer(sound);
    // No source wave is read, since every formant becomes the same saw: bank 0, category 0, wave
    // 2.
    writeOscillator(layer, 0, 0, 2);
    remark("Mapping Formant to Classic Saw");
}

void CVorta4SynthConverter::mapSuperWave(EBuffer layer, EBuffer sound, vorta3::EBuffer synth)
{
    setSrcBuffer(synth);
    setDestBuffer(sound);
    const int w = get(vorta3::Edt_Syn_kOscWave);
    // Wave 3 gives target wave 1 with control 78; a number outside the table gives wave 5 with
    // control 0 and a remark.
    const SSuperWave& target = w >= 0 && w < int(std::size(kSuperWaves)) ? kSuperWaves[w] : kSuperWaveOther;
    if (target.message)
        remark(target.message);
    writeOscillator(layer, 0, kSuperWaveCategory, target.wave, target.control);
}

void CVorta4SynthConverter::mapSample(EBuffer layer, EBuffer, vorta3::EBuffer, vorta3::EBuffer synth)
{
    // Samples belong to the layer buffer, not the sound buffer, and mode 0 marks the layer as the
    // counterpart of the 1 set by writeOscillator.
    setDestBuffer(layer);
    set(Edt_Syn_kMode, 0);
    setSrcBuffer(synth);
    // The configuration decides whether the sample hash is looked up or passed on as it is.
    if (m_config.mapSamples)
        identifySound(Edt_Syn_kSmpNameHash_Private, vorta3::Param_Syn_kSmpNameHash_Private, false);
    else
        copyParam(Edt_Syn_kSmpNameHash_Private, vorta3::Param_Syn_kSmpNameHash_Private, 1);
}
}  // namespace vorta4
