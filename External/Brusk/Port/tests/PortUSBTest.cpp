/*
 * Drives the port against a simulated USB backend and checks what reaches the protocols, the owner
 * and the simulated instrument. The fixture installs the backend, then builds a factory on it; a
 * test plugs devices, creates a port and turns the event loop until the recorded events show the
 * expected outcome. CTestProtocol records calls on either side of the wire, and COwner records the
 * port's events. WireFrame builds the expected bytes apart from the message classes, so a framing
 * mistake there cannot hide itself.
 */
#include "External/Brusk/Port/PortUSB.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "instrument-protocol/CRC/CRC.h"
#include "instrument-protocol/Port/MsgBase.h"
#include "instrument-protocol/Port/ProtocolBase.h"
#include "tests/SimInstrument/SimBackend.h"

#include <gtest/gtest.h>

using namespace Brusk::Port;
using namespace Brusk::USB;
using Pellix::Port::SResult;
using SimInstrument::Bytes;
using SimInstrument::CSimBackend;
using SimInstrument::CSimDevice;
using SimInstrument::SIdentity;
using UsbTestSupport::RunFor;
using UsbTestSupport::RunUntil;

namespace PortUSBTests
{
// A protocol of either side that records what reaches it.
class CTestProtocol : public Pellix::Port::CProtocolBase
{
public:
    CTestProtocol(Pellix::Port::CPortBase* port, unsigned id, unsigned version)
        : CProtocolBase(port, version), m_id(id)
    {
        // Registering can call OnOpen at once. In the constructor body the counters are already
        // initialised and the call reaches this class's override, so that opening is counted.
        port->RegisterProtocol(this);
    }
    // Uses the port, so a test must create its protocols after the port and let them go first.
    ~CTestProtocol() override { m_port->UnregisterProtocol(this); }

    void OnReceive(const Pellix::CBitStreamI& stream, const Pellix::Port::SInfoI& info) override
    {
        Bytes payload;
        // The stream arrives positioned at the payload; reading payloadSize bytes leaves the CRC
        // behind it alone.
        for (unsigned i = 0; i < info.payloadSize; ++i)
            payload.push_back(stream.Rd_U8());
        received.push_back({info.messageId, payload});
    }
    void OnOpen() override { ++opens; }
    void OnClose() override { ++closes; }
    void OnError(const SResult& r) override { errors.push_back(r.code); }
    void OnSendDone(int transaction) override { sendDone.push_back(transaction); }
    Pellix::Port::EProtocolID GetProtocolID() const override { return Pellix::Port::EProtocolID(m_id); }

