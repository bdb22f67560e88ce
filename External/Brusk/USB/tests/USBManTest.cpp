/*
 * Tests CUSBMan on a simulated backend and needs no GUI event loop. Plug, Unplug, Sleep and Wake
 * reach the manager within the call, so their reports are in the log when the call returns.
 * Transfers complete on other threads, and tests wait for them with WaitFor on the log or
 * WaitUntil on the device. Both recorders write to the same log, which lets a test check the order
 * between device and stream reports. A first scan must have run before a plugged device is
 * reported, and PlugArmed sees to that.
 */
#include "External/Brusk/USB/USBMan.h"
#include "External/Brusk/USB/tests/Recorder.h"
#include "tests/SimInstrument/SimBackend.h"

#include <gtest/gtest.h>

#include <condition_variable>

using namespace Brusk::USB;
using SimInstrument::Bytes;
using SimInstrument::CSimBackend;
using SimInstrument::CSimDevice;
using SimInstrument::SIdentity;
using UsbTestSupport::CLog;

namespace USBManTests
{
// Vendor id 0 gives a device that the manager accepts as the maker's. Another value, such as
// 0x1234, gives one that it discards.
std::shared_ptr<CSimDevice> MakeDevice(uint16_t productId = 3, uint16_t vendorId = 0)
{
    SIdentity id;
    id.vendorId = vendorId;
    id.productId = productId;
    id.product = "Vorta 4";
    id.manufacturer = "Veldra";
    id.serial = "SN1";
    id.version = 510;
    id.build = 7;
    return std::make_shared<CSimDevice>(id);
}

struct Fixture : ::testing::Test
{
    CLog log;
    UsbTestSupport::CFactoryRecorder factory{log};
    UsbTestSupport::CStreamRecorder stream{log};
    std::shared_ptr<CSimBackend> sim = std::make_shared<CSimBackend>();
    // Declared last, so it would also be destroyed first: it holds a reference to the factory
    // recorder. The table has 20 ports.
    std::unique_ptr<CUSBMan> man = std::make_unique<CUSBMan>(factory, 20, sim);

    // Plugs a device after the first scan (a hot-plug arrival).
    unsigned PlugArmed(std::shared_ptr<CSimDevice> device)
    {
        // Scanning again in a later call does no harm, since known devices are not offered twice.
        man->UpdateDeviceDriverList();
        return sim->Plug(std::move(device));
    }
    void TearDown() override { man.reset(); }
};
}  // namespace USBManTests

using USBMan = USBManTests::Fixture;
using USBManTests::MakeDevice;

// A freed port is used again before a higher one: with ports 0 and 1 taken and 0 unplugged, the
// third device gets 0, not 2.
TEST_F(USBMan, PortsAreTakenLowestFirstAndFreedOnRemoval)
{
    const unsigned a = PlugArmed(MakeDevice());
    const unsigned b = sim->Plug(MakeDevice());
    EXPECT_EQ(man->GetDeviceDriverCount(), 2);
    EXPECT_TRUE(man->IsPortAllocated(0));
    EXPECT_TRUE(man->IsPortAllocated(1));
    sim->Unplug(a);
    EXPECT_FALSE(man->IsPortAllocated(0));
    sim->Plug(MakeDevice());
    EXPECT_TRUE(man->IsPortAllocated(0));
    const auto calls = log.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].what, "added");
    EXPECT_EQ(calls[0].port, 0);
    EXPECT_EQ(calls[1].port, 1);
    EXPECT_EQ(calls[2].what, "removed");
    EXPECT_EQ(calls[2].port, 0);
    EXPECT_EQ(calls[3].what, "added");
    EXPECT_EQ(calls[3].port, 0);
    EXPECT_EQ(man->GetCaps(1)->GetDeviceID(), 1);
    (void)b;
}

