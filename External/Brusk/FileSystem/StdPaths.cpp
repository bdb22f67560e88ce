/*
 * Offers the wxWidgets standard paths as CFolder values through one shared object. Its constructor
 * lets the platform side set the folder layout first, so every getter asks paths that are already
 * prepared.
 */
#include "External/Brusk/FileSystem/StdPaths.h"

#include <wx/stdpaths.h>

namespace Brusk::FileSystem
{
CStdPaths& CStdPaths::S_Get()
{
    static CStdPaths s_instance;
    return s_instance;
}

CStdPaths::CStdPaths() : m_paths(wxStandardPaths::Get())
{
    StdPathsPlatform::Prepare(m_paths);
}

CFolder CStdPaths::GetFolder_UserData() const
{
    return CFolder(m_paths.GetUserDataDir());
}

CFolder CStdPaths::GetFolder_UserLocalData() const
{
    return CFolder(m_paths.GetUserLocalDataDir());
}

CFolder CStdPaths::GetFolder_Temp() const
{
    return CFolder(m_paths.GetTempDir());
}

CFolder CStdPaths::GetFolder_Documents() const
{
    return CFolder(m_paths.GetDocumentsDir());
}

CFolder CStdPaths::GetFolder_Exec() const
{
    // Without wxPATH_GET_SEPARATOR the result has no trailing separator: "/opt/demo/bin/tool"
    // gives "/opt/demo/bin".
    return CFolder(wxFileName(m_paths.GetExecutablePath(), wxPATH_NATIVE).GetPath(wxPATH_GET_VOLUME));
}

CFolder CStdPaths::GetFolder_AppResources() const
{
    return CFolder(StdPathsPlatform::FindResources(m_paths, m_paths.GetExecutablePath()));
}
}  // namespace Brusk::FileSystem
