// The Sound Library in the main window: its three panels, the model shown
// while no instrument is connected, the views driving its list, and sounds
// chosen in its list.
#include "External/Brusk/DownloadStatusPanel/DownloadStatusPanel.h"
#include "External/Brusk/FileManager/View/PartitionCtrl.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/SoundLibraryPanel/SoundLibraryPanel.h"
#include "External/Brusk/SoundLibraryUnconnectedSelectorPanel/SoundLibraryUnconnectedSelectorPanel.h"
#include "External/Brusk/Widget/tests/TestAppearance.h"
#include "Src/tests/MainWindowFixture.h"
#include "Src/tests/RecordingPage.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/ffile.h>
#include <wx/listctrl.h>

namespace FrmMainTests
{
namespace View = Brusk::FileManager::View;
using namespace Brusk::SoundLibrary;

// Pianos for 39 and 41, samples for 39 and 43; the files lie where nothing listens.
const char* const kLibraryCatalogue = R"(<veldra><supported_devices>
   <piano version="5" supported_devices="39,41,46"/><sample version="2" supported_devices="39,43,46"/>
 </supported_devices><sound_libraries>
  <lib name="Pianos" type="piano">
   <bank name="Grand" category="1,2">
    <instrument name="Concert"><item version="5.0"><file url="https://127.0.0.1:9/files/Concert.tpno" size_kb="1"/></item></instrument>
    <instrument name="Bright Pno 2"><item version="5.1"><file url="https://127.0.0.1:9/files/Bright_Pno_2.tpno" size_kb="2100"/></item></instrument>
   </bank>
   <bank name="Upright" category="1,3">
    <instrument name="Parlour"><item version="5.0"><file url="https://127.0.0.1:9/files/Parlour.tpno" size_kb="900"/></item></instrument>
   </bank>
  </lib>
  <lib name="Samples" type="sample">
   <bank name="Pads" category="5,0">
    <instrument name="Glass Pad"><item version="2.0"><file url="https://127.0.0.1:9/files/Glass_Pad.tsmp4" size_kb="40"/></item></instrument>
   </bank>
  </lib>
 </sound_libraries></veldra>)";

// Puts a catalogue in the library folder and finds the three panels for the tests. Each accessor
// looks its window up afresh, so nothing is kept from one frame to the next, and each returns null
// when the window is missing or of another type. They need a started window, so call them after
// Start().
class LibraryWindow : public MainWindow
{
protected:
    // The file is closed when SetUp returns, so the catalogue is complete on disk before a test
    // calls Start(). A failed assertion here also keeps the test body from running.
    void SetUp() override
    {
        MainWindow::SetUp();
        wxFFile file(environment.libraryFolder + "/veldra.xml", "wb");
        ASSERT_TRUE(file.IsOpened());
        file.Write(wxString(kLibraryCatalogue));
    }
    IShellSoundLibrary& Face() { return *SShellSeams::S_Get().soundLibrary; }
    // Chooser and list are asked for through the shell interface because both carry the window id
    // 25000, so a search by id could not tell them apart.
    View::CSoundLibraryUnconnectedSelectorPanel* Chooser()
    {
        return dynamic_cast<View::CSoundLibraryUnconnectedSelectorPanel*>(Face().GetChooserWindow());
    }
    View::CSoundLibraryPanel* List() { return dynamic_cast<View::CSoundLibraryPanel*>(Face().GetListWindow()); }
    View::CDownloadStatusPanel* Downloads()
    {
        return dynamic_cast<View::CDownloadStatusPanel*>(frame->FindWindow(25002));
    }
    // Gives each row as "name: status" in the order shown, for example "Parlour: Waiting For
    // Download". The panel is not checked for null here.
    std::vector<std::string> DownloadRows()
    {
        std::vector<std::string> rows;
        wxListCtrl* list = Downloads()->GetList();
        for (long row = 0; row < list->GetItemCount(); ++row)
            rows.push_back((list->GetItemText(row, 0) + ": " + list->GetItemText(row, 1)).ToStdString());
        return rows;
    }
};

