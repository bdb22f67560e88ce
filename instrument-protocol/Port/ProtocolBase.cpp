/*
 * Passes a protocol's sends, replies, framing calls and error texts on to the port it was built
 * with. All of them dereference that port, so it must not be null.
 */
#include "instrument-protocol/Port/ProtocolBase.h"

#include "instrument-protocol/Port/PortBase.h"

#include <cassert>

namespace Pellix::Port
{
// constinit makes compilation fail if this object ever needs run-time construction.
constinit CProtocolDummy gDummyProtocol;

unsigned CProtocolBase::Send(const CBitStreamO& frame)
{
    // The assert vanishes when NDEBUG is defined, so callers must ensure the port themselves.
    assert(m_port);
    return m_port->Send(this, frame);
}

unsigned CProtocolBase::SendAsync(const CBitStreamO& frame)
{
    assert(m_port);
    return m_port->SendAsync(this, frame);
}

void CProtocolBase::Reply(const CBitStreamO& frame)
{
    assert(m_port);
    m_port->Reply(this, frame);
}

unsigned CProtocolBase::ReplyAsync(const CBitStreamO& frame)
{
    assert(m_port);
    return m_port->ReplyAsync(this, frame);
}

void CProtocolBase::ReplyVoid()
{
    assert(m_port);
    m_port->ReplyVoid();
}

void CProtocolBase::MsgProlog(CBitStreamO* stream, unsigned messageId, SInfoO* info) const
{
    // The protocol hands itself over because the port reads its id and version for the header.
    m_port->MsgProlog(this, stream, messageId, info);
}

void CProtocolBase::MsgEpilog(CBitStreamO* stream) const
{
    m_port->MsgEpilog(this, stream);
}

void CProtocolBase::MsgProlog(const CBitStreamI& stream, unsigned messageId, SInfoI* info) const
{
    m_port->MsgProlog(this, stream, messageId, info);
}

void CProtocolBase::MsgEpilog(const CBitStreamI& stream) const
{
    m_port->MsgEpilog(this, stream);
}

const char* CProtocolBase::GetErrorString(const SResult& result) const
{
    assert(m_port);
    return m_port->GetErrorString(result);
}
}  // namespace Pellix::Port
