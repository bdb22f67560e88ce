/*
 * Drives the instrument-control client against a simulated instrument. A responder on the
 * simulated device answers the client's requests and sends strokes; the client reports back either
 * through a listener or through stroke events to a handler, and both helpers store what they get.
 * Answers arrive only while the loop runs, so the tests send, run it with RunUntil or RunFor, and
 * then compare the stored lists. A port passes its input to the client registered in its slot, so
 * a test with two clients depends on which of them registered last.
 */
#include "External/Brusk/Protocol/Ctrl/tests/SimLink.h"
#include "External/Brusk/Protocol/InstrCtrl/InstrCtrl.h"
#include "instrument-protocol/Protocol/testsupport/WireTestSupport.h"
#include "tests/SimInstrument/Responders/InstrCtrlResponder.h"

#include <wx/stopwatch.h>
#include <wx/thread.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using Brusk::Protocol::InstrCtrl::CInstrCtrl;
using Brusk::Protocol::InstrCtrl::CStrokeEvent;
using Brusk::Protocol::InstrCtrl::IInstrCtrl;
using Pellix::Protocol::InstrCtrl::EResult;
using Pellix::Protocol::InstrCtrl::EVersion;
using SimLink::Bytes;
using SimLink::RunFor;
using SimLink::RunUntil;

namespace InstrCtrlTests
{
// A stroke event reduced to plain values, so that a whole list of deliveries can be compared in
// one check.
struct SStrokeSeen
{
    int kind, closing, first, second, third;
    bool mainThread;
    bool operator==(const SStrokeSeen&) const = default;
};

// Has to be called inside the callback: IsMain is evaluated here and so records the thread the
// event was delivered on.
SStrokeSeen Seen(const CStrokeEvent& e)
{
    return {e.GetKind(), e.GetClosing(), e.GetFirst(), e.GetSecond(), e.GetThird(), wxThread::IsMain()};
}

// Stores each report and, when deleteClient is set, destroys the client from inside the callback
// that the client is still executing.
class CListener : public IInstrCtrl
{
public:
    void InstrCtrl_OnMessageSent(EResult result, wxString text) override
    {
        // Number and text are joined into one string, so result 8 with its text is stored as "8
        // Timeout: No reply from synth".
        sent.push_back(std::to_string(result) + " " + text.ToStdString());
        if (deleteClient)
            deleteClient->reset();
    }
    void InstrCtrl_OnStroke(CStrokeEvent& event) override
    {
        // The values are copied before the client may go, so nothing is read from the event
        // afterwards.
        strokes.push_back(Seen(event));
        if (deleteClient)
            deleteClient->reset();
    }
    std::vector<std::string> sent;
    std::vector<SStrokeSeen> strokes;
    // Points at the owning pointer, not at the client, so it also applies to a client put there
    // later. Null leaves the client alone.
    std::unique_ptr<CInstrCtrl>* deleteClient = nullptr;
};

// Receives the queued stroke events on the GUI thread.
class CHandler : public wxEvtHandler
{
public:
    CHandler()
    {
        Bind(Brusk::Protocol::InstrCtrl::wxEVT_STROKE_EVENT, [this](CStrokeEvent& e) { events.push_back(Seen(e)); });
    }
    std::vector<SStrokeSeen> events;
};

class InstrCtrl : public SimLink::CLinkTest
{
protected:
    // The client was built on the raw port pointer and goes before the link is taken down; the
    // responder goes last. Tests that loop over versions also call this by hand between rounds.
    void TearDown() override
    {
        client.reset();
        CLinkTest::TearDown();
        responder.reset();
    }
    // Gives both ends the same version. The responder is in place before the device is plugged in,
    // and the client is built once there is an open port to register with.
    void Open(EVersion version)
    {
        responder = std::make_unique<SimInstrument::CInstrCtrlResponder>(*device, version);
        ASSERT_TRUE(PlugAndOpen());
        client = std::make_unique<CInstrCtrl>(port.get(), version, &listener);
    }
    // Needs an empty listener.sent, because the wait ends at the first entry. The list is cleared
    // again so that later checks see only what follows the acknowledgement.
    void EnableStrokes()
    {
        client->SendStrokePlayedEnable(true);
        ASSERT_TRUE(RunUntil([&] { return !listener.sent.empty(); }));
        ASSERT_EQ(listener.sent, (std::vector<std::string>{"0 Success"}));
        listener.sent.clear();
    }

