/*
 * Holds the field layouts that several messages share: file addresses, bare results and dependency
 * lists. Each Wr and Rd pair, like WriteDep and ReadDep, must name the same fields in the same
 * order, since nothing on the wire labels them. Derived messages either call these inside their
 * own writer or reader, or use the AddressOnly helpers, which open and finish the frame
 * themselves.
 */
#include "instrument-protocol/Protocol/FileTransfer/MsgBases.h"

namespace Pellix::Protocol::FileTransfer
{
void CReqFile::Wr(CFieldWriter& w) const
{
    w.U32(m_bank);
    w.U32(m_location);
}

void CReqFile::Rd(CFieldReader& r)
{
    m_bank = r.U32();
    m_location = r.U32();
}

unsigned CReqFile::WriteAddressOnly(CBitStreamO* stream, EMsgID id) const
{
    CFieldWriter w(*this, stream, id);
    Wr(w);
    return w.Finish();
}

unsigned CReqFile::ReadAddressOnly(const CBitStreamI& stream, EMsgID id)
{
    CFieldReader r(*this, stream, id);
    Rd(r);
    return r.Finish();
}

void CRpyFile::Wr(CFieldWriter& w) const
{
    w.U32(m_result);
    w.U32(m_bank);
    w.U32(m_location);
}

void CRpyFile::Rd(CFieldReader& r)
{
    m_result = EResult(r.U32());
    m_bank = r.U32();
    m_location = r.U32();
}

unsigned CRpyFile::WriteAddressOnly(CBitStreamO* stream, EMsgID id) const
{
    CFieldWriter w(*this, stream, id);
    Wr(w);
    return w.Finish();
}

unsigned CRpyFile::ReadAddressOnly(const CBitStreamI& stream, EMsgID id)
{
    CFieldReader r(*this, stream, id);
    Rd(r);
    return r.Finish();
}

unsigned CAckBase::Write(CBitStreamO* stream) const
{
    // The id comes from the object, so one body serves every derived acknowledgement.
    CFieldWriter w(*this, stream, m_id);
    w.U32(m_result);
    return w.Finish();
}

unsigned CAckBase::Read(const CBitStreamI& stream)
{
    CFieldReader r(*this, stream, m_id);
    m_result = EResult(r.U32());
    return r.Finish();
}

void WriteDep(CFieldWriter& w, const SDepSpec& dep, unsigned version)
{
    w.U8(dep.valid ? 1 : 0);
    w.U32(dep.status);
    w.U32(dep.partition);
    w.U32(dep.soundId);
    w.Text(dep.name);
    // Both ends must use the same version, or these three fields would be taken for the next
    // entry.
    if (version >= eVersion9)
    {
        w.U32(dep.refKind);
        w.U32(dep.bank);
        w.U32(dep.location);
    }
}

void ReadDep(CFieldReader& r, SDepSpec& dep, unsigned version)
{
    // Only the byte value 1 marks a valid entry.
    dep.valid = r.U8() == 1;
    dep.status = r.U32();
    dep.partition = r.U32();
    dep.soundId = r.U32();
    r.Text(dep.name);
    if (version >= eVersion9)
    {
        dep.refKind = r.U32();
        dep.bank = r.U32();
        dep.location = r.U32();
    }
}

void CDepBase::Deps_Write(CFieldWriter& w, unsigned version) const
{
    // The full count goes out even when entries are cut: with kMaxDeps + 2, only kMaxDeps entries
    // follow.
    w.U32(m_depCnt);
    for (unsigned i = 0; i < GetUsedCnt(); ++i)
        WriteDep(w, m_deps[i], version);
}

void CDepBase::Deps_Read(CFieldReader& r, unsigned version)
{
    m_depCnt = r.U32();
    // Applies the writer's limit to the count just read, and stops once a field has run past the
    // payload.
    for (unsigned i = 0; i < GetUsedCnt() && r.Ok(); ++i)
        ReadDep(r, m_deps[i], version);
}
}  // namespace Pellix::Protocol::FileTransfer
