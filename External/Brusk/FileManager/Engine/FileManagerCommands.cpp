/*
 * Plans and starts the delete, convert, focus and refresh commands, takes in their completions,
 * and keeps the cached partition images in step with the queue. Delete and convert go through a
 * CQueueStarter, which collects steps and then starts a new queue or appends to the present one;
 * focus and refresh build a framed queue themselves and are refused while the manager is busy.
 * Images are changed when steps are planned, not when they run, so a cached record may describe a
 * file that is not written yet. The later handlers correct that plan when the instrument erases
 * more than expected or writes a file somewhere else.
 */
#include "External/Brusk/FileManager/Engine/FileManager.h"

#include "External/Brusk/FileManager/Engine/EngineDetail.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Queue/Progress.h"
#include "External/Brusk/FileManager/Queue/Queue.h"

#include <functional>
#include <set>

namespace Brusk::FileManager
{
using namespace Queue;
using Protocol::FileTransfer::eFlagQueued;
using Protocol::FileTransfer::eResultSuccess;

using namespace EngineDetail;

// --- CQueueStarter -------------------------------------------------------------

CQueueStarter::CQueueStarter(CFileManager& manager)
    : m_manager(manager),
      m_mode(manager.m_queue && (!manager.IsReady() || manager.m_locked) ? CFileManager::kQueueMode_Append
                                                                          : CFileManager::kQueueMode_New),
      m_steps(std::make_unique<CQueue>()),
      m_result(ICommand::kResult_Success)
{
    m_manager.m_detailedError = kNoErrorInfo;
    // Append needs an existing queue, so the mode is New on a manager that is not ready only when
    // there is no queue to join. The refusal is kept in m_result, which callers read before
    // planning.
    if (m_mode == CFileManager::kQueueMode_New && !m_manager.IsReady())
    {
        m_manager.m_detailedError = kErrorBusy;
        m_result = ICommand::kResult_NotReady;
    }
}

// Defined here, where CQueue is a complete type, as destroying the unique_ptr in m_steps requires.
CQueueStarter::~CQueueStarter() = default;

// Refuses as a whole: one step on a partition that RefuseUnlisted turns down stops the start
// before this method changes an image or queues a step.
ICommand::EResult CQueueStarter::Start()
{
    if (m_result != ICommand::kResult_Success)
        return m_result;
    for (unsigned i = 0; CEntry const* step = m_steps->PeekAt(i); ++i)
        if (m_manager.RefuseUnlisted(step->GetLocation().partition))
            return m_result = ICommand::kResult_NotReady;
    // Runs even with no steps planned. Taking back a waiting download alters the image without
    // adding a step, and this call ends by reporting the images marked dirty.
    m_manager.PartitionCache_Update_PreExec(*m_steps);
    if (!m_steps->IsEmpty())
        m_manager.Queue_Start(*m_steps, m_mode);
    return m_result;
}

// --- Delete and convert --------------------------------------------------------------

namespace EngineDetail
{
// Plans the command's steps, address by address, through a CQueueStarter.
ICommand::EResult QueueEach(CFileManager& manager, SFileSpecList const& files,
                            std::function<void(CQueueStarter&, SFileSpec const&)> const& plan)
{
    CQueueStarter starter(manager);
    if (starter.GetResult() != ICommand::kResult_Success)
        return starter.GetResult();
    // Must come before planning, because a plan may index m_images by the partition number without
    // a check of its own, as DeleteAsync does.
    if (!InPartitions(files))
        return ICommand::kResult_InputArgument;
    // A plan either adds steps to the starter or, as in DeleteAsync, edits the waiting queue
    // directly.
    for (SFileSpec const& at : files)
        plan(starter, at);
    return starter.Start();
}
}  // namespace EngineDetail

ICommand::EResult CFileManager::DeleteAsync(SFileSpecList const& files)
{
    return QueueEach(*this, files, [this](CQueueStarter& starter, SFileSpec const& at) {
        CPartition& image = *m_images[at.partition];
        CFile* file = nullptr;
        const bool held = image.GetFile(at, &file) == 0 && file;
        if (starter.GetMode() == kQueueMode_Append && held && file->GetFlag() == eFlagQueued)
        {
            // The file exists only because its download still waits: take the
            // download back instead of deleting.
            CEntry* download = FindDownload(at);
            // The snapshot goes ahead of the image change, as it does in
            // PartitionCache_Update_PreExec.
            Snapshot(at.partition);
            // The image gives up the record first, then the queue loses the step. If no waiting
            // download is found, or either call fails, control falls through to an ordinary delete
            // step.
            if (download && image.PreExec_DeleteQueued(at, static_cast<CDownload*>(download)->GetBlockCnt()) == 0 &&
                m_queue->Remove(download))
                return;
        }
        // The block count is read now, while the image still holds the file; the step carries it
        // to PreExec_Delete and to the run.
        starter.GetSteps().Enqueue(new CDelete(at, GetFileBlockCnt(at)));
    });
}

ICommand::EResult CFileManager::ConvertAsync(SFileSpecList const& files)
{
    // PartitionCache_Update_PreExec has no case for a convert, so planning one leaves the cached
    // records as they are.
    return QueueEach(*this, files,
                     [](CQueueStarter& starter, SFileSpec const& at) { starter.GetSteps().Enqueue(new CConvert(at)); });
}

void CFileManager::OnDeleteStarted()
{
    // Deletes run by the error clean-up are not announced, in keeping with OnDeleteCompleted,
    // which does not report them as a delete command either.
    if (m_queue && m_queue->IsErrorCleanup())
        return;
    m_notifier->NotifyStarted(CurrentPartition(), ICallback::kCommand_Delete, wxS("Deleting..."));
}

void CFileManager::OnDeleteCompleted(EFtResult result, wxString const& text)
{
    // A completion that arrives while another engine is active is dropped, so it cannot advance
    // the queue for the wrong step.
    if (!IsEngine(kEngine_Delete))
        return;
    // A file the instrument refused to delete is still there.
    if (TranslateResult(result) != ICallback::kResult_Success && m_current && m_current->GetType() == kType_Delete)
        Unreplaced_Forget(m_current->GetLocation().partition, static_cast<CDelete&>(*m_current).GetReplacedName());
    // The old file of a replacement written beside it is gone: one file of the name stands.
    if (TranslateResult(result) == ICallback::kResult_Success && m_current && m_current->IsFinishing())
        m_besideWritten.reset();
    // The clean-up's removal of a half-written file reports no success of its
    // own after the failure that left it.
    if (m_queue && m_queue->IsErrorCleanup())
        return Queue_HandleResult(TranslateResult(result), text);
    HandleOnCompleted(result, ICallback::kCommand_Delete, text, kNoInfo);
}

void CFileManager::OnConvertStarted()
{
    m_notifier->NotifyStarted(CurrentPartition(), ICallback::kCommand_Convert, wxS("Converting..."));
}

void CFileManager::OnConvertCompleted(EFtResult result, SFileSpec const& file, wxString const& text)
{
    if (IsEngine(kEngine_Convert))
        HandleOnCompleted(result, ICallback::kCommand_Convert, file, text, kNoInfo);
}

// --- Focus ----------------------------------------------------------------------------

ICommand::EResult CFileManager::SetFocusAsync(SFileSpec const& file)
{
    if (!IsReady())
        return RefuseBusy();
    if (file.partition >= kPartitionCnt)
        return kResult_InputArgument;
    // The queue is replaced only after both checks have passed, so a refused call leaves the
    // present one untouched.
    NewQueue();
    m_queue->Enqueue(new CBegin(file));
    m_queue->Enqueue(new CSetFocus(file));
    m_queue->Enqueue(new CEnd(file));
    Queue_Process();
    return kResult_Success;
}

ICommand::EResult CFileManager::GetFocusAsync(unsigned partition)
{
    if (!IsReady())
        return RefuseBusy();
    if (partition >= kPartitionCnt)
        return kResult_InputArgument;
    // Only the partition is known when asking. The selected file comes back as the file argument
    // of OnGetFocusCompleted.
    const SFileSpec at(partition, kNone, kNone);
    NewQueue();
    m_queue->Enqueue(new CBegin(at));
    m_queue->Enqueue(new CGetFocus(at));
    m_queue->Enqueue(new CEnd(at));
    Queue_Process();
    return kResult_Success;
}

void CFileManager::OnSetFocusCompleted(EFtResult result, wxString const& text)
{
    if (IsEngine(kEngine_SetFocus))
        HandleOnCompleted(result, ICallback::kCommand_Select, text, kNoInfo);
}

void CFileManager::OnGetFocusCompleted(EFtResult result, SFileSpec const& file, wxString const& text)
{
    if (IsEngine(kEngine_GetFocus))
        HandleOnCompleted(result, ICallback::kCommand_GetSelected, file, text, kNoInfo);
}

// Looks through the waiting steps only; m_current is not examined. Gives the first match, or null
// when there is no queue or no such download.
CEntry* CFileManager::FindDownload(SFileSpec const& location) const
{
    if (!m_queue)
        return nullptr;
    for (unsigned i = 0; CEntry* step = m_queue->PeekAt(i); ++i)
        if (step->GetType() == kType_Download && step->GetLocation() == location)
            return step;
    return nullptr;
}

// Finds the move that will carry a file from where it was written to its final place. With a queue
// of download to A, finishing delete of B, finishing move from A to B, the first two steps are
// passed over and the third is returned. The first step that is neither the download at the head
// nor a finishing one ends the search, so a later replacement is not mistaken for this one.
CEntry* CFileManager::FinishingMove(SFileSpec const& written) const
{
    if (!m_queue)
        return nullptr;
    // A replacing download is queued with its delete and move right behind
    // it, so only the head of the queue is looked at: the download itself
    // when it waits there, then the steps that finish a replacement.
    for (unsigned i = 0; CEntry* step = m_queue->PeekAt(i); ++i)
    {
        if (step->GetType() == kType_Move && step->IsFinishing() && step->GetLocation() == written)
            return step;
        const bool writing = i == 0 && step->GetType() == kType_Download && step->GetLocation() == written;
        if (!writing && !step->IsFinishing())
            break;
    }
    return nullptr;
}

// The image already shows the whole plan. While the finishing move still waits, the record
// therefore sits at the move's target, GetLocation2, and not at the address being written.
CFileManager::CFile* CFileManager::WrittenFile(SFileSpec const& written) const
{
    if (CEntry const* move = FinishingMove(written))
        return GetFile(static_cast<CMove const*>(move)->GetLocation2());
    return GetFile(written);
}

bool CFileManager::IsFinishingNext() const
{
    return m_queue && !m_queue->IsEmpty() && m_queue->Peek()->IsFinishing();
}

// --- Erase adjustment ------------------------------------------------------------------

unsigned CFileManager::Queue_OnEraseCompleted(unsigned partition, unsigned surplus)
{
    if (!m_queue)
        return surplus;
    // Takes blocks that no longer need erasing off the waiting erase steps of this partition, in
    // queue order. With a surplus of 10 and erases of 4 and 8, the first is removed, leaving 6,
    // and the second shrinks to 2, leaving 0. What no step could absorb is returned.
    for (unsigned i = 0; surplus > 0;)
    {
        CEntry* step = m_queue->PeekAt(i);
        if (!step)
            break;
        if (step->GetType() != kType_Erase || step->GetLocation().partition != partition)
        {
            // The index moves on only past steps that are left alone. After a removal the next
            // step slides into the same index, and advancing would skip it.
            ++i;
            continue;
        }
        auto* erase = static_cast<CErase*>(step);
        const unsigned blocks = erase->GetBlockCnt();
        // Strictly less, so that an erase matched exactly is removed instead of staying queued
        // with zero blocks.
        if (surplus < blocks)
        {
            erase->SetBlockCnt(blocks - surplus);
            m_progress->Hack_DecreaseEraseBlockCnt(partition, surplus);
            surplus = 0;
        }
        else
        {
            surplus -= blocks;
            m_queue->Remove(erase);
        }
    }
    return surplus;
}

// --- Image updates ahead of execution ---------------------------------------------------

void CFileManager::PartitionCache_Update_PreExec(CQueue const& steps)
{
    // The names the steps' own deletes take off a partition: a download of
    // such a name takes the place of that file, not of another of its name
    // (a bank emptied before it is filled).
    std::multiset<std::pair<unsigned, wxString>> deletedNames;
    // Steps are applied in queue order, each to the image as the earlier ones leave it. They are
    // only peeked at, so the caller can still queue them afterwards.
    for (unsigned i = 0; CEntry const* step = steps.PeekAt(i); ++i)
    {
        SFileSpec const& at = step->GetLocation();
        CPartition* image = GetPartition(at.partition);
        if (!image)
            continue;
        Snapshot(at.partition);
        switch (step->GetType())
        {
        case kType_Download:
        {
            auto const& download = static_cast<CDownload const&>(*step);
            CLocalFilePtr local = download.GetLocalFile();
            // The record starts from the file's own header, but the name comes from the local file
            // and the address from the step, since those are what the download will use.
            CFile record(*local->GetMetaData());
            record.SetName(local->GetName());
            record.SetSpec(at);
            record.SetAttrUser(0);
            record.SetUserData(0);
            // This flag marks a file that exists only as a plan. DeleteAsync relies on it to take
            // a download back, and OnDownloadFileCreateLocationChange to tell a movable record
            // from a real file.
            record.SetFlag(eFlagQueued);
            // The file this download replaces gives way by a delete of its
            // own, before it or right after it (a file written beside it):
            // that delete counts its blocks, so no file of the name is pushed
            // out here.
            CEntry const* next = steps.PeekAt(i + 1);
            const bool writtenBeside = next && next->GetType() == kType_Delete && next->IsFinishing();
            const auto deletedBefore = deletedNames.find({at.partition, record.GetName()});
            const bool deletedApart = deletedBefore != deletedNames.end();
            // Erasing by iterator uses up one delete for one download. After two deletes of a
            // name, the first two downloads of it count as replacing those files, while a third
            // does not match here and may push out another file of that name.
            if (deletedApart)
                deletedNames.erase(deletedBefore);
            image->PreExec_Download(record, download.GetBlockCnt(),
                                    writtenBeside || deletedApart || !download.GetReplacedName().empty());
            break;
        }
        case kType_Delete:
        {
            CFile* deleted = nullptr;
            // The name has to be read before PreExec_Delete, which takes the record off the image.
            if (image->GetFile(at, &deleted) == 0)
                deletedNames.emplace(at.partition, deleted->GetName());
            image->PreExec_Delete(at, static_cast<CDelete const&>(*step).GetBlockCnt());
            break;
        }
        case kType_Erase:
            image->PreExec_Erase(static_cast<CErase const&>(*step).GetBlockCnt());
            break;
        case kType_Swap:
            image->PreExec_Swap(at, static_cast<CSwap const&>(*step).GetLocation2());
            break;
        case kType_Move:
            image->PreExec_Move(at, static_cast<CMove const&>(*step).GetLocation2());
            break;
        case kType_Rename:
            image->PreExec_SetName(at, static_cast<CRename const&>(*step).GetName());
            break;
        case kType_SetCategory:
            image->PreExec_SetCategory(at, static_cast<CSetCategory const&>(*step).GetCategory());
            break;
        default:
            break;
        }
    }
    // Reported once after the last step, so listeners see the result of the whole plan and not its
    // intermediate states.
    PartitionCache_Invalidate();
}

void CFileManager::PartitionCache_Invalidate(unsigned partition)
{
    CPartition const* image = GetPartitionConst(partition);
    if (image)
        m_notifier->NotifyPartitionInfoCompleted(partition, ICallback::kResult_Success, image->GetFileListConst(),
                                                 image->GetInfo(), wxS("Partition cache update: Download"), true);
}

void CFileManager::PartitionCache_Invalidate()
{
    // While locked, the dirty flags stay set, so the changes are reported by the first call made
    // after the lock is gone.
    if (m_locked)
        return;
    for (unsigned i = 0; i < m_partitionCnt; ++i)
    {
        if (!m_images[i]->IsDirty())
            continue;
        // Cleared ahead of the report, so that an image marked dirty again while the report is
        // being handled keeps its mark.
        m_images[i]->SetDirty(false);
        PartitionCache_Invalidate(i);
    }
}

// Updates nothing despite its name: gives 0 for an image that exists and is valid, and 2 when it
// is absent or invalid.
unsigned CFileManager::PartitionCache_Update_PostExec(unsigned partition) const
{
    CPartition const* image = GetPartitionConst(partition);
    return image && image->IsValid() ? 0 : 2;
}

void CFileManager::OnDownloadFileCreateLocationChange(SFileSpec const& asked, SFileSpec const& actual)
{
    CPartition* image = GetPartition(asked.partition);
    if (!image || !m_current || m_current->GetType() != kType_Download || actual.partition != asked.partition)
        return;
    // The running step is corrected first and the image after it. The record at the asked address
    // is then moved, if the actual place is empty or can be cleared; otherwise a full listing
    // replaces guesswork.
    m_current->SetLocation(actual);
    // A file written beside the one it replaces is moved on from where it is.
    if (CEntry* move = FinishingMove(asked))
        move->SetLocation(actual);
    // The way out when the records cannot be put right one by one: the image is marked out of sync
    // and dirty, and its complete listing is requested.
    auto fullListing = [&] {
        image->SetInSync(false);
        image->SetDirty(true);
        image->ForceFullListing();
    };
    CFile* there = nullptr;
    if (image->GetFile(actual, &there) != 0 || !there)
    {
        image->PreExec_Move(asked, actual);
        PartitionCache_Invalidate(asked.partition);
        return;
    }
    // A record that is not queued stands for a file believed to be on the instrument already. It
    // cannot be moved aside in the image alone, so the image is read anew.
    if (there->GetFlag() != eFlagQueued)
        return fullListing();

    // Another queued download planned for actual must make way: the first free
    // place in bank 0 takes it.
    auto const& props = image->GetProps();
    const unsigned entries = props.m_bankCnt > 0 ? props.m_banks[0].GetEntryCnt() : 0;
    SFileSpec free(asked.partition, 0, kNone);
    // Location 0 is never offered: with 4 entries, 1, 2 and 3 are tried. With no banks or a full
    // bank 0, free.location stays kNone and the listing is requested.
    for (unsigned location = 1; location < entries; ++location)
    {
        CFile* taken = nullptr;
        const SFileSpec candidate(asked.partition, 0, location);
        if (image->GetFile(candidate, &taken) != 0 || !taken)
        {
            free = candidate;
            break;
        }
    }
    if (free.location == kNone)
        return fullListing();
    CEntry* other = FindDownload(actual);
    // The occupant must leave before the written file's record can take its place. With asked 5,
    // actual 7 and free 3, the record at 7 goes to 3, its waiting download is readdressed to 3,
    // and then the record at 5 goes to 7.
    if (!other || image->PreExec_Move(actual, free) != 0)
        return fullListing();
    other->SetLocation(free);
    image->PreExec_Move(asked, actual);
    PartitionCache_Invalidate(asked.partition);
}

// --- Change reports ------------------------------------------------------------------------

void CFileManager::OnInvalidatePartition(unsigned partition)
{
    if (m_owner)
        m_owner->OnInvalidate(partition);
}

void CFileManager::OnInvalidateBank(unsigned partition, unsigned bank)
{
    // The owner is told of the whole partition; the bank number is not passed on.
    if (m_owner)
        m_owner->OnInvalidate(partition);
}

void CFileManager::OnInvalidateFile(unsigned partition, unsigned bank, unsigned location)
{
    if (m_owner)
        m_owner->OnInvalidate(SFileSpec(partition, bank, location));
}

ICommand::EResult CFileManager::InvalidateAsync(unsigned partition)
{
    return GetPartitionStateAndFileListAsync(partition);
}

ICommand::EResult CFileManager::InvalidateAsync(SFileSpecList const& files)
{
    if (!IsReady())
        return kResult_NotReady;
    if (files.empty() || !InPartitions(files))
        return kResult_InputArgument;
    NewQueue();
    // Neighbouring files of one partition share a begin and end frame, and the list is not sorted.
    // Partitions 0, 0, 1, 0 give three frames, holding two, one and one file queries. The inner
    // loop takes at least the file that opened the frame, so the outer loop always advances.
    for (size_t i = 0; i < files.size();)
    {
        const SFileSpec first = files[i];
        m_queue->Enqueue(new CBegin(first));
        for (; i < files.size() && files[i].partition == first.partition; ++i)
            m_queue->Enqueue(new CFileInfo(files[i]));
        // The partition's state is asked for once in each frame, after its file queries.
        m_queue->Enqueue(new CPartState(first));
        m_queue->Enqueue(new CEnd(first));
    }
    Queue_Process();
    return kResult_Success;
}

// --- Cancel support ---------------------------------------------------------------------------

bool CFileManager::IsCancelSupported(ICallback::ECommand command) const
{
    // The answer depends on the protocol version as well as on the command, so it may differ
    // between instruments.
    return ICommandEx::S_IsCancelSupported(command, GetProtocolVersion());
}
}  // namespace Brusk::FileManager