// A foreign device leaves no trace: no report, no port and no entry in the driver list.
TEST_F(USBMan, DeviceOfAnotherVendorIsDiscardedWithoutReport)
{
    PlugArmed(MakeDevice(3, 0x1234));
    EXPECT_TRUE(log.Calls().empty());
    EXPECT_FALSE(man->IsPortAllocated(0));
    EXPECT_EQ(man->GetDeviceDriverCount(), 0);
}

TEST_F(USBMan, FirstScanFindsAttachedDevicesAndArrivalsBeforeItWait)
{
    sim->Plug(MakeDevice());
    // The device is attached but not yet reported, because arrivals wait for the first scan.
    EXPECT_TRUE(log.Calls().empty());
    man->UpdateDeviceDriverList();
    ASSERT_EQ(log.Calls("added").size(), 1u);
    // A second scan does not offer a known device again.
    man->UpdateDeviceDriverList();
    EXPECT_EQ(log.Calls("added").size(), 1u);
}

TEST_F(USBMan, FullTableIgnoresFurtherArrivals)
{
    man->UpdateDeviceDriverList();
    for (int i = 0; i < 20; ++i)
        sim->Plug(MakeDevice());
    // The 21st device finds no free port. It is neither reported nor counted.
    sim->Plug(MakeDevice());
    EXPECT_EQ(log.Calls("added").size(), 20u);
    EXPECT_EQ(man->GetDeviceDriverCount(), 20);
}

