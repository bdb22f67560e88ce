// The port manager of one instrument: waits for an accepted instrument on
// USB, opens it, asks its control protocol which protocols it speaks and
// hands port and capabilities to the connection.
#pragma once

#include "External/Brusk/ProtocolManager/Port/PortManagerBase.h"
#include "External/Brusk/Protocol/Ctrl/CtrlProtocol.h"

#include <wx/event.h>

namespace Brusk::USB
{
class CDeviceSpec;
class CFactory;
class CEvent;
}  // namespace Brusk::USB

namespace Brusk::Port
{
class CPortUSBEvent;
class CPortUSBEventEx;
}  // namespace Brusk::Port

namespace Brusk::ProtocolManager
{
class CPortManager : public wxEvtHandler, public CPortManagerBase, public Brusk::Protocol::Ctrl::ICtrlProtocol
{
public:
    CPortManager(IPortManager& owner, const Brusk::USB::CDeviceSpec& filter);
    ~CPortManager() override;
    CPortManager(const CPortManager&) = delete;
    CPortManager& operator=(const CPortManager&) = delete;

    // Null when the USB layer could not be started.
    Brusk::Port::CPortUSB* GetPort() const override { return m_port; }
    const CDeviceCapExt& GetDeviceCapExt() const override;

    void OnProtocolInfo(EResult result) override;

private:
    void OnUSBPortOpened(Brusk::Port::CPortUSBEvent& event);
    void OnUSBPortClosed(Brusk::Port::CPortUSBEvent& event);
    void OnUSBPortError(Brusk::Port::CPortUSBEvent& event);
    void OnUSBPortAccessDenied(Brusk::Port::CPortUSBEventEx& event);
    void OnUSBFactoryError(Brusk::USB::CEvent& event);

    IPortManager& m_owner;
    Brusk::USB::CFactory* m_factory = nullptr;
    Brusk::Port::CPortUSB* m_port = nullptr;
    CDeviceCapExt* m_caps = nullptr;
    Brusk::Protocol::Ctrl::CCtrlProtocol* m_ctrl = nullptr;

    wxDECLARE_CLASS(CPortManager);
    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk::ProtocolManager
