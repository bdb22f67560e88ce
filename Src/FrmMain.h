#pragma once

#include <wx/frame.h>

class wxStaticText;

// The main window. For now it only tells the user to connect an instrument.
class CFrmMain : public wxFrame
{
public:
    CFrmMain();

    wxString GetStatusLabel() const;

private:
    wxStaticText* m_status = nullptr;
};
