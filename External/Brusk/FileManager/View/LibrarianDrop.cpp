// Drops on a librarian pane: rows of the same partition moved, swapped or
// copied to where they are dropped, and files of the computer taken through
// unpacking, conversion and the substitute offer into a download.

#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/ChosenSound.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileManager/View/LibrarianCtrl.h"
#include "External/Brusk/FileManager/View/ReplaceWithFileEvent.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/Thread/ThreadHandler.h"
#include "External/Brusk/Widget/DlgMsg.h"
#include "External/Brusk/Zip/Archive.h"

#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <limits>

namespace Brusk::FileManager::View
{
namespace
{
// Stands for a bank or location that is not given. As the largest 32-bit value it also fails range
// tests such as spec.bank < BankCount().
constexpr unsigned kNoLocation = 0xFFFFFFFF;

// Unpacks one archive into a folder it keeps alive until it is done, so that
// a pane destroyed meanwhile never pulls the folder away under it.
class CUnzipJob final : public Thread::CThreadBase, private Zip::IZip
{
public:
    CUnzipJob(const wxString& path, std::shared_ptr<FileSystem::CTempFolder> folder, uint64_t limit)
        : m_path(path.wc_str()), m_dir(folder->GetDir().wc_str()), m_folder(std::move(folder)), m_limit(limit)
    {
    }

private:
    // Runs on the worker thread. The result of UnZip becomes the thread's result and reaches
    // OnUnzipped through Thread_OnCompleted, where 0 means success. The share in the folder is
    // given up as soon as the archive is done with it.
    Thread::EResult DoThreadedWork() override
    {
        const unsigned result = Zip::CArchive(m_path, *this).UnZip(m_dir, m_limit);
        m_folder.reset();
        return Thread::EResult(result);
    }
    // The fraction is cut off, so 99.7 is posted as 99. The return value carries a cancel request
    // back into the running extraction, and 0 lets it go on.
    int OnProgress(double percent) override
    {
        Post_Progress(unsigned(percent));
        return IsCancelRequested() ? 1 : 0;
    }

    // The order matters: members are initialised as declared, and m_dir reads the folder argument
    // before m_folder moves it away. Both strings are built from wc_str(), so they get their own
    // characters instead of sharing a buffer with strings of the GUI thread.
    wxString m_path, m_dir;
    std::shared_ptr<FileSystem::CTempFolder> m_folder;
    uint64_t m_limit;
};

wxString Extension(const CLocalFilePtr& file)
{
    return file->GetExtension().GetString();
}
}  // namespace

// Gives RepairDropped the names to look for in the pane. The list is empty when the stored drop
// was meant for another target than the present one.
std::vector<wxString> getDroppedFileNames()
{
    std::vector<wxString> names;
    CDroppedFilesStorage& dropped = CDroppedFilesStorage::S_Get();
    // Files of those names on another instrument are not the ones dropped.
    if (!dropped.IsOf(Feature::GetSoundLibraryQuery().ChooseTarget(SFileSpec())))
        return names;
    for (auto it = dropped.Begin(); it != dropped.End(); ++it)
        names.push_back((*it)->GetName());
    return names;
}

// Location index.

unsigned CLibrarianCtrl::FileSpec2Index(const SFileSpec& spec) const
{
    unsigned index = spec.location;
    for (unsigned bank = 0; bank < std::min(spec.bank, BankCount()); ++bank)
        index += m_info.m_props.m_banks[bank].GetEntryCnt();
    return index;
}

// Reverses FileSpec2Index by taking off whole banks until the rest fits: with banks of 128
// entries, 130 leaves 2 in bank 1. An index past the last bank returns false, and spec is written
// all the same with a bank equal to BankCount(), so callers must test the result first.
bool CLibrarianCtrl::Index2FileSpec(unsigned index, unsigned partition, SFileSpec& spec) const
{
    const unsigned banks = BankCount();
    unsigned bank = 0;
    while (bank < banks && index >= m_info.m_props.m_banks[bank].GetEntryCnt())
        index -= m_info.m_props.m_banks[bank++].GetEntryCnt();
    spec = SFileSpec(partition, bank, index);
    return bank < banks;
}

// Compares bank and location pair by pair and leaves the partition out. Lists of different length
// are unequal.
bool CLibrarianCtrl::AreLocationsEqual(const SFileSpecList& a, const SFileSpecList& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SFileSpec& x, const SFileSpec& y) {
        return x.bank == y.bank && x.location == y.location;
    });
}

