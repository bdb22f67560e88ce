// Drops on a pane against the simulated instrument: rows moved, swapped and
// copied within the partition, and files of the computer (plain, in folders
// and in zip archives) taken through the road into a download, with fakes
// for the conversion, restore and download-list steps.
#include "External/Brusk/FileManager/Feature/SoundLibraryQuery.h"
#include "External/Brusk/FileManager/View/tests/PaneFixture.h"
#include "External/Brusk/Widget/DlgMsg.h"
#include "External/Brusk/Zip/Archive.h"
#include "External/Brusk/Zip/tests/RawZip.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

namespace Brusk::FileManager::View::PaneTest
{
namespace
{
using UsbTestSupport::RunFor;

// Fixture for the drop tests. A test prepares the simulated instrument, calls Start, builds a pane
// and drops on it; the outcome is read back from the change log, the recorded progress and the
// stored bytes. The transcode and restore steps are registered before the pane is built, since
// SecondDropWhileSamplesConvertIsRefused finds the transcode step already created once the pane
// exists.
class Drops : public CPaneTest
{
protected:
    // The registrations outlive the test body, while the fakes and captured variables behind them
    // are locals of that body and are gone by now. They are cleared before the base teardown, so
    // that nothing running there can reach a dead fake.
    void TearDown() override
    {
        RegisterTranscodeStep({});
        RegisterRestoreStep({});
        RegisterProgramConverter(nullptr);
        RegisterDownloadLog(nullptr);
        CPaneTest::TearDown();
    }

