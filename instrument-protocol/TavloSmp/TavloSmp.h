#pragma once

// Vocabulary of the sample files: generations, target processors and the
// enumerated fields that the sections store as plain integers.

#include <cstdint>

namespace Pellix::TavloSmp
{
// Sample-format generation of a section stream; 0 means none.
enum EFormat : uint32_t
{
    kFormat_None = 0,
    kFormat_1 = 1,  // "TQS" version 8
    kFormat_2 = 2,  // "TQS" version 11
    kFormat_3 = 3,  // "TSMP" version 30
    kFormat_4 = 4,  // "TSMP" version 40
};

// 1 marks a generation-3 file whose map section is not version 12.
enum ESubFormat : uint32_t
{
    kSubFormat_Normal = 0,
    kSubFormat_1 = 1,
};

// Target signal processor of a file.
enum EMetric : uint32_t
{
    kMetric_Void = 0,
    kMetric_Freescale = 1,
    kMetric_Sharc = 2,
};

// Enumerated fields that the files carry as bytes; their values pass through unchanged.
enum EZoneMode : uint32_t {};
enum EZonePlayback : uint32_t {};
enum EUnisonBlockMode : uint32_t {};
enum EUnisonMode : uint32_t {};
enum ERandomMode : uint32_t {};
enum EStrokeType : uint32_t {};
enum EEmphasisMode : uint32_t {};
enum EAllocatorMode : uint32_t {};

// The generation that a first-section version names: 8 -> 1, 11 -> 2, 30 -> 3, 40 -> 4, else 0.
EFormat TranslateFormat(unsigned version);
}  // namespace Pellix::TavloSmp
