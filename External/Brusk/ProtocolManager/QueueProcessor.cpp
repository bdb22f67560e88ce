/*
 * The loop in QueueProcess takes an entry, runs it, and either goes round again or returns with
 * the entry kept in m_current. The owner's next call frees that entry and carries on. An empty
 * queue is destroyed before the receiver hears the result, so a later call finds no queue and
 * returns.
 */
#include "External/Brusk/ProtocolManager/QueueProcessor.h"

namespace Brusk::ProtocolManager
{
CQueueProcessor::CQueueProcessor(std::unique_ptr<CQueue> queue, IQueueProcessor* receiver)
    : m_queue(std::move(queue)), m_receiver(receiver)
{
}

CQueueProcessor::~CQueueProcessor()
{
    QueueDelete();
}

void CQueueProcessor::QueueProcess()
{
    for (;;)
    {
        // A resume raised from inside the running entry's own Execute.
        if (m_running)
            return;
        m_current.reset();
        if (!m_queue)
            return;
        if (m_queue->IsEmpty())
        {
            m_queue.reset();
            // Failure outranks cancellation: a run that saw both reports eFailed.
            const IQueueProcessor::EResult result = m_failed      ? IQueueProcessor::eFailed
                                                    : m_cancelled ? IQueueProcessor::eCancelled
                                                                  : IQueueProcessor::eDone;
            // May delete this processor: nothing may follow.
            m_receiver->OnQueueProcessed(result);
            return;
        }
        m_current = m_queue->Dequeue();
        m_running = true;
        const int executed = m_current->Execute();
        m_running = false;
        if (executed != 0)
        {
            m_failed = true;
            // A copy, so the texts stay valid if the receiver calls QueueDelete during the report,
            // which frees m_current. The loop then ends at the null queue check.
            const SQueueError error = m_current->GetError();
            m_receiver->OnQueueEntryFailed(IQueueProcessor::eFailed, error);
            continue;
        }
        if (!m_current->WasSynchronous())
            return;
    }
}

void CQueueProcessor::QueueHandleResult(IQueueProcessor::EResult result)
{
    if (result == IQueueProcessor::eDone)
        QueueProcess();
    else
        QueueDelete();
}

void CQueueProcessor::QueueCleanup()
{
    if (m_queue)
        QueueDelete();
}

void CQueueProcessor::QueueDelete()
{
    m_current.reset();
    m_queue.reset();
}
}  // namespace Brusk::ProtocolManager
