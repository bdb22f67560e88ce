/*
 * Drives PermitSleep against a fake service that logs its calls, so that a test can compare the
 * exact sequence of registering, taking and releasing. Two switches in the fake make registering
 * or taking fail. The last test uses the system's own service with a bus that cannot be reached.
 */
#include "External/Brusk/Platform/Power.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace PowerTests
{
// Takes and releases as told, and logs what it was asked.
class CFakeInhibitor : public Brusk::Power::IInhibitor
{
public:
    bool registerWorks = true;
    bool takeWorks = true;
    bool held = false;
    std::vector<std::string> calls;

    bool Register() override
    {
        calls.push_back("register");
        return registerWorks;
    }
    bool Take() override
    {
        calls.push_back("take");
        held = takeWorks;
        return takeWorks;
    }
    void Release() override
    {
        calls.push_back("release");
        held = false;
    }
};

class SleepControl : public ::testing::Test
{
protected:
    void SetUp() override { Brusk::Power::S_SetInhibitorForTest(&fake); }
    // Runs while the fake still exists, so a hold left by the test is released through it and no
    // pointer to it stays behind.
    void TearDown() override { Brusk::Power::S_SetInhibitorForTest(nullptr); }
    CFakeInhibitor fake;
};
}  // namespace PowerTests

using PowerTests::SleepControl;

TEST_F(SleepControl, BusyHoldsSleepOffAndReadyLetsItGo)
{
    EXPECT_TRUE(Brusk::Power::g_permitSleep);
    EXPECT_TRUE(fake.calls.empty());  // nothing before the first notice

    EXPECT_EQ(Brusk::Power::PermitSleep(false), 0);
    EXPECT_TRUE(fake.held);
    EXPECT_FALSE(Brusk::Power::g_permitSleep);
    EXPECT_EQ(Brusk::Power::PermitSleep(false), 0);  // busy twice: still one lock
    EXPECT_EQ(Brusk::Power::PermitSleep(true), 0);
    EXPECT_FALSE(fake.held);
    EXPECT_EQ(Brusk::Power::PermitSleep(true), 0);
    EXPECT_EQ(Brusk::Power::PermitSleep(false), 0);
    EXPECT_TRUE(fake.held);
    // Five notices give four calls: the second busy and the second ready add none, and registering
    // happens once.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"register", "take", "release", "take"}));
}

TEST_F(SleepControl, FailedRegistrationIsRetriedOnTheNextCall)
{
    fake.registerWorks = false;
    EXPECT_EQ(Brusk::Power::PermitSleep(false), 1);
    // Registration comes first for a ready notice too, which accounts for the second of the three
    // "register" entries below.
    EXPECT_EQ(Brusk::Power::PermitSleep(true), 1);
    EXPECT_FALSE(Brusk::Power::g_isInit);
    fake.registerWorks = true;
    EXPECT_EQ(Brusk::Power::PermitSleep(false), 0);
    EXPECT_TRUE(Brusk::Power::g_isInit);
    EXPECT_TRUE(fake.held);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"register", "register", "register", "take"}));
}

TEST_F(SleepControl, RefusedLockIsAskedForAgainWhenNextBusy)
{
    fake.takeWorks = false;
    EXPECT_EQ(Brusk::Power::PermitSleep(false), 0);
    EXPECT_EQ(Brusk::Power::PermitSleep(true), 0);  // nothing held, nothing to release
    fake.takeWorks = true;
    EXPECT_EQ(Brusk::Power::PermitSleep(false), 0);
    EXPECT_TRUE(fake.held);
    // The refused take left nothing held, so the ready notice logs no release and the next busy
    // one asks again.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"register", "take", "take"}));
}

TEST(SleepControlSystem, WithoutASystemBusRegistrationFailsEachTime)
{
    // A bus address that leads nowhere stands for a machine without one.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/korvalo-test-bus", 1);
    // Also clears the registered flag, without which PermitSleep would skip registering.
    Brusk::Power::S_SetInhibitorForTest(nullptr);
    EXPECT_EQ(Brusk::Power::PermitSleep(false), 1);
    EXPECT_EQ(Brusk::Power::PermitSleep(false), 1);
    EXPECT_FALSE(Brusk::Power::g_isInit);
    EXPECT_EQ(Brusk::Power::Init(), 1);
}
