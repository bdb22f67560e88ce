#include "Src/ProgressBar.h"

#include "External/Brusk/Widget/Appearance.h"
#include "External/Brusk/Widget/Geometry.h"

#include <wx/dcclient.h>

#include <cmath>

namespace
{
const wxColour kInactiveDark(55, 55, 55);
const wxColour kInactiveLight(224, 224, 224);
const wxColour kProgress(140, 26, 17);
const wxColour kBackgroundDark(68, 68, 68);
const wxColour kBackgroundLight(191, 191, 191);
constexpr int kTimerId = 1;
int s_clearDelayMs = 0;
}  // namespace

wxBEGIN_EVENT_TABLE(CProgressBar, wxPanel)
    EVT_ERASE_BACKGROUND(CProgressBar::OnEraseBackground)
    EVT_PAINT(CProgressBar::OnPaint)
    EVT_SIZE(CProgressBar::OnSize)
    EVT_TIMER(kTimerId, CProgressBar::OnTimer)
    EVT_SYS_COLOUR_CHANGED(CProgressBar::OnSysColourChanged)
wxEND_EVENT_TABLE()

CProgressBar::CProgressBar(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL),
      m_timer(this, kTimerId),
      m_dark(Brusk::Widget::IAppearance::S_Get().IsDark())
{
}

void CProgressBar::S_SetClearDelayForTests(int ms)
{
    s_clearDelayMs = ms;
}

void CProgressBar::Set(double value)
{
    const double old = m_value;
    m_value = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
    // A transfer reports every chunk: the bar is drawn again only when its fill moves by a pixel.
    const int width = GetClientSize().x;
    if (std::lround(old * width) != std::lround(m_value * width) || width <= 0)
        Refresh();
    if (m_value == 1)
        m_timer.StartOnce(s_clearDelayMs > 0 ? s_clearDelayMs : kClearMs);
}

void CProgressBar::OnTimer(wxTimerEvent&)
{
    if (m_value == 1)
    {
        m_value = 0;
        Refresh();
    }
}

void CProgressBar::OnSize(wxSizeEvent& event)
{
    Refresh();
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
