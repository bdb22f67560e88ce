/*
 * Implements the disk queries and changes of CFile and CFolder, mostly by forwarding to the Fix_
 * helpers.
 */
#include "External/Brusk/FileSystem/File.h"

#include "External/Brusk/FileSystem/FileOps.h"

#include <wx/log.h>

namespace Brusk::FileSystem
{
wxULongLong CFile::GetSizeBytes() const
{
    // For a missing or unreadable file GetSize returns wxInvalidSize, so callers must not treat
    // every result as a length.
    wxLogNull quiet;
    return m_name.GetSize();
}

void CFile::SplitPath(wxString const& full, wxString* path, wxString* name, wxString* ext)
{
    wxFileName::SplitPath(full, path, name, ext, wxPATH_NATIVE);
}

bool CFile::DoesExist() const
{
    return Fix_DoesFileExist(GetFullPath());
}

bool CFile::Remove()
{
    return Fix_RemoveFile(GetFullPath());
}

bool CFolder::DoesExist() const
{
    return Fix_DoesDirExist(m_path);
}

bool CFolder::Create() const
{
    return Fix_CreateDir(m_path);
}
}  // namespace Brusk::FileSystem
