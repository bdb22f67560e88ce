#pragma once

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/string.h>

class wxXmlDocument;

namespace Brusk::FileSystem
{
// Walk callback that collects every file and every folder it meets.
class wxDirTraverserDetailed : public wxDirTraverser
{
public:
    wxDirTraverserDetailed(wxArrayString& files, wxArrayString& folders) : m_files(files), m_folders(folders) {}

    wxDirTraverseResult OnFile(wxString const& path) override;
    wxDirTraverseResult OnDir(wxString const& path) override;

private:
    wxArrayString& m_files;
    wxArrayString& m_folders;
};

// File-system helpers. None of them shows a message; failure is the result.
bool Fix_DoesFileExist(wxString const& path);
bool Fix_DoesDirExist(wxString const& path);
bool Fix_GetFileTimes(wxString const& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation);
bool Fix_SetFileTimes(wxString const& path, wxDateTime const* access, wxDateTime const* modification,
                      wxDateTime const* creation);
wxDateTime Fix_GetModificationTime(wxString const& path);
bool Fix_RenameFile(wxString const& from, wxString const& to);
void Fix_GetAllDirsAndFiles(wxString const& folder, wxArrayString& folders, wxArrayString& files);
bool Fix_RemoveFile(wxString const& path);
bool Fix_RemoveDir(wxString const& path);
// Symbolic links met inside the folder are removed as links; what they point
// to is never entered. A path that is itself a link is refused.
bool Fix_RemoveDirRecursive(wxString const& path);
bool Fix_CreateDir(wxString const& path);
// Saves with an indentation of 2 beside the path and renames it over the path,
// so a failed save never leaves a half-written file.
bool Fix_SaveXml(wxXmlDocument const& doc, wxString const& path);

// Sort function: longer texts first.
int CompareStringLength(wxString const& a, wxString const& b);
}  // namespace Brusk::FileSystem
