/*
 * Drives CFactory and CStreamDuplex over a simulated USB backend and checks the wx events that
 * reach the last handler of the chain. The fixture hands its CSimBackend to the manager, builds
 * the factory on a recorder and runs the first scan by hand, so that a device plugged later counts
 * as a hot-plug arrival. Tests plug, unplug or load simulated devices, run the event loop with
 * RunUntil or RunFor, then pick the recorded events by type. Events are queued for the GUI thread,
 * so a check on them is meaningful only after the loop has run.
 */
#include "External/Brusk/USB/Factory.h"
#include "External/Brusk/USB/StreamDuplex.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "tests/SimInstrument/SimBackend.h"

#include <gtest/gtest.h>

using namespace Brusk::USB;
using SimInstrument::Bytes;
using SimInstrument::CSimBackend;
using SimInstrument::CSimDevice;
using SimInstrument::SIdentity;
using UsbTestSupport::RunFor;
using UsbTestSupport::RunUntil;

namespace FactoryTests
{
// A flat copy of an event of any of the three event classes. CRecorder fills it by position in
// braces, so the order of the first six fields must stay as it is.
struct SSeen
{
    wxEventType type;
    int deviceId;
    // Compared with GetGeneration() to tell which stream an event came from.
    uint64_t origin;
    wxString message;
    CResult result;
    uint64_t dataSize = 0;
    Bytes data = {};
    int transactionId = -1;
};

// The last handler of the factory's chain and the handler of the streams.
class CRecorder : public wxEvtHandler
{
public:
    CRecorder()
    {
        // The fields are copied out because the event object does not outlive its handling. These
        // events carry no result, so the result stays at its default.
        for (auto type : {EVT_USB_DEVICE_ADDED, EVT_USB_DEVICE_REMOVED, EVT_USB_DEVICE_ACCESS_DENIED,
                          EVT_USB_DEVICE_EXCEPTION, EVT_USB_STREAM_OPENED, EVT_USB_STREAM_CLOSED})
            Bind(type, [this](CEvent& e) { seen.push_back({e.GetEventType(), e.GetDeviceID(), e.GetOrigin(), e.GetMessage(), {}}); });
        Bind(EVT_USB_STREAM_FAILURE, [this](CResultEvent& e) {
            seen.push_back({e.GetEventType(), e.GetDeviceID(), e.GetOrigin(), e.GetMessage(), e.GetResult()});
        });
        for (auto type : {EVT_USB_IO_STREAM_BULK_INPUT, EVT_USB_IO_STREAM_INTERRUPT_INPUT, EVT_USB_IO_STREAM_BULK_WRITTEN})
            Bind(type, [this](CIOEvent& e) {
                // The byte count is kept apart from the bytes, since a written event has a count
                // but no data.
                SSeen s{e.GetEventType(), e.GetDeviceID(), e.GetOrigin(), e.GetMessage(), e.GetResult(), e.GetDataSize()};
                if (e.GetData())
                    s.data.assign(e.GetData(), e.GetData() + e.GetDataSize());
                s.transactionId = e.GetTransactionID();
                seen.push_back(s);
            });
    }
    // Returns copies in order of arrival, so [0] is the first event of that type and stays valid
    // while the loop appends to seen.
    std::vector<SSeen> Of(wxEventType type) const
    {
        std::vector<SSeen> out;
        for (const auto& s : seen)
            if (s.type == type)
                out.push_back(s);
        return out;
    }
    std::vector<SSeen> seen;
};

// The product id is what a Spec with the same number matches. The vendor id keeps its default,
// which the manager accepts as the maker's.
std::shared_ptr<CSimDevice> Device(uint16_t productId)
{
    SIdentity id;
    id.productId = productId;
    id.product = "Instrument " + std::to_string(productId);
    return std::make_shared<CSimDevice>(id);
}

struct Fixture : ::testing::Test
{
    std::shared_ptr<CSimBackend> sim = std::make_shared<CSimBackend>();
    CRecorder recorder;
    std::unique_ptr<CFactory> factory;

    void SetUp() override
    {
        // Must come before the factory is built, because its manager asks the installed backend
        // factory for a backend.
        CUSBMan::S_SetBackendFactory([this] { return sim; });
        factory = std::make_unique<CFactory>(&recorder, -1);
        // Replaces the deferred scan. Until a first scan has run, plugged devices are not
        // reported.
        factory->GetManager()->UpdateDeviceDriverList();
    }
    void TearDown() override
    {
        // The factory goes first, while the backend and the recorder it uses still exist. Null
        // then restores libusb, so that no later manager calls the lambda holding this fixture.
        factory.reset();
        CUSBMan::S_SetBackendFactory(nullptr);
    }
    CDeviceSpec Spec(int id) { return CDeviceSpec(Pellix::EInstrumentId(id), Pellix::USB::eInterfaceType_Main); }
};
}  // namespace FactoryTests

