// The pane's file commands against the simulated instrument: the delete
// question and its answers, renames of several files, duplicates into free
// locations, and the restore of missing dependencies.
#include "External/Brusk/FileManager/View/DlgRename.h"
#include "External/Brusk/FileManager/View/tests/PaneFixture.h"

#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

namespace Brusk::FileManager::View::PaneTest
{
namespace
{
using Commands = CPaneTest;

// Holds a copy of what a message box showed. The box is gone once its handler has returned, so the
// test compares text and style from here.
struct SAsked
{
    wxString message;
    long style = 0;
};

// Builds the handler that wxTEST_DIALOG runs in place of showing the box: it stores text and style
// in *asked, then gives answer back as the button pressed. The pointer is kept, not the struct, so
// asked has to live until the dialog call is over.
CAnswer<wxMessageDialog> Answer(int answer, SAsked* asked)
{
    return CAnswer<wxMessageDialog>([=](wxMessageDialog* box) {
        *asked = {box->GetMessage(), box->GetMessageDialogStyle()};
        return answer;
    });
}

// Expected behind the question in the two cases where a sample is in use. The other questions must
// come without it.
const char* const kTip = "\n\nTip: If you want to replace a sample with another, and relink the programs using the old "
                         "sample to use the new sample, please use the \"Substitute\" command from the toolbar.";

// The panes are asked to delete and every question in the table is answered with No, so the files
// stay for the next case. A Yes comes at the very end, on the one sample no program needs.
TEST_F(Commands, DeleteQuestion)
{
    Partitions();
    // Lead needs Flute, Pad needs Flute and Oboe, and nothing needs Harp. Flute alone therefore
    // has 2 users. For the three samples together the expected 3 adds up per sample: 2 for Flute
    // and 1 for Oboe, with Pad counted under both.
    sim->PutFile(kProgram, 0, 0, "Lead", FtBytes(10)).deps = {Dep(kSampLib, "Flute")};
    sim->PutFile(kProgram, 0, 1, "Pad", FtBytes(10)).deps = {Dep(kSampLib, "Flute"), Dep(kSampLib, "Oboe")};
    for (unsigned i = 0; i < 3; ++i)
        sim->PutFile(kSampLib, 0, i, std::vector<std::string>{"Flute", "Oboe", "Harp"}[i], FtBytes(10));
    Start();
    // These two programs are the only files given dependencies, so theirs are the only ones to
    // read. It is done before the panes are made.
    ReadDeps({SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)});
    SConfig samples;
    samples.hasReferences = true;
    samples.isSampLib = true;
    // These words turn up in the expected questions. The program pane below gets no such names,
    // and its questions speak of "sound" and "sounds".
    samples.entityName = "sample";
    samples.relatedEntityNamePlural = "programs";
    CLibrarianCtrl* sampLib = Pane(kSampLib, samples, 20265);
    CLibrarianCtrl* programs = Pane(kProgram);
    const SFileSpec flute(kSampLib, 0, 0), oboe(kSampLib, 0, 1), harp(kSampLib, 0, 2);

