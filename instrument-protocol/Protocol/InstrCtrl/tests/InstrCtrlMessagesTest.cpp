/*
 * Tests the instrument-control messages at the level of frame bytes. A recorder derived from the
 * protocol base sits on a loop port; the tests write messages or build frames by hand, feed them
 * to the port and look at which message arrived and how many calls or malformed frames were
 * counted. Eighteen message types share one table of expected payloads, while the stroke, whose
 * size depends on the version, has its own test. The rest covers string truncation, defaults,
 * payloads that are too short and frames that are dropped.
 */
#include "instrument-protocol/Protocol/InstrCtrl/InstrCtrlBase.h"
#include "instrument-protocol/Protocol/InstrCtrl/Messages.h"
#include "instrument-protocol/Protocol/testsupport/WireTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace Pellix;
using namespace Pellix::Protocol::InstrCtrl;
using namespace WireTestSupport;

namespace InstrCtrlMessagesTests
{
// Implements every pure virtual handler by handing the message to Keep with the id that belongs to
// its type. A message that reached the wrong overload would therefore be recorded under an id the
// test does not expect. A new handler in the base needs a line here, or the class stays abstract.
class CRecorder : public CRecorderOf<CInstrCtrlBase>
{
public:
    using CRecorderOf::CRecorderOf;

