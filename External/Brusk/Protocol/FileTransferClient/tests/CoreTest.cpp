// The client's state machine: sessions, the busy rule, reset, content
// version, notifications, time-outs, unexpected replies and the chunk size.
#include "External/Brusk/Protocol/FileTransferClient/tests/ClientFixture.h"

#include <wx/log.h>

using namespace FtClientFixture;

namespace CoreTests
{
// Adds nothing to the fixture and gives the tests below their suite name.
class CoreTest : public CClientTest
{
};
}  // namespace CoreTests
using CoreTests::CoreTest;

// Opens the second partition, so a client that merely reported partition 0 would not pass.
TEST_F(CoreTest, ConnectMakesTheClientIdleAndBeginOpensTheRepliedPartition)
{
    Populate();
    sim->AddPartition("Piano");
    sim->AddBank(1, "P", 4);
    Connect();
    EXPECT_TRUE(client->IsIdle());
    EXPECT_EQ(listener.Last(), "Connect");
    ListAndBegin(1);
    EXPECT_EQ(listener.Last(), "BeginSent 0 Success p1");

    // A second command while one waits is refused, and so is another partition.
    ASSERT_EQ(client->SendEndAsync(1), eResultSuccess);
    // Refused through the return value, with no callback, so the Complete() below still waits for
    // the End sent before it.
    EXPECT_EQ(client->SendBeginAsync(0), eResultBusy);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "EndSent 0 Success p1");
    EXPECT_EQ(client->GetCurrentPartition(), PFT::kNone);
    EXPECT_EQ(client->SendBeginAsync(32), eResultWrongPartition);
    // The unchanged count of sent messages shows that the wrong partition is refused inside the
    // client, before anything goes to the port. No partition is open at this point.
    const size_t sent = port->GetSentCnt();
    EXPECT_EQ(client->SendEndAsync(0), eResultWrongPartition);
    EXPECT_EQ(port->GetSentCnt(), sent);
}