// Moves, swaps and copies of dragged rows.

bool CLibrarianCtrl::IsMoveOk(const SFileSpecList& sources, const SFileSpecList& destinations) const
{
    if (sources.size() != destinations.size())
        return false;
    return std::none_of(destinations.begin(), destinations.end(), [&](const SFileSpec& dst) {
        return std::find(sources.begin(), sources.end(), dst) == sources.end() && IsEntryInList(dst);
    });
}

// Asked only after IsMoveOk has said no. One row swaps with one occupied place. Several rows can
// swap only with the Clavinet hack on, and then only as a base entry followed by its three
// spacers.
bool CLibrarianCtrl::IsSwapOk(const SFileSpecList& sources, const SFileSpecList& destinations) const
{
    if (sources.size() != destinations.size() || sources.empty())
        return false;
    if (sources.size() == 1)
        return IsEntryInList(sources[0]) && IsEntryInList(destinations[0]) &&
               (!Hack_IsClavinetHackEnabled() || IsSwapOk_BaseEntryInDst(sources, destinations));
    return Hack_IsClavinetHackEnabled() && IsSwapOk_BaseEntryInSrc(sources, destinations);
}

namespace
{
// The three locations after an address lie in its bank and are empty.
template <class Pane>
bool ThreeFreeAfter(const Pane& pane, const Protocol::FileTransfer::CPartProps& props, const SFileSpec& at)
{
    for (unsigned k = 1; k <= 3; ++k)
    {
        // For a base at location 5 this looks at 6, 7 and 8, so a bank of 8 entries fails at 8.
        // The bank number is tested first because m_banks is indexed with it right after.
        const SFileSpec next(at.partition, at.bank, at.location + k);
        if (at.bank >= Pellix::Protocol::FileTransfer::kMaxBanks ||
            next.location >= props.m_banks[at.bank].GetEntryCnt() || pane.IsEntryInList(next))
            return false;
    }
    return true;
}
}  // namespace

// The entry at the destination goes to where the dragged row lies. If it is a base entry, the
// three places after that row must be free for it; any other entry needs no extra room.
bool CLibrarianCtrl::IsSwapOk_BaseEntryInDst(const SFileSpecList& sources, const SFileSpecList& destinations) const
{
    if (!m_list->IsBaseEntry(destinations[0]))
        return true;
    return ThreeFreeAfter(*this, m_info.m_props, sources[0]);
}

// The mirror case, with the base entry being dragged. The rows must be exactly the base and three
// spacers in that order, and the three places after the first destination must be free.
bool CLibrarianCtrl::IsSwapOk_BaseEntryInSrc(const SFileSpecList& sources, const SFileSpecList& destinations) const
{
    if (sources.size() != 4 || !m_list->IsBaseEntry(sources[0]))
        return false;
    for (size_t k = 1; k < 4; ++k)
        if (!m_list->IsSpacerEntry(sources[k]))
            return false;
    return ThreeFreeAfter(*this, m_info.m_props, destinations[0]);
}

// Strips the pairs the instrument should get no command for, erasing from both lists so that they
// stay matched by index. A base dragged with its three spacers shrinks from four pairs to one. A
// pair aimed at a spacer goes too, unless its source is a base entry.
unsigned CLibrarianCtrl::RemoveSpacerEntries(SFileSpecList& sources, SFileSpecList& destinations) const
{
    unsigned removed = 0;
    for (size_t k = 0; k < sources.size();)
    {
        // After an erase the next pair has slid into position k, so k advances only when a pair is
        // kept.
        if (m_list->IsSpacerEntry(sources[k]) ||
            (m_list->IsSpacerEntry(destinations[k]) && !m_list->IsBaseEntry(sources[k])))
        {
            sources.erase(sources.begin() + long(k));
            destinations.erase(destinations.begin() + long(k));
            ++removed;
        }
        else
            ++k;
    }
    return removed;
}

