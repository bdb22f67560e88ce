/*
 * Defines the messages that list files, query or change one file, and copy, move or swap between
 * two addresses. Single file requests derive from CReqFile and their answers from CRpyFile, and an
 * answer can be given its request where the constructor allows it. Copy, move and swap need two
 * addresses, so they stand on Port::CMsgBase with fields of their own. OnReceive builds each
 * message without a request, lets Read fill it and passes it to OnRequest or OnReply.
 */
#pragma once

// File listing and operations on one file in place.

#include "instrument-protocol/Protocol/FileTransfer/MsgBases.h"

#include <cstdint>

namespace Pellix::Protocol::FileTransfer
{
class CReqFileDelete : public CReqFile
{
public:
    explicit CReqFileDelete(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CAckFileDelete : public CRpyFile
{
public:
    // The pointer type ties the answer to its own request: handing over a CQryFileInfo, say, does
    // not compile. Null is the default because OnReceive has no request at hand when it decodes an
    // answer.
    explicit CAckFileDelete(CFileTransferBase* protocol, const CReqFileDelete* request = nullptr)
        : CRpyFile(protocol, request)
    {
    }

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

// Each end is named by bank and location only; there is no partition field here, unlike in
// CInvalidateFile.
class CReqFileCopy : public Port::CMsgBase
{
public:
    explicit CReqFileCopy(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_srcBank = kNone;
    uint32_t m_srcLocation = kNone;
    uint32_t m_dstBank = kNone;
    uint32_t m_dstLocation = kNone;
};

// Repeats the four address fields after the result, but the constructor takes no request, so the
// sender has to copy them over itself; otherwise they go out as kNone.
class CAckFileCopy : public Port::CMsgBase
{
public:
    explicit CAckFileCopy(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    EResult m_result = eInternalError;
    uint32_t m_srcBank = kNone;
    uint32_t m_srcLocation = kNone;
    uint32_t m_dstBank = kNone;
    uint32_t m_dstLocation = kNone;
};

class CReqFileMove : public Port::CMsgBase
{
public:
    explicit CReqFileMove(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_srcBank = kNone;
    uint32_t m_srcLocation = kNone;
    uint32_t m_dstBank = kNone;
    uint32_t m_dstLocation = kNone;
};

class CAckFileMove : public Port::CMsgBase
{
public:
    explicit CAckFileMove(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    EResult m_result = eInternalError;
    uint32_t m_srcBank = kNone;
    uint32_t m_srcLocation = kNone;
    uint32_t m_dstBank = kNone;
    uint32_t m_dstLocation = kNone;
};

// Must keep the same four member names as the copy and move requests, because the shared templates
// in FileOpMsgs.cpp reach them by name.
class CReqFileSwap : public Port::CMsgBase
{
public:
    explicit CReqFileSwap(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_srcBank = kNone;
    uint32_t m_srcLocation = kNone;
    uint32_t m_dstBank = kNone;
    uint32_t m_dstLocation = kNone;
};

// Only the result travels; the addresses are kept for symmetry with copy
// and move and are neither written nor read.
class CAckFileSwap : public Port::CMsgBase
{
public:
    explicit CAckFileSwap(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    EResult m_result = eInternalError;
    uint32_t m_unused[4] = {};
};

class CReqFileRename : public CReqFile
{
public:
    explicit CReqFileRename(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    // Zero filled at construction, so the name is empty until it is set. Its room is fixed at
    // kTextField characters.
    char m_name[kTextField] = {};
};

// The new name is not part of the answer; only the CRpyFile fields come back.
class CAckFileRename : public CRpyFile
{
public:
    explicit CAckFileRename(CFileTransferBase* protocol, const CReqFileRename* request = nullptr)
        : CRpyFile(protocol, request)
    {
    }

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CQryFileInfo : public CReqFile
{
public:
    explicit CQryFileInfo(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

// One file's information. On the wire the size comes before the type.
class CRpyFileInfo : public CRpyFile
{
public:
    explicit CRpyFileInfo(CFileTransferBase* protocol, const CQryFileInfo* request = nullptr)
        : CRpyFile(protocol, request)
    {
    }

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    // A code of ABCD is therefore 0x41424344, and comparing it with one packed the other way,
    // 0x44434241, fails.
    uint32_t m_fileType = 0;  // four-character code, first character highest
    uint32_t m_size = 0;
    uint32_t m_version = 0;
    // One day is 86400, so that value means 1970-01-02 00:00 UTC. Unsigned 32 bits reach into the
    // year 2106.
    uint32_t m_date = 0;  // seconds since 1970-01-01 00:00 UTC
    uint32_t m_category = kNone;
    char m_name[kTextField] = {};
    uint32_t m_attrUser = 0;
    // Keeps eFileStatusOK when the version in use is below 4, since Read then skips it; the value
    // alone does not tell a handler whether a status was sent. The same goes for a 0 in m_crc
    // below version 10.
    EFileStatus m_status = eFileStatusOK;  // version 4 on
    uint32_t m_crc = 0;                    // version 10 on
};

class CQryFileIterate : public CReqFile
{
public:
    explicit CQryFileIterate(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    // Travels after the file fields; 0 is sent when the caller does not choose.
    uint32_t m_option = 0;
};

// Adds no name or size to the base fields; those take a separate CQryFileInfo.
class CRpyFileIterate : public CRpyFile
{
public:
    explicit CRpyFileIterate(CFileTransferBase* protocol, const CQryFileIterate* request = nullptr)
        : CRpyFile(protocol, request)
    {
    }

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CReqFileSetFocus : public CReqFile
{
public:
    explicit CReqFileSetFocus(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CAckFileSetFocus : public CRpyFile
{
public:
    explicit CAckFileSetFocus(CFileTransferBase* protocol, const CReqFileSetFocus* request = nullptr)
        : CRpyFile(protocol, request)
    {
    }

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CQryFileGetFocus : public Port::CMsgBase
{
public:
    explicit CQryFileGetFocus(CFileTransferBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CRpyFileGetFocus : public CRpyFile
{
public:
    // There is no request parameter, as CQryFileGetFocus has no address to pass on; the sender
    // fills in the answer before Write.
    explicit CRpyFileGetFocus(CFileTransferBase* protocol) : CRpyFile(protocol, nullptr) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CReqFileSetCategory : public CReqFile
{
public:
    explicit CReqFileSetCategory(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    // Has to be set before Write, or kNone is sent as the category.
    uint32_t m_category = kNone;
};

class CAckFileSetCategory : public CRpyFile
{
public:
    explicit CAckFileSetCategory(CFileTransferBase* protocol, const CReqFileSetCategory* request = nullptr)
        : CRpyFile(protocol, request)
    {
    }

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CReqFileConvert : public CReqFile
{
public:
    explicit CReqFileConvert(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

// Adds nothing to the base fields, so a size or type changed by the conversion has to be fetched
// with CQryFileInfo.
class CAckFileConvert : public CRpyFile
{
public:
    explicit CAckFileConvert(CFileTransferBase* protocol, const CReqFileConvert* request = nullptr)
        : CRpyFile(protocol, request)
    {
    }

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

}  // namespace Pellix::Protocol::FileTransfer
