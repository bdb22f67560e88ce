/*
 * Turns a partition's block or entry counts into shares, texts and painted gauges. PartitionUsage
 * computes percentages and wording from the reported counts; SetUsage stores such percentages in a
 * gauge and asks for a repaint, and the paint event then reaches the ring's or the bar's Draw.
 * Both gauges compute their geometry apart from the painting, in S_FreeAngle and Layout. Note the
 * argument orders: SetUsage takes free, deleted, used, while the size form of UsageText takes
 * used, deleted, free.
 */
#include "External/Brusk/FileManager/View/Usage.h"

#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"
#include "External/Brusk/Widget/Appearance.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcgraph.h>

#include <algorithm>
#include <cmath>

namespace Brusk::FileManager::View
{
// Needs the default constructor, which leaves the window uncreated until Create is called. The
// ring and the bar declare no class info of their own, so wx sees them as CUsageBase.
wxIMPLEMENT_DYNAMIC_CLASS(CUsageBase, wxPanel);

CUsageBase::CUsageBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    Create(parent, id, pos, size, style);
}

// Call it once per gauge, since it also binds the handlers. Paint events go to OnPaintEvent, which
// calls the virtual OnPaint and so reaches the derived gauge.
bool CUsageBase::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    wxPanel::Create(parent, id, pos, size, style, "panel");
    Bind(wxEVT_PAINT, &CUsageBase::OnPaintEvent, this);
    Bind(wxEVT_SIZE, &CUsageBase::OnSize, this);
    return true;
}

// The shares are percentages from 0 to 100. The setters for the colours and for the reading of
// deleted space do not repaint, so call them before this.
void CUsageBase::SetUsage(double freeShare, double deletedShare, double usedShare)
{
    free = freeShare;
    deleted = deletedShare;
    used = usedShare;
    Refresh(false);
}

// The drawing scales with the window, so a new size invalidates the whole of it and not just the
// uncovered strip. Skip lets the panel's own size handling run as well.
void CUsageBase::OnSize(wxSizeEvent& event)
{
    Refresh(true);
    event.Skip();
}

