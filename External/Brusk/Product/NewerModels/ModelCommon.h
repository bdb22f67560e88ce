#pragma once

// What the newer model descriptions share beyond the model setup steps: the
// Sound Library keys.

#include "External/Brusk/FileStream/TavloFileInput.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/Product/PartitionKinds.h"

#include <wx/string.h>

#include <span>

namespace Brusk::Product::ModelCommon
{
// A Sound Library key: x in the low half, y in the high half.
constexpr SoundLibrary::CategoryID Key(int x, int y)
{
    return (uint32_t(uint16_t(int16_t(x)))) | (uint32_t(uint16_t(int16_t(y))) << 16);
}
}  // namespace Brusk::Product::ModelCommon
