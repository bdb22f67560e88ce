// The bank download: its argument checks, where each file goes in its bank,
// a file that the instrument holds in another bank, and the whole command.

#include "External/Brusk/FileManager/Engine/tests/EngineFixture.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Queue/Entry.h"
#include "External/Brusk/FileManager/Queue/Queue.h"

#include <wx/file.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <map>
#include <mutex>

namespace EngineFixture
{
namespace
{
// Builds the simulated instrument completely before connecting, so the first listing already shows
// the empty banks and the old files of bank B. The tests then call single stages of the bank
// download (argument check, placing, filtering) or the whole command, and compare the engine's
// image with what the simulator holds. Two tests restart the simulator for each case and put back
// the files they need.
class BankTest : public CEngineTest
{
protected:
    // Partition 4, "Banks": four banks of 8; bank B of Program holds five
    // files; Piano holds Grand at (1,0,3).
    void SetUp() override
    {
        CEngineTest::SetUp();
        Populate();
        // The tests address this partition with a literal 4, so it has to be the fifth one. A
        // partition added in Populate or ahead of this call would shift it.
        const unsigned banks = sim->AddPartition("Banks", 4096, 4096);
        for (const char* name : {"A", "B", "C", "D"})
            sim->AddBank(banks, name, 8);
        // The old files hold 100 bytes of 1 and the new ones 500 bytes of 0x5A, so a test can tell
        // from the data alone whether a place was rewritten.
        for (unsigned l = 0; l < 5; ++l)
            sim->PutFile(0, 1, l, "Old" + std::to_string(l), std::vector<uint8_t>(100, 1));
        sim->Partition(1).info.usageUnknown = true;  // Piano compares by checksum
        Connect();
        // A failed ASSERT inside StartUp only returns from StartUp. The wrapper makes the failure
        // end SetUp too.
        ASSERT_NO_FATAL_FAILURE(StartUp({0, 1, 2, 3, 4}));
    }

    // Local files whose headers name (bank, entry).
    CLocalFileCollection Files(std::vector<std::pair<unsigned, unsigned>> const& places)
    {
        // The pair goes into the file's header and is a wish, not a target: the bank and the place
        // are settled later by the code under test. The files are 500 bytes long, which fits one
        // 4096-byte block.
        CLocalFileCollection files;
        for (auto const& [bank, entry] : places)
            files.Add(WriteLocalFile(m_dir.GetDir(), wxString::Format("New%u", m_written++), std::vector<uint8_t>(500, 0x5A),
                                     bank, entry));
        return files;
    }

