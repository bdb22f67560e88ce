#pragma once

// The sound a user chose at a place on the instrument, as the partition image
// listed it then, and the one check that it is still there when the work the
// user asked for acts on it. The sound is known by its content (size, type,
// version, and checksum or date) and its name: a rename keeps it, another
// sound put at its place is another sound whatever its name, and a file of the
// same content under another name is another file while a file of the chosen
// name and content is still elsewhere in the partition.

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/datetime.h>
#include <wx/string.h>

namespace Brusk::FileManager
{
class ICommandEx;
}

namespace Brusk::FileManager::Util
{
struct SChosenSound
{
    // Partition, bank or location kNone: no place was chosen and nothing is checked.
    Pellix::Protocol::FileTransfer::SFileSpec at;
    bool held = false;  // a sound was at the place
    wxString name;
    unsigned size = 0;
    unsigned type = 0;
    unsigned version = 0;
    unsigned crc = 0xFFFFFFFF;  // not listed
    wxDateTime date;

    bool IsPlace() const;
};

// What the partition image lists at `at` now; a partition not yet read lists an empty place.
SChosenSound ChooseSound(ICommandEx const& command, Pellix::Protocol::FileTransfer::SFileSpec const& at);

// Empty while the place holds the chosen sound, renamed or not (or is still
// empty when it was); otherwise what changed, as a clause for a status text.
wxString WhatChanged(ICommandEx const& command, SChosenSound const& chosen);
}  // namespace Brusk::FileManager::Util
