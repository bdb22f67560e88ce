// The application object: command line, named settings in "/Window", and the
// refusal of a second instance.
#include "Src/tests/ShellTestSupport.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/utils.h>

using namespace ShellTests;

namespace AppTests
{
// Runs the parser on hand-made argument lists and checks both the switches and the letters
// gathered in flags. The "am" row gives its switches in the other order, so the letters do not
// follow the command line.
TEST(CommandLine, FlagsAndTitleLetters)
{
    struct SCase
    {
        const char* name;
        std::vector<const char*> args;
        bool all, generic, rate, multiple;
        const char* flags;
    };
    const SCase cases[] = {
        {"none", {}, false, false, false, false, ""},
        {"expert alone", {"-x"}, true, true, true, false, "agr"},
        {"long multiple with short all", {"--multiple", "-a"}, true, false, false, true, "am"},
        {"long names", {"--generic", "--rate"}, false, true, true, false, "gr"},
        {"parameters have no effect", {"-r", "one.vbin", "two.vbin"}, false, false, true, false, "r"},
        {"unknown switch: start-up goes on", {"-g", "-q"}, false, true, false, false, "g"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first entry stands for the program name, as in a real argv.
        std::vector<char*> argv{const_cast<char*>("Korvalo")};
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        CCmdLine::SConfig config;
        // The closing null is not counted: for "-x" the vector holds three entries and the count
        // passed is 2.
        CCmdLine(int(argv.size() - 1), argv.data()).Parse(&config);
        EXPECT_EQ(config.all, c.all);
        EXPECT_EQ(config.generic, c.generic);
        EXPECT_EQ(config.rate, c.rate);
        EXPECT_EQ(config.multiple, c.multiple);
        EXPECT_EQ(config.flags, c.flags);
    }
}

// Saves a string, a bool and a number while the store stands in another group. The values must
// land in "/Window" and the store's current path must come back unchanged.
TEST(Settings, NamedKeysLiveInWindowWhateverTheCurrentGroup)
{
    CShellEnvironment environment;
    environment.store->SetPath("/Elsewhere");
    CApp::Save(CApp::eRegString_WorkingDir, "/tmp/work");
    CApp::Save(CApp::eRegBool_EnableFileCache, true);
    CApp::Save(CApp::eRegLong_FileCacheMaxSize, 4096);
    EXPECT_EQ(environment.store->GetPath(), "/Elsewhere");
    EXPECT_EQ(environment.store->Read("/Window/WorkingDir"), "/tmp/work");
    EXPECT_EQ(environment.store->ReadLong("/Window/EnableFileCache", -1), 1);
    EXPECT_EQ(environment.store->ReadLong("/Window/FileCacheMaxSize", -1), 4096);
    EXPECT_FALSE(environment.store->HasEntry("/Elsewhere/WorkingDir"));
    // A key that was never saved loads as an empty string.
    EXPECT_EQ(CApp::Load(CApp::eRegString_FileCacheDir), "");

    const struct
    {
        long stored;
        bool shown;
    } rows[] = {{-1, false}, {0, false}, {1, true}, {7, true}};
    // Only values above zero read as true, so a stored -1 counts as off just like 0.
    for (const auto& r : rows)
    {
        environment.store->Write("/Window/ShowInspector", r.stored);
        EXPECT_EQ(CApp::Load(CApp::eRegBool_ShowInspector), r.shown) << "stored " << r.stored;
    }
}

// Plants a lock file that names a live process, then expects start-up to show one message, return
// false and create no main window.
TEST(Startup, SecondInstanceIsRefused)
{
    CShellEnvironment environment;
    // Another process holds the lock: its file names a process that runs.
    CTempHome temp;
    const wxString& home = temp.path;
    {
        wxFile lock(home + "/Korvalo-" + wxGetUserId(), wxFile::write);
        // Process 1 runs for as long as a Unix system is up, so the lock cannot look stale. The
        // scope closes the file before its mode is changed.
        lock.Write(wxString::Format("%d", 1));
    }
    // Leaves the file to its owner alone, which wxWidgets' single-instance check on Unix expects
    // of a lock file.
    wxChmod(home + "/Korvalo-" + wxGetUserId(), 0600);
    CKeepInstance keep;
    std::vector<std::string> boxes;
    {
        CApp app;
        // Starts as true, so the check below fails if OnInit is never run.
        bool started = true;
        wxTEST_DIALOG(started = app.OnInit(), CExpectBox(&boxes));
        EXPECT_FALSE(started);
        EXPECT_EQ(app.GetMainFrame(), nullptr);
    }
    EXPECT_EQ(boxes, std::vector<std::string>{"Korvalo is already running."});
}
}  // namespace AppTests
