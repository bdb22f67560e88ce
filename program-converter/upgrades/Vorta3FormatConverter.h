#pragma once

// Rebuilds a Vorta 3 program of payload format 2 in the format-3 layout.

#include "program-converter/converter/ConverterBase.h"

#include <string>

namespace file_header
{
struct SVersion;
}
namespace vorta3
{
enum EBuffer : int;
}
namespace vorta3format2
{
enum EBuffer : int;
}

namespace vorta3
{
// Registers the eight report layers; a format-2 archive (by version, which is
// only read) is replaced by its format-3 rebuild at version 3.0. A failed copy
// throws the int 1 and leaves the archive as it was.
void format2ToFormat3(CArchive& archive, file_header::SVersion& version, programConverter::SProgramReport& report,
                      SConversionConfig config);

// Format-2 delay rate (0 to 127, amounts -127 to 127) to format 3 (0 to 16383).
int delayRateToFormat3(int value);

class CVorta3FormatConverter : public CConverterBase
{
public:
    CVorta3FormatConverter(CArchive& target, CArchive& source, programConverter::SProgramReport& report,
                           SConversionConfig config);

    void copy();

    void copyMultiCommon();
    void copyPiano(vorta3::EBuffer target, vorta3format2::EBuffer source, std::string layer);
    void copyOrgan(vorta3::EBuffer target, vorta3format2::EBuffer source, std::string layer);
    void copyPreset(vorta3::EBuffer target, vorta3format2::EBuffer source, std::string layer);
    void copyExtern(vorta3::EBuffer target, vorta3format2::EBuffer source, std::string layer);
    void copySynth(vorta3::EBuffer targetSynth, vorta3::EBuffer targetCommon, vorta3format2::EBuffer sourceSynth,
                   vorta3format2::EBuffer sourceCommon, std::string layer);
    void copyEffects(vorta3::EBuffer target, vorta3format2::EBuffer source);
    void copyMixer(vorta3::EBuffer target, vorta3format2::EBuffer source);

private:
    void selectSection(int target, int source, std::string layer);
};
}  // namespace vorta3
