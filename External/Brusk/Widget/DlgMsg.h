#pragma once

// The program's message box: an optional stock icon, a wrapped message and up
// to four buttons chosen by the message-box style bits, whose labels the
// caller may change before showing it.

#include <wx/dialog.h>

class wxButton;

namespace Brusk
{
class CDlgMsg : public wxDialog
{
public:
    enum EButton
    {
        kButtonOk = 0,
        kButtonYes = 1,
        kButtonNo = 2,
        kButtonCancel = 3,
        kButtonCount
    };
    static constexpr int kIdFirst = 22222;  // kButtonOk; the others follow in EButton order

    CDlgMsg(wxWindow* parent, const wxString& message, const wxString& caption, long style);

    void SetButtonLabel(EButton button, const wxString& label);
    wxButton* GetBtn(EButton button) const { return button < kButtonCount ? m_buttons[button] : nullptr; }
    bool IsBtnShown(EButton button) const;
    static bool IsIconShown(long style) { return (style & 0xF00) != 0; }
    // The stock art id of the style's icon: warning, error, information, question.
    static wxString GetArtFlag(long style);

private:
    void End(int result) { EndModal(result); }
    void OnOk(wxCommandEvent&) { End(wxID_OK); }
    void OnYes(wxCommandEvent&) { End(wxID_YES); }
    void OnNo(wxCommandEvent&) { End(wxID_NO); }
    void OnCancel(wxCommandEvent&) { End(wxID_CANCEL); }
    void OnClose(wxCloseEvent&);

    wxButton* m_buttons[kButtonCount] = {};
    long m_style;

    wxDECLARE_CLASS(CDlgMsg);
    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk
