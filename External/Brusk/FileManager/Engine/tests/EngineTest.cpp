// The engine's queue: merging into open frames, failures and the two
// clean-up queues, cancel, time-outs, the queue lock and disconnection.

#include "External/Brusk/FileManager/Engine/tests/EngineFixture.h"
#include "External/Brusk/FileManager/Queue/Queue.h"

namespace EngineFixture
{
namespace
{
using EngineQueueTest = CEngineTest;
// It begins with a full stop because it follows the closing parenthesis around the first error's
// text in the State 6 message.
const wxString kGiveUpTail = ".\n\nPlease re-connect the USB-cable and try again.";

TEST_F(EngineQueueTest, BusyWithoutQueueIsRefused)
{
    // The fixture connects but does not start up, so each call below is turned down at once. The
    // empty request log at the end shows that none of them reached the instrument.
    Populate();
    Connect();
    // Not started up yet: busy, and no queue to join.
    EXPECT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 3)}), ICommand::kResult_NotReady);
    EXPECT_EQ(fm->GetDetailedErrorString(), "Instrument is not ready");
    EXPECT_EQ(fm->ConvertAsync(SFileSpecList{SFileSpec(1, 0, 3)}), ICommand::kResult_NotReady);
    EXPECT_EQ(fm->SetFocusAsync(SFileSpec(1, 0, 3)), ICommand::kResult_NotReady);
    EXPECT_EQ(Requests(), "");
}

TEST_F(EngineQueueTest, DeleteJoinsTheWaitingFrameOfItsPartition)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 3)}), ICommand::kResult_Success);
    // No events are processed between the two calls, so the first frame is still waiting. The
    // delete at 0,4 joins it behind 0,3, while the file of partition 2 needs a frame of its own.
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 4), SFileSpec(2, 1, 0)}), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    // In the log B is a Begin with its partition, D a delete with bank and location, S a read of
    // the partition's state and E an End. The state is read once per frame, after its last delete
    // and before the End.
    EXPECT_EQ(Requests(), "B1 D0,3 D0,4 S1 E B2 D1,0 S2 E");
    EXPECT_EQ(sim->FindFile(1, 0, 4), nullptr);
    // Two commands give one State 1 event, as the second joined a queue that was already started.
    EXPECT_EQ(owner.With("State 1").size(), 1u);
    EXPECT_EQ(fm->GetPartitionConst(1)->GetBeginCnt(), 0);
    // One success is reported per file, not per command: one from the first call and two from the
    // second.
    EXPECT_EQ(owner.With("Completed 5 0").size(), 3u);
}