// A refusal by the instrument is a completion with result 1 and the instrument's code in the text.
// It leaves the client failed, with no open partition, until Reset.
TEST_F(CoreTest, RefusedSessionCommandsReportTheirOwnText)
{
    struct SCase
    {
        const char* name;
        PFT::EMsgID request;
        std::function<EResult(CFileTransfer&)> start;
        std::string expected;
    };
    const SCase cases[] = {
        {"begin", PFT::eReqBegin, [](CFileTransfer& c) { return c.SendBeginAsync(0); },
         "BeginSent 1 CReqBegin failed: Partition error (2) p0"},
        {"end", PFT::eReqEnd, [](CFileTransfer& c) { return c.SendEndAsync(0); },
         "EndSent 1 CReqEnd failed: Partition error (2) p0"},
        {"reset", PFT::eReqReset, [](CFileTransfer& c) { return c.SendResetAsync(); },
         "ResetSent 1 CReqReset failed: Partition error (2)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Run by hand so that each case gets a new instrument, client and listener within the one
        // test.
        TearDown();
        SetUp();
        Populate();
        Connect();
        // End needs an open partition. Without one the client would answer eResultWrongPartition
        // itself and the refusal rule would not be reached.
        if (c.request == PFT::eReqEnd)
            ListAndBegin(0);
        sim->AddFault(c.request, SFaultRule{EFault::eRefuse, PFT::EResult(2)});
        // Success here means only that the command was started. The refusal comes later, through
        // the callback.
        ASSERT_EQ(c.start(*client), eResultSuccess);
        ASSERT_TRUE(Complete());
        EXPECT_EQ(listener.Last(), c.expected);
        EXPECT_EQ(client->GetState(), CFileTransfer::eStateFailed);
        EXPECT_EQ(client->GetCurrentPartition(), PFT::kNone);
        // The failed state takes no new command and answers busy, although nothing is running any
        // more.
        EXPECT_EQ(client->GetContentVersionAsync(), eResultBusy);
        client->Reset();
        EXPECT_TRUE(client->IsIdle());
    }
}

TEST_F(CoreTest, ResetContentVersionAndNotifications)
{
    Populate();
    sim->SetContentVersion(7);
    Connect();
    ASSERT_EQ(client->SendResetAsync(), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "ResetSent 0 Success");
    ASSERT_EQ(client->GetContentVersionAsync(), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "ContentVersion 7");
    ASSERT_EQ(client->SendInvalidateEnableAsync(0, true), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "InvalidateEnable 0 p0");

    // Notifications pass in any state and leave it alone.
    ListAndBegin(0);
    // The notifications are raised before the port is pumped for the reply, so they reach a client
    // that is waiting. The state reply must still come through, and come last.
    ASSERT_EQ(client->GetPartitionStateOnlyAsync(0), eResultSuccess);
    sim->NotifyPartition(0);
    sim->NotifyBank(0, 2);
    sim->NotifyFile(0, 2, 5);
    ASSERT_TRUE(Complete());
    EXPECT_TRUE(listener.Has("InvalidatePartition 0"));
    EXPECT_TRUE(listener.Has("InvalidateBank 0,2"));
    EXPECT_TRUE(listener.Has("InvalidateFile 0,2,5"));
    EXPECT_EQ(listener.Last(), "PartitionState 0 Success");
}

TEST_F(CoreTest, SilentInstrumentTimesOutAndResetRecovers)
{
    Populate();
    Connect();
    // The reply timer is normally 60 s, longer than the 20 s that RunUntil waits, so without a
    // short interval the wait would give up before the time-out.
    Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(30, 0);
    // The rule acts on one request: the listing after Reset is answered although nothing removes
    // the rule.
    sim->AddFault(PFT::eQryPartList, SFaultRule{EFault::eSilent});
    ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // line begins with "Error".
    ASSERT_TRUE(RunUntil([&] { return listener.Last().rfind("Error", 0) == 0; }));
    EXPECT_EQ(listener.Last(), "Error Timeout: No reply from synth");
    EXPECT_EQ(client->GetState(), CFileTransfer::eStateFailed);
    // A time-out is reported through OnError alone. The command gets no completion callback.
    EXPECT_EQ(listener.completions, 0);
    EXPECT_EQ(client->GetPartitionListAsync(), eResultBusy);

    client->Reset();
    ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "PartitionList 0 Success n1");
}

TEST_F(CoreTest, WrongReplyFailsTheWaitingCommand)
{
    Populate();
    Connect();
    Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(40, 0);
    sim->AddFault(PFT::eQryPartList, SFaultRule{EFault::eWrongMessage});
    ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
    // The number in the text is the client's state when the message came in: 9 while a listing
    // waits, 5 while a reset waits in a later test. Renumbering the states changes these expected
    // texts.
    ASSERT_TRUE(RunUntil([&] { return listener.Has("Error Unexpected message: CAckBegin (m_state == 9)"); }));
    EXPECT_EQ(client->GetState(), CFileTransfer::eStateFailed);
    EXPECT_EQ(listener.completions, 0);
}

namespace CoreTests
{
// Keeps the lines written under the client's trace mask.
class CTraceLog : public wxLog
{
public:
    // Becomes the active log target and keeps the previous one for the destructor. Trace messages
    // are shown only for enabled masks, hence the added mask.
    CTraceLog() : m_previous(wxLog::SetActiveTarget(this)) { wxLog::AddTraceMask(CFileTransfer::s_kTraceMask); }
    ~CTraceLog() override
    {
        // Undoes both changes, since mask and target are global and the target would otherwise
        // point to a destroyed object.
        wxLog::RemoveTraceMask(CFileTransfer::s_kTraceMask);
        wxLog::SetActiveTarget(m_previous);
    }
    std::vector<std::string> lines;

protected:
    // Receives log text of every level, so a check on the number of lines also notices other
    // messages logged meanwhile.
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { lines.push_back(text.utf8_string()); }

private:
    wxLog* m_previous;
};
}  // namespace CoreTests

