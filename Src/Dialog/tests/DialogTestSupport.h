// What the dialog tests share: the resource document, clicks and choices sent
// the way the controls send them, and a modal run driven from inside its loop.
#pragma once

#include "Src/tests/ShellTestSupport.h"
#include "tests/support/ModalHook.h"
#include "tests/support/WindowShot.h"

#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/xrc/xmlres.h>

#include <functional>

namespace DialogTests
{
template <typename T>
T* Find(wxWindow& dialog, const char* name)
{
    T* control = dynamic_cast<T*>(dialog.FindWindow(wxXmlResource::GetXRCID(name)));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Sends the command event a control sends when the user uses it.
inline void Send(wxWindow& dialog, const char* name, wxEventType type, int value = 0)
{
    wxWindow* control = dialog.FindWindow(wxXmlResource::GetXRCID(name));
    ASSERT_NE(control, nullptr) << name;
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    control->GetEventHandler()->ProcessEvent(event);
}
inline void Click(wxWindow& dialog, const char* name)
{
    Send(dialog, name, wxEVT_BUTTON);
}

inline void PressEscape(wxWindow& dialog)
{
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(key);
}

// Shows the dialog modally; `act` runs inside its loop and must end it.
inline int RunModal(wxDialog& dialog, std::function<void()> act)
{
    dialog.CallAfter([act] { act(); });
    return dialog.ShowModal();
}

// Answers a modal dialog of type T after acting on it (the dialog is built but not shown).
template <typename T>
class CExpectActing : public wxExpectModalBase<T, CExpectActing<T>>
{
public:
    CExpectActing(std::function<void(T&)> act, int id) : m_act(std::move(act)), m_id(id) {}

protected:
    int OnInvoked(T* dialog) const override
    {
        m_act(*dialog);
        return m_id;
    }

private:
    std::function<void(T&)> m_act;
    int m_id;
};

// Chooses a folder in the folder dialog.
inline CExpectActing<wxDirDialog> ExpectDirDialog(const wxString& path)
{
    // The base keeps the path that GetPath answers; the toolkit's own chooser only learns it when shown.
    return CExpectActing<wxDirDialog>([path](wxDirDialog& dialog) { dialog.wxDirDialogBase::SetPath(path); },
                                      wxID_OK);
}
}  // namespace DialogTests
