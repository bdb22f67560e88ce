/*
 * Copies a model's constant layout table row by row into an archive's parameter info, and turns
 * buffer and parameter indices into names.
 */
#include "program-converter/layouts/Layout.h"

namespace layouts
{
void declare(CArchive& archive, std::span<const SDeclaration> table)
{
    for (const SDeclaration& row : table)
    {
        SParamInfo& info = archive.GetBuffer(row.buffer).GetParamInfo(row.param);
        info.position = row.position;
        info.width = row.width;
        info.isSigned = row.isSigned;
        info.offset = row.offset;
        info.min = row.min;
        info.max = row.max;
        info.defaultValue = row.defaultValue;
    }
}

std::string nameOf(std::span<const std::string_view> names, int index, std::string_view unknown)
{
    // With six names, index 5 gives the last one, while 6 and -1 give the unknown text.
    if (index < 0 || size_t(index) >= names.size())
        return std::string(unknown);
    return std::string(names[size_t(index)]);
}
}  // namespace layouts
