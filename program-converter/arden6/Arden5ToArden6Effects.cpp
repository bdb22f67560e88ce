/*
 * Spreads the single Arden 5 effects section over the four Arden 6 layer effect buffers and the
 * common buffer. The source buffer is selected once and stays in force, while the destination
 * moves from layer to layer. For the piano and then the synth, copyLayer first reads all selectors
 * and records the units that concern that section, and then runs the copy step of each recorded
 * unit against the chosen layer. Reverb has no selector and is handled last, on its own.
 */
#include "program-converter/arden6/Arden5ToArden6.h"

#include "program-converter/report/ProgramReport.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace arden5ToArden6
{
namespace a5 = arden5;
namespace a6 = arden6;

namespace Arden5ToArden6EffectsDetail
{
// Where one unit goes within the section being converted; selection is already relative to that
// section's first selector.
struct SSrc
{
    int selection;  // 0 layer A, 1 layer B, 2 both
    bool enabled;
};

// Any nonzero source value becomes 3.
int pingPong(int value) { return value == 0 ? 0 : 3; }

// Turns a step into an amount, for example 2 into 64; a step outside 0 to 3 gives 0.
int feedback(int value)
{
    static constexpr int kAmounts[] = {0, 30, 64, 108};
    return value >= 0 && value < int(std::size(kAmounts)) ? kAmounts[value] : 0;
}

// Scales by 1.3, truncates and caps at 127: 97 gives 126, and 98 or more gives 127.
int compressorAmount(int value) { return int(std::min(value * 1.3, 127.0)); }

// The order is reversed, 0 becoming 3 and 3 becoming 0. Type 4 does not get here, because
// copyAmpComp treats it as the compressor.
int ampType(int value)
{
    static constexpr int kTypes[] = {3, 2, 1, 0};
    return value >= 0 && value < int(std::size(kTypes)) ? kTypes[value] : 0;
}

// Types 0 to 4 move up by one; anything else becomes 0.
int reverbType(int value) { return value >= 0 && value <= 4 ? value + 1 : 0; }
// Scales by 0.7 and truncates, so 127 gives 88.
int reverbAmount(int value) { return int(value * 0.7); }
}  // namespace Arden5ToArden6EffectsDetail

using namespace Arden5ToArden6EffectsDetail;

std::string allSourcesToString(arden5::EParam param)
{
    switch (param)
    {
    case a5::Edt_Effects_kFx1Src:
        return "Mod 1";
    case a5::Edt_Effects_kFx2Src:
        return "Mod 2";
    case a5::Edt_Effects_kDlySrc:
        return "Delay";
    case a5::Edt_Effects_kEqlSrc:
        return "Equalizer";
    case a5::Edt_Effects_kSpkSrc:
        return "Amp/Comp";
    default:
        return "Unknown";
    }
}

void CEffectConverter::copy()
{
    setReportLayer("Effects");
    setSrcBuffer(a5::Effects);
    copyLayer(Piano);
    copyLayer(Synth);
    copyReverb();
}

void CEffectConverter::copyLayer(ELayer section)
{
    // Ties a selector to its enable switch and to the member function that copies the unit, so
    // that one loop can serve all five units.
    struct SUnit
    {
        a5::EParam selector;
        a5::EParam enable;
        void (CEffectConverter::*step)();
    };
    // In the order the selectors are read.
    static constexpr SUnit kUnits[] = {
        {a5::Edt_Effects_kFx1Src, a5::Edt_Effects_kFx1Enable, &CEffectConverter::copyFx1},
        {a5::Edt_Effects_kFx2Src, a5::Edt_Effects_kFx2Enable, &CEffectConverter::copyFx2},
        {a5::Edt_Effects_kDlySrc, a5::Edt_Effects_kDlyEnable, &CEffectConverter::copyDelay},
        {a5::Edt_Effects_kEqlSrc, a5::Edt_Effects_kEqlEnable, &CEffectConverter::copyEq},
        {a5::Edt_Effects_kSpkSrc, a5::Edt_Effects_kSpkEnable, &CEffectConverter::copyAmpComp},
    };
    // Selectors 0 to 2 name the piano layers, 3 to 5 the synth layers.
    const int first = section == Piano ? 0 : 3;
    std::map<a5::EParam, SSrc> recorded;  // written in enumerator order, not in reading order
    for (const SUnit& unit : kUnits)
    {
        const int selector = get(unit.selector);
        const bool enabled = get(unit.enable) != 0;
        // Selector 6 stands for both layers and is recorded in the piano pass as well as the synth
        // pass, so the unit reaches all four layer buffers.
        if (selector == 6)
            recorded[unit.selector] = {2, enabled};
        else if (selector >= 0 && selector <= 5)
        {
            // A selector of the other section is valid but skipped in this pass. Selector 4
            // records nothing for the piano, and for the synth it gives 4 - 3 = 1, layer B.
            if (selector >= first && selector <= first + 2)
                recorded[unit.selector] = {selector - first, enabled};
        }
        else
        {
            // Returning here leaves this section's buffers unwritten, even for units already
            // recorded, because the steps run only after the loop has accepted every selector.
            pushBackReport("Incorrect Src selected for " + allSourcesToString(unit.selector));
            setConversionResult(programConverter::Failed);
            return;
        }
    }

    // The mode is set to 1 unless some enabled unit belongs to a single layer. Disabled units and
    // units on both layers do not count, and an empty map also sets it.
    if (std::none_of(recorded.begin(), recorded.end(),
                     [](const auto& unit) { return unit.second.enabled && unit.second.selection < 2; }))
    {
        if (section == Piano)
            set(a6::PnoCom, a6::Edt_PnoCom_kEffectsSectionModePno_private, 1);
        else
            set(a6::SynCom, a6::Edt_SynCom_kEffectsSectionModeSyn_private, 1);
    }

    const a6::EBuffer layerA = section == Piano ? a6::PnoFxA : a6::SynFxA;
    const a6::EBuffer layerB = section == Piano ? a6::PnoFxB : a6::SynFxB;
    for (const auto& record : recorded)
    {
        const SSrc& src = record.second;
        // The search always succeeds, since the map's keys come from kUnits; that is what allows
        // the result to be dereferenced unchecked.
        const auto step = std::find_if(std::begin(kUnits), std::end(kUnits),
                                       [&](const SUnit& unit) { return unit.selector == record.first; })
                              ->step;
        // Selections 0 and 2 both start with layer A; selection 2 then repeats the same step for
        // layer B.
        setDestBuffer(src.selection == 1 ? layerB : layerA);
        (this->*step)();
        if (src.selection == 2)
        {
            setDestBuffer(layerB);
            (this->*step)();
        }
    }
}

void CEffectConverter::copyFx1()
{
    copyParam(a6::Edt_Effects_kFx1Enable, a5::Edt_Effects_kFx1Enable, 1);
    copyParam(a6::Edt_Effects_kFx1Rate, a5::Edt_Effects_kFx1Rate, 1);
    copyParam(a6::Edt_Effects_kFx1PedalEnable, a5::Edt_Effects_kFx1PedCtrl, 1);
    struct SType
    {
        int type;
        int amount;  // -1: left as it is
    };
    // Indexed by the source type: 2 becomes type 0 with amount 127, and 6 becomes type 4 with its
    // amount untouched. Types 4 and 5 give the same result.
    static constexpr SType kTypes[] = {{0, 64}, {0, 96}, {0, 127}, {1, 64}, {1, 127}, {1, 127}, {4, -1}, {5, -1}};
    const int type = get(a5::Edt_Effects_kFx1Type);
    // For a type outside the table, the enable, rate and pedal settings above are already copied,
    // while type and amount keep their values.
    if (type < 0 || type >= int(std::size(kTypes)))
        return;
    set(a6::Edt_Effects_kFx1Type, kTypes[type].type);
    if (kTypes[type].amount >= 0)
        set(a6::Edt_Effects_kFx1Amt, kTypes[type].amount);
}

void CEffectConverter::copyFx2()
{
    copyParam(a6::Edt_Effects_kFx2Enable, a5::Edt_Effects_kFx2Enable, 1);
    struct SType
    {
        int type;
        int amount;
        int deepAmount;
        int mono;
    };
    // Indexed by the source type. Type 4 becomes 3 with amount 127, or 96 when the deep switch is
    // on, and mono off.
    static constexpr SType kTypes[] = {{0, 60, 40, 1}, {1, 60, 40, 1}, {2, 60, 40, 1},
                                       {3, 64, 32, 0}, {3, 127, 96, 0}, {5, 60, 40, 1}};
    const bool deep = get(a5::Edt_Effects_kFx2Deep) != 0;
    const int type = get(a5::Edt_Effects_kFx2Type);
    // An unknown type ends the step with just the enable copied, so rate, amount and mono stay as
    // they were.
    if (type < 0 || type >= int(std::size(kTypes)))
        return;
    set(a6::Edt_Effects_kFx2Type, kTypes[type].type);
    set(a6::Edt_Effects_kFx2Amt, deep ? kTypes[type].deepAmount : kTypes[type].amount);
    copyParam(a6::Edt_Effects_kFx2Rate, a5::Edt_Effects_kFx2Rate, 1);
    set(a6::Edt_Effects_kFx2Mono, kTypes[type].mono);
}

// Besides the layer's own settings, this writes a global flag to the common buffer: 1 for selector
// 6, otherwise 0. The flag comes from the source selector and not from the current layer, so a
// second run for layer B writes the same value.
void CEffectConverter::copyDelay()
{
    copyParam(a6::Edt_Effects_kDlyEnable, a5::Edt_Effects_kDlyEnable, 1);
    copyParam(a6::Edt_Effects_kDlyRate, a5::Edt_Effects_kDlyRate, 1);
    copyParam(a6::Edt_Effects_kDlyMix, a5::Edt_Effects_kDlyMix, 1);
    convertParam(a6::Edt_Effects_kDlyPingPong, a5::Edt_Effects_kDlyPingPong, pingPong, 1);
    convertParam(a6::Edt_Effects_kDlyFeedback, a5::Edt_Effects_kDlyFeedback, feedback, 1);
    set(a6::MultiCom, a6::Edt_Com_kEffectsDlyGlobal, get(a5::Edt_Effects_kDlySrc) == 6 ? 1 : 0);
}

// The global flag follows the same rule as in copyDelay.
void CEffectConverter::copyEq()
{
    copyParam(a6::Edt_Effects_kEqEnable, a5::Edt_Effects_kEqlEnable, 1);
    copyParam(a6::Edt_Effects_kEqTreble, a5::Edt_Effects_kEqlTreble, 1);
    copyParam(a6::Edt_Effects_kEqMid, a5::Edt_Effects_kEqlMidGain, 1);
    copyParam(a6::Edt_Effects_kEqBass, a5::Edt_Effects_kEqlBass, 1);
    copyParam(a6::Edt_Effects_kEqMidFreq, a5::Edt_Effects_kEqlMidFreq, 1);
    set(a6::MultiCom, a6::Edt_Com_kEffectsEqGlobal, get(a5::Edt_Effects_kEqlSrc) == 6 ? 1 : 0);
}

void CEffectConverter::copyAmpComp()
{
    // One source unit serves as amplifier or compressor. Type 4 fills just the compressor
    // parameters and returns, leaving the amplifier ones alone; the other types do the opposite.
    if (get(a5::Edt_Effects_kSpkType) == 4)
    {
        copyParam(a6::Edt_Effects_kCmpEnable, a5::Edt_Effects_kSpkEnable, 1);
        convertParam(a6::Edt_Effects_kCmpAmt, a5::Edt_Effects_kSpkAmt, compressorAmount, 1);
        return;
    }
    convertParam(a6::Edt_Effects_kAmpType, a5::Edt_Effects_kSpkType, ampType, 1);
    copyParam(a6::Edt_Effects_kAmpEnable, a5::Edt_Effects_kSpkEnable, 1);
    copyParam(a6::Edt_Effects_kAmpDrive, a5::Edt_Effects_kSpkAmt, 1);
}

void CEffectConverter::copyReverb()
{
    // The reverb switch, colour, chorale and type exist once per program and go to the common
    // buffer.
    setDestBuffer(a6::MultiCom);
    copyParam(a6::Edt_Com_kEffectsRvbEnable, a5::Edt_Effects_kRvbEnable, 1);
    copyParam(a6::Edt_Com_kEffectsRvbColor, a5::Edt_Effects_kRvbColor, 1);
    copyParam(a6::Edt_Com_kEffectsRvbChorale, a5::Edt_Effects_kRvbChorale, 1);
    convertParam(a6::Edt_Com_kEffectsRvbType, a5::Edt_Effects_kRvbType, reverbType, 1);
    // The amount is held per layer in the destination, so the one source amount is scaled and
    // written to all four buffers, whatever the unit selectors say.
    for (a6::EBuffer buffer : {a6::PnoFxA, a6::PnoFxB, a6::SynFxA, a6::SynFxB})
    {
        setDestBuffer(buffer);
        convertParam(a6::Edt_Effects_kRvbAmt, a5::Edt_Effects_kRvbAmt, reverbAmount, 1);
    }
}
}  // namespace arden5ToArden6
