/*
 * Builds a modal message dialog in its constructor, from the style bits to icon, wrapped text and
 * a right-aligned button row. The finished style is kept, because the button queries and the close
 * handler read it again later. Each way out ends the modal loop with a standard wx result code, so
 * the caller gets wxID_YES and the like rather than the private button ids.
 */
#include "External/Brusk/Widget/DlgMsg.h"

#include "External/Brusk/Widget/Geometry.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace Brusk
{
namespace
{
const Widget::CCoord kBorderSize(10);
const Widget::CSize kDefSize(350, -1);
// With none of these bits in the style the constructor falls back to a lone OK button.
constexpr long kButtonBits = wxYES | wxOK | wxNO | wxCANCEL;
}  // namespace

wxIMPLEMENT_CLASS(CDlgMsg, wxDialog);

wxBEGIN_EVENT_TABLE(CDlgMsg, wxDialog)
    EVT_BUTTON(CDlgMsg::kIdFirst + CDlgMsg::kButtonOk, CDlgMsg::OnOk)
    EVT_BUTTON(CDlgMsg::kIdFirst + CDlgMsg::kButtonYes, CDlgMsg::OnYes)
    EVT_BUTTON(CDlgMsg::kIdFirst + CDlgMsg::kButtonNo, CDlgMsg::OnNo)
    EVT_BUTTON(CDlgMsg::kIdFirst + CDlgMsg::kButtonCancel, CDlgMsg::OnCancel)
    EVT_CLOSE(CDlgMsg::OnClose)
wxEND_EVENT_TABLE()

CDlgMsg::CDlgMsg(wxWindow* parent, const wxString& message, const wxString& caption, long style)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
      m_style(style)
{
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    auto* messageRow = new wxBoxSizer(wxHORIZONTAL);
    mainSizer->Add(messageRow, 0, 0, 0);
    if (IsIconShown(style))
    {
        const wxBitmap icon = wxArtProvider::GetBitmap(GetArtFlag(style), wxART_MESSAGE_BOX);
        messageRow->Add(new wxStaticBitmap(this, wxID_ANY, icon, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap"),
                        0, wxTOP | wxBOTTOM | wxLEFT, 2 * kBorderSize);
    }
    // The height of -1 leaves the height to the wrapped text; the width of 350 is also the
    // wrapping width.
    auto* text = new wxStaticText(this, wxID_ANY, message, wxDefaultPosition, kDefSize, 0, "staticText");
    text->Wrap(kDefSize.x);
    messageRow->Add(text, 0, wxALL | wxALIGN_CENTER, 2 * kBorderSize);

    // Done before the buttons are made, and in the member, so that IsBtnShown and OnClose also see
    // the added OK.
    if (!(m_style & kButtonBits))
        m_style |= wxOK;
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer(1);
    mainSizer->Add(buttonRow, 0, wxEXPAND | wxALL, 0);

    static const char* const kLabels[kButtonCount] = {"OK", "Yes", "No", "Cancel"};
    auto make = [this](EButton b) {
        m_buttons[b] = new wxButton(this, kIdFirst + b, kLabels[b], wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "button");
    };
    // The blocks run from weakest to strongest claim: a later one overwrites the affirmative or
    // escape id set before it. With Yes, No and Cancel, Enter's side stays with Yes while Escape
    // moves from No to Cancel.
    if (m_style & wxOK)
    {
        make(kButtonOk);
        SetAffirmativeId(kIdFirst + kButtonOk);
    }
    // wxYES_NO is two bits, and either one alone brings up both buttons.
    if (m_style & wxYES_NO)
    {
        make(kButtonYes);
        make(kButtonNo);
        SetAffirmativeId(kIdFirst + kButtonYes);
        SetEscapeId(kIdFirst + kButtonNo);
        m_buttons[(m_style & wxNO_DEFAULT) ? kButtonNo : kButtonYes]->SetFocus();
    }
    if (m_style & wxCANCEL)
    {
        make(kButtonCancel);
        SetEscapeId(kIdFirst + kButtonCancel);
    }
    // The stretch spacer pushes the row to the right, so OK or Yes ends up rightmost. Slots of
    // buttons that were not made are still null and are skipped.
    for (EButton b : {kButtonCancel, kButtonNo, kButtonYes, kButtonOk})
        if (m_buttons[b])
            buttonRow->Add(m_buttons[b], 0, wxALL, kBorderSize);

    SetSizerAndFit(mainSizer);
    Centre(wxBOTH);
    Raise();
}

void CDlgMsg::SetButtonLabel(EButton button, const wxString& label)
{
    // A label for a button this style did not create is dropped silently.
    if (wxButton* b = GetBtn(button))
        b->SetLabel(label);
}

bool CDlgMsg::IsBtnShown(EButton button) const
{
    switch (button)
    {
    case kButtonOk: return (m_style & wxOK) != 0;
    case kButtonYes:
    case kButtonNo: return (m_style & wxYES_NO) != 0;
    case kButtonCancel: return (m_style & wxCANCEL) != 0;
    default: return false;
    }
}

wxString CDlgMsg::GetArtFlag(long style)
{
    // The first match wins, so a style with both the warning and the error bit shows a warning.
    if (style & wxICON_WARNING)
        return wxART_WARNING;
    if (style & wxICON_ERROR)
        return wxART_ERROR;
    if (style & wxICON_INFORMATION)
        return wxART_INFORMATION;
    if (style & wxICON_QUESTION)
        return wxART_QUESTION;
    return wxART_MISSING_IMAGE;
}

void CDlgMsg::OnClose(wxCloseEvent&)
{
    // Closing the window gives the mildest answer on offer: Cancel, else No, else OK.
    if (m_style & wxCANCEL)
        End(wxID_CANCEL);
    else if (m_style & wxYES_NO)
        End(wxID_NO);
    else
        End(wxID_OK);
}
}  // namespace Brusk
