/*
 * Wraps the wxWidgets file calls so that failures reach callers through return values, with
 * wxLogNull silencing the log messages where they could arise. Lookups try the path as given and
 * then its re-encoded form. Recursive listing and recursive removal share Collect, which walks a
 * folder and sorts what it meets into files and folders.
 */
#include "External/Brusk/FileSystem/FileOps.h"

#include "External/Brusk/FileSystem/FileSystemPlatform.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>

namespace Brusk::FileSystem
{
namespace FileOpsDetail
{
// Round-trips the path through the file-name encoding, so a name that was
// decoded differently (for example from a drop) still finds the file.
wxString Normalise(wxString const& path)
{
    // The conversion yields no data when the name cannot be expressed in the file-name encoding;
    // the path is then used as it stands.
    const wxCharBuffer bytes = path.fn_str();
    if (!bytes.data())
        return path;
    return wxString(bytes.data(), wxConvLibc, bytes.length());
}

// wxFileName takes the last part of a path for a file name unless a separator follows.
// Fix_CreateDir depends on this when it strips the last folder to find the parent.
wxString WithSeparator(wxString const& path)
{
    const wxString sep = wxFileName::GetPathSeparators().Left(1);
    return path.EndsWith(sep) ? path : path + sep;
}

// Appends to both arrays. A missing or unreadable folder adds nothing, which callers cannot tell
// from an empty one.
void Collect(wxString const& folder, wxArrayString& folders, wxArrayString& files, int flags)
{
    if (!Fix_DoesDirExist(folder))
        return;
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return;
    wxDirTraverserDetailed walker(files, folders);
    dir.Traverse(walker, wxEmptyString, flags);
}
}  // namespace FileOpsDetail

using namespace FileOpsDetail;

wxDirTraverseResult wxDirTraverserDetailed::OnFile(wxString const& path)
{
    m_files.Add(path);
    return wxDIR_CONTINUE;
}

wxDirTraverseResult wxDirTraverserDetailed::OnDir(wxString const& path)
{
    m_folders.Add(path);
    // Continuing here is what makes the traversal descend into the folder.
    return wxDIR_CONTINUE;
}

bool Fix_DoesFileExist(wxString const& path)
{
    if (wxFileName::FileExists(path))
        return true;
    return wxFileName::FileExists(Normalise(path));
}

bool Fix_DoesDirExist(wxString const& path)
{
    // With a separator added, an empty path would become the root folder and be reported as
    // existing.
    if (path.empty())
        return false;
    const wxString withSep = WithSeparator(path);
    if (wxFileName::DirExists(withSep))
        return true;
    return wxFileName::DirExists(Normalise(withSep));
}

bool Fix_GetFileTimes(wxString const& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation)
{
    wxLogNull quiet;
    return wxFileName(Normalise(path)).GetTimes(access, modification, creation);
}

bool Fix_SetFileTimes(wxString const& path, wxDateTime const* access, wxDateTime const* modification,
                      wxDateTime const* creation)
{
    wxLogNull quiet;
    return wxFileName(path).SetTimes(access, modification, creation);
}

wxDateTime Fix_GetModificationTime(wxString const& path)
{
    wxDateTime modification;
    // Callers must test the returned date with IsValid, since failure yields an invalid one.
    if (!Fix_GetFileTimes(path, nullptr, &modification, nullptr))
        return wxDateTime();
    return modification;
}

bool Fix_RenameFile(wxString const& from, wxString const& to)
{
    wxLogNull quiet;
    // The last argument allows an existing target to be replaced, which Fix_SaveXml needs.
    return wxRenameFile(Normalise(from), Normalise(to), true);
}

void Fix_GetAllDirsAndFiles(wxString const& folder, wxArrayString& folders, wxArrayString& files)
{
    Collect(folder, folders, files, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
}

bool Fix_RemoveFile(wxString const& path)
{
    wxLogNull quiet;
    return wxRemoveFile(path);
}

bool Fix_RemoveDir(wxString const& path)
{
    wxLogNull quiet;
    return wxFileName::Rmdir(path);
}

bool Fix_RemoveDirRecursive(wxString const& path)
{
    // Refuses very short paths such as "/" or "C:\", where a mistake would wipe a whole drive.
    if (path.length() < 4)
        return false;
    // A folder that is already gone counts as removed.
    if (!Fix_DoesDirExist(path))
        return true;
    // Removing through a link would empty a folder the caller never named.
    if (Platform::IsLink(path))
        return false;

    wxArrayString folders, files;
    // Without following links: a link to a folder is listed as a file and
    // unlinked, never walked into.
    Collect(path, folders, files, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);

    wxLogNull quiet;
    // Stops at the first failure; files deleted up to then stay deleted.
    for (const wxString& file : files)
        if (!wxRemoveFile(file))
            return false;
    // A folder must be empty before Rmdir accepts it. A subfolder's path is always longer than its
    // parent's, so longest first removes "/a/b/c" before "/a/b".
    folders.Sort(CompareStringLength);
    for (const wxString& folder : folders)
        if (!wxFileName::Rmdir(folder))
            return false;
    return wxFileName::Rmdir(path);
}

bool Fix_CreateDir(wxString const& path)
{
    if (Fix_DoesDirExist(path))
        return true;
    wxFileName parent(WithSeparator(path), wxPATH_NATIVE);
    parent.RemoveLastDir();
    // The recursive result can be ignored: if the parent is still missing, wxMkdir below fails and
    // reports it.
    if (parent.GetDirCount() > 1 && !Fix_DoesDirExist(parent.GetFullPath()))
        Fix_CreateDir(parent.GetFullPath());
    wxLogNull quiet;
    return wxMkdir(path, 0777);
}

int CompareStringLength(wxString const& a, wxString const& b)
{
    // Negative when a is longer, so sorting puts long paths first: "/a/b" against "/a" gives 2 - 4
    // = -2.
    return int(b.length()) - int(a.length());
}
bool Fix_SaveXml(wxXmlDocument const& doc, wxString const& path)
{
    wxLogNull quiet;
    // The temporary file is created next to the target, so the document is complete before it
    // replaces the old file.
    const wxString temp = wxFileName::CreateTempFileName(path);
    if (temp.empty())
        return false;
    bool ok;
    {
        // The inner scope destroys the stream before the rename, as Windows does not rename a file
        // that is still open.
        wxFileOutputStream out(temp);
        ok = out.IsOk() && doc.Save(out, 2) && out.Close();
    }
    if (ok && Fix_RenameFile(temp, path))
        return true;
    Fix_RemoveFile(temp);
    return false;
}
}  // namespace Brusk::FileSystem
