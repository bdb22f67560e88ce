#include "External/Brusk/Thread/MultiThreadBase.h"

namespace Brusk::Thread
{
int CMultiThreadBase::s_abortDelayMs = CMultiThreadBase::kAbortDelayMs;

CMultiThreadBase::CMultiThreadBase() = default;

CMultiThreadBase::~CMultiThreadBase()
{
    Dispose();
}

void CMultiThreadBase::S_SetAbortDelayForTest(int milliseconds)
{
    s_abortDelayMs = milliseconds;
}

void CMultiThreadBase::Init(unsigned jobCount)
{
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
    while (StartNextThread())
    {
    }
    return !m_error;
}

void CMultiThreadBase::Cancel(int code)
{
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
        StartNextThread();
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
    wxTimer::Stop();
    if (m_threadHandler)
    {
        m_threadHandler->Release();
        m_threadHandler = nullptr;
    }
}
}  // namespace Brusk::Thread
