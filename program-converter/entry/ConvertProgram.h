#pragma once

// Converts or upgrades one program file, by the extensions of its source and
// destination paths. The source file is never written.

#include "instrument-protocol/Common/InstrumentId.h"
#include "program-converter/report/ConversionResult.h"

#include <string>

class CArchive;

namespace programConverter
{
struct SProgramReport;

// An EConversionResult. The destination is written only for 0 and 1.
int convertProgram(std::string destination, std::string source, SProgramReport& report, SConfig config);

// Runs the driver or the upgrade of the source model. After an upgrade the
// destination becomes a copy of the upgraded source.
int convertArchive(std::string sourcePath, Pellix::EInstrumentId sourceModel, bool sameModel, CArchive& destination,
                   CArchive& source, SProgramReport& report, SConversionConfig config);

// The text after the last "." of the whole path; empty without one.
std::string getExt(std::string path);
}  // namespace programConverter
