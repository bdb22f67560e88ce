// Writes a picture of the program to a PNG:
//   korvalo_screenshot <file.png> [--dark] [--persona "<family>"] [--dialog <name>] [--library]
// The main window, unconnected or connected to the named family's simulated instrument (a partition
// shown; "Generic" runs in generic mode); with --dialog, one of the program's dialogs opened the way a
// user opens it, over that instrument; with --library, the Sound Library view of the catalogue in
// $KORVALO_CATALOGUE. --connected is --persona "Vorta 4"; --list prints the dialog names and
// --personas the families.
// The window's title is printed as "title: ..." since a display without a window manager draws none.
// Run it on a display (xvfb-run, scripts/screenshots.sh) and look at the picture after a visual change.
#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/FileManager/View/PartitionPage.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"
#include "External/Brusk/USB/USBMan.h"
#include "External/Brusk/Widget/Appearance.h"
#include "Src/App.h"
#include "Src/FrmMain.h"
#include "Src/MenuHandler.h"
#include "Src/Notebook.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/fileconf.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tests/SimInstrument/Plug/FamilyPersonas.h"

namespace
{
using Brusk::FileManager::View::IPartitionPage;
using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;

class CDark final : public Brusk::Widget::IAppearance
{
public:
    bool IsDark() const override { return true; }
};

wxBitmap CopyScreen(const wxRect& rect)
{
    wxBitmap bitmap(rect.GetSize(), 24);
    wxScreenDC screen;
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    memory.SelectObject(wxNullBitmap);
    return bitmap;
}

class CShotApp;

// What a dialog shot does before the dialog it shows: which instrument state it needs and which
// command opens it. Choosers and the dialogs before the shown one are answered as a user would.
struct SDialogShot
{
    const char* name;
    const char* about;
    bool multiple;  // started with the instrument chooser (command-line switch "m")
    std::function<void(CShotApp&)> open;
};

const std::vector<SDialogShot>& DialogShots();

// Answers choosers with the paths a shot prepared, lets through the dialogs to be answered, and shows
// the one to be shot; once it is on the screen it is written out and the program ends.
class CShotHook : public wxModalDialogHook
{
public:
    explicit CShotHook(CShotApp& app) : m_app(app) {}

