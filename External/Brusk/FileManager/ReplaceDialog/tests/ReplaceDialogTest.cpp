// The Substitute and Relink dialogs on partition images of a connected model:
// when OK may be pressed, what the dialog hands back, the partition choice and
// the dependency chooser's index.
#include "External/Brusk/FileManager/ReplaceDialog/ReplaceDialog.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Rules/tests/FakeCommand.h"
#include "External/Brusk/FileManager/View/FileListSimple.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Product/ProductBase.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/ffile.h>
#include <wx/stattext.h>

#include <cstdio>

namespace ReplaceDialogTests
{
using namespace RulesTests;
using namespace Brusk::FileManager::Feature;
using Brusk::FileManager::View::CFileListSimple;

// These must match the order in which Model adds the images, as a partition's index is its place
// in that order.
constexpr unsigned kPiano = 0, kSampLib = 1, kProgram = 2;

// Gives each test a fake command with three partition images and a temporary folder for local
// files. A test has to call Model first, because the dialogs look up the product's partitions as
// soon as they are built.
class ReplaceDialogTest : public ::testing::Test
{
protected:
    // A Kaldo 4 (one program slot, piano or sample) or a Vorta 4 (five slots).
    void Model(bool kaldo)
    {
        // A failed ASSERT leaves only this helper and not the test that called it.
        ASSERT_EQ(Brusk::Product::Set(kaldo ? Brusk::Product::SCaps{35, 120, 204, 10, 2}
                                            : Brusk::Product::SCaps{46, 301, 12, 10, 0}),
                  0);
        // Only the Program image supports dependencies, as the other two hold the sounds that
        // programs refer to.
        for (const char* name : {"Piano", "Samp Lib", "Program"})
            m_command.AddImage(name).GetProps().m_depsSupported = wxString(name) == "Program";
        m_command.Connect();
        // Three pianos against two samples: the differing row counts let a test see which
        // partition the list was filled from.
        for (unsigned i = 0; i < 3; ++i)
            m_command.GetPartition(kPiano)->AddFile(CFakeCommand::File(kPiano, 0, i, wxString::Format("Grand %u", i)));
        for (unsigned i = 0; i < 2; ++i)
            m_command.GetPartition(kSampLib)->AddFile(CFakeCommand::File(kSampLib, 0, i, wxString::Format("Pad %u", i)));
    }
    const Brusk::Product::SPartition& Part(unsigned p) { return *Brusk::Product::Get()->GetPartition(p); }
    wxString Existing(const char* name)
    {
        const wxString path = m_dir.GetDir() + "/" + name;
        // The temporary wxFFile closes at the end of the statement, so the file is complete on
        // disk when the path is returned. One byte is enough, since the dialog asks whether the
        // file exists and these tests never read it.
        wxFFile(path, "wb").Write(wxString("x"));
        return path;
    }
    // The information text wraps at 500 units: its line breaks stand for blanks.
    static wxString Unwrapped(wxStaticText* text)
    {
        wxString label = text->GetLabel();
        // Also checks that a break is there at all, so a text that was never wrapped fails here
        // instead of passing as equal.
        EXPECT_NE(label.Find('\n'), wxNOT_FOUND) << "wrapped";
        label.Replace("\n", " ");
        return label;
    }
    // Changes the state through the control, so that the list's own selection events reach the
    // dialog. The yield lets events still pending be handled before the caller checks the outcome.
    static void Select(CFileListSimple* list, long row, bool on = true)
    {
        list->SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        wxYield();
    }

