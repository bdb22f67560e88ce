/*
 * Ties each layout name to its archive config and to the figures that config must meet, such as
 * its buffer count and payload size. The layout tests walk this table, build an archive from each
 * config and compare the two.
 */
#include "program-converter/layouts/Layout.h"
#include "program-converter/layouts/arden5_archive.h"
#include "program-converter/layouts/arden6_archive.h"
#include "program-converter/layouts/dorsa2_archive.h"
#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/layouts/vorta3format2_archive.h"
#include "program-converter/layouts/vorta4_archive.h"

namespace layouts
{
std::span<const SRegistryEntry> registry()
{
    // name, config, unsigned-only, tag, bin version, version, buffers, params, declarations, payload bytes
    static const SRegistryEntry s_entries[] = {
        {"arden5", &arden5::ArchiveConfig, 0, "ta5p", 101, {1, 1}, 6, 75, 113, 237},
        {"dorsa2", &dorsa2::ArchiveConfig, 0, "td2p", 102, {1, 2}, 11, 84, 216, 185},
        {"arden6", &arden6::ArchiveConfig, 0, "ta6p", 102, {1, 2}, 11, 87, 219, 185},
        {"vorta3format2", &vorta3format2::ArchiveConfig, 0, "tv3p", 304, {3, 4}, 19, 282, 636, 548},
        {"vorta3", &vorta3::ArchiveConfig, 1, "tv3f", 304, {3, 4}, 19, 272, 615, 548},
        {"vorta4", &vorta4::ArchiveConfig, 0, "tv4p", 313, {3, 13}, 24, 377, 1015, 824},
    };
    // The array is static, so the span outlives the call. Entries hold only the addresses of the
    // configs.
    return s_entries;
}
}  // namespace layouts