    wxString filePath;      // the file chooser's answer (Cancel when empty; ending in "/": the proposed name there)
    wxString chosen;        // the file chooser's last answer
    wxString folderPath;    // the folder chooser's answer (Cancel when empty)
    std::vector<int> answers;  // the answers to the dialogs before the one shot, in order
    int otherAnswer = wxID_NONE;  // the answer to the dialogs after those (none: the next one is shot)

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    CShotApp& m_app;
};

class CShotApp : public CApp
{
public:
    bool OnInit() override
    {
        if (argc < 2)
            return false;
        if (argv[1] == "--list")
        {
            for (const SDialogShot& shot : DialogShots())
                std::printf("%s\t%s\n", shot.name, shot.about);
            return false;
        }
        if (argv[1] == "--personas")
        {
            for (const std::string& name : SimInstrument::FamilyPersonaNames())
                std::printf("%s\n", name.c_str());
            return false;
        }
        m_path = argv[1];
        for (int i = 2; i < argc; ++i)
        {
            const wxString arg = argv[i];
            if (arg == "--dark")
                Brusk::Widget::IAppearance::S_Set(&m_dark);
            else if (arg == "--connected")
                m_persona = "Vorta 4";
            else if (arg == "--library")
                m_library = true;
            else if ((arg == "--persona" || arg == "--dialog") && i + 1 < argc)
                (arg == "--persona" ? m_persona : m_dialogName) = argv[++i];
            else
            {
                std::fprintf(stderr, "unknown argument: %s\n", arg.utf8_str().data());
                return false;
            }
        }
        if (!m_dialogName.empty())
        {
            for (const SDialogShot& shot : DialogShots())
                if (m_dialogName == shot.name)
                    m_shot = &shot;
            if (!m_shot)
            {
                std::fprintf(stderr, "no dialog named %s (--list names them)\n", m_dialogName.utf8_str().data());
                return false;
            }
            if (m_persona.empty())
                m_persona = "Vorta 4";
        }
        // Every file a shot makes goes into one scratch folder in the home folder (the program keeps no
        // working folder inside the temporary-files folder); the Sound Library reads its catalogue from
        // there and fetches nothing.
        m_scratch = wxFileName::CreateTempFileName(wxGetHomeDir() + "/korvalo-shot");
        wxRemoveFile(m_scratch);
        wxFileName::Mkdir(m_scratch);
        wxString catalogue;
        if (wxGetEnv("KORVALO_CATALOGUE", &catalogue))
            wxCopyFile(catalogue, m_scratch + "/veldra.xml");
        Brusk::SoundLibrary::CSoundLibrary::STestConfig library;
        library.dataFolder = m_scratch;
        library.catalogUrl = "https://127.0.0.1:9/veldra_sound_libraries.xml";
        library.worker = false;
        Brusk::SoundLibrary::CSoundLibrary::S_SetTestConfig(library);
        if (!m_persona.empty())
        {
            Brusk::USB::CUSBMan::S_SetBackendFactory([this] { return m_bus; });
            Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
        }
        // Settings live in memory only: a shot never reads or changes the user's.
        wxMemoryInputStream empty("", 0);
        wxConfigBase::Set(new wxFileConfig(empty));
        CApplication::OnInit();
        CCmdLine::SConfig config;
        config.generic = m_persona == "Generic";
        config.multiple = m_shot && m_shot->multiple;
        config.flags = wxString(config.generic ? "g" : "") + (config.multiple ? "m" : "");
        Start(config);
        m_frame = GetMainFrame();
        m_frame->SetSize(wxRect(0, 0, 1200, 700));
        if (m_library)
            m_frame->MyOnSoundLibrary(true);
        if (!m_persona.empty())
        {
            SimInstrument::SInstrumentPersona persona = SimInstrument::MakeFamilyPersona(m_persona.ToStdString());
            m_instrument = SimInstrument::PlugPersona(*m_bus, persona);
        }
        m_hook.Register();
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
        m_timer.StartOnce(100);
        return true;
    }

    // --- What a dialog shot uses --------------------------------------------------------------------

