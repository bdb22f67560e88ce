#include "External/Brusk/Thread/MultiThreadBase.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace Brusk::Thread
{
// The jobs of a pooled run, held by the runner and by every worker, so a
// worker never outlives the jobs it may still take. Workers take jobs in
// index order; the GUI thread takes a finished job back with its result.
class CJobPool
{
public:
    void Add(std::unique_ptr<CThreadBase> job)
    {
        m_jobs.push_back(std::move(job));
        m_results.push_back(0);
    }

    // The next job to run and its index; null when none is left.
    CThreadBase* Take(unsigned* index)
    {
        std::lock_guard hold(m_lock);
        if (m_next >= m_jobs.size())
            return nullptr;
        *index = unsigned(m_next);
        return m_jobs[m_next++].get();
    }

    // A job has ended; true when the GUI thread is to be told, false when
    // a word is already on its way that it takes this job with.
    bool SetResult(unsigned index, EResult result)
    {
        std::lock_guard hold(m_lock);
        m_results[index] = result;
        m_finished.push_back(index);
        return !std::exchange(m_told, true);
    }

    // The jobs finished since the last call, handed back to the GUI thread
    // with their results in the order they ended.
    std::vector<std::pair<std::unique_ptr<CThreadBase>, EResult>> TakeFinished()
    {
        std::lock_guard hold(m_lock);
        std::vector<std::pair<std::unique_ptr<CThreadBase>, EResult>> finished;
        finished.reserve(m_finished.size());
        for (unsigned index : m_finished)
            finished.emplace_back(std::move(m_jobs[index]), m_results[index]);
        m_finished.clear();
        m_told = false;
        return finished;
    }

    // The jobs no worker has taken; none is taken from now on.
    std::vector<std::unique_ptr<CThreadBase>> Stop()
    {
        std::lock_guard hold(m_lock);
        std::vector<std::unique_ptr<CThreadBase>> left;
        for (; m_next < m_jobs.size(); ++m_next)
            left.push_back(std::move(m_jobs[m_next]));
        return left;
    }

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<CThreadBase>> m_jobs;
    std::vector<EResult> m_results;
    size_t m_next = 0;
    std::vector<unsigned> m_finished;
    // A word to the GUI thread is on its way and not yet taken.
    bool m_told = false;
};

namespace MultiThreadBaseDetail
{
// Runs jobs of a pool one after the other until none is left or it is cancelled.
class CPoolWorker : public CThreadBase
{
public:
    explicit CPoolWorker(std::shared_ptr<CJobPool> pool) : m_pool(std::move(pool)) {}

protected:
    EResult DoThreadedWork() override
    {
        unsigned index = 0;
        while (!IsCancelRequested())
        {
            CThreadBase* job = m_pool->Take(&index);
            if (!job)
                break;
            // The job is not touched after this: the GUI thread may delete it.
            // One word covers every job that ends before the GUI thread takes
            // it, so a worker seldom wakes that thread and waits for it.
            if (m_pool->SetResult(index, job->RunAsJob()))
                Post_JobCompleted(index);
        }
        return 0;
    }

private:
    std::shared_ptr<CJobPool> m_pool;
};
}  // namespace MultiThreadBaseDetail

int CMultiThreadBase::s_abortDelayMs = CMultiThreadBase::kAbortDelayMs;

CMultiThreadBase::CMultiThreadBase() = default;

CMultiThreadBase::~CMultiThreadBase()
{
    *m_alive = false;
    Dispose();
}

void CMultiThreadBase::S_SetAbortDelayForTest(int milliseconds)
{
    s_abortDelayMs = milliseconds;
}

void CMultiThreadBase::Init(unsigned jobCount, bool pooled)
{
    m_pooled = pooled;
    m_pool.reset();
    m_jobCnt = jobCount;
    m_nextJob = 0;
    m_completed = 0;
    m_threadHandler = new CThreadHandler(0, *this);
}

bool CMultiThreadBase::StartNextThread()
{
    m_error = false;
    if (!m_threadHandler || m_nextJob >= m_jobCnt || !m_threadHandler->CanStartThread())
        return false;
    CThreadBase* thread = MultiThread_CreateThread(m_nextJob);
    if (thread && m_threadHandler->Start(thread) == 0)
    {
        ++m_nextJob;
        return true;
    }
    m_error = true;
    Cancel(-1);
    return false;
}

bool CMultiThreadBase::StartThreads()
{
    if (m_pooled)
        return StartPool();
    while (StartNextThread())
    {
    }
    return !m_error;
}

bool CMultiThreadBase::StartPool()
{
    m_error = false;
    if (!m_threadHandler || m_pool || m_jobCnt == 0)
        return true;
    m_pool = std::make_shared<CJobPool>();
    for (m_nextJob = 0; m_nextJob < m_jobCnt; ++m_nextJob)
    {
        CThreadBase* job = MultiThread_CreateThread(m_nextJob);
        if (!job)
        {
            m_error = true;
            break;
        }
        m_pool->Add(std::unique_ptr<CThreadBase>(job));
    }
    const unsigned workers = std::min(m_jobCnt, unsigned(m_threadHandler->GetMaximum()));
    for (unsigned i = 0; i < workers && !m_error; ++i)
        m_error = m_threadHandler->StartOnCrew(new MultiThreadBaseDetail::CPoolWorker(m_pool)) != 0;
    CThreadBase::S_WakeCrew();
    if (m_error)
        Cancel(-1);
    return !m_error;
}

void CMultiThreadBase::StopPool()
{
    if (m_pool)
        m_pool->Stop();
}

void CMultiThreadBase::Cancel(int code)
{
    StopPool();
    m_abortCode = code;
    if (!m_threadHandler)
    {
        Thread_OnAllCancelled();
        return;
    }
    m_threadHandler->Cancel();
    wxTimer::Start(s_abortDelayMs, wxTIMER_ONE_SHOT);
}

void CMultiThreadBase::Thread_OnCompleted(EResult result, CThreadBase& thread)
{
    // A worker of the pool: its jobs have been told of one by one.
    if (!m_pooled)
        OnJobDone(result, thread);
}

void CMultiThreadBase::Thread_OnJobCompleted(unsigned)
{
    if (!m_pool)
        return;
    // A hook may give this runner up, or delete it, while there are jobs
    // left to tell of: they are then told to nobody, as later events are.
    const std::shared_ptr<bool> alive = m_alive;
    for (auto& [job, result] : m_pool->TakeFinished())
    {
        if (!*alive || !m_threadHandler)
            break;
        OnJobDone(result, *job);
    }
}

void CMultiThreadBase::OnJobDone(EResult result, CThreadBase& thread)
{
    if (m_aborted)
        return;
    ++m_completed;
    if (result != 0)
    {
        MultiThread_OnError(thread);
        return;
    }
    MultiThread_OnCompleted(thread);
    if (m_completed < m_jobCnt)
    {
        if (!m_pooled)
            StartNextThread();
    }
    else
        MultiThread_OnAllCompleted();
}

void CMultiThreadBase::Thread_OnAllCancelled()
{
    if (!wxTimer::IsRunning())
        return;
    wxTimer::Stop();
    wxTimer::Start(kSettleDelayMs, wxTIMER_ONE_SHOT);
}

void CMultiThreadBase::Notify()
{
    m_aborted = true;
    MultiThread_Abort(m_abortCode);
}

void CMultiThreadBase::Dispose()
{
    StopPool();
    wxTimer::Stop();
    if (m_threadHandler)
    {
        m_threadHandler->Release();
        m_threadHandler = nullptr;
    }
}
}  // namespace Brusk::Thread
