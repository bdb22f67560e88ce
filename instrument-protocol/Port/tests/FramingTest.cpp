/*
 * Checks how ports frame, verify and dispatch messages in the USB and the MIDI form. Small test
 * messages, protocols and ports take the place of real ones: WriteFrame turns a message into
 * bytes, tests alter chosen fields and recompute the CRC, and Feed hands the bytes to a port's
 * OnReceive. The result code and the protocol's received list are then compared with what is
 * expected. A protocol must be registered before a frame is fed, or nothing reaches it. Further
 * tests cover the slot table, broadcasts and error texts, and a random round trip ties writing to
 * reading.
 */
#include "instrument-protocol/CRC/CRC.h"
#include "instrument-protocol/Port/MsgBase.h"
#include "instrument-protocol/Port/PortMIDIBase.h"
#include "instrument-protocol/Port/PortUSBBase.h"
#include "instrument-protocol/Port/ProtocolBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace Pellix;
using namespace Pellix::Port;

namespace FramingTests
{
using Bytes = std::vector<uint8_t>;

// A message whose fields are a plain run of bytes.
class CTestMsg : public CMsgBase
{
public:
    // The payload may be left out, either for a message without fields or for one about to be
    // filled by Read, which replaces whatever was there.
    CTestMsg(CProtocolBase* protocol, unsigned id, Bytes payload = {})
        : CMsgBase(protocol), m_id(id), m_payload(std::move(payload))
    {
    }

    unsigned Write(CBitStreamO* stream) const override
    {
        // The payload size is not passed to the prolog, so the frame is complete only after
        // MsgEpilog has run behind the last payload byte.
        MsgProlog(stream, m_id);
        for (uint8_t b : m_payload)
            stream->Wr_U8(b);
        MsgEpilog(stream);
        return stream->GetPos() / 8;
    }

    unsigned Read(const CBitStreamI& stream) override
    {
        SInfoI info;
        MsgProlog(stream, m_id, &info);
        m_payload.clear();
        // payloadSize leaves out prolog and epilog, so the loop stops right before the check
        // bytes. A fieldless frame skips it and leaves the payload empty.
        for (unsigned i = 0; i < info.payloadSize; ++i)
            m_payload.push_back(stream.Rd_U8());
        // Reading the epilog moves the stream to the end of the frame, so the returned position
        // counts the whole frame: 18 bytes for a fieldless USB message.
        MsgEpilog(stream);
        return stream.GetPos() / 8;
    }

    const Bytes& Payload() const { return m_payload; }

private:
    unsigned m_id;
    Bytes m_payload;
};

// Records what the port tells it, in one log shared by several protocols so
// that the order of a broadcast shows.
class CTestProtocol : public CProtocolBase
{
public:
    struct SReceived
    {
        SInfoI info;
        Bytes payload;
        unsigned readBytes = 0;
    };

    CTestProtocol(CPortBase* port, EProtocolID id, unsigned version, std::vector<std::string>* log = nullptr)
        : CProtocolBase(port, version), m_id(id), m_log(log)
    {
    }

    void OnReceive(const CBitStreamI& stream, const SInfoI& info) override
    {
        // The port hands the stream over behind the prolog. Only the distance from here is
        // compared below, while readBytes counts from the start of the stream.
        const unsigned start = stream.GetPos();
        CTestMsg msg(this, info.messageId);
        SReceived r;
        r.info = info;
        r.readBytes = msg.Read(stream);
        r.payload = msg.Payload();
        // Read must consume exactly payload and epilog. For 5 payload bytes in a USB frame that is
        // (5 + 2) * 8 = 56 bits.
        EXPECT_EQ(stream.GetPos() - start, (info.payloadSize + GetPort()->GetEpilogSize()) * 8);
        received.push_back(r);
    }
    void OnOpen() override { Log("open"); }
    void OnClose() override { Log("close"); }
    void OnError(const SResult& result) override { Log("error " + std::to_string(result.code)); }
    EProtocolID GetProtocolID() const override { return m_id; }

    std::vector<SReceived> received;

private:
    void Log(const std::string& what)
    {
        // Without a log the event is dropped. With one, the id comes first, so protocol 7 being
        // opened gives "7 open".
        if (m_log)
            m_log->push_back(std::to_string(unsigned(m_id)) + " " + what);
    }

