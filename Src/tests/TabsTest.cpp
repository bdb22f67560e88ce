// The main window's partition tabs, Partition submenu, unconnected view,
// sleep control, partition checks and view requests, against the simulated
// instrument through the real connection.
#include "External/Brusk/Platform/Power.h"
#include "Src/tests/MainWindowFixture.h"
#include "Src/tests/RecordingPage.h"

namespace FrmMainTests
{
using Strings = std::vector<std::string>;
using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;

// An instrument of no known model (taken in generic mode) with count
// partitions; "Program" is the fourth, and the instrument hides one.
SimInstrument::SInstrumentPersona GenericPersona(unsigned count, unsigned hidden)
{
    SimInstrument::SInstrumentPersona persona = SimInstrument::MakeVorta4Persona(1);
    persona.identity = SimInstrument::MakeIdentity(999, 301, 12, 1, 0, "Tavlo Test", "G-0001");
    // Copied by value, because clear() on the next line destroys the element that a reference
    // would still point to.
    const SimInstrument::SPersonaPartition base = persona.files.partitions.front();
    persona.files.partitions.clear();
    // Names count from one while hidden and the tab numbers count from zero: GenericPersona(11, 5)
    // gives "Part 1" to "Part 3", "Program", then "Part 5" to "Part 11", with "Part 6" hidden.
    // There is no "Part 4", and a count below 4 gives no "Program".
    for (unsigned i = 0; i < count; ++i)
    {
        SimInstrument::SPersonaPartition partition = base;
        partition.name = i == 3 ? "Program" : "Part " + std::to_string(i + 1);
        partition.hidden = i == hidden;
        persona.files.partitions.push_back(partition);
    }
    return persona;
}

SimInstrument::SInstrumentPersona Vorta4(unsigned fileTransferVersion)
{
    SimInstrument::SPersonaOptions options;
    options.fileTransferVersion = fileTransferVersion;
    return SimInstrument::MakeVorta4Persona(2, options);
}

// Pages that record; the factory outlives the window.
class PagedWindow : public MainWindow
{
protected:
    void TearDown() override
    {
        MainWindow::TearDown();
        views.reset();
    }
    // Made with the fixture object, so it exists before a test body calls Start(). Rows within one
    // test share it.
    std::unique_ptr<CRecordingViews> views = std::make_unique<CRecordingViews>();
};

const Strings kUnconnectedTabs{"PIANO *", "SAMP LIB"};
// Ids and Ctrl keys follow the position in the menu, not the partition: Piano is 26001 here but
// 26002 once Program stands before it.
const Strings kUnconnectedMenu{"Piano\tCtrl+1=26001", "Samp Lib\tCtrl+2=26002"};

TEST_F(PagedWindow, ConnectBuildsTabsSubmenuAndPagesByProtocolVersion)
{
    // Loading on arrow keys needs both Auto Select and at least version 4, so versions 3 and 4
    // each have a row where one condition is missing. Export and bundles go by the version alone:
    // off at 5, on at 6.
    const struct
    {
        const char* name;
        unsigned version;
        bool autoSelect;
        bool loadOnArrowKeys;
        bool exportAndBundles;
    } rows[] = {
        {"version 3 with Auto Select", 3, true, false, false},
        {"version 4 with Auto Select", 4, true, true, false},
        {"version 4 without Auto Select", 4, false, false, false},
        {"version 5", 5, true, true, false},
        {"version 6", 6, true, true, true},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        Start();
        // Set before Plug(), so that the choice is already made when the pages are built.
        frame->GetMenuHandler()->SetLoadOnArrowKeysChecked(r.autoSelect);
        ASSERT_TRUE(Plug(Vorta4(r.version), 4));
        EXPECT_EQ(TabLabels(), (Strings{"PROGRAM *", "PIANO", "SAMP LIB", "SYNTH PRESET"}));
        EXPECT_EQ(PartitionMenu(), (Strings{"Program\tCtrl+1=26001", "Piano\tCtrl+2=26002", "Samp Lib\tCtrl+3=26003",
                                            "Synth Preset\tCtrl+4=26004"}));
        EXPECT_EQ(SelectedTitle(), "Program");
        EXPECT_EQ(frame->GetMenuHandler()->IsExportSupported(), r.exportAndBundles);
        EXPECT_EQ(frame->GetMenuHandler()->IsBundleSupported(), r.exportAndBundles);
        EXPECT_EQ(MenuEnabled("ID_MENUITEM_EXPORT"), r.exportAndBundles);
        // Checked with ASSERT because the loop below would pass without testing anything if there
        // were no pages.
        ASSERT_EQ(views->Pages().size(), 4u);
        for (CRecordingPage* page : views->Pages())
            EXPECT_EQ(page->loadOnArrowKeys, r.loadOnArrowKeys) << page->GetPartition();
        EXPECT_TRUE(frame->FindWindow(wxXmlResource::GetXRCID("ID_PANEL_NOTEBOOK_BUTTONS"))->IsShown());

        // Unplugging swaps the four tabs for the two unconnected ones and hides the notebook.
        ASSERT_TRUE(Unplug());
        EXPECT_EQ(TabLabels(), kUnconnectedTabs);
        EXPECT_EQ(PartitionMenu(), kUnconnectedMenu);
        EXPECT_EQ(frame->GetSelectedPage(), nullptr) << "kept pages are not acted on";
        EXPECT_FALSE(frame->GetNotebook()->IsShown());
        EndRow();
    }
}

// Runs on MainWindow rather than PagedWindow, so the recording pages are not in play.
TEST_F(MainWindow, ReplugRebuildsTheRealPagesAndTheirTabs)
{
    Start();
    ASSERT_TRUE(Plug(Vorta4(10), 4));
    // Kept only to compare addresses after the replug. The page may be gone by then, so it must
    // not be dereferenced.
    wxWindow* first = frame->GetNotebook()->GetPage(0);
    ASSERT_TRUE(Unplug());
    Replug();
    // Waits for the tab count as well as the connection, since the unconnected view has tabs of
    // its own, two of them.
    ASSERT_TRUE(RunUntil([&] { return frame->IsConnected() && frame->GetTabButtons().size() == 4; }, 20000));
    // Still 4 and not 8: the new pages replace the old ones instead of joining them.
    EXPECT_EQ(frame->GetNotebook()->GetPageCount(), 4u);
    EXPECT_NE(frame->GetNotebook()->GetPage(0), first);
    EXPECT_EQ(TabLabels(), (Strings{"PROGRAM *", "PIANO", "SAMP LIB", "SYNTH PRESET"}));
    EXPECT_TRUE(frame->GetNotebook()->IsShownOnScreen());
}

TEST_F(PagedWindow, HiddenPartitionsTenthTabAndTheKeptSelection)
{
    const struct
    {
        const char* name;
        const char* all;
        size_t pages;
    } rows[] = {{"hidden by the instrument", nullptr, 10}, {"all shown", "-a", 11}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        std::vector<const char*> args{"-g"};
        if (r.all)
            args.push_back(r.all);
        Start(args);
        ASSERT_TRUE(Plug(GenericPersona(11, 5), r.pages));
        ASSERT_EQ(frame->GetTabButtons().size(), r.pages);
        EXPECT_EQ(SelectedTitle(), "Program");
        const Strings menu = PartitionMenu();
        // Without -a the hidden "Part 6" takes no position, so entry 8 is partition 9, "Part 10".
        // With -a nothing is skipped and entry 8 is "Part 9". The id is 26001 plus the position in
        // both cases.
        EXPECT_EQ(menu[8], (r.all ? "Part 9\tCtrl+9=26009" : "Part 10\tCtrl+9=26009"));
        EXPECT_EQ(menu[9], (r.all ? "Part 10=26010" : "Part 11=26010")) << "no Ctrl+10 key";
        // Id 26010 is the tenth entry, thus page 9. Its tab must light up and that of "Program",
        // at 3 in both rows, must go out.
        Menu(26010);
        EXPECT_EQ(frame->GetNotebook()->GetSelection(), 9);
        EXPECT_TRUE(frame->GetTabButtons()[9]->IsActive());
        EXPECT_FALSE(frame->GetTabButtons()[3]->IsActive());
        EndRow();
    }

    // A previous selection of page 0 gives way to "Program"; page 2 is kept.
    Start({"-g"});
    ASSERT_TRUE(Plug(GenericPersona(11, 5), 10));
    // Both rows run on the same window, so the second starts with "Part 3" selected and has to
    // move to page 0 first.
    const struct
    {
        int chosen;
        std::string after;
    } kept[] = {{2, "Part 3"}, {0, "Program"}};
    for (const auto& k : kept)
    {
        frame->SelectNotebookTab(k.chosen);
        ASSERT_EQ(frame->GetNotebook()->GetSelection(), k.chosen);
        ASSERT_TRUE(Unplug());
        Replug();
        ASSERT_TRUE(RunUntil([&] { return frame->IsConnected() && frame->GetTabButtons().size() == 10; }, 20000));
        EXPECT_EQ(SelectedTitle(), k.after) << "chosen " << k.chosen;
    }
}

TEST_F(PagedWindow, PartitionChecksReachTheirPageAndShowAHiddenOne)
{
    Start();
    ASSERT_TRUE(Plug(Vorta4(10), 4));
    // Only a failed version check offers the Convert button, and it alone does not sort on file
    // errors.
    const struct
    {
        const char* name;
        PM::ICallback::ECheckResult result;
        int level;
        bool sort;
        bool button;
        const char* label;
    } rows[] = {
        {"ok", PM::ICallback::eCheckOk, 0, true, false, ""},
        {"failed", PM::ICallback::eCheckFailed, 2, true, false, ""},
        {"convert first", PM::ICallback::eCheckVersionFailed, 1, false, true, "Convert"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        CRecordingPage* page = views->Page(1);
        // Warnings pile up on the page, so they are cleared to let each row count exactly one.
        // Page and tab button are then hidden, so that showing them can only be the work of the
        // check.
        page->warnings.clear();
        frame->GetNotebook()->ShowPage(page, false);
        frame->GetTabButtons()[1]->Hide();
        frame->OnPartitionCheck(1, r.result, "text");
        ASSERT_EQ(page->warnings.size(), 1u);
        const IPartitionPage::SWarning& w = page->warnings[0];
        EXPECT_EQ(w.level, r.level);
        EXPECT_EQ(w.text, "text");
        EXPECT_EQ(w.sortOnFileErrors, r.sort);
        EXPECT_EQ(w.showButton1, r.button);
        EXPECT_EQ(w.button1Label, r.label);
        EXPECT_FALSE(w.showButton2);
        EXPECT_TRUE(w.button2Label.empty());
        // An ok result still delivers its warning but leaves the page and its tab hidden.
        const bool shown = r.result != PM::ICallback::eCheckOk;
        EXPECT_EQ(frame->GetNotebook()->FindPage(page) != wxNOT_FOUND, shown);
        EXPECT_EQ(frame->GetTabButtons()[1]->IsShown(), shown);
        // Puts the page back after the ok row, so the next row again starts from a page in the
        // notebook.
        frame->GetNotebook()->ShowPage(page, true);
    }
    frame->OnPartitionCheck(7, PM::ICallback::eCheckFailed, "none");  // no page: nothing

    // A page hidden in this connection goes with the next registration.
    frame->GetNotebook()->ShowPage(views->Page(2), false);
    ASSERT_EQ(frame->GetNotebook()->GetHiddenPageCount(), 1u);
    ASSERT_TRUE(Unplug());
    Replug();
    ASSERT_TRUE(RunUntil([&] { return frame->IsConnected() && frame->GetTabButtons().size() == 4; }, 20000));
    EXPECT_EQ(frame->GetNotebook()->GetHiddenPageCount(), 0u);
    // Page(2) is looked up afresh after the replug. The new page starts with no warnings, hence
    // exactly one.
    frame->OnPartitionCheck(2, PM::ICallback::eCheckFailed, "again");
    EXPECT_EQ(views->Page(2)->warnings.size(), 1u) << "the new page takes the check";
}

TEST_F(PagedWindow, FocusAndViewRequestsReachTheirPages)
{
    Start();
    ASSERT_TRUE(Plug(Vorta4(10), 4));
    // The first number of a spec is its partition. Files are grouped by it and keep their order,
    // so partition 1 gets a single call with two files although partition 2 stands between them.
    frame->OnSetFocus({SFileSpec(1, 0, 4), SFileSpec(2, 1, 0), SFileSpec(1, 0, 2)});
    EXPECT_EQ(views->Page(1)->selections, (std::vector<std::vector<SFileSpec>>{{SFileSpec(1, 0, 4), SFileSpec(1, 0, 2)}}));
    EXPECT_EQ(views->Page(2)->selections, (std::vector<std::vector<SFileSpec>>{{SFileSpec(2, 1, 0)}}));
    EXPECT_TRUE(views->Page(0)->selections.empty());
    EXPECT_TRUE(views->Page(3)->selections.empty());

    frame->OnSetView(2, 3);
    EXPECT_EQ(SelectedTitle(), "Samp Lib");
    EXPECT_EQ(views->Page(2)->bank, 3u);
    EXPECT_TRUE(frame->GetTabButtons()[2]->IsActive());
    // No page has partition 9, so the selection stays where the previous request put it.
    frame->OnSetView(9, 1);
    EXPECT_EQ(SelectedTitle(), "Samp Lib");
}

// Takes and releases as told.
class CFakeInhibitor : public Brusk::Power::IInhibitor
{
public:
    bool Register() override { return true; }
    // The single = is meant: it notes the hold and returns true.
    bool Take() override { return held = true; }
    void Release() override { held = false; }
    bool held = false;
};

TEST_F(MainWindow, BusyRefusesSleepUntilReadyOrUnplug)
{
    CFakeInhibitor inhibitor;
    Brusk::Power::S_SetInhibitorForTest(&inhibitor);
    Start();
    ASSERT_TRUE(Plug(Vorta4(10), 4));
    // The steps build on each other. The last one unplugs while busy, with no OnReady() before it,
    // so the release must come from the lost connection.
    const struct
    {
        const char* step;
        std::function<void()> act;
        bool held;
    } steps[] = {
        {"busy", [&] { frame->OnBusy(); }, true},
        {"ready", [&] { frame->OnReady(PM::eResultOk); }, false},
        {"busy again", [&] { frame->OnBusy(); }, true},
        {"unplugged mid-transfer", [&] { ASSERT_TRUE(Unplug()); }, false},
    };
    for (const auto& s : steps)
    {
        // An ASSERT inside a step leaves only its lambda, so the check of held below still runs.
        s.act();
        EXPECT_EQ(inhibitor.held, s.held) << s.step;
    }
    // The fake is a local of this test and TearDown() runs after it is gone, so the pointer is
    // cleared here.
    Brusk::Power::S_SetInhibitorForTest(nullptr);
}
}  // namespace FrmMainTests
