#pragma once

// Vorta 4 programs from Vorta 3 programs.

#include "program-converter/report/ConversionResult.h"

class CArchive;
namespace programConverter
{
struct SProgramReport;
}

namespace vorta4
{
// src holds a Vorta 3 program of format 2 or 3 and is upgraded in place; dest
// holds the Vorta 4 layout at its defaults. Returns an EConversionResult and
// stores it in the report: 0 or 1 converted, 2 failed (no report layer when
// the upgrade refused the source).
int convertFromVorta3(CArchive& dest, CArchive& src, programConverter::SProgramReport& report,
                      SConversionConfig config);
}  // namespace vorta4
