// The file-command interface of the connection: each command is checked
// against the connection's state, wrapped into one request entry and run
// either as a request queue of its own or at once inside the running one;
// the accessors answer from the file manager.
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/Rules/Rules.h"
#include "External/Brusk/ProtocolManager/FileRequests.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/ProtocolManager/UIRequests.h"

#include <algorithm>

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
    // fail unseen, or be shown done though the failure dropped it.
    if (IsFeatureWaiting() || (mode == eQueueMode_Append && m_fileManager->Queue_IsErrorCleanup()))
        return RefuseBusy();
    Hack_FixDep_Add(*entry);
    // A command of the user's makes the queue it runs in more than a re-read: its failure is shown.
    m_rereadQueue = false;
    if (mode == eQueueMode_Append)
    {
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
    const bool display = Has(CProtocolSpec::eDisplay) && m_display;
    if (display)
        queue->Enqueue(std::make_unique<CUIReqBegin>(m_display.get()));
    queue->Enqueue(std::move(entry));
    if (display)
        queue->Enqueue(std::make_unique<CUIReqEnd>(m_display.get()));
    m_state = eState_Request;
    QueueStart(std::move(queue), eBusy_Announce);
    return ICommand::kResult_Success;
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