// Orders the moves so that each one lands on a place already empty. The lists must be of equal
// length, which IsMoveOk has checked. For rows 1 and 2 going to 2 and 3, the first pass can only
// emit 2 to 3, which frees 2, and the second emits 1 to 2. So from is 2, 1 and to is 3, 2.
void CLibrarianCtrl::Move_BuildCommandLists(const SFileSpecList& sources, const SFileSpecList& destinations,
                                            SFileSpecList& from, SFileSpecList& to, SFileSpecList& stay) const
{
    struct SWork
    {
        SFileSpec dst;
        bool free;
    };
    std::vector<SWork> work;
    for (const SFileSpec& dst : destinations)
        work.push_back({dst, !IsEntryInList(dst)});
    // As many passes as rows are enough for the longest chain, in which each pass frees the place
    // for just one more move.
    for (size_t pass = 0; pass < sources.size(); ++pass)
        for (size_t j = 0; j < work.size(); ++j)
        {
            if (!work[j].free)
                continue;
            from.push_back(sources[j]);
            to.push_back(destinations[j]);
            work[j].free = false;
            // The place this move vacates.
            auto vacated = std::find_if(work.begin(), work.end(), [&](const SWork& w) { return w.dst == sources[j]; });
            if (vacated != work.end())
                vacated->free = true;
        }
    // A row dropped on its own place never becomes free above, so it gets no move and is reported
    // here instead.
    for (size_t k = 0; k < sources.size() && k < destinations.size(); ++k)
        if (sources[k] == destinations[k])
            stay.push_back(sources[k]);
}

// Returns the reason to refuse the rows, or an empty string if they come from the present
// connection. The tests run from the least known to the most: no origin, no connection now,
// another product or serial, and last the same instrument under a different connection.
wxString CLibrarianCtrl::ForeignRows(const IDListDataObject& rows) const
{
    const ICommandEx::SConnection& origin = rows.GetOrigin();
    const ICommandEx::SConnection now = m_commandEx ? m_commandEx->GetConnection() : ICommandEx::SConnection();
    // A file manager alone knows no connection, and its rows name none.
    if (origin == now)
        return wxString();
    if (origin.number == 0)
        return wxS("the dragged files do not say which instrument they were dragged from");
    if (now.number == 0)
        return wxS("the instrument they were dragged from is not connected");
    if (origin.product != now.product || origin.serial != now.serial)
        return wxS("the files were dragged from another instrument");
    return wxS("the instrument they were dragged from has been disconnected since");
}

