#pragma once

// Small gauges of how much of a partition is used, deleted and free: a ring
// and a horizontal bar. Both paint on any DC, so they can be checked off-screen.

#include <wx/panel.h>

#include <cstdint>

class wxDC;

namespace Brusk::Protocol::FileTransfer
{
class CPartInfo;
}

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

// What a partition page shows of a partition's usage: the gauge's shares,
// the text beside it and the gauge's tooltip.
struct SUsageDisplay
{
    double free = 0, deleted = 0, used = 0;
    wxString text, tooltip;
    bool cleanEnabled = false;
};

// ring: the text of the ring gauge (else of the bar); deletedAsFree: the
// gauge's interpretation of deleted space; name: the partition's name.
struct SUsageStyle
{
    bool ring = true;
    bool deletedAsFree = true;
    wxString name;
};

wxString UsageText(const SUsageStyle& style, unsigned used, unsigned total);
wxString UsageText(const SUsageStyle& style, float used, float deleted, float free, const wxString& unit,
                   bool withDeleted);
// The display before any report, or of a partition without entries or blocks.
SUsageDisplay EmptyUsage(const SUsageStyle& style, bool entryUsage);
// usedEntries: the number of files, read in entry-usage mode.
SUsageDisplay PartitionUsage(const SUsageStyle& style, const Protocol::FileTransfer::CPartInfo& info,
                             unsigned usedEntries);
// Free and deleted space in bytes.
uint64_t FreeBytes(const Protocol::FileTransfer::CPartInfo& info);
}  // namespace Brusk::FileManager::View
