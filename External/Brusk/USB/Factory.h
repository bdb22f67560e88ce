// The USB factory: owns the device manager, turns its arrivals, removals and
// device-level errors into queued events, and opens duplex streams.
#pragma once

#include "External/Brusk/Application/EventHandlerEx.h"
#include "External/Brusk/USB/DeviceCap.h"
#include "External/Brusk/USB/USBMan.h"

#include <memory>

namespace Brusk::USB
{
class CStreamDuplex;

enum EPendingMode
{
    // When no device matches, a stream that waits for one is returned.
    ePendingMode_Wait = 0,
    // When no device matches, the open answers null.
    ePendingMode_NoWait = 1,
};

class CFactory : public Brusk::CEventHandlerEx, public IFactoryCallback
{
public:
    static constexpr int s_kPortCount = 20;

    // Walks the allocated ports of the whole table.
    class Iterator
    {
    public:
        explicit Iterator(signed char port) : m_port(port) {}
        Iterator& operator++();
        CDeviceCap* operator*() const;
        bool operator!=(const Iterator& other) const { return m_port != other.m_port; }
        signed char GetPort() const { return m_port; }

    private:
        signed char m_port;
    };

    CFactory(wxEvtHandler* handler, int id);
    explicit CFactory(int id);
    ~CFactory() override;
    CFactory(const CFactory&) = delete;
    CFactory& operator=(const CFactory&) = delete;

    // Creates the manager (again) and requests the first scan.
    void Init();

    uint16_t GetDeviceCount() const;
    CDeviceCap* GetDeviceCap(signed char port) const;
    void Ignore(signed char port);
    void RescanAllDevices() {}

    Iterator Begin() const;
    Iterator End() const { return Iterator(-1); }

    // A new stream owned by the caller, or null (mode ePendingMode_NoWait and no free compatible device).
    CStreamDuplex* OpenDevice(const CDeviceSpec& spec, wxEvtHandler* handler, int id, EPendingMode mode);
    CStreamDuplex* OpenDevice(const CDeviceSpec& spec, EPendingMode mode) { return OpenDevice(spec, nullptr, 0, mode); }

    void SendEvent(wxEventType eventType, signed char deviceId, const wxString& message);

    CUSBMan* GetManager() const { return m_manager.get(); }

    static CFactory* g_factory;

    // IFactoryCallback
    void DeviceAddedCallback(signed char port) override;
    void DeviceRemovedCallback(signed char port) override;
    void ErrorCallback(const CResult& result) override;
    void ErrorCallback(signed char port, const CResult& result) override;

private:
    std::unique_ptr<CUSBMan> m_manager;
};
}  // namespace Brusk::USB