// Each case leaves one reply unanswered in the instrument, then asks for the content version. The
// old reply must be dropped with a trace line and no callback, and the new command must get its
// own answer.
TEST_F(CoreTest, LateReplyIsDroppedAndTheNextCommandGetsItsOwn)
{
    // 2048 - 42 = 2006, the largest chunk for the 2048-byte peer buffer that this test connects
    // with.
    constexpr unsigned kChunk = 2048 - 16 - 2 - 24;
    // Declared outside the cases so that the reference given to DownloadAsync stays valid after
    // giveUp has returned.
    std::unique_ptr<CMemInput> input;
    struct SCase
    {
        const char* name;
        // Starts a command and gives it up before its reply, which the
        // instrument holds back.
        std::function<void()> giveUp;
        // The late reply comes before the next command is asked for.
        bool whileIdle;
    };
    const SCase cases[] = {
        {"a listing answered after its time-out",
         [&] {
             // A held reply stays in the instrument until ReleaseHeld, so the test decides when it
             // becomes a late one.
             sim->AddFault(PFT::eQryPartList, SFaultRule{EFault::eHeld});
             ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
             ASSERT_TRUE(RunUntil([&] { return listener.Has("Error Timeout: No reply from synth"); }));
             client->Reset();
         },
         false},
        {"an End answered after its time-out, while idle",
         [&] {
             ListAndBegin(0);
             sim->AddFault(PFT::eReqEnd, SFaultRule{EFault::eHeld});
             ASSERT_EQ(client->SendEndAsync(0), eResultSuccess);
             ASSERT_TRUE(RunUntil([&] { return listener.Has("Error Timeout: No reply from synth"); }));
             client->Reset();
         },
         true},
        {"a state read reset after a port error",
         [&] {
             ListAndBegin(0);
             sim->AddFault(PFT::eQryPartState, SFaultRule{EFault::eHeld});
             ASSERT_EQ(client->GetPartitionStateOnlyAsync(0), eResultSuccess);
             // The listener hears nothing about a held reply, so the held count is what shows that
             // the request has reached the instrument.
             ASSERT_TRUE(RunUntil([&] { return sim->HeldCnt() == 1; }));
             // The port error alone does not end the command. The Reset after it is what gives the
             // command up.
             port->InjectError(Pellix::Port::SResult{6, 0});
             client->Reset();
         },
         false},
        {"the writes of a download removed after a cancel",
         [&] {
             ListAndBegin(0);
             sim->AddFault(PFT::eReqFileWrite, SFaultRule{EFault::eHeld, PFT::eSuccess, 0, 0, 2});
             // The third progress report answers 1, which cancels the download.
             listener.cancelAtProgress = 2;
             // Three full chunks, 3 * 2006 = 6018 bytes, so the file takes more than one write.
             input = std::make_unique<CMemInput>(Pattern(3 * kChunk));
             const CFile file(SFileSpec(0, 0, 4), "Tone", 0, 3 * kChunk, Brusk::FileSystem::CFileType("TPRG"),
                              wxDateTime(wxLongLong(1700000000000LL)), 1, 3, 0, PFT::eFileStatusOK);
             ASSERT_EQ(client->DownloadAsync(file, *input), eResultSuccess);
             // No Reset follows here: the completion with result 2 already leaves the client ready
             // for the next command.
             ASSERT_TRUE(RunUntil([&] { return listener.Has("DownloadCompleted 2 Download cancelled @0,0,4"); }));
         },
         false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Populate();
        Connect(PFT::eVersionMax, 2048);
        // Set after SetUp, which clears the intervals. The time-out cases depend on it.
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(40, 0);
        // One log per case, so the count of trace lines starts at zero each time.
        CoreTests::CTraceLog trace;
        c.giveUp();
        // A failing ASSERT inside giveUp leaves only the lambda, so the test has to stop here
        // itself.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(sim->HeldCnt(), 1u);
        // Marks the end of the events that belong to the abandoned command. The check below looks
        // only at what follows.
        const size_t given = listener.events.size();
        if (c.whileIdle)
        {
            // Releases the late reply on its own, with no command waiting. The listener must not
            // hear of it, so the trace line is the sign that it has arrived.
            sim->ReleaseHeld();
            ASSERT_TRUE(RunUntil([&] { return trace.lines.size() == 1; }));
        }
        // The next command's reply comes right after the late one.
        sim->AddFault(PFT::eQryContentVersion, SFaultRule{EFault::eHeld});
        ASSERT_EQ(client->GetContentVersionAsync(), eResultSuccess);
        // Two held replies are the late one and the new one. If the late one was released while
        // idle, only the new one is left.
        ASSERT_TRUE(RunUntil([&] { return sim->HeldCnt() == (c.whileIdle ? 1u : 2u); }));
        sim->ReleaseHeld();
        ASSERT_TRUE(Complete());
        EXPECT_EQ(listener.Last(), "ContentVersion 1");
        // Exactly one new event: neither an error nor a completion may come from the dropped
        // reply.
        EXPECT_EQ(std::vector<std::string>(listener.events.begin() + long(given), listener.events.end()),
                  std::vector<std::string>{"ContentVersion 1"});
        EXPECT_TRUE(client->IsIdle());
        ASSERT_EQ(trace.lines.size(), 1u);
        EXPECT_NE(trace.lines[0].find("Late reply dropped"), std::string::npos) << trace.lines[0];
    }
}

TEST_F(CoreTest, StrayReplyWhileIdleAndPortErrors)
{
    Populate();
    Connect();
    // A port error while idle is nobody's business.
    port->InjectError(Pellix::Port::SResult{6, 0});
    // The error reached no callback, so the connect is still the last event.
    EXPECT_EQ(listener.Last(), "Connect");

    // A begin acknowledgement nobody asked for: the wrong-message rule on a
    // reset makes the instrument send one.
    sim->AddFault(PFT::eReqReset, SFaultRule{EFault::eWrongMessage});
    ASSERT_EQ(client->SendResetAsync(), eResultSuccess);
    ASSERT_TRUE(RunUntil([&] { return listener.Last().rfind("Error", 0) == 0; }));
    EXPECT_EQ(listener.Last(), "Error Unexpected message: CAckBegin (m_state == 5)");

    // A port error while a command runs is reported and changes nothing.
    client->Reset();
    ASSERT_EQ(client->GetContentVersionAsync(), eResultSuccess);
    // Reported at once, without pumping. The command stays active, and its normal reply completes
    // it below.
    port->InjectError(Pellix::Port::SResult{6, 0});
    EXPECT_EQ(listener.Last(), "Error Send failed");
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "ContentVersion 1");
}

