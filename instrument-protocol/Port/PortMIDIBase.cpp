/*
 * Wraps messages in MIDI system-exclusive frames and unwraps them. When writing, prolog, payload
 * and epilog must follow in this order, because the epilog's CRC covers everything written so far.
 * When receiving, OnReceive validates the frame and dispatches it with the stream at the first
 * payload byte.
 */
#include "instrument-protocol/Port/PortMIDIBase.h"

#include "instrument-protocol/CRC/CRC.h"

namespace Pellix::Port
{
namespace PortMIDIBaseDetail
{
constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;
constexpr uint8_t kSubId = 0x7F;

// The CRC byte carries the top 7 bits of the CRC-16, so it stays a MIDI data byte.
uint8_t CRCByte(const uint8_t* data, unsigned length)
{
    // Shifting by 9 keeps bits 15 to 9, so a CRC of 0xFFFF gives 0x7F, the largest data byte.
    return uint8_t(CRC::CCRC16(data, length).Get() >> 9);
}
}  // namespace PortMIDIBaseDetail

int CPortMIDIBase::OnReceive(const CBitStreamI& stream)
{
    using namespace PortMIDIBaseDetail;
    const unsigned size = stream.GetSize() / 8;
    if (size < kPrologSize + kEpilogSize)
        return ePortBufferSizeError;
    stream.SetPos(0);
    stream.Rd_U8();  // start byte, not checked
    if (stream.Rd_U8() != m_manufacturerId)
        return ePortWrongManufacturer;
    stream.Rd_U8();  // sub-id, not checked
    const uint8_t device = stream.Rd_U8();
    // Either side may use the all-devices id. With m_deviceId 5, frames for 5 and 7F pass and one
    // for 6 returns code 48.
    if (device != kAllDevices && m_deviceId != kAllDevices && device != m_deviceId)
        return ePortWrongDevice;

    SInfoI info;
    info.protocolId = stream.Rd_U8();
    info.version = stream.Rd_U8();
    info.messageId = stream.Rd_U8();
    const unsigned crcPos = size - kEpilogSize;
    if (stream.GetBuffer()[crcPos] != CRCByte(stream.GetBuffer(), crcPos))
        return ePortCRCError;
    // Dispatch indexes the slot table with this id unchecked, so 16 and above must stop here.
    if (info.protocolId >= kProtocolSlotCount)
        return ePortUnknownProtocol;
    info.midi = true;
    info.payloadSize = size - (kPrologSize + kEpilogSize);
    Dispatch(stream, info);
    return ePortOK;
}

void CPortMIDIBase::MsgProlog(const CProtocolBase* protocol, CBitStreamO* stream, unsigned messageId, SInfoO* info)
{
    using namespace PortMIDIBaseDetail;
    stream->Wr_U8(kSysExStart);
    stream->Wr_U8(m_manufacturerId);
    stream->Wr_U8(kSubId);
    stream->Wr_U8(m_deviceId);
    stream->Wr_U8(uint8_t(protocol->GetProtocolID()));
    stream->Wr_U8(uint8_t(protocol->GetVersion()));
    stream->Wr_U8(uint8_t(messageId));
    if (info)
        info->midi = true;
}

void CPortMIDIBase::MsgEpilog(const CProtocolBase* protocol, CBitStreamO* stream)
{
    using namespace PortMIDIBaseDetail;
    stream->Wr_U8(CRCByte(stream->GetBuffer(), stream->GetPos() / 8));
    stream->Wr_U8(kSysExEnd);
}

void CPortMIDIBase::MsgProlog(const CProtocolBase* protocol, const CBitStreamI& stream, unsigned messageId, SInfoI* info)
{
    // OnReceive has already consumed the header, so nothing is read here; the info comes from what
    // Dispatch stored.
    if (info)
        *info = GetReceivedInfo();
}

void CPortMIDIBase::MsgEpilog(const CProtocolBase* protocol, const CBitStreamI& stream)
{
    // Steps over the CRC and end bytes without reading them (checked on receipt).
    stream.SetPos(stream.GetPos() + kEpilogSize * 8);
}
}  // namespace Pellix::Port
