/*
 * Sits between the device manager and the GUI: the manager reports arrivals, removals and errors
 * through the callbacks, which end in SendEvent and leave as pending events. OpenDevice goes the
 * other way, searching the manager's port table for a device and handing out a stream on it.
 * Iterators carry only a port number and reach the table through the global g_factory, so they
 * find nothing once the factory is gone.
 */
#include "External/Brusk/USB/Factory.h"

#include "External/Brusk/USB/Events.h"
#include "External/Brusk/USB/StreamDuplex.h"

namespace Brusk::USB
{
CFactory* CFactory::g_factory = nullptr;

CFactory::CFactory(wxEvtHandler* handler, int id) : CEventHandlerEx(id)
{
    SetEventHandler(handler);
    // Set only once the manager stands: a failed start must not leave the
    // iterators a factory that was never built.
    Init();
    g_factory = this;
}

CFactory::CFactory(int id) : CFactory(nullptr, id) {}

CFactory::~CFactory()
{
    // The manager was given this object as its callback, so it goes while the overrides are still
    // in place.
    m_manager.reset();
    if (g_factory == this)
        g_factory = nullptr;
}

void CFactory::Init()
{
    // The old manager is destroyed before the new one is built, so the two never exist together.
    m_manager.reset();
    m_manager = std::make_unique<CUSBMan>(*this, s_kPortCount);
    m_manager->RequestDeviceListUpdate();
}

uint16_t CFactory::GetDeviceCount() const { return m_manager->GetDeviceDriverCount(); }

CDeviceCap* CFactory::GetDeviceCap(signed char port) const { return m_manager->GetCaps(port); }

void CFactory::Ignore(signed char port)
{
    if (m_manager->IsPortAllocated(port))
        m_manager->IgnorePort(port, true);
}

CFactory::Iterator CFactory::Begin() const
{
    // Starting at -1 makes the first step test port 0.
    Iterator it(-1);
    ++it;
    return it;
}

CFactory::Iterator& CFactory::Iterator::operator++()
{
    const CUSBMan* man = g_factory ? g_factory->GetManager() : nullptr;
    const int count = man ? man->GetPortCount() : 0;
    // With ports 0 and 3 allocated, a step from 0 passes 1 and 2 and stops at 3; the next step
    // runs to 20 and becomes -1, which equals End.
    int next = m_port + 1;
    while (next < count && !man->IsPortAllocated(static_cast<signed char>(next)))
        ++next;
    m_port = next < count ? static_cast<signed char>(next) : -1;
    return *this;
}

CDeviceCap* CFactory::Iterator::operator*() const
{
    return g_factory && m_port >= 0 ? g_factory->GetManager()->GetCaps(m_port) : nullptr;
}

CStreamDuplex* CFactory::OpenDevice(const CDeviceSpec& spec, wxEvtHandler* handler, int id, EPendingMode mode)
{
    // The whole table is searched: a device keeps its entry when a device on
    // a lower entry leaves, so the count of attached devices is no bound.
    for (int i = 0; i < m_manager->GetPortCount(); ++i)
    {
        const auto port = static_cast<signed char>(i);
        const CDeviceCap* caps = m_manager->GetCaps(port);
        if (!caps || !caps->IsCompatible(spec) || caps->IsIgnored() || m_manager->IsPortOpen(port))
            continue;
        return new CStreamDuplex(this, port, handler, id);
    }
    if (mode == ePendingMode_Wait)
        return new CStreamDuplex(this, spec, handler, id);
    return nullptr;
}

void CFactory::SendEvent(wxEventType eventType, signed char deviceId, const wxString& message)
{
    CEvent event(eventType, deviceId, GetEventID(), message);
    EmitPendingEvent(event);
}

void CFactory::DeviceAddedCallback(signed char port) { SendEvent(EVT_USB_DEVICE_ADDED, port, wxString()); }

void CFactory::DeviceRemovedCallback(signed char port) { SendEvent(EVT_USB_DEVICE_REMOVED, port, wxString()); }

void CFactory::ErrorCallback(const CResult& result) { ErrorCallback(-1, result); }

void CFactory::ErrorCallback(signed char port, const CResult& result)
{
    SendEvent(result.GetType() == eResult_DeviceBusy ? EVT_USB_DEVICE_ACCESS_DENIED : EVT_USB_DEVICE_EXCEPTION, port,
              wxString::FromUTF8(GetResultText(result)));
}
}  // namespace Brusk::USB