// One window is taken from start to close, and later steps lean on earlier ones: the two log
// entries feed the clear check, and the model set at the end must replace the one stored at the
// start.
TEST_F(LibraryWindow, PanelsStandAndTheChooserKeepsTheModel)
{
    // Stored before Start(), because the window has to come up with this model while no instrument
    // is plugged in.
    CApp::Save(CApp::eRegLong_LatestInstrumentID, 41);
    Start();
    ASSERT_NE(Chooser(), nullptr);
    ASSERT_NE(List(), nullptr);
    ASSERT_NE(Downloads(), nullptr);
    EXPECT_EQ(Chooser()->GetId(), 25000);
    EXPECT_EQ(List()->GetId(), 25000);
    EXPECT_EQ(Chooser()->GetParent(), List()->GetParent());
    EXPECT_EQ(Chooser()->GetParent()->GetId(), XRCID("ID_PANEL_SOUND_LIBRARY"));
    EXPECT_EQ(Downloads()->GetParent()->GetId(), XRCID("ID_PANEL_DOWNLOAD_STATUS"));
    EXPECT_EQ(frame->ProductId(), 41) << "the stored model is shown while nothing is connected";
    EXPECT_FALSE(Downloads()->IsRefreshing()) << "the hidden log is not read";

    Menu("ID_MENUITEM_SOUND_LIBRARY", true);
    ASSERT_TRUE(RunUntil([&] { return Chooser()->IsShownOnScreen() && List()->IsShownOnScreen(); }));
    EXPECT_EQ(frame->CurrentPartitionName(), "Piano");
    EXPECT_EQ(Chooser()->GetCategoryList()->GetItemCount(), 3) << "Grand, Upright, All";
    const std::vector<Category> all = frame->SelectedCategories();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "All");

    CSoundLibrary& library = *CSoundLibrary::S_Get();
    // Both entries go in while the download panel is still hidden, so they can only appear if
    // showing the panel reads the log. One is unfinished and one is done, which gives the clear
    // button one row to keep and one to drop. Concert is expected first although Parlour is logged
    // first.
    library.AddToDownloadLog(SoundTaskData{"https://127.0.0.1:9/files/Parlour.tpno", "Parlour", "piano", "Upright",
                                           kWaitingForDownload, -1, 0});
    library.AddToDownloadLog(SoundTaskData{"https://127.0.0.1:9/files/Concert.tpno", "Concert", "piano", "Grand",
                                           kDownloadDone, 1024, 1024});
    Menu("ID_MENUITEM_DOWNLOADS", true);
    EXPECT_TRUE(RunUntil([&] { return DownloadRows().size() == 2; })) << "shown, the log is read again";
    EXPECT_EQ(DownloadRows(), (std::vector<std::string>{"Concert: Download Done", "Parlour: Waiting For Download"}));
    // The click is handled inside ProcessEvent, so the rows can be compared on the next line
    // without running the loop.
    wxCommandEvent click(wxEVT_BUTTON, Downloads()->GetClearButton()->GetId());
    click.SetEventObject(Downloads()->GetClearButton());
    Downloads()->GetClearButton()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(DownloadRows(), std::vector<std::string>{"Parlour: Waiting For Download"});

    // A catalogue that names another model reaches the chooser once the library reports it.
    EXPECT_EQ(Chooser()->GetInstrumentChoice()->GetCount(), 4u);
    // The four choices are the distinct ids of both device lists: 39, 41, 46 and 39, 43, 46 give
    // 39, 41, 43, 46. Adding 57 makes five. The searched text is eight characters long and occurs
    // only in the piano entry; if the catalogue no longer held it, replace would throw.
    std::string more = kLibraryCatalogue;
    more.replace(more.find("39,41,46"), 8, "39,41,46,57");
    // The temporary file object closes at the end of this statement, so ParseXml reads the full
    // text. Listeners are told only after parsing, when the new model is known.
    wxFFile(environment.libraryFolder + "/veldra.xml", "wb").Write(wxString(more));
    CSoundLibrary::S_Get()->ParseXml();
    CSoundLibrary::S_Get()->NotifyListeners();
    EXPECT_TRUE(RunUntil([&] { return Chooser()->GetInstrumentChoice()->GetCount() == 5u; }));

    // 39 differs from the 41 saved at the start, so finding it afterwards proves that the value
    // was written again.
    Chooser()->SetProductId(39);
    Close();
    EXPECT_EQ(CApp::Load(CApp::eRegLong_LatestInstrumentID), 39) << "the model shown at close is stored";
}

