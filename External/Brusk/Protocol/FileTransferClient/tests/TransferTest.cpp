// Downloads and uploads against the simulated instrument.
#include "External/Brusk/Protocol/FileTransferClient/tests/ClientFixture.h"

using namespace FtClientFixture;

namespace TransferTests
{
// The chunk of a 2048-byte receive buffer: 2048 - 16 - 2 - 24.
constexpr unsigned kChunk = 2006;

// Extends the shared client fixture with a standard start-up and two filters over the simulator's
// request log. Tests with several cases run them all in one body, so they rebuild the fixture by
// hand for each case.
class TransferTest : public CClientTest
{
protected:
    // The order matters: the simulator is populated before the client connects and lists, and the
    // log is cleared last, so later checks on the log see the transfer's own requests and none
    // from connecting or listing.
    void Start()
    {
        Populate();
        Connect(PFT::eVersionMax, 2048);
        ListAndBegin(0);
        sim->ClearLog();
    }
    // Describes a file in partition 0 without creating it anywhere. Type, date and category are
    // fixed so that a test can compare them with what the simulator stored; the date is given in
    // milliseconds.
    CFile FileFor(unsigned bank, unsigned location, unsigned size, const wxString& name = "Tone")
    {
        return CFile(SFileSpec(0, bank, location), name, 0, size, Brusk::FileSystem::CFileType("TPRG"),
                     wxDateTime(wxLongLong(1700000000000LL)), 1, 3, 0, PFT::eFileStatusOK);
    }
    // Picks the write requests out of the log in the order they were sent, so that index i is the
    // i-th chunk.
    std::vector<SRequestLog> Writes() const
    {
        std::vector<SRequestLog> w;
        for (const auto& e : sim->GetLog())
            if (e.id == PFT::eReqFileWrite)
                w.push_back(e);
        return w;
    }
    // Returns every logged request that is not a write, in order. That includes requests sent
    // before the first write, such as the create, so a plain download gives create, close.
    std::vector<PFT::EMsgID> IdsAfterWrites() const
    {
        std::vector<PFT::EMsgID> ids;
        for (PFT::EMsgID id : sim->GetLogIds())
            if (id != PFT::eReqFileWrite)
                ids.push_back(id);
        return ids;
    }
};
}  // namespace TransferTests
using TransferTests::kChunk;
using TransferTests::TransferTest;

TEST_F(TransferTest, DownloadsSendChunksBackToBackWithExactOffsets)
{
    // The sizes sit on both sides of the chunk boundary: nothing, one byte, one chunk less a byte,
    // exactly one chunk, one byte over, and three chunks with a 10-byte rest.
    const unsigned sizes[] = {0, 1, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 10};
    for (unsigned size : sizes)
    {
        SCOPED_TRACE(size);
        // The framework has already run SetUp once for this test and will run TearDown once after
        // it. Calling them in this order gives each size a fresh client and simulator and keeps
        // the pairs balanced.
        TearDown();
        SetUp();
        Start();
        const Bytes data = Pattern(size, size);
        CMemInput input(data);
        ASSERT_EQ(client->DownloadAsync(FileFor(1, 2, size), input), eResultSuccess);
        ASSERT_TRUE(Complete());
        EXPECT_EQ(listener.Last(), "DownloadCompleted 0 Success @0,1,2");
        EXPECT_EQ(listener.events.front(), "Connect");
        const auto writes = Writes();
        // Rounds up to whole chunks. Size 2007 gives (2007 + 2005) / 2006 = 2, and size 0 gives
        // 2005 / 2006 = 0, so an empty file sends no write at all.
        const unsigned n = (size + kChunk - 1) / kChunk;
        ASSERT_EQ(writes.size(), n);
        for (unsigned i = 0; i < n; ++i)
        {
            EXPECT_EQ(writes[i].offset, i * kChunk);
            // The last chunk carries the rest. For 6028 bytes the offsets are 0, 2006, 4012 and
            // 6018, and the lengths are 2006 three times and then 10.
            EXPECT_EQ(writes[i].length, std::min(kChunk, size - i * kChunk));
        }
        ASSERT_EQ(listener.progress.size(), n);
        // An empty file reports no progress, and back() on an empty vector would be undefined.
        if (n)
        {
            EXPECT_EQ(listener.progress.back(), 100.0);
        }
        EXPECT_EQ(IdsAfterWrites(), (std::vector<PFT::EMsgID>{PFT::eReqFileCreate, PFT::eReqFileClose}));
        const SSimFile* stored = sim->FindFile(0, 1, 2);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->data, data);
        EXPECT_EQ(stored->name, "Tone");
        EXPECT_EQ(stored->category, 3u);
        // The date travels in whole seconds: 1700000000000 milliseconds arrive as 1700000000.
        EXPECT_EQ(stored->date, 1700000000u);
    }
}

