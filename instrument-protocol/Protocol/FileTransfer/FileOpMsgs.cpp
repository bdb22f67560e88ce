/*
 * Serialises the file listing messages and the operations on single files, with one Write and one
 * Read per message. Messages that add nothing to their file base are left whole to
 * WriteAddressOnly and ReadAddressOnly; those with extra fields call Wr or Rd first and put theirs
 * behind. Copy, move and swap have two addresses and share the templates in FileOpMsgsDetail.
 * Field order is the contract between the two directions, so a change in any Write needs the same
 * change in its Read.
 */
#include "instrument-protocol/Protocol/FileTransfer/FileOpMsgs.h"

namespace Pellix::Protocol::FileTransfer
{
namespace FileOpMsgsDetail
{
// Copy, move and swap requests carry a source and a destination address;
// the copy and move replies carry their result and then the same four fields.
template <class M>
void WritePair(CFieldWriter& w, const M& m)
{
    // ReadPair relies on this order: written as 1, 2, 3, 4, the values come back as source bank 1,
    // source location 2, destination bank 3 and destination location 4.
    w.U32(m.m_srcBank);
    w.U32(m.m_srcLocation);
    w.U32(m.m_dstBank);
    w.U32(m.m_dstLocation);
}

// Needs a message with these four member names. The message types share no base that declares
// them, so the compiler checks the names at each instantiation.
template <class M>
void ReadPair(CFieldReader& r, M& m)
{
    m.m_srcBank = r.U32();
    m.m_srcLocation = r.U32();
    m.m_dstBank = r.U32();
    m.m_dstLocation = r.U32();
}

// M stays the concrete type, which gives WritePair direct access to the fields. The id comes from
// the caller and has to fit that type, as nothing here checks the two against each other.
template <class M>
unsigned WritePairRequest(const M& m, CBitStreamO* stream, EMsgID id)
{
    CFieldWriter w(m, stream, id);
    WritePair(w, m);
    return w.Finish();
}

template <class M>
unsigned ReadPairRequest(M& m, const CBitStreamI& stream, EMsgID id)
{
    CFieldReader r(m, stream, id);
    ReadPair(r, m);
    return r.Finish();
}

// Differs from the request form only by the result in front. Reading such a body with
// ReadPairRequest would take the result for the source bank and shift each later field by one.
template <class M>
unsigned WritePairReply(const M& m, CBitStreamO* stream, EMsgID id)
{
    CFieldWriter w(m, stream, id);
    w.U32(m.m_result);
    WritePair(w, m);
    return w.Finish();
}

template <class M>
unsigned ReadPairReply(M& m, const CBitStreamI& stream, EMsgID id)
{
    CFieldReader r(m, stream, id);
    m.m_result = EResult(r.U32());
    ReadPair(r, m);
    return r.Finish();
}
}  // namespace FileOpMsgsDetail

unsigned CReqFileDelete::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eReqFileDelete);
}

unsigned CReqFileDelete::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eReqFileDelete);
}

unsigned CAckFileDelete::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eAckFileDelete);
}

unsigned CAckFileDelete::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eAckFileDelete);
}

unsigned CReqFileCopy::Write(CBitStreamO* stream) const
{
    return FileOpMsgsDetail::WritePairRequest(*this, stream, eReqFileCopy);
}

unsigned CReqFileCopy::Read(const CBitStreamI& stream)
{
    return FileOpMsgsDetail::ReadPairRequest(*this, stream, eReqFileCopy);
}

unsigned CAckFileCopy::Write(CBitStreamO* stream) const
{
    return FileOpMsgsDetail::WritePairReply(*this, stream, eAckFileCopy);
}

unsigned CAckFileCopy::Read(const CBitStreamI& stream)
{
    return FileOpMsgsDetail::ReadPairReply(*this, stream, eAckFileCopy);
}

unsigned CReqFileMove::Write(CBitStreamO* stream) const
{
    return FileOpMsgsDetail::WritePairRequest(*this, stream, eReqFileMove);
}

unsigned CReqFileMove::Read(const CBitStreamI& stream)
{
    return FileOpMsgsDetail::ReadPairRequest(*this, stream, eReqFileMove);
}

unsigned CAckFileMove::Write(CBitStreamO* stream) const
{
    return FileOpMsgsDetail::WritePairReply(*this, stream, eAckFileMove);
}

unsigned CAckFileMove::Read(const CBitStreamI& stream)
{
    return FileOpMsgsDetail::ReadPairReply(*this, stream, eAckFileMove);
}

unsigned CReqFileSwap::Write(CBitStreamO* stream) const
{
    return FileOpMsgsDetail::WritePairRequest(*this, stream, eReqFileSwap);
}

