#pragma once

// What the newer model descriptions share beyond the model setup steps: the
// piano bank lists of the Sound Library, its keys, and the fixed text of
// archive refusals.

#include "External/Brusk/FileStream/TavloFileInput.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/Product/PartitionKinds.h"

#include <wx/string.h>

#include <span>

namespace Brusk::Product::ModelCommon
{
// Where the refusal texts send the user for newer software.
inline const wxString kDownloadSentence = wxS("Download the latest software from https://www.tavlo.example/support.");

// The catalogue's piano categories of each piano bank, as the models list
// them (banks past a table get the wildcard).
extern const std::span<SPianoBank const> kPianoBanks_A;  // Dorsa 2, Vorta 4
extern const std::span<SPianoBank const> kPianoBanks_B;  // Kaldo 4
extern const std::span<SPianoBank const> kPianoBanks_C;  // Kaldo 5, Arden 3
extern const std::span<SPianoBank const> kPianoBanks_D;  // Vorta 3, Kaldo 6, Arden 4

// A Sound Library key: x in the low half, y in the high half.
constexpr SoundLibrary::CategoryID Key(int x, int y)
{
    return (uint32_t(uint16_t(int16_t(x)))) | (uint32_t(uint16_t(int16_t(y))) << 16);
}
}  // namespace Brusk::Product::ModelCommon
