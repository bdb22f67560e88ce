/*
 * Drives the simulated instrument through its USB backend and checks what a program would see of
 * it. The tests plug a device into a bus, open it with a sink, then submit transfers or write
 * synchronously. Frames built here go to a protocol object on the device's port or to a responder
 * registered by protocol number. Queued frames are received on the device's I/O thread, so the
 * tests wait for completions or atomic flags before they look at results.
 */
#include "External/Brusk/USB/Result.h"
#include "instrument-protocol/CRC/CRC.h"
#include "instrument-protocol/Port/ProtocolBase.h"
#include "tests/SimInstrument/SimBackend.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Brusk::USB;
using namespace SimInstrument;

namespace SimDeviceTests
{
// Collects completions from the device's I/O thread.
class CSink : public IUSBTransferSink
{
public:
    void Backend_TransferCompleted(int reference, EPipe pipe, int status, unsigned long bytes) override
    {
        std::lock_guard l(lock);
        done.push_back({pipe, status, bytes});
    }
    struct SDone
    {
        EPipe pipe;
        int status;
        unsigned long bytes;
    };
    // Returns a copy made under the lock, so a test can count and index completions while the I/O
    // thread adds more.
    std::vector<SDone> Done()
    {
        std::lock_guard l(lock);
        return done;
    }
    std::mutex lock;
    std::vector<SDone> done;
};

// Records the message ids of the frames the port hands it. It registers in the constructor body,
// when the list already exists, and unregisters before the list goes. The list has no lock: the
// test reads it after its writes have completed.
class CEcho : public Pellix::Port::CProtocolBase
{
public:
    explicit CEcho(Pellix::Port::CPortBase* port) : CProtocolBase(port, 0) { port->RegisterProtocol(this); }
    ~CEcho() override { m_port->UnregisterProtocol(this); }
    void OnReceive(const Pellix::CBitStreamI&, const Pellix::Port::SInfoI& info) override { messages.push_back(info.messageId); }
    Pellix::Port::EProtocolID GetProtocolID() const override { return Pellix::Port::eProtocolCtrl; }
    std::vector<unsigned> messages;
};

// Builds an 18-byte frame: the size, the protocol, a zero and the message as four-byte big-endian
// words, then a two-byte checksum. Frame(7, 2) starts 00 00 00 12, 00 00 00 07, 00 00 00 00, 00 00
// 00 02 in hex.
Bytes Frame(uint32_t protocol, uint32_t message)
{
    Bytes f{0, 0, 0, 18};
    for (uint32_t v : {protocol, 0u, message})
        for (int s = 24; s >= 0; s -= 8)
            f.push_back(uint8_t(v >> s));
    // The checksum covers the 16 bytes before it and goes out high byte first, like the words.
    const uint16_t crc = Pellix::CRC::CCRC16(f.data(), 16).Get();
    f.push_back(uint8_t(crc >> 8));
    f.push_back(uint8_t(crc));
    return f;
}

// Generous, so that a loaded machine does not fail a wait that ends at once
// on a free one.
bool WaitFor(const std::function<bool()>& pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return pred();
}
}  // namespace SimDeviceTests

using SimDeviceTests::CSink;
using SimDeviceTests::Frame;
using SimDeviceTests::WaitFor;

