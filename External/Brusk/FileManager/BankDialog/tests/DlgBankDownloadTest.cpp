/*
 * Checks the bank download dialog against fake instruments, with real files in a temporary folder
 * as its sources. A table drives most of it: each row sets up a partition, writes its source
 * files, opens a dialog on them, may press a radio button, and compares labels, buttons and
 * destination with the row's expectations. Details and Download are pressed only after those
 * common checks, because they resize or end the dialog. A separate test follows one dialog through
 * a sample conversion, while it must refuse input, and after it. Events are sent straight to the
 * controls or the dialog, so no test runs a modal loop of its own.
 */
#include "External/Brusk/FileManager/BankDialog/DlgBankDownload.h"

#include "External/Brusk/FileManager/Feature/tests/KaldoImages.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/Repair/tests/RepairFixture.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "tests/support/ModalHook.h"
#include "tests/support/WindowShot.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace BankDialogTests
{
using namespace RulesTests;
using namespace FileStreamFixtures;
using Brusk::FileManager::Feature::CDlgBankDownload;

constexpr unsigned kProgram = 2;

class CCommand : public CFakeCommand
{
public:
    // Accepts whatever extension the sources have, so the rows depend on counts, banks and space
    // alone. The message argument is left untouched.
    bool PreDownload_IsExtsOk(unsigned, CLocalFileCollection const&, wxString&) const override { return true; }
};

// Answers one message box Yes and keeps its text and title.
class CYes : public wxExpectModalBase<wxMessageDialog, CYes>
{
public:
    // The strings belong to the caller and must outlive the expectation, which writes to them when
    // the box opens.
    CYes(wxString* text, wxString* title) : m_text(text), m_title(title) {}

protected:
    // The base class makes this const, which is why the results leave through pointers and not
    // through members.
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *m_text = dialog->GetMessage();
        *m_title = dialog->GetTitle();
        return wxID_YES;
    }

private:
    wxString* m_text;
    wxString* m_title;
};

// The Program partition as the instrument reports it.
struct SInstrument
{
    // With the default 50 entries a partition holds 8 * 50 = 400 files, the limit named in the row
    // of 401 programs.
    unsigned banks = 8;
    unsigned entries = 50;
    // Banks past the end of the vector stay empty: {40} fills 40 places of the first bank and none
    // of the others. It must not list more banks than the partition has.
    std::vector<unsigned> held;  // files per bank, named H<bank>_<i>
    // The default is ample, so space matters only in rows that lower it.
    uint32_t freeBlocks = 100000;
    uint32_t blockSize = 1024;
    // The rows expect these to count as free space only if eraseSupported is set.
    uint32_t deletedBlocks = 0;
    bool eraseSupported = true;
};

// count files named <prefix><i> in folder (below the row's folder), carrying bank (-1 none).
struct SSource
{
    // The name matters: the rows expect folders "Bank A" and "Bank C" to be taken as a bank layout
    // and offered as a replacement of all banks, but not "x" and "y" with the same bank numbers in
    // their files.
    std::string folder;
    unsigned count;
    int bank = -1;
    std::string prefix = "P";
};

// What the row does to the dialog. kAdd and kReplace act before the common checks, kDetails and
// kOk after them; kNone leaves what the dialog chose by itself.
enum class EChoice
{
    kNone,
    kAdd,
    kReplace,
    kDetails,  // shows the details, then hides them again
    // Presses Download and answers the question Yes, so the row has to set question too.
    kOk,
};

