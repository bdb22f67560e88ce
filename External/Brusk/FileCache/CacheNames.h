#pragma once

#include <wx/filefn.h>
#include <wx/string.h>

namespace Brusk::FileManager
{
// Names of the cache's files and of the database's XML parts.
inline const wxString s_kNameDb{wxS("cache_db.xml")};
inline const wxString s_kNameVersion{wxS("version")};
inline const wxString s_kNameDate{wxS("date")};
inline const wxString s_kNameTime{wxS("time")};
inline const wxString s_kNameName{wxS("name")};
inline const wxString s_kDataFolder{wxS("Data")};
inline const wxString s_kPathSep{wxString(wxFILE_SEP_PATH)};

// True when name is one plain file-name component: not empty, no path
// separator of any platform, not "." or "..", and no control character.
// Names read from the database or built from an instrument's file names are
// joined to the data folder only when this holds.
bool IsPlainFileName(wxString const& name);
}  // namespace Brusk::FileManager
