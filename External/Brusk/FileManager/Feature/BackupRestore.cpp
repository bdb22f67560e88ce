// The restore half of the backup feature: unpacking, confirmation, the plan
// of deletions, swaps, moves and downloads per partition, and the locked batch.
#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/Backup.h"
#include "External/Brusk/FileManager/Feature/DlgBackupContents.h"
#include "External/Brusk/FileManager/Feature/Util.h"
#include "External/Brusk/FileManager/FileUtil/LocalFileUtil.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileStream/InstrumentName.h"
#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"
#include "External/Brusk/Widget/FileDialog.h"
#include "External/Brusk/Widget/Wildcard.h"

#include <wx/app.h>
#include <wx/filename.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace Brusk::FileManager::Feature
{
namespace BackupRestoreDetail
{
bool SameLocation(const SFileSpec& a, const SFileSpec& b) { return a.bank == b.bank && a.location == b.location; }

// A file of the image whose details the instrument refused when it was
// listed: it keeps the unread name and no size. Null when there is none.
const CPartition::CFile* FirstUnread(const CPartition& image)
{
    for (auto it = image.Begin(); it != image.End(); ++it)
        if (it->second->GetName() == Protocol::FileTransfer::kUnreadFileName &&
            it->second->GetSize() == FileStream::CMetaData::s_kNone)
            return it->second;
    return nullptr;
}

void Append(SFileSpecList& to, const SFileSpecList& from) { to.insert(to.end(), from.begin(), from.end()); }
}  // namespace BackupRestoreDetail

using namespace BackupRestoreDetail;

CBackup::EResult CBackup::Restore()
{
    if (m_step != 0)
        return eResult_Busy;
    if (!m_command.IsConnected())
        return eResult_NotConnected;
    Widget::CFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, "Restore", m_command.GetWorkingDir(),
                               "Backup." + m_config.ext.GetString(),
                               Widget::CWildcard(m_config.desc, m_config.ext.GetString()),
                               wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    const int answer = ShowModal(dialog);
    if (IsClosing() || answer != wxID_OK)
        return eResult_Cancelled;
    return Restore(dialog.GetPath());
}

CBackup::EResult CBackup::Restore(const wxString& path)
{
    // A refused call leaves the running one's archive and folder alone.
    if (m_step != 0)
        return eResult_Busy;
    const wxFileName chosen(path);
    m_command.SetWorkingDir(chosen.GetPath());
    m_name = chosen.GetFullName();
    if (!chosen.GetExt().IsSameAs(m_config.ext.GetString(), false))
    {
        Box(wxString::Format("The extension of the backup archive %s is unknown.\nPlease select an archive with the "
                             "extension \".%s\".",
                             m_name, m_config.ext.GetString()),
            "Restore", wxOK | wxICON_ERROR);
        return eResult_Cancelled;
    }
    // The archive the user chose, wherever the working folder stays.
    m_file = FileSystem::CFile(chosen.GetFullPath());
    if (!m_command.IsConnected())
        return eResult_NotConnected;
    StartProgress(false, true);
    Status("Synchronizing...");
    ClearErrorState();
    m_step = 3;
    const ICommand::EResult r = m_command.GetPartitionStatesAndFileListsAsync();
    if (r != ICommand::kResult_Success)
    {
        Status(wxString::Format("Unable to sync: %s", m_command.GetCommandErrorString(r)));
        Cleanup();
        return eResult_Unknown;
    }
    m_owner.Feature_OnStarted(this);
    return eResult_Success;
}

CBackup::EResult CBackup::Restore_PrepareAndInitiate()
{
    const EResult r = Verify();
    if (IsAbandoned())
        return r;
    if (r == eResult_Cancelled)
    {
        Status("Restore not completed: Cancelled");
        ProgressTotal(0);
        return r;
    }
    if (r != eResult_Success)
    {
        Status("Restore failed: Archive extraction error");
        return r;
    }
    {
        CDlgBackupContents dialog(m_file, FileSystem::CFolder(m_temp.GetDir()), m_command);
        const int answer = ShowModal(dialog);
        if (IsAbandoned())
            return eResult_Cancelled;
        if (answer != wxID_OK)
        {
            Status("Restore not completed: Cancelled");
            ProgressTotal(0);
            return eResult_Cancelled;
        }
    }
    Status("Preparing restore...");
    SRestorePlan plan;
    std::vector<CLocalFileCollection> downloads(32);
    const size_t count = m_config.partitions.size();
    for (size_t i = 0; i < count; ++i)
    {
        const SRegPartition& reg = m_config.partitions[i];
        SRestorePlan partition;
        if (reg.partition >= downloads.size())
            continue;
        // Each partition's share of the rest of the stage.
        const EResult built =
            Restore_BuildFileLists(reg, partition, downloads[reg.partition],
                                   kNamesChecked + (100 - kNamesChecked) * double(i) / double(count),
                                   kNamesChecked + (100 - kNamesChecked) * double(i + 1) / double(count));
        if (IsAbandoned())
            return eResult_Cancelled;
        if (built != eResult_Success)
            return built;
        Append(plan.del, partition.del);
        Append(plan.moveFrom, partition.moveFrom);
        Append(plan.moveTo, partition.moveTo);
        Append(plan.swapFirst, partition.swapFirst);
        Append(plan.swapSecond, partition.swapSecond);
    }
    m_progCalc->IncStage();
    m_step = 5;
    return Restore_Queue(plan, downloads);
}

CBackup::EResult CBackup::Restore_Queue(const SRestorePlan& plan, const std::vector<CLocalFileCollection>& downloads)
{
    if (!m_command.Queue_Lock())
    {
        m_owner.Feature_ShowErrorDialog(this, "The system seems busy. Please re-connect USB and try again.",
                                        "Restore Failed");
        Status("Unable to restore: FileManager seems busy. Please re-connect USB cable and try again.");
        return eResult_Busy;
    }
    // A partition written whole is emptied by its download, which replaces
    // each file of a name the archive holds by the archive's file, so that a
    // file deleted and not written again is named; one the archive has no
    // files for is emptied by plain deletes.
    std::set<unsigned> whole;
    for (const SRegPartition& reg : m_config.partitions)
        if (reg.mode == eMode_Other && reg.partition < downloads.size() && downloads[reg.partition].GetCnt() > 0)
            whole.insert(reg.partition);
    SFileSpecList deletes;
    for (const SFileSpec& at : plan.del)
        if (!whole.count(at.partition))
            deletes.push_back(at);
    // The batch is built without turning the event loop, so nothing runs
    // before the lock is released.
    ICommand::EResult r;
    if (!deletes.empty() && (r = m_command.DeleteAsync(deletes)) != ICommand::kResult_Success)
        return Restore_Refused(r, " (Delete)");
    if (!plan.swapFirst.empty() &&
        (r = m_command.SwapAsync(plan.swapFirst, plan.swapSecond)) != ICommand::kResult_Success)
        return Restore_Refused(r, " (Swap)");
    if (!plan.moveFrom.empty() && (r = m_command.MoveAsync(plan.moveFrom, plan.moveTo)) != ICommand::kResult_Success)
        return Restore_Refused(r, " (Move)");
    bool queued = !deletes.empty() || !plan.swapFirst.empty() || !plan.moveFrom.empty();
    for (const SRegPartition& reg : m_config.partitions)
    {
        if (reg.partition >= downloads.size() || downloads[reg.partition].GetCnt() == 0)
            continue;
        ICommand::SDownloadSpec target;
        target.partition = reg.partition;
        r = m_command.DownloadAsyncStrict(target, downloads[reg.partition],
                                          reg.mode == eMode_UniqueByDate ? ICommand::kReplaceIfDifferent
                                                                         : ICommand::kReplaceWhole);
        if (r == ICommand::kResult_Success)
            queued = true;
        else if (r != ICommand::kResult_UpToDate)
            return Restore_Refused(r, wxString());
    }
    m_command.Queue_UnLock();
    if (queued)
    {
        m_step = 4;
        return eResult_Success;
    }
    Status("Restore completed: Instrument is up to date.");
    Cleanup();
    return eResult_Success;
}

wxString CBackup::Restore_StillInArchive(const wxString& text) const
{
    wxString names;
    unsigned count = 0;
    for (const wxString& name : m_restoring)
        if (text.Contains("\"" + name + "\""))
        {
            names += (names.empty() ? "\"" : ", \"") + name + "\"";
            ++count;
        }
    if (count == 0)
        return text;
    return text + " The backup archive \"" + m_name + "\" still holds " + names +
           (count == 1 ? ": restore it again to write it." : ": restore it again to write them.");
}

// what names the refused command kind; empty for a download.
CBackup::EResult CBackup::Restore_Refused(ICommand::EResult result, const wxString& what)
{
    const wxString message = wxString::Format("Unable to restore: %s", m_command.GetCommandErrorString(result));
    if (!what.empty())
        m_owner.Feature_ShowErrorDialog(this, message + "\n\n" + m_command.GetDetailedErrorString() + what,
                                        "Restore Error");
    Status(message);
    m_command.Queue_Abort();
    m_owner.Feature_ShowErrorDialog(this, m_command.GetCommandErrorString(result), "Restore Failed");
    return eResult_Unknown;
}

CBackup::EResult CBackup::Restore_BuildFileLists(const SRegPartition& reg, SRestorePlan& plan,
                                                 CLocalFileCollection& downloads, double from, double to)
{
    const CPartition* image = m_command.GetPartitionConst(reg.partition);
    if (!image)
        return eResult_Success;
    const wxString folder = PartitionFolder(m_temp.GetDir(), *image);
    if (!FileSystem::Fix_DoesDirExist(folder))
        return eResult_Success;
    CLocalFileCollection files;
    S_CollectFiles(folder, files);
    StageStep(from);
    if (IsAbandoned())
        return eResult_Cancelled;
    std::vector<SArchiveFile> archive(files.GetCnt());
    // Matched by the instrument name the file stands for, not by the name on disk.
    for (unsigned i = 0; i < files.GetCnt(); ++i)
        archive[i].name = FileStream::NameFromFileName(files.Get(i)->GetName());
    if (reg.mode == eMode_UniqueByDate)
    {
        const wxString duplicate = S_FindDuplicate(archive);
        if (!duplicate.empty())
        {
            Box("This Backup Archive appears corrupt and cannot be used for Restore.\n\nReason: Archive contains "
                "duplicates of the " +
                    image->GetName() + " file:\n\n" + duplicate + "\n",
                "Backup Archive Not Valid", wxOK | wxICON_ERROR);
            return eResult_Unknown;
        }
    }
    for (unsigned i = 0; i < files.GetCnt(); ++i)
    {
        if (Pulse(from, to, i, files.GetCnt()))
            return eResult_Cancelled;
        CLocalFilePtr file = files.Get(i);
        const EResult read = LocalFileGetPreferredLocation(file->GetFullPath(), reg.partition, archive[i].at);
        if (read == eResult_Success)
        {
            // The download is planned from the file's record: it names the recorded place too.
            file->KeepLocation(archive[i].at.spec.bank, archive[i].at.spec.location);
            // The stream is made here, where the bar moves, so the check of the
            // queued downloads only opens the file again; whatever this open
            // finds wrong that check reports.
            file->Open(nullptr, FileStream::kVerify_Skip);
            file->Close();
            continue;
        }
        // Nothing has been asked of the instrument yet; the user learns which file stops the restore.
        Status(wxString::Format("Restore not completed: %s", GetErrorString(read)));
        file->GetMetaData();
        m_owner.Feature_ShowErrorDialog(this, file->GetErrorStringLong(), "Restore Failed");
        return eResult_Unknown;
    }
    // The event loop has turned since the image was looked up.
    StageStep(to);
    if (IsAbandoned() || !(image = m_command.GetPartitionConst(reg.partition)))
        return eResult_Cancelled;
    // The partition's files are matched with the archive's by name: a file
    // whose name is not known could be one the archive holds, deleted as one
    // it does not hold and not named should its new file not be written.
    if (const CPartition::CFile* unread = files.GetCnt() > 0 ? FirstUnread(*image) : nullptr)
    {
        const SFileSpec& at = unread->GetSpec();
        Status("Restore not completed: The instrument did not give the details of a file.");
        m_owner.Feature_ShowErrorDialog(
            this,
            wxString::Format("The instrument did not give the details of the file at %u:%u of the %s partition, so "
                             "its name is not known, and the restore cannot tell whether the backup archive holds "
                             "it. Nothing was changed.\n\nPlease try again once the partition has been read; if the "
                             "file cannot be read, delete it or re-connect the USB cable.",
                             at.bank + 1, at.location + 1, image->GetName()),
            "Restore Failed");
        return eResult_Unknown;
    }
    if (S_PlanPartition(*image, reg.mode, archive, plan) == eResult_TooBig)
    {
        Status("Restore failed: Backup archive is too big");
        wxString text = wxString::Format(
            "The contents of the backup archive exceeds the size of the connected instruments %s partition.",
            image->GetName());
        const Product::CProductBase* model = Product::Get();
        if (model && model->GetName() == "Tavlo Vorta")
            text += "\nAre you restoring a Vorta Stage with a backup archive of a Vorta Studio, or the other way "
                    "round?\n\nPlease find the correct archive, and try again.";
        Box(text, "Backup", wxOK | wxICON_ERROR);
        return eResult_TooBig;
    }
    for (const SArchiveFile& file : archive)
        m_restoring.insert(file.name);
    // In the order of the recorded locations, so that a partition written
    // whole gets its files back in their order.
    downloads = files;
    downloads.Sort(CLocalFileCollection::kSort_Location);
    return eResult_Success;
}

// --- Planning ------------------------------------------------------------------------------------

wxString CBackup::S_FindDuplicate(const std::vector<SArchiveFile>& files)
{
    std::set<wxString> seen;
    for (const SArchiveFile& file : files)
        if (!seen.insert(file.name).second)
            return file.name;
    return wxString();
}

bool CBackup::IsRestoreFileListSizeOk(const CPartition& partition, const std::vector<SFileSpecEx>& files)
{
    const Protocol::FileTransfer::CPartInfo& info = partition.GetInfo();
    const uint64_t block = info.m_props.m_blockSize;
    if (files.empty() || block == 0)
        return true;
    // 64 bits: a partition of more than 4 GiB overflows 32-bit byte sums.
    uint64_t need = 0;
    for (const SFileSpecEx& file : files)
        need += (uint64_t(file.size) + info.m_props.m_fileOverhead + block - 1) / block;
    return need <= uint64_t(info.m_freeBlocks) + info.m_usedBlocks + info.m_deletedBlocks;
}

CBackup::EResult CBackup::S_PlanPartition(const CPartition& partition, EMode mode,
                                          const std::vector<SArchiveFile>& files, SRestorePlan& plan)
{
    std::vector<SFileSpecEx> sizes;
    std::set<wxString> names;
    for (const SArchiveFile& file : files)
    {
        sizes.push_back(file.at);
        names.insert(file.name);
    }
    if (!IsRestoreFileListSizeOk(partition, sizes))
        return eResult_TooBig;
    for (auto it = partition.Begin(); it != partition.End(); ++it)
        if (mode == eMode_Other || !names.count(it->second->GetName()))
            plan.del.push_back(it->second->GetSpec());
    if (mode == eMode_Other)
        return eResult_Success;
    // Lookups in place of scans of the lists planned so far, so the plan
    // costs n log n in the files and the changes.
    std::set<std::pair<uint32_t, uint32_t>> deletedAt;
    const std::set<SFileSpec> deleted(plan.del.begin(), plan.del.end());
    for (const SFileSpec& d : plan.del)
        deletedAt.emplace(d.bank, d.location);
    std::set<SFileSpec> movedFrom(plan.moveFrom.begin(), plan.moveFrom.end());
    std::map<SFileSpec, size_t> firstSwapOf;           // the first swap whose first place is the key
    std::map<SFileSpec, std::vector<size_t>> swapsTo;  // in order, the swaps whose second place is the key
    for (size_t i = 0; i < plan.swapFirst.size(); ++i)
    {
        firstSwapOf.emplace(plan.swapFirst[i], i);
        swapsTo[plan.swapSecond[i]].push_back(i);
    }
    for (const SArchiveFile& file : files)
    {
        CPartition::CFile* held = nullptr;
        if (partition.GetFile(file.name, &held, CPartition::kCase_Sensitive) != 0 || !held)
            continue;
        const SFileSpec target = file.at.spec;
        const SFileSpec now = held->GetSpec();
        if (deletedAt.count({now.bank, now.location}) || SameLocation(now, target))
            continue;
        // Where the file will be once the swaps planned so far have run, in
        // their order.
        SFileSpec current = now;
        for (size_t from = 0;;)
        {
            const auto to = swapsTo.find(current);
            if (to == swapsTo.end())
                break;
            const auto next = std::lower_bound(to->second.begin(), to->second.end(), from);
            if (next == to->second.end())
                break;
            current = plan.swapFirst[*next];
            from = *next + 1;
        }
        bool taken;
        if (deleted.count(target) || movedFrom.count(target))
            taken = false;
        else if (const auto swap = firstSwapOf.find(target); swap != firstSwapOf.end())
        {
            const SFileSpec& second = plan.swapSecond[swap->second];
            if (second.bank == held->GetBank() && second.location == held->GetEntry())
                continue;  // that swap already brings the file to its place
            taken = true;
        }
        else
        {
            CPartition::CFile* occupant = nullptr;
            taken = partition.GetFile(target, &occupant) == 0 && occupant;
        }
        if (current == target)
            continue;
        if (taken)
        {
            firstSwapOf.emplace(current, plan.swapFirst.size());
            swapsTo[target].push_back(plan.swapSecond.size());
            plan.swapFirst.push_back(current);
            plan.swapSecond.push_back(target);
        }
        else
        {
            movedFrom.insert(current);
            plan.moveFrom.push_back(current);
            plan.moveTo.push_back(target);
        }
    }
    return eResult_Success;
}
}  // namespace Brusk::FileManager::Feature
