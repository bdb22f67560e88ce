/*
 * Exercises the application object's life: identity after construction, the store taken in OnInit,
 * and the order of work in OnExit. The tests that call OnInit first make an in-memory store
 * current, so the application adopts it instead of creating one on disk. OnExit deletes that
 * store, so the tests never do.
 */
#include "External/Brusk/Application/Application.h"

#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/Application/tests/KeepInstance.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/stdpaths.h>
#include <wx/mstream.h>

namespace ApplicationTests
{
using Brusk::AppTest::CKeepInstance;

// Inherits the constructors with arguments; the plain one is the implicit default constructor,
// which a using declaration does not bring in.
class CShellApp : public Brusk::CApplication
{
public:
    using CApplication::CApplication;
};
}  // namespace ApplicationTests

TEST(Application, ConstructorsKeepNameVersionAndBuild)
{
    using ApplicationTests::CShellApp;
    ApplicationTests::CKeepInstance keep;
    {
        // Inner scopes destroy each object before the next is built, so S_Get is checked against
        // one live object at a time.
        CShellApp plain;
        EXPECT_EQ(Brusk::CApplication::S_Get(), &plain);
        EXPECT_EQ(plain.GetName(), "Application");
        EXPECT_EQ(plain.GetVersion(), 0u);
        EXPECT_EQ(plain.GetConfig(), nullptr);
    }
    {
        CShellApp release("Korvalo", 914, "1418");
        EXPECT_EQ(Brusk::CApplication::S_Get(), &release);
        EXPECT_FALSE(release.IsBranchBuild());
        EXPECT_EQ(release.GetBuild(), 1418u);
        EXPECT_EQ(release.GetAppVersionString(), "Korvalo v9.14 build 1418");
    }
    {
        CShellApp branch("Korvalo", 914, "beta,3");
        EXPECT_TRUE(branch.IsBranchBuild());
        EXPECT_EQ(branch.GetBranchName(), "beta");
        EXPECT_EQ(branch.GetPatchLevel(), 3u);
        EXPECT_EQ(branch.GetAppVersionString(), "Korvalo v9.14 build beta_3");
    }
    {
        // Without a branch name the patch level 2 is kept but not shown; the text uses build 7.
        CShellApp numbers("Korvalo", 1001, 7, 2);
        EXPECT_EQ(numbers.GetBuild(), 7u);
        EXPECT_EQ(numbers.GetPatchLevel(), 2u);
        EXPECT_EQ(numbers.GetAppVersionString(), "Korvalo v10.01 build 7");
    }
    // The last destructor must have cleared the global pointer.
    EXPECT_EQ(Brusk::CApplication::S_Get(), nullptr);
}

namespace ApplicationTests
{
// Checks, when the hooks run, that the settings store is still there.
class CStoreWatcher : public Brusk::CAppExit
{
public:
    // Separate from storeAliveThen, so a hook that never ran can be told from one that ran too
    // late.
    bool ran = false;
    bool storeAliveThen = false;
    void OnAppExit() override
    {
        ran = true;
        // Passing false matters: with true, a missing store would be created and the check could
        // not fail.
        storeAliveThen = wxConfigBase::Get(false) != nullptr;
    }
};
}  // namespace ApplicationTests

TEST(Application, InitTakesTheStoreAndExitRunsHooksBeforeReleasingIt)
{
    using namespace ApplicationTests;
    CKeepInstance keep;
    wxMemoryInputStream empty("", 0);
    auto* store = new wxFileConfig(empty);  // stays in memory; deleted by OnExit
    // Must come before OnInit, which takes whichever store is current.
    wxConfigBase::Set(store);

    CShellApp app("KorvaloTest", 914, "1");
    ASSERT_TRUE(app.OnInit());
    EXPECT_EQ(app.GetConfig(), store);
    EXPECT_EQ(app.GetAppName(), "KorvaloTest");
    EXPECT_EQ(app.GetVendorName(), "Veldra");
    EXPECT_EQ(app.GetMinSize(), wxSize(100, 50));
    EXPECT_EQ(app.GetMaxSize(), wxSize(-1, -1));

    // Where it lands depends on the displays present; the display rules have their own tests.
    app.SaveWindowState(wxPoint(60, 70), wxSize(640, 480), false);
    // Saving leaves the store in the window group, which lets the next check use a bare entry
    // name.
    EXPECT_EQ(store->GetPath(), "/Window");
    EXPECT_TRUE(store->HasEntry("SizeX"));
    EXPECT_TRUE(app.IsWindowStateValid());

    // Registers itself on construction, so it has to exist before OnExit runs the hooks.
    CStoreWatcher watcher;
    app.OnExit();
    EXPECT_TRUE(watcher.ran);
    EXPECT_TRUE(watcher.storeAliveThen);
    // From here the local store pointer refers to a deleted object; only the global and the
    // application's pointer are examined.
    EXPECT_EQ(wxConfigBase::Get(false), nullptr);
    EXPECT_EQ(app.GetConfig(), nullptr);
}

// The settings file that the application's store writes and the data folder
// (file cache, catalogue) are two places, so both can exist.
TEST(Application, SettingsFileIsNotTheDataFolder)
{
    using namespace ApplicationTests;
    CKeepInstance keep;
    wxMemoryInputStream empty("", 0);
    wxConfigBase::Set(new wxFileConfig(empty));
    CShellApp app("KorvaloTest", 914, "1");
    ASSERT_TRUE(app.OnInit());
    // Asked after OnInit, because the answer depends on the folder layout that OnInit selects.
    const wxFileName settings(wxFileConfig::GetLocalFileName("KorvaloTest"));
    const wxFileName data(wxStandardPaths::Get().GetUserDataDir(), "");
    // The folder is rebuilt as a file name without its trailing separator, so both paths are
    // compared in the same form.
    EXPECT_NE(settings.GetFullPath(), wxFileName(data.GetPath()).GetFullPath());
    // The added slash limits the match to real children: a sibling whose name merely begins with
    // the settings file's name does not count.
    EXPECT_FALSE(data.GetPath().StartsWith(settings.GetFullPath() + "/")) << settings.GetFullPath();
    EXPECT_EQ(settings.GetFullName(), "KorvaloTest.conf");
    app.OnExit();
}
