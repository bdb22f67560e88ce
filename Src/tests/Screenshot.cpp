// Writes the main window, unconnected, to a PNG: korvalo_screenshot <file.png> [--dark]
// Run it on a display (xvfb-run) and look at the picture after a visual change.
#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/Widget/Appearance.h"
#include "Src/App.h"
#include "Src/FrmMain.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/fileconf.h>
#include <wx/mstream.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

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
        if (argc > 2 && argv[2] == "--dark")
            Brusk::Widget::IAppearance::S_Set(&m_dark);
        wxImage::AddHandler(new wxPNGHandler);
        wxXmlResource::Get()->InitAllHandlers();
        TavloFileManagerInitXML();
        wxMemoryInputStream empty("", 0);
        wxConfigBase::Set(new wxFileConfig(empty));
        m_frame = new CFrmMain(nullptr, 10000, "Korvalo", wxDefaultPosition, wxDefaultSize, 0);
        m_frame->PreRun();
        m_frame->Run(wxSize(1200, 700), wxPoint(0, 0));
        m_frame->Show();
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Shoot(); });
        m_timer.StartOnce(1500);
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
    }
    int OnExit() override
    {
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
};
}  // namespace

wxIMPLEMENT_APP(CShotApp);
