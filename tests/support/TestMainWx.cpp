// Test entry point for wx-based tests. wxWidgets is started only when tests
// run, never when ctest lists them at build time (there may be no display).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/thread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#if KORVALO_TEST_GUI
namespace
{
class CTestApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};
}  // namespace
wxIMPLEMENT_APP_NO_MAIN(CTestApp);
#endif

namespace
{
bool IsListing(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}
}  // namespace

namespace
{
// wx makes the lock of its per-thread records when the first thread starts
// and takes it whenever a thread starts or ends; worker threads are detached,
// so a race detector sees no order between their use of the lock and the
// main thread. A joinable thread run before the tests and one run after them
// give it that order: the lock is then made before any worker exists and taken
// once more after the workers have ended, before it is destroyed at exit.
class CJoinedThread : public wxThread
{
public:
    CJoinedThread() : wxThread(wxTHREAD_JOINABLE) {}

protected:
    ExitCode Entry() override { return nullptr; }
};

void RunJoinedThread()
{
    CJoinedThread thread;
    if (thread.Run() == wxTHREAD_NO_ERROR)
        thread.Wait();
}
}  // namespace

namespace
{
// The program keeps its data and its file cache below the home folder,
// whatever the XDG folders say. Test binaries run side by side, so each gets
// a fresh home folder of its own: no test reads or overwrites another's
// cached files, nor the user's. It goes when the tests end. It lies below
// XDG_CACHE_HOME, as the test scripts set it, or else below the user's own
// cache folder, whichever lies outside the temporary folder: the connection
// refuses a working folder in there, and the tests fall back to the home
// folder when they run from inside it (a clone in /tmp, say).
class COwnHome
{
public:
    COwnHome()
    {
        std::error_code error;
        const std::filesystem::path temp = std::filesystem::weakly_canonical(std::filesystem::temp_directory_path(error), error);
        const auto outsideTemp = [&](const std::filesystem::path& folder) {
            const std::filesystem::path full = std::filesystem::weakly_canonical(folder, error);
            const auto [t, f] = std::mismatch(temp.begin(), temp.end(), full.begin(), full.end());
            return t != temp.end();
        };
        std::filesystem::path parent = temp;
        const char* cache = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        if (cache && *cache && outsideTemp(cache))
            parent = cache;
        else if (home && *home && outsideTemp(std::filesystem::path(home) / ".cache"))
            parent = std::filesystem::path(home) / ".cache";
        std::filesystem::create_directories(parent, error);
        std::string pattern = (parent / "korvalo-home-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        m_path = pattern;
        setenv("HOME", m_path.c_str(), 1);
    }
    ~COwnHome()
    {
        std::error_code error;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }
    COwnHome(COwnHome const&) = delete;
    COwnHome& operator=(COwnHome const&) = delete;

    bool IsOk() const { return !m_path.empty(); }

private:
    std::string m_path;
};
}  // namespace

int main(int argc, char** argv)
{
    // Checked before InitGoogleTest, which removes the flags it knows.
    const bool listing = IsListing(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    // Before wxWidgets and GLib start: GLib reads the home folder once.
    const COwnHome home;
    if (!home.IsOk())
    {
        fprintf(stderr, "no home folder of the tests' own could be made\n");
        return 1;
    }

#if KORVALO_TEST_GUI
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        fprintf(stderr, "wxWidgets could not start (is there a display?)\n");
        return 1;
    }
    RunJoinedThread();
    int result = RUN_ALL_TESTS();
    RunJoinedThread();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
#else
    wxInitializer init(argc, argv);
    if (!init.IsOk())
    {
        fprintf(stderr, "wxWidgets could not be initialised\n");
        return 1;
    }
    RunJoinedThread();
    const int result = RUN_ALL_TESTS();
    RunJoinedThread();
    return result;
#endif
}