    std::unique_ptr<SimInstrument::CInstrCtrlResponder> responder;
    CListener listener;
    std::unique_ptr<CInstrCtrl> client;
};
}  // namespace InstrCtrlTests

using InstrCtrlTests::CHandler;
using InstrCtrlTests::InstrCtrl;
using InstrCtrlTests::SStrokeSeen;

// Version 2 strokes are 19 bytes without h, version 3 strokes 20 with it.
TEST_F(InstrCtrl, StrokesOfBothVersionsReachListenerAndGuiThread)
{
    struct SRow
    {
        const char* name;
        EVersion version;
        // What the client must report for h, which is sent as 9 in both rounds: version 2 does not
        // carry it, so 0 is expected there.
        int third;
    } rows[] = {{"version 2", Pellix::Protocol::InstrCtrl::eVersion2, 0},
                {"version 3", Pellix::Protocol::InstrCtrl::eVersion3, 9}};
    bool first = true;
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        // The framework has already set up the first round. Later rounds take everything down and
        // start on a new simulated backend, so no registration or reporting state carries over.
        if (!first)
        {
            TearDown();
            sim = std::make_shared<SimInstrument::CSimBackend>();
            SetUp();
            // Without this the stroke stored in the first round would end the second round's wait
            // at once.
            listener = {};
        }
        first = false;
        Open(r.version);
        CHandler handler;
        auto byEvents = std::make_unique<CInstrCtrl>(port.get(), r.version, &handler);  // takes the slot over
        ASSERT_TRUE(port->IsProtocolHandlerRegistered(byEvents.get()));
        byEvents->SendStrokePlayedEnable(true);
        ASSERT_TRUE(RunUntil([&] { return responder->IsStrokeReportingOn(); }));
        // Reporting being on at the instrument does not mean that its acknowledgement has been
        // handled here, so the loop runs a little longer.
        RunFor(20);
        SimInstrument::SStroke stroke;
        stroke.a = 7;
        stroke.c = 60;
        stroke.d = 1234;
        stroke.h = 9;
        ASSERT_TRUE(responder->SendStroke(stroke));
        ASSERT_TRUE(RunUntil([&] { return !handler.events.empty(); }));
        // The wire values arrive in another order: d (1234) is first, c (60) is second and h is
        // third. An a of 7 is reported as kind 2, while the 1 sent below stays 1.
        EXPECT_EQ(handler.events, (std::vector<SStrokeSeen>{{2, 0, 1234, 60, r.third, true}}));

        // The same with the listener-built client back in the slot.
        port->RegisterProtocol(client.get());
        // No second enable is needed: the other client switched reporting on in the instrument,
        // and it stays on when the slot changes hands.
        stroke.a = 1;
        ASSERT_TRUE(responder->SendStroke(stroke));
        ASSERT_TRUE(RunUntil([&] { return !listener.strokes.empty(); }));
        EXPECT_EQ(listener.strokes, (std::vector<SStrokeSeen>{{1, 0, 1234, 60, r.third, true}}));
        byEvents.reset();
    }
}

// A result other than 0 is reported with its number and the name of the request that failed. The
// client is ready again after either outcome, so one client serves both rows.
TEST_F(InstrCtrl, StrokeEnableAcknowledgements)
{
    struct SRow
    {
        const char* name;
        uint32_t result;
        const char* reported;
    } rows[] = {{"accepted", 0, "0 Success"}, {"refused with 5", 5, "5 StrokePlayedEnable failed"}};
    Open(Pellix::Protocol::InstrCtrl::eVersion3);
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        responder->SetAckResult(r.result);
        listener.sent.clear();
        client->SendStrokePlayedEnable(true);
        // Checked before the loop runs again, so the state seen is the one the send itself left
        // behind.
        EXPECT_EQ(client->GetState(), CInstrCtrl::eWaitingStrokeEnable);
        ASSERT_TRUE(RunUntil([&] { return !listener.sent.empty(); }));
        EXPECT_EQ(listener.sent, (std::vector<std::string>{r.reported}));
        EXPECT_EQ(client->GetState(), CInstrCtrl::eReady);
    }
}

