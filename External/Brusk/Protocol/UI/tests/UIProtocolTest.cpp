/*
 * Runs the display client against a simulated instrument and checks three things: the frames that
 * go out, the callbacks the listener gets and the state the client ends in. The fixture opens the
 * port and hands it to the client, the responder logs and answers what arrives, and the listener
 * turns callbacks into lines of text that the tests compare. Tests with a table of rows keep one
 * open port but build a new client for each row, because a failed client refuses further requests.
 * They clear the listener's lines first, since the waits look at how many lines there are.
 */
#include "External/Brusk/Protocol/Ctrl/tests/SimLink.h"
#include "External/Brusk/Protocol/UI/UIProtocol.h"
#include "instrument-protocol/Protocol/testsupport/WireTestSupport.h"
#include "instrument-protocol/Protocol/UI/Types.h"
#include "tests/SimInstrument/Responders/UIResponder.h"

#include <gtest/gtest.h>
#include <wx/stopwatch.h>

#include <string>

using Brusk::Protocol::UI::CUIProtocol;
using Brusk::Protocol::UI::IUIFinish;
using Pellix::Protocol::UI::SDispAttr;
using SimLink::Bytes;
using SimLink::RunFor;
using SimLink::RunUntil;

namespace UIProtocolTests
{
// Records every callback as one line.
class CListener : public IUIFinish
{
public:
    // The result is written as its number, so "begin 0" is an accepted begin and "begin 1" a
    // refused one.
    void OnBeginSent(EResult r) override { Add("begin " + std::to_string(r)); }
    void OnEndSent(EResult r) override { Add("end " + std::to_string(r)); }
    void OnInfoRecevied(EResult r, int count, const SDispAttr* table) override
    {
        // One display {0, 1, 40} with an accepted result gives "info 0 1 0/1/40". With a count of
        // 0 the loop does not run and the table is not read, so a refusal gives just "info 1 0".
        std::string line = "info " + std::to_string(r) + " " + std::to_string(count);
        for (int i = 0; i < count; ++i)
            line += " " + std::to_string(table[i].a) + "/" + std::to_string(table[i].b) + "/" +
                    std::to_string(table[i].c);
        Add(line);
    }
    void Add(std::string line)
    {
        // The line is stored before the client is deleted, so the test still sees the call that
        // deleted it. The listener belongs to the fixture and outlives the client.
        calls.push_back(std::move(line));
        if (deleteClient)
            deleteClient->reset();
    }
    std::vector<std::string> calls;
    // Null except where a test wants the client destroyed inside its own callback; it then points
    // at the fixture's client.
    std::unique_ptr<CUIProtocol>* deleteClient = nullptr;
};

class UIProtocol : public SimLink::CLinkTest
{
protected:
    void SetUp() override
    {
        // The responder takes the device by reference, so the base class sets up first.
        CLinkTest::SetUp();
        responder = std::make_unique<SimInstrument::CUIResponder>(*device);
    }
    void TearDown() override
    {
        // The client was built on a bare pointer to the port, so it goes before the base class
        // tears down.
        client.reset();
        CLinkTest::TearDown();
        responder.reset();
    }
    void Open()
    {
        ASSERT_TRUE(PlugAndOpen());
        client = std::make_unique<CUIProtocol>(port.get(), &listener);
    }
    // Sends the attribute query and waits for its answer.
    void QueryInfo()
    {
        ASSERT_EQ(client->SendQueryInfoAsync(), 0u);
        // Any recorded line ends this wait, so the listener must hold none when the helper is
        // called.
        ASSERT_TRUE(RunUntil([&] { return !listener.calls.empty(); }));
    }
    // Waits until the instrument has logged n requests.
    bool Logged(size_t n)
    {
        // Texts and progress values bring no callback, so the log is the way to see that they
        // arrived. The attribute query counts too: a query and two texts make 3.
        return RunUntil([&] { return responder->GetLog().size() >= n; });
    }

    std::unique_ptr<SimInstrument::CUIResponder> responder;
    CListener listener;
    std::unique_ptr<CUIProtocol> client;
};
}  // namespace UIProtocolTests

using UIProtocolTests::UIProtocol;

TEST_F(UIProtocol, TextsBeforeTheAttributesAreRefused)
{
    Open();
    EXPECT_EQ(client->SendTextAsync("Synchronizing..."), 3u);
    EXPECT_EQ(client->SendProgressAsync(10), 3u);
    // Gives a wrongly sent frame time to show up before the check that there is none.
    RunFor(20);
    EXPECT_TRUE(FramesOf(6).empty());
}

