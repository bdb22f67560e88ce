#pragma once

// Program dependencies read against the partition images: a display name and
// presence for one dependency, the files that refer to a file, and a file's
// dependencies split into present and missing ones.

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Rules/IndexTable.h"
#include "External/Brusk/Protocol/FileTransfer/AddressTable.h"

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Brusk::Protocol::FileTransfer
{
class CFile;
}

namespace Brusk::FileManager::Util
{
namespace DepHelpersDetail
{
// The name a dependency stores, read as the instrument's names are.
wxString StoredName(SDepSpec const& dep);
// The same of a name taken from a dependency's field (up to its first zero).
wxString StoredName(std::string_view name);
}  // namespace DepHelpersDetail

class CDepSpec
{
public:
    // dep must outlive this object. The catalogue key names the partition the
    // dependency points into; the entity word names an unused slot.
    CDepSpec(ICommandEx const& command, SDepSpec const& dep, wxString const& catalogueKey, wxString const& entity);
    ~CDepSpec() = default;

    unsigned GetPartition() const { return m_dep->partition; }
    bool IsInUse() const { return m_dep->status != kStatus_NotInUse; }
    wxString GetName() const;
    // Only a resolved dependency exists; *file (when given) gets the file or null.
    bool DoesExist(Protocol::FileTransfer::CFile** file = nullptr) const;
    bool HasSubDep() const;
    // The referenced file exists and every dependency of its own in use does.
    bool IsSubDepsOk() const;

    static constexpr uint32_t kStatus_Resolved = 0;
    static constexpr uint32_t kStatus_Missing = 1;
    static constexpr uint32_t kStatus_NotInUse = 3;

private:
    ICommandEx const& m_command;
    SDepSpec const* m_dep;
    wxString m_catalogueKey;
    wxString m_entity;
};

class CDepWalker
{
public:
    explicit CDepWalker(ICommandEx const& command) : m_command(command) {}

    // Appends every file whose dependencies name the target, once each.
    // 0 done, 3 no file at the target.
    int GetReferences(SFileSpec const& target, SFileSpecList& referrers) const;
    // 0 done, 1 the dependencies were never read, 3 a dependency points past
    // the partitions (the lists keep what was added).
    int DoesDepsExist(Protocol::FileTransfer::CFile const& file, std::vector<SDepSpec>& present,
                      std::vector<SDepSpec>& missing) const;

private:
    ICommandEx const& m_command;
};

// The files that refer to each file, gathered in one pass over every
// dependency list: Get gives what CDepWalker::GetReferences gives, without a
// walk over every file per target. Valid while the partition images stay as
// they were.
class CReferenceIndex
{
public:
    explicit CReferenceIndex(ICommandEx const& command);
    // Its keys read names it holds itself.
    CReferenceIndex(CReferenceIndex const&) = delete;
    CReferenceIndex& operator=(CReferenceIndex const&) = delete;

    // 0 done, 3 no file at the target (as GetReferences).
    int Get(SFileSpec const& target, SFileSpecList& referrers) const;
    // The number of files Get gives.
    int Count(SFileSpec const& target, unsigned& count) const;

private:
    using STargetKey = std::pair<unsigned, std::wstring_view>;
    struct STargetHash
    {
        size_t operator()(STargetKey const& key) const { return std::hash<std::wstring_view>()(key.second) ^ key.first; }
    };
    // A name some dependency gives.
    struct STarget
    {
        STargetKey name;
        size_t hash;
    };
    // 0 and the target's index (npos: no file names it), or 3: no file at it.
    int FindTarget(SFileSpec const& target, size_t& found) const;
    bool IsTarget(size_t i, size_t hash, STargetKey const& name) const;
    uint32_t AddTarget(STargetKey const& name, size_t hash);
    // A target for the name of every file in the partition, found by its address.
    void AddFileTargets(unsigned partition);

    ICommandEx const& m_command;
    // Names a dependency gives that no file holds; the keys read them, and the
    // files' own names, in place.
    std::deque<wxString> m_names;
    std::vector<STarget> m_targets;
    CIndexTable m_byName;
    // The targets by the address of the file that holds the name, for every
    // file of a partition some dependency names by address, so that a look-up
    // by address reads no name.
    Protocol::FileTransfer::CAddressTable<uint32_t> m_byAddress;
    // The files that name each target, in file order: target i's are
    // m_referrers[m_start[i]] up to m_referrers[m_start[i + 1]].
    std::vector<uint32_t> m_start;
    std::vector<SFileSpec> m_referrers;
};
}  // namespace Brusk::FileManager::Util