    std::vector<std::pair<unsigned, Bytes>> received;
    std::vector<int> errors;
    std::vector<int> sendDone;
    int opens = 0;
    int closes = 0;

private:
    unsigned m_id;
};

// A message with a message id and raw payload bytes.
class CTestMsg : public Pellix::Port::CMsgBase
{
public:
    CTestMsg(Pellix::Port::CProtocolBase* protocol, unsigned id, Bytes payload)
        : CMsgBase(protocol), m_id(id), m_payload(std::move(payload))
    {
    }
    unsigned Write(Pellix::CBitStreamO* stream) const override
    {
        MsgProlog(stream, m_id);
        for (uint8_t b : m_payload)
            stream->Wr_U8(b);
        // Must follow the payload, since the frame's length and CRC cover it.
        MsgEpilog(stream);
        return stream->GetPos() / 8;
    }
    unsigned Read(const Pellix::CBitStreamI& stream) override { return stream.GetPos() / 8; }

private:
    unsigned m_id;
    Bytes m_payload;
};

// The frame as the wire carries it, built from the layout: big-endian
// length, protocol, version, message id, payload, CRC-16 of all before it.
Bytes WireFrame(uint32_t protocol, uint32_t version, uint32_t message, const Bytes& payload)
{
    Bytes f;
    auto u32 = [&](uint32_t v) {
        // Shifts of 24, 16, 8 and 0 put the highest byte first: 18 becomes 00 00 00 12.
        for (int s = 24; s >= 0; s -= 8)
            f.push_back(uint8_t(v >> s));
    };
    // The 18 bytes are four 32-bit fields and the CRC. A payload of two bytes gives length 20,
    // with the length's lowest byte at index 3 and the payload starting at index 16.
    u32(uint32_t(payload.size() + 18));
    u32(protocol);
    u32(version);
    u32(message);
    f.insert(f.end(), payload.begin(), payload.end());
    // Taken before the CRC bytes are appended, so it covers the four fields and the payload but
    // not itself.
    const uint16_t crc = Pellix::CRC::CCRC16(f.data(), unsigned(f.size())).Get();
    f.push_back(uint8_t(crc >> 8));
    f.push_back(uint8_t(crc));
    return f;
}

struct SPortEvent
{
    wxEventType type;
    wxString message;
    int integer;
};

class COwner : public wxEvtHandler
{
public:
    COwner()
    {
        // These three events carry no number, so -1 is recorded for them.
        for (auto type : {EVT_PORTUSB_OPENED, EVT_PORTUSB_CLOSED, EVT_PORTUSB_FAILURE})
            Bind(type, [this](CPortUSBEvent& e) { events.push_back({e.GetEventType(), e.GetMsg(), -1}); });
        Bind(EVT_PORTUSB_ACCESS_DENIED,
             [this](CPortUSBEventEx& e) { events.push_back({e.GetEventType(), e.GetMsg(), e.GetInt()}); });
        // Empty handlers take the factory's device events here, so they are neither recorded nor
        // passed on.
        Bind(EVT_USB_DEVICE_ADDED, [](CEvent&) {});
        Bind(EVT_USB_DEVICE_REMOVED, [](CEvent&) {});
    }
    std::vector<SPortEvent> Of(wxEventType type) const
    {
        std::vector<SPortEvent> out;
        for (const auto& e : events)
            if (e.type == type)
                out.push_back(e);
        return out;
    }
    std::vector<SPortEvent> events;
};

// The defaults describe an instrument that Fixture::Spec matches: product 3 with the main
// interface (0). An interface type of 1 makes it a trace interface.
std::shared_ptr<CSimDevice> Device(uint16_t productId = 3, uint32_t buffer = 0x8000, uint16_t interfaceType = 0)
{
    SIdentity id;
    id.productId = productId;
    id.product = "Vorta 4";
    id.maxBulkBufferSize = buffer;
    id.interfaceType = interfaceType;
    return std::make_shared<CSimDevice>(id);
}

struct Fixture : ::testing::Test
{
    std::shared_ptr<CSimBackend> sim = std::make_shared<CSimBackend>();
    COwner owner;
    std::unique_ptr<CFactory> factory;

    void SetUp() override
    {
        // The backend has to be in place before the factory is created, so that the factory's USB
        // manager uses the simulation.
        CUSBMan::S_SetBackendFactory([this] { return sim; });
        // Shortens the wait after a denial from 500 ms to 30 ms for every port of the test.
        CPortUSB::S_SetReconnectDelayForTests(30);
        factory = std::make_unique<CFactory>(&owner, -1);
        factory->GetManager()->UpdateDeviceDriverList();
    }
    void TearDown() override
    {
        // The ports are locals of the test body and have already left the factory's chain. The
        // factory goes before the backend hook is cleared.
        factory.reset();
        CUSBMan::S_SetBackendFactory(nullptr);
        CPortUSB::S_SetReconnectDelayForTests(0);
    }
    static CDeviceSpec Spec(int id = 3)
    {
        return CDeviceSpec(Pellix::EInstrumentId(id), Pellix::USB::eInterfaceType_Main);
    }
    // Returns once the owner has seen an opening or a failure. Earlier events count too, so a test
    // that opens ports repeatedly must clear owner.events first. The wait's outcome is dropped,
    // which is why callers assert IsConnected themselves.
    std::unique_ptr<CPortUSB> OpenPort(EPendingMode mode = ePendingMode_Wait)
    {
        auto port = std::make_unique<CPortUSB>(factory.get(), Spec(), &owner, mode);
        RunUntil([&] { return !owner.Of(EVT_PORTUSB_OPENED).empty() || !owner.Of(EVT_PORTUSB_FAILURE).empty(); });
        return port;
    }
};
}  // namespace PortUSBTests

using PortUSBTests::CTestMsg;
using PortUSBTests::CTestProtocol;
using PortUSBTests::Device;
using PortUSBTests::WireFrame;
using PortUSB = PortUSBTests::Fixture;