// The partition views drive the list: the page shown picks what it lists,
// and with the library as selection source, Select All selects its rows.
TEST_F(LibraryWindow, ViewsDriveTheLibraryList)
{
    Start();
    ASSERT_TRUE(Plug(SimInstrument::MakeVorta4Persona(2), 4));
    const int piano = frame->GetTabButtonIndex("Piano");
    ASSERT_GE(piano, 0);
    frame->SelectNotebookTab(piano);
    Menu("ID_MENUITEM_SOUND_LIBRARY", true);
    // Three rows are the piano sounds Concert, Bright Pno 2 and Parlour; Glass Pad belongs to the
    // sample library and must not be listed.
    ASSERT_TRUE(RunUntil([&] { return List()->IsShownOnScreen() && List()->GetList()->GetItemCount() == 3; }))
        << List()->GetList()->GetItemCount();
    EXPECT_FALSE(Chooser()->IsShown()) << "a connected instrument takes the chooser's place";

    wxListCtrl* rows = List()->GetList();
    // Selecting one row makes the library list the selection source. The short run lets the loop
    // deliver what follows from that before Select All is sent.
    rows->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    RunFor(50);
    Menu("ID_MENUITEM_SELECT_ALL");
    EXPECT_EQ(rows->GetSelectedItemCount(), 3) << "the library list was the selection source";
    EndRow();
}

// Beside the Samp Lib page at the window's smallest size, the library list
// shows its Size column whole.
TEST_F(LibraryWindow, SizeColumnWholeBesideTheSampLibPage)
{
    Start();
    ASSERT_TRUE(Plug(SimInstrument::MakeVorta4Persona(2), 4));
    frame->SetSize(frame->GetMinSize());
    frame->SelectNotebookTab(frame->GetTabButtonIndex("Samp Lib"));
    Menu("ID_MENUITEM_SOUND_LIBRARY", true);
    wxListCtrl* rows = List()->GetList();
    ASSERT_TRUE(RunUntil([&] { return List()->IsShownOnScreen() && rows->GetItemCount() > 0; }));
    int right = 0;
    // The sum restarts at zero on every poll, since the condition runs many times and would
    // otherwise add the widths up again. The result of the wait is ignored because the check below
    // reports the actual numbers.
    RunUntil([&] {
        right = 0;
        for (int column = 0; column <= View::CSoundLibraryPanel::kColSize; ++column)
            right += rows->GetColumnWidth(column);
        return right <= rows->GetClientSize().x;
    });
    EXPECT_LE(right, rows->GetClientSize().x) << "the Size column ends inside the list";
    // Columns that fit the list prove little if the list itself is cut off by its panel. Screen
    // coordinates make the two rectangles comparable although they belong to different windows.
    const wxRect shown = rows->GetScreenRect();
    EXPECT_LE(shown.GetRight(), List()->GetScreenRect().GetRight()) << "the list ends inside its panel";
    TestSupport::SaveScreenshot(frame, "library-samp-lib.png");
    EndRow();
}

