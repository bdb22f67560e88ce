// The main window end to end: built from the resource document, started by
// the application object, connected to the simulated instrument through the
// real connection, and closed the ways a user closes it.
#include "Src/tests/MainWindowFixture.h"
#include "Src/ProgressBar.h"
#include "External/Brusk/FileManager/Rules/DownloadDialog.h"
#include "External/Brusk/FileManager/View/PaneServices.h"
#include "program-converter/frontend/ProgramConverter.h"
#include "External/Brusk/Widget/ModalDepth.h"
#include "tests/support/LastingLoop.h"

namespace Brusk::FileManager::Util::DownloadDialogDetail
{
// Declared here so that a test can call the function installed behind this reference. The
// declaration must keep matching the real one, or the tests won't link.
ConvertibleExtensionsFn& Provider();
}

namespace FrmMainTests
{
// Checks the window as a user first sees it, with no instrument: the notebook panel is hidden and
// the menus are off, but the inspector and the progress panel already exist.
TEST_F(MainWindow, StartsUnconnectedWithTheWholeFrame)
{
    // Has to come before Start, since the connection is made during start-up and is what gets
    // recorded.
    RecordConnections();
    Start({"-x"});
    EXPECT_EQ(frame->GetTitle(), "Korvalo [-agr]");
    EXPECT_EQ(frame->GetStatusLabel(), "Please connect your Tavlo instrument to the USB port.");
    EXPECT_EQ(frame->GetSize(), wxSize(1200, 700));
    EXPECT_EQ(frame->GetMinSize(), wxSize(750, 600));
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 5);
    ASSERT_EQ(made.calls, 1);
    // With "-x" the connection is given this single id; without the switch it gets one for each
    // known instrument, as the cache size test checks.
    EXPECT_EQ(made.ids, std::vector<int>{-2});
    EXPECT_TRUE(made.cacheOn);
    EXPECT_FALSE(frame->IsConnected());
    EXPECT_TRUE(frame->IsRunning());
    for (const char* panel : {"ID_TOOLBAR", "ID_PANEL_NOTEBOOK_BUTTONS", "ID_PANEL_INSPECTOR", "ID_PROGRESS"})
        EXPECT_NE(frame->FindWindow(wxXmlResource::GetXRCID(panel)), nullptr) << panel;
    EXPECT_FALSE(frame->FindWindow(wxXmlResource::GetXRCID("ID_PANEL_NOTEBOOK"))->IsShown());
    EXPECT_FALSE(frame->GetMenuHandler()->IsMenusEnabled());
    // The cast gives both sides the same pointer type for the comparison.
    EXPECT_EQ(frame->FindWindow(CFrmMain::kNotebookId), (wxWindow*)frame->GetNotebook());
    ASSERT_NE(frame->GetInspector(), nullptr);
    EXPECT_EQ(frame->GetInspector()->GetParent(), frame->FindWindow(wxXmlResource::GetXRCID("ID_PANEL_INSPECTOR")));
    EXPECT_EQ(frame->GetInspector()->GetEmptyLabel(), "No sound selected.");
}

// Start has to join the converter to three places: its progress reaches the frame's bar, the
// download dialog gets its list of convertible extensions, and the panes get their conversion
// rules.
TEST_F(MainWindow, ProgramConverterReportsToTheWindow)
{
    RecordConnections();
    Start({"-x"});
    programConverter::CProgramConverter& converter = programConverter::CProgramConverter::S_Get();
    converter.SetPhaseForTests(true, false);
    EXPECT_EQ(converter.OnProgress(40), 0);
    converter.SetProgressBar(nullptr);
    // The converter counts in percent and the bar from 0 to 1, so 40 becomes 0.4. The value stays
    // on the bar after the converter has let go of it.
    EXPECT_DOUBLE_EQ(frame->GetProgressBar()->Get(), 0.4);
    namespace Util = Brusk::FileManager::Util;
    // An empty function would throw when called on the next line, so the test stops here if
    // nothing was installed.
    ASSERT_TRUE(Util::DownloadDialogDetail::Provider());
    const wxArrayString sources = Util::DownloadDialogDetail::Provider()(46, "tv4p");
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0], "tv3f");
    Brusk::FileManager::View::IProgramConverter& panes = Brusk::FileManager::View::GetProgramConverter();
    EXPECT_TRUE(panes.ProgramRequiresConversion(Pellix::eInstrumentId_Arden6, "ta5pbundle"));
    EXPECT_FALSE(panes.IsKeepDependencies(Pellix::eInstrumentId_Vorta4, "tv3fb"));
}