    // Goes on counting from call to call, so that two calls in one test do not write the same
    // name. A case that expects names such as New0 has to set it back to 0 first.
    unsigned m_written = 0;
};

// Given as the bank, it asks for the whole partition. It must differ from kNone, which the
// argument check refuses as an unspecified location.
constexpr unsigned kAll = 0xFFFFFFFE;

// The check only answers whether a download could be planned and starts nothing. The cases share
// one manager, so a success that follows a refusal also shows that the earlier message was
// replaced by the default text.
TEST_F(BankTest, ArgumentChecks)
{
    struct SCase
    {
        const char* name;
        unsigned files;
        unsigned partition;
        unsigned bank;
        EResult result;
        const char* detail;
    };
    // Both limits are tested on the last allowed count and one above it: 16 and 17 for bank B, 32
    // and 33 for four banks of 8. The five files already in bank B do not reduce its limit,
    // because the download replaces them.
    const SCase cases[] = {
        {"no files", 0, 0, 1, ICommand::kResult_InputArgument, "Internal Error: No files to download."},
        {"no bank", 1, 0, kNone, ICommand::kResult_InputArgument, "Internal Error: Download location unspecified."},
        {"no partition", 1, kNone, 1, ICommand::kResult_InputArgument, "Internal Error: Download location unspecified."},
        {"a bank the partition lacks", 1, 0, 2, ICommand::kResult_InputArgument,
         "Internal Error: Download location unspecified."},
        {"more files than the bank holds", 17, 0, 1, ICommand::kResult_BankTooSmall,
         "You tried to download 17 files, but bank \"B\" can only contain a maximum of 16 files.\n\nPlease try again "
         "with fewer files."},
        {"as many files as the bank holds", 16, 0, 1, ICommand::kResult_Success,
         "No detailed error message available (CFileManager)."},
        {"more files than the partition holds", 33, 4, kAll, ICommand::kResult_FileSystemTooSmall,
         "You tried to download 33 files, but the Banks partition can only contain a maximum of 32 files.\n\nPlease "
         "try again with fewer files."},
        {"as many files as the partition holds", 32, 4, kAll, ICommand::kResult_Success,
         "No detailed error message available (CFileManager)."},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The headers name bank 0 whatever the target is. 32 such files pass for a partition whose
        // bank A has 8 places, so this stage compares the number of files with the total and
        // leaves conflicts between banks to DownloadBankAsync.
        std::vector<std::pair<unsigned, unsigned>> places(c.files, {0, kNone});
        EXPECT_EQ(fm->BankDownloadAsync_CheckArgs(Files(places), c.partition, c.bank), c.result);
        EXPECT_EQ(fm->GetDetailedErrorString(), c.detail);
    }
    // The delete keeps the manager busy. The arguments of the next call are in order, so the
    // refusal can come only from the running command; WaitReady then lets the delete finish before
    // the test ends.
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 4)}), ICommand::kResult_Success);
    EXPECT_EQ(fm->BankDownloadAsync_CheckArgs(Files({{0, kNone}}), 0, 0), ICommand::kResult_NotReady);
    EXPECT_EQ(fm->GetDetailedErrorString(), "Instrument is not ready");
    ASSERT_TRUE(WaitReady());
}

TEST_F(BankTest, PlacesInTheBank)
{
    struct SCase
    {
        const char* name;
        unsigned bank;
        std::vector<std::pair<unsigned, unsigned>> headers;  // (bank, entry) of each file
        std::vector<std::string> steps;                      // file name @ place, in queue order
    };
    // Files whose header entry is usable and still free are placed and queued first; the others
    // then take the lowest free entries in file order. In the first case New0 gets 4, New1 finds 4
    // taken and gets 0, and New2 gets 1. In the second, entry 9 does not exist in a bank of 8, so
    // New1 takes its own 0 ahead of New0, which gets 1.
    const SCase cases[] = {
        {"header places 4, 4 and none", 0, {{0, 4}, {0, 4}, {kNone, kNone}}, {"New0@4,0,4", "New1@4,0,0", "New2@4,0,1"}},
        {"an entry beyond the bank takes a free place", 2, {{2, 9}, {2, 0}}, {"New1@4,2,0", "New0@4,2,1"}},
        {"a full bank", 3, std::vector<std::pair<unsigned, unsigned>>(8, {3, 7}),
         {"New0@4,3,7", "New1@4,3,0", "New2@4,3,1", "New3@4,3,2", "New4@4,3,3", "New5@4,3,4", "New6@4,3,5",
          "New7@4,3,6"}},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_written = 0;
        // The steps go into a local queue that is not started, so no case changes the contents of
        // the partition for the next one.
        Brusk::FileManager::Queue::CQueue queue;
        wxString error;
        ASSERT_EQ(fm->EnqueueBankDownloads(4, c.bank, Files(c.headers), &queue, error), ICommand::kResult_Success);
        std::vector<std::string> steps;
        for (unsigned i = 0; auto const* step = queue.PeekAt(i); ++i)
        {
            // The cast is unchecked. It holds as long as this function queues nothing but
            // downloads; a begin, delete or end step in this queue would make it undefined
            // behaviour.
            auto const* download = static_cast<Brusk::FileManager::Queue::CDownload const*>(step);
            steps.push_back(download->GetLocalFile()->GetName().ToStdString() + "@" + Addr(step->GetLocation()));
            EXPECT_EQ(download->GetBlockCnt(), 1u);
        }
        EXPECT_EQ(steps, c.steps);
    }
    // More files than places: the last one has none.
    Brusk::FileManager::Queue::CQueue queue;
    wxString error;
    // The placing stage refuses too many files by itself, even if the argument check was not
    // called before. Its message comes back through the error argument, not through the manager's
    // detailed error string.
    EXPECT_EQ(fm->EnqueueBankDownloads(4, 3, Files(std::vector<std::pair<unsigned, unsigned>>(9, {3, kNone})), &queue,
                                       error),
              ICommand::kResult_BankTooSmall);
    EXPECT_EQ(error, "You tried to download 9 files, but bank \"D\" can only contain a maximum of 8 files.\n\nPlease "
                     "try again with fewer files.");
}