// A refused delete, then faults in the clean-up queues that follow it.
TEST_F(EngineQueueTest, FailureCleanUps)
{
    struct SCase
    {
        const char* name;
        bool refusePartState;  // the first clean-up's listing fails
        bool refuseEnd;        // the second clean-up's End fails
        const char* requests;
        bool gaveUp;
    };
    // Refused requests are logged as well, so the first and third rows expect the same string and
    // differ in gaveUp. The third sets both faults because the second clean-up runs only when the
    // first has failed.
    const SCase cases[] = {
        {"first clean-up re-reads and closes", false, false, "B1 D0,3 S1 E", false},
        // The partition whose listing failed is read again before the engine is ready.
        {"a failing first clean-up leaves only the End", true, false, "B1 D0,3 S1 E B1 S1 E", false},
        {"a failing second clean-up gives up", true, true, "B1 D0,3 S1 E", true},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        ASSERT_NO_FATAL_FAILURE(ReadyToGo());
        // A rule left at its defaults refuses a single request. In the second row the listing is
        // therefore refused once, and the read that follows the clean-up succeeds.
        sim->AddFault(PFT::eReqFileDelete, SFaultRule{});
        if (c.refusePartState)
            sim->AddFault(PFT::eQryPartState, SFaultRule{});
        if (c.refuseEnd)
            sim->AddFault(PFT::eReqEnd, SFaultRule{});
        ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 3)}), ICommand::kResult_Success);
        // The wait is for the event rather than for IsReady(), which stays false in the row that
        // gives up although the event comes there too.
        ASSERT_TRUE(RunUntil([&] { return owner.Has("State 0 Ready"); }));
        Settle();
        EXPECT_EQ(Requests(), c.requests);

        const auto errors = owner.With("State 5");
        ASSERT_EQ(errors.size(), 1u);  // clean-up failures are not reported as errors
        const auto failed = owner.With("Completed 5 2");
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_NE(failed[0].find("Delete failed: "), std::string::npos);
        // Cuts off the eight characters of "State 5 " to leave the bare error text, which must
        // come back unchanged in the State 6 message or in GetDetailedErrorString().
        const wxString first = wxString(errors[0].substr(8));
        if (c.gaveUp)
        {
            // The message quotes the error that started the clean-up, not the refusal of the End
            // that made the manager give up.
            EXPECT_TRUE(owner.Has("State 6 Unable to handle error (" + (first + ")" + kGiveUpTail).ToStdString()));
            EXPECT_FALSE(fm->IsReady());
            EXPECT_EQ(fm->GetFocusAsync(1), ICommand::kResult_NotReady);
        }
        else
        {
            EXPECT_TRUE(owner.With("State 6").empty());
            EXPECT_TRUE(fm->IsReady());
            EXPECT_EQ(fm->GetPartitionConst(1)->GetBeginCnt(), 0);
            EXPECT_EQ(fm->GetDetailedErrorString(), first);
        }
        // The clean-up, or the read after it, put the deleted file back into
        // the image from the instrument.
        CFileManager::CFile* file = nullptr;
        // In the row that gives up, the one listing was refused and none follows, so there is no
        // fresh image to compare.
        if (!c.gaveUp)
        {
            EXPECT_EQ(fm->GetPartitionConst(1)->GetFile(SFileSpec(1, 0, 3), &file), 0);
            EXPECT_EQ(ImageFiles(1), InstrumentFiles(1));
        }
    }
}

