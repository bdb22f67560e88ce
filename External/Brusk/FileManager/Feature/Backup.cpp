/*
 * Backs up an instrument's partitions into one archive file and steers the course that backup and
 * restore runs share. A run is a state machine in m_step: 0 is idle, 1 and 3 wait for the
 * synchronization before a backup or a restore, 2 and 4 wait for the file transfer. Failures
 * reported meanwhile are stored by SetErrorState, and OnReady then starts the next step or ends
 * the run. Files gather in m_temp, which is packed at the end, and Cleanup returns to idle. Long
 * steps turn the event loop, so code after them must check IsAbandoned before going on.
 */
#include "External/Brusk/FileManager/Feature/Backup.h"

#include "External/Brusk/Application/Application.h"
#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/BackupMeta.h"
#include "External/Brusk/FileManager/Feature/Util.h"
#include "External/Brusk/FileManager/FileUtil/FileNames.h"
#include "External/Brusk/FileManager/FileUtil/LocalFileUtil.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/CmpFiles.h"
#include "External/Brusk/FileStream/InstrumentName.h"
#include "External/Brusk/FileStream/VbinFile.h"
#include "External/Brusk/FileSystem/FileCollection.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/Product/BackupMeta.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Widget/FileDialog.h"
#include "External/Brusk/Widget/Wildcard.h"
#include "External/Brusk/Widget/ModalDepth.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/wfstream.h>