    const struct
    {
        const char* name;
        CLibrarianCtrl* pane;
        std::vector<SFileSpec> specs;
        bool queued;
        wxString question;
        long icon;
    } cases[] = {
        {"one referenced", sampLib, {flute}, false,
         wxString("Are you sure you want to delete the sample \"Flute\"?\n\nThis sample is in use. If you proceed, the 2 "
                  "programs using this sample will be incomplete.") + kTip,
         wxICON_WARNING},
        {"three, two referenced", sampLib, {flute, oboe, harp}, false,
         wxString("Are you sure you want to delete these 3 samples?\n\n 2 of these samples are in use. If you proceed, "
                  "the 3 programs using these samples will be incomplete.") + kTip,
         wxICON_WARNING},
        {"nothing referenced", sampLib, {harp}, false, "Are you sure you want to delete the sample \"Harp\"?",
         wxICON_QUESTION},
        {"partition without references", programs, {SFileSpec(kProgram, 0, 0)}, false,
         "Are you sure you want to delete the sound \"Lead\"?", wxICON_QUESTION},
        {"queued files in download-queue mode", programs, {SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)}, true,
         "Are you sure you want to delete these 2 sounds from download queue?", wxICON_QUESTION},
    };
    for (const auto& c : cases)
    {
        // The wording "from download queue" takes two things: the pane in this mode and the queued
        // flag on the files.
        c.pane->SetDownloading(c.queued);
        for (const SFileSpec& at : c.specs)
            if (c.queued)
            {
                // Works on a copy of the pane's file and hands it back through OnFileState, the
                // way a change of state reaches the pane. The simulated instrument takes no part,
                // so nothing shows up in its log.
                Protocol::FileTransfer::CFile file = *c.pane->GetFiles().Find(at);
                file.SetFlag(Protocol::FileTransfer::eFlagQueued);
                c.pane->OnFileState(at.partition, file);
            }
        SAsked asked;
        // Starts as true so that the check for false proves DeleteFiles returned it. The Yes case
        // below starts from false for the same reason.
        bool deleted = true;
        wxTEST_DIALOG(deleted = c.pane->DeleteFiles(c.specs), Answer(wxID_NO, &asked));
        EXPECT_FALSE(deleted) << c.name;
        EXPECT_EQ(asked.message.ToStdString(), c.question.ToStdString()) << c.name;
        // The style also carries the bits for buttons and default, so just the two icon bits are
        // compared.
        EXPECT_EQ(asked.style & (wxICON_WARNING | wxICON_QUESTION), c.icon) << c.name;
        EXPECT_TRUE(asked.style & wxNO_DEFAULT) << c.name;
        EXPECT_EQ(progress.Last(), "Delete cancelled.") << c.name;
        // Ends the mode for the next case but leaves the files' queued flags as they are. The
        // mixed case after the loop builds on that.
        c.pane->SetDownloading(false);
    }
    // One check for the whole loop: five questions answered with No must have sent no change to
    // the instrument.
    EXPECT_EQ(Changes(), "");

    // One queued file among them and one that is not: no suffix.
    SAsked asked;
    programs->SetDownloading(true);
    // Lead still carries the queued flag from the last case of the table, so clearing Pad's flag
    // is enough to make the pair mixed.
    Protocol::FileTransfer::CFile pad = *programs->GetFiles().Find(SFileSpec(kProgram, 0, 1));
    pad.SetFlag(Protocol::FileTransfer::eFlagNone);
    programs->OnFileState(kProgram, pad);
    wxTEST_DIALOG(programs->DeleteFiles({SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)}),
                  Answer(wxID_NO, &asked));
    EXPECT_EQ(asked.message.ToStdString(), "Are you sure you want to delete these 2 sounds?");
    programs->SetDownloading(false);

    bool deleted = false;
    // DeleteSelection takes its files from the list's selection, where the cases above passed them
    // to DeleteFiles directly.
    sampLib->GetList()->SelectEntries({harp});
    wxTEST_DIALOG(deleted = sampLib->DeleteSelection(), Answer(wxID_YES, &asked));
    EXPECT_TRUE(deleted);
    ASSERT_TRUE(WaitReady());
    // The log writes a deletion as D with bank and location, so Harp at bank 0, location 2 gives
    // "D0,2".
    EXPECT_EQ(Changes(), "D0,2");
    EXPECT_EQ(sim->FindFile(kSampLib, 0, 2), nullptr);
}

// Types a name into a rename dialog and presses OK when it is enabled.
struct SRenameStep
{
    std::vector<wxString> tries;  // names typed in turn; the OK state after each is recorded
    // False ends the dialog with Cancel after the names have been typed.
    bool confirm;
};

