/*
 * Ties one port of the device manager to one event handler. A stream gets its port from its
 * constructor or, while it has none, from the first fitting arrival that OnDeviceAdded sees. The
 * manager then reports through the IStreamCallback methods, which turn each report into a queued
 * event, because the I/O callbacks run on another thread than the handler's. m_deviceId links both
 * sides: it is atomic, and -1 means that the stream has no port.
 */
#include "External/Brusk/USB/StreamDuplex.h"

#include "External/Brusk/USB/Factory.h"

#include <memory>

namespace Brusk::USB
{
namespace StreamDuplexDetail
{
// Incremented before use, so the first stream gets 1 and 0 is never handed out at the start.
// Atomic, so that two streams created at the same time still get different numbers.
std::atomic<uint64_t> g_lastGeneration{0};
}  // namespace StreamDuplexDetail

CStreamDuplex::CStreamDuplex(CFactory* factory, signed char port, wxEvtHandler* handler, int id)
    : CEventHandlerEx(id),
      m_generation(++StreamDuplexDetail::g_lastGeneration),
      m_factory(factory),
      m_manager(factory->GetManager()),
      m_spec(kInstrumentNotRead, Pellix::USB::eInterfaceType_Main)
{
    SetEventHandler(handler);
    Bind(EVT_USB_DEVICE_ADDED, &CStreamDuplex::OnDeviceAdded, this);
    // Set before OpenPort, which receives this as the callback: an event posted while the open is
    // still running already carries the port.
    m_deviceId = port;
    try
    {
        m_manager->OpenPort(port, this, true);
        const CDeviceCap* caps = m_manager->GetCaps(port);
        // From now on the stream accepts exactly this kind of device.
        m_spec = CDeviceSpec(caps->GetProductID(), caps->GetInterfaceType());
        PostSimple(EVT_USB_STREAM_OPENED);
    }
    catch (const XUSBException& e)
    {
        // A failed open that freed the entry leaves the stream without a
        // port, so that it never closes a device that later takes the entry.
        if (!m_manager->IsPortAllocated(port))
            m_deviceId = -1;
        PostFailure(e.GetResult());
    }
    // Registered after a failed open too, so that a stream left without a port can still be
    // offered later arrivals.
    m_factory->PushEventHandler(this);
}

CStreamDuplex::CStreamDuplex(CFactory* factory, const CDeviceSpec& spec, wxEvtHandler* handler, int id)
    : CEventHandlerEx(id),
      m_generation(++StreamDuplexDetail::g_lastGeneration),
      m_factory(factory),
      m_manager(factory->GetManager()),
      m_spec(spec)
{
    SetEventHandler(handler);
    Bind(EVT_USB_DEVICE_ADDED, &CStreamDuplex::OnDeviceAdded, this);
    m_factory->PushEventHandler(this);
}

CStreamDuplex::~CStreamDuplex()
{
    // Leave the factory's handlers before closing, so that no arrival is passed to a stream that
    // is being torn down.
    m_factory->RemoveEventHandler(this);
    Close();
}

void CStreamDuplex::Close()
{
    // Read once into a local: StreamClosedCallback may set the member to -1 between the test and
    // the call. Close itself leaves the member alone.
    const signed char port = m_deviceId;
    if (port >= 0 && m_manager->IsPortAllocated(port))
        m_manager->ClosePort(port);
}

bool CStreamDuplex::IsOpen() const
{
    const signed char port = m_deviceId;
    return port >= 0 && m_manager->IsPortOpen(port);
}

CDeviceCap* CStreamDuplex::GetDeviceCap() const
{
    const signed char port = m_deviceId;
    return port >= 0 ? m_manager->GetCaps(port) : nullptr;
}

unsigned long CStreamDuplex::WriteSync(const void* data, unsigned long size)
{
    // Without a port the write fails here and does not reach the manager. GetResultText words this
    // exception as "Bulk pipe write failed: " followed by the LIBUSB_ERROR_NO_DEVICE text.
    const signed char port = m_deviceId;
    if (port < 0)
        throw XUSBException(eResult_BulkWriteFailed, eSystem_NoDevice);
    return m_manager->WriteSync(port, data, size);
}

int CStreamDuplex::WriteAsync(const void* data, unsigned long size, void* userData)
{
    const signed char port = m_deviceId;
    if (port < 0)
        throw XUSBException(eResult_BulkWriteFailed, eSystem_NoDevice);
    return m_manager->WriteAsync(port, data, size, userData);
}

void CStreamDuplex::OnDeviceAdded(CEvent& event)
{
    if (!m_acceptEvents)
        return;
    const auto port = static_cast<signed char>(event.GetDeviceID());
    const CDeviceCap* caps = m_manager->GetCaps(port);
    if (!caps)
        return;
    // Skip passes the arrival on, so that another handler may take a device this stream does not
    // want. An arrival the stream does take is not skipped, even if the open then fails.
    if (m_deviceId >= 0 || !caps->IsCompatible(m_spec) || caps->IsIgnored() || m_manager->IsPortOpen(port))
    {
        event.Skip();
        return;
    }
    m_deviceId = port;
    try
    {
        m_manager->OpenPort(port, this, true);
        PostSimple(EVT_USB_STREAM_OPENED);
    }
    catch (const XUSBException& e)
    {
        // Cleared before posting, so the failure event carries -1 and the stream is free for the
        // next arrival.
        m_deviceId = -1;
        PostFailure(e.GetResult());
    }
}

void CStreamDuplex::PostSimple(wxEventType type)
{
    CEvent event(type, m_deviceId, GetEventID(), wxString());
    event.SetOrigin(m_generation);
    EmitPendingEvent(event);
}

void CStreamDuplex::PostFailure(const CResult& result)
{
    CResultEvent event(EVT_USB_STREAM_FAILURE, m_deviceId, GetEventID());
    event.SetOrigin(m_generation);
    event.SetResult(result);
    EmitPendingEvent(event);
}

// Does not look at m_acceptEvents: AcceptEvents(false) holds back arrivals and ErrorCallback,
// while data, write completions and closing are still posted.
void CStreamDuplex::PostIO(wxEventType type, const CResult& result, const void* data, unsigned long size,
                           void* userData, int transactionId)
{
    // Queued as built: a copy for the queue would copy every received
    // transfer a second time.
    auto event = std::make_unique<CIOEvent>(type, m_deviceId, GetEventID());
    event->SetOrigin(m_generation);
    event->SetResult(result);
    event->CopyDataIntoEvent(static_cast<const unsigned char*>(data), size);
    event->SetUserData(userData);
    event->SetTransactionID(transactionId);
    // QueueEvent takes ownership of the event, hence the release.
    GetEventHandler()->QueueEvent(event.release());
}

void CStreamDuplex::InterruptInputCallback(const CResult& result, void* data, unsigned long size)
{
    PostIO(EVT_USB_IO_STREAM_INTERRUPT_INPUT, result, data, size, nullptr, -1);
}

void CStreamDuplex::BulkInputCallback(const CResult& result, void* data, unsigned long size)
{
    PostIO(EVT_USB_IO_STREAM_BULK_INPUT, result, data, size, nullptr, -1);
}

// Passes no data, only the byte count, with the userData and transaction number that let the
// handler match the completion to its write. The input callbacks pass null and -1 there.
void CStreamDuplex::BulkWrittenCallback(const CResult& result, unsigned long size, void* userData, int transactionId)
{
    PostIO(EVT_USB_IO_STREAM_BULK_WRITTEN, result, nullptr, size, userData, transactionId);
}

void CStreamDuplex::ErrorCallback(const CResult& result)
{
    if (m_acceptEvents)
        PostFailure(result);
}

void CStreamDuplex::StreamClosedCallback()
{
    // Posted before the port is cleared, so that the event still names the port that closed.
    PostSimple(EVT_USB_STREAM_CLOSED);
    m_deviceId = -1;
}
}  // namespace Brusk::USB
