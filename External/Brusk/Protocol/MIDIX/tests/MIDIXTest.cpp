/*
 * Checks the note-forwarding client against a simulated instrument whose responder acknowledges
 * enable requests and sends notes. One client reports to a listener and another to an event
 * handler; they share the port's slot, so the one registered last gets the input. Requests are
 * answered only while the loop runs, which is why each step is followed by RunUntil or RunFor
 * before the stored replies and events are compared.
 */
#include "External/Brusk/Protocol/Ctrl/tests/SimLink.h"
#include "External/Brusk/Protocol/MIDIX/MIDIX.h"
#include "instrument-protocol/Protocol/testsupport/WireTestSupport.h"
#include "tests/SimInstrument/Responders/MIDIXResponder.h"

#include <wx/thread.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using Brusk::Protocol::MIDIX::CMIDIX;
using Brusk::Protocol::MIDIX::CMIDIXEvent;
using Brusk::Protocol::MIDIX::IMIDIX;
using Pellix::Protocol::MIDIX::EResult;
using SimLink::Bytes;
using SimLink::RunFor;
using SimLink::RunUntil;

namespace MIDIXTests
{
struct SSeen
{
    int message, note, velocity;
    bool mainThread;
    bool operator==(const SSeen&) const = default;
};

// Called from within the callbacks, so that the thread recorded is the one that delivers the
// event.
SSeen Seen(const CMIDIXEvent& e)
{
    return {e.GetMessage(), e.GetNote(), e.GetVelocity(), wxThread::IsMain()};
}

class CListener : public IMIDIX
{
public:
    void MIDIX_OnEnableReply(EResult result) override
    {
        replies.push_back(result);
        if (deleteClient)
            deleteClient->reset();
    }
    void MIDIX_OnMsg(CMIDIXEvent& event) override
    {
        events.push_back(Seen(event));
        if (deleteClient)
            deleteClient->reset();
    }
    std::vector<uint32_t> replies;
    std::vector<SSeen> events;
    // The owner to empty from inside a callback, or null to keep the client.
    std::unique_ptr<CMIDIX>* deleteClient = nullptr;
};

class CHandler : public wxEvtHandler
{
public:
    CHandler()
    {
        Bind(Brusk::Protocol::MIDIX::wxEVT_MIDIX_EVENT, [this](CMIDIXEvent& e) { events.push_back(Seen(e)); });
    }
    std::vector<SSeen> events;
};

class MIDIX : public SimLink::CLinkTest
{
protected:
    void SetUp() override
    {
        CLinkTest::SetUp();
        responder = std::make_unique<SimInstrument::CMIDIXResponder>(*device);
    }
    // Both clients go before the link, since their destructors still call the port to stop being
    // its handler.
    void TearDown() override
    {
        client.reset();
        byEvents.reset();
        CLinkTest::TearDown();
        responder.reset();
    }
    void Open()
    {
        ASSERT_TRUE(PlugAndOpen());
        client = std::make_unique<CMIDIX>(port.get(), &listener);
    }

    std::unique_ptr<SimInstrument::CMIDIXResponder> responder;
    CListener listener;
    CHandler handler;
    std::unique_ptr<CMIDIX> client;
    std::unique_ptr<CMIDIX> byEvents;
};
}  // namespace MIDIXTests

using MIDIXTests::CHandler;
using MIDIXTests::MIDIX;
using MIDIXTests::SSeen;

TEST_F(MIDIX, NotesReachTheListenerOnTheGuiThread)
{
    Open();
    client->Enable(true);
    ASSERT_TRUE(RunUntil([&] { return !listener.replies.empty(); }));
    EXPECT_EQ(listener.replies, (std::vector<uint32_t>{0}));
    EXPECT_TRUE(responder->IsForwarding());
    ASSERT_TRUE(responder->SendNoteOn(60, 100));
    ASSERT_TRUE(responder->SendNoteOff(60, 0));
    ASSERT_TRUE(RunUntil([&] { return listener.events.size() == 2; }));
    // Message 0 is a note on and 1 a note off; the enable reply is not among them, as it reaches
    // the listener by its own callback.
    EXPECT_EQ(listener.events, (std::vector<SSeen>{{0, 60, 100, true}, {1, 60, 0, true}}));
}

TEST_F(MIDIX, NotesReachTheEventHandlerOnTheGuiThread)
{
    ASSERT_TRUE(PlugAndOpen());
    byEvents = std::make_unique<CMIDIX>(port.get(), &handler);
    byEvents->Enable(true);
    ASSERT_TRUE(RunUntil([&] { return !handler.events.empty(); }));
    ASSERT_TRUE(responder->SendNoteOn(64, 90));
    ASSERT_TRUE(responder->SendNoteOff(64, 12));
    // The acknowledgement counts as the first event here, so two notes make three, and the closing
    // of the port makes four.
    ASSERT_TRUE(RunUntil([&] { return handler.events.size() == 3; }));
    Unplug();
    ASSERT_TRUE(RunUntil([&] { return handler.events.size() == 4; }));
    EXPECT_EQ(handler.events,
              (std::vector<SSeen>{{3, 0, 0, true}, {0, 64, 90, true}, {1, 64, 12, true}, {2, 0, 0, true}}));
}

