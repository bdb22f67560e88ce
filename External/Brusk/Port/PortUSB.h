// The message port of one instrument: the USB framing bound to a duplex
// stream. Received bulk transfers become frames for the protocols; frames are
// sent synchronously or asynchronously; the owner hears about the device
// through four events.
#pragma once

#include "External/Brusk/Application/EventHandlerEx.h"
#include "External/Brusk/USB/Factory.h"
#include "External/Brusk/USB/StreamDuplex.h"
#include "instrument-protocol/Port/PortUSBBase.h"

#include <wx/timer.h>

#include <memory>
#include <string>

namespace Brusk::Port
{
class CPortUSBEvent : public wxEvent
{
public:
    CPortUSBEvent(wxEventType eventType, int id) : wxEvent(id, eventType) {}
    CPortUSBEvent(const CPortUSBEvent& other) : wxEvent(other), m_msg(other.m_msg.wc_str()) {}

    void SetMsg(const wxString& msg) { m_msg = msg; }
    wxString GetMsg() const { return m_msg; }
    wxEvent* Clone() const override { return new CPortUSBEvent(*this); }

private:
    wxString m_msg;
};

class CPortUSBEventEx : public CPortUSBEvent
{
public:
    CPortUSBEventEx(wxEventType eventType, int id) : CPortUSBEvent(eventType, id) {}

    void SetInt(int value) { m_int = value; }
    int GetInt() const { return m_int; }
    wxEvent* Clone() const override { return new CPortUSBEventEx(*this); }

private:
    int m_int = -1;
};

wxDECLARE_EVENT(EVT_PORTUSB_OPENED, CPortUSBEvent);
wxDECLARE_EVENT(EVT_PORTUSB_CLOSED, CPortUSBEvent);
wxDECLARE_EVENT(EVT_PORTUSB_FAILURE, CPortUSBEvent);
wxDECLARE_EVENT(EVT_PORTUSB_ACCESS_DENIED, CPortUSBEventEx);

class CPortUSB : public Brusk::CEventHandlerEx, public Pellix::Port::CPortUSBBase
{
public:
    static constexpr int s_kReconnectTimerId = 22222;
    static constexpr unsigned s_kReconnectDelayMs = 500;
    // The smallest receive buffer the port works with: a frame's 18 bytes of
    // framing, the 24 bytes a file write adds, and room for a useful payload.
    static constexpr uint32_t s_kMinPeerRecvBufferSize = 128;

    CPortUSB(Brusk::USB::CFactory* factory, const Brusk::USB::CDeviceSpec& spec, wxEvtHandler* owner,
             Brusk::USB::EPendingMode mode);
    CPortUSB(Brusk::USB::CFactory* factory, wxEvtHandler* owner, Brusk::USB::EPendingMode mode);
    ~CPortUSB() override;

    Brusk::USB::CStreamDuplex* Open(const Brusk::USB::CDeviceSpec& spec);
    void Close();
    bool IsConnected() const;
    const Brusk::USB::CDeviceCap* GetDeviceCap() const;
    virtual bool Ignore();

    // CPortBase
    void RegisterProtocol(Pellix::Port::CProtocolBase* p) override;
    unsigned Send(Pellix::Port::CProtocolBase* protocol, const Pellix::CBitStreamO& frame) override;
    unsigned SendAsync(Pellix::Port::CProtocolBase* protocol, const Pellix::CBitStreamO& frame) override;
    void Reply(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO&) override {}
    unsigned ReplyAsync(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO&) override { return 0xFFFFFFFF; }
    void ReplyVoid() override {}
    unsigned GetPeerRecvBufferSize() const override { return m_peerRecvBufferSize; }
    const char* GetNativeErrorString(const Pellix::Port::SResult& result) override;
    unsigned long Read(void*, unsigned long) { return 0; }

    static std::string GetNativeErrorString(const Brusk::USB::CResult& result);
    static void TranslateResult(const Brusk::USB::CResult& in, Pellix::Port::SResult* out);
    static void TranslateResult(const Pellix::Port::SResult& in, Brusk::USB::CResult* out);

    void HandleFailure(const Brusk::USB::CResult& result);
    int HandleData(const unsigned char* data, int size);
    void SendEvent(wxEventType eventType, const wxString& message);
    void SendAccessDenied();
    void Reconnect();
    void Reconnect_TimerStart();
    void Reconnect_TimerStop();

    // True while any port hands received data to its protocol clients: a reply's
    // handling (a box shown from it, a loop turned in it) is still on the stack,
    // and the clients it runs on must not be deleted yet.
    static bool S_IsHandlingData();

    // Test hook: the reconnect delay of every port; 0 restores 500 ms.
    static void S_SetReconnectDelayForTests(unsigned ms);

private:
    void OnDeviceAdded(Brusk::USB::CEvent& event) { event.Skip(); }
    void OnDeviceRemoved(Brusk::USB::CEvent& event) { event.Skip(); }
    void OnDeviceException(Brusk::USB::CEvent& event) { event.Skip(); }
    void OnDeviceAccessDenied(Brusk::USB::CEvent& event);
    void OnStreamBulkInput(Brusk::USB::CIOEvent& event);
    void OnStreamBulkWritten(Brusk::USB::CIOEvent& event);
    void OnStreamInterruptInput(Brusk::USB::CIOEvent& event);
    void OnStreamError(Brusk::USB::CResultEvent& event);
    void OnStreamOpened(Brusk::USB::CEvent& event);
    void OnStreamClosed(Brusk::USB::CEvent& event);
    void OnTimer(wxTimerEvent& event) { Reconnect(); }

    void BindEvents();
    bool FromCurrentStream(const Brusk::USB::CEvent& event) const;
    void OpenStream();
    // Takes the peer's receive buffer size from the open device; false when
    // the message interface reports less than the port can use.
    bool TakeBufferSize();
    void ReportSendFailure(const Brusk::USB::CResult& result);

    Brusk::USB::CFactory* m_factory;
    std::unique_ptr<Brusk::USB::CStreamDuplex> m_stream;
    std::unique_ptr<Brusk::USB::CDeviceSpec> m_spec;
    uint32_t m_peerRecvBufferSize = 0;
    Brusk::USB::EPendingMode m_mode;
    wxTimer m_reconnectTimer;
    int m_deniedDevice = -1;
    std::string m_nativeErrorText;
    bool m_inFactoryChain = false;
    // The protocols have had OnOpen for the current stream's open device. A
    // device can be open while its "opened" event still waits in the queue;
    // a protocol registered then is opened by that event, not twice.
    bool m_protocolsOpened = false;
};
}  // namespace Brusk::Port
