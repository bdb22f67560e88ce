#include "External/Brusk/Thread/ThreadBase.h"

#include <wx/utils.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

namespace Brusk::Thread
{
namespace ThreadBaseDetail
{
std::atomic<int> g_alive{0};

// Threads that stay for the life of the process and run one task after the
// other. A task waits only while every crew thread is busy and no new one can
// be started; a new one is started whenever none is free.
//
// Tasks woken together run on threads that each keep to a processor of their
// own, so that they run side by side at once rather than wait, several on
// one processor, for the system to spread them; a lone task runs on a thread
// that keeps to none, which runs wherever the system finds room. The thread
// that takes a task sets where it keeps to before it runs it: a thread just
// done with a task, or just started, may take a task woken for another.
class CWorkerCrew
{
public:
    static CWorkerCrew& Get()
    {
        // Never destroyed: its threads wait on it until the process ends.
        static CWorkerCrew* crew = new CWorkerCrew;
        return *crew;
    }

    // Queues the task; it starts at the next Wake. An owner's tasks can be
    // withdrawn until they start.
    bool Submit(std::function<void()> task, const void* owner = nullptr)
    {
        std::lock_guard hold(m_lock);
        m_tasks.push_back({std::move(task), owner, nullptr});
        if (m_free + m_starting < m_tasks.size() && !StartThread() && m_threads == 0 && m_starting == 0)
        {
            m_tasks.pop_back();
            return false;
        }
        return true;
    }

    // Lets the queued tasks start, together when there are several, and
    // wakes a sleeping thread for each, each on its own: the others sleep
    // on, and the waker holds no lock a woken one waits for.
    void Wake()
    {
        std::vector<SSeat*> woken;
        {
            std::lock_guard hold(m_lock);
            const int here = CurrentProcessor();
            auto company = std::make_shared<SCompany>();
            company->waker = here;
            for (const STask& task : m_tasks)
                company->size += !task.company;
            for (STask& task : m_tasks)
                if (!task.company)
                    task.company = company;
            const size_t count = std::min(m_tasks.size(), m_asleep.size());
            // From the last to fall asleep, the threads that fit, so that
            // as few as can be have to move.
            auto pick = [&](auto&& fits) {
                for (size_t i = m_asleep.size(); i-- > 0 && woken.size() < count;)
                    if (SSeat* seat = m_asleep[i]; !seat->woken && fits(*seat))
                    {
                        seat->woken = true;
                        woken.push_back(seat);
                    }
            };
            auto roams = [](const SSeat& seat) { return seat.processor < 0; };
            if (company->size > 1)
            {
                auto alone = [&](const SSeat& seat) {
                    return std::none_of(woken.begin(), woken.end(), [&seat](const SSeat* w) { return w->processor == seat.processor; });
                };
                pick([&](const SSeat& seat) { return !roams(seat) && seat.processor != here && alone(seat); });
            }
            else
                pick(roams);
            pick([](const SSeat&) { return true; });
            std::erase_if(m_asleep, [](const SSeat* seat) { return seat->woken; });
        }
        for (SSeat* seat : woken)
            seat->bell.notify_one();
    }

    bool IsAtRest()
    {
        std::lock_guard hold(m_lock);
        return m_starting == 0 && m_free == m_threads && m_tasks.empty();
    }

    // Removes the owner's tasks that have not started.
    void Withdraw(const void* owner)
    {
        std::lock_guard hold(m_lock);
        std::erase_if(m_tasks, [owner](const STask& task) { return task.owner == owner; });
    }

private:
    // The tasks one Wake let start.
    struct SCompany
    {
        unsigned size = 0;
        // The processor of the thread that woke them, which is busy too.
        int waker = -1;
#ifdef __linux__
        // The processors its tasks keep to.
        cpu_set_t taken = [] {
            cpu_set_t none;
            CPU_ZERO(&none);
            return none;
        }();
#endif
    };
    struct STask
    {
        std::function<void()> run;
        const void* owner;
        // None until the task is woken.
        std::shared_ptr<SCompany> company;
    };
    // A crew thread's place to sleep: it is rung only when a task waits for it.
    struct SSeat
    {
        std::condition_variable bell;
        bool woken = false;
        // The processor the thread keeps to, or -1.
        int processor = -1;
    };