    EProtocolID m_id;
    std::vector<std::string>* m_log;
};

// Sending is stubbed out, so a test sees only framing, dispatch and the slot table of the base
// class. The fixed native text shows when an error lookup falls through to the port.
class CTestPortUSB : public CPortUSBBase
{
public:
    unsigned Send(CProtocolBase*, const CBitStreamO&) override { return 0; }
    unsigned SendAsync(CProtocolBase*, const CBitStreamO&) override { return 0; }
    void Reply(CProtocolBase*, const CBitStreamO&) override {}
    unsigned ReplyAsync(CProtocolBase*, const CBitStreamO&) override { return 0; }
    void ReplyVoid() override {}
    const char* GetNativeErrorString(const SResult&) override { return "native text"; }
};

// The MIDI counterpart, with the same stubs. The inherited constructors take the device id and,
// optionally, the manufacturer id.
class CTestPortMIDI : public CPortMIDIBase
{
public:
    using CPortMIDIBase::CPortMIDIBase;
    unsigned Send(CProtocolBase*, const CBitStreamO&) override { return 0; }
    unsigned SendAsync(CProtocolBase*, const CBitStreamO&) override { return 0; }
    void Reply(CProtocolBase*, const CBitStreamO&) override {}
    unsigned ReplyAsync(CProtocolBase*, const CBitStreamO&) override { return 0; }
    void ReplyVoid() override {}
    const char* GetNativeErrorString(const SResult&) override { return "native text"; }
};

// Writes msg into a large buffer and returns exactly the frame's bytes.
Bytes WriteFrame(const CMsgBase& msg, unsigned* written = nullptr)
{
    // 4160 bytes leave ample room for the largest payload used here, 600 bytes. The 0xEE fill
    // keeps bytes that were never written from passing as zeros.
    Bytes buffer(4096 + 64, 0xEE);
    CBitStreamO out(buffer.data(), unsigned(buffer.size() * 8));
    const unsigned n = msg.Write(&out);
    if (written)
        *written = n;
    // Cut at the stream position and not at the returned count, so that a test can compare the two
    // independently.
    buffer.resize(out.GetPos() / 8);
    return buffer;
}

// Feeds a copy of exactly these bytes, so a read past them is caught by the sanitizer.
int Feed(CPortBase& port, const Bytes& frame)
{
    // The copy is needed because a vector cut down by resize keeps its larger capacity, and a read
    // past the frame could then land in memory that is still allocated.
    Bytes exact(frame);
    CBitStreamI in(exact.empty() ? nullptr : exact.data(), unsigned(exact.size() * 8));
    return port.OnReceive(in);
}

// Overwrites four bytes with the most significant first, as the USB fields are stored: 24 becomes
// 00 00 00 18. The caller must leave at least four bytes from the given offset.
void PutU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Recomputes the trailer so that only the intended change remains.
void ResealUSB(Bytes& frame)
{
    // The CRC covers everything before the two trailer bytes and is stored high byte first. Frames
    // shorter than two bytes must not be passed, as the size would wrap.
    const uint16_t crc = CRC::CCRC16(frame.data(), unsigned(frame.size() - 2)).Get();
    frame[frame.size() - 2] = uint8_t(crc >> 8);
    frame[frame.size() - 1] = uint8_t(crc);
}

// The MIDI check byte stands before the end byte and holds the top 7 bits of the CRC, so it stays
// a data byte. A CRC of 0x6791 would give 0x6791 >> 9 = 0x33.
void ResealMIDI(Bytes& frame)
{
    frame[frame.size() - 2] = uint8_t(CRC::CCRC16(frame.data(), unsigned(frame.size() - 2)).Get() >> 9);
}

// A literal frame, so that a mistake made alike in writing and reading cannot hide. Its length
// field counts the whole frame, trailer included: 0x12 = 18.
const Bytes kFieldlessFrame = {0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x07, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x67, 0x91};
}  // namespace FramingTests

using namespace FramingTests;