// A re-read whose partition state is refused, or whose listing breaks off,
// leaves the image without files and out of sync: never with the list the
// client still holds from the partition read before it.
TEST_F(EngineQueueTest, FailedReadLeavesNoFiles)
{
    // The skip count lets that many requests through before the refusal. With 1, the first file of
    // the listing is answered and the second refused, so the client already holds part of a list
    // when the read fails.
    const struct
    {
        const char* name;
        PFT::EMsgID refused;
        unsigned skip;
    } rows[] = {
        {"the partition state", PFT::eQryPartState, 0},
        {"the listing after one file", PFT::eQryFileIterate, 1},
    };
    for (auto const& r : rows)
    {
        SCOPED_TRACE(r.name);
        Restart();
        ASSERT_NO_FATAL_FAILURE(ReadyToGo());
        // The client's last listing is that of partition 1, with its two files.
        ASSERT_EQ(fm->GetPartitionStateAndFileListAsync(1), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
        ASSERT_EQ(ImageFiles(1), "0,3 Grand\n0,4 Upright\n");
        // The files go straight onto the instrument after start-up, so the image can learn of them
        // only through a read. Two are needed for the listing to break off between them.
        sim->PutFile(0, 0, 9, "Own", std::vector<uint8_t>(100, 1));
        sim->PutFile(0, 0, 10, "Beside", std::vector<uint8_t>(100, 2));
        sim->AddFault(r.refused, SFaultRule{EFault::eRefuse, PFT::eInternalError, 0, 0, r.skip, -1});
        owner.events.clear();
        // Success here means that the read was queued. The refusal comes later, while the queue
        // runs.
        ASSERT_EQ(fm->GetPartitionStateAndFileListAsync(0), ICommand::kResult_Success);
        ASSERT_TRUE(RunUntil([&] { return owner.Has("State 0 Ready"); }));
        // The fault has to be lifted before the re-reads below, which must succeed.
        sim->ClearFaults();
        EXPECT_EQ(ImageFiles(0), "");
        EXPECT_FALSE(fm->GetPartitionConst(0)->IsInSync());
        EXPECT_FALSE(fm->GetPartitionConst(0)->IsValid());
        // Comparing rfind at position 0 tests for a prefix. The number after n is the file count,
        // so no event may show the views a file of the failed read, not even the one that was
        // listed before the refusal.
        for (auto const& e : owner.With("Partition 0"))
            EXPECT_EQ(e.rfind("Partition 0 2 n0 ", 0), 0u) << e;
        EXPECT_EQ(ImageFiles(1), "0,3 Grand\n0,4 Upright\n");
        // A re-read of one file reads the partition's list with its state: a
        // state alone would mark the image of one file in sync.
        ASSERT_EQ(fm->InvalidateAsync(SFileSpecList{SFileSpec(0, 0, 9)}), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
        EXPECT_EQ(ImageFiles(0), InstrumentFiles(0));
        EXPECT_TRUE(fm->GetPartitionConst(0)->IsInSync());
        // The next read that succeeds lists the partition's own files.
        ASSERT_EQ(fm->GetPartitionStateAndFileListAsync(0), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
        EXPECT_EQ(ImageFiles(0), InstrumentFiles(0));
        EXPECT_TRUE(fm->GetPartitionConst(0)->IsInSync());
    }
}

TEST_F(EngineQueueTest, CancelBetweenStepsButNotInACleanUp)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    // The value is the index of the progress report that is answered with a cancel, so 0 means the
    // first one. The Begin is already out by then: the delete is dropped, but the state is still
    // read and the frame closed.
    owner.cancelAtProgress = 0;
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 3)}), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Requests(), "B1 S1 E");
    EXPECT_TRUE(owner.Has("State 5 Cancelled"));
    EXPECT_EQ(fm->GetDetailedErrorString(), "Operation was cancelled by user");

    // Every report of the clean-up queue asks to cancel too; it runs to its end.
    sim->ClearLog();
    owner.events.clear();
    // The index for the second half is taken from the size of this list, so both are reset
    // together. With -1 no report cancels, and the delete gets as far as its refusal.
    owner.progress.clear();
    owner.cancelAtProgress = -1;
    sim->AddFault(PFT::eReqFileDelete, SFaultRule{});
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 3)}), ICommand::kResult_Success);
    ASSERT_TRUE(RunUntil([&] { return owner.Has("State 5 " + owner.With("State 5").front().substr(8)); }));
    // The size of the list is the index of the next report: after reports 0 to 2 it would be 3.
    // The cancel therefore falls into the clean-up and not before it.
    owner.cancelAtProgress = int(owner.progress.size());
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Requests(), "B1 D0,3 S1 E");
    EXPECT_FALSE(owner.Has("State 5 Cancelled"));
}

TEST_F(EngineQueueTest, ClosingProgressIsAlwaysFull)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 4)}), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    // Stops the test here when nothing was reported, as back() on an empty vector is undefined.
    ASSERT_FALSE(owner.progress.empty());
    EXPECT_EQ(owner.progress.back().percent, 100.0);
    EXPECT_EQ(owner.progress.back().value, 100.0);
    EXPECT_FALSE(owner.progress.back().estimateValid);
}

TEST_F(EngineQueueTest, ReplyTimeOutRunsTheCleanUp)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    // Shortens the time-outs so that the unanswered delete is given up within the test's own wait.
    Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(150, 150);
    sim->AddFault(PFT::eReqFileDelete, SFaultRule{EFault::eSilent});
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 3)}), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    EXPECT_TRUE(owner.Has("State 5 Timeout: No reply from synth"));
    // Without a reply the manager cannot tell whether the file was deleted, so the clean-up reads
    // the partition's state before it closes the frame.
    EXPECT_EQ(Requests(), "B1 D0,3 S1 E");
}

