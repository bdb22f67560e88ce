// The main window's commands that move whole sets of files: uploads of files,
// banks and bundles, downloads of a folder into a bank and of a bundle, and
// fetching the whole Sound Library into the offline cache.
#include "Src/FrmMain.h"

#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/FileManager/Rules/DownloadDialog.h"
#include "External/Brusk/FileManager/View/PaneServices.h"
#include "External/Brusk/FileManager/View/PartitionPage.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "Src/Dialog/DialogUpload.h"
#include "Src/MenuHandler.h"

#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>

using Brusk::FileManager::View::IPartitionPage;
using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;
namespace FM = Brusk::FileManager;

namespace
{
// Fills the SFileSpec fields that are left open, and stands in for the bank when a bundle upload
// has none.
constexpr uint32_t kNoneSpec = 0xFFFFFFFF;

// Gives null both when no product model is set and when the model has nothing for the page's
// partition, so callers need one test. A non-null result also proves that Brusk::Product::Get() is
// not null, which later lines rely on.
const Brusk::Product::SPartition* DescriptionOf(const IPartitionPage& page)
{
    const Brusk::Product::CProductBase* model = Brusk::Product::Get();
    return model ? model->GetPartition(page.GetPartition()) : nullptr;
}
}  // namespace

// Fills the two command maps and binds two events of the partition view. A command offered in both
// the menu and the tool bar gets the same handler in both maps, so the two cannot drift apart.
void CFrmMain::BindTransfers()
{
    // Turns a member function into an FCommand. The inner lambda copies this and the handler
    // pointer, so it stays usable after BindTransfers returns, but not after the frame is gone.
    const auto member = [this](void (CFrmMain::*handler)(wxCommandEvent&)) -> FCommand {
        return [this, handler](wxCommandEvent& event) { (this->*handler)(event); };
    };
    m_menuCommands[XRCID("ID_MENUITEM_SOUND_UPLOAD")] = member(&CFrmMain::OnBankUpload);
    m_toolCommands[10074] = member(&CFrmMain::OnBankUpload);
    m_menuCommands[XRCID("ID_MENUITEM_BUNDLE_UPLOAD")] = member(&CFrmMain::OnBundleUpload);
    m_toolCommands[10076] = member(&CFrmMain::OnBundleUpload);
    m_menuCommands[XRCID("ID_MENUITEM_BUNDLE_DOWNLOAD")] = member(&CFrmMain::OnBundleDownload);
    m_toolCommands[10077] = member(&CFrmMain::OnBundleDownload);
    m_menuCommands[XRCID("ID_SNDLIB_DOWNLOAD_ALL")] = member(&CFrmMain::OnMenuSoundLibraryDownloadAll);
    m_toolCommands[XRCID("ID_UPDATE_BUTTON")] = member(&CFrmMain::OnButtonUpdate);
    m_toolCommands[XRCID("ID_UPDATE_MESSAGE_DISMISS_BUTTON")] = member(&CFrmMain::OnButtonDismissUpdate);
    namespace View = Brusk::FileManager::View;
    // wxEventTypeTag ties the event type to wxCommandEvent, which lets Bind check the handler's
    // parameter at compile time.
    Bind(wxEventTypeTag<wxCommandEvent>(View::EVT_FILELISTCTRL_BUNDLE_UPLOAD_SELECTION),
         &CFrmMain::OnBundleUploadSelection, this);
    Bind(wxEventTypeTag<wxCommandEvent>(View::EVT_PARTITIONCTRL_BUTTON_WARNING),
         [this](wxCommandEvent&) { m_programConvert.Convert(); });
}

// Runs the upload dialog for the selected page. Null means that there was nothing to ask about or
// that the user backed out, and files is then unchanged. On success the closed dialog is returned
// as well, because the callers still read the bank and its name from it.
std::unique_ptr<CDialogUpload> CFrmMain::AskUploadSource(unsigned mode, std::vector<SFileSpec>& files)
{
    IPartitionPage* page = GetSelectedPage();
    const Brusk::Product::SPartition* description = page ? DescriptionOf(*page) : nullptr;
    const FM::CPartition* image = page ? m_connection->GetPartitionConst(page->GetPartition()) : nullptr;
    if (!description || !image)
        return nullptr;
    const bool bank = mode == CDialogUpload::kModeBank;
    // The last name depends on the mode: the entity's own name for a bank, the bundle description
    // otherwise. Product::Get() needs no test here, since description came from it.
    auto dialog = std::make_unique<CDialogUpload>(
        this, CDialogUpload::EMode(mode), page->GetPartition(), description->GetEntityName(),
        description->GetEntityName_Dependency_Plural(),
        bank ? description->GetEntityName() : description->GetBundleDesc(), Brusk::Product::Get()->IsSamplesSupported());
    dialog->Populate(*image, page->GetSelection(), page->GetBank());
    // This dialog reports acceptance as 0, not as wxID_OK, so a comparison with wxID_OK would turn
    // every accepted dialog into a cancel.
    if (dialog->ShowModal() != 0)
        return nullptr;
    dialog->GetSpecList(files);
    return dialog;
}

