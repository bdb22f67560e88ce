// Erase of deleted blocks and format, polled on a clock the test moves.
#include "External/Brusk/Protocol/FileTransferClient/tests/ClientFixture.h"

#include <cfloat>

using namespace FtClientFixture;

namespace EraseTests
{
// One variable, now, serves as the time for both the simulated instrument and the client. Each
// progress report moves it by step, so erased blocks and rates follow from the arguments of Start
// and not from how fast the test runs.
class EraseTest : public CClientTest
{
protected:
    void Start(uint32_t deletedBlocks, uint32_t speed, long long stepMs)
    {
        sim->SetClock([this] { return int64_t(now); });
        CFileTransfer::S_SetClockForTests([this] { return now; });
        // The 750 ms poll runs in 5 ms; the clock moves only when progress is reported.
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 5);
        Populate();
        sim->Partition(0).deletedBlocks = deletedBlocks;
        sim->SetEraseSpeed(speed);
        // Gives the format test a file whose disappearance it can check.
        sim->PutFile(0, 0, 0, "Keep", Pattern(3000));
        Connect();
        ListAndBegin(0);
        // Drops the requests made while connecting and listing, so log checks begin with the erase
        // itself.
        sim->ClearLog();
        step = stepMs;
        listener.onProgress = [this] { now += step; };
    }

    long long now = 1000000;
    long long step = 0;
};
}  // namespace EraseTests
using EraseTests::EraseTest;

TEST_F(EraseTest, EraseOfDeletedBlocksReportsProgressUntilTheInstrumentIsDone)
{
    // At 2 blocks per ms, a step of 2000 ms erases 4000 of the 10000 blocks, which is 40 %. The
    // step after the 80 % report passes the total, so the erase ends without another report.
    Start(10000, 2, 2000);
    ASSERT_EQ(client->EraseBlocksAsync(0, 10000), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "EraseCompleted 0 Erase completed successfully.");
    EXPECT_EQ(listener.progress, (std::vector<double>{0, 0, 40, 80}));
    // The rate counts from the fourth second on: 8000 KiB in 4 s.
    ASSERT_EQ(listener.rates.size(), 4u);
    EXPECT_EQ(listener.rates[0], DBL_MAX);
    EXPECT_EQ(listener.rates[2], DBL_MAX);
    EXPECT_DOUBLE_EQ(listener.rates[3], 2000.0);
    EXPECT_EQ(listener.totalBlocks, 10000u);
    // The last report stood at 80 %, so the full count has to arrive with the completion.
    EXPECT_EQ(listener.erasedBlocks, 10000u);
    EXPECT_EQ(listener.events[listener.events.size() - 6], "EraseStarted");
    ASSERT_EQ(client->GetPartitionStateOnlyAsync(0), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.partitions[0].m_deletedBlocks, 0u);
}

TEST_F(EraseTest, FormatPollsAtOnceAndEmptiesThePartition)
{
    // At 4096 blocks per ms and 1 ms per step, the three status queries find 0, 4096 and 8192 of
    // 8192 blocks. The third ends the format and gives no progress report.
    Start(0, 4096, 1);
    ASSERT_EQ(client->FormatAsync(0), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.Last(), "EraseCompleted 0 Erase completed successfully.");
    EXPECT_EQ(listener.progress, (std::vector<double>{0, 50}));
    EXPECT_EQ(listener.totalBlocks, 8192u);
    EXPECT_EQ(sim->FindFile(0, 0, 0), nullptr);
    EXPECT_EQ(sim->GetLogIds(), (std::vector<PFT::EMsgID>{PFT::eReqEraseAll, PFT::eQryEraseStatus,
                                                          PFT::eQryEraseStatus, PFT::eQryEraseStatus}));
}