// One row: the setup, one choice and the expected state. Empty source and warning texts are
// compared as empty labels, while a null item is not compared at all.
struct SCase
{
    const char* name;
    SInstrument instrument;
    std::vector<SSource> sources;
    EChoice choice = EChoice::kNone;
    const char* source = "";
    const char* warning = "";
    bool download = true;
    bool allBanks = false;
    // The bank the dialog must report. Rows in all banks mode expect -2 here.
    int destination = 0;
    // The expected state, not the pressed button: 51 files for banks of 50 must select replacement
    // without a click.
    bool replace = false;
    // False in the all banks rows, and also where the files' own bank number fixes the
    // destination.
    bool choiceEnabled = true;
    const char* item = nullptr;      // the bank choice's selected item
    const char* caption = nullptr;   // kDetails
    unsigned grey = 0;               // kDetails: items shown as already downloaded
    const char* question = nullptr;  // kOk
};

class DlgBankDownloadTest : public ::testing::Test
{
protected:
    // Builds a fresh command for the row. The connection comes first because it supplies the
    // partition that the rest then overwrites with the row's numbers.
    void Instrument(const SInstrument& s)
    {
        // Frees the previous row's command. That row's dialog was given a reference to it and must
        // be gone by now, which the loop ensures by keeping the dialog local to one pass.
        m_command = std::make_unique<CCommand>();
        FeatureTests::ConnectKaldo5(*m_command);
        CPartition& programs = *m_command->GetPartition(kProgram);
        programs.SetDedicatedBanks(true);
        auto& props = programs.GetProps();
        props.m_bankCnt = s.banks;
        props.m_blockSize = s.blockSize;
        // Without overhead a small file takes one block, so three files at 512 KiB a block need
        // the 1.5 MB the warnings name.
        props.m_fileOverhead = 0;
        for (unsigned bank = 0; bank < s.banks; ++bank)
        {
            // Bank 3 becomes "Bank D". The expected items and the bank folders of the rows rely on
            // these names.
            props.m_banks[bank].SetBankName(wxString::Format(wxS("Bank %c"), char('A' + bank)));
            props.m_banks[bank].SetEntryCnt(s.entries);
        }
        // Names such as H0_0 and H0_1 are what a source with prefix "H0_" writes again, which
        // makes those files count as already downloaded.
        for (unsigned bank = 0; bank < s.held.size(); ++bank)
            for (unsigned i = 0; i < s.held[bank]; ++i)
                programs.AddFile(CFakeCommand::File(kProgram, bank, i, wxString::Format(wxS("H%u_%u"), bank, i)));
        // Set after the files are added, so the row's block counts are the final ones.
        programs.GetState().m_freeBlocks = s.freeBlocks;
        programs.GetState().m_deletedBlocks = s.deletedBlocks;
        props.m_eraseSupported = s.eraseSupported;
    }

    // Writes the files and returns them as a collection. For row "row1", {"s", 3} gives
    // row1/s/P0.tv5p to row1/s/P2.tv5p; the row folder keeps equal names of different rows apart.
    CLocalFileCollection Sources(const std::string& row, const std::vector<SSource>& sources)
    {
        CLocalFileCollection files;
        for (const SSource& s : sources)
            for (unsigned i = 0; i < s.count; ++i)
            {
                SVbin v;
                // The header marks a file without a bank by 0xFFFF, so -1 is mapped explicitly.
                v.bank = uint16_t(s.bank < 0 ? 0xFFFF : s.bank);
                // Restarts at 0 for each source, so files of two sources can carry the same entry
                // number.
                v.entry = uint16_t(i);
                const std::string path = row + "/" + s.folder + "/" + s.prefix + std::to_string(i) + ".tv5p";
                // Runs for every file; with wxPATH_MKDIR_FULL missing parents are created and an
                // existing folder is no error.
                wxFileName::Mkdir(wxFileName(m_dir.GetDir() + wxS("/") + path).GetPath(), wxS_DIR_DEFAULT,
                                  wxPATH_MKDIR_FULL);
                files.Add(CLocalFile::S_GetPtr(WriteFile(m_dir, path, MakeVbin(v))));
            }
        return files;
    }

