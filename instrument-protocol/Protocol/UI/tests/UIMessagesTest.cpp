/*
 * Checks the wire form of the display messages and the limits on their variable parts. One table
 * of messages with hand-written payloads drives the round trips through a loop port and a
 * recorder. The other tests cover what those round trips do not show: cut texts, display counts
 * beyond the table, defaults, and frames that are malformed or dropped.
 */
#include "instrument-protocol/Protocol/UI/Messages.h"
#include "instrument-protocol/Protocol/UI/UIBase.h"
#include "instrument-protocol/Protocol/testsupport/WireTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

using namespace Pellix;
using namespace Pellix::Protocol::UI;
using namespace WireTestSupport;

namespace UIMessagesTests
{
class CRecorder : public CRecorderOf<CUIBase>
{
public:
    using CRecorderOf::CRecorderOf;

    // Last casts to the class a test expects, so Keep has to store the message under its own type,
    // which the parameter of each overload gives it.
    void OnRequest(const CReqBegin& m) override { Keep(m, eReqBegin); }
    void OnRequest(const CReqEnd& m) override { Keep(m, eReqEnd); }
    void OnRequest(const CQryInfo& m) override { Keep(m, eQryInfo); }
    void OnRequest(const CReqText& m) override { Keep(m, eReqText); }
    void OnRequest(const CReqProgress& m) override { Keep(m, eReqProgress); }
    void OnReply(const CAckBegin& m) override { Keep(m, eAckBegin); }
    void OnReply(const CAckEnd& m) override { Keep(m, eAckEnd); }
    void OnReply(const CRpyInfo& m) override { Keep(m, eRpyInfo); }
};

// The recorder is passed to make as the protocol; payload is the part between the frame header and
// the checksum.
struct SMsgCase
{
    const char* name;
    unsigned id;
    std::function<std::unique_ptr<Port::CMsgBase>(CUIBase*)> make;
    Bytes payload;
};

// A value may be cut on the wire as long as the second write gives the same bytes: 0x1FF comes
// back as 0xFF and still produces the same frame.
std::vector<SMsgCase> Cases()
{
    return {
        {"begin", eReqBegin, [](CUIBase* p) { return std::make_unique<CReqBegin>(p); }, {}},
        {"begin ack", eAckBegin,
         [](CUIBase* p) {
             auto m = std::make_unique<CAckBegin>(p);
             m->m_result = 0;
             return m;
         },
         {0, 0, 0, 0}},
        {"end", eReqEnd, [](CUIBase* p) { return std::make_unique<CReqEnd>(p); }, {}},
        {"end ack", eAckEnd,
         [](CUIBase* p) {
             auto m = std::make_unique<CAckEnd>(p);
             m->m_result = 0x01020304;
             return m;
         },
         {1, 2, 3, 4}},
        {"info query", eQryInfo, [](CUIBase* p) { return std::make_unique<CQryInfo>(p); }, {}},
        {"info reply", eRpyInfo,
         [](CUIBase* p) {
             auto m = std::make_unique<CRpyInfo>(p);
             m->m_status = 0;
             m->m_count = 2;
             // Each display takes three bytes, so the payload is 4 + 1 + 2 * 3 = 11 bytes.
             m->m_attr[0] = {1, 2, 16};
             m->m_attr[1] = {3, 1, 40};
             return m;
         },
         {0, 0, 0, 0, 2, 1, 2, 16, 3, 1, 40}},
        {"text", eReqText,
         [](CUIBase* p) {
             auto m = std::make_unique<CReqText>(p);
             m->m_display = 1;
             m->m_param2 = 2;
             m->m_param3 = 3;
             m->SetText("Hi!");
             return m;
         },
         {1, 2, 3, 0, 0, 0, 3, 'H', 'i', '!'}},
        {"empty text", eReqText, [](CUIBase* p) { return std::make_unique<CReqText>(p); }, {0, 0, 0, 0, 0, 0, 0}},
        {"progress", eReqProgress,
         [](CUIBase* p) {
             auto m = std::make_unique<CReqProgress>(p);
             m->m_display = 0;
             m->m_style = 1;
             m->m_param3 = 0;
             m->m_value = 0x1FF;  // one byte on the wire
             return m;
         },
         {0, 1, 0, 0xFF}},
    };
}

TEST(UIMessages, GoldenBytesAndRoundTrip)
{
    for (const SMsgCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        CUSBLoop port;
        CRecorder rec(&port);
        // The received message is written again and compared, which checks Read without looking at
        // single fields.
        ExpectRoundTrip(port, rec, *c.make(&rec), c.id, UsbFrame(6, 1, c.id, c.payload));
    }
}

// Values with the top bit set, such as 0x80, 0x90 and 0xA0, stay single bytes in the payload of a
// MIDI frame instead of being split into seven-bit parts.
TEST(UIMessages, DisplayMessagesHaveNoSevenBitForm)
{
    CMIDILoop port;
    CRecorder rec(&port);
    CRpyInfo m(&rec);
    m.m_status = 0x80;
    m.m_count = 1;
    m.m_attr[0] = {0x90, 2, 0xA0};
    const Bytes frame = Written(m);
    EXPECT_EQ(MidiPayload(frame), (Bytes{0, 0, 0, 0x80, 1, 0x90, 2, 0xA0}));
}

TEST(UIMessages, TextIsCutToItsField)
{
    CUSBLoop port;
    CRecorder rec(&port);
    CReqText m(&rec);
    // The cut falls exactly between the letters: 33 a's fill the field and the seven b's must not
    // show up.
    m.SetText((std::string(33, 'a') + std::string(7, 'b')).c_str());
    Bytes expected = {0, 0, 0, 0, 0, 0, 33};
    expected.insert(expected.end(), 33, 'a');
    EXPECT_EQ(UsbPayload(Written(m)), expected);
}

// A received text keeps 32 bytes of what was announced; the rest is not read.
TEST(UIMessages, ReceivedTextKeepsThirtyTwoBytes)
{
    CUSBLoop port;
    CRecorder rec(&port);
    // Announces 40 bytes, and the loop supplies them all, so the frame is well formed and only the
    // keep limit shortens the text.
    Bytes payload = {0, 0, 0, 0, 0, 0, 40};
    for (int i = 0; i < 40; ++i)
        payload.push_back(uint8_t('A' + i % 26));
    ASSERT_EQ(port.Feed(UsbFrame(6, 1, eReqText, payload)), 0);
    ASSERT_EQ(rec.calls, 1);
    const CReqText& m = rec.Last<CReqText>();
    // Seven bytes of parameters and length come before the text. Building a string from m_text
    // alone relies on the terminator behind the 32 kept bytes.
    EXPECT_EQ(std::string(m.m_text), std::string(payload.begin() + 7, payload.begin() + 7 + 32));
}

TEST(UIMessages, InfoReplyAnnouncingTenKeepsEight)
{
    CUSBLoop port;
    CRecorder rec(&port);
    // Announces ten entries but carries eight. A reader that tried all ten would run past the
    // payload and end in OnMalformed.
    Bytes payload = {0, 0, 0, 0, 10};
    for (uint8_t i = 0; i < 8; ++i)
        payload.insert(payload.end(), {i, uint8_t(i + 1), uint8_t(20 + i)});
    ASSERT_EQ(port.Feed(UsbFrame(6, 1, eRpyInfo, payload)), 0);
    ASSERT_EQ(rec.calls, 1);
    const CRpyInfo& m = rec.Last<CRpyInfo>();
    EXPECT_EQ(m.m_count, 8u);
    EXPECT_EQ(m.m_attr[7].a, 7u);
    EXPECT_EQ(m.m_attr[7].c, 27u);

    // The writer sends the count as stored and at most eight entries.
    CRpyInfo w(&rec);
    w.m_status = 0;
    w.m_count = 10;
    EXPECT_EQ(UsbPayload(Written(w)).size(), 5u + 8 * 3);
}

// A reply that was never filled in must not pass for an accepted one, and its display table must
// count as empty.
TEST(UIMessages, DefaultsAreRefusals)
{
    CUSBLoop port;
    CRecorder rec(&port);
    EXPECT_EQ(CAckBegin(&rec).m_result, 1u);
    EXPECT_EQ(CAckEnd(&rec).m_result, 1u);
    EXPECT_EQ(CRpyInfo(&rec).m_status, 1u);
    EXPECT_EQ(CRpyInfo(&rec).m_count, 0u);
}

TEST(UIMessages, MalformedFramesReachNoHandler)
{
    struct SRow
    {
        const char* name;
        uint32_t id;
        // The first row announces three displays with bytes for two. The huge length of 0xFFFFFFFF
        // must fail against the one byte left, not be shortened to the keep limit and accepted.
        Bytes payload;
    } rows[] = {
        {"info count past payload", eRpyInfo, {0, 0, 0, 0, 3, 1, 2, 3, 4, 5, 6}},
        {"info entry cut", eRpyInfo, {0, 0, 0, 0, 1, 1, 2}},
        {"info without count", eRpyInfo, {0, 0, 0, 0}},
        {"begin ack short", eAckBegin, {0, 0, 0}},
        {"end ack empty", eAckEnd, {}},
        {"text length past payload", eReqText, {0, 0, 0, 0, 0, 0, 5, 'a', 'b'}},
        {"text length huge", eReqText, {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
        {"text length cut", eReqText, {0, 0, 0, 0, 0}},
        {"progress short", eReqProgress, {0, 1, 0}},
    };
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        CUSBLoop port;
        CRecorder rec(&port);
        EXPECT_EQ(port.Feed(UsbFrame(6, 1, r.id, r.payload)), 0);
        EXPECT_EQ(rec.calls, 0);
        EXPECT_EQ(rec.malformed, 1);
    }
}

TEST(UIMessages, FramesOfAnotherVersionOrUnknownIdAreDropped)
{
    CUSBLoop port;
    CRecorder rec(&port);
    // The payload fits an acknowledgement, so the version alone must stop it; both neighbours of
    // version 1 are tried.
    port.Feed(UsbFrame(6, 0, eAckBegin, {0, 0, 0, 0}));
    port.Feed(UsbFrame(6, 2, eAckBegin, {0, 0, 0, 0}));
    port.Feed(UsbFrame(6, 1, 8, {0, 0, 0, 0}));
    EXPECT_EQ(rec.calls, 0);
    EXPECT_EQ(rec.malformed, 0);
}
}  // namespace UIMessagesTests
