#pragma once

// The main window's tool bar: a row of owner-drawn tool buttons on the red
// panel "ID_TOOLBAR", grouped by thin separators, with the logo at the right
// end that hides itself when the window is too narrow.

#include "External/Brusk/Widget/ButtonBase.h"

#include <wx/bmpbndl.h>

#include <vector>

class wxStaticBitmap;
class wxButton;

enum EToolBar
{
    kToolSoundLibrary = 0,
    kToolInfo,
    kToolDualView,
    kToolOrganize,
    kToolAutoSelect,
    kToolRename,
    kToolDelete,
    kToolSubstitute,
    kToolRelink,
    kToolSoundUp,
    kToolSoundDown,
    kToolBundleUp,
    kToolBundleDown,
    kToolBackup,
    kToolRestore,
    kToolCnt
};

class CToolBarButton : public Brusk::Widget::CButton
{
public:
    CToolBarButton(wxWindow* parent, int id, const wxString& caption, const wxString& longText, const char* svgOn,
                   const char* svgOff, const char* svgHover, const char* svgDisabled);

    bool IsActive() const { return m_active; }
    void SetActive(bool active);

protected:
    void Paint(wxDC& dc, int width, int height, const SColor& set) override;

private:
    bool m_active = false;
    wxString m_caption;
    wxBitmapBundle m_on, m_off, m_hover, m_disabled;
    wxSize m_textSize;
    wxSize m_iconSize;
    wxSize m_buttonSize;
};

class CToolBar
{
public:
    static constexpr int kLogoId = 10080;

    // Fills the panel "ID_TOOLBAR" under the given frame.
    explicit CToolBar(wxWindow* frame);
    CToolBar(const CToolBar&) = delete;
    CToolBar& operator=(const CToolBar&) = delete;

    void ToolEnable(EToolBar tool, bool enable);
    void ToolCheck(EToolBar tool, bool check);
    void ToolShow(EToolBar tool, bool show);
    void ShowOrHideLogo(wxSize size);

    CToolBarButton* GetTool(EToolBar tool) const { return m_tools[tool]; }
    wxStaticBitmap* GetLogo() const { return m_logo; }
    wxWindow* GetPanel() const { return m_panel; }
    static int S_GetToolId(EToolBar tool);

private:
    void Create();
    void OnSize(wxSizeEvent& event);

    wxWindow* m_frame;
    wxWindow* m_panel = nullptr;
    std::vector<CToolBarButton*> m_tools;
    wxStaticBitmap* m_logo = nullptr;
};

// Switches a button's clicks off without disabling it, and on again.
void EnableClick(wxButton* button, bool enable);
