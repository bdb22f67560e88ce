/*
 * Drives the cache preferences dialog through its controls and checks both what it shows and the
 * values it hands back. Values builds the input, the helpers send the events a user's action would
 * cause, and GetCachePrefs reads the edited copy. Folder, size and enable changes stay in that
 * copy, whereas clearing and re-scanning work directly on the CFileCache given to the dialog.
 * Sizes are in units of 1 MiB throughout, and one slider step is 512 of them.
 */
#include "Src/Dialog/DialogPrefs.h"

#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Platform/tests/RecordingDesktop.h"
#include "Src/Dialog/tests/DialogTestSupport.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/slider.h>
#include <wx/stdpaths.h>

#include <filesystem>
#include <fstream>

namespace
{
using namespace DialogTests;
using Brusk::FileManager::CFileCache;
using Prefs = CDialogPrefs::SCachePrefs;

// The defaults describe a supported, enabled and empty cache with a maximum of 51200 MiB, which is
// shown as 50.0 GB and puts the slider at 100.
Prefs Values(uint64_t maxSize = 51200, uint64_t currentSize = 0, bool supported = true)
{
    Prefs prefs;
    prefs.supported = supported;
    prefs.folder = Brusk::FileSystem::CFolder("/var/tmp/korvalo-cache");
    prefs.enabled = true;
    prefs.currentSize = currentSize;
    prefs.maxSize = maxSize;
    return prefs;
}

wxString Label(wxWindow& dialog, const char* name)
{
    return Find<wxWindow>(dialog, name)->GetLabel();
}

// SetValue moves the slider without sending an event, so the release of the thumb is sent by hand;
// without it the dialog would not learn of the new position.
void MoveSlider(wxWindow& dialog, int position)
{
    auto* slider = Find<wxSlider>(dialog, "ID_SLIDER_SIZE_MAX");
    slider->SetValue(position);
    wxScrollEvent event(wxEVT_SCROLL_THUMBRELEASE, slider->GetId(), position, wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
}

// The environment is a member of the fixture, so it is built anew for each test and outlives the
// dialogs that the test body creates as locals.
class PrefsDialog : public ::testing::Test
{
protected:
    ShellTests::CShellEnvironment environment;
};

TEST_F(PrefsDialog, SizesShowInMegabytesBelowOneThousandAndInGigabytesFromThere)
{
    // The unit changes at 1000, but the division is by 1024: 1000 / 1024 = 0.98 rounds to "1.0
    // GB", the same text as 1024, and 5000 / 1024 = 4.88 gives "4.9 GB".
    const struct
    {
        unsigned mib;
        const char* text;
    } rows[] = {{0, "0 MB"},         {999, "999 MB"},        {1000, "1.0 GB"},          {1024, "1.0 GB"},
                {5000, "4.9 GB"},    {51200, "50.0 GB"},     {102400, "100.0 GB"}};
    for (const auto& row : rows)
        EXPECT_EQ(S_FormatSize(row.mib), row.text) << row.mib;
}

TEST_F(PrefsDialog, ShowsTheValuesAndReturnsTheMaximumUnchangedUnlessTheSliderMoves)
{
    // The slider position is the maximum divided by 512, rounded down: 51200 gives 100, 5000 gives
    // 9 (9.77) and 1024 gives 2.
    const struct
    {
        uint64_t maxSize, currentSize;
        int slider;
        const char* maxText;
        const char* currentText;
    } rows[] = {
        {51200, 999, 100, "50.0 GB", "999 MB"},
        {5000, 1000, 9, "4.9 GB", "1.0 GB"},
        {1024, 0, 2, "1.0 GB", "0 MB"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.maxSize);
        CDialogPrefs dialog(nullptr, Values(row.maxSize, row.currentSize), nullptr);
        EXPECT_EQ(Find<wxSlider>(dialog, "ID_SLIDER_SIZE_MAX")->GetValue(), row.slider);
        EXPECT_EQ(Label(dialog, "ID_TEXT_SIZE_MAX"), row.maxText);
        EXPECT_EQ(Label(dialog, "ID_TEXT_SIZE_CURRENT"), row.currentText);
        EXPECT_EQ(Label(dialog, "ID_TEXT_LOCATION"), "/var/tmp/korvalo-cache");
        EXPECT_TRUE(Find<wxCheckBox>(dialog, "ID_CHECKBOX_CACHE_ENABLE")->GetValue());
        EXPECT_EQ(RunModal(dialog, [&] { Click(dialog, "ID_BUTTON_OK"); }), wxID_OK);
        // An untouched slider must not round the value: 5000 comes back as 5000, not as 9 * 512 =
        // 4608.
        EXPECT_EQ(dialog.GetCachePrefs().maxSize, row.maxSize);
    }
}

TEST_F(PrefsDialog, SliderSetsTheMaximumInSteps)
{
    // The maximum becomes position * 512, so 9 gives 4608, shown as 4.5 GB, and 200 gives 102400.
    const struct
    {
        int position;
        uint64_t maxSize;
        const char* text;
    } rows[] = {{2, 1024, "1.0 GB"}, {9, 4608, "4.5 GB"}, {200, 102400, "100.0 GB"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.position);
        // With 5000 the slider already stands at 9, so the row for position 9 shows that the event
        // alone replaces 5000 by 4608, even though the position stays the same.
        CDialogPrefs dialog(nullptr, Values(5000), nullptr);
        MoveSlider(dialog, row.position);
        EXPECT_EQ(dialog.GetCachePrefs().maxSize, row.maxSize);
        EXPECT_EQ(Label(dialog, "ID_TEXT_SIZE_MAX"), row.text);
    }
}

TEST_F(PrefsDialog, EnableDefaultAndChangeEditTheCopyOnly)
{
    // Declared first so that it is in place when both the expectation and the dialog ask for the
    // default folder.
    ShellTests::CTempHome home;
    const wxString expectedDefault = wxStandardPaths::Get().GetUserLocalDataDir() + wxFILE_SEP_PATH + "Cache";
    EXPECT_EQ(S_GetDefaultCacheBaseFolder().GetFullPath(), expectedDefault);

    CDialogPrefs dialog(nullptr, Values(), nullptr);
    // SetValue sends no event either; the Send after it is what makes the dialog take over the new
    // state.
    Find<wxCheckBox>(dialog, "ID_CHECKBOX_CACHE_ENABLE")->SetValue(false);
    Send(dialog, "ID_CHECKBOX_CACHE_ENABLE", wxEVT_CHECKBOX, 0);
    EXPECT_FALSE(dialog.GetCachePrefs().enabled);

    Click(dialog, "ID_BUTTON_DEFAULT");
    EXPECT_EQ(dialog.GetCachePrefs().folder.GetFullPath(), expectedDefault);
    EXPECT_EQ(Label(dialog, "ID_TEXT_LOCATION"), expectedDefault);

    // The macro fails the test if the click opens no folder dialog or one of another type. The
    // hook answers in place of the user, so nothing waits for input.
    wxTEST_DIALOG(Click(dialog, "ID_BUTTON_LOCATION"), ExpectDirDialog(home.path));
    EXPECT_EQ(dialog.GetCachePrefs().folder.GetFullPath(), home.path) << "the chosen folder itself";
    EXPECT_EQ(Label(dialog, "ID_TEXT_LOCATION"), home.path);
    wxTEST_DIALOG(Click(dialog, "ID_BUTTON_LOCATION"), wxExpectDismissableModal<wxDirDialog>(wxID_CANCEL));
    EXPECT_EQ(dialog.GetCachePrefs().folder.GetFullPath(), home.path) << "a cancelled choice changes nothing";
}

// The button, the Escape key and the close box take different paths through the toolkit, yet each
// has to end the modal loop with wxID_CANCEL.
TEST_F(PrefsDialog, CancelReturnEscapeAndCloseBox)
{
    const struct
    {
        const char* name;
        std::function<void(CDialogPrefs&)> act;
    } rows[] = {
        {"Cancel", [](CDialogPrefs& d) { Click(d, "ID_BUTTON_CANCEL"); }},
        {"Escape", [](CDialogPrefs& d) { PressEscape(d); }},
        {"close box", [](CDialogPrefs& d) { d.Close(); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CDialogPrefs dialog(nullptr, Values(), nullptr);
        EXPECT_EQ(RunModal(dialog, [&] { row.act(dialog); }), wxID_CANCEL);
    }
    // Return presses the default button, which is Cancel.
    CDialogPrefs dialog(nullptr, Values(), nullptr);
    EXPECT_EQ(dialog.GetDefaultItem(), Find<wxWindow>(dialog, "ID_BUTTON_CANCEL"));
}

TEST_F(PrefsDialog, ClearAndRescanActOnTheCacheAtOnceAndSurviveCancel)
{
    // The cache starts with 3 MiB, and the re-scan rows add a 2 MiB file. After a refused re-scan
    // the cache itself answers 5, while the dialog keeps showing the 3 it was given; only a
    // confirmed action refreshes the dialog's number.
    const struct
    {
        const char* name;
        const char* button;
        int answer;
        uint32_t cacheAfter, shownAfter;
    } rows[] = {
        {"clear confirmed", "ID_BUTTON_CLEAR_CACHE", wxID_OK, 0, 0},
        {"clear refused", "ID_BUTTON_CLEAR_CACHE", wxID_CANCEL, 3, 3},
        {"re-scan confirmed", "ID_BUTTON_RESCAN_CACHE", wxID_OK, 5, 5},
        {"re-scan refused", "ID_BUTTON_RESCAN_CACHE", wxID_CANCEL, 5, 3},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Brusk::FileSystem::CTempFolder folder(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
        const wxString data = folder.GetDir() + "/Data";
        ASSERT_TRUE(wxFileName::Mkdir(data, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        // Makes a file of the given size without writing its content. The file has to exist before
        // resize_file can extend it. The cast comes before the shift so that the byte count is
        // computed in the wide type: 3 << 20 is 3145728.
        const auto sparse = [&](const char* name, unsigned mib) {
            const std::string path = (data + "/" + name).ToStdString();
            std::ofstream(path).close();
            std::filesystem::resize_file(path, uintmax_t(mib) << 20);
        };
        sparse("a.tsmp", 3);
        CFileCache cache(Brusk::FileSystem::CFolder(folder.GetDir()), 1024);
        // The file was put there directly, so the scan lets the cache count it before the dialog
        // gets its starting size.
        cache.ReScanCacheDirectory();
        ASSERT_EQ(cache.GetCurrentSize(), 3u);
        CDialogPrefs dialog(nullptr, Values(51200, cache.GetCurrentSize()), &cache);
        // The std::string makes this a comparison of text; two char pointers would be compared by
        // address.
        if (row.button == std::string("ID_BUTTON_RESCAN_CACHE"))
            sparse("b.tsmp", 2);  // put there behind the cache's back

        std::vector<std::string> boxes;
        const int result = RunModal(dialog, [&] {
            // The confirmation box opens inside the dialog's own loop and is answered there.
            // Cancel follows in the same run, so the checks below show that leaving with Cancel
            // does not undo a clear or a re-scan.
            wxTEST_DIALOG(Click(dialog, row.button), ShellTests::CExpectBox(&boxes, row.answer));
            Click(dialog, "ID_BUTTON_CANCEL");
        });
        EXPECT_EQ(result, wxID_CANCEL);
        // Exactly one question is asked, whatever the answer.
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(cache.GetCurrentSize(), row.cacheAfter);
        EXPECT_EQ(dialog.GetCachePrefs().currentSize, row.shownAfter);
        EXPECT_EQ(Label(dialog, "ID_TEXT_SIZE_CURRENT"), S_FormatSize(row.shownAfter));
    }
}

TEST_F(PrefsDialog, NotSupportedAndNoCacheDisableWhatCannotAct)
{
    // Two independent conditions: the settings depend on support alone, and the two cache buttons
    // on whether a cache was passed. Lack of support therefore leaves clearing and re-scanning
    // available.
    const struct
    {
        const char* name;
        bool supported, withCache;
        bool notice, editable, cacheButtons;
    } rows[] = {
        {"supported with cache", true, true, false, true, true},
        {"not supported", false, true, true, false, true},
        {"no cache", true, false, false, true, false},
    };
    Brusk::FileSystem::CTempFolder folder(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    // One cache serves the three rows because none of them presses a button that would change it.
    CFileCache cache(Brusk::FileSystem::CFolder(folder.GetDir()), 1024);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CDialogPrefs dialog(nullptr, Values(51200, 0, row.supported), row.withCache ? &cache : nullptr);
        EXPECT_EQ(Find<wxWindow>(dialog, "ID_TEXT_NOT_SUPPORTED")->IsShown(), row.notice);
        auto* enable = Find<wxCheckBox>(dialog, "ID_CHECKBOX_CACHE_ENABLE");
        // Values sets enabled to true in each row, so an unsupported cache has to show the box
        // unticked regardless of the stored value.
        EXPECT_EQ(enable->GetValue(), row.supported);
        for (const char* name : {"ID_CHECKBOX_CACHE_ENABLE", "ID_SLIDER_SIZE_MAX", "ID_BUTTON_OK",
                                 "ID_BUTTON_LOCATION", "ID_BUTTON_DEFAULT"})
            EXPECT_EQ(Find<wxWindow>(dialog, name)->IsEnabled(), row.editable) << name;
        for (const char* name : {"ID_BUTTON_CLEAR_CACHE", "ID_BUTTON_RESCAN_CACHE"})
            EXPECT_EQ(Find<wxWindow>(dialog, name)->IsEnabled(), row.cacheButtons) << name;
        EXPECT_TRUE(Find<wxWindow>(dialog, "ID_BUTTON_CANCEL")->IsEnabled());
    }
}

TEST_F(PrefsDialog, ClickOnTheLocationOpensTheFolder)
{
    // The recorder must exist before the click, since it notes the folder that is opened.
    TestSupport::CRecordingDesktop desktop;
    CDialogPrefs dialog(nullptr, Values(), nullptr);
    wxWindow* location = Find<wxWindow>(dialog, "ID_TEXT_LOCATION");
    // The location is a text and not a button, so it gets a raw mouse press; pressing alone is
    // enough, no release is sent.
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(location);
    location->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(desktop.opened, (std::vector<std::string>{"/var/tmp/korvalo-cache"}));
}

TEST_F(PrefsDialog, HeaderIsTwelvePointBoldSwiss)
{
    CDialogPrefs dialog(nullptr, Values(), nullptr);
    // Size and weight are fixed here, but for the face only one name is ruled out, as the actual
    // font depends on the system.
    const wxFont font = Find<wxWindow>(dialog, "ID_TEXT_FILE_CACHE_HEADER")->GetFont();
    EXPECT_EQ(font.GetPointSize(), 12);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_NE(font.GetFaceName(), "Tahoma");
}

TEST_F(PrefsDialog, Screenshot)
{
    CDialogPrefs dialog(nullptr, Values(5000, 999), nullptr);
    // The picture is taken inside the modal loop, after events have run for a while so that the
    // window can be drawn. Cancel then ends the loop; without it ShowModal would not return.
    RunModal(dialog, [&] {
        ShellTests::RunFor(300);
        TestSupport::SaveScreenshot(&dialog, "prefs-dialog.png");
        Click(dialog, "ID_BUTTON_CANCEL");
    });
}
}  // namespace
