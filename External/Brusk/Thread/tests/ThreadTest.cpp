#include "External/Brusk/Thread/MultiThreadBase.h"
#include "External/Brusk/Thread/ThreadBase.h"
#include "External/Brusk/Thread/ThreadHandler.h"
#include "tests/support/LastingLoop.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ThreadTests
{
using namespace Brusk::Thread;

// Runs the GUI thread's event loop until done() or the time-out.
bool RunUntil(const std::function<bool()>& done, long timeoutMs = 20000)
{
    wxEventLoop* const loop = &KorvaloTest::LastingLoop();
    wxEventLoopActivator active(loop);
    wxStopWatch clock;
    while (!done())
    {
        if (clock.Time() > timeoutMs)
            return false;
        loop->DispatchTimeout(5);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();  // also deletes what was scheduled for destruction
    }
    return true;
}

void RunFor(long ms)
{
    wxStopWatch clock;
    RunUntil([&] { return clock.Time() >= ms; }, ms + 1000);
}

// Shared with the workers; held by them, so it outlives a runner that is gone.
struct SShared
{
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<bool> releaseHung{false};
    // Set: the first jobs wait (up to 5 s) until this many run at once, so
    // that a busy machine cannot hide the overlap a test counts on.
    int overlap = 0;
};

struct SJobSpec
{
    int sleepMs = 30;
    EResult result = 0;
    bool hang = false;  // ignores cancel until released
};

class CJob : public CThreadBase
{
public:
    CJob(unsigned index, std::shared_ptr<SShared> shared, SJobSpec spec)
        : index(index), m_shared(std::move(shared)), m_spec(spec)
    {
    }
    ~CJob() override { ++m_shared->destroyed; }

    const unsigned index;

protected:
    EResult DoThreadedWork() override
    {
        ++m_shared->started;
        const int now = ++m_shared->running;
        int seen = m_shared->maxRunning;
        while (now > seen && !m_shared->maxRunning.compare_exchange_weak(seen, now))
        {
        }
        for (int waited = 0; m_shared->maxRunning < m_shared->overlap && waited < 30000; ++waited)
            wxMilliSleep(1);
        if (m_spec.hang)
        {
            while (!m_shared->releaseHung)
                wxMilliSleep(5);
        }
        else
            wxMilliSleep(m_spec.sleepMs);
        --m_shared->running;
        ++m_shared->finished;
        return m_spec.result;
    }

private:
    std::shared_ptr<SShared> m_shared;
    SJobSpec m_spec;
};

class CRunner : public CMultiThreadBase
{
public:
    explicit CRunner(std::shared_ptr<SShared> shared) : m_shared(std::move(shared)) {}

    std::function<SJobSpec(unsigned)> spec = [](unsigned) { return SJobSpec(); };
    int cancelCodeOnError = 7;
    // Set: the runner deletes itself when all jobs are done, as owners often do.
    std::atomic<bool>* deleteSelfWhenDone = nullptr;

    std::vector<unsigned> created;
    std::vector<unsigned> completed;
    std::vector<unsigned> errors;
    int allCompleted = 0;
    std::optional<int> aborted;
    int abortCount = 0;
    bool allOnGuiThread = true;
    wxStopWatch clock;
    long lastCompletionAt = -1;
    long abortAt = -1;

protected:
    CThreadBase* MultiThread_CreateThread(unsigned index) override
    {
        Check();
        created.push_back(index);
        return new CJob(index, m_shared, spec(index));
    }
    void MultiThread_OnCompleted(CThreadBase& thread) override
    {
        Check();
        completed.push_back(static_cast<CJob&>(thread).index);
        lastCompletionAt = clock.Time();
    }
    void MultiThread_OnAllCompleted() override
    {
        Check();
        ++allCompleted;
        if (deleteSelfWhenDone)
        {
            *deleteSelfWhenDone = true;
            delete this;
        }
    }
    void MultiThread_OnError(CThreadBase& thread) override
    {
        Check();
        errors.push_back(static_cast<CJob&>(thread).index);
        lastCompletionAt = clock.Time();
        Cancel(cancelCodeOnError);
    }
    void MultiThread_Abort(int code) override
    {
        Check();
        aborted = code;
        ++abortCount;
        abortAt = clock.Time();
    }

private:
    void Check() { allOnGuiThread = allOnGuiThread && wxThread::IsMain(); }
    std::shared_ptr<SShared> m_shared;
};

class WorkerThreads : public ::testing::Test
{
protected:
    void SetUp() override { CThreadHandler::S_SetProcessorCountForTest(4); }
    void TearDown() override
    {
        CThreadHandler::S_SetProcessorCountForTest(0);
        CMultiThreadBase::S_SetAbortDelayForTest(CMultiThreadBase::kAbortDelayMs);
    }
};

std::vector<unsigned> Sorted(std::vector<unsigned> v)
{
    std::sort(v.begin(), v.end());
    return v;
}
}  // namespace ThreadTests

