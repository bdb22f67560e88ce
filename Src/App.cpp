#include "Src/App.h"

#include "Src/FrmMain.h"

bool CApp::OnInit()
{
    if (!wxApp::OnInit())
        return false;
    auto* frame = new CFrmMain();
    frame->Show();
    return true;
}

wxIMPLEMENT_APP(CApp);