namespace Brusk::FileManager::Feature
{
using Protocol::FileTransfer::CBankProps;

namespace BackupDetail
{
// A name from the instrument as one file or folder name on the computer, by
// the rule the upload names its files and folders with.
wxString SafeName(wxString name)
{
    // Works in place on the by-value parameter, so the caller's string keeps the instrument's
    // spelling.
    CBankProps::S_MakeNameFS(name);
    return name;
}

// The text goes in as an argument and not as part of the format, so a percent sign in a partition
// name or an error text is printed as it is.
wxString Fmt(const wxString& format, const wxString& text) { return wxString::Format(format, text); }

// The part of path below root, or empty when path is not strictly below it.
wxString RelativeBelow(const wxString& path, const wxString& root)
{
    // The added separator keeps a sibling with a longer name out: for root /tmp/a, the path
    // /tmp/a/Piano/Bank 1 gives Piano/Bank 1, while /tmp/ab gives nothing. The root must come
    // without a trailing separator.
    const wxString prefix = root + wxFILE_SEP_PATH;
    return path.StartsWith(prefix) && path.length() > prefix.length() ? path.Mid(prefix.length()) : wxString();
}
}  // namespace BackupDetail

using namespace BackupDetail;

CBackup::CBackup(ICommandEx& command, IFeature& owner, SConfig config)
    : CFeatureBase(command, owner), m_config(std::move(config))
{
    // The model descriptions read an unpacked archive's description through this.
    Product::SetBackupMetaReader(&Backup::ReadBackupMeta);
}

CBackup::~CBackup() = default;

// The result value is the index into the table, so the texts must stay in the order of EResult.
// With 13 texts, a value of 13 or more gives "Unknown reason".
wxString CBackup::GetErrorString(EResult result)
{
    static const char* const kTexts[] = {"Success",
                                         "Up to date",
                                         "Delete before download",
                                         "Busy",
                                         "Not connected",
                                         "Cancelled",
                                         "Unknown error",
                                         "Archive error",
                                         "Local file error",
                                         "Local file checksum error",
                                         "Local file version error",
                                         "No more partitions",
                                         "Archive too big"};
    return result < std::size(kTexts) ? wxString(kTexts[result]) : wxString("Unknown reason");
}

// Records a failure without ending the run; OnReady reads the flag later and does that. A later
// error replaces the text of an earlier one.
void CBackup::SetErrorState(const wxString& text)
{
    m_error = true;
    m_errorText = text;
}

// A backup calls this before the synchronization and again before the upload, so OnReady judges
// each of them by errors recorded since then.
void CBackup::ClearErrorState()
{
    m_error = false;
    m_errorText = wxS("Success");
}

// --- Reports to the owner ------------------------------------------------------------------------

void CBackup::Status(const wxString& text)
{
    // Once the feature is closing, the owner is no longer called; ProgressTotal and Cleanup hold
    // to the same rule.
    if (!IsClosing())
        m_owner.Feature_SetStatusLabel(this, text);
}

// Takes a percentage of the whole run. While closing it answers 1, the value StageStep takes as
// the request to stop.
int CBackup::ProgressTotal(double percent)
{
    if (IsClosing())
        return 1;
    SInfo info;
    info.percent = percent;
    return m_owner.Feature_SetProgress(this, info);
}

// Turns a percentage of the current stage into one of the whole run. This is right only if
// IncStage has been called on entering the stage.
int CBackup::Progress(double stagePercent) { return ProgressTotal(m_progCalc->GetTotalProgress(stagePercent)); }

// Reports progress from inside a long step and keeps the windows alive meanwhile. The answer is 1
// to stop and 0 to go on.
int CBackup::StageStep(double stagePercent)
{
    // The event loop turns here, so a disconnection may end the run meanwhile.
    if (IsAbandoned())
        return 1;
    if (wxTheApp)
        RunGuarded([] { return int(Widget::CModalDepth::Yield(true)); });
    // Handlers run by the yield can end the run, so the earlier check no longer holds, and
    // progress must not be reported for a run that is over.
    if (IsAbandoned())
        return 1;
    // An owner's answer other than 1 counts as going on.
    return Progress(stagePercent) == 1 ? 1 : 0;
}

// Spreads a loop over the range from..to of the current stage: with 20 to 40 and 64 of 256 files
// done it reports 25. Turning the event loop for one file in 64 keeps the cost low, and a total of
// 0 is skipped to avoid the division. The return value tells whether the run has ended, not what
// StageStep answered.
bool CBackup::Pulse(double from, double to, size_t done, size_t total)
{
    constexpr size_t kEvery = 64;
    if (total != 0 && (done % kEvery == 0 || done == total))
        StageStep(from + (to - from) * double(done) / double(total));
    return IsAbandoned();
}

// The stages must match the IncStage calls made later. An updating backup has synchronization,
// verification, upload and finishing; a new one leaves out the verification, and a restore has no
// finishing stage.
void CBackup::StartProgress(bool update, bool restore)
{
    m_progCalc->Reset();
    m_progCalc->AddStage(CProgCalc::kWeightSmall);
    if (update || restore)
        m_progCalc->AddStage(CProgCalc::kWeightMedium);
    m_progCalc->AddStage(CProgCalc::kWeightLarge);
    if (!restore)
        m_progCalc->AddStage(CProgCalc::kWeightMedium);
    Progress(0);
}

// Returns false if the feature began closing while the box was open, in which case the caller must
// stop whatever the answer was. The answer pointer may be null.
bool CBackup::Box(const wxString& text, const wxString& title, long style, int* answer)
{
    wxMessageDialog box(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, text, title, style);
    const int result = ShowModal(box);
    if (answer)
        *answer = result;
    return !IsClosing();
}

// Common end of a run, whether it succeeded or not. While closing it does nothing, so m_step then
// keeps its value.
void CBackup::Cleanup()
{
    if (IsClosing())
        return;
    // A folder that can't be emptied is only reported, since the run has to end anyway.
    if (m_temp.Clear() != 0)
        Status("Unable to create folder " + m_temp.GetDir());
    // Reset before the owner hears of the completion, so that a Backup call made from that notice
    // is not refused as busy.
    m_step = 0;
    m_restoring.clear();
    m_owner.Feature_CancelEnable(this, false);
    m_owner.Feature_OnCompleted(this);
}

// --- Configuration helpers -----------------------------------------------------------------------

wxString CBackup::GetPartitionName(unsigned partition) const
{
    const CPartition* image = m_command.GetPartitionConst(partition);
    // A number without a partition gives an empty name.
    return image ? image->GetName() : wxString();
}

// The name must already be in its SafeName form, as folder names on disk are. Registered numbers
// for which the instrument has no partition are passed over.
bool CBackup::IsPartitionRegistered(const wxString& name) const
{
    for (const SRegPartition& reg : m_config.partitions)
        if (const CPartition* image = m_command.GetPartitionConst(reg.partition))
            if (SafeName(image->GetName()) == name)
                return true;
    return false;
}

bool CBackup::IsBankNameValid(unsigned partition, const wxString& name, unsigned bank) const
{
    const CPartition* image = m_command.GetPartitionConst(partition);
    // Both limits are checked before m_banks is indexed.
    if (!image || bank >= image->GetProps().m_bankCnt || bank >= Pellix::Protocol::FileTransfer::kMaxBanks)
        return false;
    return SafeName(image->GetProps().m_banks[bank].GetBankName_FS()) == name;
}

bool CBackup::IsBankNameValid(unsigned partition, const wxString& name) const
{
    const CPartition* image = m_command.GetPartitionConst(partition);
    // Without an image the loop does not start and the name counts as invalid.
    for (unsigned bank = 0; image && bank < image->GetProps().m_bankCnt; ++bank)
        if (IsBankNameValid(partition, name, bank))
            return true;
    return false;
}

// Partition and bank must belong together: a bank name found only in another partition does not
// make the path valid. The search goes on after a partition whose name fits but whose banks do
// not.
bool CBackup::IsBankPathValid(const wxString& partitionName, const wxString& bankName) const
{
    for (const SRegPartition& reg : m_config.partitions)
        if (const CPartition* image = m_command.GetPartitionConst(reg.partition))
            if (SafeName(image->GetName()) == partitionName && IsBankNameValid(reg.partition, bankName))
                return true;
    return false;
}

wxString CBackup::PartitionFolder(const wxString& root, const CPartition& partition) const
{
    // Uses the same SafeName form that IsPartitionRegistered compares with; if the two differed,
    // valid folders would be removed as unknown.
    return Util::JoinPath(root, SafeName(partition.GetName()));
}

// --- Backup --------------------------------------------------------------------------------------

CBackup::EResult CBackup::Backup()
{
    // Tested before the dialogs so that the user isn't asked for nothing. The call with a name
    // tests both conditions again, because the dialogs run the event loop and the state may change
    // while they are open.
    if (m_step != 0)
        return eResult_Busy;
    if (!m_command.IsConnected())
        return eResult_NotConnected;
    // The dialog is opened without wxFD_OVERWRITE_PROMPT, because the question about an existing
    // archive is asked below and means updating it.
    Widget::CFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, "Backup", m_command.GetWorkingDir(),
                               m_config.defaultName, Widget::CWildcard(m_config.desc, m_config.ext.GetString()),
                               wxFD_SAVE);
    const int answer = ShowModal(dialog);
    if (IsClosing() || answer != wxID_OK)
        return eResult_Cancelled;
    // The archive goes exactly where the user chose, whether or not the
    // working folder takes that folder for the next dialog.
    const wxFileName chosen(dialog.GetPath());
    m_command.SetWorkingDir(chosen.GetPath());
    const wxString path = chosen.GetFullPath();
    if (FileSystem::Fix_DoesFileExist(path))
    {
        // Starts as a refusal, so that only an explicit OK leads to an update.
        int update = wxID_CANCEL;
        if (!Box("A backup archive with this name already exists.\n\nDo you wish to update this backup archive?",
                 "Backup", wxOK | wxCANCEL | wxICON_QUESTION, &update) ||
            update != wxID_OK)
            return eResult_Cancelled;
        return Backup(path, eBackupMode_Update);
    }
    return Backup(path, eBackupMode_New);
}