// Checks the drop, lays the rows out from the drop place, chooses copy, move or swap, and starts
// that command asynchronously. A failed check leaves through wxDragNone before any command is
// sent.
wxDragResult CLibrarianCtrl::OnListDataDropped(const SFileSpec& spec, IDListDataObject* rows, wxDragResult requested)
{
    if (!m_expanded)
        return wxDragNone;
    SendEventIssueCommand();
    if (rows->GetPartition() != spec.partition || (spec.bank == kNoLocation && spec.location == kNoLocation))
        return wxDragNone;
    // The rows name places on the instrument they were dragged on, through the connection of then.
    if (const wxString why = ForeignRows(*rows); !why.empty())
    {
        const wxString message = wxS("Nothing was moved: ") + why + wxS(".");
        SetStatusLabel(message);
        if (m_progress)
            m_progress->OnErrorDialog(message, wxS("Move/Swap Failed"));
        return wxDragNone;
    }

    SFileSpecList sources = rows->GetSpecList(), destinations;
    // The rows are laid out one after another from here, whatever gaps lay between them at the
    // source. Three rows dropped at index 130 go to 130, 131 and 132.
    const unsigned first = FileSpec2Index(spec);
    for (size_t k = 0; k < sources.size(); ++k)
    {
        SFileSpec dst;
        const bool inside = spec.bank < BankCount() && Index2FileSpec(first + unsigned(k), spec.partition, dst);
        // Running past the last bank refuses the whole drop, not just the rows that stick out. A
        // pane showing a single bank also refuses rows that would spill into the next one, where
        // the user would not see them.
        if (!inside || (!IsAllBanks() && !destinations.empty() && dst.bank != destinations.front().bank))
        {
            SetStatusLabel("Files will not fit in this bank.");
            return wxDragNone;
        }
        destinations.push_back(dst);
    }
    if (AreLocationsEqual(sources, destinations))
        return wxDragNone;

    // Ends the drop with a status line, and with a dialog as well if a message is given and a
    // progress object is there to show it.
    const auto error = [&](const wxString& status, const wxString& message, const wxString& caption) {
        if (!message.empty() && m_progress)
            m_progress->OnErrorDialog(message, caption);
        SetStatusLabel(status);
        return wxDragNone;
    };
    // Only a copy is asked for by the user. Otherwise the destination decides: a move if it is
    // free or vacated by the rows themselves, else a swap if the entries can trade places.
    enum { kCopy, kMove, kSwap } command;
    const auto& props = m_info.m_props;
    if (requested == wxDragCopy)
    {
        if (!IsCopyOk(sources, destinations))
            return error("Duplicate failed: The destination is occupied.",
                         "The duplicate operation could not be completed since the destination is occupied.\n\n"
                         "Please try again with an empty destination.",
                         "Duplicate Failed");
        if (!IsCopySupported())
            return error("Duplicate is not supported on this file system.", {}, {});
        command = kCopy;
    }
    else if (IsMoveOk(sources, destinations))
    {
        if (!props.IsMoveSupported())
            return error("Move is not supported on this file system.", {}, {});
        command = kMove;
    }
    else if (IsSwapOk(sources, destinations))
    {
        if (!props.IsSwapSupported())
            return error("Swap is not supported on this file system.", {}, {});
        command = kSwap;
    }
    else if (sources.size() < 2)
        return error("Move / swap failed.", "The move / swap operation could not be completed.", "Move/Swap Failed");
    else
        return error("Move failed.",
                     "The move operation could not be completed since the destination is occupied.\n\n"
                     "Please try again with empty any destination.",
                     "Move Failed");

    // This must come after the checks above, because IsSwapOk recognises a dragged base entry by
    // its full four rows. If only spacers were dragged, nothing is left to do.
    if (Hack_IsClavinetHackEnabled())
    {
        RemoveSpacerEntries(sources, destinations);
        if (sources.empty() || destinations.empty())
            return wxDragNone;
    }
    const auto refused = [&](ICommand::EResult result, const wxString& verb) {
        SetStatusLabel(wxString::Format("%s failed: %s", verb, m_command->GetCommandErrorString(result)));
        if (m_progress)
            m_progress->OnErrorDialog(m_command->GetDetailedErrorString(), verb + " Failed");
    };
    if (command == kCopy)
    {
        if (const ICommand::EResult result = m_command->CopyAsync(sources, destinations))
            refused(result, "Duplicate");
        else if (m_list->IsDownloading())
            m_list->SelectNone();
        return wxDragCopy;
    }
    if (command == kMove)
    {
        SFileSpecList from, to, stay;
        Move_BuildCommandLists(sources, destinations, from, to, stay);
        if (from.empty())
            return wxDragNone;
        if (const ICommand::EResult result = m_command->MoveAsync(from, to))
            refused(result, "Move");
        else
        {
            // These rows are in neither command list, so they are added to the focus by hand.
            for (const SFileSpec& at : stay)
                Focus_AppendLocation(at);
            if (m_list->IsDownloading())
                Focus_SelectLocations(to);
        }
        return requested;
    }
    if (const ICommand::EResult result = m_command->SwapAsync(sources, destinations))
    {
        refused(result, "Swap");
        return wxDragNone;
    }
    if (m_list->IsDownloading())
        Focus_SelectLocations(destinations);
    return requested;
}

