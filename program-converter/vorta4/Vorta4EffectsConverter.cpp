/*
 * Moves each slot's effect units into the effects buffers of the Vorta 4 layers, driven by tables
 * of parameter moves. A routed unit goes to the organ, piano or synth buffer its routing names;
 * reverb and compressor have no routing and go to the piano and synth buffers of their slot, and
 * to the organ if switched on. The usual path is to choose the source and destination buffers and
 * then call transfer, which works on that selection. The two slots compete for the single organ
 * buffer, where an enabled unit of slot A wins. The rotary comes last, because it can take over a
 * layer's amp.
 */
#include "program-converter/vorta4/Vorta4Converters.h"

#include "program-converter/archive/archive_base.h"

#include <string>
#include <tuple>

namespace vorta4
{
namespace Vorta4EffectsDetail
{
namespace v3 = vorta3;

// Each of the four type maps takes a Vorta 3 type of 0 to 5 and rejects any other.
template <const int (&Types)[6]>
int mapType(int type)
{
    // As unsigned, a negative type becomes a huge number, so one comparison rejects both -1 and 6.
    if (unsigned(type) >= 6)
        throw 1;
    return Types[type];
}
// Indexed by the Vorta 3 type: Mod 1 type 2 becomes 5.
constexpr int kMod1Types[6] = {0, 2, 5, 8, 6, 7};
constexpr int kMod2Types[6] = {0, 1, 3, 7, 4, 5};
// No entry gives 7, the type that copyLeslieSrc writes for a rotary.
constexpr int kAmpTypes[6] = {0, 1, 3, 5, 8, 9};
// Types share a target in pairs: 0 and 1 both become 4, so the difference between them is not
// carried over.
constexpr int kReverbTypes[6] = {4, 4, 6, 6, 8, 8};
// Truncated toward zero, as integer division does.
int reverbAmount(int amount) { return amount * 88 / 100; }
int reverbColour(int bright) { return bright == 1 ? 2 : 0; }
int compressorResponse(int response) { return response == 0 ? 0 : 1; }

// The enable has to stay first, because the routing code reads it through front() and transfer
// skips that entry for the organ. A count of 4 takes the named parameter and the three after it,
// so both layouts must keep those four in the same order.
constexpr SEffectMove kFx1Moves[] = {
    {Edt_Effects_kFx1Enable, v3::Param_Effects_kFx1Enable, 1, nullptr},
    {Edt_Effects_kFx1Type, v3::Param_Effects_kFx1Type, 1, mapType<kMod1Types>},
    {Edt_Effects_kFx1ClkEnable, v3::Param_Effects_kFx1ClkEnable, 1, nullptr},
    {Edt_Effects_kFx1RateClkDiv, v3::Param_Effects_kFx1RateClkDiv, 4, nullptr},
    {Edt_Effects_kFx1Amt, v3::Param_Effects_kFx1Amt, 4, nullptr},
};
constexpr SEffectMove kFx2Moves[] = {
    {Edt_Effects_kFx2Enable, v3::Param_Effects_kFx2Enable, 1, nullptr},
    {Edt_Effects_kFx2Type, v3::Param_Effects_kFx2Type, 1, mapType<kMod2Types>},
    {Edt_Effects_kFx2Rate, v3::Param_Effects_kFx2Rate, 1, nullptr},
    {Edt_Effects_kFx2Amt, v3::Param_Effects_kFx2Amt, 4, nullptr},
};
constexpr SEffectMove kDelayMoves[] = {
    {Edt_Effects_kDlyEnable, v3::Param_Effects_kDlyEnable, 1, nullptr},
    {Edt_Effects_kDlyClkEnable, v3::Param_Effects_kDlyClkEnable, 1, nullptr},
    {Edt_Effects_kDlyRateClkDiv, v3::Param_Effects_kDlyRateClkDiv, 4, nullptr},
    {Edt_Effects_kDlyMix, v3::Param_Effects_kDlyMix, 4, nullptr},
    {Edt_Effects_kDlyFbkPingPong, v3::Param_Effects_kDlyPingPong, 1, nullptr},
    {Edt_Effects_kDlyFbkFilt, v3::Param_Effects_kDlyFltType, 1, nullptr},
    {Edt_Effects_kDlyFbkAmt, v3::Param_Effects_kDlyFeedback, 1, nullptr},
    {Edt_Effects_kDlyMode, v3::Param_Effects_kDlyMode, 1, nullptr},
};
constexpr SEffectMove kAmpMoves[] = {
    {Edt_Effects_kAmpEnable, v3::Param_Effects_kAmpEnable, 1, nullptr},
    {Edt_Effects_kAmpTypeNew, v3::Param_Effects_kAmpType, 1, mapType<kAmpTypes>},
    {Edt_Effects_kAmpTreble, v3::Param_Effects_kAmpTreble, 1, nullptr},
    {Edt_Effects_kAmpMid, v3::Param_Effects_kAmpMid, 1, nullptr},
    {Edt_Effects_kAmpBass, v3::Param_Effects_kAmpBass, 1, nullptr},
    {Edt_Effects_kAmpMidFreq, v3::Param_Effects_kAmpMidFreq, 4, nullptr},
    {Edt_Effects_kAmpDrive, v3::Param_Effects_kAmpDrive, 4, nullptr},
};
// The amount's count of 4 sends four parameters through reverbAmount: 127 becomes 111, from 11176
// / 100.
constexpr SEffectMove kReverbMoves[] = {
    {Edt_Effects_kRvbEnable, v3::Param_Effects_kRvbEnable, 1, nullptr},
    {Edt_Effects_kRvbType, v3::Param_Effects_kRvbType, 1, mapType<kReverbTypes>},
    {Edt_Effects_kRvbAmt, v3::Param_Effects_kRvbAmt, 4, reverbAmount},
    {Edt_Effects_kRvbColor, v3::Param_Effects_kRvbBright, 1, reverbColour},
};
constexpr SEffectMove kCompressorMoves[] = {
    {Edt_Effects_kCmpEnable, v3::Param_Effects_kCmpEnable, 1, nullptr},
    {Edt_Effects_kCmpAmt, v3::Param_Effects_kCmpAmt, 1, nullptr},
    {Edt_Effects_kCmpResponse, v3::Param_Effects_kCmpResponse, 1, compressorResponse},
};

using SRoutedUnit = CVorta4EffectsConverter::SRoutedUnit;
// The moves are spans over the constexpr tables above, which live as long as the program, so the
// views stay valid.
const SRoutedUnit kRoutedUnits[] = {
    {"Mod 1", v3::Param_Effects_kFx1Src, kFx1Moves},
    {"Mod 2", v3::Param_Effects_kFx2Src, kFx2Moves},
    {"Delay", v3::Param_Effects_kDlySrc, kDelayMoves},
    {"Amp", v3::Param_Effects_kAmpSrc, kAmpMoves},
};
const CVorta4EffectsConverter::SUnroutedUnit kUnroutedUnits[] = {
    {"Reverb", kReverbMoves},
    {"Compressor", kCompressorMoves},
};

// Where a slot's unit goes when its routing names the piano or the synth.
struct SSlot
{
    v3::EBuffer buffer;
    EBuffer piano, synth;
};
// Slot A must stay first: setEffectBuffers and copyLeslieSrc pick entries by index 0 and 1.
constexpr SSlot kSlots[] = {
    {v3::EffectsA, PnoA_fx, SynA_fx},
    {v3::EffectsB, PnoB_fx, SynB_fx},
};
// Values of a Vorta 3 routing parameter; a routed unit with another value is not copied.
constexpr int kToOrgan = 0;
constexpr int kToPiano = 1;
constexpr int kToSynth = 2;
// Already a Vorta 4 type, so it is written directly and must not pass through mapType.
constexpr int kRotaryAmpType = 7;
}  // namespace Vorta4EffectsDetail

using namespace Vorta4EffectsDetail;

void CVorta4EffectsConverter::copy()
{
    setReportLayer("Effects");
    for (const SRoutedUnit& unit : kRoutedUnits)
        copyRouted(unit);
    for (const SUnroutedUnit& unit : kUnroutedUnits)
        copyUnrouted(unit);
    // Has to follow the Amp unit: a rotary on a piano or synth layer overwrites the amp enable and
    // type there, and an Amp copy made later would put the old ones back.
    copyLeslieSrc();
    set(SynCom, Edt_SynCom_kEffectsSectionModeSyn_private, 0);
    set(PnoCom, Edt_PnoCom_kEffectsSectionModePno_private, 0);
}

void CVorta4EffectsConverter::copyRouted(const SRoutedUnit& unit)
{
    // Each call leaves the buffers selected for the transfer right after it, so the two slots
    // cannot be prepared together.
    const ERoute a = setEffectBuffers(unit, v3::EffectsA);
    if (a != Nowhere)
        transfer(unit.moves);
    const ERoute b = setEffectBuffers(unit, v3::EffectsB);
    // Both on the organ: the organ's unit is already chosen.
    if (b != Nowhere && !(a == Organ && b == Organ))
        transfer(unit.moves);
}

// Selects the buffers for one slot's unit and writes its enable. For the organ it looks at both
// slots whichever one is passed, so the calls for A and B reach the same source and the same
// enable.
CVorta4EffectsConverter::ERoute CVorta4EffectsConverter::setEffectBuffers(const SRoutedUnit& unit, v3::EBuffer slot)
{
    const SEffectMove& enable = unit.moves.front();
    const SSlot& place = kSlots[slot == v3::EffectsA ? 0 : 1];
    const int routing = get(slot, unit.routing);
    if (routing == kToPiano || routing == kToSynth)
    {
        setSrcBuffer(slot);
        setDestBuffer(routing == kToPiano ? place.piano : place.synth);
        copyParam(enable.dest, enable.src, 1);
        return Section;
    }
    if (routing != kToOrgan)
        return Nowhere;
    const int routingA = get(v3::EffectsA, unit.routing);
    const int routingB = get(v3::EffectsB, unit.routing);
    const bool onOrganA = get(v3::EffectsA, enable.src) == 1 && routingA == kToOrgan;
    const bool onOrganB = get(v3::EffectsB, enable.src) == 1 && routingB == kToOrgan;
    // Tied to slot A's call so that the message appears once, although both calls find the same
    // conflict.
    if (onOrganA && onOrganB && slot == v3::EffectsA)
        remark(std::string("Applying ") + unit.name + " from Organ A");
    // Slot B is the source only when its unit alone is enabled on the organ; with both enabled, A
    // is used.
    setSrcBuffer(!onOrganA && onOrganB ? v3::EffectsB : v3::EffectsA);
    set(OrgFx, enable.dest, onOrganA || onOrganB ? 1 : 0);
    // With this destination transfer leaves the enable alone. If A's unit is on for the piano and
    // B's is off on the organ, the organ's enable was just set to 0 and A's 1 does not replace it.
    setDestBuffer(OrgFx);
    return Organ;
}

// Slot A's unit goes to the organ if it is on, otherwise B's if that is on. With both off the
// organ's buffer is not written here.
void CVorta4EffectsConverter::copyUnrouted(const SUnroutedUnit& unit)
{
    const SEffectMove& enable = unit.moves.front();
    const bool onA = get(v3::EffectsA, enable.src) == 1;
    const bool onB = get(v3::EffectsB, enable.src) == 1;
    if (onA || onB)
    {
        setSrcBuffer(onA ? v3::EffectsA : v3::EffectsB);
        set(OrgFx, enable.dest, 1);
        setDestBuffer(OrgFx);
        transfer(unit.moves);
    }
    // Done whether or not the unit is on, since the enable is among the moves and carries the off
    // state across.
    for (const SSlot& slot : kSlots)
    {
        setSrcBuffer(slot.buffer);
        setDestBuffer(slot.piano);
        transfer(unit.moves);
        setDestBuffer(slot.synth);
        transfer(unit.moves);
    }
}

// Merges the two slots' rotary switches into one for the organ. If B's rotary is on the organ
// while A's is on for the piano, the shared switch also turns it on for Organ A, which is
// remarked, and A's piano layer gets the rotary amp type.
void CVorta4EffectsConverter::copyLeslieSrc()
{
    const int enableA = get(v3::EffectsA, v3::Param_Effects_kLeslieEnable);
    const int enableB = get(v3::EffectsB, v3::Param_Effects_kLeslieEnable);
    const int routingA = get(v3::EffectsA, v3::Param_Effects_kLeslieSrc);
    const int routingB = get(v3::EffectsB, v3::Param_Effects_kLeslieSrc);
    const bool onOrganA = enableA == 1 && routingA == kToOrgan;
    const bool onOrganB = enableB == 1 && routingB == kToOrgan;
    // The organ's one rotary switch serves both organ layers.
    for (const auto& [organ, enable, routing, message] :
         {std::tuple{onOrganB, enableA, routingA, "Enabling rotor on Organ A"},
          std::tuple{onOrganA, enableB, routingB, "Enabling rotor on Organ B"}})
        if (organ && enable == 1 && routing != kToOrgan)
            remark(message);
    set(OrgCom, Edt_OrgCom_kEffectsLeslieEnable, onOrganA || onOrganB ? 1 : 0);

    // A rotary on a piano or synth layer becomes that layer's amp.
    for (const auto& [slot, enable, routing] :
         {std::tuple{kSlots[0], enableA, routingA}, std::tuple{kSlots[1], enableB, routingB}})
    {
        // Skips a rotary that is off and one on the organ, which the shared switch already covers.
        if (enable != 1 || (routing != kToPiano && routing != kToSynth))
            continue;
        // Only the amp's enable and type are replaced; its tone and drive keep what the Amp unit
        // left there.
        const EBuffer layer = routing == kToPiano ? slot.piano : slot.synth;
        set(layer, Edt_Effects_kAmpEnable, 1);
        set(layer, Edt_Effects_kAmpTypeNew, kRotaryAmpType);
    }
}

void CVorta4EffectsConverter::transfer(std::span<const SEffectMove> moves)
{
    for (const SEffectMove& move : moves)
    {
        // Compares addresses, so the loop must bind by reference; a copied move would never match
        // the first entry.
        if (&move == &moves.front() && m_destBuffer == OrgFx)
            continue;
        // A type map may throw from here, which fails the whole conversion.
        if (move.map)
            convertParam(move.dest, move.src, move.map, move.count);
        else
            copyParam(move.dest, move.src, move.count);
    }
}
}  // namespace vorta4
