#include "External/Brusk/FileManager/Feature/SuggestedFileList.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/Room.h"
#include "External/Brusk/FileManager/Feature/SoundLibraryQuery.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileManager/Rules/ReadAhead.h"

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <memory_resource>
#include <unordered_map>

namespace Brusk::FileManager::Util
{
namespace
{
constexpr int64_t kBatchThreshold = 0xA00000;  // 10 MiB
constexpr uint64_t kKeyProbes = 1000;

uint64_t Room(const Protocol::FileTransfer::CFile& file, const CPartition& partition)
{
    return Feature::GetRoom(file.GetSize(), partition.GetProps());
}

uint64_t FreeRoom(const CPartition& partition)
{
    const auto& state = partition.GetState();
    return (uint64_t(state.m_freeBlocks) + state.m_deletedBlocks) * partition.GetProps().m_blockSize;
}
}  // namespace

SDependency SDependency::Of(const Protocol::FileTransfer::CFile& file)
{
    return SDependency{&file, {}, file.GetSpec(), file.GetName(), file.GetSize()};
}

std::vector<SDependency> CSuggestedFileList::Revalidate(const ICommandEx& command)
{
    std::vector<SDependency> dropped;
    std::erase_if(m_entries, [&](SDependency& entry) {
        const CPartition* image = command.GetPartitionConst(entry.spec.partition);
        CFile* now = nullptr;
        if (image && image->GetFile(entry.spec, &now) == 0 && now && now->GetName() == entry.name)
        {
            entry.file = now;
            return false;
        }
        entry.file = nullptr;
        dropped.push_back(entry);
        return true;
    });
    // The pools point into the images they were built from; a later Populate starts from a new build.
    m_referencePool.clear();
    m_candidatePool.clear();
    m_chosenCandidates.clear();
    return dropped;
}

void CSuggestedFileList::Clear()
{
    m_entries.clear();
    m_requiredSize.clear();
    m_suggestedSize.clear();
    m_referencePool.clear();
    m_candidatePool.clear();
    m_chosenCandidates.clear();
    m_bankCandidateCount.clear();
    m_builds.clear();
}

void CSuggestedFileList::BuildDeletableFiles(const ICommandEx* command, const CPartition& partition,
                                             std::set<wxString> keep)
{
    CreateInternalStructures(command, partition, keep);
}

std::set<unsigned> CSuggestedFileList::GetPartitions() const
{
    std::set<unsigned> partitions;
    for (const auto& [p, required] : m_requiredSize)
        if (required != 0)
            partitions.insert(p);
    return partitions;
}

int CSuggestedFileList::GetState() const
{
    for (const auto& [p, suggested] : m_suggestedSize)
        if (auto it = m_requiredSize.find(p); it != m_requiredSize.end() && it->second > suggested)
            return 1;
    return 0;
}

void CSuggestedFileList::CreateInternalStructures(const ICommandEx* command, const CPartition& partition,
                                                  const std::set<wxString>& keep)
{
    const unsigned p = partition.GetInfo().m_partition;
    CleanupInternalStructures(p);
    auto& pool = m_candidatePool[p];
    auto& refPool = m_referencePool[p];
    auto& bankCount = m_bankCandidateCount[p];
    // The users of every file from one pass over the dependency lists, rather
    // than a walk over every program per candidate; the users met before are
    // found by hash rather than by a search through the pool. The pool of
    // candidates starts empty and the image holds each file once, so every
    // file is a new candidate.
    const CReferenceIndex index(*command);
    // Every candidate and user of this build in one block: a record per
    // allocation would cost an allocation and a scattered record each.
    std::vector<std::pair<SFileSpec, CFile*>> files;
    partition.GetFileListConst().EntriesInOrder(files);
    std::shared_ptr<SBuild>& build = m_builds[p];
    // Memory that held the last build is at hand, where fresh memory costs a
    // fault per page; a copy of the list that still reads it keeps it.
    if (build && build.use_count() == 1)
    {
        build->candidates.clear();
        build->users.clear();
    }
    else
        build = std::make_shared<SBuild>();
    build->candidates.reserve(files.size());  // so that the pointers into it stay valid
    pool.reserve(files.size());
    // Each user once, by address (which holds one file, so one name, within
    // a build); nullptr for an address that holds no file.
    std::pmr::monotonic_buffer_resource arena;
    std::pmr::unordered_map<SFileSpec, SInternalReference*, Pellix::Protocol::FileTransfer::SFileSpecHash> userAt(
        &arena);
    Feature::ISoundLibraryQuery& library = Feature::GetSoundLibraryQuery();
    SFileSpecList referrers;
    // The users' names are read after the walk, in the order their records lie.
    std::vector<std::pair<const CFile*, SInternalReference*>> unnamed;
    for (size_t at = 0; at < files.size(); ++at)
    {
        // The records lie apart from one another: each is begun a few files ahead.
        if (at + 2 * kReadAhead < files.size())
            __builtin_prefetch(files[at + 2 * kReadAhead].second);
        if (at + kReadAhead < files.size())
            __builtin_prefetch(files[at + kReadAhead].second->GetName().wx_str());
        const CFile* file = files[at].second;
        if (!keep.empty() && keep.count(file->GetName()))
            continue;
        SInternalDependency& dep =
            build->candidates.emplace_back(SDependency{file, {}, files[at].first, {}, file->GetSize()});
        pool.emplace_back(build, &dep);
        dep.bank = file->GetBank();
        ++bankCount[dep.bank];
        referrers.clear();
        index.Get(files[at].first, referrers);
        dep.internalReferences.reserve(referrers.size());
        for (const SFileSpec& spec : referrers)
        {
            auto [found, isNew] = userAt.try_emplace(spec, nullptr);
            if (isNew)
            {
                const CPartition* image = command->GetPartitionConst(spec.partition);
                CFile* user = nullptr;
                if (!image || image->GetFile(spec, &user) != 0 || !user)
                    continue;
                found->second = &build->users.emplace_back(SReference{wxString(), spec});
                unnamed.emplace_back(user, found->second);
                refPool.emplace_back(build, found->second);
            }
            if (found->second)
                dep.internalReferences.push_back(found->second);
        }
        dep.occupiedSize = Room(*file, partition);
        // Files of 2 GiB or more take the lowest rank instead of wrapping into the fields above it.
        dep.sizeRank = dep.occupiedSize <= 1 ? 31 : 31 - std::min<uint64_t>(31, std::bit_width(dep.occupiedSize) - 1);
        dep.notInLibrary = library.GetFileUrlFromNameLibrary(file->GetName()).empty();
    }
    std::sort(unnamed.begin(), unnamed.end(), [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
    for (size_t at = 0; at < unnamed.size(); ++at)
    {
        if (at + 2 * kReadAhead < unnamed.size())
            __builtin_prefetch(&unnamed[at + 2 * kReadAhead].first->GetName());
        if (at + kReadAhead < unnamed.size())
            __builtin_prefetch(unnamed[at + kReadAhead].first->GetName().wx_str());
        unnamed[at].second->name = unnamed[at].first->GetName();
    }
}

void CSuggestedFileList::CleanupInternalStructures()
{
    for (const auto& entry : m_candidatePool)
        CleanupInternalStructures(entry.first);
}

void CSuggestedFileList::CleanupInternalStructures(unsigned p)
{
    m_candidatePool[p].clear();
    m_chosenCandidates[p].clear();
    m_referencePool[p].clear();
    m_bankCandidateCount[p].clear();
    m_suggestedSize[p] = 0;
    m_requiredSize[p] = 0;
}

void CSuggestedFileList::ResetInternalStructures(unsigned p)
{
    auto& pool = m_candidatePool[p];
    auto& bankCount = m_bankCandidateCount[p];
    for (DepPtr& dep : m_chosenCandidates[p])
    {
        ++bankCount[dep->bank];
        pool.push_back(std::move(dep));
    }
    m_chosenCandidates[p].clear();
    std::erase_if(m_entries, [p](const SDependency& entry) { return entry.spec.partition == p; });
}

uint64_t CSuggestedFileList::ScoreDependency(const SInternalDependency& dep, bool lastInBank, int64_t missing)
{
    int64_t broken = 0;
    int64_t intact = 0;
    uint32_t lowestKey = 0xFFFFFF;
    for (const SInternalReference* ref : dep.internalReferences)
    {
        if (ref->isIgnored)
            continue;
        if (ref->isBroken)
        {
            ++broken;
            continue;
        }
        ++intact;
        const uint32_t key = (ref->spec.bank << 16) | (ref->spec.location << 8) | ref->spec.partition;
        lowestKey = std::min(lowestKey, std::min<uint32_t>(key, 0xFFFFFF));
    }
    const uint64_t users = uint64_t(std::clamp<int64_t>(intact - broken, 0, 65535));
    const bool larger = missing < 0 || dep.occupiedSize > uint64_t(missing);
    return uint64_t(lastInBank) << 50 | uint64_t(dep.notInLibrary) << 49 | users << 33 | uint64_t(larger) << 32 |
           (dep.sizeRank & 0xFF) << 24 | (intact ? 0xFFFFFF - lowestKey : 0);
}

void CSuggestedFileList::SortDependencies(unsigned p, int64_t missing)
{
    auto& pool = m_candidatePool[p];
    ++m_sortCount;
    // Taken keys as runs of consecutive keys with at least one free key
    // between two runs: a score inside a run takes the key after it, so
    // candidates sharing a score extend one run instead of probing key by
    // key. Runs that come to touch merge into the lower one.
    constexpr uint32_t kNoRun = 0xFFFFFFFF;
    struct SRun
    {
        uint64_t first, last;
        uint32_t parent, next;  // the run merged into; the following run by key
    };
    // Scratch memory for the run index: the sort runs before every batch.
    std::array<std::byte, 32768> scratch;
    std::pmr::monotonic_buffer_resource arena(scratch.data(), scratch.size());
    std::pmr::vector<SRun> runs(&arena);
    std::pmr::map<uint64_t, uint32_t> starts(&arena);  // first key of each unmerged run
    auto root = [&runs](uint32_t r) {
        while (runs[r].parent != r)
            r = runs[r].parent = runs[runs[r].parent].parent;
        return r;
    };
    // Banks down to their last candidate are few: a short list spares a
    // lookup per candidate.
    std::vector<unsigned> lastOnes;
    for (const auto& [bank, count] : m_bankCandidateCount[p])
        if (count == 1)
            lastOnes.push_back(bank);
    std::vector<uint64_t> keys(pool.size());
    std::vector<uint32_t> runOf(pool.size());
    for (size_t i = 0; i < pool.size(); ++i)
    {
        SInternalDependency& dep = *pool[i];
        const bool lastInBank =
            !lastOnes.empty() && std::find(lastOnes.begin(), lastOnes.end(), dep.bank) != lastOnes.end();
        const uint64_t score = ScoreDependency(dep, lastInBank, missing);
        uint32_t r = kNoRun;
        // The run the previous candidate's equal score ended in still holds the score.
        if (i > 0 && score == pool[i - 1]->score)
            r = root(runOf[i - 1]);
        else
        {
            auto after = starts.upper_bound(score);
            const uint32_t before = after == starts.begin() ? kNoRun : std::prev(after)->second;
            if (before != kNoRun && runs[before].last + 1 >= score)
                r = before;
            else
            {
                r = uint32_t(runs.size());
                runs.push_back({score, score - 1, r, after == starts.end() ? kNoRun : after->second});
                starts.emplace_hint(after, score, r);
                if (before != kNoRun)
                    runs[before].next = r;
            }
        }
        dep.score = score;
        SRun& run = runs[r];
        const uint64_t key = run.last + 1;
        if (key - score >= kKeyProbes)
            return;
        run.last = key;
        if (run.next != kNoRun && runs[run.next].first == key + 1)
        {
            SRun& next = runs[run.next];
            next.parent = r;
            run.last = next.last;
            starts.erase(next.first);
            run.next = next.next;
        }
        keys[i] = key;
        runOf[i] = r;
    }
    // Descending key order: each run's place follows from the runs above it.
    std::vector<size_t> base(runs.size());
    size_t above = 0;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
    {
        base[it->second] = above;
        above += runs[it->second].last - runs[it->second].first + 1;
    }
    std::vector<DepPtr> sorted(pool.size());
    for (size_t i = 0; i < pool.size(); ++i)
    {
        const uint32_t r = root(runOf[i]);
        sorted[base[r] + (runs[r].last - keys[i])] = std::move(pool[i]);
    }
    pool = std::move(sorted);
}

bool CSuggestedFileList::Populate(const CPartition& partition, std::set<const CFile*> ignore, int64_t needed)
{
    const unsigned p = partition.GetInfo().m_partition;
    ResetInternalStructures(p);
    const int64_t required = needed - int64_t(FreeRoom(partition));
    m_requiredSize[p] = required;
    // Marks of an earlier run would hold back the files it took.
    for (const RefPtr& ref : m_referencePool[p])
    {
        ref->isBroken = false;
        ref->isIgnored = std::any_of(ignore.begin(), ignore.end(), [&ref](const CFile* file) {
            return file->GetPartition() == ref->spec.partition && file->GetName() == ref->name;
        });
    }
    int64_t& suggested = m_suggestedSize[p];
    suggested = 0;
    m_sortCount = 0;
    auto& pool = m_candidatePool[p];
    auto& bankCount = m_bankCandidateCount[p];
    while (!pool.empty())
    {
        const int64_t missing = required - suggested;
        SortDependencies(p, missing);
        size_t batch = missing > kBatchThreshold ? std::max<size_t>(1, size_t(std::bit_width(pool.size())) - 1) : 1;
        for (; batch > 0 && !pool.empty(); --batch)
        {
            DepPtr dep = std::move(pool.back());
            pool.pop_back();
            for (SInternalReference* ref : dep->internalReferences)
                ref->isBroken = true;
            if (uint64_t& count = bankCount[dep->bank]; count != 0)
                --count;
            SDependency& entry = m_entries.emplace_back(static_cast<const SDependency&>(*dep));
            entry.name = dep->file->GetName();
            entry.references.reserve(dep->internalReferences.size());
            for (const SInternalReference* ref : dep->internalReferences)
                entry.references.push_back(static_cast<const SReference&>(*ref));
            suggested += int64_t(dep->occupiedSize);
            m_chosenCandidates[p].push_back(std::move(dep));
            if (suggested >= required)
            {
                OptimizeSuggestedDeletes(partition);
                return required > suggested;
            }
        }
    }
    OptimizeSuggestedDeletes(partition);
    return required > suggested;
}

void CSuggestedFileList::OptimizeSuggestedDeletes(const CPartition& partition)
{
    const unsigned p = partition.GetInfo().m_partition;
    int64_t& suggested = m_suggestedSize[p];
    const int64_t required = m_requiredSize[p];
    if (suggested < required)
        return;
    for (size_t i = m_entries.size(); i-- > 0;)
    {
        if (m_entries[i].spec.partition != p)
            continue;
        const int64_t rest = suggested - int64_t(Room(*m_entries[i].file, partition));
        if (rest > required)
        {
            suggested = rest;
            if (i + 1 != m_entries.size())
                m_entries[i] = std::move(m_entries.back());
            m_entries.pop_back();
        }
    }
}

namespace
{
wxString CapitalizeOne(const wxString& text)
{
    return text.empty() ? text : text.Left(1).Upper() + text.Mid(1).Lower();
}
}  // namespace

wxString CapitalizeEntities(wxString text)
{
    text = CapitalizeOne(text);
    for (const wxString separator : {wxString(wxS("/")), wxString(wxS(" "))})
    {
        if (!text.Contains(separator))
            continue;
        wxString rebuilt, rest = text;
        for (int at = rest.Find(separator); at != wxNOT_FOUND; at = rest.Find(separator))
        {
            rebuilt += CapitalizeOne(rest.Left(size_t(at))) + separator;
            rest = rest.Mid(size_t(at) + 1);
        }
        text = rebuilt + CapitalizeOne(rest);
    }
    return text;
}
}  // namespace Brusk::FileManager::Util
