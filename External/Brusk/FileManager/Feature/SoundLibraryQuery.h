#pragma once

// What the features ask of the Sound Library, behind one process-wide
// accessor, so they build and run without it. Until the Sound Library
// registers itself every question is answered "unknown".

#include <wx/string.h>

namespace Brusk::FileManager::Feature
{
class ISoundLibraryQuery
{
public:
    // Empty when the name is unknown.
    virtual wxString GetFileUrlFromName(wxString const& name) = 0;
    virtual wxString GetFileUrlFromNameLibrary(wxString const& name) = 0;
    virtual bool FileExistsOnKeyboard(wxString const& url) = 0;

protected:
    ~ISoundLibraryQuery() = default;
};

// GUI thread only. Never null.
ISoundLibraryQuery& GetSoundLibraryQuery();
// Null goes back to the answers "unknown". The query must outlive its registration.
void SetSoundLibraryQuery(ISoundLibraryQuery* query);
}  // namespace Brusk::FileManager::Feature