// Grand, which Piano holds in bank A, goes to bank B with another file.
TEST_F(BankTest, MatchInAnotherBankAsksTheUser)
{
    // Out takes the files that remain to be downloaded, and deletes the files of other banks that
    // have to go for them. Both must be empty after a cancel, so that the caller has nothing to
    // act on.
    struct SCase
    {
        const char* name;
        int answer;
        EResult result;
        std::vector<std::string> out;
        SFileSpecList deletes;
    };
    const SCase cases[] = {
        {"yes deletes the other file too", wxID_YES, ICommand::kResult_Success, {"Grand", "Other"}, {SFileSpec(1, 0, 3)}},
        {"no leaves the file out", wxID_NO, ICommand::kResult_Success, {"Other"}, {}},
        {"cancel ends the command", wxID_CANCEL, ICommand::kResult_Cancelled, {}, {}},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLocalFileCollection files;
        files.Add(WriteLocalFile(m_dir.GetDir(), "Grand", std::vector<uint8_t>(500, 0x5A), kNone, kNone));
        files.Add(WriteLocalFile(m_dir.GetDir(), "Other", std::vector<uint8_t>(500, 0x5A), kNone, kNone));
        CLocalFileCollection out;
        SFileSpecList deletes;
        // Starts as an error so that a call that did not run cannot pass as a success.
        EResult got = ICommand::kResult_GenericError;
        // The macro fails the test if no dialog appears, so each answer also proves that the
        // question was asked. The call has to stand inside it, since the answer is given while the
        // call is still running.
        wxTEST_DIALOG(got = fm->DownloadBankAsync_FilterFiles(*fm->GetPartitionConst(1), files, 1, out, deletes),
                      CAnswerBox(c.answer));
        EXPECT_EQ(got, c.result);
        std::vector<std::string> names;
        for (auto it = out.Begin(); it != out.End(); ++it)
            names.push_back((*it)->GetName().ToStdString());
        EXPECT_EQ(names, c.out);
        EXPECT_EQ(deletes, c.deletes);
    }
    // Into all banks, or into the bank that holds the match, nothing is asked.
    for (unsigned bank : {kAll, 0u})
    {
        CLocalFileCollection files, out;
        files.Add(WriteLocalFile(m_dir.GetDir(), "Grand", std::vector<uint8_t>(500, 0x5A), kNone, kNone));
        SFileSpecList deletes;
        EXPECT_EQ(fm->DownloadBankAsync_FilterFiles(*fm->GetPartitionConst(1), files, bank, out, deletes),
                  ICommand::kResult_Success);
        EXPECT_EQ(out.GetCnt(), 1u);
        EXPECT_TRUE(deletes.empty());
    }
    // The partition keeps names unique but holds the name in the bank as
    // well (a rename the instrument allowed): the file is the bank's own,
    // which the transfer empties, and the other bank's file stays.
    CFileManager::CFile second(SFileSpec(1, 1, 0));
    second.SetName("Grand");
    second.SetSize(500);
    // Goes into the manager's image alone; the simulator has no such file. That is enough here,
    // because the filter is handed the image's partition and no command runs afterwards.
    fm->GetPartition(1)->AddFile(second);
    CLocalFileCollection files, out;
    files.Add(WriteLocalFile(m_dir.GetDir(), "Grand", std::vector<uint8_t>(500, 0x5A), kNone, kNone));
    SFileSpecList deletes;
    EResult got = ICommand::kResult_GenericError;
    // Optional lets the test pass with or without a dialog. If one appears it is answered with
    // yes, and even then the list of deletes has to stay empty, which keeps Grand in bank A.
    wxTEST_DIALOG(got = fm->DownloadBankAsync_FilterFiles(*fm->GetPartitionConst(1), files, 1, out, deletes),
                  CAnswerBox(wxID_YES).Optional());
    EXPECT_EQ(got, ICommand::kResult_Success);
    EXPECT_EQ(out.GetCnt(), 1u);
    EXPECT_TRUE(deletes.empty());
}
// Bank B of Program holds Old0..Old4; three new files replace all five.
TEST_F(BankTest, DownloadReplacesTheBank)
{
    // New0 and New2 get the entries 4 and 2 from their headers. New1 names none and takes the
    // lowest entry left, 0. The counter needs no reset, since each test runs on a fresh fixture
    // object.
    ASSERT_EQ(fm->DownloadBankAsync(Files({{1, 4}, {kNone, kNone}, {1, 2}}), 0, 1), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    // Entries missing from this map must end up empty. Here these are 1 and 3, whose old files
    // were deleted without a successor.
    const std::map<unsigned, std::string> expected = {{0, "New1"}, {2, "New2"}, {4, "New0"}};
    for (unsigned l = 0; l < 5; ++l)
    {
        SCOPED_TRACE(l);
        // The simulator and the image are checked separately: a correct transfer with a stale
        // image would show the user the wrong bank, and the reverse would hide a failed write.
        auto const* stored = sim->FindFile(0, 1, l);
        CFileManager::CFile* shown = FileAt(SFileSpec(0, 1, l));
        const auto it = expected.find(l);
        if (it == expected.end())
        {
            EXPECT_EQ(stored, nullptr);
            EXPECT_EQ(shown, nullptr);
            continue;
        }
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->name, it->second);
        EXPECT_EQ(stored->data, std::vector<uint8_t>(500, 0x5A));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetName(), it->second);
    }
    // One framed command: the five old files go, then the new ones, those
    // whose headers name their entry first.
    const std::string deleted = "Completed 5 0 @0,-,- Delete completed successfully.";
    // The deletes report no bank or entry, so this list fixes their number and their place ahead
    // of the downloads, but not their order among themselves. The downloads run in queue order: 4,
    // 2, then 0.
    const std::vector<std::string> completed = {"Completed 0 0 @0,-,- Begin completed successfully.",
                                                deleted,
                                                deleted,
                                                deleted,
                                                deleted,
                                                deleted,
                                                "Completed 2 0 @0,1,4 Download completed successfully.",
                                                "Completed 2 0 @0,1,2 Download completed successfully.",
                                                "Completed 2 0 @0,1,0 Download completed successfully.",
                                                "Completed 1 0 @0,-,- End completed successfully."};
    EXPECT_EQ(owner.With("Completed"), completed);
}

