/*
 * Checks the single-instrument port manager over the simulated bus: what its owner hears when a
 * device is opened and queried, passed over, refused, busy or unplugged. Tests call Start
 * themselves, so that they can change the bus before the manager exists. Capabilities are read
 * from the manager, which gives the shared null object while nothing is open, or from the copies
 * the owner records at each "opened". After the expected call the tests keep running for some
 * multiple of the 300 ms reply timeout, so that a late second call would show up in the log.
 */
#include "External/Brusk/ProtocolManager/Port/PortManager.h"
#include "External/Brusk/ProtocolManager/Port/tests/PortFixture.h"
#include "External/Brusk/USB/DeviceFilter.h"
#include "External/Brusk/USB/Result.h"

using Brusk::ProtocolManager::CDeviceCapExt;
using Brusk::ProtocolManager::CPortManager;
using Pellix::Port::EProtocolID;
using PortFixture::kAccepted;
using PortFixture::RunFor;
using PortFixture::RunUntil;

namespace PortManagerTests
{
class PortManager : public PortFixture::CPortTest
{
protected:
    void TearDown() override
    {
        // The manager goes first, so that it hears nothing of the instruments the base clears.
        manager.reset();
        CPortTest::TearDown();
    }
    void Start()
    {
        // Accepts any interface type, so that trace and monitor interfaces get as far as being
        // opened and the manager itself has to decide about them.
        const Brusk::USB::CDeviceSpec filter(std::vector<Pellix::EInstrumentId>{Pellix::EInstrumentId(kAccepted)},
                                             Pellix::USB::eInterfaceType_Any);
        manager = std::make_unique<CPortManager>(owner, filter);
        owner.manager = manager.get();
    }
    // Expects -1 in the identity fields and every protocol slot unsupported with version 0. The
    // result is false after any earlier failure in the running test too, not just one found here.
    bool ExpectNullCaps(const CDeviceCapExt& caps)
    {
        EXPECT_EQ(caps.GetDeviceID(), -1);
        EXPECT_EQ(int(caps.GetProductID()), -1);
        EXPECT_EQ(int(caps.GetInterfaceType()), -1);
        for (unsigned i = 0; i < CDeviceCapExt::s_kProtocolCnt; ++i)
        {
            EXPECT_FALSE(caps.Protocol_IsSupported(EProtocolID(i))) << "slot " << i;
            EXPECT_EQ(caps.Protocol_GetVersion(EProtocolID(i)), 0) << "slot " << i;
        }
        return !::testing::Test::HasFailure();
    }
    // The control responder of the instrument answers nothing.
    SimInstrument::CPluggedInstrument& PlugSilent()
    {
        // The device still opens, but the capability query gets no reply and has to run into its
        // timeout.
        auto& instrument = Plug(kAccepted, "SILENT");
        instrument.Ctrl().SetSilent(true);
        return instrument;
    }

    std::unique_ptr<CPortManager> manager;
};
}  // namespace PortManagerTests

using PortManagerTests::PortManager;