// Shuts the window down from inside the loop the converter's progress turns
// (a dropped bundle of an older model being converted): idle handling runs in
// every yield and never in the test's own loop.
class CShutDownInsideTheYield : public wxEvtHandler
{
public:
    explicit CShutDownInsideTheYield(wxWeakRef<CFrmMain>& frame) : m_frame(frame)
    {
        wxTheApp->Bind(wxEVT_IDLE, &CShutDownInsideTheYield::OnIdle, this);
    }
    // The handler is bound to the application object, which outlives this one, so it must be
    // unbound here or the next idle event would call into a destroyed object.
    ~CShutDownInsideTheYield() override { wxTheApp->Unbind(wxEVT_IDLE, &CShutDownInsideTheYield::OnIdle, this); }
    bool acted = false;
    bool goneInside = false;

private:
    void OnIdle(wxIdleEvent& event)
    {
        // Lets the application's other idle handlers run too.
        event.Skip();
        // Acts once, only while the window exists, and only within a nested loop, which is how the
        // converter's yield is told from the test's own loop.
        if (acted || !m_frame || !Brusk::Widget::CModalDepth::Nested())
            return;
        // Set before the shutdown because ProcessIdle below sends another idle event, which comes
        // back into this method.
        acted = true;
        // As the connection reports an accepted close.
        m_frame->OnShutdown();
        // An idle pass deletes windows that are waiting for destruction. If the shutdown had
        // already called Destroy, the window would go right here and the weak reference would turn
        // null.
        wxTheApp->ProcessIdle();
        goneInside = !m_frame;
    }
    // Refers to the fixture's own weak reference, so it sees the window go, and must not outlive
    // the fixture.
    wxWeakRef<CFrmMain>& m_frame;
};

// The window stands until the converter's progress has returned into it, then
// goes, and lets go of the converter as it goes: a later progress reaches no window.
TEST_F(MainWindow, ShutDownWhileTheConverterYieldsWaitsAndLetsGoOfIt)
{
    Start();
    programConverter::CProgramConverter& converter = programConverter::CProgramConverter::S_Get();
    // Starting the window makes it the converter's progress bar, and this is the pointer that must
    // be cleared later.
    ASSERT_EQ(converter.GetProgressBar(), frame.get());
    converter.SetPhaseForTests(true, false);
    {
        CShutDownInsideTheYield inside(frame);
        // The converter can only yield with an active event loop, which a plain test body doesn't
        // have.
        const wxEventLoopActivator active(&KorvaloTest::LastingLoop());
        EXPECT_EQ(converter.OnProgress(40), 0);
        EXPECT_TRUE(inside.acted);
        EXPECT_FALSE(inside.goneInside) << "the window went under the converter's call";
    }
    // Waits outside the block, when the idle handler is unbound and the converter's call has
    // returned, so the postponed shutdown can finish.
    WaitUntilGone();
    ASSERT_TRUE(Closed());
    EXPECT_EQ(converter.GetProgressBar(), nullptr);
    const wxEventLoopActivator active(&KorvaloTest::LastingLoop());
    EXPECT_EQ(converter.OnProgress(60), 0);
}

// Starts the window twice, without and with the switch, and compares the end of the File menu. The
// connect items are added above Exit, which stays last.
TEST_F(MainWindow, MenusAsLoadedAndByTheMultipleSwitch)
{
    Start();
    wxMenuBar* bar = frame->GetMenuBar();
    for (const char* off : {"ID_MENUITEM_RENAME", "ID_MENUITEM_DUPLICATE", "ID_MENUITEM_SELECT_ALL",
                            "ID_SNDLIB_TRANSFER", "ID_SNDLIB_SUBSTITUTE", "ID_SNDLIB_CACHE"})
        EXPECT_FALSE(bar->IsEnabled(wxXmlResource::GetXRCID(off))) << off;
    std::vector<std::string> file = FileMenuLabels();
    // Guards the iterator arithmetic below, which needs at least three entries.
    ASSERT_GE(file.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(file.end() - 3, file.end()),
              (std::vector<std::string>{"Export Sound Lists...", "-", "Exit"}));
    EXPECT_EQ(bar->FindItem(wxXmlResource::GetXRCID("ID_MENUITEM_SELECT_DEVICE")), nullptr);
    EXPECT_EQ(bar->GetMenuCount(), 5u);

    frame->Destroy();
    // Destroy only schedules the deletion of a top-level window, so the loop must run before the
    // next window is started.
    RunFor(30);
    Start({"--multiple"});
    file = FileMenuLabels();
    EXPECT_EQ(std::vector<std::string>(file.end() - 5, file.end()),
              (std::vector<std::string>{"-", "Connect Instrument...", "Disconnect Instrument", "-", "Exit"}));
    EXPECT_EQ(frame->GetTitle(), "Korvalo [-m]");
}

