/*
 * Static controls for labels and images: a text whose font can be changed in place, and a bitmap
 * that picks its image again whenever the system colours change.
 */
#include "External/Brusk/Widget/StaticText.h"

#include "External/Brusk/Widget/Appearance.h"

namespace Brusk::Widget
{
wxIMPLEMENT_DYNAMIC_CLASS(CStaticText, wxStaticText);

wxBEGIN_EVENT_TABLE(CStaticText, wxStaticText)
    EVT_ERASE_BACKGROUND(CStaticText::OnEraseBackGround)
wxEND_EVENT_TABLE()

CStaticText::CStaticText(wxWindow* parent, int id, const wxString& label)
    : wxStaticText(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, wxASCII_STR(wxStaticTextNameStr))
{
}

void CStaticText::SetBold(bool bold)
{
    // Size is the one property carried over; italics, underline and face name are reset.
    const wxFont font(GetFont().GetPointSize(), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                      bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, false, wxEmptyString, wxFONTENCODING_DEFAULT);
    SetFont(font);
}

void CStaticText::IncSize(int points)
{
    // Changes a copy of the current font, so weight and face stay; a negative count shrinks the
    // text.
    wxFont font = GetFont();
    font.SetPointSize(font.GetPointSize() + points);
    SetFont(font);
}

CLightAndDarkBitmap::CLightAndDarkBitmap(wxWindow* parent, const wxBitmapBundle& light, const wxBitmapBundle& dark)
    : wxStaticBitmap(parent, wxID_ANY, light, wxDefaultPosition, wxDefaultSize, 0, wxASCII_STR(wxStaticBitmapNameStr)),
      m_light(light),
      m_dark(dark)
{
    // The base was built with the light image, so just the dark case needs a swap.
    if (IAppearance::S_Get().IsDark())
        SetBitmap(m_dark);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &CLightAndDarkBitmap::OnSysColourChanged, this);
}

void CLightAndDarkBitmap::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    SetBitmap(IAppearance::S_Get().IsDark() ? m_dark : m_light);
    // Lets other handlers of the colour change run as well.
    event.Skip();
}
}  // namespace Brusk::Widget
