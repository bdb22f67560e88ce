/*
 * Bounds-checks the fields of one message against the payload of its frame, for reading and for
 * writing. Construction runs the prolog and fixes m_end, the bit position the fields may not pass;
 * each field then asks Take or Room before it touches the stream. The first refusal clears m_ok
 * for good, so callers can chain fields unchecked and look only at the result of Finish, which
 * must come last because it handles the epilog.
 */
#include "instrument-protocol/Protocol/Ctrl/Payload.h"

#include "instrument-protocol/Port/PortBase.h"
#include "instrument-protocol/Port/ProtocolBase.h"
#include "instrument-protocol/Stream/MIDIStream.h"

#include <algorithm>
#include <cstring>

namespace Pellix::Protocol
{
namespace PayloadDetail
{
// Gives 0 when the message has no protocol or the protocol has no port; no room is then kept for
// an epilog.
uint64_t EpilogBits(const Port::CMsgBase& msg)
{
    const Port::CProtocolBase* p = msg.GetProtocol();
    const Port::CPortBase* port = p ? p->GetPort() : nullptr;
    return port ? uint64_t(port->GetEpilogSize()) * 8 : 0;
}
}  // namespace PayloadDetail

CPayloadReader::CPayloadReader(Port::CMsgBase& msg, const CBitStreamI& stream, unsigned messageId)
    : m_msg(msg), m_stream(stream)
{
    msg.MsgProlog(stream, messageId, &m_info);
    // The size comes from the frame, so it is capped at the stream's end. The sum is made in 64
    // bits because a large payloadSize times 8 would wrap in 32.
    m_end = std::min<uint64_t>(uint64_t(stream.GetPos()) + uint64_t(m_info.payloadSize) * 8, stream.GetSize());
    // Fields are whole bytes; a stream left inside a byte cannot be trusted.
    if ((stream.GetPos() & 7) != 0)
        m_ok = false;
}

bool CPayloadReader::Take(uint64_t bits)
{
    // Only checks; the read that follows moves the position. At bit 80 with m_end 96, 16 bits pass
    // and 32 fail.
    if (m_ok && uint64_t(m_stream.GetPos()) + bits > m_end)
        m_ok = false;
    return m_ok;
}

uint8_t CPayloadReader::U8()
{
    return Take(8) ? m_stream.Rd_U8() : 0;
}

uint16_t CPayloadReader::U16()
{
    return Take(16) ? m_stream.Rd_U16() : 0;
}

uint32_t CPayloadReader::U32()
{
    return Take(32) ? m_stream.Rd_U32() : 0;
}

uint16_t CPayloadReader::MIDI16()
{
    return Take(MIDIFieldSize(16) * 8) ? MIDIField_Rd16(m_stream) : 0;
}

uint32_t CPayloadReader::MIDI32()
{
    return Take(MIDIFieldSize(32) * 8) ? MIDIField_Rd32(m_stream) : 0;
}

void CPayloadReader::Bytes(void* dst, uint32_t n, uint32_t keep)
{
    if (!Take(uint64_t(n) * 8))
        return;
    const unsigned pos = m_stream.GetPos();
    std::memcpy(dst, m_stream.GetBuffer() + pos / 8, std::min(n, keep));
    // Steps over all n bytes, even those beyond keep, so that the next field starts in the right
    // place.
    m_stream.SetPos(pos + n * 8);
}

uint32_t CPayloadReader::Remaining() const
{
    const uint64_t pos = m_stream.GetPos();
    return pos < m_end ? uint32_t((m_end - pos) / 8) : 0;
}

unsigned CPayloadReader::Finish()
{
    if (!m_ok)
        return 0;
    // The epilog follows the payload, wherever the fields ended (a reader
    // may leave trailing bytes of a long text unread).
    m_stream.SetPos(unsigned(m_end));
    if (m_end + PayloadDetail::EpilogBits(m_msg) > m_stream.GetSize())
        return 0;
    m_msg.MsgEpilog(m_stream);
    return m_stream.GetPos() / 8;
}

CPayloadWriter::CPayloadWriter(const Port::CMsgBase& msg, CBitStreamO* stream, unsigned messageId)
    : m_msg(msg), m_stream(stream)
{
    msg.MsgProlog(stream, messageId, &m_info);
    const uint64_t size = stream->GetSize();
    const uint64_t epilog = PayloadDetail::EpilogBits(msg);
    // The epilog's room is set aside here, which is why Finish can write it without another check.
    m_end = size > epilog ? size - epilog : 0;
    if (stream->GetPos() > m_end)
        m_ok = false;
}

bool CPayloadWriter::Room(uint64_t bits)
{
    if (m_ok && uint64_t(m_stream->GetPos()) + bits > m_end)
        m_ok = false;
    return m_ok;
}

void CPayloadWriter::U8(uint32_t v)
{
    if (Room(8))
        m_stream->Wr_U8((unsigned char)v);
}

void CPayloadWriter::U16(uint32_t v)
{
    if (Room(16))
        m_stream->Wr_U16((unsigned short)v);
}

void CPayloadWriter::U32(uint32_t v)
{
    if (Room(32))
        m_stream->Wr_U32(v);
}

void CPayloadWriter::MIDI16(uint16_t v)
{
    if (Room(MIDIFieldSize(16) * 8))
        MIDIField_Wr16(m_stream, v);
}

void CPayloadWriter::MIDI32(uint32_t v)
{
    if (Room(MIDIFieldSize(32) * 8))
        MIDIField_Wr32(m_stream, v);
}

void CPayloadWriter::Bytes(const void* src, uint32_t n)
{
    if (n == 0 || !Room(uint64_t(n) * 8))
        return;
    const unsigned pos = m_stream->GetPos();
    std::memcpy(m_stream->GetBuffer() + pos / 8, src, n);
    m_stream->SetPos(pos + n * 8);
}

void CPayloadWriter::PatchU8(unsigned bitPos, uint32_t v)
{
    // Refuses a byte not yet wholly written; the write position stays where it was.
    if (m_ok && bitPos + 8 <= m_stream->GetPos())
        m_stream->WrAtPos_U(bitPos, v & 0xFF, 8);
}

unsigned CPayloadWriter::Finish()
{
    if (!m_ok)
        return 0;
    m_msg.MsgEpilog(m_stream);
    return m_stream->GetPos() / 8;
}
}  // namespace Pellix::Protocol
