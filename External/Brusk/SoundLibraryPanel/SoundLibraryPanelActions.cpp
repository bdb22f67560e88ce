// The Sound Library panel's actions: transfer to the instrument, substitute
// an instrument sound, save to the offline cache, cancel, and the context
// menu that offers them; transfers that wait for a download finish here.
#include "External/Brusk/SoundLibraryPanel/SoundLibraryPanel.h"

#include "External/Brusk/FileManager/View/PartitionCtrl.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/SoundLibrary/StatusSnapshot.h"

#include <wx/menu.h>

namespace Brusk::FileManager::View
{
using Pellix::Protocol::FileTransfer::SFileSpec;

namespace
{
// Transfer turns away only kStateBusy, while Substitute turns away this state and
// kStateBusyDownloading.
constexpr unsigned kStateBusy = 1;
constexpr unsigned kStateBusyDownloading = 2;
constexpr int64_t kMiB = 1048576;
}  // namespace

// The name goes into the messages about the instrument; it is an empty string when there is no
// current product.
wxString CSoundLibraryPanel::ModelName() const
{
    const Product::CProductBase* model = Product::Get();
    return model ? model->GetName() : wxString();
}

// Builds the menu from the selection and the connection as they are at this moment, so it has to
// be built anew each time it opens. The caller owns the result.
std::unique_ptr<wxMenu> CSoundLibraryPanel::BuildPopupMenu()
{
    SoundLibrary::CSoundLibrary* library = SoundLibrary::CSoundLibrary::S_Get();
    const std::vector<int> selected = getSelectedSoundIds(m_list);
    // Both flags start true and one sound that lacks the state clears them. With two sounds
    // selected, one cached and one not, allCached ends false and caching is offered. With nothing
    // selected both stay true, which leaves the cache and transfer entries disabled.
    bool allCached = true, allOnInstrument = true;
    for (int index : selected)
    {
        const wxString url = ItemUrl(index);
        if (url.empty())
            continue;
        allCached = allCached && library->FileExistsInCache(url);
        allOnInstrument = allOnInstrument && library->FileExistsOnKeyboard(url);
    }
    const bool connected = m_view->IsConnected();
    CPartitionCtrl* partition = m_view->PartitionCtrl();
    // Substitute replaces one particular sound, so it needs exactly one occupied slot as well as
    // exactly one library sound. GetSelection is used elsewhere here as the list of occupied slots
    // only.
    const bool oneSlot = partition && partition->GetSelection().size() == 1;

    auto menu = std::make_unique<wxMenu>();
    menu->Append(kMenuCacheFile, "Cache file for offline use")->Enable(!allCached);
    menu->Append(kMenuTransfer, "Transfer to keyboard")->Enable(!allOnInstrument && connected);
    menu->Append(kMenuSubstitute, "Substitute")->Enable(connected && selected.size() == 1 && oneSlot);
    menu->AppendSeparator();
    menu->Append(kMenuCacheAll, "Cache all files for offline use");
    menu->Append(kMenuCancelPending, "Cancel all pending downloads");
    // The bounds check comes before the access because the row's item data is used as an index
    // into m_items. A sound with a single variant gets no size submenu, as there is nothing to
    // choose.
    if (selected.size() == 1 && selected[0] >= 0 && size_t(selected[0]) < m_items.size() &&
        m_items[selected[0]].files.size() > 1)
    {
        auto* sizes = new wxMenu;
        const std::vector<SoundLibrary::FileData>& files = m_items[selected[0]].files;
        for (size_t k = 0; k < files.size(); ++k)
            sizes->Append(kSelectSizeFirst + int(k),
                          wxString::Format("%s %s", files[k].sizeDescription, fileSizeString(files[k])));
        menu->AppendSeparator();
        // The parent menu takes ownership of sizes here, which is why it is created with a plain
        // new and not deleted.
        menu->AppendSubMenu(sizes, "Select Size");
    }
    return menu;
}

void CSoundLibraryPanel::ShowPopupMenu(const wxPoint& pos)
{
    // PopupMenu returns only after the menu is closed, so this local pointer keeps the menu alive
    // long enough.
    std::unique_ptr<wxMenu> menu = BuildPopupMenu();
    // Its commands come back to the list; the list's parent, this panel, handles them.
    m_list->PopupMenu(menu.get(), pos);
}

// Sends each selected sound that is not yet on the instrument. All checks that can refuse the
// whole request run before the loop, so a refusal there leaves nothing half started. Cached sounds
// are requested at once; the others become pending jobs that OnDownloadFinished completes after
// their download.
void CSoundLibraryPanel::TransferSelectedFilesToKeyboard()
{
    const std::vector<int> selected = getSelectedSoundIds(m_list);
    if (selected.empty())
    {
        ShowMessage("Select at least 1 file in the Sound Library that you want to transfer to the keyboard", "",
                    wxICON_INFORMATION);
        return;
    }
    CPartitionCtrl* view = m_view->PartitionCtrl();
    if (!view)
        return;
    if (view->GetFileManagerState() == kStateBusy)
    {
        ShowMessage(wxString::Format("Transfer file not available. %s is busy", ModelName()), "Info",
                    wxICON_INFORMATION);
        return;
    }
    const std::vector<SFileSpec> occupied = view->GetSelection();
    const std::vector<SFileSpec> all = view->GetSelectionInclEmpty();
    // The targets must be all empty or all occupied. Two occupied slots among three selected are
    // refused, while none or three of three pass.
    if (!occupied.empty() && occupied.size() != all.size())
    {
        ShowMessage("Mixing empty and occupied slots on keyboard is not valid as targets for file transfer", "",
                    wxICON_INFORMATION);
        return;
    }
    std::vector<SFileSpec> targets;
    // Empty slots are used as targets in their order, but occupied ones are not: then the list
    // starts empty and is filled with default specs. Five sounds and three empty slots give those
    // three slots followed by two default specs. The padding also guarantees that targets[pos]
    // exists for each selected sound.
    if (occupied.empty())
        targets = all;
    while (targets.size() < selected.size())
        targets.push_back(SFileSpec());

    // 64-bit throughout, so partitions and selections past 2 GiB are counted right.
    const int64_t free = int64_t(view->GetFreeBytes());
    // Transfers still waiting for their download have not used up their space yet, so their total
    // is the starting value. Without it, several requests in a row could each seem to fit and
    // together exceed the partition.
    int64_t need = m_transferHelper->GetTotalPendingTransferSize(m_view->CurrentPartitionName());
    for (int index : selected)
        if (index >= 0 && size_t(index) < m_items.size() && m_items[index].selectedFile < m_items[index].files.size())
            need += m_items[index].files[m_items[index].selectedFile].sizeBytes;
    if (need > free)
    {
        // The comparison is in bytes, and only the message divides, rounding down: 10485759 free
        // bytes are shown as 9 MB.
        ShowMessage(wxString::Format("Not enough available space in partition. %lld MB free. %lld MB required",
                                     static_cast<long long>(free / kMiB), static_cast<long long>(need / kMiB)),
                    "", wxICON_INFORMATION);
        return;
    }

    SoundLibrary::CSoundLibrary* library = SoundLibrary::CSoundLibrary::S_Get();
    // Counts the sounds acted on and picks the target for the next one. It is separate from the
    // selection's own order because skipped sounds must not use up a slot.
    size_t pos = 0;
    for (int index : selected)
    {
        const wxString url = ItemUrl(index);
        // An empty URL means that there is no chosen variant, so this test also protects the
        // unchecked access to the item's files further down.
        if (url.empty() || library->FileExistsOnKeyboard(url))
            continue;
        // A damaged copy leaves the cache here and is fetched again below.
        if (library->VerifyCachedFile(url))
        {
            if (!library->RequestTransferToKeyboard(url, targets[pos]))
                ShowMessage(library->WithTransferRefusal("Transfer error"), "Unable to transfer files to instrument",
                            wxICON_ERROR);
        }
        else
        {
            Util::CTransferHelper::PendingTransferJob job;
            job.url = url;
            job.isSubstitute = false;
            job.fileSpec = targets[pos];
            job.partitionName = m_view->CurrentPartitionName();
            job.size = m_items[index].files[m_items[index].selectedFile].sizeBytes;
            // Remembers what the target stands for now, so that OnDownloadFinished can compare it
            // with the state after the download.
            job.chosen = library->ChooseTarget(job.fileSpec);
            // The job is added before the download is requested, so that it is already waiting
            // however soon the result comes in.
            m_transferHelper->AddPendingTransferJob(job);
            m_transferHelper->RequestDownload(url, SoundLibrary::kTransferAfterDownload);
        }
        ++pos;
    }
    // A request that was refused still advanced pos, so its error message is not followed by this
    // one.
    if (pos == 0)
        ShowMessage("All selected files already exist on instrument", "All selected files already exist on instrument",
                    wxICON_INFORMATION);
    UpdateList();
}

// Replaces the one selected instrument sound with the one selected library sound, at once if the
// file is cached and otherwise through a pending job marked isSubstitute. There is no free space
// check on this path, and the job carries neither a partition name nor a size.
void CSoundLibraryPanel::SubstituteSelectedFile()
{
    CPartitionCtrl* view = m_view->PartitionCtrl();
    if (!view)
        return;
    const std::vector<SFileSpec> occupied = view->GetSelection();
    const std::vector<int> selected = getSelectedSoundIds(m_list);
    if (selected.size() != 1 || occupied.size() != 1)
    {
        ShowMessage(wxString::Format("Select 1 file in Sound Library and 1 file on %s to substitute sounds",
                                     ModelName()),
                    "Error", wxICON_INFORMATION);
        return;
    }
    const unsigned state = view->GetFileManagerState();
    if (state == kStateBusy || state == kStateBusyDownloading)
    {
        ShowMessage(wxString::Format("Substitute not available. %s is busy", ModelName()), "Info",
                    wxICON_INFORMATION);
        return;
    }
    const wxString url = ItemUrl(selected[0]);
    if (url.empty())
        return;
    SoundLibrary::CSoundLibrary* library = SoundLibrary::CSoundLibrary::S_Get();
    if (library->VerifyCachedFile(url))
        library->RequestSubstituteFileOnKeyboard(occupied[0], url);
    else
    {
        Util::CTransferHelper::PendingTransferJob job;
        job.url = url;
        job.isSubstitute = true;
        job.fileSpec = occupied[0];
        job.chosen = library->ChooseTarget(job.fileSpec);
        m_transferHelper->AddPendingTransferJob(job);
        m_transferHelper->RequestDownload(url, SoundLibrary::kTransferAfterDownload);
    }
    UpdateList();
}

// The save button works on the selection if there is one and on the whole list if not; the context
// menu calls the two variants directly.
void CSoundLibraryPanel::DownloadToCache()
{
    if (m_list->GetSelectedItemCount() == 0)
        DownloadAllToCache();
    else
        DownloadSelectedToCache();
}

// Checks each file with VerifyCachedFile, so a damaged copy is fetched again instead of being
// counted as cached. If no download was needed, the user is told so.
void CSoundLibraryPanel::DownloadSelectedToCache()
{
    SoundLibrary::CSoundLibrary* library = SoundLibrary::CSoundLibrary::S_Get();
    int requested = 0;
    for (int index : getSelectedSoundIds(m_list))
    {
        const wxString url = ItemUrl(index);
        if (url.empty() || library->VerifyCachedFile(url))
            continue;
        m_transferHelper->RequestDownload(url, SoundLibrary::kDownloadOnly);
        ++requested;
    }
    if (requested == 0)
        ShowMessage("All files already cached locally", "All files already cached locally", wxICON_INFORMATION);
    UpdateList();
}

// Covers the sounds now in m_items, so an active search or category choice limits it. It asks one
// status snapshot whether each file is present and does not verify the copies as
// DownloadSelectedToCache does.
void CSoundLibraryPanel::DownloadAllToCache()
{
    SoundLibrary::CStatusSnapshot library(*SoundLibrary::CSoundLibrary::S_Get());
    for (size_t i = 0; i < m_items.size(); ++i)
    {
        const wxString url = ItemUrl(int(i));
        if (!url.empty() && !library.FileExistsInCache(url))
            m_transferHelper->RequestDownload(url, SoundLibrary::kDownloadOnly);
    }
    UpdateList();
}

// Returns true only if the library accepted the transfer. A file missing from the cache gives
// false without a message; a refusal by the library gives false after an error box.
bool CSoundLibraryPanel::RequestTransfer(const wxString& url, SFileSpec spec)
{
    SoundLibrary::CSoundLibrary* library = SoundLibrary::CSoundLibrary::S_Get();
    const wxString path = library->GetCacheDir() + SoundLibrary::fileNameFromUrl(url);
    if (!library->FileExistsInCache(url))
        return false;
    if (library->RequestTransferToKeyboard(url, spec))
        return true;
    ShowMessage(library->WithTransferRefusal(wxString::Format("Unable to restore %s", path)), "Restore error",
                wxICON_ERROR);
    return false;
}

// Called on the library's worker thread, so it must not touch the list or show messages.
// QueueEvent may be called from another thread and takes ownership of the event; the work
// continues in OnDownloadFinished on the UI thread. Results other than kFetched start no transfer.
void CSoundLibraryPanel::TransferHelper_OnDownloadResult(const wxString&, DownloadResult result)
{
    if (result != kFetched)
        return;
    QueueEvent(NewEvent(EVT_SOUNDLIBRARYPANEL_DL_FINISHED));
}

// Completes the transfers and substitutions whose files have arrived. One event may find several
// finished jobs, or none if an earlier event already handled them, so the loop relies on the
// helper's list and not on the event.
void CSoundLibraryPanel::OnDownloadFinished(wxCommandEvent&)
{
    SoundLibrary::CSoundLibrary* library = SoundLibrary::CSoundLibrary::S_Get();
    for (const Util::CTransferHelper::PendingTransferJob& job : m_transferHelper->GetFinishedTransfers())
    {
        const wxString work = job.isSubstitute ? wxS("Substitute") : wxS("Transfer");
        // The cache may have let the file go, the instrument may have been swapped, or its sound
        // changed, while the file was on its way.
        if (!library->IsStillCached(work, job.url) ||
            !library->IsStillChosen(work, job.url, job.fileSpec, job.chosen))
            continue;
        // The substitute call also passes the sound recorded when the user made the choice, so the
        // request stays tied to that sound and not just to the slot.
        if (job.isSubstitute)
            library->RequestSubstituteFileOnKeyboard(job.fileSpec, job.url, job.chosen.sound);
        else
            RequestTransfer(job.url, job.fileSpec);
    }
    UpdateList();
}

void CSoundLibraryPanel::OnItemActivated(wxListEvent&)
{
    TransferSelectedFilesToKeyboard();
}

void CSoundLibraryPanel::TransferToKeyboardButtonClicked(wxCommandEvent&)
{
    TransferSelectedFilesToKeyboard();
}

void CSoundLibraryPanel::SubstituteButtonClicked(wxCommandEvent&)
{
    SubstituteSelectedFile();
}

void CSoundLibraryPanel::SaveToCacheButtonClicked(wxCommandEvent&)
{
    DownloadToCache();
}

void CSoundLibraryPanel::OnPopupCacheFile(wxCommandEvent&)
{
    DownloadSelectedToCache();
}

void CSoundLibraryPanel::OnPopupTransferFileToKeyboard(wxCommandEvent&)
{
    TransferSelectedFilesToKeyboard();
}

void CSoundLibraryPanel::OnPopupSubstituteSound(wxCommandEvent&)
{
    SubstituteSelectedFile();
}

void CSoundLibraryPanel::OnPopupCacheAll(wxCommandEvent&)
{
    DownloadAllToCache();
}

// Downloads are held by the library and the transfers waiting for them by the helper, so both have
// to be cleared. With only the first call, jobs would stay behind and keep counting towards the
// pending size in later space checks.
void CSoundLibraryPanel::OnCancelPendingDownloads(wxCommandEvent&)
{
    SoundLibrary::CSoundLibrary::S_Get()->CancelPendingJobs();
    m_transferHelper->RemoveAllPendingTransferJobs();
    UpdateList();
}
}  // namespace Brusk::FileManager::View
