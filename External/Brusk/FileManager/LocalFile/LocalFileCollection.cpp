/*
 * Gathers local files from paths and folders into a list of shared handles, and sorts, filters and
 * searches that list. Adding a path reads nothing from the file; sorting by location is what makes
 * the headers be read. Folder contents pass through the bookkeeping filter, while single paths are
 * appended as given. Copies of a collection share the same file objects, so a header cached
 * through one is seen through the other.
 */
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"

#include "External/Brusk/FileManager/Util/NameUtil.h"
#include "External/Brusk/FileSystem/FileOps.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace Brusk::FileManager
{
void CLocalFileCollection::S_Populate(wxArrayString const& paths, CLocalFileCollection& out)
{
    for (const wxString& path : paths)
    {
        // Folders are expanded with their subfolders, and a path that is neither folder nor file
        // is skipped silently. The collection is not cleared first, so results are appended.
        if (FileSystem::Fix_DoesDirExist(path))
            out.AddFolder(FileSystem::CFolder(path), kSubFolderSearch_All);
        else if (FileSystem::Fix_DoesFileExist(path))
            out.Add(path);
    }
}

CLocalFileCollection* CLocalFileCollection::S_Create(wxArrayString const& paths)
{
    // The caller owns the returned collection and must delete it.
    auto* collection = new CLocalFileCollection();
    S_Populate(paths, *collection);
    return collection;
}

bool CLocalFileCollection::S_SortByName(CLocalFilePtr const& a, CLocalFilePtr const& b)
{
    const wxCharBuffer left = Util::ToLocaleBytes(a->GetName());
    const wxCharBuffer right = Util::ToLocaleBytes(b->GetName());
    // Compares the shared length first and lets the shorter name win a tie, so "ab" sorts before
    // "abc".
    const size_t common = std::min(left.length(), right.length());
    const int cmp = std::memcmp(left.data(), right.data(), common);
    return cmp < 0 || (cmp == 0 && left.length() < right.length());
}

bool CLocalFileCollection::S_SortByLocation(CLocalFilePtr const& a, CLocalFilePtr const& b)
{
    // Get() is used because the const handle's arrow gives a const file, while GetMetaData may
    // have to read and cache the header.
    FileStream::CMetaData const* left = a.Get()->GetMetaData();
    FileStream::CMetaData const* right = b.Get()->GetMetaData();
    // The order is bank, then entry, then name: bank 1 entry 9 comes before bank 2 entry 0, and
    // files at the same place are ordered by name.
    if (left->GetBank() == right->GetBank() && left->GetEntry() == right->GetEntry())
        return S_SortByName(a, b);
    if (left->GetBank() != right->GetBank())
        return left->GetBank() < right->GetBank();
    return left->GetEntry() < right->GetEntry();
}

CLocalFileCollection& CLocalFileCollection::operator=(CLocalFileCollection const& other)
{
    // Without this check, Clear would empty the source before it is copied.
    if (this == &other)
        return *this;
    Clear();
    m_files = other.m_files;
    m_folder = other.m_folder;
    m_zip = other.m_zip;
    return *this;
}

void CLocalFileCollection::Init()
{
    m_folder = false;
    m_zip = false;
}

void CLocalFileCollection::Assign(wxArrayString const& paths)
{
    Clear();
    Init();
    Add(paths);
}

void CLocalFileCollection::Add(wxString const& path)
{
    m_files.push_back(CLocalFile::S_GetPtr(path));
}

void CLocalFileCollection::Add(wxArrayString const& paths)
{
    for (const wxString& path : paths)
        Add(path);
}

void CLocalFileCollection::Add(CLocalFilePtr const& file)
{
    m_files.push_back(file);
}

void CLocalFileCollection::AddFolder(FileSystem::CFolder const& folder, ESubFolderSearch search)
{
    // Set even when the folder turns out to hold no files.
    m_folder = true;
    wxArrayString found;
    FileSystem::ListFolderFiles(folder, search, found);
    Add(found);
    // Runs over the whole list, so bookkeeping files added earlier by path are dropped here too.
    Filter();
}

void CLocalFileCollection::Filter()
{
    std::erase_if(m_files, [](CLocalFilePtr const& file) { return FileSystem::IsBookkeepingFile(file->GetFullName()); });
}

void CLocalFileCollection::Remove(CIterator const& it)
{
    // The at() call below is there for its range check: a stale index throws std::out_of_range
    // before erase could be given an invalid position.
    const unsigned int index = it.GetIndex();
    (void)m_files.at(index);
    m_files.erase(m_files.begin() + long(index));
}

bool CLocalFileCollection::Contains(CLocalFilePtr const& file) const
{
    // Matches by full path, so a different handle to the same path counts as contained. The
    // comparison is case-sensitive.
    const wxString path = file->GetFullPath();
    return std::any_of(m_files.begin(), m_files.end(),
                       [&](CLocalFilePtr const& own) { return own->GetFullPath() == path; });
}

void CLocalFileCollection::GetFileNames(wxArrayString& out) const
{
    out.clear();
    for (CLocalFilePtr const& file : m_files)
        out.Add(file->GetFullPath());
}

wxFileName CLocalFileCollection::GetCommonFolder() const
{
    wxArrayString paths;
    GetFileNames(paths);
    return FileSystem::GetCommonFolder(paths);
}

void CLocalFileCollection::Sort(ESort sort)
{
    // Every value other than kSort_Name sorts by location.
    if (sort != kSort_Name)
    {
        // GetMetaData caches its record, so repeated comparisons read each header once.
        std::sort(m_files.begin(), m_files.end(), &S_SortByLocation);
        return;
    }
    // The order of S_SortByName, with each name turned into bytes once rather
    // than at every comparison: std::string compares bytes as unsigned, as memcmp does.
    std::vector<std::pair<std::string, CLocalFilePtr>> keyed;
    keyed.reserve(m_files.size());
    for (CLocalFilePtr const& file : m_files)
    {
        const wxCharBuffer bytes = Util::ToLocaleBytes(file->GetName());
        keyed.emplace_back(std::string(bytes.data(), bytes.length()), file);
    }
    // Compares the name alone, as handles have no order of their own. std::sort is not stable, so
    // files with equal names may end up in either order.
    std::sort(keyed.begin(), keyed.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    // The pairs hold their own handles, so no file is deleted while the slots are being
    // overwritten.
    for (size_t i = 0; i < keyed.size(); ++i)
        m_files[i] = keyed[i].second;
}
}  // namespace Brusk::FileManager
