/*
 * Builds the config of one layout from name tables, a declaration table and default headers. The
 * name tables expand the same lists as the enumerations, so a number is a direct index into them.
 */
#include "program-converter/layouts/arden6_archive.h"

#include "program-converter/layouts/arden6_table.h"

#include <iterator>
#include <string_view>

namespace arden6
{
namespace
{
constexpr std::string_view kBufferNames[] = {ARDEN6_BUFFERS(LAYOUT_NAME)};
constexpr std::string_view kParamNames[] = {ARDEN6_PARAMS(LAYOUT_NAME)};
// Numbering starts at 0, so the last enumerator plus one is the count: SynFxB is 10 and there are
// 11 names.
static_assert(std::size(kBufferNames) == SynFxB + 1);
static_assert(std::size(kParamNames) == XXX_Reserved + 1);
}  // namespace

std::string EBuffer_toString(int buffer) { return layouts::nameOf(kBufferNames, buffer, layouts::kUnknownBuffer); }

std::string EParam_toString(int param) { return layouts::nameOf(kParamNames, param, layouts::kUnknownParameter); }

void loadBufferInfo(CArchive& archive) { layouts::declare(archive, kDeclarations); }

// Built in this order during static initialisation: the config copies the two before it.
const file_header::SBINHeader defaultBinHeader(1, {'t', 'a', '6', 'p'}, 0, 0, 0xFFFFFFFF, 102);
const file_header::SVersion defaultVersion(1, 2);
const SArchiveConfig ArchiveConfig{0, defaultBinHeader, defaultVersion, EBuffer_toString, EParam_toString,
                                   loadBufferInfo};
}  // namespace arden6
