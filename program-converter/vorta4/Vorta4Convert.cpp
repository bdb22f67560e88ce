/*
 * Drives the conversion: the source is upgraded in place, then six section converters run in turn
 * on the same two archives and report, and the worst of their results is kept. The base-class
 * helpers those converters share stand here too; most of them work on whichever source and
 * destination buffers were selected last. A converter gives up by throwing an int, which the
 * driver turns into Failed.
 */
#include "program-converter/vorta4/Vorta4Convert.h"

#include "program-converter/archive/archive_base.h"
#include "program-converter/report/ProgramReport.h"
#include "program-converter/upgrades/Upgrades.h"
#include "program-converter/vorta4/SoundMapping.h"
#include "program-converter/vorta4/Vorta4Converters.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vorta4
{
// Zones 4 to 6 depend on which splits are on: zone 4 gives 0 when just mid and high are on,
// otherwise 2. The others come from the table, so zone 7 gives 4.
int CVorta4BaseConverter::MapKbdZone(int zone)
{
    const bool low = get(vorta3::MultiCommon, vorta3::Param_Spl_kLowEnable) == 1;
    const bool mid = get(vorta3::MultiCommon, vorta3::Param_Spl_kMidEnable) == 1;
    const bool high = get(vorta3::MultiCommon, vorta3::Param_Spl_kHighEnable) == 1;
    static constexpr int kZones[] = {0, 1, 9, 10, 2, 3, 8, 4, 6, 5, 5};
    // Checked before the table is indexed, which has eleven entries.
    if (zone < 0 || zone > 10)
        throw 1;
    switch (zone)
    {
    case 4:
        return !low && mid && high ? 0 : 2;
    case 5:
        return low && !mid && high ? 9 : 3;
    case 6:
        return low && mid && !high ? 10 : 8;
    default:
        return kZones[zone];
    }
}

void CVorta4BaseConverter::remark(std::string message)
{
    pushBackReport(std::move(message));
    setConversionResult(programConverter::OkWithRemarks);
}

// Leaves slot B and its report layer selected, so a caller has to select again before its next
// copy.
void CVorta4BaseConverter::copyLevels(EBuffer common, EParam levelA, EParam levelB, vorta3::EBuffer slotA,
                                      vorta3::EBuffer slotB, vorta3::EParam level, const std::string& section)
{
    selectLayer(common, slotA, section + " A");
    copyParam(levelA, level, 4);
    selectLayer(common, slotB, section + " B");
    copyParam(levelB, level, 4);
}

void CVorta4BaseConverter::identifySound(EParam dest, vorta3::EParam src, bool piano)
{
    const uint32_t hash = uint32_t(get(src));
    uint32_t newHash = hash;
    std::string name;
    const auto map = piano ? soundMapping::mapPiano : soundMapping::mapSample;
    // Only result 1 is remarked; 2 and 3 keep the hash without a message.
    if (map(newHash, hash, Pellix::eInstrumentId_Vorta4, name) == 1)
        remark(piano ? "Unable to identify piano" : "Unable to identify sample");
    set(dest, int(newHash));
}

bool CVorta4BaseConverter::sectionActive(int slotBit, vorta3::EBuffer section, vorta3::EParam enable)
{
    // The shift binds tighter than the mask: slots 2 with bit 1 gives 1, with bit 0 gives 0.
    const int slots = get(vorta3::MultiCommon, vorta3::Param_Com_kSlotEnable);
    return (slots >> slotBit & 1) != 0 && get(section, enable) == 1;
}

int convertFromVorta3(CArchive& dest, CArchive& src, programConverter::SProgramReport& report,
                      SConversionConfig config)
{
    if (!vorta3::upgrade(src, report, config))
        return programConverter::Failed;
    for (const char* layer :
         {"Organ A", "Organ B", "Piano A", "Piano B", "Synth A", "Synth B", "Synth C", "Effects", "Global"})
        report.get(layer);
    // The upgrade's remarks on a format-2 source count as well.
    int result = std::max(report.result, int(programConverter::Ok));
    try
    {
        auto run = [&](auto&& converter) {
            converter.copy();
            result = std::max(result, converter.getConversionResult());
        };
        run(CVorta4MultiConverter(dest, src, report, config));
        run(CVorta4OrganConverter(dest, src, report, config));
        run(CVorta4PianoConverter(dest, src, report, config));
        run(CVorta4SynthConverter(dest, src, report, config));
        run(CVorta4ExternConverter(dest, src, report, config));
        run(CVorta4EffectsConverter(dest, src, report, config));

        file_header::SBINHeader place = src.GetBINHeader();
        // Raises a bank below 6 to 6 and keeps a higher one: 2 becomes 6, 9 stays 9. The cast
        // gives std::max two arguments of one type.
        place.m_bank = std::max(place.m_bank, uint16_t(6));
        dest.SetDefaultHeaderAt(ArchiveConfig, place);
    }
    catch (int)
    {
        // Nothing is rolled back here: sections converted before the throw stay in dest, and the
        // header step is skipped.
        result = programConverter::Failed;
    }
    report.result = result;
    return result;
}
}  // namespace vorta4
