/*
 * Copies the piano settings of both layers from a Vorta 3 program into the Vorta 4 buffers. copy()
 * moves the levels first, then runs copyLayer once per layer, which selects a source and
 * destination that the calls after it use without naming them. Touch and EQ replace an unlisted
 * value with a default, so an odd setting there does not stop the conversion.
 */
#include "program-converter/vorta4/Vorta4Converters.h"

#include <iterator>
#include <utility>

namespace vorta4
{
namespace Vorta4PianoDetail
{
using SPair = std::pair<EParam, vorta3::EParam>;

// copyLevels receives only the first level name of a layer, so the wheel value has to stay three
// places behind it; a reordered enum then fails to compile.
static_assert(Edt_PnoCom_kLayerLevelPnoA_Whl == Edt_PnoCom_kLayerLevelPnoA + 3);
static_assert(Edt_PnoCom_kLayerLevelPnoB_Whl == Edt_PnoCom_kLayerLevelPnoB + 3);
static_assert(vorta3::Param_Pno_kLevel_Whl == vorta3::Param_Pno_kLevel + 3);

constexpr SPair kPlacement[] = {
    {Edt_Pno_kOctaveShift, vorta3::Param_Pno_kOctaveShift},
    {Edt_Pno_kPStickEnable, vorta3::Param_Pno_kPitchStickEnable},
    {Edt_Pno_kSustainEnable, vorta3::Param_Pno_kSustainEnable},
    {Edt_Pno_kBank, vorta3::Param_Pno_kBank},
    {Edt_Pno_kEntry, vorta3::Param_Pno_kEntry},
    {Edt_Pno_kVariation, vorta3::Param_Pno_kVariation},
};
constexpr SPair kCharacter[] = {
    {Edt_Pno_kAcoustic, vorta3::Param_Pno_kAcoustic},
    {Edt_Pno_kPedalNoise, vorta3::Param_Pno_kPedalNoise},
};

int mapPianoKbdTouch(int touch)
{
    // Touch 3 joins setting 2, and a value outside 0 to 3 becomes 1.
    if (touch == 3)
        return 2;
    return touch >= 0 && touch <= 2 ? touch : 1;
}

// The highest EQ setting that each Vorta 3 piano bank offers.
constexpr int kBankEqLimits[] = {3, 3, 5, 7, 3, 3};

int mapPianoEq(int eq, int bank)
{
    // The bank is checked before it indexes the table. In bank 2 an EQ of 5 is kept and 6 becomes
    // 0.
    if (bank < 0 || bank >= int(std::size(kBankEqLimits)))
        return 0;
    return eq >= 0 && eq <= kBankEqLimits[bank] ? eq : 0;
}
}  // namespace Vorta4PianoDetail

using namespace Vorta4PianoDetail;

void CVorta4PianoConverter::copy()
{
    copyLevels(PnoCom, Edt_PnoCom_kLayerLevelPnoA, Edt_PnoCom_kLayerLevelPnoB, vorta3::PianoA, vorta3::PianoB,
               vorta3::Param_Pno_kLevel, "Piano");
    copyLayer(PnoA, vorta3::PianoA, "Piano A");
    copyLayer(PnoB, vorta3::PianoB, "Piano B");
}

void CVorta4PianoConverter::copyLayer(EBuffer dest, vorta3::EBuffer src, std::string layerName)
{
    selectLayer(dest, src, std::move(layerName));
    convertParam(Edt_Pno_kKbZone, vorta3::Param_Pno_kKbZone, [this](int zone) { return MapKbdZone(zone); }, 1);
    copyPairs(*this, kPlacement);
    identifySound(Edt_Pno_kNameHash_Private, vorta3::Param_Pno_kNameHash_Private, true);
    copyPairs(*this, kCharacter);
    convertParam(Edt_Pno_kKbdTouch, vorta3::Param_Pno_kKbdTouch, mapPianoKbdTouch, 1);
    // The same EQ number can be valid in one bank and not in another, so the source bank is
    // captured for the map.
    const int bank = get(vorta3::Param_Pno_kBank);
    convertParam(Edt_Pno_kEq, vorta3::Param_Pno_kEq, [bank](int eq) { return mapPianoEq(eq, bank); }, 1);
}
}  // namespace vorta4