// Files dropped from the computer.

wxDragResult CLibrarianCtrl::OnFilesDropped(const SFileSpec& spec, wxFileDataObject* data, wxDragResult result)
{
    CLocalFileCollection files;
    CLocalFileCollection::S_Populate(data->GetFilenames(), files);
    m_pendingFiles = files;
    m_pendingTarget = spec;
    m_dropTimer.StartOnce(kDropDelayMs);
    return result;
}

void CLibrarianCtrl::QueueDropEvent()
{
    // Allocated on the heap because QueueEvent takes ownership and the event is handled after this
    // method has returned.
    auto* drop = new wxCommandEvent(EVT_LIBRARIANCTRL_DROP_FILE, GetId());
    drop->SetEventObject(this);
    GetEventHandler()->QueueEvent(drop);
}

void CLibrarianCtrl::OnFilesDroppedContinue(wxCommandEvent&)
{
    // Works on a copy, since Zip2Files assigns m_pendingFiles while this collection is still in
    // use.
    const CLocalFileCollection files = m_pendingFiles;
    _OnFilesDropped(m_pendingTarget, files, wxDragCopy);
}

// Only an archive dropped alone counts, with the extension in upper or lower case. An archive
// among other files goes the ordinary way.
bool CLibrarianCtrl::IsZip(const CLocalFileCollection& files) const
{
    return files.GetCnt() == 1 && Extension(files.Get(0)).IsSameAs("zip", false);
}

wxDragResult CLibrarianCtrl::_OnFilesDropped(const SFileSpec& spec, const CLocalFileCollection& files,
                                             wxDragResult result)
{
    SendEventIssueCommand();
    if (!IsZip(files))
        return OnFilesDropped_Road(spec, files);
    // The target has to outlast this call, because OnUnzipped needs it when the worker is done.
    m_pendingTarget = spec;
    Zip2Files(files);
    return result;
}

// Takes the smaller of the partition's whole size and the free disk space at the folder. With 1000
// free, 500 used and no deleted blocks of 512 bytes, the partition allows 768000 bytes. Either
// bound is left out if it is not known, and with neither the limit is the largest 64-bit value.
// The sum is widened first so that it cannot wrap at 32 bits.
uint64_t CLibrarianCtrl::UnzipByteLimit(const wxString& folder) const
{
    uint64_t limit = std::numeric_limits<uint64_t>::max();
    const uint64_t blocks = uint64_t(m_info.m_freeBlocks) + m_info.m_usedBlocks + m_info.m_deletedBlocks;
    if (m_info.m_props.m_blockSize && blocks)
        limit = blocks * m_info.m_props.m_blockSize;
    wxDiskspaceSize_t free = 0;
    if (wxGetDiskSpace(folder, nullptr, &free))
        limit = std::min(limit, uint64_t(free.GetValue()));
    return limit;
}

void CLibrarianCtrl::Zip2Files(const CLocalFileCollection& files)
{
    SetStatusLabel("Unzipping...");
    m_pendingFiles = files;
    // The last archive's files may still wait in the running download.
    if (m_tempFolder)
        m_earlierTempFolders.push_back(std::move(m_tempFolder));
    m_tempFolder = std::make_shared<FileSystem::CTempFolder>(FileSystem::CTempFolder::kLifeSpan_Object);
    // The handler is made on first use and kept. Binding inside this branch keeps a second archive
    // from connecting the progress handler twice.
    if (!m_unzip)
    {
        m_unzip = new Thread::CThreadHandler(1, *this);
        m_unzip->Bind(wxEVT_MENU, &CLibrarianCtrl::OnUnzipProgress, this, Thread::kEvtProgress);
    }
    auto* job = new CUnzipJob(files.Get(0)->GetFullPath(), m_tempFolder, UnzipByteLimit(m_tempFolder->GetDir()));
    // The list stays locked until OnUnzipped. That is why a failed start calls it directly: no
    // completion would come to unlock the pane.
    m_list->Enable(false);
    m_unzipping = true;
    if (m_unzip->Start(job) != 0)
        OnUnzipped(1);
}

