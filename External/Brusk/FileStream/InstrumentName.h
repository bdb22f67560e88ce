#pragma once

// An instrument file's name and the name of the file that holds it on the
// computer. The file name escapes, as "%" and two hex digits, exactly what a
// file system refuses or hides: "/", "\", control characters, a leading ".",
// the bytes of a name that is not valid UTF-8, and a "%" that would read as
// such an escape. Every other character stays, so ordinary names look the
// same on both sides, and two different names never share a file name.

#include <wx/string.h>

namespace Brusk::FileStream
{
wxString FileNameFromName(wxString const& name);
// The instrument name of a file name without its extension; the reverse of
// FileNameFromName.
wxString NameFromFileName(wxString const& fileName);
}  // namespace Brusk::FileStream
