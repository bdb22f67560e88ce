#include "Src/FrmMain.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CFrmMain::CFrmMain()
    : wxFrame(nullptr, wxID_ANY, "Korvalo", wxPoint(100, 100), wxSize(1200, 700))
{
    SetMinSize(wxSize(750, 600));
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_status = new wxStaticText(panel, wxID_ANY, "Please connect your Tavlo instrument to the USB port.");
    sizer->AddStretchSpacer();
    sizer->Add(m_status, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 20);
    sizer->AddStretchSpacer();
    panel->SetSizer(sizer);
}

wxString CFrmMain::GetStatusLabel() const
{
    return m_status->GetLabel();
}