// Serves two kinds of upload, chosen in the dialog: single files go by their spec list, a whole
// bank goes by partition and bank number into a folder asked for here.
void CFrmMain::OnBankUpload(wxCommandEvent&)
{
    std::vector<SFileSpec> files;
    const std::unique_ptr<CDialogUpload> dialog = AskUploadSource(CDialogUpload::kModeBank, files);
    if (!dialog)
        return;
    // A refused upload: its reason in the status line and a box with the connection's detail.
    const auto reportRefused = [this](FM::ICommand::EResult result) {
        // A cancel was the user's own choice, so it is as silent as success.
        if (result == FM::ICommand::kResult_Success || result == FM::ICommand::kResult_Cancelled)
            return;
        SetStatusLabel(wxString::Format("Upload failed: %s", m_connection->GetCommandErrorString(result)), 0);
        OnErrorDialog(m_connection->GetDetailedErrorString(), "Upload Failed");
    };
    if (!dialog->IsBank())
    {
        // No folder is asked for on this path: the empty CFolder goes together with
        // kFolderModeNone.
        reportRefused(m_connection->UploadAsync(files, FM::ICommand::kFolderModeNone, Brusk::FileSystem::CFolder()));
        return;
    }
    wxDirDialog folder(nullptr, "Please select where the bank folder should be created.",
                       m_connection->GetWorkingDir(), wxDD_DEFAULT_STYLE);
    // Leaving the folder dialog ends the command without a message, as nothing has been started
    // yet.
    if (folder.ShowModal() == wxID_OK)
        reportRefused(m_connection->BankUploadFolder(GetSelectedPage()->GetPartition(), dialog->GetBank(),
                                                     folder.GetPath(), FM::ICommand::kFolderModeBankDisplayName));
}

// The dialog lives until the end of the if statement, long enough for its bank and name to be read
// for the call.
void CFrmMain::OnBundleUpload(wxCommandEvent&)
{
    std::vector<SFileSpec> files;
    if (const std::unique_ptr<CDialogUpload> dialog = AskUploadSource(CDialogUpload::kModeBundle, files))
        m_connection->ShowBundleUploadDialog(files, dialog->GetBank(), dialog->GetBankName());
}

// Downloads into the bank shown on the selected page. The target names only partition and bank,
// and the collection passed along is empty but marked as a folder.
void CFrmMain::OnBankDownload(wxCommandEvent&)
{
    IPartitionPage* page = GetSelectedPage();
    if (!page)
        return;
    FM::CLocalFileCollection folder;
    folder.SetFolder(true);
    FM::ICommand::SDownloadSpec target;
    target.partition = page->GetPartition();
    target.bank = page->GetBank();
    const auto result = m_connection->DownloadAsyncEx(target, folder, FM::ICommand::kReplaceAsk);
    // Success adds the chosen files to the download log, an up-to-date bank gets a status line
    // only, a cancel gets nothing, and any other result gets both a status line and an error box.
    if (result == FM::ICommand::kResult_Success)
    {
        // The file list is read back from the connection's latest user dialog, so no other dialog
        // should be opened between the download call and this point.
        FM::CLocalFileCollection chosen;
        m_connection->GetFilesFromLatestUserDialog(chosen);
        FM::View::GetDownloadLog().AddDroppedFilesToDownloadLog(chosen);
    }
    else if (result == FM::ICommand::kResult_UpToDate)
        SetStatusLabel("All files already downloaded.", 0);
    else if (result != FM::ICommand::kResult_Cancelled)
    {
        SetStatusLabel(wxString::Format("Bank download failed: %s", m_connection->GetCommandErrorString(result)), 0);
        OnErrorDialog(m_connection->GetDetailedErrorString(), "Download Failed");
    }
}

