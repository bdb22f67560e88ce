#pragma once

// Names of chosen local files: their kinds described for dialogs, the check
// for non-ASCII names, and the unique-name repair of an unpacked backup.

#include "External/Brusk/FileManager/Util/NameUtil.h"

#include <wx/string.h>

namespace Brusk::FileManager
{
class CLocalFileCollection;
}

namespace Brusk::FileManager::Util
{
// Taken when a file of the collection has, without its uniqueness mark,
// exactly the candidate as name.
class CNameCheck : public IGetUniqueName
{
public:
    explicit CNameCheck(CLocalFileCollection const* files) : m_files(files) {}
    bool DoesExist(wxString const& name) const override;

private:
    CLocalFileCollection const* m_files;
};

// The current model's description of the first file's kind, then of every
// other kind not yet in the text, joined with ", ". The collection must not
// be empty.
wxString GetFileTypeDesc(CLocalFileCollection const& files);
// Every file has the first file's extension (without regard to case).
bool IsFileTypesSame(CLocalFileCollection const& files);
// True when no name leaves 7-bit ASCII; otherwise the user is warned and
// false means he cancelled.
bool IsFileNamesOk(CLocalFileCollection const& files);

// Renames files of folder/subFolder (and below) until no two share a base
// name and none carries a uniqueness mark. A rename never replaces an
// existing file. False when a rename fails or no unique name is left; the
// renames done before stay.
bool Backup_EnsureUniqueNames(wxString const& folder, wxString const& subFolder);
}  // namespace Brusk::FileManager::Util
