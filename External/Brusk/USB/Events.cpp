/*
 * Defines the event types and the copying that lets an event outlive the call that made it. Clone
 * runs the copy constructor, and wxWidgets clones an event when it is queued, so what a handler
 * reads later comes from the copy. For that reason the I/O event duplicates its bytes, while its
 * user data pointer is copied as it is.
 */
#include "External/Brusk/USB/Events.h"

#include <cstring>

namespace Brusk::USB
{
wxDEFINE_EVENT(EVT_USB, CEvent);
wxDEFINE_EVENT(EVT_USB_DEVICE_ADDED, CEvent);
wxDEFINE_EVENT(EVT_USB_DEVICE_REMOVED, CEvent);
wxDEFINE_EVENT(EVT_USB_DEVICE_ACCESS_DENIED, CEvent);
wxDEFINE_EVENT(EVT_USB_DEVICE_EXCEPTION, CEvent);
wxDEFINE_EVENT(EVT_USB_STREAM_OPENED, CEvent);
wxDEFINE_EVENT(EVT_USB_STREAM_CLOSED, CEvent);
wxDEFINE_EVENT(EVT_USB_STREAM_FAILURE, CResultEvent);
wxDEFINE_EVENT(EVT_USB_IO_STREAM_BULK_INPUT, CIOEvent);
wxDEFINE_EVENT(EVT_USB_IO_STREAM_INTERRUPT_INPUT, CIOEvent);
wxDEFINE_EVENT(EVT_USB_IO_STREAM_BULK_WRITTEN, CIOEvent);

CEvent::CEvent(wxEventType eventType, signed char deviceId, int id, const wxString& message)
    : wxEvent(id, eventType), m_deviceId(deviceId), m_message(message)
{
}

// The message is copied character by character, so a queued copy shares no
// string storage with the thread that built the event.
CEvent::CEvent(const CEvent& other)
    : wxEvent(other), m_deviceId(other.m_deviceId), m_origin(other.m_origin), m_message(other.m_message.wc_str())
{
}

CResultEvent::CResultEvent(wxEventType eventType, signed char deviceId, int id, const wxString& message)
    : CEvent(eventType, deviceId, id, message)
{
}

CIOEvent::CIOEvent(wxEventType eventType, signed char deviceId, int id) : CResultEvent(eventType, deviceId, id) {}

CIOEvent::CIOEvent(const CIOEvent& other)
    : CResultEvent(other), m_userData(other.m_userData), m_transactionId(other.m_transactionId)
{
    // With null data and a size of 64, the copy also has null data and a size of 64.
    CopyDataIntoEvent(other.m_data.get(), static_cast<unsigned long>(other.m_dataSize));
}

void CIOEvent::CopyDataIntoEvent(const unsigned char* data, unsigned long size)
{
    // The old buffer is freed first, so data must not point into this event's own bytes.
    m_data.reset();
    m_dataSize = size;
    if (data && size)
    {
        m_data.reset(new unsigned char[size]);
        std::memcpy(m_data.get(), data, size);
    }
}
}  // namespace Brusk::USB
