/*
 * Turns mouse, key and timer events into button state, clicks and repaints. The handlers change
 * m_mouseState and m_pressed and call Refresh; the later paint event picks a colour set from that
 * state and hands it to Paint, which CButton replaces to draw its label. A left release, the
 * repeat timer and the space key all end in DoClick, which sends wxEVT_BUTTON if OnClick agrees.
 */
#include "External/Brusk/Widget/ButtonBase.h"

#include "External/Brusk/Widget/Appearance.h"
#include "External/Brusk/Widget/Geometry.h"

#include <wx/dcclient.h>

namespace Brusk::Widget
{
wxBEGIN_EVENT_TABLE(CButtonBase, wxControl)
    EVT_ERASE_BACKGROUND(CButtonBase::OnEraseBackground)
    EVT_PAINT(CButtonBase::OnPaint)
    EVT_MOUSE_EVENTS(CButtonBase::OnMouse)
    EVT_MOUSE_CAPTURE_LOST(CButtonBase::OnMouseCaptureLost)
    EVT_SIZE(CButtonBase::OnSize)
    EVT_TIMER(CButtonBase::kRepeatTimerId, CButtonBase::OnRepeat)
    EVT_TIMER(CButtonBase::kAnimateTimerId, CButtonBase::OnAnimate)
    EVT_CHAR(CButtonBase::OnKeyPressed)
    EVT_SYS_COLOUR_CHANGED(CButtonBase::OnSysColourChangedEvent)
wxEND_EVENT_TABLE()

CButtonBase::CButtonBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    wxControl::Create(parent, id, pos, size, style, wxDefaultValidator, wxASCII_STR(wxControlNameStr));
    // Both timers send their events to this window, and the event table tells them apart by these
    // ids.
    m_repeatTimer.SetOwner(this, kRepeatTimerId);
    m_animateTimer.SetOwner(this, kAnimateTimerId);
    SetDefaultColors();
    SetFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Liberation Sans"));
}

bool CButtonBase::CreateFromXML(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    return wxControl::Create(parent, id, pos, size, style, wxDefaultValidator, wxASCII_STR(wxControlNameStr));
}

// Replaces all four colour sets, so colours chosen earlier are lost. The sets are the same in
// light and dark; the appearance is only recorded in m_dark.
void CButtonBase::SetDefaultColors()
{
    m_dark = IAppearance::S_Get().IsDark();
    const wxColour black(0, 0, 0), dim(140, 140, 140), light(200, 200, 200);
    m_colors[eNormal] = {black, dim, black, black};
    m_colors[eHover] = {black, light, black, black};
    m_colors[ePressed] = {black, dim, black, black};
    m_colors[eDisabled] = {black, light, black, black};
}

bool CButtonBase::SetFont(const wxFont& font)
{
    // Kept as a copy because text is measured and drawn through device contexts, which get this
    // font set explicitly.
    m_font = font;
    return wxWindow::SetFont(font);
}

bool CButtonBase::SetBackgroundColour(const wxColour& colour)
{
    // Only the normal set changes; the hover, pressed and disabled sets keep their own background.
    m_colors[eNormal].background = colour;
    Refresh();
    return wxWindow::SetBackgroundColour(colour);
}

void CButtonBase::SetEdgeColor(const wxColour& colour)
{
    m_colors[eNormal].edge = colour;
    Refresh();
}

void CButtonBase::SetTextColor(const wxColour& colour)
{
    m_colors[eNormal].text = colour;
    Refresh();
}

bool CButtonBase::Enable(bool enable)
{
    // Refresh only marks the window for painting, so the later paint already sees the new enabled
    // state.
    Refresh();
    return wxControl::Enable(enable);
}

bool CButtonBase::Show(bool show)
{
    // Hiding ends hover, press and repeat here, so the button doesn't reappear looking pressed or
    // go on clicking while hidden.
    if (!show)
    {
        OnLeave();
        Repeat_Stop();
        m_mouseState = eNormal;
        m_pressed = false;
        Refresh();
    }
    return wxControl::Show(show);
}