// The listener gets the instrument's result unchanged, 7 included. Each row sends two requests
// without waiting in between and expects a reply to both.
TEST_F(MIDIX, EnableAcknowledgements)
{
    struct SRow
    {
        const char* name;
        uint32_t result;
        bool forwarding;
    } rows[] = {{"accepted", 0, true}, {"refused", 1, false}, {"refused with 7", 7, false}};
    Open();
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        responder->SetAckResult(r.result);
        listener.replies.clear();
        client->Enable(false);
        client->Enable(true);  // no busy test: both go out
        ASSERT_TRUE(RunUntil([&] { return listener.replies.size() == 2; }));
        EXPECT_EQ(listener.replies, (std::vector<uint32_t>{r.result, r.result}));
        // Ends the row with an accepted switch-off, so the next one does not start from a refused
        // request.
        responder->SetAckResult(0);
        client->Enable(false);
        ASSERT_TRUE(RunUntil([&] { return listener.replies.size() == 3; }));
    }
    // Three rows of three requests each give nine frames, which shows that none was held back or
    // sent twice.
    EXPECT_EQ(FramesOf(13).size(), 9u);
}

// A client built with a listener only hears of the time-out as a refusal,
// so that a start-up sequence waiting for it goes on.
TEST_F(MIDIX, TimeOutReachesListenerAndHandler)
{
    // Silence makes both clients run into the time-out, one after the other. The handler receives
    // message 4, the listener a reply of 1.
    responder->SetSilent(true);
    Open();
    byEvents = std::make_unique<CMIDIX>(port.get(), &handler);
    byEvents->Enable(true);
    ASSERT_TRUE(RunUntil([&] { return !handler.events.empty(); }));
    EXPECT_EQ(handler.events, (std::vector<SSeen>{{4, 0, 0, true}}));
    // The client built for the handler took the slot, so this one has to be registered again
    // before its turn.
    port->RegisterProtocol(client.get());
    client->Enable(true);
    ASSERT_TRUE(RunUntil([&] { return !listener.replies.empty(); }));
    EXPECT_EQ(listener.replies, (std::vector<uint32_t>{1}));
    // The time-out comes as an enable reply only, never as an additional message.
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(MIDIX, ListenerMayDeleteTheClientInItsCallback)
{
    Open();
    client->Enable(true);
    ASSERT_TRUE(RunUntil([&] { return !listener.replies.empty(); }));
    // Set after the first reply, which would otherwise delete the client before the note is sent.
    listener.deleteClient = &client;
    ASSERT_TRUE(responder->SendNoteOn(1, 2));
    ASSERT_TRUE(RunUntil([&] { return client == nullptr; }));

    responder->SetSilent(true);
    client = std::make_unique<CMIDIX>(port.get(), &listener);
    client->Enable(false);
    ASSERT_TRUE(RunUntil([&] { return client == nullptr; }));
    // Long enough for a timer left behind by the deleted client to fire and add a third reply.
    RunFor(2 * SimLink::kShortTimeoutMs);
    EXPECT_EQ(listener.replies, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(listener.events.size(), 1u);
}

TEST_F(MIDIX, MalformedFramesAreDropped)
{
    using WireTestSupport::UsbFrame;
    // Each payload ends before its message is complete. Only the cut acknowledgement fails the
    // enable; a broken note leaves it waiting for the time-out.
    struct SRow
    {
        const char* name;
        uint32_t id;
        Bytes payload;
        bool failsEnable;
    } rows[] = {
        {"ack cut", 1, {0, 0}, true},
        {"note on without velocity", 2, {0, 0, 0, 0, 0, 0, 0, 60}, false},
        {"note off of one byte", 5, {0}, false},
    };
    Open();
    responder->SetSilent(true);
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        listener = {};
        std::optional<SimLink::CPromptReply> prompt;
        if (r.failsEnable)
            prompt.emplace();
        client->Enable(true);
        device->QueueBulkIn(UsbFrame(13, 0, r.id, r.payload));
        if (r.failsEnable)
        {
            // An unreadable acknowledgement and a time-out both report 1, so the value cannot tell
            // them apart; that is why this wait has a limit of its own.
            ASSERT_TRUE(RunUntil([&] { return !listener.replies.empty(); }, SimLink::kPromptLimitMs));
            EXPECT_EQ(listener.replies, (std::vector<uint32_t>{1}));
        }
        else
        {
            RunFor(SimLink::kShortTimeoutMs / 2);
            EXPECT_TRUE(listener.events.empty());
            // The time-out is waited for, so that its reply does not fall into the next row.
            ASSERT_TRUE(RunUntil([&] { return !listener.replies.empty(); }));
        }
        RunFor(20);
    }
}

// Without arguments the note and velocity are -1, which no forwarded note has, so an empty event
// cannot pass for note 0.
TEST(MIDIXEvent, DefaultAndClone)
{
    const CMIDIXEvent none;
    EXPECT_EQ(none.GetMessage(), CMIDIXEvent::eNone);
    EXPECT_EQ(none.GetNote(), -1);
    EXPECT_EQ(none.GetVelocity(), -1);
    std::unique_ptr<wxEvent> copy(CMIDIXEvent(CMIDIXEvent::eNoteOff, 61, 7).Clone());
    const auto& e = dynamic_cast<const CMIDIXEvent&>(*copy);
    EXPECT_EQ(e.GetMessage(), CMIDIXEvent::eNoteOff);
    EXPECT_EQ(e.GetNote(), 61);
    EXPECT_EQ(e.GetVelocity(), 7);
    EXPECT_EQ(e.GetEventType(), Brusk::Protocol::MIDIX::wxEVT_MIDIX_EVENT);
}
