/*
 * Turns the partition, bank and session messages into frames and back. Each Write opens a
 * CFieldWriter with the message id, puts the fields in a fixed order and returns Finish; Read
 * mirrors it with a CFieldReader under the same id. The order is the only description of the
 * layout, so a change to one of the pair has to be made in the other. Fields are written whatever
 * the result is, so an error reply has the same layout as a successful one.
 */
#include "instrument-protocol/Protocol/FileTransfer/PartitionMsgs.h"

namespace Pellix::Protocol::FileTransfer
{
unsigned CQryPartList::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eQryPartList);
    return w.Finish();
}

unsigned CQryPartList::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eQryPartList);
    return r.Finish();
}

namespace PartitionMsgsDetail
{
// The record's length depends on the version: ten flags up to version 4, twelve from 5 to 9 and
// thirteen from 10 on. A new flag belongs at the end, behind a version test of its own.
void WritePart(CFieldWriter& w, const CRpyPartList::SInfo& s, unsigned version)
{
    w.Text(s.name);
    w.U32(s.blockSize);
    w.U32(s.fileOverhead);
    w.U32(s.writeAlignment);
    w.U32(s.nameLimit);
    w.Flag(s.hidden);
    w.Flag(s.flag1);
    w.Flag(s.flag2);
    w.Flag(s.flag3);
    w.Flag(s.flag4);
    w.Flag(s.flag5);
    w.Flag(s.renameSupported);
    w.Flag(s.namesMayRepeat);
    w.Flag(s.flag8);
    // Usage unknown is the last flag in memory but the tenth on the wire,
    // ahead of the flags later versions added.
    w.Flag(s.usageUnknown);
    if (version >= eVersion5)
    {
        w.Flag(s.eraseSupported);
        w.Flag(s.depsSupported);
    }
    if (version >= eVersion10)
        w.Flag(s.crcSupported);
}

// Fields newer than the version are left untouched, so in a fresh record they keep their default
// of false.
void ReadPart(CFieldReader& r, CRpyPartList::SInfo& s, unsigned version)
{
    r.Text(s.name);
    s.blockSize = r.U32();
    s.fileOverhead = r.U32();
    s.writeAlignment = r.U32();
    s.nameLimit = r.U32();
    s.hidden = r.Flag();
    s.flag1 = r.Flag();
    s.flag2 = r.Flag();
    s.flag3 = r.Flag();
    s.flag4 = r.Flag();
    s.flag5 = r.Flag();
    s.renameSupported = r.Flag();
    s.namesMayRepeat = r.Flag();
    s.flag8 = r.Flag();
    s.usageUnknown = r.Flag();
    if (version >= eVersion5)
    {
        s.eraseSupported = r.Flag();
        s.depsSupported = r.Flag();
    }
    if (version >= eVersion10)
        s.crcSupported = r.Flag();
}
}  // namespace PartitionMsgsDetail

unsigned CRpyPartList::Write(CBitStreamO* stream) const
{
    // Limits the count to the table before it is narrowed to a byte, so m_info is not read past
    // its end. The byte holds the number only while kMaxPartitions is at most 255.
    const unsigned n = m_count < kMaxPartitions ? m_count : kMaxPartitions;
    CFieldWriter w(*this, stream, eRpyPartList);
    w.U32(m_result);
    w.U8(uint8_t(n));
    for (unsigned i = 0; i < n; ++i)
        PartitionMsgsDetail::WritePart(w, m_info[i], w.Version());
    return w.Finish();
}

unsigned CRpyPartList::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eRpyPartList);
    m_result = EResult(r.U32());
    const unsigned n = r.U8();
    // Set before the records are read. If the payload ends early, m_count can exceed the number of
    // records filled, but such a frame goes to OnMalformed and not to OnReply.
    m_count = n < kMaxPartitions ? n : kMaxPartitions;
    // Runs to the count sent, not to m_count. With kMaxPartitions + 2 records, the last two are
    // decoded into extra and discarded; records carry no length, so decoding is the only way past
    // them. Ok() ends the loop at the first overrun.
    for (unsigned i = 0; i < n && r.Ok(); ++i)
    {
        SInfo extra;
        PartitionMsgsDetail::ReadPart(r, i < kMaxPartitions ? m_info[i] : extra, r.Version());
    }
    return r.Finish();
}

unsigned CQryBankList::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eQryBankList);
    w.U32(m_partition);
    return w.Finish();
}

unsigned CQryBankList::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eQryBankList);
    m_partition = r.U32();
    return r.Finish();
}

unsigned CRpyBankList::Write(CBitStreamO* stream) const
{
    // The same limit as in the partition list: the count byte must match the number of records
    // that follow.
    const unsigned n = m_count < kMaxBanks ? m_count : kMaxBanks;
    CFieldWriter w(*this, stream, eRpyBankList);
    w.U32(m_result);
    w.U32(m_partition);
    w.U8(uint8_t(n));
    for (unsigned i = 0; i < n; ++i)
    {
        w.Text(m_banks[i].name);
        w.U32(m_banks[i].entryCnt);
    }
    return w.Finish();
}

unsigned CRpyBankList::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eRpyBankList);
    m_result = EResult(r.U32());
    m_partition = r.U32();
    const unsigned n = r.U8();
    m_count = n < kMaxBanks ? n : kMaxBanks;
    for (unsigned i = 0; i < n && r.Ok(); ++i)
    {
        SInfo extra;
        // Every bank is decoded in full; one past the table lands in extra, which is discarded at
        // the end of the pass.
        SInfo& bank = i < kMaxBanks ? m_banks[i] : extra;
        r.Text(bank.name);
        bank.entryCnt = r.U32();
    }
    return r.Finish();
}

unsigned CReqBegin::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqBegin);
    w.U32(m_partition);
    return w.Finish();
}

unsigned CReqBegin::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqBegin);
    m_partition = r.U32();
    return r.Finish();
}

unsigned CAckBegin::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eAckBegin);
    // The result comes first, as in the other replies here, and the partition follows even when
    // the session was refused.
    w.U32(m_result);
    w.U32(m_partition);
    return w.Finish();
}

unsigned CAckBegin::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eAckBegin);
    m_result = EResult(r.U32());
    m_partition = r.U32();
    return r.Finish();
}

// Only the id is sent. The request names no partition, so the receiver must know which session is
// open.
unsigned CReqEnd::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eReqEnd);
    return w.Finish();
}

unsigned CReqEnd::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eReqEnd);
    return r.Finish();
}

unsigned CQryPartState::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eQryPartState);
    w.U32(m_partition);
    return w.Finish();
}

unsigned CQryPartState::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eQryPartState);
    m_partition = r.U32();
    return r.Finish();
}

// The partition is not among the fields, so the host has to pair this reply with its own query.
unsigned CRpyPartState::Write(CBitStreamO* stream) const
{
    CFieldWriter w(*this, stream, eRpyPartState);
    w.U32(m_result);
    w.U32(m_fileCnt);
    w.U32(m_freeBlocks);
    w.U32(m_usedBlocks);
    w.U32(m_deletedBlocks);
    w.U32(m_value5);
    return w.Finish();
}

unsigned CRpyPartState::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, eRpyPartState);
    m_result = EResult(r.U32());
    m_fileCnt = r.U32();
    m_freeBlocks = r.U32();
    m_usedBlocks = r.U32();
    m_deletedBlocks = r.U32();
    m_value5 = r.U32();
    return r.Finish();
}

}  // namespace Pellix::Protocol::FileTransfer
