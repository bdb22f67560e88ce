#include "program-converter/layouts/vorta3format2_archive.h"

#include "program-converter/layouts/vorta3format2_table.h"

#include <iterator>
#include <string_view>

namespace vorta3format2
{
namespace
{
constexpr std::string_view kBufferNames[] = {VORTA3FORMAT2_BUFFERS(LAYOUT_NAME)};
constexpr std::string_view kParamNames[] = {VORTA3FORMAT2_PARAMS(LAYOUT_NAME)};
static_assert(std::size(kBufferNames) == MixerB + 1);
static_assert(std::size(kParamNames) == XXX_Reserved + 1);
}  // namespace

std::string EBuffer_toString(int buffer) { return layouts::nameOf(kBufferNames, buffer, layouts::kUnknownBuffer); }

std::string EParam_toString(int param) { return layouts::nameOf(kParamNames, param, layouts::kUnknownParameter); }

void loadBufferInfo(CArchive& archive) { layouts::declare(archive, kDeclarations); }

// Built in this order during static initialisation: the config copies the two before it.
const file_header::SBINHeader defaultBinHeader(1, {'t', 'v', '3', 'p'}, 0, 0, 0xFFFFFFFF, 304);
const file_header::SVersion defaultVersion(3, 4);
// Nothing here is signed; the offsets carry the negative ranges.
const SArchiveConfig ArchiveConfig{0, defaultBinHeader, defaultVersion, EBuffer_toString, EParam_toString,
                                   loadBufferInfo};
}  // namespace vorta3format2
