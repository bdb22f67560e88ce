#include "External/Brusk/Port/TimeoutHandler.h"
#include "External/Brusk/USB/tests/EventLoop.h"

#include <gtest/gtest.h>
#include <wx/stopwatch.h>

using Brusk::Port::CTimeoutHandler;
using Brusk::Port::CTimeoutHandlerEx;
using UsbTestSupport::RunFor;
using UsbTestSupport::RunUntil;

namespace TimeoutHandlerTests
{
class CClient : public CTimeoutHandlerEx
{
public:
    void OnTimeout() override { ++timeouts; }
    void OnTimeoutSecond() override { ++seconds; }
    int timeouts = 0;
    int seconds = 0;
};
}  // namespace TimeoutHandlerTests

// Time is only ever measured from before a start, and what must not happen
// is only checked after it could have: a slow machine cannot fail it.
TEST(TimeoutHandler, FiresOnceAndRestartsWithTheNewInterval)
{
    TimeoutHandlerTests::CClient client;
    client.StartTimer(20);
    wxStopWatch sinceRestart;
    client.StartTimer(300);  // restart: the first interval no longer counts
    ASSERT_TRUE(RunUntil([&] { return client.timeouts == 1; }));
    EXPECT_GE(sinceRestart.Time(), 250);
    // A timer that restarted itself would fire again within its interval.
    RunFor(400);
    EXPECT_EQ(client.timeouts, 1);
    client.StartTimer(30);
    client.StopTimerIfRunning();
    RunFor(100);
    EXPECT_EQ(client.timeouts, 1);
}

TEST(TimeoutHandler, SecondTimerIsNotRestartedWhileItRuns)
{
    TimeoutHandlerTests::CClient client;
    EXPECT_TRUE(client.StartTimerSecond(50));
    EXPECT_FALSE(client.StartTimerSecond(10));
    ASSERT_TRUE(RunUntil([&] { return client.seconds == 1; }));
    EXPECT_EQ(client.timeouts, 0);
    EXPECT_TRUE(client.StartTimerSecond(10));
    client.StopTimerSecond();
    RunFor(40);
    EXPECT_EQ(client.seconds, 1);
    EXPECT_STREQ(client.GetClassInfo()->GetClassName(), wxT("CTimeoutHandlerEx"));
}

TEST(TimeoutHandler, TestHookShortensTheReplyTimeout)
{
    CTimeoutHandler::S_SetIntervalsForTests(20, 0);
    TimeoutHandlerTests::CClient client;
    client.StartTimer(CTimeoutHandler::s_kReplyTimeoutMs);
    // Far below the interval asked for.
    const bool fired = RunUntil([&] { return client.timeouts == 1; });
    CTimeoutHandler::S_SetIntervalsForTests(0, 0);
    EXPECT_TRUE(fired);
}