CBackup::EResult CBackup::Backup(const wxString& name, EBackupMode mode)
{
    // A refused call leaves the running one's archive alone.
    if (m_step != 0)
        return eResult_Busy;
    if (!m_command.IsConnected())
        return eResult_NotConnected;
    const wxFileName given(name);
    m_name = given.GetFullName();
    // A relative name is placed in the working folder, an absolute one is used as given.
    m_file = FileSystem::CFile(given.IsAbsolute() ? name : Util::JoinPath(m_command.GetWorkingDir(), name));
    m_update = mode == eBackupMode_Update;
    // Zip_ packs what it finds in this folder, so files left from an earlier run would end up in
    // the new archive.
    if (m_temp.Clear() != 0)
        return eResult_LocalFile;
    // An existing archive stays until the new one replaces it whole, so a
    // failed or cancelled run keeps it.
    Status("Synchronizing...");
    StartProgress(m_update, false);
    ClearErrorState();
    // Success here means that the command has started. The work goes on in OnReady, which finds
    // m_step at 1.
    const ICommand::EResult r = m_command.GetPartitionStatesAndFileListsAsync();
    if (r != ICommand::kResult_Success)
    {
        m_step = 0;
        Status(Fmt("Unable to sync: %s", m_command.GetCommandErrorString(r)));
        Cleanup();
        return eResult_Unknown;
    }
    m_step = 1;
    m_owner.Feature_OnStarted(this);
    return eResult_Success;
}