TEST_F(UIProtocol, FortyCharacterTextIsCutToThirtyThree)
{
    // The third attribute value is 40, as long as the text below, yet the text is still cut at 33.
    responder->SetInfo(0, {{0, 1, 40}});
    Open();
    QueryInfo();
    ASSERT_EQ(listener.calls, (std::vector<std::string>{"info 0 1 0/1/40"}));
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    ASSERT_EQ(text.size(), 40u);
    EXPECT_EQ(client->SendTextAsync(wxString(text)), 0u);
    EXPECT_EQ(client->SendTextAsync(wxString()), 0u);
    ASSERT_TRUE(Logged(3));
    const std::vector<Bytes> frames = FramesOf(6);
    ASSERT_EQ(frames.size(), 3u);
    // Six zero bytes, then the length 33, then the first 33 characters: 40 bytes in all. An empty
    // text is still sent, as the same seven leading bytes with length 0. Frame 0 is the attribute
    // query, so the texts are frames 1 and 2.
    Bytes expected = {0, 0, 0, 0, 0, 0, 33};
    expected.insert(expected.end(), text.begin(), text.begin() + 33);
    EXPECT_EQ(WireTestSupport::UsbPayload(frames[1]), expected);
    EXPECT_EQ(WireTestSupport::UsbPayload(frames[2]), (Bytes{0, 0, 0, 0, 0, 0, 0}));
    // The instrument side keeps 32 of the 33 bytes it is sent.
    EXPECT_EQ(responder->GetLog()[1], "ReqText 0 " + text.substr(0, 32));
    // Texts change nothing: the client is still ready.
    EXPECT_EQ(client->GetState(), CUIProtocol::eReady);
}

TEST_F(UIProtocol, InfoReplyAnnouncingTenDisplaysKeepsEight)
{
    std::vector<SDispAttr> ten;
    // The third value differs for each display, from 20 to 29, so the expected line shows which
    // eight were kept and in what order.
    for (uint32_t i = 0; i < 10; ++i)
        ten.push_back({i, 1, 20 + i});
    responder->SetInfo(0, ten);
    Open();
    QueryInfo();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"info 0 8 0/1/20 1/1/21 2/1/22 3/1/23 4/1/24 5/1/25 "
                                                        "6/1/26 7/1/27"}));
    EXPECT_EQ(client->GetDisplayCount(), 8u);
    // Display 7 is the last one kept. The instrument did announce display 8, but the client did
    // not store it and answers 3.
    EXPECT_EQ(client->SendTextAsync("last", 7), 0u);
    EXPECT_EQ(client->SendTextAsync("none", 8), 3u);
    EXPECT_EQ(client->SendProgressAsync(5, 8), 3u);
}

TEST_F(UIProtocol, RefusedInfoLeavesEveryLaterRequestRefused)
{
    // The refusal carries a display entry all the same; the listener must still get a count of 0.
    responder->SetInfo(1, {{0, 1, 16}});
    Open();
    QueryInfo();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"info 1 0"}));
    EXPECT_EQ(client->SendQueryInfoAsync(), 2u);
    EXPECT_EQ(client->SendBeginAsync(), 2u);
    EXPECT_EQ(client->SendEndAsync(), 2u);
    // Texts answer 3 here and not 2, because no display became known.
    EXPECT_EQ(client->SendTextAsync("x"), 3u);
    // Three time-outs pass, so a timer left running after the refusal would show up as a second
    // line. The single frame is the attribute query.
    RunFor(3 * SimLink::kShortTimeoutMs);
    EXPECT_EQ(FramesOf(6).size(), 1u);
    EXPECT_EQ(listener.calls.size(), 1u);  // no late time-out report
}

