#include "External/Brusk/Delegate/Delayed.h"
#include "tests/support/LastingLoop.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <functional>
#include <memory>

namespace DelayedTests
{
using Brusk::Delegate::CDelayed;

// Runs the event loop until done() holds or the time has passed; false then.
bool RunUntil(const std::function<bool()>& done, long ms = 20000)
{
    wxEventLoop& loop = KorvaloTest::LastingLoop();
    wxEventLoopActivator active(&loop);
    wxStopWatch clock;
    while (!done())
    {
        if (clock.Time() >= ms)
            return false;
        loop.DispatchTimeout(5);
        wxTheApp->ProcessPendingEvents();
    }
    return true;
}

void RunFor(long ms)
{
    RunUntil([] { return false; }, ms);
}

struct SCounter
{
    void Fire()
    {
        ++fired;
        firedAt = clock.Time();
    }
    int fired = 0;
    long firedAt = -1;
    wxStopWatch clock;
};

struct SCase
{
    const char* name;
    // Each step: let so long pass, with no event handled, then (re)start
    // with so many ms (0 = only wait).
    std::vector<std::pair<long, int>> steps;
    // How long the loop runs on after the expected calls, for any other.
    long runMs;
    int expectFired;
    long earliest;  // earliest time of the call since the counter's start, -1 = no call
};
}  // namespace DelayedTests

TEST(Delayed, OneShotCallsTheBoundMethodOnceAfterItsDelay)
{
    using namespace DelayedTests;
    const SCase kCases[] = {
        {"single start", {{0, 60}}, 200, 1, 55},
        {"restart while running starts over", {{0, 400}, {40, 400}}, 500, 1, 435},
        {"never started", {}, 120, 0, -1},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        SCounter counter;
        CDelayed<void()> delayed;
        delayed.Bind<SCounter, &SCounter::Fire>(&counter);
        for (const auto& [wait, start] : c.steps)
        {
            // No event is handled meanwhile: however slow the machine, a
            // timer started before cannot have called yet.
            if (wait)
                wxMilliSleep(wait);
            if (start)
                delayed.StartOnce(start);
        }
        EXPECT_TRUE(RunUntil([&] { return counter.fired >= c.expectFired; }));
        RunFor(c.runMs);
        EXPECT_EQ(counter.fired, c.expectFired);
        if (c.earliest >= 0)
        {
            EXPECT_GE(counter.firedAt, c.earliest);
        }
    }
}

TEST(Delayed, DestroyedOrStoppedTimerNeverCalls)
{
    using namespace DelayedTests;
    SCounter counter;
    {
        auto delayed = std::make_unique<CDelayed<void()>>();
        delayed->Bind<SCounter, &SCounter::Fire>(&counter);
        delayed->StartOnce(20);
    }
    CDelayed<void()> stopped;
    stopped.Bind<SCounter, &SCounter::Fire>(&counter);
    stopped.StartOnce(20);
    stopped.Stop();
    RunFor(100);
    EXPECT_EQ(counter.fired, 0);
}