TEST_F(USBMan, BusyDeviceIsTriedElevenTimesThenReportedBusy)
{
    auto device = MakeDevice();
    // More refusals than the manager makes attempts, so the open cannot succeed in the end.
    device->SetBusyOpens(1000);
    PlugArmed(device);
    try
    {
        man->OpenPort(0, &stream, true);
        FAIL() << "open of a busy device succeeded";
    }
    catch (const XUSBException& e)
    {
        EXPECT_EQ(e.GetResult().GetType(), eResult_DeviceBusy);
        EXPECT_EQ(e.GetResult().GetSystemCode(), eSystem_Busy);
    }
    EXPECT_EQ(device->GetOpenAttempts(), 11);
    // The device keeps its port after the failed open but is marked as ignored.
    EXPECT_TRUE(man->IsPortAllocated(0));
    EXPECT_TRUE(man->GetCaps(0)->IsIgnored());
    // Besides the exception to the caller there is one report with the port number, made to the
    // factory and not to the stream.
    const auto errors = log.Calls("factory-error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].port, 0);
    EXPECT_EQ(errors[0].result.GetType(), eResult_DeviceBusy);
}

TEST_F(USBMan, DeviceBusyForAFewAttemptsOpensOnALaterOne)
{
    auto device = MakeDevice();
    device->SetBusyOpens(3);
    PlugArmed(device);
    man->OpenPort(0, &stream, true);
    // Three refused attempts and the fourth that succeeds.
    EXPECT_EQ(device->GetOpenAttempts(), 4);
    EXPECT_TRUE(man->IsPortOpen(0));
}

// A transfer that ends on a full packet does not show its end, so an empty packet has to follow.
// With 64-byte packets that holds for 64, 128 and 0xC000 (768 packets), but not for 65, whose last
// packet has one byte.
TEST_F(USBMan, ZeroLengthPacketFollowsWritesOfWholePackets)
{
    struct Case
    {
        const char* name;
        size_t size;
        bool zlp;
    };
    const Case cases[] = {{"64 bytes", 64, true}, {"128 bytes", 128, true}, {"65 bytes", 65, false},
                          {"18 bytes", 18, false}, {"full buffer", 0xC000, true}};
    auto device = MakeDevice();
    PlugArmed(device);
    man->OpenPort(0, &stream, true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->ClearLogs();
        log.Clear();
        Bytes data(c.size, 0x5A);
        man->WriteAsync(0, data.data(), data.size(), nullptr);
        ASSERT_TRUE(log.WaitFor("written"));
        const auto writes = device->GetWrites();
        // Waiting for the written report is enough to see both transfers, as it comes only after
        // the empty packet is done.
        ASSERT_EQ(writes.size(), c.zlp ? 2u : 1u);
        EXPECT_EQ(writes[0].bytes, data);
        if (c.zlp)
        {
            EXPECT_TRUE(writes[1].bytes.empty());
        }
        // The reported size counts the data alone, with nothing added for the empty packet.
        EXPECT_EQ(log.Calls("written")[0].size, c.size);
    }
}

TEST_F(USBMan, SecondWriteWaitsForTheFirstCompletion)
{
    auto device = MakeDevice();
    // Keeps the first write in flight long enough for the second call to meet it.
    device->SetCompletionDelay(ePipe_BulkOut, std::chrono::milliseconds(150));
    PlugArmed(device);
    man->OpenPort(0, &stream, true);
    Bytes first(20, 1), second(21, 2);
    int tag1 = 1, tag2 = 2;
    const int id1 = man->WriteAsync(0, first.data(), first.size(), &tag1);
    const int id2 = man->WriteAsync(0, second.data(), second.size(), &tag2);
    // The second call returned only after the first write had completed: the
    // instrument has it. (Its report may still be on its way: the port is
    // freed before the report, so that a sender answering it never waits.)
    const auto frames = device->GetFrames();
    // At least one, because the second frame may or may not have arrived by now.
    ASSERT_GE(frames.size(), 1u);
    EXPECT_EQ(frames[0], first);
    ASSERT_TRUE(log.WaitFor("written", 2));
    const auto written = log.Calls("written");
    EXPECT_EQ(written[0].transactionId, id1);
    EXPECT_EQ(written[0].userData, &tag1);
    EXPECT_EQ(written[1].transactionId, id2);
    EXPECT_EQ(written[1].userData, &tag2);
    EXPECT_GT(id2, id1);
    EXPECT_EQ(device->GetFrames(), (std::vector<Bytes>{first, second}));
}

TEST_F(USBMan, WriteWhoseStartFailsDoesNotBlockTheNext)
{
    auto device = MakeDevice();
    PlugArmed(device);
    man->OpenPort(0, &stream, true);
    // Makes only the next start of a write fail. The write after it is accepted again.
    device->FailSubmits(ePipe_BulkOut, eSystem_IO, 1);
    Bytes data(10, 3);
    try
    {
        man->WriteAsync(0, data.data(), data.size(), nullptr);
        FAIL() << "failed start reported as success";
    }
    catch (const XUSBException& e)
    {
        // The caller gets the backend's own code along with the general result.
        EXPECT_EQ(e.GetResult(), CResult(eResult_BulkWriteFailed, eSystem_IO));
    }
    // A write left marked in flight is waited for until the wait times out.
    ASSERT_NO_THROW(man->WriteAsync(0, data.data(), data.size(), nullptr));
    ASSERT_TRUE(log.WaitFor("written"));
    EXPECT_TRUE(log.Calls("written")[0].result.IsSuccess());
}

TEST_F(USBMan, WriteLongerThanTheWriteBufferIsRefused)
{
    auto device = MakeDevice();
    PlugArmed(device);
    man->OpenPort(0, &stream, true);
    // One byte more than the write buffer holds. Such a write is refused as a whole, in both the
    // asynchronous and the synchronous form, and is not cut short.
    Bytes data(CUSBMan::s_kBulkBufferSize + 1, 0);
    EXPECT_THROW(man->WriteAsync(0, data.data(), data.size(), nullptr), XUSBException);
    EXPECT_THROW(man->WriteSync(0, data.data(), data.size()), XUSBException);
    EXPECT_TRUE(device->GetWrites().empty());
    // The refusal left no write in flight.
    Bytes small(5, 1);
    man->WriteAsync(0, small.data(), small.size(), nullptr);
    EXPECT_TRUE(log.WaitFor("written"));
}

TEST_F(USBMan, ReceivedTransfersReachTheStreamAndTheReadIsRearmed)
{
    auto device = MakeDevice();
    PlugArmed(device);
    man->OpenPort(0, &stream, true);
    // The open starts a single read, so the second transfer can only be received if the manager
    // starts a new read after the first.
    device->QueueBulkIn({1, 2, 3});
    device->QueueBulkIn({4, 5});
    ASSERT_TRUE(log.WaitFor("input", 2));
    const auto inputs = log.Calls("input");
    EXPECT_EQ(inputs[0].bytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(inputs[1].bytes, (Bytes{4, 5}));
    EXPECT_TRUE(device->WaitUntil([](const CSimDevice& d) { return d.IsReadPending(ePipe_BulkIn); }));
}

// A read that ends without data is no news for the stream, whether it succeeded or was aborted.
// Only the successful one is started again.
TEST_F(USBMan, EmptyReadsAreNotReported)
{
    struct Case
    {
        const char* name;
        int status;
        bool rearmed;
    };
    // The aborted case has no event to wait for, so it gives the manager 50 ms in which a wrong
    // report or a new read would show.
    const Case cases[] = {{"empty success", eSystem_Ok, true}, {"aborted", eSystem_Aborted, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto device = MakeDevice();
        const unsigned id = PlugArmed(device);
        log.Clear();
        device->FailTransfers(ePipe_BulkIn, c.status, 1);
        // Taken before the open. The read started by the open makes it submitted + 1, and the one
        // started again makes it submitted + 2.
        const unsigned submitted = device->GetSubmitCount(ePipe_BulkIn);
        man->OpenPort(0, &stream, true);
        // The read that ends empty, then the one that re-arms it.
        if (c.rearmed)
            EXPECT_TRUE(device->WaitUntil([&](const CSimDevice& d) {
                return d.GetSubmitCount(ePipe_BulkIn) >= submitted + 2 && d.IsReadPending(ePipe_BulkIn);
            }));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(log.Calls("input").empty());
        EXPECT_EQ(device->IsReadPending(ePipe_BulkIn), c.rearmed);
        // Frees port 0, which the device of the next case has to get, since the open uses that
        // number.
        sim->Unplug(id);
    }
}

TEST_F(USBMan, ReadWhileOneIsPendingIsRefused)
{
    PlugArmed(MakeDevice());
    // Opening with startBulkRead set already puts a read in flight, so the explicit one below is
    // the second.
    man->OpenPort(0, &stream, true);
    uint8_t buffer[16];
    try
    {
        man->ReadAsync(0, buffer, sizeof buffer);
        FAIL();
    }
    catch (const XUSBException& e)
    {
        EXPECT_EQ(e.GetResult().GetType(), eResult_ReadPending);
    }
}

TEST_F(USBMan, UnplugDuringReadReportsClosedThenRemoved)
{
    // The reads that the pulled cable ends reach the I/O thread before or
    // after the removal reaches the GUI thread; either way they are no failure
    // of their own.
    for (const bool readsEndFirst : {false, true})
    {
        SCOPED_TRACE(readsEndFirst ? "reads end before the removal" : "removal first");
        auto device = MakeDevice();
        const unsigned id = PlugArmed(device);
        man->OpenPort(0, &stream, true);
        // Without this wait the cable might be pulled before both reads are in flight, and the
        // case would test less than it says.
        ASSERT_TRUE(device->WaitUntil([](const CSimDevice& d) {
            return d.IsReadPending(ePipe_BulkIn) && d.IsReadPending(ePipe_Interrupt);
        }));
        log.Clear();
        if (readsEndFirst)
        {
            // Ends the reads without telling the manager that the device has gone. Waiting until
            // the device is idle puts those endings before the removal.
            device->Disconnect();
            ASSERT_TRUE(device->WaitUntil([](const CSimDevice& d) { return d.IsIdle(); }));
        }
        sim->Unplug(id);
        // The whole log is compared, so an extra error report from the ended reads would fail the
        // test.
        EXPECT_EQ(log.Names(), (std::vector<std::string>{"closed", "removed"}));
        EXPECT_FALSE(man->IsPortAllocated(0));
        EXPECT_FALSE(device->IsOpen());
    }
}

TEST_F(USBMan, SleepClosesOpenDevicesOnlyAndWakeOffersThemAgain)
{
    auto open = MakeDevice(3);
    auto idle = MakeDevice(8);
    PlugArmed(open);
    sim->Plug(idle);
    man->OpenPort(0, &stream, true);
    log.Clear();
    // Only the device on port 0 is open, so it alone is closed and loses its port. The idle one
    // keeps port 1.
    sim->Sleep();
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"closed", "removed"}));
    EXPECT_EQ(log.Calls("removed")[0].port, 0);
    EXPECT_FALSE(man->IsPortAllocated(0));
    EXPECT_TRUE(man->IsPortAllocated(1));
    EXPECT_FALSE(open->IsOpen());
    log.Clear();
    // Waking looks for devices again. The closed one is no longer known and gets the lowest free
    // port, again 0.
    sim->Wake();
    // The idle device keeps its entry; only the closed one arrives again.
    ASSERT_EQ(log.Calls("added").size(), 1u);
    EXPECT_EQ(log.Calls("added")[0].port, 0);
    EXPECT_EQ(man->GetCaps(0)->GetProductID(), Pellix::EInstrumentId(3));
}

