#pragma once

// Version gates of the source models, and the same-model upgrades that bring a
// loaded Dorsa 2 or Vorta 3 program to its model's current layout version.

#include "program-converter/report/ConversionResult.h"

#include <string>

class CArchive;
struct SArchiveConfig;
namespace file_header
{
struct SVersion;
}
namespace programConverter
{
struct SProgramReport;
}
namespace vorta3format2
{
enum EBuffer : int;
enum EParam : int;
}  // namespace vorta3format2

// Each gate reads the file's version into version: 0 accepted, 3 a version
// this library does not read, 5 the file cannot be opened.
namespace arden5
{
programConverter::EConversionResult checkVersion(const std::string& path, file_header::SVersion& version);
}

namespace dorsa2
{
programConverter::EConversionResult checkVersion(const std::string& path, file_header::SVersion& version);
// 1.0 and 1.1 to 1.2; false for another version or a parameter the layout lacks.
bool upgrade(CArchive& archive, programConverter::SProgramReport& report);
}  // namespace dorsa2

namespace vorta3
{
programConverter::EConversionResult checkVersion(const std::string& path, file_header::SVersion& version);
// The format-3 layout for format 3, the format-2 layout for any other format.
SArchiveConfig getArchiveConfig(file_header::SVersion& version);
// Any format-2 or format-3 program to 3.4 with the layout's default header,
// keeping bank, entry and category. False when a step failed.
bool upgrade(CArchive& archive, programConverter::SProgramReport& report, SConversionConfig config);
void format2UpgradeRev(CArchive& archive, file_header::SVersion& version);
// Rescales an old level of 0 to 23 to 0 to 127, rounding to nearest.
void S_ConvertLevels(CArchive& archive, vorta3format2::EBuffer buffer, vorta3format2::EParam oldLevel,
                     vorta3format2::EParam newLevel);
void format3UpgradeRev(CArchive& archive, file_header::SVersion& version);
}  // namespace vorta3