    // Program with copy support, banks A and B of 16.
    void Programs()
    {
        Partitions();
        // The copy cases of RowDropsMoveSwapOrCopy depend on this flag. Programs is called ahead
        // of Start, so the partition is complete before the instrument is read.
        sim->Partition(kProgram).info.flag3 = true;
    }
    // The data of the file of that name on the instrument, or "<none>".
    std::string Stored(unsigned partition, const std::string& name) const
    {
        for (const SSimBank& bank : sim->Partition(partition).banks)
            for (const auto& [location, file] : bank.files)
                if (file.name == name)
                    return std::string(file.data.begin(), file.data.end());
        return "<none>";
    }
    // Writes a file of 40 equal bytes below the test's own folder and returns its path. The fill
    // byte is what tells the files apart later: Local("Single", 1) on the instrument must read
    // back as Fill(1).
    wxString Local(const wxString& name, uint8_t fill, const wxString& folder = wxString())
    {
        const wxString dir = m_dir.GetDir() + (folder.empty() ? "" : "/" + folder);
        // With wxPATH_MKDIR_FULL missing parents are created and an existing folder is no error,
        // so "folder/deeper" may follow "folder" and the root folder may be passed again.
        wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        return WriteLocalFile(dir, name, FtBytes(40, fill))->GetFullPath();
    }
    // Drops the paths where the list has no row, as a drop from the file browser arrives.
    wxDragResult DropFiles(CLibrarianCtrl* pane, const std::vector<wxString>& paths)
    {
        // The result tells whether the pane took the drop: wxDragCopy when accepted, wxDragNone
        // when refused because an earlier one is pending.
        wxFileDataObject data;
        for (const wxString& path : paths)
            data.AddFile(path);
        CFileListCtrl* list = pane->GetList();
        // Three pixels above the lower edge there is no row as long as the rows do not fill the
        // list; a test with many files would hit a row here and drop onto an address.
        return list->OnFilesDropped(1, list->GetClientSize().y - 3, &data, wxDragCopy);
    }
    // A pane that nobody reports to, so that a test may delete it.
    CLibrarianCtrl* LonePane()
    {
        // The frame is the parent and would destroy the pane in the end, but a caller may delete
        // it earlier: a wxWindow takes itself out of its parent when destroyed.
        auto* pane = new CLibrarianCtrl(frame, wxID_ANY);
        pane->SetSize(0, 0, 900, 500);
        pane->SetPartition(kProgram);
        // The progress is connected by hand here, because
        // PaneDestroyedBeforeTheDeferralOrWhileUnpacking waits for the first percentage to know
        // that unpacking has begun.
        pane->ConnectProgress(&progress);
        return pane;
    }
    // Until the deferred road has run and the instrument is idle again.
    void AfterRoad()
    {
        // Waiting must pass the delay first: the instrument is still idle before the deferred work
        // starts, so IsReady alone would be true too early.
        RunFor(CLibrarianCtrl::kDropDelayMs + 50);
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(RunUntil([&] { return fm->IsReady(); }));
        Settle(100);
    }
};

// Makes two texts comparable whatever their line breaks: "used by 3\nitems" and "used by 3 items"
// both become "usedby3items". A missing blank is therefore not noticed.
std::string Squeezed(wxString text)
{
    text.Replace(" ", "");
    text.Replace("\n", "");
    return text.ToStdString();
}

// The contents Stored returns for a file made by Local with the same fill. The length of 40 must
// stay equal to the one in Local.
std::string Fill(uint8_t fill)
{
    return std::string(40, char(fill));
}

// Sample conversion that answers as told and keeps its owner, to finish later.
class CFakeTranscode final : public ITranscodeStep
{
public:
    // The owner's address is handed out through keep at construction, so a test can report the end
    // of the conversion itself. It may be used as long as the pane that created this step exists.
    CFakeTranscode(Util::ITranscodeHelper& owner, const int* answer, Util::ITranscodeHelper** keep) : m_answer(answer)
    {
        if (keep)
            *keep = &owner;
    }
    // The answer is read through the pointer at each call, not copied at construction, so a test
    // can change it between drops although the step is built once with the pane.
    int OnFilesDropped(const CLocalFileCollection&, EMode mode) override
    {
        EXPECT_EQ(mode, kModeAsk);
        return *m_answer;
    }
    // ConversionAndTranscodingAnswers expects this text as the pane's status when the step answers
    // that it cannot start.
    wxString GetErrorText() const override { return "No converter for these samples"; }

private:
    const int* m_answer;
};

// Runs a table of row drops on one pane and one instrument, then one drop through the list itself,
// then one outside organize mode. The cases build on each other: each starts from the places the
// earlier ones left, so inserting or reordering one changes the sources of those after it.
TEST_F(Drops, RowDropsMoveSwapOrCopy)
{
    Programs();
    // The first case moves A, B, C to 1, 2, 3. C then goes to 4 and swaps with X, leaving X at 4
    // and C at 5. A is copied to 8, and later A moves to 15 and B to the first place of bank 1.
    // The last case takes X from 4 to bank 1.
    for (const auto& [location, name] : std::vector<std::pair<unsigned, std::string>>{{0, "A"}, {1, "B"}, {2, "C"},
                                                                                      {5, "X"}, {6, "Y"}})
        sim->PutFile(kProgram, 0, location, name, FtBytes(10));
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    // Expanded is organize mode here; without it a drop of rows is refused, as the end of this
    // test shows.
    pane->SetExpanded(true);
    std::vector<int> issued;
    // The event is caught on the frame, because command events travel up from the pane to its
    // parents.
    frame->Bind(wxEventTypeTag<wxCommandEvent>(EVT_LIBRARIANCTRL_ISSUE_COMMAND),
                [&](wxCommandEvent& e) { issued.push_back(e.GetId()); });

    const unsigned kAllBanks = 0xFFFFFFFF;
    // In the expected changes M is a move, S a swap and K a copy, each written as
    // bank,location>bank,location. A block that shifts onto itself goes last row first: 2>3 frees
    // 2 for 1>2, which frees 1 for 0>1. In the other order the first move would land on an
    // occupied row.
    const struct
    {
        const char* name;
        unsigned bank;  // the bank shown
        unsigned partition;
        std::vector<unsigned> sources;  // locations of bank 0
        SFileSpec at;
        wxDragResult requested;
        const char* changes;
        const char* status;
        const char* error;
    } cases[] = {
        {"three onto the second, the fourth free", kAllBanks, kProgram, {0, 1, 2}, {kProgram, 0, 1}, wxDragMove,
         "M0,2>0,3 M0,1>0,2 M0,0>0,1", "<none>", ""},
        {"one onto an empty row moves", kAllBanks, kProgram, {3}, {kProgram, 0, 4}, wxDragMove, "M0,3>0,4", "<none>",
         ""},
        {"one onto an occupied row swaps", kAllBanks, kProgram, {4}, {kProgram, 0, 5}, wxDragMove, "S0,4>0,5",
         "<none>", ""},
        {"two where the second place is held by a file that stays", kAllBanks, kProgram, {1, 2}, {kProgram, 0, 3},
         wxDragMove, "", "Move failed.",
         "Move Failed: The move operation could not be completed since the destination is occupied.\n\nPlease try "
         "again with empty any destination."},
        {"copy onto an empty row", kAllBanks, kProgram, {1}, {kProgram, 0, 8}, wxDragCopy, "K0,1>0,8", "<none>", ""},
        {"copy onto an occupied row", kAllBanks, kProgram, {1}, {kProgram, 0, 6}, wxDragCopy, "",
         "Duplicate failed: The destination is occupied.",
         "Duplicate Failed: The duplicate operation could not be completed since the destination is occupied.\n\n"
         "Please try again with an empty destination."},
        {"end of the bank with one bank shown", 0, kProgram, {1, 2}, {kProgram, 0, 15}, wxDragMove, "",
         "Files will not fit in this bank.", ""},
        {"end of the bank with all banks shown", kAllBanks, kProgram, {1, 2}, {kProgram, 0, 15}, wxDragMove,
         "M0,1>0,15 M0,2>1,0", "<none>", ""},
        {"end of the last bank", kAllBanks, kProgram, {8, 15}, {kProgram, 1, 15}, wxDragMove, "",
         "Files will not fit in this bank.", ""},
        {"rows of another partition", kAllBanks, kSampLib, {8}, {kProgram, 0, 9}, wxDragMove, "", "<none>", ""},
        {"onto the same rows", kAllBanks, kProgram, {5, 6}, {kProgram, 0, 5}, wxDragMove, "", "<none>", ""},
        {"onto an empty row of another bank shown alone", 1, kProgram, {4}, {kProgram, 1, 3}, wxDragMove, "M0,4>1,3",
         "<none>", ""},
    };
    for (const auto& c : cases)
    {
        sim->ClearLog();
        progress = {};
        pane->SetBank(c.bank);
        IDListDataObject rows(c.partition);
        for (unsigned location : c.sources)
            rows.Add(0, location);
        const size_t before = issued.size();
        // Called with the address already worked out, so the table tests the choice of move, swap
        // or copy apart from finding the row under the mouse.
        pane->OnListDataDropped(c.at, &rows, c.requested);
        ASSERT_TRUE(WaitReady()) << c.name;
        // One issue event for each drop, also for those that change nothing, such as rows dropped
        // onto themselves.
        EXPECT_EQ(issued.size(), before + 1) << c.name;
        EXPECT_EQ(Changes(), c.changes) << c.name;
        EXPECT_EQ(progress.Last(), c.status) << c.name;
        EXPECT_EQ(progress.errors, *c.error ? std::vector<wxString>{c.error} : std::vector<wxString>{}) << c.name;
        // Has the list read again, so that the next case finds the rows where this one put them.
        Report(kProgram);
    }
    // The bytes must have come through the moves and the copy unchanged. FtBytes(10) gives ten
    // zero bytes.
    EXPECT_EQ(Stored(kProgram, "A"), std::string(10, '\0'));

    // Through the list, as the drop target hands a drop over: the row under the point is the drop address.
    pane->SetBank(kAllBanks);
    sim->ClearLog();
    CFileListCtrl* list = pane->GetList();
    // Looks for the row of bank 0, location 12, which holds no file; it has a row at all because
    // organize mode also lists empty locations.
    long row = 0;
    while (row < long(list->GetRowCount()) &&
           !(list->GetItemData(row)->GetBank() == 0 && list->GetItemData(row)->GetEntry() == 12))
        ++row;
    // HitTest knows just the rows on screen, so the row is scrolled into view before its height is
    // searched.
    list->EnsureVisible(row);
    int y = 0;
    // Goes down pixel by pixel until the row is hit, which gives its upper edge without assuming a
    // header or row height. The limit of 1000 ends the search if the row is not found.
    for (int flags = 0; list->HitTest(wxPoint(1, y), flags) != row && y < 1000;)
        ++y;
    IDListDataObject dragged(kProgram);
    dragged.Add(0, 8);
    // Two pixels further down the point lies inside the row and not on its border. Location 8
    // holds the copy of A made by an earlier case.
    EXPECT_EQ(list->OnListDataDropped(1, y + 2, &dragged, wxDragMove), wxDragMove);
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Changes(), "M0,8>0,12");
    // The first place of bank 1 is still filled by the case that ran over the end of bank 0.
    EXPECT_NE(sim->FindFile(kProgram, 1, 0), nullptr);