TEST_F(USBMan, ClosingWithAReadPendingSendsTheCancelFrame)
{
    auto device = MakeDevice();
    // The instrument answers the version query, which ends the pending read.
    device->RegisterResponder(7, [](CSimDevice& d, const Bytes&) { d.QueueBulkIn(Bytes(20, 0)); });
    PlugArmed(device);
    man->OpenPort(0, &stream, true);
    // The frame is sent only if a read is pending at the time of the close, so the read has to be
    // in flight first.
    ASSERT_TRUE(device->WaitUntil([](const CSimDevice& d) { return d.IsReadPending(ePipe_BulkIn); }));
    man->ClosePort(0);
    const Bytes cancel{0, 0, 0, 0x12, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0x47, 0xD3};
    ASSERT_EQ(device->GetFrames().size(), 1u);
    EXPECT_EQ(device->GetFrames()[0], cancel);
    // The frame goes out as a synchronous write, unlike the data sent with WriteAsync.
    EXPECT_TRUE(device->GetWrites()[0].sync);
    EXPECT_FALSE(device->IsOpen());
    // Closing ends the use of the device but not its entry. The port is freed when the device
    // leaves.
    EXPECT_TRUE(man->IsPortAllocated(0));
    // The closing port drops the answer.
    EXPECT_TRUE(log.Calls("input").empty());
}

