#pragma once

#include <wx/window.h>
#include <wx/xrc/xmlres.h>

// A control of a dialog loaded from the resource document by its resource
// name; null when the dialog lacks it (never asserts, unlike XRCCTRL).
template <typename T>
T* FindResourceControl(wxWindow& dialog, const char* name)
{
    return dynamic_cast<T*>(dialog.FindWindow(wxXmlResource::GetXRCID(name)));
}