using ThreadTests::WorkerThreads;

// Helpers woken together each keep to a processor of their own, none to the
// caller's, so that they run side by side at once; a lone helper keeps to
// none and runs wherever there is room. First in the file, while no worker
// of another test is still busy.
TEST(CrewProcessors, HelpersWokenTogetherKeepToProcessorsOfTheirOwnALoneOneToNone)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const unsigned threads = unsigned(std::min(CPU_COUNT(&allowed), 4));
    if (threads < 3)
        GTEST_SKIP() << "fewer than three processors";
    struct SHelper
    {
        int processors;
        int processor;
    };
    // Every piece waits until each thread of the share holds one, so that
    // no thread takes two.
    auto share = [](unsigned pieces) {
        std::vector<SHelper> helpers;
        std::mutex lock;
        std::atomic<unsigned> arrived{0};
        bool together = true;
        const auto caller = std::this_thread::get_id();
        Brusk::Thread::CThreadBase::S_SharePieces(pieces, pieces - 1, [&](unsigned) {
            ++arrived;
            wxStopWatch clock;
            while (arrived.load() < pieces && clock.Time() < 30000)
                std::this_thread::yield();
            cpu_set_t mine;
            sched_getaffinity(0, sizeof mine, &mine);
            std::lock_guard hold(lock);
            together = together && arrived.load() >= pieces;
            if (std::this_thread::get_id() != caller)
                helpers.push_back({CPU_COUNT(&mine), sched_getcpu()});
        });
        EXPECT_TRUE(together);
        return helpers;
    };
    // The first share starts the threads, which then sleep until the next.
    share(threads);
    const std::vector<SHelper> together = share(threads);
    ASSERT_EQ(together.size(), threads - 1);
    std::vector<int> processors;
    for (const SHelper& helper : together)
    {
        EXPECT_EQ(helper.processors, 1);
        processors.push_back(helper.processor);
    }
    std::sort(processors.begin(), processors.end());
    EXPECT_EQ(std::adjacent_find(processors.begin(), processors.end()), processors.end());

    const std::vector<SHelper> alone = share(2);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].processors, CPU_COUNT(&allowed));
}

TEST(ThreadHandlerMaximum, CountsMapToSlots)
{
    using Brusk::Thread::CThreadHandler;
    struct SCase
    {
        const char* name;
        unsigned count;
        int processors;  // as the platform reports them; -1 unknown
        int expect;
    };
    const SCase cases[] = {
        {"explicit", 3, 8, 3},
        {"above the slots", 1000, 8, 128},
        {"exactly the slots", 128, 8, 128},
        {"one per processor", 0, 6, 6},
        {"processors unknown", 0, -1, 1},
        {"more processors than slots", 0, 500, 128},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CThreadHandler::S_SetProcessorCountForTest(c.processors);
        EXPECT_EQ(CThreadHandler::S_Maximum(c.count), c.expect);
    }
    CThreadHandler::S_SetProcessorCountForTest(0);
}

