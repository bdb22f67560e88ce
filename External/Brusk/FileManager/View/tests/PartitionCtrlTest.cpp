/*
 * Drives a whole partition page against the simulated instrument and checks what a user would
 * notice: the usage text and gauge, the lists, the dialogs, the split view and the requests a
 * command sends. A test first fills the simulator with partitions and files, then calls Start,
 * builds a page with Page and calls Report to fill it. That order matters, because Page hands over
 * the file manager that Start creates. The tests read a command's effect from the simulator's
 * request log, the recorded progress or the page's own controls; the last one only saves pictures.
 */
#include "External/Brusk/FileManager/View/DlgRename.h"
#include "External/Brusk/FileManager/View/PartitionCtrl.h"
#include "External/Brusk/FileManager/View/Usage.h"
#include "External/Brusk/FileManager/View/tests/PaneFixture.h"
#include "External/Brusk/Widget/tests/TestAppearance.h"
#include "tests/support/WindowShot.h"

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/testing.h>

#include <gtest/gtest.h>

namespace Brusk::FileManager::View::PaneTest
{
namespace
{
using UsbTestSupport::RunFor;

// Adds a page builder to the pane fixture. Set bankList before calling Page, as the constructor
// takes its value at that moment; left null, the page gets no shared bank list.
class PartitionPanel : public CPaneTest
{
protected:
    // Unlike the fixture's Pane, this asks for no report, so the page comes back in its state
    // before any data and a test can check that state. The frame is the parent and takes the page
    // down with it. With round false the usage text takes the bar's form, which names the
    // partition.
    CPartitionCtrl* Page(unsigned partition, SConfig config = {}, bool round = true)
    {
        auto* page = new CPartitionCtrl(round, frame, nullptr, bankList, wxID_ANY);
        page->ConnectFileManagerCommand(fm.get(), partition);
        page->Hack_ConnectCommandEx(fm.get());
        page->ConnectProgress(&progress);
        page->SetConfig(config);
        page->SetSize(0, 0, 900, 500);
        frame->Show();
        return page;
    }
    CBankListCtrl* bankList = nullptr;
};

TEST_F(PartitionPanel, UsageOfBlocksAndEntries)
{
    Partitions();
    auto& program = sim->Partition(kProgram);
    // The file below fills 60 blocks of 4096 bytes, so 100 - 60 - 10 leaves 30 blocks free.
    program.totalBlocks = 100;
    program.deletedBlocks = 10;
    sim->PutFile(kProgram, 0, 0, "Big", FtBytes(60 * 4096));
    // With this flag the page counts files against bank entries instead of blocks. The extra bank
    // brings the entries to 16 + 112 = 128.
    sim->Partition(kSampLib).info.usageUnknown = true;
    sim->AddBank(kSampLib, "Q", 112);
    for (unsigned i = 0; i < 3; ++i)
        sim->PutFile(kSampLib, 0, i, "S" + std::to_string(i), FtBytes(10));
    Start();
    CPartitionCtrl* page = Page(kProgram);
    CPartitionCtrl* samples = Page(kSampLib, {}, false);

    // Before any report: the empty forms.
    EXPECT_EQ(page->GetUsageText()->GetLabel(), "-- MB used, -- MB free");
    EXPECT_EQ(page->GetGauge()->GetToolTipText(), "No synth connected");
    EXPECT_EQ(page->GetGauge()->GetUsed(), 0);

    Report(kProgram);
    Report(kSampLib);
    // 60 blocks of 4 KB are 240 KB. The free figure is 30 + 10 blocks, 160 KB, since the text
    // counts deleted space as free, while the gauge keeps the two shares apart.
    EXPECT_EQ(page->GetUsageText()->GetLabel(), "240.0 KB used, 160.0 KB free");
    EXPECT_EQ(page->GetGauge()->GetToolTipText(), "240.0 KB used, 160.0 KB free (of which 40.0 KB deleted)");
    EXPECT_NEAR(page->GetGauge()->GetFree(), 30, 1e-4);
    EXPECT_NEAR(page->GetGauge()->GetDeleted(), 10, 1e-4);
    EXPECT_NEAR(page->GetGauge()->GetUsed(), 60, 1e-4);
    EXPECT_TRUE(page->IsCleanEnabled());
    EXPECT_EQ(page->GetFreeBytes(), 40u * 4096);

    EXPECT_EQ(samples->GetUsageText()->GetLabel(), "Samp Lib partition: 3/128 used.");
    // 3 of 128 is 2.34 percent; the gauge gets the whole part, 2, and free gets the rest, 98.
    EXPECT_EQ(samples->GetGauge()->GetUsed(), 2);
    EXPECT_EQ(samples->GetGauge()->GetFree(), 98);
    EXPECT_FALSE(samples->IsCleanEnabled());
}

TEST_F(PartitionPanel, CommandsPassThroughExceptStrictDownloads)
{
    Partitions();
    sim->PutFile(kProgram, 0, 0, "Lead", FtBytes(10));
    Start();
    CPartitionCtrl* page = Page(kProgram);
    Report(kProgram);
    sim->ClearLog();
    // The page answers these three calls itself, each with its own result, and accepts even a null
    // callback. Settle gives anything wrongly started time to reach the log before the log is
    // expected to be empty.
    EXPECT_EQ(page->DownloadAsyncStrict(ICommand::SDownloadSpec(), CLocalFileCollection(), ICommand::kReplaceNever),
              ICommand::kResult_NotAllowed);
    EXPECT_EQ(page->SetDependencyAsync(SFileSpec(kProgram, 0, 0), {}), ICommand::kResult_GenericError);
    EXPECT_EQ(page->RegisterCallback(kProgram, nullptr), ICommand::kResult_Success);
    Settle();
    EXPECT_EQ(Requests(), "");

    // A pane's command reaches the instrument through the page.
    EXPECT_EQ(page->GetLeft()->ConnectFileManagerCommand(page), ICommand::kResult_Success);
    EXPECT_EQ(page->DeleteAsync({SFileSpec(kProgram, 0, 0)}), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    // Other requests may follow a delete, so the log is searched for it and not compared as a
    // whole.
    EXPECT_NE(Requests().find("D0,0"), std::string::npos) << Requests();
    EXPECT_EQ(page->GetLeft()->GetList()->GetRowCount(), 0u);
}

// The Edit menu's commands reach the panel through the page interface and act on the active pane.
TEST_F(PartitionPanel, EditCommandsReachTheActivePane)
{
    Partitions();
    sim->PutFile(kProgram, 0, 0, "Lead", FtBytes(10));
    Start();
    CPartitionCtrl* panel = Page(kProgram);
    Report(kProgram);
    IPartitionPage& page = *panel;
    // Runs while the modal dialog is open: it enters the new name and has the dialog validate it
    // before the answer OK is returned.
    const auto rename = CAnswer<CDlgRename>([](CDlgRename* dialog) {
        wxDynamicCast(dialog->FindWindow("text"), wxTextCtrl)->SetValue("Alpha");
        dialog->ValidateName();
        return wxID_OK;
    });
    const auto yes = CAnswer<wxMessageDialog>([](wxMessageDialog*) { return wxID_YES; });
    // The rows build on one another and must keep this order: the rename leaves the file at 0,0,
    // the duplicate copies it to 0,1, and the delete comes last because it removes the file that
    // every row selects.
    const struct
    {
        const char* name;
        std::function<void()> command;
        const char* changes;
    } rows[] = {
        {"rename", [&] { wxTEST_DIALOG(page.RenameSelection(), rename); }, "N0,0=Alpha"},
        {"duplicate", [&] { page.DuplicateSelection(); }, "K0,0>0,1"},
        {"delete", [&] { wxTEST_DIALOG(page.DeleteSelection(), yes); }, "D0,0"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        // Selecting anew and clearing the log for each row keeps it independent of the selection
        // and requests the previous command left behind.
        page.SetSelection({SFileSpec(kProgram, 0, 0)});
        ASSERT_EQ(page.GetSelection().size(), 1u);
        sim->ClearLog();
        r.command();
        ASSERT_TRUE(WaitReady());
        EXPECT_EQ(Changes(), r.changes);
    }
}

TEST_F(PartitionPanel, FormatAsksFirst)
{
    Partitions();
    Start();
    CPartitionCtrl* page = Page(kProgram);
    Report(kProgram);
    // Starts as true, so the false after the answer No must come from the call.
    bool accepted = true;
    wxTEST_DIALOG(accepted = page->FormatPartition(), wxExpectModal<wxMessageDialog>(wxID_NO));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(progress.Last(), "Format cancelled.");
    wxTEST_DIALOG(accepted = page->FormatPartition(), wxExpectModal<wxMessageDialog>(wxID_YES));
    EXPECT_TRUE(accepted);
    // The accepted format may still be running when the call returns; it has to finish before the
    // fixture is torn down.
    ASSERT_TRUE(WaitReady());
}

TEST_F(PartitionPanel, SplitAndSelectionSource)
{
    Partitions();
    sim->PutFile(kProgram, 0, 0, "Lead", FtBytes(10));
    Start();
    SConfig config;
    config.dualViewSupported = true;
    CPartitionCtrl* page = Page(kProgram, config);
    Report(kProgram);
    EXPECT_FALSE(page->GetRight()->IsShown());
    // An odd width shows where the spare pixel goes: 801 splits into 400 for the left share and
    // 401 for the right, of which 381 are the pane and 20 the gap.
    page->SetSize(801, 500);
    EXPECT_TRUE(page->SetSplitPane(true));
    EXPECT_TRUE(page->GetRight()->IsShown());
    // Each pane's share holds half of the width; the right one's gap of 20 comes out of its half.
    EXPECT_EQ(page->GetLeft()->GetSize().x, 400);
    EXPECT_EQ(page->GetRight()->GetSize().x + 20, 401);
    EXPECT_EQ(page->GetRight()->GetList()->GetRowCount(), 1u);  // the dual view takes part in reports

    int changes = 0;
    frame->Bind(wxEventTypeTag<wxCommandEvent>(EVT_PARTITIONCTRL_SELECTION_CHANGE), [&](wxCommandEvent&) { ++changes; });
    page->GetLeft()->GetList()->SelectEntries({SFileSpec(kProgram, 0, 0)});
    // Lets the left list's own selection events arrive first, so that the reset counter does not
    // include them.
    RunFor(50);
    changes = 0;
    // Imitates a selection in the right list without selecting a row there. The page must switch
    // its source on the event alone; GetSelection then reads the right pane and is empty, although
    // 0,0 was selected on the left.
    wxCommandEvent selected(EVT_FILELISTCTRL_ITEM_SELECTED, CPartitionCtrl::kRightPaneId);
    page->GetRight()->GetEventHandler()->ProcessEvent(selected);
    RunFor(20);
    EXPECT_EQ(page->GetSelectionSource(), 1);
    EXPECT_EQ(page->GetFocused(), page->GetRight());
    EXPECT_TRUE(page->GetSelection().empty());
    EXPECT_GE(changes, 1);  // the left list losing its selection adds one of its own
    // Turning the split off keeps the source.
    page->SetSplitPane(false);
    EXPECT_EQ(page->GetFocused(), page->GetRight());
}

TEST_F(PartitionPanel, DisconnectEmptiesAndReconnectRebuilds)
{
    Partitions();
    sim->PutFile(kProgram, 0, 0, "Lead", FtBytes(10));
    Start();
    bankList = new CBankListCtrl(frame);
    CPartitionCtrl* page = Page(kProgram);
    Report(kProgram);
    page->ConnectToBankList();
    ASSERT_EQ(page->GetLeft()->GetList()->GetRowCount(), 1u);
    // Called on the page directly, so the simulator itself stays connected and the later Report
    // can still run.
    page->OnState(kProgram, ICallback::kState_Disconnected, wxString());
    EXPECT_EQ(page->GetLeft()->GetList()->GetRowCount(), 0u);
    EXPECT_EQ(page->GetUsageText()->GetLabel(), "-- MB used, -- MB free");
    EXPECT_EQ(page->GetGauge()->GetToolTipText(), "No synth connected");
    // Emptied by hand, so that the entries found after the next report can only come from a
    // rebuild. Banks A and B account for two of the three.
    page->GetLeft()->GetBankChoice()->Clear();
    Report(kProgram);
    EXPECT_EQ(page->GetLeft()->GetBankChoice()->GetCount(), 3u);

    // The page leaves the shared bank list when it goes: the list's next report reaches nobody.
    page->Destroy();
    RunFor(20);
    bankList->UpdateBankSelector(Protocol::FileTransfer::CPartInfo(), Protocol::FileTransfer::CFilePtrList(), 0);
}

// Pages shown as the main window shows them, light and dark, for looking at.
TEST_F(PartitionPanel, Screenshots)
{
    Partitions();
    sim->Partition(kProgram).deletedBlocks = 300;
    // Deals the files in turn to banks 0 and 1, six to each: i = 5 goes to bank 1, location 2. The
    // sizes grow from 20000 to 75000 bytes.
    for (unsigned i = 0; i < 12; ++i)
        sim->PutFile(kProgram, i % 2, i / 2, "Program " + std::to_string(i + 1), FtBytes(20000 + 5000 * i));
    Start();
    SConfig config;
    Product::Get()->GetPartition(2)->GetConfig(fm->GetPartitionConst(kProgram)->GetInfo(), 10, &config);
    frame->SetSize(1100, 560);
    CPartitionCtrl* page = Page(kProgram, config);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page, 1, wxEXPAND);
    frame->SetSizer(sizer);
    Report(kProgram);
    page->OnState(kProgram, ICallback::kState_Ready, wxString());
    CPartitionCtrl::SWarning warning;
    warning.level = 1;
    warning.text = "These programs must be converted first.";
    warning.showButton1 = true;
    warning.button1Label = "Convert";
    page->ShowWarning(warning);
    // Sends the colour change to a window and then to its children, down the whole tree. It is a
    // std::function because a lambda held in an auto variable could not call itself.
    const std::function<void(wxWindow*)> recolour = [&](wxWindow* window) {
        wxSysColourChangedEvent changed;
        changed.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(changed);
        for (wxWindow* child : window->GetChildren())
            recolour(child);
    };
    for (bool dark : {false, true})
    {
        // The appearance must be in force before the windows hear of the colour change, and it
        // lasts until the end of this pass. The wait further down gives the repaint time to happen
        // before the picture is taken.
        Brusk::Widget::CTestAppearance appearance(dark);
        recolour(frame);
        frame->Layout();
        frame->Refresh();
        RunFor(150);
        TestSupport::SaveScreenshot(frame, dark ? "partition-page-dark.png" : "partition-page-light.png");
    }
}
}  // namespace
}  // namespace Brusk::FileManager::View::PaneTest