using FactoryTests::Device;
using FactoryTests::SSeen;
using USBFactory = FactoryTests::Fixture;

// A waiting stream for product 3 must let product 8 pass to the recorder and take only the
// matching device.
TEST_F(USBFactory, WaitingStreamAdoptsOnlyACompatibleArrival)
{
    std::unique_ptr<CStreamDuplex> stream(factory->OpenDevice(Spec(3), &recorder, -1, ePendingMode_Wait));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetDeviceID(), -1);
    sim->Plug(Device(8));
    ASSERT_TRUE(RunUntil([&] { return !recorder.Of(EVT_USB_DEVICE_ADDED).empty(); }));
    // Product 8 gets port 0, the lowest free one, so the matching device that follows gets port 1.
    EXPECT_EQ(recorder.Of(EVT_USB_DEVICE_ADDED)[0].deviceId, 0);
    EXPECT_FALSE(stream->IsOpen());
    sim->Plug(Device(3));
    ASSERT_TRUE(RunUntil([&] { return !recorder.Of(EVT_USB_STREAM_OPENED).empty(); }));
    EXPECT_TRUE(stream->IsOpen());
    EXPECT_EQ(stream->GetDeviceID(), 1);
    EXPECT_EQ(recorder.Of(EVT_USB_STREAM_OPENED)[0].origin, stream->GetGeneration());
    // The stream consumed the arrival it adopted.
    RunFor(20);
    // The one event is that of product 8. A second would mean that the adopted arrival had also
    // travelled on to the recorder.
    EXPECT_EQ(recorder.Of(EVT_USB_DEVICE_ADDED).size(), 1u);
}

TEST_F(USBFactory, NewestWaitingStreamTakesTheDevice)
{
    std::unique_ptr<CStreamDuplex> older(factory->OpenDevice(Spec(3), &recorder, -1, ePendingMode_Wait));
    std::unique_ptr<CStreamDuplex> newer(factory->OpenDevice(Spec(3), &recorder, -1, ePendingMode_Wait));
    sim->Plug(Device(3));
    ASSERT_TRUE(RunUntil([&] { return newer->IsOpen(); }));
    // One device serves one stream: the older stream, though it matches as well, still has no
    // port.
    EXPECT_EQ(older->GetDeviceID(), -1);
}

TEST_F(USBFactory, StreamThatRefusesEventsSwallowsArrivals)
{
    std::unique_ptr<CStreamDuplex> stream(factory->OpenDevice(Spec(3), &recorder, -1, ePendingMode_Wait));
    stream->AcceptEvents(false);
    sim->Plug(Device(3));
    // There is no event to wait for, so the loop runs for a fixed time in which a wrongly passed
    // arrival would show up.
    RunFor(30);
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_TRUE(recorder.Of(EVT_USB_DEVICE_ADDED).empty());
}

// With nothing attached, the waiting mode still returns a stream, while the other mode returns
// null.
TEST_F(USBFactory, OpenModesWithoutADevice)
{
    std::unique_ptr<CStreamDuplex> waiting(factory->OpenDevice(Spec(3), ePendingMode_Wait));
    EXPECT_TRUE(waiting);
    EXPECT_EQ(factory->OpenDevice(Spec(3), ePendingMode_NoWait), nullptr);
}

