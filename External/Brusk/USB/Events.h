// The queued events of the USB layer: what the factory and the duplex stream
// hand to the GUI thread.
#pragma once

#include "External/Brusk/USB/Result.h"

#include <wx/event.h>

#include <cstdint>
#include <memory>

namespace Brusk::USB
{
class CEvent : public wxEvent
{
public:
    CEvent(wxEventType eventType, signed char deviceId, int id, const wxString& message);
    CEvent(const CEvent& other);

    wxString GetMessage() const { return m_message; }
    int GetDeviceID() const { return m_deviceId; }
    // The generation of the stream that posted the event (0 for factory
    // events); a stream's generation is never given to another stream.
    void SetOrigin(uint64_t generation) { m_origin = generation; }
    uint64_t GetOrigin() const { return m_origin; }
    wxEvent* Clone() const override { return new CEvent(*this); }

private:
    signed char m_deviceId;
    uint64_t m_origin = 0;
    wxString m_message;
};

class CResultEvent : public CEvent
{
public:
    CResultEvent(wxEventType eventType, signed char deviceId, int id, const wxString& message = wxString());

    const CResult& GetResult() const { return m_result; }
    void SetResult(const CResult& result) { m_result = result; }
    wxEvent* Clone() const override { return new CResultEvent(*this); }

private:
    CResult m_result;
};

class CIOEvent : public CResultEvent
{
public:
    CIOEvent(wxEventType eventType, signed char deviceId, int id);
    CIOEvent(const CIOEvent& other);
    CIOEvent& operator=(const CIOEvent&) = delete;

    // Replaces the bytes; keeps the size also when there is nothing to copy.
    void CopyDataIntoEvent(const unsigned char* data, unsigned long size);
    const unsigned char* GetData() const { return m_data.get(); }
    uint64_t GetDataSize() const { return m_dataSize; }
    void SetUserData(void* userData) { m_userData = userData; }
    void* GetUserData() const { return m_userData; }
    void SetTransactionID(int id) { m_transactionId = id; }
    int GetTransactionID() const { return m_transactionId; }
    wxEvent* Clone() const override { return new CIOEvent(*this); }

private:
    std::unique_ptr<unsigned char[]> m_data;
    uint64_t m_dataSize = 0;
    void* m_userData = nullptr;  // not owned
    int m_transactionId = -1;
};

wxDECLARE_EVENT(EVT_USB, CEvent);  // created, never posted
wxDECLARE_EVENT(EVT_USB_DEVICE_ADDED, CEvent);
wxDECLARE_EVENT(EVT_USB_DEVICE_REMOVED, CEvent);
wxDECLARE_EVENT(EVT_USB_DEVICE_ACCESS_DENIED, CEvent);
wxDECLARE_EVENT(EVT_USB_DEVICE_EXCEPTION, CEvent);
wxDECLARE_EVENT(EVT_USB_STREAM_OPENED, CEvent);
wxDECLARE_EVENT(EVT_USB_STREAM_CLOSED, CEvent);
wxDECLARE_EVENT(EVT_USB_STREAM_FAILURE, CResultEvent);
wxDECLARE_EVENT(EVT_USB_IO_STREAM_BULK_INPUT, CIOEvent);
wxDECLARE_EVENT(EVT_USB_IO_STREAM_INTERRUPT_INPUT, CIOEvent);
wxDECLARE_EVENT(EVT_USB_IO_STREAM_BULK_WRITTEN, CIOEvent);
}  // namespace Brusk::USB
