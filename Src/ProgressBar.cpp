/*
 * Draws a progress bar whose repaints are tied to visible change. Set stores the value, compares
 * its fill in pixels with the last one requested, and either calls Redraw or leaves that to the
 * redraw timer. A second timer empties the bar after it has reached 1. OnSize supplies the width
 * that Fill needs, so before the first size event Set redraws directly.
 */
#include "Src/ProgressBar.h"

#include "External/Brusk/Widget/Appearance.h"
#include "External/Brusk/Widget/Geometry.h"

#include <wx/dcclient.h>

#include <chrono>
#include <cmath>

namespace
{
const wxColour kInactiveDark(55, 55, 55);
const wxColour kInactiveLight(224, 224, 224);
const wxColour kProgress(140, 26, 17);
const wxColour kBackgroundDark(68, 68, 68);
const wxColour kBackgroundLight(191, 191, 191);
constexpr int kTimerId = 1;
constexpr int kRedrawTimerId = 2;
int s_clearDelayMs = 0;

long long ProgressBarNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Both timers report to the bar itself and are told apart by id. The erase handler is empty and
// does not skip the event, so the background is not cleared ahead of each paint.
wxBEGIN_EVENT_TABLE(CProgressBar, wxPanel)
    EVT_ERASE_BACKGROUND(CProgressBar::OnEraseBackground)
    EVT_PAINT(CProgressBar::OnPaint)
    EVT_SIZE(CProgressBar::OnSize)
    EVT_TIMER(kTimerId, CProgressBar::OnTimer)
    EVT_TIMER(kRedrawTimerId, CProgressBar::OnRedrawTimer)
    EVT_SYS_COLOUR_CHANGED(CProgressBar::OnSysColourChanged)
wxEND_EVENT_TABLE()

CProgressBar::CProgressBar(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL),
      m_timer(this, kTimerId),
      m_redrawTimer(this, kRedrawTimerId),
      m_dark(Brusk::Widget::IAppearance::S_Get().IsDark())
{
}

void CProgressBar::S_SetClearDelayForTests(int ms)
{
    s_clearDelayMs = ms;
}

// At width 200 a value of 0.001 gives 0 while a value of 0 gives -1, so the start of a transfer
// counts as a change.
long CProgressBar::Fill() const
{
    // An idle track is drawn in other colours than a started one of no fill yet.
    return m_value > 0 ? std::lround(m_value * m_width) : -1;
}

void CProgressBar::Set(double value)
{
    // NaN is caught first, because clamp's comparisons would let it through.
    m_value = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
    const long fill = Fill();
    // With 15 ms gone since the last redraw the timer is set for 25 ms; calls made meanwhile find
    // it running and only update m_value.
    if (fill != m_drawnFill || m_width <= 0)
    {
        // Idle and full show at once; a moving fill waits for the next frame.
        const long long since = ProgressBarNowMs() - m_lastRedrawMs;
        if (m_width <= 0 || fill <= 0 || fill == m_width || since >= kRedrawMs)
            Redraw();
        else if (!m_redrawTimer.IsRunning())
            m_redrawTimer.StartOnce(int(kRedrawMs - since));
    }
    // Tests the value, not the fill: 0.999 at width 200 rounds to all 200 pixels but starts no
    // clearing.
    if (m_value == 1)
        m_timer.StartOnce(s_clearDelayMs > 0 ? s_clearDelayMs : kClearMs);
}

void CProgressBar::Redraw()
{
    m_redrawTimer.Stop();
    m_drawnFill = Fill();
    m_lastRedrawMs = ProgressBarNowMs();
    Refresh();
}

void CProgressBar::OnRedrawTimer(wxTimerEvent&)
{
    // The value may have moved back to the drawn fill while the timer ran; then no frame is
    // needed.
    if (Fill() != m_drawnFill)
        Redraw();
}

void CProgressBar::OnTimer(wxTimerEvent&)
{
    // A Set below 1 does not stop this timer, so the value is checked again to keep a newly
    // started transfer from being wiped.
    if (m_value == 1)
    {
        m_value = 0;
        Redraw();
    }
}

void CProgressBar::OnSize(wxSizeEvent& event)
{
    m_width = GetClientSize().x;
    Redraw();
    event.Skip();
}

void CProgressBar::OnSysColourChanged(wxSysColourChangedEvent&)
{
    m_dark = Brusk::Widget::IAppearance::S_Get().IsDark();
    Refresh();
}

void CProgressBar::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    Paint(dc, size.x, size.y);
}

void CProgressBar::Paint(wxDC& dc, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    dc.SetBackground(wxBrush(wxColour(0, 0, 0, 0)));
    const int full = Brusk::Widget::CCoord(15);
    const int barHeight = std::min(height, full);
    // If full comes to 15, a height of 25 puts the bar at 5, and a height of 10 gives a bar of 10
    // from the top edge.
    const int top = height < full ? 0 : (height - full) / 2;
    const wxColour track = m_value > 0 ? (m_dark ? kBackgroundDark : kBackgroundLight)
                                       : (m_dark ? kInactiveDark : kInactiveLight);
    dc.SetPen(wxPen(track, 1));
    dc.SetBrush(wxBrush(track));
    dc.DrawRectangle(0, top, width, barHeight);
    if (m_value <= 0)
        return;
    dc.SetPen(wxPen(kProgress, 1));
    dc.SetBrush(wxBrush(kProgress));
    dc.DrawRectangle(0, top, int(width * m_value), barHeight);
}
