#pragma once

#include "instrument-protocol/Port/MsgBase.h"
#include "instrument-protocol/Protocol/FileTransfer/FileTransferBase.h"
#include "instrument-protocol/Protocol/FileTransfer/Records.h"
#include "instrument-protocol/Protocol/FileTransfer/Wire.h"

namespace Pellix::Protocol::FileTransfer
{
// A request about one file of the session's partition.
class CReqFile : public Port::CMsgBase
{
public:
    explicit CReqFile(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    void Wr(CFieldWriter& w) const;
    void Rd(CFieldReader& r);

    uint32_t m_bank = kNone;
    uint32_t m_location = kNone;

protected:
    // The whole Write and Read of a request that carries the address alone.
    unsigned WriteAddressOnly(CBitStreamO* stream, EMsgID id) const;
    unsigned ReadAddressOnly(const CBitStreamI& stream, EMsgID id);
};

// A reply about one file: the result, and the address it concerns.
class CRpyFile : public Port::CMsgBase
{
public:
    CRpyFile(CFileTransferBase* protocol, const CReqFile* request)
        : Port::CMsgBase(protocol),
          m_bank(request ? request->m_bank : kNone),
          m_location(request ? request->m_location : kNone)
    {
    }

    void Wr(CFieldWriter& w) const;
    void Rd(CFieldReader& r);

    EResult m_result = eInternalError;
    uint32_t m_bank;
    uint32_t m_location;

protected:
    // The whole Write and Read of a reply that carries its result and address alone.
    unsigned WriteAddressOnly(CBitStreamO* stream, EMsgID id) const;
    unsigned ReadAddressOnly(const CBitStreamI& stream, EMsgID id);
};

// A reply that carries nothing but its result.
class CAckBase : public Port::CMsgBase
{
public:
    CAckBase(CFileTransferBase* protocol, EMsgID id) : Port::CMsgBase(protocol), m_id(id) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    EResult m_result = eInternalError;
    EMsgID m_id;  // not sent; fixed by the derived class
};

// The dependency list of the two list-carrying messages. The count is what
// the sender reports and may exceed kMaxDeps; only the first
// min(count, kMaxDeps) entries exist.
class CDepBase
{
public:
    virtual ~CDepBase() = default;

    unsigned GetUsedCnt() const { return m_depCnt < kMaxDeps ? m_depCnt : kMaxDeps; }

    void Deps_Write(CFieldWriter& w, unsigned version) const;
    void Deps_Read(CFieldReader& r, unsigned version);

    uint32_t m_depCnt = 0;
    SDepSpec m_deps[kMaxDeps];
};

// One dependency entry on the wire; the reference fields exist from version 9.
void WriteDep(CFieldWriter& w, const SDepSpec& dep, unsigned version);
void ReadDep(CFieldReader& r, SDepSpec& dep, unsigned version);

}  // namespace Pellix::Protocol::FileTransfer
