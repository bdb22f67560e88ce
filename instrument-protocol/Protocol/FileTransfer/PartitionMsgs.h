/*
 * Defines what a host and an instrument exchange to list partitions and banks, read a partition's
 * state, and begin or end a session. A message is built on a protocol object, has its public
 * fields filled in, and is then written; on the receiving side Read fills the same fields. A usual
 * path is the partition list, then banks or state by partition number, then a session around the
 * file requests. The defaults stand for "not filled in": kNone for a partition and eInternalError
 * for a result.
 */
#pragma once

// Partition list, bank lists, partition state and sessions (ids 0..9).

#include "instrument-protocol/Protocol/FileTransfer/MsgBases.h"

#include <cstdint>

namespace Pellix::Protocol::FileTransfer
{
// Has no fields, since it asks about the whole instrument.
class CQryPartList : public Port::CMsgBase
{
public:
    explicit CQryPartList(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

// The instrument's partitions. The count is one byte on the wire; records
// beyond kMaxPartitions are read over and dropped, and m_count never exceeds
// the table.
class CRpyPartList : public Port::CMsgBase
{
public:
    // One partition's properties. The order of members is not the wire order, which WritePart and
    // ReadPart set.
    struct SInfo
    {
        char name[kTextField] = {};
        uint32_t blockSize = 0;
        uint32_t fileOverhead = 0;
        uint32_t writeAlignment = 0;
        uint32_t nameLimit = 0;
        bool hidden = false;
        bool flag1 = false;
        bool flag2 = false;
        bool flag3 = false;
        bool flag4 = false;
        bool flag5 = false;
        bool renameSupported = false;
        bool namesMayRepeat = false;
        bool flag8 = false;
        // False can also mean that the record was read under a version that does not carry the
        // flag.
        bool eraseSupported = false;  // version 5 on
        bool depsSupported = false;   // version 5 on
        bool crcSupported = false;    // version 10 on
        bool usageUnknown = false;
    };

    explicit CRpyPartList(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    // Starts as an error, so a reply sent before its handler sets a result does not pass for a
    // success.
    EResult m_result = eInternalError;
    uint32_t m_count = 0;
    // The table lies inside the object, so raising kMaxPartitions enlarges every reply built on
    // the stack.
    SInfo m_info[kMaxPartitions];
};

class CQryBankList : public Port::CMsgBase
{
public:
    explicit CQryBankList(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_partition = kNone;
};

// The banks of one partition; the count is one byte on the wire, and banks
// beyond kMaxBanks are read over and dropped.
class CRpyBankList : public Port::CMsgBase
{
public:
    // A bank's number is not sent; only its position in the list identifies it.
    struct SInfo
    {
        char name[kTextField] = {};
        uint32_t entryCnt = 0;
    };

    explicit CRpyBankList(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    EResult m_result = eInternalError;
    // Repeats the partition asked about, so the host can tell replies for different partitions
    // apart.
    uint32_t m_partition = kNone;
    uint32_t m_count = 0;
    SInfo m_banks[kMaxBanks];
};

// Opens the session that later file requests rely on for their partition.
class CReqBegin : public Port::CMsgBase
{
public:
    explicit CReqBegin(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_partition = kNone;
};

class CAckBegin : public Port::CMsgBase
{
public:
    explicit CAckBegin(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    EResult m_result = eInternalError;
    uint32_t m_partition = kNone;
};

class CReqEnd : public Port::CMsgBase
{
public:
    explicit CReqEnd(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

// Needs no Write or Read of its own: CAckBase handles the result, and the id passed here selects
// the message.
class CAckEnd : public CAckBase
{
public:
    explicit CAckEnd(CFileTransferBase* protocol) : CAckBase(protocol, eAckEnd) {}
};

class CQryPartState : public Port::CMsgBase
{
public:
    explicit CQryPartState(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_partition = kNone;
};

// The counts mean something only if m_result reports success; otherwise they may still be the
// zeros set here.
class CRpyPartState : public Port::CMsgBase
{
public:
    explicit CRpyPartState(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    EResult m_result = eInternalError;
    uint32_t m_fileCnt = 0;
    uint32_t m_freeBlocks = 0;
    uint32_t m_usedBlocks = 0;
    uint32_t m_deletedBlocks = 0;
    // Carried unchanged between the two sides; nothing here interprets it.
    uint32_t m_value5 = 0;
};

}  // namespace Pellix::Protocol::FileTransfer
