/*
 * Moves the fields of a message between memory and a bit stream while keeping them inside the
 * frame. Reader and writer handle the prolog in the constructor, check fields against m_end and
 * end with the epilog in Finish. A failed check clears m_ok for good, so a caller can run through
 * its fields and test the result of Finish once. Positions are counted in bits, while Finish
 * reports bytes.
 */
#include "instrument-protocol/Protocol/FileTransfer/Wire.h"

#include "instrument-protocol/Port/PortBase.h"
#include "instrument-protocol/Port/ProtocolBase.h"

#include <algorithm>
#include <cstring>

namespace Pellix::Protocol::FileTransfer
{
namespace WireDetail
{
// A message without a protocol or a port counts as having no epilog; a 2-byte epilog gives 16.
unsigned EpilogBits(const Port::CMsgBase& msg)
{
    const Port::CProtocolBase* p = msg.GetProtocol();
    const Port::CPortBase* port = p ? p->GetPort() : nullptr;
    return port ? port->GetEpilogSize() * 8 : 0;
}

unsigned Version(const Port::CMsgBase& msg)
{
    const Port::CProtocolBase* p = msg.GetProtocol();
    return p ? p->GetVersion() : 0;
}
}  // namespace WireDetail

unsigned CFieldReader::Version() const
{
    return WireDetail::Version(m_msg);
}

unsigned CFieldWriter::Version() const
{
    return WireDetail::Version(m_msg);
}

CFieldReader::CFieldReader(Port::CMsgBase& msg, const CBitStreamI& stream, unsigned messageId)
    : m_msg(msg), m_stream(stream)
{
    Port::SInfoI info;
    msg.MsgProlog(stream, messageId, &info);
    // The sum is made in 64 bits so that a huge reported size cannot wrap, and the stream's own
    // size caps it.
    m_end = std::min<uint64_t>(uint64_t(stream.GetPos()) + uint64_t(info.payloadSize) * 8, stream.GetSize());
}

// Only checks the room; moving the position is left to the caller.
bool CFieldReader::Take(uint64_t bits)
{
    if (m_ok && uint64_t(m_stream.GetPos()) + bits > m_end)
        m_ok = false;
    return m_ok;
}

uint32_t CFieldReader::U32()
{
    return Take(32) ? m_stream.Rd_U32() : 0;
}

uint8_t CFieldReader::U8()
{
    return Take(8) ? m_stream.Rd_U8() : 0;
}

void CFieldReader::Text(char (&dst)[kTextField])
{
    // At most 127 of the 128 bytes are filled later, so zeroing them all ends the text and leaves
    // it empty when the read fails.
    std::memset(dst, 0, kTextField);
    const uint32_t n = U32();
    if (!Take(uint64_t(n) * 8))
        return;
    const unsigned keep = std::min<uint32_t>(n, kTextMax);
    const unsigned pos = m_stream.GetPos();
    if ((pos & 7) == 0)
        std::memcpy(dst, m_stream.GetBuffer() + pos / 8, keep);
    else
        for (unsigned i = 0; i < keep; ++i)
            dst[i] = char(m_stream.ReadAtPos(pos + i * 8, 8));
    // Skips all n bytes, not just those kept: a count of 200 stores 127 characters but moves on by
    // 1600 bits.
    m_stream.SetPos(pos + n * 8);
}

const uint8_t* CFieldReader::Data(uint32_t n)
{
    const unsigned pos = m_stream.GetPos();
    // Data is left in the frame, so it must start on a byte.
    if ((pos & 7) != 0)
        m_ok = false;
    if (!Take(uint64_t(n) * 8))
        return nullptr;
    m_stream.SetPos(pos + n * 8);
    // The pointer leads into the stream's buffer, so it is usable only as long as that buffer
    // lives.
    return m_stream.GetBuffer() + pos / 8;
}

unsigned CFieldReader::Finish()
{
    if (!m_ok)
        return 0;
    // The epilog follows the payload, wherever the fields ended.
    m_stream.SetPos(unsigned(m_end));
    if (uint64_t(m_end) + WireDetail::EpilogBits(m_msg) > m_stream.GetSize())
        return 0;
    m_msg.MsgEpilog(m_stream);
    return m_stream.GetPos() / 8;
}

CFieldWriter::CFieldWriter(const Port::CMsgBase& msg, CBitStreamO* stream, unsigned messageId)
    : m_msg(msg), m_stream(stream)
{
    msg.MsgProlog(stream, messageId);
    const uint64_t size = stream->GetSize();
    const uint64_t epilog = WireDetail::EpilogBits(msg);
    // Room for the epilog is set aside here, so Finish can still write it after the last field.
    // With 64 bytes and a 2-byte epilog the fields may reach bit 496.
    m_end = size > epilog ? size - epilog : 0;
    if (stream->GetPos() > m_end)
        m_ok = false;
}

bool CFieldWriter::Room(uint64_t bits)
{
    if (m_ok && uint64_t(m_stream->GetPos()) + bits > m_end)
        m_ok = false;
    return m_ok;
}

// Unlike Room, a negative answer here does not spoil the writer.
bool CFieldWriter::Fits(uint64_t bits) const
{
    return m_ok && uint64_t(m_stream->GetPos()) + bits <= m_end;
}

void CFieldWriter::U32(uint32_t v)
{
    if (Room(32))
        m_stream->Wr_U32(v);
}

void CFieldWriter::U8(uint8_t v)
{
    if (Room(8))
        m_stream->Wr_U8(v);
}

void CFieldWriter::Text(const char (&src)[kTextField])
{
    const uint32_t n = uint32_t(strnlen(src, kTextField));
    U32(n);
    Data(reinterpret_cast<const uint8_t*>(src), n);
}

void CFieldWriter::Data(const uint8_t* data, uint32_t n)
{
    // Comes before the null check, so an empty chunk needs no data pointer.
    if (n == 0)
        return;
    if (data == nullptr)
        m_ok = false;
    if (!Room(uint64_t(n) * 8))
        return;
    const unsigned pos = m_stream->GetPos();
    if ((pos & 7) == 0)
    {
        // Chunks of file data are large; frames are byte-aligned, so this is
        // the path every real frame takes.
        std::memcpy(m_stream->GetBuffer() + pos / 8, data, n);
        m_stream->SetPos(pos + n * 8);
    }
    else
    {
        for (uint32_t i = 0; i < n; ++i)
            m_stream->Wr_U8(data[i]);
    }
}

unsigned CFieldWriter::Finish()
{
    if (!m_ok)
        return 0;
    m_msg.MsgEpilog(m_stream);
    return m_stream->GetPos() / 8;
}
}  // namespace Pellix::Protocol::FileTransfer