// A nonzero answer from the progress object means the user wants to stop. It goes to the handler
// as a cancel, which the job asks about in its own OnProgress.
void CLibrarianCtrl::OnUnzipProgress(wxCommandEvent& event)
{
    if (!m_progress)
        return;
    ProtocolManager::IProgress::SProgress progress;
    progress.percent = event.GetInt();
    progress.command = ProtocolManager::IProgress::kFeatureCommand;
    if (m_progress->OnProgress(progress) != 0)
        m_unzip->Cancel();
}

void CLibrarianCtrl::Thread_OnCompleted(Thread::EResult result, Thread::CThreadBase&)
{
    OnUnzipped(result);
}

// Second half of Zip2Files, back with the pane. On success the archive in the collection is
// replaced by the files found in the temporary folder and its subfolders, marked as coming from a
// zip. Then the drop goes on as if they had been dropped themselves.
void CLibrarianCtrl::OnUnzipped(int result)
{
    m_unzipping = false;
    m_list->Enable(true);
    CLocalFileCollection files = m_pendingFiles;
    if (result != 0)
        SetStatusLabel("Unzip failed: Archive extraction error");
    else
    {
        SetStatusLabel(wxString());
        files.Clear();
        files.SetZip(true);
        files.AddFolder(FileSystem::CFolder(m_tempFolder->GetDir()), kSubFolderSearch_All);
    }
    OnFilesDropped_Road(m_pendingTarget, files);
}

// The common way for plain drops and unpacked archives: convert what the product cannot take as it
// is, remember the drop, offer transcoding, then download. Without a product the model is 0.
wxDragResult CLibrarianCtrl::OnFilesDropped_Road(const SFileSpec& spec, const CLocalFileCollection& files)
{
    IProgramConverter& converter = GetProgramConverter();
    const Product::CProductBase* product = Product::Get();
    const auto model = Pellix::EInstrumentId(product ? int32_t(product->GetCaps().id) : 0);
    CLocalFileCollection conversion, plain;
    for (auto it = files.Begin(); it != files.End(); ++it)
        (converter.ProgramRequiresConversion(model, Extension(*it).ToStdString()) ? conversion : plain).Add(*it);
    if (conversion.GetCnt() > 0)
    {
        const Product::SPartition* description = Description();
        const wxString entity = description ? description->GetEntityName() : m_config.entityName;
        // The converted files are added to plain, next to those that needed no conversion. Results
        // 0 and 1 carry on, and anything higher ends the drop.
        if (converter.ConvertFiles(entity, model, conversion, plain) > 1)
        {
            SetStatusLabel("Conversion cancelled.");
            return wxDragCancel;
        }
    }
    // Keeps the files and their target for RepairDropped, which later looks for them by name among
    // the files of the pane.
    CDroppedFilesStorage& dropped = CDroppedFilesStorage::S_Get();
    dropped.Set(plain, Feature::GetSoundLibraryQuery().ChooseTarget(SFileSpec()));
    // A converted bundle that does not keep its dependencies lets RepairDropped restore missing
    // files without asking first.
    for (auto it = conversion.Begin(); it != conversion.End(); ++it)
    {
        const std::string ext = Extension(*it).ToStdString();
        if (converter.IsBundleExtension(model, ext) && !converter.IsKeepDependencies(model, ext))
            dropped.RequestSilentRepair();
    }

    switch (m_transcode->OnFilesDropped(plain, ITranscodeStep::kModeAsk))
    {
    case ITranscodeStep::kDeclined: return wxDragCancel;
    // The download has to wait for the transcoded files. TranscodeHelper_OnDone continues from the
    // stored target and unlocks the list.
    case ITranscodeStep::kStarted:
        m_list->Enable(false);
        m_pendingTarget = spec;
        return wxDragCopy;
    case ITranscodeStep::kNothingToConvert:
    {
        const wxDragResult result = OnFilesDropped_SubstituteAndDownload(spec, plain);
        IDownloadLog& log = GetDownloadLog();
        if (log.AddBundleFilesToDownloadLog() == 0)
            log.AddDroppedFilesToDownloadLog(plain);
        return result;
    }
    default: TranscodeHelper_OnText(m_transcode->GetErrorText()); return wxDragError;
    }
}

