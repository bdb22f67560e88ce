// The main window started the way the application object starts it, over a
// simulated bus, with the connection made for real (or recorded first).
#pragma once

#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/FileManager/View/Inspector.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/Platform/tests/RecordingDesktop.h"
#include "External/Brusk/Port/PortUSB.h"
#include "External/Brusk/Port/TimeoutHandler.h"
#include "External/Brusk/ProtocolManager/Invalidate.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/USB/USBMan.h"
#include "Src/FrmMain.h"
#include "Src/MenuHandler.h"
#include "External/Brusk/FileManager/View/LibrarianCtrl.h"
#include "External/Brusk/FileManager/View/PartitionPage.h"
#include "External/Brusk/Widget/TabBarButton.h"
#include "Src/Notebook.h"
#include "Src/tests/ShellTestSupport.h"
#include "tests/support/WindowShot.h"
#include "tests/SimInstrument/FileSystem/SimFileSystem.h"
#include "tests/SimInstrument/Plug/InstrumentPersona.h"
#include "tests/support/NamesFile.h"

#include <optional>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/stdpaths.h>
#include <wx/weakref.h>


namespace FrmMainTests
{
using namespace ShellTests;
namespace PM = Brusk::ProtocolManager;
// What the window handed to the connection it asked for.
struct SMade
{
    int calls = 0;
    unsigned cacheSize = 0;
    bool cacheOn = false;
    std::vector<int> ids;
    PM::EPortMode mode = PM::ePortMode_Single;
};

class MainWindow : public ::testing::Test
{
protected:
    static void TearDownTestSuite() { Brusk::CAppExit::S_OnAppExit(); }
    void SetUp() override
    {
        Brusk::USB::CUSBMan::S_SetBackendFactory([this] { return bus; });
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(3000, 0);
        Brusk::Port::CPortUSB::S_SetReconnectDelayForTests(20);
        PM::CInvalidate::S_SetIntervalsForTests(50, 40);
        names.emplace();
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        // The window must be gone before the next test plugs: a new instrument
        // model replaces the one its lists still paint with.
        WaitUntilGone();
        RunFor(30);
        instrument.reset();
        ResetApp();
        CFrmMain::S_SetConnectionFactory(nullptr);
        PendingInstallerPath().clear();
        Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(Brusk::USB::CUSBMan::s_kScanDelayMs);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
        Brusk::Port::CPortUSB::S_SetReconnectDelayForTests(0);
        PM::CInvalidate::S_SetIntervalsForTests(0, 0);
    }
    // Records what the window asks for, then makes the real connection.
    void RecordConnections(bool fail = false)
    {
        CFrmMain::S_SetConnectionFactory([this, fail](const Brusk::USB::CDeviceSpec& filter,
                                                      const PM::CProtocolSpec& protocols,
                                                      const PM::CFeatureSpec& features, PM::ICallback& callback,
                                                      PM::IProgress& progress,
                                                      const Brusk::FileManager::SConfig& settings,
                                                      PM::EPortMode mode) -> std::unique_ptr<PM::CManager> {
            ++made.calls;
            made.cacheSize = settings.cacheSize;
            made.cacheOn = settings.useFileCacheOnUpload;
            made.ids.clear();
            for (unsigned i = 0; i < filter.GetProductIDCnt(); ++i)
                made.ids.push_back(int(filter.GetProductID(int(i))));
            made.mode = mode;
            if (fail)
                throw std::runtime_error("no USB");
            return std::make_unique<PM::CManager>(filter, protocols, features, callback, progress, settings, mode);
        });
    }
    // Starts the program's window the way the application object does.
    void Start(std::vector<const char*> args = {})
    {
        ResetApp();
        app = std::make_unique<CApp>();
        app->Brusk::CApplication::OnInit();
        std::vector<char*> argv{const_cast<char*>("Korvalo")};
        for (const char* a : args)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        CCmdLine::SConfig config;
        CCmdLine(int(argv.size() - 1), argv.data()).Parse(&config);
        app->MainFrame_Init(config);
        app->MainFrame_Run();
        frame = app->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        RunUntil([&] { return frame->IsShownOnScreen(); });
    }
    void ResetApp()
    {
        app.reset();
        keep.Restore();
    }
    bool Closed() { return !frame; }
    // With pump, the loop runs until the window is gone (or a short while has passed).
    void Close(bool pump = true)
    {
        wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
        frame->GetEventHandler()->ProcessEvent(exit);
        if (!pump)
            return;
        // A top-level window is deleted when the loop goes idle.
        RunUntil(
            [&] {
                wxTheApp->ProcessIdle();
                return !frame;
            },
            300);
    }
    // Plugs the instrument in and waits until its pages stand and the connection is idle.
    bool Plug(const SimInstrument::SInstrumentPersona& persona, size_t pages)
    {
        instrument = SimInstrument::PlugPersona(*bus, persona);
        return RunUntil(
            [&] {
                return frame->IsConnected() && frame->GetNotebook()->GetPageCount() == pages &&
                       frame->GetConnection()->GetState() == PM::CManager::eState_Idle &&
                       frame->GetMenuHandler()->IsMenusEnabled();
            },
            20000);
    }
    bool Unplug()
    {
        instrument->Unplug();
        const bool done = RunUntil([&] { return !frame->IsConnected() && frame->GetTabButtons().size() == 2; });
        if (!done)
            std::cerr << "unplug: connected " << frame->IsConnected() << " tabs " << frame->GetTabButtons().size()
                      << " port " << (frame->GetConnection()->GetPortManager()->GetPort() != nullptr) << "\n";
        return done;
    }
    void Replug() { instrument->Plug(); }
    // Runs the loop until the destroyed window is deleted.
    void WaitUntilGone()
    {
        RunUntil([&] {
            wxTheApp->ProcessIdle();
            return !frame;
        });
    }
    // Closes the window of one row of a table so that the next row starts anew.
    void EndRow()
    {
        frame->Destroy();
        // The old connection must be gone before the next one watches the bus.
        WaitUntilGone();
        instrument.reset();
        RunFor(20);
    }
    std::vector<std::string> TabLabels()
    {
        std::vector<std::string> labels;
        for (auto* button : frame->GetTabButtons())
            labels.push_back(button->GetLabel().ToStdString() + (button->IsShown() ? "" : " (hidden)") +
                             (button->IsActive() ? " *" : ""));
        return labels;
    }
    // "label=id" of each Partition submenu item.
    std::vector<std::string> PartitionMenu()
    {
        std::vector<std::string> items;
        for (wxMenuItem* item : frame->GetPartitionMenu()->GetMenuItems())
            items.push_back(item->GetItemLabel().ToStdString() + "=" + std::to_string(item->GetId()));
        return items;
    }
    std::string SelectedTitle()
    {
        const int selected = frame->GetNotebook()->GetSelection();
        return selected < 0 ? "" : frame->GetNotebook()->GetPageText(size_t(selected)).ToStdString();
    }
    void Menu(int id, bool checked = false)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(checked);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    void Menu(const char* item, bool checked = false) { Menu(wxXmlResource::GetXRCID(item), checked); }
    bool MenuEnabled(const char* item) { return frame->GetMenuBar()->IsEnabled(wxXmlResource::GetXRCID(item)); }

    std::vector<std::string> FileMenuLabels()
    {
        wxMenuBar* bar = frame->GetMenuBar();
        wxMenu* file = bar->GetMenu(size_t(bar->FindMenu("File")));
        std::vector<std::string> labels;
        for (wxMenuItem* item : file->GetMenuItems())
            labels.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().ToStdString());
        return labels;
    }

    CKeepInstance keep;
    CShellEnvironment environment;
    std::shared_ptr<SimInstrument::CSimBackend> bus = std::make_shared<SimInstrument::CSimBackend>();
    std::unique_ptr<SimInstrument::CPluggedInstrument> instrument;
    std::unique_ptr<CApp> app;
    wxWeakRef<CFrmMain> frame;
    std::optional<KorvaloTest::SNamesFile> names;
    SMade made;
};

}  // namespace FrmMainTests
