/*
 * Declares the application object that joins identity, settings store and window geometry behind
 * one globally reachable instance. Callers construct it, let OnInit prepare the store and limits,
 * use the accessors and window-state calls, and finish with OnExit. The geometry calls share
 * m_config and m_limits, which is why the limit setters belong between OnInit and the first load.
 */
#pragma once

#include "External/Brusk/Application/WindowState.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/snglinst.h>

#include <memory>

namespace Brusk
{
// The base of the program's application object: its name, version and build,
// the settings store, the single-instance check, the main window's geometry
// and the exit hooks.
class CApplication : public wxApp
{
public:
    CApplication();
    explicit CApplication(const wxString& name);
    CApplication(const wxString& name, unsigned version, unsigned build, unsigned patchLevel);
    // Takes the build as text, either a number or "branch,patch", and splits it with
    // ParseBuildString.
    CApplication(const wxString& name, unsigned version, const wxString& build);
    ~CApplication() override;

    static constexpr const char* s_kWinRegPath = CWindowState::s_kWinRegPath;
    static constexpr const char* s_kWinMaximize = CWindowState::s_kWinMaximize;
    static constexpr const char* s_kWinPosX = CWindowState::s_kWinPosX;
    static constexpr const char* s_kWinPosY = CWindowState::s_kWinPosY;
    static constexpr const char* s_kWinSizeX = CWindowState::s_kWinSizeX;
    static constexpr const char* s_kWinSizeY = CWindowState::s_kWinSizeY;

    void Init();
    // Null before the first construction and after the current object is destroyed; the latest
    // constructed object wins.
    static CApplication* S_Get() { return s_pSelf; }

    const wxString& GetName() const { return m_name; }
    unsigned GetVersion() const { return m_version; }
    unsigned GetBuild() const { return m_build; }
    unsigned GetPatchLevel() const { return m_patchLevel; }
    const wxString& GetBranchName() const { return m_branchName; }
    // Decides which number the version text shows: the patch level for a branch build, otherwise
    // the build number.
    bool IsBranchBuild() const { return !m_branchName.empty(); }
    // Null until OnInit and again after OnExit; callers must not delete it.
    wxConfigBase* GetConfig() const { return m_config; }
    wxString GetAppVersionString() const;

    bool OnInit() override;
    int OnExit() override;

    bool IsAlreadyRunning() const;

    // The argument is ignored; the call acts on the application's main window.
    void BringToFront(wxWindow* window);
    bool IsMainWindowVisible() const;

    void SetDefaultPosition(const wxPoint& pos) { m_limits.defaultPos = pos; }
    void SetDefaultSize(const wxSize& size) { m_limits.defaultSize = size; }
    void SetMinSize(const wxSize& size) { m_limits.minSize = size; }
    const wxSize& GetMinSize() const { return m_limits.minSize; }
    void SetMaxSize(const wxSize& size) { m_limits.maxSize = size; }
    const wxSize& GetMaxSize() const { return m_limits.maxSize; }

    void LoadWindowState(wxPoint& pos, wxSize& size, bool* maximized);
    void SaveWindowState(const wxPoint& pos, const wxSize& size, bool maximized);
    bool IsWindowStateValid() const;

    void CenterInScreen(wxPoint& pos, const wxSize& size);
    void RestrictPosToScreen(wxPoint& pos);
    void RestrictSizeToScreen(const wxPoint& pos, wxSize& size);

private:
    // The result refers to the store and to m_limits, so it must not outlive either.
    CWindowState WindowState() const;

    wxString m_name;
    // Version in hundredths: 914 is shown as 9.14.
    unsigned m_version = 0;
    unsigned m_build = 0;
    wxString m_branchName;
    unsigned m_patchLevel = 0;
    // Created by IsAlreadyRunning and kept until OnExit: the lock lives as long as it.
    mutable std::unique_ptr<wxSingleInstanceChecker> m_instanceChecker;
    // Taken in OnInit, even if someone else created it, and deleted in OnExit.
    wxConfigBase* m_config = nullptr;
    SWindowLimits m_limits{wxPoint(0, 0), wxSize(0, 0), wxSize(0, 0), wxSize(0, 0)};

    static CApplication* s_pSelf;

    wxDECLARE_ABSTRACT_CLASS(CApplication);
    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk
