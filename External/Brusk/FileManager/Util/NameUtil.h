#pragma once

// Names of files on the computer: the uniqueness mark ("#" and a number) that
// keeps uploads from replacing each other, unique names of at most 16 bytes
// for the instrument, and the repair that makes the file names of an
// unpacked backup unique before it is restored.

#include <wx/arrstr.h>
#include <wx/string.h>

namespace Brusk::FileManager::Util
{
// Whether a candidate name is taken.
class IGetUniqueName
{
public:
    virtual bool DoesExist(wxString const& name) const = 0;

protected:
    ~IGetUniqueName() = default;
};

// Taken when one of the given file names (without folder and extension)
// equals the candidate once its uniqueness mark is removed.
class CNameCheck : public IGetUniqueName
{
public:
    explicit CNameCheck(wxArrayString const* names) : m_names(names) {}
    bool DoesExist(wxString const& name) const override;

private:
    wxArrayString const* m_names;
};

// The text in the C library's multibyte form; a text the locale cannot
// write comes back as its UTF-8 bytes.
wxCharBuffer ToLocaleBytes(wxString const& text);

bool FileNameHasUniqueness(wxString const& text);
// The name before its last "#", or the name unchanged.
wxString FileNameRemoveUniqueness(wxString const& name);
// The first free path of path, path with "#1", "#2" ... after the name.
wxString FileNameAddUniqueness(wxString const& path);

// A free name of at most 16 bytes (the C library's multibyte form): the name
// itself, or its base followed by " 2" to " 999". False when all are taken.
bool GetUniqueName(IGetUniqueName const& check, wxString const& name, wxString* out);

// Renames files of folder/subFolder (and below) until no two share a base
// name and none carries a uniqueness mark. A rename never replaces an
// existing file. False when a rename fails or no unique name is left; the
// renames done before stay.
bool Backup_EnsureUniqueNames(wxString const& folder, wxString const& subFolder);
}  // namespace Brusk::FileManager::Util