    // Under the lock.
    bool StartThread()
    {
        try
        {
            std::thread([this] { Serve(); }).detach();
            ++m_starting;
            return true;
        }
        catch (const std::system_error&)
        {
            return false;
        }
    }

    static int CurrentProcessor()
    {
#ifdef __linux__
        return sched_getcpu();
#else
        return -1;
#endif
    }

    // Woken tasks start in the order they were queued, those still to be
    // woken after them.
    bool HasWokenTask() const { return !m_tasks.empty() && m_tasks.front().company; }

    // The processor a thread that keeps to `kept` holds while it runs a
    // task woken with others: one none of them keeps to, rather one that
    // no other running task holds, rather not the waker's, rather its own.
    // -1 for a lone task, or when the company outnumbers the processors.
    // Under the lock.
    int TakeProcessor(SCompany& company, int kept)
    {
#ifdef __linux__
        if (company.size < 2)
            return -1;
        for (const bool unheld : {true, false})
            for (const bool notWaker : {true, false})
            {
                auto fits = [&](int cpu) {
                    return cpu >= 0 && CPU_ISSET(cpu, &m_allowed) && !CPU_ISSET(cpu, &company.taken) &&
                           (!unheld || m_held[cpu] == 0) && (!notWaker || cpu != company.waker);
                };
                for (int cpu = -1; cpu < CPU_SETSIZE; ++cpu)
                    if (const int candidate = cpu < 0 ? kept : cpu; fits(candidate))
                    {
                        CPU_SET(candidate, &company.taken);
                        ++m_held[candidate];
                        return candidate;
                    }
            }
#else
        (void)company;
        (void)kept;
#endif
        return -1;
    }

    void ReleaseProcessor(int processor)
    {
#ifdef __linux__
        if (processor >= 0)
            --m_held[processor];
#else
        (void)processor;
#endif
    }

    // Holds the calling thread to the processor, or to none with -1.
    void KeepTo(int processor)
    {
#ifdef __linux__
        cpu_set_t set = m_allowed;
        if (processor >= 0)
        {
            CPU_ZERO(&set);
            CPU_SET(processor, &set);
        }
        if (CPU_COUNT(&set) > 0)
            pthread_setaffinity_np(pthread_self(), sizeof set, &set);
#else
        (void)processor;
#endif
    }

    void Serve()
    {
        // A thread inherits where its starter keeps to: it keeps to none.
        KeepTo(-1);
        SSeat seat;
        std::unique_lock hold(m_lock);
        --m_starting;
        ++m_threads;
        for (;;)
        {
            while (!HasWokenTask())
            {
                ++m_free;
                seat.woken = false;
                m_asleep.push_back(&seat);
                seat.bell.wait(hold, [&seat] { return seat.woken; });
                --m_free;
            }
            STask task = std::move(m_tasks.front());
            m_tasks.pop_front();
            const int processor = TakeProcessor(*task.company, seat.processor);
            if (processor != seat.processor)
            {
                // Set before the task runs: it may look where it runs.
                seat.processor = processor;
                hold.unlock();
                KeepTo(processor);
            }
            else
                hold.unlock();
            task.run();
            task = {};
            hold.lock();
            ReleaseProcessor(processor);
        }
    }

    std::mutex m_lock;
    std::deque<STask> m_tasks;
    // Sleeping threads not yet woken, the last to fall asleep at the end.
    std::vector<SSeat*> m_asleep;
    size_t m_threads = 0;
    size_t m_free = 0;
    size_t m_starting = 0;
#ifdef __linux__
    // The processors the process may run on, read once.
    const cpu_set_t m_allowed = [] {
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            CPU_ZERO(&allowed);
        return allowed;
    }();
    // For each processor, the threads that keep to it while they run a task
    // woken with others.
    std::array<unsigned, CPU_SETSIZE> m_held{};
#endif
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

bool CThreadBase::S_IsCrewAtRestForTest()
{
    return ThreadBaseDetail::CWorkerCrew::Get().IsAtRest();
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
        if (!ThreadBaseDetail::CWorkerCrew::Get().Submit([shared] { shared->Run(); }, shared.get()))
            break;
    if (asked > 0)
        S_WakeCrew();
    shared->Run();
    // Helpers that have not started would find nothing left to take.
    if (asked > 0)
        ThreadBaseDetail::CWorkerCrew::Get().Withdraw(shared.get());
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
