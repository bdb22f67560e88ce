/*
 * Puts the erase, reset, invalidation and content version messages on the wire and takes them off
 * again. Each Write opens a CFieldWriter with the message's own id, adds the fields in a fixed
 * order and returns what Finish yields; the matching Read does the same with a CFieldReader. The
 * calls pass bare values without field names, so both directions must keep the same order and id.
 * OnReceive treats a Read result of 0 as a malformed frame, so the value of Finish has to be
 * passed on unchanged.
 */
#include "instrument-protocol/Protocol/FileTransfer/EraseMsgs.h"

namespace Pellix::Protocol::FileTransfer
{
unsigned CReqEraseBlock::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqEraseBlock);
    w.U32(m_blockCnt);
    return w.Finish();
}

unsigned CReqEraseBlock::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqEraseBlock);
    m_blockCnt = r.U32();
    return r.Finish();
}

unsigned CReqEraseAll::Write(CBitStreamO* stream) const
{
    // There are no fields, yet the writer is still opened and finished, because the id is handed
    // over in its constructor and the return value comes from Finish.
    CFieldWriter w(*this, stream, eReqEraseAll);
    return w.Finish();
}

unsigned CReqEraseAll::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqEraseAll);
    return r.Finish();
}

unsigned CQryEraseStatus::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eQryEraseStatus);
    return w.Finish();
}

unsigned CQryEraseStatus::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eQryEraseStatus);
    return r.Finish();
}

unsigned CRpyEraseStatus::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eRpyEraseStatus);
    // Read below takes result, total, done and state in this same order; swapping two lines in one
    // method alone would silently exchange values such as total and done.
    w.U32(m_result);
    w.U32(m_total);
    w.U32(m_done);
    w.U32(m_state);
    return w.Finish();
}

unsigned CRpyEraseStatus::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eRpyEraseStatus);
    m_result = EResult(r.U32());
    m_total = r.U32();
    m_done = r.U32();
    m_state = r.U32();
    return r.Finish();
}

unsigned CInvalidatePart::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eInvalidatePart);
    w.U32(m_partition);
    return w.Finish();
}

unsigned CInvalidatePart::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eInvalidatePart);
    m_partition = r.U32();
    return r.Finish();
}

unsigned CInvalidateBank::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eInvalidateBank);
    w.U32(m_partition);
    w.U32(m_bank);
    return w.Finish();
}

unsigned CInvalidateBank::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eInvalidateBank);
    m_partition = r.U32();
    m_bank = r.U32();
    return r.Finish();
}

unsigned CInvalidateFile::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eInvalidateFile);
    // The address goes from wide to narrow. CInvalidateBank sends the first two fields and
    // CInvalidatePart only the first, so the id tells the receiver how many to expect.
    w.U32(m_partition);
    w.U32(m_bank);
    w.U32(m_location);
    return w.Finish();
}

unsigned CInvalidateFile::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eInvalidateFile);
    m_partition = r.U32();
    m_bank = r.U32();
    m_location = r.U32();
    return r.Finish();
}

unsigned CReqInvalidateEnable::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqInvalidateEnable);
    w.U32(m_partition);
    w.U32(m_enable ? 1 : 0);
    return w.Finish();
}

unsigned CReqInvalidateEnable::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqInvalidateEnable);
    m_partition = r.U32();
    // Any value but 0 enables: a 2 on the wire reads as true and would go out again as 1.
    m_enable = r.U32() != 0;
    return r.Finish();
}

unsigned CAckInvalidateEnable::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eAckInvalidateEnable);
    w.U32(m_result);
    // Only the partition is echoed, not the enable flag, so the requester must remember which
    // setting it asked for.
    w.U32(m_partition);
    return w.Finish();
}

unsigned CAckInvalidateEnable::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eAckInvalidateEnable);
    m_result = EResult(r.U32());
    m_partition = r.U32();
    return r.Finish();
}

unsigned CReqEraseCancel::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqEraseCancel);
    return w.Finish();
}

unsigned CReqEraseCancel::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqEraseCancel);
    return r.Finish();
}

unsigned CReqReset::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqReset);
    return w.Finish();
}

unsigned CReqReset::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqReset);
    return r.Finish();
}

unsigned CQryContentVersion::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eQryContentVersion);
    return w.Finish();
}

unsigned CQryContentVersion::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eQryContentVersion);
    return r.Finish();
}

unsigned CRpyContentVersion::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eRpyContentVersion);
    w.U32(m_version);
    return w.Finish();
}

unsigned CRpyContentVersion::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eRpyContentVersion);
    m_version = r.U32();
    return r.Finish();
}

}  // namespace Pellix::Protocol::FileTransfer
