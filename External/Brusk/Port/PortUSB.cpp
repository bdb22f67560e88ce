/*
 * Binds one USB duplex stream to the registered protocols and to an owner that hears about it
 * through wx events. The port joins the factory's handler chain and owns a single stream; the
 * stream's events come back to the handlers bound in BindEvents, where those of a replaced stream
 * are dropped. Received bytes pass through HandleData to OnReceive, frames leave through Send and
 * SendAsync, and stream and send failures meet in HandleFailure. In waiting mode a denied device
 * starts a one-shot timer, and the owner hears of the denial when the new attempt after it finds
 * nothing to open.
 */
#include "External/Brusk/Port/PortUSB.h"

#include <algorithm>
#include <atomic>

namespace Brusk::Port
{
using namespace Brusk::USB;
using Pellix::Port::SResult;

wxDEFINE_EVENT(EVT_PORTUSB_OPENED, CPortUSBEvent);
wxDEFINE_EVENT(EVT_PORTUSB_CLOSED, CPortUSBEvent);
wxDEFINE_EVENT(EVT_PORTUSB_FAILURE, CPortUSBEvent);
wxDEFINE_EVENT(EVT_PORTUSB_ACCESS_DENIED, CPortUSBEventEx);

namespace PortUSBDetail
{
std::atomic<unsigned> g_reconnectDelayMs{0};
}  // namespace PortUSBDetail

void CPortUSB::S_SetReconnectDelayForTests(unsigned ms) { PortUSBDetail::g_reconnectDelayMs = ms; }

// Handlers are bound and the port is in the factory's chain before the stream is requested, so
// events raised by the opening already find their way here.
CPortUSB::CPortUSB(CFactory* factory, const CDeviceSpec& spec, wxEvtHandler* owner, EPendingMode mode)
    : CEventHandlerEx(-1),
      m_factory(factory),
      m_spec(std::make_unique<CDeviceSpec>(spec)),
      m_mode(mode),
      m_reconnectTimer(this, s_kReconnectTimerId)
{
    SetEventHandler(owner);
    BindEvents();
    if (m_factory)
    {
        m_factory->PushEventHandler(this);
        m_inFactoryChain = true;
        OpenStream();
        // The device may be open while its "opened" event is still queued; taking the size now
        // lets clients size frames before that event is handled.
        if (IsConnected())
            TakeBufferSize();
    }
}

// Keeps no device spec, so nothing is opened here, and Ignore and Reconnect return early. The
// caller opens a device with Open.
CPortUSB::CPortUSB(CFactory* factory, wxEvtHandler* owner, EPendingMode mode)
    : CEventHandlerEx(-1), m_factory(factory), m_mode(mode), m_reconnectTimer(this, s_kReconnectTimerId)
{
    SetEventHandler(owner);
    BindEvents();
    if (m_factory)
    {
        m_factory->PushEventHandler(this);
        m_inFactoryChain = true;
    }
}

CPortUSB::~CPortUSB()
{
    // OnClose runs protocol code, so the timer is stopped first and cannot start a Reconnect on a
    // port that is being destroyed.
    m_reconnectTimer.Stop();
    OnClose();
    if (m_factory && m_inFactoryChain)
        m_factory->RemoveEventHandler(this);
    m_stream.reset();
}

void CPortUSB::BindEvents()
{
    Bind(EVT_USB_DEVICE_ADDED, &CPortUSB::OnDeviceAdded, this);
    Bind(EVT_USB_DEVICE_REMOVED, &CPortUSB::OnDeviceRemoved, this);
    Bind(EVT_USB_DEVICE_EXCEPTION, &CPortUSB::OnDeviceException, this);
    Bind(EVT_USB_DEVICE_ACCESS_DENIED, &CPortUSB::OnDeviceAccessDenied, this);
    Bind(EVT_USB_IO_STREAM_BULK_INPUT, &CPortUSB::OnStreamBulkInput, this);
    Bind(EVT_USB_IO_STREAM_BULK_WRITTEN, &CPortUSB::OnStreamBulkWritten, this);
    Bind(EVT_USB_IO_STREAM_INTERRUPT_INPUT, &CPortUSB::OnStreamInterruptInput, this);
    Bind(EVT_USB_STREAM_FAILURE, &CPortUSB::OnStreamError, this);
    Bind(EVT_USB_STREAM_OPENED, &CPortUSB::OnStreamOpened, this);
    Bind(EVT_USB_STREAM_CLOSED, &CPortUSB::OnStreamClosed, this);
    Bind(wxEVT_TIMER, &CPortUSB::OnTimer, this, s_kReconnectTimerId);
}

void CPortUSB::OpenStream()
{
    m_protocolsOpened = false;
    // The old stream is destroyed before a new one is requested, so the two never coexist. It also
    // means that m_stream is empty if OpenDevice throws.
    m_stream.reset();
    m_stream.reset(m_factory->OpenDevice(*m_spec, this, -1, m_mode));
}

// Opens the given spec without storing it: Ignore and Reconnect keep working from m_spec. The port
// owns the returned stream, so the pointer is good until the next opening or the port's
// destruction; it is null when there is no factory.
CStreamDuplex* CPortUSB::Open(const CDeviceSpec& spec)
{
    m_protocolsOpened = false;
    m_stream.reset();
    if (!m_factory)
        return nullptr;
    m_stream.reset(m_factory->OpenDevice(spec, this, -1, m_mode));
    return m_stream.get();
}

void CPortUSB::Close()
{
    m_protocolsOpened = false;
    OnClose();
    // The stream is closed but not destroyed, so GetDeviceCap still asks it instead of returning
    // the empty record.
    if (m_stream)
        m_stream->Close();
}

bool CPortUSB::IsConnected() const { return m_stream && m_stream->IsOpen(); }

const CDeviceCap* CPortUSB::GetDeviceCap() const
{
    if (!m_stream)
        return &CDeviceCap::g_nullCap;
    return m_stream->GetDeviceCap();
}

// True means that a new search was started, not that a device is open. If nothing else fits
// m_spec, the port is left waiting and IsConnected is false.
bool CPortUSB::Ignore()
{
    if (m_mode != ePendingMode_Wait || !m_factory || !m_spec)
        return false;
    // Marked before OpenStream, which could otherwise pick the same device again. A negative id
    // means there is no device to mark.
    if (m_stream && m_stream->GetDeviceID() >= 0)
        m_factory->Ignore(m_stream->GetDeviceID());
    OpenStream();
    if (IsConnected())
        TakeBufferSize();
    return true;
}

void CPortUSB::RegisterProtocol(Pellix::Port::CProtocolBase* p)
{
    CPortUSBBase::RegisterProtocol(p);
    // The "opened" event has already been handled here, so a protocol that registers now would
    // miss its OnOpen. Before that event the flag is false and OnStreamOpened reaches the protocol
    // instead.
    if (p && m_protocolsOpened && IsConnected() && m_mode == ePendingMode_Wait)
        p->OnOpen();
}

// Without a device record the previous size stays. The lower limit holds for the main interface
// alone: a report of 20 there sets the size to 0 and returns false, while a trace interface
// reporting 0 passes with size 0.
bool CPortUSB::TakeBufferSize()
{
    const CDeviceCap* caps = m_stream ? m_stream->GetDeviceCap() : nullptr;
    if (!caps)
        return false;
    const uint32_t reported = caps->GetMaxBulkBufferSize();
    // Frames are sized by this value and may never exceed the bulk buffers.
    m_peerRecvBufferSize = std::min<uint32_t>(reported, uint32_t(CUSBMan::s_kBulkBufferSize));
    if (caps->GetInterfaceType() == Pellix::USB::eInterfaceType_Main && reported < s_kMinPeerRecvBufferSize)
    {
        m_peerRecvBufferSize = 0;
        return false;
    }
    return true;
}

// Generations are compared rather than device ids, so an event from an earlier stream on the same
// device is recognised as well.
bool CPortUSB::FromCurrentStream(const CEvent& event) const
{
    // Events of a stream that was replaced in the meantime are stale.
    return m_stream && event.GetOrigin() == m_stream->GetGeneration();
}

void CPortUSB::OnStreamOpened(CEvent& event)
{
    if (!FromCurrentStream(event))
        return;
    Reconnect_TimerStop();
    if (!TakeBufferSize())
    {
        // The raw report travels as the result's system code, because TakeBufferSize has already
        // set the member to 0.
        const CDeviceCap* caps = m_stream->GetDeviceCap();
        const uint32_t reported = caps ? caps->GetMaxBulkBufferSize() : 0;
        // Closed before the failure is reported, so that protocols and owner find the port
        // unconnected when they hear of it.
        m_stream->Close();
        HandleFailure(CResult(eResult_BufferTooSmall, int(reported)));
        return;
    }
    // From here on RegisterProtocol opens newcomers itself; the protocols registered so far get
    // their OnOpen from the next call.
    m_protocolsOpened = true;
    OnOpen();
    const CDeviceCap* caps = m_stream->GetDeviceCap();
    SendEvent(EVT_PORTUSB_OPENED, caps ? caps->GetProductName() : wxString());
}

// The stream object stays in place: in waiting mode it opens the instrument again when that
// returns, and its "opened" event still passes FromCurrentStream.
void CPortUSB::OnStreamClosed(CEvent& event)
{
    if (!FromCurrentStream(event))
        return;
    Reconnect_TimerStop();
    m_protocolsOpened = false;
    OnClose();
    SendEvent(EVT_PORTUSB_CLOSED, wxString());
}

void CPortUSB::OnStreamBulkInput(CIOEvent& event)
{
    if (!FromCurrentStream(event))
        return;
    if (!event.GetResult().IsSuccess())
    {
        HandleFailure(event.GetResult());
        return;
    }
    HandleData(event.GetData(), int(event.GetDataSize()));
}

namespace
{
// A count rather than a flag, because a protocol can turn an event loop while it handles a reply.
// Data handled inside that loop raises it to 2, and the inner return leaves it at 1.
unsigned s_handlingData = 0;
}  // namespace

bool CPortUSB::S_IsHandlingData()
{
    return s_handlingData > 0;
}

int CPortUSB::HandleData(const unsigned char* data, int size)
{
    // Null data or a size of zero or less becomes an empty stream that still goes to OnReceive,
    // which judges it. The stream's length is in bits, so 20 bytes give 160.
    const unsigned bytes = data && size > 0 ? unsigned(size) : 0;
    Pellix::CBitStreamI stream(data, bytes * 8);
    ++s_handlingData;
    const int code = OnReceive(stream);
    --s_handlingData;
    if (code != Pellix::Port::ePortOK)
    {
        // A rejected frame is reported to protocols and owner, but the stream stays open and the
        // next transfer is handled as usual.
        const SResult result{code, 0};
        OnError(result);
        SendEvent(EVT_PORTUSB_FAILURE, wxString::FromUTF8(GetErrorString(result)));
    }
    return code;
}

// Interrupt data is not passed on; a failed transfer is the one thing that matters here.
void CPortUSB::OnStreamInterruptInput(CIOEvent& event)
{
    if (FromCurrentStream(event) && !event.GetResult().IsSuccess())
        HandleFailure(event.GetResult());
}

void CPortUSB::OnStreamError(CResultEvent& event)
{
    if (FromCurrentStream(event))
        HandleFailure(event.GetResult());
}

void CPortUSB::OnStreamBulkWritten(CIOEvent& event)
{
    if (!FromCurrentStream(event))
        return;
    if (!event.GetResult().IsSuccess())
    {
        HandleFailure(event.GetResult());
        return;
    }
    // This is the pointer SendAsync handed over with the write, and it may have been unregistered
    // since.
    auto* protocol = static_cast<Pellix::Port::CProtocolBase*>(event.GetUserData());
    // Only compared until found: a protocol that has gone away is never called.
    if (IsProtocolHandlerRegistered(protocol))
        protocol->OnSendDone(event.GetTransactionID());
}

// The owner's text is made from the USB result and not from the port code, because several USB
// types share one port code and would lose their own text.
void CPortUSB::HandleFailure(const CResult& result)
{
    SResult port;
    TranslateResult(result, &port);
    OnError(port);
    SendEvent(EVT_PORTUSB_FAILURE, wxString::FromUTF8(GetResultText(result)));
}

void CPortUSB::ReportSendFailure(const CResult& result) { HandleFailure(result); }

// Returns 0 when written and 1 on failure. A missing stream is thrown as a write failure so that
// it takes the same reporting path as a real one. GetPos counts bits, hence the division by 8.
unsigned CPortUSB::Send(Pellix::Port::CProtocolBase* protocol, const Pellix::CBitStreamO& frame)
{
    try
    {
        if (!m_stream)
            throw XUSBException(eResult_BulkWriteFailed, eSystem_NoDevice);
        m_stream->WriteSync(frame.GetBuffer(), frame.GetPos() / 8);
        return 0;
    }
    catch (const XUSBException& e)
    {
        ReportSendFailure(e.GetResult());
        return 1;
    }
}

// Returns the transaction number that OnSendDone later receives, or 0xFFFFFFFF when the write
// could not be started.
unsigned CPortUSB::SendAsync(Pellix::Port::CProtocolBase* protocol, const Pellix::CBitStreamO& frame)
{
    try
    {
        if (!m_stream)
            throw XUSBException(eResult_BulkWriteFailed, eSystem_NoDevice);
        return unsigned(m_stream->WriteAsync(frame.GetBuffer(), frame.GetPos() / 8, protocol));
    }
    catch (const XUSBException& e)
    {
        ReportSendFailure(e.GetResult());
        return 0xFFFFFFFF;
    }
}

void CPortUSB::OnDeviceAccessDenied(CEvent& event)
{
    const int device = event.GetDeviceID();
    // A denial is passed over when this port has an open stream on another device. An id of -1
    // names no device and concerns every port.
    const bool concerns =
        !m_stream || !m_stream->IsOpen() || m_stream->GetDeviceID() == device || device == -1;
    if (!concerns)
    {
        event.Skip();
        return;
    }
    // Kept because the owner may be told much later, by SendAccessDenied after the timer has run.
    m_deniedDevice = device;
    // A busy device is reported by the failure of the stream that tried it;
    // a device the user may not open was never tried, so its text comes here.
    if (const auto* denied = dynamic_cast<const CResultEvent*>(&event);
        denied && denied->GetResult().GetSystemCode() == eSystem_Access)
        SendEvent(EVT_PORTUSB_FAILURE, event.GetMessage());
    if (m_mode != ePendingMode_Wait)
    {
        SendAccessDenied();
        return;
    }
    if (m_stream)
        m_stream->AcceptEvents(false);
    Reconnect_TimerStart();
}

void CPortUSB::Reconnect()
{
    if (m_mode != ePendingMode_Wait || !m_factory || !m_spec)
        return;
    if (IsConnected())
        return;  // a device came in the meantime
    try
    {
        OpenStream();
    }
    catch (const XUSBException& e)
    {
        // A busy device ends the attempt without an access-denied event. After any other error
        // m_stream is empty, so the check below reports the denial.
        if (e.GetResult().GetType() == eResult_DeviceBusy)
            return;
    }
    if (IsConnected())
        TakeBufferSize();
    else
        SendAccessDenied();
}

void CPortUSB::Reconnect_TimerStart()
{
    const unsigned override = PortUSBDetail::g_reconnectDelayMs;
    // Starting a running timer restarts it, so several denials in quick succession lead to one
    // Reconnect, counted from the last of them.
    m_reconnectTimer.StartOnce(int(override ? override : s_kReconnectDelayMs));
}

void CPortUSB::Reconnect_TimerStop()
{
    if (m_reconnectTimer.IsRunning())
        m_reconnectTimer.Stop();
}

void CPortUSB::SendAccessDenied()
{
    CPortUSBEventEx event(EVT_PORTUSB_ACCESS_DENIED, GetEventID());
    event.SetEventObject(this);
    event.SetMsg("Access denied");
    event.SetInt(m_deniedDevice);
    EmitPendingEvent(event);
}

void CPortUSB::SendEvent(wxEventType eventType, const wxString& message)
{
    CPortUSBEvent event(eventType, GetEventID());
    event.SetEventObject(this);
    event.SetMsg(message);
    EmitPendingEvent(event);
}

std::string CPortUSB::GetNativeErrorString(const CResult& result) { return GetResultText(result); }

const char* CPortUSB::GetNativeErrorString(const SResult& result)
{
    CResult usb;
    TranslateResult(result, &usb);
    // Held in a member so that the returned pointer outlives the call; the next call on this port
    // replaces the text.
    m_nativeErrorText = GetResultText(usb);
    return m_nativeErrorText.c_str();
}

// USB types 1 to 24 and 26 to 32 move up by 12, so 8 becomes 20. The device query type lands on 36
// with the plug-in type, and types outside the ranges become 45.
void CPortUSB::TranslateResult(const CResult& in, SResult* out)
{
    const int t = in.GetType();
    int code;
    if (t == eResult_Success)
        code = 0;
    else if (t == eResult_DeviceQuery)
        code = eResult_DevicePlugin + 12;  // shares the port code of the device plug-in failure
    else if ((t >= 1 && t <= 24) || (t >= 26 && t <= 32))
        code = t + 12;
    else
        code = 45;
    out->code = code;
    out->nativeCode = in.GetSystemCode();
}

// Undoes the other translation where it can: 20 gives 8 again, but 36 always comes back as the
// plug-in type. Code 37 is accepted as that type too, and codes without a USB counterpart, such as
// 3 or 45, become unset.
void CPortUSB::TranslateResult(const SResult& in, CResult* out)
{
    const int c = in.code;
    int type;
    if (c == 0)
        type = eResult_Success;
    else if (c == 37)
        type = eResult_DevicePlugin;
    else if ((c >= 13 && c <= 36) || (c >= 38 && c <= 44))
        type = c - 12;
    else
        type = eResult_Unset;
    *out = CResult(type, in.nativeCode);
}
}  // namespace Brusk::Port