// A selection is not tied to one bank, so kNoneSpec takes the bank's place. The bundle name is
// built from the description: "Program" would give "Program Selection".
void CFrmMain::OnBundleUploadSelection(wxCommandEvent&)
{
    IPartitionPage* page = GetSelectedPage();
    const Brusk::Product::SPartition* description = page ? DescriptionOf(*page) : nullptr;
    if (description)
        m_connection->ShowBundleUploadDialog(page->GetSelection(), kNoneSpec,
                                             description->GetBundleDesc() + " Selection");
}

// Asks for one bundle, converts it if the connected model needs that, downloads it into the page's
// bank and logs the resulting files. Each early return comes before Bundle_Download, so nothing
// has been sent by then.
void CFrmMain::OnBundleDownload(wxCommandEvent&)
{
    IPartitionPage* page = GetSelectedPage();
    const Brusk::Product::SPartition* description = page ? DescriptionOf(*page) : nullptr;
    if (!description)
        return;
    const unsigned partition = page->GetPartition();
    FM::CLocalFileCollection chosen;
    // An accepted dialog with an empty list is treated like a cancel, which guarantees that Get(0)
    // below has an element.
    if (FM::Util::ShowDownloadDialog(*m_connection, SFileSpec(partition, kNoneSpec, kNoneSpec), chosen,
                                     FM::Util::kDownloadDlg_Bundle, FM::Util::kSelection_One) != wxID_OK ||
        chosen.GetCnt() == 0)
        return;
    FM::CLocalFilePtr bundle = chosen.Get(0);
    const auto model = Pellix::EInstrumentId(Brusk::Product::Get()->GetCaps().id);
    FM::View::IProgramConverter& converter = FM::View::GetProgramConverter();
    // The decision rests on the model and the file extension alone.
    if (converter.ProgramRequiresConversion(model, bundle->GetExtension().GetString().ToStdString()))
    {
        // ConvertFiles takes collections, so the single bundle is wrapped in one. A result above 1
        // ends the command; 0 and 1 let it go on if out holds a file.
        FM::CLocalFileCollection in, out;
        in.Add(bundle);
        // A conversion that reports success yet gives no file leaves nothing to download.
        if (converter.ConvertFiles(description->GetEntityName(), model, in, out) > 1 || out.GetCnt() == 0)
            return;
        // From here on the converted file takes the place of the chosen one, so a single download
        // call serves both cases.
        bundle = out.Get(0);
    }
    FM::CLocalFileCollection files;
    m_connection->Bundle_Download(bundle, SFileSpec(partition, page->GetBank(), kNoneSpec), files);
    FM::View::GetDownloadLog().AddDroppedFilesToDownloadLog(files);
}

// Compares the library's total size with the cache limit before asking, so that a download that
// cannot fit is never offered.
void CFrmMain::OnMenuSoundLibraryDownloadAll(wxCommandEvent&)
{
    IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary;
    if (!m_connection || !library)
        return;
    // The limit is kept in units of 2^20 bytes. The cast has to come before the shift: 4096
    // becomes 4,294,967,296, which does not fit in 32 bits.
    const int64_t limit = int64_t(m_connection->GetFileCache().GetMaxSize()) << 20;
    const int64_t total = library->CalculateTotalSize();
    const wxString size = prettySizeRoundUpString(total);
    const wxString title = "Download Complete Tavlo Sound Library";
    // A total equal to the limit still passes.
    if (total > limit)
    {
        wxMessageBox(wxString::Format("File cache too small\n\nDownloading the complete Sound Library requires a larger "
                                      "Maximum Size for the File Cache than the current configuration. Please "
                                      "increase the Maximum Size to at least %s. \n\nPreferences is found in the "
                                      "Edit menu.",
                                      size),
                     title, wxOK | wxICON_QUESTION, this);
        return;
    }
    // Only an explicit Yes starts the download.
    if (wxMessageBox(wxString::Format("Downloading all files in the Tavlo Sound Library may take a long time.\n\nIt "
                                      "will require up to %s to be downloaded.\n\nDo you want to download all files "
                                      "in the Tavlo Sound Library?",
                                      size),
                     title, wxYES_NO | wxICON_QUESTION, this) == wxYES)
        library->RequestDownloadCompleteLibrary();
}
