/*
 * Sends display requests to the instrument and reports their outcome to one listener. Info, begin
 * and end wait for an answer, one at a time; text and progress are sent without waiting, but only
 * in the ready state and for a display that an earlier info reply announced. m_state says whether
 * a request may be sent, and m_pending remembers which one is still owed an outcome, even after a
 * port error has changed the state.
 */
#include "External/Brusk/Protocol/UI/UIProtocol.h"

#include "instrument-protocol/Port/PortBase.h"
#include "instrument-protocol/Protocol/UI/Messages.h"

#include <algorithm>

namespace Brusk::Protocol::UI
{
using namespace Pellix::Protocol::UI;

namespace UIProtocolDetail
{
constexpr size_t kSendBufferSize = 4096;

// The listener learns only yes or no: 1 and 7 both become eRefused.
IUIFinish::EResult Outcome(uint32_t result)
{
    return result != 0 ? IUIFinish::eRefused : IUIFinish::eAccepted;
}
}  // namespace UIProtocolDetail

using UIProtocolDetail::Outcome;

CUIProtocol::CUIProtocol(Pellix::Port::CPortBase* port, IUIFinish* listener)
    : CUIBase(port), m_buffer(UIProtocolDetail::kSendBufferSize), m_listener(listener)
{
    m_port->RegisterProtocol(this);
}

CUIProtocol::~CUIProtocol()
{
    StopTimerIfRunning();
    // A client built later for the same slot keeps it.
    if (m_port->IsProtocolHandlerRegistered(this))
        m_port->UnregisterProtocol(this);
}

// Returns 2 without sending unless the client is ready. Both states are set before the send, so an
// answer finds the request already marked as waiting.
unsigned CUIProtocol::Request(const Pellix::Port::CMsgBase& msg, EState waiting)
{
    if (m_state != eReady)
        return 2;
    Pellix::CBitStreamO stream(m_buffer);
    msg.Write(&stream);
    m_state = waiting;
    m_pending = waiting;
    SendAsyncTimeout(stream);
    return 0;
}

unsigned CUIProtocol::SendQueryInfoAsync()
{
    return Request(CQryInfo(this), eWaitingInfo);
}

unsigned CUIProtocol::SendBeginAsync()
{
    return Request(CReqBegin(this), eWaitingBegin);
}

unsigned CUIProtocol::SendEndAsync()
{
    return Request(CReqEnd(this), eWaitingEnd);
}

unsigned CUIProtocol::SendTextAsync(const wxString& text)
{
    // The count is 0 until an info reply has been accepted, so no display can be addressed before
    // that.
    if (m_displayCount == 0)
        return 3;
    return SendTextAsync(text, 0);
}

unsigned CUIProtocol::SendTextAsync(const wxString& text, unsigned display)
{
    if (m_state != eReady)
        return 2;
    if (display >= m_displayCount)
        return 3;
    CReqText msg(this);
    msg.m_display = display;
    // The field takes the first 33 bytes; a text the C library cannot
    // convert goes out empty.
    const wxCharBuffer bytes = text.mb_str(wxConvLibc);
    msg.SetText(bytes.data() ? bytes.data() : "");
    Pellix::CBitStreamO stream(m_buffer);
    msg.Write(&stream);
    SendAsync(stream);
    return 0;
}

unsigned CUIProtocol::SendProgressAsync(int value)
{
    if (m_displayCount == 0)
        return 3;
    return SendProgressAsync(value, 0);
}

unsigned CUIProtocol::SendProgressAsync(int value, unsigned display)
{
    if (m_state != eReady)
        return 2;
    if (display >= m_displayCount)
        return 3;
    CReqProgress msg(this);
    msg.m_display = display;
    // m_table is filled only up to m_displayCount, so this lookup relies on the range check above.
    msg.m_style = m_table[display].b >= 2 ? 1 : 0;
    // Only the low byte is sent: 256 goes out as 0 and -1 as 255.
    msg.m_value = unsigned(value) & 0xFF;
    Pellix::CBitStreamO stream(m_buffer);
    msg.Write(&stream);
    SendAsync(stream);
    return 0;
}

unsigned CUIProtocol::SendAsyncTimeout(const Pellix::CBitStreamO& frame)
{
    const unsigned result = SendAsync(frame);
    // Started whatever the send returned, so a request that could not be sent can still end in
    // OnTimeout.
    StartTimer(s_kReplyTimeoutMs);
    return result;
}

// Does not call the listener. m_pending stays set, so the refusal is delivered later, by the
// matching answer or the time-out.
void CUIProtocol::OnError(const Pellix::Port::SResult& result)
{
    if (m_state != eReady)
        m_state = eFailed;
}

void CUIProtocol::FailPending()
{
    const EState pending = m_pending;
    // Cleared before the listener is called, so one request is failed only once; a further call
    // reaches the default case and reports nothing.
    m_pending = eReady;
    m_state = eFailed;
    IUIFinish* listener = m_listener;
    switch (pending)
    {
    case eWaitingInfo:
    {
        const SDispAttr none[kMaxDisplays] = {};
        listener->OnInfoRecevied(IUIFinish::eRefused, 0, none);
        return;
    }
    case eWaitingBegin: listener->OnBeginSent(IUIFinish::eRefused); return;
    case eWaitingEnd: listener->OnEndSent(IUIFinish::eRefused); return;
    default: return;
    }
}

void CUIProtocol::OnReply(const CAckBegin& msg)
{
    StopTimerIfRunning();
    // An answer that arrives after a port error still counts as a refusal, whatever result it
    // carries.
    if (m_state == eFailed && m_pending == eWaitingBegin)
        return FailPending();
    if (m_state != eWaitingBegin)
        return;
    // Ready before the callback, so the listener can send its next request from inside it.
    m_state = eReady;
    m_pending = eReady;
    m_listener->OnBeginSent(Outcome(msg.m_result));
}

void CUIProtocol::OnReply(const CAckEnd& msg)
{
    StopTimerIfRunning();
    if (m_state == eFailed && m_pending == eWaitingEnd)
        return FailPending();
    if (m_state != eWaitingEnd)
        return;
    // A refused end leaves the client failed, whereas a refused begin makes it ready again.
    m_state = msg.m_result != 0 ? eFailed : eReady;
    m_pending = eReady;
    m_listener->OnEndSent(Outcome(msg.m_result));
}

// A refused attribute reply leaves the query outstanding for good: every
// later request is refused with 2.
void CUIProtocol::OnReply(const CRpyInfo& msg)
{
    StopTimerIfRunning();
    if (m_state == eFailed && m_pending == eWaitingInfo)
        return FailPending();
    if (m_state != eWaitingInfo)
        return;
    m_pending = eReady;
    if (msg.m_status != 0)
    {
        const SDispAttr none[kMaxDisplays] = {};
        m_listener->OnInfoRecevied(IUIFinish::eRefused, 0, none);
        return;
    }
    // A larger count from the instrument is cut to kMaxDisplays, which keeps the copy within
    // m_table.
    m_displayCount = std::min<unsigned>(msg.m_count, kMaxDisplays);
    std::copy_n(msg.m_attr, m_displayCount, m_table);
    m_state = eReady;
    // The listener gets its own copy, so the table behind later progress requests cannot be
    // changed through it.
    SDispAttr copy[kMaxDisplays];
    std::copy_n(m_table, kMaxDisplays, copy);
    m_listener->OnInfoRecevied(IUIFinish::eAccepted, int(m_displayCount), copy);
}

// An answer to the waiting request that cannot be read fails it at once.
void CUIProtocol::OnMalformed(const Pellix::Port::SInfoI& info)
{
    // Compared with m_pending rather than m_state, so a request already marked failed by OnError
    // is still recognised.
    const bool awaited = (info.messageId == eAckBegin && m_pending == eWaitingBegin) ||
                         (info.messageId == eAckEnd && m_pending == eWaitingEnd) ||
                         (info.messageId == eRpyInfo && m_pending == eWaitingInfo);
    if (!awaited)
        return;
    StopTimerIfRunning();
    FailPending();
}

// The listener hears of the time-out, so that whoever waits for the answer
// (a start-up sequence) goes on.
void CUIProtocol::OnTimeout()
{
    FailPending();
}
}  // namespace Brusk::Protocol::UI
