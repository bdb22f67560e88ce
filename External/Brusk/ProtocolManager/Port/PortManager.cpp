/*
 * Connects an owner to a single instrument by turning USB port events into calls on IPortManager.
 * When a port with the main interface opens, the device's capabilities are stored and a control
 * protocol query is started. Its answer arrives in OnProtocolInfo, which completes the
 * capabilities and only then reports the port as open. A closed port drops both the query and the
 * capabilities, while failures are passed on as text and leave the stored state alone.
 */
#include "External/Brusk/ProtocolManager/Port/PortManager.h"

#include "External/Brusk/ProtocolManager/Port/DeviceCapExt.h"
#include "External/Brusk/ProtocolManager/Port/PortUSBEvents.h"

namespace Brusk::ProtocolManager
{
using Brusk::Protocol::Ctrl::CCtrlProtocol;

wxIMPLEMENT_CLASS(CPortManager, wxEvtHandler);

wxBEGIN_EVENT_TABLE(CPortManager, wxEvtHandler)
    KORVALO_EVT_PORTUSB(Brusk::Port::EVT_PORTUSB_OPENED, CPortManager::OnUSBPortOpened)
    KORVALO_EVT_PORTUSB(Brusk::Port::EVT_PORTUSB_CLOSED, CPortManager::OnUSBPortClosed)
    KORVALO_EVT_PORTUSB(Brusk::Port::EVT_PORTUSB_FAILURE, CPortManager::OnUSBPortError)
    KORVALO_EVT_PORTUSB_EX(Brusk::Port::EVT_PORTUSB_ACCESS_DENIED, CPortManager::OnUSBPortAccessDenied)
    KORVALO_EVT_USB(Brusk::USB::EVT_USB_DEVICE_EXCEPTION, CPortManager::OnUSBFactoryError)
wxEND_EVENT_TABLE()

namespace PortManagerDetail
{
const char* const kAccessDeniedMessage =
    "Unable to contact the Tavlo instrument connected to the USB-port. The instrument appears to be in use by "
    "another application.\n\nPlease make sure that you have no other Tavlo applications running, then re-connect "
    "instrument or restart this application.";
const char* const kUnsupportedOSMessage =
    "The OS version in the instrument is not supported by this application.\nPlease upgrade instrument OS and try "
    "again.";
}  // namespace PortManagerDetail

CPortManager::CPortManager(IPortManager& owner, const Brusk::USB::CDeviceSpec& filter) : m_owner(owner)
{
    try
    {
        // The port is made from the factory, so a factory that throws leaves both pointers null,
        // while a port that throws leaves just m_port null.
        m_factory = new Brusk::USB::CFactory(this, -1);
        m_port = new Brusk::Port::CPortUSB(m_factory, filter, this, Brusk::USB::ePendingMode_Wait);
    }
    catch (const Brusk::USB::XUSBException&)
    {
        // Without a port no event ever arrives; the connection stays idle.
    }
}

CPortManager::~CPortManager()
{
    // Deleted against the order of dependence: the query was given the port, and the port was
    // given the factory.
    delete m_ctrl;
    delete m_caps;
    delete m_port;
    delete m_factory;
}

const CDeviceCapExt& CPortManager::GetDeviceCapExt() const
{
    return m_caps ? *m_caps : CDeviceCapExt::g_nullCapExt;
}

void CPortManager::OnUSBPortOpened(Brusk::Port::CPortUSBEvent&)
{
    const Brusk::USB::CDeviceCap* device = m_port->GetDeviceCap();
    switch (device->GetInterfaceType())
    {
    // A port that opened on one of these interfaces is ignored without telling the owner, and no
    // query starts.
    case Pellix::USB::eInterfaceType_Trace:
    case Pellix::USB::eInterfaceType_DSPMonitor:
        m_port->Ignore();
        return;
    case Pellix::USB::eInterfaceType_Main:
        delete m_caps;
        m_caps = new CDeviceCapExt(*device);
        delete m_ctrl;
        m_ctrl = new CCtrlProtocol(m_port, this);
        m_ctrl->GetProtocolInfoAsync();
        return;
    default:
        m_owner.OnPortErrorDialog(PortManagerDetail::kUnsupportedOSMessage, "Instrument OS Not Supported");
        return;
    }
}

void CPortManager::OnProtocolInfo(EResult result)
{
    // m_ctrl holds the answer and must be read before it is deleted. With another result, such as
    // a time-out, the capabilities stay as the device gave them, and the owner is still told that
    // the port is open.
    if (result == eProtocolInfo && m_caps)
        m_caps->Protocol_CopyFrom(*m_ctrl);
    delete m_ctrl;
    m_ctrl = nullptr;
    m_owner.OnPortOpened();
}

void CPortManager::OnUSBPortClosed(Brusk::Port::CPortUSBEvent&)
{
    // A query still running belongs to the device that went away: its
    // time-out must not announce a port that is no longer open.
    delete m_ctrl;
    m_ctrl = nullptr;
    delete m_caps;
    m_caps = nullptr;
    // The capabilities are already gone here, so an owner asking for them during the call gets
    // g_nullCapExt.
    m_owner.OnPortClosed();
}

void CPortManager::OnUSBPortError(Brusk::Port::CPortUSBEvent& event)
{
    m_owner.OnPortError("USB error: " + event.GetMsg());
}

void CPortManager::OnUSBPortAccessDenied(Brusk::Port::CPortUSBEventEx&)
{
    m_owner.OnPortErrorDialog(PortManagerDetail::kAccessDeniedMessage, "Unable To Contact Instrument");
}

void CPortManager::OnUSBFactoryError(Brusk::USB::CEvent& event)
{
    m_owner.OnPortError("USB error: " + event.GetMessage());
}
}  // namespace Brusk::ProtocolManager