int CButtonBase::GetColorState() const
{
    // Disabled wins over pressed, and pressed wins over hover.
    if (!IsEnabled())
        return eDisabled;
    return m_pressed ? ePressed : m_mouseState;
}

int CButtonBase::GetButtonRadius() const
{
    // Truncates: a scale of 1.5 gives 7, not 7.5.
    return int(5 * GetScaleFactor());
}

wxSize CButtonBase::GetTextSize(const wxString& text)
{
    wxClientDC dc(this);
    dc.SetFont(m_font);
    return dc.GetTextExtent(text);
}

void CButtonBase::DrawCenteredText(wxDC& dc, const wxRect& rect, const wxColour& colour, const wxString& text,
                                   int xOffset)
{
    dc.SetFont(m_font);
    const wxSize extent = dc.GetTextExtent(text);
    dc.SetTextForeground(colour);
    // A 40 pixel text in a 100 pixel rect starts 30 pixels in. A text wider than the rect gets a
    // negative margin and sticks out on both sides.
    dc.DrawText(text, rect.x + xOffset + (rect.width - extent.x) / 2, rect.y + (rect.height - extent.y) / 2);
}

// Shows a press for kAnimateMs without clicking: DoClick isn't called, and OnAnimate puts the
// saved mouse state back.
void CButtonBase::AnimateClick()
{
    m_savedMouseState = m_mouseState;
    m_mouseState = eNormal;
    m_pressed = true;
    Refresh();
    m_animateTimer.StartOnce(kAnimateMs);
}

void CButtonBase::OnAnimate(wxTimerEvent&)
{
    m_mouseState = m_savedMouseState;
    m_pressed = false;
    Refresh();
}

void CButtonBase::DoClick()
{
    // OnClick can veto the event by returning false.
    if (!OnClick())
        return;
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    event.SetInt(m_checked ? 1 : 0);
    // Handlers run before this returns, so they may already have hidden or disabled the button
    // when the caller goes on.
    GetEventHandler()->ProcessEvent(event);
}

void CButtonBase::Repeat_Start()
{
    m_repeatCnt = 0;
    // The timer fires once per start, so OnRepeat has to arm it again for each further click.
    m_repeatTimer.StartOnce(kRepeatFirstMs);
}

void CButtonBase::Repeat_Stop()
{
    if (m_repeatTimer.IsRunning())
        m_repeatTimer.Stop();
    m_repeatCnt = 0;
}

// Speeds up the longer the button is held. OnRepeat counts before asking, so counts 1 to 10 wait
// 100 ms each, 11 to 30 wait 50, 31 to 50 wait 25, and later ones 12.
int CButtonBase::S_RepeatInterval(int count)
{
    if (count <= 10)
        return 100;
    if (count <= 30)
        return 50;
    return count <= 50 ? 25 : 12;
}

void CButtonBase::Repeat_Extend()
{
    m_repeatTimer.StartOnce(S_RepeatInterval(m_repeatCnt));
}

void CButtonBase::OnRepeat(wxTimerEvent&)
{
    ++m_repeatCnt;
    // Armed before the click, so a handler that hides the button stops the repeat through Show.
    // Arming afterwards would start it again.
    if (m_pressed)
        Repeat_Extend();
    DoClick();
}

// Shared by the single and double press: wx reports the second press of a quick pair as a double
// click, and it must still arm the release that follows.
void CButtonBase::PressSteps(const wxPoint& pos)
{
    if (m_repeatEnabled)
        Repeat_Start();
    m_pressed = true;
    m_pressPos = pos;
    OnLeftDown();
    Refresh(false);
}

