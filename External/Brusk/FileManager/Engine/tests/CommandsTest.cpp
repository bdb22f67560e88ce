// Delete, convert and focus, the erase adjustment, the image updates ahead of
// execution and the instrument's change reports.

#include "External/Brusk/FileManager/Engine/tests/EngineFixture.h"
#include "External/Brusk/FileManager/Queue/Entry.h"
#include "External/Brusk/FileManager/Queue/Queue.h"

namespace EngineFixture
{
namespace
{
using namespace Brusk::FileManager::Queue;
using Brusk::Protocol::FileTransfer::eFlagQueued;

using EngineCommandTest = CEngineTest;

// Compares the image's block counts before and after planning a delete. With the extra 16 bytes a
// file of 10000 bytes takes 10016 / 4096, rounded up to 3 blocks, and one of 100 bytes takes 1. An
// entry without a file is accepted and changes no count.
TEST_F(EngineCommandTest, DeleteBlockCount)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    struct SCase
    {
        const char* name;
        SFileSpec at;
        unsigned blocks;
    };
    // 4096-byte blocks and 16 bytes per file.
    const SCase cases[] = {
        {"a 10000-byte file", SFileSpec(1, 0, 3), 3},
        {"a 100-byte file", SFileSpec(1, 0, 4), 1},
        {"no file", SFileSpec(1, 1, 9), 0},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto const before = fm->GetPartitionConst(1)->GetState();
        // The lock keeps the planned step from starting, so the state read below comes from
        // planning alone. The abort at the end drops the step and lets the next case take the lock
        // again.
        ASSERT_TRUE(fm->Queue_Lock());
        ASSERT_EQ(fm->DeleteAsync(SFileSpecList{c.at}), ICommand::kResult_Success);
        auto const after = fm->GetPartitionConst(1)->GetState();
        // The two differences are taken in opposite directions because used blocks fall while
        // deleted blocks rise.
        EXPECT_EQ(before.m_usedBlocks - after.m_usedBlocks, c.blocks);
        EXPECT_EQ(after.m_deletedBlocks - before.m_deletedBlocks, c.blocks);
        ASSERT_TRUE(fm->Queue_Abort());
    }
}

TEST_F(EngineCommandTest, DeleteTakesBackAWaitingDownload)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    ASSERT_TRUE(fm->Queue_Lock());
    // The helper's steps count one block each, whatever the size of the file. That is why taking
    // back a download of 20000 bytes frees 1 block below and not 5.
    PlanDownloads({{SFileSpec(1, 1, 5), 20000}, {SFileSpec(1, 1, 6), 20000}}, CFileManager::kQueueMode_New);
    ASSERT_NE(FileAt(SFileSpec(1, 1, 5)), nullptr);
    EXPECT_EQ(FileAt(SFileSpec(1, 1, 5))->GetFlag(), eFlagQueued);
    auto const planned = fm->GetPartitionConst(1)->GetState();

    // One queued download and one file that is really there.
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 1, 5), SFileSpec(1, 0, 4)}), ICommand::kResult_Success);
    EXPECT_EQ(FileAt(SFileSpec(1, 1, 5)), nullptr);
    EXPECT_EQ(FileAt(SFileSpec(1, 0, 4)), nullptr);
    auto const after = fm->GetPartitionConst(1)->GetState();
    EXPECT_EQ(after.m_freeBlocks, planned.m_freeBlocks + 1);  // the download's block came back
    EXPECT_EQ(after.m_deletedBlocks, planned.m_deletedBlocks + 1);  // the real file's block awaits an erase

    std::vector<std::string> kinds;
    for (unsigned i = 0; CEntry const* step = fm->GetQueue()->PeekAt(i); ++i)
        kinds.push_back(std::to_string(int(step->GetType())) + "@" + Addr(step->GetLocation()));
    // Type 4 remains only at (1,1,6), so the download to (1,1,5) has left the queue. The delete of
    // the real file, type 7, joins the same frame ahead of its last two steps. The frame's steps
    // still carry the location of the first planned download, although that one is gone.
    EXPECT_EQ(kinds, (std::vector<std::string>{"0@1,1,5", "4@1,1,6", "7@1,0,4", "2@1,1,5", "1@1,1,5"}));
    ASSERT_TRUE(fm->Queue_Abort());
}

