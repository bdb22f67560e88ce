#pragma once

// Message boxes in tests: each expected box is answered through the modal test
// hook and what it showed is kept; an unexpected box fails the test and is
// answered Cancel instead of being shown.

#include "tests/support/ModalHook.h"

#include <gtest/gtest.h>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

namespace FrontendBoxes
{
using CHook = TestSupport::CFailingModalHook;

struct SBox
{
    wxString message, caption, yes, no;
    long style = 0;
};

class CAnswer : public wxExpectModalBase<wxMessageDialog>
{
public:
    CAnswer(int answer, SBox* box) : m_answer(answer), m_box(box) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *m_box = {dialog->GetMessage(), dialog->GetTitle(), dialog->GetYesLabel(), dialog->GetNoLabel(),
                  dialog->GetMessageDialogStyle()};
        return m_answer;
    }

private:
    int m_answer;
    SBox* m_box;
};
}  // namespace FrontendBoxes
