/*
 * Encodes control requests for an instrument into bit streams, sends them over a USB port and
 * turns the answers into callbacks or queued events. Stroke-enable and focus requests set a
 * waiting state and start a timer; an acknowledgement, an unreadable one or the timeout ends that
 * wait. Note tune and level go out without a wait and leave the state alone. Stroke reports go to
 * the listener directly or to the event handler through its queue, depending on the constructor
 * used. The port's open and close callbacks decide whether note values are sent.
 */
#include "External/Brusk/Protocol/InstrCtrl/InstrCtrl.h"

#include "External/Brusk/Port/PortUSB.h"
#include "instrument-protocol/Protocol/InstrCtrl/Messages.h"

namespace Brusk::Protocol::InstrCtrl
{
using namespace Pellix::Protocol::InstrCtrl;

// Defines the event type that StrokeEvent.h declares; exactly one source file of the program may
// do so.
wxDEFINE_EVENT(wxEVT_STROKE_EVENT, CStrokeEvent);

namespace InstrCtrlDetail
{
// Both sizes are in bytes, while the stream takes its capacity in bits, hence the factor 8 at each
// use: 128 bytes are 1024 bits. A map needs the larger one for its kNoteCount values.
constexpr unsigned kSingleBuffer = 128;
constexpr unsigned kMapBuffer = 1024;
}  // namespace InstrCtrlDetail

CInstrCtrl::CInstrCtrl(Brusk::Port::CPortUSB* port, EVersion version, IInstrCtrl* listener)
    : CInstrCtrlBase(port, version), m_usbPort(port), m_listener(listener)
{
    m_usbPort->RegisterProtocol(this);
}

CInstrCtrl::CInstrCtrl(Brusk::Port::CPortUSB* port, EVersion version, wxEvtHandler* handler)
    : CInstrCtrlBase(port, version), m_usbPort(port), m_handler(handler)
{
    m_usbPort->RegisterProtocol(this);
}

CInstrCtrl::~CInstrCtrl()
{
    StopTimerIfRunning();
    // A client built later for the same slot keeps it.
    if (m_usbPort->IsProtocolHandlerRegistered(this))
        m_usbPort->UnregisterProtocol(this);
}

// Each send writes into a static buffer of its own; the port copies the
// frame before SendAsync returns, so the buffer is free again at once.
void CInstrCtrl::SendStrokePlayedEnable(bool enable)
{
    static unsigned char buffer[InstrCtrlDetail::kSingleBuffer];
    CReqStrokeEnable msg(this);
    msg.m_enable = enable;
    Pellix::CBitStreamO stream(buffer, sizeof buffer * 8);
    msg.Write(&stream);
    // Set before the send because OnError and OnMalformed use the state to tell whether a request
    // is open. An error raised while it is still eReady would be dropped.
    m_state = eWaitingStrokeEnable;
    SendAsyncTimeout(stream);
}

void CInstrCtrl::SendSetFocus(int focus)
{
    static unsigned char buffer[InstrCtrlDetail::kSingleBuffer];
    CReqSetInstrParam msg(this);
    msg.m_param = kParamFocus;
    msg.m_value = focus;
    Pellix::CBitStreamO stream(buffer, sizeof buffer * 8);
    msg.Write(&stream);
    m_state = eWaitingFocus;
    SendAsyncTimeout(stream);
}

void CInstrCtrl::SendNoteParam(unsigned param, int note, int value)
{
    static unsigned char buffer[InstrCtrlDetail::kSingleBuffer];
    if (m_state == eClosed)
        return;
    CReqSetNoteParam msg(this);
    msg.m_note = unsigned(note);
    msg.m_param = param;
    msg.m_value = value;
    Pellix::CBitStreamO stream(buffer, sizeof buffer * 8);
    msg.Write(&stream);
    SendAsync(stream);
}

void CInstrCtrl::SendNoteParamMap(unsigned param, const int* values)
{
    static unsigned char buffer[InstrCtrlDetail::kMapBuffer];
    if (m_state == eClosed)
        return;
    CReqSetNoteParamMap msg(this);
    msg.m_param = param;
    std::copy(values, values + kNoteCount, msg.m_values);
    Pellix::CBitStreamO stream(buffer, sizeof buffer * 8);
    msg.Write(&stream);
    SendAsync(stream);
}

void CInstrCtrl::SendTune(int, int, int note, int value)
{
    SendNoteParam(kNoteParamTune, note, value);
}

void CInstrCtrl::SendLevel(int, int, int note, int value)
{
    SendNoteParam(kNoteParamLevel, note, value);
}

void CInstrCtrl::SendTuneMap(int, int, int* values)
{
    SendNoteParamMap(kNoteParamTune, values);
}

void CInstrCtrl::SendLevelMap(int, int, int* values)
{
    SendNoteParamMap(kNoteParamLevel, values);
}

unsigned CInstrCtrl::SendAsyncTimeout(const Pellix::CBitStreamO& frame)
{
    const unsigned result = SendAsync(frame);
    // The timer starts whatever SendAsync returned; the result is only passed on to the caller.
    StartTimer(s_kReplyTimeoutMs);
    return result;
}

void CInstrCtrl::OnOpen()
{
    m_state = eReady;
}

void CInstrCtrl::OnClose()
{
    m_state = eClosed;
    // A port closing is told to the handler alone, as an event with closing set to 1. wxQueueEvent
    // takes ownership of the event, so it has to be on the heap.
    if (m_handler)
        wxQueueEvent(m_handler, new CStrokeEvent(CStrokeEvent::eKindA1, 1, -1, -1, 0));
}

void CInstrCtrl::OnError(const Pellix::Port::SResult& result)
{
    // With eReady no request is open, and with eTimedOut its failure has already been reported, so
    // an error in either state is not passed on.
    if (m_state == eReady || m_state == eTimedOut || !m_listener)
        return;
    m_listener->InstrCtrl_OnMessageSent(ePortError, wxString::FromUTF8(GetErrorString(result)));
}

// Ends the wait for a focus request without calling the listener.
void CInstrCtrl::OnReply(const CAckSetInstrParam&)
{
    StopTimerIfRunning();
    m_state = eReady;
}

void CInstrCtrl::OnReply(const CAckStrokeEnable& msg)
{
    StopTimerIfRunning();
    // The state is back to eReady before the listener is called, so a request sent from inside the
    // callback keeps its own waiting state.
    m_state = eReady;
    if (!m_listener)
        return;
    if (msg.m_result == 0)
        m_listener->InstrCtrl_OnMessageSent(eSuccess, "Success");
    else
        m_listener->InstrCtrl_OnMessageSent(EResult(msg.m_result), "StrokePlayedEnable failed");
}

void CInstrCtrl::OnStroke(const CStroke& msg)
{
    const int kind = msg.m_a == 0 ? CStrokeEvent::eKindA0 : msg.m_a == 1 ? CStrokeEvent::eKindA1 : CStrokeEvent::eKindOther;
    CStrokeEvent event(kind, 0, int(msg.m_d), int(msg.m_c), int(msg.m_h));
    IInstrCtrl* listener = m_listener;
    // The queue gets a copy of its own because event lives on this stack frame.
    if (m_handler)
        wxQueueEvent(m_handler, event.Clone());
    // Last: the listener may delete this client.
    if (listener)
        listener->InstrCtrl_OnStroke(event);
}

// An acknowledgement that cannot be read ends the request it answers as a
// failure, like a port error.
void CInstrCtrl::OnMalformed(const Pellix::Port::SInfoI& info)
{
    // Both the message and the state must match. An unreadable focus acknowledgement during a
    // stroke-enable wait is ignored, and the timer runs on.
    const bool awaited = (info.messageId == eAckStrokeEnable && m_state == eWaitingStrokeEnable) ||
                         (info.messageId == eAckSetInstrParam && m_state == eWaitingFocus);
    if (!awaited)
        return;
    StopTimerIfRunning();
    m_state = eReady;
    if (m_listener)
        m_listener->InstrCtrl_OnMessageSent(ePortError, "Invalid reply from synth");
}

void CInstrCtrl::OnTimeout()
{
    if (!m_listener)
        return;
    // Only eClosed blocks note values, so they can still be sent after a timeout.
    m_state = eTimedOut;
    m_listener->InstrCtrl_OnMessageSent(eTimeout, "Timeout: No reply from synth");
}
}  // namespace Brusk::Protocol::InstrCtrl