TEST_F(TransferTest, InstrumentPlacesTheFileElsewhere)
{
    Start();
    // The slot is filled behind the client's back, after its listing, so the request for 0,0,3
    // meets a file that is already there.
    sim->PutFile(0, 0, 3, "Taken", Pattern(5));
    CMemInput input(Pattern(50));
    ASSERT_EQ(client->DownloadAsync(FileFor(0, 3, 50), input), eResultSuccess);
    ASSERT_TRUE(Complete());
    // The new location is announced before the completion, and the completion then names the place
    // actually used. The file that held the slot must stay untouched.
    EXPECT_EQ(listener.events[listener.events.size() - 3], "LocationChange 0,0,3 -> 0,0,0");
    EXPECT_EQ(listener.Last(), "DownloadCompleted 0 Success @0,0,0");
    ASSERT_NE(sim->FindFile(0, 0, 0), nullptr);
    EXPECT_EQ(sim->FindFile(0, 0, 0)->data, Pattern(50));
    EXPECT_EQ(sim->FindFile(0, 0, 3)->name, "Taken");
}

TEST_F(TransferTest, CancelClosesThenDeletes)
{
    // One way for the close and delete after a cancel to go. The value eMsgIDLast in faulted
    // stands for no fault, and fileGone tells whether the simulator should have lost the file by
    // the end.
    struct SCase
    {
        const char* name;
        PFT::EMsgID faulted;
        PFT::EResult result;
        std::string completion;
        bool fileGone;
    };
    const SCase cases[] = {
        {"close reports the incomplete file", PFT::eMsgIDLast, PFT::eSuccess, "DownloadCompleted 2 Download cancelled",
         true},
        {"close succeeds", PFT::eReqFileClose, PFT::eSuccess, "DownloadCompleted 2 Download cancelled", true},
        {"delete finds nothing", PFT::eReqFileDelete, PFT::eNotFound, "DownloadCompleted 2 Download cancelled", false},
        {"close refused", PFT::eReqFileClose, PFT::EResult(7),
         "DownloadCompleted 1 CancelWrite: CReqFileClose failed: File close error (7)", false},
        {"delete refused", PFT::eReqFileDelete, PFT::EResult(10),
         "DownloadCompleted 1 CancelDownload: CReqFileDelete failed: File delete error (10)", false},
    };
    // In the "close succeeds" case the refusal rule carries eSuccess, so it replaces the
    // simulator's usual complaint about an incomplete file. A delete answered with eNotFound still
    // counts as a clean cancel, although the rule keeps the simulator from removing the file.
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Start();
        if (c.faulted != PFT::eMsgIDLast)
            sim->AddFault(c.faulted, SFaultRule{EFault::eRefuse, c.result});
        // Progress calls are counted from 0, so 1 cancels during the second call. Two of the four
        // chunks have been written by then, which the count of writes below confirms.
        listener.cancelAtProgress = 1;
        CMemInput input(Pattern(3 * kChunk + 10));
        ASSERT_EQ(client->DownloadAsync(FileFor(1, 1, 3 * kChunk + 10), input), eResultSuccess);
        ASSERT_TRUE(Complete());
        EXPECT_EQ(listener.Last(), c.completion + " @0,1,1");
        // A close refused with a real error ends the cancel before any delete is sent. With close
        // and result 7 both halves are false; with close and eSuccess the second half is true and
        // the delete follows.
        const bool deleteSent = c.faulted != PFT::eReqFileClose || c.result == PFT::eSuccess;
        std::vector<PFT::EMsgID> expected = {PFT::eReqFileCreate, PFT::eReqFileClose};
        if (deleteSent)
            expected.push_back(PFT::eReqFileDelete);
        EXPECT_EQ(IdsAfterWrites(), expected);
        EXPECT_EQ(Writes().size(), 2u);
        EXPECT_EQ(sim->FindFile(0, 1, 1) == nullptr, c.fileGone);
        // Nothing is left that a later cancel could act on.
        client->Reset();
        // After the Reset this cancel has no transfer to end, yet the client must still arrive in
        // the cancelled state.
        client->Cancel();
        EXPECT_EQ(client->GetState(), CFileTransfer::eStateCancelled);
    }
}

