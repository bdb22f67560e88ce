/*
 * Keeps one table of list colours for the current appearance, shared through S_Get. The
 * constructor and Refresh read whether the system is dark, and SetColors then copies the matching
 * half of the palette.
 */
#include "External/Brusk/FileManager/View/Colors.h"

#include "External/Brusk/Widget/Appearance.h"

namespace Brusk::FileManager::View
{
namespace
{
struct SPair
{
    unsigned char light[3];
    unsigned char dark[3];
};

// The rows must stay in the order of EColor, because SetColors and GetColor pair them by index
// alone.
constexpr SPair kPalette[CColors::kColorCount] = {
    {{0, 0, 0}, {200, 200, 200}},        // kColorTextTransfer
    {{255, 255, 255}, {255, 255, 255}},  // kColorTextHighlight
    {{200, 200, 200}, {200, 200, 200}},  // kColorTextDisabled
    {{0, 0, 0}, {200, 200, 200}},        // kColorTextIdle
    {{255, 255, 255}, {38, 38, 38}},     // kColorRowOdd
    {{245, 245, 245}, {27, 27, 27}},     // kColorRowEven
    {{56, 117, 216}, {34, 77, 127}},     // kColorHighlight
    {{255, 118, 118}, {59, 28, 28}},     // kColorError
    {{255, 224, 139}, {50, 57, 74}},     // kColorMarked
};
}  // namespace

CColors& CColors::S_Get()
{
    static CColors p_self;
    return p_self;
}

CColors::CColors() : m_dark(Widget::IAppearance::S_Get().IsDark())
{
    SetColors();
}

void CColors::SetColors()
{
    for (int i = 0; i < kColorCount; ++i)
    {
        const unsigned char* c = m_dark ? kPalette[i].dark : kPalette[i].light;
        // Entries are overwritten in place, so a reference taken from GetColor shows the new
        // colour after Refresh.
        m_colors[i] = wxColour(c[0], c[1], c[2], wxALPHA_OPAQUE);
    }
}

bool CColors::Refresh()
{
    const bool dark = Widget::IAppearance::S_Get().IsDark();
    if (dark == m_dark)
        return false;
    m_dark = dark;
    SetColors();
    return true;
}
}  // namespace Brusk::FileManager::View
