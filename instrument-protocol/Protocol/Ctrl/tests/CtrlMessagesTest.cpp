/*
 * Checks the control messages byte for byte and through a full receive. Cases supplies a filled
 * message together with its expected USB and MIDI payload; the tests write it, feed the frame to a
 * loop port and look at what the CRecorder attached to that port has kept. Further tests feed
 * hand-built frames to tell three outcomes apart: delivered to a handler, dropped silently, or
 * reported as malformed. Recorder and port are made anew for each case, so the counts start from
 * zero.
 */
#include "instrument-protocol/Protocol/Ctrl/CtrlBase.h"
#include "instrument-protocol/Protocol/Ctrl/MIDIFields.h"
#include "instrument-protocol/Protocol/Ctrl/Messages.h"
#include "instrument-protocol/Protocol/testsupport/WireTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace Pellix;
using namespace Pellix::Protocol::Ctrl;
using namespace WireTestSupport;

namespace CtrlMessagesTests
{
// Keeps a copy of the last message a handler received.
class CRecorder : public CRecorderOf<CCtrlBase>
{
public:
    using CRecorderOf::CRecorderOf;

    // The id given to Keep is fixed by the overload, not taken from the frame, so a message
    // dispatched to the wrong class shows up as a wrong lastId.
    void OnRequest(const CQryVersion& m) override { Keep(m, eQryVersion); }
    void OnRequest(const CQryProtocol& m) override { Keep(m, eQryProtocol); }
    void OnRequest(const CReqReboot& m) override { Keep(m, eReqReboot); }
    void OnRequest(const CReqBoot& m) override { Keep(m, eReqBoot); }
    void OnRequest(const CQryVersionSpec& m) override { Keep(m, eQryVersionSpec); }
    void OnRequest(const CReqSetSerial& m) override { Keep(m, eReqSetSerial); }
    void OnReply(const CRpyVersion& m) override { Keep(m, eRpyVersion); }
    void OnReply(const CRpyProtocol& m) override { Keep(m, eRpyProtocol); }
    void OnReply(const CRpyVersionSpec& m) override { Keep(m, eRpyVersionSpec); }
    void OnReply(const CAckSetSerial& m) override { Keep(m, eAckSetSerial); }
};

struct SMsgCase
{
    const char* name;
    unsigned id;
    // A factory rather than a finished message, because a message is bound to its protocol and
    // each case is built once for the USB recorder and once for the MIDI one.
    std::function<std::unique_ptr<Port::CMsgBase>(CCtrlBase*)> make;
    Bytes usb;   // payload in USB frames
    Bytes midi;  // payload in MIDI frames
};

std::vector<SMsgCase> Cases()
{
    return {
        {"version query", eQryVersion, [](CCtrlBase* p) { return std::make_unique<CQryVersion>(p); }, {}, {}},
        {"version reply", eRpyVersion,
         [](CCtrlBase* p) {
             auto m = std::make_unique<CRpyVersion>(p);
             m->m_a = 1;
             // The top bit is set on purpose: a one-byte field is sent whole over USB but keeps
             // only its low seven bits in MIDI, so 0x82 becomes 0x02.
             m->m_b = 0x82;
             // In MIDI form the bits are cut into groups of seven from the top, the last group
             // filled with zeros: 0xABCD gives 1010101, 1110011 and 01 plus five zeros, which is
             // 0x55, 0x73, 0x20.
             m->m_c = 0xABCD;
             m->m_d = 4;
             m->m_e = 5;
             m->m_f = 0x0102;
             m->m_g = 0x0304;
             m->m_h = 0x12345678;
             return m;
         },
         {0x01, 0x82, 0xAB, 0xCD, 0x04, 0x05, 0x01, 0x02, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78},
         {0x01, 0x02, 0x55, 0x73, 0x20, 0x04, 0x05, 0x00, 0x40, 0x40, 0x01, 0x41, 0x00, 0x09, 0x0D, 0x0A, 0x67,
          0x40}},
        {"protocol query", eQryProtocol, [](CCtrlBase* p) { return std::make_unique<CQryProtocol>(p); }, {}, {}},
        {"protocol reply", eRpyProtocol,
         [](CCtrlBase* p) {
             auto m = std::make_unique<CRpyProtocol>(p);
             // Set in the opposite order to the expected bytes: after the count of 2, the pairs of
             // id and version go out by rising id, 6 with 1 and then 12 with 10.
             m->SetSupported(Port::eProtocolFileTransfer, true);
             m->SetVersion(Port::eProtocolFileTransfer, 10);
             m->SetSupported(Port::eProtocolUI, true);
             m->SetVersion(Port::eProtocolUI, 1);
             m->SetVersion(Port::eProtocolMIDIX, 4);  // not supported: not sent
             return m;
         },
         {0x02, 0x06, 0x01, 0x0C, 0x0A}, {0x02, 0x06, 0x01, 0x0C, 0x0A}},
        {"reboot", eReqReboot,
         [](CCtrlBase* p) {
             auto m = std::make_unique<CReqReboot>(p);
             // Too large for the one-byte field. Both framings expect 0x7F, not the 0xFF that a
             // plain cut to eight bits would give.
             m->m_value = 0x1FF;
             return m;
         },
         {0x7F}, {0x7F}},
        {"boot", eReqBoot,
         [](CCtrlBase* p) {
             auto m = std::make_unique<CReqBoot>(p);
             m->m_value = 0x12345678;
             return m;
         },
         {0x12, 0x34, 0x56, 0x78}, {0x09, 0x0D, 0x0A, 0x67, 0x40}},
        {"version-spec query", eQryVersionSpec,
         [](CCtrlBase* p) {
             auto m = std::make_unique<CQryVersionSpec>(p);
             m->m_value = 0x85;
             return m;
         },
         {0x85}, {0x05}},
        {"version-spec reply", eRpyVersionSpec,
         [](CCtrlBase* p) {
             auto m = std::make_unique<CRpyVersionSpec>(p);
             m->SetResult(eResultOK);
             // 0x0206 splits into 0000001, 0000001 and 10 plus five zeros, hence 0x01, 0x01, 0x40
             // in the MIDI payload.
             m->SetVersion(0x0206);
             m->SetBuild(0x0017);
             return m;
         },
         {0x00, 0x02, 0x06, 0x00, 0x17}, {0x00, 0x01, 0x01, 0x40, 0x00, 0x05, 0x60}},
        {"set serial", eReqSetSerial,
         [](CCtrlBase* p) {
             auto m = std::make_unique<CReqSetSerial>(p);
             // Has its highest bit set, so the first group of seven is 1101111, or 0x6F. The four
             // bits left at the end, 1111, are moved up by three to give 0x78.
             m->m_value = 0xDEADBEEF;
             return m;
         },
         {0xDE, 0xAD, 0xBE, 0xEF}, {0x6F, 0x2B, 0x37, 0x6E, 0x78}},
        {"set serial ack", eAckSetSerial,
         [](CCtrlBase* p) {
             auto m = std::make_unique<CAckSetSerial>(p);
             m->m_value = 2;
             return m;
         },
         {0x02}, {0x02}},
    };
}

// Each message writes the documented bytes in both framings, reaches the
// handler of its class when received, and the message received writes the
// same bytes again.
TEST(CtrlMessages, GoldenBytesAndRoundTripInBothFramings)
{
    for (const SMsgCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        CUSBLoop usb;
        CRecorder onUsb(&usb);
        const Bytes usbFrame = Written(*c.make(&onUsb));
        EXPECT_EQ(UsbPayload(usbFrame), c.usb);
        EXPECT_EQ(usbFrame, UsbFrame(7, 0, c.id, c.usb));
        EXPECT_EQ(usb.Feed(usbFrame), 0);
        // Must stop the test on failure, since the lines below dereference the message kept by the
        // handler.
        ASSERT_EQ(onUsb.calls, 1);
        EXPECT_EQ(onUsb.lastId, c.id);
        // Writing the received copy again shows that reading lost nothing that the frame carried.
        EXPECT_EQ(Written(*onUsb.last), usbFrame);

        CMIDILoop midi;
        CRecorder onMidi(&midi);
        const Bytes midiFrame = Written(*c.make(&onMidi));
        EXPECT_EQ(MidiPayload(midiFrame), c.midi);
        // Leaves out the first and last byte, which frame the message; all between must be 7-bit
        // data. Adding to i instead of subtracting from size() keeps an empty frame from wrapping
        // around.
        for (size_t i = 1; i + 1 < midiFrame.size(); ++i)
            EXPECT_LT(midiFrame[i], 0x80) << "byte " << i;
        EXPECT_EQ(midi.Feed(midiFrame), 0);
        ASSERT_EQ(onMidi.calls, 1);
        EXPECT_EQ(onMidi.lastId, c.id);
        EXPECT_EQ(Written(*onMidi.last), midiFrame);
    }
}

TEST(CtrlMessages, ProtocolReplyKeepsListedIdsAndSkipsLargerOnes)
{
    CUSBLoop port;
    CRecorder rec(&port);
    // Three entries: id 7 with version 0, id 12 with version 10 and id 20 with version 1. Id 7
    // must count as supported although its version is 0, and id 20 must be passed over without
    // making the frame malformed.
    ASSERT_EQ(port.Feed(UsbFrame(7, 0, eRpyProtocol, {3, 7, 0, 12, 10, 20, 1})), 0);
    ASSERT_EQ(rec.calls, 1);
    const CRpyProtocol& m = rec.Last<CRpyProtocol>();
    for (unsigned id = 0; id < 16; ++id)
        EXPECT_EQ(m.IsSupported(Port::EProtocolID(id)), id == 7 || id == 12) << id;
    EXPECT_FALSE(m.IsSupported(Port::EProtocolID(20)));
    EXPECT_EQ(m.GetVersion(Port::eProtocolFileTransfer), 10);
    EXPECT_EQ(m.GetVersion(Port::eProtocolUI), 0);

    // A count of zero is a valid reply, and nothing from the previous one may show through.
    ASSERT_EQ(port.Feed(UsbFrame(7, 0, eRpyProtocol, {0})), 0);
    ASSERT_EQ(rec.calls, 2);
    for (unsigned id = 0; id < 16; ++id)
        EXPECT_FALSE(rec.Last<CRpyProtocol>().IsSupported(Port::EProtocolID(id))) << id;
}

TEST(CtrlMessages, DefaultsOfTheRepliesTheSystemReads)
{
    CUSBLoop port;
    CRecorder rec(&port);
    CRpyVersion v(&rec);
    EXPECT_EQ(v.m_e, 1u);
    // The sum stands for seven separate checks: a single nonzero default is enough to make it
    // fail.
    EXPECT_EQ(v.m_a + v.m_b + v.m_c + v.m_d + v.m_f + v.m_g + v.m_h, 0u);
    CRpyVersionSpec s(&rec);
    EXPECT_EQ(s.GetResult(), eResultNone);
    EXPECT_EQ(s.GetVersion(), 0xFFFF);
    EXPECT_EQ(s.GetBuild(), 0xFFFF);
}

TEST(CtrlMessages, SevenBitFieldFunctions)
{
    // Exactly the 3 bytes of the 16-bit form plus the 5 of the 32-bit form. The streams take their
    // size in bits, hence 64.
    uint8_t buffer[8] = {};
    CBitStreamO out(buffer, 64);
    MIDIStream_Wr16(&out, 0xABCD);
    MIDIStream_Wr32(&out, 0x12345678);
    EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{0x55, 0x73, 0x20, 0x09, 0x0D, 0x0A, 0x67, 0x40}));
    CBitStreamI in(buffer, 64);
    EXPECT_EQ(MIDIStream_Rd16(in), 0xABCD);
    EXPECT_EQ(MIDIStream_Rd32(in), 0x12345678u);
}

