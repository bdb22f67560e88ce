#pragma once

// The owner-drawn button family: a control that paints itself in one of four
// colour sets (normal, hover, pressed, disabled), runs its own mouse state
// machine with optional auto-repeat and sends wxEVT_BUTTON for every click.

#include <wx/control.h>
#include <wx/timer.h>

namespace Brusk::Widget
{
class CButtonBase : public wxControl
{
public:
    struct SColor
    {
        wxColour edge;
        wxColour background;
        wxColour outline;
        wxColour text;
    };
    enum EColorState
    {
        eNormal = 0,
        eHover = 1,
        ePressed = 2,
        eDisabled = 3,
    };
    static constexpr int kRepeatTimerId = 36000;
    static constexpr int kAnimateTimerId = 36001;
    static constexpr int kRepeatFirstMs = 750;
    static constexpr int kAnimateMs = 250;

    CButtonBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);

    virtual bool CreateFromXML(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    void SetDefaultColors();
    bool SetFont(const wxFont& font) override;
    bool SetBackgroundColour(const wxColour& colour) override;
    void SetEdgeColor(const wxColour& colour);
    void SetTextColor(const wxColour& colour);
    void SetRepeatEnabled(bool enabled) { m_repeatEnabled = enabled; }
    bool Enable(bool enable = true) override;
    bool Show(bool show = true) override;

    int GetColorState() const;
    const SColor& GetColorSet(int state) const { return m_colors[state]; }
    int GetButtonRadius() const;
    wxSize GetTextSize(const wxString& text);
    static wxColour GetWindowBackgroundColor() { return wxColour(0, 0, 0, 0); }
    void DrawCenteredText(wxDC& dc, const wxRect& rect, const wxColour& colour, const wxString& text, int xOffset);
    bool IsDark() const { return m_dark; }

    void AnimateClick();
    void DoClick();
    void Repeat_Start();
    void Repeat_Stop();
    void Repeat_Extend();
    // The repeat interval after the n-th expiry of one press.
    static int S_RepeatInterval(int count);

    // Paints the face at the given size in the set of the current state, as
    // the paint handler does; tests paint into a memory context through it.
    void PaintTo(wxDC& dc, int width, int height);

protected:
    virtual void OnMouse(wxMouseEvent& event);
    virtual void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    virtual void OnSize(wxSizeEvent& event);
    virtual void OnPaint(wxPaintEvent& event);
    virtual void OnEraseBackground(wxEraseEvent& event) {}
    virtual void OnSysColourChanged() {}
    virtual void Paint(wxDC& dc, int width, int height, const SColor& set);
    virtual void OnEnter() {}
    virtual void OnLeave() {}
    virtual void OnLeftDown() {}
    virtual void OnLeftUp() {}
    virtual void OnRightDown() {}
    virtual void OnRightUp() {}
    virtual bool OnClick() { return true; }
    virtual void OnDoubleClick() {}
    virtual void OnMotion(const wxPoint& pos) {}
    virtual void OnDrag(const wxPoint& from, const wxPoint& to) {}

    SColor m_colors[4];
    wxFont m_font;
    bool m_checked = false;

private:
    void PressSteps(const wxPoint& pos);
    void OnRepeat(wxTimerEvent&);
    void OnAnimate(wxTimerEvent&);
    void OnKeyPressed(wxKeyEvent& event);
    void OnSysColourChangedEvent(wxSysColourChangedEvent&);

    int m_mouseState = eNormal;
    bool m_pressed = false;
    int m_savedMouseState = eNormal;
    bool m_dark = false;
    bool m_repeatEnabled = false;
    wxTimer m_repeatTimer;
    wxTimer m_animateTimer;
    int m_repeatCnt = 0;
    wxPoint m_pressPos;

    wxDECLARE_EVENT_TABLE();
};

// A button with a text label centred in a rounded frame.
class CButton : public CButtonBase
{
public:
    CButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxDefaultSize, long style = wxBORDER_NONE);

    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return m_label; }
    wxString GetLabelText() const override { return m_label; }

protected:
    void Paint(wxDC& dc, int width, int height, const SColor& set) override;

    wxString m_label;
};
}  // namespace Brusk::Widget