TEST_F(USBFactory, UnplugPostsClosedThenRemovedAndTheStreamWaitsAgain)
{
    const unsigned id = sim->Plug(Device(3));
    // Lets the arrival be handled before the stream exists, so that the stream opens the attached
    // device at once instead of adopting an event.
    RunFor(10);
    std::unique_ptr<CStreamDuplex> stream(factory->OpenDevice(Spec(3), &recorder, -1, ePendingMode_Wait));
    ASSERT_TRUE(stream->IsOpen());
    RunFor(10);
    // Forgets the events of plugging and opening, so that what is recorded from here on comes from
    // the unplugging.
    recorder.seen.clear();
    sim->Unplug(id);
    ASSERT_TRUE(RunUntil([&] { return !recorder.Of(EVT_USB_DEVICE_REMOVED).empty(); }));
    // The pulled cable may also end the reads in flight with a failure first.
    std::vector<SSeen> ends;
    for (const SSeen& s : recorder.seen)
        if (s.type == EVT_USB_STREAM_CLOSED || s.type == EVT_USB_DEVICE_REMOVED)
            ends.push_back(s);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].type, EVT_USB_STREAM_CLOSED);
    // The closed event still names port 0, although the stream itself is back at -1 by the time it
    // is asked below.
    EXPECT_EQ(ends[0].deviceId, 0);
    EXPECT_EQ(ends[1].type, EVT_USB_DEVICE_REMOVED);
    EXPECT_EQ(stream->GetDeviceID(), -1);
    sim->Plug(Device(3));
    EXPECT_TRUE(RunUntil([&] { return stream->IsOpen(); }));
}

TEST_F(USBFactory, IOEventsCarryTheirBytesAndWriteResults)
{
    auto device = Device(3);
    sim->Plug(device);
    RunFor(10);
    std::unique_ptr<CStreamDuplex> stream(factory->OpenDevice(Spec(3), &recorder, -1, ePendingMode_Wait));
    ASSERT_TRUE(stream->IsOpen());
    Bytes data(64, 7);
    int tag = 0;
    const int tid = stream->WriteAsync(data.data(), data.size(), &tag);
    device->QueueBulkIn({1, 2, 3, 4});
    ASSERT_TRUE(RunUntil([&] {
        return !recorder.Of(EVT_USB_IO_STREAM_BULK_WRITTEN).empty() && !recorder.Of(EVT_USB_IO_STREAM_BULK_INPUT).empty();
    }));
    const SSeen written = recorder.Of(EVT_USB_IO_STREAM_BULK_WRITTEN)[0];
    // A written event reports how many bytes went out but does not carry them, hence 64 with empty
    // data.
    EXPECT_EQ(written.dataSize, 64u);
    EXPECT_TRUE(written.data.empty());
    EXPECT_EQ(written.transactionId, tid);
    EXPECT_TRUE(written.result.IsSuccess());
    const SSeen input = recorder.Of(EVT_USB_IO_STREAM_BULK_INPUT)[0];
    EXPECT_EQ(input.data, (Bytes{1, 2, 3, 4}));
    // Input belongs to no write, so its transaction id stays -1.
    EXPECT_EQ(input.transactionId, -1);
    EXPECT_EQ(input.origin, stream->GetGeneration());
}

TEST_F(USBFactory, BusyDeviceGivesAccessDeniedAndStreamFailure)
{
    auto device = Device(3);
    // 100 is far more than the attempts one open makes, so the device stays busy throughout.
    device->SetBusyOpens(100);
    sim->Plug(device);
    RunFor(10);
    std::unique_ptr<CStreamDuplex> stream(factory->OpenDevice(Spec(3), &recorder, -1, ePendingMode_Wait));
    // The refusal is told twice: as an event about the device and as a failure of the stream,
    // which carries the result.
    ASSERT_TRUE(RunUntil([&] {
        return !recorder.Of(EVT_USB_DEVICE_ACCESS_DENIED).empty() && !recorder.Of(EVT_USB_STREAM_FAILURE).empty();
    }));
    EXPECT_EQ(recorder.Of(EVT_USB_DEVICE_ACCESS_DENIED)[0].message, "Device already opened by another application");
    EXPECT_EQ(recorder.Of(EVT_USB_DEVICE_ACCESS_DENIED)[0].deviceId, 0);
    EXPECT_EQ(recorder.Of(EVT_USB_STREAM_FAILURE)[0].result.GetType(), eResult_DeviceBusy);
    EXPECT_TRUE(factory->GetDeviceCap(0)->IsIgnored());
}

// The three devices take ports 0, 1 and 2, and unplugging the first two leaves one device on port
// 2. A search over ports below the device count would look at port 0 only and miss it.
TEST_F(USBFactory, DeviceAboveTheAttachedCountIsFound)
{
    const unsigned a = sim->Plug(Device(8));
    const unsigned b = sim->Plug(Device(8));
    sim->Plug(Device(3));
    sim->Unplug(a);
    sim->Unplug(b);
    RunFor(10);
    ASSERT_EQ(factory->GetDeviceCount(), 1);
    std::unique_ptr<CStreamDuplex> stream(factory->OpenDevice(Spec(3), &recorder, -1, ePendingMode_NoWait));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetDeviceID(), 2);
    EXPECT_TRUE(stream->IsOpen());
    std::vector<int> ports;
    for (auto it = factory->Begin(); it != factory->End(); ++it)
        ports.push_back((*it)->GetDeviceID());
    // The iterators, too, must skip the freed ports 0 and 1.
    EXPECT_EQ(ports, (std::vector<int>{2}));
}