TEST(CtrlMessages, FramesOfAnotherVersionOrUnknownIdAreDropped)
{
    struct SRow
    {
        const char* name;
        uint32_t version;
        uint32_t id;
    } rows[] = {{"version 1", 1, eQryProtocol}, {"id 10", 0, 10}, {"id 256", 0, 256}};
    // Each row breaks one thing. The first has a known id but a version other than 0; id 10 is one
    // past eMsgIDLast; id 256 would pass for eQryVersion if only its low byte were looked at.
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        CUSBLoop port;
        CRecorder rec(&port);
        EXPECT_EQ(port.Feed(UsbFrame(7, r.version, r.id, {1, 7, 0})), 0);
        EXPECT_EQ(rec.calls, 0);
        // Dropped is not malformed: such a frame is ignored without a report.
        EXPECT_EQ(rec.malformed, 0);
    }
}

// A count or field that runs past the payload makes the frame malformed: no
// handler runs and nothing beyond the frame is read.
TEST(CtrlMessages, MalformedFramesReachNoHandler)
{
    struct SRow
    {
        const char* name;
        uint32_t id;
        Bytes payload;
        bool midi;
    } rows[] = {
        {"protocol count past payload", eRpyProtocol, {5, 7, 0, 12, 10}, false},
        {"protocol entry cut in half", eRpyProtocol, {2, 7, 0, 12}, false},
        {"protocol reply without count", eRpyProtocol, {}, false},
        {"version reply short", eRpyVersion, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, false},
        {"version-spec reply short", eRpyVersionSpec, {0, 1, 2, 3}, false},
        {"serial ack empty", eAckSetSerial, {}, false},
        {"boot short", eReqBoot, {1, 2, 3}, false},
        {"7-bit boot short", eReqBoot, {1, 2, 3, 4}, true},
        {"7-bit version-spec short", eRpyVersionSpec, {0, 1, 1, 1, 0, 0}, true},
    };
    // Most rows are a single byte short of what the fields need: 13 of 14 for the version reply, 4
    // of 5 for the 7-bit boot value, 6 of 7 for the 7-bit version-spec. The count of 5 would need
    // 11 bytes and has 5.
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        if (!r.midi)
        {
            CUSBLoop port;
            CRecorder rec(&port);
            EXPECT_EQ(port.Feed(UsbFrame(7, 0, r.id, r.payload)), 0);
            EXPECT_EQ(rec.calls, 0);
            EXPECT_EQ(rec.malformed, 1);
            EXPECT_EQ(rec.malformedId, r.id);
            continue;
        }
        CMIDILoop port;
        CRecorder rec(&port);
        // A well-formed frame of the same id, with its payload replaced.
        std::unique_ptr<Port::CMsgBase> m;
        // Covers just the two ids that the MIDI rows use; a row with another id needs its own
        // branch, or it is sent as a version-spec reply.
        if (r.id == eReqBoot)
            m = std::make_unique<CReqBoot>(&rec);
        else
            m = std::make_unique<CRpyVersionSpec>(&rec);
        Bytes frame = Written(*m);
        // Keeps the 7 bytes ahead of the payload and, below, the 2 behind it: the CRC byte and the
        // closing byte.
        Bytes broken(frame.begin(), frame.begin() + 7);
        broken.insert(broken.end(), r.payload.begin(), r.payload.end());
        broken.insert(broken.end(), frame.end() - 2, frame.end());
        // The CRC byte covers every byte before it: recompute it.
        broken[broken.size() - 2] = uint8_t(CRC::CCRC16(broken.data(), unsigned(broken.size() - 2)).Get() >> 9);
        EXPECT_EQ(port.Feed(broken), 0);
        EXPECT_EQ(rec.calls, 0);
        EXPECT_EQ(rec.malformed, 1);
    }
}
}  // namespace CtrlMessagesTests
