/*
 * Handles connecting to an instrument and reading its partitions and file lists, as commands that
 * return at once and callbacks that bring the answers. A command sets m_state to what it waits
 * for, and the matching callback drops an answer that arrives in another state. Connecting runs
 * from Init_GetPartitionListAsync through OnResetSent and GetPartitionListAsync to
 * OnPartitionList, which fills m_images. Later re-reads go through the queue instead: Queue_List
 * adds the steps, and the callbacks update the current image, tell the listener and hand the
 * result back to the queue.
 */
#include "External/Brusk/FileManager/Engine/FileManager.h"

#include "External/Brusk/FileManager/Engine/EngineDetail.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Queue/Progress.h"
#include "External/Brusk/FileManager/Queue/Queue.h"
#include "External/Brusk/Protocol/FileTransferClient/FileTransfer.h"

namespace Brusk::FileManager
{
using namespace Queue;
using Protocol::FileTransfer::CFileTransfer;
using Protocol::FileTransfer::eResultSuccess;

using namespace EngineDetail;

// --- Start-up and shut-down ---------------------------------------------------

ICommand::EResult CFileManager::Init_GetContentVersionAsync()
{
    if (m_state != kEngine_Idle && m_state != kEngine_NotConnected)
        return kResult_NotReady;
    // The state is set before the request, because OnContentVersion ignores an answer in any other
    // state, including the one given directly below.
    m_state = kEngine_ContentVersion;
    // Below protocol 8 no request is sent. Version 0 is reported from inside this call, and
    // kAnsweredAtOnce tells the caller that the answer has already been delivered.
    if (GetProtocolVersion() < 8)
    {
        OnContentVersion(0);
        return EResult(kAnsweredAtOnce);
    }
    const auto result = m_client->GetContentVersionAsync();
    if (result != eResultSuccess)
    {
        const wxString text = "Unable to execute GetContentVersionAsync: " + CFileTransfer::GetFileTransferErrorString(result);
        HandleError(text, text, true);
        return kResult_GenericError;
    }
    return kResult_Success;
}

void CFileManager::OnContentVersion(unsigned version)
{
    if (!IsEngine(kEngine_ContentVersion))
        return;
    m_state = kEngine_Idle;
    if (m_owner)
        m_owner->OnContentVersion(version);
}

ICommand::EResult CFileManager::Init_GetPartitionListAsync()
{
    // The old queue and images go first and m_partitionCnt stays 0 until OnPartitionList sets it,
    // so nothing from an earlier connection is counted meanwhile.
    DropQueue();
    m_partitionCnt = 0;
    DeleteImages();
    CreateImages();
    m_notifier->NotifyState(ICallback::kState_Connected, wxS("Instrument connected."));
    // OnResetSent requires this state, also when it is called directly for protocols below 5,
    // where the connection goes straight on to the partition list.
    m_state = kEngine_Reset;
    if (GetProtocolVersion() < 5)
    {
        OnResetSent(eResultSuccess, wxS("Faking OnResetSent since not supported"));
        return kResult_Success;
    }
    const auto result = m_client->SendResetAsync();
    if (result != eResultSuccess)
    {
        const wxString text = "Unable to execute SendResetAsync: " + CFileTransfer::GetFileTransferErrorString(result);
        HandleError(text, text, true);
        return kResult_GenericError;
    }
    return kResult_Success;
}

void CFileManager::OnResetSent(EFtResult result, wxString const& text)
{
    if (!IsEngine(kEngine_Reset))
        return;
    if (result != eResultSuccess)
    {
        const wxString failed = wxS("Unable to initialize protocol. Please re-connect instrument and try again.");
        HandleError(failed, failed, true);
    }
    m_state = kEngine_Idle;
    // Success here means that the list was requested; its content arrives in OnPartitionList.
    const EResult listed = GetPartitionListAsync();
    if (listed != kResult_Success)
    {
        const wxString failed = "Unable to execute GetPartitionListAsync: " + S_GetCommandErrorString(listed);
        HandleError(failed, failed, true);
    }
}

ICommand::EResult CFileManager::GetPartitionListAsync()
{
    if (!IsReady())
        return kResult_NotReady;
    m_state = kEngine_PartitionList;
    const auto result = m_client->GetPartitionListAsync();
    if (result != eResultSuccess)
    {
        m_state = kEngine_Idle;
        const wxString text = "Unable to execute GetPartitionListAsync: " + CFileTransfer::GetFileTransferErrorString(result);
        HandleError(text, text, true);
        return kResult_GenericError;
    }
    return kResult_Success;
}

// Takes over the table of partitions. The count is clamped before it is used as an index: -1
// becomes 0 and 40 becomes 32. The table is read only after a successful result.
void CFileManager::OnPartitionList(EFtResult result, CPartInfo const* table, int count, wxString const& text)
{
    if (!IsEngine(kEngine_PartitionList))
        return;
    m_state = kEngine_Idle;
    // Every image index below the count must name one of the 32 images.
    m_partitionCnt = unsigned(std::clamp(count, 0, int(kPartitionCnt)));
    if (result != eResultSuccess)
    {
        const wxString failed = wxString::Format(wxS("PartitionList failed: %d"), int(result));
        HandleError(failed, failed, true);
    }
    else
    {
        for (unsigned i = 0; i < m_partitionCnt; ++i)
        {
            m_progress->OnConnect_SetBlockSize(i, table[i].m_props.m_blockSize);
            m_images[i]->SetInfo(table[i]);
        }
    }
    // The owner is told after a failure too, so this call means that the answer was handled, not
    // that the images were filled.
    if (m_owner)
        m_owner->OnPartitionListCompleted();
}

ICommand::EResult CFileManager::Init_InvalidateEnableAsync()
{
    if (!IsReady())
        return kResult_NotReady;
    InvalidateEnable(true);
    return kResult_Success;
}

ICommand::EResult CFileManager::Shutdown_InvalidateDisableAsync()
{
    if (!IsReady())
        return kResult_NotReady;
    InvalidateEnable(false);
    return kResult_Success;
}

// Queues one step for each registered image and starts the queue. It goes over all kPartitionCnt
// images rather than m_partitionCnt, so the registration alone decides.
void CFileManager::InvalidateEnable(bool enable)
{
    NewQueue();
    for (unsigned i = 0; i < kPartitionCnt; ++i)
        if (m_images[i]->IsRegistered())
            m_queue->Enqueue(new CInvalidateEnable(PartitionSpec(i), enable));
    Queue_Process();
}

void CFileManager::OnInvalidateEnableCompleted(EFtResult result, unsigned partition)
{
    if (!IsEngine(kEngine_InvalidateEnable))
        return;
    if (result != eResultSuccess)
    {
        const wxString failed = wxString::Format(wxS("Unable to send InvalidateEnable: %d"), int(result));
        HandleError(failed, failed, true);
        return;
    }
    // Each success moves the queue to its next step. A failure has returned above, so the
    // remaining partitions are not continued from here.
    Queue_Process();
}

// --- Listener and re-reads -------------------------------------------------------

ICommand::EResult CFileManager::RegisterCallback(unsigned partition, ICallback* callback)
{
    if (m_state != kEngine_Idle && m_state != kEngine_NotConnected)
        return kResult_NotReady;
    // The range is checked before the number is used as an index into m_images.
    if (partition >= kPartitionCnt)
        return kResult_InputArgument;
    return m_notifier->Register(*m_images[partition], callback);
}

ICommand::EResult CFileManager::GetPartitionStateAndFileListAsync(unsigned partition)
{
    if (!IsReady())
        return kResult_NotReady;
    // kEveryRegisteredPartition is let through although it is no index. The loop below turns it
    // into the registered images; a plain number such as 3 selects image 3 whether it is
    // registered or not.
    if (partition >= kPartitionCnt && partition != kEveryRegisteredPartition)
        return kResult_InputArgument;
    std::vector<unsigned> listed;
    for (unsigned i = 0; i < kPartitionCnt; ++i)
        if (partition == kEveryRegisteredPartition ? m_images[i]->IsRegistered() : i == partition)
            listed.push_back(i);
    Queue_List(listed);
    return kResult_Success;
}

// Gives each partition its own begin, read and end step, so the list {0, 2} makes six steps. An
// empty list still starts a new, empty queue.
void CFileManager::Queue_List(std::vector<unsigned> const& partitions)
{
    NewQueue();
    for (unsigned partition : partitions)
    {
        const SFileSpec at = PartitionSpec(partition);
        m_queue->Enqueue(new CBegin(at));
        m_queue->Enqueue(new CPartStateAndFileList(at));
        m_queue->Enqueue(new CEnd(at));
    }
    Queue_Process();
}

ICommand::EResult CFileManager::GetPartitionStatesAndFileListsAsync()
{
    return GetPartitionStateAndFileListAsync(kEveryRegisteredPartition);
}

// Answer to a read of the state without the list. A result of eResultNoSuchFile still counts as a
// valid state here, unlike in the overload that also brings the files.
void CFileManager::OnPartitionState(EFtResult result, CPartInfo const& info, wxString const& text)
{
    if (!IsEngine(kEngine_PartState))
        return;
    CPartition* image = CurrentImage();
    if (!image)
        return;
    const bool valid = result == eResultSuccess || result == Protocol::FileTransfer::eResultNoSuchFile;
    const ICallback::EResult translated = TranslateResult(result);
    image->SetValid(valid);
    if (valid)
    {
        image->SetInfo(info);
        image->SetInSync(true);
    }
    else
    {
        // The counters are unknown now. The list is kept for the window, but
        // nothing is planned on the image until the partition has been read
        // again in full, as after a failed listing.
        image->SetInSync(false);
        image->ForceFullListing();
        image->SetListingFailed(true);
    }
    // The listener is told while the step is still the current one, since CurrentPartition() names
    // the partition. The result goes to the queue last.
    m_notifier->NotifyPartitionInfoCompleted(CurrentPartition(), translated, image->GetFileListConst(),
                                             image->GetInfo(), text, false);
    Queue_HandleResult(translated, text);
}

// Answer to a read of state and list together. Success replaces the list and lifts the marks an
// earlier failure left; any other result goes through Listing_Failed, which empties the list.
void CFileManager::OnPartitionState(EFtResult result, CFilePtrList const& files, CPartInfo const& info,
                                    wxString const& text)
{
    if (!IsEngine(kEngine_PartStateAndFileList))
        return;
    CPartition* image = CurrentImage();
    if (!image)
        return;
    const ICallback::EResult translated = TranslateResult(result);
    const bool valid = result == eResultSuccess;
    image->SetInfo(info);
    // Back to -1, which no percentage equals, so the first progress report of the next listing
    // gets through.
    m_listPercent = -1;
    if (valid)
    {
        image->SetValid(true);
        image->SetFileList(files);
        image->SetInSync(true);
        image->ResetFullListing();
        image->SetListingFailed(false);
    }
    else
        Listing_Failed(*image);
    // Leftovers are looked for only in a list that has just been read, and before the listener is
    // shown the image.
    if (valid && m_queue && m_queue->IsErrorCleanup())
    {
        Unfinished_Remove(*image);
        BesideLeft_Remove(*image);
    }
    m_notifier->NotifyPartitionInfoCompleted(CurrentPartition(), translated, image->GetFileListConst(),
                                             image->GetInfo(), text, false);
    Queue_HandleResult(translated, text);
}

// Unlike a failed read of the state alone, this also empties the file list.
void CFileManager::Listing_Failed(CPartition& image)
{
    // It stays out of sync until a read with the list succeeds: a later read
    // of the state alone reads the list too.
    image.SetValid(false);
    image.SetFileList(CFilePtrList());
    image.SetInSync(false);
    image.ForceFullListing();
    image.SetListingFailed(true);
    m_listPercent = -1;
}

void CFileManager::OnListProgress(unsigned read, unsigned total)
{
    // A total of 0 is refused before it is used as a divisor.
    if (!IsEngine(kEngine_PartStateAndFileList) || total == 0)
        return;
    // A listing of thousands of files takes seconds: the bar moves within the
    // step, once per whole percent of the queue. It cannot be cancelled halfway.
    ICallback::SInfo info;
    // The share is capped at 1, in case more is read than was announced: 300 of 1200 gives 0.25,
    // and 1300 of 1200 gives 1.
    m_progress->GetWithin(std::min(1.0, double(read) / total), info);
    // The fraction is cut off, so 41.2 and 41.9 both count as 41 and the second is not reported.
    const int percent = int(info.percent);
    if (percent == m_listPercent)
        return;
    m_listPercent = percent;
    m_notifier->NotifyProgress(CurrentPartition(), ICallback::kCommand_Queue, info);
}

void CFileManager::OnFileInfoCompleted(EFtResult result, CFile const& file, wxString const& text)
{
    // The type is tested as well as the state, because the cast below relies on the current step
    // being a CFileInfo.
    if (!IsEngine(kEngine_FileInfo) || !m_current || m_current->GetType() != kType_FileInfo)
        return;
    auto& step = static_cast<CFileInfo&>(*m_current);
    step.SetResult(file);
    // Only eResultNoSuchFile marks the file as absent. Other failures reach the queue through the
    // translated result.
    step.SetDoesExist(result != Protocol::FileTransfer::eResultNoSuchFile);
    Queue_HandleResult(TranslateResult(result), text);
}
}  // namespace Brusk::FileManager