// Compares both directions with the literal bytes: writing must produce them, and feeding them
// must yield protocol 7, version 0, message 2 and no payload.
TEST(UsbFraming, FieldlessMessageIsTheEighteenByteFrame)
{
    CTestPortUSB port;
    CTestProtocol ctrl(&port, eProtocolCtrl, 0);
    unsigned written = 0;
    EXPECT_EQ(WriteFrame(CTestMsg(&ctrl, 2), &written), kFieldlessFrame);
    EXPECT_EQ(written, 18u);

    port.RegisterProtocol(&ctrl);
    ASSERT_EQ(Feed(port, kFieldlessFrame), 0);
    ASSERT_EQ(ctrl.received.size(), 1u);
    const SInfoI& info = ctrl.received[0].info;
    EXPECT_EQ(info.protocolId, 7u);
    EXPECT_EQ(info.version, 0u);
    EXPECT_EQ(info.messageId, 2u);
    EXPECT_FALSE(info.midi);
    EXPECT_EQ(info.payloadSize, 0u);
    EXPECT_EQ(ctrl.received[0].readBytes, 18u);
}

TEST(UsbFraming, PrologMarksTheFrameAsUsb)
{
    CTestPortUSB port;
    CTestProtocol p(&port, eProtocolFileTransfer, 9);
    uint8_t buffer[32];
    CBitStreamO out(buffer, sizeof buffer * 8);
    SInfoO info;
    // Set to the wrong value first, so the check below passes only if the prolog really writes the
    // field.
    info.midi = true;
    p.MsgProlog(&out, 77, &info);
    EXPECT_FALSE(info.midi);
    EXPECT_EQ(out.GetPos(), 16u * 8);
    EXPECT_EQ(port.GetPrologSize() + port.GetEpilogSize(), 18u);
    EXPECT_EQ(port.GetType(), 0);
}

