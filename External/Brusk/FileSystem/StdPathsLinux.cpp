#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/StdPaths.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace Brusk::FileSystem::StdPathsPlatform
{
void Prepare(wxStandardPaths& paths)
{
    paths.SetFileLayout(wxStandardPaths::FileLayout_XDG);
}

// A build tree keeps "Resources" beside the executable; an installed program
// finds it in the data folder of its install prefix (<prefix>/share/<app>).
wxString FindResources(wxStandardPaths const& paths, wxString const& exePath)
{
    const wxString sep = wxFileName::GetPathSeparator();
    const wxFileName exe(exePath, wxPATH_NATIVE);
    if (exe.FileExists())
    {
        const wxString beside = exe.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR) + wxS("Resources") + sep;
        if (Fix_DoesDirExist(beside))
            return beside;
    }
    const wxString installed = paths.GetResourcesDir() + sep + wxS("Resources") + sep;
    if (Fix_DoesDirExist(installed))
        return installed;
    return wxString();
}
}  // namespace Brusk::FileSystem::StdPathsPlatform
