// A probe: waits for one device of the maker, opens it and asks for its
// protocol list without starting a connection, for the instrument chooser.
#pragma once

#include "External/Brusk/Protocol/Ctrl/CtrlProtocol.h"
#include "instrument-protocol/Common/InstrumentId.h"

#include <wx/event.h>
#include <wx/string.h>

namespace Brusk::USB
{
class CDeviceCap;
class CFactory;
}  // namespace Brusk::USB

namespace Brusk::Port
{
class CPortUSB;
class CPortUSBEvent;
class CPortUSBEventEx;
}  // namespace Brusk::Port

namespace Brusk::ProtocolManager
{
class CDeviceCapExt;
class CProbe;

class IProbe
{
public:
    enum EResult
    {
        eResult_ProtocolInfo = 0,
        eResult_Failed = 1,
        eResult_Timeout = 2,
        eResult_UnknownInterface = 3,
        eResult_AccessDenied = 4,
    };

    virtual ~IProbe() = default;
    virtual void OnProbeCompleted(CProbe* probe, EResult result) = 0;
    virtual void OnProbeDisconnected(CProbe* probe) = 0;

    // The chooser's text for a failed probe; empty for success.
    static wxString S_GetResultString(EResult result);
};

class CProbe : public wxEvtHandler, public Brusk::Protocol::Ctrl::ICtrlProtocol
{
public:
    enum EState
    {
        eState_Idle = 0,
        eState_Opened = 1,
        eState_Querying = 2,
        eState_Queried = 3,
        eState_AccessDenied = 4,
    };

    // Any exception of the USB layer leaves the probe without a port; it then never reports.
    CProbe(IProbe& listener, Brusk::USB::CFactory* factory, Pellix::EInstrumentId id);
    ~CProbe() override;
    CProbe(const CProbe&) = delete;
    CProbe& operator=(const CProbe&) = delete;

    Brusk::Port::CPortUSB* GetPort() const { return m_port; }
    const CDeviceCapExt& GetDeviceCapExt() const;
    bool IsDone() const { return m_state == eState_Queried || m_state == eState_AccessDenied; }
    int GetState() const { return m_state; }

    bool User_IsCompatible() const { return m_compatible; }
    void User_SetCompatible(bool compatible) { m_compatible = compatible; }
    const wxString& User_GetString() const { return m_userText; }
    void User_SetString(const wxString& text) { m_userText = text; }

    void CreateCaps();

    void OnProtocolInfo(EResult result) override;

private:
    void OnUSBPortOpened(Brusk::Port::CPortUSBEvent& event);
    void OnUSBPortClosed(Brusk::Port::CPortUSBEvent& event);
    void OnUSBPortAccessDenied(Brusk::Port::CPortUSBEventEx& event);
    void DropQuery();

    Brusk::Port::CPortUSB* m_port = nullptr;
    CDeviceCapExt* m_caps = nullptr;
    Brusk::Protocol::Ctrl::CCtrlProtocol* m_ctrl = nullptr;
    Brusk::USB::CDeviceCap* m_denied = nullptr;
    int m_state = eState_Idle;
    IProbe& m_listener;
    bool m_compatible = false;
    wxString m_userText;

    wxDECLARE_CLASS(CProbe);
    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk::ProtocolManager