    CFrmMain& Frame() { return *m_frame; }
    CShotHook& Hook() { return m_hook; }
    const wxString& Scratch() const { return m_scratch; }
    // A menu item as the user picks it: a disabled one cannot be picked.
    void Menu(int id)
    {
        wxMenuBar* bar = m_frame->GetMenuBar();
        if (bar->FindItem(id) && !bar->IsEnabled(id))
            Fail("the menu item is disabled");
        wxCommandEvent event(wxEVT_MENU, id);
        m_frame->GetEventHandler()->ProcessEvent(event);
    }
    void Menu(const char* item) { Menu(wxXmlResource::GetXRCID(item)); }
    // Runs the loop until the condition holds or the time is up.
    bool RunUntil(const std::function<bool()>& done, long ms = 20000)
    {
        for (wxStopWatch watch; watch.Time() < ms; wxMilliSleep(5))
        {
            wxYield();
            if (done())
                return true;
        }
        return done();
    }
    // Backs the whole instrument up into the scratch folder; the hook keeps the archive's path.
    bool MakeBackup()
    {
        m_hook.filePath = m_scratch + "/";
        m_hook.otherAnswer = wxID_OK;
        Menu("ID_MENUITEM_BACKUP");
        const bool done = RunUntil([this] { return wxFileExists(m_hook.chosen) && Ready(); }, 60000);
        m_hook.otherAnswer = wxID_NONE;
        if (!done)
            Fail(("the backup was not made: " + m_hook.chosen).utf8_str());
        return done;
    }
    bool WaitIdle()
    {
        RunUntil([] { return false; }, 100);
        return RunUntil([this] { return Ready(); }, 60000);
    }
    // Shows the first partition page with a file for which the menu item is enabled (and the test
    // accepts the page) and selects that file.
    bool SelectFor(const char* item, const std::function<bool(IPartitionPage&)>& accept = {})
    {
        const int id = wxXmlResource::GetXRCID(item);
        for (size_t tab = 0; tab < m_frame->GetNotebook()->GetPageCount(); ++tab)
        {
            Menu(CFrmMain::kPartitionMenuFirst + int(tab));
            IPartitionPage* page = m_frame->GetSelectedPage();
            if (!page)
                continue;
            page->SelectAllFiles(true);
            const std::vector<SFileSpec> all = page->GetSelection();
            // The first few files of each page tell whether the page serves the command.
            for (size_t i = 0; i < all.size() && i < 8; ++i)
            {
                // A click on the row selects it and tells the window.
                page->SetSelection({all[i]});
                wxCommandEvent change(Brusk::FileManager::View::EVT_PARTITIONCTRL_SELECTION_CHANGE);
                page->GetWindow()->GetEventHandler()->ProcessEvent(change);
                RunUntil([] { return false; }, 30);
                if (m_frame->GetMenuBar()->IsEnabled(id) && (!accept || accept(*page)))
                    return true;
            }
            page->SetSelection({});
        }
        Fail("no file of this instrument serves the command");
        return false;
    }
    // Writes what the window shows (a toolkit message box has no window of ours: the main window
    // with the box over it) and ends the program.
    void Shoot(wxTopLevelWindow* window)
    {
        const auto* box = dynamic_cast<const wxMessageDialog*>(window);
        const wxRect rect = box ? m_frame->GetScreenRect() : window->GetScreenRect();
        std::printf("title: %s\n", window->GetTitle().utf8_str().data());
        if (box)
            std::printf("message: %s\n%s\n", box->GetMessage().utf8_str().data(),
                        box->GetExtendedMessage().utf8_str().data());
        else
            std::printf("size: %dx%d\n", rect.width, rect.height);
        const bool ok = CopyScreen(rect).SaveFile(m_path, wxBITMAP_TYPE_PNG);
        wxFileName::Rmdir(m_scratch, wxPATH_RMDIR_RECURSIVE);
        std::fflush(stdout);
        std::fflush(stderr);
        // A toolkit message box runs a loop of its own that nothing here can end, and a transfer may
        // be running: the program ends here.
        std::_Exit(ok ? 0 : 1);
    }
    void Fail(const char* why)
    {
        std::fprintf(stderr, "%s: %s\n", m_dialogName.utf8_str().data(), why);
        wxFileName::Rmdir(m_scratch, wxPATH_RMDIR_RECURSIVE);
        std::fflush(stderr);
        std::_Exit(2);
    }

private:
    bool Ready()
    {
        const Brusk::ProtocolManager::CManager* connection = m_frame->GetConnection();
        return connection && connection->IsConnected() && connection->IsIdle() &&
               m_frame->GetMenuHandler()->IsMenusEnabled();
    }
    void OnTimer()
    {
        // Connected: once the connection is idle (or after 20 s), then a moment to paint.
        if (!m_persona.empty() && ++m_waits < 200 && !Ready())
        {
            m_timer.StartOnce(100);
            return;
        }
        if (!m_settled)
        {
            m_settled = true;
            m_timer.StartOnce(1500);
            return;
        }
        if (m_shot)
        {
            m_shot->open(*this);
            // The shot ends the program; a command that opened nothing did not reach its dialog.
            Fail("the command opened no dialog");
        }
        std::printf("title: %s\n", m_frame->GetTitle().utf8_str().data());
        m_ok = CopyScreen(m_frame->GetScreenRect()).SaveFile(m_path, wxBITMAP_TYPE_PNG);
        m_frame->Destroy();
        m_instrument.reset();
    }
    int OnExit() override
    {
        m_hook.Unregister();
        Brusk::SoundLibrary::CSoundLibrary::S_DestroyForTests();
        wxFileName::Rmdir(m_scratch, wxPATH_RMDIR_RECURSIVE);
        return CApp::OnExit();
    }
    int OnRun() override
    {
        CApp::OnRun();
        return m_ok ? 0 : 1;
    }