TEST_F(PortUSB, OpenedReportsTheProductAndTakesTheClampedBufferSize)
{
    struct Case
    {
        const char* name;
        uint32_t reported;
        uint16_t interfaceType;
        bool opened;
        unsigned peer;
    };
    // The rows cover both limits: 0x40000 is cut to 0xC000, 128 is just accepted, and 20 is
    // refused on the main interface. The trace interface reports 0 and still opens, because the
    // lower limit does not apply to it.
    const Case cases[] = {
        {"ordinary buffer", 0x8000, 0, true, 0x8000},
        {"larger than the bulk buffers", 0x40000, 0, true, 0xC000},
        {"smallest usable", 128, 0, true, 128},
        {"too small to carry a frame", 20, 0, false, 0},
        {"trace interface without a buffer", 0, 1, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        owner.events.clear();
        const unsigned id = sim->Plug(Device(3, c.reported, c.interfaceType));
        // Lets the factory notice the device, so that the port's constructor finds it and opens it
        // at once.
        RunFor(5);
        // Accepts either interface type; the fixture's own spec would never match the trace row.
        const CDeviceSpec spec(Pellix::EInstrumentId(3), Pellix::USB::eInterfaceType_Any);
        CPortUSB port(factory.get(), spec, &owner, ePendingMode_Wait);
        CTestProtocol protocol(&port, 7, 0);
        ASSERT_TRUE(RunUntil([&] { return !owner.events.empty(); }));
        EXPECT_EQ(!owner.Of(EVT_PORTUSB_OPENED).empty(), c.opened);
        EXPECT_EQ(port.GetPeerRecvBufferSize(), c.peer);
        if (c.opened)
        {
            EXPECT_EQ(owner.Of(EVT_PORTUSB_OPENED)[0].message, "Vorta 4");
            // Registered while the device was open but before its "opened"
            // event: the event opens it, and only the event.
            EXPECT_EQ(protocol.opens, 1);
        }
        else
        {
            EXPECT_EQ(owner.Of(EVT_PORTUSB_FAILURE)[0].message,
                      "The instrument reports a receive buffer too small to use");
            ASSERT_EQ(protocol.errors.size(), 1u);
            // The protocol sees the port code, which lies 12 above the USB type.
            EXPECT_EQ(protocol.errors[0], eResult_BufferTooSmall + 12);
            EXPECT_FALSE(port.IsConnected());
        }
        // Removes the device so that the next row's port can find nothing but its own.
        sim->Unplug(id);
        RunFor(5);
    }
}

TEST_F(PortUSB, FrameWrittenByThePortReachesTheInstrumentByteExact)
{
    auto device = Device();
    sim->Plug(device);
    RunFor(5);
    auto port = OpenPort();
    ASSERT_TRUE(port->IsConnected());
    CTestProtocol protocol(port.get(), 12, 9);
    uint8_t buffer[256];
    Pellix::CBitStreamO stream(buffer, sizeof buffer * 8);
    CTestMsg(&protocol, 0x21, {0xDE, 0xAD, 0xBE, 0xEF}).Write(&stream);
    // Both writes are queued before the loop turns, so the check below also proves that
    // completions come back in sending order with their own transaction numbers.
    const unsigned first = protocol.SendAsync(stream);
    const unsigned second = protocol.SendAsync(stream);
    ASSERT_NE(first, 0xFFFFFFFFu);
    ASSERT_TRUE(RunUntil([&] { return protocol.sendDone.size() == 2; }));
    EXPECT_EQ(protocol.sendDone, (std::vector<int>{int(first), int(second)}));
    EXPECT_EQ(protocol.Send(stream), 0u);
    // Four payload bytes make a frame of 22 bytes. It is expected three times: two asynchronous
    // sends and one synchronous.
    const Bytes expected = WireFrame(12, 9, 0x21, {0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(device->GetFrames(), (std::vector<Bytes>{expected, expected, expected}));
}

TEST_F(PortUSB, FrameFromTheInstrumentReachesTheProtocolInItsSlot)
{
    auto device = Device();
    // Registered on the simulated device's own port, so it plays the instrument's end of protocol
    // 6.
    CTestProtocol instrumentSide(&device->GetPort(), 6, 1);
    sim->Plug(device);
    RunFor(5);
    auto port = OpenPort();
    CTestProtocol display(port.get(), 6, 1);
    // A bystander in another slot: it shows that the frame for protocol 6 is not handed to other
    // protocols.
    CTestProtocol control(port.get(), 7, 0);
    uint8_t buffer[64];
    Pellix::CBitStreamO stream(buffer, sizeof buffer * 8);
    CTestMsg(&instrumentSide, 5, {1, 2, 3}).Write(&stream);
    instrumentSide.Send(stream);
    ASSERT_TRUE(RunUntil([&] { return !display.received.empty(); }));
    EXPECT_EQ(display.received[0].first, 5u);
    EXPECT_EQ(display.received[0].second, (Bytes{1, 2, 3}));
    EXPECT_TRUE(control.received.empty());
    // And the other way: the program's frame reaches the instrument's protocol.
    Pellix::CBitStreamO out(buffer, sizeof buffer * 8);
    // The first message has arrived by now, so its buffer can be written again.
    CTestMsg(&display, 9, {7}).Write(&out);
    display.SendAsync(out);
    // The condition concerns the instrument's side, so the wait is made on the device instead of
    // on the owner's events.
    ASSERT_TRUE(device->WaitUntil([&](const CSimDevice&) { return !instrumentSide.received.empty(); }));
    EXPECT_EQ(instrumentSide.received[0].first, 9u);
}

TEST_F(PortUSB, RejectedFramesGoToOnErrorAndTheFailureEvent)
{
    struct Case
    {
        const char* name;
        std::function<Bytes()> frame;
        int code;
        const char* text;
    };
    // Twenty bytes long, so f[3] holds 20 and f[16] is the first payload byte, 4. The rows damage
    // one thing at a time: 21 or 19 as length, 17 bytes where 18 is the least, a 4 turned into 5,
    // a flipped CRC bit, and an intact frame for an unknown protocol.
    const Bytes good = WireFrame(7, 0, 3, {4, 5});
    const Case cases[] = {
        {"length one too large", [&] { Bytes f = good; f[3] += 1; return f; }, 3, "Buffer size error"},
        {"length one too small", [&] { Bytes f = good; f[3] -= 1; return f; }, 3, "Buffer size error"},
        {"17 bytes", [&] { return Bytes(good.begin(), good.begin() + 17); }, 3, "Buffer size error"},
        {"payload byte changed", [&] { Bytes f = good; f[16] ^= 1; return f; }, 2, "Message CRC error"},
        {"CRC changed", [&] { Bytes f = good; f.back() ^= 0x80; return f; }, 2, "Message CRC error"},
        {"protocol id 16", [] { return WireFrame(16, 0, 1, {}); }, 4, "Unknown protocol"},
    };
    auto device = Device();
    sim->Plug(device);
    RunFor(5);
    auto port = OpenPort();
    CTestProtocol control(port.get(), 7, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        owner.events.clear();
        control.errors.clear();
        control.received.clear();
        device->QueueBulkIn(c.frame());
        // The good frame behind the bad one marks the point where the bad one has been dealt with,
        // and proves that reception goes on after an error.
        device->QueueBulkIn(good);
        ASSERT_TRUE(RunUntil([&] { return !control.received.empty(); }));
        // Exactly one error is expected: the damaged frame is reported once and the good one not
        // at all.
        EXPECT_EQ(control.errors, (std::vector<int>{c.code}));
        ASSERT_EQ(owner.Of(EVT_PORTUSB_FAILURE).size(), 1u);
        EXPECT_EQ(owner.Of(EVT_PORTUSB_FAILURE)[0].message, c.text);
        // The next frame is received normally.
        EXPECT_EQ(control.received[0].second, (Bytes{4, 5}));
    }
}

TEST_F(PortUSB, UnplugClosesTheProtocolsAndTheInstrumentIsTakenBackOnReturn)
{
    const unsigned id = sim->Plug(Device());
    RunFor(5);
    auto port = OpenPort();
    CTestProtocol control(port.get(), 7, 0);
    // The device was already open when the protocol registered, so this opening comes from
    // RegisterProtocol and not from the event.
    EXPECT_EQ(control.opens, 1);
    owner.events.clear();
    sim->Unplug(id);
    ASSERT_TRUE(RunUntil([&] { return !owner.Of(EVT_PORTUSB_CLOSED).empty(); }));
    EXPECT_EQ(owner.Of(EVT_PORTUSB_CLOSED)[0].message, "");
    EXPECT_EQ(control.closes, 1);
    EXPECT_FALSE(port->IsConnected());
    // A different device object, and no call on the port: its waiting stream takes the instrument
    // back by itself.
    sim->Plug(Device());
    ASSERT_TRUE(RunUntil([&] { return !owner.Of(EVT_PORTUSB_OPENED).empty(); }));
    EXPECT_TRUE(port->IsConnected());
    EXPECT_EQ(control.opens, 2);  // once for each open of the device
}

TEST_F(PortUSB, AccessDeniedWaitsThenTakesAnotherDeviceOrReports)
{
    auto busy = Device();
    // More refusals than the test will cause, so the device stays busy throughout.
    busy->SetBusyOpens(1000);
    sim->Plug(busy);
    RunFor(5);
    CPortUSB port(factory.get(), Spec(), &owner, ePendingMode_Wait);
    // The event comes after the reconnect delay and a second attempt that found nothing to open,
    // not directly from the denial.
    ASSERT_TRUE(RunUntil([&] { return !owner.Of(EVT_PORTUSB_ACCESS_DENIED).empty(); }));
    const auto denied = owner.Of(EVT_PORTUSB_ACCESS_DENIED)[0];
    EXPECT_EQ(denied.message, "Access denied");
    // The id of the refused device; the first one plugged has id 0.
    EXPECT_EQ(denied.integer, 0);
    EXPECT_EQ(owner.Of(EVT_PORTUSB_FAILURE)[0].message, "Device already opened by another application");
    // A free instrument arrives later: the waiting stream opens it.
    owner.events.clear();
    sim->Plug(Device());
    ASSERT_TRUE(RunUntil([&] { return !owner.Of(EVT_PORTUSB_OPENED).empty(); }));
    // Device 1 is the newcomer, so the port did not go back to the busy device 0.
    EXPECT_EQ(port.GetDeviceCap()->GetDeviceID(), 1);
}

TEST_F(PortUSB, AccessDeniedReconnectsToASecondDevice)
{
    auto busy = Device();
    busy->SetBusyOpens(1000);
    sim->Plug(busy);
    auto free = Device();
    sim->Plug(free);
    RunFor(5);
    // Both devices are present from the start, and the refused one comes first. The port has to
    // move on to the free one.
    CPortUSB port(factory.get(), Spec(), &owner, ePendingMode_Wait);
    ASSERT_TRUE(RunUntil([&] { return !owner.Of(EVT_PORTUSB_OPENED).empty(); }));
    EXPECT_TRUE(port.IsConnected());
    EXPECT_EQ(port.GetDeviceCap()->GetDeviceID(), 1);
    // With a device opened, the owner must not be told of the denial met on the way.
    EXPECT_TRUE(owner.Of(EVT_PORTUSB_ACCESS_DENIED).empty());
}

TEST_F(PortUSB, AccessDeniedWithoutWaitingIsReportedAtOnce)
{
    auto busy = Device();
    busy->SetBusyOpens(1000);
    sim->Plug(busy);
    RunFor(5);
    // Without waiting no timer is started: the denial goes straight to the owner.
    CPortUSB port(factory.get(), Spec(), &owner, ePendingMode_NoWait);
    ASSERT_TRUE(RunUntil([&] { return !owner.Of(EVT_PORTUSB_ACCESS_DENIED).empty(); }));
    EXPECT_EQ(owner.Of(EVT_PORTUSB_ACCESS_DENIED)[0].integer, 0);
}

TEST_F(PortUSB, ProtocolRegisteredOnAnOpenDeviceIsOpenedOnlyInWaitingMode)
{
    struct Case
    {
        const char* name;
        EPendingMode mode;
        int opens;
    };
    const Case cases[] = {{"waiting mode", ePendingMode_Wait, 1}, {"no-wait mode", ePendingMode_NoWait, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // OpenPort would otherwise return at once on the "opened" event of the previous row.
        owner.events.clear();
        const unsigned id = sim->Plug(Device());
        RunFor(5);
        auto port = OpenPort(c.mode);
        ASSERT_TRUE(port->IsConnected());
        // Registers after the "opened" event, so an OnOpen can come from RegisterProtocol alone,
        // which gives it in waiting mode only.
        CTestProtocol late(port.get(), 10, 3);
        EXPECT_EQ(late.opens, c.opens);
        sim->Unplug(id);
        RunFor(5);
    }
}

TEST_F(PortUSB, PortWithoutFactoryHasTheEmptyRecordAndFailsSends)
{
    CPortUSB port(nullptr, &owner, ePendingMode_Wait);
    EXPECT_FALSE(port.IsConnected());
    // Compares addresses: without a stream the shared empty record itself is returned, with device
    // id -1.
    EXPECT_EQ(port.GetDeviceCap(), &CDeviceCap::g_nullCap);
    EXPECT_EQ(port.GetDeviceCap()->GetDeviceID(), -1);
    EXPECT_EQ(int(port.GetDeviceCap()->GetProductID()), 0);
    CTestProtocol control(&port, 7, 0);
    uint8_t buffer[32];
    Pellix::CBitStreamO stream(buffer, sizeof buffer * 8);
    // An empty payload still makes a complete frame of 18 bytes, so the failures below come from
    // the missing stream.
    CTestMsg(&control, 2, {}).Write(&stream);
    EXPECT_EQ(control.Send(stream), 1u);
    EXPECT_EQ(control.SendAsync(stream), 0xFFFFFFFFu);
    // Each failed send reports once to the protocol and once to the owner, so two sends give two
    // of both.
    EXPECT_EQ(control.errors.size(), 2u);
    RunFor(5);
    EXPECT_EQ(owner.Of(EVT_PORTUSB_FAILURE).size(), 2u);
}

TEST(PortUSBResults, TranslateBothWays)
{
    struct Case
    {
        int usbType;
        int portCode;
        int backType;
    };
    // The rows sit at the edges of the ranges. Types 24 and 25 both become 36 and return as 24; 33
    // and above become 45 and return as 34, the unset type.
    const Case cases[] = {{0, 0, 0},    {1, 13, 1},   {2, 14, 2},   {8, 20, 8},   {24, 36, 24},
                          {25, 36, 24}, {26, 38, 26}, {32, 44, 32}, {33, 45, 34}, {34, 45, 34}, {50, 45, 34}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.usbType);
        SResult port;
        // The system code passes through unchanged, whatever happens to the type.
        CPortUSB::TranslateResult(CResult(c.usbType, -7), &port);
        EXPECT_EQ(port.code, c.portCode);
        EXPECT_EQ(port.nativeCode, -7);
        CResult back;
        CPortUSB::TranslateResult(port, &back);
        EXPECT_EQ(back.GetType(), c.backType);
    }
    struct PortCase
    {
        int code;
        int type;
    };
    // Port codes that the first table does not produce: 37 is the plug-in type, 3 belongs to the
    // port's own framing errors, and 12 and 46 lie just outside the mapped range.
    for (const PortCase& c : {PortCase{37, 24}, PortCase{3, 34}, PortCase{12, 34}, PortCase{46, 34}})
    {
        SCOPED_TRACE(c.code);
        CResult back;
        CPortUSB::TranslateResult(SResult{c.code, 0}, &back);
        EXPECT_EQ(back.GetType(), c.type);
    }
    CPortUSB port(nullptr, nullptr, ePendingMode_Wait);
    // Code 20 is USB type 8, so the text combines that type with the native code. Code 3 below has
    // a text of the port's own and needs no USB result.
    EXPECT_STREQ(port.GetErrorString(SResult{20, eSystem_Timeout}),
                 "Bulk pipe write failed: LIBUSB_ERROR_TIMEOUT - I/O Timeout");
    EXPECT_STREQ(port.GetErrorString(SResult{3, 0}), "Buffer size error");
}

TEST_F(PortUSB, IgnorePassesOverATraceInterfaceAndWaitsForTheMainOne)
{
    sim->Plug(Device(3, 0x8000, 1));
    RunFor(5);
    // A spec for any interface lets the port take the trace interface first, which gives Ignore
    // something to pass over.
    const CDeviceSpec any(Pellix::EInstrumentId(3), Pellix::USB::eInterfaceType_Any);
    CPortUSB port(factory.get(), any, &owner, ePendingMode_Wait);
    ASSERT_TRUE(RunUntil([&] { return !owner.Of(EVT_PORTUSB_OPENED).empty(); }));
    EXPECT_EQ(port.GetDeviceCap()->GetInterfaceType(), Pellix::USB::eInterfaceType_Trace);
    EXPECT_TRUE(port.Ignore());
    // Ignore succeeded although no device is open: the one present is marked as ignored, and the
    // port waits for another.
    EXPECT_FALSE(port.IsConnected());
    EXPECT_TRUE(factory->GetDeviceCap(0)->IsIgnored());
    owner.events.clear();
    sim->Plug(Device(3, 0x8000, 0));
    ASSERT_TRUE(RunUntil([&] { return !owner.Of(EVT_PORTUSB_OPENED).empty(); }));
    EXPECT_EQ(port.GetDeviceCap()->GetDeviceID(), 1);
    EXPECT_EQ(port.GetDeviceCap()->GetInterfaceType(), Pellix::USB::eInterfaceType_Main);

    CPortUSB noWait(factory.get(), any, &owner, ePendingMode_NoWait);
    // Refused before anything is touched: passing over a device works in waiting mode alone.
    EXPECT_FALSE(noWait.Ignore());
}

TEST_F(PortUSB, EventsQueuedByAReplacedStreamNeverReachTheNextDevice)
{
    auto trace = Device(3, 0x8000, 1);
    sim->Plug(trace);
    sim->Plug(Device(3, 0x8000, 0));
    RunFor(5);
    const CDeviceSpec any(Pellix::EInstrumentId(3), Pellix::USB::eInterfaceType_Any);
    CPortUSB port(factory.get(), any, &owner, ePendingMode_Wait);
    CTestProtocol control(&port, 7, 0);
    ASSERT_TRUE(RunUntil([&] { return !owner.Of(EVT_PORTUSB_OPENED).empty(); }));
    // Confirms that the port took the trace device, since the rest depends on its events becoming
    // stale.
    ASSERT_EQ(port.GetDeviceCap()->GetInterfaceType(), Pellix::USB::eInterfaceType_Trace);
    // The passed-over device sends a frame, a damaged frame and then fails;
    // all of it waits in the queue while the port switches devices.
    Bytes damaged = WireFrame(7, 0, 2, {1});
    damaged.back() ^= 1;
    trace->QueueBulkIn(WireFrame(7, 0, 1, {9}));
    trace->QueueBulkIn(damaged);
    // Waits on the device without turning the event loop, so what it has sent stays queued for the
    // port.
    ASSERT_TRUE(trace->WaitUntil([](const CSimDevice& d) { return d.IsIdle(); }));
    trace->FailTransfers(ePipe_BulkIn, eSystem_IO, 1);  // the read after the next frame
    trace->QueueBulkIn(WireFrame(7, 0, 3, {8}));
    // No pending read means that the failure has been met as well, so the frames and the error are
    // all on their way before the switch.
    ASSERT_TRUE(trace->WaitUntil([](const CSimDevice& d) { return d.IsIdle() && !d.IsReadPending(ePipe_BulkIn); }));
    owner.events.clear();
    ASSERT_TRUE(port.Ignore());
    // The main device was already present, so Ignore opens it directly and the old stream's events
    // now carry an outdated generation.
    ASSERT_TRUE(port.IsConnected());
    ASSERT_TRUE(RunUntil([&] { return !owner.Of(EVT_PORTUSB_OPENED).empty(); }));
    // Gives late events time to arrive; without it the empty lists below could merely mean that
    // the loop stopped too soon.
    RunFor(30);
    EXPECT_TRUE(control.received.empty());
    EXPECT_TRUE(control.errors.empty());
    EXPECT_TRUE(owner.Of(EVT_PORTUSB_FAILURE).empty());
    EXPECT_TRUE(owner.Of(EVT_PORTUSB_CLOSED).empty());
}

TEST_F(PortUSB, InstrumentWhoseNodeCannotBeOpenedEndsInAMessageNamingTheUdevRule)
{
    // Created before the device is plugged, so the denial reaches a port that is already waiting
    // with a stream that is not open.
    CPortUSB port(factory.get(), Spec(), &owner, ePendingMode_Wait);
    auto device = Device();
    device->SetNoAccess(true);
    sim->Plug(device);
    ASSERT_TRUE(RunUntil([&] { return !owner.Of(EVT_PORTUSB_ACCESS_DENIED).empty(); }));
    EXPECT_EQ(owner.Of(EVT_PORTUSB_ACCESS_DENIED)[0].integer, 0);
    const auto failures = owner.Of(EVT_PORTUSB_FAILURE);
    // One message, sent by the denial handler itself; no stream tried the device, so none adds a
    // second.
    ASSERT_EQ(failures.size(), 1u);
    const std::string text = failures[0].message.ToStdString();
    // Checks the parts a user needs to act on, so the wording between them may change freely.
    for (const char* part : {"Unable to open device: LIBUSB_ERROR_ACCESS", "permission", "udev rule",
                             "/etc/udev/rules.d/70-korvalo.rules"})
    {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    EXPECT_FALSE(port.IsConnected());
}
