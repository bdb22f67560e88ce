// The message box for real: its buttons by style, the result of every way
// out of the modal run, the icon priority and the wrapped message.
#include "External/Brusk/Widget/DlgMsg.h"
#include "External/Brusk/USB/tests/EventLoop.h"

#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <algorithm>
#include <functional>
#include <string>

using Brusk::CDlgMsg;

namespace DlgMsgTests
{
// Runs the dialog modally; `act` runs inside the modal loop. A stuck dialog
// ends with -1 after five seconds.
int RunModal(CDlgMsg& dialog, std::function<void()> act)
{
    // Local to this call, so the timer is gone before the caller's dialog can be; its handler
    // holds that dialog by reference. IsModal is asked first because EndModal is only valid while
    // the modal loop runs.
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (dialog.IsModal())
            dialog.EndModal(-1);
    });
    guard.StartOnce(5000);
    // Queued before ShowModal, which blocks: the pending call is picked up once the modal loop
    // handles events, so act finds a running dialog that it can end.
    dialog.CallAfter([act] { act(); });
    return dialog.ShowModal();
}

// Feeds Escape straight into the dialog's event handlers, so the result does not depend on real
// keyboard input or on which window has the focus.
void PressEscape(CDlgMsg& dialog)
{
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(&dialog);
    dialog.ProcessWindowEvent(key);
}

// The labels of the created buttons, left to right.
std::string Buttons(CDlgMsg const& dialog)
{
    // Gathered in enum order, then sorted by x, so the text reflects the layout: a dialog with OK,
    // Yes and No gives "No,Yes,OK".
    std::vector<wxButton*> shown;
    for (int b = 0; b < CDlgMsg::kButtonCount; ++b)
        if (wxButton* button = dialog.GetBtn(CDlgMsg::EButton(b)))
            shown.push_back(button);
    std::sort(shown.begin(), shown.end(),
              [](wxButton* a, wxButton* b) { return a->GetPosition().x < b->GetPosition().x; });
    std::string out;
    for (wxButton* button : shown)
        out += (out.empty() ? "" : ",") + button->GetLabel().ToStdString();
    return out;
}

TEST(DlgMsg, ButtonsResultsAndIconsByStyle)
{
    struct SCase
    {
        const char* name;
        long style;
        const char* buttons;
        CDlgMsg::EButton focused;  // kButtonCount: not checked
        // Results of Close() and of Escape. The cases expect Cancel where there is such a button,
        // else No where there is a yes/no pair, else OK.
        int closed, escaped;
        const char* art;  // empty: no icon
    } const cases[] = {
        {"no button bit gives OK", 0, "OK", CDlgMsg::kButtonCount, wxID_OK, wxID_OK, ""},
        {"yes/no focuses Yes", wxYES_NO, "No,Yes", CDlgMsg::kButtonYes, wxID_NO, wxID_NO, ""},
        {"no-default focuses No", wxYES_NO | wxNO_DEFAULT, "No,Yes", CDlgMsg::kButtonNo, wxID_NO, wxID_NO, ""},
        {"substitute question", 0x41A, "Cancel,No,Yes", CDlgMsg::kButtonYes, wxID_CANCEL, wxID_CANCEL,
         wxART_QUESTION},
        {"OK with yes/no", wxOK | wxYES_NO, "No,Yes,OK", CDlgMsg::kButtonYes, wxID_NO, wxID_NO, ""},
        {"OK with cancel", wxOK | wxCANCEL, "Cancel,OK", CDlgMsg::kButtonCount, wxID_CANCEL, wxID_CANCEL, ""},
        {"warning beats error", wxOK | wxICON_WARNING | wxICON_ERROR, "OK", CDlgMsg::kButtonCount, wxID_OK, wxID_OK,
         wxART_WARNING},
        {"information beats question", wxOK | wxICON_INFORMATION | wxICON_QUESTION, "OK", CDlgMsg::kButtonCount,
         wxID_OK, wxID_OK, wxART_INFORMATION},
        {"error alone", wxOK | wxICON_ERROR, "OK", CDlgMsg::kButtonCount, wxID_OK, wxID_OK, wxART_ERROR},
    };
    for (SCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            CDlgMsg dialog(nullptr, "Substitute the selected sound?", "Question", c.style);
            EXPECT_EQ(Buttons(dialog), c.buttons);
            // The static answer for the style and the bitmap window actually created must both
            // agree with the art column.
            EXPECT_EQ(CDlgMsg::IsIconShown(c.style), *c.art != 0);
            EXPECT_EQ(dialog.FindWindow("staticBitmap") != nullptr, *c.art != 0);
            if (*c.art)
                EXPECT_EQ(CDlgMsg::GetArtFlag(c.style), c.art);
            for (int b = 0; b < CDlgMsg::kButtonCount; ++b)
                EXPECT_EQ(dialog.IsBtnShown(CDlgMsg::EButton(b)), dialog.GetBtn(CDlgMsg::EButton(b)) != nullptr)
                    << "button " << b;
            // Recorded inside the modal run, as the focus may be elsewhere once ShowModal has
            // returned; the pointer is compared afterwards, while the dialog still lives.
            wxWindow* focus = nullptr;
            EXPECT_EQ(RunModal(dialog,
                               [&] {
                                   // The focus can arrive later than the start of the modal loop,
                                   // so wait for it before reading it and closing.
                                   UsbTestSupport::RunUntil([] { return wxWindow::FindFocus() != nullptr; });
                                   focus = wxWindow::FindFocus();
                                   dialog.Close();
                               }),
                      c.closed);
            if (c.focused != CDlgMsg::kButtonCount)
                EXPECT_EQ(focus, dialog.GetBtn(c.focused));
        }
        // A fresh dialog, since the first has already ended its modal run; this one is left by
        // Escape instead of Close.
        CDlgMsg dialog(nullptr, "Substitute the selected sound?", "Question", c.style);
        EXPECT_EQ(RunModal(dialog, [&] { PressEscape(dialog); }), c.escaped);
    }
}

