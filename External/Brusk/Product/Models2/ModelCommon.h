#pragma once

// Steps the newer model descriptions share: moving piano files into the
// model's piano banks, deciding whether a sample file must be transcoded,
// the piano bank lists of the Sound Library, and the fixed texts of archive
// refusals.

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

wxString JoinPath(wxString const& folder, wxString const& name);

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
