/*
 * Carries the application object from construction through start-up to exit, handing build-string
 * parsing, platform window calls and geometry rules to helpers. Construction sets the identity and
 * publishes the object through s_pSelf; OnInit then fills the geometry limits and takes the
 * settings store; OnExit runs the exit hooks before it deletes that store. The window-state
 * methods build a short-lived CWindowState over the store and m_limits, so a changed limit takes
 * effect on the next call.
 */
#include "External/Brusk/Application/Application.h"

#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/Application/AppPlatform.h"
#include "External/Brusk/Application/BuildInfo.h"

#include <wx/image.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

namespace Brusk
{
CApplication* CApplication::s_pSelf = nullptr;

wxIMPLEMENT_ABSTRACT_CLASS(CApplication, wxApp);

wxBEGIN_EVENT_TABLE(CApplication, wxApp)
wxEND_EVENT_TABLE()

CApplication::CApplication() : m_name("Application")
{
    Init();
}

CApplication::CApplication(const wxString& name) : m_name(name)
{
    Init();
}

CApplication::CApplication(const wxString& name, unsigned version, unsigned build, unsigned patchLevel)
    : m_name(name), m_version(version), m_build(build), m_patchLevel(patchLevel)
{
    Init();
}

CApplication::CApplication(const wxString& name, unsigned version, const wxString& build)
    : m_name(name), m_version(version)
{
    // Build and branch are exclusive here: "1418" sets m_build and leaves the branch empty,
    // "beta,3" sets branch and patch level and leaves m_build at 0.
    const SBuildInfo info = ParseBuildString(build);
    m_build = info.build;
    m_branchName = info.branch;
    m_patchLevel = info.patchLevel;
    Init();
}

CApplication::~CApplication()
{
    // A newer object may have taken over the pointer; only the current holder clears it.
    if (s_pSelf == this)
        s_pSelf = nullptr;
}

void CApplication::Init()
{
    s_pSelf = this;
    AppPlatform::BringToFront();
}

wxString CApplication::GetAppVersionString() const
{
    return FormatAppVersion(m_name, m_version, m_branchName, IsBranchBuild() ? m_patchLevel : m_build);
}

bool CApplication::OnInit()
{
    // Replaces limits set earlier through the setters, so a program's own limits must be set after
    // this call.
    m_limits.defaultPos = wxPoint(CWindowState::s_kFallbackX, CWindowState::s_kFallbackY);
    m_limits.defaultSize = wxSize(800, 600);
    m_limits.minSize = wxSize(100, 50);
    m_limits.maxSize = wxSize(-1, -1);

    SetVendorName("Veldra");
    SetAppName(m_name);
    AppPlatform::PrepareFolders();
    // Names and folder layout must be in place by now, because a store created here derives its
    // location from them. A store already made current is taken over instead.
    m_config = wxConfigBase::Get(true);

    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxXmlResource::Get()->InitAllHandlers();
    return true;
}

int CApplication::OnExit()
{
    // Hooks run while m_config is still alive, so they can read and write settings.
    CAppExit::S_OnAppExit();
    // Detached before deletion; deleting it writes it out.
    if (m_config)
    {
        // Asks without creating a store; a different store made current meanwhile stays in place.
        if (wxConfigBase::Get(false) == m_config)
            wxConfigBase::Set(nullptr);
        delete m_config;
        m_config = nullptr;
    }
    m_instanceChecker.reset();
    return wxApp::OnExit();
}

bool CApplication::IsAlreadyRunning() const
{
    // The user id makes the check per user, so two users can each run a copy.
    const wxString name = m_name + "-" + wxGetUserId();
    m_instanceChecker = std::make_unique<wxSingleInstanceChecker>(name);
    return m_instanceChecker->IsAnotherRunning();
}

void CApplication::BringToFront(wxWindow*)
{
    AppPlatform::BringToFront();
}

bool CApplication::IsMainWindowVisible() const
{
    return AppPlatform::IsMainWindowVisible();
}

CWindowState CApplication::WindowState() const
{
    // Before OnInit there is no store of our own yet; the current one stands in.
    wxConfigBase* config = m_config ? m_config : wxConfigBase::Get(true);
    return CWindowState(*config, GetSystemDisplays(), m_limits);
}

void CApplication::LoadWindowState(wxPoint& pos, wxSize& size, bool* maximized)
{
    WindowState().Load(pos, size, maximized);
}

void CApplication::SaveWindowState(const wxPoint& pos, const wxSize& size, bool maximized)
{
    WindowState().Save(pos, size, maximized);
}

bool CApplication::IsWindowStateValid() const
{
    return WindowState().IsValid();
}

void CApplication::CenterInScreen(wxPoint& pos, const wxSize& size)
{
    WindowState().CenterInScreen(pos, size);
}

void CApplication::RestrictPosToScreen(wxPoint& pos)
{
    WindowState().RestrictPosToScreen(pos);
}

void CApplication::RestrictSizeToScreen(const wxPoint& pos, wxSize& size)
{
    WindowState().RestrictSizeToScreen(pos, size);
}
}  // namespace Brusk