TEST_F(TransferTest, RefusedWriteKeepsItsOwnText)
{
    Start();
    // The last number is how many writes pass before the rule applies, so the second write is
    // refused with result 9.
    sim->AddFault(PFT::eReqFileWrite, SFaultRule{EFault::eRefuse, PFT::EResult(9), 0, 0, 1});
    CMemInput input(Pattern(3 * kChunk));
    ASSERT_EQ(client->DownloadAsync(FileFor(0, 4, 3 * kChunk), input), eResultSuccess);
    ASSERT_TRUE(Complete());
    // The close and delete that clean up are answered after the refusal. Their results must not
    // replace the write's error text in the completion.
    EXPECT_EQ(listener.Last(), "DownloadCompleted 1 CReqFileWrite failed: File write error (9) @0,0,4");
    EXPECT_EQ(IdsAfterWrites(),
              (std::vector<PFT::EMsgID>{PFT::eReqFileCreate, PFT::eReqFileClose, PFT::eReqFileDelete}));
    EXPECT_EQ(sim->FindFile(0, 0, 4), nullptr);
    EXPECT_EQ(client->GetState(), CFileTransfer::eStateFailed);
}

TEST_F(TransferTest, ShortReadFromTheInputRemovesTheIncompleteFile)
{
    Start();
    // The input runs dry after 2011 bytes. The first chunk is read whole, the second gets 5 bytes
    // of 2006, and so just one write reaches the instrument.
    CMemInput input(Pattern(3 * kChunk), kChunk + 5);
    ASSERT_EQ(client->DownloadAsync(FileFor(0, 4, 3 * kChunk), input), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "DownloadCompleted 1 Read from stream failed @0,0,4");
    EXPECT_EQ(Writes().size(), 1u);
    EXPECT_EQ(IdsAfterWrites(),
              (std::vector<PFT::EMsgID>{PFT::eReqFileCreate, PFT::eReqFileClose, PFT::eReqFileDelete}));
    EXPECT_EQ(sim->FindFile(0, 0, 4), nullptr);
}

TEST_F(TransferTest, SilentInstrumentAfterTheLastChunkTimesOut)
{
    Start();
    Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(40, 0);
    const int before = listener.completions;
    // Two writes are answered and the third, the last chunk, gets no reply, so only the timer can
    // end the wait.
    sim->AddFault(PFT::eReqFileWrite, SFaultRule{EFault::eSilent, PFT::eSuccess, 0, 0, 2});
    CMemInput input(Pattern(3 * kChunk));
    ASSERT_EQ(client->DownloadAsync(FileFor(0, 4, 3 * kChunk), input), eResultSuccess);
    ASSERT_TRUE(RunUntil([&] { return listener.Last().rfind("Error", 0) == 0; }));
    EXPECT_EQ(listener.Last(), "Error Timeout: No reply from synth");
    // A timeout is reported as an error event and not as a completion, which is why the wait above
    // looks for the "Error" prefix.
    EXPECT_EQ(listener.completions, before);
    EXPECT_EQ(listener.progress.size(), 3u);
    // The abandoned download must not steer a later cancel.
    client->Reset();
    // The count of sent frames is taken after the Reset, so the comparison below shows that the
    // cancel sends nothing, neither a close nor a delete.
    const size_t sent = port->GetSentCnt();
    client->Cancel();
    EXPECT_EQ(client->GetState(), CFileTransfer::eStateCancelled);
    EXPECT_EQ(port->GetSentCnt(), sent);
}

