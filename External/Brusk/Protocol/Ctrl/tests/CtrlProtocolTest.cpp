/*
 * Runs the control client end to end against one simulated instrument. A test opens the port,
 * builds a client on it and sends the protocol-list query; the answer comes from the responder or
 * from a frame the test queues by hand. The listener records what the client reports, and the
 * tests pump events until a result is there, then read the client's stored list. The device must
 * be open before a query goes out, and a client must be gone before its port. A last test replaces
 * the client with a bare protocol object to send requests the client has no call for.
 */
#include "External/Brusk/Protocol/Ctrl/CtrlProtocol.h"
#include "External/Brusk/Protocol/Ctrl/tests/SimLink.h"
#include "instrument-protocol/Protocol/Ctrl/Messages.h"
#include "instrument-protocol/Protocol/Ctrl/Types.h"
#include "instrument-protocol/Protocol/testsupport/WireTestSupport.h"
#include "tests/SimInstrument/Responders/CtrlResponder.h"

#include <gtest/gtest.h>

using Brusk::Protocol::Ctrl::CCtrlProtocol;
using Brusk::Protocol::Ctrl::ICtrlProtocol;
using Pellix::Port::EProtocolID;
using SimLink::RunFor;
using SimLink::RunUntil;

namespace CtrlProtocolTests
{
// Records results in order of arrival. On request it also destroys the client from inside the
// callback, which holds up because the client touches none of its members after calling its
// listener.
class CListener : public ICtrlProtocol
{
public:
    void OnProtocolInfo(EResult result) override
    {
        results.push_back(result);
        if (deleteClient)
            deleteClient->reset();
    }
    std::vector<EResult> results;
    // Points at the test's owning pointer rather than at the client, so the reset also leaves that
    // pointer null for the test to check. Null keeps the client alive.
    std::unique_ptr<CCtrlProtocol>* deleteClient = nullptr;
};

// The order matters at both ends. The responder is built on the device, which the base SetUp
// creates. The client's destructor still calls into the port, which the base TearDown destroys, so
// the client has to go first.
class CtrlProtocol : public SimLink::CLinkTest
{
protected:
    void SetUp() override
    {
        CLinkTest::SetUp();
        responder = std::make_unique<SimInstrument::CCtrlResponder>(*device);
    }
    void TearDown() override
    {
        client.reset();
        CLinkTest::TearDown();
        responder.reset();
    }
    std::unique_ptr<SimInstrument::CCtrlResponder> responder;
    CListener listener;
    std::unique_ptr<CCtrlProtocol> client;
};
}  // namespace CtrlProtocolTests

using CtrlProtocolTests::CtrlProtocol;

TEST_F(CtrlProtocol, ProtocolListOverTheSimulatedLink)
{
    ASSERT_TRUE(PlugAndOpen());
    client = std::make_unique<CCtrlProtocol>(port.get(), &listener);
    // With no reply stored the version is -1. Once a reply is stored, an id it doesn't list gives
    // 0 instead, as id 11 shows below.
    EXPECT_EQ(client->GetVersion(Pellix::Port::eProtocolFileTransfer), -1);
    EXPECT_FALSE(client->IsSupported(Pellix::Port::eProtocolFileTransfer));

    // Both calls run with no event handling between them, so the first query is still outstanding
    // when the second is made.
    EXPECT_EQ(client->GetProtocolInfoAsync(), 0u);
    // A second query while the first is outstanding is refused and not sent.
    EXPECT_EQ(client->GetProtocolInfoAsync(), 2u);
    ASSERT_TRUE(RunUntil([&] { return !listener.results.empty(); }));
    EXPECT_EQ(listener.results, (std::vector<ICtrlProtocol::EResult>{ICtrlProtocol::eProtocolInfo}));
    EXPECT_EQ(FramesOf(7).size(), 1u);
    EXPECT_EQ(responder->GetLog(), (std::vector<std::string>{"QryProtocol"}));

    EXPECT_TRUE(client->IsSupported(Pellix::Port::eProtocolFileTransfer));
    EXPECT_EQ(client->GetVersion(Pellix::Port::eProtocolFileTransfer), 10);
    EXPECT_EQ(client->GetVersion(Pellix::Port::eProtocolUI), 1);
    EXPECT_EQ(client->GetVersion(Pellix::Port::eProtocolInstrCtrl), 3);
    EXPECT_FALSE(client->IsSupported(EProtocolID(11)));
    EXPECT_EQ(client->GetVersion(EProtocolID(11)), 0);

    client->Reset();
    EXPECT_FALSE(client->IsSupported(Pellix::Port::eProtocolFileTransfer));
    EXPECT_EQ(client->GetVersion(Pellix::Port::eProtocolFileTransfer), -1);
}