CBackup::EResult CBackup::Backup_PrepareAndInitiate()
{
    // Second part of a backup, run from OnReady once the instrument's file lists are known. Any
    // result but success makes OnReady call Cleanup, unless the run is already abandoned, so the
    // failing branches report their text and leave the rest to it.
    if (m_update)
    {
        const EResult r = Verify();
        // The run has ended elsewhere, so a status text from here would overwrite the one that
        // told why.
        if (IsAbandoned())
            return r;
        if (r == eResult_Cancelled)
        {
            Status("Backup not completed: Cancelled");
            return r;
        }
        if (r != eResult_Success)
        {
            Status("Backup failed: Archive extraction error");
            return r;
        }
    }
    Status("Building file list...");
    Backup_RemoveInvalidPartitions();
    StageStep(kNamesChecked);
    if (IsAbandoned())
        return eResult_Cancelled;
    SFileSpecList list;
    const size_t count = m_config.partitions.size();
    for (size_t i = 0; i < count; ++i)
    {
        // Each partition's share of the reading of the unpacked files.
        const double from = kNamesChecked + (kOutdatedRemoved - kNamesChecked) * double(i) / double(count);
        // If kNamesChecked were 20 and kOutdatedRemoved 60, the second of four partitions would
        // get the range 30 to 40.
        const double to = kNamesChecked + (kOutdatedRemoved - kNamesChecked) * double(i + 1) / double(count);
        const double listed = kOutdatedRemoved + (100 - kOutdatedRemoved) * double(i + 1) / double(count);
        const SRegPartition& reg = m_config.partitions[i];
        // Must come before the list is built: Backup_BuildFileList takes a file that is on disk
        // for current and does not upload it.
        EResult r = Backup_RemoveOutdatedLocalFiles(reg, from, to);
        if (IsAbandoned())
            return eResult_Cancelled;
        if (r != eResult_Success)
        {
            Status("Unable to clean out local dir.");
            return r;
        }
        if ((r = Backup_BuildFileList(reg, list, to, listed)) != eResult_Success || IsAbandoned())
            return IsAbandoned() ? eResult_Cancelled : r;
    }
    // The upload stage begins here, so OnCommandProgress now counts its percentages within that
    // stage.
    m_progCalc->IncStage();
    ClearErrorState();
    Status("Backing up...");
    if (list.empty())
    {
        // Everything in the archive is current: only the description and the
        // archive itself are written anew.
        m_step = 2;
        // This calls Cleanup itself. Returning success afterwards keeps OnReady from cleaning up a
        // second time.
        Backup_Finish();
        return eResult_Success;
    }
    // Files arrive in m_temp under folders named by kFolderModeBankName, the same mode
    // Backup_BuildFileList uses to look for them there.
    const ICommand::EResult r =
        m_command.UploadAsync(list, ICommand::kFolderModeBankName, FileSystem::CFolder(m_temp.GetDir()));
    if (r != ICommand::kResult_Success)
    {
        Status(Fmt("Unable to start backup: %s", m_command.GetCommandErrorString(r)));
        return eResult_Unknown;
    }
    m_step = 2;
    return eResult_Success;
}

CBackup::EResult CBackup::Verify()
{
    // What remains in this folder after the outdated files are removed goes into the new archive,
    // so it may hold nothing but the old archive's contents.
    if (m_temp.Clear() != 0)
        return eResult_LocalFile;
    Status("Verifying backup archive...");
    m_progCalc->IncStage();
    m_owner.Feature_CancelEnable(this, true);
    const EResult r = Extract(m_file, m_temp.GetDir());
    // In an abandoned run the owner must be left alone; Cleanup has its own call that turns the
    // cancel button off.
    if (!IsAbandoned())
        m_owner.Feature_CancelEnable(this, false);
    return r;
}

void CBackup::Backup_Finish()
{
    Status("Finishing backup...");
    m_progCalc->IncStage();
    // Written into m_temp before Zip_ packs that folder, because MetaData_Read looks for the
    // description among the unpacked files.
    EResult r = MetaData_Write();
    if (r == eResult_Success)
        r = Zip_();
    // An abandoned run gets neither a final text nor a second Cleanup from here.
    if (IsAbandoned())
        return;
    if (r == eResult_Meta)
        Status("Backup not completed: Unable to create backup archive meta data.");
    else if (r != eResult_Success)
        Status("Backup not completed: Unable to create backup archive.");
    else
        Status("Backup completed successfully.");
    // Reached after a failure too: the status text tells the outcome, while the progress always
    // runs to its end.
    ProgressTotal(100);
    Cleanup();
}

