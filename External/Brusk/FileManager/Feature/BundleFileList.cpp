/*
 * Keeps the files of a bundle as a graph: the tree owns its CFile objects, and the dependency
 * lists only borrow pointers to them. Both constructors look a file up before creating it, so a
 * path or address named twice ends as one node; SetDeps and the path setters then complete a tree
 * built from addresses. The class a file gets while the tree is built steers what follows:
 * Traverse starts its two recursive walks at base files only, and they go deeper only where
 * HasDependency is true.
 */
#include "External/Brusk/FileManager/Feature/BundleFileList.h"

#include "External/Brusk/FileManager/Feature/BundleMeta.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/Zip/Archive.h"

#include <wx/filename.h>

#include <algorithm>
#include <set>

namespace Brusk::FileManager::Feature
{
namespace BundleFileListDetail
{
// The path holds the files from the start of the walk down to the current one.
void FullTreeDepthFirst(CFile& file, std::vector<CFile*>& out, std::vector<const CFile*>& path)
{
    out.push_back(&file);
    if (!file.HasDependency())
        return;
    // Pushed before the loop, so a file that lists itself is caught too. Only the current path is
    // tested: if P needs A and B, and both need S, A is popped before B is entered and S comes out
    // under each.
    path.push_back(&file);
    for (CFile* dep : file.GetDeps())
        if (std::find(path.begin(), path.end(), dep) == path.end())
            FullTreeDepthFirst(*dep, out, path);
    path.pop_back();
}

// For a base P that needs Q, which needs S, this gives S, Q, while FullTreeDepthFirst gives P, Q,
// S. Q must be of class Both for S to be reached.
void DepsOnlyLeavesFirst(CFile& file, std::vector<CFile*>& out, std::vector<const CFile*>& path)
{
    if (file.HasDependency())
    {
        path.push_back(&file);
        for (CFile* dep : file.GetDeps())
            if (std::find(path.begin(), path.end(), dep) == path.end())
                DepsOnlyLeavesFirst(*dep, out, path);
        path.pop_back();
    }
    if (file.GetFileClass() != CFile::kFileClassBase)
        out.push_back(&file);
}

void KeepFirstOfEach(std::vector<CFile*>& files)
{
    std::set<const CFile*> seen;
    // The lambda holds seen by reference, so copies of it made by the algorithm share one set; A,
    // B, A becomes A, B.
    std::erase_if(files, [&](const CFile* f) { return !seen.insert(f).second; });
}
}  // namespace BundleFileListDetail

using namespace BundleFileListDetail;

CFile& CFile::operator=(const CFile& other)
{
    // The copy constructor comes through here as well, so a new field is copied only if it is
    // added to this list. Assigning a file to itself empties its dependencies.
    m_relPath = other.m_relPath;
    m_spec = other.m_spec;
    m_transferred = other.m_transferred;
    m_class = other.m_class;
    m_deps.clear();
    return *this;
}

void CFile::Init()
{
    m_transferred = false;
    m_class = kFileClassNone;
    m_deps.clear();
}

void Iterate_FullTreeDepthFirst(CFile& file, std::vector<CFile*>& out)
{
    std::vector<const CFile*> path;
    FullTreeDepthFirst(file, out, path);
}

void Iterate_DepsOnlyLeavesFirst(CFile& file, std::vector<CFile*>& out)
{
    std::vector<const CFile*> path;
    DepsOnlyLeavesFirst(file, out, path);
}

bool MakeRelativeTo(wxString& path, const wxString& base)
{
    wxFileName name(path);
    if (!name.MakeRelativeTo(base))
        return false;
    path = name.GetFullPath();
    return true;
}

CFileTree::CFileTree(const std::vector<SDep>& files, const Brusk::FileSystem::CFolder& root)
    : m_root(root.GetFullPath())
{
    for (const SDep& entry : files)
    {
        // An entry rejected here takes its whole dependency list with it; a rejected dependency
        // below drops only itself.
        if (!Brusk::Zip::IsSafeEntryName(entry.m_file))
            continue;
        // Must be asked before AddFile, which creates the file and would make the answer true for
        // every entry.
        const bool existed = GetFile_Rel(entry.m_file) != nullptr;
        CFile* file = AddFile(entry.m_file);
        // The order of entries decides the class. If P lists Q and Q's own entry follows, Q goes
        // from dependency to Both; if Q's entry comes first, Q is base and stays base when P names
        // it.
        file->SetFileClass(existed ? CFile::kFileClassBoth : CFile::kFileClassBase);
        for (const wxString& depPath : entry.m_deps)
        {
            if (!Brusk::Zip::IsSafeEntryName(depPath))
                continue;
            const bool depExisted = GetFile_Rel(depPath) != nullptr;
            CFile* dep = AddFile(depPath);
            if (!depExisted)
                dep->SetFileClass(CFile::kFileClassDependency);
            file->AddDep(dep);
        }
    }
    // Gathered first: a file may be its own dependency, and its list must not
    // change while it is being walked.
    std::set<CFile*> withDeps;
    // Picks the files that others depend on and that have a list of their own; only their lists
    // lose repeats.
    for (CFile* file : m_files)
        for (CFile* dep : file->GetDeps())
            if (dep->HasDependency())
                withDeps.insert(dep);
    for (CFile* file : withDeps)
        KeepFirstOfEach(file->GetDepsNonConst());
}

CFileTree::CFileTree(const std::vector<SFileSpec>& files, const Brusk::FileSystem::CFolder& root)
    : m_root(root.GetFullPath())
{
    for (const SFileSpec& spec : files)
        AddFile(spec)->SetFileClass(CFile::kFileClassBase);
}

void CFileTree::Clear()
{
    // The order of deletion does not matter, since a CFile never touches its dependencies when
    // destroyed. Pointers handed out earlier are dangling afterwards.
    for (CFile* file : m_files)
        delete file;
    m_files.clear();
}

CFile* CFileTree::AddFile(const wxString& relPath)
{
    if (CFile* file = GetFile_Rel(relPath))
        return file;
    // Each file is allocated on its own, so its address survives growth of m_files; the dependency
    // lists rely on this.
    m_files.push_back(new CFile(relPath));
    return m_files.back();
}

CFile* CFileTree::AddFile(const SFileSpec& spec)
{
    if (CFile* file = GetFile(spec))
        return file;
    m_files.push_back(new CFile(spec));
    return m_files.back();
}

CFile* CFileTree::GetFile_Rel(const wxString& relPath) const
{
    for (CFile* file : m_files)
        if (file->GetRelPath() == relPath)
            return file;
    return nullptr;
}

CFile* CFileTree::GetFile_Abs(const wxString& path) const
{
    wxString relPath = path;
    // The result may be ignored: on failure relPath is still the full path and is looked up as it
    // stands.
    MakeRelativeTo(relPath, m_root);
    return GetFile_Rel(relPath);
}

CFile* CFileTree::GetFile(const SFileSpec& spec) const
{
    for (CFile* file : m_files)
        if (file->GetSpec() == spec)
            return file;
    return nullptr;
}

void CFileTree::RemoveBaseFile(const SFileSpec& spec)
{
    const auto at = std::find_if(m_files.begin(), m_files.end(), [&](const CFile* f) {
        return f->GetFileClass() == CFile::kFileClassBase && f->GetSpec() == spec;
    });
    if (at == m_files.end())
        return;
    // The pointer is saved first because erase invalidates the iterator, and the object is deleted
    // last, once no list refers to it.
    CFile* removed = *at;
    m_files.erase(at);
    // A base file may also be listed as a dependency (in a tree from meta
    // data); no list may keep a pointer to it.
    for (CFile* file : m_files)
        std::erase(file->GetDepsNonConst(), removed);
    delete removed;
}

void CFileTree::SetTransferred(const std::vector<SFileSpec>& files)
{
    for (const SFileSpec& spec : files)
        if (CFile* file = GetFile(spec))
            file->SetTransferred(true);
}

void CFileTree::SetDeps(const SFileSpec& spec, const std::vector<SFileSpec>& deps, ESetDeps mode)
{
    CFile* file = GetFile(spec);
    if (!file)
        return;
    // Without this a dependency would keep a class for which HasDependency is false, and the walks
    // would not enter the list filled below. A base file keeps its class.
    if (file->GetFileClass() == CFile::kFileClassDependency)
        file->SetFileClass(CFile::kFileClassBoth);
    for (const SFileSpec& depSpec : deps)
    {
        CFile* dep = AddFile(depSpec);
        dep->SetFileClass(CFile::kFileClassDependency);
        const std::vector<CFile*>& listed = file->GetDeps();
        // In unique mode an address already listed is skipped: a list holding A, given A and B,
        // gains only B. Repeats within deps are caught too, since listed refers to the live list.
        if (mode == kSetDepsAll || std::none_of(listed.begin(), listed.end(),
                                                [&](const CFile* f) { return f->GetSpec() == depSpec; }))
            file->AddDep(dep);
    }
}

void CFileTree::SetPath_Rel(const SFileSpec& spec, const wxString& relPath)
{
    if (CFile* file = GetFile(spec))
        file->SetRelPath(relPath);
}

void CFileTree::SetPath_Abs(const SFileSpec& spec, const wxString& path)
{
    wxString relPath = path;
    MakeRelativeTo(relPath, m_root);
    SetPath_Rel(spec, relPath);
}

void CFileTree::Traverse(ETraverse order, std::vector<CFile*>& out) const
{
    out.clear();
    // Each walk appends to out, so a dependency shared by two base files appears once for each of
    // them.
    for (CFile* file : m_files)
    {
        switch (order)
        {
        case kTraverseFullTreeDepthFirst:
            if (file->GetFileClass() == CFile::kFileClassBase)
                Iterate_FullTreeDepthFirst(*file, out);
            break;
        case kTraverseBaseFiles:
            if (file->GetFileClass() == CFile::kFileClassBase)
                out.push_back(file);
            break;
        case kTraverseDepsOnlyLeavesFirst:
            if (file->GetFileClass() == CFile::kFileClassBase)
                Iterate_DepsOnlyLeavesFirst(*file, out);
            break;
        default: out.push_back(file); break;
        }
    }
}
}  // namespace Brusk::FileManager::Feature
