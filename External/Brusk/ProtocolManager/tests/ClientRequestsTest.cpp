/*
 * Checks that the two enable entries send their switch to the simulated instrument and report
 * themselves as still waiting. The responders are attached to the device before the link opens,
 * and both clients report to one listener, which counts replies. Once two have come, the
 * responders' logs show which value each request carried.
 */
#include "External/Brusk/Protocol/Ctrl/tests/SimLink.h"
#include "External/Brusk/Protocol/InstrCtrl/InstrCtrl.h"
#include "External/Brusk/Protocol/MIDIX/MIDIX.h"
#include "External/Brusk/ProtocolManager/ClientRequests.h"
#include "tests/SimInstrument/Responders/InstrCtrlResponder.h"
#include "tests/SimInstrument/Responders/MIDIXResponder.h"

#include <gtest/gtest.h>

using namespace Brusk::ProtocolManager;
using SimLink::RunUntil;

namespace ClientRequestsTests
{
class CListener : public Brusk::Protocol::InstrCtrl::IInstrCtrl, public Brusk::Protocol::MIDIX::IMIDIX
{
public:
    void InstrCtrl_OnMessageSent(Pellix::Protocol::InstrCtrl::EResult result, wxString) override { ++replies; }
    void InstrCtrl_OnStroke(Brusk::Protocol::InstrCtrl::CStrokeEvent&) override {}
    void MIDIX_OnEnableReply(Pellix::Protocol::MIDIX::EResult) override { ++replies; }
    void MIDIX_OnMsg(Brusk::Protocol::MIDIX::CMIDIXEvent&) override {}
    // Raised by both reply callbacks whatever their result, so the total alone does not tell which
    // client was answered.
    int replies = 0;
};
}  // namespace ClientRequestsTests

using ClientRequests = SimLink::CLinkTest;

// The entries only send; the queue waits for the reply the connection hears.
TEST_F(ClientRequests, EnableEntriesSendTheirSwitchAndWait)
{
    SimInstrument::CInstrCtrlResponder instrCtrl(*device, Pellix::Protocol::InstrCtrl::eVersion2);
    SimInstrument::CMIDIXResponder midix(*device);
    ASSERT_TRUE(PlugAndOpen());
    ClientRequestsTests::CListener listener;
    Brusk::Protocol::InstrCtrl::CInstrCtrl instrCtrlClient(port.get(), Pellix::Protocol::InstrCtrl::eVersion2, &listener);
    Brusk::Protocol::MIDIX::CMIDIX midixClient(port.get(), &listener);

    CInstrCtrlEnable strokesOn(&instrCtrlClient, true);
    CMIDIXEnable notesOff(&midixClient, false);
    // Execute returns 0 for a request that was sent; the reply comes later, which is why
    // WasSynchronous must be false.
    EXPECT_EQ(strokesOn.Execute(), 0);
    EXPECT_FALSE(strokesOn.WasSynchronous());
    EXPECT_EQ(notesOff.Execute(), 0);
    EXPECT_FALSE(notesOff.WasSynchronous());
    // The logs are compared only after both replies, when the requests have certainly reached the
    // responders.
    ASSERT_TRUE(RunUntil([&] { return listener.replies == 2; }));
    EXPECT_EQ(instrCtrl.GetLog(), std::vector<std::string>{"ReqStrokeEnable 1"});
    EXPECT_EQ(midix.GetLog(), std::vector<std::string>{"ReqUpstreamEnable 0"});
}