void CBackup::Backup_RemoveInvalidPartitions()
{
    wxArrayString folders, files;
    // Lists folders of every depth at once. As the list is made before anything is removed, it can
    // still name a bank folder whose partition folder has just gone.
    FileSystem::Fix_GetAllDirsAndFiles(m_temp.GetDir(), folders, files);
    for (const wxString& folder : folders)
    {
        const wxString relative = RelativeBelow(folder, m_temp.GetDir());
        // Passes over a path that is not strictly below the temporary folder, so that folder
        // itself is not removed.
        if (relative.empty())
            continue;
        const wxString partition = relative.BeforeFirst(wxFILE_SEP_PATH);
        // Without a separator the path is a partition folder, such as Piano, and is checked by
        // partition name. Otherwise, as in Piano/Bank 1, Piano must be a registered partition that
        // has a bank named Bank 1.
        const bool valid = relative.Find(wxFILE_SEP_PATH) == wxNOT_FOUND
                               ? IsPartitionRegistered(partition)
                               : IsBankPathValid(partition, relative.AfterFirst(wxFILE_SEP_PATH));
        if (!valid)
            FileSystem::Fix_RemoveDirRecursive(folder);
    }
}

// Leaves in the partition's folder only files that still match the instrument, so that they need
// not be uploaded again. A partition without an image counts as success with nothing to do.
CBackup::EResult CBackup::Backup_RemoveOutdatedLocalFiles(const SRegPartition& reg, double from, double to)
{
    const CPartition* image = m_command.GetPartitionConst(reg.partition);
    if (!image)
        return eResult_Success;
    const wxString folder = PartitionFolder(m_temp.GetDir(), *image);
    // The folder may be removed below with all it holds, so it must lie strictly inside the
    // temporary folder; a path equal to the root would take the other partitions along.
    if (RelativeBelow(folder, m_temp.GetDir()).empty())
        return eResult_LocalFile;
    // Nothing unpacked can be reused here, so the whole folder goes and Backup_BuildFileList lists
    // the partition's files in full.
    if (!m_update || reg.mode == eMode_Other)
    {
        if (FileSystem::Fix_RemoveDirRecursive(folder))
            return eResult_Success;
        Status(Fmt("Unable to remove directory %s", folder));
        return eResult_LocalFile;
    }
    CLocalFileCollection files;
    S_CollectFiles(folder, files);
    StageStep(from);
    for (unsigned i = 0; i < files.GetCnt(); ++i)
    {
        // The event loop turns here: the image is looked up anew after it.
        if (Pulse(from, to, i, files.GetCnt()) || !(image = m_command.GetPartitionConst(reg.partition)))
            return eResult_Cancelled;
        CLocalFilePtr file = files.Get(i);
        Util::SCmpFileResult cmp;
        // A file stays if the comparison itself succeeded and the low four bits of the flags equal
        // the match value; higher bits are not considered.
        bool keep = Util::CmpFile(*image, file, &cmp) == 0 && (cmp.flags & 0xF) == Util::SCmpFileResult::kFlag_Match;
        if (keep && image->HasDedicatedBanks())
        {
            // With dedicated banks, a matching file must also lie in the folder of the bank where
            // the instrument has it. For Piano/Bank 1/Grand.x the name compared is Bank 1. A file
            // in another bank's folder is removed and uploaded anew.
            const wxString bankFolder = wxFileName(file->GetFullPath()).GetPath().AfterLast(wxFILE_SEP_PATH);
            keep = IsBankNameValid(reg.partition, bankFolder, cmp.address.bank);
        }
        // An outdated file that can't be deleted ends the run, since it would otherwise pass for a
        // current one.
        if (!keep && !file->Remove())
            return eResult_LocalFile;
    }
    return eResult_Success;
}