// Values are held between 1024 and 102400. Zero and 500 rise to the lower bound, 200000 falls to
// the upper one and 4096 passes as it is, but a negative value goes to the upper bound, not the
// lower.
TEST_F(MainWindow, CacheSizeReachesTheConnectionClamped)
{
    RecordConnections();
    const struct
    {
        long stored;
        unsigned given;
    } rows[] = {{0, 1024}, {500, 1024}, {200000, 102400}, {-1, 102400}, {4096, 4096}};
    for (const auto& r : rows)
    {
        // Written before Start because the setting is read while the window starts.
        environment.store->Write("/Window/FileCacheMaxSize", r.stored);
        Start();
        EXPECT_EQ(made.cacheSize, r.given) << "stored " << r.stored;
        EXPECT_EQ(made.ids.size(), size_t(Pellix::kKnownInstrumentIdCnt));
        frame->Destroy();
        RunFor(20);
    }
}

TEST_F(MainWindow, WorkingFolderFallsBackToDocumentsThenTheCurrentFolder)
{
    CTempHome temp;
    const wxString& home = temp.path;
    // The connection keeps the working folder out of the temporary folder,
    // where this test's folders lie, so the temporary folder moves aside.
    struct STemporary
    {
        // Reads the old value and whether there was one in a single step. This relies on old being
        // declared before had: members are built in that order, so the string exists when wxGetEnv
        // writes into it.
        explicit STemporary(const wxString& path) : had(wxGetEnv("TMPDIR", &old))
        {
            wxFileName::Mkdir(path);
            wxSetEnv("TMPDIR", path);
        }
        // A variable that was unset before is removed again, as setting it to an empty text would
        // not be the same.
        ~STemporary() { had ? wxSetEnv("TMPDIR", old) : wxUnsetEnv("TMPDIR"); }
        wxString old;
        bool had;
    } temporary(home + "/tmp");
    const wxString stored = home + "/work";
    wxFileName::Mkdir(stored);
    struct SCase
    {
        const char* name;
        wxString stored;
        bool documents;
        wxString expected;
    };
    // The expected folders are worked out here, before the loop changes HOME.
    const SCase cases[] = {
        {"stored folder", stored, false, stored},
        {"missing folder, no home", home + "/missing", false, wxFileName::GetCwd()},
        {"nothing stored, documents", "", true, wxStandardPaths::Get().GetDocumentsDir()},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without a documents folder of its own the user's home is the documents folder; the
        // connection may make folders in the home, so each row without one names a new one.
        wxSetEnv("HOME", c.documents ? home : home + "/gone" + c.name[0]);
        environment.store->Write("/Window/WorkingDir", c.stored);
        Start();
        ASSERT_NE(frame->GetConnection(), nullptr);
        EXPECT_EQ(frame->GetConnection()->GetWorkingDir(), c.expected);
        frame->Destroy();
        RunFor(20);
    }
}

// The start-up must survive a connection that throws: the frame is there without one, so code that
// uses GetConnection has to allow for null.
TEST_F(MainWindow, ThrowingConnectionLeavesAWorkingWindow)
{
    RecordConnections(true);
    Start();
    EXPECT_EQ(made.calls, 1);
    EXPECT_EQ(frame->GetConnection(), nullptr);
    EXPECT_FALSE(frame->IsConnected());
    // Written after the start as a marker. With no connection there is no working folder to save,
    // so closing must leave the stored one alone.
    environment.store->Write("/Window/WorkingDir", "/kept");
    Close();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(environment.store->Read("/Window/WorkingDir"), "/kept");
}

TEST_F(MainWindow, UnconnectedCloseSavesAndEndsAndGeometryIsRestored)
{
    // No instrument is connected in this test, so these values must pass through the window and
    // come out unchanged when it saves.
    environment.store->Write("/Window/LatestInstrumentID", 46L);
    environment.store->Write("/Window/ShowInspector", 1L);
    Start();
    frame->Move(wxPoint(120, 90));
    frame->SetSize(wxSize(900, 640));
    RunFor(50);
    // Read back instead of taking 120, 90 for granted, because a window manager may place the
    // window elsewhere.
    const wxPoint pos = frame->GetPosition();
    Close();
    EXPECT_TRUE(Closed());
    for (const char* key : {"IsMaximized", "PosX", "PosY", "SizeX", "SizeY", "LatestInstrumentID", "WorkingDir",
                            "ShowInspector"})
        EXPECT_TRUE(environment.store->HasEntry(wxString("/Window/") + key)) << key;
    EXPECT_EQ(environment.store->ReadLong("/Window/LatestInstrumentID", 0), 46);
    EXPECT_EQ(environment.store->ReadLong("/Window/ShowInspector", 0), 1);
    EXPECT_EQ(environment.store->ReadLong("/Window/SizeX", 0), 900);
    // A second application on the same store shows that the saved geometry is also read.
    ResetApp();
    Start();
    EXPECT_EQ(frame->GetSize(), wxSize(900, 640));
    EXPECT_EQ(frame->GetPosition(), pos);
}