TEST_F(USBMan, ClosingWithoutAReadPendingSendsNothing)
{
    auto device = MakeDevice();
    PlugArmed(device);
    // With startBulkRead false no bulk read is in flight, so the close has nothing to cancel and
    // writes no frame.
    man->OpenPort(0, &stream, false);
    man->ClosePort(0);
    EXPECT_TRUE(device->GetWrites().empty());
    EXPECT_FALSE(device->IsOpen());
    // The entry stays: the device can be opened again.
    man->OpenPort(0, &stream, true);
    EXPECT_TRUE(man->IsPortOpen(0));
}

TEST_F(USBMan, InterruptInputIsReportedAndFailedReadsReachTheStream)
{
    auto device = MakeDevice();
    PlugArmed(device);
    man->OpenPort(0, &stream, true);
    device->QueueInterrupt({9, 9});
    ASSERT_TRUE(log.WaitFor("interrupt"));
    EXPECT_EQ(log.Calls("interrupt")[0].bytes, (Bytes{9, 9}));
    // The write starts normally and fails later. WriteAsync therefore returns without an
    // exception, and the failure arrives in the written report.
    device->FailTransfers(ePipe_BulkOut, eSystem_Pipe, 1);
    Bytes data(3, 0);
    man->WriteAsync(0, data.data(), data.size(), nullptr);
    ASSERT_TRUE(log.WaitFor("written"));
    EXPECT_EQ(log.Calls("written")[0].result, CResult(eResult_BulkWriteFailed, eSystem_Pipe));
}

