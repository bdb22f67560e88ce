/*
 * Examines one USB device and reports the outcome to its listener. An opened port yields
 * capabilities and, on the main interface, a control protocol query; OnProtocolInfo merges the
 * answer into the capabilities and reports. A device held by another application is reported
 * without a query. m_state follows these steps, and IsDone() holds once a query has ended, even in
 * failure, or access was denied; closing the port sets it back to idle, ready for the next device.
 */
#include "External/Brusk/ProtocolManager/Port/Probe.h"

#include "External/Brusk/ProtocolManager/Port/DeviceCapExt.h"
#include "External/Brusk/ProtocolManager/Port/PortUSBEvents.h"

namespace Brusk::ProtocolManager
{
using Brusk::Protocol::Ctrl::CCtrlProtocol;

wxString IProbe::S_GetResultString(EResult result)
{
    switch (result)
    {
    case eResult_ProtocolInfo:
        return wxString();
    case eResult_Timeout:
        return "Error: Probe timeout";
    case eResult_UnknownInterface:
        return "Error: Unknown interface";
    case eResult_AccessDenied:
        return "Error: Device opened by another application";
    case eResult_Failed:
    default:
        return "Error: Unknown error";
    }
}

wxIMPLEMENT_CLASS(CProbe, wxEvtHandler);

wxBEGIN_EVENT_TABLE(CProbe, wxEvtHandler)
    KORVALO_EVT_PORTUSB(Brusk::Port::EVT_PORTUSB_OPENED, CProbe::OnUSBPortOpened)
    KORVALO_EVT_PORTUSB(Brusk::Port::EVT_PORTUSB_CLOSED, CProbe::OnUSBPortClosed)
    KORVALO_EVT_PORTUSB_EX(Brusk::Port::EVT_PORTUSB_ACCESS_DENIED, CProbe::OnUSBPortAccessDenied)
wxEND_EVENT_TABLE()

CProbe::CProbe(IProbe& listener, Brusk::USB::CFactory* factory, Pellix::EInstrumentId id) : m_listener(listener)
{
    try
    {
        m_port = new Brusk::Port::CPortUSB(factory, Brusk::USB::CDeviceSpec(id, Pellix::USB::eInterfaceType_Any), this,
                                           Brusk::USB::ePendingMode_Wait);
    }
    catch (const Brusk::USB::XUSBException&)
    {
        m_port = nullptr;
    }
}

CProbe::~CProbe()
{
    delete m_ctrl;
    delete m_caps;
    delete m_denied;
    delete m_port;
}

const CDeviceCapExt& CProbe::GetDeviceCapExt() const { return m_caps ? *m_caps : CDeviceCapExt::g_nullCapExt; }

void CProbe::CreateCaps()
{
    delete m_caps;
    m_caps = new CDeviceCapExt(*m_port->GetDeviceCap());
}

void CProbe::DropQuery()
{
    delete m_ctrl;
    m_ctrl = nullptr;
}

void CProbe::OnUSBPortOpened(Brusk::Port::CPortUSBEvent&)
{
    m_state = eState_Opened;
    CreateCaps();
    if (m_caps->GetInterfaceType() != Pellix::USB::eInterfaceType_Main)
    {
        // The state stays eState_Opened, so IsDone() is false for such a device.
        m_listener.OnProbeCompleted(this, IProbe::eResult_UnknownInterface);
        return;
    }
    DropQuery();
    m_ctrl = new CCtrlProtocol(m_port, this);
    m_state = eState_Querying;
    m_ctrl->GetProtocolInfoAsync();
}

void CProbe::OnProtocolInfo(EResult result)
{
    IProbe::EResult outcome = IProbe::eResult_Failed;
    if (result == eProtocolInfo)
    {
        m_caps->Protocol_CopyFrom(*m_ctrl);
        outcome = IProbe::eResult_ProtocolInfo;
    }
    else if (result == eTimeout)
        outcome = IProbe::eResult_Timeout;
    // The query is dropped and the state set before the report, because the listener tests
    // IsDone() and may select the probe at once.
    DropQuery();
    m_state = eState_Queried;
    m_listener.OnProbeCompleted(this, outcome);
}

void CProbe::OnUSBPortClosed(Brusk::Port::CPortUSBEvent&)
{
    // The device is gone: a query still running must not report it.
    DropQuery();
    // The capabilities are kept after the close; the idle state alone tells that they no longer
    // describe a present device.
    m_state = eState_Idle;
    m_listener.OnProbeDisconnected(this);
}

void CProbe::OnUSBPortAccessDenied(Brusk::Port::CPortUSBEventEx& event)
{
    m_state = eState_AccessDenied;
    delete m_denied;
    // Capabilities of a refused device are built from the event's integer, not from the port, so
    // the chooser has an id to list it under.
    m_denied = new Brusk::USB::CDeviceCap(static_cast<signed char>(event.GetInt()));
    delete m_caps;
    m_caps = new CDeviceCapExt(*m_denied);
    m_listener.OnProbeCompleted(this, IProbe::eResult_AccessDenied);
}
}  // namespace Brusk::ProtocolManager
