/*
 * Defines the four messages that fetch and replace one file's dependency list, as two request and
 * answer pairs. The fetch reply and the set request hold the list through CDepBase, while the
 * other two derive from a file base alone and carry no list.
 */
#pragma once

// Reading and replacing the dependency list of one file.

#include "instrument-protocol/Protocol/FileTransfer/MsgBases.h"

#include <cstdint>

namespace Pellix::Protocol::FileTransfer
{
class CQryFileGetDependency : public CReqFile
{
public:
    explicit CQryFileGetDependency(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

// Uses both bases, CRpyFile for the answered file and CDepBase for its list. The request may be
// null, as it is when OnReceive builds a reply for Read to fill.
class CRpyFileGetDependency : public CRpyFile, public CDepBase
{
public:
    explicit CRpyFileGetDependency(CFileTransferBase* protocol, const CQryFileGetDependency* request = nullptr);

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

// Replaces a file's whole list; a list of count 0 clears it.
class CReqFileSetDependency : public CReqFile, public CDepBase
{
public:
    explicit CReqFileSetDependency(CFileTransferBase* protocol) : CReqFile(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CAckFileSetDependency : public CRpyFile
{
public:
    explicit CAckFileSetDependency(CFileTransferBase* protocol, const CReqFileSetDependency* request = nullptr)
        : CRpyFile(protocol, request)
    {
    }

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

}  // namespace Pellix::Protocol::FileTransfer