TEST_F(WorkerThreads, WorkerPostsItsEventsToTheGuiThread)
{
    using namespace ThreadTests;
    struct SSeen
    {
        int id, value;
        std::string text;
        void* thread;
        bool onGui;
    };
    std::vector<SSeen> seen;
    wxEvtHandler receiver;
    receiver.Bind(wxEVT_MENU,
                  [&](wxCommandEvent& e)
                  {
                      seen.push_back({e.GetId(), e.GetInt(), e.GetString().utf8_string(), e.GetClientData(),
                                      wxThread::IsMain()});
                  });

    class CChatty : public CThreadBase
    {
    protected:
        EResult DoThreadedWork() override
        {
            Post_Progress(42);
            Post_Message(wxString::FromUTF8("h\xC3\xA9llo"));
            return 9;
        }
    };
    auto* thread = new CChatty;
    thread->Init(&receiver, 3);
    ASSERT_EQ(thread->Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(thread->Run(), wxTHREAD_NO_ERROR);
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 4; }));
    thread->Delete();
    RunFor(150);

    ASSERT_EQ(seen.size(), 4u);
    const int ids[] = {201, 202, 203, 204};
    const int values[] = {0, 42, 0, 9};
    const char* texts[] = {"", "", "h\xC3\xA9llo", ""};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(seen[i].id, ids[i]);
        EXPECT_EQ(seen[i].value, values[i]);
        EXPECT_EQ(seen[i].text, texts[i]);
        EXPECT_EQ(seen[i].thread, static_cast<void*>(thread));
        EXPECT_TRUE(seen[i].onGui);
    }
}