TEST_F(EngineCommandTest, EraseSurplusGoesToWaitingEraseSteps)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    struct SCase
    {
        const char* name;
        std::vector<unsigned> waiting;  // erase steps of partition 2
        unsigned surplus;
        unsigned left;
        std::vector<unsigned> after;
    };
    // The surplus is used up in queue order. With 4 and 8 waiting, 10 removes the step of 4 and
    // the remaining 6 shrink 8 to 2. With only 4 waiting, 6 are left over and returned to the
    // caller.
    const SCase cases[] = {
        {"the first step goes, the second shrinks", {4, 8}, 10, 0, {2}},
        {"the only step goes", {4}, 10, 6, {}},
        {"a larger step only shrinks", {12}, 10, 0, {2}},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fm->Queue_Lock());
        CQueue steps;
        steps.Enqueue(new CErase(SFileSpec(3, 0xFFFFFFFF, 0xFFFFFFFF), 5));  // another partition's stays
        for (unsigned blocks : c.waiting)
            steps.Enqueue(new CErase(SFileSpec(2, 0xFFFFFFFF, 0xFFFFFFFF), blocks));
        // Under the lock this only places the steps in the engine's queue, where the next call can
        // adjust them before one has run.
        fm->Queue_Start(steps, CFileManager::kQueueMode_New);
        EXPECT_EQ(fm->Queue_OnEraseCompleted(2, c.surplus), c.left);
        std::vector<unsigned> after;
        // Starts at 0 so that a lost step of partition 3 fails the comparison with 5 below.
        unsigned other = 0;
        for (unsigned i = 0; CEntry const* step = fm->GetQueue()->PeekAt(i); ++i)
            if (step->GetType() == kType_Erase)
            {
                auto blocks = static_cast<CErase const*>(step)->GetBlockCnt();
                if (step->GetLocation().partition == 2)
                    after.push_back(blocks);
                else
                    other = blocks;
            }
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(other, 5u);
        ASSERT_TRUE(fm->Queue_Abort());
    }
}

TEST_F(EngineCommandTest, ConvertReportsThenReadsTheFile)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    ASSERT_EQ(fm->ConvertAsync(SFileSpecList{SFileSpec(1, 0, 4)}), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    // The request for the file's information follows the conversion in the same frame. The image
    // is thus refreshed from the instrument, not from what the conversion was expected to do.
    EXPECT_EQ(Requests(true), "B1 C0,4 I0,4 S1 E");
    EXPECT_EQ(owner.With("Started"), std::vector<std::string>{"Started 1 Converting..."});
    EXPECT_EQ(owner.With("Completed 19"),
              std::vector<std::string>{"Completed 19 0 @1,0,4 Convert completed successfully."});
    ASSERT_NE(FileAt(SFileSpec(1, 0, 4)), nullptr);
    EXPECT_EQ(FileAt(SFileSpec(1, 0, 4))->GetName(), "Upright");
}

TEST_F(EngineCommandTest, FocusCommands)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    sim->SetFocus(PFT::SFileSpec(2, 1, 0));
    ASSERT_EQ(fm->GetFocusAsync(2), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_TRUE(owner.Has("Completed 16 0 @2,1,0 Get Selected completed successfully."));
    // The partition's next listing is a full one.
    EXPECT_EQ(Requests(), "B2 G E");
    // Reading the focus sends no listing request of its own, as the log above shows. It only marks
    // the partition, and the mark takes effect when the partition is listed next.
    EXPECT_TRUE(fm->GetPartitionConst(2)->IsFullListingForced());

    // Both focus commands are refused while the delete runs. Clearing the log afterwards keeps the
    // requests of the delete out of the comparison for SetFocusAsync.
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 4)}), ICommand::kResult_Success);
    EXPECT_EQ(fm->SetFocusAsync(SFileSpec(1, 0, 3)), ICommand::kResult_NotReady);
    EXPECT_EQ(fm->GetFocusAsync(1), ICommand::kResult_NotReady);
    ASSERT_TRUE(WaitReady());
    sim->ClearLog();
    ASSERT_EQ(fm->SetFocusAsync(SFileSpec(1, 0, 3)), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Requests(), "B1 F0,3 E");
    EXPECT_TRUE(owner.Has("Completed 15 0 @1,-,- Select completed successfully."));
}