// Each case changes one property of a valid frame and reseals it where a CRC could be computed, so
// the expected code comes from that property and not from a stale CRC.
TEST(UsbFraming, ReceiveResultCodes)
{
    struct Case
    {
        const char* name;
        Bytes frame;
        int expected;
        bool dispatched;
    };
    const Bytes payload = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    CTestPortUSB writer;
    CTestProtocol ft(&writer, eProtocolFileTransfer, 10);
    // 16 prolog bytes, 5 of payload and 2 of trailer make 23, so the altered length fields below
    // say 24 and 22.
    const Bytes valid = WriteFrame(CTestMsg(&ft, 41, payload));

    Bytes longer = valid;
    PutU32(longer, 0, uint32_t(valid.size() + 1));
    ResealUSB(longer);
    Bytes shorter = valid;
    PutU32(shorter, 0, uint32_t(valid.size() - 1));
    ResealUSB(shorter);
    // Sixteen is the first id beyond the slots, which run from 0 to 15. The protocol id stands at
    // offset 4, behind the length.
    Bytes id16 = valid;
    PutU32(id16, 4, 16);
    ResealUSB(id16);
    Bytes idHuge = valid;
    PutU32(idHuge, 4, 0xFFFFFFFF);
    ResealUSB(idHuge);
    Bytes id5 = valid;
    PutU32(id5, 4, 5);
    ResealUSB(id5);
    Bytes hugeLength = valid;
    PutU32(hugeLength, 0, 0xFFFFFFFF);
    ResealUSB(hugeLength);
    // One byte less than prolog and epilog together, the smallest frame there can be.
    const Bytes seventeen(kFieldlessFrame.begin(), kFieldlessFrame.end() - 1);

    // Result 0 does not mean that a protocol got the message: a valid id with an empty slot also
    // gives 0. The dispatched column tells the two apart.
    const Case cases[] = {
        {"valid frame", valid, 0, true},
        {"length field one greater", longer, 3, false},
        {"length field one smaller", shorter, 3, false},
        {"length field far beyond the bytes", hugeLength, 3, false},
        {"17 bytes", seventeen, 3, false},
        {"no bytes", {}, 3, false},
        {"protocol id 16", id16, 4, false},
        {"protocol id 0xFFFFFFFF", idHuge, 4, false},
        {"protocol id 5 without a protocol", id5, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestPortUSB port;
        CTestProtocol p(&port, eProtocolFileTransfer, 10);
        port.RegisterProtocol(&p);
        EXPECT_EQ(Feed(port, c.frame), c.expected);
        EXPECT_EQ(p.received.size(), c.dispatched ? 1u : 0u);
        if (c.dispatched && !p.received.empty())
        {
            EXPECT_EQ(p.received[0].payload, payload);
            EXPECT_EQ(p.received[0].info.version, 10u);
            EXPECT_EQ(p.received[0].info.messageId, 41u);
            EXPECT_EQ(p.received[0].info.payloadSize, payload.size());
        }
    }
}

// The changed bytes include the protocol id, and the result is still 2, never 4. So the CRC has to
// be judged before the id is used.
TEST(UsbFraming, AnyChangedByteBehindTheLengthIsACrcError)
{
    CTestPortUSB port;
    CTestProtocol p(&port, eProtocolCtrl, 0);
    port.RegisterProtocol(&p);
    const Bytes valid = WriteFrame(CTestMsg(&p, 3, {0x00, 0x7F, 0x80, 0xFF}));
    // The first four bytes are left out because a wrong length is a size error, code 3. The frame
    // has 16 + 4 + 2 = 22 bytes, which leaves 18 positions with three changes each.
    for (size_t i = 4; i < valid.size(); ++i)
        for (uint8_t flip : {0x01, 0x80, 0xFF})
        {
            SCOPED_TRACE("byte " + std::to_string(i) + " xor " + std::to_string(flip));
            Bytes broken = valid;
            broken[i] ^= flip;
            EXPECT_EQ(Feed(port, broken), 2);
        }
    EXPECT_TRUE(p.received.empty());
}

TEST(PortBase, RegisterAndUnregister)
{
    CTestPortUSB port;
    CTestProtocol display(&port, eProtocolUI, 1);
    CTestProtocol ft(&port, eProtocolFileTransfer, 7);
    CTestProtocol ftNewer(&port, eProtocolFileTransfer, 10);

    for (unsigned id = 0; id < kProtocolSlotCount; ++id)
    {
        // An empty slot reports version 0, which is also a legal version. Only
        // IsProtocolRegistered can tell the two apart.
        EXPECT_FALSE(port.IsProtocolRegistered(EProtocolID(id)));
        EXPECT_EQ(port.GetProtocolVersion(EProtocolID(id)), 0u);
    }
    EXPECT_FALSE(port.IsProtocolRegistered(EProtocolID(16)));
    // Asked while the slots are empty: null must not be taken for a match with an empty slot.
    EXPECT_FALSE(port.IsProtocolHandlerRegistered(nullptr));

    port.RegisterProtocol(&display);
    port.RegisterProtocol(&ft);
    EXPECT_TRUE(port.IsProtocolRegistered(eProtocolUI));
    EXPECT_TRUE(port.IsProtocolRegistered(eProtocolFileTransfer));
    EXPECT_FALSE(port.IsProtocolRegistered(eProtocolCtrl));
    EXPECT_EQ(port.GetProtocolVersion(eProtocolFileTransfer), 7u);
    EXPECT_TRUE(port.IsProtocolHandlerRegistered(&ft));

    // A second protocol with the same id replaces the first.
    port.RegisterProtocol(&ftNewer);
    EXPECT_EQ(port.GetProtocolVersion(eProtocolFileTransfer), 10u);
    EXPECT_FALSE(port.IsProtocolHandlerRegistered(&ft));
    EXPECT_TRUE(port.IsProtocolHandlerRegistered(&ftNewer));

    // Unregistering empties the slot of the id, whoever holds it.
    port.UnregisterProtocol(&ft);
    EXPECT_FALSE(port.IsProtocolRegistered(eProtocolFileTransfer));
    EXPECT_EQ(port.GetProtocolVersion(eProtocolFileTransfer), 0u);
    EXPECT_FALSE(port.IsProtocolHandlerRegistered(&ftNewer));
    EXPECT_TRUE(port.IsProtocolHandlerRegistered(&display));

    port.UnregisterProtocol(&display);
    EXPECT_FALSE(port.IsProtocolRegistered(eProtocolUI));
    EXPECT_FALSE(port.IsProtocolHandlerRegistered(&display));
}

// Registering or unregistering an id of 16, or a null pointer, must be ignored without touching
// the table.
TEST(PortBase, ProtocolWithAnIdBeyondTheSlotsIsNotRegistered)
{
    CTestPortUSB port;
    CTestProtocol outside(&port, EProtocolID(16), 1);
    port.RegisterProtocol(&outside);
    port.RegisterProtocol(nullptr);
    EXPECT_FALSE(port.IsProtocolHandlerRegistered(&outside));
    // Looks at every slot, so an id that wrapped around, such as 16 landing in slot 0, would be
    // noticed.
    for (unsigned id = 0; id < kProtocolSlotCount; ++id)
        EXPECT_FALSE(port.IsProtocolRegistered(EProtocolID(id)));
    port.UnregisterProtocol(&outside);
    port.UnregisterProtocol(nullptr);
}

TEST(PortBase, BroadcastsReachTheSlotsInIdOrder)
{
    std::vector<std::string> log;
    CTestPortUSB port;
    CTestProtocol p12(&port, eProtocolFileTransfer, 3, &log);
    CTestProtocol p0(&port, eProtocolDummy, 0, &log);
    CTestProtocol p7(&port, eProtocolCtrl, 0, &log);
    CTestProtocol p15(&port, EProtocolID(15), 0, &log);
    // Registered as 12, 0, 7, 15 on purpose: the log must come out as 0, 7, 12, 15, so the order
    // of registration plays no part.
    for (CTestProtocol* p : {&p12, &p0, &p7, &p15})
        port.RegisterProtocol(p);

    port.OnOpen();
    port.OnError(SResult{3, 0});
    port.OnClose();
    const std::vector<std::string> expected = {
        "0 open",    "7 open",    "12 open",    "15 open",    "0 error 3", "7 error 3",
        "12 error 3", "15 error 3", "0 close", "7 close", "12 close", "15 close",
    };
    EXPECT_EQ(log, expected);
}

// Codes 1 to 7 have fixed texts in the base class. Others, among them 0, negative values and the
// MIDI results 47 and 48, fall through to the port's native string.
TEST(PortBase, ErrorStrings)
{
    struct Case
    {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "native text"},
        {1, "Port failure"},
        {2, "Message CRC error"},
        {3, "Buffer size error"},
        {4, "Unknown protocol"},
        {5, "Unregistered protocol"},
        {6, "Send failed"},
        {7, "Unknown message"},
        {8, "native text"},
        {47, "native text"},
        {48, "native text"},
        {-1, "native text"},
    };
    CTestPortUSB port;
    CTestProtocol p(&port, eProtocolCtrl, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(port.GetErrorString(SResult{c.code, 0}), c.text);
        // A protocol gives the same text as its port, including the native one that only the port
        // knows.
        EXPECT_STREQ(p.GetErrorString(SResult{c.code, 0}), c.text);
    }
}

