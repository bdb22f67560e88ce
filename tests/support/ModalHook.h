// Modal dialogs in GUI tests: a dialog that no wxTEST_DIALOG expects fails the
// test and is answered Cancel instead of being shown. A test file includes this
// header and points wxTEST_DIALOG_HOOK_CLASS at TestSupport::CFailingModalHook.
#pragma once

#include "External/Brusk/Widget/ModalDepth.h"

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/testing.h>

namespace TestSupport
{
class CFailingModalHook : public wxTestingModalHook
{
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    int Enter(wxDialog* dialog) override
    {
        // The answer stands in for the dialog's own loop, and counts as one.
        const Brusk::Widget::CModalDepth::CScope loop;
        Brusk::Widget::CModalDepth::Entering("dialog " + Brusk::Widget::CModalDepth::Describe(*dialog));
        const int answer = wxTestingModalHook::Enter(dialog);
        return answer == wxID_NONE ? wxID_CANCEL : answer;
    }
    void ReportFailure(const wxString& message) override { ADD_FAILURE() << message; }
};
}  // namespace TestSupport
#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS TestSupport::CFailingModalHook