TEST_F(EngineCommandTest, InvalidateFilesGroupsRunsOfOnePartition)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    struct SCase
    {
        const char* name;
        SFileSpecList files;
        const char* requests;
    };
    // Neighbours in the list that share a partition go into one frame, and the list is not sorted.
    // In the second case partition 1 therefore gets two frames, with that of partition 2 between
    // them.
    const SCase cases[] = {
        {"two runs", {SFileSpec(1, 0, 3), SFileSpec(1, 0, 4), SFileSpec(2, 1, 0)}, "B1 I0,3 I0,4 S1 E B2 I1,0 S2 E"},
        {"three runs", {SFileSpec(1, 0, 3), SFileSpec(2, 1, 0), SFileSpec(1, 0, 4)},
         "B1 I0,3 S1 E B2 I1,0 S2 E B1 I0,4 S1 E"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        sim->ClearLog();
        ASSERT_EQ(fm->InvalidateAsync(c.files), ICommand::kResult_Success);
        // The second call comes before WaitReady, while the first is still in progress, and must
        // add nothing to the requests checked below.
        EXPECT_EQ(fm->InvalidateAsync(c.files), ICommand::kResult_NotReady);
        ASSERT_TRUE(WaitReady());
        EXPECT_EQ(Requests(true), c.requests);
    }
    EXPECT_EQ(fm->InvalidateAsync(SFileSpecList{}), ICommand::kResult_InputArgument);
    EXPECT_EQ(fm->InvalidateAsync(SFileSpecList{SFileSpec(32, 0, 0)}), ICommand::kResult_InputArgument);
}

TEST_F(EngineCommandTest, FileInformationUpdatesTheImage)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    sim->PutFile(1, 1, 2, "Added", std::vector<uint8_t>(200000, 1));
    sim->PanelDeleteFile(1, 0, 4);
    // The order of the two entries shows in the event checked below. Added is read first and
    // brings the two files to three, and its 200000 bytes exceed 131072, so the image goes out
    // with n3 before Upright is removed.
    ASSERT_EQ(fm->InvalidateAsync(SFileSpecList{SFileSpec(1, 1, 2), SFileSpec(1, 0, 4)}), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    ASSERT_NE(FileAt(SFileSpec(1, 1, 2)), nullptr);
    EXPECT_EQ(FileAt(SFileSpec(1, 1, 2))->GetName(), "Added");
    EXPECT_EQ(FileAt(SFileSpec(1, 0, 4)), nullptr);
    // A file over 128 KiB sends the image at once.
    EXPECT_TRUE(owner.Has("Partition 1 0 n3 own Partition cache update: Download"));
}

TEST_F(EngineCommandTest, PanelEditsReachTheOwner)
{
    Populate();
    Connect();
    // Change reports are on for partitions 1 and 2 alone, so the edit in partition 3 must leave no
    // event.
    ASSERT_NO_FATAL_FAILURE(StartUp({1, 2}));
    sim->PanelDeleteFile(1, 0, 4);
    sim->PanelPutFile(2, 0, 7, "Pad", std::vector<uint8_t>(10, 1));
    sim->PanelRenameBank(2, 1, "Mine");
    sim->PanelDeleteFile(3, 0, 0);  // change reports are off for partition 3
    sim->NotifyPartition(40);       // passed on as it came
    // The report for partition 40 is sent last and serves as the end mark: once it has arrived,
    // the earlier reports have had their turn and the whole list can be compared.
    ASSERT_TRUE(RunUntil([&] { return owner.Has("Invalidate 40"); }));
    EXPECT_EQ(owner.events, (std::vector<std::string>{"InvalidateFile 1,0,4", "InvalidateFile 2,0,7", "Invalidate 2",
                                                      "Invalidate 40"}));
    // A change report only informs the owner; the engine reads nothing by itself. The image keeps
    // the deleted file until the owner asks for the partition with InvalidateAsync.
    EXPECT_EQ(Requests(), "");
    ASSERT_EQ(fm->InvalidateAsync(1u), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Requests(), "B1 S1 E");
    EXPECT_EQ(fm->GetPartitionConst(1)->GetFileCnt(), 1u);
}

TEST_F(EngineCommandTest, PlannedDownloadsShowAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    auto const before = fm->GetPartitionConst(1)->GetState();
    ASSERT_TRUE(fm->Queue_Lock());
    PlanDownloads({{SFileSpec(1, 1, 0), 5000}, {SFileSpec(1, 1, 1), 5000}}, CFileManager::kQueueMode_New);
    // While the lock is held the image changes at once, but the owner is not told. The abort then
    // takes the planned files out again and sends a single event, with n2 as before the planning.
    EXPECT_TRUE(owner.events.empty());
    auto const after = fm->GetPartitionConst(1)->GetState();
    EXPECT_EQ(after.m_fileCnt, before.m_fileCnt + 2);
    EXPECT_EQ(before.m_freeBlocks - after.m_freeBlocks, 2u);
    EXPECT_EQ(after.m_usedBlocks - before.m_usedBlocks, 2u);
    ASSERT_NE(FileAt(SFileSpec(1, 1, 0)), nullptr);
    EXPECT_EQ(FileAt(SFileSpec(1, 1, 0))->GetName(), "Piece0");
    EXPECT_TRUE(fm->Queue_IsDownloading());
    EXPECT_TRUE(fm->Queue_Abort());
    EXPECT_TRUE(owner.Has("Partition 1 0 n2 own Partition cache update: Download"));
    owner.events.clear();

    // Without the lock the views hear of partition 1 once.
    CQueue steps;
    const std::vector<uint8_t> data(10, 0x5A);
    steps.Enqueue(new CDownload(SFileSpec(1, 1, 0), WriteLocalFile(m_dir.GetDir(), "One", data, 0, 0), 1));
    steps.Enqueue(new CDownload(SFileSpec(1, 1, 1), WriteLocalFile(m_dir.GetDir(), "Two", data, 0, 0), 1));
    // Called directly on a local queue, which updates the image without running a step. Two
    // downloads on top of the two real files give one event with n4.
    fm->PartitionCache_Update_PreExec(steps);
    EXPECT_EQ(owner.events, std::vector<std::string>{"Partition 1 0 n4 own Partition cache update: Download"});
}

