#pragma once

// The palette of the list views, light and dark.

#include <wx/colour.h>

#include <array>

namespace Brusk::FileManager::View
{
class CColors
{
public:
    enum EColor
    {
        kColorTextTransfer,
        kColorTextHighlight,
        kColorTextDisabled,
        kColorTextIdle,
        kColorRowOdd,
        kColorRowEven,
        kColorHighlight,
        kColorError,
        kColorMarked,
        kColorCount
    };

    static CColors& S_Get();

    CColors();
    ~CColors() = default;

    void SetColors();
    wxColour const& GetColor(EColor color) const { return m_colors[color]; }
    bool IsDark() const { return m_dark; }

    // Follows a system colour change: recomputes the table only when the
    // appearance really changed. Returns whether it did.
    bool Refresh();

private:
    bool m_dark = false;
    std::array<wxColour, kColorCount> m_colors;
};
}  // namespace Brusk::FileManager::View