TEST_F(PortManager, InterfaceTypeDecidesWhatHappensToAnOpenedDevice)
{
    struct SCase
    {
        const char* name;
        uint16_t interfaceType;
        std::vector<std::string> log;
        const char* openedSerial;  // the device whose capabilities the owner got
    };
    // Types 1 and 2 are skipped quietly and the next device is taken. Type 5 ends in a dialog, and
    // NEXT is not opened after it either.
    const SCase cases[] = {
        {"instrument interface is queried", 0, {"opened"}, "FIRST"},
        {"trace interface is passed over", 1, {"opened"}, "NEXT"},
        {"monitor interface is passed over", 2, {"opened"}, "NEXT"},
        {"older instrument OS is refused", 5, {"dialog: Instrument OS Not Supported"}, nullptr},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Start();
        auto& first = Plug(kAccepted, "FIRST", c.interfaceType);
        // The second number of a pair is the version: the 9 expected for file transfer below comes
        // from {12, 9}.
        first.Ctrl().SetProtocols({{6, 1}, {7, 0}, {12, 9}});
        // NEXT is plugged only after the manager has tried to open FIRST. With both present from
        // the start, NEXT could be opened first and the case would prove nothing.
        ASSERT_TRUE(RunUntil([&] { return first.Device().GetOpenAttempts() > 0; }));
        RunFor(50);
        Plug(kAccepted, "NEXT");
        RunUntil([&] { return !owner.log.empty(); });
        // 600 ms, twice the reply timeout, so a second "opened" or a late dialog would be in the
        // log by now.
        RunFor(2 * PortFixture::kReplyTimeoutMs);
        EXPECT_EQ(owner.log, c.log);
        if (c.openedSerial)
        {
            ASSERT_EQ(owner.opened.size(), 1u);
            const CDeviceCapExt& caps = owner.opened[0];
            EXPECT_EQ(caps.GetSerialNumber(), c.openedSerial);
            EXPECT_EQ(&manager->GetDeviceCapExt(), &manager->GetDeviceCapExt());
            if (c.interfaceType == 0)
            {
                EXPECT_TRUE(caps.Protocol_IsSupported(Pellix::Port::eProtocolFileTransfer));
                EXPECT_EQ(caps.Protocol_GetVersion(Pellix::Port::eProtocolFileTransfer), 9);
                EXPECT_TRUE(caps.Protocol_IsSupported(Pellix::Port::eProtocolUI));
                EXPECT_FALSE(caps.Protocol_IsSupported(Pellix::Port::eProtocolInstrCtrl));
                EXPECT_EQ(caps.Protocol_GetVersion(Pellix::Port::eProtocolInstrCtrl), 0);
            }
        }
        else
        {
            EXPECT_EQ(owner.dialogs,
                      std::vector<std::string>{"The OS version in the instrument is not supported by this "
                                               "application.\nPlease upgrade instrument OS and try again."});
            EXPECT_TRUE(ExpectNullCaps(manager->GetDeviceCapExt()));
        }
        // The manager goes before the instruments, so that clearing them logs no "closed". The
        // fresh owner has a null manager pointer until Start sets it for the next case.
        manager.reset();
        instruments.clear();
        owner = {};
    }
}

TEST_F(PortManager, SilentInstrumentStillOpensOnceWithNothingSupported)
{
    Start();
    PlugSilent();
    ASSERT_TRUE(RunUntil([&] { return !owner.log.empty(); }));
    // The query's timeout must not lead to a second "opened" after the first.
    RunFor(2 * PortFixture::kReplyTimeoutMs);
    EXPECT_EQ(owner.log, std::vector<std::string>{"opened"});
    const CDeviceCapExt& caps = manager->GetDeviceCapExt();
    // The serial number is known although the control responder answered nothing, so it does not
    // depend on the query.
    EXPECT_EQ(caps.GetSerialNumber(), "SILENT");
    for (unsigned i = 0; i < CDeviceCapExt::s_kProtocolCnt; ++i)
    {
        EXPECT_FALSE(caps.Protocol_IsSupported(EProtocolID(i))) << "slot " << i;
        EXPECT_EQ(caps.Protocol_GetVersion(EProtocolID(i)), 0) << "slot " << i;
    }
}

TEST_F(PortManager, NoDeviceMeansTheNullCapabilitiesBeforeAndAfter)
{
    Start();
    EXPECT_TRUE(ExpectNullCaps(manager->GetDeviceCapExt()));
    // The null object is compared by address here and again after the unplug, so capabilities that
    // merely look empty would not pass.
    EXPECT_EQ(&manager->GetDeviceCapExt(), &CDeviceCapExt::g_nullCapExt);
    auto& instrument = Plug(kAccepted, "ONE");
    ASSERT_TRUE(RunUntil([&] { return owner.log.size() == 1; }));
    EXPECT_EQ(manager->GetDeviceCapExt().GetSerialNumber(), "ONE");
    EXPECT_TRUE(manager->GetPort()->IsConnected());

    instrument.Unplug();
    // Uses Calls() because pulling the cable may also log USB errors, whose number is not fixed.
    ASSERT_TRUE(RunUntil([&] { return owner.Calls().size() == 2; }));
    EXPECT_EQ(owner.Calls(), (std::vector<std::string>{"opened", "closed"}));
    EXPECT_EQ(&manager->GetDeviceCapExt(), &CDeviceCapExt::g_nullCapExt);
    EXPECT_TRUE(ExpectNullCaps(manager->GetDeviceCapExt()));
}

