// The menu and tool rules by connection state and current page, and the main
// window's commands, with recording pages over the simulated instrument.
#include "Src/Dialog/DialogNotice.h"
#include "Src/Dialog/tests/DialogTestSupport.h"
#include "Src/tests/MainWindowFixture.h"
#include "Src/tests/RecordingPage.h"

#include <wx/scrolwin.h>

namespace FrmMainTests
{
using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;
namespace View = Brusk::FileManager::View;

// Drives the main window through its commands and reads back what they did. Connect starts the
// window, plugs a simulated instrument and hands back the selected page as a recording page, so
// Start must not be called separately before it. Commands then go to the frame as wx events, and
// the tests compare the menu bar, the toolbar and what the recording pages and library noted. The
// two recorders are made with the fixture, before a test body can start the window.
class CommandWindow : public MainWindow
{
protected:
    // The base teardown runs while both recorders still exist, so whatever it calls in ending the
    // window can still reach them. Resetting them first would take them away too early.
    void TearDown() override
    {
        MainWindow::TearDown();
        views.reset();
        library.reset();
    }
    // Connects a Vorta 4 whose selected (Program) page has one file selected
    // and uses other partitions' files.
    CRecordingPage* Connect(unsigned version = 10, std::vector<const char*> args = {})
    {
        Start(args);
        SimInstrument::SPersonaOptions options;
        options.fileTransferVersion = version;
        // A failed plug gives a null page, which is why each caller asserts on the result before
        // using it.
        if (!Plug(SimInstrument::MakeVorta4Persona(2, options), 4))
            return nullptr;
        // The cast is unchecked: it holds only while the notebook's pages are made by the
        // recording views.
        auto* page = static_cast<CRecordingPage*>(frame->GetSelectedPage());
        // This is a copy, so the change counts only after SetConfig, and the menu handler must
        // then be told of the page again to work from the new values.
        View::SConfig config = page->GetConfig();
        config.hasDependencies = true;
        page->SetConfig(config);
        page->selection = {SFileSpec(0, 0, 1)};
        frame->GetMenuHandler()->OnPartitionFocusChange(page);
        frame->GetMenuHandler()->EnableSynth(true);
        SelectionChanged(page);
        return page;
    }
    // Reports a selection change as if the given page had sent it. The event object is what tells
    // one page's report from another's. ProcessEvent handles the event before it returns, so a
    // test can check the result on the next line.
    void SelectionChanged(wxWindow* page)
    {
        wxCommandEvent event(View::EVT_PARTITIONCTRL_SELECTION_CHANGE);
        event.SetEventObject(page);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // Sends the click straight to the frame under the tool's id, without going through the button.
    // A disabled tool therefore doesn't hold the command back, which lets a test check that the
    // command itself does nothing.
    void Tool(EToolBar tool)
    {
        wxCommandEvent click(wxEVT_BUTTON, CToolBar::S_GetToolId(tool));
        frame->GetEventHandler()->ProcessEvent(click);
    }
    // One letter per column: 1 enabled, 0 disabled, - no such item.
    std::string Enabled()
    {
        // The order of these pairs is the order of the columns in the expected strings, so a new
        // pair means a new column in each of them. kToolCnt marks a menu item that has no tool and
        // gives a single digit.
        static const std::pair<const char*, EToolBar> columns[] = {
            {"ID_MENUITEM_SOUND_DOWNLOAD", kToolSoundDown}, {"ID_MENUITEM_SOUND_UPLOAD", kToolSoundUp},
            {"ID_MENUITEM_BUNDLE_UPLOAD", kToolBundleUp},   {"ID_MENUITEM_BUNDLE_DOWNLOAD", kToolBundleDown},
            {"ID_MENUITEM_BACKUP", kToolBackup},           {"ID_MENUITEM_SHOW_EMPTY", kToolOrganize},
            {"ID_MENUITEM_SELECT_ALL", kToolCnt},          {"ID_MENUITEM_LOADONARROWKEYS", kToolAutoSelect},
            {"ID_MENUITEM_EXPORT", kToolCnt},              {"ID_MENUITEM_FORMAT", kToolCnt},
            {"ID_MENUITEM_CLEAN", kToolCnt},               {"ID_MENUITEM_SPLIT_PANE", kToolDualView},
            {"ID_MENUITEM_INSPECTOR", kToolInfo},          {"ID_MENUITEM_RENAME", kToolRename},
            {"ID_MENUITEM_DELETE", kToolDelete},           {"ID_MENUITEM_REPLACE", kToolSubstitute},
            {"ID_MENUITEM_RELINK", kToolRelink},           {"ID_MENUITEM_SELECT_DEVICE", kToolCnt},
        };
        std::string out;
        for (const auto& [item, tool] : columns)
        {
            const wxMenuItem* found = frame->GetMenuBar()->FindItem(wxXmlResource::GetXRCID(item));
            // The menu digit comes first and the tool digit second: "01" is a disabled menu item
            // beside an enabled tool, as the protocol 3 row expects for auto select. FindItem
            // gives null for an item that isn't in the menu bar, which becomes the dash.
            out += !found ? '-' : found->IsEnabled() ? '1' : '0';
            if (tool != kToolCnt)
                out += frame->GetMenuHandler()->GetToolBar().GetTool(tool)->IsEnabled() ? '1' : '0';
            out += ' ';
        }
        return out;
    }

    std::unique_ptr<CRecordingViews> views = std::make_unique<CRecordingViews>();
    std::unique_ptr<CRecordingLibrary> library = std::make_unique<CRecordingLibrary>();
};

// Each row connects afresh, brings the window into its state, compares the whole rule string and
// then unplugs to compare it again. Comparing all columns at once also catches a rule that changes
// an item the row isn't about.
TEST_F(CommandWindow, MenuAndToolRulesByState)
{
    //                    down up  bUp bDn bak org all auto exp fmt cln dual info ren del sub rel conn
    const char* idle = "11 11 11 11 11 11 1 11 1 1 1 11 11 11 11 11 11 - ";
    const struct
    {
        const char* name;
        // May be null for a row that needs nothing beyond Connect; an empty std::function tests
        // false, so the loop skips it.
        std::function<void(CRecordingPage*)> enter;
        unsigned version;
        std::vector<const char*> args;
        const char* enabled;
    } rows[] = {
        {"idle", nullptr, 10, {}, idle},
        {"busy", [&](CRecordingPage*) { frame->OnBusy(); }, 10, {}, "00 00 00 00 00 00 0 00 0 0 0 00 00 00 00 00 00 - "},
        {"busy in download mode",
         [&](CRecordingPage* page) {
             // Busy turns everything off first, and download mode then gives back only sound
             // download, organize, select all and delete.
             frame->OnBusy();
             // The page's own flag is set before the event, so a handler that asks the page finds
             // the mode already on.
             page->downloading = true;
             wxCommandEvent mode(View::EVT_PARTITIONCTRL_DOWNLOAD_MODE_ENABLE);
             mode.SetEventObject(page);
             frame->GetEventHandler()->ProcessEvent(mode);
             SelectionChanged(page);
         },
         10, {}, "11 00 00 00 00 11 1 00 0 0 0 00 00 00 11 00 00 - "},
        {"list partition",
         [&](CRecordingPage* page) {
             // Only the two sound transfer columns differ from idle here: they drop to 00 while
             // the bundle columns stay at 11.
             View::SConfig config = page->GetConfig();
             config.transfersAllowed = false;
             config.isList = true;
             page->SetConfig(config);
             // The same pair of calls as in Connect, needed again because the page's config has
             // changed since.
             frame->GetMenuHandler()->OnPartitionFocusChange(page);
             frame->GetMenuHandler()->EnableSynth(true);
         },
         10, {}, "00 00 11 11 11 11 1 11 1 1 1 11 11 11 11 11 11 - "},
        {"protocol 3", nullptr, 3, {}, "11 11 00 00 11 11 1 01 0 1 1 11 11 11 11 11 11 - "},
        {"multiple", nullptr, 10, {"-m"}, "11 11 11 11 11 11 1 11 1 1 1 11 11 11 11 11 11 1 "},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        CRecordingPage* page = Connect(r.version, r.args);
        ASSERT_NE(page, nullptr);
        if (r.enter)
            r.enter(page);
        EXPECT_EQ(Enabled(), r.enabled);
        ASSERT_TRUE(Unplug());
        // Without an instrument every column is off but the last: started with "-m" the connect
        // item exists and stays enabled, otherwise it is absent.
        EXPECT_EQ(Enabled(), std::string("00 00 00 00 00 00 0 00 0 0 0 00 00 00 00 00 00 ") + (r.args.empty() ? "- " : "1 "))
            << "unconnected";
        EndRow();
    }
}

// Covers two kinds of check mark: organize, which a disconnect clears for good in the menu, the
// tool and the page, and Sound Library, which goes off on an unsuitable page and returns on a
// suitable one.
TEST_F(CommandWindow, OrganizeIsClearedOnDisconnectAndSoundLibraryCheckComesBack)
{
    CRecordingPage* page = Connect();
    ASSERT_NE(page, nullptr);
    Menu("ID_MENUITEM_SHOW_EMPTY", true);
    EXPECT_TRUE(page->expanded);
    EXPECT_TRUE(frame->GetMenuHandler()->GetToolBar().GetTool(kToolOrganize)->IsActive());

    // The Sound Library view serves Piano and Samp Lib only.
    page->partitionName = "Piano";
    frame->GetMenuHandler()->OnPartitionFocusChange(page);
    Menu("ID_MENUITEM_SOUND_LIBRARY", true);
    EXPECT_TRUE(frame->GetMenuHandler()->IsSoundLibraryChecked());
    // Changing the name on the recording page tells nobody, so the frame has to be asked to look
    // at it again.
    page->partitionName = "Program";
    frame->UpdateSoundLibraryVisibility();
    EXPECT_FALSE(frame->GetMenuHandler()->IsSoundLibraryChecked());
    EXPECT_FALSE(MenuEnabled("ID_MENUITEM_SOUND_LIBRARY"));
    page->partitionName = "Samp Lib";
    frame->UpdateSoundLibraryVisibility();
    // The check is back without a second menu command, so the user's choice has to be kept apart
    // from the check mark itself, which was off on the Program page.
    EXPECT_TRUE(frame->GetMenuHandler()->IsSoundLibraryChecked());
    EXPECT_TRUE(MenuEnabled("ID_SNDLIB_CACHE"));

    ASSERT_TRUE(Unplug());
    EXPECT_FALSE(frame->GetMenuHandler()->IsOrganizeChecked());
    EXPECT_FALSE(frame->GetMenuHandler()->GetToolBar().GetTool(kToolOrganize)->IsActive());
    // The page object is still read after the unplug: pages outlast the instrument they were made
    // for.
    EXPECT_FALSE(page->expanded);
}

// The entity name alone doesn't choose the text: "song" gets the set-list wording only while
// transfers are not allowed, and the program wording when they are.
TEST_F(CommandWindow, BundleTextsFollowTheKindOfPage)
{
    CRecordingPage* page = Connect();
    ASSERT_NE(page, nullptr);
    const struct
    {
        const char* entity;
        bool transfers;
        const char* upload;
        const char* download;
    } rows[] = {
        {"program", true, "Upload program(s) from instrument including any used pianos/samples to a bundle",
         "Download program(s) to instrument including any used pianos/samples"},
        {"song", false, "Upload song(s) from instrument including used programs and their used pianos/samples to a bundle",
         "Download song(s) to instrument including used programs and pianos/samples"},
        {"song", true, "Upload program(s) from instrument including any used pianos/samples to a bundle",
         "Download program(s) to instrument including any used pianos/samples"},
    };
    // Starts from the set-list texts, whatever an earlier test left.
    View::SConfig config = page->GetConfig();
    // The opposite of the first row, so that row passes only if the focus change really replaces
    // the texts.
    config.entityName = "song";
    config.transfersAllowed = false;
    page->SetConfig(config);
    frame->GetMenuHandler()->OnPartitionFocusChange(page);
    for (const auto& r : rows)
    {
        config.entityName = r.entity;
        config.transfersAllowed = r.transfers;
        page->SetConfig(config);
        frame->GetMenuHandler()->OnPartitionFocusChange(page);
        const CToolBar& tools = frame->GetMenuHandler()->GetToolBar();
        // The menu help and the tool tip must carry the same text, so both are held against the
        // one string in the row.
        EXPECT_EQ(frame->GetMenuBar()->GetHelpString(wxXmlResource::GetXRCID("ID_MENUITEM_BUNDLE_UPLOAD")), r.upload);
        EXPECT_EQ(frame->GetMenuBar()->GetHelpString(wxXmlResource::GetXRCID("ID_MENUITEM_BUNDLE_DOWNLOAD")), r.download);
        EXPECT_EQ(tools.GetTool(kToolBundleUp)->GetToolTipText(), r.upload);
        EXPECT_EQ(tools.GetTool(kToolBundleDown)->GetToolTipText(), r.download);
    }
}

// First each command must reach the selected page while connected, then the same commands must do
// nothing once the instrument is gone.
TEST_F(CommandWindow, PageCommandsReachTheCurrentPageOnly)
{
    const struct
    {
        const char* item;
        const char* logged;
    } rows[] = {
        {"ID_MENUITEM_DELETE", "delete 0"},          {"ID_MENUITEM_RENAME", "rename 0"},
        {"ID_MENUITEM_DUPLICATE", "duplicate 0"},    {"ID_MENUITEM_SELECT_ALL", "select all 0"},
        {"ID_MENUITEM_INVERT_SELECTION", "invert 0"}, {"ID_MENUITEM_FIND", "find 0"},
        {"ID_MENUITEM_CLEAN", "clean 0"},            {"ID_MENUITEM_FORMAT", "format 0"},
        {"ID_MENUITEM_REPAIR", "restore 0"},
    };
    CRecordingPage* page = Connect();
    ASSERT_NE(page, nullptr);
    for (const auto& r : rows)
    {
        views->ClearLog();
        Menu(r.item);
        // The whole log is compared with a single entry, so a command that also reached another
        // page, or ran twice, fails here as well.
        EXPECT_EQ(views->Log(), std::vector<std::string>{r.logged}) << r.item;
    }
    views->ClearLog();
    Tool(kToolDelete);
    Tool(kToolRename);
    EXPECT_EQ(views->Log(), (std::vector<std::string>{"delete 0", "rename 0"}));

    // Kept pages of a gone instrument are never acted on.
    ASSERT_TRUE(Unplug());
    // Cleared after the unplug, so that nothing the disconnect itself logged is taken for a
    // command's work.
    views->ClearLog();
    for (const auto& r : rows)
        Menu(r.item);
    for (EToolBar tool : {kToolOrganize, kToolDualView, kToolAutoSelect, kToolDelete, kToolRename})
        Tool(tool);
    EXPECT_TRUE(views->Log().empty()) << ::testing::PrintToString(views->Log());
    // The organize and dual view tools change flags on the page, so these are checked beside the
    // log.
    EXPECT_FALSE(page->expanded);
    EXPECT_FALSE(page->split);
}

// The same menu items have two possible receivers. The first half shows that the library stays
// untouched while its view is closed, the second that it takes the commands once the view is open.
TEST_F(CommandWindow, SoundLibraryViewTakesDownloadAndSubstitute)
{
    CRecordingPage* page = Connect();
    ASSERT_NE(page, nullptr);
    page->selection.clear();
    Menu("ID_MENUITEM_SOUND_DOWNLOAD");
    Menu("ID_MENUITEM_REPLACE");
    EXPECT_TRUE(library->log.empty()) << "without the view the instrument's lists act";

    page->partitionName = "Piano";
    Menu("ID_MENUITEM_SOUND_LIBRARY", true);
    // Drops whatever opening the view logged, leaving only the four commands below.
    library->log.clear();
    Menu("ID_MENUITEM_SOUND_DOWNLOAD");
    Menu("ID_MENUITEM_REPLACE");
    Tool(kToolSoundDown);
    Menu("ID_SNDLIB_CACHE");
    // The menu item and the tool for sound download both arrive as "transfer", hence the two
    // entries.
    EXPECT_EQ(library->log, (std::vector<std::string>{"transfer", "substitute", "transfer", "cache"}));
}

TEST_F(CommandWindow, DualViewInfoAndSoundLibraryExcludeOneAnother)
{
    CRecordingPage* page = Connect();
    ASSERT_NE(page, nullptr);
    // The Sound Library row needs a page that the view serves, and Program isn't one.
    page->partitionName = "Piano";
    CMenuHandler* menus = frame->GetMenuHandler();
    // The rows run on one window and build on each other: each one starts with the previous row's
    // view open, so turning its own on must turn that one off. The last row goes back to dual view
    // from the Sound Library.
    const struct
    {
        const char* item;
        bool dual, info, library;
    } rows[] = {
        {"ID_MENUITEM_SPLIT_PANE", true, false, false},
        {"ID_MENUITEM_INSPECTOR", false, true, false},
        {"ID_MENUITEM_SOUND_LIBRARY", false, false, true},
        {"ID_MENUITEM_SPLIT_PANE", true, false, false},
    };
    for (const auto& r : rows)
    {
        Menu(r.item, true);
        EXPECT_EQ(menus->IsSplitPaneChecked(), r.dual) << r.item;
        // The menu check and the page's split are separate: a page whose config doesn't support
        // dual view stays whole though the item is checked.
        EXPECT_EQ(page->split, r.dual && page->GetConfig().dualViewSupported) << r.item;
        EXPECT_EQ(menus->IsInspectorChecked(), r.info) << r.item;
        EXPECT_EQ(frame->FindWindow(wxXmlResource::GetXRCID("ID_PANEL_INSPECTOR"))->IsShown(), r.info) << r.item;
        EXPECT_EQ(menus->IsSoundLibraryChecked(), r.library) << r.item;
    }
}

TEST_F(CommandWindow, SelectionSummaryInFieldThree)
{
    CRecordingPage* page = Connect();
    ASSERT_NE(page, nullptr);
    View::SConfig config = page->GetConfig();
    config.entityName = "sound";
    page->SetConfig(config);
    // Sizes are in units of 1048576 bytes with one decimal: 1572864 / 1048576 gives 1.5 and
    // 3145728 / 1048576 gives 3.0. A total of 0xFFFFFFFF shows the count without a size, and no
    // files leave the field empty.
    const struct
    {
        size_t files;
        uint64_t bytes;
        const char* text;
    } rows[] = {
        {1, 1572864, "1 sound selected (1.5 MB)"},
        {3, 3145728, "3 sounds selected (3.0 MB)"},
        {1, 0xFFFFFFFF, "1 sound selected"},
        {0, 0, ""},
    };
    for (const auto& r : rows)
    {
        // The same file repeated is enough, since the text depends on the number of entries; the
        // byte total is set on its own and isn't added up from them.
        page->selection.assign(r.files, SFileSpec(0, 0, 1));
        page->selectionBytes = r.bytes;
        SelectionChanged(page);
        EXPECT_EQ(frame->GetStatusLabel(CFrmMain::kSelectionField), r.text);
    }
    // Another page's report changes nothing.
    page->selection.assign(1, SFileSpec(0, 0, 1));
    page->selectionBytes = 1572864;
    SelectionChanged(page);
    // Page 1 isn't the selected page. Its two files would read "2 sounds", so the unchanged text
    // proves that its report was passed over.
    views->Page(1)->selection.assign(2, SFileSpec(1, 0, 1));
    SelectionChanged(views->Page(1));
    EXPECT_EQ(frame->GetStatusLabel(CFrmMain::kSelectionField), "1 sound selected (1.5 MB)");
}
}  // namespace FrmMainTests

namespace FrmMainTests
{
TEST_F(CommandWindow, AboutAndOpenSourceNotices)
{
    Start();
    std::vector<std::string> boxes;
    wxSize componentsSize;
    bool componentsScroll = false;
    // Runs inside each box while it is open and copies what the checks need, as they come after
    // the box has closed. The size and scroll values are overwritten each time, so in the end they
    // belong to the second box, the components.
    const auto keep = [&](CDialogNotice& box) {
        boxes.push_back(box.GetMessage().ToStdString());
        // The sizes are compared only after a layout; text taller than the visible area is what
        // makes it scroll.
        box.Layout();
        componentsSize = box.GetSize();
        componentsScroll = box.GetTextArea()->GetVirtualSize().y > box.GetTextArea()->GetClientSize().y;
    };
    wxTEST_DIALOG(Menu(wxID_ABOUT), DialogTests::CExpectActing<CDialogNotice>(keep, wxID_OK));
    wxTEST_DIALOG(Menu("ID_OPEN_SOURCE_COMPONENTS"), DialogTests::CExpectActing<CDialogNotice>(keep, wxID_OK));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find(" [Linux]."), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("\nSound Library version:\n"), std::string::npos) << boxes[0];
    // rfind with position 0 can only match at the very start, so a result of 0 means that the
    // message begins with this text.
    EXPECT_EQ(boxes[1].rfind("Korvalo is using open source components that come with the following licenses:\n\n\n"
                             "*** libcurl ***\n" + std::string(50, '-') + "\n",
                             0),
              0u)
        << boxes[1];
    EXPECT_NE(boxes[1].find("*** libusb-1.0 ***"), std::string::npos);
    // The licences are longer than a small screen is high: they scroll inside a box that fits one
    // 700 pixels high with its title bar and a desktop panel.
    EXPECT_LE(componentsSize.y, 700 - 80);
    EXPECT_TRUE(componentsScroll);
}
}  // namespace FrmMainTests
