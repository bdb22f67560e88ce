#pragma once

#include <wx/config.h>
#include <wx/gdicmn.h>

namespace Brusk
{
// The displays attached to the computer, as far as window placement cares.
class IDisplayList
{
public:
    virtual ~IDisplayList() = default;
    // Index of the display whose full area contains the point, or -1.
    virtual int FindDisplay(const wxPoint& point) const = 0;
    // Full area of a display (not its work area).
    virtual wxRect GetGeometry(int index) const = 0;
};

// The real displays.
const IDisplayList& GetSystemDisplays();

struct SWindowLimits
{
    wxPoint defaultPos;
    wxSize defaultSize;
    wxSize minSize;
    wxSize maxSize;  // -1, -1: no maximum
};

// Stores and restores the main window's geometry in the "/Window" group of a
// configuration store, keeping it on an attached display.
class CWindowState
{
public:
    static constexpr const char* s_kWinRegPath = "/Window";
    static constexpr const char* s_kWinMaximize = "IsMaximized";
    static constexpr const char* s_kWinPosX = "PosX";
    static constexpr const char* s_kWinPosY = "PosY";
    static constexpr const char* s_kWinSizeX = "SizeX";
    static constexpr const char* s_kWinSizeY = "SizeY";

    // Position used when the stored one is on no display.
    static constexpr int s_kFallbackX = 44;
    static constexpr int s_kFallbackY = 22;

    CWindowState(wxConfigBase& config, const IDisplayList& displays, const SWindowLimits& limits);

    void Load(wxPoint& pos, wxSize& size, bool* maximized);
    void Save(const wxPoint& pos, const wxSize& size, bool maximized);
    bool IsValid();

    void CenterInScreen(wxPoint& pos, const wxSize& size) const;
    void RestrictPosToScreen(wxPoint& pos) const;
    void RestrictSizeToScreen(const wxPoint& pos, wxSize& size) const;

private:
    wxConfigBase& m_config;
    const IDisplayList& m_displays;
    const SWindowLimits& m_limits;
};
}  // namespace Brusk