    void OnRequest(const CReqSetInstr& m) override { Keep(m, eReqSetInstr); }
    void OnRequest(const CQryGetInstr& m) override { Keep(m, eQryGetInstr); }
    void OnRequest(const CReqSetInstrParam& m) override { Keep(m, eReqSetInstrParam); }
    void OnRequest(const CQryGetInstrParam& m) override { Keep(m, eQryGetInstrParam); }
    void OnRequest(const CReqSetNoteParam& m) override { Keep(m, eReqSetNoteParam); }
    void OnRequest(const CQryGetNoteParam& m) override { Keep(m, eQryGetNoteParam); }
    void OnRequest(const CReqSetNoteParamMap& m) override { Keep(m, eReqSetNoteParamMap); }
    void OnRequest(const CQryGetNoteParamMap& m) override { Keep(m, eQryGetNoteParamMap); }
    void OnRequest(const CReqStrokeEnable& m) override { Keep(m, eReqStrokeEnable); }
    void OnReply(const CAckSetInstr& m) override { Keep(m, eAckSetInstr); }
    void OnReply(const CRpyGetInstr& m) override { Keep(m, eRpyGetInstr); }
    void OnReply(const CAckSetInstrParam& m) override { Keep(m, eAckSetInstrParam); }
    void OnReply(const CRpyGetInstrParam& m) override { Keep(m, eRpyGetInstrParam); }
    void OnReply(const CAckSetNoteParam& m) override { Keep(m, eAckSetNoteParam); }
    void OnReply(const CRpyGetNoteParam& m) override { Keep(m, eRpyGetNoteParam); }
    void OnReply(const CAckSetNoteParamMap& m) override { Keep(m, eAckSetNoteParamMap); }
    void OnReply(const CRpyGetNoteParamMap& m) override { Keep(m, eRpyGetNoteParamMap); }
    void OnReply(const CAckStrokeEnable& m) override { Keep(m, eAckStrokeEnable); }
    void OnStroke(const CStroke& m) override { Keep(m, eStroke); }
};

// Builds the payload of a note map by hand, independently of WriteValues: the head byte, then 128
// values from -64 for note 0 to 63 for note 127. Note 0 becomes FF FF FF C0, so the map covers
// negative values, zero and positive ones in 513 bytes.
Bytes MapPayload(uint8_t head)
{
    Bytes p = {head};
    for (int i = 0; i < 128; ++i)
        PutU32(p, uint32_t(i - 64));
    return p;
}

// Must use the same i - 64 rule as MapPayload, since the two are compared byte for byte.
template <class M>
void FillMap(M& m)
{
    for (int i = 0; i < 128; ++i)
        m.m_values[i] = i - 64;
}

// One row of the table: how to build a message and the payload it has to produce, without the
// frame around it.
struct SMsgCase
{
    const char* name;
    unsigned id;
    // A factory rather than a finished message, because a message is built on a protocol object
    // and the test creates a new one for each version and row.
    std::function<std::unique_ptr<Port::CMsgBase>(CInstrCtrlBase*)> make;
    Bytes payload;
};

// Covers ids 0 to 17, in order. Where a factory sets nothing, the payload shows the defaults: an
// unset result is sent as 3, and the note parameter query asks for note 0, parameter 2. These rows
// fail if a default changes.
std::vector<SMsgCase> Cases()
{
    return {
        {"set instrument", eReqSetInstr,
         [](CInstrCtrlBase* p) {
             auto m = std::make_unique<CReqSetInstr>(p);
             m->SetString("Grand");
             return m;
         },
         {0, 0, 0, 5, 'G', 'r', 'a', 'n', 'd'}},
        {"set instrument ack", eAckSetInstr,
         [](CInstrCtrlBase* p) {
             auto m = std::make_unique<CAckSetInstr>(p);
             m->m_result = 0;
             return m;
         },
         {0}},
        {"get instrument", eQryGetInstr, [](CInstrCtrlBase* p) { return std::make_unique<CQryGetInstr>(p); }, {}},
        {"get instrument reply", eRpyGetInstr,
         [](CInstrCtrlBase* p) {
             auto m = std::make_unique<CRpyGetInstr>(p);
             m->m_result = 0;
             m->SetString("EP");
             return m;
         },
         {0, 0, 0, 0, 2, 'E', 'P'}},
        {"focus", eReqSetInstrParam,
         [](CInstrCtrlBase* p) {
             auto m = std::make_unique<CReqSetInstrParam>(p);
             m->m_param = kParamFocus;
             // A negative value shows the sign is kept: -2 travels as FF FF FF FE.
             m->m_value = -2;
             return m;
         },
         {0, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"focus ack", eAckSetInstrParam, [](CInstrCtrlBase* p) { return std::make_unique<CAckSetInstrParam>(p); }, {3}},
        {"get parameter", eQryGetInstrParam, [](CInstrCtrlBase* p) { return std::make_unique<CQryGetInstrParam>(p); },
         {1}},
        {"get parameter reply", eRpyGetInstrParam,
         [](CInstrCtrlBase* p) {
             auto m = std::make_unique<CRpyGetInstrParam>(p);
             m->m_result = 0;
             // Four different bytes, so that a wrong byte order cannot pass unnoticed.
             m->m_value = 0x01020304;
             return m;
         },
         {0, 1, 2, 3, 4}},
        {"tune", eReqSetNoteParam,
         [](CInstrCtrlBase* p) {
             auto m = std::make_unique<CReqSetNoteParam>(p);
             m->m_note = 60;
             m->m_param = kNoteParamTune;
             m->m_value = 7;
             return m;
         },
         {60, 0, 0, 0, 0, 7}},
        {"tune ack", eAckSetNoteParam, [](CInstrCtrlBase* p) { return std::make_unique<CAckSetNoteParam>(p); }, {3}},
        {"get note parameter", eQryGetNoteParam,
         [](CInstrCtrlBase* p) { return std::make_unique<CQryGetNoteParam>(p); }, {0, 2}},
        {"get note parameter reply", eRpyGetNoteParam,
         [](CInstrCtrlBase* p) { return std::make_unique<CRpyGetNoteParam>(p); }, {3, 0, 0, 0, 0}},
        {"level map", eReqSetNoteParamMap,
         [](CInstrCtrlBase* p) {
             auto m = std::make_unique<CReqSetNoteParamMap>(p);
             m->m_param = kNoteParamLevel;
             FillMap(*m);
             return m;
         },
         MapPayload(1)},
        {"level map ack", eAckSetNoteParamMap,
         [](CInstrCtrlBase* p) { return std::make_unique<CAckSetNoteParamMap>(p); }, {3}},
        {"get map", eQryGetNoteParamMap, [](CInstrCtrlBase* p) { return std::make_unique<CQryGetNoteParamMap>(p); },
         {2}},
        {"get map reply", eRpyGetNoteParamMap,
         [](CInstrCtrlBase* p) {
             auto m = std::make_unique<CRpyGetNoteParamMap>(p);
             m->m_result = 0;
             FillMap(*m);
             return m;
         },
         MapPayload(0)},
        {"stroke enable", eReqStrokeEnable,
         [](CInstrCtrlBase* p) {
             auto m = std::make_unique<CReqStrokeEnable>(p);
             m->m_enable = true;
             return m;
         },
         {1}},
        {"stroke enable ack", eAckStrokeEnable,
         [](CInstrCtrlBase* p) {
             auto m = std::make_unique<CAckStrokeEnable>(p);
             // 5 is none of the EResult values; the result byte is expected to travel unchanged.
             m->m_result = 5;
             return m;
         },
         {5}},
    };
}

TEST(InstrCtrlMessages, GoldenBytesAndRoundTripInBothVersions)
{
    for (EVersion v : {eVersion2, eVersion3})
        for (const SMsgCase& c : Cases())
        {
            SCOPED_TRACE(std::string(c.name) + " v" + std::to_string(v));
            CUSBLoop port;
            CRecorder rec(&port, v);
            // The expected payload is the same for both versions; only the version passed to
            // UsbFrame differs.
            ExpectRoundTrip(port, rec, *c.make(&rec), c.id, UsbFrame(10, v, c.id, c.payload));
        }
}

// The stroke's length follows the local protocol's version, not the frame's.
TEST(InstrCtrlMessages, StrokeIsNineteenOrTwentyBytesByVersion)
{
    struct SRow
    {
        const char* name;
        EVersion version;
        size_t size;
    } rows[] = {{"version 2", eVersion2, 19}, {"version 3", eVersion3, 20}};
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        CUSBLoop port;
        CRecorder rec(&port, r.version);
        CStroke s(&rec);
        s.m_a = 1;
        s.m_b = 2;
        s.m_c = 3;
        s.m_d = 0x04050607;
        s.m_e = -1;
        s.m_f = 9;
        s.m_g = 10;
        // Set for both versions, so the version 2 row also proves that h stays out of the frame.
        s.m_h = 11;
        // The bytes 1, 2, 3 are a to c, 4 to 7 are d, the four FF are e as -1, and f and g follow
        // as 9 and 10: 3 + 4 * 4 = 19.
        Bytes expected = {1, 2, 3, 4, 5, 6, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 9, 0, 0, 0, 10};
        if (r.size == 20)
            expected.push_back(11);
        const Bytes frame = Written(s);
        EXPECT_EQ(frame, UsbFrame(10, r.version, eStroke, expected));
        ASSERT_EQ(port.Feed(frame), 0);
        ASSERT_EQ(rec.calls, 1);
        const CStroke& got = rec.Last<CStroke>();
        EXPECT_EQ(got.m_d, 0x04050607u);
        EXPECT_EQ(got.m_e, -1);
        // The version 2 reader never sees the 11 that was set on the sender, so its copy shows the
        // default 0.
        EXPECT_EQ(got.m_h, r.size == 20 ? 11u : 0u);
    }

    // A version-3 reader needs the twentieth byte, even in a frame marked 2.
    CUSBLoop port;
    CRecorder v3(&port, eVersion3);
    // Version 2 is supported, so the frame passes the version check and fails only when the stroke
    // is read: 19 bytes are there and 20 are wanted.
    port.Feed(UsbFrame(10, 2, eStroke, Bytes(19, 0)));
    EXPECT_EQ(v3.calls, 0);
    EXPECT_EQ(v3.malformed, 1);
}

TEST(InstrCtrlMessages, ReceivedStringKeepsSixtyFourBytes)
{
    CUSBLoop port;
    CRecorder rec(&port, eVersion3);
    Bytes payload = {0};
    // All 70 announced bytes are present, so the frame is well formed and must be delivered; only
    // the kept text is cut.
    PutU32(payload, 70);
    for (int i = 0; i < 70; ++i)
        payload.push_back(uint8_t('a' + i % 26));
    ASSERT_EQ(port.Feed(UsbFrame(10, 3, eRpyGetInstr, payload)), 0);
    ASSERT_EQ(rec.calls, 1);
    // The text starts at offset 5, after the result byte and the 4-byte length, and 5 + 64 = 69 is
    // where the kept part ends.
    EXPECT_EQ(std::string(rec.Last<CRpyGetInstr>().GetString()), std::string(payload.begin() + 5, payload.begin() + 69));
}

TEST(InstrCtrlMessages, VersionsAndDefaults)
{
    // The values next to the supported range, 1 and 4, pin both of its ends. The enum has a fixed
    // underlying type, so casting a number without a name to it is well defined.
    EXPECT_FALSE(IsSupported(EVersion(1)));
    EXPECT_TRUE(IsSupported(eVersion2));
    EXPECT_TRUE(IsSupported(eVersion3));
    EXPECT_FALSE(IsSupported(EVersion(4)));
    CUSBLoop port;
    CRecorder rec(&port, eVersion2);
    EXPECT_EQ(CReqSetInstrParam(&rec).m_param, 1u);
    EXPECT_EQ(CReqSetNoteParam(&rec).m_param, 2u);
    EXPECT_EQ(CAckStrokeEnable(&rec).m_result, 3u);
}

TEST(InstrCtrlMessages, MalformedFramesReachNoHandler)
{
    Bytes shortMap = MapPayload(0);
    // Leaves 512 of 513 bytes, so the first 127 values are complete and the last one has only
    // three bytes.
    shortMap.pop_back();
    // Each payload ends before the fields do: a string length of 9 with 2 bytes behind it, a
    // length that is itself cut, a stroke of 18 bytes instead of 19, a value reply of 4 instead of
    // 5.
    struct SRow
    {
        const char* name;
        uint32_t id;
        Bytes payload;
    } rows[] = {
        {"string length past payload", eReqSetInstr, {0, 0, 0, 9, 'a', 'b'}},
        {"string length huge", eRpyGetInstr, {0, 0xFF, 0xFF, 0xFF, 0xF0, 'a'}},
        {"string length cut", eRpyGetInstr, {0, 0, 0}},
        {"stroke short", eStroke, Bytes(18, 0)},
        {"map short by one byte", eRpyGetNoteParamMap, shortMap},
        {"value reply short", eRpyGetInstrParam, {0, 1, 2, 3}},
        {"ack empty", eAckStrokeEnable, {}},
        {"note parameter short", eReqSetNoteParam, {60, 0, 0}},
    };
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        // A new port and recorder for each row, so the counts below belong to that row alone.
        CUSBLoop port;
        CRecorder rec(&port, eVersion2);
        // Feed still returns 0: a payload that does not fit is reported through the protocol
        // object, not as an error of the port.
        EXPECT_EQ(port.Feed(UsbFrame(10, 2, r.id, r.payload)), 0);
        EXPECT_EQ(rec.calls, 0);
        EXPECT_EQ(rec.malformed, 1);
    }
}

TEST(InstrCtrlMessages, FramesOfOtherVersionsOrUnknownIdsAreDropped)
{
    CUSBLoop port;
    CRecorder rec(&port, eVersion3);
    // The payload is a valid acknowledgement, so the version is the only reason to drop this frame
    // and the next.
    port.Feed(UsbFrame(10, 1, eAckStrokeEnable, {0}));
    port.Feed(UsbFrame(10, 4, eAckStrokeEnable, {0}));
    // With a supported version the id decides: 18 lies just past the last acknowledgement and 255
    // just below the stroke's 256, the gap between the known ids.
    port.Feed(UsbFrame(10, 3, 18, {0}));
    port.Feed(UsbFrame(10, 3, 255, {0}));
    EXPECT_EQ(rec.calls, 0);
    EXPECT_EQ(rec.malformed, 0);
}
}  // namespace InstrCtrlMessagesTests