    wxString m_path, m_persona, m_dialogName, m_scratch;
    const SDialogShot* m_shot = nullptr;
    CDark m_dark;
    CFrmMain* m_frame = nullptr;
    CShotHook m_hook{*this};
    wxTimer m_timer;
    bool m_ok = false;
    bool m_library = false;
    bool m_settled = false;
    int m_waits = 0;
    std::shared_ptr<SimInstrument::CSimBackend> m_bus = std::make_shared<SimInstrument::CSimBackend>();
    std::unique_ptr<SimInstrument::CPluggedInstrument> m_instrument;
};

int CShotHook::Enter(wxDialog* dialog)
{
    if (auto* chooser = dynamic_cast<wxFileDialog*>(dialog))
    {
        if (filePath.empty())
            return wxID_CANCEL;
        chosen = filePath.EndsWith("/") ? filePath + chooser->GetFilename() : filePath;
        chooser->SetPath(chosen);
        // The toolkit's chooser takes the path asynchronously.
        for (wxStopWatch watch; chooser->GetPath() != chosen && watch.Time() < 20000;)
            wxYield();
        if (chooser->GetPath() != chosen)
            std::fprintf(stderr, "the chooser gives %s\n", chooser->GetPath().utf8_str().data());
        return wxID_OK;
    }
    if (auto* chooser = dynamic_cast<wxDirDialog*>(dialog))
    {
        chooser->SetPath(folderPath);
        return folderPath.empty() ? wxID_CANCEL : wxID_OK;
    }
    if (!answers.empty())
    {
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    if (otherAnswer != wxID_NONE)
    {
        // A question answered Yes where it has no OK.
        const int answer = dynamic_cast<wxMessageDialog*>(dialog) && otherAnswer == wxID_OK &&
                                   (dynamic_cast<wxMessageDialog*>(dialog)->GetMessageDialogStyle() & wxYES_NO)
                               ? wxID_YES
                               : otherAnswer;
        const auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        std::fprintf(stderr, "answered %d: %s %s\n", answer, dialog->GetTitle().utf8_str().data(),
                     box ? box->GetMessage().utf8_str().data() : "");
        return answer;
    }
    // Shown: the shot is taken from a timer that runs inside the dialog's own loop.
    auto* timer = new wxTimer;
    timer->Bind(wxEVT_TIMER, [this, dialog](wxTimerEvent&) { m_app.Shoot(dialog); });
    timer->StartOnce(1200);
    return wxID_NONE;
}

const std::vector<SDialogShot>& DialogShots()
{
    static const std::vector<SDialogShot> shots = {
        {"preferences", "Edit > Preferences", false, [](CShotApp& app) { app.Menu("ID_MENUITEM_PREFERENCES"); }},
        {"about", "Help > About", false, [](CShotApp& app) { app.Menu(wxID_ABOUT); }},
        {"components", "Help > Open Source Components", false,
         [](CShotApp& app) { app.Menu("ID_OPEN_SOURCE_COMPONENTS"); }},
        {"rename", "Edit > Rename on the first file", false,
         [](CShotApp& app) {
             app.SelectFor("ID_MENUITEM_RENAME");
             app.Menu("ID_MENUITEM_RENAME");
         }},
        {"delete", "Edit > Delete on the first file (the question)", false,
         [](CShotApp& app) {
             app.SelectFor("ID_MENUITEM_DELETE");
             app.Menu("ID_MENUITEM_DELETE");
         }},
        {"substitute", "Edit > Substitute on the first sound that can be substituted", false,
         [](CShotApp& app) {
             app.SelectFor("ID_MENUITEM_REPLACE");
             app.Menu("ID_MENUITEM_REPLACE");
         }},
        {"relink", "Edit > Relink on the first program that uses a sound", false,
         [](CShotApp& app) {
             app.SelectFor("ID_MENUITEM_RELINK");
             app.Menu("ID_MENUITEM_RELINK");
         }},
        {"format", "File > Format (the question)", false,
         [](CShotApp& app) {
             app.SelectFor("ID_MENUITEM_FORMAT");
             app.Menu("ID_MENUITEM_FORMAT");
         }},
        {"sound-upload", "File > Sound Upload with the first file selected", false,
         [](CShotApp& app) {
             app.SelectFor("ID_MENUITEM_SOUND_UPLOAD");
             app.Menu("ID_MENUITEM_SOUND_UPLOAD");
         }},
        {"bundle-upload", "File > Bundle Upload with the first file selected", false,
         [](CShotApp& app) {
             app.SelectFor("ID_MENUITEM_BUNDLE_UPLOAD");
             app.Menu("ID_MENUITEM_BUNDLE_UPLOAD");
         }},
        {"backup-progress", "File > Backup into a file: the window while it runs", false,
         [](CShotApp& app) {
             app.Hook().filePath = app.Scratch() + "/Backup.tvbackup";
             app.Menu("ID_MENUITEM_BACKUP");
             if (app.RunUntil([&app] { return !app.Frame().GetConnection()->IsIdle(); }, 5000))
             {
                 app.RunUntil([] { return false; }, 700);
                 app.Shoot(&app.Frame());
             }
         }},
        {"restore", "File > Restore of a backup made just before: its contents", false,
         [](CShotApp& app) {
             if (!app.MakeBackup())
                 return;
             app.Hook().filePath = app.Hook().chosen;
             app.Menu("ID_MENUITEM_RESTORE");
             app.RunUntil([] { return false; }, 20000);
         }},
        {"error", "File > Restore of a file that is no backup (the error box)", false,
         [](CShotApp& app) {
             app.Hook().filePath = app.Scratch() + "/Notes.txt";
             wxFFile(app.Hook().filePath, "w").Write("not a backup");
             app.Menu("ID_MENUITEM_RESTORE");
         }},
        {"bank-download", "File > Sound Download on the program page: the dialog before files are chosen", false,
         [](CShotApp& app) {
             app.SelectFor("ID_MENUITEM_SOUND_DOWNLOAD", [](IPartitionPage& page) {
                 return page.GetCurrentPartitionName().Lower().Contains("program");
             });
             app.Menu("ID_MENUITEM_SOUND_DOWNLOAD");
         }},
        {"bundle-download", "File > Bundle Download of a bundle uploaded just before", false,
         [](CShotApp& app) {
             app.SelectFor("ID_MENUITEM_BUNDLE_UPLOAD");
             // The upload dialog is confirmed, every later question too.
             app.Hook().filePath = app.Scratch() + "/";
             app.Hook().answers = {0};
             app.Hook().otherAnswer = wxID_OK;
             app.Menu("ID_MENUITEM_BUNDLE_UPLOAD");
             if (!app.RunUntil([&app] { return wxFileExists(app.Hook().chosen) && app.WaitIdle(); }, 60000))
                 app.Fail(("the bundle was not made: " + app.Hook().chosen).utf8_str());
             app.Hook().filePath = app.Hook().chosen;
             app.Hook().otherAnswer = wxID_NONE;
             app.Menu("ID_MENUITEM_BUNDLE_DOWNLOAD");
             app.RunUntil([] { return false; }, 20000);
         }},
        {"chooser", "File > Connect Instrument (started with the chooser)", true,
         [](CShotApp& app) { app.Menu("ID_MENUITEM_SELECT_DEVICE"); }},
    };
    return shots;
}
}  // namespace

wxIMPLEMENT_APP(CShotApp);
