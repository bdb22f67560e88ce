/*
 * Converts the common settings, the piano layers and the synth layers of an Arden 5 program to
 * their Arden 6 buffers. A converter first selects a source and a destination buffer, and the copy
 * calls after that act on the current selection, so a selection has to come before the values it
 * applies to. Parameters with the same coding go through the pair tables or copyParam, and the
 * others pass through a small mapping function.
 */
#include "program-converter/arden6/Arden5ToArden6.h"

#include "program-converter/arden6/Arden6Sections.h"
#include "program-converter/report/ProgramReport.h"

#include <utility>

namespace arden5ToArden6
{
namespace Arden5ToArden6Detail
{
using SPair = std::pair<arden6::EParam, arden5::EParam>;

// Destination first, source second. Values listed here are moved without recoding; a parameter
// whose coding differs belongs in copyLayer with a convertParam call.
constexpr SPair kPianoLayerCopies[] = {
    {arden6::Edt_Pno_kLayerLevel, arden5::Edt_Pno_kLevel},
    {arden6::Edt_Pno_kOctaveShift, arden5::Edt_Pno_kOctaveShift},
    {arden6::Edt_Pno_kBank, arden5::Edt_Pno_kBank},
    {arden6::Edt_Pno_kEntry, arden5::Edt_Pno_kEntry},
    {arden6::Edt_Pno_kVariation, arden5::Edt_Pno_kVariation},
    {arden6::Edt_Pno_kNameHash_Private, arden5::Edt_Pno_kNameHash_Private},
    {arden6::Edt_Pno_kSustainPedalEnable, arden5::Edt_Pno_kSustainEnable},
    {arden6::Edt_Pno_kVolumePedalEnable, arden5::Edt_Pno_kControlEnable},
    {arden6::Edt_Pno_kAcoustic, arden5::Edt_Pno_kAcoustic},
    {arden6::Edt_Pno_kKbdTouch, arden5::Edt_Pno_kKbdTouch},
    {arden6::Edt_Pno_kPedalNoise, arden5::Edt_Pno_kPedalNoise},
    {arden6::Edt_Pno_kDynComp, arden5::Edt_Pno_kDynComp_revB},
};
constexpr SPair kSynthLayerCopies[] = {
    {arden6::Edt_Syn_kLayerLevel, arden5::Edt_Syn_kLevel},
    {arden6::Edt_Syn_kOctaveShift, arden5::Edt_Syn_kOctaveShift},
    {arden6::Edt_Syn_kSustainPedalEnable, arden5::Edt_Syn_kSustainEnable},
    {arden6::Edt_Syn_kVolumePedalEnable, arden5::Edt_Syn_kControlEnable},
    {arden6::Edt_Syn_kAmpEnvAtk, arden5::Edt_Syn_kAmpEnvAtc},
    {arden6::Edt_Syn_kDynamics, arden5::Edt_Syn_kDynamics},
    {arden6::Edt_Syn_kOscUnison, arden5::Edt_Syn_kUnison},
    {arden6::Edt_Syn_kVibAmt, arden5::Edt_Syn_kVibratoAmt},
    {arden6::Edt_Syn_kVibMode, arden5::Edt_Syn_kVibratoSrc},
    {arden6::Edt_Syn_kVoiceMode, arden5::Edt_Syn_kVoiceMode_revB},
    {arden6::Edt_Syn_kGlideRate, arden5::Edt_Syn_kGlideRate_revB},
};

// Only mode 1 turns the split on; any other value, such as 2, gives 0.
int splitMode(int mode) { return mode == 1 ? 1 : 0; }
// Values 1 to 7 pass through and the rest fall back to 0, so 8 becomes 0.
int timbre(int value) { return value >= 1 && value <= 7 ? value : 0; }
// Stretches 0 to 60 onto 0 to 127 and truncates: 30 gives 63.5 and so 63. There is no clamp, so a
// source above 60 ends up above 127.
int vibratoRate(int value) { return int(value * 127.0 / 60.0); }
// Source 0 becomes 7, 1 becomes 15, and everything else becomes 1.
int vibratoDelay(int value) { return value == 0 ? 7 : value == 1 ? 15 : 1; }
}  // namespace Arden5ToArden6Detail

using namespace Arden5ToArden6Detail;

int CBaseConverter::MapKbdZone(int zone)
{
    // Zone 1 moves to 2, while zones 2 and 3 both end up as 1, so the mapping cannot be reversed.
    static constexpr int kZones[] = {0, 2, 1, 1};
    if (zone < 0 || zone > 3)
        throw 1;
    return kZones[zone];
}

void CMultiConverter::copy()
{
    selectLayer(arden6::PnoCom, arden5::MultiCom, "Global");
    copyParam(arden6::Edt_PnoCom_kLayerEnable_private, arden5::Edt_Com_kSlotPnoEnable, 1);
    copyParam(arden6::Edt_PnoCom_kLayerFocus_private, arden5::Edt_Com_kSlotPnoFocus, 1);
    // Only the destination changes here; the reads below still come from the Arden 5 common buffer
    // chosen by selectLayer.
    setDestBuffer(arden6::SynCom);
    copyParam(arden6::Edt_SynCom_kLayerEnable_private, arden5::Edt_Com_kSlotSynEnable, 1);
    copyParam(arden6::Edt_SynCom_kLayerFocus_private, arden5::Edt_Com_kSlotSynFocus, 1);
    setDestBuffer(arden6::MultiCom);
    // Positions shift up by one and stop at 8: 0 becomes 1, 6 becomes 7, and 7 or more becomes 8.
    const int position = get(arden5::Edt_Com_kSplPos);
    set(arden6::Edt_Com_kSplitPosition, position < 7 ? position + 1 : 8);
    copyParam(arden6::Edt_Com_kSplitWidth, arden5::Edt_Com_kSplWidth, 1);
    convertParam(arden6::Edt_Com_kSplitEnable, arden5::Edt_Com_kSplMode, splitMode, 1);
}

void CPianoConverter::copy()
{
    copyLayer(arden6::PnoA, arden5::PianoA, "Piano A");
    copyLayer(arden6::PnoB, arden5::PianoB, "Piano B");
}

void CPianoConverter::copyLayer(arden6::EBuffer dest, arden5::EBuffer src, std::string layerName)
{
    selectLayer(dest, src, std::move(layerName));
    copyPairs(*this, kPianoLayerCopies);
    // MapKbdZone is a member function, so it needs a lambda that captures this; timbre is a free
    // function and can be passed directly.
    convertParam(arden6::Edt_Pno_kKbdZone, arden5::Edt_Pno_kKbZone, [this](int zone) { return MapKbdZone(zone); }, 1);
    convertParam(arden6::Edt_Pno_kEq, arden5::Edt_Pno_kTimbre, timbre, 1);
}

void CSynthConverter::copy()
{
    copyLayer(arden6::SynA, arden5::SynthA, "Synth A");
    copyLayer(arden6::SynB, arden5::SynthB, "Synth B");
}

void CSynthConverter::copyLayer(arden6::EBuffer dest, arden5::EBuffer src, std::string layerName)
{
    selectLayer(dest, src, std::move(layerName));
    copyPairs(*this, kSynthLayerCopies);
    convertParam(arden6::Edt_Syn_kVibRate, arden5::Edt_Syn_kVibratoRate, vibratoRate, 1);
    convertParam(arden6::Edt_Syn_kVibDly, arden5::Edt_Syn_kVibratoDly, vibratoDelay, 1);
    copyParam(arden6::Edt_Syn_kSmpNameHash_Private, arden5::Edt_Syn_kSmpNameHash_Private, 1);
    // A single source value feeds writeEnvelope, with convertDecay as its conversion. The attack
    // is not part of this call, since the pair table already copies it.
    arden6::writeEnvelope(*this, get(arden5::Edt_Syn_kAmpEnvDcyRls), arden6::convertDecay);
    convertParam(arden6::Edt_Syn_kKbdZone, arden5::Edt_Syn_kKbZone, [this](int zone) { return MapKbdZone(zone); }, 1);
}
}  // namespace arden5ToArden6