TEST_F(WorkerThreads, TenJobsOverFourSlots)
{
    using namespace ThreadTests;
    auto shared = std::make_shared<SShared>();
    shared->overlap = 4;
    {
        CRunner runner(shared);
        runner.spec = [](unsigned i) { return SJobSpec{20 + static_cast<int>(i % 3) * 15, 0, false}; };
        runner.Init(10);
        EXPECT_TRUE(runner.StartThreads());
        EXPECT_EQ(runner.created, (std::vector<unsigned>{0, 1, 2, 3}));

        ASSERT_TRUE(RunUntil([&] { return runner.allCompleted > 0; }));
        EXPECT_EQ(runner.allCompleted, 1);
        EXPECT_EQ(runner.created, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(Sorted(runner.completed), runner.created);
        EXPECT_EQ(shared->maxRunning.load(), 4);
        EXPECT_FALSE(runner.aborted.has_value());
        EXPECT_TRUE(runner.allOnGuiThread);
    }
    EXPECT_TRUE(RunUntil([&] { return shared->destroyed == 10; }));
}

TEST_F(WorkerThreads, NoJobsStartsNothing)
{
    using namespace ThreadTests;
    auto shared = std::make_shared<SShared>();
    CRunner runner(shared);
    runner.Init(0);
    EXPECT_TRUE(runner.StartThreads());
    RunFor(100);
    EXPECT_TRUE(runner.created.empty());
    EXPECT_EQ(runner.allCompleted, 0);
    EXPECT_TRUE(runner.completed.empty());
}

TEST_F(WorkerThreads, FailingJobAbortsTheRestAfterTheLastCompletes)
{
    using namespace ThreadTests;
    auto shared = std::make_shared<SShared>();
    {
        CRunner runner(shared);
        runner.spec = [](unsigned i) { return i == 1 ? SJobSpec{5, 3, false} : SJobSpec{200, 0, false}; };
        runner.Init(10);
        EXPECT_TRUE(runner.StartThreads());

        ASSERT_TRUE(RunUntil([&] { return runner.aborted.has_value(); }));
        EXPECT_EQ(*runner.aborted, 7);
        EXPECT_EQ(runner.errors, (std::vector<unsigned>{1}));
        EXPECT_EQ(runner.created, (std::vector<unsigned>{0, 1, 2, 3}));
        EXPECT_EQ(Sorted(runner.completed), (std::vector<unsigned>{0, 2, 3}));
        EXPECT_EQ(runner.allCompleted, 0);
        const long settle = runner.abortAt - runner.lastCompletionAt;
        EXPECT_GE(settle, 45);
        // Well below the delay the runner would use untold.
        EXPECT_LT(settle, CMultiThreadBase::kAbortDelayMs - 1000);

        RunFor(100);
        EXPECT_EQ(runner.abortCount, 1);
        EXPECT_TRUE(runner.allOnGuiThread);
    }
    EXPECT_TRUE(RunUntil([&] { return shared->destroyed == 4; }));
}

TEST_F(WorkerThreads, HungJobIsAbortedAtTheTimeoutAndItsLateCompletionIsDropped)
{
    using namespace ThreadTests;
    Brusk::Thread::CMultiThreadBase::S_SetAbortDelayForTest(300);
    auto shared = std::make_shared<SShared>();
    {
        CRunner runner(shared);
        runner.spec = [](unsigned i) { return i == 0 ? SJobSpec{0, 0, true} : SJobSpec{10, 0, false}; };
        runner.Init(2);
        EXPECT_TRUE(runner.StartThreads());
        ASSERT_TRUE(RunUntil([&] { return runner.completed.size() == 1; }));

        const long cancelAt = runner.clock.Time();
        runner.Cancel(5);
        ASSERT_TRUE(RunUntil([&] { return runner.aborted.has_value(); }));
        EXPECT_EQ(*runner.aborted, 5);
        EXPECT_GE(runner.abortAt - cancelAt, 280);

        shared->releaseHung = true;
        ASSERT_TRUE(RunUntil([&] { return shared->destroyed == 2; }));
        EXPECT_EQ(runner.completed, (std::vector<unsigned>{1}));
        EXPECT_EQ(runner.allCompleted, 0);
        EXPECT_EQ(runner.abortCount, 1);
    }
}

TEST_F(WorkerThreads, RunnerGoneBeforeAHungJobEnds)
{
    using namespace ThreadTests;
    Brusk::Thread::CMultiThreadBase::S_SetAbortDelayForTest(100);
    auto shared = std::make_shared<SShared>();
    {
        auto runner = std::make_unique<CRunner>(shared);
        runner->spec = [](unsigned) { return SJobSpec{0, 0, true}; };
        runner->Init(3);
        EXPECT_TRUE(runner->StartThreads());
        runner->Cancel(4);
        ASSERT_TRUE(RunUntil([&] { return runner->aborted.has_value(); }));
        runner.reset();  // as a caller does once told of the abort
    }
    // The jobs end later; their completions reach a handler that is still there.
    RunFor(50);
    shared->releaseHung = true;
    EXPECT_TRUE(RunUntil([&] { return shared->destroyed == 3; }));
    RunFor(50);
}

TEST_F(WorkerThreads, RunnerMayDeleteItselfWhenToldAllCompleted)
{
    using namespace ThreadTests;
    auto shared = std::make_shared<SShared>();
    std::atomic<bool> deleted{false};
    auto* runner = new CRunner(shared);
    runner->deleteSelfWhenDone = &deleted;
    runner->Init(6);
    EXPECT_TRUE(runner->StartThreads());
    ASSERT_TRUE(RunUntil([&] { return deleted.load(); }));
    EXPECT_TRUE(RunUntil([&] { return shared->destroyed == 6; }));
    RunFor(50);  // the thread handler goes with the next idle time
}

TEST_F(WorkerThreads, LastCompletionAfterCancelIsFollowedByAllCancelled)
{
    using namespace ThreadTests;
    class CLog : public Brusk::Thread::IThreadHandler
    {
    public:
        std::vector<std::string> log;
        void Thread_OnCompleted(EResult result, CThreadBase&) override
        {
            log.push_back("completed " + std::to_string(result));
        }
        void Thread_OnAllCancelled() override { log.push_back("all cancelled"); }
    };
    auto shared = std::make_shared<SShared>();
    CLog listener;
    auto* handler = new CThreadHandler(2, listener);
    EXPECT_EQ(handler->Start(new CJob(0, shared, SJobSpec{40, 0, false})), 0);
    EXPECT_EQ(handler->Start(new CJob(1, shared, SJobSpec{80, 6, false})), 0);
    EXPECT_FALSE(handler->CanStartThread());
    handler->Cancel();
    EXPECT_TRUE(handler->IsWorking());

    ASSERT_TRUE(RunUntil([&] { return listener.log.size() == 3; }));
    // On a loaded machine the two jobs may end in either order; what counts is
    // that "all cancelled" follows the last completion.
    EXPECT_EQ(listener.log.back(), "all cancelled");
    std::vector<std::string> completions(listener.log.begin(), listener.log.end() - 1);
    std::sort(completions.begin(), completions.end());
    EXPECT_EQ(completions, (std::vector<std::string>{"completed 0", "completed 6"}));
    EXPECT_FALSE(handler->IsWorking());
    EXPECT_FALSE(handler->CanStartThread());
    handler->Release();
    EXPECT_TRUE(RunUntil([&] { return shared->destroyed == 2; }));
}

TEST_F(WorkerThreads, HandlerDeletedWhileItsJobsRun)
{
    using namespace ThreadTests;
    class CSilent : public Brusk::Thread::IThreadHandler
    {
    public:
        int calls = 0;
        void Thread_OnCompleted(EResult, CThreadBase&) override { ++calls; }
        void Thread_OnAllCancelled() override { ++calls; }
    };
    auto shared = std::make_shared<SShared>();
    CSilent listener;
    auto* handler = new CThreadHandler(3, listener);
    for (unsigned i = 0; i < 3; ++i)
        ASSERT_EQ(handler->Start(new CJob(i, shared, SJobSpec{60, 0, false})), 0);
    delete handler;  // the jobs are still sleeping
    // They complete and post to the handler that is gone, then end.
    EXPECT_TRUE(RunUntil([&] { return shared->destroyed == 3; }));
    RunFor(50);
    EXPECT_EQ(listener.calls, 0);
}

TEST(ThreadHandlerMaximum, OnePerProcessorThisProcessMayRunOn)
{
    using Brusk::Thread::CThreadHandler;
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = 0;
    while (!CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int confined = CThreadHandler::S_UsableProcessors();
    const int maximum = CThreadHandler::S_Maximum(0);
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(confined, 1);
    EXPECT_EQ(maximum, 1);
    EXPECT_EQ(CThreadHandler::S_UsableProcessors(), CPU_COUNT(&saved));
}

// Pooled, the workers go from one job to the next by themselves: all ten
// jobs run while the GUI thread handles no event at all, never more than
// four at once, and their completions reach it afterwards, one per job.
TEST_F(WorkerThreads, PooledJobsRunWithoutWaitingForTheGuiThread)
{
    using namespace ThreadTests;
    auto shared = std::make_shared<SShared>();
    shared->overlap = 4;
    {
        CRunner runner(shared);
        runner.spec = [](unsigned i) { return SJobSpec{5 + static_cast<int>(i % 3) * 5, 0, false}; };
        runner.Init(10, true);
        EXPECT_TRUE(runner.StartThreads());
        EXPECT_EQ(runner.created, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        wxStopWatch clock;
        while (shared->finished < 10 && clock.Time() < 30000)
            wxMilliSleep(2);
        EXPECT_EQ(shared->finished.load(), 10);
        EXPECT_TRUE(runner.completed.empty());

        ASSERT_TRUE(RunUntil([&] { return runner.allCompleted > 0; }));
        EXPECT_EQ(runner.allCompleted, 1);
        EXPECT_EQ(Sorted(runner.completed), runner.created);
        EXPECT_EQ(shared->maxRunning.load(), 4);
        EXPECT_FALSE(runner.aborted.has_value());
        EXPECT_TRUE(runner.allOnGuiThread);
    }
    EXPECT_TRUE(RunUntil([&] { return shared->destroyed == 10; }));
}

// A failing pooled job stops the pool: jobs no worker has taken never run
// and are deleted, and the abort follows the last running job.
TEST_F(WorkerThreads, PooledFailureLeavesTheRestUnrun)
{
    using namespace ThreadTests;
    CThreadHandler::S_SetProcessorCountForTest(2);
    auto shared = std::make_shared<SShared>();
    {
        CRunner runner(shared);
        runner.spec = [](unsigned i) { return i == 0 ? SJobSpec{5, 3, false} : SJobSpec{150, 0, false}; };
        runner.Init(20, true);
        EXPECT_TRUE(runner.StartThreads());

        ASSERT_TRUE(RunUntil([&] { return runner.aborted.has_value(); }));
        EXPECT_EQ(*runner.aborted, 7);
        EXPECT_EQ(runner.errors, (std::vector<unsigned>{0}));
        EXPECT_EQ(runner.allCompleted, 0);
        EXPECT_EQ(shared->running.load(), 0);
        EXPECT_LT(shared->started.load(), 20);
        EXPECT_EQ(runner.completed.size() + 1, size_t(shared->started.load()));
        // The ones still waiting were deleted when the pool stopped.
        EXPECT_GE(shared->destroyed.load(), 20 - shared->started.load());
    }
    EXPECT_TRUE(RunUntil([&] { return shared->destroyed == 20; }));
}

// The owner may go away while pooled jobs run; they end on their own and
// every job is deleted.
TEST_F(WorkerThreads, PooledRunnerGoneWhileItsJobsRun)
{
    using namespace ThreadTests;
    auto shared = std::make_shared<SShared>();
    constexpr long kJobMs = 60;
    wxStopWatch sinceFourStarted;
    {
        CRunner runner(shared);
        runner.spec = [](unsigned) { return SJobSpec{kJobMs, 0, false}; };
        runner.Init(12, true);
        EXPECT_TRUE(runner.StartThreads());
        wxStopWatch clock;
        while (shared->started < 4 && clock.Time() < 30000)
            wxMilliSleep(1);
        sinceFourStarted.Start();
    }
    const long goneAfter = sinceFourStarted.Time();
    EXPECT_TRUE(RunUntil([&] { return shared->destroyed == 12; }));
    // Once the owner is gone no queued job starts; a machine slow enough to
    // take a whole job's time over the owner's end may have started one more
    // round before it.
    if (goneAfter < kJobMs)
        EXPECT_LE(shared->started.load(), 8);
    RunFor(150);
}

// Pooled runs share the process's lasting workers: once one run has had
// them, the next starts no thread while it runs, and every worker object is
// deleted after each run.
TEST_F(WorkerThreads, PooledRunsReuseTheSameThreads)
{
    using namespace ThreadTests;
    auto threads = [] {
        return long(std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
    };
    long before = 0;
    for (int run = 0; run < 3; ++run)
    {
        auto shared = std::make_shared<SShared>();
        shared->overlap = 4;
        {
            CRunner runner(shared);
            runner.spec = [](unsigned) { return SJobSpec{60, 0, false}; };
            runner.Init(8, true);
            ASSERT_TRUE(runner.StartThreads());
            wxStopWatch clock;
            while (shared->maxRunning < 4 && clock.Time() < 30000)
                wxMilliSleep(1);
            // Threads of earlier tests may still be ending, never starting.
            if (run > 0)
                EXPECT_LE(threads(), before) << "run " << run;
            ASSERT_TRUE(RunUntil([&] { return runner.allCompleted > 0; }));
            EXPECT_EQ(shared->maxRunning.load(), 4);
        }
        // A crew thread may still be on its way back from deleting its
        // worker; the next run would find it busy and start another.
        ASSERT_TRUE(RunUntil([&] {
            return CThreadBase::S_GetAliveCountForTest() == 0 && CThreadBase::S_IsCrewAtRestForTest();
        }));
        before = threads();
    }
}

// Work shared out in pieces runs every piece exactly once, whether the
// caller has helpers or not, and nothing of it is left running on return:
// with helpers, pieces also run on other threads than the caller's.
TEST(SharedPieces, EveryPieceRunsOnceAndAllHaveEndedOnReturn)
{
    struct SCase
    {
        unsigned pieces;
        unsigned helpers;
    };
    for (SCase c : {SCase{0, 3}, SCase{1, 3}, SCase{64, 0}, SCase{64, 3}, SCase{5, 16}})
    {
        SCOPED_TRACE(std::to_string(c.pieces) + " pieces, " + std::to_string(c.helpers) + " helpers");
        std::vector<std::atomic<int>> runs(c.pieces);
        std::atomic<int> running{0};
        std::atomic<int> elsewhere{0};
        const auto caller = std::this_thread::get_id();
        Brusk::Thread::CThreadBase::S_SharePieces(c.pieces, c.helpers, [&](unsigned i) {
            ++running;
            if (std::this_thread::get_id() != caller)
                ++elsewhere;
            // Long enough for a helper to wake and take some.
            wxMilliSleep(2);
            ++runs[i];
            --running;
        });
        EXPECT_EQ(running.load(), 0);
        for (unsigned i = 0; i < c.pieces; ++i)
        {
            EXPECT_EQ(runs[i].load(), 1) << "piece " << i;
        }
        if (c.helpers == 0)
        {
            EXPECT_EQ(elsewhere.load(), 0);
        }
        if (c.pieces == 64 && c.helpers > 0)
        {
            EXPECT_GT(elsewhere.load(), 0);
        }
    }
}
