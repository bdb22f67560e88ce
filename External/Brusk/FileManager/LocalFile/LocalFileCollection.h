#pragma once

// The ordered list of local files that travels with every download, bank
// download, comparison and conversion: built from paths and folders without
// the files operating systems leave behind, sortable by name or location.

#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileSystem/FileCollection.h"

#include <wx/arrstr.h>
#include <wx/filename.h>

#include <vector>

namespace Brusk::FileManager
{
using FileSystem::ESubFolderSearch;
using FileSystem::kSubFolderSearch_All;
using FileSystem::kSubFolderSearch_None;

class CLocalFileCollection
{
public:
    enum ESort : int
    {
        kSort_Location = 0,
        kSort_Name = 1,
    };

    using CIterator = FileSystem::CIndexIterator<CLocalFileCollection>;

    // Existing folders are added with every sub-folder, existing files as
    // they are; other paths are skipped.
    static void S_Populate(wxArrayString const& paths, CLocalFileCollection& out);
    static CLocalFileCollection* S_Create(wxArrayString const& paths);

    static bool S_SortByName(CLocalFilePtr const& a, CLocalFilePtr const& b);
    // Reads both headers; files without a location go last, ties by name.
    static bool S_SortByLocation(CLocalFilePtr const& a, CLocalFilePtr const& b);

    CLocalFileCollection() = default;
    CLocalFileCollection(CLocalFileCollection const& other) = default;
    CLocalFileCollection& operator=(CLocalFileCollection const& other);
    virtual ~CLocalFileCollection() = default;

    void Init();

    // Every path as a file, unchecked and unfiltered; both flags cleared.
    void Assign(wxArrayString const& paths);
    void Add(wxString const& path);
    void Add(wxArrayString const& paths);
    void Add(CLocalFilePtr const& file);
    void AddFolder(FileSystem::CFolder const& folder, ESubFolderSearch search);
    // Drops the files operating systems leave behind.
    void Filter();
    void Remove(CIterator const& it);
    void Clear() { m_files.clear(); }
    void Destroy() { Clear(); }

    unsigned int GetCnt() const { return unsigned(m_files.size()); }
    unsigned int Size() const { return GetCnt(); }
    // The index must be below the count.
    CLocalFilePtr Get(unsigned int index) const { return m_files.at(index); }

    CIterator Begin() const { return CIterator(this, 0); }
    CIterator End() const { return CIterator(this, GetCnt()); }

    bool IsFolder() const { return m_folder; }
    void SetFolder(bool folder) { m_folder = folder; }
    bool IsZip() const { return m_zip; }
    void SetZip(bool zip) { m_zip = zip; }

    // Same full path, letter case included.
    bool Contains(CLocalFilePtr const& file) const;
    void GetFileNames(wxArrayString& out) const;
    wxFileName GetCommonFolder() const;
    void Sort(ESort sort);

private:
    std::vector<CLocalFilePtr> m_files;
    bool m_folder = false;
    bool m_zip = false;
};
}  // namespace Brusk::FileManager