TEST_F(UIProtocol, BeginAndEndAcknowledgements)
{
    struct SRow
    {
        const char* name;
        // The instrument's 2 reaches the listener as 1: it hears accepted or refused, not the raw
        // number.
        uint32_t endResult;
        const char* reported;
        CUIProtocol::EState after;
    } rows[] = {
        {"accepted end", 0, "end 0", CUIProtocol::eReady},
        {"refused end", 2, "end 1", CUIProtocol::eFailed},
    };
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        responder->SetEndResult(r.endResult);
        // The first row opens the port and the second reuses it.
        if (!port)
        {
            ASSERT_TRUE(PlugAndOpen());
        }
        listener.calls.clear();
        client = std::make_unique<CUIProtocol>(port.get(), &listener);
        ASSERT_EQ(client->SendBeginAsync(), 0u);
        ASSERT_TRUE(RunUntil([&] { return listener.calls.size() == 1; }));
        ASSERT_EQ(client->SendEndAsync(), 0u);
        ASSERT_TRUE(RunUntil([&] { return listener.calls.size() == 2; }));
        EXPECT_EQ(listener.calls, (std::vector<std::string>{"begin 0", r.reported}));
        EXPECT_EQ(client->GetState(), r.after);
        // A further begin shows the state from outside: it is sent after an accepted end and
        // answers 2 after a refused one.
        EXPECT_EQ(client->SendBeginAsync(), r.after == CUIProtocol::eReady ? 0u : 2u);
        // Leaves time for the answer to that extra begin, so that it does not fall into the next
        // row.
        RunFor(20);
    }
}

TEST_F(UIProtocol, ProgressStyleFollowsTheDisplayKind)
{
    // Kind 1 is logged with 0 as the middle number, kinds 2 and 3 with 1. The value 300 arrives as
    // 44, which is 300 - 256.
    struct SRow
    {
        const char* name;
        uint32_t kind;
        const char* logged;
    } rows[] = {{"kind 1", 1, "ReqProgress 0 0 44"}, {"kind 2", 2, "ReqProgress 0 1 44"}, {"kind 3", 3, "ReqProgress 0 1 44"}};
    ASSERT_TRUE(PlugAndOpen());
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        responder->SetInfo(0, {{0, r.kind, 16}});
        // With an empty log the query is entry 0 and the progress value entry 1. Each new client
        // has to query again, as it knows no display yet.
        responder->ClearLog();
        listener.calls.clear();
        client = std::make_unique<CUIProtocol>(port.get(), &listener);
        QueryInfo();
        EXPECT_EQ(client->SendProgressAsync(300), 0u);  // the low 8 bits go out
        ASSERT_TRUE(Logged(2));
        EXPECT_EQ(responder->GetLog()[1], r.logged);
    }
}

// The time-out reaches the listener as a refusal, so that a start-up
// sequence waiting for it goes on; the client is failed afterwards.
TEST_F(UIProtocol, SilentInstrumentReportsEachRequestAsRefused)
{
    // The three requests that wait for an answer, each with the line its time-out must produce.
    struct SRow
    {
        const char* name;
        unsigned (CUIProtocol::*send)();
        const char* reported;
    } rows[] = {
        {"attribute query", &CUIProtocol::SendQueryInfoAsync, "info 1 0"},
        {"begin", &CUIProtocol::SendBeginAsync, "begin 1"},
        {"end", &CUIProtocol::SendEndAsync, "end 1"},
    };
    responder->SetSilent(true);
    ASSERT_TRUE(PlugAndOpen());
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        listener.calls.clear();
        client = std::make_unique<CUIProtocol>(port.get(), &listener);
        ASSERT_EQ((client.get()->*r.send)(), 0u);
        ASSERT_TRUE(RunUntil([&] { return !listener.calls.empty(); }));
        EXPECT_EQ(listener.calls, (std::vector<std::string>{r.reported}));
        EXPECT_EQ(client->GetState(), CUIProtocol::eFailed);
        EXPECT_EQ(client->SendBeginAsync(), 2u);
    }
}

TEST_F(UIProtocol, ListenerMayDeleteTheClientInItsCallback)
{
    // Covers both ways into the callback: from the instrument's reply and from the timer.
    struct SRow
    {
        const char* name;
        bool silent;
        const char* reported;
    } rows[] = {{"acknowledged", false, "begin 0"}, {"timed out", true, "begin 1"}};
    ASSERT_TRUE(PlugAndOpen());
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        responder->SetSilent(r.silent);
        listener.calls.clear();
        client = std::make_unique<CUIProtocol>(port.get(), &listener);
        listener.deleteClient = &client;
        ASSERT_EQ(client->SendBeginAsync(), 0u);
        ASSERT_TRUE(RunUntil([&] { return !listener.calls.empty(); }));
        EXPECT_EQ(client, nullptr);
        // If the deleted client had left a timer running, it would fire in this time and add a
        // second line.
        RunFor(2 * SimLink::kShortTimeoutMs);
        EXPECT_EQ(listener.calls, (std::vector<std::string>{r.reported}));
        listener.deleteClient = nullptr;
    }
}