CBackup::EResult CBackup::Backup_BuildFileList(const SRegPartition& reg, SFileSpecList& list, double from, double to)
{
    // Adds to the list what has to be uploaded from one partition. Files already on disk are left
    // out, and their stored location is corrected if the instrument now has them elsewhere.
    const CPartition* image = m_command.GetPartitionConst(reg.partition);
    const Product::CProductBase* model = Product::Get();
    if (!image)
        return eResult_Success;
    // The files to look up on disk are taken first: the event loop turns
    // during the look-ups, and the image may change meanwhile.
    struct SLocal
    {
        SFileSpec spec;
        wxString path;
    };
    std::vector<SLocal> locals;
    for (auto it = image->Begin(); it != image->End(); ++it)
    {
        const Protocol::FileTransfer::CFile& file = *it->second;
        const SFileSpec spec(reg.partition, file.GetBank(), file.GetEntry());
        // Without an update, a mode that compares by date, or a model to name the extension, the
        // disk is not consulted and the file is listed at once.
        if (!m_update || reg.mode != eMode_UniqueByDate || !model)
        {
            list.push_back(spec);
            continue;
        }
        // The path must come out exactly as the upload would write it. If it differed, a current
        // file would look missing and be uploaded again.
        const wxString ext = SafeName(model->GetPartition(reg.partition)->GetCreateFileExtension(file).GetString());
        locals.push_back({spec, Util::JoinPath(Util::JoinPath(m_temp.GetDir(),
                                                              m_command.GetSubFolderName(ICommand::kFolderModeBankName,
                                                                                         spec.partition, spec.bank)),
                                               FileStream::FileNameFromName(file.GetName()) + "." + ext)});
    }
    for (size_t i = 0; i < locals.size(); ++i)
    {
        if (Pulse(from, to, i, locals.size()))
            return eResult_Cancelled;
        const SFileSpec& spec = locals[i].spec;
        const wxString& local = locals[i].path;
        if (!FileSystem::Fix_DoesFileExist(local))
        {
            list.push_back(spec);
            continue;
        }
        // The file is current, but it may have moved on the instrument since it was saved.
        SFileSpecEx at;
        if (LocalFileGetPreferredLocation(local, reg.partition, at) != eResult_Success)
            return eResult_LocalFile;
        if (at.spec.bank == spec.bank && at.spec.location == spec.location)
            continue;
        // Only the location in the file's metadata is rewritten: a file saved from bank 2,
        // location 5 that is now in bank 3, location 1 gets the new place without another upload.
        if (Util::S_UpdateMetaDataLocation(local, spec.bank, spec.location, FileStream::kVerify_Skip) !=
            FileStream::kResult_Success)
            return eResult_LocalFile;
    }
    return eResult_Success;
}

void CBackup::S_CollectFiles(const wxString& folder, CLocalFileCollection& out)
{
    wxArrayString folders, files;
    FileSystem::Fix_GetAllDirsAndFiles(folder, folders, files);
    // A directory listing has no fixed order; sorting by path makes comparison and packing go
    // through the files in the same order each time.
    files.Sort();
    for (const wxString& path : files)
        if (!FileSystem::IsBookkeepingFile(wxFileName(path).GetFullName()))
            out.Add(path);
}

// Fills "at" only on success. Checksum and version failures keep results of their own, while other
// failures become eResult_LocalFile.
CBackup::EResult CBackup::LocalFileGetPreferredLocation(const wxString& path, unsigned partition, SFileSpecEx& at)
{
    FileStream::CMetaData meta;
    FileStream::EResult result = FileStream::kResult_Success;
    if (!Util::GetMetaData(path, meta, &result))
        return result == FileStream::kResult_Checksum  ? eResult_LocalFileChecksum
               : result == FileStream::kResult_Version ? eResult_LocalFileVersion
                                                       : eResult_LocalFile;
    // The place the instrument reported when the file was saved, not the one
    // the model's location converter gives files from elsewhere.
    wxFFileInputStream stream(path);
    FileStream::RUZUHeader header;
    // If the header can't be read, the location from the metadata stands.
    if (stream.IsOk() && header.Read(stream) == FileStream::kResult_Success)
    {
        meta.SetBank(header.GetBank());
        meta.SetEntry(header.GetEntry());
    }
    at.spec = SFileSpec(partition, meta.GetBank(), meta.GetEntry());
    at.size = meta.GetSize();
    return eResult_Success;
}

// --- Archive and description ---------------------------------------------------------------------

CBackup::EResult CBackup::MetaData_Write()
{
    // Without a model or an application object, their values are written as 0. The format version
    // 1 is the one MetaData_Read accepts, so the two must change together.
    Backup::CMetaOut out(Util::JoinPath(m_temp.GetDir(), s_kMetaName));
    const Product::CProductBase* model = Product::Get();
    const CApplication* app = CApplication::S_Get();
    out.Set(Backup::eBackupFormatVersion, 1);
    out.Set(Backup::eProductId, model ? model->GetCaps().id : 0);
    out.Set(Backup::eProductVersion, model ? model->GetCaps().osVersion : 0);
    out.Set(Backup::eProductBuild, model ? model->GetCaps().build : 0);
    out.Set(Backup::eProductContentVersion, model ? model->ContentVersion_Get() : 0);
    out.Set(Backup::eManagerVersion, app ? app->GetVersion() : 0);
    out.Set(Backup::eManagerBuild, app ? app->GetBuild() : 0);
    return out.Save() ? eResult_Success : eResult_Meta;
}

