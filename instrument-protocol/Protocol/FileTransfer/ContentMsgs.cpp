/*
 * Turns the messages for creating, opening, closing, writing and reading a file into frames and
 * back. Each Write and Read builds a field writer or reader for its id, passes the address through
 * Wr or Rd, handles its own fields and ends with Finish; messages with no further fields use the
 * address-only helpers. Fields carry no tags, so both directions must keep the same order. An
 * upload chunk can also be written in two steps, WritePre and WritePost, around data placed by the
 * sender.
 */
#include "instrument-protocol/Protocol/FileTransfer/ContentMsgs.h"

#include "instrument-protocol/Port/PortBase.h"

namespace Pellix::Protocol::FileTransfer
{
unsigned CReqFileCreate::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqFileCreate);
    Wr(w);
    w.U32(m_size);
    w.U32(m_fileType);
    w.U32(m_date);
    w.U32(m_category);
    w.Text(m_name);
    return w.Finish();
}

// The members are overwritten as the fields are read, before Finish gives its verdict, so after a
// result of 0 they may hold a mix of old and new values.
unsigned CReqFileCreate::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqFileCreate);
    Rd(r);
    m_size = r.U32();
    m_fileType = r.U32();
    m_date = r.U32();
    m_category = r.U32();
    r.Text(m_name);
    return r.Finish();
}

unsigned CAckFileCreate::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eAckFileCreate);
}

unsigned CAckFileCreate::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eAckFileCreate);
}

unsigned CReqFileOpen::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eReqFileOpen);
}

unsigned CReqFileOpen::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eReqFileOpen);
}

unsigned CAckFileOpen::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eAckFileOpen);
}

unsigned CAckFileOpen::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eAckFileOpen);
}

unsigned CReqFileClose::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eReqFileClose);
}

unsigned CReqFileClose::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eReqFileClose);
}

unsigned CAckFileClose::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eAckFileClose);
}

unsigned CAckFileClose::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eAckFileClose);
}

unsigned CReqFileWrite::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqFileWrite);
    Wr(w);
    w.U32(m_offset);
    w.U32(m_length);
    // m_length is both sent and used as the count of bytes taken from m_data, so the caller must
    // keep that many readable until Write returns.
    w.Data(m_data, m_length);
    return w.Finish();
}

unsigned CReqFileWrite::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqFileWrite);
    Rd(r);
    m_offset = r.U32();
    m_length = r.U32();
    // The length has to be read first, as it tells how much data follows. The pointer is good only
    // as long as the receive buffer is.
    m_data = r.Data(m_length);
    return r.Finish();
}

unsigned CAckFileWrite::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eAckFileWrite);
}

unsigned CAckFileWrite::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eAckFileWrite);
}

unsigned CReqFileRead::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqFileRead);
    Wr(w);
    w.U32(m_offset);
    // Just the number of bytes asked for; no data follows it in this message.
    w.U32(m_length);
    return w.Finish();
}

unsigned CReqFileRead::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqFileRead);
    Rd(r);
    m_offset = r.U32();
    m_length = r.U32();
    return r.Finish();
}

CAckFileRead::CAckFileRead(CFileTransferBase* protocol, const CReqFileRead* request) : CRpyFile(protocol, request)
{
}

unsigned CAckFileRead::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eAckFileRead);
    Wr(w);
    w.U32(m_reserved);
    w.U32(m_length);
    w.Data(m_data, m_length);
    return w.Finish();
}

unsigned CAckFileRead::WritePre(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eAckFileRead);
    Wr(w);
    w.U32(m_reserved);
    w.U32(m_length);
    // Reserve the data bytes now so that a chunk too large for the buffer is
    // refused before the sender copies it.
    if (!w.Ok() || !w.Fits(uint64_t(m_length) * 8))
        return 0;
    // No epilog yet: the result is the byte offset at which the sender places the data.
    return stream->GetPos() / 8;
}

// Relies on m_length being the same as in WritePre, and on a protocol attached to a port, whose
// prolog and epilog sizes it needs.
unsigned CAckFileRead::WritePost(CBitStreamO* stream) const
{
    // The data starts right behind the five numbers, whatever the sender did
    // with the position while it placed the bytes.
    const Port::CPortBase* port = GetProtocol()->GetPort();
    // Five numbers of 4 bytes make the 20. With a prolog of 12 bytes and 100 bytes of data, the
    // epilog starts at byte 132, bit 1056.
    const uint64_t end = (uint64_t(port->GetPrologSize()) + 20 + m_length) * 8;
    if (end + uint64_t(port->GetEpilogSize()) * 8 > stream->GetSize())
        return 0;
    stream->SetPos(unsigned(end));
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CAckFileRead::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eAckFileRead);
    Rd(r);
    m_reserved = r.U32();
    m_length = r.U32();
    m_data = r.Data(m_length);
    return r.Finish();
}

}  // namespace Pellix::Protocol::FileTransfer