// The 64 data bytes went out, so the write itself counts as a success. The failure of the empty
// packet after them is a separate stream error, logged first.
TEST_F(USBMan, FailedZeroLengthPacketIsReportedBeforeTheWrite)
{
    auto device = MakeDevice();
    PlugArmed(device);
    man->OpenPort(0, &stream, true);
    log.Clear();
    device->FailTransfers(ePipe_ZeroLength, eSystem_Timeout, 1);
    Bytes data(64, 0);
    man->WriteAsync(0, data.data(), data.size(), nullptr);
    ASSERT_TRUE(log.WaitFor("written"));
    const auto names = log.Names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "stream-error");
    EXPECT_EQ(log.Calls("stream-error")[0].result, CResult(eResult_BulkWriteFailed, eSystem_Timeout));
    EXPECT_TRUE(log.Calls("written")[0].result.IsSuccess());
}

// The exact step of one holds as long as no other thread draws an id between the two calls.
TEST(USBManTransactions, IdsIncrease)
{
    const int a = CUSBMan::GetNextTransactionID();
    const int b = CUSBMan::GetNextTransactionID();
    EXPECT_EQ(b, a + 1);
}

TEST_F(USBMan, WriteThatNeverCompletesMakesTheNextOneTimeOut)
{
    auto device = MakeDevice();
    PlugArmed(device);
    man->OpenPort(0, &stream, true);
    // The first write stays in flight for good, so the second has to wait for it until the manager
    // gives up.
    device->DropCompletions(ePipe_BulkOut, true);
    Bytes data(8, 1);
    man->WriteAsync(0, data.data(), data.size(), nullptr);
    const auto before = std::chrono::steady_clock::now();
    try
    {
        man->WriteAsync(0, data.data(), data.size(), nullptr);
        FAIL() << "second write started while the first was in flight";
    }
    catch (const XUSBException& e)
    {
        EXPECT_EQ(e.GetResult(), CResult(eResult_BulkWriteFailed, eSystem_Timeout));
    }
    const auto waited = std::chrono::steady_clock::now() - before;
    // Shows that the second call really waited, for nearly five seconds or more, and was not
    // refused at once.
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    // Neither write reached the instrument: the first one never ended, the second never started.
    EXPECT_TRUE(device->GetWrites().empty());
}