TEST_F(EraseTest, CancelAndRefusals)
{
    struct SCase
    {
        const char* name;
        bool format;
        // eMsgIDLast marks a row without a fault.
        PFT::EMsgID faulted;
        // A negative value means the row never cancels.
        int cancelAt;
        std::string completion;
    };
    const SCase cases[] = {
        {"clean cancelled", false, PFT::eMsgIDLast, 2, "EraseCompleted 2 Clean was cancelled."},
        {"format cancelled", true, PFT::eMsgIDLast, 1, "EraseCompleted 2 Format was cancelled."},
        {"cancel refused", false, PFT::eReqEraseCancel, 2,
         "EraseCompleted 1 CReqEraseCancel failed: Internal error (18)"},
        {"erase refused", false, PFT::eReqEraseBlock, -1,
         "EraseCompleted 1 CReqEraseBlock failed: Internal error (18)"},
        {"format refused", true, PFT::eReqEraseAll, -1, "EraseCompleted 1 CReqEraseAll failed: Internal error (18)"},
        {"status refused", false, PFT::eQryEraseStatus, -1,
         "EraseCompleted 1 CQryEraseStatus failed: Internal error (18)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp once per test, so each row renews the fixture by hand. Otherwise
        // a failed client or an unused fault would reach the next row.
        TearDown();
        SetUp();
        Start(1000, 1, 100);
        if (c.faulted != PFT::eMsgIDLast)
            sim->AddFault(c.faulted, SFaultRule{});
        listener.cancelAtProgress = c.cancelAt;
        ASSERT_EQ(c.format ? client->FormatAsync(0) : client->EraseBlocksAsync(0, 1000), eResultSuccess);
        ASSERT_TRUE(Complete());
        EXPECT_EQ(listener.Last(), c.completion);
        if (c.cancelAt >= 0)
        {
            // A refused cancel is logged too, so this also holds for the row where the instrument
            // rejects it.
            EXPECT_EQ(sim->GetLogIds().back(), PFT::eReqEraseCancel);
            // One step of 100 ms at 1 block per ms. A clean opens with one more report of 0 than a
            // format does, hence its later cancelAt for the same count.
            EXPECT_EQ(listener.erasedBlocks, 100u);
        }
    }
}

TEST_F(EraseTest, AnEraseWithoutATotalCountsAsDone)
{
    // Without a total, the status answers at 0 and 600 blocks both read as 100 %. The client still
    // goes on polling until the instrument is done, here after the second 600 ms step.
    Start(1000, 1, 600);
    sim->SetEraseTotalHidden(true);
    ASSERT_EQ(client->EraseBlocksAsync(0, 1000), eResultSuccess);
    ASSERT_TRUE(Complete());
    EXPECT_EQ(listener.progress, (std::vector<double>{0, 100, 100}));
    EXPECT_EQ(listener.Last(), "EraseCompleted 0 Erase completed successfully.");
}

TEST_F(EraseTest, FirstStatusOfAnEraseWaitsThePollInterval)
{
    Start(0, 1, 0);
    // Takes back the 5 ms interval set by Start, because this test measures the real wait.
    Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
    ASSERT_EQ(client->EraseBlocksAsync(0, 0), eResultSuccess);
    wxStopWatch clock;
    ASSERT_TRUE(RunUntil([&] { return sim->GetLogIds().size() == 1 && port->Pump() == 0; }));
    // Well short of 750 ms, so a status query in the log by now would have come too early.
    ASSERT_TRUE(RunUntil([&] { return clock.Time() >= 300; }));
    EXPECT_EQ(sim->GetLogIds(), std::vector<PFT::EMsgID>{PFT::eReqEraseBlock});
    ASSERT_TRUE(Complete(1, 3000));
    // The stopwatch starts after the request was made, so the limit sits a little below the
    // interval.
    EXPECT_GE(clock.Time(), 700);
    EXPECT_EQ(sim->GetLogIds(), (std::vector<PFT::EMsgID>{PFT::eReqEraseBlock, PFT::eQryEraseStatus}));
}
