#pragma once

// Preset records of the sample files in their three stored versions (5, 7
// and 9), the complete in-memory preset and the conversions between versions.
// The values are identified only by their position.

#include <cstdint>

namespace Pellix::TavloSmp
{
// Version 5: generations 1 to 3 up to minor 11.
struct SPreset5
{
    static constexpr unsigned kCnt = 9;
    int32_t value[kCnt] = {};
};

// Version 7: generation 3 from minor 12.
struct SPreset7
{
    static constexpr unsigned kCnt = 24;
    // Value 10 is a filter type, value 11 its slope, value 12 the filter value (127 = no filter).
    enum EFltType : int32_t {};
    enum EFltSlope : int32_t {};

    SPreset7() { SetDefaults(); }
    void SetDefaults();

    int32_t value[kCnt];
};

// Version 9: generation 4. Positions 0..82, 84 and 86..94 are values; flag 1
// stands at position 83 and flag 2 at 85, and flag 3 follows flag 2. The
// value slots 83 and 85 are unused.
struct SPreset9
{
    static constexpr unsigned kCnt = 95;
    static constexpr unsigned kSharedCnt = SPreset7::kCnt;

    SPreset9();

    // The version-9 filter type code of a version-7 filter.
    static int32_t S_GetFltType(SPreset7::EFltType type, SPreset7::EFltSlope slope, int value);

    int32_t value[kCnt];
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
};

// All three records side by side: a reader fills the one of its version and derives the others.
struct SPreset
{
    SPreset5 preset5;
    SPreset7 preset7;
    SPreset9 preset9;
};

void Convert(const SPreset5& from, SPreset7& to);
void Convert(const SPreset7& from, SPreset5& to);
void Convert(const SPreset9& from, SPreset7& to);
void Convert(const SPreset9& from, SPreset5& to);
void Convert(const SPreset7& from, SPreset9& to);
void Convert(const SPreset5& from, SPreset9& to);
}  // namespace Pellix::TavloSmp