void CButtonBase::OnMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MOTION && !event.ButtonIsDown(wxMOUSE_BTN_ANY))
        OnMotion(event.GetPosition());
    if (type == wxEVT_ENTER_WINDOW)
    {
        OnEnter();
        // While the mouse is captured a press is under way, and coming back over the button must
        // not cancel it.
        if (!HasCapture())
        {
            m_mouseState = eHover;
            m_pressed = false;
        }
        Refresh(false);
    }
    else if (type == wxEVT_LEAVE_WINDOW)
    {
        OnLeave();
        // m_pressed stays set, so a button dragged off while held keeps its pressed colours, and
        // the release still clicks.
        m_mouseState = eNormal;
        Refresh(false);
    }
    else if (type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_DCLICK)
        OnRightDown();
    else if (type == wxEVT_RIGHT_UP)
        OnRightUp();
    else if (type == wxEVT_LEFT_DOWN)
    {
        if (!HasCapture())
            CaptureMouse();
        PressSteps(event.GetPosition());
    }
    else if (type == wxEVT_LEFT_DCLICK)
    {
        PressSteps(event.GetPosition());
        OnDoubleClick();
    }
    else if (type == wxEVT_LEFT_UP)
    {
        // wx asserts if the mouse is released without being captured.
        if (HasCapture())
            ReleaseMouse();
        Repeat_Stop();
        if (m_pressed)
        {
            // Cleared first so that OnLeftUp and the click handlers see the button as released. A
            // release with no press before it clicks nothing, while a held repeating button clicks
            // once more here.
            m_pressed = false;
            OnLeftUp();
            // Asked after OnLeftUp, which may have disabled the button.
            if (IsEnabled())
                DoClick();
        }
        Refresh(false);
    }
    // Runs after the branches above: a fresh press has just stored this position and a release has
    // cleared m_pressed, so neither counts as a drag.
    if (m_pressed && event.GetPosition() != m_pressPos)
        OnDrag(m_pressPos, event.GetPosition());
    event.Skip();
}

// wx expects a window that captures the mouse to handle losing it. The press is dropped without a
// click.
void CButtonBase::OnMouseCaptureLost(wxMouseCaptureLostEvent&)
{
    OnLeave();
    Repeat_Stop();
    m_mouseState = eNormal;
    m_pressed = false;
    Refresh();
}

void CButtonBase::OnKeyPressed(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_SPACE)
        DoClick();
}

void CButtonBase::OnSysColourChangedEvent(wxSysColourChangedEvent&)
{
    // Updated before the hook, so an override can read the new m_dark.
    m_dark = IAppearance::S_Get().IsDark();
    OnSysColourChanged();
}

void CButtonBase::OnSize(wxSizeEvent& event)
{
    Refresh();
    event.Skip();
}

void CButtonBase::PaintTo(wxDC& dc, int width, int height)
{
    dc.SetBackground(wxBrush(GetWindowBackgroundColor()));
    // Paint gets at least 1 by 1, even when the window has shrunk to nothing.
    Paint(dc, std::max(width, 1), std::max(height, 1), m_colors[GetColorState()]);
}

void CButtonBase::OnPaint(wxPaintEvent&)
{
    // wx needs a wxPaintDC made in each paint handler, or the area stays marked for painting.
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    PaintTo(dc, size.x, size.y);
}

void CButtonBase::Paint(wxDC& dc, int width, int height, const SColor& set)
{
    dc.SetBrush(wxBrush(set.background));
    dc.SetPen(wxPen(set.outline, 1));
    dc.DrawRoundedRectangle(0, 0, width, height, GetButtonRadius());
}

CButton::CButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size, long style)
    : CButtonBase(parent, id, pos, size, style)
{
    CButton::SetLabel(label);
}

void CButton::SetLabel(const wxString& label)
{
    m_label = label;
    wxControl::SetLabel(label);
    SetHelpText(label);
    Refresh();
}

void CButton::Paint(wxDC& dc, int width, int height, const SColor& set)
{
    dc.SetBrush(wxBrush(set.background));
    dc.SetPen(wxPen(set.edge, CCoord(2)));
    // The pen is centred on the outline, so insetting by 1 keeps a 2 pixel edge inside the window.
    dc.DrawRoundedRectangle(1, 1, width - 2, height - 2, GetButtonRadius());
    dc.SetFont(m_font);
    const wxSize extent = dc.GetTextExtent(m_label);
    dc.SetTextForeground(set.text);
    dc.DrawText(m_label, (width - 2 - extent.x) / 2 + 1, (height - 2 - extent.y) / 2 + 1);
}
}  // namespace Brusk::Widget