// A set for bank B of Piano whose "Grand" differs from the one bank A holds:
// the other bank's file is planned as a drop plans a replacement, its blocks
// count as freed, and should its replacement not be written it is named.
TEST_F(BankTest, AFileOfAnotherBankIsReplacedAsADropReplacesIt)
{
    // The error member has three meanings: null expects no error at all, an empty string expects
    // an error that does not name Grand as lost, and other text expects the error that does.
    struct SCase
    {
        const char* name;
        unsigned freeBlocks;
        bool createRefused;
        const char* steps;
        bool grandInA;  // the old "Grand" is still on the instrument
        const char* error;
    };
    const char* named = "\"Grand\" was deleted, but the file that replaces it was not written: please download it again.";
    // The new Grand needs 3 blocks and New needs 1. With no free block, deleting Old yields 1,
    // which is too few, so the old Grand must go first; 3 + 1 freed blocks then hold both new
    // files exactly. With 20 free blocks the new Grand is written first, and a refused create
    // stops the queue before Delete(0,3), so the old file survives.
    const SCase cases[] = {
        {"no free block: deleted first, its blocks freed", 0, false,
         "Delete(0,3) Delete(1,0) Download(1,0) Download(1,1)", false, nullptr},
        {"room for both: written beside, then deleted", 20, false,
         "Delete(1,0) Download(1,0) Delete(0,3) Download(1,1)", false, nullptr},
        {"no free block and the create refused: named", 0, true, "Delete(0,3) Delete(1,0) Download(1,0)", false,
         named},
        {"room for both and the create refused: kept", 20, true, "Delete(1,0) Download(1,0)", true, ""},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        Populate();
        sim->PutFile(1, 1, 0, "Old", std::vector<uint8_t>(100, 1));
        sim->Partition(1).info.usageUnknown = true;
        // The cases without a free block can write only into blocks that the deletes give back.
        // With erase support off, those blocks need no erase step before the downloads.
        sim->Partition(1).info.eraseSupported = false;
        // Gives 5 blocks in all, or 25 with room for both. It has to be set before Connect, so
        // that the engine plans with these numbers from its first listing.
        sim->Partition(1).totalBlocks = 3 + 1 + 1 + c.freeBlocks;  // Grand, Upright, Old
        Connect();
        ASSERT_NO_FATAL_FAILURE(StartUp({0, 1, 2, 3}));
        // Added after StartUp, so that it meets the create of this download. The default rule
        // makes the simulator refuse the request.
        if (c.createRefused)
            sim->AddFault(PFT::eReqFileCreate, SFaultRule{});
        sim->ClearLog();
        CLocalFileCollection files;
        files.Add(WriteLocalFile(m_dir.GetDir(), "Grand", std::vector<uint8_t>(10000, 0x5A), kNone, kNone));
        files.Add(WriteLocalFile(m_dir.GetDir(), "New", std::vector<uint8_t>(100, 0x5A), kNone, kNone));
        EResult got = ICommand::kResult_GenericError;
        wxTEST_DIALOG(got = fm->DownloadBankAsync(files, 1, 1), CAnswerBox(wxID_YES));
        // Success here means that the steps were queued. A refused create shows up later, in the
        // owner's events, which are read after WaitReady.
        ASSERT_EQ(got, ICommand::kResult_Success) << fm->GetDetailedErrorString();
        ASSERT_TRUE(WaitReady());
        EXPECT_EQ(Steps(), c.steps);
        EXPECT_EQ(sim->FindFile(1, 0, 3) != nullptr, c.grandInA);
        const auto errors = owner.With("State 5 ");
        if (!c.error)
        {
            // The message after the check is evaluated only if the check fails. The list then has
            // an entry, so front() is not called on an empty one.
            EXPECT_TRUE(errors.empty()) << errors.front();
            auto const* stored = sim->FindFile(1, 1, 0);
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->name, "Grand");
        }
        else
        {
            ASSERT_FALSE(errors.empty());
            // Compares two truths: whether the error names Grand as lost, and whether the case
            // expects that. The empty string of the last case therefore demands that the sentence
            // is absent.
            EXPECT_EQ(errors.front().find(named) != std::string::npos, *c.error != 0) << errors.front();
        }
        EXPECT_EQ(ImageContents(1), SimContents(1));
    }
}

