/*
 * Gathers files from paths and folders into a list of heap-allocated CFile objects that the
 * collection owns. Folders are listed first and their files appended one by one; adding a folder
 * or an array of paths ends with a Filter pass over the whole list. Copying rebuilds the entries
 * from their paths, so no two collections share an object. Clear empties the list but leaves the
 * folder and zip flags, which Init resets.
 */
#include "External/Brusk/FileSystem/FileCollection.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/FileSystemPlatform.h"

#include <wx/dir.h>
#include <wx/log.h>

namespace Brusk::FileSystem
{
namespace FileCollectionDetail
{
bool SameNoCase(wxString const& a, wxString const& b)
{
    return a.length() == b.length() && a.CmpNoCase(b) == 0;
}
}  // namespace FileCollectionDetail

bool IsBookkeepingFile(wxString const& fullName)
{
    using FileCollectionDetail::SameNoCase;
    return fullName.StartsWith(wxS("._")) || SameNoCase(fullName, wxS("desktop.ini")) ||
           SameNoCase(fullName, wxS("Thumbs.db")) || SameNoCase(fullName, wxS(".DS_Store"));
}

void ListFolderFiles(CFolder const& folder, ESubFolderSearch search, wxArrayString& out)
{
    if (!Fix_DoesDirExist(folder.GetFullPath()))
        return;
    wxLogNull quiet;
    // Without following links a link to a folder comes back as a file.
    const int flags = wxDIR_FILES | wxDIR_NO_FOLLOW | (search == kSubFolderSearch_None ? 0 : wxDIR_DIRS);
    wxArrayString found;
    wxDir::GetAllFiles(folder.GetFullPath(), &found, wxS("*.*"), flags);
    // NO_FOLLOW reports links to folders among the files, so they are dropped here. A link to an
    // ordinary file stays in the result.
    for (const wxString& path : found)
        if (!(Platform::IsLink(path) && Fix_DoesDirExist(path)))
            out.Add(path);
}

// Separators are counted rather than characters, so a partly matching name is not taken for a
// folder. "/a/bc/x" and "/a/bd/y" share "/a/b" with two separators, which gives "/a/".
wxFileName GetCommonFolder(wxArrayString const& paths)
{
    if (paths.empty())
        return wxFileName(wxString());
    const wxString& first = paths.front();
    const wxUniChar sep = wxFileName::GetPathSeparator();
    size_t separators = 0;
    for (size_t pos = 0; pos < first.length(); ++pos)
    {
        bool same = true;
        for (size_t k = 1; k < paths.size() && same; ++k)
            same = pos < paths[k].length() && paths[k][pos] == first[pos];
        if (!same)
            break;
        if (first[pos] == sep)
            ++separators;
    }

    const wxFileName parsed(first, wxPATH_NATIVE);
    const wxArrayString dirs = parsed.GetDirs();
    wxString text(sep);
    for (size_t d = 0; d + 1 < separators && d < dirs.size(); ++d)
        text += dirs[d] + sep;
    return wxFileName(text, wxPATH_NATIVE);
}

// Paths that are neither an existing folder nor an existing file are skipped silently, so the list
// may be empty. The caller owns the returned object.
CFileCollection* CFileCollection::S_Create(wxArrayString const& paths)
{
    auto* collection = new CFileCollection();
    for (const wxString& path : paths)
    {
        if (Fix_DoesDirExist(path))
            collection->AddFolder(CFolder(path), kSubFolderSearch_All);
        else if (Fix_DoesFileExist(path))
            collection->Add(path);
    }
    return collection;
}

CFileCollection::CFileCollection(CFileCollection const& other)
{
    *this = other;
}

CFileCollection& CFileCollection::operator=(CFileCollection const& other)
{
    // Without this test, assigning a collection to itself would delete the files it is about to
    // copy.
    if (this == &other)
        return *this;
    Clear();
    m_folder = other.m_folder;
    m_zip = other.m_zip;
    for (CFile const* file : other.m_files)
        Add(file->GetFullPath());
    return *this;
}

CFileCollection::~CFileCollection()
{
    Clear();
}

void CFileCollection::Init()
{
    m_folder = false;
    m_zip = false;
}

void CFileCollection::AddFolder(CFolder const& folder, ESubFolderSearch search)
{
    // Set even when the folder is missing or holds no files.
    m_folder = true;
    wxArrayString found;
    ListFolderFiles(folder, search, found);
    for (const wxString& path : found)
        Add(path);
    Filter();
}

void CFileCollection::Add(wxString const& path)
{
    m_files.push_back(new CFile(path));
}

void CFileCollection::Add(CFile const& file)
{
    // Only the path is taken over; the caller keeps its object, and anything a subclass adds is
    // not carried along.
    Add(file.GetFullPath());
}

void CFileCollection::Add(wxArrayString const& paths)
{
    for (const wxString& path : paths)
        Add(path);
    Filter();
}

void CFileCollection::Assign(wxArrayString const& paths)
{
    Clear();
    Init();
    Add(paths);
}

void CFileCollection::Filter()
{
    // The index moves on only when an entry is kept, because erasing shifts the next one into the
    // same place.
    size_t i = 0;
    while (i < m_files.size())
    {
        if (IsBookkeepingFile(m_files[i]->GetFullName()))
        {
            delete m_files[i];
            m_files.erase(m_files.begin() + long(i));
        }
        else
            ++i;
    }
}

void CFileCollection::Clear()
{
    for (CFile const* file : m_files)
        delete file;
    m_files.clear();
}

// The iterator keeps its index and so refers to the following file afterwards; do not advance it
// after a removal. Passing End() makes at() throw.
void CFileCollection::Remove(CIterator& it)
{
    CFile const* file = m_files.at(it.GetIndex());
    delete file;
    m_files.erase(m_files.begin() + long(it.GetIndex()));
}

// Compares the full path text exactly, including letter case, so another spelling of the same file
// is not found.
bool CFileCollection::Contains(CFile const& file) const
{
    const wxString path = file.GetFullPath();
    for (CFile const* own : m_files)
    {
        const wxString ownPath = own->GetFullPath();
        if (ownPath.length() == path.length() && ownPath == path)
            return true;
    }
    return false;
}

void CFileCollection::GetFileNames(wxArrayString& out) const
{
    out.clear();
    for (CFile const* file : m_files)
        out.Add(file->GetFullPath());
}

void CFileCollection::GetFileNames(CFileExtension const& ext, wxArrayString& out) const
{
    out.clear();
    GetFileNames_(ext, out);
}

// Appends to out without clearing it. Results are grouped by extension in the order given, and an
// extension listed twice adds its files twice.
void CFileCollection::GetFileNames(std::vector<CFileExtension> const& exts, wxArrayString& out) const
{
    for (const CFileExtension& ext : exts)
        GetFileNames_(ext, out);
}

void CFileCollection::GetFileNames_(CFileExtension const& ext, wxArrayString& out) const
{
    for (CFile const* file : m_files)
        if (file->GetExtension() == ext)
            out.Add(file->GetFullPath());
}

wxFileName CFileCollection::GetCommonFolder() const
{
    wxArrayString paths;
    GetFileNames(paths);
    return FileSystem::GetCommonFolder(paths);
}
}  // namespace Brusk::FileSystem
