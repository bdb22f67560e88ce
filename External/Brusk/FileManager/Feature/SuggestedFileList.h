#pragma once

// Files of a partition whose deletion frees the room that coming files need:
// every file not named as needed is a candidate, scored by what uses it, and
// candidates are taken lowest score first until the room is covered.

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Brusk::Protocol::FileTransfer
{
class CFile;
}

namespace Brusk::FileManager
{
class CPartition;
class ICommandEx;
}  // namespace Brusk::FileManager

namespace Brusk::FileManager::Util
{
using Pellix::Protocol::FileTransfer::SFileSpec;

// One file that uses a suggested file.
struct SReference
{
    wxString name;
    SFileSpec spec;
    bool operator==(const SReference& other) const { return name == other.name && spec == other.spec; }
};

// One suggested file. The pointer into the partition image is valid only until
// that image changes; its address, name and size are kept apart so that the
// suggestion can be shown, and checked against a newer image, after a loop in
// which the image may have been read again.
struct SDependency
{
    const Protocol::FileTransfer::CFile* file = nullptr;
    std::vector<SReference> references;
    SFileSpec spec{};
    wxString name;
    uint64_t size = 0;

    static SDependency Of(const Protocol::FileTransfer::CFile& file);
};

// GUI thread only. A copy shares the internal records with the original.
class CSuggestedFileList
{
public:
    using CFile = Protocol::FileTransfer::CFile;
    using const_iterator = std::vector<SDependency>::const_iterator;

    CSuggestedFileList() { Clear(); }

    void Clear();
    size_t size() const { return m_entries.size(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    const SDependency& front() const { return m_entries.front(); }

    void BuildDeletableFiles(const ICommandEx* command, const CPartition& partition, std::set<wxString> keep);
    // True when even the whole suggestion frees less than needed.
    bool Populate(const CPartition& partition, std::set<const CFile*> ignore, int64_t needed);

    // Looks each suggestion up in the current images: one whose address no
    // longer holds a file of its name is dropped, the others point into the
    // current image again. The dropped suggestions are returned.
    std::vector<SDependency> Revalidate(const ICommandEx& command);

    std::map<unsigned, int64_t>& GetRequiredSize() { return m_requiredSize; }
    std::set<unsigned> GetPartitions() const;
    unsigned GetPartitionCount() const { return unsigned(GetPartitions().size()); }
    // 1 when some partition's suggestion frees less than required.
    int GetState() const;
    // How often the last Populate sorted the pool (for measurements).
    unsigned GetSortCount() const { return m_sortCount; }

private:
    struct SInternalReference : SReference
    {
        explicit SInternalReference(SReference ref) : SReference(std::move(ref)) {}
        bool isBroken = false;
        bool isIgnored = false;
    };
    using RefPtr = std::shared_ptr<SInternalReference>;

    // name and references stay empty: the file gives the name, and the users
    // are internalReferences, both copied into the entry only when the
    // candidate is taken.
    struct SInternalDependency : SDependency
    {
        explicit SInternalDependency(SDependency dep) : SDependency(std::move(dep)) {}
        bool notInLibrary = false;
        uint64_t sizeRank = 31;
        uint64_t occupiedSize = 0;
        uint64_t score = 0;
        unsigned bank = 0;  // of the file, kept here for the scoring
        // Into the block of the same build, which the pools keep.
        std::vector<SInternalReference*> internalReferences;
    };
    using DepPtr = std::shared_ptr<SInternalDependency>;
    // The records of one build, in one block each rather than one allocation
    // per record; the pools' pointers share the block.
    struct SBuild
    {
        std::vector<SInternalDependency> candidates;
        std::deque<SInternalReference> users;
    };

    void CreateInternalStructures(const ICommandEx* command, const CPartition& partition,
                                  const std::set<wxString>& keep);
    void CleanupInternalStructures();
    void CleanupInternalStructures(unsigned p);
    void ResetInternalStructures(unsigned p);
    // lastInBank: the candidate's bank has no other candidate left.
    static uint64_t ScoreDependency(const SInternalDependency& dep, bool lastInBank, int64_t missing);
    void SortDependencies(unsigned p, int64_t missing);
    void OptimizeSuggestedDeletes(const CPartition& partition);

    std::vector<SDependency> m_entries;
    std::map<unsigned, int64_t> m_requiredSize;
    std::map<unsigned, int64_t> m_suggestedSize;
    std::map<unsigned, std::vector<RefPtr>> m_referencePool;
    std::map<unsigned, std::vector<DepPtr>> m_candidatePool;
    std::map<unsigned, std::vector<DepPtr>> m_chosenCandidates;
    std::map<unsigned, std::map<unsigned, uint64_t>> m_bankCandidateCount;
    // The block of each partition's last build; the next build of the
    // partition reuses its memory when no copy of the list shares it.
    std::map<unsigned, std::shared_ptr<SBuild>> m_builds;
    unsigned m_sortCount = 0;
};

// Title form of entity words for the texts of suggested deletions and bundle
// pages: "program" gives "Program", "piano/sample" gives "Piano/Sample".
wxString CapitalizeEntities(wxString text);
}  // namespace Brusk::FileManager::Util
