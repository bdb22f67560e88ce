// The suggested-deletion page, its dialog and the report, under Xvfb, over a
// command stand-in whose partitions are named like a Dorsa 2's.

#include "External/Brusk/FileManager/Feature/tests/FeatureFakes.h"
#include "External/Brusk/FileManager/Format/tests/ShortStream.h"
#include "External/Brusk/FileManager/Repair/AutoDelete.h"
#include "External/Brusk/FileManager/Repair/Restore.h"
#include "External/Brusk/FileManager/Repair/tests/LibraryDouble.h"
#include "External/Brusk/FileManager/Repair/tests/RepairFixture.h"
#include "External/Brusk/Platform/tests/RecordingDesktop.h"
#include "External/Brusk/Widget/StaticText.h"
#include "tests/support/WindowShot.h"

#include <wx/button.h>
#include <wx/ffile.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/timer.h>

namespace
{
using namespace Brusk::FileManager::Util;
namespace FT = FeatureTests;
using RepairTests::CModelScope;
using RepairTests::EModel;

constexpr unsigned kMiB = 1048576;

// Samp Lib holds A (large), B and C; Prog 0 uses A, Prog 1 uses A and B, and
// the piano Grand uses C. No partition has free room.
class CScene : public IRestore
{
public:
    CScene() : restore(this)
    {
        FT::AddImages(command);
        command.Connect();
        for (unsigned p : {FT::kProgram, FT::kPiano})
            command.GetPartition(p)->GetProps().m_depsSupported = true;
        // A is 1572864 bytes, which the report prints as 1.5 MB. The three together come to
        // 1574864 bytes, so a request for 10 MiB can't be met even by deleting them all.
        const struct
        {
            const char* name;
            unsigned size;
        } kSounds[] = {{"A", 3 * kMiB / 2}, {"B", 1000}, {"C", 1000}};
        unsigned location = 0;
        for (const auto& s : kSounds)
        {
            // The counter places A at location 0, B at 1 and C at 2. The lists given to AddUser
            // below are these locations.
            Samples().AddFile(FT::SizedFile(FT::kSampLib, 0, location++, s.name, s.size));
            library.urls[s.name] = wxString("u:") + s.name;
        }
        AddUser(FT::kProgram, 0, "Prog 0", {0});
        AddUser(FT::kProgram, 1, "Prog 1", {0, 1});
        AddUser(FT::kPiano, 5, "Grand", {2});
        restore.Hack_ConnectCommandEx(&command);
    }

    Brusk::FileManager::CPartition& Samples() { return *command.GetPartition(FT::kSampLib); }
    // Suggests deletions for the bytes, keeping the sounds of the programs.
    void Suggest(int64_t bytes, std::set<SFileSpec> programs = {})
    {
        // Emptied first, so a second call in the same test sees its own suggestions and not those
        // of the call before.
        restore.ClearSuggestedDeleteList();
        // A failed ASSERT leaves only this helper; the test that called it goes on with its own
        // checks.
        ASSERT_EQ(restore.CollectAutoDeleteFiles(programs, Samples(), bytes), 0);
    }
    // Returned as a set, so the tests compare which sounds are suggested and don't depend on the
    // order of the list.
    std::set<wxString> Suggested()
    {
        std::set<wxString> names;
        for (const auto& entry : restore.GetSuggestedDeleteList())
            names.insert(entry.file->GetName());
        return names;
    }

    void Restore_OnText(const wxString&) override {}
    void Restore_OnProgress(unsigned) override {}

