#pragma once

// What a description reads of an unpacked backup archive's "meta.xml" before
// a restore. The features' backup meta reader plugs in here through
// SetBackupMetaReader; until it is set, no description can be read.

#include <wx/string.h>

namespace Brusk::Product
{
struct SBackupMeta
{
    enum EField : unsigned
    {
        eFileVersion = 0,
        eBackupFormatVersion = 1,
        eProductId = 2,
        eProductVersion = 3,
        eProductBuild = 4,
        eProductContentVersion = 5,
        eManagerVersion = 6,
        eManagerBuild = 7,
        eFieldCnt = 8,
    };

    unsigned values[eFieldCnt] = {};

    unsigned Get(EField field) const { return field < eFieldCnt ? values[field] : 0; }
};

// Reads the description at path; true only for a complete, valid one.
using BackupMetaReader = bool (*)(wxString const& path, SBackupMeta* meta);

// nullptr restores the answer "cannot be read".
void SetBackupMetaReader(BackupMetaReader reader);
bool ReadBackupMeta(wxString const& path, SBackupMeta* meta);
}  // namespace Brusk::Product