wxDragResult CLibrarianCtrl::OnFilesDropped_SubstituteAndDownload(const SFileSpec& spec,
                                                                 const CLocalFileCollection& files)
{
    // 0 means the substitute was started, 1 that the user cancelled, and 2 that an ordinary
    // download should follow.
    switch (OnFilesDropped_Substitute_(spec, files))
    {
    case 0: return wxDragCopy;
    case 1: return wxDragNone;
    default:
        return DownloadAsyncEx_(OnFilesDropped_RefineDownloadLocation_(spec), files, ICommand::kReplaceAsk)
                   ? wxDragNone
                   : wxDragCopy;
    }
}

// Continues a drop whose transcoding was started in OnFilesDropped_Road. The list is unlocked
// before the result is looked at, so a failed conversion does not leave it disabled.
void CLibrarianCtrl::TranscodeHelper_OnDone(Util::ITranscodeHelper::EResult result, const CLocalFileCollection& files)
{
    m_list->Enable(true);
    if (result != 0)
    {
        SetStatusLabel("An error occured: File convert failed!");
        return;
    }
    if (OnFilesDropped_Substitute_(m_pendingTarget, files) < 2)
        return;
    DownloadAsyncEx_(OnFilesDropped_RefineDownloadLocation_(m_pendingTarget), files, ICommand::kReplaceAsk);
}

// Offers to replace the sound under the drop and relink what uses it. This needs a single file, an
// expanded pane with references, a definite place and a connection. Wherever the offer does not
// apply, 2 sends the file on to the ordinary download.
int CLibrarianCtrl::OnFilesDropped_Substitute_(const SFileSpec& spec, const CLocalFileCollection& files)
{
    if (!m_config.hasReferences || !m_expanded || spec.location == kNoLocation || files.GetCnt() != 1 ||
        !m_commandEx)
        return 2;
    // An empty place holds nothing to substitute.
    if (spec.bank < BankCount() && spec.location < m_info.m_props.m_banks[spec.bank].GetEntryCnt() &&
        !IsEntryInList(spec))
        return 2;
    const Product::SPartition* description = Description();
    const CLocalFilePtr dropped = files.Get(0);
    const FileStream::CMetaData* meta = dropped.Get()->GetMetaData();
    if (!description || !meta || description->GetFileTypeSupported(meta->GetFileType()) != 0)
        return 2;
    wxString existing = "(Unknown)";
    for (auto it = m_files.Begin(); it != m_files.End(); ++it)
        if (it->second->GetBank() == spec.bank && it->second->GetEntry() == spec.location)
        {
            existing = it->second->GetName();
            break;
        }
    // The choice is taken before the dialog opens, since a modal dialog keeps handling events and
    // the place may change while it is up.
    const wxString name = dropped->GetName();
    // The sound the user is asked about; the Substitute acts on it only while it holds the place.
    const Util::SChosenSound chosen = Util::ChooseSound(*m_commandEx, spec);
    SFileSpecList refs;
    if (Util::CDepWalker(*m_commandEx).GetReferences(spec, refs) != 0)
        return 2;
    const wxString& entity = description->GetEntityName();
    const wxString& plural = description->GetEntityName_Reference_Plural();
    const wxString message =
        refs.empty()
            ? "The " + entity + " \"" + existing + "\" is currently unused.\n\nDo you wish to replace this " + entity +
                  " with \"" + name + "\"?"
            : "The " + entity + " \"" + existing + "\" is used by " + wxString::Format("%zu", refs.size()) + " " +
                  plural + ".\n\nPress Substitute to replace it with \"" + name + "\", and relink the " + plural +
                  " to use the new " + entity + " instead.";
    CDlgMsg dialog(this, message, "Substitute", wxYES_NO | wxCANCEL | wxICON_QUESTION);
    dialog.SetButtonLabel(CDlgMsg::kButtonYes, "Substitute");
    dialog.SetButtonLabel(CDlgMsg::kButtonNo, "Just Download");
    switch (dialog.ShowModal())
    {
    case wxID_YES: ReplaceWithDroppedFile(chosen, dropped); return 0;
    case wxID_NO: return 2;
    default: return 1;
    }
}

