// Test entry point for wx-based tests. wxWidgets is started only when tests
// run, never when ctest lists them at build time (there may be no display).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <cstring>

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

int main(int argc, char** argv)
{
    // Checked before InitGoogleTest, which removes the flags it knows.
    const bool listing = IsListing(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();

#if KORVALO_TEST_GUI
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        fprintf(stderr, "wxWidgets could not start (is there a display?)\n");
        return 1;
    }
    int result = RUN_ALL_TESTS();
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
    return RUN_ALL_TESTS();
#endif
}
