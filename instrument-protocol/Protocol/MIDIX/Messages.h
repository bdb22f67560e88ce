#pragma once

#include "instrument-protocol/Port/MsgBase.h"
#include "instrument-protocol/Protocol/MIDIX/MIDIXBase.h"
#include "instrument-protocol/Protocol/MIDIX/Types.h"

#include <cstdint>

// Every message of the note-forwarding protocol: big-endian, the same bytes
// in USB and MIDI frames. Read returns 0 for a message whose fields do not
// fit into the payload of its frame.
namespace Pellix::Protocol::MIDIX
{
// An acknowledgement: a 32-bit result, 0 when the instrument accepted.
class CResultMsg : public Port::CMsgBase
{
public:
    CResultMsg(CMIDIXBase* protocol, EMsgID id) : Port::CMsgBase(protocol), m_id(id) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_result = eRefused;

private:
    EMsgID m_id;  // not sent; fixed by the derived class
};

// A note: three 32-bit values. The first is not interpreted.
class CNoteMsg : public Port::CMsgBase
{
public:
    CNoteMsg(CMIDIXBase* protocol, EMsgID id) : Port::CMsgBase(protocol), m_id(id) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_first = 0;
    uint32_t m_note = 0;
    uint32_t m_velocity = 0;

private:
    EMsgID m_id;
};

class CReqUpstreamEnable : public Port::CMsgBase
{
public:
    explicit CReqUpstreamEnable(CMIDIXBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    bool m_enable = false;
};

class CAckUpstreamEnable : public CResultMsg
{
public:
    explicit CAckUpstreamEnable(CMIDIXBase* protocol) : CResultMsg(protocol, eAckUpstreamEnable) {}
};

// A note played on the instrument, sent unasked while forwarding is on.
class CNoteOn : public CNoteMsg
{
public:
    explicit CNoteOn(CMIDIXBase* protocol) : CNoteMsg(protocol, eNoteOn) {}
};

class CReqNoteOn : public CNoteMsg
{
public:
    explicit CReqNoteOn(CMIDIXBase* protocol) : CNoteMsg(protocol, eReqNoteOn) {}
};

class CAckNoteOn : public CResultMsg
{
public:
    explicit CAckNoteOn(CMIDIXBase* protocol) : CResultMsg(protocol, eAckNoteOn) {}
};

// A note released on the instrument, sent unasked while forwarding is on.
class CNoteOff : public CNoteMsg
{
public:
    explicit CNoteOff(CMIDIXBase* protocol) : CNoteMsg(protocol, eNoteOff) {}
};

class CReqNoteOff : public CNoteMsg
{
public:
    explicit CReqNoteOff(CMIDIXBase* protocol) : CNoteMsg(protocol, eReqNoteOff) {}
};

class CAckNoteOff : public CResultMsg
{
public:
    explicit CAckNoteOff(CMIDIXBase* protocol) : CResultMsg(protocol, eAckNoteOff) {}
};
}  // namespace Pellix::Protocol::MIDIX
