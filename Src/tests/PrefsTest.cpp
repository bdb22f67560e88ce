// The Preferences command: the file cache's settings through the preferences
// dialog to the connection and the settings store.
#include "Src/Dialog/DialogPrefs.h"
#include "Src/Dialog/tests/DialogTestSupport.h"
#include "Src/tests/MainWindowFixture.h"
#include "Src/tests/RecordingPage.h"

#include <wx/ffile.h>
#include <wx/slider.h>

namespace FrmMainTests
{
using DialogTests::CExpectActing;

// Drives the Preferences command from the menu item through the dialog's answer, then compares
// both ends of the path. CacheInfo reads what the connection now uses, Stored tells whether a key
// reached the settings store, and the recording library shows whether the window announced a
// change. The tests call Start before they touch the frame. The last one runs without a
// connection, so it must keep away from CacheInfo.
class PrefsWindow : public MainWindow
{
protected:
    // The base class tears down while the library is still registered. The reset then runs the
    // library's destructor, which puts the previous one back in the seam.
    void TearDown() override
    {
        MainWindow::TearDown();
        library.reset();
    }
    // Asks the connection anew on each call, so two calls around a command give before and after.
    // It dereferences the connection unchecked and needs one to exist.
    Brusk::FileManager::CFileManager::SCacheInfo CacheInfo()
    {
        Brusk::FileManager::CFileManager::SCacheInfo info;
        frame->GetConnection()->GetCacheInfo(&info);
        return info;
    }
    // Takes the key without its "/Window/" prefix. It tests for presence, so a key saved with an
    // unchanged value counts as stored too.
    bool Stored(const char* key) { return environment.store->HasEntry(wxString("/Window/") + key); }

