/*
 * Defines the messages for erasing, resetting, change notices and the content version as plain
 * holders of public fields. A sender fills the fields and calls Write; OnReceive builds a fresh
 * object, calls Read and hands it to a handler. Acknowledgements built on CAckBase add nothing but
 * their id, and the three CInvalidate classes go to OnInvalidate instead of a request or reply
 * handler. None of these constructors takes a request, so an answer copies nothing from it by
 * itself.
 */
#pragma once

// Erase, reset, change notifications and the content version.

#include "instrument-protocol/Protocol/FileTransfer/MsgBases.h"

#include <cstdint>

namespace Pellix::Protocol::FileTransfer
{
class CReqEraseBlock : public Port::CMsgBase
{
public:
    explicit CReqEraseBlock(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_blockCnt = 0;
};

// Has no Write, Read or fields of its own; the id passed to CAckBase is the only thing that sets
// it apart from the other acknowledgements built the same way.
class CAckEraseBlock : public CAckBase
{
public:
    explicit CAckEraseBlock(CFileTransferBase* protocol) : CAckBase(protocol, eAckEraseBlock) {}
};

class CReqEraseAll : public Port::CMsgBase
{
public:
    explicit CReqEraseAll(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CAckEraseAll : public CAckBase
{
public:
    explicit CAckEraseAll(CFileTransferBase* protocol) : CAckBase(protocol, eAckEraseAll) {}
};

class CQryEraseStatus : public Port::CMsgBase
{
public:
    explicit CQryEraseStatus(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CRpyEraseStatus : public Port::CMsgBase
{
public:
    explicit CRpyEraseStatus(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    // Starts as a failure, so a reply sent before anyone sets the result does not report success.
    EResult m_result = eInternalError;
    uint32_t m_total = 0;
    uint32_t m_done = 0;
    uint32_t m_state = 2;
};

// Names the partition alone; CInvalidateBank and CInvalidateFile narrow the notice down by adding
// a bank and then a location.
class CInvalidatePart : public Port::CMsgBase
{
public:
    explicit CInvalidatePart(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_partition = kNone;
};

class CInvalidateBank : public Port::CMsgBase
{
public:
    explicit CInvalidateBank(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_partition = kNone;
    uint32_t m_bank = kNone;
};

class CInvalidateFile : public Port::CMsgBase
{
public:
    explicit CInvalidateFile(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_partition = kNone;
    uint32_t m_bank = kNone;
    uint32_t m_location = kNone;
};

class CReqInvalidateEnable : public Port::CMsgBase
{
public:
    explicit CReqInvalidateEnable(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_partition = kNone;
    // Defaults to on, so a request that sets just the partition asks to enable; switching off has
    // to be explicit.
    bool m_enable = true;
};

class CAckInvalidateEnable : public Port::CMsgBase
{
public:
    explicit CAckInvalidateEnable(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    EResult m_result = eInternalError;
    // Lets the requester match the answer to a partition. The constructor takes no request, so the
    // sender has to copy the value over or kNone goes out.
    uint32_t m_partition = kNone;
};

class CReqEraseCancel : public Port::CMsgBase
{
public:
    explicit CReqEraseCancel(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CAckEraseCancel : public CAckBase
{
public:
    explicit CAckEraseCancel(CFileTransferBase* protocol) : CAckBase(protocol, eAckEraseCancel) {}
};

class CReqReset : public Port::CMsgBase
{
public:
    explicit CReqReset(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CAckReset : public CAckBase
{
public:
    explicit CAckReset(CFileTransferBase* protocol) : CAckBase(protocol, eAckReset) {}
};

class CQryContentVersion : public Port::CMsgBase
{
public:
    explicit CQryContentVersion(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

// Carries no result: a missing answer is the requester's time-out.
class CRpyContentVersion : public Port::CMsgBase
{
public:
    // The default version lets OnReceive construct the object from the protocol alone and fill it
    // by Read, while an answering side can pass its version directly.
    explicit CRpyContentVersion(CFileTransferBase* protocol, unsigned version = 0)
        : Port::CMsgBase(protocol), m_version(version)
    {
    }

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    // Has no initialiser here because the constructor sets it, to 0 unless a version is given;
    // another constructor would have to set it too.
    uint32_t m_version;
};

}  // namespace Pellix::Protocol::FileTransfer