// A set that carries the name of a file the emptied bank holds replaces that
// file: when the new file is not written, or the user cancels before it is,
// the old one is named, whether it was deleted first or waits beside its
// replacement (a file of another bank); the bank's other files are not.
TEST_F(BankTest, AReplacedFileIsNamedWhenItsReplacementIsNotWritten)
{
    struct SCase
    {
        const char* name;
        unsigned partition;
        unsigned bank;
        const char* file;  // the set's file that replaces one
        SFaultRule rule;
        bool cancel;  // the user cancels once the instrument holds the create's reply
        const char* named;
        // The request the fault meets, where not the create or (with a cancel) the delete.
        std::optional<PFT::EMsgID> at = std::nullopt;
    };
    const char* deleted = "\"Old0\" was deleted, but the file that replaces it was not written";
    // The bank's own file is deleted before its replacement is written, so a failure in between
    // loses it and the message says so. A file of another bank is still there at that point, so
    // its message says only that it was not replaced.
    const SCase cases[] = {
        {"the bank's own file, the create refused", 0, 1, "Old0", SFaultRule{}, false, deleted},
        {"the bank's own file, into all banks, the create refused", 0, kAll, "Old0", SFaultRule{}, false, deleted},
        {"the bank's own file, cancelled while it is deleted", 0, 1, "Old0", SFaultRule{EFault::eHeld}, true,
         deleted},
        {"another bank's file written beside, cancelled while the bank is emptied", 1, 1, "Grand",
         SFaultRule{EFault::eHeld}, true, "\"Grand\" was not replaced: its new file was not written."},
        // Written whole, never confirmed: taken back, so that one file of the name stands.
        {"another bank's file written beside, its close refused", 1, 1, "Grand", SFaultRule{}, false,
         "\"Grand\" was not replaced: its new file, written beside it, was deleted again.", PFT::eReqFileClose},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        Populate();
        for (unsigned l = 0; l < 5; ++l)
            sim->PutFile(0, 1, l, "Old" + std::to_string(l), std::vector<uint8_t>(100, 1));
        sim->Partition(1).info.usageUnknown = true;
        sim->Partition(1).info.eraseSupported = false;
        sim->PutFile(1, 1, 0, "Old", std::vector<uint8_t>(100, 1));
        // Leaves 20 blocks free, enough for the 3 blocks of the new Grand. The old one in bank A
        // can therefore stay until its replacement is written.
        sim->Partition(1).totalBlocks = 3 + 1 + 1 + 20;  // Grand, Upright, Old
        Connect();
        ASSERT_NO_FATAL_FAILURE(StartUp({0, 1, 2, 3}));
        // A request named by the case wins; otherwise a cancel waits at the delete, and the
        // remaining cases meet the create.
        const PFT::EMsgID request = c.at ? *c.at : c.cancel ? PFT::eReqFileDelete : PFT::eReqFileCreate;
        sim->AddFault(request, c.rule);
        CLocalFileCollection files;
        // The header names bank B, entry 0, which is the place of Old0. The case for all banks
        // depends on it, since files are then sorted by the bank in their header.
        files.Add(WriteLocalFile(m_dir.GetDir(), c.file, std::vector<uint8_t>(10000, 0x5A), 1, 0));
        files.Add(WriteLocalFile(m_dir.GetDir(), "New", std::vector<uint8_t>(100, 0x5A), 1, kNone));
        EResult got = ICommand::kResult_GenericError;
        // Another bank's file of the name is replaced once the user agrees.
        if (c.partition == 1)
        {
            // Stands apart from the other call because the macro would fail for partition 0, where
            // the replaced file is in the emptied bank and no question is asked.
            wxTEST_DIALOG(got = fm->DownloadBankAsync(files, c.partition, c.bank), CAnswerBox(wxID_YES));
        }
        else
            got = fm->DownloadBankAsync(files, c.partition, c.bank);
        ASSERT_EQ(got, ICommand::kResult_Success) << fm->GetDetailedErrorString();
        if (c.cancel)
        {
            // Waits until the instrument has received the request whose reply is held. A queue
            // that ended early also stops the wait, and the abort after it then reports the
            // failure.
            ASSERT_TRUE(RunUntil([&] {
                auto const ids = sim->GetLogIds();
                return std::find(ids.begin(), ids.end(), request) != ids.end() || fm->IsReady();
            }));
            // The abort has to come before the release. Once the held reply arrives the queue
            // could go on to the next step, and the cancel would no longer fall on the step the
            // case is about.
            ASSERT_TRUE(fm->Queue_Abort());
            sim->ReleaseHeld();
        }
        ASSERT_TRUE(WaitReady());
        bool written = false;
        {
            // The inner block ends the lock before the calls below. A std::mutex must not be
            // locked twice by one thread, so it should not be held while other simulator functions
            // run.
            std::lock_guard<std::mutex> lock(sim->Lock());
            // Searches all banks of the partition for a complete new file. The size alone would
            // not do, since the old Grand also has 10000 bytes, so the first byte is compared too;
            // testing the size first keeps that access within the data.
            for (auto const& bank : sim->Partition(c.partition).banks)
                for (auto const& [location, file] : bank.files)
                    written = written || (file.name == c.file && file.complete && file.data.size() == 10000 &&
                                          file.data[0] == 0x5A);
        }
        EXPECT_FALSE(written);
        const auto errors = owner.With("State 5 ");
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](std::string const& e) {
            return e.find(c.named) != std::string::npos;
        })) << ::testing::PrintToString(errors);
        EXPECT_NE(fm->GetDetailedErrorString().Find(c.named), wxNOT_FOUND) << fm->GetDetailedErrorString();
        // Old1 was deleted with its bank, but no file of the set has its name. Its loss is what
        // the user asked for and must not be reported as a failed replacement.
        for (std::string const& e : errors)
            EXPECT_EQ(e.find("\"Old1\""), std::string::npos) << e;
        EXPECT_EQ(ImageContents(c.partition), SimContents(c.partition));
    }
}

