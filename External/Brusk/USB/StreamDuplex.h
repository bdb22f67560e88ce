// One duplex stream on one port (one instrument): posts the port's data,
// write completions, failures and closing as queued events, and offers the
// writes.
#pragma once

#include "External/Brusk/Application/EventHandlerEx.h"
#include "External/Brusk/USB/DeviceFilter.h"
#include "External/Brusk/USB/Events.h"
#include "External/Brusk/USB/USBMan.h"

#include <atomic>

namespace Brusk::USB
{
class CFactory;

class CStreamDuplex : public Brusk::CEventHandlerEx, public IStreamCallback
{
public:
    // A stream on that port, opened at once.
    CStreamDuplex(CFactory* factory, signed char port, wxEvtHandler* handler, int id);
    // A stream that waits for a compatible arrival.
    CStreamDuplex(CFactory* factory, const CDeviceSpec& spec, wxEvtHandler* handler, int id);
    ~CStreamDuplex() override;
    CStreamDuplex(const CStreamDuplex&) = delete;
    CStreamDuplex& operator=(const CStreamDuplex&) = delete;

    void Close();
    void AcceptEvents(bool accept) { m_acceptEvents = accept; }
    signed char GetDeviceID() const { return m_deviceId; }
    bool IsOpen() const;
    CDeviceCap* GetDeviceCap() const;
    const CDeviceSpec& GetSpec() const { return m_spec; }
    // Tells this stream's events from those of any other stream, also of one
    // that was created at the same address after this one was deleted.
    uint64_t GetGeneration() const { return m_generation; }

    // Throw XUSBException.
    unsigned long WriteSync(const void* data, unsigned long size);
    int WriteAsync(const void* data, unsigned long size, void* userData);

    static std::string GetNativeErrorString(const CResult& result) { return GetResultText(result); }

    // IStreamCallback (I/O thread, except StreamClosedCallback)
    void InterruptInputCallback(const CResult& result, void* data, unsigned long size) override;
    void BulkInputCallback(const CResult& result, void* data, unsigned long size) override;
    void BulkWrittenCallback(const CResult& result, unsigned long size, void* userData, int transactionId) override;
    void ErrorCallback(const CResult& result) override;
    void StreamClosedCallback() override;

private:
    void OnDeviceAdded(CEvent& event);
    void Open(signed char port);
    void PostSimple(wxEventType type);
    void PostFailure(const CResult& result);
    void PostIO(wxEventType type, const CResult& result, const void* data, unsigned long size, void* userData,
                int transactionId);

    const uint64_t m_generation;
    CFactory* m_factory;
    std::atomic<signed char> m_deviceId{-1};
    CUSBMan* m_manager;
    CDeviceSpec m_spec;
    std::atomic<bool> m_acceptEvents{true};
};
}  // namespace Brusk::USB
