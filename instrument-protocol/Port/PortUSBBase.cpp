#include "instrument-protocol/Port/PortUSBBase.h"

#include "instrument-protocol/CRC/CRC.h"

namespace Pellix::Port
{
int CPortUSBBase::OnReceive(const CBitStreamI& stream)
{
    const unsigned size = stream.GetSize() / 8;
    if (size < kPrologSize + kEpilogSize)
        return ePortBufferSizeError;
    // The frame starts at the first received byte.
    stream.SetPos(0);
    const uint32_t length = stream.Rd_U32();
    if (length != size)
        return ePortBufferSizeError;

    const unsigned crcPos = size - kEpilogSize;
    const uint16_t crc = uint16_t(stream.RdAtPos_U(crcPos * 8, 16));
    if (CRC::CCRC16(stream.GetBuffer(), crcPos).Get() != crc)
        return ePortCRCError;

    SInfoI info;
    info.protocolId = stream.Rd_U32();
    if (info.protocolId >= kProtocolSlotCount)
        return ePortUnknownProtocol;
    info.version = stream.Rd_U32();
    info.messageId = stream.Rd_U32();
    info.midi = false;
    info.payloadSize = length - (kPrologSize + kEpilogSize);
    Dispatch(stream, info);
    return ePortOK;
}

void CPortUSBBase::MsgProlog(const CProtocolBase* protocol, CBitStreamO* stream, unsigned messageId, SInfoO* info)
{
    // The length field at bit 0 is patched by the epilog once the size is known.
    stream->SetPos(32);
    stream->Wr_U32(unsigned(protocol->GetProtocolID()));
    stream->Wr_U32(protocol->GetVersion());
    stream->Wr_U32(messageId);
    if (info)
        info->midi = false;
}

void CPortUSBBase::MsgEpilog(const CProtocolBase* protocol, CBitStreamO* stream)
{
    const unsigned length = stream->GetPos() / 8;
    stream->WrAtPos_U(0, length + kEpilogSize, 32);
    stream->Wr_U16(CRC::CCRC16(stream->GetBuffer(), length).Get());
}

void CPortUSBBase::MsgProlog(const CProtocolBase* protocol, const CBitStreamI& stream, unsigned messageId, SInfoI* info)
{
    if (info)
        *info = GetReceivedInfo();
}

void CPortUSBBase::MsgEpilog(const CProtocolBase* protocol, const CBitStreamI& stream)
{
    // The port checked the CRC before dispatching; stepping over it without
    // reading keeps a message that read too little or too much from reading
    // beyond the buffer here.
    stream.SetPos(stream.GetPos() + kEpilogSize * 8);
}
}  // namespace Pellix::Port