TEST(SimDevice, FramesGoToTheirResponderAndAreLogged)
{
    CSimBackend bus;
    auto device = std::make_shared<CSimDevice>(SIdentity{});
    SimDeviceTests::CEcho control(&device->GetPort());
    std::atomic<int> scripted{0};
    device->RegisterResponder(12, [&](CSimDevice& d, const Bytes&) {
        ++scripted;
        d.QueueBulkIn({0xAA});
    });
    const unsigned id = bus.Plug(device);
    CSink sink;
    ASSERT_EQ(bus.Open(id, &sink, 3), eSystem_Ok);
    uint8_t in[16] = {};
    // The read starts before any write, so it stays pending until the responder for protocol 12
    // queues its byte.
    ASSERT_EQ(bus.SubmitTransfer(id, ePipe_BulkIn, CSimDevice::kBulkIn, in, sizeof in), eSystem_Ok);
    Bytes control7 = Frame(7, 2), transfer12 = Frame(12, 1);
    ASSERT_EQ(bus.SubmitTransfer(id, ePipe_BulkOut, CSimDevice::kBulkOut, control7.data(), control7.size()), eSystem_Ok);
    ASSERT_TRUE(WaitFor([&] { return sink.Done().size() == 1; }));
    ASSERT_EQ(bus.SubmitTransfer(id, ePipe_BulkOut, CSimDevice::kBulkOut, transfer12.data(), transfer12.size()), eSystem_Ok);
    // Three in total: the two writes and the read, which the responder's 0xAA ended.
    ASSERT_TRUE(WaitFor([&] { return sink.Done().size() == 3; }));
    EXPECT_EQ(control.messages, (std::vector<unsigned>{2}));
    EXPECT_EQ(scripted, 1);
    EXPECT_EQ(in[0], 0xAA);
    EXPECT_EQ(device->GetFrames(), (std::vector<Bytes>{control7, transfer12}));
    // A broken frame is refused by the instrument's port and reaches no protocol.
    Bytes broken = control7;
    // Byte 17 is the low half of the checksum, which then no longer matches the bytes it covers.
    broken[17] ^= 1;
    ASSERT_EQ(bus.SubmitTransfer(id, ePipe_BulkOut, CSimDevice::kBulkOut, broken.data(), broken.size()), eSystem_Ok);
    ASSERT_TRUE(WaitFor([&] { return sink.Done().size() == 4; }));
    EXPECT_EQ(device->GetLastReceiveResult(), 2);
    EXPECT_EQ(control.messages.size(), 1u);
    bus.Close(id);
}

// The program may write a frame synchronously (on its own thread) while the
// device's I/O thread is still receiving a queued one; the instrument takes
// them one after the other, never both at once.
TEST(SimDevice, AFrameWrittenSynchronouslyWaitsForTheOneBeingReceived)
{
    using namespace std::chrono;
    CSimBackend bus;
    auto device = std::make_shared<CSimDevice>(SIdentity{});
    // inside counts the responder calls now running and most the highest count seen; two frames
    // taken at once would make it 2.
    std::atomic<int> inside{0}, most{0}, received{0};
    std::atomic<bool> syncWriting{false};
    device->RegisterResponder(12, [&](CSimDevice&, const Bytes& frame) {
        const int now = ++inside;
        most = std::max(most.load(), now);
        if (frame.back() == 1)
        {
            // The queued frame stays in its responder while the synchronous
            // one is written, long enough for that one to come in beside it.
            WaitFor([&] { return syncWriting.load(); });
            // The wait ends early if a second call raises inside to 2; with frames taken in turn
            // it lasts the full 300 ms.
            const auto end = steady_clock::now() + milliseconds(300);
            while (inside == 1 && steady_clock::now() < end)
                std::this_thread::sleep_for(milliseconds(1));
        }
        --inside;
        ++received;
    });
    const unsigned id = bus.Plug(device);
    CSink sink;
    ASSERT_EQ(bus.Open(id, &sink, 0), eSystem_Ok);
    Bytes queued = Frame(12, 1), sync = Frame(12, 1);
    // The responder reads this extra byte, after the checksum, with back(): 1 marks the frame that
    // lingers, 2 the one that must wait.
    queued.push_back(1);
    sync.push_back(2);
    ASSERT_EQ(bus.SubmitTransfer(id, ePipe_BulkOut, CSimDevice::kBulkOut, queued.data(), queued.size()), eSystem_Ok);
    ASSERT_TRUE(WaitFor([&] { return inside == 1; }));
    syncWriting = true;
    unsigned long done = 0;
    EXPECT_EQ(bus.TransferSync(id, CSimDevice::kBulkOut, sync.data(), sync.size(), 1000, &done), eSystem_Ok);
    ASSERT_TRUE(WaitFor([&] { return received == 2; }));
    EXPECT_EQ(most, 1);
    bus.Close(id);
}

