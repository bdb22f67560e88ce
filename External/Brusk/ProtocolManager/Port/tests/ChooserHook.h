#pragma once

// Answers the instrument chooser whenever it is shown modally. The chooser is
// shown (not modally) while the answer runs, as it would be on screen; any
// other dialog, or a chooser no test expects, fails the test and is
// cancelled, so no modal loop ever runs.
#include "External/Brusk/ProtocolManager/Port/ProbeListDialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/stopwatch.h>

#include <functional>
#include <string>
#include <vector>

namespace ChooserTest
{
using Brusk::ProtocolManager::CProbeListDialog;

class CChooserHook : public wxModalDialogHook
{
public:
    using Answer = std::function<int(CProbeListDialog&)>;

    CChooserHook() { Register(); }
    ~CChooserHook() override { Unregister(); }

    // Answers the next showings in order.
    std::vector<Answer> answers;
    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* chooser = dynamic_cast<CProbeListDialog*>(dialog);
        if (!chooser || size_t(shown) >= answers.size())
        {
            ADD_FAILURE() << "unexpected modal dialog \"" << dialog->GetTitle() << "\"";
            return wxID_CANCEL;
        }
        const Answer answer = answers[size_t(shown++)];

        // The toolkit finishes a show or hide in its own events: without them
        // a hide right after a show is undone by the late show.
        chooser->Show();
        Settle();
        const int code = answer(*chooser);
        if (chooser->IsShown())
            chooser->Hide();
        Settle();
        return code;
    }
    void Exit(wxDialog*) override {}

private:
    // A moment at least, and on a slow machine as long as the toolkit still
    // has events to handle (within a generous limit).
    static void Settle()
    {
        wxStopWatch clock;
        while (clock.Time() < 50 || (wxTheApp->Pending() && clock.Time() < 10000))
            wxYield();
    }
};

inline wxListCtrl* List(CProbeListDialog& chooser)
{
    for (wxWindow* child : chooser.GetChildren())
        if (auto* list = dynamic_cast<wxListCtrl*>(child))
            return list;
    return nullptr;
}

inline wxButton* Button(CProbeListDialog& chooser, int id)
{
    return dynamic_cast<wxButton*>(chooser.FindWindow(id));
}

inline std::vector<std::string> Rows(CProbeListDialog& chooser)
{
    std::vector<std::string> rows;
    wxListCtrl* list = List(chooser);
    for (long i = 0; i < list->GetItemCount(); ++i)
        rows.push_back(list->GetItemText(i).ToStdString());
    return rows;
}

inline long RowOf(CProbeListDialog& chooser, const std::string& text)
{
    wxListCtrl* list = List(chooser);
    for (long i = 0; i < list->GetItemCount(); ++i)
        if (list->GetItemText(i) == text)
            return i;
    return -1;
}

// Only that row selected.
inline void SelectOnly(CProbeListDialog& chooser, long row)
{
    wxListCtrl* list = List(chooser);
    for (long i = 0; i < list->GetItemCount(); ++i)
        list->SetItemState(i, i == row ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

inline void SetSelected(CProbeListDialog& chooser, long row, bool selected)
{
    List(chooser)->SetItemState(row, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

inline bool IsGrey(CProbeListDialog& chooser, long row)
{
    return List(chooser)->GetItemTextColour(row) == wxColour(192, 192, 192);
}

// Presses a button as a click would.
inline void Press(CProbeListDialog& chooser, int id)
{
    wxButton* button = Button(chooser, id);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}
}  // namespace ChooserTest