TEST_F(TransferTest, DisconnectMidTransferLeavesAUsableClient)
{
    Start();
    sim->AddFault(PFT::eReqFileWrite, SFaultRule{EFault::eDisconnect, PFT::eSuccess, 0, 0, 1});
    CMemInput input(Pattern(3 * kChunk));
    ASSERT_EQ(client->DownloadAsync(FileFor(0, 4, 3 * kChunk), input), eResultSuccess);
    ASSERT_TRUE(RunUntil([&] { return listener.Last() == "Disconnect"; }));
    EXPECT_FALSE(client->IsConnected());
    // A download asked for while the port is gone is turned away at once with eResultBusy instead
    // of being queued.
    EXPECT_EQ(client->DownloadAsync(FileFor(0, 4, 3 * kChunk), input), eResultBusy);

    port->Connect();
    EXPECT_EQ(listener.Last(), "Connect");
    client->Cancel();  // nothing of the lost download is left to cancel
    EXPECT_EQ(client->GetState(), CFileTransfer::eStateCancelled);
    client->Reset();
    // After the reconnect the partition has to be listed and begun again before the next download.
    ListAndBegin(0);
    CMemInput again(Pattern(3 * kChunk, 9));
    ASSERT_EQ(client->DownloadAsync(FileFor(0, 5, 3 * kChunk), again), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "DownloadCompleted 0 Success @0,0,5");
    EXPECT_EQ(sim->FindFile(0, 0, 5)->data, Pattern(3 * kChunk, 9));
}

