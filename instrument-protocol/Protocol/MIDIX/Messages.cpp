/*
 * Writes and reads the fields of the note-forwarding messages. Both sides of a pair must use the
 * same field order and widths, because the payload carries nothing that names its fields; the
 * shared result and note layouts take their id from the derived class.
 */
#include "instrument-protocol/Protocol/MIDIX/Messages.h"

#include "instrument-protocol/Protocol/Ctrl/Payload.h"

namespace Pellix::Protocol::MIDIX
{
unsigned CResultMsg::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, m_id);
    w.U32(m_result);
    return w.Finish();
}

unsigned CResultMsg::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, m_id);
    m_result = r.U32();
    return r.Finish();
}

unsigned CNoteMsg::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, m_id);
    w.U32(m_first);
    w.U32(m_note);
    w.U32(m_velocity);
    return w.Finish();
}

unsigned CNoteMsg::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, m_id);
    m_first = r.U32();
    m_note = r.U32();
    m_velocity = r.U32();
    return r.Finish();
}

unsigned CReqUpstreamEnable::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eReqUpstreamEnable);
    w.U8(m_enable ? 1 : 0);
    return w.Finish();
}

unsigned CReqUpstreamEnable::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eReqUpstreamEnable);
    // A byte of 0x80 also reads as true and would be written back as 1.
    m_enable = r.U8() != 0;
    return r.Finish();
}
}  // namespace Pellix::Protocol::MIDIX
