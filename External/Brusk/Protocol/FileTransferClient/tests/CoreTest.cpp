// The client's state machine: sessions, the busy rule, reset, content
// version, notifications, time-outs, unexpected replies and the chunk size.
#include "External/Brusk/Protocol/FileTransferClient/tests/ClientFixture.h"

using namespace FtClientFixture;

namespace CoreTests
{
class CoreTest : public CClientTest
{
};
}  // namespace CoreTests
using CoreTests::CoreTest;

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
    EXPECT_EQ(client->SendBeginAsync(0), eResultBusy);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "EndSent 0 Success p1");
    EXPECT_EQ(client->GetCurrentPartition(), PFT::kNone);
    EXPECT_EQ(client->SendBeginAsync(32), eResultWrongPartition);
    const size_t sent = port->GetSentCnt();
    EXPECT_EQ(client->SendEndAsync(0), eResultWrongPartition);
    EXPECT_EQ(port->GetSentCnt(), sent);
}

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
        TearDown();
        SetUp();
        Populate();
        Connect();
        if (c.request == PFT::eReqEnd)
            ListAndBegin(0);
        sim->AddFault(c.request, SFaultRule{EFault::eRefuse, PFT::EResult(2)});
        ASSERT_EQ(c.start(*client), eResultSuccess);
        ASSERT_TRUE(Complete());
        EXPECT_EQ(listener.Last(), c.expected);
        EXPECT_EQ(client->GetState(), CFileTransfer::eStateFailed);
        EXPECT_EQ(client->GetCurrentPartition(), PFT::kNone);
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
    Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(30, 0);
    sim->AddFault(PFT::eQryPartList, SFaultRule{EFault::eSilent});
    ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
    ASSERT_TRUE(RunUntil([&] { return listener.Last().rfind("Error", 0) == 0; }));
    EXPECT_EQ(listener.Last(), "Error Timeout: No reply from synth");
    EXPECT_EQ(client->GetState(), CFileTransfer::eStateFailed);
    EXPECT_EQ(listener.completions, 0);
    EXPECT_EQ(client->GetPartitionListAsync(), eResultBusy);

    client->Reset();
    ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "PartitionList 0 Success n1");
}

TEST_F(CoreTest, LateOrWrongRepliesAreUnexpected)
{
    struct SCase
    {
        const char* name;
        SFaultRule rule;
        std::string error;
    };
    const SCase cases[] = {
        // Held until the time-out was reported.
        {"late answer after the time-out", SFaultRule{EFault::eHeld},
         "Error Unexpected message: CRpyPartList (m_state == 2)"},
        {"wrong message", SFaultRule{EFault::eWrongMessage}, "Error Unexpected message: CAckBegin (m_state == 9)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Populate();
        Connect();
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(40, 0);
        sim->AddFault(PFT::eQryPartList, c.rule);
        ASSERT_EQ(client->GetPartitionListAsync(), eResultSuccess);
        if (c.rule.kind == EFault::eHeld)
        {
            ASSERT_TRUE(RunUntil([&] { return listener.Has("Error Timeout: No reply from synth"); }));
            sim->ReleaseHeld();
        }
        ASSERT_TRUE(RunUntil([&] { return listener.Has(c.error); }));
        EXPECT_EQ(client->GetState(), CFileTransfer::eStateFailed);
        EXPECT_EQ(listener.completions, 0);
    }
}

TEST_F(CoreTest, StrayReplyWhileIdleAndPortErrors)
{
    Populate();
    Connect();
    // A port error while idle is nobody's business.
    port->InjectError(Pellix::Port::SResult{6, 0});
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
    port->InjectError(Pellix::Port::SResult{6, 0});
    EXPECT_EQ(listener.Last(), "Error Send failed");
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "ContentVersion 1");
}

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
    client->Reset();
    EXPECT_EQ(client->GetState(), CFileTransfer::eStateClosed);
    EXPECT_EQ(client->GetPartitionListAsync(), eResultBusy);
    port->Connect();
    EXPECT_TRUE(client->IsIdle());
}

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
        sim->Partition(0).info.writeAlignment = c.alignment;
        Connect(PFT::eVersionMax, c.peer);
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
    EXPECT_EQ(CFileTransfer::GetFileTransferErrorString(EResult(5)), "Unknown error");
    EXPECT_EQ(CFileTransfer::GetFileTransferErrorString(EResult(7)), "Unknown error");
}

TEST_F(CoreTest, DamagedReplyFailsTheWaitingCommandAtOnce)
{
    struct SCase
    {
        const char* name;
        PFT::EMsgID request;
        std::function<EResult(CFileTransfer&)> start;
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
    const std::string last = listener.Last();
    sim->AddFault(PFT::eReqReset, SFaultRule{EFault::eDamaged});
    ASSERT_EQ(client->SendResetAsync(), eResultSuccess);
    client->Reset();  // abandoned: the damaged acknowledgement arrives while idle
    RunUntil([] { return false; }, 50);
    EXPECT_TRUE(client->IsIdle());
    EXPECT_EQ(listener.Last(), last);
}