TEST_F(CtrlProtocol, ListsWhatTheInstrumentIsConfiguredWith)
{
    // Each row maps protocol id to version. An empty list is still a valid reply: its ids must
    // read as version 0, where a query that had timed out would leave them at -1. Protocol 7 at
    // version 0 shows that IsSupported is needed to tell a listed version 0 from an absent id.
    struct SRow
    {
        const char* name;
        std::map<unsigned, unsigned> protocols;
    } rows[] = {
        {"control and file transfer 3", {{7, 0}, {12, 3}}},
        {"nothing", {}},
        {"every protocol", {{6, 1}, {7, 0}, {10, 2}, {12, 9}, {13, 0}}},
    };
    ASSERT_TRUE(PlugAndOpen());
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        responder->SetProtocols(r.protocols);
        listener.results.clear();
        // From the second row on, the new client registers with the port before the assignment
        // destroys the old one. The old client's destructor unregisters only if it is still the
        // port's handler, so the new one keeps the slot.
        client = std::make_unique<CCtrlProtocol>(port.get(), &listener);
        ASSERT_EQ(client->GetProtocolInfoAsync(), 0u);
        ASSERT_TRUE(RunUntil([&] { return !listener.results.empty(); }));
        for (unsigned id = 0; id < 16; ++id)
        {
            const auto it = r.protocols.find(id);
            EXPECT_EQ(client->IsSupported(EProtocolID(id)), it != r.protocols.end()) << id;
            EXPECT_EQ(client->GetVersion(EProtocolID(id)), it != r.protocols.end() ? int(it->second) : 0) << id;
        }
    }
}

TEST_F(CtrlProtocol, SilentInstrumentGivesTheTimeOutAndStaysWaiting)
{
    responder->SetSilent(true);
    ASSERT_TRUE(PlugAndOpen());
    client = std::make_unique<CCtrlProtocol>(port.get(), &listener);
    ASSERT_EQ(client->GetProtocolInfoAsync(), 0u);
    ASSERT_TRUE(RunUntil([&] { return !listener.results.empty(); }));
    EXPECT_EQ(listener.results, (std::vector<ICtrlProtocol::EResult>{ICtrlProtocol::eTimeout}));
    EXPECT_FALSE(client->IsSupported(Pellix::Port::eProtocolCtrl));
    // The query counts as outstanding until the port reopens or Reset, and
    // a reply that comes late is still taken.
    EXPECT_EQ(client->GetProtocolInfoAsync(), 2u);
    // The payload is a count followed by pairs of id and version: one entry, protocol 12 at
    // version 9.
    device->QueueBulkIn(WireTestSupport::UsbFrame(7, 0, Pellix::Protocol::Ctrl::eRpyProtocol, {1, 12, 9}));
    ASSERT_TRUE(RunUntil([&] { return listener.results.size() == 2; }));
    EXPECT_EQ(listener.results[1], ICtrlProtocol::eProtocolInfo);
    EXPECT_EQ(client->GetVersion(Pellix::Port::eProtocolFileTransfer), 9);
    // Cutting back to the time-out alone lets a size of 2 mark the next result again. The late
    // reply already made the client idle; Reset drops the version 9 it stored.
    listener.results.resize(1);
    client->Reset();
    responder->SetSilent(false);
    EXPECT_EQ(client->GetProtocolInfoAsync(), 0u);
    ASSERT_TRUE(RunUntil([&] { return listener.results.size() == 2; }));
    EXPECT_EQ(listener.results[1], ICtrlProtocol::eProtocolInfo);
}

