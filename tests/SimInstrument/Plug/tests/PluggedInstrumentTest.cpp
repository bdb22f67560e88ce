/*
 * Checks that simulated instruments plugged into a simulated USB bus appear in the USB layer with
 * the identities they were given, and that they vanish and return as they are unplugged and
 * plugged again. The fixture puts the simulated bus behind the USB manager, and the test compares
 * what the factory lists with what it placed on the bus. Each change is awaited through the event
 * loop before anything that depends on it is checked.
 */
#include "External/Brusk/USB/Factory.h"
#include "External/Brusk/USB/USBMan.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "tests/SimInstrument/Plug/PluggedInstrument.h"

#include <gtest/gtest.h>

using SimInstrument::CPluggedInstrument;
using SimInstrument::MakeIdentity;

namespace PluggedInstrumentTests
{
class PluggedInstrument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the factory is built, so the simulated bus is already in place when the
        // driver list is updated.
        Brusk::USB::CUSBMan::S_SetBackendFactory([this] { return bus; });
        factory = std::make_unique<Brusk::USB::CFactory>(&sink, -1);
        factory->GetManager()->UpdateDeviceDriverList();
    }
    void TearDown() override
    {
        factory.reset();
        // The installed lambda captures this fixture, so it must not stay behind once the fixture
        // is gone.
        Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
    }
    // The identities the USB layer read, by serial number.
    std::map<std::string, const Brusk::USB::CDeviceCap*> Attached() const
    {
        std::map<std::string, const Brusk::USB::CDeviceCap*> out;
        // Devices with the same serial number collapse into one entry, so the sizes the test waits
        // for count distinct serials.
        for (auto it = factory->Begin(); it != factory->End(); ++it)
            out[(*it)->GetSerialNumber().ToStdString()] = *it;
        return out;
    }

    std::shared_ptr<SimInstrument::CSimBackend> bus = std::make_shared<SimInstrument::CSimBackend>();
    wxEvtHandler sink;
    std::unique_ptr<Brusk::USB::CFactory> factory;
};
}  // namespace PluggedInstrumentTests

using PluggedInstrumentTests::PluggedInstrument;

TEST_F(PluggedInstrument, SeveralInstrumentsComeAndGoWithTheirIdentities)
{
    SimInstrument::SPlugSides sides;
    sides.display = true;
    sides.fileTransfer = true;
    CPluggedInstrument first(*bus, MakeIdentity(3, 301, 12, 4, 0, "Tavlo A", "S-1"), sides);
    auto second = std::make_unique<CPluggedInstrument>(*bus, MakeIdentity(9, 250, 0, 0, 1, "Tavlo B", "S-2"));
    // Fatal on failure, because the at() lookups below throw when a serial is missing.
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return Attached().size() == 2; }));

    const auto seen = Attached();
    const Brusk::USB::CDeviceCap& capsA = *seen.at("S-1");
    EXPECT_EQ(int(capsA.GetProductID()), 3);
    EXPECT_EQ(capsA.GetVersion(), 301);
    EXPECT_EQ(capsA.GetBuild(), 12);
    EXPECT_EQ(capsA.GetModel(), 4);
    EXPECT_EQ(capsA.GetProductName(), "Tavlo A");
    EXPECT_EQ(int(capsA.GetInterfaceType()), 0);
    EXPECT_EQ(int(seen.at("S-2")->GetInterfaceType()), 1);
    // Only the sides asked for exist.
    EXPECT_NE(first.Display(), nullptr);
    EXPECT_NE(first.FileSystem(), nullptr);
    EXPECT_EQ(first.InstrCtrl(), nullptr);
    EXPECT_EQ(second->Display(), nullptr);

    second.reset();
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return Attached().size() == 1; }));
    first.Unplug();
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return Attached().empty(); }));
    first.Plug();
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return Attached().count("S-1") == 1; }));
}