    // Handles the event before returning, so the caller can check the result at once. Being a
    // command event, it travels up from the control to the dialog if the control does not handle
    // it.
    static void Click(wxWindow* control, wxEventType type)
    {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        control->ProcessWindowEvent(event);
    }

    // Counts matching items at every depth below parent, not parent itself. Both the suffix and
    // the grey colour are required, so an item with only one of them is missed and the row's count
    // fails.
    static unsigned GreyItems(wxTreeCtrl& tree, const wxTreeItemId& parent)
    {
        unsigned grey = 0;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree.GetFirstChild(parent, cookie); item.IsOk();
             item = tree.GetNextChild(parent, cookie))
        {
            if (tree.GetItemText(item).EndsWith(wxS(" (already downloaded)")) &&
                tree.GetItemTextColour(item) == wxColour(128, 128, 128))
                ++grey;
            // Each level of the recursion has its own cookie, so the walk over the siblings is not
            // disturbed.
            grey += GreyItems(tree, item);
        }
        return grey;
    }

    std::unique_ptr<CCommand> m_command;
    Brusk::FileSystem::CTempFolder m_dir{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
};

TEST_F(DlgBankDownloadTest, WhatTheUserSeesForSourcesAndChoices)
{
    // 40 of 50 places are taken, so the first bank has 10 free: 12 files lack 2, but fit when the
    // bank is replaced.
    const SInstrument tenFree{.held = {40}};
    // 100 places with 10 free. 60 files lack 50, which clearing could still provide; 120 files
    // lack 110, more than the partition has, and get a different warning.
    const SInstrument twoBanksTenFree{.banks = 2, .held = {40, 50}};
    // Places are free but blocks are not, so only the memory warning can appear.
    const SInstrument noSpace{.held = {40}, .freeBlocks = 0, .blockSize = 512 * 1024};
    // Expected numbers follow from the setup. With 48 of 50 places taken, 3 files lack 1 place;
    // three deleted blocks cover three files of one block each; five files in blocks of 1 GiB
    // against 4 free blocks lack 1 GiB, shown as 1024.0 MB.
    const std::vector<SCase> cases = {
        {.name = "empty list",
         .source = "Please browse for programs to download.",
         .download = false},
        {.name = "three new programs", .instrument = tenFree, .sources = {{"s", 3}}, .source = "3 programs"},
        {.name = "two of five already downloaded",
         .instrument = tenFree,
         .sources = {{"s", 3}, {"s", 2, -1, "H0_"}},
         .choice = EChoice::kDetails,
         .source = "5 programs (2 already downloaded)",
         .caption = "3 programs to download:",
         .grey = 2},
        {.name = "a bank short of locations",
         .instrument = tenFree,
         .sources = {{"s", 12}},
         .source = "12 programs",
         .warning = "Bank requires 2 additional free locations.",
         .download = false},
        {.name = "replace frees the whole bank",
         .instrument = tenFree,
         .sources = {{"s", 12}},
         .choice = EChoice::kReplace,
         .source = "12 programs",
         .replace = true},
        {.name = "more than all banks hold",
         .instrument = tenFree,
         .sources = {{"s", 401}},
         .source = "401 programs",
         .warning = "Partition can only contain 400 programs.",
         .download = false,
         .allBanks = true,
         .destination = -2,
         .replace = true,
         .choiceEnabled = false,
         .item = "All Banks (40 programs)"},
        {.name = "more missing locations than the banks have",
         .instrument = twoBanksTenFree,
         .sources = {{"s", 120}},
         .choice = EChoice::kAdd,
         .source = "120 programs",
         .warning = "Partition does not have 110 locations.",
         .download = false,
         .allBanks = true,
         .destination = -2,
         .choiceEnabled = false},
        {.name = "a partition short of locations",
         .instrument = twoBanksTenFree,
         .sources = {{"s", 60}},
         .choice = EChoice::kAdd,
         .source = "60 programs",
         .warning = "Partition requires 50 additional free locations.",
         .download = false,
         .allBanks = true,
         .destination = -2,
         .choiceEnabled = false},
        {.name = "short of a location and of memory",
         .instrument = {.held = {48}, .freeBlocks = 0, .blockSize = 512 * 1024},
         .sources = {{"s", 3}},
         .source = "3 programs",
         .warning = "Bank requires 1 additional free location\nand 1.5 MB additional free space.",
         .download = false},
        {.name = "short of memory only",
         .instrument = noSpace,
         .sources = {{"s", 3}},
         .source = "3 programs",
         .warning = "1.5 MB additional free space required.",
         .download = false},
        {.name = "deleted blocks count where the partition erases them",
         .instrument = {.held = {40}, .freeBlocks = 0, .blockSize = 512 * 1024, .deletedBlocks = 3},
         .sources = {{"s", 3}},
         .source = "3 programs"},
        {.name = "deleted blocks do not count where the partition cannot erase them",
         .instrument = {.held = {40}, .freeBlocks = 0, .blockSize = 512 * 1024, .deletedBlocks = 3,
                        .eraseSupported = false},
         .sources = {{"s", 3}},
         .source = "3 programs",
         .warning = "1.5 MB additional free space required.",
         .download = false},
        {.name = "sums past 4 GiB",
         .instrument = {.freeBlocks = 4, .blockSize = 1u << 30},
         .sources = {{"s", 5}},
         .source = "5 programs",
         .warning = "1024.0 MB additional free space required.",
         .download = false},
        {.name = "more files than the first bank has entries",
         .instrument = {},
         .sources = {{"s", 51}},
         .source = "51 programs",
         .warning = "This will replace all banks.",
         .allBanks = true,
         .destination = -2,
         .replace = true,
         .choiceEnabled = false,
         .item = "All Banks (0 programs)"},
        {.name = "banks laid out in bank folders",
         .instrument = {},
         .sources = {{"Bank A", 2, 0}, {"Bank C", 2, 2}},
         .choice = EChoice::kOk,
         .source = "4 programs",
         .warning = "This will replace all banks.",
         .allBanks = true,
         .destination = -2,
         .replace = true,
         .choiceEnabled = false,
         .question = "This will replace all programs in all banks.\n\nDo you wish to continue?"},
        {.name = "several banks not in bank folders",
         .instrument = {},
         .sources = {{"x", 2, 0}, {"y", 2, 2}},
         .choice = EChoice::kReplace,
         .source = "4 programs",
         .allBanks = true,
         .destination = -2,
         .replace = false,
         .choiceEnabled = false},
        {.name = "files of one bank go back to it",
         .instrument = {},
         .sources = {{"s", 3, 3}},
         .source = "3 programs",
         .destination = 3,
         .choiceEnabled = false,
         .item = "Bank D (0 programs)"},
        {.name = "files in two folders",
         .instrument = {},
         .sources = {{"one", 2}, {"two", 2, -1, "Q"}},
         .choice = EChoice::kDetails,
         .source = "4 programs",
         .caption = "4 programs in 2 folders to download:"},
    };
    int row = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Instrument(c.instrument);
        const CLocalFileCollection files = Sources("row" + std::to_string(row++), c.sources);
        // Every dialog starts on the first bank with the add action, so any other destination or a
        // replacement without a click is the dialog's own decision.
        CDlgBankDownload dialog(files, wxS("program"), *m_command, kProgram, 0, CDlgBankDownload::kAction_Add);
        switch (c.choice)
        {
        case EChoice::kAdd:
            // SetValue sends no event in wxWidgets, so the click has to follow for the dialog to
            // notice the choice.
            dialog.GetAddRadio()->SetValue(true);
            Click(dialog.GetAddRadio(), wxEVT_RADIOBUTTON);
            break;
        case EChoice::kReplace:
            dialog.GetReplaceRadio()->SetValue(true);
            Click(dialog.GetReplaceRadio(), wxEVT_RADIOBUTTON);
            break;
        default: break;
        }

        EXPECT_EQ(dialog.GetTitle(), wxS("Program Download"));
        EXPECT_EQ(dialog.GetSourceText()->GetLabel(), wxString(c.source));
        EXPECT_EQ(dialog.GetWarningText()->GetLabel(), wxString(c.warning));
        // IsShown reports the control's own flag, so it works although the dialog is not on
        // screen.
        EXPECT_EQ(dialog.GetWarningIcon()->IsShown(), *c.warning != 0);
        EXPECT_EQ(dialog.GetButton(CDlgBankDownload::kId_Download)->IsEnabled(), c.download);
        EXPECT_EQ(dialog.GetButton(CDlgBankDownload::kId_Details)->IsEnabled(), !c.sources.empty());
        // The browse buttons belong to a dialog opened without files; one opened with sources
        // hides them.
        EXPECT_EQ(dialog.GetButton(CDlgBankDownload::kId_Files)->IsShown(), c.sources.empty());
        EXPECT_EQ(dialog.GetButton(CDlgBankDownload::kId_Folder)->IsShown(), c.sources.empty());
        EXPECT_EQ(dialog.IsAllBanksMode(), c.allBanks);
        EXPECT_EQ(dialog.GetDestinationBank(), c.destination);
        EXPECT_EQ(dialog.IsReplaceBank(), c.replace);
        EXPECT_EQ(dialog.GetBankChoice()->IsEnabled(), c.choiceEnabled);
        if (c.item)
            EXPECT_EQ(dialog.GetBankChoice()->GetStringSelection(), wxString(c.item));
        // The bank choice shows its entries whole.
        dialog.GetBankChoice()->InvalidateBestSize();
        // The best size is cached, so it is dropped first and measured again from the present
        // entries.
        EXPECT_GE(dialog.GetBankChoice()->GetSize().x, dialog.GetBankChoice()->GetBestSize().x);

        if (c.choice == EChoice::kDetails)
        {
            // Taken before the click, since opening the details must add exactly 200 to the height
            // and nothing to the width.
            const wxSize compact = dialog.GetSize();
            Click(dialog.GetButton(CDlgBankDownload::kId_Details), wxEVT_BUTTON);
            EXPECT_EQ(dialog.GetButton(CDlgBankDownload::kId_Details)->GetLabel(), wxS("Hide Details <<"));
            EXPECT_EQ(dialog.GetSize(), wxSize(compact.x, compact.y + 200));
            EXPECT_EQ(dialog.GetCaption()->GetLabel(), wxString(c.caption));
            EXPECT_EQ(GreyItems(*dialog.GetTree(), dialog.GetTree()->GetRootItem()), c.grey);
            // Shown only for the picture; wxYield lets the window paint before it is captured.
            dialog.Show();
            wxYield();
            TestSupport::SaveScreenshot(&dialog, (std::string("BankDownload-") + c.name + ".png").c_str());
            dialog.Hide();
            Click(dialog.GetButton(CDlgBankDownload::kId_Details), wxEVT_BUTTON);
            EXPECT_EQ(dialog.GetSize(), dialog.GetCompactSize());
        }
        if (c.choice == EChoice::kOk)
        {
            wxString text, title;
            // The question opens while the click is being handled, so the click itself has to run
            // inside the macro that answers it.
            wxTEST_DIALOG(Click(dialog.GetButton(CDlgBankDownload::kId_Download), wxEVT_BUTTON), CYes(&text, &title));
            EXPECT_EQ(text, wxString(c.question));
            EXPECT_EQ(title, wxS("Bank Download"));
            EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
        }
        // Any value of the variable, even an empty one, turns on a picture of every row.
        if (std::getenv("KORVALO_SCREENSHOTS"))
        {
            dialog.Show();
            wxYield();
            TestSupport::SaveScreenshot(&dialog, (std::string("BankDownload-") + c.name + "-main.png").c_str());
            dialog.Hide();
        }
    }
}

