#pragma once

// Creating, opening, writing, reading and closing a file (ids 10..19).

#include "instrument-protocol/Protocol/FileTransfer/MsgBases.h"

#include <cstdint>

namespace Pellix::Protocol::FileTransfer
{
class CReqFileCreate : public CReqFile
{
public:
    explicit CReqFileCreate(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_size = 0;
    uint32_t m_fileType = 0;
    uint32_t m_date = 0;
    uint32_t m_category = kNone;
    char m_name[kTextField] = {};
};

class CAckFileCreate : public CRpyFile
{
public:
    explicit CAckFileCreate(CFileTransferBase* protocol, const CReqFileCreate* request = nullptr)
        : CRpyFile(protocol, request)
    {
    }

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CReqFileOpen : public CReqFile
{
public:
    explicit CReqFileOpen(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CAckFileOpen : public CRpyFile
{
public:
    explicit CAckFileOpen(CFileTransferBase* protocol, const CReqFileOpen* request = nullptr)
        : CRpyFile(protocol, request)
    {
    }

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CReqFileClose : public CReqFile
{
public:
    explicit CReqFileClose(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CAckFileClose : public CRpyFile
{
public:
    explicit CAckFileClose(CFileTransferBase* protocol, const CReqFileClose* request = nullptr)
        : CRpyFile(protocol, request)
    {
    }

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

// One chunk of a download. The data is not held by the message: writing
// follows m_data, reading leaves m_data pointing into the received frame.
class CReqFileWrite : public CReqFile
{
public:
    explicit CReqFileWrite(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_offset = 0;
    uint32_t m_length = 0;
    const uint8_t* m_data = nullptr;
};

class CAckFileWrite : public CRpyFile
{
public:
    explicit CAckFileWrite(CFileTransferBase* protocol, const CReqFileWrite* request = nullptr)
        : CRpyFile(protocol, request)
    {
    }

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CReqFileRead : public CReqFile
{
public:
    explicit CReqFileRead(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_offset = 0;
    uint32_t m_length = 0;
};

// One chunk of an upload; the data is held as in CReqFileWrite. A handler
// copies it before the receive buffer is reused.
class CAckFileRead : public CRpyFile
{
public:
    explicit CAckFileRead(CFileTransferBase* protocol, const CReqFileRead* request = nullptr);

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    // For a sender that fills the chunk straight from storage: WritePre
    // writes the prolog and the five numbers and returns the bytes so far;
    // the sender puts m_length data bytes at that offset of the buffer;
    // WritePost steps over them, writes the epilog and returns the frame's
    // byte count. Either returns 0 when the frame does not fit the buffer.
    unsigned WritePre(CBitStreamO* stream) const;
    unsigned WritePost(CBitStreamO* stream) const;

    uint32_t m_reserved = 0;  // sent, never looked at by the host
    uint32_t m_length = 0;
    const uint8_t* m_data = nullptr;
};

}  // namespace Pellix::Protocol::FileTransfer
