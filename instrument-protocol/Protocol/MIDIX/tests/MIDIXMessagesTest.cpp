/*
 * Checks the wire form of the note-forwarding messages against hand-written bytes. Messages are
 * written to a frame, fed back through a loop port and caught by a recorder, which counts handler
 * calls and malformed frames separately. The remaining tests feed frames built by hand, to pin
 * down which inputs reach a handler, which count as malformed and which vanish without either.
 */
#include "instrument-protocol/Protocol/MIDIX/MIDIXBase.h"
#include "instrument-protocol/Protocol/MIDIX/Messages.h"
#include "instrument-protocol/Protocol/testsupport/WireTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Pellix;
using namespace Pellix::Protocol::MIDIX;
using namespace WireTestSupport;

namespace MIDIXMessagesTests
{
class CRecorder : public CRecorderOf<CMIDIXBase>
{
public:
    using CRecorderOf::CRecorderOf;

    // The id is given by hand in each override, so a frame delivered to the wrong handler shows up
    // as a wrong lastId.
    void OnRequest(const CReqUpstreamEnable& m) override { Keep(m, eReqUpstreamEnable); }
    void OnReply(const CAckUpstreamEnable& m) override { Keep(m, eAckUpstreamEnable); }
    void OnNoteOn(const CNoteOn& m) override { Keep(m, eNoteOn); }
    void OnRequest(const CReqNoteOn& m) override { Keep(m, eReqNoteOn); }
    void OnReply(const CAckNoteOn& m) override { Keep(m, eAckNoteOn); }
    void OnNoteOff(const CNoteOff& m) override { Keep(m, eNoteOff); }
    void OnRequest(const CReqNoteOff& m) override { Keep(m, eReqNoteOff); }
    void OnReply(const CAckNoteOff& m) override { Keep(m, eAckNoteOff); }
};

// M must derive from CNoteMsg, whose three fields are set here.
template <class M>
std::unique_ptr<Port::CMsgBase> Note(CMIDIXBase* p, uint32_t first, uint32_t note, uint32_t velocity)
{
    auto m = std::make_unique<M>(p);
    m->m_first = first;
    m->m_note = note;
    m->m_velocity = velocity;
    return m;
}

template <class M>
std::unique_ptr<Port::CMsgBase> Ack(CMIDIXBase* p, uint32_t result)
{
    auto m = std::make_unique<M>(p);
    m->m_result = result;
    return m;
}

TEST(MIDIXMessages, GoldenBytesAndRoundTrip)
{
    struct SRow
    {
        const char* name;
        unsigned id;
        // A factory instead of a message, since the constructor needs the recorder, which is made
        // anew for each row.
        std::function<std::unique_ptr<Port::CMsgBase>(CMIDIXBase*)> make;
        Bytes payload;
    } rows[] = {
        {"enable", eReqUpstreamEnable,
         [](CMIDIXBase* p) {
             auto m = std::make_unique<CReqUpstreamEnable>(p);
             m->m_enable = true;
             return m;
         },
         {1}},
        {"disable", eReqUpstreamEnable, [](CMIDIXBase* p) { return std::make_unique<CReqUpstreamEnable>(p); }, {0}},
        {"enable ack", eAckUpstreamEnable, [](CMIDIXBase* p) { return Ack<CAckUpstreamEnable>(p, 0); }, {0, 0, 0, 0}},
        {"note on", eNoteOn, [](CMIDIXBase* p) { return Note<CNoteOn>(p, 0, 60, 100); },
         {0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0, 100}},
        {"play note", eReqNoteOn, [](CMIDIXBase* p) { return Note<CReqNoteOn>(p, 1, 2, 3); },
         {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}},
        {"play note ack", eAckNoteOn, [](CMIDIXBase* p) { return Ack<CAckNoteOn>(p, 0x01020304); }, {1, 2, 3, 4}},
        {"note off", eNoteOff, [](CMIDIXBase* p) { return Note<CNoteOff>(p, 0, 60, 0); },
         {0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0, 0}},
        {"release note", eReqNoteOff, [](CMIDIXBase* p) { return Note<CReqNoteOff>(p, 0xFFFFFFFF, 127, 64); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 127, 0, 0, 0, 64}},
        {"release note ack", eAckNoteOff, [](CMIDIXBase* p) { return std::make_unique<CAckNoteOff>(p); },
         {0, 0, 0, 1}},
    };
    // The release note ack row leaves m_result alone, so its bytes 0, 0, 0, 1 also pin the default
    // of eRefused.
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        // The call count is not reset and must be exactly 1 after the round trip, so each row
        // needs its own port and recorder.
        CUSBLoop port;
        CRecorder rec(&port);
        ExpectRoundTrip(port, rec, *r.make(&rec), r.id, UsbFrame(13, 0, r.id, r.payload));
    }
}

TEST(MIDIXMessages, AnyNonZeroEnableByteReadsAsTrue)
{
    CUSBLoop port;
    CRecorder rec(&port);
    port.Feed(UsbFrame(13, 0, eReqUpstreamEnable, {0x80}));
    ASSERT_EQ(rec.calls, 1);
    EXPECT_TRUE(rec.Last<CReqUpstreamEnable>().m_enable);
}

TEST(MIDIXMessages, MalformedFramesReachNoHandler)
{
    struct SRow
    {
        const char* name;
        uint32_t id;
        // Each payload stops short of its layout: note off cut has 11 of its 12 bytes, ack short 3
        // of 4.
        Bytes payload;
    } rows[] = {
        {"enable empty", eReqUpstreamEnable, {}},
        {"ack short", eAckUpstreamEnable, {0, 0, 0}},
        {"note on without velocity", eNoteOn, {0, 0, 0, 0, 0, 0, 0, 60}},
        {"note off cut", eNoteOff, {0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0}},
    };
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        CUSBLoop port;
        CRecorder rec(&port);
        // Feed is expected to return 0 here too, so the malformed count is what tells this apart
        // from a delivery.
        EXPECT_EQ(port.Feed(UsbFrame(13, 0, r.id, r.payload)), 0);
        EXPECT_EQ(rec.calls, 0);
        EXPECT_EQ(rec.malformed, 1);
    }
}

TEST(MIDIXMessages, FramesOfAnotherVersionOrUnknownIdAreDropped)
{
    CUSBLoop port;
    CRecorder rec(&port);
    // Twelve bytes are a complete note, so only the version or the id can be the reason for the
    // drop.
    port.Feed(UsbFrame(13, 1, eNoteOn, Bytes(12, 0)));
    port.Feed(UsbFrame(13, 0, 8, Bytes(12, 0)));
    EXPECT_EQ(rec.calls, 0);
    EXPECT_EQ(rec.malformed, 0);
}
}  // namespace MIDIXMessagesTests