// This protocol has no port, so code that is handed it must be ready for null from GetPort.
TEST(PortBase, DummyProtocol)
{
    EXPECT_EQ(gDummyProtocol.GetProtocolID(), eProtocolDummy);
    EXPECT_EQ(gDummyProtocol.GetVersion(), 0u);
    EXPECT_EQ(gDummyProtocol.GetPort(), nullptr);
}

TEST(MidiFraming, FrameLayout)
{
    CTestPortMIDI port(0x05, 0x33);
    // Version 0x102 and message id 0x1FE do not fit into their one-byte fields. The expected
    // prolog shows what is left of them: 0x02 and 0xFE.
    CTestProtocol p(&port, eProtocolCtrl, 0x102);
    const Bytes frame = WriteFrame(CTestMsg(&p, 0x1FE, {0x11, 0x22}));
    ASSERT_EQ(frame.size(), 11u);
    const Bytes prolog(frame.begin(), frame.begin() + 7);
    EXPECT_EQ(prolog, (Bytes{0xF0, 0x33, 0x7F, 0x05, 0x07, 0x02, 0xFE}));
    EXPECT_EQ(frame[7], 0x11);
    EXPECT_EQ(frame[8], 0x22);
    // The check covers the 7 prolog and 2 payload bytes. The end byte behind it is not part of it.
    EXPECT_EQ(frame[9], CRC::CCRC16(frame.data(), 9).Get() >> 9);
    EXPECT_EQ(frame[10], 0xF7);

    SInfoO info;
    uint8_t buffer[16];
    CBitStreamO out(buffer, sizeof buffer * 8);
    p.MsgProlog(&out, 1, &info);
    EXPECT_TRUE(info.midi);
    EXPECT_EQ(port.GetType(), 1);
    EXPECT_EQ(port.GetPrologSize() + port.GetEpilogSize(), 9u);
    EXPECT_EQ(port.GetChannel(), 0x7F);
    port.SetChannel(3);
    EXPECT_EQ(port.GetChannel(), 3);
    EXPECT_EQ(CTestPortMIDI(1).GetManufacturerId(), CPortMIDIBase::kDefaultManufacturerId);
}

