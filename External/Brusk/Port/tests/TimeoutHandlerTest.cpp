#include "External/Brusk/Port/TimeoutHandler.h"
#include "External/Brusk/USB/tests/EventLoop.h"

#include <gtest/gtest.h>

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

TEST(TimeoutHandler, FiresOnceAndRestartsWithTheNewInterval)
{
    TimeoutHandlerTests::CClient client;
    client.StartTimer(40);
    RunFor(20);
    client.StartTimer(200);  // restart: the first interval no longer counts
    RunFor(60);
    EXPECT_EQ(client.timeouts, 0);
    ASSERT_TRUE(RunUntil([&] { return client.timeouts == 1; }));
    RunFor(250);
    EXPECT_EQ(client.timeouts, 1);
    client.StartTimer(30);
    client.StopTimerIfRunning();
    RunFor(60);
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
    const bool fired = RunUntil([&] { return client.timeouts == 1; }, 2000);
    CTimeoutHandler::S_SetIntervalsForTests(0, 0);
    EXPECT_TRUE(fired);
}