TEST_F(TransferTest, DateBefore1970TravelsAsNone)
{
    Start();
    CFile file = FileFor(0, 1, 4);
    // One day before the epoch, in milliseconds. It cannot be sent as seconds since 1970, so the
    // instrument must receive 0xFFFFFFFF.
    file.SetDate(wxDateTime(wxLongLong(-86400000LL)));
    CMemInput input(Pattern(4));
    ASSERT_EQ(client->DownloadAsync(file, input), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(sim->FindFile(0, 0, 1)->date, 0xFFFFFFFFu);
}

TEST_F(TransferTest, UploadsAreByteIdentical)
{
    struct SCase
    {
        const char* name;
        unsigned size;
        unsigned shortBy;  // the instrument answers each read with this many bytes less
        unsigned reads;
    };
    const SCase cases[] = {
        {"empty file", 0, 0, 0},
        {"one byte", 1, 0, 1},
        {"one chunk", kChunk, 0, 1},
        {"three chunks and ten bytes", 3 * kChunk + 10, 0, 4},
        {"short answers", 3 * kChunk, 1000, 5},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Start();
        const Bytes data = Pattern(c.size, 7);
        // PutFile returns a reference into the simulator, so the version and category set below
        // change the stored file itself. The type code 0x54534d50 holds the characters of "TSMP",
        // high byte first.
        SSimFile& stored = sim->PutFile(0, 2, 9, "Choir", data, 0x54534d50);
        stored.version = 4;
        stored.category = 12;
        // Three reads are answered 1000 bytes short. Of 6018 bytes they bring 1006 each, leaving
        // 3000; full answers of 2006 and 994 finish the file, five reads in all. The client must
        // therefore advance by the bytes received, not by those requested.
        if (c.shortBy)
            sim->AddFault(PFT::eReqFileRead, SFaultRule{EFault::eShortRead, PFT::eSuccess, 0, c.shortBy, 0, 3});
        CMemOutput output;
        CFile target;
        ASSERT_EQ(client->UploadAsync(SFileSpec(0, 2, 9), &target, &output), eResultSuccess);
        ASSERT_TRUE(Complete());
        EXPECT_EQ(listener.Last(), "UploadCompleted 0 Success");
        EXPECT_EQ(output.data, data);
        EXPECT_EQ(target.GetName(), "Choir");
        EXPECT_EQ(target.GetSize(), c.size);
        EXPECT_EQ(target.GetVersion(), 4u);
        EXPECT_EQ(target.GetCategory(), 12u);
        EXPECT_EQ(target.GetFileType().GetString(), "TSMP");
        EXPECT_EQ(Addr(target.GetSpec()), "0,2,9");
        // The checksum gathered over the separate chunks must equal one computed over the whole
        // data in a single pass.
        EXPECT_EQ(target.GetCRC(), Pellix::CRC::CCRC32X(data.data(), unsigned(data.size())).Get());
        size_t reads = 0;
        for (PFT::EMsgID id : sim->GetLogIds())
            reads += id == PFT::eReqFileRead;
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(listener.progress.size(), c.reads);
        if (c.reads)
        {
            EXPECT_EQ(listener.progress.back(), 100.0);
        }
    }
}

TEST_F(TransferTest, UploadCancelAndRefusedOutput)
{
    struct SCase
    {
        const char* name;
        int cancelAt;
        size_t acceptAtMost;
        std::string completion;
        size_t written;
    };
    // In the first case the chunk whose progress call cancels is not written, so the output keeps
    // 2006 bytes. In the second the output takes 2009 bytes in total, so it accepts 3 bytes of the
    // second chunk and the upload fails.
    const SCase cases[] = {
        {"cancel at the second chunk", 1, size_t(-1), "UploadCompleted 2 Upload was cancelled", kChunk},
        {"output takes less than offered", -1, kChunk + 3, "UploadCompleted 1 Unable to write to stream",
         kChunk + 3},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Start();
        sim->PutFile(0, 0, 0, "Bass", Pattern(3 * kChunk));
        listener.cancelAtProgress = c.cancelAt;
        CMemOutput output;
        output.acceptAtMost = c.acceptAtMost;
        CFile target;
        ASSERT_EQ(client->UploadAsync(SFileSpec(0, 0, 0), &target, &output), eResultSuccess);
        ASSERT_TRUE(Complete());
        EXPECT_EQ(listener.Last(), c.completion);
        EXPECT_EQ(output.data.size(), c.written);
    }
}

// Refuses each of the four steps of an upload in turn. The completion must name the step that
// failed, and the client must end in the failed state.
TEST_F(TransferTest, RefusedUploadSteps)
{
    struct SCase
    {
        PFT::EMsgID request;
        std::string completion;
    };
    const SCase cases[] = {
        {PFT::eQryFileInfo, "UploadCompleted 1 CRpyFileInfo failed: Internal error (18)"},
        {PFT::eReqFileOpen, "UploadCompleted 1 CReqOpenFile failed: Internal error (18)"},
        {PFT::eReqFileRead, "UploadCompleted 1 CReqFileRead failed: Internal error (18)"},
        {PFT::eReqFileClose, "UploadCompleted 1 CReqFileClose failed: Internal error (18)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.completion);
        TearDown();
        SetUp();
        Start();
        sim->PutFile(0, 0, 0, "Bass", Pattern(100));
        // A default rule refuses the request with result 18, the number in each expected text.
        sim->AddFault(c.request, SFaultRule{});
        CMemOutput output;
        // A null target is allowed: the caller may want the bytes without the file's description.
        ASSERT_EQ(client->UploadAsync(SFileSpec(0, 0, 0), nullptr, &output), eResultSuccess);
        ASSERT_TRUE(Complete());
        EXPECT_EQ(listener.Last(), c.completion);
        EXPECT_EQ(client->GetState(), CFileTransfer::eStateFailed);
    }
}

TEST_F(TransferTest, AlignmentLargerThanTheChunkLeavesNoRoomAndTheFileIsRemoved)
{
    Populate();
    // Start() is not used because the alignment has to be in place before the client connects and
    // lists. The only multiple of 4096 that fits into a 2006-byte chunk is 0, so no write can be
    // formed and the created file has to go again.
    sim->Partition(0).info.writeAlignment = 4096;
    Connect(PFT::eVersionMax, 2048);
    ListAndBegin(0);
    sim->ClearLog();
    CMemInput input(Pattern(100));
    ASSERT_EQ(client->DownloadAsync(FileFor(0, 4, 100), input), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(),
              "DownloadCompleted 1 CReqFileWrite failed: the instrument's receive buffer is too small @0,0,4");
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(sim->FindFile(0, 0, 4), nullptr);
}

TEST_F(TransferTest, ReadAnswerWithoutBytesEndsTheUpload)
{
    Start();
    sim->PutFile(0, 0, 0, "Bass", Pattern(3 * kChunk));
    // The first read is answered in full, the second 2006 bytes short, which leaves none. Such an
    // answer makes no headway, so repeating the read could go on for ever; the client must fail
    // instead.
    sim->AddFault(PFT::eReqFileRead, SFaultRule{EFault::eShortRead, PFT::eSuccess, 0, kChunk, 1});
    CMemOutput output;
    ASSERT_EQ(client->UploadAsync(SFileSpec(0, 0, 0), nullptr, &output), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "UploadCompleted 1 CReqFileRead failed: File read error (8)");
    EXPECT_EQ(output.data.size(), size_t(kChunk));
}

TEST_F(TransferTest, LateWriteAcknowledgementAfterACancelLeavesTheCloseTimerRunning)
{
    Start();
    Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(150, 0);
    // The last chunk's acknowledgement comes after the cancel's close, which
    // the instrument never answers.
    sim->AddFault(PFT::eReqFileWrite, SFaultRule{EFault::eHeld, PFT::eSuccess, 0, 0, 2});
    sim->AddFault(PFT::eReqFileClose, SFaultRule{EFault::eSilent});
    // Cancels in the third progress call, when the last chunk is on its way and its
    // acknowledgement is being held.
    listener.cancelAtProgress = 2;
    CMemInput input(Pattern(3 * kChunk));
    ASSERT_EQ(client->DownloadAsync(FileFor(0, 4, 3 * kChunk), input), eResultSuccess);
    // Waiting until the close is in the log makes sure that the held acknowledgement is released
    // after it and not before.
    ASSERT_TRUE(RunUntil([&] {
        auto const ids = sim->GetLogIds();
        return std::find(ids.begin(), ids.end(), PFT::eReqFileClose) != ids.end();
    }));
    ASSERT_EQ(sim->HeldCnt(), 1u);
    sim->ReleaseHeld();
    // If the late acknowledgement stopped the timer, this error would not come and the client
    // would wait for the close for ever. No delete follows a close that was never answered.
    ASSERT_TRUE(RunUntil([&] { return listener.Last().rfind("Error", 0) == 0; }));
    EXPECT_EQ(listener.Last(), "Error Timeout: No reply from synth");
    EXPECT_EQ(client->GetState(), CFileTransfer::eStateFailed);
    EXPECT_EQ(IdsAfterWrites(), (std::vector<PFT::EMsgID>{PFT::eReqFileCreate, PFT::eReqFileClose}));
}

TEST_F(TransferTest, LateWriteAcknowledgementOfACancelledDownloadLeavesTheNextOneWriting)
{
    Start();
    // The cancelled download's last chunk is acknowledged only once the
    // next download writes.
    sim->AddFault(PFT::eReqFileWrite, SFaultRule{EFault::eHeld, PFT::eSuccess, 0, 0, 2});
    listener.cancelAtProgress = 2;
    CMemInput first(Pattern(3 * kChunk));
    ASSERT_EQ(client->DownloadAsync(FileFor(0, 4, 3 * kChunk), first), eResultSuccess);
    // The cancelled download completes although one of its writes is still unacknowledged, so that
    // answer can arrive during the next transfer.
    ASSERT_TRUE(RunUntil([&] { return listener.Has("DownloadCompleted 2 Download cancelled @0,0,4"); }));
    ASSERT_EQ(sim->HeldCnt(), 1u);
    listener.cancelAtProgress = -1;
    listener.onProgress = [&] {
        // The cancelled download left three progress entries, so the fourth is the first chunk of
        // the second download. The stale acknowledgement thus arrives while that download is
        // writing and must not be taken for one of its own.
        if (listener.progress.size() == 4)
            sim->ReleaseHeld();
    };
    const Bytes data = Pattern(3 * kChunk, 7);
    CMemInput second(data);
    ASSERT_EQ(client->DownloadAsync(FileFor(0, 5, 3 * kChunk), second), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "DownloadCompleted 0 Success @0,0,5");
    EXPECT_EQ(sim->HeldCnt(), 0u);
    const SSimFile* stored = sim->FindFile(0, 0, 5);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->data, data);
}
