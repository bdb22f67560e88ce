#include "External/Brusk/Protocol/Ctrl/CtrlProtocol.h"

#include "instrument-protocol/Port/PortBase.h"
#include "instrument-protocol/Protocol/Ctrl/Messages.h"

namespace Brusk::Protocol::Ctrl
{
using namespace Pellix::Protocol::Ctrl;

namespace CtrlProtocolDetail
{
constexpr size_t kSendBufferSize = 16384;
}

CCtrlProtocol::CCtrlProtocol(Pellix::Port::CPortBase* port, ICtrlProtocol* listener)
    : CCtrlBase(port), m_listener(listener), m_buffer(CtrlProtocolDetail::kSendBufferSize)
{
    m_port->RegisterProtocol(this);
}

CCtrlProtocol::~CCtrlProtocol()
{
    StopTimerIfRunning();
    // A client built later for the same slot keeps it.
    if (m_port->IsProtocolHandlerRegistered(this))
        m_port->UnregisterProtocol(this);
}

unsigned CCtrlProtocol::GetProtocolInfoAsync()
{
    if (m_state == eWaitingProtocolList)
        return 2;
    Pellix::CBitStreamO stream(m_buffer);
    CQryProtocol(this).Write(&stream);
    m_state = eWaitingProtocolList;
    SendAsync(stream);  // a failed send shows as a time-out
    StartTimer(s_kReplyTimeoutMs);
    return 0;
}

bool CCtrlProtocol::IsSupported(Pellix::Port::EProtocolID id) const
{
    return m_reply && m_reply->IsSupported(id);
}

int CCtrlProtocol::GetVersion(Pellix::Port::EProtocolID id) const
{
    return m_reply ? m_reply->GetVersion(id) : -1;
}

void CCtrlProtocol::Reset()
{
    m_reply.reset();
    m_state = eIdle;
}

unsigned CCtrlProtocol::SendAsyncTimeout(const Pellix::CBitStreamO& frame)
{
    const unsigned result = SendAsync(frame);
    StartTimer(s_kReplyTimeoutMs);
    return result;
}

void CCtrlProtocol::OnOpen()
{
    m_reply.reset();
    m_state = eIdle;
}

void CCtrlProtocol::OnClose()
{
    m_reply.reset();
}

// A reply after a time-out is still taken: the state stays "waiting" then.
void CCtrlProtocol::OnReply(const CRpyProtocol& msg)
{
    StopTimerIfRunning();
    if (m_state != eWaitingProtocolList)
        return;
    m_state = eIdle;
    m_reply = std::make_unique<CRpyProtocol>(msg);
    // Last: the listener may delete this client.
    m_listener->OnProtocolInfo(ICtrlProtocol::eProtocolInfo);
}

// A protocol list that does not fit its frame ends the query as a failure
// at once; nothing else will come.
void CCtrlProtocol::OnMalformed(const Pellix::Port::SInfoI& info)
{
    if (info.messageId != eRpyProtocol || m_state != eWaitingProtocolList)
        return;
    StopTimerIfRunning();
    m_state = eIdle;
    m_listener->OnProtocolInfo(ICtrlProtocol::eTimeout);
}

void CCtrlProtocol::OnTimeout()
{
    m_listener->OnProtocolInfo(ICtrlProtocol::eTimeout);
}
}  // namespace Brusk::Protocol::Ctrl