TEST(DlgMsg, EveryButtonEndsWithItsResult)
{
    const std::pair<CDlgMsg::EButton, int> cases[] = {{CDlgMsg::kButtonOk, wxID_OK},
                                                      {CDlgMsg::kButtonYes, wxID_YES},
                                                      {CDlgMsg::kButtonNo, wxID_NO},
                                                      {CDlgMsg::kButtonCancel, wxID_CANCEL}};
    for (auto const& [button, result] : cases)
    {
        // This style has all four buttons, so GetBtn can be dereferenced in each case.
        CDlgMsg dialog(nullptr, "Message", "Caption", wxOK | wxYES_NO | wxCANCEL);
        EXPECT_EQ(dialog.GetBtn(button)->GetId(), CDlgMsg::kIdFirst + button);
        EXPECT_EQ(RunModal(dialog,
                           [&] {
                               // Command events propagate from the button to its parents, so a
                               // click sent at the button can reach handlers on either. It carries
                               // the button's id, kIdFirst plus the enum value, because a handler
                               // bound to ids would not match otherwise.
                               wxCommandEvent click(wxEVT_BUTTON, dialog.GetBtn(button)->GetId());
                               click.SetEventObject(dialog.GetBtn(button));
                               dialog.GetBtn(button)->ProcessWindowEvent(click);
                           }),
                  result)
            << "button " << button;
    }
    EXPECT_EQ(CDlgMsg::GetArtFlag(0), wxART_MISSING_IMAGE);
}

TEST(DlgMsg, RelabelsOnlyButtonsItHas)
{
    CDlgMsg dialog(nullptr, "Substitute the selected sound?", "Substitute", wxYES_NO | wxICON_QUESTION);
    dialog.SetButtonLabel(CDlgMsg::kButtonYes, "Substitute");
    dialog.SetButtonLabel(CDlgMsg::kButtonNo, "Just Download");
    // Cancel is not part of this style and 7 has no button either: both calls must be without
    // effect, neither creating a button nor disturbing the other labels.
    dialog.SetButtonLabel(CDlgMsg::kButtonCancel, "Stop");
    dialog.SetButtonLabel(CDlgMsg::EButton(7), "Nothing");
    EXPECT_EQ(dialog.GetBtn(CDlgMsg::kButtonYes)->GetLabel(), "Substitute");
    EXPECT_EQ(dialog.GetBtn(CDlgMsg::kButtonNo)->GetLabel(), "Just Download");
    EXPECT_EQ(dialog.GetBtn(CDlgMsg::kButtonCancel), nullptr);
    EXPECT_EQ(dialog.GetBtn(CDlgMsg::EButton(7)), nullptr);
    EXPECT_FALSE(dialog.IsBtnShown(CDlgMsg::EButton(7)));
    EXPECT_EQ(Buttons(dialog), "Just Download,Substitute");
}

TEST(DlgMsg, LongMessageWrapsAndGrowsInHeight)
{
    CDlgMsg shortBox(nullptr, "Done.", "Caption", wxOK);
    wxString text;
    // 40 sentences of 37 characters make 1480, far more than fits on one line of 350 pixels.
    for (int i = 0; i < 40; ++i)
        text += "The sound is used by other programs. ";
    CDlgMsg longBox(nullptr, text, "Caption", wxOK);
    auto* message = wxDynamicCast(longBox.FindWindow("staticText"), wxStaticText);
    ASSERT_NE(message, nullptr);
    EXPECT_LE(message->GetSize().x, 350);
    // More than three breaks means at least five lines.
    EXPECT_GT(message->GetLabel().Freq('\n'), 3u) << "wrapped into lines";
    EXPECT_EQ(longBox.GetSize().x, shortBox.GetSize().x) << "the width stays that of the message column";
    EXPECT_GT(longBox.GetSize().y, shortBox.GetSize().y + 40);
}
}  // namespace DlgMsgTests