    CTempHome home;
    // Registers itself when constructed, so it is already in the seam when a test calls Start.
    std::unique_ptr<CRecordingLibrary> library = std::make_unique<CRecordingLibrary>();
};

// Setting a wxSlider's value from code sends no event, so the scroll event that a user's drag
// would cause is built and processed here before the function returns. The position is a step on
// the slider, not a size: step 4 comes out as 2048 in the tests below.
void MoveSizeSlider(CDialogPrefs& dialog, int position)
{
    auto* slider = DialogTests::Find<wxSlider>(dialog, "ID_SLIDER_SIZE_MAX");
    slider->SetValue(position);
    wxScrollEvent event(wxEVT_SCROLL_CHANGED, slider->GetId(), position, wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
}

TEST_F(PrefsWindow, OkWithoutChangeSavesNothingAndCancelStillTellsTheListeners)
{
    Start();
    const auto before = CacheInfo();
    const wxString status = frame->GetStatusLabel(0);
    const struct
    {
        const char* name;
        int answer;
        std::function<void(CDialogPrefs&)> act;
    } rows[] = {
        {"OK unchanged", wxID_OK, [](CDialogPrefs&) {}},
        {"Cancel after a change", wxID_CANCEL, [](CDialogPrefs& d) { MoveSizeSlider(d, 4); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Both rows use the same window and library, so the log must start empty for the single
        // "notify" below to belong to this row.
        library->log.clear();
        CDialogPrefs::SCachePrefs shown;
        wxTEST_DIALOG(Menu("ID_MENUITEM_PREFERENCES"), CExpectActing<CDialogPrefs>(
                                                           [&](CDialogPrefs& d) {
                                                               // The settings are copied before the row acts, so
                                                               // the checks on them see what the dialog opened
                                                               // with, even in the row that moves the slider.
                                                               shown = d.GetCachePrefs();
                                                               row.act(d);
                                                           },
                                                           row.answer));
        EXPECT_TRUE(shown.supported);
        EXPECT_EQ(shown.folder.GetFullPath(), before.folder);
        EXPECT_EQ(shown.enabled, before.enabled);
        EXPECT_EQ(shown.maxSize, before.maxSize);
        // One notification is expected for either answer, although nothing was changed or saved.
        EXPECT_EQ(library->log, (std::vector<std::string>{"notify"}));
        for (const char* key : {"FileCacheDir", "EnableFileCache", "FileCacheMaxSize"})
            EXPECT_FALSE(Stored(key)) << key;
        EXPECT_EQ(frame->GetStatusLabel(0), status);
        // In the Cancel row the slider stood at step 4 when the dialog closed, so this shows that
        // the move was dropped.
        EXPECT_EQ(CacheInfo().maxSize, before.maxSize);
    }
}

TEST_F(PrefsWindow, ChangeIsAppliedAndSavesThreeKeys)
{
    Start();
    const auto before = CacheInfo();
    wxTEST_DIALOG(Menu("ID_MENUITEM_PREFERENCES"), CExpectActing<CDialogPrefs>(
                                                       [](CDialogPrefs& d) { MoveSizeSlider(d, 4); }, wxID_OK));
    EXPECT_EQ(CacheInfo().maxSize, 2048u);
    // The size is read a second time from the file cache itself, so a value that is merely
    // reported but not applied would be caught.
    EXPECT_EQ(frame->GetConnection()->GetFileCache().GetMaxSize(), 2048u);
    // The default of -1 cannot be mistaken for a saved value, so a missing key fails here.
    EXPECT_EQ(environment.store->ReadLong("/Window/FileCacheMaxSize", -1), 2048);
    // Only the size was changed, yet the switch and the folder are saved along with it, with the
    // values they had before.
    EXPECT_EQ(environment.store->ReadLong("/Window/EnableFileCache", -1), before.enabled ? 1 : 0);
    EXPECT_EQ(environment.store->Read("/Window/FileCacheDir", "-"), before.folder);
    EXPECT_EQ(frame->GetStatusLabel(0), "File cache preferences updated successfully.");
    EXPECT_EQ(library->log, (std::vector<std::string>{"notify"}));
}

// The Sound Library takes the folder it looks in when it is told to re-read the cache:
// by then the cache must already live in the folder the user chose.
TEST_F(PrefsWindow, NewFolderIsInPlaceWhenTheLibraryRereadsIt)
{
    Start();
    const wxString before = CacheInfo().folder;
    const wxString chosen = home.path + "/moved-cache";
    std::vector<wxString> seen;
    // The folder is sampled inside the notification. Reading it after the command would not show
    // whether the move came before or after the library was told.
    library->onNotify = [&] { seen.push_back(CacheInfo().folder); };
    // Two dialogs are expected: the click on the location button opens the folder chooser while
    // the preferences are still up.
    wxTEST_DIALOG(Menu("ID_MENUITEM_PREFERENCES"),
                  CExpectActing<CDialogPrefs>([](CDialogPrefs& d) { DialogTests::Click(d, "ID_BUTTON_LOCATION"); },
                                              wxID_OK),
                  DialogTests::ExpectDirDialog(chosen));
    EXPECT_EQ(frame->GetStatusLabel(0), "File cache preferences updated successfully.");
    const wxString after = CacheInfo().folder;
    // Stops the test if nothing moved, since the comparison with seen would then say nothing about
    // the order.
    ASSERT_NE(after, before);
    // Only the start of the path is compared, so the cache may live in a subfolder of the chosen
    // folder.
    EXPECT_TRUE(after.StartsWith(chosen)) << after;
    EXPECT_EQ(seen, (std::vector<wxString>{after})) << "told once, after the move";
}

TEST_F(PrefsWindow, RefusedFolderShowsTheFailureAndSavesNothing)
{
    Start();
    // A folder below a plain file can never be made.
    const wxString file = home.path + "/plain";
    // The temporary file object closes at the end of this statement, so the plain file is on disk
    // before the dialog opens.
    wxFFile(file, "w").Write("x");
    std::vector<std::string> boxes;
    wxTEST_DIALOG(Menu("ID_MENUITEM_PREFERENCES"),
                  CExpectActing<CDialogPrefs>([](CDialogPrefs& d) { DialogTests::Click(d, "ID_BUTTON_LOCATION"); },
                                              wxID_OK),
                  DialogTests::ExpectDirDialog(file + "/cache"),
                  CExpectActing<wxMessageDialog>(
                      [&](wxMessageDialog& box) {
                          // Title and text are joined so that one comparison covers both, and the
                          // list also shows that exactly one box came up.
                          boxes.push_back((box.GetTitle() + ": " + box.GetMessage()).ToStdString());
                      },
                      wxID_OK));
    EXPECT_EQ(boxes,
              (std::vector<std::string>{"Update Preferences Failed: Failed to update preferences. Please try again.\n\n"
                                        "The folder \"" +
                                        (file + "/cache").ToStdString() + "\" cannot be used."}));
    EXPECT_EQ(frame->GetStatusLabel(0), "File cache preferences update failed.");
    for (const char* key : {"FileCacheDir", "EnableFileCache", "FileCacheMaxSize"})
        EXPECT_FALSE(Stored(key)) << key;
}

TEST_F(PrefsWindow, WithoutConnectionNothingOpens)
{
    // Set before Start, so that the window comes up without a connection, as the assertion below
    // confirms.
    RecordConnections(true);
    Start();
    ASSERT_EQ(frame->GetConnection(), nullptr);
    {
        // Any dialog shown fails the test.
        wxTEST_DIALOG_HOOK_CLASS hook(__FILE__, __LINE__, __func__);
        Menu("ID_MENUITEM_PREFERENCES");
    }
    // Not even the "notify" that a cancelled dialog causes is logged here.
    EXPECT_TRUE(library->log.empty());
}
}  // namespace FrmMainTests