CBackup::EResult CBackup::MetaData_Read(const wxString& folder)
{
    // Reset first, so that a version from an earlier archive is not carried over. An archive
    // without a description is accepted and counts as content version 0.
    m_contentVersion = 0;
    const wxString path = Util::JoinPath(folder, s_kMetaName);
    if (!FileSystem::Fix_DoesFileExist(path))
        return eResult_Success;
    Backup::CMetaIn in(path);
    if (!in.Load())
        return eResult_Meta;
    if (in.Get(Backup::eBackupFormatVersion) != 1)
        return eResult_Archive;
    m_contentVersion = in.Get(Backup::eProductContentVersion);
    return eResult_Success;
}

CBackup::EResult CBackup::Extract(const FileSystem::CFile& archive, const wxString& folder)
{
    // While this is set, OnProgress squeezes the unpacking into the first part of the stage and
    // leaves the rest for the name checks below.
    m_unpacking = true;
    EResult r = UnZip_(archive, folder);
    m_unpacking = false;
    // The description is read only after a successful unpacking. An abandoned run can return
    // success here, so callers must check IsAbandoned themselves.
    if (r != eResult_Success || IsAbandoned() || (r = MetaData_Read(folder)) != eResult_Success)
        return r;
    const unsigned partitions = m_command.GetPartitionCnt();
    for (unsigned p = 0; p < partitions; ++p)
    {
        StageStep(kUnpacked + (kNamesChecked - kUnpacked) * p / partitions);
        if (IsAbandoned())
            return eResult_Cancelled;
        const CPartition* image = m_command.GetPartitionConst(p);
        // Only partitions that demand unique names and have a folder in the archive are treated.
        // This comes before the model's own step below, which therefore works on the result.
        if (image && image->IsNamesUnique() && FileSystem::Fix_DoesDirExist(PartitionFolder(folder, *image)))
            Util::Backup_EnsureUniqueNames(folder, SafeName(image->GetName()));
    }
    StageStep(kNamesChecked);
    if (IsAbandoned())
        return eResult_Cancelled;
    Product::CProductBase* model = Product::Get();
    // The model has the last word on the unpacked files; 0 means accepted. Otherwise its own
    // explanation is shown and the archive is refused. Without a model there is nothing more to
    // check.
    if (!model || model->Archive_OnPostUnZip(Product::eArchive_Backup, FileSystem::CFolder(folder), m_contentVersion) == 0)
        return eResult_Success;
    Box(model->Archive_GetResultString(), "Archive Error", wxOK | wxICON_ERROR);
    return eResult_Archive;
}

namespace BackupDetail
{
// Depends on the numeric values of the archive's results, so it must follow any change to them.
// Values other than 0, 1 and 2 become eResult_Unknown.
CBackup::EResult FromArchive(unsigned result)
{
    switch (result)
    {
    case 0: return CBackup::eResult_Success;
    case 1: return CBackup::eResult_Archive;
    case 2: return CBackup::eResult_Cancelled;
    default: return CBackup::eResult_Unknown;
    }
}
}  // namespace BackupDetail

CBackup::EResult CBackup::Zip_()
{
    // The busy cursor lasts until the method returns, as wxBusyCursor restores the old one in its
    // destructor.
    wxBusyCursor busy;
    CLocalFileCollection files;
    S_CollectFiles(m_temp.GetDir(), files);
    wxArrayString paths;
    files.GetFileNames(paths);
    // The archive works with this object as its listener, and the temporary folder is passed along
    // with the full paths as their root.
    Zip::CArchive archive(m_file.GetFullPath(), *this);
    return FromArchive(unsigned(RunGuarded([&] { return int(archive.Zip(paths, m_temp.GetDir())); })));
}

CBackup::EResult CBackup::UnZip_(const FileSystem::CFile& file, const wxString& folder)
{
    wxBusyCursor busy;
    Zip::CArchive archive(file.GetFullPath(), *this);
    return FromArchive(unsigned(RunGuarded([&] { return int(archive.UnZip(folder)); })));
}

// If kUnpacked were 80, half of the unpacking would be reported as 40 percent of the stage.
// Packing uses the whole stage, so its percentage passes unchanged.
int CBackup::OnProgress(double percent) { return StageStep(m_unpacking ? percent * kUnpacked / 100 : percent); }