    // Outside organize mode nothing happens, not even the issue event.
    pane->SetExpanded(false);
    IDListDataObject rows(kProgram);
    rows.Add(0, 8);
    const size_t before = issued.size();
    EXPECT_EQ(pane->OnListDataDropped(SFileSpec(kProgram, 0, 9), &rows, wxDragMove), wxDragNone);
    // The unchanged count tells a refusal from a drop that merely changes nothing, since the
    // latter still issues its event.
    EXPECT_EQ(issued.size(), before);
}

// A group counts as one file in a swap, whether it is dragged or dropped onto. All four rows of
// the group are dragged, yet the instrument must see a single swap of the base.
TEST_F(Drops, ClavinetGroupsSwapBothWays)
{
    Programs();
    sim->PutFile(kProgram, 0, 0, "Clav", FtBytes(10)).attrUser = 4;
    sim->PutFile(kProgram, 0, 8, "One", FtBytes(10));
    Start();
    SConfig config;
    config.clavinetHack = true;
    CLibrarianCtrl* pane = Pane(kProgram, config);
    pane->SetExpanded(true);
    // Precondition of the test: without the group being recognised, the four rows would be treated
    // as separate rows.
    ASSERT_TRUE(pane->GetList()->IsBaseEntry(SFileSpec(kProgram, 0, 0)));

    // The group (base and three spacers) onto one file, then that file back onto the group's base.
    IDListDataObject group(kProgram);
    for (unsigned location : {0u, 1u, 2u, 3u})
        group.Add(0, location);
    pane->OnListDataDropped(SFileSpec(kProgram, 0, 8), &group, wxDragMove);
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Changes(), "S0,0>0,8");
    // The list has to be read again before the next drop, or it would still take location 0 for
    // the base.
    Report(kProgram);
    ASSERT_TRUE(pane->GetList()->IsBaseEntry(SFileSpec(kProgram, 0, 8)));

    sim->ClearLog();
    IDListDataObject one(kProgram);
    one.Add(0, 0);
    pane->OnListDataDropped(SFileSpec(kProgram, 0, 8), &one, wxDragMove);
    ASSERT_TRUE(WaitReady());
    // The same log text as before, but with the parts exchanged: now the single file is at 0 and
    // the group's base at 8, so this swap brings "Clav" home.
    EXPECT_EQ(Changes(), "S0,0>0,8");
    EXPECT_EQ(sim->FindFile(kProgram, 0, 0)->name, "Clav");
}

// A drop answers at once and does its work later. The test looks at the instrument before and
// after the delay, first for one file, then for a folder with a file in it and another one level
// deeper.
TEST_F(Drops, FilesAndFoldersReachTheInstrumentAfterTheDeferral)
{
    Programs();
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    const wxString one = Local("Single", 1);
    Local("InFolder1", 2, "folder");
    Local("InFolder2", 3, "folder/deeper");

    EXPECT_EQ(DropFiles(pane, {one}), wxDragCopy);
    EXPECT_TRUE(pane->IsDropPending());
    // This wait has to stay shorter than kDropDelayMs, otherwise the check after it would see the
    // download.
    Settle(30);
    EXPECT_EQ(Changes(), "") << "nothing before the deferral";
    AfterRoad();
    EXPECT_EQ(Stored(kProgram, "Single"), Fill(1));
    EXPECT_FALSE(pane->IsDropPending());

    DropFiles(pane, {m_dir.GetDir() + "/folder"});
    AfterRoad();
    EXPECT_EQ(Stored(kProgram, "InFolder1"), Fill(2));
    EXPECT_EQ(Stored(kProgram, "InFolder2"), Fill(3));
    // Three are the single file and the two from the folder, so the second drop added to the first
    // and replaced nothing.
    EXPECT_EQ(pane->GetMatchedCount(), 3u) << "shown in the list after Ready";
}

// Progress receiver for archives the tests make themselves. Its answer of 0 lets the archiver run
// to the end.
class CZipProgress final : public Zip::IZip
{
public:
    int OnProgress(double) override { return 0; }
};