    // The order of these members matters: the model is current before the command is built and
    // until after it is gone, and restore, declared last, is destroyed before the command and the
    // library it works with.
    CModelScope model{EModel::kTakesGen4};
    RepairTests::CLibraryDouble library;
    FT::CFakeCommand command;
    CRestore restore;

private:
    void AddUser(unsigned partition, unsigned location, const char* name, std::vector<unsigned> sounds)
    {
        std::vector<FT::SDepSpec> deps;
        for (unsigned sound : sounds)
        {
            FT::SDepSpec dep;
            dep.refKind = FT::SDepSpec::eRefByAddress;
            dep.status = 0;
            dep.partition = FT::kSampLib;
            dep.bank = 0;
            dep.location = sound;
            // The stored name matches the sound at that location.
            // ASoundHeldByPlaceWithoutANameIsKept builds its reference by hand to leave the name
            // out.
            std::strncpy(dep.name, sound == 0 ? "A" : sound == 1 ? "B" : "C", sizeof dep.name - 1);
            deps.push_back(dep);
        }
        FT::CInstrFile file = FT::SizedFile(partition, 0, location, name, 1000);
        file.SetDeps(deps);
        file.SetDepState(Brusk::Protocol::FileTransfer::eDepStateValid);
        command.GetPartition(partition)->AddFile(file);
    }
};

// Records what the page tells its owner.
class COwner : public IAutoDelete
{
public:
    // Each value the page reported, in order, so a test sees the number of calls as well as the
    // last answer.
    std::vector<bool> allowed;
    int changes = 0;
    void AutoDelete_AllowNext(bool allow) override { allowed.push_back(allow); }
    void AutoDelete_OnChange() override { ++changes; }
};

void Choose(wxRadioButton* radio)
{
    // SetValue changes the button without sending an event, so the one a click would cause is
    // built and sent by hand; without it the page would not hear of the choice.
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    radio->GetEventHandler()->ProcessEvent(event);
}

// A label as one line: the page wraps its texts to its width.
wxString Words(const wxWindow* window)
{
    wxString text = window->GetLabel();
    text.Replace("\n", " ");
    // Replace returns how many pairs it changed, so the loop runs until none is left: four spaces
    // become two, then one, and the next pass finds nothing.
    while (text.Replace("  ", " "))
        ;
    return text;
}

// Runs the dialog modally and presses a button once it is drawn (keeping a
// screenshot when asked for); a timer ends a loop that the button did not end.
int Press(CAutoDeleteDialog& dialog, int id, const char* shot)
{
    wxTimer guard, press;
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Ends a stuck loop with -1, which matches no result in the state table, so the test fails
        // instead of hanging.
        if (dialog.IsModal())
            dialog.EndModal(-1);
    });
    press.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        TestSupport::SaveScreenshot(&dialog, shot);
        // The event goes to the dialog itself with the button's id, so this tests what the dialog
        // does with the press; whether the button is enabled is checked apart from it.
        wxCommandEvent event(wxEVT_BUTTON, id);
        dialog.ProcessWindowEvent(event);
    });
    // Both timers are started before ShowModal, which blocks, and fire inside its loop. The press
    // comes after 200 ms and the guard after 10 seconds; both are locals, so a guard not yet due
    // ends with this function.
    guard.StartOnce(10000);
    press.StartOnce(200);
    return dialog.ShowModal();
}
}  // namespace

TEST(SuggestedDeletions, SoundsTheProgramsUseAreKept)
{
    CScene scene;
    // A single byte is covered by any one file, so exactly one suggestion is expected.
    scene.Suggest(1);
    EXPECT_EQ(scene.Suggested(), std::set<wxString>{"C"});
    // The kept set takes any file that uses sounds, here the piano at location 5. C must then drop
    // out and another sound take its place; which one is left open.
    scene.Suggest(1, {SFileSpec(FT::kPiano, 0, 5)});
    EXPECT_EQ(scene.Suggested().count("C"), 0u) << "Grand uses it";
    EXPECT_EQ(scene.Suggested().size(), 1u);
}

// A program that holds its sound by place with no name stored keeps that
// sound out of the suggestions like any other.
TEST(SuggestedDeletions, ASoundHeldByPlaceWithoutANameIsKept)
{
    CScene scene;
    FT::SDepSpec dep;
    dep.refKind = FT::SDepSpec::eRefByAddress;
    dep.status = 0;
    dep.partition = FT::kSampLib;
    dep.bank = 0;
    // Location 2 is C. The name is left unset, so the place is all that ties the program to its
    // sound.
    dep.location = 2;
    FT::CInstrFile program = FT::SizedFile(FT::kProgram, 0, 2, "Prog 2", 1000);
    program.SetDeps({dep});
    program.SetDepState(Brusk::Protocol::FileTransfer::eDepStateValid);
    scene.command.GetPartition(FT::kProgram)->AddFile(program);
    // More than every sound frees: all that may go are suggested.
    scene.Suggest(10 * kMiB, {SFileSpec(FT::kProgram, 0, 2)});
    EXPECT_EQ(scene.Suggested(), (std::set<wxString>{"A", "B"})) << "Prog 2 uses C";
}

// The suggestions list the users of each file; this checks the inverse, the files of each user.
// With all three sounds suggested, Prog 1 must appear as one entry holding both A and B, not as
// two entries.
TEST(SuggestedDeletions, ReferencesRegroupedByUser)
{
    CScene scene;
    scene.Suggest(10 * kMiB);
    std::map<wxString, std::set<wxString>> users;
    for (const SReverseReference& user : scene.restore.GetAffectedReferences())
    {
        // Checked before the insertion below creates the key, so a user listed twice fails here
        // instead of being merged unnoticed.
        EXPECT_TRUE(users.count(user.name) == 0) << "once each: " << user.name;
        for (const auto* file : user.files)
            users[user.name].insert(file->GetName());
    }
    EXPECT_EQ(users, (std::map<wxString, std::set<wxString>>{
                         {"Prog 0", {"A"}}, {"Prog 1", {"A", "B"}}, {"Grand", {"C"}}}));
}

