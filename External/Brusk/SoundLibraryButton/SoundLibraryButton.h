#pragma once

// The large action button of the Sound Library panel: an image on top and two
// bold text lines centred below it, coloured by the button's state and the
// system's light or dark appearance.

#include "External/Brusk/Widget/ButtonBase.h"
#include "External/Brusk/Widget/Geometry.h"

#include <wx/bmpbndl.h>

namespace Brusk::FileManager::View
{
extern const wxColour kTextNormalLight;
extern const wxColour kTextNormalDark;
extern const wxColour kTextHoverLight;
extern const wxColour kTextHoverDark;
extern const wxColour kTextDisabledLight;
extern const wxColour kTextDisabledDark;

class CSoundLibraryButton : public Widget::CButton
{
public:
    static constexpr int kImageHeight = 48;
    static constexpr int kHeight = 88;
    static constexpr int kMargin = 5;
    static constexpr int kTitleY = 56;
    static constexpr int kSubtitleY = 72;

    CSoundLibraryButton(wxWindow* parent, int id, const wxString& title, const wxString& subtitle,
                        const char* svgNormal, const char* svgHover, const char* svgDisabledLight,
                        const char* svgDisabledDark);
    ~CSoundLibraryButton() override;

    const Widget::CSize& GetImageSize() const { return m_imageSize; }
    const Widget::CSize& GetButtonSize() const { return m_buttonSize; }
    const Widget::CSize& GetTitleSize() const { return m_titleSize; }
    // The text colour and image of the current state and appearance.
    const wxColour& StateTextColour() const;
    const wxBitmapBundle& StateImage() const;

protected:
    void Paint(wxDC& dc, int width, int height, const Widget::CButtonBase::SColor& colors) override;

private:
    wxString m_title;
    wxString m_subtitle;
    wxBitmapBundle m_imageNormal;
    wxBitmapBundle m_imageHover;
    wxBitmapBundle m_imageDisabledLight;
    wxBitmapBundle m_imageDisabledDark;
    Widget::CSize m_titleSize{0, 0};
    Widget::CSize m_subtitleSize{0, 0};
    Widget::CSize m_imageSize{0, 0};
    Widget::CSize m_buttonSize{0, 0};
};
}  // namespace Brusk::FileManager::View