// The instrument still carries out the request when silent, only the answer is missing: the focus
// is 4 although the client ends in eTimedOut. Unlike a good focus acknowledgement, the time-out is
// reported.
TEST_F(InstrCtrl, SilentInstrumentGivesTheTimeOut)
{
    Open(Pellix::Protocol::InstrCtrl::eVersion2);
    responder->SetSilent(true);
    client->SendSetFocus(4);
    ASSERT_TRUE(RunUntil([&] { return !listener.sent.empty(); }));
    EXPECT_EQ(listener.sent, (std::vector<std::string>{"8 Timeout: No reply from synth"}));
    EXPECT_EQ(client->GetState(), CInstrCtrl::eTimedOut);
    EXPECT_EQ(responder->GetFocus(), 4);
}

TEST_F(InstrCtrl, FocusTuneAndLevelReachTheInstrument)
{
    Open(Pellix::Protocol::InstrCtrl::eVersion3);
    client->SendSetFocus(3);
    client->SendTune(0, 0, 60, -12);
    client->SendLevel(0, 0, 61, 90);
    int levels[128];
    for (int i = 0; i < 128; ++i)
        levels[i] = 100 - i;
    client->SendLevelMap(0, 0, levels);
    // Focus, tune, level and map make four entries. They are sent back to back, so the waiting
    // focus request must not hold back the other three.
    ASSERT_TRUE(RunUntil([&] { return responder->GetLog().size() == 4; }));
    // Leaves time for the focus acknowledgement, which the ready state below depends on, and for
    // any report that should not come.
    RunFor(20);
    EXPECT_EQ(responder->GetFocus(), 3);
    EXPECT_EQ(responder->GetNoteParam(0, 60), -12);
    EXPECT_EQ(responder->GetNoteParam(1, 61), 39);  // the map came after the single level
    EXPECT_EQ(responder->GetNoteParam(1, 127), -27);
    EXPECT_EQ(client->GetState(), CInstrCtrl::eReady);
    EXPECT_TRUE(listener.sent.empty());  // the focus acknowledgement is not reported
}

TEST_F(InstrCtrl, ClosedPortStopsTuneButNotFocusAndTellsTheHandler)
{
    Open(Pellix::Protocol::InstrCtrl::eVersion2);
    CHandler handler;
    // Built after the fixture's client and therefore in the slot, so the closing of the port is
    // told to this one.
    auto owned = std::make_unique<CInstrCtrl>(port.get(), Pellix::Protocol::InstrCtrl::eVersion2, &handler);
    CInstrCtrl& byEvents = *owned;
    EXPECT_EQ(byEvents.GetState(), CInstrCtrl::eReady);  // registered on an open port
    Unplug();
    ASSERT_TRUE(RunUntil([&] { return !handler.events.empty(); }));
    // Closing arrives as a stroke event with the closing value 1 and no note data: first and
    // second are -1.
    EXPECT_EQ(handler.events, (std::vector<SStrokeSeen>{{1, 1, -1, -1, 0, true}}));
    EXPECT_EQ(byEvents.GetState(), CInstrCtrl::eClosed);
    const size_t before = device->GetFrames().size();
    byEvents.SendTune(0, 0, 60, 1);
    // The temporary vector lives until the end of the statement, so the pointer is valid for the
    // whole call.
    byEvents.SendLevelMap(0, 0, std::vector<int>(128, 0).data());
    EXPECT_EQ(device->GetFrames().size(), before);
    EXPECT_EQ(byEvents.GetState(), CInstrCtrl::eClosed);
    // The closed state does not block a focus request: the client goes on to wait for an answer,
    // and is then destroyed while still waiting.
    byEvents.SendSetFocus(1);
    EXPECT_EQ(byEvents.GetState(), CInstrCtrl::eWaitingFocus);
    owned.reset();
}

