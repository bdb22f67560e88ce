/*
 * Builds a row of tool buttons from one table and switches their state by tool number.
 * CToolBar::Create makes a CToolBarButton for each table row and stores it at the same index, so
 * the enum, the table and m_tools must keep one order. Each button paints itself from four
 * drawings chosen by its state. The panel owns the child windows, and the bar only keeps pointers
 * to them. Size events of the panel decide whether the logo has room.
 */
#include "Src/ToolBar.h"

#include "External/Brusk/Widget/Geometry.h"
#include "Src/ToolImages.h"

#include <wx/button.h>
#include <wx/dc.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/xrc/xmlres.h>

#include <cmath>

using Brusk::Widget::CCoord;
using Brusk::Widget::CSize;

namespace
{
const wxColour kColorOn(255, 255, 255, 255);
const wxColour kColorOff(191, 191, 191, 255);
const wxColour kColorHover(217, 217, 217, 255);
const wxColour kColorDisabled(191, 191, 191, 153);

struct STool
{
    int id;
    const char* caption;
    const char* longText;
    // In the order on, off, hover, disabled, which Create relies on when it passes them by index.
    const Images::CSvgData* images[4];
};

#define KORVALO_TOOL(name) {&Images::Toolbar##name##On, &Images::Toolbar##name##Off, &Images::Toolbar##name##Hover, \
                            &Images::Toolbar##name##Disabled}
// Indexed by EToolBar, so a new tool needs its row at the place of its enumerator. Two rows share
// the caption "Down"; their long texts tell them apart.
const STool kTools[kToolCnt] = {
    {10066, "Sound Library", "Sound Library", KORVALO_TOOL(SoundLib)},
    {10065, "Info", "Information", KORVALO_TOOL(Info)},
    {10067, "Dual View", "Dual View", KORVALO_TOOL(DualView)},
    {10068, "Organize", "Organize", KORVALO_TOOL(Organize)},
    {10069, "Auto Select", "Auto Select", KORVALO_TOOL(AutoSelect)},
    {10070, "Rename", "Rename", KORVALO_TOOL(Rename)},
    {10071, "Delete", "Delete", KORVALO_TOOL(Delete)},
    {10072, "Substitute", "Substitute", KORVALO_TOOL(Replace)},
    {10073, "Relink", "Relink", KORVALO_TOOL(Relink)},
    {10074, "Sound Up", "Upload Sound", KORVALO_TOOL(SoundUp)},
    {10075, "Down", "Download Sound", KORVALO_TOOL(SoundDown)},
    {10076, "Bundle Up", "Upload Bundle", KORVALO_TOOL(BundleUp)},
    {10077, "Down", "Download Bundle", KORVALO_TOOL(BundleDown)},
    {10078, "Backup", "Backup", KORVALO_TOOL(Backup)},
    {10079, "Restore", "Restore", KORVALO_TOOL(Restore)},
};
#undef KORVALO_TOOL

// Splits the fifteen tools into groups of 3, 2, 4, 2, 2 and 2. The last group has no separator,
// since the stretch and the logo follow it.
bool IsFollowedBySeparator(int tool)
{
    return tool == kToolDualView || tool == kToolAutoSelect || tool == kToolRelink || tool == kToolSoundDown ||
           tool == kToolBundleDown;
}

// Keeps the proportions: a drawing 30 wide and 20 high, asked for at height 40, becomes 60 by 40.
// The width is rounded up to a whole pixel.
wxSize FitHeight(const Images::CSvgData& image, int height)
{
    return wxSize(int(std::ceil(height / image.height * image.width)), height);
}

// Handles the click by doing nothing. As it does not skip the event, the search for a handler ends
// here.
void InterceptClick(wxCommandEvent&) {}
}  // namespace

