/*
 * Fills an already constructed dialog object from the XRC resources and binds the events that end
 * it, so the dialog classes need no handlers for that.
 */
#include "Src/Dialog/Controls.h"

#include <wx/dialog.h>
#include <wx/log.h>

void LoadResourceDialog(wxDialog& dialog, const char* name, const char* accept, int acceptCode, int cancelCode)
{
    if (!wxXmlResource::Get()->LoadDialog(&dialog, dialog.GetParent(), name))
    {
        wxLogger(wxLOG_Error, __FILE__, __LINE__, __func__, "wx")
            .Log("Missing wxXmlResource::Get()->Load() in OnInit()?");
        dialog.wxDialog::Create(dialog.GetParent(), wxID_ANY, wxEmptyString);
    }
    // The handlers hold the dialog by reference, which is sound because they are bound to that
    // same dialog and go when it does.
    dialog.Bind(wxEVT_BUTTON, [&dialog, acceptCode](wxCommandEvent&) { dialog.EndModal(acceptCode); },
                wxXmlResource::GetXRCID(accept));
    const int cancelId = wxXmlResource::GetXRCID("ID_BUTTON_CANCEL");
    dialog.Bind(wxEVT_BUTTON, [&dialog, cancelCode](wxCommandEvent&) { dialog.EndModal(cancelCode); }, cancelId);
    dialog.Bind(wxEVT_CLOSE_WINDOW, [&dialog, cancelCode](wxCloseEvent&) { dialog.EndModal(cancelCode); });
    dialog.SetEscapeId(cancelId);
}
