/*
 * Runs file operations on an instrument as a queue of steps, one request at a time. Queue_Start
 * merges steps into the queue, Queue_Process takes the next one and Dispatch turns it into a
 * request to the transfer client; the answer updates the cached partition image and calls
 * Queue_Process again. m_state names the answer being waited for, m_current the step it belongs
 * to. A failure or cancel ends in Queue_Cleanup, which drops the queue and builds a repair queue
 * that closes open frames and lists doubtful partitions again. Records of half-done replacements
 * outlive their steps, so that the clean-up or a disconnection can still act on them or tell the
 * user.
 */
#include "External/Brusk/FileManager/Engine/FileManager.h"

#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/FileManager/Engine/EngineDetail.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Queue/Progress.h"
#include "External/Brusk/FileManager/Queue/Queue.h"
#include "External/Brusk/FileManager/Util/NameUtil.h"
#include "External/Brusk/FileStream/TavloFileInput.h"
#include "External/Brusk/FileStream/TavloFileStream.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/Protocol/FileTransferClient/FileTransfer.h"
#include "instrument-protocol/Port/PortUSBBase.h"

#include <wx/filefn.h>

#include <algorithm>
#include <set>

namespace Brusk::FileManager
{
using namespace Queue;
using Protocol::FileTransfer::CFileTransfer;

using namespace EngineDetail;

// --- CCallbackHandler --------------------------------------------------------

void CCallbackHandler::NotifyState(EState state, wxString const& text)
{
    if (m_callback)
        m_callback->OnState(kAllPartitions, state, text);
}

void CCallbackHandler::NotifyState(unsigned partition, EState state, EState othersState, wxString const& text)
{
    if (m_callback)
        m_callback->OnState(partition, state, othersState, text);
}

void CCallbackHandler::NotifyStarted(unsigned partition, ECommand command, wxString const& text)
{
    if (m_callback)
        m_callback->OnCommandStarted(partition, command, text);
}

bool CCallbackHandler::NotifyProgress(unsigned partition, ECommand command, ICallback::SInfo const& info)
{
    // The return value is a request to cancel: Queue_Process reads true as the user's wish to
    // stop. With no callback registered the result is false, so the queue simply runs on.
    return m_callback && m_callback->OnCommandProgress(partition, command, info);
}

void CCallbackHandler::NotifyCompleted(unsigned partition, ECommand command, EResult result, wxString const& text,
                                       wxString const& detail)
{
    // Used for commands that concern no particular file: the spec is built from the partition
    // number alone.
    NotifyCompleted(partition, command, result, PartitionSpec(partition), text, detail);
}

void CCallbackHandler::NotifyCompleted(unsigned partition, ECommand command, EResult result, SFileSpec const& spec,
                                       wxString const& text, wxString const& detail)
{
    if (!m_callback)
        return;
    ICallback::SCmdInfo info;
    info.command = command;
    info.result = result;
    info.spec = spec;
    info.text = text;
    info.detail = detail;
    m_callback->OnCommandCompleted(info);
}

void CCallbackHandler::NotifyPartitionInfoCompleted(unsigned partition, EResult result,
                                                    Protocol::FileTransfer::CFilePtrList const& files,
                                                    Protocol::FileTransfer::CPartInfo const& info,
                                                    wxString const& text, bool ownChange)
{
    if (m_callback)
        m_callback->OnPartitionState(partition, result, info, files, text, ownChange);
}

void CCallbackHandler::NotifyFileState(unsigned partition, Protocol::FileTransfer::CFile const& file)
{
    if (m_callback)
        m_callback->OnFileState(partition, file);
}

ICommand::EResult CCallbackHandler::Register(CPartition& image, ICallback* callback)
{
    // One listener at a time. Registering the same callback again succeeds, but while one is held
    // any other value, null included, is refused, and the image is then left unmarked.
    if (m_callback && m_callback != callback)
        return ICommand::kResult_InputArgument;
    image.SetRegistered(true);
    m_callback = callback;
    return ICommand::kResult_Success;
}

// --- Construction and accessors ------------------------------------------------

CFileManager::CFileManager(Pellix::Port::CPortUSBBase* port, SConfig const& config, CFileCache* cache)
    : m_port(port),
      m_workingDir(wxGetCwd()),
      m_converter(&FileStream::IConvert::GetDefault()),
      m_detailedError(kNoErrorInfo),
      m_progress(std::make_unique<CProgress>()),
      m_useFileCache(config.useFileCacheOnUpload),
      m_cache(cache),
      m_config(config)
{
    // The images and the notifier must exist before the client, because the client is handed this
    // object and the handlers it calls use both.
    CreateImages();
    m_notifier = std::make_unique<CCallbackHandler>();
    m_client = std::make_unique<CFileTransfer>(port, this);
}

CFileManager::~CFileManager()
{
    // A copy still running ends on its own and calls nobody.
    if (m_cache)
        m_cache->DetachCopyListener(this);
    // The queue holds a plain pointer to m_progress, so the step and the queue have to go before
    // the progress counter does.
    m_abort = false;
    m_current.reset();
    m_queue.reset();
    m_client.reset();
    m_progress.reset();
    m_notifier.reset();
    DeleteImages();
}

void CFileManager::CreateImages()
{
    // The pointers in m_images are overwritten without a delete, so images that already exist must
    // go through DeleteImages first, as OnDeviceDisconnect does. Fresh images have no unread
    // places, hence the record of places already asked about starts empty too.
    m_unreadRelisted.clear();
    for (auto& image : m_images)
    {
        image = new CPartition();
        if (m_config.uniqueNames)
            image->EnableOrganizeUniqueNamesHack();
    }
}

void CFileManager::DeleteImages()
{
    // Snapshots are deleted along with the images because a disconnection can come while the queue
    // is locked. Both pointers are nulled: Snapshot takes a null entry to mean that no copy was
    // made yet.
    for (unsigned i = 0; i < kPartitionCnt; ++i)
    {
        delete m_images[i];
        m_images[i] = nullptr;
        delete m_snapshots[i];
        m_snapshots[i] = nullptr;
    }
}

bool CFileManager::IsConnected() const
{
    return m_state != kEngine_NotConnected;
}

bool CFileManager::Queue_IsDownloading() const
{
    return m_queue && m_queue->IsDownloading();
}

bool CFileManager::Queue_IsErrorCleanup() const
{
    return m_queue && m_queue->IsErrorCleanup();
}

CPartition* CFileManager::GetPartition(unsigned partition)
{
    // An index out of range gives null instead of reading past the array; callers rely on that and
    // test the result.
    return partition < kPartitionCnt ? m_images[partition] : nullptr;
}

CPartition const* CFileManager::GetPartitionConst(unsigned partition) const
{
    return partition < kPartitionCnt ? m_images[partition] : nullptr;
}

wxString CFileManager::GetPartitionName(unsigned partition) const
{
    CPartition const* image = GetPartitionConst(partition);
    return image ? image->GetName() : wxString();
}

void CFileManager::SetProtocolVersion(int version)
{
    m_client->SetProtocolVersion(version);
}

int CFileManager::GetProtocolVersion() const
{
    return int(m_client->GetVersion());
}

void CFileManager::SetDedicatedBanks(unsigned partition, bool dedicated)
{
    if (CPartition* image = GetPartition(partition))
        image->SetDedicatedBanks(dedicated);
}

bool CFileManager::HasDedicatedBanks(unsigned partition) const
{
    CPartition const* image = GetPartitionConst(partition);
    return image && image->HasDedicatedBanks();
}

void CFileManager::NotifyFileState(CFile const& file)
{
    if (file.GetSize() > 131072)
        m_notifier->NotifyFileState(file.GetPartition(), file);
}

CPartition* CFileManager::CurrentImage() const
{
    const unsigned partition = CurrentPartition();
    return partition < kPartitionCnt ? m_images[partition] : nullptr;
}

unsigned CFileManager::CurrentPartition() const
{
    // Tells the partition of the running step, or kNone when there is none. It stops being valid
    // as soon as m_current is reset, so handlers read it before they let the queue go on.
    return m_current ? m_current->GetLocation().partition : kNone;
}

// --- Queue start and run -----------------------------------------------------

void CFileManager::DropQueue()
{
    // Forgets the records of unfinished and unreplaced files together with the queue. Whoever
    // still needs one has to move it out or put it into words first, as Queue_Cleanup and
    // OnDeviceDisconnect do.
    m_abort = false;
    m_cancelPending = false;
    m_unreplaced.clear();
    m_unfinished.reset();
    m_leftover.reset();
    m_besideWritten.reset();
    m_besideLeft.reset();
    m_current.reset();
    m_queue.reset();
    m_uploadedPaths.clear();
}

void CFileManager::NewQueue()
{
    DropQueue();
    m_queue = std::make_unique<CQueue>(m_progress.get());
}

void CFileManager::Queue_Start(CQueue& steps, EQueueMode mode)
{
    // A new queue discards whatever was waiting and starts at once. In the other mode the steps
    // join those already waiting, or an empty queue made for them, and nothing is started here:
    // they are reached when Queue_Process next runs.
    if (mode == kQueueMode_New || !m_queue)
        NewQueue();
    // The flag is only ever switched on here: merging steps that download nothing into a
    // downloading queue leaves it set.
    if (steps.IsDownloading())
        m_queue->SetDownloading(true);
    MergeIntoFrames(steps, *m_queue);
    if (mode == kQueueMode_New)
        Queue_Process();
}

void CFileManager::Queue_Process()
{
    // Each call takes at most one step, and the completion of that step calls again. The order of
    // the checks matters: abort, lock, progress with its cancel, end of queue, next step.
    if (!m_queue)
        return;
    // A cancel or abort waits while the next step finishes the one that ran
    // before it: a file written beside the one it replaces takes its place.
    const bool finishing = IsFinishingNext();
    if (m_abort && !finishing)
    {
        // m_current has completed by now, so it is released before the clean-up. Otherwise
        // NotReplaced_Tell would look at it and name a file whose replacement was in fact written.
        m_abort = false;
        m_current.reset();
        Queue_Cleanup(true);
        return;
    }
    // Steps only collect while the queue is locked; Queue_UnLock calls this method again to run
    // them.
    if (m_locked)
        return;
    // A step that moved blocks reported while it ran; one that moved none
    // (a delete, a move) is shown done here. A queue weighed by blocks takes
    // a cancel from its transfers only: there the report just moves the bar.
    const bool byEntries = !m_progress->IsBlockBased();
    if (!m_queue->IsFirstEntry() && (byEntries || !m_current || !Queue::IsBlockEntry(m_current->GetType())))
    {
        ICallback::SInfo info;
        const unsigned partition = m_queue->GetLastEntryPartition();
        m_progress->Get(partition, info);
        // NotifyProgress stands first in the condition so that the bar moves even when its answer
        // is not used. A clean-up ignores a cancel here, because it has to reach the End steps
        // that close the open frames.
        if (m_notifier->NotifyProgress(partition, ICallback::kCommand_Queue, info) && byEntries &&
            !m_queue->IsErrorCleanup())
            m_cancelPending = true;
    }
    // When the next step still has to finish a replacement, the flag stays set and the cancel
    // takes effect in a later round.
    if (m_cancelPending && !finishing)
    {
        m_current.reset();
        HandleError(wxS("Cancelled"), wxS("Operation was cancelled by user"), true, true);
        return;
    }
    m_current.reset();
    if (m_queue->IsEmpty())
    {
        // These two read m_leftover and m_besideLeft, which DropQueue clears further down, so they
        // have to come before it.
        if (m_queue->IsErrorCleanup())
        {
            Unfinished_TellLeft();
            BesideLeft_TellLeft();
        }
        // The engine is idle before anyone is told, so a listener that reacts to the notification
        // finds a state in which a new request is accepted.
        m_state = kEngine_Idle;
        if (!m_queue->IsFirstEntry())
        {
            // The closing report is a fixed 100 percent, whatever the progress counter has
            // reached.
            ICallback::SInfo info;
            info.value = 100.0;
            info.percent = 100.0;
            m_notifier->NotifyProgress(m_queue->GetLastEntryPartition(), ICallback::kCommand_Queue, info);
        }
        DropQueue();
        // When a partition has to be listed again, Ready is held back: the listing is a queue of
        // its own, and its end comes through here again.
        if (Queue_RelistFailed())
            return;
        m_notifier->NotifyState(ICallback::kState_Ready, wxS("Ready"));
        return;
    }
    // Reported once per queue, before its first step is taken.
    if (m_queue->IsFirstEntry())
        m_notifier->NotifyState(m_queue->IsDownloading() ? ICallback::kState_BusyDownloading : ICallback::kState_Busy,
                                wxS("Busy"));
    m_current.reset(m_queue->Dequeue());
    if (m_current->GetType() > kType_Copy)
        return;
    // This call can run further rounds before it returns: a Begin inside an open frame is answered
    // on the spot, and its completion calls Queue_Process, which replaces m_current. A local file
    // error drops the queue as well. Hence only the returned text is used afterwards, never the
    // step.
    const wxString refusal = Dispatch(*m_current);
    // A refused request brings no answer, so the failure must be handled here or the queue would
    // wait for good.
    if (!refusal.empty())
        HandleError(refusal, refusal, true);
}

wxString CFileManager::Dispatch(CEntry& step)
{
    using FtResult = Protocol::FileTransfer::EResult;
    // The result is empty when the request was accepted or when its failure has already been
    // handled; any other text is a refusal that Queue_Process passes to HandleError. The partition
    // is copied out of the step because the step may be gone before some of the calls below
    // return.
    SFileSpec const& at = step.GetLocation();
    const unsigned partition = at.partition;
    auto refused = [](const char* name, FtResult result) {
        return wxString::Format(wxS("Unable to execute %s: %s"), name, CFileTransfer::GetFileTransferErrorString(result));
    };
    // Sets the state before the request goes out, so that an answer is recognised however early it
    // comes. After a refusal the state stays as it is until Queue_Cleanup settles it.
    auto ask = [&](uint32_t state, const char* name, auto&& request) -> wxString {
        m_state = state;
        const FtResult result = request();
        return result == Protocol::FileTransfer::eResultSuccess ? wxString() : refused(name, result);
    };
    const wxString notReady = ICommand::S_GetCommandErrorString(ICommand::kResult_NotReady);

    switch (step.GetType())
    {
    case kType_Begin:
        m_state = kEngine_QueuedBegin;
        return SendBeginAsync(partition) == kResult_Success ? wxString() : "Unable to execute Begin: " + notReady;
    case kType_End:
        m_state = kEngine_QueuedEnd;
        return SendEndAsync(partition) == kResult_Success ? wxString() : "Unable to execute End: " + notReady;
    case kType_PartState:
        // An image marked for a full listing turns the cheap state query into one with the files.
        // For example, a Format marks its image when it succeeds, and the PartState that follows
        // in the same frame then reads the whole file list.
        if (partition < kPartitionCnt && m_images[partition]->IsFullListingForced())
            return ask(kEngine_PartStateAndFileList, "PartStateAndFileList",
                       [&] { return m_client->GetPartitionStateAndFileListAsync(partition); });
        return ask(kEngine_PartState, "PartStateOnly", [&] { return m_client->GetPartitionStateOnlyAsync(partition); });
    case kType_PartStateAndFileList:
        return ask(kEngine_PartStateAndFileList, "PartStateAndFileList",
                   [&] { return m_client->GetPartitionStateAndFileListAsync(partition); });
    case kType_Download:
    {
        wxString detail;
        wxString text = DispatchDownload(static_cast<CDownload&>(step), detail);
        // A detail means the local file failed. The error is handled here because it carries two
        // texts, and the empty return keeps Queue_Process from handling it a second time.
        // HandleError has dropped the queue by then, so the step must not be touched any more.
        if (!detail.empty())
        {
            HandleError(text, detail, true);
            return wxString();
        }
        return text;
    }
    case kType_UploadTempFile:
    {
        wxString detail;
        wxString text = DispatchUploadTempFile(static_cast<CUploadTempFile&>(step), detail);
        // Same contract as for a download: the failure is dealt with here, and the empty return
        // says so.
        if (!detail.empty())
        {
            HandleError(text, detail, true);
            return wxString();
        }
        return text;
    }
    case kType_UploadStream:
    {
        auto& upload = static_cast<CUploadStream&>(step);
        return ask(kEngine_Upload, "Upload", [&] { return m_client->UploadAsync(at, upload.GetMeta(), upload.GetStream()); });
    }
    case kType_Delete:
    {
        // The replaced name is noted only when the client accepted the request; after a refusal
        // the old file is still in place and there is no loss to tell.
        wxString refusal = ask(kEngine_Delete, "Delete", [&] { return m_client->DeleteAsync(at); });
        // Once asked for, the file may be gone until the download that replaces it is written.
        if (auto const& name = static_cast<CDelete&>(step).GetReplacedName(); refusal.empty() && !name.empty())
            m_unreplaced.emplace_back(partition, name);
        return refusal;
    }
    case kType_Convert:
        return ask(kEngine_Convert, "Convert", [&] { return m_client->ConvertAsync(at); });
    case kType_Erase:
        return ask(kEngine_Erase, "Erase", [&] {
            return m_client->EraseBlocksAsync(partition, static_cast<CErase&>(step).GetBlockCnt());
        });
    case kType_Format:
        return ask(kEngine_Format, "Format", [&] { return m_client->FormatAsync(partition); });
    case kType_Swap:
        return ask(kEngine_Swap, "Swap",
                   [&] { return m_client->SwapAsync(at, static_cast<CSwap&>(step).GetLocation2()); });
    case kType_Move:
        return ask(kEngine_Move, "Move",
                   [&] { return m_client->MoveAsync(at, static_cast<CMove&>(step).GetLocation2()); });
    case kType_Rename:
        return ask(kEngine_Rename, "Rename",
                   [&] { return m_client->RenameAsync(at, static_cast<CRename&>(step).GetName()); });
    case kType_GetDependency:
        return ask(kEngine_GetDependency, "GetDependency", [&] { return m_client->GetDependencyAsync(at); });
    case kType_SetDependency:
        return ask(kEngine_SetDependency, "SetDependency",
                   [&] { return m_client->SetDependencyAsync(at, static_cast<CSetDependency&>(step).GetDeps()); });
    case kType_InvalidateEnable:
        return ask(kEngine_InvalidateEnable, "InvalidateEnable", [&] {
            return m_client->SendInvalidateEnableAsync(partition, static_cast<CInvalidateEnable&>(step).GetEnable());
        });
    case kType_SetFocus:
        return ask(kEngine_SetFocus, "SetFocus", [&] { return m_client->SetFocusAsync(at); });
    case kType_GetFocus:
        return ask(kEngine_GetFocus, "GetFocus", [&] { return m_client->GetFocusAsync(partition); });
    case kType_SetCategory:
        return ask(kEngine_SetCategory, "SetCategory",
                   [&] { return m_client->SetCategoryAsync(at, static_cast<CSetCategory&>(step).GetCategory()); });
    case kType_FileInfo:
        return ask(kEngine_FileInfo, "GetFileInfo", [&] { return m_client->GetFileInfoAsync(at); });
    case kType_Copy:
        return ask(kEngine_Copy, "Copy",
                   [&] { return m_client->CopyAsync(at, static_cast<CCopy&>(step).GetLocation2()); });
    default:
        return wxString();
    }
}

wxString CFileManager::DispatchDownload(CDownload& step, wxString& detail)
{
    // Three outcomes: an empty result when the client took the download, a text with a detail when
    // the local file could not be opened or verified, and a text alone when the client refused.
    m_state = kEngine_Download;
    CLocalFilePtr file = step.GetLocalFile();
    FileStream::EResult opened = FileStream::kResult_Error;
    FileStream::CTavloFileInputStreamBase* input = file->Open(&opened, FileStream::kVerify_Check);
    // A file that fails its check keeps a stream but no header: nothing of it may reach the instrument.
    if (!input || opened != FileStream::kResult_Success)
    {
        const wxString error = FileStream::GetErrorString(opened);
        detail = "Unable to open " + file->GetFullPath() + ": " + error;
        return "Download failed: Unable to open " + file->GetFullPath() + " (" + error + ")";
    }
    // A copy is changed, not the local file's own metadata, since the place and possibly the name
    // sent to the instrument differ from what the file says.
    CFile record(*file->GetMetaData());
    record.SetSpec(step.GetLocation());
    CPartition const* image = GetPartitionConst(step.GetLocation().partition);
    if (image && !image->IsNamesUnique())
        record.SetName(Util::FileNameRemoveUniqueness(record.GetName()));
    if (image && image->GetProps().IsStripIllegalChars())
        record.SetName(Util::FileNameStripIllegalCharacters(record.GetName()));
    const auto result = m_client->DownloadAsync(record, *input);
    if (result == Protocol::FileTransfer::eResultSuccess)
    {
        // Stands until the download is confirmed. It holds the name as sent, after the changes
        // above, because the clean-up compares it with the name the instrument lists; the path
        // lets the clean-up compare size and CRC with the local file.
        m_unfinished = SUnfinished{step.GetLocation(), record.GetName(), file->GetFullPath()};
        // From here the instrument may hold the new file beside the old one
        // until the delete that follows is confirmed.
        if (CEntry const* finishing = m_queue ? m_queue->Peek() : nullptr; step.IsWrittenBeside() && finishing &&
                                                                          finishing->GetType() == kType_Delete &&
                                                                          finishing->IsFinishing())
            m_besideWritten =
                SBeside{step.GetLocation().partition, step.GetReplacedName(), finishing->GetLocation(), file->GetFullPath()};
        return wxString();
    }
    return "Unable to execute Download: " + CFileTransfer::GetFileTransferErrorString(result);
}

wxString CFileManager::DispatchUploadTempFile(CUploadTempFile& step, wxString& detail)
{
    m_state = kEngine_Upload;
    // When CacheUpload takes the step over, no upload is asked of the instrument here.
    if (CacheUpload(step))
        return wxString();
    return UploadFromInstrument(step, detail);
}

wxString CFileManager::UploadFromInstrument(CUploadTempFile& step, wxString& detail)
{
    m_state = kEngine_Upload;
    // Neither the record nor the writer is deleted here: the step is given each one as soon as it
    // exists, before any early return, and the client then works on the same two objects. The step
    // therefore has to outlive the transfer.
    auto* record = new CFile();
    step.SetMeta(record);
    const wxString path = step.GetTempFile()->GetFullPath();
    auto* writer = new FileStream::RUZUFileOutputStream(path, *record, FileStream::RUZUFileOutputStream::kVersion_1);
    step.SetStream(writer);
    if (!writer->IsOk())
    {
        detail = "Unable to open file " + path + ": " + FileStream::GetErrorString(writer->GetResult());
        return "Upload failed: Unable to open file " + path;
    }
    const auto result = m_client->UploadAsync(step.GetLocation(), record, writer);
    if (result == Protocol::FileTransfer::eResultSuccess)
        return wxString();
    return "Unable to execute Upload: " + CFileTransfer::GetFileTransferErrorString(result);
}

// --- Begin and End -----------------------------------------------------------

ICommand::EResult CFileManager::SendBeginAsync(unsigned partition)
{
    // Accepts a call only from an idle engine or from the Begin step of the queue, for which
    // Dispatch sets kEngine_QueuedBegin just before. In any other state an answer may be
    // outstanding, and m_state can name only one.
    if (m_state != kEngine_Idle && m_state != kEngine_QueuedBegin)
        return kResult_NotReady;
    m_state = kEngine_Begin;
    CPartition* image = GetPartition(partition);
    // Frames nest by count, and only the outermost reaches the instrument. With the count at 0 a
    // Begin is sent and its answer makes it 1; a second Begin is answered here and makes it 2. The
    // first End then only brings it back to 1, and the next one, finding 1, is sent.
    if (image && image->GetBeginCnt() != 0)
    {
        OnBeginSent(Protocol::FileTransfer::eResultSuccess, partition, wxString());
        return kResult_Success;
    }
    const auto result = m_client->SendBeginAsync(partition);
    return result == Protocol::FileTransfer::eResultSuccess ? kResult_Success : kResult_NotReady;
}

ICommand::EResult CFileManager::SendEndAsync(unsigned partition)
{
    if (m_state != kEngine_Idle && m_state != kEngine_QueuedEnd)
        return kResult_NotReady;
    m_state = kEngine_End;
    CPartition* image = GetPartition(partition);
    // Only a count of exactly 1 sends the End. At 2 or more an outer frame is still open, and at 0
    // there is nothing to close; both are answered as a success on the spot.
    if (!image || image->GetBeginCnt() != 1)
    {
        OnEndSent(Protocol::FileTransfer::eResultSuccess, partition, wxString());
        return kResult_Success;
    }
    const auto result = m_client->SendEndAsync(partition);
    return result == Protocol::FileTransfer::eResultSuccess ? kResult_Success : kResult_NotReady;
}

void CFileManager::OnBeginSent(EFtResult result, unsigned partition, wxString const& text)
{
    // Ignores an answer nobody is waiting for. The answers given locally pass too, because
    // SendBeginAsync sets the state before it calls.
    if (!IsEngine(kEngine_Begin))
        return;
    CPartition* image = GetPartition(partition);
    if (result == Protocol::FileTransfer::eResultSuccess)
    {
        // Counted only after a success: a refused Begin leaves the frame closed, and Queue_Cleanup
        // then knows that it has to send a Begin of its own.
        if (image)
            image->SetBeginCnt(image->GetBeginCnt() + 1);
    }
    else
        m_state = kEngine_BeginEndRefused;
    HandleOnCompleted(result, ICallback::kCommand_Begin, text, kNoInfo);
}

void CFileManager::OnEndSent(EFtResult result, unsigned partition, wxString const& text)
{
    if (!IsEngine(kEngine_End))
        return;
    CPartition* image = GetPartition(partition);
    if (result == Protocol::FileTransfer::eResultSuccess)
    {
        // Keeps an End without a frame from taking the count below zero.
        if (image && image->GetBeginCnt() > 0)
            image->SetBeginCnt(image->GetBeginCnt() - 1);
    }
    else
    {
        m_state = kEngine_BeginEndRefused;
        // The client lets go of the partition even when the instrument refuses
        // the End, so the frame counts as closed here too.
        CloseUnansweredFrame(partition);
    }
    HandleOnCompleted(result, ICallback::kCommand_End, text, kNoInfo);
}

void CFileManager::CloseUnansweredFrame(unsigned partition)
{
    CPartition* image = GetPartition(partition);
    if (!image || image->GetBeginCnt() == 0)
        return;
    image->SetBeginCnt(image->GetBeginCnt() - 1);
    // With the count lowered, Queue_Cleanup no longer sees this partition as open. The out-of-sync
    // mark puts it on the repair list all the same, so that it is listed again. During a clean-up
    // only the count changes.
    if (!(m_queue && m_queue->IsErrorCleanup()))
        image->SetInSync(false);
}

// --- Completion --------------------------------------------------------------

ICallback::EResult CFileManager::TranslateResult(EFtResult result)
{
    // A missing file counts as success, so that a queue goes on when, say, the file to be deleted
    // is already gone.
    switch (result)
    {
    case Protocol::FileTransfer::eResultSuccess:
    case Protocol::FileTransfer::eResultNoSuchFile:
        return ICallback::kResult_Success;
    case Protocol::FileTransfer::eResultError:
        return ICallback::kResult_UnknownError;
    case Protocol::FileTransfer::eResultCancelled:
        return ICallback::kResult_Cancelled;
    default:
        return ICallback::EResult(4);
    }
}

wxString CFileManager::GetCommandCompletedString(ICallback::ECommand command, ICallback::EResult result,
                                                 wxString const& text)
{
    const wxString name = ICallback::S_GetCommandName(command);
    if (result == ICallback::kResult_Success)
        return name + " completed successfully.";
    if (result == ICallback::kResult_Cancelled)
        return name + " cancelled.";
    // The given text matters only for a failure. If it is empty a fixed reason takes its place, so
    // the sentence never ends after the colon.
    wxString reason = text;
    if (reason.empty())
        reason = result == ICallback::kResult_UnknownError ? wxS("Unknown error")
                 : result == ICallback::kResult_LocalFile  ? wxS("Local file error")
                                                           : wxS("Unknown result");
    return name + " failed: " + reason;
}

void CFileManager::HandleOnCompleted(EFtResult result, ICallback::ECommand command, wxString const& text,
                                     wxString const& detail)
{
    const ICallback::EResult translated = TranslateResult(result);
    // The partition is read and the completion told before Queue_HandleResult runs, since that
    // call releases m_current and may already start the next step.
    const unsigned partition = CurrentPartition();
    m_notifier->NotifyCompleted(partition, command, translated, GetCommandCompletedString(command, translated, text),
                                detail);
    Queue_HandleResult(translated, text);
}

void CFileManager::HandleOnCompleted(EFtResult result, ICallback::ECommand command, SFileSpec const& spec,
                                     wxString const& text, wxString const& detail)
{
    const ICallback::EResult translated = TranslateResult(result);
    const wxString completed = GetCommandCompletedString(command, translated, text);
    m_notifier->NotifyCompleted(CurrentPartition(), command, translated, spec, completed, detail);
    // Passes on the whole sentence, where the other overload passes the bare text: an error
    // reported from here therefore names the command that failed.
    Queue_HandleResult(translated, completed);
}

void CFileManager::Queue_HandleResult(ICallback::EResult result, wxString const& text)
{
    if (result == ICallback::kResult_Success)
    {
        // Must precede Queue_Process, which releases the step. The update may also put a read-back
        // at the front of the queue, and that has to be there before the next step is taken.
        if (m_current)
            PartitionCache_Update_PostExec(*m_current);
        Queue_Process();
        return;
    }
    // A cancel is no error to report, and a failure inside a clean-up is judged by Queue_Cleanup,
    // which counts the attempts.
    if (result != ICallback::kResult_Cancelled && !(m_queue && m_queue->IsErrorCleanup()))
    {
        // Unreplaced_Tell empties its list, so Queue_Cleanup, which looks at the same list, does
        // not repeat the loss.
        m_detailedError = Unreplaced_Tell(text);
        m_notifier->NotifyState(ICallback::kState_Error, m_detailedError);
    }
    Queue_Cleanup(result == ICallback::kResult_Cancelled);
}

void CFileManager::OnError(wxString const& text, wxString const& detail)
{
    if (IsEngine(kEngine_PartitionList))
        return OnPartitionList(Protocol::FileTransfer::eResultError, nullptr, 0, text);  // the list never came
    // The version never came: the step ends with the failure, and a reply after it is unexpected.
    if (IsEngine(kEngine_ContentVersion))
        m_state = kEngine_Idle;
    // The frame and the listing are settled before HandleError, which drops the queue and the
    // current step: after it CurrentPartition and CurrentImage would find nothing.
    if (IsEngine(kEngine_End))
        CloseUnansweredFrame(CurrentPartition());
    if (IsEngine(kEngine_PartStateAndFileList))
        if (CPartition* image = CurrentImage())
            Listing_Failed(*image);
    HandleError(text, detail, true);
}

void CFileManager::HandleError(wxString const& text, wxString const& detail, bool report, bool cancel)
{
    if (report && !(m_queue && m_queue->IsErrorCleanup()))
    {
        // NotReplaced_Tell has to come first. It skips files listed in m_unreplaced as already
        // deleted, and Unreplaced_Tell clears that list; the other way round such a file would be
        // told twice, as deleted and as not replaced.
        const wxString notReplaced = cancel ? NotReplaced_Tell() : wxString();
        wxString unreplaced = Unreplaced_Tell(wxString());
        if (!notReplaced.empty())
            unreplaced = unreplaced.empty() ? notReplaced : unreplaced + " " + notReplaced;
        m_detailedError = unreplaced.empty() ? detail : detail + " " + unreplaced;
        m_notifier->NotifyState(ICallback::kState_Error, unreplaced.empty() ? text : text + " " + unreplaced);
    }
    Queue_Cleanup();
}

void CFileManager::Unreplaced_Forget(unsigned partition, wxString const& name)
{
    if (name.empty())
        return;
    // Takes out one entry per call: a name noted twice for the same partition needs two calls.
    auto const found = std::find(m_unreplaced.begin(), m_unreplaced.end(), std::make_pair(partition, name));
    if (found != m_unreplaced.end())
        m_unreplaced.erase(found);
}

wxString CFileManager::Unreplaced_Tell(wxString const& text)
{
    // Telling also forgets: the list is cleared, so a loss is reported once. Without a loss the
    // text comes back unchanged; with one the sentence is appended, for instance "A", "B" were
    // deleted, and so on.
    if (m_unreplaced.empty())
        return text;
    wxString names;
    for (auto const& [partition, name] : m_unreplaced)
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
    const bool one = m_unreplaced.size() == 1;
    m_unreplaced.clear();
    const wxString told = names + (one ? " was deleted, but the file that replaces it was not written: please "
                                         "download it again."
                                       : " were deleted, but the files that replace them were not written: please "
                                         "download them again.");
    return text.empty() ? told : text + " " + told;
}

wxString CFileManager::NotReplaced_Tell() const
{
    // Collects the old files that stay because their downloads will not run, from the running step
    // and the waiting ones. It must be called while both still exist, so before DropQueue.
    std::vector<wxString> names;
    auto add = [&](CEntry const* step) {
        if (!step || step->GetType() != kType_Download)
            return;
        auto const& download = static_cast<CDownload const&>(*step);
        wxString const& name = download.GetReplacedName();
        if (name.empty())
            return;
        // An old file already deleted is told as deleted.
        if (!download.IsWrittenBeside() &&
            std::find(m_unreplaced.begin(), m_unreplaced.end(),
                      std::make_pair(download.GetLocation().partition, name)) != m_unreplaced.end())
            return;
        // A name is listed once, even if several downloads were to replace files of that name.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    add(m_current.get());
    // PeekAt gives null past the last step, which ends the loop.
    for (unsigned i = 0; CEntry const* step = m_queue ? m_queue->PeekAt(i) : nullptr; ++i)
        add(step);
    if (names.empty())
        return wxString();
    wxString list;
    for (auto const& name : names)
        list += (list.empty() ? "\"" : ", \"") + name + "\"";
    return list + (names.size() == 1 ? " was not replaced: its new file was not written." :
                                       " were not replaced: their new files were not written.");
}

wxString CFileManager::Unfinished_Tell(wxString const& text) const
{
    // While a download is unconfirmed its record is in m_unfinished; during the clean-up after it,
    // in m_leftover. Nothing is cleared here, so the caller has to drop the record once it is
    // told.
    std::optional<SUnfinished> const& unfinished = m_unfinished ? m_unfinished : m_leftover;
    if (!unfinished)
        return text;
    const wxString told = "The instrument may keep an incomplete \"" + unfinished->name +
                          "\": please delete it and download it again.";
    return text.empty() ? told : text + " " + told;
}

void CFileManager::Unfinished_TellLeft()
{
    // Unfinished_Remove resets the record as soon as the place proves settled. One that is still
    // set here belongs to a file the clean-up could not remove or never got to look at.
    if (!m_leftover)
        return;
    const wxString told = Unfinished_Tell(wxString());
    m_leftover.reset();
    Cleanup_Tell(told);
}

wxString CFileManager::BesideLeft_Tell(wxString const& text) const
{
    // Works like Unfinished_Tell: the record of the running queue goes before the one kept for the
    // clean-up, and neither is cleared.
    std::optional<SBeside> const& beside = m_besideWritten ? m_besideWritten : m_besideLeft;
    if (!beside)
        return text;
    // Without an image the sentence still reads well: "The instrument's partition may hold two
    // files ...".
    CPartition const* image = GetPartitionConst(beside->partition);
    const wxString told = "The " + (image ? image->GetName() : wxString("instrument's")) +
                          " partition may hold two files named \"" + beside->name +
                          "\": the old one, which was still to be deleted, and the new one written beside it. "
                          "Please check it and delete the one you do not want.";
    return text.empty() ? told : text + " " + told;
}

namespace
{
// The places of the partition's files of the name.
std::vector<SFileSpec> PlacesNamed(CPartition const& image, wxString const& name)
{
    std::vector<SFileSpec> places;
    for (auto it = image.Begin(); it != image.End(); ++it)
        if (it->second->GetName() == name)
            places.push_back(it->first);
    return places;
}
}  // namespace

void CFileManager::BesideLeft_Remove(CPartition const& image)
{
    // Decides from the partition's listing whether a new file written beside the old one is to be
    // deleted again. It asks for that delete once at most, and only if the old file is still
    // there, so that one of the two always remains.
    if (!m_besideLeft || !m_queue || m_besideLeft->partition != CurrentPartition() || m_besideLeft->deleteAsked ||
        m_besideLeft->confirmed)
        return;
    // A new file not confirmed written is looked at as unfinished first.
    if (m_leftover && m_leftover->at.partition == m_besideLeft->partition)
        return;
    SBeside& beside = *m_besideLeft;
    CFile* old = nullptr;
    // The old file's delete was carried out, its answer lost: the replacement is whole.
    if (image.GetFile(beside.old, &old) != 0 || !old || old->GetName() != beside.name)
    {
        m_besideLeft.reset();
        return;
    }
    // The new file has to be recognised by content, since both bear the same name: its size and
    // CRC must equal those of the local file, and its place must not be the old one. With the old
    // file at 0:3 and a match at 0:7, 0:7 is chosen. If the local metadata cannot be had, nothing
    // matches and nothing is deleted.
    CLocalFilePtr local = CLocalFile::S_GetPtr(beside.path);
    FileStream::CMetaData const* meta = local->GetMetaData();
    std::optional<SFileSpec> written;
    for (SFileSpec const& at : PlacesNamed(image, beside.name))
    {
        CFile* file = nullptr;
        if (!(at == beside.old) && meta && image.GetFile(at, &file) == 0 && file &&
            file->GetSize() == meta->GetSize() && file->GetCRC() == meta->GetCRC())
            written = at;
    }
    if (!written)
    {
        // No whole copy of the new file stands beside the old one, so there is nothing to take
        // back.
        m_besideLeft.reset();
        return;
    }
    // Set before the delete is queued. It stops a second attempt when the partition has been
    // listed again, and it tells BesideLeft_TellLeft that the new file was removed on purpose.
    beside.deleteAsked = true;
    Cleanup_DeleteAndRelist(*written);
}

void CFileManager::BesideLeft_TellLeft()
{
    if (!m_besideLeft)
        return;
    // Taken out of the member at once, so that it is told no more than once.
    const SBeside beside = *std::exchange(m_besideLeft, std::nullopt);
    CPartition const* image = GetPartitionConst(beside.partition);
    CFile* old = nullptr;
    // If the old file is gone or its place holds another name, the replacement went through and
    // there is nothing to report.
    if (!image || image->GetFile(beside.old, &old) != 0 || !old || old->GetName() != beside.name)
        return;
    // The count of files with the name picks the sentence. Two or more means both versions stand:
    // 2 is written as "two", 3 as "3". One, after a delete was asked for, means the old file
    // stayed and the new one was removed.
    const size_t named = PlacesNamed(*image, beside.name).size();
    wxString told;
    if (named >= 2)
        told = "The " + image->GetName() + " partition now holds " +
               (named == 2 ? wxString("two") : wxString::Format("%zu", named)) + " files named \"" + beside.name +
               "\": the new one was written beside the old one, which could not be deleted. "
               "Please delete the one you do not want.";
    else if (beside.deleteAsked)
        told = "\"" + beside.name + "\" was not replaced: its new file, written beside it, was deleted again.";
    else
        return;
    Cleanup_Tell(told);
}

void CFileManager::Unfinished_Remove(CPartition const& image)
{
    if (!m_leftover || !m_queue || m_leftover->at.partition != CurrentPartition())
        return;
    SUnfinished& leftover = *m_leftover;
    // Whether the place holds nothing of the download, or holds its file whole.
    auto settled = [&] {
        CFile* file = nullptr;
        if (image.GetFile(leftover.at, &file) != 0 || !file)
            return true;
        // The instrument may have shortened the name it was sent.
        const wxString listed = file->GetName();
        // A listed name that is not a beginning of the sent one belongs to another file, which is
        // left alone. If "Grand Piano" was sent, "Grand Pi" is taken for the download and examined
        // further, while "Organ" settles the matter; so does an empty name, which would otherwise
        // match everything.
        if (listed.empty() || !leftover.name.StartsWith(listed))
            return true;
        CLocalFilePtr local = CLocalFile::S_GetPtr(leftover.path);
        // Equal size and CRC show that the download arrived whole although its confirmation was
        // lost. If the local metadata cannot be had, the file counts as incomplete and is removed.
        FileStream::CMetaData const* meta = local->GetMetaData();
        return meta && file->GetSize() == meta->GetSize() && file->GetCRC() == meta->GetCRC();
    };
    if (settled())
    {
        m_leftover.reset();
        return;
    }
    // Still there after its delete: the clean-up names it when it ends.
    if (leftover.deleteAsked)
        return;
    // Allows one attempt only: if the file is still there when the partition has been listed
    // again, it is left for Unfinished_TellLeft to name.
    leftover.deleteAsked = true;
    Cleanup_DeleteAndRelist(leftover.at);
}

void CFileManager::Cleanup_DeleteAndRelist(SFileSpec const& at)
{
    // The image shows the removal ahead, as for every delete: a clean-up
    // cut short before its listing leaves it right all the same.
    const unsigned blocks = GetFileBlockCnt(at);
    if (CPartition* target = GetPartition(at.partition))
        target->PreExec_Delete(at, blocks);
    // Both go to the front, so they are queued in reverse: the delete runs first, then the
    // listing. Both come before the End that still waits in the clean-up queue and so run inside
    // the open frame.
    m_queue->EnqueueFirst(new CPartStateAndFileList(PartitionSpec(at.partition)));
    m_queue->EnqueueFirst(new CDelete(at, blocks));
}

void CFileManager::Cleanup_Tell(wxString const& told)
{
    // Added to the stored error, so the failure that began the clean-up is not lost. The listener
    // gets only the new sentence, having heard the earlier one already.
    m_detailedError = m_detailedError.empty() || m_detailedError == kNoErrorInfo ? told : m_detailedError + " " + told;
    m_notifier->NotifyState(ICallback::kState_Error, told);
}

void CFileManager::PartitionCache_Update_PostExec(CEntry& step)
{
    // Runs after a step succeeded and while its queue still exists. Steps such as Delete or Rename
    // changed the image when they were planned and need nothing here; the cases below bring in
    // what only the instrument's answer or a new read can tell.
    CPartition* image = GetPartition(step.GetLocation().partition);
    if (!image)
        return;
    SFileSpec const& at = step.GetLocation();
    switch (step.GetType())
    {
    case kType_Download:
    {
        // If the instrument wrote the file at another place than planned, the image is wrong in
        // more than one entry, so a full listing is asked for instead of reading back one place.
        auto& download = static_cast<CDownload&>(step);
        // A file that still moves to the place of the one it replaces is read
        // back there.
        if (!(download.GetActualLocation() == at))
            image->ForceFullListing();
        else if (!FinishingMove(at))
            ReadBackAtFrameEnd(at);
        if (CFile* file = WrittenFile(at))
        {
            file->SetFlag(Protocol::FileTransfer::eFlagCompleted);
            NotifyFileState(*file);
        }
        break;
    }
    case kType_Move:
        // Only a move that ends a replacement is read back, and at its target, where the new file
        // now stands. Other moves rely on the change already made to the image.
        if (step.IsFinishing())
            ReadBackAtFrameEnd(static_cast<CMove&>(step).GetLocation2());
        break;
    case kType_Convert:
        // Goes to the front so that the converted file's details are read before a later step
        // depends on them.
        m_queue->EnqueueFirst(new CFileInfo(at));
        break;
    case kType_Format:
    case kType_GetFocus:
        image->ForceFullListing();
        break;
    case kType_GetDependency:
    {
        auto& get = static_cast<CGetDependency&>(step);
        image->PostExec_SetDeps(at, get.GetState(), get.GetDeps());
        break;
    }
    case kType_SetDependency:
        // The instrument accepted exactly these dependencies, so they are entered as valid without
        // asking for them. The file's details are then read again.
        image->PostExec_SetDeps(at, Protocol::FileTransfer::eDepStateValid, static_cast<CSetDependency&>(step).GetDeps());
        m_queue->EnqueueFirst(new CFileInfo(at));
        break;
    case kType_FileInfo:
    {
        auto& info = static_cast<CFileInfo&>(step);
        image->PostExec_SetFileInfo(info.GetResult(), info.DoesExist());
        if (info.GetResult().GetSize() > 131072)
            m_notifier->NotifyPartitionInfoCompleted(at.partition, ICallback::kResult_Success,
                                                     image->GetFileListConst(), image->GetInfo(),
                                                     wxS("Partition cache update: Download"), true);
        break;
    }
    case kType_Copy:
        // The false means that the copy is read back only if its frame still has a PartState step
        // to go before; otherwise the read is dropped, not run at once.
        ReadBackAtFrameEnd(static_cast<CCopy&>(step).GetLocation2(), false);
        break;
    default:
        if (step.GetType() > kType_Copy)
            image->ForceFullListing();
        break;
    }
}

// A place is read back once the steps of its frame that joined after the
// current one have run: they changed the image ahead of execution, and what
// the place holds at the frame's end is what the image must show.
void CFileManager::ReadBackAtFrameEnd(SFileSpec const& at, bool orNow)
{
    // The queue takes the new step over if EnqueueBeforePartState succeeds. Otherwise it still
    // belongs to this method, which queues it first or deletes it.
    auto* info = new CFileInfo(at);
    if (m_queue->EnqueueBeforePartState(info))
        return;
    if (orNow)
        m_queue->EnqueueFirst(info);
    else
        delete info;
}

// --- Clean-up ------------------------------------------------------------------

// After a failure, cancel or abort; a queue that ran empty is only dropped.
void CFileManager::Queue_Cleanup(bool cancel)
{
    // A client that failed refuses every later request until it is reset.
    m_client->Reset();
    if (!m_queue)
        return;
    // What the failed queue knew is read out in this part, since DropQueue below erases it: the
    // clean-up count, the records of half-written files and the steps still waiting.
    const bool wasCleanup = m_queue->IsErrorCleanup();
    const unsigned count = m_queue->GetErrorCleanupCnt();
    // A download asked for and never confirmed may have left its file
    // half-written on the instrument: the clean-up removes it.
    const auto unfinished = std::exchange(m_unfinished, std::nullopt);
    // A file written beside the one it replaces whose old file's delete
    // did not run, or failed, is looked for once the clean-up has read its
    // partition.
    const auto beside = std::exchange(m_besideWritten, std::nullopt);
    // A clean-up that fails before the file is gone leaves it there; one
    // that fails before its listing cannot tell whether two files of one
    // name stand.
    if (wasCleanup)
    {
        Unfinished_TellLeft();
        if (m_besideLeft)
        {
            const wxString told = BesideLeft_Tell(wxString());
            m_besideLeft.reset();
            Cleanup_Tell(told);
        }
    }
    // A cancel or abort tells no failure of its own, but a file it left
    // without its replacement, and a replacement it did not write, is told.
    const wxString notReplaced = !wasCleanup && cancel ? NotReplaced_Tell() : wxString();
    // If the failure came through HandleError or Queue_HandleResult, the losses were told there
    // and m_unreplaced is empty, so nothing is said twice. A repeated clean-up stays silent here.
    if (!wasCleanup && (!m_unreplaced.empty() || !notReplaced.empty()))
    {
        m_detailedError = Unreplaced_Tell(wxString());
        if (!notReplaced.empty())
            m_detailedError = m_detailedError.empty() ? notReplaced : m_detailedError + " " + notReplaced;
        m_notifier->NotifyState(ICallback::kState_Error, m_detailedError);
    }
    // The partitions of the steps that will not run although their images
    // already show what those steps were to do.
    std::set<unsigned> dropped;
    // The partitions a failed clean-up was still to read: their images show
    // what the dropped steps were to do, so they count as unread.
    std::set<unsigned> unread;
    // Only steps whose effect is in the image ahead of time matter here. A Convert, for instance,
    // touches its image after it succeeds, so dropping one leaves the image true.
    for (unsigned i = 0; CEntry const* step = m_queue->PeekAt(i); ++i)
        switch (step->GetType())
        {
        case kType_PartStateAndFileList:
            if (wasCleanup)
                unread.insert(step->GetLocation().partition);
            break;
        case kType_Download:
        case kType_Delete:
        case kType_Erase:
        case kType_Swap:
        case kType_Move:
        case kType_Rename:
        case kType_SetCategory: dropped.insert(step->GetLocation().partition); break;
        default: break;
        }
    DropQueue();
    // Set after DropQueue, which clears both members. Only the first clean-up receives the
    // records; a failed one has already told its own above and must not pursue them again.
    if (!wasCleanup)
    {
        m_leftover = unfinished;
        m_besideLeft = beside;
    }
    for (unsigned partition : unread)
        if (CPartition* image = GetPartition(partition))
            Listing_Failed(*image);

    // Limits the attempts. With an ordinary queue counted as 0, its failure starts clean-up 1; if
    // that fails, clean-up 2 sends only what closes the open frames; if that fails too, the engine
    // gives up and asks for the cable to be plugged in again.
    if (wasCleanup && count >= 2)
    {
        const wxString detail = m_detailedError == kNoErrorInfo ? wxString() : " (" + m_detailedError + ")";
        m_notifier->NotifyState(ICallback::kState_Unrecoverable,
                                "Unable to handle error" + detail + ".\n\nPlease re-connect the USB-cable and try again.");
        // The report's dialog runs a loop of its own, in which the instrument may have gone.
        if (!IsConnected())
            return;
        // The engine stays unusable until the instrument is plugged in again,
        // but the request that is waiting for it must still come to an end.
        m_notifier->NotifyState(ICallback::kState_Ready, wxS("Ready"));
        return;
    }
    if (!m_client->IsConnected())
        return;

    std::vector<unsigned> repair;
    for (unsigned i = 0; i < m_partitionCnt && i < kPartitionCnt; ++i)
    {
        // Open frames go to the front so that they are closed before a Begin is sent for another
        // partition. With 0 and 2 open and 1 out of sync, the order becomes 2, 0, 1.
        if (m_images[i]->GetBeginCnt() > 0)
            repair.insert(repair.begin(), i);
        else if (!m_images[i]->IsInSync() || (!wasCleanup && dropped.count(i)) ||
                 (m_leftover && m_leftover->at.partition == i))
            repair.push_back(i);
    }

    std::unique_ptr<CQueue> cleanup;
    // The queue is made on first use, so a null pointer afterwards means that there was nothing to
    // repair.
    auto queue = [&]() -> CQueue& {
        if (!cleanup)
            cleanup = std::make_unique<CQueue>(m_progress.get());
        return *cleanup;
    };
    for (unsigned partition : repair)
    {
        CPartition& image = *m_images[partition];
        const bool open = image.GetBeginCnt() > 0;
        const SFileSpec at = PartitionSpec(partition);
        // The first clean-up reads each partition again within a frame, using the open one if
        // there is one. A repeated clean-up only sends the missing End steps; the listings that
        // were dropped are left to Queue_RelistFailed once the engine is idle.
        if (!wasCleanup)
        {
            // A partition whose listing failed is listed again like any other.
            if (image.IsValid() || image.IsListingFailed())
            {
                if (!open)
                    queue().Enqueue(new CBegin(at));
                queue().Enqueue(new CPartStateAndFileList(at));
                queue().Enqueue(new CEnd(at));
            }
            else if (open)
            {
                // An image that was never read and has no failed listing cannot be brought in sync
                // by listing it here, so the user is told, and just its frame is closed.
                m_detailedError = wxString::Format(
                    wxS("Unable to synchronize %s partition. Please re-connect USB cable."), image.GetName());
                m_notifier->NotifyState(ICallback::kState_Unrecoverable, m_detailedError);
                // The listener may have let a disconnection through while it showed the message.
                // That deletes the images, and the reference held in this loop would then point at
                // freed memory.
                if (!IsConnected())
                    return;
                queue().Enqueue(new CEnd(at));
            }
        }
        else if (open)
            queue().Enqueue(new CEnd(at));
    }

    if (!cleanup)
    {
        // Nothing is open and every image is in sync: the engine is usable again.
        BesideLeft_TellLeft();
        m_state = kEngine_Idle;
        if (Queue_RelistFailed())
            return;
        m_notifier->NotifyState(ICallback::kState_Ready, wxS("Ready"));
        return;
    }
    // The flag changes how the queue is treated: failures in it are not reported as new errors, a
    // cancel is ignored, and its end tells what could not be put right.
    cleanup->SetErrorCleanup(true);
    cleanup->SetErrorCleanupCnt(count + 1);
    m_queue = std::move(cleanup);
    Queue_Process();
}

namespace
{
// The places of the image's files whose details the instrument refused when
// they were listed: they keep the unread name, and their size is unknown.
std::set<std::pair<unsigned, unsigned>> UnreadPlaces(CPartition const& image)
{
    // Walked at the end of every command: the size, a number, rules out
    // almost every file before the name is compared.
    static const wxString unreadName(Protocol::FileTransfer::kUnreadFileName);
    std::set<std::pair<unsigned, unsigned>> places;
    for (auto it = image.Begin(); it != image.End(); ++it)
        if (it->second->GetSize() == FileStream::CMetaData::s_kNone && it->second->GetName() == unreadName)
            places.insert({it->first.bank, it->first.location});
    return places;
}
}  // namespace

bool CFileManager::Queue_RelistFailed()
{
    // Returns true when a new listing was started; the caller must then not report Ready, as the
    // engine is busy again.
    if (!m_client->IsConnected())
        return false;
    std::vector<unsigned> failed;
    for (unsigned i = 0; i < m_partitionCnt && i < kPartitionCnt; ++i)
    {
        if (m_images[i]->IsListingFailed())
        {
            // A failed listing is tried again once. If that attempt fails too, the mark is still
            // there and the partition is passed over, which keeps the end of one queue from
            // starting the next without end.
            if (!m_images[i]->IsRelistAsked())
                failed.push_back(i);
            continue;
        }
        // A file whose details were refused is read again once, with its
        // partition, before the engine takes a command that may plan on it;
        // a place still unread after that is not asked about again.
        std::set<std::pair<unsigned, unsigned>> unread = UnreadPlaces(*m_images[i]);
        if (unread.empty())
        {
            // With nothing unread the memory is cleared, so a place that becomes unread later is
            // asked about again.
            m_unreadRelisted.erase(i);
            continue;
        }
        std::set<std::pair<unsigned, unsigned>>& asked = m_unreadRelisted[i];
        // The partition is listed again only if a place is unread that was not asked about before.
        // With 0:3 and 0:5 asked, 0:5 alone is passed over, while 0:5 and 1:2 start a listing and
        // become the new record. std::includes needs sorted ranges, which the sets provide.
        if (std::includes(asked.begin(), asked.end(), unread.begin(), unread.end()))
            continue;
        asked = std::move(unread);
        failed.push_back(i);
    }
    if (failed.empty())
        return false;
    // The marks are set before the listing starts, because its end leads back to this method and
    // has to find them.
    for (unsigned partition : failed)
        m_images[partition]->SetRelistAsked();
    Queue_List(failed);
    return true;
}

bool CFileManager::RefuseUnlisted(unsigned partition)
{
    CPartition const* image = GetPartitionConst(partition);
    // True means that the request must be refused, with the reason left in m_detailedError for the
    // caller. A partition number out of range is not refused here.
    if (!image || !image->IsListingFailed())
        return false;
    m_detailedError = wxString::Format(wxS("The files of the %s partition could not be read from the instrument, so "
                                           "nothing can be planned on them yet.\n\nPlease try again once the "
                                           "partition has been read; if it cannot be read, re-connect the USB "
                                           "cable."),
                                       image->GetName());
    return true;
}

bool CFileManager::RefuseUnreadName(unsigned partition)
{
    CPartition const* image = GetPartitionConst(partition);
    if (!image)
        return false;
    const std::set<std::pair<unsigned, unsigned>> unread = UnreadPlaces(*image);
    if (unread.empty())
        return false;
    // The set is ordered by bank and then by location, so the message names the first unread
    // place. Places count from 0 inside and from 1 for the user: bank 0, location 4 is shown as
    // 1:5.
    const auto [bank, location] = *unread.begin();
    m_detailedError = wxString::Format(wxS("The instrument did not give the details of the file at %u:%u of the %s "
                                           "partition, so its name is not known, and a file of the same name could "
                                           "be written beside it.\n\nPlease try again once the partition has been "
                                           "read; if the file cannot be read, delete it or re-connect the USB "
                                           "cable."),
                                       bank + 1, location + 1, image->GetName());
    return true;
}

// --- Queue lock ------------------------------------------------------------------

bool CFileManager::Queue_Lock()
{
    // Needs a ready engine, so no step is in flight while the images are changed ahead. Until the
    // unlock Queue_Process takes no step, and Queue_Abort can still undo the lot.
    if (m_locked || !IsReady())
        return false;
    // Images are copied only when an update under the lock first touches
    // them: a lock usually changes one partition of many large ones.
    m_locked = true;
    return true;
}

void CFileManager::Snapshot(unsigned partition)
{
    // Has to be called before the first change to an image under the lock, as it keeps the state
    // to return to. Later calls for the same partition do nothing, so the earliest state is the
    // one kept.
    if (m_locked && partition < kPartitionCnt && !m_snapshots[partition])
        m_snapshots[partition] = new CPartition(*m_images[partition]);
}

bool CFileManager::Queue_UnLock()
{
    if (!m_locked || !IsReady())
        return false;
    // The changes made under the lock are accepted, so the copies to return to are no longer
    // needed.
    for (auto& snapshot : m_snapshots)
    {
        delete snapshot;
        snapshot = nullptr;
    }
    // Released before Queue_Process is called, which would otherwise return at once and leave the
    // collected steps waiting.
    m_locked = false;
    PartitionCache_Invalidate();
    if (m_queue)
        Queue_Process();
    return true;
}

bool CFileManager::Queue_Abort()
{
    // Under the lock none of the collected steps has run, so it is enough to drop them and put the
    // images back. Without the lock a request may be in flight: only a flag is set, and
    // Queue_Process acts on it between two steps.
    if (m_locked && IsReady())
    {
        DropQueue();
        for (unsigned i = 0; i < kPartitionCnt; ++i)
        {
            if (!m_snapshots[i])
                continue;
            // The copy itself becomes the image, and the emptied slot keeps it from being deleted
            // twice. Partitions without a copy were not changed and keep their image.
            delete m_images[i];
            m_images[i] = m_snapshots[i];
            m_snapshots[i] = nullptr;
            m_images[i]->SetDirty(true);
        }
        m_locked = false;
        PartitionCache_Invalidate();
    }
    else
        m_abort = true;
    return true;
}

// --- Connection ----------------------------------------------------------------

void CFileManager::OnDeviceConnect()
{
    // A loss nobody fetched belongs to the previous connection and must not be told for this one.
    m_disconnectLoss.clear();
    m_progress->OnConnect();
}

void CFileManager::OnDeviceDisconnect()
{
    // The files deleted ahead of replacements that were not written are
    // told as a failure and with the disconnection, which a feature tells.
    // A file whose download was cut before it was confirmed, or that the
    // clean-up had yet to remove, is named too: the instrument may keep it
    // incomplete, and nothing can remove it now.
    // The loss is kept for the owner, whose status line the disconnection overwrites.
    wxString text = wxS("Instrument disconnected.");
    // Has to be put into words before DropQueue, which clears the records it is made from, and
    // before DeleteImages, since BesideLeft_Tell takes the partition's name from its image.
    m_disconnectLoss = BesideLeft_Tell(Unfinished_Tell(Unreplaced_Tell(wxString())));
    if (!m_disconnectLoss.empty())
    {
        text = m_detailedError = text + " " + m_disconnectLoss;
        m_notifier->NotifyState(ICallback::kState_Error, text);
    }
    // Everything known about the instrument goes with it. The new images hold nothing until they
    // are read, and the lock is released because the copies it would return to are deleted as
    // well.
    DropQueue();
    m_partitionCnt = 0;
    DeleteImages();
    CreateImages();
    m_locked = false;
    // Set before the listener is told. Queue_Cleanup also checks it when a message it raised
    // returns, to learn that the images it was working on are gone.
    m_state = kEngine_NotConnected;
    m_notifier->NotifyState(ICallback::kState_Disconnected, text);
}

wxString CFileManager::TakeDisconnectLoss()
{
    // If the disconnection has not been handled yet, the text is made from the records as they
    // stand now. Handing it over empties the stored text.
    if (m_disconnectLoss.empty())
        m_disconnectLoss = BesideLeft_Tell(Unfinished_Tell(Unreplaced_Tell(wxString())));
    return std::exchange(m_disconnectLoss, wxString());
}

void CFileManager::DisconnectLoss_Shown(const wxString& box)
{
    // The loss is forgotten only if the box showed it in full; otherwise it stays for the next
    // call of TakeDisconnectLoss.
    if (!m_disconnectLoss.empty() && box.Contains(m_disconnectLoss))
        m_disconnectLoss.clear();
}
}  // namespace Brusk::FileManager
