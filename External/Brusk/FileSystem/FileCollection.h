#pragma once

#include "External/Brusk/FileSystem/File.h"

#include <wx/arrstr.h>
#include <wx/filename.h>

#include <vector>

namespace Brusk::FileSystem
{
enum ESubFolderSearch
{
    kSubFolderSearch_All = 0,   // the folder and every folder below it
    kSubFolderSearch_None = 1,  // only what lies directly in the folder
};

// True for the files desktops, file browsers and resource-fork copiers leave
// behind: names beginning "._", and "desktop.ini", "Thumbs.db", ".DS_Store"
// in any letter case.
bool IsBookkeepingFile(wxString const& fullName);
// Appends the files of the folder in listing order: only those directly in
// it (kSubFolderSearch_None) or those at any depth. Hidden entries are left
// out; links to folders are neither walked nor listed, so a link loop cannot
// walk forever.
void ListFolderFiles(CFolder const& folder, ESubFolderSearch search, wxArrayString& out);
// The folder the paths share, ending in a separator; counted from the
// separators of their common beginning. Empty for no paths.
wxFileName GetCommonFolder(wxArrayString const& paths);

// A position in a collection that hands out its elements by index (Get);
// positions compare by index.
template <class Collection>
class CIndexIterator
{
public:
    CIndexIterator(Collection const* collection, unsigned int index) : m_collection(collection), m_index(index) {}

    auto operator*() const { return m_collection->Get(m_index); }
    auto operator->() const { return m_collection->Get(m_index); }
    CIndexIterator& operator++()
    {
        ++m_index;
        return *this;
    }
    bool operator==(CIndexIterator const& other) const { return m_index == other.m_index; }
    bool operator!=(CIndexIterator const& other) const { return m_index != other.m_index; }
    unsigned int GetIndex() const { return m_index; }

private:
    Collection const* m_collection;
    unsigned int m_index;
};

// An owning, ordered list of files gathered from paths or folders, without
// the bookkeeping files operating systems leave behind.
class CFileCollection
{
public:
    using CIterator = CIndexIterator<CFileCollection>;

    static CFileCollection* S_Create(wxArrayString const& paths);

    CFileCollection() = default;
    CFileCollection(CFileCollection const& other);
    CFileCollection& operator=(CFileCollection const& other);
    virtual ~CFileCollection();

    void Init();

    void AddFolder(CFolder const& folder, ESubFolderSearch search);
    void Add(wxString const& path);
    void Add(CFile const& file);
    void Add(wxArrayString const& paths);
    void Assign(wxArrayString const& paths);
    void Filter();

    bool IsFolder() const { return m_folder; }
    void SetFolder(bool folder) { m_folder = folder; }
    bool IsZip() const { return m_zip; }
    void SetZip(bool zip) { m_zip = zip; }

    unsigned int GetCnt() const { return unsigned(m_files.size()); }
    CFile const* Get(unsigned int index) const { return m_files.at(index); }

    void Clear();
    void Destroy() { Clear(); }
    void Remove(CIterator& it);
    bool Contains(CFile const& file) const;

    void GetFileNames(wxArrayString& out) const;
    void GetFileNames(CFileExtension const& ext, wxArrayString& out) const;
    void GetFileNames(std::vector<CFileExtension> const& exts, wxArrayString& out) const;
    void GetFileNames_(CFileExtension const& ext, wxArrayString& out) const;

    wxFileName GetCommonFolder() const;

    CIterator Begin() const { return CIterator(this, 0); }
    CIterator End() const { return CIterator(this, GetCnt()); }
    CIterator begin() const { return Begin(); }
    CIterator end() const { return End(); }

private:
    std::vector<CFile const*> m_files;
    bool m_folder = false;
    bool m_zip = false;
};
}  // namespace Brusk::FileSystem