// The connection deletes the client inside the callback, on either path.
TEST_F(CtrlProtocol, ListenerMayDeleteTheClientInItsCallback)
{
    struct SRow
    {
        const char* name;
        bool silent;
        ICtrlProtocol::EResult expected;
    } rows[] = {{"reply", false, ICtrlProtocol::eProtocolInfo}, {"time-out", true, ICtrlProtocol::eTimeout}};
    ASSERT_TRUE(PlugAndOpen());
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        responder->SetSilent(r.silent);
        listener.results.clear();
        client = std::make_unique<CCtrlProtocol>(port.get(), &listener);
        listener.deleteClient = &client;
        ASSERT_EQ(client->GetProtocolInfoAsync(), 0u);
        ASSERT_TRUE(RunUntil([&] { return !listener.results.empty(); }));
        EXPECT_EQ(client, nullptr);
        // Three time-outs, 750 ms, give a timer that outlived the deleted client the chance to
        // fire and add a second result.
        RunFor(3 * SimLink::kShortTimeoutMs);
        EXPECT_EQ(listener.results, (std::vector<ICtrlProtocol::EResult>{r.expected}));
        listener.deleteClient = nullptr;
    }
    // The deleted client's destructor has freed the control slot on the port.
    EXPECT_FALSE(port->IsProtocolRegistered(Pellix::Port::eProtocolCtrl));
}

// A reply that does not fit its frame ends the query at once as a failure;
// nothing beyond the frame is read (the sanitizers watch the port's copy).
TEST_F(CtrlProtocol, MalformedProtocolListFailsTheQuery)
{
    using WireTestSupport::UsbFrame;
    // The first row announces four entries, eight bytes, but carries four bytes. The second
    // announces two and ends after the second id, 12, with no version. The third lacks even the
    // count.
    struct SRow
    {
        const char* name;
        SimLink::Bytes payload;
    } rows[] = {
        {"count past the payload", {4, 7, 0, 12, 10}},
        {"entry cut after its id", {2, 7, 0, 12}},
        {"no count at all", {}},
    };
    responder->SetSilent(true);
    ASSERT_TRUE(PlugAndOpen());
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        listener.results.clear();
        client = std::make_unique<CCtrlProtocol>(port.get(), &listener);
        // Must exist before the query, which starts the timer. The time-out is then 40000 ms
        // against a wait of 20000 ms, so an eTimeout seen here comes from OnMalformed and not from
        // the timer.
        const SimLink::CPromptReply prompt;
        ASSERT_EQ(client->GetProtocolInfoAsync(), 0u);
        device->QueueBulkIn(UsbFrame(7, 0, Pellix::Protocol::Ctrl::eRpyProtocol, r.payload));
        ASSERT_TRUE(RunUntil([&] { return !listener.results.empty(); }, SimLink::kPromptLimitMs));
        EXPECT_EQ(listener.results, (std::vector<ICtrlProtocol::EResult>{ICtrlProtocol::eTimeout}));
        EXPECT_FALSE(client->IsSupported(Pellix::Port::eProtocolCtrl));
        // Unlike a real time-out, which leaves the client waiting, a malformed list makes it idle,
        // so a new query would be accepted.
        EXPECT_EQ(client->GetState(), CCtrlProtocol::eIdle);
        RunFor(2 * SimLink::kShortTimeoutMs);
        EXPECT_EQ(listener.results.size(), 1u);
    }
}