// The device id 0x7F matches everything, whether the frame or the port carries it. Otherwise the
// two must be equal, or the frame is refused with 48. Device 0 is an ordinary id and no wildcard.
TEST(MidiFraming, DeviceIdRules)
{
    struct Case
    {
        const char* name;
        uint8_t frameDevice;
        uint8_t portDevice;
        int expected;
    };
    const Case cases[] = {
        {"frame for every device, port 6", 0x7F, 6, 0},
        {"frame for every device, port 0", 0x7F, 0, 0},
        {"port for every device, frame 5", 5, 0x7F, 0},
        {"port for every device, frame 0", 0, 0x7F, 0},
        {"own device", 6, 6, 0},
        {"frame for device 5 at port 6", 5, 6, 48},
        {"frame for device 0 at port 1", 0, 1, 48},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestPortMIDI writer(c.frameDevice);
        CTestProtocol w(&writer, eProtocolCtrl, 0);
        const Bytes frame = WriteFrame(CTestMsg(&w, 3, {1, 2, 3}));

        CTestPortMIDI port(c.portDevice);
        CTestProtocol p(&port, eProtocolCtrl, 0);
        port.RegisterProtocol(&p);
        EXPECT_EQ(Feed(port, frame), c.expected);
        EXPECT_EQ(p.received.size(), c.expected == 0 ? 1u : 0u);
    }
}