// Deleted space counts as free here, whatever interpretDeletedAsFree says. Free 25, deleted 5 and
// used 70 give 360 * 30 / 100 = 108 degrees.
double CUsageCircle::S_FreeAngle(double free, double deleted, double used, const wxSize& size)
{
    if ((free == 0 && deleted == 0 && used == 0) || size.x < 5 || size.y < 5)
        return -1;
    const double a = std::trunc(free + deleted), u = std::trunc(used);
    // Shares below one percent each have no whole part to split the ring by.
    if (a < 0 || u < 0 || a + u <= 0)
        return -1;
    // Dividing by the truncated sum instead of 100 makes the two parts fill the circle: free 33.4
    // and used 66.6 become 33 and 66, and 360 * 33 / 99 is 120 degrees.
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
    // wx measures angles counter-clockwise from three o'clock, so 90 is the top. The brush is
    // still transparent, which leaves this part unfilled.
    dc.DrawEllipticArc(1, 1, w - 2, w - 2, 90, 90 + freeAngle);
    // At 360 degrees nothing is used, and the filled arc would run from 450 to 450. wx draws equal
    // angles as a complete ellipse, so without this test an empty partition would look full.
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

// Percentages become pixels, rounded down. With w = 200, used 50, deleted 10 and free 40, deleted
// shown apart, used is 100 wide, deleted starts at 100 with width 120, and free starts at 120 with
// width 200. With deleted read as free, the free segment starts at 100.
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
        // A segment of a single pixel pushes the next one a further pixel along, so a column of
        // background separates them.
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
        // The full width is more than is left; the edge of the drawing surface cuts it off, so
        // rounding leaves no gap at the right.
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
    // The order matters: background, used, deleted, free, then the frame. Later segments cover the
    // surplus width of earlier ones, and the frame stays on top.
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
    // Made before the size check because a paint handler must create a wxPaintDC even when it
    // draws nothing; on Windows the area otherwise stays invalid and the event repeats. The bitmap
    // below needs a size above zero, and drawing into it first avoids flicker.
    wxPaintDC paint(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    wxBitmap bitmap(size);
    wxMemoryDC memory(bitmap);
    Draw(memory, size);
    paint.Blit(0, 0, size.x, size.y, &memory, 0, 0);
}

wxString UsageText(const SUsageStyle& style, unsigned used, unsigned total)
{
    if (style.ring)
        return total == 0 ? wxString("-- / -- used") : wxString::Format("%u / %u used", used, total);
    return total == 0 ? wxString("Partition: --/-- used.")
                      : wxString::Format("%s partition: %u/%u used.", style.name, used, total);
}

// withDeleted has no effect on the bar that shows deleted space apart, as that text names it
// anyway. For the ring, used 12, deleted 3 and free 85 in MB give "12.0 MB used, 88.0 MB free (of
// which 3.0 MB deleted)".
wxString UsageText(const SUsageStyle& style, float used, float deleted, float free, const wxString& unit,
                   bool withDeleted)
{
    const bool zero = used == 0 && deleted == 0 && free == 0;
    const wxString suffix = withDeleted ? wxString::Format(" (of which %.1f %s deleted)", deleted, unit) : wxString();
    if (style.ring)
        return zero ? wxString::Format("-- %s used, -- %s free", unit, unit)
                    : wxString::Format("%.1f %s used, %.1f %s free%s", used, unit, deleted + free, unit, suffix);
    if (style.deletedAsFree)
        return zero ? wxString::Format("Partition: -- %s used,", unit) + wxString::Format(" -- %s available.", unit)
                    : wxString::Format("%s partition: %.1f %s used,", style.name, used, unit) +
                          wxString::Format(" %.1f %s available%s.", deleted + free, unit, suffix);
    return zero ? wxString::Format("Partition: -- %s used,", unit) + wxString::Format(" -- %s deleted,", unit) +
                      wxString::Format(" -- %s free.", unit)
                : wxString::Format("%s partition: %.1f %s used,", style.name, used, unit) +
                      wxString::Format(" %.1f %s deleted,", deleted, unit) + wxString::Format(" %.1f %s free.", free, unit);
}

SUsageDisplay EmptyUsage(const SUsageStyle& style, bool entryUsage)
{
    SUsageDisplay display;
    // The literal types choose the overload: unsigned for entries, float for sizes. The shares
    // stay 0, so a ring draws just its outline.
    display.text = entryUsage ? UsageText(style, 0u, 0u) : UsageText(style, 0.f, 0.f, 0.f, "MB", false);
    display.tooltip = display.text;
    return display;
}

SUsageDisplay PartitionUsage(const SUsageStyle& style, const Protocol::FileTransfer::CPartInfo& info,
                             unsigned usedEntries)
{
    const auto& props = info.m_props;
    if (props.IsEntryUsage())
    {
        uint64_t total = 0;
        for (unsigned bank = 0; bank < std::min(props.m_bankCnt, Pellix::Protocol::FileTransfer::kMaxBanks); ++bank)
            total += props.m_banks[bank].GetEntryCnt();
        if (total == 0)
            return EmptyUsage(style, true);
        SUsageDisplay display;
        // 5 files in 64 entries give 500 / 64 = 7 percent used and 93 free. The cap at 100 keeps
        // the unsigned subtraction below from wrapping when there are more files than entries; the
        // text still shows the real count.
        const uint64_t percent = std::min<uint64_t>(uint64_t(usedEntries) * 100 / total, 100);
        display.free = double(100 - percent);
        display.used = double(percent);
        display.text = display.tooltip = UsageText(style, usedEntries, unsigned(std::min<uint64_t>(total, ~0u)));
        return display;
    }
    // Widening the first operand makes the whole sum 64-bit, so large block counts do not wrap.
    const uint64_t blocks = uint64_t(info.m_freeBlocks) + info.m_usedBlocks + info.m_deletedBlocks;
    const uint64_t bytes = blocks * props.m_blockSize;
    if (bytes == 0)
        return EmptyUsage(style, false);
    // The total picks the unit for all three figures: 2048 blocks of 256 bytes are half a megabyte
    // and are shown in KB, with 512 as the total.
    const bool kb = float(bytes) * (1.0f / 1048576.0f) < 1.0f;
    const float divisor = kb ? 1024.0f : 1048576.0f;
    const wxString unit = kb ? "KB" : "MB";
    const auto units = [&](unsigned count) { return float(uint64_t(count) * props.m_blockSize) / divisor; };
    const float used = units(info.m_usedBlocks), deleted = units(info.m_deletedBlocks), free = units(info.m_freeBlocks);
    const float total = float(bytes) / divisor;
    SUsageDisplay display;
    display.free = 100 * free / total;
    display.deleted = 100 * deleted / total;
    display.used = 100 * used / total;
    display.text = UsageText(style, used, deleted, free, unit, false);
    display.tooltip = UsageText(style, used, deleted, free, unit, true);
    display.cleanEnabled = info.m_deletedBlocks != 0;
    return display;
}

// Deleted space counts as free whatever the gauge's style is.
uint64_t FreeBytes(const Protocol::FileTransfer::CPartInfo& info)
{
    return (uint64_t(info.m_freeBlocks) + info.m_deletedBlocks) * info.m_props.m_blockSize;
}
}  // namespace Brusk::FileManager::View