CToolBarButton::CToolBarButton(wxWindow* parent, int id, const wxString& caption, const wxString& longText,
                               const char* svgOn, const char* svgOff, const char* svgHover, const char* svgDisabled)
    : CButton(parent, id, longText, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE), m_caption(caption)
{
    wxFont font(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Liberation Sans");
    font.SetPixelSize(CSize(0, 16));
    SetFont(font);
    m_textSize = GetTextSize(caption);
    // One drawing sets the icon size for all buttons, so the icons line up whatever the size of
    // the other drawings.
    m_iconSize = FitHeight(Images::ToolbarInfoOn, CCoord(36));
    m_on = wxBitmapBundle::FromSVG(svgOn, m_iconSize);
    m_off = wxBitmapBundle::FromSVG(svgOff, m_iconSize);
    m_hover = wxBitmapBundle::FromSVG(svgHover, m_iconSize);
    m_disabled = wxBitmapBundle::FromSVG(svgDisabled, m_iconSize);
    // If CCoord leaves numbers as they are, a text 70 wide gives 70 + 16 = 86, while an icon of 36
    // over a text of 30 gives 52 and is raised to 55.
    m_buttonSize = wxSize(std::max<int>(CCoord(55), std::max(m_iconSize.x, m_textSize.x) + 2 * CCoord(8)), CCoord(82));
    SetSize(m_buttonSize);
    SetMinSize(m_buttonSize);
}

void CToolBarButton::SetActive(bool active)
{
    m_active = active;
    // The label carries the state, as in "Info on". Paint draws m_caption, so the suffix does not
    // appear in the bar.
    SetLabel(m_caption + (active ? " on" : " off"));
    Refresh();
}

void CToolBarButton::Paint(wxDC& dc, int width, int height, const SColor&)
{
    // Disabled wins over active. An active tool keeps its "on" look under the mouse, and a pressed
    // one shows it before it becomes active.
    const int state = GetColorState();
    const wxBitmapBundle* image = &m_off;
    wxColour colour = kColorOff;
    if (state == eDisabled)
        image = &m_disabled, colour = kColorDisabled;
    else if (state == eHover && !m_active)
        image = &m_hover, colour = kColorHover;
    else if (state == eHover || state == ePressed || m_active)
        image = &m_on, colour = kColorOn;
    dc.DrawBitmap(image->GetBitmapFor(this), (width - m_iconSize.x) / 2, CCoord(14), true);
    dc.SetFont(m_font);
    dc.SetTextForeground(colour);
    dc.DrawText(m_caption, (width - m_textSize.x) / 2, CCoord(58));
}

CToolBar::CToolBar(wxWindow* frame) : m_frame(frame)
{
    Create();
}

int CToolBar::S_GetToolId(EToolBar tool)
{
    return kTools[tool].id;
}

void CToolBar::Create()
{
    // The frame's resource must be loaded by now, as the panel is used without a check. Its old
    // children go before the new row is built.
    m_panel = m_frame->FindWindow(XRCID("ID_TOOLBAR"));
    m_panel->DestroyChildren();
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    m_panel->SetSizer(sizer);
    sizer->AddSpacer(CCoord(5));
    for (int i = 0; i < kToolCnt; ++i)
    {
        const STool& t = kTools[i];
        auto* button = new CToolBarButton(m_panel, t.id, t.caption, t.longText, t.images[0]->svg, t.images[1]->svg,
                                          t.images[2]->svg, t.images[3]->svg);
        m_tools.push_back(button);
        sizer->Add(button);
        if (!IsFollowedBySeparator(i))
            continue;
        sizer->AddSpacer(CCoord(8));
        auto* line = new wxPanel(m_panel, wxID_ANY, wxDefaultPosition, CSize(1, 50), wxBORDER_NONE);
        line->SetMinSize(CSize(1, 50));
        line->SetBackgroundColour(wxColour(191, 191, 191, 255));
        // A disabled panel takes no keyboard focus, so tabbing passes from button to button.
        line->Disable();
        sizer->Add(line, 0, wxALIGN_CENTER_VERTICAL);
        sizer->AddSpacer(CCoord(8));
    }
    sizer->AddStretchSpacer(1);
    const wxSize logoSize = FitHeight(Images::Logo, 45);
    m_logo = new wxStaticBitmap(m_panel, kLogoId, wxBitmapBundle::FromSVG(Images::Logo.svg, logoSize),
                                wxDefaultPosition, logoSize);
    m_logo->SetMinSize(logoSize);
    sizer->Add(m_logo, 0, wxALIGN_CENTER_VERTICAL);
    sizer->AddSpacer(CCoord(20));
    ToolEnable(kToolSoundLibrary, true);
    // The first five tools start as switched off, which also gives them an " off" label; the
    // others keep their long text.
    for (int i = kToolSoundLibrary; i <= kToolAutoSelect; ++i)
        m_tools[i]->SetActive(false);
    // The logo test reads button positions, which exist only after a layout.
    m_panel->Layout();
    ShowOrHideLogo(m_panel->GetSize());
    // The binding stores this object's address, so the bar has to live for as long as the panel
    // sends size events.
    m_panel->Bind(wxEVT_SIZE, &CToolBar::OnSize, this);
}

void CToolBar::ToolEnable(EToolBar tool, bool enable)
{
    m_tools[tool]->Enable(enable);
}

void CToolBar::ToolCheck(EToolBar tool, bool check)
{
    m_tools[tool]->SetActive(check);
}

void CToolBar::ToolShow(EToolBar tool, bool show)
{
    m_tools[tool]->Show(show);
}

void CToolBar::ShowOrHideLogo(wxSize size)
{
    const CToolBarButton* last = m_tools[kToolRestore];
    // With the last button ending at 1060, a logo 90 wide and a margin of 40, the logo shows from
    // a width of 1190. The buttons stand left of the stretch, so the logo's visibility does not
    // move them.
    m_logo->Show(size.x >= last->GetPosition().x + last->GetSize().x + m_logo->GetSize().x + CCoord(40));
}

void CToolBar::OnSize(wxSizeEvent& event)
{
    ShowOrHideLogo(event.GetSize());
    // Skipping lets the panel's own size handling lay out the sizer.
    event.Skip();
}

void EnableClick(wxButton* button, bool enable)
{
    // Each call with false adds another binding, so they are removed until none is left; one call
    // with true undoes several with false. The handler bound last is asked first, which is why it
    // gets ahead of handlers bound earlier.
    if (enable)
        while (button->Unbind(wxEVT_BUTTON, &InterceptClick))
        {
        }
    else
        button->Bind(wxEVT_BUTTON, &InterceptClick);
}