// As in the USB test, the altered prologs are resealed so that the intended check answers. The two
// CRC cases are left unsealed on purpose.
TEST(MidiFraming, ReceiveResultCodes)
{
    struct Case
    {
        const char* name;
        Bytes frame;
        int expected;
        bool dispatched;
    };
    CTestPortMIDI writer(0x7F);
    CTestProtocol w(&writer, eProtocolCtrl, 0);
    const Bytes payload = {0x01, 0x02, 0x7F};
    const Bytes valid = WriteFrame(CTestMsg(&w, 3, payload));

    Bytes otherMaker = valid;
    otherMaker[1] = 0x41;
    ResealMIDI(otherMaker);
    Bytes badCrc = valid;
    // The check byte is the last but one. Flipping its lowest bit keeps it a 7-bit value, so only
    // the comparison can refuse it.
    badCrc[valid.size() - 2] ^= 0x01;
    Bytes badPayload = valid;
    badPayload[8] ^= 0x40;
    Bytes id16 = valid;
    id16[4] = 16;
    ResealMIDI(id16);
    Bytes id5 = valid;
    id5[4] = 5;
    ResealMIDI(id5);
    Bytes ignoredBytes = valid;  // start, sub-id and end bytes are not checked
    ignoredBytes[0] = 0x00;
    ignoredBytes[2] = 0x00;
    ignoredBytes[valid.size() - 1] = 0x00;
    // Needed because the first and third byte lie under the CRC, though their values are not
    // checked. The end byte lies outside it.
    ResealMIDI(ignoredBytes);
    // Nine bytes is the smallest size that passes, so the size check lets it through. The MIDI
    // prolog has no length field; bytes 7 and 8, really payload, are taken as check and end byte,
    // and the CRC over the first 7 bytes does not match.
    const Bytes bare(valid.begin(), valid.begin() + 9);  // no payload, fields of a 3-byte one

    const Case cases[] = {
        {"valid frame", valid, 0, true},
        {"another manufacturer", otherMaker, 47, false},
        {"CRC byte changed", badCrc, 2, false},
        {"payload byte changed", badPayload, 2, false},
        {"protocol id 16", id16, 4, false},
        {"protocol id 5 without a protocol", id5, 0, false},
        {"unchecked framing bytes", ignoredBytes, 0, true},
        {"8 bytes", Bytes(valid.begin(), valid.begin() + 8), 3, false},
        {"1 byte", Bytes{0xF0}, 3, false},
        {"no bytes", Bytes{}, 3, false},
        {"truncated to 9 bytes", bare, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestPortMIDI port(0x7F);
        CTestProtocol p(&port, eProtocolCtrl, 0);
        port.RegisterProtocol(&p);
        EXPECT_EQ(Feed(port, c.frame), c.expected);
        // Asserted rather than expected, because received[0] is used below and must exist.
        ASSERT_EQ(p.received.size(), c.dispatched ? 1u : 0u);
        if (c.dispatched)
        {
            EXPECT_EQ(p.received[0].payload, payload);
            EXPECT_TRUE(p.received[0].info.midi);
            EXPECT_EQ(p.received[0].info.messageId, 3u);
            EXPECT_EQ(p.received[0].readBytes, c.frame.size());
        }
    }
}

TEST(MidiFraming, ShortBufferIsRefusedWithoutReading)
{
    // A pointer to nothing readable: any read would be caught.
    CTestPortMIDI port(0x7F);
    // Sizes 0 to 8 lie below the 9 bytes of a MIDI prolog and epilog, so the size has to be judged
    // before the first byte is touched.
    for (unsigned bytes = 0; bytes < 9; ++bytes)
    {
        SCOPED_TRACE(bytes);
        CBitStreamI in(nullptr, bytes * 8);
        EXPECT_EQ(port.OnReceive(in), 3);
    }
    CTestPortUSB usb;
    // The same for USB, one byte below its minimum of 18.
    CBitStreamI in(nullptr, 17 * 8);
    EXPECT_EQ(usb.OnReceive(in), 3);
}

TEST(Framing, RoundTripAndSplitFeedOverRandomPayloads)
{
    // A fixed seed gives the same sequence in each run, so a failing round can be repeated.
    std::mt19937 rng(20261214);
    // Drawn as int because the standard does not allow uniform_int_distribution over a byte type.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> size(0, 600);
    for (int round = 0; round < 200; ++round)
    {
        Bytes payload(size_t(size(rng)));
        for (uint8_t& b : payload)
            b = uint8_t(byte(rng));
        // Even rounds use USB and odd ones MIDI, 100 each.
        const bool midi = round % 2 == 1;
        SCOPED_TRACE(std::string(midi ? "MIDI" : "USB") + " payload " + std::to_string(payload.size()));

        CTestPortUSB usb;
        CTestPortMIDI sysex(0x10);
        // The cast gives both branches the common base type, so the reference binds to the port
        // itself and not to a copy.
        CPortBase& port = midi ? static_cast<CPortBase&>(sysex) : usb;
        CTestProtocol p(&port, eProtocolFileTransfer, 8);
        port.RegisterProtocol(&p);

        unsigned written = 0;
        const Bytes frame = WriteFrame(CTestMsg(&p, 17, payload), &written);
        // The overhead is fixed: a payload of 600 bytes gives 618 in the USB form and 609 in the
        // MIDI form.
        ASSERT_EQ(written, payload.size() + port.GetPrologSize() + port.GetEpilogSize());
        ASSERT_EQ(frame.size(), written);
        if (midi)
        {
            EXPECT_LE(frame[frame.size() - 2], 0x7F);
        }

        if (!midi)
        {
            // One transfer is one frame: either piece of a split frame, or two
            // frames in one transfer, are refused and nothing reaches the
            // protocol. (The MIDI check is a 7-bit CRC, which a piece can
            // match by chance, so this holds for the USB frame only.)
            std::uniform_int_distribution<size_t> cut(1, frame.size() - 1);
            // The cut lies between 1 and the size less 1, so neither piece is empty.
            const size_t at = cut(rng);
            EXPECT_NE(Feed(port, Bytes(frame.begin(), frame.begin() + at)), 0);
            EXPECT_NE(Feed(port, Bytes(frame.begin() + at, frame.end())), 0);
            Bytes twice = frame;
            twice.insert(twice.end(), frame.begin(), frame.end());
            EXPECT_NE(Feed(port, twice), 0);
            EXPECT_TRUE(p.received.empty());
        }

        // The whole frame must still pass after the refused pieces, so the port may not keep
        // anything of them.
        ASSERT_EQ(Feed(port, frame), 0);
        ASSERT_EQ(p.received.size(), 1u);
        EXPECT_EQ(p.received[0].payload, payload);
        EXPECT_EQ(p.received[0].info.midi, midi);
        EXPECT_EQ(p.received[0].info.version, 8u);
        EXPECT_EQ(p.received[0].info.messageId, 17u);
        EXPECT_EQ(p.received[0].readBytes, frame.size());
        // The port keeps the info of the last frame it received, and it must agree with what the
        // protocol was given.
        EXPECT_EQ(port.GetReceivedInfo().payloadSize, payload.size());
    }
}