TEST(USBEvents, CopiesOwnTheirBytes)
{
    CIOEvent event(EVT_USB_IO_STREAM_BULK_INPUT, 3, -1);
    const unsigned char bytes[] = {1, 2, 3};
    event.CopyDataIntoEvent(bytes, 3);
    std::unique_ptr<wxEvent> copy(event.Clone());
    // A null pointer with a size drops the bytes but keeps the count 9, the shape of a written
    // event. The clone made before must keep its own three bytes.
    event.CopyDataIntoEvent(nullptr, 9);
    auto* io = static_cast<CIOEvent*>(copy.get());
    ASSERT_NE(io->GetData(), nullptr);
    EXPECT_EQ(io->GetData()[2], 3);
    EXPECT_EQ(io->GetDeviceID(), 3);
    EXPECT_EQ(event.GetData(), nullptr);
    EXPECT_EQ(event.GetDataSize(), 9u);
    // A result event that was given no result starts with this value.
    EXPECT_EQ(CResultEvent(EVT_USB_STREAM_FAILURE, -1, -1).GetResult(), CResult(34, 0));
}

// Does not use the fixture, because the device must be attached before the factory exists and the
// scan must come from the timer.
TEST(USBFactoryScan, FirstScanRunsFromTheTimerAndFindsAttachedInstruments)
{
    auto sim = std::make_shared<CSimBackend>();
    sim->Plug(Device(3));
    CUSBMan::S_SetBackendFactory([sim] { return sim; });
    CUSBMan::S_SetScanDelayForTests(20);
    FactoryTests::CRecorder recorder;
    {
        // The inner scope ends the factory before the hooks are put back.
        CFactory factory(&recorder, -1);
        EXPECT_EQ(factory.GetDeviceCount(), 0);  // nothing before the deferred scan
        EXPECT_TRUE(RunUntil([&] { return !recorder.Of(EVT_USB_DEVICE_ADDED).empty(); }));
        EXPECT_EQ(factory.GetDeviceCount(), 1);
        EXPECT_EQ(recorder.Of(EVT_USB_DEVICE_ADDED)[0].deviceId, 0);
    }
    // The delay is static and would otherwise stay short for the tests that follow.
    CUSBMan::S_SetScanDelayForTests(CUSBMan::s_kScanDelayMs);
    CUSBMan::S_SetBackendFactory(nullptr);
}

TEST_F(USBFactory, StreamBuiltWhereADeletedOneStoodHasItsOwnIdentity)
{
    // The allocator may hand a new stream the address of the one just
    // deleted; this builds that case on purpose.
    auto device = Device(3);
    sim->Plug(device);
    RunFor(10);
    // Raw storage forces both streams to the same address, so an identity based on the address
    // would be equal for both.
    alignas(CStreamDuplex) unsigned char storage[sizeof(CStreamDuplex)];
    auto* first = new (storage) CStreamDuplex(factory.get(), 0, &recorder, -1);
    ASSERT_TRUE(first->IsOpen());
    device->QueueBulkIn({1, 2});
    // The input is queued for the GUI thread, not yet handled.
    ASSERT_TRUE(device->WaitUntil([](const CSimDevice& d) { return d.IsIdle(); }));
    first->~CStreamDuplex();
    auto* second = new (storage) CStreamDuplex(factory.get(), 0, &recorder, -1);
    ASSERT_TRUE(RunUntil([&] { return recorder.Of(EVT_USB_STREAM_OPENED).size() == 2; }));
    const auto opened = recorder.Of(EVT_USB_STREAM_OPENED);
    EXPECT_NE(opened[0].origin, opened[1].origin);
    EXPECT_EQ(opened[1].origin, second->GetGeneration());
    // The old input may be dropped or still delivered. Either is fine as long as it does not bear
    // the new stream's generation.
    for (const SSeen& input : recorder.Of(EVT_USB_IO_STREAM_BULK_INPUT))
    {
        EXPECT_NE(input.origin, second->GetGeneration());
    }
    // Objects built by placement new need an explicit destructor call, here while the factory is
    // still alive.
    second->~CStreamDuplex();
}