void CLibrarianCtrl::ReplaceWithDroppedFile(const Util::SChosenSound& chosen, const CLocalFilePtr& file)
{
    Focus_SelectLocations({chosen.at});
    // ProcessEvent runs the handlers before it returns, so this event can live on the stack,
    // unlike the queued one in QueueDropEvent.
    CReplaceWithFileEvent replace(EVT_LIBRARIANCTRL_SELECTION_REPLACE_WITH_FILE, chosen, file->GetFullPath());
    replace.SetEventObject(this);
    GetEventHandler()->ProcessEvent(replace);
}

// A collapsed pane shows no rows, so the location is dropped and only the bank may remain. A pane
// on bank 2 alone keeps bank 2, unless its banks are dedicated; a pane showing all banks gives up
// the bank as well.
SFileSpec CLibrarianCtrl::OnFilesDropped_RefineDownloadLocation_(const SFileSpec& spec) const
{
    if (m_expanded)
        return spec;
    SFileSpec refined = spec;
    refined.location = kNoLocation;
    if (IsAllBanks() || spec.bank == kNoLocation || m_config.dedicatedBanks)
        refined.bank = kNoLocation;
    return refined;
}

// Looks up the dropped files in the pane, gathers their missing dependencies and has them
// restored. Returns false only if nothing is missing; a user who declines still gets true. Each
// way out resets the stored drop, so the same files are not asked about twice.
bool CLibrarianCtrl::RepairDropped()
{
    CDroppedFilesStorage& dropped = CDroppedFilesStorage::S_Get();
    const std::vector<wxString> names = getDroppedFileNames();
    std::set<SFileSpec> programs;
    // Being a set, it holds a sample missing from two programs once, so it is restored once.
    std::set<Util::SRepairFile> files;
    if (m_commandEx)
    {
        const Util::CDepWalker walker(*m_commandEx);
        for (auto it = m_files.Begin(); it != m_files.End(); ++it)
        {
            const Protocol::FileTransfer::CFile& file = *it->second;
            if (std::find(names.begin(), names.end(), file.GetName()) == names.end())
                continue;
            programs.insert(it->first);
            std::vector<SDepSpec> found, missing;
            // A file whose dependencies cannot be read adds nothing to restore, but stays among
            // the programs.
            if (walker.DoesDepsExist(file, found, missing) != 0)
                continue;
            for (const SDepSpec& dep : missing)
            {
                const CPartition* image = m_commandEx->GetPartitionConst(dep.partition);
                const wxString partitionName = image ? image->GetName() : wxString();
                Product::CProductBase* product = Product::Get();
                const Product::SPartition* description = product ? product->GetPartitionByName(partitionName) : nullptr;
                const Util::CDepSpec spec(*m_commandEx, dep, partitionName,
                                          description ? description->GetEntityName() : wxString());
                files.insert({spec.GetName(), spec.GetPartition()});
            }
        }
    }
    if (files.empty())
    {
        dropped.Reset();
        return false;
    }
    if (!dropped.GetSilentRepair())
    {
        wxMessageDialog ask(nullptr, "The dropped files have missing dependencies. Do you want to try to restore them?",
                            "Restore missing files", wxYES_NO | wxICON_QUESTION);
        if (ask.ShowModal() != wxID_YES)
        {
            dropped.Reset();
            return true;
        }
    }
    dropped.ClearSilentRepair();
    dropped.Reset();
    m_restore->RestoreFiles(files, programs, m_partition);
    return true;
}
}  // namespace Brusk::FileManager::View
