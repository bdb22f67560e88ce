// A working folder for the connection named after this process: beside the
// current folder, or in the home folder when the current folder lies inside
// the temporary-files folder, which the connection refuses as a working folder.
#pragma once

#include <wx/filename.h>
#include <wx/utils.h>

namespace FeatureTestSupport
{
inline wxString WorkFolder(const wxString& name)
{
    wxString base = wxFileName::GetCwd();
    const wxString temp = wxFileName::GetTempDir();
    if (base == temp || base.StartsWith(temp + "/"))
        base = wxGetHomeDir();
    return base + wxString::Format("/%s-%lu", name, wxGetProcessId());
}
}  // namespace FeatureTestSupport