// Into all banks every file goes to the bank its header names.
TEST_F(BankTest, DownloadIntoAllBanks)
{
    const std::vector<std::pair<unsigned, unsigned>> eightForD(8, {3, kNone});
    std::vector<std::pair<unsigned, unsigned>> nineForD(9, {3, kNone});
    struct SCase
    {
        const char* name;
        std::vector<std::pair<unsigned, unsigned>> headers;  // (bank, entry) of each file
        bool garbage;                                        // a last file that is no instrument file
        EResult result;
        std::string detail;                                  // of a refusal
    };
    // Nine files pass the limit of 32 for the whole partition, but not the 8 places of bank D,
    // which has its own message with the same result code. A missing or unknown bank in the header
    // is refused even if the entry is valid.
    const SCase cases[] = {
        {"eight files naming bank D fill it", eightForD, false, ICommand::kResult_Success, ""},
        {"nine files for the eight places of D", nineForD, false, ICommand::kResult_BankTooSmall,
         "The set of files you are trying to download have destination conflicts.\n9 files want to go in bank \"D\", "
         "but that bank can only contain 8 files.\n\nPlease try again with different set of files."},
        {"a file naming no bank", {{3, 0}, {kNone, 0}}, false, ICommand::kResult_NotAllowed,
         "The file \"New1\" does not belong to a bank of the Banks partition.\n\nPlease try again with files made "
         "for this instrument."},
        {"a file naming a bank the partition lacks", {{4, 0}}, false, ICommand::kResult_NotAllowed,
         "The file \"New0\" does not belong to a bank of the Banks partition.\n\nPlease try again with files made "
         "for this instrument."},
        {"a file without a header", {{3, 0}}, true, ICommand::kResult_NotAllowed,
         "The file \"Plain\" does not belong to a bank of the Banks partition.\n\nPlease try again with files made "
         "for this instrument."},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_written = 0;
        CLocalFileCollection files = Files(c.headers);
        if (c.garbage)
        {
            const wxString path = m_dir.GetDir() + "/Plain.tpip";
            // The temporary wxFile is closed at the end of this statement, so the text is on disk
            // before the local file is opened from the path.
            ASSERT_TRUE(wxFile(path, wxFile::write).Write("not an instrument file"));
            files.Add(CLocalFile::S_GetPtr(path));
        }
        sim->ClearLog();
        ASSERT_EQ(fm->DownloadBankAsync(files, 4, kAll), c.result);
        ASSERT_TRUE(WaitReady());
        if (c.result != ICommand::kResult_Success)
        {
            EXPECT_EQ(fm->GetDetailedErrorString(), c.detail);
            // A refusal must come before anything is sent. One request would mean that a bank
            // could be emptied for a set that cannot be written.
            EXPECT_EQ(Requests(), "");
            continue;
        }
        for (unsigned l = 0; l < 8; ++l)
        {
            auto const* stored = sim->FindFile(4, 3, l);
            ASSERT_NE(stored, nullptr) << l;
            EXPECT_EQ(stored->data, std::vector<uint8_t>(500, 0x5A));
        }
        // Looking at entry 0 is enough: the headers name no entry, so a file that went to a wrong,
        // empty bank would have taken the lowest place there.
        for (unsigned b = 0; b < 3; ++b)
            EXPECT_EQ(sim->FindFile(4, b, 0), nullptr);
    }
}
}  // namespace
}  // namespace EngineFixture