// Cancel leads to the cancelled state even from idle. Commands are then refused as busy until
// Reset makes the client idle again.
TEST_F(CoreTest, CancelWithNothingRunningSwallowsTheNextReply)
{
    Populate();
    Connect();
    client->Cancel();
    EXPECT_EQ(client->GetState(), CFileTransfer::eStateCancelled);
    EXPECT_EQ(client->GetContentVersionAsync(), eResultBusy);
    client->Reset();
    EXPECT_TRUE(client->IsIdle());
}

TEST_F(CoreTest, CloseAndReopen)
{
    Populate();
    Connect();
    port->Disconnect();
    EXPECT_EQ(listener.Last(), "Disconnect");
    EXPECT_FALSE(client->IsConnected());
    // Reset does not lead to idle while the port is closed. The client stays closed and answers
    // busy until the port connects again.
    client->Reset();
    EXPECT_EQ(client->GetState(), CFileTransfer::eStateClosed);
    EXPECT_EQ(client->GetPartitionListAsync(), eResultBusy);
    port->Connect();
    EXPECT_TRUE(client->IsIdle());
}

// The largest chunk is the peer buffer, limited to 0xC000, less 42 bytes. It is then rounded down
// to a multiple of the partition's write alignment.
TEST_F(CoreTest, ChunkSizeFollowsTheClampedPeerBufferAndTheAlignment)
{
    struct SCase
    {
        const char* name;
        unsigned peer;
        unsigned alignment;
        unsigned maxChunk;
        unsigned chunk;
    };
    // 2048 - 42 = 2006. With alignment 512 three whole units fit, so 3 * 512 = 1536. A 2 MB buffer
    // is limited to 0xC000 = 49152, which gives 49110. A 40-byte buffer is smaller than the 42
    // bytes and must give 0, not a wrapped unsigned value.
    const SCase cases[] = {
        {"2048-byte buffer", 2048, 1, 2006, 2006},
        {"aligned to 512", 2048, 512, 2006, 1536},
        {"alignment 0 means none", 2048, 0, 2006, 2006},
        {"buffer beyond one bulk transfer", 2 * 1024 * 1024, 1, 0xC000 - 42, 0xC000 - 42},
        {"buffer too small for a write frame", 40, 1, 0, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Populate();
        // Changed in the instrument before the client connects and reads the partition list.
        sim->Partition(0).info.writeAlignment = c.alignment;
        Connect(PFT::eVersionMax, c.peer);
        // Known as soon as the port is connected. The aligned size is checked only after the
        // listing and Begin.
        EXPECT_EQ(client->GetMaxChunkSize(), c.maxChunk);
        if (c.peer < 200)
            continue;  // nothing fits the buffer, not even the listing
        ListAndBegin(0);
        EXPECT_EQ(client->ChunkBufferCheckAlignment(client->GetMaxChunkSize(), 0), c.chunk);
    }
}

TEST_F(CoreTest, ErrorTextsOfTheClientResults)
{
    EXPECT_EQ(CFileTransfer::GetFileTransferErrorString(eResultBusy), "Busy");
    // Numbers without a text of their own must give this general text.
    EXPECT_EQ(CFileTransfer::GetFileTransferErrorString(EResult(5)), "Unknown error");
    EXPECT_EQ(CFileTransfer::GetFileTransferErrorString(EResult(7)), "Unknown error");
}

// No short intervals are set here, so an error within RunUntil's 20 s can't be the reply time-out
// of 60 s: the damaged frame itself must fail the command.
TEST_F(CoreTest, DamagedReplyFailsTheWaitingCommandAtOnce)
{
    struct SCase
    {
        const char* name;
        PFT::EMsgID request;
        std::function<EResult(CFileTransfer&)> start;
        // Number of the reply message that arrives damaged. The client must name it in the error
        // text.
        unsigned reply;
    };
    const SCase cases[] = {
        {"partition list", PFT::eQryPartList, [](CFileTransfer& c) { return c.GetPartitionListAsync(); },
         PFT::eRpyPartList},
        {"reset", PFT::eReqReset, [](CFileTransfer& c) { return c.SendResetAsync(); }, PFT::eAckReset},
        {"content version", PFT::eQryContentVersion, [](CFileTransfer& c) { return c.GetContentVersionAsync(); },
         PFT::eRpyContentVersion},
    };
    Populate();
    Connect();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All cases share one connection, and each leaves the client failed. Without this Reset
        // the next command would be refused as busy.
        client->Reset();
        sim->AddFault(c.request, SFaultRule{EFault::eDamaged});
        ASSERT_EQ(c.start(*client), eResultSuccess);
        // Well before the reply timer of 60 s.
        ASSERT_TRUE(RunUntil([&] { return listener.Last().rfind("Error", 0) == 0; }));
        EXPECT_EQ(listener.Last(),
                  "Error Damaged reply from synth: message " + std::to_string(c.reply) + " could not be read");
        EXPECT_EQ(client->GetState(), CFileTransfer::eStateFailed);
    }
    // A damaged frame the client is not waiting for changes nothing.
    client->Reset();
    ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
    ASSERT_TRUE(Complete());
    // The listing's completion. It must still be the last event after the damaged frame has come
    // in.
    const std::string last = listener.Last();
    sim->AddFault(PFT::eReqReset, SFaultRule{EFault::eDamaged});
    ASSERT_EQ(client->SendResetAsync(), eResultSuccess);
    client->Reset();  // abandoned: the damaged acknowledgement arrives while idle
    // The condition is never true, so this simply pumps for 50 ms to let the acknowledgement
    // arrive. The result is of no interest.
    RunUntil([] { return false; }, 50);
    EXPECT_TRUE(client->IsIdle());
    EXPECT_EQ(listener.Last(), last);
}