// Sounds chosen in the library list go to the partition page shown.
TEST_F(LibraryWindow, SelectedSoundIsPassedToThePageShown)
{
    // Must exist before Start() so that the pages are recording ones; the static_cast below relies
    // on that and the null check would not catch a wrong type. It also outlives the window, which
    // EndRow destroys first.
    CRecordingViews views;
    Start();
    ASSERT_TRUE(Plug(SimInstrument::MakeVorta4Persona(2), 4));
    auto* page = static_cast<CRecordingPage*>(frame->GetSelectedPage());
    ASSERT_NE(page, nullptr);
    // Drops what starting and plugging recorded, so the log must hold exactly the one call caused
    // by the event.
    views.ClearLog();
    wxCommandEvent selected(View::EVT_SOUNDLIBRARYPANEL_ITEM_SELECTED, 25000);
    selected.SetEventObject(List());
    List()->GetEventHandler()->ProcessEvent(selected);
    EXPECT_EQ(views.Log(), std::vector<std::string>{"library item " + std::to_string(page->GetPartition())});
    EndRow();
}

// A cached sound sent through the main window's connection: the download panel
// follows it from "Queued" to "Transfer Complete", and "Clear Finished" keeps
// only the rows still at work.
TEST_F(LibraryWindow, CachedSoundReachesTheInstrumentAndTheDownloadPanelFollows)
{
    // CreateTempFileName creates a file, which has to go before a folder can take its name. The
    // setting is saved before Start() so that the library starts out with this cache.
    const wxString cache = wxFileName::CreateTempFileName("korvalo-cache");
    wxRemoveFile(cache);
    wxFileName::Mkdir(cache);
    CApp::Save(CApp::eRegString_FileCacheDir, cache);
    Start();
    ASSERT_TRUE(Plug(SimInstrument::MakeVorta4PersonaWithSoundBanks(2), 4));
    CSoundLibrary& library = *CSoundLibrary::S_Get();
    ASSERT_FALSE(library.GetCacheDir().empty());
    wxFileName::Mkdir(library.GetCacheDir(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // An unfinished entry that no transfer touches; it is the row that must survive the clear at
    // the end.
    library.AddToDownloadLog(SoundTaskData{"https://127.0.0.1:9/files/Parlour.tpno", "Parlour", "piano", "Upright",
                                           kWaitingForDownload, -1, 0});
    struct SCase
    {
        const char* page;
        const char* name;
        const char* file;
        unsigned partition;
    };
    // Each file name matches the end of that sound's address in the catalogue, which is how the
    // list entry and the cached file belong together. Note "Glass Pad" in the list but
    // Glass_Pad.tsmp4 on disk.
    for (const SCase& c :
         {SCase{"Piano", "Concert", "Concert.tpno", 1}, SCase{"Samp Lib", "Glass Pad", "Glass_Pad.tsmp4", 2}})
    {
        SCOPED_TRACE(c.name);
        FileStreamFixtures::SVbin sound;
        sound.contentVersion = 400;
        sound.type = "tsmp";
        if (c.partition == 1)
        {
            sound.type = "tpno";
            sound.contentVersion = 610;
            sound.payload = FileStreamFixtures::MakeVtsp({});
        }
        const std::vector<uint8_t> bytes = FileStreamFixtures::MakeVbin(sound);
        // Folder and name are joined without a separator, so GetCacheDir has to end with one. The
        // file is closed here, before the transfer can read it.
        wxFFile(library.GetCacheDir() + c.file, "wb").Write(bytes.data(), bytes.size());

        frame->SelectNotebookTab(frame->GetTabButtonIndex(c.page));
        Menu("ID_MENUITEM_SOUND_LIBRARY", true);
        Menu("ID_MENUITEM_DOWNLOADS", true);
        wxListCtrl* rows = List()->GetList();
        // Stays at -1 until a row has the name in some column, so no column position is assumed.
        // The outer loop stops after the first matching row.
        long row = -1;
        ASSERT_TRUE(RunUntil([&] {
            for (long r = 0; r < rows->GetItemCount() && row < 0; ++r)
                for (int col = 0; col < rows->GetColumnCount(); ++col)
                    if (rows->GetItemText(r, col) == c.name)
                        row = r;
            return row >= 0;
        }));
        rows->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        // A user sends it once the instrument is no longer busy reading its partitions.
        ASSERT_TRUE(RunUntil(
            [&] {
                return frame->GetConnection()->IsIdle() &&
                       frame->GetPartition()->GetFileManagerState() != Brusk::FileManager::ICallback::kState_Busy;
            },
            20000));
        List()->TransferSelectedFilesToKeyboard();
        // Read at once, before the loop lets the transfer run.
        Downloads()->UpdateList();
        // Collects the statuses this sound passes through, leaving out repeats in a row: Queued,
        // Queued, Transfer Complete becomes two entries. A status that comes and goes between two
        // polls is missed, so only the first and the last are checked.
        const std::string prefix = std::string(c.name) + ": ";
        std::vector<std::string> road;
        for (const std::string& text : DownloadRows())
            if (text.starts_with(prefix))
                road.push_back(text.substr(prefix.size()));
        const bool arrived = RunUntil(
            [&] {
                for (const std::string& text : DownloadRows())
                    if (text.starts_with(prefix) && (road.empty() || road.back() != text.substr(prefix.size())))
                        road.push_back(text.substr(prefix.size()));
                return !road.empty() && road.back() == "Transfer Complete";
            },
            20000);
        ASSERT_TRUE(arrived) << ::testing::PrintToString(road) << " "
                             << frame->GetConnection()->GetDetailedErrorString();
        EXPECT_EQ(road.front(), "Queued");
        // Held until the end of this pass, so the simulated file system cannot change while it is
        // searched, and released before the next sound is sent.
        std::lock_guard lock(instrument->FileSystem()->Lock());
        bool stored = false;
        // Searches every bank of the partition, as the place the sound lands in is not fixed here.
        // GetName drops the extension, so Glass_Pad.tsmp4 is looked for as "Glass_Pad", and a file
        // that is only partly written does not count.
        for (const auto& bank : instrument->FileSystem()->Partition(c.partition).banks)
            for (const auto& [location, file] : bank.files)
                stored = stored || (file.name == wxFileName(c.file).GetName() && file.complete);
        EXPECT_TRUE(stored);
    }
    wxCommandEvent click(wxEVT_BUTTON, Downloads()->GetClearButton()->GetId());
    click.SetEventObject(Downloads()->GetClearButton());
    Downloads()->GetClearButton()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(DownloadRows(), std::vector<std::string>{"Parlour: Waiting For Download"});
    EndRow();
    // Removed only after EndRow, when the window using the cache is gone.
    wxFileName::Rmdir(cache, wxPATH_RMDIR_RECURSIVE);
}

// Pictures of the library view for a person to look at (KORVALO_SCREENSHOTS).
TEST_F(LibraryWindow, LibraryViewInBothAppearances)
{
    for (const bool dark : {false, true})
    {
        // Set before Start() so the window is built in this appearance, and undone at the end of
        // the pass, after EndRow has removed the window.
        Brusk::Widget::CTestAppearance appearance(dark);
        CApp::Save(CApp::eRegLong_LatestInstrumentID, 39);
        Start();
        frame->SetSize(wxSize(1200, 700));
        Menu("ID_MENUITEM_SOUND_LIBRARY", true);
        Menu("ID_MENUITEM_DOWNLOADS", false);
        ASSERT_TRUE(RunUntil([&] { return List()->IsShownOnScreen(); }));
        Chooser()->GetCategoryList()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        // Waits for the layout to widen the list; a timeout is caught by the check below. The
        // further run gives painting time to finish before the picture is taken.
        RunUntil([&] { return List()->GetSize().x > 400; });
        RunFor(300);
        EXPECT_GT(List()->GetSize().x, 400);
        TestSupport::SaveScreenshot(frame, dark ? "library-dark.png" : "library-light.png");
        EndRow();
    }
}
}  // namespace FrmMainTests