TEST_F(EngineQueueTest, CompletionsOutOfTurnChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    using namespace Brusk::Protocol::FileTransfer;
    CPartInfo info;
    CFilePtrList none;
    CFile file;
    // Each handler is called directly while no request is pending, some with success and some with
    // an error. An accepted one would show below: the partition list holds one entry against the
    // four partitions expected, and the empty file list would take away the two files of partition
    // 1.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"delete", [&] { fm->OnDeleteCompleted(eResultError, "late"); }},
        {"convert", [&] { fm->OnConvertCompleted(eResultSuccess, SFileSpec(1, 0, 3), "late"); }},
        {"begin", [&] { fm->OnBeginSent(eResultError, 1, "late"); }},
        {"end", [&] { fm->OnEndSent(eResultSuccess, 1, "late"); }},
        {"state", [&] { fm->OnPartitionState(eResultSuccess, info, "late"); }},
        {"state and list", [&] { fm->OnPartitionState(eResultSuccess, none, info, "late"); }},
        {"file info", [&] { fm->OnFileInfoCompleted(eResultSuccess, file, "late"); }},
        {"set focus", [&] { fm->OnSetFocusCompleted(eResultError, "late"); }},
        {"get focus", [&] { fm->OnGetFocusCompleted(eResultSuccess, SFileSpec(1, 0, 3), "late"); }},
        {"partition list", [&] { fm->OnPartitionList(eResultSuccess, &info, 1, "late"); }},
        {"reset", [&] { fm->OnResetSent(eResultError, "late"); }},
        {"change reports", [&] { fm->OnInvalidateEnableCompleted(eResultError, 1); }},
    };
    for (auto const& [name, call] : calls)
    {
        SCOPED_TRACE(name);
        call();
        EXPECT_TRUE(owner.events.empty());
        EXPECT_TRUE(fm->IsReady());
        EXPECT_EQ(fm->GetPartitionCnt(), 4u);
        EXPECT_EQ(fm->GetPartitionConst(1)->GetFileCnt(), 2u);
    }
    // While another reply is awaited as well.
    sim->AddFault(PFT::eReqFileDelete, SFaultRule{EFault::eSilent});
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 3)}), ICommand::kResult_Success);
    // The delete must be on its way before the stray replies come, so that they meet a manager
    // waiting for a reply of another kind.
    ASSERT_TRUE(RunUntil([&] { return Requests() == "B1 D0,3"; }));
    // Drops the events of the delete's own start, so that whatever appears afterwards comes from
    // the two stray replies.
    owner.events.clear();
    fm->OnConvertCompleted(eResultError, SFileSpec(1, 0, 3), "late");
    fm->OnEndSent(eResultError, 1, "late");
    EXPECT_TRUE(owner.events.empty());
    EXPECT_FALSE(fm->IsReady());
}

TEST_F(EngineQueueTest, LockGathersAndUnlockRuns)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    // Unlocking a queue that is not locked fails, and so does locking it twice. Locks do not nest,
    // so one unlock releases the queue.
    EXPECT_FALSE(fm->Queue_UnLock());
    ASSERT_TRUE(fm->Queue_Lock());
    EXPECT_FALSE(fm->Queue_Lock());
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 3)}), ICommand::kResult_Success);
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 4)}), ICommand::kResult_Success);
    Settle();
    // The image shows the result at once, the views hear nothing yet.
    EXPECT_EQ(fm->GetPartitionConst(1)->GetFileCnt(), 0u);
    EXPECT_TRUE(owner.events.empty());
    EXPECT_EQ(Requests(), "");
    ASSERT_TRUE(fm->Queue_UnLock());
    // The first event already carries n0: both deletes reach the views as one update, not as n1
    // followed by n0.
    EXPECT_EQ(owner.events.front(), "Partition 1 0 n0 own Partition cache update: Download");
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Requests(), "B1 D0,3 D0,4 S1 E");
    EXPECT_FALSE(fm->Queue_IsLocked());
}