// Replies whose counts or fields run past their frame are dropped unread
// beyond it and fail the request they answer at once.
TEST_F(UIProtocol, MalformedRepliesFailTheWaitingRequest)
{
    using WireTestSupport::UsbFrame;
    struct SRow
    {
        const char* name;
        unsigned (CUIProtocol::*send)();
        uint32_t id;
        Bytes payload;
        const char* reported;
    } rows[] = {
        {"info count past the payload", &CUIProtocol::SendQueryInfoAsync, 5, {0, 0, 0, 0, 3, 1, 2, 16, 1, 2}, "info 1 0"},
        {"info entry cut", &CUIProtocol::SendQueryInfoAsync, 5, {0, 0, 0, 0, 1, 1}, "info 1 0"},
        {"info status cut", &CUIProtocol::SendQueryInfoAsync, 5, {0, 0}, "info 1 0"},
        {"begin result cut", &CUIProtocol::SendBeginAsync, 1, {0, 0, 0}, "begin 1"},
        {"end result missing", &CUIProtocol::SendEndAsync, 3, {}, "end 1"},
    };
    // The responder stays silent, so the frame queued by hand is the only answer.
    responder->SetSilent(true);
    ASSERT_TRUE(PlugAndOpen());
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        listener.calls.clear();
        client = std::make_unique<CUIProtocol>(port.get(), &listener);
        const SimLink::CPromptReply prompt;
        ASSERT_EQ((client.get()->*r.send)(), 0u);
        device->QueueBulkIn(UsbFrame(6, 1, r.id, r.payload));
        // The short limit separates a refusal caused by the bad frame from one that the time-out
        // would bring later.
        ASSERT_TRUE(RunUntil([&] { return !listener.calls.empty(); }, SimLink::kPromptLimitMs));
        EXPECT_EQ(listener.calls, (std::vector<std::string>{r.reported}));
        EXPECT_EQ(client->GetDisplayCount(), 0u);
        // The request has been reported, so its timer must not report it again.
        RunFor(2 * SimLink::kShortTimeoutMs);
        EXPECT_EQ(listener.calls.size(), 1u);
    }
}

// A malformed frame that answers nothing outstanding changes nothing.
TEST_F(UIProtocol, MalformedFrameOfAnotherRequestIsOnlyDropped)
{
    using WireTestSupport::UsbFrame;
    Open();
    QueryInfo();
    listener.calls.clear();
    ASSERT_EQ(client->SendBeginAsync(), 0u);
    // Id 5 is the attribute reply, while the client waits for the answer to begin. The responder's
    // own answer then ends the request as accepted.
    device->QueueBulkIn(UsbFrame(6, 1, 5, {0, 0, 0, 0, 9}));
    ASSERT_TRUE(RunUntil([&] { return !listener.calls.empty(); }));
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"begin 0"}));
    // Still the one display from the first query; the 9 in the dropped frame is not taken over.
    EXPECT_EQ(client->GetDisplayCount(), 1u);
}

// A frame the port rejects while a request waits fails the client; the
// request is still reported once, when its timer runs out.
TEST_F(UIProtocol, PortErrorWhileWaitingFailsAndTheTimeOutStillReports)
{
    responder->SetSilent(true);
    Open();
    // Long enough to see the failed state before the timer runs out.
    constexpr long kReplyTimeoutMs = 3000;
    const SimLink::CPromptReply prompt(kReplyTimeoutMs);
    const wxStopWatch sinceSent;
    ASSERT_EQ(client->SendBeginAsync(), 0u);
    Bytes broken = WireTestSupport::UsbFrame(6, 1, 1, {0, 0, 0, 0});
    // Inverting the last byte spoils a frame that would otherwise be a proper begin answer, so the
    // port rejects it.
    broken.back() ^= 0xFF;
    device->QueueBulkIn(broken);
    ASSERT_TRUE(RunUntil([&] { return client->GetState() == CUIProtocol::eFailed; }));
    // Only a machine that got here before the time-out can tell that the
    // failure itself reported nothing.
    if (sinceSent.Time() < kReplyTimeoutMs)
        EXPECT_TRUE(listener.calls.empty());
    ASSERT_TRUE(RunUntil([&] { return !listener.calls.empty(); }));
    RunFor(2 * SimLink::kShortTimeoutMs);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"begin 1"}));
    // Reporting the request does not bring the client back: it stays failed and sends nothing.
    EXPECT_EQ(client->SendEndAsync(), 2u);
}
