/*
 * Forwards message framing to the message's protocol, which passes itself on to its port, so one
 * message class can be written in either the USB or the MIDI layout.
 */
#include "instrument-protocol/Port/MsgBase.h"

#include "instrument-protocol/Port/ProtocolBase.h"

namespace Pellix::Port
{
void CMsgBase::MsgProlog(CBitStreamO* stream, unsigned messageId, SInfoO* info) const
{
    m_protocol->MsgProlog(stream, messageId, info);
}

void CMsgBase::MsgEpilog(CBitStreamO* stream) const
{
    m_protocol->MsgEpilog(stream);
}

void CMsgBase::MsgProlog(const CBitStreamI& stream, unsigned messageId, SInfoI* info)
{
    m_protocol->MsgProlog(stream, messageId, info);
}

void CMsgBase::MsgEpilog(const CBitStreamI& stream)
{
    m_protocol->MsgEpilog(stream);
}
}  // namespace Pellix::Port
