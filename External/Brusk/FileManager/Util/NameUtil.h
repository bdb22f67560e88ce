#pragma once

// Names of files: the characters the instrument accepts, the uniqueness mark
// ("#" and a number) that keeps uploads from replacing each other, and
// unique names of at most 16 bytes for the instrument.

#include <wx/string.h>

namespace Brusk::FileManager
{
// The characters the instrument accepts in file names.
inline constexpr char s_kValidCharsFileName[] = " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
}  // namespace Brusk::FileManager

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

// The text in the C library's multibyte form; a text the locale cannot
// write comes back as its UTF-8 bytes.
wxCharBuffer ToLocaleBytes(wxString const& text);

// Every character outside s_kValidCharsFileName becomes "-"; the length stays.
wxString FileNameStripIllegalCharacters(wxString const& name);

bool FileNameHasUniqueness(wxString const& text);
// The name before its last "#", or the name unchanged.
wxString FileNameRemoveUniqueness(wxString const& name);
// The first free path of path, path with "#1", "#2" ... after the name.
wxString FileNameAddUniqueness(wxString const& path);

// A free name of at most 16 bytes (the C library's multibyte form): the name
// itself, or its base followed by " 2" to " 999". False when all are taken.
bool GetUniqueName(IGetUniqueName const& check, wxString const& name, wxString* out);

}  // namespace Brusk::FileManager::Util
