#pragma once

#include <cstdint>

namespace Pellix::Port
{
// Selects one of the 16 protocol slots of a port. Ids without a protocol of
// their own are still valid slot numbers: their slots hold the dummy.
enum EProtocolID : unsigned
{
    eProtocolDummy = 0,
    eProtocolUI = 6,
    eProtocolCtrl = 7,
    eProtocolInstrCtrl = 10,
    eProtocolFileTransfer = 12,
    eProtocolMIDIX = 13,
};

// Number of protocol slots of a port; the highest valid id is one less.
constexpr unsigned kProtocolSlotCount = 16;

// What the port's prolog tells a message about the frame it is writing, so
// the message can pick its field encoding.
struct SInfoO
{
    bool midi = false;
};

// What the port knows of the frame being dispatched.
struct SInfoI
{
    uint32_t protocolId = 0;
    uint32_t version = 0;    // the version the sender put in the frame
    uint32_t messageId = 0;
    bool midi = false;       // the frame came through the MIDI framing
    uint32_t payloadSize = 0;  // bytes between prolog and epilog
};

// A port result. Codes 1..7 are the port's own (texts in
// CPortBase::GetErrorString); any other non-zero code is the transport's, and
// nativeCode carries the transport's own error number for its text.
struct SResult
{
    int32_t code = 0;
    int32_t nativeCode = 0;
};

// The port's own result codes.
enum EPortResult : int32_t
{
    ePortOK = 0,
    ePortFailure = 1,
    ePortCRCError = 2,
    ePortBufferSizeError = 3,
    ePortUnknownProtocol = 4,
    ePortUnregisteredProtocol = 5,
    ePortSendFailed = 6,
    ePortUnknownMessage = 7,
    // Raised by the MIDI framing only.
    ePortWrongManufacturer = 47,
    ePortWrongDevice = 48,
};
}  // namespace Pellix::Port