wxString MakeZip(const wxString& path, const std::vector<wxString>& files, const wxString& base)
{
    CZipProgress progress;
    wxArrayString list;
    for (const wxString& file : files)
        list.Add(file);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(Zip::CArchive(path, progress).Zip(list, base), 0u);
    return path;
}

TEST_F(Drops, OneZipUnpacksAZipBesideAnotherFileDoesNot)
{
    Programs();
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    // The extension is in capitals on purpose: the second drop must recognise the archive all the
    // same.
    const wxString zip = MakeZip(m_dir.GetDir() + "/x.ZIP",
                                 {Local("Zipped1", 4, "src"), Local("Zipped2", 5, "src/sub")}, m_dir.GetDir() + "/src");

    // Beside another file the archive goes on as a file of its own, never unpacked.
    DropFiles(pane, {zip, Local("Beside", 6)});
    AfterRoad();
    // Counted over the whole record instead of looking at the last status, since later steps may
    // have reported after an unpacking.
    EXPECT_EQ(std::count(progress.status.begin(), progress.status.end(), "Unzipping..."), 0);
    EXPECT_EQ(Stored(kProgram, "Zipped1"), "<none>");
    EXPECT_EQ(pane->GetPendingFiles().GetCnt(), 2u);

    // Cleared between the drops, so that the first status seen below belongs to the second one.
    progress = {};
    DropFiles(pane, {zip});
    AfterRoad();
    EXPECT_EQ(Stored(kProgram, "Zipped1"), Fill(4));
    EXPECT_EQ(Stored(kProgram, "Zipped2"), Fill(5));
    EXPECT_EQ(progress.status.front(), "Unzipping...");
    EXPECT_FALSE(progress.percents.empty());
    EXPECT_NE(Row(pane, SFileSpec(kProgram, 0, 1)), nullptr) << "shown in the list after Ready";
}

// Each archive holds a good entry ahead of the one that must be refused. The refusal applies to
// the archive as a whole: nothing may appear outside, and the good entry must not reach the
// instrument either.
TEST_F(Drops, HostileArchivesWriteNothingOutsideTheirFolder)
{
    // A partition of 16 locations and 4 blocks of 4096 bytes: 16384 bytes at most.
    const unsigned p = sim->AddPartition("Program", 4096, 4);
    sim->AddBank(p, "A", 16);
    Start({p});
    CLibrarianCtrl* pane = Pane(p);
    const wxString tmp = wxFileName::GetTempDir();
    // The process id keeps the names of this run apart from files another run may have left in the
    // shared temp folder, which would fail the check for outside files.
    const std::string tag = std::to_string(wxGetProcessId());
    const struct
    {
        const char* name;
        std::string entry;
        std::string data;
        // Unix file mode in octal: 0100644 is a regular file, 0120777 a symbolic link, whose data
        // is the path it points to.
        uint32_t mode;
        wxString outside;  // where an escaped entry would land
    } cases[] = {
        {"parent folder", "../escaped-" + tag, "x", 0100644, tmp + "/escaped-" + tag},
        {"absolute name", tmp.ToStdString() + "/absolute-" + tag, "x", 0100644, tmp + "/absolute-" + tag},
        {"symbolic link", "link-" + tag, tmp.ToStdString(), 0120777, wxString()},
        {"more bytes than the partition holds", "big", std::string(20000, 'b'), 0100644, wxString()},
    };
    for (const auto& c : cases)
    {
        progress = {};
        // Built entry by entry, because names such as "../escaped" and the link mode have to be
        // written exactly as given.
        ZipTest::CRawZip raw;
        raw.Add("fine.tpip", "fine");
        raw.Add(c.entry, c.data, c.mode);
        const wxString path = m_dir.GetDir() + "/hostile.zip";
        raw.Save(path.ToStdString());
        DropFiles(pane, {path});
        AfterRoad();
        // Searched in the whole record, so the check does not depend on the failure being the last
        // status.
        EXPECT_NE(std::find(progress.status.begin(), progress.status.end(), "Unzip failed: Archive extraction error"),
                  progress.status.end())
            << c.name;
        EXPECT_EQ(pane->GetPendingFiles().GetCnt(), 1u) << c.name;
        EXPECT_TRUE(c.outside.empty() || !wxFileExists(c.outside)) << c.name;
        EXPECT_EQ(Stored(p, "fine"), "<none>") << c.name;
    }
}

// While the samples convert, the first drop stays pending and the list is disabled. The fake
// answers kStarted and does nothing more; the test then plays the end of the conversion itself,
// once failed and once successful.
TEST_F(Drops, SecondDropWhileSamplesConvertIsRefused)
{
    Util::ITranscodeHelper* owner = nullptr;
    const int started = ITranscodeStep::kStarted;
    RegisterTranscodeStep([&](Util::ITranscodeHelper& o) { return std::make_unique<CFakeTranscode>(o, &started, &owner); });
    Programs();
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    // Shows that the step was created together with the pane; everything below needs this address.
    ASSERT_NE(owner, nullptr);
    const wxString first = Local("First", 7), second = Local("Second", 8);

    DropFiles(pane, {first});
    AfterRoad();
    EXPECT_TRUE(pane->IsDropPending());
    EXPECT_FALSE(pane->GetList()->IsEnabled());
    EXPECT_EQ(DropFiles(pane, {second}), wxDragNone);
    // Runs past the delay, so that a second drop wrongly put in the queue would have replaced the
    // pending file by now.
    RunFor(CLibrarianCtrl::kDropDelayMs + 50);
    EXPECT_EQ(pane->GetPendingFiles().Get(0)->GetName(), "First");

    // A failed conversion enables the list and downloads nothing; a good one downloads what it hands back.
    CLocalFileCollection converted;
    converted.Add(first);
    // Called as a converter would when it ends. After the failure the same file can be dropped
    // again, which also shows that the pending state was lifted.
    owner->TranscodeHelper_OnDone(Util::ITranscodeHelper::kTranscode_Failed, converted);
    EXPECT_TRUE(pane->GetList()->IsEnabled());
    EXPECT_EQ(progress.Last(), "An error occured: File convert failed!");
    DropFiles(pane, {first});
    AfterRoad();
    owner->TranscodeHelper_OnDone(Util::ITranscodeHelper::kTranscode_Success, converted);
    ASSERT_TRUE(WaitReady());
    // The bytes come from the collection passed to OnDone, which names the file the download
    // takes.
    EXPECT_EQ(Stored(kProgram, "First"), Fill(7));
}

