#pragma once

// The files of one program bundle: base files (programs) and the sounds they
// depend on, by path below the bundle's folder and by address on the
// instrument, walked in the orders that downloads and uploads need.

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace Brusk::FileSystem
{
class CFolder;
}

namespace Brusk::FileManager::Feature
{
using Pellix::Protocol::FileTransfer::SFileSpec;
struct SDep;

class CFile
{
public:
    enum EFileClass : uint32_t
    {
        kFileClassBase = 0,
        kFileClassDependency = 1,
        kFileClassBoth = 2,  // a dependency with dependencies of its own
        kFileClassNone = 3,
    };

    explicit CFile(const wxString& relPath) : m_relPath(relPath) {}
    explicit CFile(const SFileSpec& spec) : m_spec(spec) {}
    // A copy has no dependencies: they belong to the original's tree.
    CFile(const CFile& other) { *this = other; }
    CFile& operator=(const CFile& other);

    // Keeps path and address.
    void Init();

    wxString GetRelPath() const { return m_relPath; }
    void SetRelPath(const wxString& relPath) { m_relPath = relPath; }
    const SFileSpec& GetSpec() const { return m_spec; }
    void SetSpec(const SFileSpec& spec) { m_spec = spec; }
    EFileClass GetFileClass() const { return m_class; }
    void SetFileClass(EFileClass fileClass) { m_class = fileClass; }
    bool IsTransferred() const { return m_transferred; }
    void SetTransferred(bool transferred) { m_transferred = transferred; }
    bool IsDependency() const { return m_class == kFileClassDependency || m_class == kFileClassBoth; }
    bool HasDependency() const { return m_class == kFileClassBase || m_class == kFileClassBoth; }
    const std::vector<CFile*>& GetDeps() const { return m_deps; }
    std::vector<CFile*>& GetDepsNonConst() { return m_deps; }
    // No check for a file already listed.
    void AddDep(CFile* file) { m_deps.push_back(file); }

private:
    wxString m_relPath;
    SFileSpec m_spec;
    bool m_transferred = false;
    EFileClass m_class = kFileClassNone;
    std::vector<CFile*> m_deps;  // files of the same tree, not owned
};

// Both append to out. A file reached along two paths is listed twice; a file
// already on the path from the start is not entered again, so cycles end.
// Every file, each before the files it depends on.
void Iterate_FullTreeDepthFirst(CFile& file, std::vector<CFile*>& out);
// Every file after the files it depends on; base files are left out.
void Iterate_DepsOnlyLeavesFirst(CFile& file, std::vector<CFile*>& out);

// Makes path relative to the folder base; false (path unchanged) when the two
// lie on different volumes.
bool MakeRelativeTo(wxString& path, const wxString& base);

class CFileTree
{
public:
    enum ETraverse : uint32_t
    {
        kTraverseFullTreeDepthFirst = 0,
        kTraverseBaseFiles = 1,
        kTraverseDepsOnlyLeavesFirst = 2,
        kTraverseAll = 3,
    };

    enum ESetDeps : uint32_t
    {
        kSetDepsUnique = 0,
        kSetDepsAll = 1,
    };

    using const_iterator = std::vector<CFile*>::const_iterator;
    using iterator = std::vector<CFile*>::iterator;

    CFileTree() = default;
    // From a bundle's meta data; paths that would leave the bundle folder are skipped.
    CFileTree(const std::vector<SDep>& files, const Brusk::FileSystem::CFolder& root);
    // From files chosen on the instrument; every one a base file.
    CFileTree(const std::vector<SFileSpec>& files, const Brusk::FileSystem::CFolder& root);
    ~CFileTree() { Clear(); }
    CFileTree(const CFileTree&) = delete;
    CFileTree& operator=(const CFileTree&) = delete;

    // Keeps the root folder.
    void Clear();

    CFile* AddFile(const wxString& relPath);
    CFile* AddFile(const SFileSpec& spec);
    // Exact, case-sensitive comparison.
    CFile* GetFile_Rel(const wxString& relPath) const;
    CFile* GetFile_Abs(const wxString& path) const;
    CFile* GetFile(const SFileSpec& spec) const;
    // Only a file of class 0; its dependencies stay in the tree.
    void RemoveBaseFile(const SFileSpec& spec);
    wxString GetRootDir() const { return m_root; }
    void SetTransferred(const std::vector<SFileSpec>& files);
    void SetDeps(const SFileSpec& file, const std::vector<SFileSpec>& deps, ESetDeps mode);
    void SetPath_Rel(const SFileSpec& spec, const wxString& relPath);
    void SetPath_Abs(const SFileSpec& spec, const wxString& path);

    const_iterator ConstBegin() const { return m_files.begin(); }
    const_iterator ConstEnd() const { return m_files.end(); }
    iterator Begin() { return m_files.begin(); }
    iterator End() { return m_files.end(); }

    // Empties out first.
    void Traverse(ETraverse order, std::vector<CFile*>& out) const;

private:
    std::vector<CFile*> m_files;  // owned, in the order added
    wxString m_root;
};
}  // namespace Brusk::FileManager::Feature
