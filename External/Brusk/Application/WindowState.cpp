/*
 * Validates, corrects and stores window geometry against the attached displays and the caller's
 * limits. Load falls back to a centred default when the stored values are unusable, otherwise it
 * corrects position before size, since the position selects the display that bounds the size. Save
 * applies the same two corrections before writing, while the maximum size and the top strip are
 * handled only in Load. Reading and writing use short entry names, so the store's current path
 * must be the window group first.
 */
#include "External/Brusk/Application/WindowState.h"

#include <wx/display.h>

#include <algorithm>

namespace WindowStateDetail
{
class CSystemDisplays : public Brusk::IDisplayList
{
public:
    int FindDisplay(const wxPoint& point) const override { return wxDisplay::GetFromPoint(point); }
    wxRect GetGeometry(int index) const override { return wxDisplay(static_cast<unsigned>(index)).GetGeometry(); }
};

// The top strip of the screen belongs to the system's menu bar or panel.
constexpr int kTopEdgeLimit = 21;
// One past the limit, so a moved window does not count as too high again.
constexpr int kTopEdge = 22;
}  // namespace WindowStateDetail

namespace Brusk
{
const IDisplayList& GetSystemDisplays()
{
    // Lives until the program ends, so a CWindowState may keep a reference to it.
    static WindowStateDetail::CSystemDisplays s_displays;
    return s_displays;
}

// Keeps references only; store, display list and limits must outlive this object.
CWindowState::CWindowState(wxConfigBase& config, const IDisplayList& displays, const SWindowLimits& limits)
    : m_config(config), m_displays(displays), m_limits(limits)
{
}

bool CWindowState::IsValid()
{
    // The path stays changed after the call, and Load relies on that for its own reads.
    m_config.SetPath(s_kWinRegPath);
    long x = 0, y = 0, w = 0, h = 0;
    const bool present = m_config.Read(s_kWinPosX, &x) && m_config.Read(s_kWinPosY, &y) &&
                         m_config.Read(s_kWinSizeX, &w) && m_config.Read(s_kWinSizeY, &h);
    // Zero is a valid coordinate but not a valid size; a missing entry or a negative coordinate
    // rejects the whole set.
    return present && x >= 0 && y >= 0 && w > 0 && h > 0;
}

void CWindowState::CenterInScreen(wxPoint& pos, const wxSize& size) const
{
    // The incoming position only picks the display and is then overwritten; on no display it stays
    // as it is. An 800x600 window on a 1920x1080 display at the origin lands at (560, 240).
    const int display = m_displays.FindDisplay(pos);
    if (display < 0)
        return;
    const wxRect area = m_displays.GetGeometry(display);
    pos.x = area.x + (area.width - size.x) / 2;
    pos.y = area.y + (area.height - size.y) / 2;
}

void CWindowState::RestrictPosToScreen(wxPoint& pos) const
{
    // Tests the top-left corner only, so the rest of the window may still reach past the display.
    if (m_displays.FindDisplay(pos) < 0)
        pos = wxPoint(s_kFallbackX, s_kFallbackY);
}

void CWindowState::RestrictSizeToScreen(const wxPoint& pos, wxSize& size) const
{
    const int display = m_displays.FindDisplay(pos);
    if (display < 0)
    {
        size = m_limits.defaultSize;
        return;
    }
    const wxRect area = m_displays.GetGeometry(display);
    // The minimum wins over the display size. With a minimum of 100x50 on a 1920x1080 display,
    // 2500x40 becomes 1920x50.
    size.x = size.x < m_limits.minSize.x ? m_limits.minSize.x : std::min(size.x, area.width);
    size.y = size.y < m_limits.minSize.y ? m_limits.minSize.y : std::min(size.y, area.height);
}

// The maximized pointer may be null. It is written only when the stored geometry is valid, so
// callers initialise the flag beforehand.
void CWindowState::Load(wxPoint& pos, wxSize& size, bool* maximized)
{
    using namespace WindowStateDetail;
    if (!IsValid())
    {
        pos = m_limits.defaultPos;
        size = m_limits.defaultSize;
        CenterInScreen(pos, size);
        if (pos.y <= kTopEdgeLimit)
            pos.y = kTopEdge;
        return;
    }

    bool isMaximized = false;
    m_config.Read(s_kWinMaximize, &isMaximized, false);
    if (maximized)
        *maximized = isMaximized;

    pos.x = m_config.ReadLong(s_kWinPosX, m_limits.defaultPos.x);
    pos.y = m_config.ReadLong(s_kWinPosY, m_limits.defaultPos.y);
    RestrictPosToScreen(pos);

    size.x = std::max<int>(m_config.ReadLong(s_kWinSizeX, m_limits.defaultSize.x), m_limits.minSize.x);
    size.y = std::max<int>(m_config.ReadLong(s_kWinSizeY, m_limits.defaultSize.y), m_limits.minSize.y);
    RestrictSizeToScreen(pos, size);

    // The maximum applies only if neither part is -1; coming last, it wins over the minimum.
    if (m_limits.maxSize.x != -1 && m_limits.maxSize.y != -1)
    {
        size.x = std::min(size.x, m_limits.maxSize.x);
        size.y = std::min(size.y, m_limits.maxSize.y);
    }

    // A normal window stored at y = 10 moves to 22, while a maximised one stays at 10.
    if (!isMaximized && pos.y <= kTopEdgeLimit)
        pos.y = kTopEdge;
    else if (isMaximized && pos.y < 0)
        pos.y = 0;
}

void CWindowState::Save(const wxPoint& pos, const wxSize& size, bool maximized)
{
    m_config.SetPath(s_kWinRegPath);
    m_config.Write(s_kWinMaximize, maximized);

    // Corrects copies, leaving the caller's values alone. A position on no display is stored as
    // (44, 22), and the size is then checked against that corrected position.
    wxPoint p = pos;
    RestrictPosToScreen(p);
    m_config.Write(s_kWinPosX, static_cast<long>(p.x));
    m_config.Write(s_kWinPosY, static_cast<long>(p.y));

    wxSize s = size;
    RestrictSizeToScreen(p, s);
    m_config.Write(s_kWinSizeX, static_cast<long>(s.x));
    m_config.Write(s_kWinSizeY, static_cast<long>(s.y));
}
}  // namespace Brusk
