#pragma once

#include "instrument-protocol/Port/PortBase.h"

#include <cstdint>

namespace Pellix::Port
{
// A MIDI system-exclusive framing of the same messages:
//   0    F0
//   1    manufacturer id
//   2    7F
//   3    device id (7F addresses every device)
//   4    protocol id
//   5    protocol version (low 8 bits)
//   6    message id (low 8 bits)
//   7    n payload bytes (messages with a 7-bit form use it here)
//   7+n  top 7 bits of the CRC-16/IBM-3740 of every byte before it
//   8+n  F7
// The transport operations belong to the concrete port, as does the text of
// the codes 47 (wrong manufacturer) and 48 (frame for another device).
class CPortMIDIBase : public CPortBase
{
public:
    static constexpr unsigned kPrologSize = 7;
    static constexpr unsigned kEpilogSize = 2;
    // The manufacturer id used unless the port is given another: the id MIDI
    // sets aside for non-commercial use, so the framing claims no maker's id.
    static constexpr uint8_t kDefaultManufacturerId = 0x7D;
    // Device id that addresses every device.
    static constexpr uint8_t kAllDevices = 0x7F;

    explicit CPortMIDIBase(unsigned char deviceId, unsigned char manufacturerId = kDefaultManufacturerId)
        : m_deviceId(deviceId), m_manufacturerId(manufacturerId)
    {
    }

    // Checks a received frame and dispatches it. A buffer shorter than the
    // 9 bytes of prolog and epilog is refused with 3 (buffer size error)
    // before any byte is read.
    int OnReceive(const CBitStreamI& stream) override;
    unsigned GetPrologSize() const override { return kPrologSize; }
    unsigned GetEpilogSize() const override { return kEpilogSize; }
    int GetType() const override { return 1; }
    unsigned GetPeerRecvBufferSize() const override { return 0; }
    void MsgProlog(const CProtocolBase* protocol, CBitStreamO* stream, unsigned messageId, SInfoO* info) override;
    void MsgEpilog(const CProtocolBase* protocol, CBitStreamO* stream) override;
    void MsgProlog(const CProtocolBase* protocol, const CBitStreamI& stream, unsigned messageId, SInfoI* info) override;
    void MsgEpilog(const CProtocolBase* protocol, const CBitStreamI& stream) override;

    // Kept for the transport; the framing does not use it.
    void SetChannel(unsigned char channel) { m_channel = channel; }
    unsigned char GetChannel() const { return m_channel; }
    unsigned char GetDeviceId() const { return m_deviceId; }
    unsigned char GetManufacturerId() const { return m_manufacturerId; }

private:
    uint8_t m_deviceId;
    uint8_t m_channel = 0x7F;
    uint8_t m_manufacturerId;
};
}  // namespace Pellix::Port
