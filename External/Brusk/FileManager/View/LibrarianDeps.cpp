// The librarian pane's side of the file manager's reports, and what it shows
// of dependencies: missing ones, users, and the files the selection needs.
#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileManager/View/LibrarianCtrl.h"
#include "External/Brusk/FileManager/View/SoundLibraryLink.h"
#include "External/Brusk/Product/Product.h"

#include <algorithm>

namespace Brusk::FileManager::View
{
using Pellix::Protocol::FileTransfer::SDepSpec;
using Util::CDepSpec;
using Util::CDepWalker;

std::vector<SSelectedDependency> s_selectedItemDeps;

namespace
{
constexpr unsigned kUnset = 0xFFFFFFFF;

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

// Puts the partition's new needs into the shared list and takes its old ones out.
void UpdateSelectedDependencies(unsigned partition, const std::vector<SDepSpec>& needed)
{
    for (const SDepSpec& dep : needed)
    {
        auto it = std::find_if(s_selectedItemDeps.begin(), s_selectedItemDeps.end(),
                               [&](const SSelectedDependency& entry) { return IsDepSpecEqual(entry.dep, dep); });
        if (it != s_selectedItemDeps.end())
            it->partitions.insert(partition);
        else
            s_selectedItemDeps.push_back({dep, {partition}});
    }
    for (SSelectedDependency& entry : s_selectedItemDeps)
        if (std::none_of(needed.begin(), needed.end(), [&](const SDepSpec& dep) { return IsDepSpecEqual(entry.dep, dep); }))
            entry.partitions.erase(partition);
    std::erase_if(s_selectedItemDeps, [](const SSelectedDependency& entry) { return entry.partitions.empty(); });
}

bool CompareItemAndDependency(const CItem& row, const SDepSpec& dep)
{
    if (dep.refKind == SDepSpec::eRefByAddress)
        return row.GetPartition() == dep.partition && row.GetBank() == dep.bank && row.GetEntry() == dep.location;
    if (dep.refKind == SDepSpec::eRefByName)
        return row.GetPartition() == dep.partition && row.GetName() == Util::DepHelpersDetail::StoredName(dep);
    return false;
}
}  // namespace

bool IsDepSpecValid(const SDepSpec& dep)
{
    if (dep.refKind == SDepSpec::eRefByAddress)
        return dep.partition != kUnset && dep.bank != kUnset && dep.location != kUnset;
    if (dep.refKind == SDepSpec::eRefByName)
        return dep.name[0] != 0 && dep.partition != kUnset;
    return true;
}

bool IsDepSpecEqual(const SDepSpec& a, const SDepSpec& b)
{
    return a.partition == b.partition && a.bank == b.bank && a.location == b.location &&
           strncmp(a.name, b.name, sizeof(a.name)) == 0;
}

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
        Focus_Update();
        m_list->ClearDependencyCache();
        Refresh(false);
        break;
    case kState_Connected: Focus_Clear(); break;
    case kState_Disconnected:
        Focus_Clear();
        FreeFiles();
        ListCtrlRefresh(kRefreshAll);
        m_prevCounts.clear();
        // The next instrument's files must not show this one's selection.
        UpdateSelectedDependencies(m_partition, {});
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
    std::vector<SDepSpec> present, missing;
    const int result = CDepWalker(*m_commandEx).DoesDepsExist(file, present, missing);
    if (result == 1)
    {
        depsUnknown = true;
        return;
    }
    CDroppedFilesStorage& storage = CDroppedFilesStorage::S_Get();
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
        m_missing.insert(record);
        m_missingByFile[file.GetSpec()].insert(record);
    }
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
        text += (text.empty() ? "" : ", ") + partition + " - " + spec.GetName();
    }
    if (!text.empty())
        text = "Not found: " + text;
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

wxString CLibrarianCtrl::GetItemRefString(CItem* row, unsigned& count)
{
    count = 0;
    if (!IsEnabled() || !m_commandEx || row->IsEmpty())
        return wxString();
    SFileSpecList users;
    if (CDepWalker(*m_commandEx).GetReferences(row->GetSpec(), users) != 0)
        return "An error occured retrieving file info.";
    count = unsigned(users.size());
    return count == 0 ? wxString("Unused") : wxString();
}

wxString CLibrarianCtrl::GetItemSelectedString(CItem* row)
{
    for (const SSelectedDependency& entry : s_selectedItemDeps)
        if (CompareItemAndDependency(*row, entry.dep))
            return "Included in current Program/Preset selection";
    return wxString();
}

void CLibrarianCtrl::OnHandleSelection(wxCommandEvent&)
{
    std::vector<SFileSpec> selection;
    m_list->GetSelectedEntriesInclEmpty(selection);
    const CPartition* image = m_commandEx ? m_commandEx->GetPartitionConst(m_partition) : nullptr;
    std::vector<SDepSpec> needed;
    if (image)
        for (const SFileSpec& spec : selection)
        {
            Protocol::FileTransfer::CFile* file = nullptr;
            if (image->GetFile(spec, &file) != 0 || !file || file->GetDepState() != Protocol::FileTransfer::eDepStateValid)
                continue;
            for (const SDepSpec& dep : file->GetDeps())
                if (IsDepSpecValid(dep) &&
                    std::none_of(needed.begin(), needed.end(), [&](const SDepSpec& d) { return IsDepSpecEqual(d, dep); }))
                    needed.push_back(dep);
        }
    UpdateSelectedDependencies(m_partition, needed);
}

void CLibrarianCtrl::GetCurrentCategories(std::vector<SCategory>& out) const
{
    out.clear();
    const SCategory any{wxString(), kUnset};
    const Product::CProductBase* product = Product::Get();
    const wxString partitionName = GetCurrentPartitionName();
    const auto add = [&](uint32_t id) { out.push_back({categoryNameFromSoundLibrary(partitionName, id), id}); };
    if (m_categoryFilter.empty())
    {
        if (m_bank >= 0xFFFFFFFE)
        {
            out.push_back(any);
            return;
        }
        std::vector<SoundLibrary::CategoryID> keys;
        const auto kind = partitionName == "Samp Lib" ? Product::eCategoryIntrumentType_Sample
                                                      : Product::eCategoryIntrumentType_Piano;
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
