// Downloads and uploads as the views, features and the window ask for them:
// a dropped bundle or backup starts its feature, a refused partition gives
// way to one that accepts the files, existing files can be compared first,
// and bank and bundle uploads get their dialogs here.
#include "External/Brusk/FileManager/Feature/Backup.h"
#include "External/Brusk/FileManager/Feature/Bundle.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/CmpFiles.h"
#include "External/Brusk/FileManager/Rules/Rules.h"
#include "External/Brusk/FileSystem/FileCollection.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/FileSystemPlatform.h"
#include "External/Brusk/FileSystem/StdPaths.h"
#include "External/Brusk/Product/Partition.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/FileRequests.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/Widget/FileDialog.h"

#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>

#include <utility>

namespace Brusk::ProtocolManager
{
using namespace Brusk::FileManager;

namespace
{
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kWholePartition = 0xFFFFFFFE;
constexpr uint32_t kBankCnt = 32;

const wxString kBusyTail = wxS("\n\nThe Korvalo is currently busy downloading other files.\nPlease wait until these "
                               "tasks have finished, then try again.");

void ShowBox(wxString const& message, wxString const& title)
{
    wxMessageDialog dialog(nullptr, message, title, wxOK | wxICON_INFORMATION);
    dialog.ShowModal();
}

wxArrayString Components(wxString const& path)
{
    wxFileName name = wxFileName::DirName(path);
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    return name.GetDirs();
}

// True when the path is the folder or lies below it, compared by whole
// components: a sibling whose name merely begins with the folder's name is
// not inside it.
bool IsInside(wxString const& path, wxString const& folder)
{
    if (folder.empty())
        return false;
    const wxArrayString inner = Components(path);
    const wxArrayString outer = Components(folder);
    if (outer.size() > inner.size())
        return false;
    for (size_t i = 0; i < outer.size(); ++i)
        if (inner[i] != outer[i])
            return false;
    return true;
}

// A relative name whose every component names a real entry, neither "." nor
// "..": joined to a folder it stays inside that folder.
bool StaysInside(wxString const& relative)
{
    const wxArrayString parts = wxSplit(relative, wxFILE_SEP_PATH, 0);
    if (parts.empty())
        return false;
    for (wxString const& part : parts)
        if (part.empty() || part == wxS(".") || part == wxS(".."))
            return false;
    return true;
}

// Any entry that a bank upload would lose: files, hidden files and
// sub-folders count, the bookkeeping files of desktops do not.
bool HoldsUserEntries(wxString const& folder)
{
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return true;
    wxString name;
    const int flags = wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW;
    for (bool more = dir.GetFirst(&name, wxEmptyString, flags); more; more = dir.GetNext(&name))
        if (!FileSystem::IsBookkeepingFile(name))
            return true;
    return false;
}
}  // namespace

// --- Downloads ------------------------------------------------------------------------

CManager::EResult CManager::PreDownload(CLocalFileCollection const& files, SFileSpec const& target,
                                        wxString const& status, EQueueMode& mode)
{
    m_detailedError = kNoErrorInfo;
    mode = GetQueueMode();
    if (mode == eQueueMode_New)
        SetStatusLabel(status);
    if (!m_fileManager)
        return ICommand::kResult_NotConnected;
    const EResult result = m_fileManager->PreDownload_IsOk(files, target, &m_detailedError);
    if (result != ICommand::kResult_Success || m_features->IsWorking())
        return result;
    SetWorkingDir(files.GetCommonFolder().GetFullPath());
    return ICommand::kResult_Success;
}

CManager::EResult CManager::CmpFiles(SFileSpec const& target, CLocalFileCollection const& files,
                                     CLocalFileCollection& out, EReplace replace)
{
    CPartition const* image = GetPartitionConst(target.partition);
    if (!image)
        return ICommand::kResult_InputArgument;
    CLocalFileCollection differing;
    Util::SCmpRes record;
    const EResult result = Util::CmpFiles(*image, files, out, differing, replace, &record);
    if (result != ICommand::kResult_Success && result != ICommand::kResult_UpToDate)
        return result;
    // A file left out because the instrument holds it already as it is needs no
    // download: it stands there as asked, as after a written one.
    for (auto it = files.Begin(); it != files.End(); ++it)
        if (!out.Contains(*it) && !differing.Contains(*it))
            m_downloadSucceeded[(*it)->GetFullName()] = true;
    if (replace == kReplaceAsk && out.GetCnt() < files.GetCnt() && !(files.GetCnt() == 1 && record.dialogShown))
    {
        const bool some = out.GetCnt() > 0;
        wxMessageDialog dialog(nullptr, record.text, wxS("Download"),
                               (some ? wxOK | wxCANCEL : wxOK) | wxICON_INFORMATION);
        if (dialog.ShowModal() != wxID_OK)
            return ICommand::kResult_Cancelled;
    }
    return result;
}

CManager::EResult CManager::DownloadAsyncStrict(SDownloadSpec const& target, CLocalFileCollection const& files,
                                                EReplace replace)
{
    const SFileSpec at(target.partition, target.bank, target.location);
    EQueueMode mode = eQueueMode_New;
    if (const EResult result = PreDownload(files, at, wxS("Preparing download.."), mode); result != ICommand::kResult_Success)
        return result;
    CLocalFileCollection kept;
    CLocalFileCollection const* take = &files;
    if (replace == kReplaceIfDifferent || replace == kReplaceAsk)
    {
        if (const EResult result = CmpFiles(at, files, kept, replace); result != ICommand::kResult_Success)
            return result;
        take = &kept;
        replace = kReplaceAlways;
    }
    return FileManager_QueueCreateAndStart(std::make_unique<CFTReqDownload>(m_fileManager.get(), target, *take, replace),
                                           mode);
}

bool CManager::DownloadAsyncEx_GetAlternateDownloadLocation_(SFileSpec const& target, CLocalFileCollection const& files,
                                                             unsigned& partition) const
{
    if (target.location != kNone || !m_fileManager)
        return false;
    const unsigned count = std::min(m_fileManager->GetPartitionCnt(), CFileManager::kPartitionCnt);
    CRules const& rules = m_fileManager->GetRules();
    for (unsigned i = 0; i < count; ++i)
    {
        CPartition const* image = m_fileManager->GetPartitionConst(i);
        wxString ignored;
        if (i == target.partition || !image || image->GetProps().IsHidden() || !rules.IsExtsOk(i, files, ignored))
            continue;
        partition = i;
        return true;
    }
    return false;
}

bool CManager::TakesBundles(unsigned partition) const
{
    CPartition const* image = GetPartitionConst(partition);
    Brusk::Product::CProductBase const* product = Brusk::Product::Get();
    Brusk::Product::SPartition const* model = product ? product->GetPartition(partition) : nullptr;
    return m_features->IsEnabled(eFeature_Bundle) && image && image->GetProps().IsDepsSupported() && model &&
           model->IsBundleSupported();
}

bool CManager::DownloadAsyncEx_Bundle_(CLocalFilePtr const& file, SFileSpec& target)
{
    unsigned partition = 0;
    if (!m_features->IsEnabled(eFeature_Bundle) ||
        !m_fileManager->GetRules().IsBundleExt(file->GetExtension(), &partition))
        return false;
    if (partition != target.partition)
    {
        m_progress.OnSetView(partition, IProgress::kNoBank);
        target.partition = partition;
    }
    if (!TakesBundles(partition))
        return false;
    m_bundleFiles.Clear();
    Bundle_Download(file, target, m_bundleFiles);
    return true;
}

bool CManager::MustHoldFeatureFile(EFeatureSpec feature) const
{
    return !m_features->IsWorking(feature) && (m_state == eState_Request || IsFeatureWaiting() || m_features->IsWorking());
}

void CManager::HoldFeatureFile(std::function<EResult()> run, CLocalFilePtr const& file, wxString const& what)
{
    const wxString path = file->GetFullPath();
    // The file (a converted bundle lies in a temporary folder that lasts as long as the program) is read only
    // when the work runs.
    Hold(
        [this, run = std::move(run), path] {
            if (!wxFileExists(path))
            {
                m_detailedError = wxString::Format(wxS("the file \"%s\" is no longer there"), path);
                return EResult(ICommand::kResult_LocalFileAccess);
            }
            // The feature that starts here is the acting one: the queues it starts are its steps. (Nothing held
            // is released meanwhile: its questions are modal, and outside work waits while it works.)
            const bool releasing = std::exchange(m_releasing, false);
            const EResult result = run();
            m_releasing = releasing;
            return result;
        },
        {}, [this] { return m_state == eState_Request; }, true);
    if (!m_held.back().refused)
        m_held.back().refused = [this, what, name = file->GetFullName()](wxString const& reason) {
            m_window.OnErrorDialog(wxString::Format(wxS("The %s of \"%s\" was not done: %s."), what, name, reason),
                                   what);
        };
}

void CManager::Bundle_Download(CLocalFilePtr file, SFileSpec const& target, CLocalFileCollection& files)
{
    // A bundle comes from outside the features (a drop, the menu, the end of a conversion): while a request runs
    // or another feature works it waits for their end, as other downloads do, and then runs on the instrument and
    // partition it was asked for. The feature's own refusal as busy (while it downloads or uploads a bundle, or
    // shows one of its dialogs) is told.
    if (MustHoldFeatureFile(eFeature_Bundle))
    {
        m_downloadSucceeded.erase(file->GetFullName());
        m_bundleParts.erase(file->GetFullName());
        HoldFeatureFile([this, file, target] { return Bundle_DownloadHeld(file, target); }, file,
                        wxS("Bundle Download"));
        return;
    }
    if (m_features->Bundle_Download(file, target, files) == int(Feature::CBundle::kResult_Busy))
        ShowBox(wxS("The Bundle cannot be downloaded right now.") + kBusyTail, wxS("Bundle Download"));
}

CManager::EResult CManager::Bundle_DownloadHeld(CLocalFilePtr const& file, SFileSpec const& target)
{
    if (!TakesBundles(target.partition))
    {
        m_detailedError = wxS("the instrument no longer takes bundles in the partition it was asked for");
        return ICommand::kResult_NotAllowed;
    }
    CLocalFileCollection files;
    if (m_features->Bundle_Download(file, target, files) == int(Feature::CBundle::kResult_Busy))
    {
        m_detailedError = wxS("the instrument was busy");
        return ICommand::kResult_NotReady;
    }
    // The download log follows the bundle by its own name: it is written when all it sent is.
    std::vector<wxString>& parts = m_bundleParts[file->GetFullName()];
    parts.clear();
    for (unsigned i = 0; i < files.GetCnt(); ++i)
        parts.push_back(files.Get(i)->GetFullName());
    return ICommand::kResult_Success;
}

bool CManager::DownloadAsyncEx_Backup_(CLocalFilePtr const& file)
{
    if (!m_features->IsEnabled(eFeature_Backup) || file->GetExtension() != Brusk::Product::Get()->GetExt_Backup())
        return false;
    // A backup or restore at work refuses as busy (while it zips, too); it tells nobody itself.
    const auto restore = [this, path = file->GetFullPath()] {
        auto* backup = static_cast<Feature::CBackup*>(m_features->Get(eFeature_Backup));
        return !backup || backup->Restore(path) != Feature::CBackup::eResult_Busy;
    };
    // Outside work as a dropped bundle is: it waits for the running request or another feature, then asks its
    // questions.
    if (MustHoldFeatureFile(eFeature_Backup))
    {
        HoldFeatureFile(
            [this, restore] {
                if (restore())
                    return EResult(ICommand::kResult_Success);
                m_detailedError = wxS("the instrument was busy");
                return EResult(ICommand::kResult_NotReady);
            },
            file, wxS("Restore"));
        return true;
    }
    if (!restore())
        ShowBox(wxS("The Restore operation cannot be started right now.") + kBusyTail, wxS("Bundle Download"));
    return true;
}

CManager::EResult CManager::DownloadAsyncEx(SDownloadSpec const& spec, CLocalFileCollection const& files,
                                            EReplace replace)
{
    m_detailedError = kNoErrorInfo;
    if (!m_fileManager)
        return ICommand::kResult_NotConnected;
    // A new download of a file starts its result afresh.
    for (unsigned i = 0; i < files.GetCnt(); ++i)
    {
        m_downloadSucceeded.erase(files.Get(i)->GetFullName());
        m_bundleParts.erase(files.Get(i)->GetFullName());
    }
    SDownloadSpec asked = spec;
    asked.allowOtherBank = 0;
    SFileSpec target = m_fileManager->PreDownload_GetSpec(asked);
    // A bundle or a backup archive goes to its feature, held while other work runs.
    if (files.GetCnt() == 1)
    {
        const CLocalFilePtr file = files.Get(0);
        if (DownloadAsyncEx_Bundle_(file, target) || DownloadAsyncEx_Backup_(file))
            return ICommand::kResult_Success;
    }
    // Other files wait for the feature before anything is asked or started: no question is put over its
    // dialog; the download asks it once it starts. Features never download through here, so this is work from
    // outside them: while one works it waits for its end, as neither the feature's result nor the download's
    // may be the other's.
    if (IsFeatureWaiting() || m_features->IsWorking())
        return Hold([this, spec, files, replace] { return DownloadAsyncEx(spec, files, replace); }, {}, {}, true);
    if (!m_fileManager->PreDownload_IsExtsOk(target.partition, files, m_detailedError))
    {
        unsigned other = 0;
        if (!DownloadAsyncEx_GetAlternateDownloadLocation_(target, files, other))
            return ICommand::kResult_WrongFileType;
        target = SFileSpec(other, kNone, kNone);
        m_progress.OnSetView(other, IProgress::kNoBank);
    }
    CLocalFileCollection work = files;
    if (m_features->IsEnabled(eFeature_Bank) && files.IsFolder())
    {
        if (!m_features->Bank_Download(files, target))
            return ICommand::kResult_Success;
        target.bank = m_features->Bank_GetDestination();
        work = m_features->Bank_GetFileList();
    }
    work.Sort(CLocalFileCollection::kSort_Location);
    return DownloadAsyncStrict(SDownloadSpec{target.partition, target.bank, target.location, spec.allowOtherBank},
                               work, replace);
}

CManager::EResult CManager::DownloadBankAsync(CLocalFileCollection const& files, unsigned partition, unsigned bank)
{
    EQueueMode mode = eQueueMode_New;
    const EResult result = PreDownload(files, SFileSpec(partition, bank, kNone), wxS("Preparing bank download..."), mode);
    if (result != ICommand::kResult_Success)
        return result;
    if (mode == eQueueMode_Append)
        return RefuseBusy();
    return FileManager_QueueCreateAndStart(
        std::make_unique<CFTReqDownloadBank>(m_fileManager.get(), files, partition, bank), eQueueMode_New);
}

// --- Uploads ----------------------------------------------------------------------------

CManager::EResult CManager::UploadAsync(SFileSpecList const& files, EFolderMode mode, FileSystem::CFolder const& folder)
{
    m_detailedError = kNoErrorInfo;
    if (IsFeatureWaiting())
        return RefuseBusy();
    const EQueueMode queueMode = GetQueueMode();
    if (files.empty())
    {
        m_detailedError = wxS("Internal Error: Nothing to upload.");
        return ICommand::kResult_InputArgument;
    }
    wxString path = folder.GetFullPath();
    if (path.empty())
    {
        wxDirDialog dialog(nullptr, wxS("Please select the folder where the uploaded files will be placed."),
                           m_workingDir);
        if (dialog.ShowModal() != wxID_OK)
            return ICommand::kResult_Cancelled;
        path = dialog.GetPath();
    }
    if (!m_features->IsWorking())
        SetWorkingDir(path);
    return FileManager_QueueCreateAndStart(std::make_unique<CFTReqUpload>(m_fileManager.get(), files, mode, path),
                                           queueMode);
}

CManager::EResult CManager::BankUploadFolder(unsigned partition, unsigned bank, wxString const& path, EFolderMode mode)
{
    m_detailedError = kNoErrorInfo;
    if (m_state != eState_Idle || IsFeatureWaiting())
        return RefuseBusy();
    if (bank >= kBankCnt && bank != kWholePartition)
        return ICommand::kResult_InputArgument;
    if (!m_fileManager)
        return ICommand::kResult_NotConnected;
    if (mode != kFolderModeNone)
    {
        const wxString name = bank == kWholePartition ? m_fileManager->GetSubFolderName(partition)
                                                      : m_fileManager->GetSubFolderName(mode, partition, bank);
        if (!StaysInside(name))
            return ICommand::kResult_InputArgument;
        const wxString target = path + wxFILE_SEP_PATH + name;
        const bool link = FileSystem::Platform::IsLink(target);
        if (link || wxFileName::Exists(target))
        {
            const bool folder = !link && FileSystem::Fix_DoesDirExist(target);
            if (!folder || HoldsUserEntries(target))
            {
                wxMessageDialog question(
                    nullptr,
                    wxString::Format(
                        wxS("All files and subfolders in folder \"%s\" will be overwritten.\n\nDo you wish to continue?"),
                        target),
                    wxS("Bank Upload"), wxOK | wxCANCEL | wxICON_QUESTION);
                if (question.ShowModal() != wxID_OK)
                    return ICommand::kResult_Success;
            }
            // A link goes as a link: what it points to is not the user's target.
            const bool removed =
                folder ? FileSystem::Fix_RemoveDirRecursive(target) : FileSystem::Fix_RemoveFile(target);
            if (!removed)
            {
                m_detailedError = wxString::Format(wxS("Unable to remove \"%s\"."), target);
                return ICommand::kResult_LocalFileAccess;
            }
        }
    }
    SetWorkingDir(path);
    return FileManager_QueueCreateAndStart(
        std::make_unique<CFTReqUploadBank>(m_fileManager.get(), partition, bank, path, mode), eQueueMode_New);
}

void CManager::ShowBundleUploadDialog(std::vector<SFileSpec> const& files, unsigned bank, wxString const& name)
{
    if (files.empty())
        return;
    wxString proposed = name;
    if (bank == kNone && files.size() == 1)
    {
        CPartition const* image = GetPartitionConst(files.front().partition);
        CPartition::CFile* file = nullptr;
        proposed = image && image->GetFile(files.front(), &file) == 0 && file ? file->GetName()
                                                                               : wxString(wxS("(unknown sound)"));
    }
    else if (bank == kNone && proposed.empty())
        proposed = wxS("Bundle");
    Brusk::Product::SPartition const* model = Brusk::Product::Get()->GetPartition(files.front().partition);
    if (!model)
        return;
    Widget::CFileDialog dialog(nullptr, model->GetBundleDesc() + wxS(" Upload"), m_workingDir,
                               proposed + wxS(".") + model->GetBundleExt().GetString(),
                               model->GetDialogWildcard_Bundle(),
                               wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK)
        Bundle_Upload(files, dialog.GetPath(), bank);
}

void CManager::Bundle_Upload(std::vector<SFileSpec> const& files, wxString const& path, unsigned bank)
{
    m_features->Bundle_Upload(files, CLocalFile::S_GetPtr(path), bank);
}

void CManager::GetFilesFromLatestUserDialog(CLocalFileCollection& files) const
{
    files = m_features->Bank_GetFileList();
}

void CManager::GetFilesFromLatestDownloadBundle(CLocalFileCollection& files)
{
    files = m_bundleFiles;
    m_bundleFiles.Clear();
}

void CManager::SetWorkingDir(wxString const& folder)
{
    if (folder.empty() || !FileSystem::Fix_DoesDirExist(folder))
        return;
    FileSystem::CStdPaths const& paths = FileSystem::CStdPaths::S_Get();
    for (FileSystem::CFolder const& kept : {paths.GetFolder_Temp(), paths.GetFolder_UserData(),
                                            paths.GetFolder_UserLocalData()})
        if (IsInside(folder, kept.GetFullPath()))
            return;
    m_workingDir = folder;
    if (m_fileManager)
        m_fileManager->SetWorkingDir(folder);
}
}  // namespace Brusk::ProtocolManager
