// The file-command interface of the connection: each command is checked
// against the connection's state, wrapped into one request entry and run
// either as a request queue of its own or at once inside the running one;
// the accessors answer from the file manager.
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/ChosenSound.h"
#include "External/Brusk/FileManager/Rules/Rules.h"
#include "External/Brusk/ProtocolManager/FileRequests.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/ProtocolManager/Port/DeviceCapExt.h"
#include "External/Brusk/ProtocolManager/Port/PortManagerBase.h"
#include "External/Brusk/ProtocolManager/UIRequests.h"

#include <algorithm>
#include <utility>

namespace Brusk::ProtocolManager
{
using namespace Brusk::FileManager;

CManager::EQueueMode CManager::GetQueueMode() const
{
    return m_state != eState_Idle || Queue_IsLocked() ? eQueueMode_Append : eQueueMode_New;
}

CManager::EResult CManager::FileManager_QueueCreateAndStart(std::unique_ptr<CFTBaseQueueEntry> entry, EQueueMode mode)
{
    if (!IsConnected())
        return ICommand::kResult_NotConnected;
    // The clean-up after a failure reports no failure of its own: a command that joined it would
    // fail unseen, or be shown done though the failure dropped it. It waits for the clean-up's end
    // instead, as it does while a working feature waits inside a step, with its answers given.
    if (MustHold())
    {
        // What the user chose the command for is what the images list now; it must still be there
        // when the command runs.
        std::vector<Util::SChosenSound> places;
        for (SFileSpec const& at : entry->GetChosenPlaces())
            places.push_back(Util::ChooseSound(*this, at));
        auto held = std::make_shared<std::unique_ptr<CFTBaseQueueEntry>>(std::move(entry));
        return Hold([this, held] { return FileManager_QueueCreateAndStart(std::move(*held), GetQueueMode()); },
                    std::move(places));
    }
    Hack_FixDep_Add(*entry);
    // A command of the user's makes the queue it runs in more than a re-read: its failure is shown.
    m_rereadQueue = false;
    // A request that joins the running queue makes the acting feature one of those that hear its end.
    if (m_processor && !m_releasing)
        m_queueFeatures |= m_features->GetActing();
    if (mode == eQueueMode_Append)
    {
        // Before the running queue has handed its own requests to the file manager (while it waits for the
        // display's Begin, say), or after it has handed back the last of them, the file manager is idle:
        // started now, the entry would take it ahead of the queue, whose requests would then be refused as
        // busy. It takes its turn in the queue instead.
        if (m_state == eState_Request && m_processor && m_processor->GetQueue() && m_fileManager->IsReady() &&
            !m_fileManager->Queue_IsLocked())
        {
            EnqueueFramed(*m_processor->GetQueue(), std::move(entry));
            return ICommand::kResult_Success;
        }
        if (entry->Execute() != 0)
            m_detailedError = entry->GetError().detail;
        return entry->GetResult();
    }
    // Asked for from inside the running queue (a feature's next step taken in
    // its Ready report): replacing that queue would delete the processor
    // that is running the caller, so the entry joins it.
    if (m_processor && m_processor->GetQueue())
    {
        m_processor->GetQueue()->Enqueue(std::move(entry));
        return ICommand::kResult_Success;
    }
    auto queue = std::make_unique<CQueue>();
    EnqueueFramed(*queue, std::move(entry));
    m_state = eState_Request;
    QueueStart(std::move(queue), eBusy_Announce);
    return ICommand::kResult_Success;
}

void CManager::EnqueueFramed(CQueue& queue, std::unique_ptr<CFTBaseQueueEntry> entry)
{
    const uint32_t size = queue.GetSize();
    if (size > 0 && dynamic_cast<CUIReqEnd*>(queue.PeekAt(size - 1)))
    {
        queue.Insert(size - 1, std::move(entry));
        return;
    }
    const bool display = Has(CProtocolSpec::eDisplay) && m_display;
    if (display)
        queue.Enqueue(std::make_unique<CUIReqBegin>(m_display.get()));
    queue.Enqueue(std::move(entry));
    if (display)
        queue.Enqueue(std::make_unique<CUIReqEnd>(m_display.get()));
}

CManager::EResult CManager::Run(std::unique_ptr<CFTBaseQueueEntry> entry, bool reset)
{
    if (reset)
        m_detailedError = kNoErrorInfo;
    return FileManager_QueueCreateAndStart(std::move(entry), GetQueueMode());
}

CManager::EResult CManager::RefuseBusy()
{
    m_detailedError = kErrorBusy;
    return ICommand::kResult_NotReady;
}

// --- Work held while a clean-up runs or a feature waits --------------------------------------

CManager::CHeldFor::CHeldFor(CManager& manager, std::function<bool()> stillWanted,
                             std::function<void(wxString const&)> refused, bool byCancelAll)
    : m_manager(manager)
{
    m_manager.m_heldStillWanted = std::move(stillWanted);
    m_manager.m_heldRefused = std::move(refused);
    m_manager.m_heldByCancelAll = byCancelAll;
}

CManager::CHeldFor::~CHeldFor()
{
    m_manager.m_heldStillWanted = nullptr;
    m_manager.m_heldRefused = nullptr;
    m_manager.m_heldByCancelAll = false;
}

bool CManager::MustHold() const
{
    return m_fileManager && (IsFeatureWaiting() || (m_state != eState_Idle && m_fileManager->Queue_IsErrorCleanup()));
}

bool CManager::MustStillHold(SHeldWork const& work) const
{
    return MustHold() || (work.outside && m_features->IsWorking());
}

CManager::SWorkInProgress CManager::GetWorkInProgress() const
{
    SWorkInProgress work;
    work.queue = m_state != eState_Idle;
    work.feature = m_features && m_features->IsWorking();
    work.locked = Queue_IsLocked();
    work.held = !m_held.empty();
    for (auto const& [id, keeps] : m_workKeepers)
        if (keeps && keeps())
            work.kept = true;
    return work;
}

int CManager::AddWorkKeeper(std::function<bool()> keeps)
{
    const int id = m_nextWorkKeeper++;
    m_workKeepers[id] = std::move(keeps);
    return id;
}

void CManager::RemoveWorkKeeper(int id)
{
    m_workKeepers.erase(id);
}

void CManager::CancelHeldDownloads()
{
    ++m_downloadCancels;
    // Refusals are told after the list is settled: one may turn the event loop.
    std::vector<SHeldWork> cancelled;
    for (auto it = m_held.begin(); it != m_held.end();)
    {
        if (it->downloadCancels && *it->downloadCancels != m_downloadCancels)
        {
            cancelled.push_back(std::move(*it));
            it = m_held.erase(it);
        }
        else
            ++it;
    }
    for (SHeldWork const& work : cancelled)
        RefuseHeld(work, wxS("the pending downloads were cancelled"));
}

CManager::EResult CManager::Hold(std::function<EResult()> run, std::vector<Util::SChosenSound> places,
                                 std::function<bool()> mustWait, bool outside)
{
    SHeldWork work;
    work.places = std::move(places);
    work.mustWait = std::move(mustWait);
    if (m_portManager)
    {
        const CDeviceCapExt& instrument = m_portManager->GetDeviceCapExt();
        work.askedFor.product = int64_t(instrument.GetProductID());
        work.askedFor.serial = instrument.GetSerialNumber();
    }
    work.run = std::move(run);
    work.stillWanted = m_heldStillWanted;
    work.refused = m_heldRefused;
    work.outside = outside;
    if (m_heldByCancelAll)
        work.downloadCancels = m_downloadCancels;
    m_held.push_back(std::move(work));
    SetStatusLabel(wxS("Waiting for the instrument: the work asked for starts when the running operation ends."));
    return ICommand::kResult_Success;
}

void CManager::ReleaseHeldLater()
{
    if (m_held.empty() || m_releasePosted)
        return;
    m_releasePosted = true;
    m_deferred.CallAfter([this] {
        m_releasePosted = false;
        ReleaseHeld();
    });
}

void CManager::ReleaseHeld()
{
    // A question a held download asks turns the event loop; what ends meanwhile starts nothing twice.
    if (m_releasing)
        return;
    while (!m_held.empty())
    {
        // A closed port drops them when its handling comes; the next end of a wait releases them.
        if (!IsConnected() || MustStillHold(m_held.front()) || Brusk::Widget::CModalDepth::Nested())
            return;
        if (m_held.front().mustWait && m_held.front().mustWait())
            return;
        SHeldWork work = std::move(m_held.front());
        m_held.pop_front();
        if (work.downloadCancels && *work.downloadCancels != m_downloadCancels)
        {
            RefuseHeld(work, wxS("the pending downloads were cancelled"));
            continue;
        }
        const CDeviceCapExt& instrument = m_portManager->GetDeviceCapExt();
        if (!work.askedFor.IsInstrument(int64_t(instrument.GetProductID()), instrument.GetSerialNumber()))
        {
            RefuseHeld(work, wxS("the connected instrument is not the one it was asked for"));
            continue;
        }
        if (const wxString changed = WhatChanged(work); !changed.empty())
        {
            RefuseHeld(work, changed);
            continue;
        }
        if (work.stillWanted && !work.stillWanted())
            continue;
        m_releasing = true;
        m_detailedError = kNoErrorInfo;
        const EResult result = work.run();
        m_releasing = false;
        if (result != ICommand::kResult_Success && result != ICommand::kResult_UpToDate &&
            result != ICommand::kResult_Cancelled)
            RefuseHeld(work, m_detailedError != kNoErrorInfo ? m_detailedError : GetCommandErrorString(result));
    }
}

wxString CManager::WhatChanged(SHeldWork const& work) const
{
    for (Util::SChosenSound const& place : work.places)
        if (wxString changed = Util::WhatChanged(*this, place); !changed.empty())
            return changed;
    return wxString();
}

void CManager::DropHeld(wxString const& reason)
{
    std::deque<SHeldWork> held = std::exchange(m_held, {});
    for (SHeldWork const& work : held)
        RefuseHeld(work, reason);
}

void CManager::RefuseHeld(SHeldWork const& work, wxString const& reason)
{
    if (work.refused)
        work.refused(reason);
    else
        m_window.OnErrorDialog(wxString::Format(wxS("The work asked for was not done: %s."), reason),
                               wxS("Operation Failed"));
}

CManager::SConnection CManager::GetConnection() const
{
    SConnection connection;
    if (!IsConnected() || !m_portManager || m_connectionNumber == 0)
        return connection;
    const CDeviceCapExt& instrument = m_portManager->GetDeviceCapExt();
    connection.product = int64_t(instrument.GetProductID());
    connection.serial = instrument.GetSerialNumber();
    connection.number = m_connectionNumber;
    return connection;
}

CManager::EResult CManager::UploadStreamAsync(SFileSpec const& file, Stream::IOutput* stream)
{
    m_detailedError = kNoErrorInfo;
    if (m_state != eState_Idle)
        return RefuseBusy();
    return FileManager_QueueCreateAndStart(std::make_unique<CFTReqUploadStream>(m_fileManager.get(), file, stream),
                                           eQueueMode_New);
}

CManager::EResult CManager::DeleteAsync(SFileSpecList const& files)
{
    return Run(std::make_unique<CFTReqDelete>(m_fileManager.get(), files), true);
}

CManager::EResult CManager::ConvertAsync(SFileSpecList const& files)
{
    return Run(std::make_unique<CFTReqConvert>(m_fileManager.get(), files), true);
}

CManager::EResult CManager::SwapAsync(SFileSpecList const& first, SFileSpecList const& second)
{
    m_detailedError = kNoErrorInfo;
    if (m_fileManager && !m_fileManager->GetRules().IsMoveOk(first, second, m_detailedError))
        return ICommand::kResult_NotAllowed;
    return Run(std::make_unique<CFTReqSwap>(m_fileManager.get(), first, second), false);
}

CManager::EResult CManager::MoveAsync(SFileSpecList const& from, SFileSpecList const& to)
{
    m_detailedError = kNoErrorInfo;
    if (m_fileManager && !m_fileManager->GetRules().IsMoveOk(from, to, m_detailedError))
        return ICommand::kResult_NotAllowed;
    return Run(std::make_unique<CFTReqMove>(m_fileManager.get(), from, to), false);
}

CManager::EResult CManager::CopyAsync(SFileSpecList const& from, SFileSpecList const& to)
{
    m_detailedError = kNoErrorInfo;
    if (m_state != eState_Idle)
        return RefuseBusy();
    if (m_fileManager && !m_fileManager->GetRules().IsCopyOk(from, to, m_detailedError))
        return ICommand::kResult_NotAllowed;
    return FileManager_QueueCreateAndStart(std::make_unique<CFTReqCopy>(m_fileManager.get(), from, to),
                                           eQueueMode_New);
}

CManager::EResult CManager::SetFilePropsAsync(uint32_t props, SFileSpecList const& files, wxArrayString const& names,
                                              std::vector<unsigned> const& categories)
{
    return Run(std::make_unique<CFTReqSetFileProps>(m_fileManager.get(), props, files, names, categories), false);
}

CManager::EResult CManager::GetDependencyAsync(SFileSpecList const& files)
{
    return Run(std::make_unique<CFTReqGetDependency>(m_fileManager.get(), files), true);
}

CManager::EResult CManager::SetDependencyAsync(SFileSpec const& file, std::vector<SDepSpec> const& deps)
{
    return Run(std::make_unique<CFTReqSetDependency>(m_fileManager.get(), file, deps), true);
}

CManager::EResult CManager::EraseDeletedBlocksAsync(unsigned partition)
{
    if (m_state != eState_Idle)
        return ICommand::kResult_NotReady;
    return FileManager_QueueCreateAndStart(std::make_unique<CFTReqErase>(m_fileManager.get(), partition),
                                           eQueueMode_New);
}

CManager::EResult CManager::FormatAsync(unsigned partition)
{
    if (m_state != eState_Idle)
        return ICommand::kResult_NotReady;
    return FileManager_QueueCreateAndStart(std::make_unique<CFTReqFormat>(m_fileManager.get(), partition),
                                           eQueueMode_New);
}

CManager::EResult CManager::GetPartitionStateAndFileListAsync(unsigned partition)
{
    if (m_state != eState_Idle)
        return ICommand::kResult_NotReady;
    return FileManager_QueueCreateAndStart(std::make_unique<CFTReqPartitionState>(m_fileManager.get(), partition),
                                           eQueueMode_New);
}

CManager::EResult CManager::GetPartitionStatesAndFileListsAsync()
{
    if (m_state != eState_Idle)
        return ICommand::kResult_NotReady;
    return FileManager_QueueCreateAndStart(std::make_unique<CFTReqPartStates>(m_fileManager.get()), eQueueMode_New);
}

CManager::EResult CManager::SetFocusAsync(SFileSpec const& file)
{
    m_detailedError = kNoErrorInfo;
    if (m_state != eState_Idle)
        return RefuseBusy();
    return FileManager_QueueCreateAndStart(std::make_unique<CFTReqSetFocus>(m_fileManager.get(), file),
                                           eQueueMode_New);
}

CManager::EResult CManager::GetFocusAsync(unsigned partition)
{
    m_detailedError = kNoErrorInfo;
    if (m_state != eState_Idle)
        return RefuseBusy();
    return FileManager_QueueCreateAndStart(std::make_unique<CFTReqGetFocus>(m_fileManager.get(), partition),
                                           eQueueMode_New);
}

bool CManager::Queue_UnLock()
{
    return FileManager_QueueCreateAndStart(std::make_unique<CFTQueuePost>(m_fileManager.get()), eQueueMode_New) ==
           ICommand::kResult_Success;
}

// --- Pass-throughs -------------------------------------------------------------------

wxString CManager::GetCommandErrorString(EResult result)
{
    return m_fileManager ? m_fileManager->GetCommandErrorString(result) : wxString(wxS("Not connected"));
}

bool CManager::IsConnected() const
{
    // A closed port whose handling waits for the outermost loop leaves a file manager that is already gone.
    return m_fileManager && m_fileManager->IsConnected() &&
           std::find(m_portEvents.begin(), m_portEvents.end(), ePortEvent_Closed) == m_portEvents.end();
}

unsigned CManager::GetPartitionCnt() const
{
    return m_fileManager ? m_fileManager->GetPartitionCnt() : 0;
}

wxString CManager::GetSubFolderName(EFolderMode mode, unsigned partition, unsigned bank) const
{
    return m_fileManager ? m_fileManager->GetSubFolderName(mode, partition, bank) : wxString();
}

CPartition* CManager::GetPartition(unsigned partition)
{
    return m_fileManager ? m_fileManager->GetPartition(partition) : nullptr;
}

CPartition const* CManager::GetPartitionConst(unsigned partition) const
{
    return m_fileManager ? m_fileManager->GetPartitionConst(partition) : nullptr;
}

bool CManager::IsCancelSupported(ECommand command) const
{
    return m_fileManager && m_fileManager->IsCancelSupported(command);
}

bool CManager::Queue_IsLocked() const
{
    return m_fileManager && m_fileManager->Queue_IsLocked();
}

bool CManager::Queue_Lock()
{
    return m_fileManager && m_fileManager->Queue_Lock();
}

bool CManager::Queue_Abort()
{
    return m_fileManager && m_fileManager->Queue_Abort();
}

bool CManager::PreDownload_IsExtsOk(unsigned partition, CLocalFileCollection const& files, wxString& error) const
{
    return m_fileManager && m_fileManager->PreDownload_IsExtsOk(partition, files, error);
}
}  // namespace Brusk::ProtocolManager
