// The librarian pane's side of the file manager's reports, and what it shows
// of dependencies: missing ones, users, and the files the selection needs.
#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileManager/Rules/IndexTable.h"
#include "External/Brusk/FileManager/View/LibrarianCtrl.h"
#include "External/Brusk/FileManager/View/SoundLibraryLink.h"
#include "External/Brusk/Protocol/FileTransfer/AddressTable.h"
#include "External/Brusk/Product/Product.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace Brusk::FileManager::View
{
using Pellix::Protocol::FileTransfer::SDepSpec;
using Util::CDepSpec;
using Util::CDepWalker;
using Util::CIndexTable;
using Util::kReadAhead;
using Util::ReadAhead;

// Keeps a pane's copy of its partition in step with the file manager's reports and answers its
// rows' questions about dependencies. A selection change is handled by reading the selected files'
// dependencies from the file manager's partition image and merging them into one list shared by
// the panes, where a bit per partition tells who needs an entry. Rows then look themselves up
// through an index that is rebuilt after each merge. Texts about missing dependencies and users
// come from a dependency walker, and a reference index replaces the walk for users while many rows
// are read between BeginRowTexts and EndRowTexts.
std::vector<SSelectedDependency> s_selectedItemDeps;

namespace
{
// Marks a dependency field that holds no value, and serves as the id of the nameless entry in
// GetCurrentCategories.
constexpr unsigned kUnset = 0xFFFFFFFF;

// Empty when the file manager holds no image of the partition, so callers can build their text
// without a check.
wxString PartitionImageName(const ICommandEx& command, unsigned partition)
{
    const CPartition* image = command.GetPartitionConst(partition);
    return image ? image->GetName() : wxString();
}

wxString EntityName(unsigned partition)
{
    const Product::CProductBase* product = Product::Get();
    const Product::SPartition* description = product ? product->GetPartition(partition) : nullptr;
    return description ? description->GetEntityName() : wxString();
}

// What IsDepSpecEqual compares, as one key, and its hash. The name is read in
// place, so a key lives no longer than what it was made from.
struct SDepKey
{
    uint32_t partition, bank, location;
    std::string_view name;
    size_t hash;

    SDepKey(uint32_t p, uint32_t b, uint32_t l, std::string_view n) : partition(p), bank(b), location(l), name(n)
    {
        // The fields are folded in one after another, with a multiplication between them, so their
        // order counts: bank 1, location 2 normally hashes differently from bank 2, location 1.
        // Entries keep this value, so both sides of a comparison must be hashed here.
        hash = std::hash<std::string_view>()(name);
        for (uint32_t part : {partition, bank, location})
            hash = (hash ^ part) * 0x100000001B3ull;
    }
    // The length is bounded by the field, so a name that fills it without a terminating zero is
    // not read past its end.
    explicit SDepKey(const SDepSpec& dep)
        : SDepKey(dep.partition, dep.bank, dep.location, std::string_view(dep.name, strnlen(dep.name, sizeof(dep.name))))
    {
    }
    // Takes over the stored hash instead of computing it again. The name still points into the
    // entry, so the key must not outlive a change of the shared list.
    explicit SDepKey(const SSelectedDependency& entry)
        : partition(entry.partition), bank(entry.bank), location(entry.location), name(entry.name), hash(entry.hash)
    {
    }
    bool operator==(const SDepKey& o) const
    {
        // The hash goes first because it settles nearly every mismatch without touching the name.
        // The kind of reference is not compared: needs that differ only in it share one entry,
        // which keeps the kind of the first.
        return hash == o.hash && partition == o.partition && bank == o.bank && location == o.location && name == o.name;
    }
};

// A dependency a selected file needs, read once while the file is at hand.
struct SNeed
{
    // Its name points into the file's own dependency data, so a need has to be used up before that
    // file changes.
    SDepKey key;
    uint32_t refKind;
};

// The rows the shared list names, found without a walk over it: by address
// and by stored name, each in its partition.
class CSelectedLookup
{
public:
    bool Holds(const CItem& row) const
    {
        // The name is only fetched when the address misses and some entry refers by name.
        return m_byAddress.Find(SFileSpec(row.GetPartition(), row.GetBank(), row.GetEntry())) ||
               (!m_byName.empty() && m_byName.count({row.GetPartition(), row.GetName()}));
    }
    void Rebuild()
    {
        m_byAddress.Clear();
        m_byName.clear();
        for (size_t i = 0; i < s_selectedItemDeps.size(); ++i)
        {
            if (i + kReadAhead < s_selectedItemDeps.size())
            {
                const SSelectedDependency& next = s_selectedItemDeps[i + kReadAhead];
                m_byAddress.Prefetch(SFileSpec(next.partition, next.bank, next.location));
            }
            const SSelectedDependency& entry = s_selectedItemDeps[i];
            // Entries of another kind go into neither index, so they never mark a row.
            if (entry.refKind == SDepSpec::eRefByAddress)
            {
                const SFileSpec address(entry.partition, entry.bank, entry.location);
                // Entries with the same address but different names are distinct in the shared
                // list, so an address can turn up here more than once.
                if (!m_byAddress.Find(address))
                    m_byAddress.Add(address, true);
            }
            else if (entry.refKind == SDepSpec::eRefByName)
                m_byName.insert({entry.partition, Util::DepHelpersDetail::StoredName(entry.name)});
        }
        m_built = s_selectedItemDeps.size();
    }
    // The shared list is only changed through UpdateSelectedDependencies, which
    // rebuilds; emptied elsewhere, it is read again.
    bool IsCurrent() const { return m_built == s_selectedItemDeps.size(); }

private:
    Protocol::FileTransfer::CAddressTable<bool> m_byAddress;
    std::set<std::pair<unsigned, wxString>> m_byName;
    size_t m_built = 0;
};

CSelectedLookup& SelectedLookup()
{
    static CSelectedLookup s_lookup;
    if (!s_lookup.IsCurrent())
        s_lookup.Rebuild();
    return s_lookup;
}

// Puts the partition's new needs into the shared list and takes its old ones
// out; a need named twice is entered once.
void UpdateSelectedDependencies(unsigned partition, const std::vector<SNeed>& needed)
{
    static_assert(Pellix::Protocol::FileTransfer::kMaxPartitions <= 32, "a bit of SSelectedDependency::partitions each");
    if (partition >= Pellix::Protocol::FileTransfer::kMaxPartitions)
        return;  // no pane shows such a partition: the instrument's report of it is dropped
    // Partition 3, for example, owns the value 8.
    const uint32_t bit = uint32_t(1) << partition;
    const size_t before = s_selectedItemDeps.size();
    // Entry i < before is s_selectedItemDeps[i]; the others are needed[added[i - before]],
    // which wait aside until the end.
    std::vector<size_t> added;
    // With before = 5 and added = {0, 2}, index 4 is the last shared entry, 5 is needed[0] and 6
    // is needed[2].
    const auto keyOf = [&](size_t i) {
        return i < before ? SDepKey(s_selectedItemDeps[i]) : needed[added[i - before]].key;
    };
    std::vector<bool> wanted(before);
    // Without needs the table is skipped and wanted stays false throughout, so the loop below just
    // takes this partition's bit out of every entry.
    if (!needed.empty())
    {
        CIndexTable table(before + needed.size());
        // The shared entries already differ from one another, so the comparison always says no and
        // each enters under its own index.
        for (size_t i = 0; i < before; ++i)
            table.FindOrAdd(s_selectedItemDeps[i].hash, i, [](size_t) { return false; });
        for (size_t n = 0; n < needed.size(); ++n)
        {
            if (n + kReadAhead < needed.size())
                table.Prefetch(needed[n + kReadAhead].key.hash);
            const SDepKey& key = needed[n].key;
            // The index offered is the one a new need would get. Say before = 5 and the needs are
            // A, stored at 2, then B twice. A yields 2 and is marked wanted; the first B yields 5,
            // as offered, and is added; the second B yields 5 while 6 was offered, so it is a
            // repeat and nothing happens.
            const size_t found =
                table.FindOrAdd(key.hash, before + added.size(), [&](size_t i) { return keyOf(i) == key; });
            if (found == before + added.size())
                added.push_back(n);
            else if (found < before)
                wanted[found] = true;
        }
    }
    bool emptied = false;
    for (size_t i = 0; i < before; ++i)
    {
        uint32_t& partitions = s_selectedItemDeps[i].partitions;
        // With bit 2, an unwanted entry holding 6 drops to 4 and stays for the other partition,
        // while one holding 2 drops to 0 and is erased below.
        partitions = wanted[i] ? partitions | bit : partitions & ~bit;
        emptied = emptied || partitions == 0;
    }
    // Erasing shifts the indices that the table, wanted and keyOf rely on, so it has to wait until
    // all of them are done with.
    if (emptied)
        std::erase_if(s_selectedItemDeps, [](const SSelectedDependency& entry) { return entry.partitions == 0; });
    s_selectedItemDeps.reserve(s_selectedItemDeps.size() + added.size());
    for (size_t n : added)
    {
        const SNeed& need = needed[n];
        // The name is copied because the entry outlives the file it was read from. Only this
        // partition's bit is set: had another partition needed it, the search would have found its
        // entry.
        s_selectedItemDeps.push_back({need.refKind, need.key.partition, need.key.bank, need.key.location,
                                      std::string(need.key.name), need.key.hash, bit});
    }
    // Rebuilt without asking IsCurrent, which compares sizes only: one entry out and one in would
    // leave the size as it was and the index stale.
    SelectedLookup().Rebuild();
}
}  // namespace

// A reference by address needs all three numbers, one by name only a name and a partition. Other
// kinds pass unchecked.
bool IsDepSpecValid(const SDepSpec& dep)
{
    if (dep.refKind == SDepSpec::eRefByAddress)
        return dep.partition != kUnset && dep.bank != kUnset && dep.location != kUnset;
    if (dep.refKind == SDepSpec::eRefByName)
        return dep.name[0] != 0 && dep.partition != kUnset;
    return true;
}

// Compares the same fields as SDepKey, so a change to one must be made in the other. The kind of
// reference is left out in both.
bool IsDepSpecEqual(const SDepSpec& a, const SDepSpec& b)
{
    return a.partition == b.partition && a.bank == b.bank && a.location == b.location &&
           strncmp(a.name, b.name, sizeof(a.name)) == 0;
}

// An id the partition's categories don't contain gives an empty name.
wxString categoryNameFromSoundLibrary(const wxString& partitionName, uint32_t id)
{
    for (const SCategory& category : CategoriesOfPartition(partitionName))
        if (category.id == id)
            return category.name;
    return wxString();
}

// File manager reports.

void CLibrarianCtrl::OnState(unsigned, EState state, const wxString&)
{
    switch (state)
    {
    case kState_Ready:
        // Locations noted by OnCommandCompleted while commands ran are applied here, once the file
        // manager is ready again.
        Focus_Update();
        m_list->ClearDependencyCache();
        Refresh(false);
        // Every download queued from an earlier archive has ended; a drop still on its road keeps them.
        if (!IsDropPending())
            m_earlierTempFolders.clear();
        break;
    case kState_Connected: Focus_Clear(); break;
    case kState_Disconnected:
        // What was dropped on the instrument that went is no business of the next one.
        CDroppedFilesStorage::S_Get().Reset();
        Focus_Clear();
        // The files go before the refresh, since the rows are rebuilt from them.
        FreeFiles();
        ListCtrlRefresh(kRefreshAll);
        m_prevCounts.clear();
        // The next instrument's files must not show this one's selection.
        UpdateSelectedDependencies(m_partition, std::vector<SNeed>());
        break;
    default: break;
    }
}

void CLibrarianCtrl::OnCommandCompleted(const SCmdInfo& info)
{
    if (info.result != kResult_Success)
        return;
    switch (info.command)
    {
    case kCommand_Download:
    case kCommand_Swap:
    case kCommand_Move:
    case kCommand_Rename:
    case kCommand_Copy: Focus_AppendLocation(info.spec); break;
    case kCommand_Delete:
        // Only a visible pane reports this. The event is queued, so its handlers run after this
        // callback has returned.
        if (IsShownOnScreen())
        {
            wxCommandEvent lost(EVT_LIBRARIANCTRL_SELECTION_LOST_PERHAPS, GetId());
            lost.SetEventObject(this);
            GetEventHandler()->AddPendingEvent(lost);
        }
        break;
    default: break;
    }
}

// On failure the files are gone and the list is refreshed empty, but m_info keeps the last
// partition data received.
void CLibrarianCtrl::OnPartitionState(unsigned, ICallback::EResult result, const Protocol::FileTransfer::CPartInfo& info,
                                      const Protocol::FileTransfer::CFilePtrList& files, const wxString&, bool)
{
    FreeFiles();
    if (result == kResult_Success)
    {
        m_info = info;
        m_files.Copy(files);
        UpdateBankSelector();
    }
    ListCtrlRefresh(kRefreshAll);
}

void CLibrarianCtrl::OnFileState(unsigned, const Protocol::FileTransfer::CFile& file)
{
    // The copy is overwritten in place and only its row refreshed, without rebuilding the list. A
    // file the pane doesn't hold is ignored.
    if (Protocol::FileTransfer::CFile* mine = m_files.Find(file.GetSpec()))
    {
        *mine = file;
        m_list->RefreshFile(*mine);
    }
}

// Dependency texts.

void CLibrarianCtrl::DependencyPass(const Protocol::FileTransfer::CFile& file, bool dropped, bool& depsUnknown,
                                    bool& droppedMisses)
{
    // Needs a connected m_commandEx. Both flags are only ever set here, never cleared, so a caller
    // can start them at false and gather the outcome over many files.
    std::vector<SDepSpec> present, missing;
    const int result = CDepWalker(*m_commandEx).DoesDepsExist(file, present, missing);
    if (result == 1)
    {
        depsUnknown = true;
        return;
    }
    CDroppedFilesStorage& storage = CDroppedFilesStorage::S_Get();
    // Zero means the two lists can be used and 1, handled above, that the dependencies are not
    // known yet. With another result nothing more can be learned about the file, so its dropped
    // record is given up.
    if (result != 0)
    {
        if (dropped)
            storage.Remove(file.GetName());
        return;
    }
    for (const SDepSpec& dep : missing)
    {
        const CDepSpec spec(*m_commandEx, dep, PartitionImageName(*m_commandEx, dep.partition), EntityName(dep.partition));
        const SMissingFile record{spec.GetName(), spec.GetPartition()};
        // Records are ordered by name, so a name that several files miss is entered once.
        m_missing.insert(record);
        m_missingByFile[file.GetSpec()].insert(record);
    }
    // A dropped file's record lasts until nothing is missing; until then it stays and the caller
    // is told.
    if (dropped && missing.empty())
        storage.Remove(file.GetName());
    else if (dropped)
        droppedMisses = true;
}

wxString CLibrarianCtrl::GetItemDepString(CItem* row, unsigned& count)
{
    count = 0;
    if (!IsEnabled() || !m_commandEx || row->IsEmpty())
        return wxString();
    // A failed retrieval is answered from the row itself, without asking the walker, and counts as
    // one problem.
    if (row->GetDepState() == Protocol::FileTransfer::eDepStateFailed)
    {
        count = 1;
        return "An error occured while retrieving dependencies.";
    }
    std::vector<SDepSpec> present, missing;
    if (CDepWalker(*m_commandEx).DoesDepsExist(*row, present, missing) >= 2)
        return "An error occured retrieving file info.";
    count = unsigned(missing.size());
    wxString text;
    for (const SDepSpec& dep : missing)
    {
        const wxString partition = PartitionImageName(*m_commandEx, dep.partition);
        const CDepSpec spec(*m_commandEx, dep, partition, EntityName(dep.partition));
        // Two missing files read "Not found: Samp Lib - A, Samp Lib - B" and give a count of 2.
        text += (text.empty() ? "" : ", ") + partition + " - " + spec.GetName();
    }
    if (!text.empty())
        text = "Not found: " + text;
    // Only when the file's direct dependencies are all there does a list look one level deeper,
    // for programs that are present but lack something themselves. Each of them adds one to the
    // count.
    if (missing.empty() && m_config.isList)
        for (const SDepSpec& dep : present)
        {
            const CDepSpec spec(*m_commandEx, dep, PartitionImageName(*m_commandEx, dep.partition),
                                EntityName(dep.partition));
            if (spec.HasSubDep() && !spec.IsSubDepsOk())
            {
                text += (text.empty() ? "" : ", ") + ("Program " + spec.GetName() + " is missing a piano/sample");
                ++count;
            }
        }
    return text;
}

// Between BeginRowTexts and EndRowTexts the count comes from the shared index; otherwise the
// walker gathers this one file's users. The text is empty for a file in use, and the caller learns
// the number from count.
wxString CLibrarianCtrl::GetItemRefString(CItem* row, unsigned& count)
{
    count = 0;
    if (!IsEnabled() || !m_commandEx || row->IsEmpty())
        return wxString();
    SFileSpecList users;
    const int found = m_rowReferences ? m_rowReferences->Count(row->GetSpec(), count)
                                      : CDepWalker(*m_commandEx).GetReferences(row->GetSpec(), users);
    if (found != 0)
    {
        // The index may have written to count before it failed.
        count = 0;
        return "An error occured retrieving file info.";
    }
    if (!m_rowReferences)
        count = unsigned(users.size());
    return count == 0 ? wxString(wxS("Unused")) : wxString();
}

wxString CLibrarianCtrl::GetItemSelectedString(CItem* row)
{
    if (SelectedLookup().Holds(*row))
        return wxS("Included in current Program/Preset selection");
    return wxString();
}

void CLibrarianCtrl::BeginRowTexts()
{
    // Calls nest, and only the outermost builds the index. The depth is raised first in the
    // condition, so it stays balanced even when no index is made; GetItemRefString then walks row
    // by row.
    if (m_rowTextDepth++ == 0 && m_commandEx && IsEnabled() && m_list->GetConfig().hasReferences)
        m_rowReferences = std::make_unique<Util::CReferenceIndex>(*m_commandEx);
}

void CLibrarianCtrl::EndRowTexts()
{
    // Each call must match a BeginRowTexts: the depth is unsigned, and one call too many would
    // wrap it round.
    if (--m_rowTextDepth == 0)
        m_rowReferences.reset();
}

void CLibrarianCtrl::OnHandleSelection(wxCommandEvent&)
{
    // Cleared before the selection is read, so a change that comes later can queue another
    // handling.
    m_selectionPending = false;
    std::vector<SFileSpec> selection;
    m_list->GetSelectedEntriesInclEmpty(selection);
    // Without an image needed stays empty, and the update at the end withdraws what this partition
    // had entered.
    const CPartition* image = m_commandEx ? m_commandEx->GetPartitionConst(m_partition) : nullptr;
    // The list's update drops repeats.
    std::vector<SNeed> needed;
    if (image)
    {
        // Each file's slot, the file and its dependencies are begun in three
        // stages ahead of the step that reads them: turn i begins the slot of
        // file i, finds file i - k, begins its dependencies at i - 2k and
        // takes them in at i - 3k.
        const Protocol::FileTransfer::CFilePtrList& list = image->GetFileListConst();
        const size_t count = selection.size();
        std::vector<const Protocol::FileTransfer::CFile*> files(count);
        // Empty rows are part of the selection and have no file, and a file's dependencies count
        // only once they have been retrieved.
        const auto valid = [&](size_t i) {
            return files[i] && files[i]->GetDepState() == Protocol::FileTransfer::eDepStateValid;
        };
        // The extra turns let the last files pass through all stages. If kReadAhead were 4, ten
        // files would take 22 turns: file 0 is found on turn 4 and read on turn 12, file 9 is read
        // on turn 21.
        for (size_t turn = 0; turn < count + 3 * kReadAhead; ++turn)
        {
            if (turn < count)
                list.Prefetch(selection[turn]);
            // In the early turns the subtraction wraps round, but the test of turn comes before i
            // is used.
            if (const size_t i = turn - kReadAhead; turn >= kReadAhead && i < count)
            {
                files[i] = list.Find(selection[i]);
                if (files[i])
                    __builtin_prefetch(&files[i]->GetDeps());
            }
            if (const size_t i = turn - 2 * kReadAhead; turn >= 2 * kReadAhead && i < count && valid(i))
                ReadAhead(files[i]->GetDeps().data(), files[i]->GetDeps().size() * sizeof(SDepSpec));
            // No upper bound is needed here, as the loop's limit keeps this index below count.
            if (turn < 3 * kReadAhead || !valid(turn - 3 * kReadAhead))
                continue;
            const Protocol::FileTransfer::CFile* file = files[turn - 3 * kReadAhead];
            // The keys made here point into the image's files, so the needs are handed over within
            // this same call.
            for (const SDepSpec& dep : file->GetDeps())
                if (IsDepSpecValid(dep))
                    needed.push_back({SDepKey(dep), dep.refKind});
        }
    }
    UpdateSelectedDependencies(m_partition, needed);
}

void CLibrarianCtrl::GetCurrentCategories(std::vector<SCategory>& out) const
{
    out.clear();
    const SCategory any{wxString(), kUnset};
    const Product::CProductBase* product = Product::Get();
    const wxString partitionName = GetCurrentPartitionName();
    // An id without a known name is still added, with an empty one.
    const auto add = [&](uint32_t id) { out.push_back({categoryNameFromSoundLibrary(partitionName, id), id}); };
    if (m_categoryFilter.empty())
    {
        // The two highest values of m_bank give the single nameless entry; a lower one is looked
        // up as a bank.
        if (m_bank >= 0xFFFFFFFE)
        {
            out.push_back(any);
            return;
        }
        std::vector<SoundLibrary::CategoryID> keys;
        const auto kind = partitionName == "Samp Lib" ? Product::eCategoryIntrumentType_Sample
                                                      : Product::eCategoryIntrumentType_Piano;
        // If there is no product or the lookup fails, out stays empty, unlike the nameless entry
        // given above.
        if (product && product->BankToCategories(kind, m_bank, keys) == 0)
            for (SoundLibrary::CategoryID key : keys)
                add(ViewCategory(key));
        return;
    }
    if (m_selectedCategories.empty())
    {
        out.push_back(any);
        return;
    }
    // Each chosen category is followed directly by the extra ones the product ties to it. Repeats
    // are not removed, so an id can appear twice.
    for (unsigned category : m_selectedCategories)
    {
        add(category);
        std::vector<SoundLibrary::CategoryID> extra;
        if (product)
            product->AddExtraCategories(category, extra);
        for (SoundLibrary::CategoryID key : extra)
            add(ViewCategory(key));
    }
}
}  // namespace Brusk::FileManager::View
