#include "External/Brusk/USB/LibusbBackend.h"
#include "External/Brusk/USB/Result.h"
#include "External/Brusk/USB/USBMan.h"
#include "External/Brusk/USB/tests/Recorder.h"

#include <gtest/gtest.h>

using namespace Brusk::USB;

namespace LibusbBackendTests
{
class CListener : public IUSBBackendListener
{
public:
    void Backend_DeviceArrived(unsigned) override { ++arrivals; }
    void Backend_DeviceLeft(uint32_t) override { ++removals; }
    void Backend_SystemWillSleep() override {}
    void Backend_SystemHasPoweredOn() override {}
    int arrivals = 0;
    int removals = 0;
};

// An id no bus can have: bus 255 is not assigned by the system.
constexpr unsigned kNoSuchDevice = 0xFFFF;
}  // namespace LibusbBackendTests

// Runs on any machine: with or without a USB bus, devices or hot-plug support.
TEST(LibusbBackend, StartsScansAndStopsWithoutAnInstrument)
{
    std::vector<std::function<void()>> posted;
    auto backend = CreateLibusbBackend([&](std::function<void()> f) { posted.push_back(std::move(f)); });
    LibusbBackendTests::CListener listener;
    const int started = backend->Start(&listener);
    // Either hot-plug is registered (0) or the registration's failure is answered as a code.
    EXPECT_LE(started, 0);
    const auto devices = backend->ListDevices();
    for (unsigned id : devices)
    {
        SDeviceInfo info;
        EXPECT_EQ(backend->GetDeviceInfo(id, &info), eSystem_Ok);
        EXPECT_EQ(info.locationId, id);
    }
    SDeviceInfo info;
    EXPECT_EQ(backend->GetDeviceInfo(LibusbBackendTests::kNoSuchDevice, &info), eSystem_NoDevice);
    UsbTestSupport::CLog log;
    UsbTestSupport::CStreamRecorder stream(log);
    struct CSink : IUSBTransferSink
    {
        void Backend_TransferCompleted(int, EPipe, int, unsigned long) override {}
    } sink;
    EXPECT_NE(backend->Open(LibusbBackendTests::kNoSuchDevice, &sink, 0), eSystem_Ok);
    uint8_t byte = 0;
    EXPECT_EQ(backend->SubmitTransfer(LibusbBackendTests::kNoSuchDevice, ePipe_BulkIn, 0x81, &byte, 1),
              eSystem_NoDevice);
    backend->Stop();
    // News queued before Stop is dropped, not delivered to a listener that has gone.
    for (auto& f : posted)
        f();
    EXPECT_EQ(listener.arrivals + listener.removals, 0);
}

TEST(LibusbBackend, ManagerOnTheRealBackendFindsNoInstrument)
{
    UsbTestSupport::CLog log;
    UsbTestSupport::CFactoryRecorder factory(log);
    {
        CUSBMan man(factory, 20, CreateLibusbBackend([](std::function<void()>) {}));
        man.UpdateDeviceDriverList();
        EXPECT_EQ(man.GetDeviceDriverCount(), 0);
        for (signed char port = 0; port < 20; ++port)
            EXPECT_FALSE(man.IsPortAllocated(port));
    }
    EXPECT_TRUE(log.Calls().empty());
}
