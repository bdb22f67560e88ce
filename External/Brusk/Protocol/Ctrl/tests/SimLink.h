#pragma once

// One simulated instrument on the simulated USB bus with a message port open
// to it, for the end-to-end tests of the protocol clients. Reply timers are
// shortened; responders built by a test on the device's port answer for the
// instrument.
#include "External/Brusk/Port/PortUSB.h"
#include "External/Brusk/Port/TimeoutHandler.h"
#include "External/Brusk/USB/Factory.h"
#include "External/Brusk/USB/USBMan.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "tests/SimInstrument/SimBackend.h"
#include "tests/SimInstrument/SimDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace SimLink
{
using SimInstrument::Bytes;
using UsbTestSupport::RunFor;
using UsbTestSupport::RunUntil;

// Reply time-out of the clients during these tests.
constexpr unsigned kShortTimeoutMs = 250;

// How long a test waits for a reply that must end a request before its
// time-out could. Sent while a CPromptReply lives, the request's time-out is
// twice as long, so the check holds however loaded the machine is.
constexpr unsigned kPromptLimitMs = 20000;

class CPromptReply
{
public:
    // A test that waits for the time-out as well asks for a shorter one.
    explicit CPromptReply(unsigned timeoutMs = 2 * kPromptLimitMs)
    {
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(timeoutMs, 0);
    }
    ~CPromptReply() { Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(kShortTimeoutMs, 0); }
    CPromptReply(const CPromptReply&) = delete;
    CPromptReply& operator=(const CPromptReply&) = delete;
};

class COwner : public wxEvtHandler
{
public:
    COwner()
    {
        Bind(Brusk::Port::EVT_PORTUSB_OPENED, [this](Brusk::Port::CPortUSBEvent&) { ++opened; });
        Bind(Brusk::Port::EVT_PORTUSB_CLOSED, [this](Brusk::Port::CPortUSBEvent&) { ++closed; });
        Bind(Brusk::Port::EVT_PORTUSB_FAILURE, [this](Brusk::Port::CPortUSBEvent&) { ++failures; });
        Bind(Brusk::Port::EVT_PORTUSB_ACCESS_DENIED, [](Brusk::Port::CPortUSBEventEx&) {});
        Bind(Brusk::USB::EVT_USB_DEVICE_ADDED, [](Brusk::USB::CEvent&) {});
        Bind(Brusk::USB::EVT_USB_DEVICE_REMOVED, [](Brusk::USB::CEvent&) {});
    }
    int opened = 0;
    int closed = 0;
    int failures = 0;
};

class CLinkTest : public ::testing::Test
{
protected:
    static constexpr int kInstrumentId = 3;

    void SetUp() override
    {
        Brusk::USB::CUSBMan::S_SetBackendFactory([this] { return sim; });
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(kShortTimeoutMs, 0);
        factory = std::make_unique<Brusk::USB::CFactory>(&owner, -1);
        factory->GetManager()->UpdateDeviceDriverList();
        SimInstrument::SIdentity id;
        id.productId = kInstrumentId;
        id.product = "Vorta 4";
        id.version = 510;
        id.build = 7;
        id.maxBulkBufferSize = 0x8000;
        device = std::make_shared<SimInstrument::CSimDevice>(id);
    }

    void TearDown() override
    {
        port.reset();
        factory.reset();
        Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
    }

    // Plugs the instrument and opens a port to it; true when it reported open.
    bool PlugAndOpen()
    {
        nativeId = sim->Plug(device);
        RunFor(5);
        const Brusk::USB::CDeviceSpec spec(Pellix::EInstrumentId(kInstrumentId), Pellix::USB::eInterfaceType_Main);
        port = std::make_unique<Brusk::Port::CPortUSB>(factory.get(), spec, &owner, Brusk::USB::ePendingMode_Wait);
        return RunUntil([&] { return owner.opened > 0 || owner.failures > 0; }) && port->IsConnected();
    }

    void Unplug()
    {
        sim->Unplug(nativeId);
        RunUntil([&] { return owner.closed > 0; });
    }

    // The frames the program wrote, of one protocol.
    std::vector<Bytes> FramesOf(unsigned protocolId) const
    {
        std::vector<Bytes> out;
        for (const Bytes& f : device->GetFrames())
            if (f.size() >= 8 && f[7] == protocolId && f[4] == 0 && f[5] == 0 && f[6] == 0)
                out.push_back(f);
        return out;
    }

    std::shared_ptr<SimInstrument::CSimBackend> sim = std::make_shared<SimInstrument::CSimBackend>();
    COwner owner;
    std::unique_ptr<Brusk::USB::CFactory> factory;
    std::shared_ptr<SimInstrument::CSimDevice> device;
    std::unique_ptr<Brusk::Port::CPortUSB> port;
    unsigned nativeId = 0;
};
}  // namespace SimLink
