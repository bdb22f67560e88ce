#pragma once

// Program layouts: how each model's payload is declared, and the registry of
// the six models.
//
// How a layout file is shaped (every model the same way; vorta3_archive.* is
// the worked example):
//
//   <model>_archive.h    namespace <model> {
//                          #define <MODEL>_BUFFERS(X) X(FirstBuffer) X(SecondBuffer) ...   // payload order
//                          #define <MODEL>_PARAMS(X)  X(Edt_Aaa_kBbb) ... X(XXX_Reserved)  // byte-wise sorted
//                          enum EBuffer : int { <MODEL>_BUFFERS(LAYOUT_ENUMERATOR) };
//                          enum EParam : int { <MODEL>_PARAMS(LAYOUT_ENUMERATOR) };
//                          std::string EBuffer_toString(int buffer);
//                          std::string EParam_toString(int param);
//                          void loadBufferInfo(CArchive& archive);
//                          extern const file_header::SBINHeader defaultBinHeader;
//                          extern const file_header::SVersion defaultVersion;
//                          extern const SArchiveConfig ArchiveConfig;
//                        }
//   <model>_table.h      namespace <model> { inline constexpr layouts::SDeclaration kDeclarations[] = {
//                          {Buffer, Param, position, width, isSigned, offset, min, max, defaultValue}, ...}; }
//                        One row per (buffer, parameter) pair, buffers in EBuffer order, rows of a buffer in
//                        ascending position, XXX_Reserved last in each buffer. Included by <model>_archive.cpp only.
//   <model>_archive.cpp  the name functions through layouts::nameOf over arrays built with LAYOUT_NAME,
//                        loadBufferInfo as layouts::declare(archive, kDeclarations), and the three statics in the
//                        order defaultBinHeader, defaultVersion, ArchiveConfig (one file, so they are built in
//                        that order).
//
// Enumerators are unscoped so that they pass as the int indices of CArchive.
// Parameter names are numbered from 0 in byte-wise ascending order, XXX_Reserved
// last; tests/LayoutRulesTest.cpp checks this and every other table rule on
// each registered layout.
//
// Registering a layout: add its two sources and its table to SOURCES in this
// folder's CMakeLists.txt, include its header in Registry.cpp and replace the
// nullptr of its line in the registry array there with &<model>::ArchiveConfig.
// A line whose config is still null is a layout not built in yet; the rules
// test walks the others.

#include "program-converter/archive/archive_base.h"

#include <span>
#include <string>
#include <string_view>

#define LAYOUT_ENUMERATOR(name) name,
#define LAYOUT_NAME(name) #name,

namespace layouts
{
// One row of a layout table: the seven fields of SParamInfo of one
// (buffer, parameter) pair.
struct SDeclaration
{
    int buffer;
    int param;
    int position;
    int width;
    int isSigned;
    int offset;
    int min;
    int max;
    int defaultValue;
};

// Writes every row into the archive's tables through GetBuffer and GetParamInfo.
void declare(CArchive& archive, std::span<const SDeclaration> table);

// names[index], or the unknown text for any index outside the array.
std::string nameOf(std::span<const std::string_view> names, int index, std::string_view unknown);

inline constexpr std::string_view kUnknownBuffer = "Unknown_Buffer";
inline constexpr std::string_view kUnknownParameter = "Unknown_Parameter";

// What the registry says of one model; the layout must agree with it.
struct SRegistryEntry
{
    std::string_view name;         // the model's namespace
    const SArchiveConfig* config;  // null while the layout is not built in
    int unsignedOnly;
    std::string_view binTag;
    unsigned binVersion;
    file_header::SVersion version;
    int buffers;
    int params;
    int declarations;
    int payloadBytes;
};

// The six models, in the registry's order.
std::span<const SRegistryEntry> registry();
}  // namespace layouts
