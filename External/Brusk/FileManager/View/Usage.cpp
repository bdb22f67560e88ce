#include "External/Brusk/FileManager/View/Usage.h"

#include "External/Brusk/Widget/Appearance.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcgraph.h>

#include <cmath>

namespace Brusk::FileManager::View
{
wxIMPLEMENT_DYNAMIC_CLASS(CUsageBase, wxPanel);

CUsageBase::CUsageBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    Create(parent, id, pos, size, style);
}

bool CUsageBase::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    wxPanel::Create(parent, id, pos, size, style, "panel");
    Bind(wxEVT_PAINT, &CUsageBase::OnPaintEvent, this);
    Bind(wxEVT_SIZE, &CUsageBase::OnSize, this);
    return true;
}

void CUsageBase::SetUsage(double freeShare, double deletedShare, double usedShare)
{
    free = freeShare;
    deleted = deletedShare;
    used = usedShare;
    Refresh(false);
}

void CUsageBase::OnSize(wxSizeEvent& event)
{
    Refresh(true);
    event.Skip();
}

double CUsageCircle::S_FreeAngle(double free, double deleted, double used, const wxSize& size)
{
    if ((free == 0 && deleted == 0 && used == 0) || size.x < 5 || size.y < 5)
        return -1;
    const double a = std::trunc(free + deleted), u = std::trunc(used);
    // Shares below one percent each have no whole part to split the ring by.
    if (a < 0 || u < 0 || a + u <= 0)
        return -1;
    return 360 * a / (a + u);
}

void CUsageCircle::Draw(wxDC& dc, const wxSize& size) const
{
    const int w = size.x, h = size.y;
    const bool dark = Widget::IAppearance::S_Get().IsDark();
    const wxColour grey = dark ? wxColour(172, 172, 172) : wxColour(156, 156, 156);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(wxColour(0, 0, 0, 0), 1));
    dc.DrawRectangle(0, 0, w, h);
    dc.SetPen(wxPen(grey, 1));
    dc.DrawEllipse(1, h / 2 - (w / 2 - 1), 2 * (w / 2) - 2, 2 * (w / 2) - 2);
    const double freeAngle = S_FreeAngle(free, deleted, used, size);
    if (freeAngle < 0)
        return;
    dc.DrawEllipticArc(1, 1, w - 2, w - 2, 90, 90 + freeAngle);
    if (freeAngle < 360)
    {
        dc.SetBrush(wxBrush(grey));
        dc.DrawEllipticArc(1, 1, w - 2, w - 2, 90 + freeAngle, 450);
    }
}

void CUsageCircle::OnPaint(wxPaintEvent&)
{
    wxPaintDC paint(this);
    PrepareDC(paint);
    wxGCDC dc(paint);
    Draw(dc, GetClientSize());
}

CUsageBar::SSegments CUsageBar::Layout(int w) const
{
    const auto px = [w](double share) { return int(share * w / 100); };
    const int usedPx = px(used);
    const int freePx = px(interpretDeletedAsFree ? free + deleted : free);
    const int deletedPx = interpretDeletedAsFree ? 0 : px(deleted);
    SSegments s{};
    int x = 0;
    if (usedPx >= 1)
    {
        s.usedWidth = usedPx;
        x = usedPx == 1 ? 2 : usedPx;
    }
    if (deletedPx > 0)
    {
        // Wider than its share on purpose: the free segment painted next covers the rest.
        s.deletedX = x;
        s.deletedWidth = x + deletedPx;
        x += deletedPx + (deletedPx == 1 ? 1 : 0);
    }
    if (freePx > 0)
    {
        s.freeX = x;
        s.freeWidth = w;
    }
    return s;
}

void CUsageBar::Draw(wxDC& dc, const wxSize& size) const
{
    const int w = size.x, h = size.y;
    const auto fill = [&](const wxColour& colour, int x, int width) {
        dc.SetBrush(wxBrush(colour));
        dc.SetPen(wxPen(colour, 1));
        dc.DrawRectangle(x, 0, width, h);
    };
    fill(GetBackgroundColour(), 0, w);
    const SSegments s = Layout(w);
    if (s.usedWidth > 0)
        fill(brightColors ? wxColour(255, 0, 0) : wxColour(224, 116, 116), 0, s.usedWidth);
    if (s.deletedWidth > 0)
        fill(brightColors ? wxColour(255, 255, 0) : wxColour(224, 224, 116), s.deletedX, s.deletedWidth);
    if (s.freeWidth > 0)
        fill(brightColors ? wxColour(0, 255, 0) : wxColour(116, 224, 116), s.freeX, s.freeWidth);
    dc.SetPen(wxPen(wxColour(30, 30, 30), 1));
    dc.DrawLine(0, 0, w, 0);
    dc.DrawLine(0, h - 1, w, h - 1);
    dc.DrawLine(0, 0, 0, h - 1);
    dc.DrawLine(w - 1, 0, w - 1, h - 1);
}

void CUsageBar::OnPaint(wxPaintEvent&)
{
    wxPaintDC paint(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    wxBitmap bitmap(size);
    wxMemoryDC memory(bitmap);
    Draw(memory, size);
    paint.Blit(0, 0, size.x, size.y, &memory, 0, 0);
}
}  // namespace Brusk::FileManager::View
