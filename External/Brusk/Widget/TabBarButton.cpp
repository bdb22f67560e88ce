/*
 * Colours, labels and paints the flat buttons. Both classes fill the first three colour sets of
 * the base from the appearance, and fill them again when the system colours change. The short
 * label stays in m_label for drawing, while a longer text with role and state goes to the window
 * label and the help text.
 */
#include "External/Brusk/Widget/TabBarButton.h"

#include "External/Brusk/Widget/Geometry.h"

#include <wx/dc.h>

namespace Brusk::Widget
{
namespace
{
const wxColour kBrandRed(140, 26, 17, 255);
const wxColour kWhite(255, 255, 255, 255);
}  // namespace

// The array needs room for at least three sets; a fourth, the disabled one, is left untouched. In
// the dark appearance the hover face is white with alpha 16.
void SetFlatColors(CButtonBase::SColor* sets, bool dark)
{
    const unsigned char c = dark ? 255 : 0;
    const unsigned char faceAlpha[3] = {0, 16, 56};
    for (int i = 0; i < 3; ++i)
    {
        const wxColour face = faceAlpha[i] == 0 ? wxColour(0, 0, 0, 0) : wxColour(c, c, c, faceAlpha[i]);
        sets[i] = {wxColour(c, c, c, 56), face, wxColour(c, c, c, 255), wxColour(c, c, c, 255)};
    }
}

wxFont MakeFlatButtonFont()
{
    wxFont font(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Liberation Sans");
    // Replaces the point size given above; a width of 0 leaves the glyph width to the font.
    font.SetPixelSize(CSize(0, 14));
    return font;
}

CTabBarButton::CTabBarButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size)
    : CButton(parent, id, label, pos, size, wxBORDER_NONE)
{
    SetColors();
    SetFont(MakeFlatButtonFont());
    UpdateHelpText();
}

void CTabBarButton::SetActive(bool active)
{
    if (active == m_active)
        return;
    // Stored first, because the help text and the colours below are both derived from it.
    m_active = active;
    UpdateHelpText();
    SetColors();
    Refresh();
}

void CTabBarButton::SetTabType(const wxString& type)
{
    m_tabType = type;
    UpdateHelpText();
}

void CTabBarButton::SetColors()
{
    if (!m_active)
    {
        SetFlatColors(m_colors, IsDark());
        return;
    }
    // An active tab looks the same in normal, hover and pressed state. Going inactive refills the
    // same three sets, so no red remains.
    for (int i = 0; i < 3; ++i)
        m_colors[i] = {kBrandRed, kBrandRed, kWhite, kWhite};
}

void CTabBarButton::UpdateHelpText()
{
    const wxString text = m_label + " " + m_tabType + " button" + (m_active ? " (active)" : "");
    // The qualified call goes past CButton's override, so m_label and GetLabel keep the short
    // label.
    wxControl::SetLabel(text);
    SetHelpText(text);
}

CCheckboxButton::CCheckboxButton(wxWindow* parent, int id, const wxString& label)
    : CButton(parent, id, label, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
{
    SetFont(MakeFlatButtonFont());
    SetColors();
    UpdateHelpText();
    // A height of 28 gives Paint a box of 26 pixels; the width leaves 34 beside the text for box
    // and gap.
    const CSize size(GetTextSize(label).x + CCoord(34), CCoord(28));
    SetSize(size);
    SetMinSize(size);
}

void CCheckboxButton::SetChecked(bool checked)
{
    m_checked = checked;
    UpdateHelpText();
    Refresh();
}

bool CCheckboxButton::OnClick()
{
    // Flipped here, before the click is reported, so that the event can carry the new state.
    m_checked = !m_checked;
    return true;
}

void CCheckboxButton::UpdateHelpText()
{
    const wxString text = m_label + " checkbox" + (m_checked ? " (checked)" : "");
    wxControl::SetLabel(text);
    SetHelpText(text);
}

void CCheckboxButton::SetColors()
{
    SetFlatColors(m_colors, IsDark());
}

void CCheckboxButton::Paint(wxDC& dc, int width, int height, const SColor& set)
{
    const double s = GetScaleFactor();
    // A disabled box is drawn without fill and tick even when it is checked.
    const bool on = IsEnabled() && m_checked;
    dc.SetBrush(wxBrush(on ? kBrandRed : set.background));
    dc.SetPen(wxPen(on ? kBrandRed : set.edge, CCoord(2)));
    const int b = int(height - 2 * s);
    dc.DrawRoundedRectangle(1, 1, b, b, GetButtonRadius());
    if (on)
    {
        const int p = CCoord(3);
        wxPen tick(kWhite, p);
        tick.SetCap(wxCAP_ROUND);
        dc.SetPen(tick);
        // For a height of 28, b is 26, p is 3 and d is 20, so the tick runs from (9,14) down to
        // (12,19) and up to (19,9).
        const int d = b - 2 * p;
        const wxPoint a(d / 4 + p + 1, d / 2 + p + 1), m(2 * d / 5 + p + 1, 3 * d / 4 + p + 1),
            e(3 * d / 4 + p + 1, d / 4 + p + 1);
        dc.DrawLine(a, m);
        dc.DrawLine(m, e);
    }
    // Set before GetTextExtent, which measures with the context's current font.
    dc.SetFont(m_font);
    dc.SetTextForeground(set.text);
    dc.DrawText(m_label, b + CCoord(8) + 1, (height - dc.GetTextExtent(m_label).y) / 2);
}
}  // namespace Brusk::Widget
