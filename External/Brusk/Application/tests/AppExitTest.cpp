/*
 * Checks the order and the run-once rule of exit hooks by letting each hook append its name to a
 * shared log. The hook list is process-wide and destroying a hook does not take it off, so each
 * test runs the hooks while its local ones still exist.
 */
#include "External/Brusk/Application/AppExit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AppExitTests
{
std::vector<std::string> g_ran;

class CHook : public Brusk::CAppExit
{
public:
    explicit CHook(std::string name) : m_name(std::move(name)) {}
    void OnAppExit() override { g_ran.push_back(m_name); }

private:
    std::string m_name;
};

// A hook that uses another module for the first time while the hooks run.
class CLateHook : public Brusk::CAppExit
{
public:
    void OnAppExit() override
    {
        g_ran.push_back("late");
        // Static, so the hook is still alive when the second run calls it.
        static CHook s_registeredDuringExit("during-exit");
    }
};
}  // namespace AppExitTests

TEST(AppExit, HooksRunOnceInRegistrationOrder)
{
    using namespace AppExitTests;
    g_ran.clear();
    CHook first("first");
    CHook second("second");
    CHook third("third");

    Brusk::CAppExit::S_OnAppExit();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"first", "second", "third"}));

    // The first run emptied the list, so the hooks, though still alive, are not called again.
    g_ran.clear();
    Brusk::CAppExit::S_OnAppExit();
    EXPECT_TRUE(g_ran.empty());
}

TEST(AppExit, HookRegisteredWhileHooksRunWaitsForTheNextRun)
{
    using namespace AppExitTests;
    g_ran.clear();
    CLateHook late;
    Brusk::CAppExit::S_OnAppExit();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"late"}));

    // The second run calls just the newcomer, because "late" was dropped from the list by the
    // first.
    g_ran.clear();
    Brusk::CAppExit::S_OnAppExit();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"during-exit"}));
}