// Covers deletion from the stroke callback and from the time-out callback. Both run inside the
// client, which must not touch its members once the listener returns.
TEST_F(InstrCtrl, ListenerMayDeleteTheClientInItsCallback)
{
    Open(Pellix::Protocol::InstrCtrl::eVersion3);
    EnableStrokes();
    // Set only after EnableStrokes, whose acknowledgement callback would otherwise delete the
    // client already.
    listener.deleteClient = &client;
    ASSERT_TRUE(responder->SendStroke({}));
    ASSERT_TRUE(RunUntil([&] { return client == nullptr; }));
    EXPECT_EQ(listener.strokes.size(), 1u);

    // The listener still points at this owner, so the new client will be deleted by its first
    // report as well.
    client = std::make_unique<CInstrCtrl>(port.get(), Pellix::Protocol::InstrCtrl::eVersion3, &listener);
    responder->SetSilent(true);
    client->SendStrokePlayedEnable(false);
    ASSERT_TRUE(RunUntil([&] { return client == nullptr; }));
    // Waits past a second time-out, so that a timer outliving its client would show up as another
    // entry.
    RunFor(2 * SimLink::kShortTimeoutMs);
    EXPECT_EQ(listener.sent, (std::vector<std::string>{"8 Timeout: No reply from synth"}));
}

// Acknowledgements and strokes cut short are dropped unread beyond their
// frame; an acknowledgement that was awaited fails its request at once.
TEST_F(InstrCtrl, MalformedFramesAreDropped)
{
    using WireTestSupport::UsbFrame;
    // Each payload is too short for its message. A version 3 stroke needs 20 bytes, so 19 is one
    // too few; the last row announces 40 characters and supplies one.
    struct SRow
    {
        const char* name;
        bool focus;  // else stroke enable
        uint32_t id;
        Bytes payload;
        const char* reported;  // nullptr: nothing
    } rows[] = {
        {"stroke-enable ack empty", false, 17, {}, "1 Invalid reply from synth"},
        {"focus ack empty", true, 5, {}, "1 Invalid reply from synth"},
        {"stroke of 19 bytes to version 3", false, 256, Bytes(19, 1), nullptr},
        {"stroke cut to 3 bytes", false, 256, {0, 0, 0}, nullptr},
        {"instrument string past the payload", false, 3, {0, 0, 0, 0, 40, 'a'}, nullptr},
    };
    Open(Pellix::Protocol::InstrCtrl::eVersion3);
    responder->SetSilent(true);
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        listener = {};
        // Optional, so that it exists only in rows that expect an immediate report, and then until
        // the end of the round.
        std::optional<SimLink::CPromptReply> prompt;
        if (r.reported)
            prompt.emplace();
        // Started before the request, so it never shows less than the client has waited. A reading
        // below the time-out proves that the time-out was not yet due.
        const wxStopWatch sinceRequest;
        if (r.focus)
            client->SendSetFocus(1);
        else
            client->SendStrokePlayedEnable(true);
        // Queued on the device directly, because the silent responder sends no answer of its own
        // that could end the wait first.
        device->QueueBulkIn(UsbFrame(10, 3, r.id, r.payload));
        if (r.reported)
        {
            ASSERT_TRUE(RunUntil([&] { return !listener.sent.empty(); }, SimLink::kPromptLimitMs));
            // The number separates the two ways to fail: an unreadable answer gives 1, a time-out
            // would give 8.
            EXPECT_EQ(listener.sent, (std::vector<std::string>{r.reported}));
            EXPECT_EQ(client->GetState(), CInstrCtrl::eReady);
        }
        else
        {
            // Half the time-out is enough to handle the frame while the request is still waiting.
            RunFor(SimLink::kShortTimeoutMs / 2);
            EXPECT_TRUE(listener.strokes.empty());
            // Only a machine still inside the time-out can tell.
            if (sinceRequest.Time() < SimLink::kShortTimeoutMs)
                EXPECT_TRUE(listener.sent.empty());
            ASSERT_TRUE(RunUntil([&] { return !listener.sent.empty(); }));  // the time-out ends the wait
        }
    }
}

