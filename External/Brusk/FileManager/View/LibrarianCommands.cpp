// The librarian pane's file commands on its selection: delete, rename,
// duplicate, upload, download, focus, the hand-over of Substitute, the restore
// of missing dependencies and the relays of the steps it drives.

#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileManager/Rules/DownloadDialog.h"
#include "External/Brusk/FileManager/View/DlgRename.h"
#include "External/Brusk/FileManager/View/LibrarianCtrl.h"
#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"
#include "External/Brusk/ProtocolManager/Progress.h"

#include <wx/msgdlg.h>

#include <algorithm>

namespace Brusk::FileManager::View
{
// The names a rename of several files would leave, in a copy of the
// partition, so that each dialog sees the names chosen before it.
class CLookup final : public IDlgRename
{
public:
    CLookup(const ICommandEx& command, unsigned partition) : m_partition(partition)
    {
        // Without such a partition there is no copy: names are then not recorded and none is
        // reported as taken.
        if (const CPartition* live = command.GetPartitionConst(partition))
            m_copy = std::make_unique<CPartition>(*live);
    }
    void DlgRename_SetName(const SFileSpec& spec, const wxString& name) override
    {
        if (m_copy)
            m_copy->PreExec_SetName(spec, name);
    }
    bool DlgRename_IsNameTaken(const SFileSpec& spec, const wxString& name) const override
    {
        CPartition::CFile* file = nullptr;
        // Case is ignored, but the file being renamed does not clash with itself, so a change of
        // case alone is allowed.
        return m_copy && m_copy->GetFile(name, &file, CPartition::kCase_Insensitive) == 0 &&
               !(file->GetSpec() == SFileSpec(m_partition, spec.bank, spec.location));
    }

private:
    unsigned m_partition;
    std::unique_ptr<CPartition> m_copy;
};

// The restore helper gets the same pointer. Commands that need m_commandEx return early while it
// is null.
void CLibrarianCtrl::Hack_ConnectCommandEx(ICommandEx* command)
{
    m_commandEx = command;
    m_restore->Hack_ConnectCommandEx(command);
}

// Null when there is no product or the product does not know a partition of this name; callers
// must check.
const Product::SPartition* CLibrarianCtrl::Description() const
{
    Product::CProductBase* product = Product::Get();
    return product ? product->GetPartitionByName(m_info.m_props.GetName()) : nullptr;
}

void CLibrarianCtrl::RelayProgress(double percent)
{
    if (!m_progress)
        return;
    ProtocolManager::IProgress::SProgress progress;
    progress.percent = percent;
    progress.command = ProtocolManager::IProgress::kFeatureCommand;
    m_progress->OnProgress(progress);
}

// Delete.

bool CLibrarianCtrl::DeleteSelection()
{
    SFileSpecList specs;
    GetSelectedEntries(specs);
    return DeleteFiles(specs);
}

// Returns true once the command has accepted the delete, and false when the user declines or the
// command refuses.
bool CLibrarianCtrl::DeleteFiles(const SFileSpecList& specs)
{
    const bool queueMode = m_list->IsDownloading();
    // True only while downloading, and only if every file is still queued or no longer listed. A
    // single listed file with another flag takes the queue wording out of the question.
    const bool queueOnly = queueMode && std::all_of(specs.begin(), specs.end(), [&](const SFileSpec& spec) {
                               const auto* file = m_files.Find(spec);
                               return !file || file->GetFlag() == Protocol::FileTransfer::eFlagQueued;
                           });
    wxString paragraph;
    // IsReferenced also writes the paragraph that the question quotes below, so it has to run
    // before the question is put together.
    const bool referenced = m_config.hasReferences && IsReferenced(specs, paragraph);
    wxString name;
    if (specs.size() == 1)
        if (const auto* file = m_files.Find(specs.front()))
            name = file->GetName();
    const wxString object = specs.size() < 2
                                ? wxString::Format("the %s \"%s\"", m_config.entityName, name)
                                : wxString::Format("these %zu %ss", specs.size(), m_config.entityName);
    wxString question = wxString::Format("Are you sure you want to delete %s%s?", object,
                                         queueOnly ? " from download queue" : "");
    if (referenced)
        question += "\n\n" + paragraph +
                    wxString::Format("\n\nTip: If you want to replace a %s with another, and relink the %s using the "
                                     "old %s to use the new %s, please use the \"Substitute\" command from the "
                                     "toolbar.",
                                     m_config.entityName, m_config.relatedEntityNamePlural, m_config.entityName,
                                     m_config.entityName);
    // No is the default button, so pressing Enter does not delete.
    wxMessageDialog dialog(this, question, "Delete",
                           wxYES_NO | wxNO_DEFAULT | (referenced ? wxICON_WARNING : wxICON_QUESTION));
    if (dialog.ShowModal() != wxID_YES)
    {
        SetStatusLabel("Delete cancelled.");
        return false;
    }
    const ICommand::EResult result = m_command->DeleteAsync(specs);
    if (result == ICommand::kResult_Success)
        return true;
    SetStatusLabel(wxString::Format("Delete failed: %s", m_command->GetCommandErrorString(result)));
    if (m_progress)
        m_progress->OnErrorDialog(m_command->GetDetailedErrorString(), "Delete Failed");
    return false;
}

// Fills text only when it returns true. For three files with 2, 0 and 1 users, referenced is 2 and
// total is 3, and the text begins with "2 of these".
bool CLibrarianCtrl::IsReferenced(const SFileSpecList& specs, wxString& text)
{
    if (!m_commandEx)
        return false;
    // Built once for the whole selection and then asked for each file.
    const Util::CReferenceIndex references(*m_commandEx);
    int referenced = 0, total = 0;
    for (const SFileSpec& spec : specs)
    {
        SFileSpecList refs;
        // A lookup that fails counts as not referenced.
        if (references.Get(spec, refs) == 0 && !refs.empty())
            ++referenced, total += int(refs.size());
    }
    if (referenced == 0)
        return false;
    const wxString& entity = m_config.entityName;
    if (specs.size() == 1)
        text = "This " + entity + " is in use.";
    else if (size_t(referenced) < specs.size())
        text = wxString::Format(" %d of these %ss are in use.", referenced, entity);
    else
        text = "These " + entity + "s are in use.";
    // The ending follows the number of files in use, not the number selected: one in use gives
    // "using this", two give "using these" and a plural s.
    const bool several = referenced > 1;
    text += wxString::Format(" If you proceed, the %d %s using th%s %s%s will be incomplete.", total,
                             m_config.relatedEntityNamePlural, several ? "ese" : "is", entity, several ? "s" : "");
    return true;
}

// Rename and category.

void CLibrarianCtrl::RenameSelection_PopulateCategories(std::vector<unsigned>& ids, wxArrayString& names) const
{
    // ids and names run in parallel, entry by entry. Without a description both stay empty.
    const Product::SPartition* description = Description();
    if (!description)
        return;
    for (const SCat& category : description->GetCategories())
        ids.push_back(category.id), names.Add(category.name);
    for (auto it = m_files.Begin(); it != m_files.End(); ++it)
    {
        const unsigned category = it->second->GetCategory();
        // Categories that files carry but the description does not list are added once each, so
        // that the dialog can offer a file's present category.
        if (std::find(ids.begin(), ids.end(), category) == ids.end())
            ids.push_back(category), names.Add(description->Category_GetName(category));
    }
}

// Returns false when the file is no longer listed or the dialog is dismissed; entry is then left
// as it was.
bool CLibrarianCtrl::RenameSelection_GetPropEntry(const SConfigDlg& config, const SFileSpec& spec,
                                                  SSetPropEntry& entry)
{
    const auto* file = m_files.Find(spec);
    if (!file)
        return false;
    CDlgRename dialog(config, spec, file->GetName(), file->GetCategory());
    if (dialog.ShowModal() != wxID_OK)
        return false;
    entry.spec = spec;
    entry.name = dialog.GetFileName();
    if (config.flags & SConfigDlg::kShowCategory)
        entry.category = dialog.GetCategory();
    // Recorded at once for the next dialog: after the first file is named "Pad", the second cannot
    // take "pad" where names must differ.
    config.lookup.DlgRename_SetName(spec, entry.name);
    return true;
}

// Asks for every name first and sends a single command at the end, so cancelling any dialog leaves
// all the files unchanged.
void CLibrarianCtrl::RenameSelection()
{
    if (!m_commandEx)
        return;
    CLookup lookup(*m_commandEx, m_partition);
    SFileSpecList selection;
    GetSelectedEntries(selection);
    // The dialogs reach lookup, ids and names through config, so these locals must live until the
    // last dialog has closed.
    SConfigDlg config(lookup, 1, m_info.m_props.m_nameLimit);
    std::vector<unsigned> ids;
    wxArrayString names;
    if (m_config.setCategorySupported)
    {
        RenameSelection_PopulateCategories(ids, names);
        config.flags |= SConfigDlg::kShowCategory;
        config.categoryIds = &ids;
        config.categoryNames = &names;
    }
    if (!m_config.duplicateNamesAllowed)
    {
        config.flags |= SConfigDlg::kCheckNameTaken;
        // A file whose details the instrument refused shows no name: the
        // name typed could be its own, and the check would not see it.
        if (const CPartition* image = m_commandEx->GetPartitionConst(m_partition))
            for (auto it = image->Begin(); it != image->End(); ++it)
                if (it->second->GetName() == Protocol::FileTransfer::kUnreadFileName &&
                    it->second->GetSize() == FileStream::CMetaData::s_kNone)
                {
                    // Both numbers are shown from one: bank 0, location 4 reads as 1:5.
                    const SFileSpec& at = it->second->GetSpec();
                    SetStatusLabel("Rename not carried out.");
                    wxMessageDialog box(this,
                                        wxString::Format("The instrument did not give the details of the file at %u:%u "
                                                         "of the %s partition, so its name is not known, and a new "
                                                         "name could be the same as its own.\n\nPlease try again once "
                                                         "the partition has been read; if the file cannot be read, "
                                                         "delete it or re-connect the USB cable.",
                                                         at.bank + 1, at.location + 1, image->GetName()),
                                        "Rename", wxOK | wxICON_ERROR);
                    box.ShowModal();
                    return;
                }
    }

    // The three lists run in parallel: index k is the same file in each.
    SFileSpecList specs;
    wxArrayString newNames;
    std::vector<unsigned> categories;
    for (const SFileSpec& spec : selection)
    {
        SSetPropEntry entry;
        if (!RenameSelection_GetPropEntry(config, spec, entry))
        {
            SetStatusLabel("Rename cancelled.");
            return;
        }
        specs.push_back(entry.spec);
        newNames.Add(entry.name);
        categories.push_back(entry.category);
    }
    if (specs.empty())
        return;
    // Where categories are not supported the bit is left out, and the categories sent along hold
    // only their default value.
    const uint32_t props =
        ICommand::kFileProps_Rename | (m_config.setCategorySupported ? uint32_t(ICommand::kFileProps_Category) : 0u);
    // Success is zero, so any other result enters the branch.
    if (const ICommand::EResult result = m_command->SetFilePropsAsync(props, specs, newNames, categories))
        SetStatusLabel(wxString::Format("SetCategory failed: %s", m_command->GetCommandErrorString(result)));
}

// Duplicate, upload, download and focus.

void CLibrarianCtrl::DuplicateSelection()
{
    SFileSpecList selection;
    GetSelectedEntries(selection);
    if (selection.empty())
        return;
    const auto& props = m_info.m_props;
    const unsigned banks = BankCount();
    // The search begins at the last selected file, so the copies land behind it where there is
    // room.
    const SFileSpec start = selection.back();
    SFileSpecList targets;
    // Banks without locations are stepped over, and one full turn ends the walk.
    SFileSpec at = start;
    // The sum of all locations limits the walk, so a full partition ends it. If no bank has a
    // location the walk does not start, which the stepping below relies on to find one.
    unsigned steps = 0, total = 0;
    for (unsigned bank = 0; bank < banks; ++bank)
        total += props.m_banks[bank].GetEntryCnt();
    while (targets.size() < selection.size() && steps++ < total && banks > 0)
    {
        if (at.bank < banks && at.location < props.m_banks[at.bank].GetEntryCnt() && !m_files.Find(at))
            targets.push_back(at);
        ++at.location;
        // Testing the bank first keeps the index within m_banks. With two banks of four, 0:3 steps
        // to 0:4, which becomes 1:0; from 1:3 the walk wraps to 0:0.
        while (at.bank >= banks || at.location >= props.m_banks[at.bank].GetEntryCnt())
        {
            at.location = 0;
            at.bank = at.bank + 1 >= banks ? 0 : at.bank + 1;
            if (props.m_banks[at.bank].GetEntryCnt() > 0)
                break;
        }
        if (at == start)
            break;
    }
    // All or nothing: unless every selected file has a free location, none is copied.
    if (targets.size() < selection.size())
    {
        SetStatusLabel("Duplicate failed: " + props.GetName() + " partition does not contain enough empty locations");
        if (m_progress)
            m_progress->OnErrorDialog(
                wxString::Format("Duplicate failed since %s partition does not contain enough empty locations.",
                                 props.GetName()),
                "Duplicate Failed");
        return;
    }
    // Pairs by position: file k of the selection goes to target k.
    if (const ICommand::EResult result = m_command->CopyAsync(selection, targets))
    {
        const wxString text = "Duplicate failed: " + m_command->GetCommandErrorString(result);
        SetStatusLabel(text);
        if (m_progress)
            m_progress->OnErrorDialog(text, "Duplicate Failed");
        return;
    }
    // A copy that went to another bank than its source would be missing from a view of one bank,
    // so the view is switched unless it already covers all banks.
    bool otherBank = false;
    for (size_t k = 0; k < targets.size(); ++k)
        otherBank |= targets[k].bank != selection[k].bank;
    if (!IsAllBanks() && otherBank)
        SetBank(0xFFFFFFFF);
}

void CLibrarianCtrl::UploadSelection()
{
    SFileSpecList selection;
    GetSelectedEntries(selection);
    const ICommand::EResult result = m_command->UploadAsync(selection, ICommand::kFolderModeNone, FileSystem::CFolder());
    // Cancelling is the user's own choice and is not reported as a failure.
    if (result != ICommand::kResult_Success && result != ICommand::kResult_Cancelled)
        SetStatusLabel(wxString::Format("Upload failed: %s", m_command->GetCommandErrorString(result)));
}

void CLibrarianCtrl::Download()
{
    if (!m_commandEx)
        return;
    SFileSpec target(m_partition, IsOneBank() ? 0xFFFFFFFF : m_bank, 0xFFFFFFFF);
    if (m_expanded)
    {
        SFileSpecList selection;
        // Free rows count here, so the user can choose an empty location as the target. Of several
        // selected rows the first one decides.
        GetSelectedEntriesInclEmpty(selection);
        if (!selection.empty())
            target.bank = selection.front().bank, target.location = selection.front().location;
    }
    CLocalFileCollection files;
    // Nothing is sent unless the dialog is confirmed.
    if (Util::ShowDownloadDialog(*m_commandEx, target, files, Util::kDownloadDlg_Sound, Util::kSelection_Several) ==
        wxID_OK)
        DownloadAsyncEx_(target, files, ICommand::kReplaceAsk);
}

ICommand::EResult CLibrarianCtrl::DownloadAsyncEx_(const SFileSpec& spec, const CLocalFileCollection& files,
                                                   ICommand::EReplace replace)
{
    // Refused before the command is asked, so no transfer starts and only the status line tells
    // the user.
    if (!m_info.m_props.IsDownloadSupported())
    {
        SetStatusLabel("Download is not supported by this file system.");
        return ICommand::EResult(20);
    }
    ICommand::SDownloadSpec target;
    target.partition = spec.partition;
    target.bank = spec.bank;
    target.location = spec.location;
    const ICommand::EResult result = m_command->DownloadAsyncEx(target, files, replace);
    // Cancelled and already up to date are ordinary outcomes and only set the status line; every
    // other failure also opens the error dialog with the command's details.
    switch (result)
    {
    case ICommand::kResult_Success: break;
    case ICommand::kResult_Cancelled: SetStatusLabel("Download cancelled."); break;
    case ICommand::kResult_UpToDate: SetStatusLabel("All files already downloaded."); break;
    default:
        SetStatusLabel(wxString::Format("Download failed: %s", m_command->GetCommandErrorString(result)));
        if (m_progress)
            m_progress->OnErrorDialog(m_command->GetDetailedErrorString(), "Download Failed");
    }
    return result;
}

void CLibrarianCtrl::FocusSelection()
{
    SFileSpecList selection;
    GetSelectedEntries(selection);
    // Focus applies to a single file; with none or several selected nothing happens, and no
    // message is shown.
    if (selection.size() != 1)
        return;
    if (const ICommand::EResult result = m_command->SetFocusAsync(selection.front()))
        SetStatusLabel(wxString::Format("Focus failed: %s", m_command->GetCommandErrorString(result)));
}

void CLibrarianCtrl::ReplaceSelection()
{
    // Substitute is carried out by whoever handles this event. ProcessEvent runs the handlers
    // before it returns.
    wxCommandEvent replace(EVT_LIBRARIANCTRL_SELECTION_REPLACE, 0);
    replace.SetEventObject(this);
    GetEventHandler()->ProcessEvent(replace);
}

// Restore of missing dependencies.

void CLibrarianCtrl::RestoreDependencies()
{
    // Files the user dropped come first. Only if there are none, or RepairDropped returns false,
    // does the restore go on to the missing files.
    if (CDroppedFilesStorage::S_Get().GetCnt() > 0 && RepairDropped())
        return;
    SFileSpecList selection;
    GetSelectedEntries(selection);
    if (!selection.empty())
    {
        RestoreSelected();
        return;
    }
    // A set, so a missing file that is listed more than once is asked for only once. The empty
    // second argument names no particular programs.
    std::set<Util::SRepairFile> files;
    for (const SMissingFile& missing : m_missing)
        files.insert({missing.name, missing.partition});
    m_restore->RestoreFiles(files, {}, m_partition);
}

void CLibrarianCtrl::RestoreSelected()
{
    SFileSpecList selection;
    GetSelectedEntries(selection);
    std::set<SFileSpec> programs(selection.begin(), selection.end());
    std::set<Util::SRepairFile> files;
    // A selected file without missing dependencies has no entry in the map and adds nothing.
    for (const SFileSpec& spec : programs)
        if (auto it = m_missingByFile.find(spec); it != m_missingByFile.end())
            for (const SMissingFile& missing : it->second)
                files.insert({missing.name, missing.partition});
    m_restore->RestoreFiles(files, programs, m_partition);
}
}  // namespace Brusk::FileManager::View
