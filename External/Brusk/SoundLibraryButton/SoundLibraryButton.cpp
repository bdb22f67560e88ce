/*
 * Measures once and paints many times. The constructor measures both texts, scales the images and
 * fixes the window size, and Paint centres everything from those stored sizes. Paint takes its
 * bitmap from StateImage and its text colour from StateTextColour. Both ask GetColorState and
 * IsDark on every call, so this class keeps no copy of the state or the appearance.
 */
#include "External/Brusk/SoundLibraryButton/SoundLibraryButton.h"

#include "External/Brusk/SoundLibraryButton/SoundLibraryImages.h"

#include <wx/dc.h>

#include <algorithm>
#include <cmath>

namespace Brusk::FileManager::View
{
const wxColour kTextNormalLight(0, 0, 0, 255);
const wxColour kTextNormalDark(191, 191, 191, 255);
const wxColour kTextHoverLight(221, 81, 74, 255);
const wxColour kTextHoverDark(255, 255, 255, 255);
const wxColour kTextDisabledLight(191, 191, 191, 255);
const wxColour kTextDisabledDark(96, 96, 96, 255);

CSoundLibraryButton::CSoundLibraryButton(wxWindow* parent, int id, const wxString& title, const wxString& subtitle,
                                         const char* svgNormal, const char* svgHover, const char* svgDisabledLight,
                                         const char* svgDisabledDark)
    : CButton(parent, id, title + " " + subtitle, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      m_title(title),
      m_subtitle(subtitle)
{
    wxFont font(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial");
    font.SetPixelSize(Widget::CSize(0, 14));
    // The font is set before the two texts are measured, and Paint selects m_font again before it
    // draws them.
    SetFont(font);
    m_titleSize = Widget::CSize(GetTextSize(m_title).x, GetTextSize(m_title).y);
    m_subtitleSize = Widget::CSize(GetTextSize(m_subtitle).x, GetTextSize(m_subtitle).y);

    // The image width follows this one drawing's proportions whichever SVGs were passed in, so
    // buttons with different drawings get images of the same size.
    const Images::CSvgData& design = Images::ButtonCacheDisabledDark;
    m_imageSize = Widget::CSize(int(std::ceil(kImageHeight / design.height * design.width)), kImageHeight);
    m_imageNormal = wxBitmapBundle::FromSVG(svgNormal, m_imageSize);
    m_imageHover = wxBitmapBundle::FromSVG(svgHover, m_imageSize);
    m_imageDisabledLight = wxBitmapBundle::FromSVG(svgDisabledLight, m_imageSize);
    m_imageDisabledDark = wxBitmapBundle::FromSVG(svgDisabledDark, m_imageSize);

    // The widest of title, subtitle and image decides: with short texts and a 48 wide image that
    // is 48 + 2 * 5 = 58.
    const int width = std::max({m_titleSize.x, m_subtitleSize.x, m_imageSize.x}) + 2 * Widget::CCoord(kMargin);
    m_buttonSize = Widget::CSize(width, Widget::CCoord(kHeight));
    SetSize(m_buttonSize);
    // The minimum size keeps a sizer from squeezing the button below the width its texts need.
    SetMinSize(m_buttonSize);
}

CSoundLibraryButton::~CSoundLibraryButton() = default;

const wxColour& CSoundLibraryButton::StateTextColour() const
{
    const bool dark = IsDark();
    switch (GetColorState())
    {
    case eDisabled:
        return dark ? kTextDisabledDark : kTextDisabledLight;
    case eHover:
    case ePressed:
        return dark ? kTextHoverDark : kTextHoverLight;
    default:
        return dark ? kTextNormalDark : kTextNormalLight;
    }
}

const wxBitmapBundle& CSoundLibraryButton::StateImage() const
{
    switch (GetColorState())
    {
    // Only the disabled state has separate light and dark drawings; the normal and hover drawings
    // serve both appearances.
    case eDisabled:
        return IsDark() ? m_imageDisabledDark : m_imageDisabledLight;
    case eHover:
    case ePressed:
        return m_imageHover;
    default:
        return m_imageNormal;
    }
}

void CSoundLibraryButton::Paint(wxDC& dc, int, int, const SColor&)
{
    // The width and height arguments are ignored: a 58 wide button puts its 48 wide image at (58 -
    // 48) / 2 = 5.
    const int width = m_buttonSize.x;
    dc.DrawBitmap(StateImage().GetBitmapFor(this), (width - m_imageSize.x) / 2, 0, true);
    dc.SetFont(m_font);
    dc.SetTextForeground(StateTextColour());
    dc.DrawText(m_title, (width - m_titleSize.x) / 2, Widget::CCoord(kTitleY));
    dc.DrawText(m_subtitle, (width - m_subtitleSize.x) / 2, Widget::CCoord(kSubtitleY));
}
}  // namespace Brusk::FileManager::View