namespace USBManTests
{
// A stream whose write completion stays busy until the next write has been
// started elsewhere, the way a GUI thread answers a queued completion while
// the I/O thread is still in the callback.
class CHoldingStream : public UsbTestSupport::CStreamRecorder
{
public:
    explicit CHoldingStream(CLog& log) : CStreamRecorder(log) {}
    void BulkWrittenCallback(const CResult& r, unsigned long size, void* userData, int id) override
    {
        // Logged before the hold, so the test can see the completion and start its next write
        // while this callback is still running.
        CStreamRecorder::BulkWrittenCallback(r, size, userData, id);
        std::unique_lock l(m_lock);
        // Only the first completion is held. The flag is cleared under the lock, and later
        // completions pass straight through.
        if (m_holdFirst)
        {
            m_holdFirst = false;
            // The predicate covers a NextStarted() that came before the wait began. The limit of
            // 60 seconds lets the test end even if that call never comes.
            m_released.wait_for(l, std::chrono::seconds(60), [this] { return m_nextStarted; });
        }
    }
    // Called by the test thread once the second WriteAsync has returned. It lets the I/O thread
    // leave the callback.
    void NextStarted()
    {
        std::lock_guard l(m_lock);
        m_nextStarted = true;
        m_released.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_holdFirst = true;
    bool m_nextStarted = false;
};
}  // namespace USBManTests

// The port must be free for the next write before the completion is reported. Otherwise a stream
// that answers a completion with a new write would wait for itself.
TEST_F(USBMan, NextWriteMayStartWhileTheCompletionIsStillBeingReported)
{
    struct Case
    {
        const char* name;
        size_t size;
    };
    // 64 bytes: the write is over only once its zero-length packet is out.
    const Case cases[] = {{"18 bytes", 18}, {"64 bytes", 64}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLog holdLog;
        USBManTests::CHoldingStream holding(holdLog);
        auto device = MakeDevice();
        const unsigned id = PlugArmed(device);
        man->OpenPort(0, &holding, true);
        Bytes first(c.size, 1), second(c.size, 2);
        int tag1 = 1, tag2 = 2;
        const int id1 = man->WriteAsync(0, first.data(), first.size(), &tag1);
        // From here on the I/O thread sits in the callback of the first write.
        ASSERT_TRUE(holdLog.WaitFor("written"));
        // A write that waited for the held completion would time out.
        int id2 = 0;
        EXPECT_NO_THROW(id2 = man->WriteAsync(0, second.data(), second.size(), &tag2));
        holding.NextStarted();
        ASSERT_TRUE(holdLog.WaitFor("written", 2));
        const auto written = holdLog.Calls("written");
        // The first report must keep its own id and user data, although the second write stored
        // new ones in the same port while that report was still running.
        EXPECT_EQ(written[0].transactionId, id1);
        EXPECT_EQ(written[0].userData, &tag1);
        EXPECT_EQ(written[1].transactionId, id2);
        EXPECT_EQ(written[1].userData, &tag2);
        EXPECT_EQ(device->GetFrames(), (std::vector<Bytes>{first, second}));
        // The stream and its log live only for this case, so the port is closed before they go.
        // The unplug then frees port 0 for the next device.
        man->ClosePort(0);
        sim->Unplug(id);
    }
}

TEST_F(USBMan, ClosingWithTheZeroLengthPacketInFlightIsNoFailure)
{
    auto device = MakeDevice();
    PlugArmed(device);
    man->OpenPort(0, &stream, true);
    // The empty packet after the 64 bytes never completes by itself, so it is still in flight when
    // the port is closed.
    device->DropCompletions(ePipe_ZeroLength, true);
    Bytes data(64, 1);
    man->WriteAsync(0, data.data(), data.size(), nullptr);
    // IsReadPending is asked about an outgoing pipe here. It tells that the data has gone and the
    // empty packet is under way.
    ASSERT_TRUE(device->WaitUntil([](const CSimDevice& d) { return d.IsReadPending(ePipe_ZeroLength); }));
    // Leaves only what the close itself reports. The packet it cuts off must not appear as an
    // error of the stream or of the factory.
    log.Clear();
    man->ClosePort(0);
    EXPECT_TRUE(log.Calls("stream-error").empty());
    EXPECT_TRUE(log.Calls("factory-error").empty());
}

TEST_F(USBMan, InterruptReadNeverReportsMoreThanItsBuffer)
{
    auto device = MakeDevice();
    PlugArmed(device);
    // The read started by the open fails and is not started again.
    device->FailTransfers(ePipe_Interrupt, eSystem_Pipe, 1);
    man->OpenPort(0, &stream, true);
    // Waits for the report of the failed read. After it no interrupt read is in flight, and the
    // test can start its own.
    ASSERT_TRUE(log.WaitFor("interrupt"));
    log.Clear();
    // The device offers 40 bytes and the caller's buffer has room for 64, but the report is still
    // limited to the 16 of s_kInterruptBufferSize.
    device->QueueInterrupt(Bytes(40, 3));
    Bytes buffer(64, 0);
    man->ReadInterruptAsync(0, buffer.data(), buffer.size());
    ASSERT_TRUE(log.WaitFor("interrupt"));
    EXPECT_EQ(log.Calls("interrupt")[0].bytes.size(), CUSBMan::s_kInterruptBufferSize);
}
