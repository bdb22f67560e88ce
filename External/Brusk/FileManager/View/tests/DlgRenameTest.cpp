// The rename dialog driven for real: its initial name, what the name field
// takes, when OK is enabled and the warning shows, and the category choice.
#include "External/Brusk/FileManager/View/DlgRename.h"
#include "External/Brusk/USB/tests/EventLoop.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <set>

namespace Brusk::FileManager::View
{
namespace
{
// Names taken by other files, by the address of their owner.
class CLookup final : public IDlgRename
{
public:
    void DlgRename_SetName(const SFileSpec&, const wxString&) override {}
    // The asking file is skipped, so a file may keep its own name. With "Warm Pad" owned by (4, 0,
    // 1), that file gets false for "Warm Pad", while (4, 0, 2) would get true.
    bool DlgRename_IsNameTaken(const SFileSpec& spec, const wxString& name) const override
    {
        for (auto const& [owner, taken] : names)
            if (taken == name && !(owner == spec))
                return true;
        return false;
    }
    std::vector<std::pair<SFileSpec, wxString>> names;
};

// Finds the field by its window name. The cast gives null if no text control has that name, and
// the callers use the result unchecked.
wxTextCtrl* Field(CDlgRename& dialog)
{
    return wxDynamicCast(dialog.FindWindow("text"), wxTextCtrl);
}
bool OkEnabled(CDlgRename& dialog)
{
    return dialog.FindWindow(wxID_OK)->IsEnabled();
}
// Looks through the direct children by label and returns the child's own shown flag, so it also
// works for a dialog that was never put on screen. Without such a child the answer is false.
bool WarningShown(CDlgRename& dialog)
{
    for (wxWindow* child : dialog.GetChildren())
        if (child->GetLabel().StartsWith("The name is already in use"))
            return child->IsShown();
    return false;
}

// The limit is applied before the bracket is looked for. "Strings Ensemble (2)" has 20 characters,
// and its first 16 are "Strings Ensemble", with no bracket left to drop. "Warm Pad (copy)" has 15,
// stays whole under the limit and then loses its suffix together with the blank before it.
TEST(DlgRename, InitialName)
{
    struct SCase
    {
        const char* name;
        const char* current;
        // 0 means no limit.
        unsigned maxLength;
        const char* shown;
    } const cases[] = {
        {"bracketed suffix dropped", "Warm Pad (copy)", 16, "Warm Pad"},
        {"cut to the maximum", "Twenty Characters 20", 16, "Twenty Character"},
        {"cut before the bracket is looked for", "Strings Ensemble (2)", 16, "Strings Ensemble"},
        {"no limit keeps the name", "Twenty Characters 20", 0, "Twenty Characters 20"},
        {"empty stays empty", "", 16, ""},
    };
    CDummy lookup;
    const SFileSpec spec(4, 0, 1);
    for (SCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SConfigDlg config(lookup, 0, c.maxLength);
        CDlgRename dialog(config, spec, c.current, 0xFFFFFFFF);
        wxTextCtrl* field = Field(dialog);
        EXPECT_EQ(field->GetValue(), c.shown);
        // Starts at -1, which no expected value equals, so a selection that is not reported fails
        // the checks.
        long from = -1, to = -1;
        field->GetSelection(&from, &to);
        EXPECT_EQ(from, 0);
        EXPECT_EQ(to, long(wxString(c.shown).length())) << "selected in full";
        EXPECT_EQ(field->GetInsertionPoint(), long(wxString(c.shown).length())) << "caret at the end";
        EXPECT_EQ(OkEnabled(dialog), *c.shown != 0);
    }
}

// Of the 11 characters typed first, the underscore, the dot and the bracket are refused, which
// leaves the 8 of "Abcde 9-". Of the 12 x that follow, 8 fit before the limit of 16.
TEST(DlgRename, FieldTakesOnlyAllowedCharactersUpToTheLimit)
{
    CDummy lookup;
    const SConfigDlg config(lookup, 0, 16);
    const SFileSpec spec(4, 0, 1);
    CDlgRename dialog(config, spec, "", 0xFFFFFFFF);
    dialog.Show();
    wxTextCtrl* field = Field(dialog);
    field->SetFocus();
    // Simulated keys go to whatever window has the focus, so typing has to wait until the field
    // has it.
    UsbTestSupport::RunUntil([&] { return wxWindow::FindFocus() == field; });
    wxUIActionSimulator typist;
    typist.Text("Ab_c.d(e 9-");
    UsbTestSupport::RunUntil([&] { return field->GetValue().length() >= 8; });
    EXPECT_EQ(field->GetValue(), "Abcde 9-");
    typist.Text("xxxxxxxxxxxx");
    UsbTestSupport::RunUntil([&] { return field->GetValue().length() >= 16; });
    // Keeps the loop running after the 16th character, so that a surplus one still on its way
    // would be seen.
    UsbTestSupport::RunFor(100);
    EXPECT_EQ(field->GetValue(), "Abcde 9-xxxxxxxx") << "no more than 16 characters";
}

TEST(DlgRename, EmptyAndTakenNamesDisableOk)
{
    CLookup lookup;
    const SFileSpec own(4, 0, 1);
    lookup.names = {{own, "Warm Pad"}, {SFileSpec(4, 0, 2), "Bright Lead"}};
    const SConfigDlg config(lookup, SConfigDlg::kCheckNameTaken, 16);
    CDlgRename dialog(config, own, "Warm Pad", 0xFFFFFFFF);
    // Taken while no warning shows, as the base for the growth check in each step.
    const int height = dialog.GetSize().y;
    struct SStep
    {
        const char* name;
        const char* text;
        bool ok, warning;
    } const steps[] = {
        {"own name again", "Warm Pad", true, false},
        {"empty: no warning", "", false, false},
        {"spaces only count as a name", "   ", true, false},
        {"another file's name", "Bright Lead", false, true},
        {"free name", "Bright Lead 2", true, false},
    };
    for (SStep const& s : steps)
    {
        SCOPED_TRACE(s.name);
        // ChangeValue sends no text event, so the check has to be called by hand here. The steps
        // share one dialog, so "free name" also shows that the warning row goes away again.
        Field(dialog)->ChangeValue(s.text);
        dialog.ValidateName();
        EXPECT_EQ(OkEnabled(dialog), s.ok);
        EXPECT_EQ(WarningShown(dialog), s.warning);
        EXPECT_EQ(dialog.GetSize().y > height, s.warning) << "grows with the warning row";
    }
    // Typing reaches the check through the text event.
    Field(dialog)->SetValue("Bright Lead");
    EXPECT_FALSE(OkEnabled(dialog));

    // The same lookup without kCheckNameTaken: the name of the other file is accepted and no
    // warning appears.
    const SConfigDlg unchecked(lookup, 0, 16);
    CDlgRename free(unchecked, own, "Bright Lead", 0xFFFFFFFF);
    EXPECT_TRUE(OkEnabled(free));
    EXPECT_FALSE(WarningShown(free));
}

TEST(DlgRename, PastedBadNameKeepsTheDialogOpen)
{
    CDummy lookup;
    const SConfigDlg config(lookup, 0, 16);
    const SFileSpec spec(4, 0, 1);
    CDlgRename dialog(config, spec, "Warm Pad", 0xFFFFFFFF);
    // Hands the click straight to the button's handlers, so no mouse or focus is needed and the
    // handler has finished when the call returns.
    auto pressOk = [&] {
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(dialog.FindWindow(wxID_OK));
        dialog.FindWindow(wxID_OK)->ProcessWindowEvent(click);
    };
    bool openAfterBadName = false;
    wxTimer guard;
    // If the second OK does not close the dialog, this ends the modal loop after five seconds with
    // -1, and the test fails instead of hanging.
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (dialog.IsModal())
            dialog.EndModal(-1);
    });
    guard.StartOnce(5000);
    // ShowModal blocks, so the steps are queued beforehand and run inside its event loop.
    dialog.CallAfter([&] {
        // Setting the value goes past the filter for typed characters, as a paste would, so the
        // name is left for OK to refuse.
        Field(dialog)->SetValue("Warm_Pad.2");
        // Optional lets the step pass with or without a message box; one that does appear is
        // answered with OK, so it cannot block the test.
        wxTEST_DIALOG(pressOk(), wxExpectModal<wxMessageDialog>(wxID_OK).Optional());
        openAfterBadName = dialog.IsModal();
        Field(dialog)->SetValue("Warm Pad 2");
        pressOk();
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(openAfterBadName);
    EXPECT_EQ(dialog.GetFileName(), "Warm Pad 2");
}

TEST(DlgRename, CategoryChoice)
{
    CDummy lookup;
    const SFileSpec spec(4, 0, 1);
    // 0x20000 stands at positions 1 and 3, and the dialog is expected to select the later one.
    const std::vector<unsigned> ids = {0x10000, 0x20000, 0x30000, 0x20000};
    const wxArrayString names = [] {
        wxArrayString n;
        for (const char* s : {"Piano", "Organ", "Strings", "Organ too"})
            n.Add(s);
        return n;
    }();
    SConfigDlg config(lookup, SConfigDlg::kShowCategory, 16);
    // The configuration holds only pointers, so both lists have to outlive the dialogs built from
    // it.
    config.categoryIds = &ids;
    config.categoryNames = &names;
    struct SCase
    {
        const char* name;
        unsigned current;
        int selected;
    } const cases[] = {
        {"single match", 0x30000, 2},
        {"last of several matches", 0x20000, 3},
        {"none matches", 0x50000, wxNOT_FOUND},
    };
    for (SCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDlgRename dialog(config, spec, "Warm Pad", c.current);
        auto* choice = wxDynamicCast(dialog.FindWindow("choice"), wxChoice);
        EXPECT_TRUE(choice->IsShown());
        EXPECT_EQ(choice->GetCount(), 4u);
        EXPECT_EQ(choice->GetSelection(), c.selected);
        EXPECT_TRUE(OkEnabled(dialog));
        EXPECT_EQ(dialog.GetCategory(), c.current) << "no selection keeps the file's category";
        choice->SetSelection(0);
        // SetSelection sends no event, so the new category has to be read from the control when
        // GetCategory is called.
        EXPECT_EQ(dialog.GetCategory(), 0x10000u);
    }
    // Without kShowCategory the choice still exists but is hidden, and the dialog is narrower.
    const SConfigDlg plain(lookup, 0, 16);
    CDlgRename withCategories(config, spec, "Warm Pad", 0x10000);
    CDlgRename without(plain, spec, "Warm Pad", 0x10000);
    EXPECT_FALSE(without.FindWindow("choice")->IsShown());
    EXPECT_LT(without.GetSize().x, withCategories.GetSize().x);
}

// Creation by name needs the class to be registered with wxWidgets' runtime type information and
// to have a default constructor. The object belongs to the caller, who deletes it.
TEST(DlgRename, CreatableByClassName)
{
    wxObject* made = wxCreateDynamicObject("CDlgRename");
    ASSERT_NE(made, nullptr);
    auto* dialog = wxDynamicCast(made, CDlgRename);
    ASSERT_NE(dialog, nullptr);
    delete dialog;
}
}  // namespace
}  // namespace Brusk::FileManager::View