TEST_F(PortManager, DeviceHeldElsewhereGivesTheDialog)
{
    Start();
    Plug(kAccepted, "BUSY").Device().SetBusyOpens(1000);
    ASSERT_TRUE(RunUntil([&] { return !owner.dialogs.empty(); }));
    // Counts single entries instead of comparing the whole log, so other entries may appear, but
    // the dialog has to come exactly once.
    EXPECT_EQ(std::count(owner.log.begin(), owner.log.end(), "dialog: Unable To Contact Instrument"), 1);
    EXPECT_EQ(owner.dialogs[0],
              "Unable to contact the Tavlo instrument connected to the USB-port. The instrument appears to be in use "
              "by another application.\n\nPlease make sure that you have no other Tavlo applications running, then "
              "re-connect instrument or restart this application.");
    EXPECT_EQ(std::count(owner.log.begin(), owner.log.end(), "opened"), 0);
}

TEST_F(PortManager, FailedUSBStartLeavesNoPortAndNoEvents)
{
    // Replaces the factory set in SetUp and must do so before Start, since making the manager is
    // what starts USB. The base TearDown resets the factory.
    Brusk::USB::CUSBMan::S_SetBackendFactory([]() -> std::shared_ptr<Brusk::USB::IUSBBackend> {
        throw Brusk::USB::XUSBException(Brusk::USB::eResult_OpenFailed, Brusk::USB::eSystem_NotSupported);
    });
    Start();
    // There is no port object at all here, unlike the multi-instrument manager, which gives an
    // unconnected port when nothing is selected.
    EXPECT_EQ(manager->GetPort(), nullptr);
    EXPECT_EQ(&manager->GetDeviceCapExt(), &CDeviceCapExt::g_nullCapExt);
    RunFor(100);
    EXPECT_TRUE(owner.log.empty());
}

TEST_F(PortManager, SecondOpenReplacesTheRunningQuery)
{
    Start();
    auto& instrument = PlugSilent();
    // One logged request means that the first query is under way and waiting for its reply.
    ASSERT_TRUE(RunUntil([&] { return instrument.Ctrl().GetLog().size() == 1; }));
    // A second opened event is handed to the manager directly, while the device stays plugged and
    // the first query is still unanswered.
    Brusk::Port::CPortUSBEvent again(Brusk::Port::EVT_PORTUSB_OPENED, -1);
    manager->ProcessEvent(again);
    ASSERT_TRUE(RunUntil([&] { return instrument.Ctrl().GetLog().size() == 2; }));
    // 900 ms outlasts the 300 ms timeouts of both queries. If the first query were still alive,
    // its timeout would add another "opened".
    RunFor(3 * PortFixture::kReplyTimeoutMs);
    EXPECT_EQ(owner.log, std::vector<std::string>{"opened"});
}

TEST_F(PortManager, UnplugDuringTheQueryDropsIt)
{
    Start();
    auto& instrument = PlugSilent();
    // Unplugging only after the request has arrived makes sure that a query is running.
    ASSERT_TRUE(RunUntil([&] { return instrument.Ctrl().GetLog().size() == 1; }));
    instrument.Unplug();
    ASSERT_TRUE(RunUntil([&] { return !owner.log.empty(); }));
    RunFor(3 * PortFixture::kReplyTimeoutMs);
    // The owner hears "closed" without an "opened" before it, so an owner has to cope with a close
    // it was not prepared for.
    EXPECT_EQ(owner.Calls(), std::vector<std::string>{"closed"});
    EXPECT_EQ(&manager->GetDeviceCapExt(), &CDeviceCapExt::g_nullCapExt);
}
