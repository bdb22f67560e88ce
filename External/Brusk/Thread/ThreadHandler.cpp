#include "External/Brusk/Thread/ThreadHandler.h"

#include <wx/app.h>

#include <sched.h>

#include <algorithm>

namespace Brusk::Thread
{
int CThreadHandler::s_processorCountForTest = 0;

CThreadHandler::CThreadHandler(EThreadCnt count, IThreadHandler& handler)
    : m_handler(&handler), m_target(std::make_shared<CPostTarget>(this)), m_maximum(S_Maximum(count))
{
    Bind(wxEVT_MENU, &CThreadHandler::OnStarted, this, kEvtStarted);
    Bind(wxEVT_MENU, &CThreadHandler::OnCompleted, this, kEvtCompleted);
    Bind(wxEVT_MENU, &CThreadHandler::OnJobCompleted, this, kEvtJobCompleted);
}

CThreadHandler::~CThreadHandler()
{
    // Threads still working post to nobody from now on.
    m_target->Detach();
    Dispose();
}

int CThreadHandler::S_Maximum(EThreadCnt count)
{
    if (count == 0)
    {
        const int cpus = s_processorCountForTest != 0 ? s_processorCountForTest : S_UsableProcessors();
        return cpus >= 1 ? std::min(cpus, kSlotCnt) : 1;
    }
    return count > static_cast<EThreadCnt>(kSlotCnt) ? kSlotCnt : static_cast<int>(count);
}

int CThreadHandler::S_UsableProcessors()
{
    // A process confined to some processors (taskset, a container's cpuset)
    // gains nothing from threads for the others.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const int online = wxThread::GetCPUCount();
    return online >= 1 ? online : 1;
}

void CThreadHandler::S_SetProcessorCountForTest(int count)
{
    s_processorCountForTest = count;
}

int CThreadHandler::TakeSlot(CThreadBase* thread)
{
    int slot = 0;
    while (slot < kSlotCnt && m_slots[slot])
        ++slot;
    if (slot == kSlotCnt)
        return -1;
    m_slots[slot] = thread;
    thread->Init(m_target, static_cast<unsigned>(slot));
    return slot;
}

void CThreadHandler::LetGo(CThreadBase* thread)
{
    if (thread->IsOnCrew())
        thread->ReleaseFromCrew();
    else
        thread->Delete();
}

int CThreadHandler::StartOnCrew(CThreadBase* thread)
{
    const int slot = TakeSlot(thread);
    if (slot < 0)
        return 2;
    ++m_running;
    if (!thread->RunOnCrew())
    {
        m_slots[slot] = nullptr;
        --m_running;
        delete thread;
        return 2;
    }
    return 0;
}

int CThreadHandler::Start(CThreadBase* thread)
{
    const int slot = TakeSlot(thread);
    if (slot < 0)
        return 2;
    if (thread->Create() != wxTHREAD_NO_ERROR)
    {
        // A thread that never ran is ours to delete; leaving it in the slot
        // would let Dispose ask a thread that does not exist to end.
        m_slots[slot] = nullptr;
        delete thread;
        return 2;
    }
    ++m_running;
    thread->Run();
    return 0;
}

void CThreadHandler::Cancel()
{
    m_cancelled = true;
    for (CThreadBase* thread : m_slots)
        if (thread)
            thread->Cancel();
}

void CThreadHandler::Remove(CThreadBase* thread)
{
    if (!thread)
        return;
    for (CThreadBase*& slot : m_slots)
    {
        if (slot == thread)
        {
            slot = nullptr;
            --m_running;
            return;
        }
    }
}

void CThreadHandler::Delete(CThreadBase* thread)
{
    if (thread)
        LetGo(thread);
}

void CThreadHandler::Dispose()
{
    for (CThreadBase*& slot : m_slots)
    {
        if (!slot)
            continue;
        CThreadBase* thread = slot;
        slot = nullptr;
        --m_running;
        LetGo(thread);
    }
}

void CThreadHandler::Init()
{
    for (CThreadBase*& slot : m_slots)
        slot = nullptr;
}

void CThreadHandler::Release()
{
    m_handler = nullptr;
    m_released = true;
    Cancel();
    if (m_running == 0 && !m_inCompletion)
        delete this;
}

CThreadBase* CThreadHandler::KnownThread(const wxCommandEvent& event) const
{
    const long slot = event.GetExtraLong();
    auto* thread = static_cast<CThreadBase*>(event.GetClientData());
    if (!thread || slot < 0 || slot >= kSlotCnt || m_slots[slot] != thread)
        return nullptr;
    return thread;
}

void CThreadHandler::OnStarted(wxCommandEvent&) {}

void CThreadHandler::OnJobCompleted(wxCommandEvent& event)
{
    // The worker stays in its slot until its own completion, which follows
    // this one: the handler cannot go away inside the call.
    if (!KnownThread(event) || !m_handler)
        return;
    m_inCompletion = true;
    m_handler->Thread_OnJobCompleted(static_cast<unsigned>(event.GetInt()));
    m_inCompletion = false;
}

void CThreadHandler::OnCompleted(wxCommandEvent& event)
{
    const EResult result = event.GetInt();
    CThreadBase* thread = KnownThread(event);
    if (!thread)
        return;  // from a thread already given up; it must not be touched
    m_slots[thread->GetID()] = nullptr;
    --m_running;

    if (m_handler)
    {
        // The listener may give this handler up from inside the call.
        m_inCompletion = true;
        m_handler->Thread_OnCompleted(result, *thread);
        m_inCompletion = false;
    }
    LetGo(thread);

    if (m_released)
    {
        // Still inside this handler's own event processing: deleted later.
        if (m_running == 0 && wxTheApp)
            wxTheApp->ScheduleForDestruction(this);
        return;
    }
    if (m_cancelled && m_running == 0 && m_handler)
        m_handler->Thread_OnAllCancelled();
}
}  // namespace Brusk::Thread