// Runs the same rename of three files twice. The first run is cancelled in its last dialog and
// must leave the instrument untouched, which is why the second can start from the old names and
// use Alpha again.
TEST_F(Commands, RenameSeveralFiles)
{
    Partitions();
    // Keys is put in but never selected. It supplies the name of a file outside the rename that a
    // typed name can clash with.
    for (unsigned i = 0; i < 4; ++i)
        sim->PutFile(kProgram, 0, i, std::vector<std::string>{"Lead", "Pad", "Bass", "Keys"}[i], FtBytes(10));
    Start();
    SConfig config;
    // With duplicates allowed, a taken name would be no reason to disable OK, and the states
    // recorded below would show nothing.
    config.duplicateNamesAllowed = false;
    CLibrarianCtrl* pane = Pane(kProgram, config);
    const std::vector<SFileSpec> three = {SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1),
                                          SFileSpec(kProgram, 0, 2)};

    std::vector<bool> okStates;
    const auto step = [&](SRenameStep s) {
        // The step is captured by value because the parameter s is gone when the dialog opens. The
        // vector okStates is captured by reference, so three dialogs in a row add to one list.
        return CAnswer<CDlgRename>([s, &okStates](CDlgRename* dialog) {
            auto* field = wxDynamicCast(dialog->FindWindow("text"), wxTextCtrl);
            for (const wxString& name : s.tries)
            {
                field->SetValue(name);
                // Called directly so that the OK state read next belongs to the name just typed.
                dialog->ValidateName();
                okStates.push_back(dialog->FindWindow(wxID_OK)->IsEnabled());
            }
            return s.confirm ? wxID_OK : wxID_CANCEL;
        });
    };

    // The second dialog sees the first's new name as taken, its own name in
    // other case is free, another file's name in other case is not; a
    // cancelled third dialog sends nothing at all.
    pane->GetList()->SelectEntries(three);
    wxTEST_DIALOG(pane->RenameSelection(), step({{"Alpha"}, true}), step({{"alpha", "PAD"}, true}),
                  step({{"keys", "Gamma"}, false}));
    // In the order typed: Alpha is free, alpha clashes with the first dialog's Alpha, PAD is the
    // file's own name, keys clashes with Keys, and Gamma is free.
    EXPECT_EQ(okStates, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_EQ(progress.Last(), "Rename cancelled.");
    // An empty log straight after the call would prove little. A request still on its way has to
    // get the chance to show up first.
    Settle();
    EXPECT_EQ(Changes(), "");

    // The three files are not selected again: the selection made for the cancelled run still
    // serves.
    wxTEST_DIALOG(pane->RenameSelection(), step({{"Alpha"}, true}), step({{"PAD"}, true}), step({{"Gamma"}, true}));
    ASSERT_TRUE(WaitReady());
    // A rename is logged as N, the place, then the new name. The first two names were confirmed in
    // the cancelled run too, but they appear just once here, after the third dialog's OK.
    EXPECT_EQ(Changes(), "N0,0=Alpha N0,1=PAD N0,2=Gamma");
    EXPECT_EQ(sim->FindFile(kProgram, 0, 2)->name, "Gamma");
}

// Where names are unique, a partition listed while the instrument refused
// its files' details holds them under the unread name: the rename dialog's
// check of a name taken cannot see that the name typed is one of theirs. The
// rename is refused before its dialog, with the reason in a box, and nothing
// is renamed.
TEST_F(Commands, RenameWaitsForFilesWhoseDetailsWereRefused)
{
    Partitions();
    // Both sides have to rule out duplicates here: the instrument's partition and, further down,
    // the pane's configuration.
    sim->Partition(kProgram).info.namesMayRepeat = false;
    sim->PutFile(kProgram, 0, 0, "Lead", FtBytes(10));
    sim->PutFile(kProgram, 0, 1, "Pad", FtBytes(10));
    Start();
    SimInstrument::SFaultRule unread;
    unread.times = -1;
    // Added after Start and before the pane is made, so Start itself runs without the fault and
    // the pane gets its files while it is in force.
    sim->AddFault(PFT::eQryFileInfo, unread);
    SConfig config;
    config.duplicateNamesAllowed = false;
    CLibrarianCtrl* pane = Pane(kProgram, config);
    // Drops the requests made while the pane was filled, so the check for changes covers the
    // rename attempt alone.
    sim->ClearLog();
    pane->GetList()->SelectEntries({SFileSpec(kProgram, 0, 0)});
    SAsked asked;
    // Only a message box is expected. A rename dialog opening instead would fail the test.
    wxTEST_DIALOG(pane->RenameSelection(), Answer(wxID_OK, &asked));
    // The text counts from one: the file at bank 0, location 0 is named as 1:1, while Pad would be
    // 1:2.
    EXPECT_NE(asked.message.Find("did not give the details of the file at 1:1 of the Program partition"), wxNOT_FOUND)
        << asked.message;
    EXPECT_NE(asked.style & wxICON_ERROR, 0);
    Settle();
    EXPECT_EQ(Changes(), "");
    sim->ClearFaults();
    EXPECT_EQ(sim->FindFile(kProgram, 0, 0)->name, "Lead");
}

