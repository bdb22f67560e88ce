#pragma once

#include <wx/window.h>
#include <wx/xrc/xmlres.h>

class wxDialog;

// A control of a dialog loaded from the resource document by its resource
// name; null when the dialog lacks it (never asserts, unlike XRCCTRL).
template <typename T>
T* FindResourceControl(wxWindow& dialog, const char* name)
{
    return dynamic_cast<T*>(dialog.FindWindow(wxXmlResource::GetXRCID(name)));
}

// Makes `dialog` from the resource document's dialog `name` and wires its
// button row: the button `accept` ends it with `acceptCode`; ID_BUTTON_CANCEL,
// Escape and the close box end it with `cancelCode`. Without the resource the
// dialog is made an empty window, so that showing and closing it stay sound.
void LoadResourceDialog(wxDialog& dialog, const char* name, const char* accept, int acceptCode, int cancelCode);
