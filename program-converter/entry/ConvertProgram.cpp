/*
 * Picks a conversion by the two file extensions, checks the source's version, loads it, converts
 * or upgrades it in memory and saves the outcome. Each stage returns early on failure, and the
 * destination is written last, so a failed conversion leaves no new file. Two codes come out of
 * this: the returned one, and the one in the report, which the early version and loading failures
 * leave alone.
 */
#include "program-converter/entry/ConvertProgram.h"

#include "program-converter/arden6/Arden6Convert.h"
#include "program-converter/archive/archive_base.h"
#include "program-converter/layouts/arden5_archive.h"
#include "program-converter/layouts/arden6_archive.h"
#include "program-converter/layouts/dorsa2_archive.h"
#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/layouts/vorta4_archive.h"
#include "program-converter/report/ProgramReport.h"
#include "program-converter/upgrades/Upgrades.h"
#include "program-converter/vorta4/Vorta4Convert.h"

namespace programConverter
{
namespace ConvertProgramDetail
{
struct SPair
{
    const char* sourceExt;
    const char* destinationExt;
    Pellix::EInstrumentId sourceModel;
    Pellix::EInstrumentId targetModel;
};

// The complete list of accepted conversions. Equal extensions mean an upgrade within one model.
// Since ta5p to ta5p is not listed, it is refused. A new source model also needs a case in the
// switches and the layout choice below.
constexpr SPair kPairs[] = {
    {"tv3f", "tv3f", Pellix::eInstrumentId_Vorta3, Pellix::eInstrumentId_Vorta3},
    {"tv3f", "tv4p", Pellix::eInstrumentId_Vorta3, Pellix::eInstrumentId_Vorta4},
    {"td2p", "td2p", Pellix::eInstrumentId_Dorsa2, Pellix::eInstrumentId_Dorsa2},
    {"td2p", "ta6p", Pellix::eInstrumentId_Dorsa2, Pellix::eInstrumentId_Arden6},
    {"ta5p", "ta6p", Pellix::eInstrumentId_Arden5, Pellix::eInstrumentId_Arden6},
};

const SPair* findPair(const std::string& sourceExt, const std::string& destinationExt)
{
    for (const SPair& pair : kPairs)
        if (sourceExt == pair.sourceExt && destinationExt == pair.destinationExt)
            return &pair;
    return nullptr;
}
}  // namespace ConvertProgramDetail

std::string getExt(std::string path)
{
    // Searches the whole path, folders included: "/a.b/c" gives "b/c", which matches no listed
    // pair.
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

int convertProgram(std::string destination, std::string source, SProgramReport& report, SConfig config)
{
    using namespace ConvertProgramDetail;
    const std::string sourceExt = getExt(source);
    const SPair* pair = sourceExt.size() == 4 ? findPair(sourceExt, getExt(destination)) : nullptr;
    if (!pair)
    {
        // Set here because no driver or upgrade will run to fill in the report.
        report.result = UnknownError;
        return UnknownError;
    }

    file_header::SVersion version;
    EConversionResult gate = UnknownError;
    // Runs before the archive is built because the version it fills in selects the layout of a
    // Vorta 3 source. The default branch serves Arden 5, the one other source model in the table.
    switch (pair->sourceModel)
    {
    case Pellix::eInstrumentId_Vorta3:
        gate = vorta3::checkVersion(source, version);
        break;
    case Pellix::eInstrumentId_Dorsa2:
        gate = dorsa2::checkVersion(source, version);
        break;
    default:
        gate = arden5::checkVersion(source, version);
        break;
    }
    if (gate != Ok)
        return gate;

    CArchive sourceArchive(pair->sourceModel == Pellix::eInstrumentId_Vorta3 ? vorta3::getArchiveConfig(version)
                           : pair->sourceModel == Pellix::eInstrumentId_Dorsa2 ? dorsa2::ArchiveConfig
                                                                               : arden5::ArchiveConfig);
    const bool sameModel = pair->sourceModel == pair->targetModel;
    // Stays without a layout for an upgrade, where convertArchive assigns the upgraded source to
    // it.
    CArchive destinationArchive;
    if (!sameModel)
        destinationArchive = CArchive(pair->targetModel == Pellix::eInstrumentId_Vorta4 ? vorta4::ArchiveConfig
                                                                                          : arden6::ArchiveConfig);

    switch (sourceArchive.LoadFile(source))
    {
    case CArchive::LoadOk:
        break;
    case CArchive::LoadCorrupted:
        return Corrupted;
    default:
        return UnknownError;
    }

    const int result = convertArchive(source, pair->sourceModel, sameModel, destinationArchive, sourceArchive, report,
                                      SConversionConfig{config.mapSamples, false});
    // Results 0 and 1 go on to the save; from Failed (2) upwards nothing is written.
    if (result >= Failed)
        return result;
    return destinationArchive.SaveFile(destination) ? result : UnknownError;
}

int convertArchive(std::string, Pellix::EInstrumentId sourceModel, bool sameModel, CArchive& destination,
                   CArchive& source, SProgramReport& report, SConversionConfig config)
{
    // A driver's own failure codes stay in the report; the caller sees 5.
    const auto driven = [](int result) { return result == Ok || result == OkWithRemarks ? result : int(UnknownError); };
    bool upgraded = false;
    switch (sourceModel)
    {
    case Pellix::eInstrumentId_Dorsa2:
        if (!sameModel)
            return driven(arden6::convertFromDorsa2(destination, source, report, config));
        // Upgrades work in place on the loaded source and report success as a bool, unlike the
        // drivers, which fill the separate destination.
        upgraded = dorsa2::upgrade(source, report);
        break;
    case Pellix::eInstrumentId_Arden5:
        return driven(arden6::convertFromArden5(destination, source, report, config));
    case Pellix::eInstrumentId_Vorta3:
        if (!sameModel)
            return driven(vorta4::convertFromVorta3(destination, source, report, config));
        upgraded = vorta3::upgrade(source, report, config);
        break;
    default:
        return UnknownError;
    }
    // Callers may pass one archive as both sides, and then there is nothing to copy. The copy is
    // made before the outcome is checked, so the destination is replaced even when the upgrade
    // fails.
    if (&destination != &source)
        destination = source;
    if (!upgraded)
        return UnknownError;
    // An upgraded program is written at its layout's full size, so values the
    // upgrade set past the end of a shorter file are kept.
    destination.ExtendToLayout();
    return Ok;
}
}  // namespace programConverter
