#pragma once

// The main window's flat progress bar: a brand-red fill over a grey track that
// follows the light or dark appearance and clears itself a second after full.
// A transfer reports every chunk; the bar is drawn again only when its fill
// moves by a pixel, and at most once per kRedrawMs (the latest value wins).

#include <wx/panel.h>
#include <wx/timer.h>

class CProgressBar : public wxPanel
{
public:
    static constexpr int kClearMs = 1000;
    static constexpr int kRedrawMs = 40;

    explicit CProgressBar(wxWindow* parent);

    // Clamped to 0..1; a value that is not a number counts as 0.
    void Set(double value);
    double Get() const { return m_value; }
    bool IsClearPending() const { return m_timer.IsRunning(); }
    // The fill in pixels last sent to the screen, -1 for the idle track.
    long GetDrawnFill() const { return m_drawnFill; }
    void Paint(wxDC& dc, int width, int height);
    // Shortens the clear delay in tests; 0 restores it.
    static void S_SetClearDelayForTests(int ms);

private:
    void OnEraseBackground(wxEraseEvent&) {}
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent&);
    void OnRedrawTimer(wxTimerEvent&);
    void Redraw();
    long Fill() const;
    void OnSysColourChanged(wxSysColourChangedEvent&);

    double m_value = 0;
    long m_drawnFill = -1;
    int m_width = 0;
    long long m_lastRedrawMs = 0;
    wxTimer m_timer;
    wxTimer m_redrawTimer;
    bool m_dark = false;

    wxDECLARE_EVENT_TABLE();
};
