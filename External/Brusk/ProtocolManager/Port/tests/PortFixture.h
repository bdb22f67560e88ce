#pragma once

// The simulated bus under the port managers, with short reply and reconnect
// timers, and an owner that records what it hears.
#include "External/Brusk/Port/PortUSB.h"
#include "External/Brusk/Port/TimeoutHandler.h"
#include "External/Brusk/ProtocolManager/Port/DeviceCapExt.h"
#include "External/Brusk/ProtocolManager/Port/PortManagerBase.h"
#include "External/Brusk/USB/USBMan.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "tests/SimInstrument/Plug/PluggedInstrument.h"
#include "tests/SimInstrument/Responders/CtrlResponder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PortFixture
{
using UsbTestSupport::RunFor;
using UsbTestSupport::RunUntil;

// Long enough that a loaded machine (tests run side by side) still answers in time.
constexpr unsigned kReplyTimeoutMs = 300;
// Instrument ids: one the connection accepts, one it does not.
constexpr int kAccepted = 3;
constexpr int kOther = 9;

class CRecordingOwner : public Brusk::ProtocolManager::IPortManager
{
public:
    void OnPortOpened() override
    {
        log.push_back("opened");
        if (manager)
            opened.push_back(manager->GetDeviceCapExt());
    }
    void OnPortClosed() override { log.push_back("closed"); }
    void OnPortError(const wxString& text) override { log.push_back("error: " + text.ToStdString()); }
    void OnPortErrorDialog(const wxString& message, const wxString& title) override
    {
        log.push_back("dialog: " + title.ToStdString());
        dialogs.push_back(message.ToStdString());
    }
    void Select_OnShutdownRequest() override
    {
        log.push_back("shutdown request");
        if (onShutdownRequest)
            onShutdownRequest();
    }

    // The calls without the USB failures, which depend on how a cable is pulled.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        for (const std::string& entry : log)
            if (entry.rfind("error: ", 0) != 0)
                calls.push_back(entry);
        return calls;
    }

    Brusk::ProtocolManager::CPortManagerBase* manager = nullptr;
    std::vector<std::string> log;
    std::vector<std::string> dialogs;
    // The capabilities the manager gave at each OnPortOpened.
    std::vector<Brusk::ProtocolManager::CDeviceCapExt> opened;
    std::function<void()> onShutdownRequest;
};

class CPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Brusk::USB::CUSBMan::S_SetBackendFactory([this] { return bus; });
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(kReplyTimeoutMs, 0);
        Brusk::Port::CPortUSB::S_SetReconnectDelayForTests(20);
    }
    void TearDown() override
    {
        instruments.clear();
        Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(Brusk::USB::CUSBMan::s_kScanDelayMs);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
        Brusk::Port::CPortUSB::S_SetReconnectDelayForTests(0);
    }

    SimInstrument::CPluggedInstrument& Plug(uint16_t productId, const std::string& serial,
                                            uint16_t interfaceType = 0, uint16_t version = 301,
                                            const std::string& product = "Tavlo X")
    {
        instruments.push_back(std::make_unique<SimInstrument::CPluggedInstrument>(
            *bus, SimInstrument::MakeIdentity(productId, version, 12, 1, interfaceType, product, serial)));
        return *instruments.back();
    }

    std::shared_ptr<SimInstrument::CSimBackend> bus = std::make_shared<SimInstrument::CSimBackend>();
    std::vector<std::unique_ptr<SimInstrument::CPluggedInstrument>> instruments;
    CRecordingOwner owner;
};
}  // namespace PortFixture