// wxWidgets queues a clone when an event is posted for later, so a value missing from the copy
// would never reach the handler. The -5 checks that the sign survives.
TEST(StrokeEvent, CloneKeepsTheFiveValues)
{
    std::unique_ptr<wxEvent> copy(CStrokeEvent(2, 1, -5, 60, 9).Clone());
    // A cast to a reference throws if Clone returned some other event type, which fails the test.
    const auto& e = dynamic_cast<const CStrokeEvent&>(*copy);
    EXPECT_EQ(e.GetEventType(), Brusk::Protocol::InstrCtrl::wxEVT_STROKE_EVENT);
    EXPECT_EQ(e.GetId(), -1);
    EXPECT_EQ((std::vector<int>{e.GetKind(), e.GetClosing(), e.GetFirst(), e.GetSecond(), e.GetThird()}),
              (std::vector<int>{2, 1, -5, 60, 9}));
}

TEST_F(InstrCtrl, PortErrorsReachTheListenerOnlyWhileWaiting)
{
    Open(Pellix::Protocol::InstrCtrl::eVersion3);
    Bytes broken = WireTestSupport::UsbFrame(10, 3, 17, {0});
    // Inverting the last byte is certain to change it, so the otherwise complete frame fails its
    // checksum.
    broken.back() ^= 0xFF;
    device->QueueBulkIn(broken);  // ready: not reported
    RunFor(30);
    EXPECT_TRUE(listener.sent.empty());
    // Keeps a proper acknowledgement from ending the wait before the broken frame does.
    responder->SetSilent(true);
    const SimLink::CPromptReply prompt;
    client->SendStrokePlayedEnable(true);
    // The same bytes as before; only the client's waiting state differs, and that decides whether
    // the error is reported.
    device->QueueBulkIn(broken);
    ASSERT_TRUE(RunUntil([&] { return !listener.sent.empty(); }, SimLink::kPromptLimitMs));
    EXPECT_EQ(listener.sent, (std::vector<std::string>{"1 Message CRC error"}));
}

// The stroke's length on the wire follows the sender's version: a version-3
// client cannot read the 19 bytes of a version-2 instrument and drops them,
// a version-2 client reads the first 19 of a version-3 stroke.
TEST_F(InstrCtrl, StrokeLengthOnTheWireFollowsTheInstrumentsVersion)
{
    struct SRow
    {
        const char* name;
        EVersion instrument;
        EVersion client;
        size_t strokes;
    } rows[] = {
        {"19 bytes to a version-3 client", Pellix::Protocol::InstrCtrl::eVersion2,
         Pellix::Protocol::InstrCtrl::eVersion3, 0},
        {"20 bytes to a version-2 client", Pellix::Protocol::InstrCtrl::eVersion3,
         Pellix::Protocol::InstrCtrl::eVersion2, 1},
    };
    bool first = true;
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        if (!first)
        {
            TearDown();
            sim = std::make_shared<SimInstrument::CSimBackend>();
            SetUp();
            listener = {};
        }
        first = false;
        // Open cannot be used here, because it gives one version to both ends.
        responder = std::make_unique<SimInstrument::CInstrCtrlResponder>(*device, r.instrument);
        ASSERT_TRUE(PlugAndOpen());
        client = std::make_unique<CInstrCtrl>(port.get(), r.client, &listener);
        // Must succeed in both pairings: the versions differ in the stroke's length, not in the
        // enable exchange.
        EnableStrokes();
        SimInstrument::SStroke stroke;
        stroke.d = 77;
        stroke.h = 5;
        ASSERT_TRUE(responder->SendStroke(stroke));
        // With 0 strokes expected this is true at once, and the fixed run below does the waiting.
        // With 1 expected, that run would expose a surplus stroke.
        RunUntil([&] { return listener.strokes.size() >= r.strokes; });
        RunFor(50);
        ASSERT_EQ(listener.strokes.size(), r.strokes);
        if (r.strokes)
        {
            // Third is 0 although h was sent as 5, because a version 2 client does not read the
            // twentieth byte.
            EXPECT_EQ(listener.strokes[0], (SStrokeSeen{0, 0, 77, 0, 0, true}));
        }
    }
}
