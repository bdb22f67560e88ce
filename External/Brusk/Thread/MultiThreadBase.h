#pragma once

#include "External/Brusk/Thread/ThreadHandler.h"
#include "External/Brusk/Thread/ThreadHandlerIf.h"

#include <wx/timer.h>

#include <memory>

namespace Brusk::Thread
{
class CJobPool;

// Runs N numbered jobs over a thread handler, as many at once as the handler
// allows, starting the next job whenever one completes. A failure or a
// cancel ends in MultiThread_Abort: 50 ms after the last running job has
// completed, or at the latest 5000 ms after the cancel.
//
// Pooled, every job is made at the start and as many workers as the handler
// allows take the next job themselves as soon as they are free, so no job
// waits for the GUI thread; each job's completion still reaches the GUI
// thread, and the jobs' hooks are called as for jobs of their own. The
// workers run on the process's lasting crew of threads, so a run starts none.
class CMultiThreadBase : private wxTimer, public IThreadHandler
{
public:
    CMultiThreadBase();
    ~CMultiThreadBase() override;

    void Init(unsigned jobCount, bool pooled = false);
    bool StartThreads();
    bool StartNextThread();
    void Cancel(int code);
    bool IsError() const { return m_error; }
    // Stops the timer and gives up the thread handler; jobs still running
    // finish on their own and are told to nobody.
    void Dispose();

    void Thread_OnCompleted(EResult result, CThreadBase& thread) override;
    void Thread_OnAllCancelled() override;
    void Thread_OnJobCompleted(unsigned job) override;

    static constexpr int kAbortDelayMs = 5000;
    static constexpr int kSettleDelayMs = 50;
    // Test-only: shortens the wait for jobs that do not end after a cancel.
    static void S_SetAbortDelayForTest(int milliseconds);

protected:
    virtual CThreadBase* MultiThread_CreateThread(unsigned index) = 0;
    virtual void MultiThread_OnCompleted(CThreadBase& thread) = 0;
    virtual void MultiThread_OnAllCompleted() = 0;
    virtual void MultiThread_OnError(CThreadBase& thread) = 0;
    virtual void MultiThread_Abort(int code) = 0;

    void Notify() override;

    // No job of the pool starts any more; those no worker has taken are deleted.
    void StopPool();

private:
    bool StartPool();
    // A job has ended with this result (GUI thread).
    void OnJobDone(EResult result, CThreadBase& job);

    std::shared_ptr<CJobPool> m_pool;
    // False once the runner is being destroyed.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_pooled = false;
    CThreadHandler* m_threadHandler = nullptr;
    unsigned m_jobCnt = 0;
    unsigned m_nextJob = 0;
    unsigned m_completed = 0;
    bool m_error = false;
    int m_abortCode = 0;
    // Once aborted, completions of jobs that outlived the abort are dropped.
    bool m_aborted = false;

    static int s_abortDelayMs;
};
}  // namespace Brusk::Thread
