#pragma once

// Small gauges of how much of a partition is used, deleted and free: a ring
// and a horizontal bar. Both paint on any DC, so they can be checked off-screen.

#include <wx/panel.h>

class wxDC;

namespace Brusk::FileManager::View
{
class CUsageBase : public wxPanel
{
public:
    CUsageBase() = default;
    CUsageBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);

    virtual void OnPaint(wxPaintEvent&) {}

    void SetUsage(double free, double deleted, double used);
    double GetFree() const { return free; }
    double GetDeleted() const { return deleted; }
    double GetUsed() const { return used; }
    bool GetInterpretDeletedAsFree() const { return interpretDeletedAsFree; }
    void SetInterpretDeletedAsFree(bool value) { interpretDeletedAsFree = value; }
    void SetBrightColors(bool value) { brightColors = value; }

protected:
    double free = 0;
    double deleted = 0;
    double used = 0;
    bool interpretDeletedAsFree = true;
    bool brightColors = false;

private:
    void OnPaintEvent(wxPaintEvent& event) { OnPaint(event); }
    void OnSize(wxSizeEvent& event);

    wxDECLARE_DYNAMIC_CLASS(CUsageBase);
};

class CUsageCircle final : public CUsageBase
{
public:
    CUsageCircle() = default;
    CUsageCircle(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
        : CUsageBase(parent, id, pos, size, style)
    {
    }
    void OnPaint(wxPaintEvent&) override;

    // The counter-clockwise angle, in degrees from twelve o'clock, left unfilled
    // for free and deleted space; negative when only the outline is drawn.
    static double S_FreeAngle(double free, double deleted, double used, const wxSize& size);
    void Draw(wxDC& dc, const wxSize& size) const;
};

class CUsageBar final : public CUsageBase
{
public:
    CUsageBar() = default;
    CUsageBar(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
        : CUsageBase(parent, id, pos, size, style)
    {
    }
    void OnPaint(wxPaintEvent&) override;

    // Where each segment starts and how wide it is painted; a width of 0 paints nothing.
    struct SSegments
    {
        int usedWidth, deletedX, deletedWidth, freeX, freeWidth;
        bool operator==(const SSegments&) const = default;
    };
    SSegments Layout(int width) const;
    void Draw(wxDC& dc, const wxSize& size) const;
};
}  // namespace Brusk::FileManager::View