// Deletes a pane at two moments when work for it is still due, then keeps the event loop running
// so that the late call would arrive. Getting through without a crash is the main check; the
// change log must stay empty as well.
TEST_F(Drops, PaneDestroyedBeforeTheDeferralOrWhileUnpacking)
{
    Programs();
    Start();
    CLibrarianCtrl* pane = LonePane();
    DropFiles(pane, {Local("Gone", 9)});
    delete pane;
    // Twice the delay, so the deferred call of the deleted pane would have come due.
    RunFor(CLibrarianCtrl::kDropDelayMs * 2);

    // An archive large enough to be still unpacking when its first progress arrives.
    wxArrayString big;
    for (int i = 0; i < 8; ++i)
    {
        big.Add(wxString::Format("%s/big%d.bin", m_dir.GetDir(), i));
        // The temporary wxFile closes at the end of the statement, so each file is complete before
        // it is packed. Eight files of 1048576 bytes make 8 MiB.
        wxFile(big.Last(), wxFile::write).Write(std::string(1 << 20, char(i)).data(), 1 << 20);
    }
    const wxString zip = m_dir.GetDir() + "/big.zip";
    CZipProgress zipping;
    ASSERT_EQ(Zip::CArchive(zip, zipping).Zip(big, m_dir.GetDir()), 0u);
    pane = LonePane();
    DropFiles(pane, {zip});
    // A first percentage means that unpacking is under way. The record is not cleared before this,
    // which works because the first pane was deleted before its drop could report.
    ASSERT_TRUE(RunUntil([&] { return !progress.percents.empty(); }));
    delete pane;
    RunFor(1500);
    EXPECT_EQ(Changes(), "");
}

// Dropping one file onto an occupied row offers to put it in place of the file there. The table
// covers the three answers and both texts, for a file in use and for an unused one; the calls
// after it cover the situations without an offer.
TEST_F(Drops, SubstituteOffer)
{
    Programs();
    const unsigned setList = sim->AddPartition("Set List", 4096, 4096);
    sim->Partition(setList).info.depsSupported = true;
    sim->AddBank(setList, "L", 16);
    sim->PutFile(kProgram, 0, 0, "Lead", FtBytes(10));
    sim->PutFile(kProgram, 0, 1, "Pad", FtBytes(10));
    // Three files depend on "Lead" and none on "Pad", which gives the "used by 3" and "currently
    // unused" texts.
    for (unsigned i = 0; i < 3; ++i)
        sim->PutFile(setList, 0, i, "Gig" + std::to_string(i), FtBytes(10)).deps = {Dep(kProgram, "Lead")};
    Start({kProgram, kPiano, kSampLib, setList});
    Report(setList);
    // The dependencies must be read before the pane is asked, as the number of users comes from
    // them.
    ReadDeps({SFileSpec(setList, 0, 0), SFileSpec(setList, 0, 1), SFileSpec(setList, 0, 2)});
    SConfig config;
    config.hasReferences = true;
    CLibrarianCtrl* pane = Pane(kProgram, config);
    pane->SetExpanded(true);
    std::vector<wxString> substitutes;
    frame->Bind(wxEventTypeTag<wxCommandEvent>(EVT_LIBRARIANCTRL_SELECTION_REPLACE_WITH_FILE),
                [&](wxCommandEvent& e) { substitutes.push_back(e.GetString()); });
    // A program file of the connected model.
    const wxString dropped = WriteLocalFile(m_dir.GetDir(), "Fresh", FtBytes(40, 10), kNone, kNone, "tk5p",
                                            FileSystem::CFileType(wxString("tk5p")))
                                 ->GetFullPath();
    CLocalFileCollection one;
    one.Add(dropped);
    // The words come from the connected product, so the expected texts hold for whatever it calls
    // its programs.
    const wxString entity = Product::Get()->GetPartitionByName("Program")->GetEntityName();
    const wxString plural = Product::Get()->GetPartitionByName("Program")->GetEntityName_Reference_Plural();

    const struct
    {
        const char* name;
        unsigned location;
        int answer;
        // 0 means substituted, 1 cancelled, and 2 go on with the normal download, which is also
        // the answer when no offer is made.
        int result;
        wxString message;
    } cases[] = {
        {"used by three, substituted", 0, wxID_YES, 0,
         "The " + entity + " \"Lead\" is used by 3 " + plural + ".\n\nPress Substitute to replace it with \"Fresh\", "
                                                                 "and relink the " +
             plural + " to use the new " + entity + " instead."},
        {"unused, cancelled", 1, wxID_CANCEL, 1,
         "The " + entity + " \"Pad\" is currently unused.\n\nDo you wish to replace this " + entity +
             " with \"Fresh\"?"},
        {"unused, just download", 1, wxID_NO, 2, ""},
    };
    for (const auto& c : cases)
    {
        wxString message, yes, no;
        int result = -1;
        // The texts are picked up in the hook, while the box exists; afterwards just the copies in
        // these variables are left.
        wxTEST_DIALOG(result = pane->OnFilesDropped_Substitute_(SFileSpec(kProgram, 0, c.location), one),
                      CAnswer<CDlgMsg>([&](CDlgMsg* box) {
                          // The box wraps its text: compared without the blanks and line breaks.
                          message = wxDynamicCast(box->FindWindow("staticText"), wxStaticText)->GetLabelText();
                          yes = box->GetBtn(CDlgMsg::kButtonYes)->GetLabel();
                          no = box->GetBtn(CDlgMsg::kButtonNo)->GetLabel();
                          return c.answer;
                      }));
        EXPECT_EQ(result, c.result) << c.name;
        // The last case has no expected text, because it shows the same box as the one before it.
        EXPECT_TRUE(c.message.empty() || Squeezed(message) == Squeezed(c.message)) << c.name << ": " << message;
        EXPECT_EQ(yes, "Substitute") << c.name;
        EXPECT_EQ(no, "Just Download") << c.name;
    }
    // One event for three cases: cancelling or just downloading must not send it. It carries the
    // path of the dropped file.
    EXPECT_EQ(substitutes, std::vector<wxString>{dropped});
    // The substituted file is selected, and the two later cases on location 1 leave that selection
    // alone.
    EXPECT_EQ(Selected(pane), std::vector<SFileSpec>{SFileSpec(kProgram, 0, 0)});

    // No offer onto an empty location, with two files, or outside organize mode.
    CLocalFileCollection two = one;
    two.Add(Local("Other", 11));
    EXPECT_EQ(pane->OnFilesDropped_Substitute_(SFileSpec(kProgram, 0, 5), one), 2);
    EXPECT_EQ(pane->OnFilesDropped_Substitute_(SFileSpec(kProgram, 0, 0), two), 2);
    pane->SetExpanded(false);
    // Same address and file as in the first case, so the mode alone makes the difference.
    EXPECT_EQ(pane->OnFilesDropped_Substitute_(SFileSpec(kProgram, 0, 0), one), 2);
}