// --- Reports of the file manager -----------------------------------------------------------------

void CBackup::OnReady()
{
    // The step tells which command has just finished. Cleanup is left out when the run is
    // abandoned and when Backup_Finish has been called, since that method cleans up itself.
    switch (m_step)
    {
    case 1:
        if (m_error)
        {
            Status(Fmt("Backup not completed: %s", m_errorText));
            Cleanup();
        }
        else if (Backup_PrepareAndInitiate() != eResult_Success && !IsAbandoned())
            Cleanup();
        break;
    case 2:
        if (m_error)
        {
            Status(Fmt("Backup not completed: %s", m_errorText));
            Cleanup();
        }
        else
            Backup_Finish();
        break;
    case 3:
        if (m_error)
        {
            Status(Fmt("Restore not completed: %s", m_errorText));
            Cleanup();
        }
        else if (Restore_PrepareAndInitiate() != eResult_Success && !IsAbandoned())
            Cleanup();
        break;
    case 4:
        // A failed restore also passes its text through Restore_StillInArchive before it is shown.
        // Both outcomes then end in the same Cleanup.
        if (m_error)
            Status(Fmt("Restore not completed: %s", Restore_StillInArchive(m_errorText)));
        else
        {
            Status("Restore completed successfully.");
            ProgressTotal(100);
        }
        Cleanup();
        break;
    default: break;
    }
}

// A general error is only recorded by OnState; the run ends when OnReady follows.
void CBackup::OnError(const wxString& text) { OnState(kAllPartitions, kState_Error, text); }

void CBackup::OnState(unsigned, EState state, const wxString& text)
{
    // Reports that arrive while idle, or that are neither an error nor a disconnection, do not
    // touch the run.
    if (m_step == 0 || (state != kState_Disconnected && state != kState_Error))
        return;
    SetErrorState(text);
    // A plain error waits for OnReady, whereas a disconnection ends the run right here. This is
    // how a run can be over when a step that turned the event loop gets control back.
    if (state != kState_Disconnected)
        return;
    const wxString told = Restore_StillInArchive(text);
    Status(Fmt("Backup/restore not completed: %s", told));
    m_owner.Feature_ShowErrorDialog(this, told, "Backup / Restore Failed");
    Cleanup();
}

void CBackup::OnCommandStarted(unsigned partition, ECommand command, const wxString&)
{
    if (m_step == 0)
        return;
    wxString text;
    switch (command)
    {
    // Directions are named from the instrument's side: a download writes to it and belongs to a
    // restore, along with deleting, swapping, moving and cleaning, while an upload reads from it
    // for a backup.
    case kCommand_Download:
    case kCommand_Delete:
    case kCommand_Swap:
    case kCommand_Move:
    case kCommand_Clean: text = Fmt("Restoring %s partition...", GetPartitionName(partition)); break;
    case kCommand_Upload: text = Fmt("Backing up %s partition...", GetPartitionName(partition)); break;
    case kCommand_UploadCached: text = Fmt("Backing up %s partition (cached)...", GetPartitionName(partition)); break;
    // This value stands for the synchronization, as it does in OnCommandCompleted.
    case kCommand_Unused: text = "Synchronizing..."; break;
    // Other commands leave both the status text and the cancel button as they are.
    default: return;
    }
    Status(text);
    m_owner.Feature_CancelEnable(this, m_command.IsCancelSupported(command));
}

bool CBackup::OnCommandProgress(unsigned, ECommand, const SInfo& info)
{
    if (m_step == 0 || IsClosing())
        return false;
    // Works on a copy, so the owner gets the other fields unchanged and only the percentage is
    // converted to that of the whole run.
    SInfo total = info;
    total.percent = m_progCalc->GetTotalProgress(info.percent);
    return m_owner.Feature_SetProgress(this, total) != 0;
}

void CBackup::OnCommandCompleted(const SCmdInfo& info)
{
    if (info.result == kResult_Success)
        return;
    // During the synchronizing steps 1 and 3 only a failure of the synchronization itself counts,
    // while during the transfer steps 2 and 4 a failure of any command does. It is stored for
    // OnReady, which ends the run.
    if (((m_step == 1 || m_step == 3) && info.command == kCommand_Unused) || m_step == 2 || m_step == 4)
        SetErrorState(info.text);
}
}  // namespace Brusk::FileManager::Feature
