// Runs a request queue one entry at a time: straight on after entries that
// finished inside Execute, waiting for the owner's next QueueProcess after
// the others. Failures are reported as they happen and never stop the run.
#pragma once

#include "External/Brusk/ProtocolManager/Queue.h"

#include <memory>

namespace Brusk::ProtocolManager
{
class IQueueProcessor
{
public:
    enum EResult
    {
        eDone = 0,
        eCancelled = 1,
        eFailed = 2,
    };

    // The last thing the processor does in a run: the receiver may delete it.
    virtual void OnQueueProcessed(EResult result) = 0;
    // Always with eFailed; the receiver must not delete the processor here.
    virtual void OnQueueEntryFailed(EResult result, const SQueueError& error) = 0;
    virtual ~IQueueProcessor() = default;
};

class CQueueProcessor
{
public:
    CQueueProcessor(std::unique_ptr<CQueue> queue, IQueueProcessor* receiver);
    ~CQueueProcessor();
    CQueueProcessor(const CQueueProcessor&) = delete;
    CQueueProcessor& operator=(const CQueueProcessor&) = delete;

    // Starts the run, and resumes it once the entry it waits for has finished.
    // Ignored while an entry's Execute runs.
    void QueueProcess();
    // The waiting entry's work failed or was cancelled; neither resumes.
    void OnQueueEntryFailed() { m_failed = true; }
    void OnQueueEntryCancelled() { m_cancelled = true; }
    // Null once the run has ended.
    CQueue* GetQueue() const { return m_queue.get(); }

    // eDone resumes the run; anything else drops it without a report.
    void QueueHandleResult(IQueueProcessor::EResult result);
    void QueueCleanup();
    void QueueDelete();
    void QueueDeleteCurrentEntry() { m_current.reset(); }
    // The entry that has run and waits for its answer, or null.
    CQueueEntry* GetCurrent() const { return m_current.get(); }

private:
    std::unique_ptr<CQueue> m_queue;
    std::unique_ptr<CQueueEntry> m_current;
    IQueueProcessor* m_receiver;  // not owned
    bool m_failed = false;
    bool m_cancelled = false;
    bool m_running = false;
};
}  // namespace Brusk::ProtocolManager
