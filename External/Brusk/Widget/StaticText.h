#pragma once

#include <wx/bmpbndl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace Brusk::Widget
{
// A static text that leaves its background alone and can turn bold or grow.
class CStaticText : public wxStaticText
{
public:
    CStaticText() = default;
    CStaticText(wxWindow* parent, int id, const wxString& label);

    // A Swiss font of the current point size; the previous face is not kept.
    void SetBold(bool bold);
    void IncSize(int points);

private:
    void OnEraseBackGround(wxEraseEvent&) {}

    wxDECLARE_DYNAMIC_CLASS(CStaticText);
    wxDECLARE_EVENT_TABLE();
};

// Shows the light or the dark image, following the system's appearance.
class CLightAndDarkBitmap : public wxStaticBitmap
{
public:
    CLightAndDarkBitmap(wxWindow* parent, const wxBitmapBundle& light, const wxBitmapBundle& dark);

    void OnSysColourChanged(wxSysColourChangedEvent& event);

private:
    wxBitmapBundle m_light;
    wxBitmapBundle m_dark;
};
}  // namespace Brusk::Widget
