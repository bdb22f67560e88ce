// Writes the main window to a PNG: korvalo_screenshot <file.png> [--dark] [--connected] [--library]
// Unconnected, or connected to a simulated Vorta 4 with its partitions listed;
// with --library, the Sound Library view of the catalogue in $KORVALO_CATALOGUE.
// Run it on a display (xvfb-run) and look at the picture after a visual change.
#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"
#include "External/Brusk/USB/USBMan.h"
#include "External/Brusk/Widget/Appearance.h"
#include "Src/App.h"
#include "Src/FrmMain.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "tests/SimInstrument/Plug/InstrumentPersona.h"

namespace
{
class CDark final : public Brusk::Widget::IAppearance
{
public:
    bool IsDark() const override { return true; }
};

class CShotApp : public wxApp
{
public:
    bool OnInit() override
    {
        if (argc < 2)
            return false;
        m_path = argv[1];
        for (int i = 2; i < argc; ++i)
        {
            if (argv[i] == "--dark")
                Brusk::Widget::IAppearance::S_Set(&m_dark);
            m_connected = m_connected || argv[i] == "--connected";
            m_library = m_library || argv[i] == "--library";
        }
        // The Sound Library reads its catalogue from a scratch folder and fetches nothing.
        m_libraryFolder = wxFileName::CreateTempFileName("korvalo-shot");
        wxRemoveFile(m_libraryFolder);
        wxFileName::Mkdir(m_libraryFolder);
        wxString catalogue;
        if (wxGetEnv("KORVALO_CATALOGUE", &catalogue))
            wxCopyFile(catalogue, m_libraryFolder + "/veldra.xml");
        Brusk::SoundLibrary::CSoundLibrary::STestConfig library;
        library.dataFolder = m_libraryFolder;
        library.catalogUrl = "https://127.0.0.1:9/veldra_sound_libraries.xml";
        library.worker = false;
        Brusk::SoundLibrary::CSoundLibrary::S_SetTestConfig(library);
        if (m_connected)
        {
            Brusk::USB::CUSBMan::S_SetBackendFactory([this] { return m_bus; });
            Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
        }
        wxImage::AddHandler(new wxPNGHandler);
        wxXmlResource::Get()->InitAllHandlers();
        TavloFileManagerInitXML();
        wxMemoryInputStream empty("", 0);
        wxConfigBase::Set(new wxFileConfig(empty));
        m_frame = new CFrmMain(nullptr, 10000, "Korvalo", wxDefaultPosition, wxDefaultSize, 0);
        m_frame->PreRun();
        m_frame->Run(wxSize(1200, 700), wxPoint(0, 0));
        m_frame->Show();
        if (m_library)
            m_frame->MyOnSoundLibrary(true);
        if (m_connected)
            m_instrument = SimInstrument::PlugPersona(*m_bus, SimInstrument::MakeVorta4Persona(40));
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            // Connected: once the connection is idle (or after 10 s), then a moment to paint.
            const Brusk::ProtocolManager::CManager* connection = m_frame->GetConnection();
            if (m_connected && ++m_waits < 100 && !(connection && connection->IsConnected() && connection->IsIdle()))
            {
                m_timer.StartOnce(100);
                return;
            }
            m_connected = false;
            if (!m_settled)
            {
                m_settled = true;
                m_timer.StartOnce(1500);
                return;
            }
            Shoot();
        });
        m_timer.StartOnce(100);
        return true;
    }

private:
    void Shoot()
    {
        const wxRect rect = m_frame->GetScreenRect();
        wxBitmap bitmap(rect.GetSize(), 24);
        {
            wxScreenDC screen;
            wxMemoryDC memory(bitmap);
            memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        }
        m_ok = bitmap.SaveFile(m_path, wxBITMAP_TYPE_PNG);
        m_frame->Destroy();
        m_instrument.reset();
    }
    int OnExit() override
    {
        Brusk::SoundLibrary::CSoundLibrary::S_DestroyForTests();
        wxFileName::Rmdir(m_libraryFolder, wxPATH_RMDIR_RECURSIVE);
        Brusk::CAppExit::S_OnAppExit();
        delete wxConfigBase::Set(nullptr);
        return wxApp::OnExit();
    }
    int OnRun() override
    {
        wxApp::OnRun();
        return m_ok ? 0 : 1;
    }

    wxString m_path;
    CDark m_dark;
    CFrmMain* m_frame = nullptr;
    wxTimer m_timer;
    bool m_ok = false;
    bool m_connected = false;
    bool m_library = false;
    wxString m_libraryFolder;
    bool m_settled = false;
    int m_waits = 0;
    std::shared_ptr<SimInstrument::CSimBackend> m_bus = std::make_shared<SimInstrument::CSimBackend>();
    std::unique_ptr<SimInstrument::CPluggedInstrument> m_instrument;
};
}  // namespace

wxIMPLEMENT_APP(CShotApp);
