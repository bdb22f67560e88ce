#pragma once

// Arden 6 programs from Dorsa 2 and Arden 5 programs: the two drivers, and the
// envelope helpers that both synth converters share.

#include "program-converter/report/ConversionResult.h"

class CArchive;
namespace programConverter
{
struct SProgramReport;
}

namespace arden6
{
// dest holds the Arden 6 layout at its defaults. Each returns an
// EConversionResult and stores it in the report: 0 or 1 converted, 2 failed,
// 5 when the Dorsa 2 upgrade refused the source (no report layer then).
int convertFromDorsa2(CArchive& dest, CArchive& src, programConverter::SProgramReport& report,
                      SConversionConfig config);
int convertFromArden5(CArchive& dest, CArchive& src, programConverter::SProgramReport& report,
                      SConversionConfig config);

// The release for an Arden 5 value of 0 to 60; -1 for any other value.
int convertDecay(int decay);
}  // namespace arden6

// The Arden 6 release for a negative combined decay/release value of -1 to -60;
// -1 for any other value.
int releaseFromDecay(int decay);