// The first two attempts each show a box, leave the window open and raise the refusal count by
// one; the third closes it without a further box.
TEST_F(MainWindow, CloseDuringATransferIsRefusedTwiceThenEnds)
{
    Start();
    // The instrument answers a partition-state query of the start-up queue late,
    // so the connection is busy while the user closes the window.
    SimInstrument::SInstrumentPersona persona = SimInstrument::MakeVorta4Persona(3);
    instrument = SimInstrument::PlugPersona(*bus, persona);
    instrument->FileSystem()->AddFault(Pellix::Protocol::FileTransfer::eQryPartState,
                                       {SimInstrument::EFault::eLate, {}, 1500, 0, 0, 1});
    // Closing any earlier could find the connection idle and end at once. The wait stops when
    // start-up is under way on a connected port, while the late answer is still due.
    ASSERT_TRUE(RunUntil([&] {
        PM::CManager* connection = frame->GetConnection();
        const Brusk::Port::CPortUSB* port = connection->GetPortManager()->GetPort();
        return connection->GetState() == PM::CManager::eState_Startup && port && port->IsConnected();
    }));
    std::vector<std::string> boxes;
    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        wxTEST_DIALOG(Close(false), CExpectBox(&boxes));
        ASSERT_FALSE(Closed()) << "attempt " << attempt;
        EXPECT_EQ(frame->GetStatusLabel(), "Quit cancelled.");
        EXPECT_EQ(frame->GetRefusedCloseCount(), attempt);
    }
    EXPECT_EQ(boxes, std::vector<std::string>(
                         2, "There is an operation in progress. Please cancel this before quitting."));
    Close();
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(environment.store->HasEntry("/Window/SizeX"));
    // Still two, so the third close asked nothing.
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(MainWindow, ConnectedInstrumentGetsAPagePerPartition)
{
    Start();
    instrument = SimInstrument::PlugPersona(*bus, SimInstrument::MakeVorta4Persona(3));
    CNotebook* book = frame->GetNotebook();
    // The pages fill in step by step, so the wait covers everything checked below: four pages, an
    // idle connection and three files listed in the selected page, the number given to the
    // persona.
    ASSERT_TRUE(RunUntil([&] {
        auto* page = frame->GetSelectedPage();
        return book->GetPageCount() == 4 && page && page->GetFileListCtrl() &&
               frame->GetConnection()->GetState() == PM::CManager::eState_Idle &&
               static_cast<Brusk::FileManager::View::CLibrarianCtrl*>(page->GetFileListCtrl())->GetMatchedCount() == 3;
    }));
    std::vector<std::string> titles;
    for (size_t i = 0; i < book->GetPageCount(); ++i)
        titles.push_back(book->GetPageText(i).ToStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Program", "Piano", "Samp Lib", "Synth Preset"}));
    EXPECT_EQ(book->GetPageText(size_t(book->GetSelection())), "Program");
    EXPECT_TRUE(book->IsShownOnScreen());
    // Gives the window time to paint before the picture is taken.
    RunFor(200);
    TestSupport::SaveScreenshot(frame, "main-window-connected.png");

    // Unplugging hides the notebook, but only after the loop has handled it, hence another wait.
    instrument->Unplug();
    ASSERT_TRUE(RunUntil([&] { return !book->IsShownOnScreen(); }));
}

// The window closes in both rows. The recording desktop is told what its verification should
// answer, and notes what would be opened: refused gives one box and no opening, accepted an
// opening and no box.
TEST_F(MainWindow, PendingInstallerOpensOnlyWhenVerified)
{
    const struct
    {
        const char* name;
        bool valid;
        size_t opened;
        size_t boxes;
    } rows[] = {{"refused", false, 0, 1}, {"accepted", true, 1, 0}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        TestSupport::CRecordingDesktop desktop(r.valid);
        Start();
        // Set once the window is up, as a finished download would leave it, so that closing finds
        // an installer waiting.
        PendingInstallerPath() = "/tmp/Korvalo-installer.run";
        std::vector<std::string> boxes;
        // wxTEST_DIALOG fails if no dialog appears, so it can wrap only the row that expects one.
        if (r.boxes)
        {
            wxTEST_DIALOG(Close(), CExpectBox(&boxes));
        }
        else
        {
            Close();
        }
        EXPECT_TRUE(Closed());
        EXPECT_EQ(desktop.opened.size(), r.opened);
        EXPECT_EQ(boxes.size(), r.boxes);
        if (r.boxes)
        {
            EXPECT_EQ(boxes[0], "The downloaded installer could not be verified and was not opened.");
        }
        // Ends this row's application, so the next one starts with its own.
        ResetApp();
    }
}
}  // namespace FrmMainTests