TEST_F(Commands, DuplicateIntoFreeLocations)
{
    Partitions();
    sim->PutFile(kProgram, 1, 15, "Last", FtBytes(10));
    sim->PutFile(kProgram, 0, 0, "First", FtBytes(10));
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    pane->SetBank(1);
    // Makes sure the pane shows a single bank first. Otherwise the later check for all banks would
    // pass without any switch.
    ASSERT_FALSE(pane->IsAllBanks());

    // The last file of the last bank wraps to bank 0, past the occupied first
    // location, and the pane switches to all banks to show the copy.
    pane->GetList()->SelectEntries({SFileSpec(kProgram, 1, 15)});
    pane->DuplicateSelection();
    ASSERT_TRUE(WaitReady());
    // A copy is logged as K with source and target. Location 0,0 is taken by First, so the search
    // ends at 0,1.
    EXPECT_EQ(Changes(), "K1,15>0,1");
    EXPECT_TRUE(pane->IsAllBanks());
    ASSERT_NE(sim->FindFile(kProgram, 0, 1), nullptr);
    EXPECT_EQ(sim->FindFile(kProgram, 0, 1)->data, FtBytes(10));
}

// Two duplicates of the same file: the first takes the last free location, the second finds none
// and has to stop by itself.
TEST_F(Commands, DuplicateWalkEnds)
{
    // Banks of 2, 0 and 2 locations, one location free.
    const unsigned p = sim->AddPartition("Program", 4096, 4096);
    sim->AddBank(p, "A", 2);
    sim->AddBank(p, "Z", 0);
    sim->AddBank(p, "B", 2);
    // Fills every location but 2,1. From the source at 0,1 the walk passes the empty bank 1 and
    // the occupied 2,0 before it gets there.
    for (const auto& [bank, location] : std::vector<std::pair<unsigned, unsigned>>{{0, 0}, {0, 1}, {2, 0}})
        sim->PutFile(p, bank, location, "F" + std::to_string(bank) + std::to_string(location), FtBytes(10));
    Start({p});
    CLibrarianCtrl* pane = Pane(p);
    pane->GetList()->SelectEntries({SFileSpec(p, 0, 1)});

    // The bank of no locations is stepped over.
    pane->DuplicateSelection();
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Changes(), "K0,1>2,1");
    // A duplicate that works leaves no status text, so the text checked further down can come from
    // the failure alone.
    EXPECT_TRUE(progress.status.empty());

    // Now full: one turn and the walk ends, with both texts and no request.
    sim->ClearLog();
    // The copy at 2,1 has to be part of what the pane knows before the second try, or the
    // partition would not count as full.
    Report(p);
    pane->GetList()->SelectEntries({SFileSpec(p, 0, 1)});
    pane->DuplicateSelection();
    Settle();
    EXPECT_EQ(Changes(), "");
    EXPECT_EQ(progress.Last(), "Duplicate failed: Program partition does not contain enough empty locations");
    EXPECT_EQ(progress.errors, std::vector<wxString>{"Duplicate Failed: Duplicate failed since Program partition "
                                                     "does not contain enough empty locations."});
}

