/*
 * Drives a whole program conversion from either source layout into Arden 6 and holds two envelope
 * helpers. Both entry points hand four section converters, in the order multi, piano, synth,
 * effects, to one driver template; the using directive in each entry point decides which namespace
 * those class names come from. The converters share dest and the report, and the driver keeps the
 * highest result. A converter ends the run by throwing an int, while one that just sets a failed
 * result lets the later ones go on.
 */
#include "program-converter/arden6/Arden6Convert.h"

#include "program-converter/arden6/Arden5ToArden6.h"
#include "program-converter/arden6/Dorsa2ToArden6.h"
#include "program-converter/arden6/arden6_release_tables.h"
#include "program-converter/archive/archive_base.h"
#include "program-converter/layouts/arden6_archive.h"
#include "program-converter/report/ProgramReport.h"
#include "program-converter/upgrades/Upgrades.h"

#include <algorithm>

namespace arden6
{
namespace Arden6ConvertDetail
{
// Lays out the report, runs the converters in order and folds their results;
// the Arden 6 header and version are written unless a converter threw.
template <class... Converters>
int runConverters(CArchive& dest, CArchive& src, programConverter::SProgramReport& report, SConversionConfig config)
{
    for (const char* layer : {"Piano A", "Piano B", "Synth A", "Synth B", "Effects", "Global"})
        report.get(layer);
    int result = programConverter::Ok;
    try
    {
        // The comma fold builds, runs and destroys one converter before the next is built, left to
        // right.
        auto run = [&](auto&& converter) {
            converter.copy();
            // Taking the maximum relies on the result codes rising with severity: 0, then 1 with
            // remarks, then 2 failed.
            result = std::max(result, converter.getConversionResult());
        };
        (run(Converters(dest, src, report, config)), ...);

        dest.SetDefaultHeaderAt(ArchiveConfig, src.GetBINHeader());
    }
    catch (int)
    {
        // What the converters wrote before the throw stays in dest; the header step was skipped.
        result = programConverter::Failed;
    }
    report.result = result;
    return result;
}
}  // namespace Arden6ConvertDetail

int convertFromDorsa2(CArchive& dest, CArchive& src, programConverter::SProgramReport& report,
                      SConversionConfig config)
{
    using namespace dorsa2ToArden6;
    // The upgrade works on src itself, so it must come before the converters read it.
    if (!dorsa2::upgrade(src, report))
        return programConverter::UnknownError;
    return Arden6ConvertDetail::runConverters<CMultiConverter, CPianoConverter, CSynthConverter, CEffectConverter>(
        dest, src, report, config);
}

int convertFromArden5(CArchive& dest, CArchive& src, programConverter::SProgramReport& report,
                      SConversionConfig config)
{
    using namespace arden5ToArden6;
    return Arden6ConvertDetail::runConverters<CMultiConverter, CPianoConverter, CSynthConverter, CEffectConverter>(
        dest, src, report, config);
}

int convertDecay(int decay)
{
    return decay >= 0 && decay < int(releaseSrcToDest.size()) ? releaseSrcToDest[size_t(decay)] : -1;
}
}  // namespace arden6

int releaseFromDecay(int decay)
{
    // For a matching pair, an s of -40 gives 40, while -30 gives 60 and is capped to 59.
    for (const auto& [d, s] : arden6::kDecayPairs)
        if (d == decay)
            return std::min(2 * s + 120, 59);
    return -1;
}
