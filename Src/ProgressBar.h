#pragma once

// The main window's flat progress bar: a brand-red fill over a grey track that
// follows the light or dark appearance and clears itself a second after full.

#include <wx/panel.h>
#include <wx/timer.h>

class CProgressBar : public wxPanel
{
public:
    static constexpr int kClearMs = 1000;

    explicit CProgressBar(wxWindow* parent);

    // Clamped to 0..1; a value that is not a number counts as 0.
    void Set(double value);
    double Get() const { return m_value; }
    bool IsClearPending() const { return m_timer.IsRunning(); }
    void Paint(wxDC& dc, int width, int height);
    // Shortens the clear delay in tests; 0 restores it.
    static void S_SetClearDelayForTests(int ms);

private:
    void OnEraseBackground(wxEraseEvent&) {}
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent&);
    void OnSysColourChanged(wxSysColourChangedEvent&);

    double m_value = 0;
    wxTimer m_timer;
    bool m_dark = false;

    wxDECLARE_EVENT_TABLE();
};