TEST_F(CtrlProtocol, UnaskedReplyAndFramesOfAnotherVersionAreIgnored)
{
    using WireTestSupport::UsbFrame;
    ASSERT_TRUE(PlugAndOpen());
    client = std::make_unique<CCtrlProtocol>(port.get(), &listener);
    // The client has asked nothing and is idle, so OnReply drops this well-formed list without
    // storing it. The next frame differs in its version field, 1 instead of 0.
    device->QueueBulkIn(UsbFrame(7, 0, Pellix::Protocol::Ctrl::eRpyProtocol, {1, 12, 10}));
    device->QueueBulkIn(UsbFrame(7, 1, Pellix::Protocol::Ctrl::eRpyProtocol, {1, 12, 10}));
    RunFor(50);
    EXPECT_TRUE(listener.results.empty());
    EXPECT_FALSE(client->IsSupported(Pellix::Port::eProtocolFileTransfer));
}

namespace CtrlProtocolTests
{
// The program never sends these; a plain protocol object stands in for it.
class CAsker : public Pellix::Protocol::Ctrl::CCtrlBase
{
public:
    // Takes the port's control slot for its whole life. The destructor gives it up without
    // checking who holds it, so no other control client may be built on the port meanwhile.
    explicit CAsker(Pellix::Port::CPortBase* port) : CCtrlBase(port) { port->RegisterProtocol(this); }
    ~CAsker() override { m_port->UnregisterProtocol(this); }

    void OnRequest(const Pellix::Protocol::Ctrl::CQryVersion&) override {}
    void OnRequest(const Pellix::Protocol::Ctrl::CQryProtocol&) override {}
    void OnRequest(const Pellix::Protocol::Ctrl::CReqReboot&) override {}
    void OnRequest(const Pellix::Protocol::Ctrl::CReqBoot&) override {}
    void OnRequest(const Pellix::Protocol::Ctrl::CQryVersionSpec&) override {}
    void OnRequest(const Pellix::Protocol::Ctrl::CReqSetSerial&) override {}
    void OnReply(const Pellix::Protocol::Ctrl::CRpyVersion& m) override { version = m.m_e; }
    void OnReply(const Pellix::Protocol::Ctrl::CRpyProtocol&) override {}
    void OnReply(const Pellix::Protocol::Ctrl::CRpyVersionSpec& m) override
    {
        specVersion = m.GetVersion();
        specBuild = m.GetBuild();
    }
    void OnReply(const Pellix::Protocol::Ctrl::CAckSetSerial& m) override { serialAck = int(m.m_value); }

    void Ask(const Pellix::Port::CMsgBase& msg)
    {
        uint8_t buffer[64];
        // The stream takes its size in bits: 64 bytes make 512. A message has to fit in that.
        Pellix::CBitStreamO s(buffer, sizeof buffer * 8);
        msg.Write(&s);
        SendAsync(s);
    }

    uint32_t version = 0;
    int specVersion = -1;
    int specBuild = -1;
    // Starts at -1 because 0 is a real answer; a value of 0 or more therefore means the
    // acknowledgement has arrived.
    int serialAck = -1;
};
}  // namespace CtrlProtocolTests

TEST_F(CtrlProtocol, InstrumentAnswersVersionAndSerialRequests)
{
    using namespace Pellix::Protocol::Ctrl;
    ASSERT_TRUE(PlugAndOpen());
    // Being local, it unregisters at the end of the test body, before TearDown destroys the port.
    CtrlProtocolTests::CAsker asker(port.get());
    asker.Ask(CQryVersion(&asker));
    asker.Ask(CQryVersionSpec(&asker));
    CReqSetSerial serial(&asker);
    serial.m_value = 4711;
    asker.Ask(serial);
    // Waits for the answer to the last request alone; the checks below rely on the two earlier
    // answers having come before it.
    ASSERT_TRUE(RunUntil([&] { return asker.serialAck >= 0; }));
    EXPECT_EQ(asker.version, 1u);
    // 510 and 7 are the version and build that the base fixture gives the simulated device.
    EXPECT_EQ(asker.specVersion, 510);
    EXPECT_EQ(asker.specBuild, 7);
    EXPECT_EQ(asker.serialAck, 0);
    EXPECT_EQ(responder->GetLog(), (std::vector<std::string>{"QryVersion", "QryVersionSpec 0", "ReqSetSerial 4711"}));
}