unsigned CReqFileSwap::Read(const CBitStreamI& stream)
{
    return FileOpMsgsDetail::ReadPairRequest(*this, stream, eReqFileSwap);
}

unsigned CAckFileSwap::Write(CBitStreamO* stream) const
{
    // WritePairReply would not compile for this class, as it has no source or destination members.
    CFieldWriter w(*this, stream, eAckFileSwap);
    w.U32(m_result);
    return w.Finish();
}

unsigned CAckFileSwap::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eAckFileSwap);
    m_result = EResult(r.U32());
    return r.Finish();
}

unsigned CReqFileRename::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqFileRename);
    // The common file fields come before the new name, so that Read can let Rd consume them first.
    Wr(w);
    w.Text(m_name);
    return w.Finish();
}

unsigned CReqFileRename::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqFileRename);
    Rd(r);
    r.Text(m_name);
    return r.Finish();
}

unsigned CAckFileRename::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eAckFileRename);
}

unsigned CAckFileRename::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eAckFileRename);
}

unsigned CQryFileInfo::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eQryFileInfo);
}

unsigned CQryFileInfo::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eQryFileInfo);
}

unsigned CRpyFileInfo::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eRpyFileInfo);
    Wr(w);
    w.U32(m_size);
    w.U32(m_fileType);
    w.U32(m_version);
    w.U32(m_date);
    w.U32(m_category);
    w.Text(m_name);
    w.U32(m_attrUser);
    // Fields tied to later versions sit at the end behind a version test. At version 3 the body
    // ends with m_attrUser, version 5 adds m_status, and version 10 adds m_crc as well. A field
    // put ahead of these without a test would shift what older readers expect.
    if (w.Version() >= eVersion4)
        w.U32(m_status);
    if (w.Version() >= eVersion10)
        w.U32(m_crc);
    return w.Finish();
}

unsigned CRpyFileInfo::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eRpyFileInfo);
    Rd(r);
    m_size = r.U32();
    m_fileType = r.U32();
    m_version = r.U32();
    m_date = r.U32();
    m_category = r.U32();
    r.Text(m_name);
    m_attrUser = r.U32();
    // The tests mirror Write. At version 5 m_crc is not read and keeps its default 0; below
    // version 4 m_status also stays at eFileStatusOK.
    if (r.Version() >= eVersion4)
        m_status = EFileStatus(r.U32());
    if (r.Version() >= eVersion10)
        m_crc = r.U32();
    return r.Finish();
}

unsigned CQryFileIterate::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eQryFileIterate);
    Wr(w);
    // The option is part of the query only; the reply adds nothing to its base layout.
    w.U32(m_option);
    return w.Finish();
}

unsigned CQryFileIterate::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eQryFileIterate);
    Rd(r);
    m_option = r.U32();
    return r.Finish();
}

unsigned CRpyFileIterate::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eRpyFileIterate);
}

unsigned CRpyFileIterate::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eRpyFileIterate);
}

unsigned CReqFileSetFocus::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eReqFileSetFocus);
}

unsigned CReqFileSetFocus::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eReqFileSetFocus);
}

unsigned CAckFileSetFocus::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eAckFileSetFocus);
}

unsigned CAckFileSetFocus::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eAckFileSetFocus);
}

unsigned CQryFileGetFocus::Write(CBitStreamO* stream) const
{
    // Opens the writer directly, as this query derives from Port::CMsgBase and has no file address
    // to send.
    CFieldWriter w(*this, stream, eQryFileGetFocus);
    return w.Finish();
}

unsigned CQryFileGetFocus::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eQryFileGetFocus);
    return r.Finish();
}

unsigned CRpyFileGetFocus::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eRpyFileGetFocus);
}

unsigned CRpyFileGetFocus::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eRpyFileGetFocus);
}

unsigned CReqFileSetCategory::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqFileSetCategory);
    Wr(w);
    w.U32(m_category);
    return w.Finish();
}

unsigned CReqFileSetCategory::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqFileSetCategory);
    Rd(r);
    m_category = r.U32();
    return r.Finish();
}

unsigned CAckFileSetCategory::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eAckFileSetCategory);
}

unsigned CAckFileSetCategory::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eAckFileSetCategory);
}

unsigned CReqFileConvert::Write(CBitStreamO* stream) const
{
    // Conversion has no field for a target format or any other setting; the id is all that this
    // request adds to the base layout.
    return WriteAddressOnly(stream, eReqFileConvert);
}

unsigned CReqFileConvert::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eReqFileConvert);
}

unsigned CAckFileConvert::Write(CBitStreamO* stream) const
{
    return WriteAddressOnly(stream, eAckFileConvert);
}

unsigned CAckFileConvert::Read(const CBitStreamI& stream)
{
    return ReadAddressOnly(stream, eAckFileConvert);
}

}  // namespace Pellix::Protocol::FileTransfer