TEST_F(EngineQueueTest, AbortUnderLockRestoresTheImages)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    ASSERT_TRUE(fm->Queue_Lock());
    // The files lie in two partitions, so the abort has two changed images to restore.
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 3), SFileSpec(2, 1, 0)}), ICommand::kResult_Success);
    EXPECT_EQ(fm->GetPartitionConst(1)->GetFileCnt(), 1u);
    EXPECT_TRUE(fm->Queue_Abort());
    EXPECT_FALSE(fm->Queue_IsLocked());
    EXPECT_EQ(fm->GetPartitionConst(1)->GetFileCnt(), 2u);
    EXPECT_EQ(fm->GetPartitionConst(2)->GetFileCnt(), 1u);
    // Only the images the lock changed were copied, put back and sent.
    EXPECT_EQ(owner.With("Partition"), (std::vector<std::string>{"Partition 1 0 n2 own Partition cache update: Download",
                                                                  "Partition 2 0 n1 own Partition cache update: Download"}));
    Settle();
    EXPECT_EQ(Requests(), "");
    EXPECT_EQ(fm->GetQueue(), nullptr);
    // A new command must be accepted and run to its end, which shows that the abort left neither
    // the lock nor a dead queue behind.
    EXPECT_EQ(fm->GetFocusAsync(1), ICommand::kResult_Success);
    EXPECT_TRUE(WaitReady());
}

TEST_F(EngineQueueTest, AbortWhileRunningLetsTheStepFinish)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 3), SFileSpec(1, 0, 4)}), ICommand::kResult_Success);
    // No events are processed after the delete was issued, so the abort finds the queue at its
    // first step, with the Begin sent and both deletes still waiting.
    EXPECT_TRUE(fm->Queue_Abort());
    ASSERT_TRUE(WaitReady());
    // The Begin in flight completes; the rest goes and the frame is closed.
    EXPECT_EQ(Requests(), "B1 S1 E");
    EXPECT_EQ(fm->GetPartitionConst(1)->GetFileCnt(), 2u);
    // Unlike a cancel through the progress report, an abort is not reported as an error.
    EXPECT_FALSE(owner.Has("State 5 Cancelled"));
}

TEST_F(EngineQueueTest, RefusedBeginBeforeFocusEndsReady)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    sim->AddFault(PFT::eReqBegin, SFaultRule{});
    ASSERT_EQ(fm->SetFocusAsync(SFileSpec(1, 0, 3)), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    // A refused Begin opens no frame, so there is nothing to read back and no End to send.
    EXPECT_EQ(Requests(), "B1");
    EXPECT_EQ(owner.With("State 5").size(), 1u);
    EXPECT_EQ(fm->SetFocusAsync(SFileSpec(1, 0, 3)), ICommand::kResult_Success);
    ASSERT_TRUE(WaitReady());
    // The log was not cleared, so the first B1 is the refused one. The second attempt closes its
    // frame without reading the state, as setting the focus changes no files.
    EXPECT_EQ(Requests(), "B1 B1 F0,3 E");
}

TEST_F(EngineQueueTest, UnplugMidQueue)
{
    ASSERT_NO_FATAL_FAILURE(ReadyToGo());
    // The unanswered delete holds the queue in the middle of partition 1's frame, with partition 2
    // still to come, when the cable goes.
    sim->AddFault(PFT::eReqFileDelete, SFaultRule{EFault::eSilent});
    ASSERT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 3), SFileSpec(2, 1, 0)}), ICommand::kResult_Success);
    ASSERT_TRUE(RunUntil([&] { return Requests() == "B1 D0,3"; }));
    port->Disconnect();
    ASSERT_TRUE(RunUntil([&] { return owner.Has("State 4 Instrument disconnected."); }));
    Settle();
    EXPECT_FALSE(fm->IsConnected());
    EXPECT_EQ(fm->GetPartitionCnt(), 0u);
    EXPECT_EQ(fm->GetQueue(), nullptr);
    EXPECT_EQ(fm->DeleteAsync(SFileSpecList{SFileSpec(1, 0, 4)}), ICommand::kResult_NotReady);
    // Losing the cable ends the queue through State 4. It must not also be reported as a clean-up
    // that failed.
    EXPECT_TRUE(owner.With("State 6").empty());
}
}  // namespace
}  // namespace EngineFixture
