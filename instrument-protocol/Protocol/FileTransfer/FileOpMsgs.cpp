#include "instrument-protocol/Protocol/FileTransfer/FileOpMsgs.h"

namespace Pellix::Protocol::FileTransfer
{
unsigned CReqFileDelete::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqFileDelete);
    Wr(w);
    return w.Finish();
}

unsigned CReqFileDelete::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqFileDelete);
    Rd(r);
    return r.Finish();
}

unsigned CAckFileDelete::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eAckFileDelete);
    Wr(w);
    return w.Finish();
}

unsigned CAckFileDelete::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eAckFileDelete);
    Rd(r);
    return r.Finish();
}

unsigned CReqFileCopy::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqFileCopy);
    w.U32(m_srcBank);
    w.U32(m_srcLocation);
    w.U32(m_dstBank);
    w.U32(m_dstLocation);
    return w.Finish();
}

unsigned CReqFileCopy::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqFileCopy);
    m_srcBank = r.U32();
    m_srcLocation = r.U32();
    m_dstBank = r.U32();
    m_dstLocation = r.U32();
    return r.Finish();
}

unsigned CAckFileCopy::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eAckFileCopy);
    w.U32(m_result);
    w.U32(m_srcBank);
    w.U32(m_srcLocation);
    w.U32(m_dstBank);
    w.U32(m_dstLocation);
    return w.Finish();
}

unsigned CAckFileCopy::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eAckFileCopy);
    m_result = EResult(r.U32());
    m_srcBank = r.U32();
    m_srcLocation = r.U32();
    m_dstBank = r.U32();
    m_dstLocation = r.U32();
    return r.Finish();
}

unsigned CReqFileMove::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqFileMove);
    w.U32(m_srcBank);
    w.U32(m_srcLocation);
    w.U32(m_dstBank);
    w.U32(m_dstLocation);
    return w.Finish();
}

unsigned CReqFileMove::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqFileMove);
    m_srcBank = r.U32();
    m_srcLocation = r.U32();
    m_dstBank = r.U32();
    m_dstLocation = r.U32();
    return r.Finish();
}

unsigned CAckFileMove::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eAckFileMove);
    w.U32(m_result);
    w.U32(m_srcBank);
    w.U32(m_srcLocation);
    w.U32(m_dstBank);
    w.U32(m_dstLocation);
    return w.Finish();
}

unsigned CAckFileMove::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eAckFileMove);
    m_result = EResult(r.U32());
    m_srcBank = r.U32();
    m_srcLocation = r.U32();
    m_dstBank = r.U32();
    m_dstLocation = r.U32();
    return r.Finish();
}

unsigned CReqFileSwap::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqFileSwap);
    w.U32(m_srcBank);
    w.U32(m_srcLocation);
    w.U32(m_dstBank);
    w.U32(m_dstLocation);
    return w.Finish();
}

unsigned CReqFileSwap::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqFileSwap);
    m_srcBank = r.U32();
    m_srcLocation = r.U32();
    m_dstBank = r.U32();
    m_dstLocation = r.U32();
    return r.Finish();
}

unsigned CAckFileSwap::Write(CBitStreamO* stream) const
{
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
    CFieldWriter w(*this, stream, eAckFileRename);
    Wr(w);
    return w.Finish();
}

unsigned CAckFileRename::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eAckFileRename);
    Rd(r);
    return r.Finish();
}

unsigned CQryFileInfo::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eQryFileInfo);
    Wr(w);
    return w.Finish();
}

unsigned CQryFileInfo::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eQryFileInfo);
    Rd(r);
    return r.Finish();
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
    CFieldWriter w(*this, stream, eRpyFileIterate);
    Wr(w);
    return w.Finish();
}

unsigned CRpyFileIterate::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eRpyFileIterate);
    Rd(r);
    return r.Finish();
}

unsigned CReqFileSetFocus::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqFileSetFocus);
    Wr(w);
    return w.Finish();
}

unsigned CReqFileSetFocus::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqFileSetFocus);
    Rd(r);
    return r.Finish();
}

unsigned CAckFileSetFocus::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eAckFileSetFocus);
    Wr(w);
    return w.Finish();
}

unsigned CAckFileSetFocus::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eAckFileSetFocus);
    Rd(r);
    return r.Finish();
}

unsigned CQryFileGetFocus::Write(CBitStreamO* stream) const
{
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
    CFieldWriter w(*this, stream, eRpyFileGetFocus);
    Wr(w);
    return w.Finish();
}

unsigned CRpyFileGetFocus::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eRpyFileGetFocus);
    Rd(r);
    return r.Finish();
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
    CFieldWriter w(*this, stream, eAckFileSetCategory);
    Wr(w);
    return w.Finish();
}

unsigned CAckFileSetCategory::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eAckFileSetCategory);
    Rd(r);
    return r.Finish();
}

unsigned CReqFileConvert::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqFileConvert);
    Wr(w);
    return w.Finish();
}

unsigned CReqFileConvert::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqFileConvert);
    Rd(r);
    return r.Finish();
}

unsigned CAckFileConvert::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eAckFileConvert);
    Wr(w);
    return w.Finish();
}

unsigned CAckFileConvert::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eAckFileConvert);
    Rd(r);
    return r.Finish();
}

}  // namespace Pellix::Protocol::FileTransfer