    CFakeCommand m_command;
    // The folder and the files in it last as long as the fixture object, which gtest creates anew
    // for each test.
    Brusk::FileSystem::CTempFolder m_dir{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
};

// Runs one dialog through a series of file choices, then checks the record handed back and the
// state during conversion.
TEST_F(ReplaceDialogTest, SubstituteTakesExactlyOneExistingFile)
{
    Model(false);
    CDlgReplace dialog(m_command, kSampLib, IDlgReplace::kMode_Substitute, "Pad 0", wxString());
    EXPECT_EQ(dialog.GetTitle(), "Substitute");
    EXPECT_EQ(dialog.GetOkButton()->GetLabel(), "Substitute");
    EXPECT_EQ(Unwrapped(dialog.GetInfo()),
              wxString::Format("This will delete \"Pad 0\", download a replacement %s and relink the affected %s to "
                               "use the replacement instead.",
                               Part(kSampLib).GetEntityName(), Part(kSampLib).GetEntityName_Reference_Plural()))
;
    // Substitute creates no list and so no label for it, while the partition choice exists but
    // stays hidden.
    EXPECT_EQ(dialog.GetChooseLabel(), nullptr);
    EXPECT_FALSE(dialog.GetPartChoice()->IsShown());

    // The order of the cases matters, since they share the dialog. The two files come right after
    // a valid choice, so OK going off shows that the earlier file was dropped and not merely that
    // none was set.
    const struct
    {
        const char* name;
        std::vector<wxString> files;
        bool ok;
        const char* label;
    } cases[] = {
        {"nothing chosen yet", {}, false, "No file selected."},
        {"a file that does not exist", {m_dir.GetDir() + "/Gone.tsmp"}, false, "No file selected."},
        {"one existing file", {Existing("New Pad.tsmp")}, true, "Substitute with \"New Pad\"."},
        {"two files reset the choice", {Existing("A.tsmp"), Existing("B.tsmp")}, false, "No file selected."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Brusk::FileManager::CLocalFileCollection files;
        for (const wxString& path : c.files)
            files.Add(path);
        // The first case hands over nothing, not even an empty collection, so it checks the state
        // the constructor leaves.
        if (!c.files.empty())
            dialog.DlgTranscodeBase_SetFiles(files);
        EXPECT_EQ(dialog.GetOkButton()->IsEnabled(), c.ok);
        EXPECT_EQ(dialog.GetFileLabel()->GetLabel(), c.label);
    }
    // Chooses a file again, as the last case has reset the choice. Without this the record would
    // hold an empty file.
    dialog.DlgTranscodeBase_SetFiles([&] {
        Brusk::FileManager::CLocalFileCollection one;
        one.Add(Existing("New Pad.tsmp"));
        return one;
    }());
    SReplacement result;
    dialog.GetReplacement(result);
    EXPECT_FALSE(result.isInstrumentFile);
    // Only the partition is filled in, since a file from the computer has no bank or location to
    // report.
    EXPECT_EQ(result.spec, SFileSpec(kSampLib));
    EXPECT_EQ(result.file->GetName(), "New Pad");

    // While converting, the buttons are off and a progress text shows.
    dialog.DlgTranscodeBase_EnableUI(false);
    dialog.DlgTranscodeBase_OnText("Converting samples... 40%");
    // A file is still chosen at this point, so the button is off because of the call above and not
    // for want of a file.
    EXPECT_FALSE(dialog.GetOkButton()->IsEnabled());
    EXPECT_EQ(dialog.GetFileLabel()->GetLabel(), "Converting samples... 40%");
}

// Covers the way from the list to the OK button in both directions, and then the confirmation by
// activating a row, which needs a real modal loop.
TEST_F(ReplaceDialogTest, RelinkFollowsTheSelectionAndADoubleClickConfirms)
{
    Model(false);
    CDlgReplace dialog(m_command, kPiano, IDlgReplace::kMode_Relink, "Grand 0", wxString());
    EXPECT_EQ(dialog.GetTitle(), "Relink");
    EXPECT_EQ(dialog.GetChooseLabel()->GetLabel(), "Choose new " + Part(kPiano).GetEntityName() + ":");
    EXPECT_EQ(dialog.GetChooseLabel()->GetId(), CDlgReplace::kId_ChooseLabel);
    ASSERT_EQ(dialog.GetList()->GetItemCount(), 3);
    EXPECT_FALSE(dialog.GetOkButton()->IsEnabled());
    Select(dialog.GetList(), 2);
    EXPECT_TRUE(dialog.GetOkButton()->IsEnabled());
    // Clearing the only selected row must switch OK off again, although the dialog's record still
    // holds that row's spec.
    Select(dialog.GetList(), 2, false);
    EXPECT_FALSE(dialog.GetOkButton()->IsEnabled());

    // A double click on a row ends the dialog with OK and that row's sound.
    wxTheApp->CallAfter([&] {
        // Queued before ShowModal, because that call blocks until the dialog ends and the block
        // can only run inside its loop. Capturing by reference works as the locals outlive the
        // loop.
        Select(dialog.GetList(), 1);
        // SetItemState selects a row but doesn't activate it, so the activation event is made by
        // hand and sent straight to the list, where the dialog has bound its handler.
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, dialog.GetList()->GetId());
        activated.SetEventObject(dialog.GetList());
        activated.m_itemIndex = 1;
        dialog.GetList()->GetEventHandler()->ProcessEvent(activated);
        if (dialog.IsModal())  // the way out should the double click not end it
            dialog.EndModal(wxID_ABORT);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    SReplacement result;
    dialog.GetReplacement(result);
    EXPECT_TRUE(result.isInstrumentFile);
    // The list keeps its selection after the dialog has ended, so the record can be compared with
    // the selected item.
    EXPECT_EQ(result.spec, *dialog.GetList()->GetSelectedItem());
    EXPECT_EQ(result.spec.partition, kPiano);
}

// Sends the same choice event before and after EnableMultiPartition, and expects only the second
// to have an effect.
TEST_F(ReplaceDialogTest, PartitionChoiceRefillsTheListOnlyWhenEnabled)
{
    Model(true);
    // In this mode the last argument names what is relinked, and the text speaks of the selected
    // program instead of all that use the sound.
    CDlgReplace dialog(m_command, kPiano, IDlgReplace::kMode_RelinkDep, "Grand 0", "program");
    EXPECT_EQ(Unwrapped(dialog.GetInfo()),
              wxString::Format("This will relink the selected program to use the new %s instead of the current %s "
                               "\"Grand 0\".",
                               Part(kPiano).GetEntityName(), Part(kPiano).GetEntityName()));
    // Without the choice enabled its events change nothing.
    wxCommandEvent chosen(wxEVT_CHOICE, CDlgReplace::kId_PartChoice);
    // An entry is added by hand so that the event comes with a valid selection. The partition then
    // stays put because the choice isn't enabled, not because the index is out of range.
    dialog.GetPartChoice()->Append("Samp Lib");
    dialog.GetPartChoice()->SetSelection(0);
    dialog.ProcessWindowEvent(chosen);
    EXPECT_EQ(dialog.GetPartition(), kPiano);
    EXPECT_FALSE(dialog.GetPartChoice()->IsShown());

    dialog.EnableMultiPartition({kPiano, kSampLib});
    // Two and not three: the entry added by hand above has to be cleared, or the entries would no
    // longer line up with the partitions.
    ASSERT_EQ(dialog.GetPartChoice()->GetCount(), 2u);
    EXPECT_EQ(dialog.GetPartChoice()->GetString(0), "Piano");
    EXPECT_EQ(dialog.GetPartChoice()->GetString(1), "Samp Lib");
    EXPECT_EQ(dialog.GetPartChoice()->GetSelection(), 0);
    EXPECT_TRUE(dialog.GetPartChoice()->IsShown());

    // Setting a selection in code sends no event, so the event follows by hand. It can be the same
    // object as before, since the handler asks the control for the index and not the event.
    dialog.GetPartChoice()->SetSelection(1);
    dialog.ProcessWindowEvent(chosen);
    EXPECT_EQ(dialog.GetPartition(), kSampLib);
    // The two samples instead of the three pianos show that the list was refilled.
    EXPECT_EQ(dialog.GetList()->GetItemCount(), 2);
    EXPECT_EQ(dialog.GetChooseLabel()->GetLabel(), "Choose new " + Part(kSampLib).GetEntityName() + ":");
    Select(dialog.GetList(), 0);
    SReplacement result;
    dialog.GetReplacement(result);
    EXPECT_EQ(result.spec.partition, kSampLib);
}

// Checks the heading, the size of the list and the slot returned, for programs with one to six
// dependencies and one with an unused slot in front.
TEST_F(ReplaceDialogTest, DependencyChooserMapsRowsToSlots)
{
    Model(false);
    const auto dep = [](unsigned partition, const char* name) {
        SDepSpec d;
        d.valid = true;
        d.status = partition == Pellix::Protocol::FileTransfer::kNone ? 3 : 0;
        d.partition = partition;
        // Bounded by the size of the name field, so a longer name would be cut and still end with
        // a null character.
        std::snprintf(d.name, sizeof d.name, "%s", name);
        return d;
    };
    const struct
    {
        const char* name;
        std::vector<SDepSpec> deps;
        // Counts just the slots that point to a partition, as the heading does. It can thus be
        // smaller than the size of deps: the second case has two slots and one in use.
        unsigned inUse;
        long row;
        // The expected slot, which equals the row unless an unused slot comes before it. In the
        // second case row 0 has to give 1.
        int index;
    } cases[] = {
        {"one sound, singular word", {dep(kSampLib, "Pad 1")}, 1, 0, 0},
        {"a slot pointing nowhere comes first", {dep(Pellix::Protocol::FileTransfer::kNone, ""), dep(kSampLib, "Pad 0")},
         1, 0, 1},
        {"two sounds, plural word", {dep(kPiano, "Grand 1"), dep(kSampLib, "Pad 0")}, 2, 1, 1},
        {"six sounds, all in sight",
         {dep(kPiano, "Grand 1"), dep(kSampLib, "Pad 0"), dep(kPiano, "Grand 2"), dep(kSampLib, "Pad 1"),
          dep(kSampLib, "Pad 2"), dep(kSampLib, "Pad 3")},
         6, 5, 5},
    };
    // Each case stores its program at a place of its own, 0 to 3, so no case meets the file of an
    // earlier one.
    unsigned location = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstrFile program = CFakeCommand::File(kProgram, 0, location, "Song");
        program.SetDeps(c.deps);
        program.SetDepState(Brusk::Protocol::FileTransfer::eDepStateValid);
        m_command.GetPartition(kProgram)->AddFile(program);
        // The increment comes last, so the dialog looks for the program at the very place where it
        // was just added.
        CDlgDepSelect dialog(m_command, SFileSpec(kProgram, 0, location++));
        EXPECT_EQ(dialog.GetTitle(), "Relink");
        const Brusk::Product::SPartition& model = Part(kProgram);
        EXPECT_EQ(dialog.GetHeading()->GetLabel(),
                  wxString::Format("This %s uses %u %s. Select which one to relink.", model.GetEntityName(), c.inUse,
                                   c.inUse == 1 ? model.GetEntityName_Dependency()
                                                : model.GetEntityName_Dependency_Plural()));
        // Checked before a row is selected, since -1 must be told apart from slot 0, which is a
        // valid answer.
        EXPECT_EQ(dialog.GetDepIndex(), -1);
        EXPECT_FALSE(dialog.GetOkButton()->IsEnabled());
        // Every row and every column fits in the list.
        wxListCtrl* list = dialog.GetList();
        // The case with six rows tests the growing in FitListToRows, which works from the row
        // count and not from a fixed height.
        EXPECT_GE(list->GetCountPerPage(), list->GetItemCount());
        int columns = 0;
        for (int col = 0; col < list->GetColumnCount(); ++col)
            columns += list->GetColumnWidth(col);
        // The client width excludes borders and a visible scroll bar, so this compares the columns
        // with the space really left for them.
        EXPECT_LE(columns, list->GetClientSize().x);
        Select(dialog.GetList(), c.row);
        EXPECT_TRUE(dialog.GetOkButton()->IsEnabled());
        EXPECT_EQ(dialog.GetDepIndex(), c.index);
    }

    // A program no longer in the image: nothing to choose.
    CDlgDepSelect gone(m_command, SFileSpec(kProgram, 0, 99));
    // No program was stored at location 99, so Populate returns before it fills the list or
    // rewrites the heading, and the constructor's wording is still there.
    EXPECT_EQ(gone.GetList()->GetItemCount(), 0);
    EXPECT_EQ(gone.GetHeading()->GetLabel(), "Select " + Part(kProgram).GetEntityName() + " to relink:");
}
}  // namespace ReplaceDialogTests
