#include "External/Brusk/Delegate/Delayed.h"
#include "tests/support/LastingLoop.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>

#include <functional>
#include <memory>

namespace DelayedTests
{
using Brusk::Delegate::CDelayed;

void RunFor(long ms)
{
    wxEventLoop& loop = KorvaloTest::LastingLoop();
    wxEventLoopActivator active(&loop);
    wxStopWatch clock;
    while (clock.Time() < ms)
    {
        loop.DispatchTimeout(5);
        wxTheApp->ProcessPendingEvents();
    }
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
    // Each step: wait so long, then (re)start with so many ms (0 = only wait).
    std::vector<std::pair<long, int>> steps;
    long runMs;
    int expectFired;
    long earliest;  // earliest time of the call since the counter's start, -1 = no call
};
}  // namespace DelayedTests

TEST(Delayed, OneShotCallsTheBoundMethodOnceAfterItsDelay)
{
    using namespace DelayedTests;
    const SCase kCases[] = {
        {"single start", {{0, 60}}, 250, 1, 55},
        // Long delays keep the restart ahead of the first expiry on a loaded machine.
        {"restart while running starts over", {{0, 400}, {40, 400}}, 900, 1, 435},
        {"never started", {}, 120, 0, -1},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        SCounter counter;
        CDelayed<void()> delayed;
        delayed.Bind<SCounter, &SCounter::Fire>(&counter);
        long used = 0;
        for (const auto& [wait, start] : c.steps)
        {
            if (wait)
                RunFor(wait);
            used += wait;
            if (start)
                delayed.StartOnce(start);
        }
        RunFor(c.runMs - used);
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