// The instrument creates a downloaded file elsewhere than asked.
TEST_F(EngineCommandTest, DownloadCreatedElsewhere)
{
    struct SCase
    {
        const char* name;
        bool otherDownloadAt9;  // another queued download waits for (1,0,9)
        bool realFileAt9;       // the image holds a file of the instrument at (1,0,9)
        bool fullListing;
    };
    const SCase cases[] = {
        {"nothing at the new place", false, false, false},
        {"another queued download moves to the first free place", true, false, false},
        {"a real file there asks for a full listing", false, true, true},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        ASSERT_NO_FATAL_FAILURE(ReadyToGo());
        // The file is put into the image and not into the simulator. The instrument can thus
        // create the download at entry 9 while the engine believes that place is taken, and only a
        // full listing can settle which is right.
        if (c.realFileAt9)
        {
            CFileManager::CFile real(SFileSpec(1, 0, 9));
            real.SetName("Real");
            fm->GetPartition(1)->AddFile(real);
        }
        // A create asked for entry 5 is carried out at entry 9. This has to be in place before the
        // planned download starts.
        sim->RedirectCreate(1, 0, 5, 9);
        std::vector<std::pair<SFileSpec, unsigned>> targets{{SFileSpec(1, 0, 5), 3000}};
        if (c.otherDownloadAt9)
            targets.push_back({SFileSpec(1, 0, 9), 3000});
        PlanDownloads(targets, CFileManager::kQueueMode_New);
        // The download's completion is held back, so the image shows the
        // state right after the instrument named the new place.
        sim->AddFault(PFT::eReqFileClose, SFaultRule{EFault::eHeld});
        ASSERT_TRUE(RunUntil([&] { return sim->FindFile(1, 0, 9) != nullptr; }));
        // The instrument has the file before the engine has handled the reply, so the move in the
        // image needs a wait of its own. The case with the full listing does not wait for entry 5
        // to empty.
        ASSERT_TRUE(RunUntil([&] { return FileAt(SFileSpec(1, 0, 5)) == nullptr || c.fullListing; }));
        ASSERT_NE(FileAt(SFileSpec(1, 0, 9)), nullptr);
        EXPECT_EQ(FileAt(SFileSpec(1, 0, 9))->GetName(), c.realFileAt9 ? "Real" : "Piece0");
        EXPECT_EQ(fm->GetPartitionConst(1)->IsFullListingForced(), c.fullListing);
        if (c.otherDownloadAt9)
        {
            ASSERT_NE(FileAt(SFileSpec(1, 0, 1)), nullptr);
            EXPECT_EQ(FileAt(SFileSpec(1, 0, 1))->GetName(), "Piece1");
            // The queued step has to move together with its entry in the image. If it kept its old
            // target, it would later write to entry 9, where Piece0 now is.
            EXPECT_NE(fm->GetQueue()->Find(SFileSpec(1, 0, 1)), nullptr);
        }
        sim->ReleaseHeld();
        ASSERT_TRUE(WaitReady());
        // The image ends as the instrument holds it, and the step that made way ran at its new place.
        ASSERT_NE(FileAt(SFileSpec(1, 0, 9)), nullptr);
        // In the case with the real file this also shows that the forced listing was read: Real,
        // which the instrument does not have, has given way to Piece0.
        EXPECT_EQ(FileAt(SFileSpec(1, 0, 9))->GetName(), "Piece0");
        if (c.otherDownloadAt9)
        {
            ASSERT_NE(sim->FindFile(1, 0, 1), nullptr);
            EXPECT_EQ(sim->FindFile(1, 0, 1)->name, "Piece1");
        }
    }
}
}  // namespace
}  // namespace EngineFixture