// Activating a row asks the instrument to focus a file when exactly one is selected. With two
// selected no request may go out.
TEST_F(Commands, ActivatingARowFocusesOnlyASingleSelection)
{
    Partitions();
    sim->PutFile(kProgram, 0, 0, "Lead", FtBytes(10));
    sim->PutFile(kProgram, 0, 1, "Pad", FtBytes(10));
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    const struct
    {
        const char* name;
        std::vector<SFileSpec> selected;
        const char* changes;
    } cases[] = {
        {"one row", {SFileSpec(kProgram, 0, 1)}, "F0,1"},
        {"two rows", {SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)}, ""},
    };
    for (const auto& c : cases)
    {
        // Clears log and selection for each case, so the second one sees neither the first's F0,1
        // nor its selected row.
        sim->ClearLog();
        pane->ListCtrlSelectNone();
        pane->GetList()->SelectEntries(c.selected);
        wxCommandEvent activated(EVT_FILELISTCTRL_ITEM_ACTIVATED);
        // ProcessEvent runs the pane's handler before it returns. What is left to wait for is the
        // instrument's side.
        pane->GetEventHandler()->ProcessEvent(activated);
        ASSERT_TRUE(WaitReady()) << c.name;
        EXPECT_EQ(Changes(), c.changes) << c.name;
    }
}

// Records what the pane asks the restore step to fetch.
class CRecordingRestore final : public IRestoreStep
{
public:
    // The arguments of one RestoreFiles call, copied so that they can be compared after the call
    // has ended.
    struct SCall
    {
        std::vector<wxString> files;
        std::set<SFileSpec> programs;
        unsigned partition;
    };
    // The pane's step is created by a factory and may be gone before the checks run, so the
    // records live in the test's vector and the step just refers to it.
    explicit CRecordingRestore(std::vector<SCall>& calls) : m_calls(calls) {}
    // The command interface is not needed, since this step records requests and sends nothing.
    void Hack_ConnectCommandEx(ICommandEx*) override {}
    int RestoreFiles(const std::set<Util::SRepairFile>& files, const std::set<SFileSpec>& programs,
                     unsigned partition) override
    {
        SCall call{{}, programs, partition};
        // The files come from a std::set, so they are recorded in its order and without repeats.
        // Each is written as name@partition, for example Flute@2 for a sample.
        for (const auto& file : files)
            call.files.push_back(file.name + "@" + std::to_string(file.partition));
        m_calls.push_back(call);
        return 0;
    }

private:
    std::vector<SCall>& m_calls;
};

// Asks for a restore twice, once with Pad selected and once with nothing selected, and compares
// the files and programs handed to the step.
TEST_F(Commands, RestoreSelectedOrAll)
{
    std::vector<CRecordingRestore::SCall> calls;
    RegisterRestoreStep([&](Util::IRestore&) { return std::make_unique<CRecordingRestore>(calls); });
    Partitions();
    // The sample partition stays empty, so every dependency is missing. Strings is needed by both
    // programs and must still be asked for once.
    sim->PutFile(kProgram, 0, 0, "Lead", FtBytes(10)).deps = {Dep(kSampLib, "Strings"), Dep(kSampLib, "Choir")};
    sim->PutFile(kProgram, 0, 1, "Pad", FtBytes(10)).deps = {Dep(kSampLib, "Flute"), Dep(kSampLib, "Strings")};
    Start();
    ReadDeps({SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)});
    SConfig programs;
    programs.hasDependencies = true;
    CLibrarianCtrl* pane = Pane(kProgram, programs);

    pane->GetList()->SelectEntries({SFileSpec(kProgram, 0, 1)});
    // The two requests also take different ways in: this one calls the method, the next goes
    // through the list's repair event.
    pane->RestoreDependencies();
    pane->ListCtrlSelectNone();
    wxCommandEvent repair(EVT_FILELISTCTRL_REPAIR_DEPENDENCIES);
    pane->GetEventHandler()->ProcessEvent(repair);
    // Takes the factory back before the first ASSERT, which could leave the test early. The
    // factory refers to the local calls and must not stay registered beyond it.
    RegisterRestoreStep({});

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].files, (std::vector<wxString>{"Flute@2", "Strings@2"}));
    EXPECT_EQ(calls[0].programs, (std::set<SFileSpec>{SFileSpec(kProgram, 0, 1)}));
    EXPECT_EQ(calls[1].files, (std::vector<wxString>{"Choir@2", "Flute@2", "Strings@2"}));
    // Without a selection the set of programs stays empty even though the files belong to both
    // Lead and Pad.
    EXPECT_TRUE(calls[1].programs.empty());
    EXPECT_EQ(calls[1].partition, kProgram);
}
}  // namespace
}  // namespace Brusk::FileManager::View::PaneTest