// A protocol responder destroyed on the test's thread while the I/O thread
// is giving it a frame: it goes only after that frame.
TEST(SimDevice, AResponderDestroyedWhileReceivingGoesAfterTheFrame)
{
    using namespace std::chrono;
    // Flags shared by the two threads. They live outside the responder, so they can be read after
    // it is destroyed.
    struct SSeen
    {
        std::atomic<bool> entered{false}, destroying{false}, gone{false}, goneWhileInside{false};
    } seen;
    class CLingering : public Pellix::Port::CProtocolBase
    {
    public:
        CLingering(Pellix::Port::CPortBase* port, SSeen& seen) : CProtocolBase(port, 0), m_seen(seen)
        {
            port->RegisterProtocol(this);
        }
        ~CLingering() override
        {
            // Takes the device's receive lock and so waits for a frame in progress. Because gone
            // is set after it, OnReceive would see gone only if this had not waited.
            m_port->UnregisterProtocol(this);
            m_seen.gone = true;
        }
        void OnReceive(const Pellix::CBitStreamI&, const Pellix::Port::SInfoI&) override
        {
            m_seen.entered = true;
            WaitFor([&] { return m_seen.destroying.load(); });
            // Long enough for the destruction to finish beside this call, were it let.
            const auto end = steady_clock::now() + milliseconds(300);
            while (!m_seen.gone && steady_clock::now() < end)
                std::this_thread::sleep_for(milliseconds(1));
            m_seen.goneWhileInside = m_seen.gone.load();
        }
        Pellix::Port::EProtocolID GetProtocolID() const override { return Pellix::Port::eProtocolCtrl; }

    private:
        SSeen& m_seen;
    };
    CSimBackend bus;
    auto device = std::make_shared<CSimDevice>(SIdentity{});
    auto responder = std::make_unique<CLingering>(&device->GetPort(), seen);
    const unsigned id = bus.Plug(device);
    CSink sink;
    ASSERT_EQ(bus.Open(id, &sink, 0), eSystem_Ok);
    Bytes frame = Frame(7, 2);
    ASSERT_EQ(bus.SubmitTransfer(id, ePipe_BulkOut, CSimDevice::kBulkOut, frame.data(), frame.size()), eSystem_Ok);
    ASSERT_TRUE(WaitFor([&] { return seen.entered.load(); }));
    // The flag must be up before reset(): OnReceive waits for the flag, and the destructor waits
    // for OnReceive to return.
    seen.destroying = true;
    responder.reset();
    ASSERT_TRUE(WaitFor([&] { return sink.Done().size() == 1; }));
    EXPECT_FALSE(seen.goneWhileInside);
    // A later frame of its protocol reaches nothing of it (a call would touch freed memory).
    ASSERT_EQ(bus.SubmitTransfer(id, ePipe_BulkOut, CSimDevice::kBulkOut, frame.data(), frame.size()), eSystem_Ok);
    ASSERT_TRUE(WaitFor([&] { return sink.Done().size() == 2; }));
    bus.Close(id);
}

TEST(SimDevice, FaultsShapeTheTransfers)
{
    // One way to disturb a 16-byte read, and what must come of it. When the start is refused,
    // completion is not looked at, so the 0 in that row is only a filler.
    struct Case
    {
        const char* name;
        std::function<void(CSimDevice&)> fault;
        int submit;       // what starting the read answers
        int completion;   // what it ends with; 1: it does not end until aborted
    };
    const Case cases[] = {
        {"plain read", [](CSimDevice& d) { d.QueueBulkIn({1}); }, eSystem_Ok, eSystem_Ok},
        {"failed transfer", [](CSimDevice& d) { d.FailTransfers(ePipe_BulkIn, eSystem_Pipe); }, eSystem_Ok, eSystem_Pipe},
        {"failed start", [](CSimDevice& d) { d.FailSubmits(ePipe_BulkIn, eSystem_IO); }, eSystem_IO, 0},
        {"dropped completion",
         [](CSimDevice& d) {
             // With completions dropped, even data that is waiting must not end the read.
             d.DropCompletions(ePipe_BulkIn, true);
             d.QueueBulkIn({1});
         },
         eSystem_Ok, 1},
        {"answer longer than the read", [](CSimDevice& d) { d.QueueBulkIn(Bytes(40, 1)); }, eSystem_Ok, eSystem_Overflow},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own bus and device, so a fault set in one cannot reach the next.
        CSimBackend bus;
        auto device = std::make_shared<CSimDevice>(SIdentity{});
        const unsigned id = bus.Plug(device);
        CSink sink;
        ASSERT_EQ(bus.Open(id, &sink, 0), eSystem_Ok);
        c.fault(*device);
        uint8_t in[16];
        ASSERT_EQ(bus.SubmitTransfer(id, ePipe_BulkIn, CSimDevice::kBulkIn, in, sizeof in), c.submit);
        if (c.submit == eSystem_Ok)
        {
            if (c.completion == 1)
            {
                // A completion that must not come cannot be waited for; this gives a wrong one 30
                // ms to show up.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                EXPECT_TRUE(sink.Done().empty());
                bus.AbortPipe(id, ePipe_BulkIn);
                ASSERT_TRUE(WaitFor([&] { return sink.Done().size() == 1; }));
                EXPECT_EQ(sink.Done()[0].status, eSystem_Aborted);
            }
            else
            {
                ASSERT_TRUE(WaitFor([&] { return sink.Done().size() == 1; }));
                EXPECT_EQ(sink.Done()[0].status, c.completion);
            }
        }
        bus.Close(id);
    }
}

