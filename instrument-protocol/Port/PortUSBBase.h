#pragma once

#include "instrument-protocol/Port/PortBase.h"

namespace Pellix::Port
{
// The frame of the USB link, all fields big-endian:
//   0  u32  total length of the frame, this field and the CRC included
//   4  u32  protocol id
//   8  u32  protocol version
//  12  u32  message id
//  16  n    payload
//  16+n u16 CRC-16/IBM-3740 of every byte before it
// One bulk transfer carries exactly one frame. The transport operations
// (Send .. ReplyVoid, GetNativeErrorString) belong to the concrete port.
class CPortUSBBase : public CPortBase
{
public:
    static constexpr unsigned kPrologSize = 16;
    static constexpr unsigned kEpilogSize = 2;

    int OnReceive(const CBitStreamI& stream) override;
    unsigned GetPrologSize() const override { return kPrologSize; }
    unsigned GetEpilogSize() const override { return kEpilogSize; }
    int GetType() const override { return 0; }
    unsigned GetPeerRecvBufferSize() const override { return 0; }
    void MsgProlog(const CProtocolBase* protocol, CBitStreamO* stream, unsigned messageId, SInfoO* info) override;
    void MsgEpilog(const CProtocolBase* protocol, CBitStreamO* stream) override;
    void MsgProlog(const CProtocolBase* protocol, const CBitStreamI& stream, unsigned messageId, SInfoI* info) override;
    void MsgEpilog(const CProtocolBase* protocol, const CBitStreamI& stream) override;
};
}  // namespace Pellix::Port