// How much of the drop address survives as the place for the download. Organize mode keeps all of
// it; otherwise the location is given up and the bank stays just when it is the one bank shown and
// banks are not dedicated.
TEST_F(Drops, RefinedDownloadLocation)
{
    Programs();
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    // In an address this value leaves the bank or location open; as the bank shown it means all
    // banks. A drop on bank 1, location 4 with bank 1 shown becomes bank 1, any location.
    const unsigned kAny = 0xFFFFFFFF;
    const struct
    {
        const char* name;
        bool organize;
        unsigned bankShown;
        bool dedicated;
        SFileSpec dropped;
        SFileSpec refined;
    } cases[] = {
        {"organize mode keeps bank and location", true, 1, false, {kProgram, 1, 4}, {kProgram, 1, 4}},
        {"one bank shown keeps the bank", false, 1, false, {kProgram, 1, 4}, {kProgram, 1, kAny}},
        {"all banks shown", false, kAny, false, {kProgram, 1, 4}, {kProgram, kAny, kAny}},
        {"dropped without a bank", false, 1, false, {kProgram, kAny, kAny}, {kProgram, kAny, kAny}},
        {"dedicated banks", false, 1, true, {kProgram, 1, 4}, {kProgram, kAny, kAny}},
    };
    for (const auto& c : cases)
    {
        SConfig config;
        config.dedicatedBanks = c.dedicated;
        // The same pane serves all cases, so configuration, bank and mode are each set anew and
        // nothing carries over.
        pane->SetConfig(config);
        pane->SetBank(c.bankShown);
        pane->SetExpanded(c.organize);
        EXPECT_EQ(Addr(pane->OnFilesDropped_RefineDownloadLocation_(c.dropped)), Addr(c.refined)) << c.name;
    }
}

// A converter that converts every ".old" program into a ".tpip" beside it.
class CFakeConverter final : public IProgramConverter
{
public:
    CFakeConverter(int result, bool keepDeps) : m_result(result), m_keepDeps(keepDeps) {}
    bool ProgramRequiresConversion(Pellix::EInstrumentId, const std::string& ext) override { return ext == "old"; }
    // Copies each input to the same path with the other extension, "Older.old" to "Older.tpip",
    // and hands those paths back. Repeated cases overwrite the earlier copy. The output is filled
    // even when the result says cancelled, so the pane has to go by the result and not by the
    // files.
    int ConvertFiles(const wxString& entity, Pellix::EInstrumentId, const CLocalFileCollection& in,
                     CLocalFileCollection& out) override
    {
        // Kept so that the test can check which word for a program the pane passed in.
        entityWord = entity;
        for (auto it = in.Begin(); it != in.End(); ++it)
        {
            wxFileName converted((*it)->GetFullPath());
            converted.SetExt("tpip");
            wxCopyFile((*it)->GetFullPath(), converted.GetFullPath());
            out.Add(converted.GetFullPath());
        }
        return m_result;
    }
    bool IsBundleExtension(Pellix::EInstrumentId, const std::string& ext) override { return ext == "old"; }
    // Answering false makes the pane request a silent repair after the download, as the second
    // case expects.
    bool IsKeepDependencies(Pellix::EInstrumentId, const std::string&) override { return m_keepDeps; }
    wxString entityWord;

private:
    int m_result;
    bool m_keepDeps;
};

class CFakeLog final : public IDownloadLog
{
public:
    unsigned AddBundleFilesToDownloadLog() override { return ++bundleCalls, 0; }
    // Returns the running total, which equals the number of this call as long as the log is
    // cleared before each drop.
    unsigned AddDroppedFilesToDownloadLog(const CLocalFileCollection& files) override { return dropped += files.GetCnt(); }
    unsigned bundleCalls = 0, dropped = 0;
};

