#pragma once

// Result codes and options of one program conversion.

namespace programConverter
{
// Larger means worse: results are combined by taking the maximum.
enum EConversionResult : int
{
    Ok = 0,
    OkWithRemarks = 1,
    Failed = 2,
    VersionNotSupported = 3,
    Corrupted = 4,
    UnknownError = 5,
    Cancelled = 6,
};

// Options of one convertProgram call.
struct SConfig
{
    bool mapSamples = false;  // map sample references to the sound library's current sounds
};
}  // namespace programConverter

// Options handed to the drivers, the upgrades and every converter.
struct SConversionConfig
{
    bool mapSamples = false;
    bool ignoreRangeMismatch = false;  // copy even when the two parameters' ranges differ
};
static_assert(sizeof(SConversionConfig) == 2);