// The state table of the repair dialog: with room to be made the radio
// buttons decide what "Ok" means; without, only Cancel ends it.
TEST(AutoDeleteDialog, StateTable)
{
    // In the manual row "Ok" is enabled and yet ends the dialog with wxID_CANCEL, so the caller
    // deletes nothing. Only the automatic row returns wxID_OK.
    const struct
    {
        const char* name;
        bool shortfall;
        bool second;
        bool okEnabled;
        bool reportEnabled;
        int pressed;
        int result;
        const char* shot;
    } kCases[] = {
        {"manual removal", false, false, true, false, CAutoDeleteDialog::kId_Ok, wxID_CANCEL, "manual"},
        {"automatic removal", false, true, true, true, CAutoDeleteDialog::kId_Ok, wxID_OK, "automatic"},
        {"shortfall", true, false, false, false, CAutoDeleteDialog::kId_Cancel, wxID_CANCEL, "shortfall"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CScene scene;
        // 10 MiB is more than all sounds together free, which makes the shortfall; one byte is
        // covered by any of them.
        scene.Suggest(c.shortfall ? 10 * kMiB : 1);
        CAutoDeleteDialog dialog(&scene.restore, scene.restore.GetSuggestedDeleteList(), "program", "samples");
        EXPECT_EQ(dialog.GetTitle(), "Restore Programs");
        CAutoDeletePage* page = dialog.GetPage();
        if (c.second)
            Choose(page->GetSecondRadio());
        EXPECT_EQ(dialog.GetOkButton()->IsEnabled(), c.okEnabled);
        EXPECT_EQ(dialog.GetDetailsButton()->IsEnabled(), c.reportEnabled);
        EXPECT_EQ(page->GetFirstRadio()->IsEnabled(), !c.shortfall);
        EXPECT_EQ(page->GetStateIcon(), c.shortfall ? Brusk::Art::kWarning : Brusk::Art::kTip);
        // IsShown tells the label's own state and not that of its parents, so it can be checked
        // before the dialog is on screen.
        EXPECT_EQ(page->GetStatusText2()->IsShown(), !c.shortfall);
        const wxString status = Words(page->GetStatusText1());
        if (c.shortfall)
            EXPECT_TRUE(status.StartsWith("The total size of the Samples required for restoring the selected "
                                          "Programs exceeds the capacity of your Tavlo Keyboard To resolve this"))
                << status;
        else
        {
            EXPECT_EQ(status, "Additional free space is needed on your Tavlo Keyboard in order to restore the selected "
                              "Programs:");
            // The amount is far below a tenth of a megabyte, so it is printed as 0.0.
            EXPECT_EQ(page->GetStatusText2()->GetLabel(), "Samp lib: 0.0 MB");
            EXPECT_EQ(Words(page->GetOptionText()).BeforeFirst(' '),
                      c.second ? "Automatically" : "Manually");
        }
        // Comes last in the row, because the checks above read the dialog as it stands before the
        // press ends it.
        EXPECT_EQ(Press(dialog, c.pressed, (std::string("auto-delete-") + c.shot + ".png").c_str()), c.result);
    }
}

TEST(AutoDeletePage, BundleModeTexts)
{
    CScene scene;
    scene.Suggest(10 * kMiB);
    wxFrame frame(nullptr, wxID_ANY, "host");
    COwner owner;
    // The page stands in a plain frame with a recording owner, so its calls can be checked without
    // the dialog around it.
    CAutoDeletePage page(kAutoDeletePageModeBundle, &owner, &frame, &scene.restore, 10, wxSize(600, 330), "program",
                         "sounds");
    EXPECT_EQ(page.GetFirstRadio()->GetLabel(), "Download Programs only and restore manually");
    EXPECT_EQ(page.GetSecondRadio()->GetLabel(), "Automatically remove Sounds and download complete Bundle");
    EXPECT_TRUE(owner.allowed.empty()) << "filled only by Populate";
    page.Populate();
    EXPECT_EQ(owner.allowed, std::vector<bool>{false});
    EXPECT_EQ(page.GetStateIcon(), Brusk::Art::kTip) << "downloading only the programs needs no room";
    EXPECT_TRUE(page.IsDownloadOnlyPrograms());
    // The first radio button has another meaning in this mode: it stands for downloading only the
    // programs, not for making room by hand.
    EXPECT_FALSE(page.IsResolveManually());
    EXPECT_EQ(Words(page.GetStatusText1()),
              "Additional free space is needed on your Tavlo Keyboard in order to download the Bundle contents");
    EXPECT_TRUE(Words(page.GetOptionText()).StartsWith("Download only the Programs included in the Bundle"));
    Choose(page.GetSecondRadio());
    // Only the choice counts as a change; the Populate before it added none.
    EXPECT_EQ(owner.changes, 1);
    // Removing sounds frees about 1.5 MiB of the 10 MiB asked for, so the automatic choice can't
    // work here and the icon turns from tip to warning.
    EXPECT_EQ(page.GetStateIcon(), Brusk::Art::kWarning);
    EXPECT_EQ(Words(page.GetOptionText()),
              "The total size of the Sounds included in the Bundle exceeds the capacity of your Tavlo Keyboard");
}

TEST(AutoDeleteReport, ColumnsOfEachSuggestedFile)
{
    CScene scene;
    scene.Suggest(10 * kMiB);
    // Keeps the path of what would be opened, so the test can read the report from disk.
    TestSupport::CRecordingDesktop desktop;
    GenerateAutoDeleteReport(scene.restore.GetSuggestedDeleteList());
    ASSERT_EQ(desktop.opened.size(), 1u);
    const wxString path = wxString::FromUTF8(desktop.opened[0]);
    EXPECT_EQ(wxFileName(path).GetFullName(), "Auto-Remove-Report.html");
    wxString html;
    ASSERT_TRUE(wxFFile(path).ReadAll(&html));
    // The expected places are built with the product's own FormatEntry, so the test doesn't fix
    // how a model numbers its entries. Only the bank is spelled out: bank 0 reads "A" for programs
    // and "1" for pianos.
    const auto* program = Brusk::Product::Get()->GetPartition(FT::kProgram);
    const auto* piano = Brusk::Product::Get()->GetPartition(FT::kPiano);
    ASSERT_TRUE(program && piano);
    for (const wxString& text :
         {wxString("Sound Type"), wxString("Affected Presets"), wxString(">Sample<"), wxString(">1.5 MB<"),
          "A:" + program->FormatEntry(0) + " Prog 0", "A:" + program->FormatEntry(1) + " Prog 1",
          "1:" + piano->FormatEntry(5) + " Grand"})
        EXPECT_TRUE(html.Contains(text)) << text;

    GenerateAutoDeleteReport(scene.restore.GetSuggestedDeleteList());
    ASSERT_EQ(desktop.opened.size(), 2u);
    EXPECT_NE(desktop.opened[0], desktop.opened[1]) << "each report in a folder of its own";
}

TEST(AutoDeleteReport, AShortWriteOpensNothing)
{
    CScene scene;
    scene.Suggest(10 * kMiB);
    TestSupport::CRecordingDesktop desktop;
    wxString written;
    SetAutoDeleteReportStreamForTests([&](const wxString& path) -> std::unique_ptr<wxOutputStream> {
        written = path;
        // The file is put on disk by hand, as the stream returned below is given no path. The last
        // check then shows that a failed report's file is removed, not that it was never there.
        wxFFile(path, "wb").Write(std::string("partial"));
        return std::make_unique<TestSupport::CShortStream>(100);
    });
    wxString box, caption;
    wxTEST_DIALOG(GenerateAutoDeleteReport(scene.restore.GetSuggestedDeleteList()),
                  RepairTests::CAnswer(wxID_OK, &box, &caption));
    // The hook outlives this test unless it is reset, and later reports would then get the short
    // stream too.
    SetAutoDeleteReportStreamForTests(nullptr);
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_EQ(box, "Unable to write report " + written);
    EXPECT_EQ(caption, "Report Error");
    EXPECT_FALSE(wxFileExists(written));
}

// Room beyond 4 GiB is counted in full, not wrapped at 32 bits.
TEST(SuggestedDeletions, RoomOfLargePartitions)
{
    CScene scene;
    Brusk::Protocol::FileTransfer::CPartInfo info = scene.Samples().GetInfo();
    info.m_props.m_blockSize = 8192;
    info.m_freeBlocks = 1u << 19;
    info.m_deletedBlocks = 1u << 19;
    info.m_usedBlocks = 3u << 19;
    scene.Samples().SetInfo(info);
    // Free and deleted blocks both count as available: each is 2^19 blocks of 8192 bytes, which is
    // 4 GiB, so 8 GiB together. Used is three times 4 GiB. Cut to 32 bits, each of these sums
    // would come out as 0.
    EXPECT_EQ(scene.restore.GetAvailableSize(FT::kSampLib), int64_t(8) << 30);
    EXPECT_EQ(scene.restore.GetUsedSize(FT::kSampLib), int64_t(12) << 30);
}