// Combines the converter's results (0 done, 1 done with remarks, 2 cancelled) with the transcoding
// answers (1 nothing to do, 2 started, 3 declined, 4 cannot start). A download and its log entry
// are expected just where the converter did not cancel and there was nothing to transcode.
TEST_F(Drops, ConversionAndTranscodingAnswers)
{
    int answer = 1;
    RegisterTranscodeStep([&](Util::ITranscodeHelper& o) { return std::make_unique<CFakeTranscode>(o, &answer, nullptr); });
    CFakeLog log;
    RegisterDownloadLog(&log);
    Programs();
    Start();
    CLibrarianCtrl* pane = Pane(kProgram);
    const wxString entity = Product::Get()->GetPartitionByName("Program")->GetEntityName();
    const wxString old = Local("Older", 12, "old");
    // Renamed and not rewritten: the 40 bytes remain valid as a program, so the converter can get
    // by with a copy.
    const wxString oldPath = old.BeforeLast('.') + ".old";
    wxRenameFile(old, oldPath);

    const struct
    {
        const char* name;
        int converter;  // the converter's result
        bool keepDeps;
        int transcode;  // the transcoding step's answer
        const char* status;
        bool downloaded;
        bool silentRepair;
        unsigned logged;
    } cases[] = {
        {"converted, nothing to transcode", 0, true, 1, "<none>", true, false, 1},
        {"converted with remarks, a bundle that loses its dependencies", 1, false, 1, "<none>", true, true, 1},
        {"conversion cancelled", 2, true, 1, "Conversion cancelled.", false, false, 0},
        {"sample conversion declined", 0, true, 3, "<none>", false, false, 0},
        {"sample conversion cannot start", 0, true, 4, "No converter for these samples", false, false, 0},
        {"sample conversion started", 0, true, 2, "<none>", false, false, 0},
    };
    for (const auto& c : cases)
    {
        CFakeConverter converter(c.converter, c.keepDeps);
        // The converter lives for one turn of the loop, and the registration is replaced in the
        // next. The drop is finished within the turn, so the pointer is not used after the object
        // has gone.
        RegisterProgramConverter(&converter);
        answer = c.transcode;
        // Assigned in place, so the address registered above stays valid while the counts return
        // to zero.
        log = {};
        progress = {};
        sim->ClearLog();
        // The request for a silent repair is kept outside the pane; without the reset it would
        // carry over from the second case into the third.
        CDroppedFilesStorage::S_Get().Reset();
        DropFiles(pane, {oldPath});
        AfterRoad();
        EXPECT_EQ(progress.Last(), c.status) << c.name;
        EXPECT_EQ(Stored(kProgram, "Older") != "<none>", c.downloaded) << c.name;
        EXPECT_EQ(CDroppedFilesStorage::S_Get().GetSilentRepair(), c.silentRepair) << c.name;
        EXPECT_EQ(log.dropped, c.logged) << c.name;
        EXPECT_EQ(pane->GetList()->IsEnabled(), c.transcode != 2) << c.name;
        EXPECT_EQ(converter.entityWord, entity) << c.name;
        if (c.downloaded)
        {
            // Frees location 0 again, so that the next download lands there and Stored does not
            // find the file of an earlier case.
            ASSERT_TRUE(sim->PanelDeleteFile(kProgram, 0, 0)) << c.name;
            Report(kProgram);
        }
    }
}