// Sample files the model must convert: while they convert, the browse buttons
// and Cancel are off, a warning asks to wait, and Download, Cancel and closing
// the window are ignored.
TEST(DlgBankDownloadConversion, TheDialogWaitsForTheSampleConversion)
{
    // Declared first and therefore destroyed last, after the dialog and the command that work
    // under it.
    RepairTests::CModelScope model(RepairTests::EModel::kTakesGen4);
    RepairTests::STempDir dir;
    CCommand command;
    CPartition& samples = command.AddImage(wxS("Samp Lib"));
    // With 100 places in each bank and plenty of blocks, no shortage warning can hide behind the
    // waiting text; the empty warning at the end depends on this.
    for (unsigned bank = 0; bank < samples.GetProps().m_bankCnt; ++bank)
        samples.GetProps().m_banks[bank].SetEntryCnt(100);
    samples.GetProps().m_blockSize = 4096;
    samples.GetState().m_freeBlocks = 100000;
    command.Connect();
    CDlgBankDownload dialog(CLocalFileCollection(), wxS("sample"), command, 0, 0, CDlgBankDownload::kAction_Add);
    wxString question;
    // The Yes allows the conversion, which is still running when OnFileList returns.
    wxTEST_DIALOG(dialog.OnFileList(RepairTests::Files({RepairTests::WriteGen3(dir, "Choir")})),
                  RepairTests::CAnswer(wxID_YES, &question));
    // Stops the test here if nothing is converting, as the checks below would then say nothing
    // about waiting.
    ASSERT_TRUE(dialog.IsTranscoding());
    EXPECT_EQ(dialog.GetWarningText()->GetLabel(), wxS("Please wait for sample conversion to complete"));
    EXPECT_TRUE(dialog.GetWarningIcon()->IsShown());
    for (const auto id : {CDlgBankDownload::kId_Files, CDlgBankDownload::kId_Folder, CDlgBankDownload::kId_Cancel})
        EXPECT_FALSE(dialog.GetButton(id)->IsEnabled());

    // Neither wxID_OK nor wxID_CANCEL is 0, so a press that got through would show in the return
    // code.
    dialog.SetReturnCode(0);
    for (const auto id : {CDlgBankDownload::kId_Download, CDlgBankDownload::kId_Cancel})
    {
        // Sent to the dialog itself, since a disabled button yields no clicks: the handlers must
        // refuse too, not just the buttons.
        wxCommandEvent press(wxEVT_BUTTON, id);
        dialog.ProcessWindowEvent(press);
    }
    // Closing is a separate path from the Cancel button, and a wxDialog normally treats it as a
    // cancel.
    dialog.Close();
    EXPECT_EQ(dialog.GetReturnCode(), 0);

    ASSERT_TRUE(RepairTests::RunUntil([&] { return !dialog.IsTranscoding(); }));
    RepairTests::Settle();
    EXPECT_EQ(dialog.GetWarningText()->GetLabel(), wxString());
    EXPECT_FALSE(dialog.GetWarningIcon()->IsShown());
    for (const auto id : {CDlgBankDownload::kId_Files, CDlgBankDownload::kId_Folder, CDlgBankDownload::kId_Cancel})
        EXPECT_TRUE(dialog.GetButton(id)->IsEnabled());
    EXPECT_EQ(dialog.GetSourceText()->GetLabel(), wxS("1 sample"));
    // The same press that was ignored during the conversion now ends the dialog, which shows that
    // the earlier 0 came from the waiting and not from the way the event is sent.
    wxCommandEvent cancel(wxEVT_BUTTON, CDlgBankDownload::kId_Cancel);
    dialog.ProcessWindowEvent(cancel);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
}
}  // namespace BankDialogTests