TEST(SimDevice, BusyOpensAndUnplugEndTransfers)
{
    CSimBackend bus;
    auto device = std::make_shared<CSimDevice>(SIdentity{});
    // The first two opens are turned away and the third succeeds; the attempt count includes the
    // refused ones.
    device->SetBusyOpens(2);
    const unsigned id = bus.Plug(device);
    CSink sink;
    EXPECT_EQ(bus.Open(id, &sink, 0), eSystem_Busy);
    EXPECT_EQ(bus.Open(id, &sink, 0), eSystem_Busy);
    ASSERT_EQ(bus.Open(id, &sink, 0), eSystem_Ok);
    EXPECT_EQ(device->GetOpenAttempts(), 3);
    uint8_t in[16];
    ASSERT_EQ(bus.SubmitTransfer(id, ePipe_BulkIn, CSimDevice::kBulkIn, in, sizeof in), eSystem_Ok);
    bus.Unplug(id);
    // Checked without waiting: the pending read must have ended, and its completion been
    // delivered, by the time Unplug returns.
    ASSERT_EQ(sink.Done().size(), 1u);
    EXPECT_EQ(sink.Done()[0].status, eSystem_NoDevice);
    EXPECT_TRUE(bus.ListDevices().empty());
    EXPECT_FALSE(device->IsOpen());
}

TEST(SimDevice, WriteLogStopsAtItsLimitWhileFramesStillArrive)
{
    CSimBackend bus;
    auto device = std::make_shared<CSimDevice>(SIdentity{});
    std::atomic<int> received{0};
    device->RegisterResponder(12, [&](CSimDevice&, const Bytes&) { ++received; });
    const unsigned id = bus.Plug(device);
    CSink sink;
    ASSERT_EQ(bus.Open(id, &sink, 0), eSystem_Ok);
    // Large frames of protocol 12; each carries its number in its last byte.
    const size_t frameSize = 0xC000;
    // The number of whole frames of 49152 bytes that fit; the division drops any remainder. The
    // three writes beyond it must stay out of the log.
    const size_t kept = CSimDevice::kWriteLogLimit / frameSize;
    const size_t count = kept + 3;
    auto write = [&](size_t n) {
        Bytes f = Frame(12, 1);
        // The padding follows the 18-byte frame, whose size word and checksum stay unchanged, and
        // the frame still goes to protocol 12's responder.
        f.resize(frameSize, 0x33);
        f.back() = uint8_t(n);
        unsigned long done = 0;
        return bus.TransferSync(id, CSimDevice::kBulkOut, f.data(), f.size(), 1000, &done);
    };
    for (size_t n = 0; n < count; ++n)
        ASSERT_EQ(write(n), eSystem_Ok);
    // Checked without waiting: the responder must have run by the time each synchronous write
    // returns, for the unlogged frames as well.
    EXPECT_EQ(received, int(count));
    const auto writes = device->GetWrites();
    ASSERT_EQ(writes.size(), kept);
    for (size_t n = 0; n < kept; ++n)
        EXPECT_EQ(writes[n].bytes.back(), uint8_t(n));
    // A cleared log takes writes again.
    device->ClearLogs();
    ASSERT_EQ(write(200), eSystem_Ok);
    ASSERT_EQ(device->GetWrites().size(), 1u);
    EXPECT_EQ(device->GetWrites()[0].bytes.back(), 200);
    bus.Close(id);
}