// Repairs the program recorded as dropped when its sounds are missing, with or without a question.
// The instrument's file and the local one share the name "Dropped", which ties the record to
// location 3.
TEST_F(Drops, RepairOfDroppedPrograms)
{
    // Declared ahead of the pane and outside the step, so the calls can be read after the pane has
    // created and used it.
    std::vector<std::pair<std::set<SFileSpec>, size_t>> restored;  // programs and file count of each call
    class CRestore final : public IRestoreStep
    {
    public:
        explicit CRestore(std::vector<std::pair<std::set<SFileSpec>, size_t>>& calls) : m_calls(calls) {}
        void Hack_ConnectCommandEx(ICommandEx*) override {}
        int RestoreFiles(const std::set<Util::SRepairFile>& files, const std::set<SFileSpec>& programs,
                         unsigned) override
        {
            m_calls.emplace_back(programs, files.size());
            return 0;
        }

    private:
        std::vector<std::pair<std::set<SFileSpec>, size_t>>& m_calls;
    };
    RegisterRestoreStep([&](Util::IRestore&) { return std::make_unique<CRestore>(restored); });
    Programs();
    // Neither sound is put on the instrument, so both count as missing and the restore step should
    // be given two files.
    sim->PutFile(kProgram, 0, 3, "Dropped", FtBytes(10)).deps = {Dep(kSampLib, "Strings"), Dep(kSampLib, "Choir")};
    Start();
    ReadDeps({SFileSpec(kProgram, 0, 3)});
    SConfig config;
    config.hasDependencies = true;
    CLibrarianCtrl* pane = Pane(kProgram, config);
    const wxString dropped = Local("Dropped", 1);

    const struct
    {
        const char* name;
        bool silent;
        int answer;  // 0: no question expected
        // Calls so far, not per case: silent makes one, declining adds none, accepting brings it
        // to two.
        size_t calls;
    } cases[] = {
        {"silent repair", true, 0, 1},
        {"asked and declined", false, wxID_NO, 1},
        {"asked and accepted", false, wxID_YES, 2},
    };
    for (const auto& c : cases)
    {
        CDroppedFilesStorage& record = CDroppedFilesStorage::S_Get();
        CLocalFileCollection files;
        files.Add(dropped);
        record.Set(files);
        if (c.silent)
            record.RequestSilentRepair();
        bool handled = false;
        if (c.answer)
        {
            wxString asked;
            wxTEST_DIALOG(handled = pane->RepairDropped(), CAnswer<wxMessageDialog>([&](wxMessageDialog* box) {
                              asked = box->GetMessage();
                              return c.answer;
                          }));
            EXPECT_EQ(asked, "The dropped files have missing dependencies. Do you want to try to restore them?");
        }
        else
            handled = pane->RepairDropped();
        // Handled even when declined: the question was asked and answered, and the record ends
        // either way.
        EXPECT_TRUE(handled) << c.name;
        EXPECT_EQ(record.GetCnt(), 0u) << c.name;
        EXPECT_FALSE(record.GetSilentRepair()) << c.name;
        ASSERT_EQ(restored.size(), c.calls) << c.name;
    }
    EXPECT_EQ(restored.back().first, std::set<SFileSpec>{SFileSpec(kProgram, 0, 3)});
    EXPECT_EQ(restored.back().second, 2u);

    // After a declined repair the record is empty, so the restore command works on the whole partition.
    pane->RestoreDependencies();
    // The third call comes from the command, with an empty set of programs.
    ASSERT_EQ(restored.size(), 3u);
    EXPECT_TRUE(restored.back().first.empty());
}
// Tells the views which instrument is connected, as the Sound Library does.
class CConnectedInstrument final : public Feature::ISoundLibraryQuery
{
public:
    // Registers itself for its own lifetime, so the views cannot hold on to it once the test is
    // over. ChooseTarget is the one answer that varies; a default target stands for no instrument
    // connected.
    CConnectedInstrument() { Feature::SetSoundLibraryQuery(this); }
    ~CConnectedInstrument() { Feature::SetSoundLibraryQuery(nullptr); }
    wxString GetFileUrlFromName(const wxString&) override { return wxString(); }
    wxString GetFileUrlFromNameLibrary(const wxString&) override { return wxString(); }
    bool FileExistsOnKeyboard(const wxString&) override { return false; }
    Feature::SChosenTarget ChooseTarget(const SFileSpec&) override { return connected; }
    Feature::SChosenTarget connected;
};

// Files dropped on one instrument are repaired only there: another of the same
// model holding a program of the same name that misses a sound is left alone,
// without a question, and the record of the drop ends.
TEST_F(Drops, RecordOfDroppedFilesBelongsToTheInstrumentDroppedOn)
{
    CConnectedInstrument library;
    // The second case below differs from this in the second value alone, so comparing just the
    // model would wrongly accept it.
    const Feature::SChosenTarget droppedOn{39, "V4-0001", {}};
    // The drop stops at the sample conversion's question: it is recorded, and nothing is sent.
    const int declined = ITranscodeStep::kDeclined;
    RegisterTranscodeStep([&](Util::ITranscodeHelper& o) { return std::make_unique<CFakeTranscode>(o, &declined, nullptr); });
    Programs();
    sim->PutFile(kProgram, 0, 3, "Dropped", FtBytes(10)).deps = {Dep(kSampLib, "Strings")};
    Start();
    ReadDeps({SFileSpec(kProgram, 0, 3)});
    SConfig config;
    config.hasDependencies = true;
    CLibrarianCtrl* pane = Pane(kProgram, config);
    int offered = 0;
    pane->Bind(wxEventTypeTag<wxCommandEvent>(EVT_FILELISTCTRL_REPAIR_DEPENDENCIES), [&](wxCommandEvent&) { ++offered; });
    const wxString dropped = Local("Dropped", 1);

    const struct
    {
        const char* name;
        Feature::SChosenTarget connected;  // when the list is read again
        bool repaired;
    } cases[] = {
        {"the instrument dropped on", droppedOn, true},
        {"another of the same model", {39, "V4-0002", {}}, false},
        {"none connected", {}, false},
    };
    for (const auto& c : cases)
    {
        CDroppedFilesStorage& record = CDroppedFilesStorage::S_Get();
        record.Reset();
        // The order matters: the drop is made while this instrument is connected, and the other
        // one is put in its place before the list is read again, which is when the record is
        // compared.
        library.connected = droppedOn;
        DropFiles(pane, {dropped});
        AfterRoad();
        ASSERT_EQ(record.GetCnt(), 1u) << c.name;
        // Counting starts after the drop, so just the offers caused by reading the list again are
        // seen.
        offered = 0;
        library.connected = c.connected;
        Report(kProgram);
        // Gives an event that was queued instead of sent directly the time to arrive.
        RunFor(50);
        EXPECT_EQ(offered, c.repaired ? 1 : 0) << c.name;
        // The repair's question, declined; it must not come on another instrument.
        bool handled = false;
        if (c.repaired)
        {
            wxTEST_DIALOG(handled = pane->RepairDropped(), wxExpectModal<wxMessageDialog>(wxID_NO));
        }
        else
        {
            // Optional, so the expected absence of a question is no failure. Should one come, it
            // is answered and does not block the test, and the check of handled reports it.
            wxTEST_DIALOG(handled = pane->RepairDropped(), wxExpectModal<wxMessageDialog>(wxID_NO).Optional());
        }
        EXPECT_EQ(handled, c.repaired) << c.name;
        // The record is gone in all three cases, so connecting the first instrument again would
        // not bring the question back.
        EXPECT_EQ(record.GetCnt(), 0u) << c.name;
        EXPECT_EQ(Changes(), "") << c.name;
    }
}
}  // namespace
}  // namespace Brusk::FileManager::View::PaneTest
