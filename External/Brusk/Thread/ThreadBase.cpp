#include "External/Brusk/Thread/ThreadBase.h"

#include <wx/utils.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <system_error>
#include <thread>

namespace Brusk::Thread
{
namespace ThreadBaseDetail
{
std::atomic<int> g_alive{0};

// Threads that stay for the life of the process and run one task after the
// other. A task waits only while every crew thread is busy and no new one can
// be started; a new one is started whenever none is free.
class CWorkerCrew
{
public:
    static CWorkerCrew& Get()
    {
        // Never destroyed: its threads wait on it until the process ends.
        static CWorkerCrew* crew = new CWorkerCrew;
        return *crew;
    }

    // Queues the task; it starts at the next Wake.
    bool Submit(std::function<void()> task)
    {
        std::lock_guard hold(m_lock);
        m_tasks.push_back(std::move(task));
        if (m_free + m_starting < m_tasks.size())
        {
            try
            {
                std::thread([this] { Serve(); }).detach();
                ++m_starting;
            }
            catch (const std::system_error&)
            {
                if (m_threads == 0 && m_starting == 0)
                {
                    m_tasks.pop_back();
                    return false;
                }
            }
        }
        return true;
    }

    // Lets the queued tasks start, all with one call: a thread woken one at a
    // time can take the processor of the one still waking the others.
    void Wake() { m_wake.notify_all(); }

private:
    void Serve()
    {
        std::unique_lock hold(m_lock);
        --m_starting;
        ++m_threads;
        for (;;)
        {
            ++m_free;
            m_wake.wait(hold, [this] { return !m_tasks.empty(); });
            --m_free;
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            hold.unlock();
            task();
            task = nullptr;
            hold.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    size_t m_threads = 0;
    size_t m_free = 0;
    size_t m_starting = 0;
};
}  // namespace ThreadBaseDetail

CThreadBase::CThreadBase() : wxThread(wxTHREAD_DETACHED)
{
    ++ThreadBaseDetail::g_alive;
}

CThreadBase::~CThreadBase()
{
    --ThreadBaseDetail::g_alive;
}

int CThreadBase::S_GetAliveCountForTest()
{
    return ThreadBaseDetail::g_alive;
}

void CPostTarget::Post(const wxEvent& event)
{
    std::lock_guard lock(m_lock);
    if (m_handler)
        m_handler->AddPendingEvent(event);
}

void CPostTarget::Detach()
{
    std::lock_guard lock(m_lock);
    m_handler = nullptr;
}

void CThreadBase::Init(wxEvtHandler* handler, unsigned id)
{
    Init(handler ? std::make_shared<CPostTarget>(handler) : nullptr, id);
}

void CThreadBase::Init(std::shared_ptr<CPostTarget> target, unsigned id)
{
    m_target = std::move(target);
    m_id = id;
}

void CThreadBase::Post(int id, int value, const wxString& text)
{
    if (!m_target)
        return;
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetInt(value);
    event.SetString(text);
    event.SetClientData(this);
    // The slot lets the handler recognise its own threads without touching them.
    event.SetExtraLong(static_cast<long>(m_id));
    m_target->Post(event);
}

void CThreadBase::Post_Started()
{
    Post(kEvtStarted, 0, wxString());
}

void CThreadBase::Post_Progress(unsigned progress)
{
    Post(kEvtProgress, static_cast<int>(progress), wxString());
}

void CThreadBase::Post_Message(const wxString& message)
{
    // A copy of its own: the event crosses threads.
    Post(kEvtMessage, 0, wxString(message.wc_str()));
}

void CThreadBase::Post_Completed(EResult result)
{
    Post(kEvtCompleted, result, wxString());
}

void CThreadBase::Post_JobCompleted(unsigned job)
{
    Post(kEvtJobCompleted, static_cast<int>(job), wxString());
}

bool CThreadBase::RunOnCrew()
{
    m_onCrew = true;
    return ThreadBaseDetail::CWorkerCrew::Get().Submit([this] { CrewWork(); });
}

void CThreadBase::S_WakeCrew()
{
    ThreadBaseDetail::CWorkerCrew::Get().Wake();
}

namespace ThreadBaseDetail
{
// The pieces of one S_SharePieces, held by the caller and its helpers: a
// helper that starts after the last piece has run finds nothing left.
struct SSharedPieces
{
    SSharedPieces(unsigned count, const std::function<void(unsigned)>& work) : count(count), work(&work) {}

    // Runs pieces until none is left to take.
    void Run()
    {
        for (unsigned i; (i = next.fetch_add(1)) < count;)
        {
            (*work)(i);
            if (done.fetch_add(1) + 1 == count)
            {
                std::lock_guard hold(lock);
                ended.notify_all();
            }
        }
    }

    const unsigned count;
    // The caller's, valid until every piece has run, never after.
    const std::function<void(unsigned)>* work;
    std::atomic<unsigned> next{0};
    std::atomic<unsigned> done{0};
    std::mutex lock;
    std::condition_variable ended;
};
}  // namespace ThreadBaseDetail

void CThreadBase::S_SharePieces(unsigned pieces, unsigned helpers, const std::function<void(unsigned)>& work)
{
    auto shared = std::make_shared<ThreadBaseDetail::SSharedPieces>(pieces, work);
    helpers = std::min(helpers, pieces > 0 ? pieces - 1 : 0);
    unsigned asked = 0;
    for (; asked < helpers; ++asked)
        if (!ThreadBaseDetail::CWorkerCrew::Get().Submit([shared] { shared->Run(); }))
            break;
    if (asked > 0)
        S_WakeCrew();
    shared->Run();
    // The last pieces may still run on helpers: their end is near, so it
    // is waited for briefly before sleeping.
    if (SpinBriefly([&] { return shared->done.load() >= pieces; }))
        return;
    std::unique_lock hold(shared->lock);
    shared->ended.wait(hold, [&] { return shared->done.load() >= pieces; });
}

void CThreadBase::CrewWork()
{
    // No "started": nobody waits for it, and every word wakes the GUI thread.
    const EResult result = DoThreadedWork();
    // The object stays until it is both finished here and released by the GUI thread.
    Post_Completed(result);
    if (m_crewState.exchange(kCrew_Finished) == kCrew_Released)
        delete this;
}

void CThreadBase::ReleaseFromCrew()
{
    if (m_crewState.exchange(kCrew_Released) == kCrew_Finished)
        delete this;
}

wxThread::ExitCode CThreadBase::Entry()
{
    Post_Started();
    const EResult result = DoThreadedWork();
    Post_Completed(result);
    while (!TestDestroy())
        wxMilliSleep(100);
    return nullptr;
}
}  // namespace Brusk::Thread
