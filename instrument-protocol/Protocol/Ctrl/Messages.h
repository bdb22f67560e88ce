#pragma once

#include "instrument-protocol/Port/MsgBase.h"
#include "instrument-protocol/Port/Types.h"
#include "instrument-protocol/Protocol/Ctrl/CtrlBase.h"
#include "instrument-protocol/Protocol/Ctrl/Types.h"

#include <cstdint>

// Every message of the control protocol. Each writes its USB form, or its
// 7-bit form when the port frames it as MIDI, and reads back the form of
// the frame it came in. Read returns 0 for a message whose fields do not fit
// into the payload of its frame.
namespace Pellix::Protocol::Ctrl
{
// A message without payload.
class CEmptyMsg : public Port::CMsgBase
{
public:
    CEmptyMsg(CCtrlBase* protocol, EMsgID id) : Port::CMsgBase(protocol), m_id(id) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

private:
    EMsgID m_id;  // not sent; fixed by the derived class
};

// A message of one 32-bit member sent as one byte.
class CByteMsg : public Port::CMsgBase
{
public:
    CByteMsg(CCtrlBase* protocol, EMsgID id, uint32_t mask) : Port::CMsgBase(protocol), m_id(id), m_mask(mask) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_value = 0;

private:
    EMsgID m_id;
    uint32_t m_mask;  // bits kept in the USB form; the 7-bit form keeps 7 at most
};

// A message of one 32-bit member (5 bytes in the 7-bit form).
class CWordMsg : public Port::CMsgBase
{
public:
    CWordMsg(CCtrlBase* protocol, EMsgID id) : Port::CMsgBase(protocol), m_id(id) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_value = 0;

private:
    EMsgID m_id;
};

class CQryVersion : public CEmptyMsg
{
public:
    explicit CQryVersion(CCtrlBase* protocol) : CEmptyMsg(protocol, eQryVersion) {}
};

class CRpyVersion : public Port::CMsgBase
{
public:
    explicit CRpyVersion(CCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint8_t m_a = 0;
    uint8_t m_b = 0;
    uint16_t m_c = 0;
    uint32_t m_d = 0;  // sent as one byte
    uint32_t m_e = 1;  // sent as one byte
    uint16_t m_f = 0;
    uint16_t m_g = 0;
    uint32_t m_h = 0;
};

class CQryProtocol : public CEmptyMsg
{
public:
    explicit CQryProtocol(CCtrlBase* protocol) : CEmptyMsg(protocol, eQryProtocol) {}
};

// The protocols an instrument speaks, with their versions, by protocol id.
class CRpyProtocol : public Port::CMsgBase
{
public:
    explicit CRpyProtocol(CCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    // Ids beyond the 16 slots are never supported; setting them does nothing.
    void SetSupported(Port::EProtocolID id, bool supported);
    bool IsSupported(Port::EProtocolID id) const;
    void SetVersion(Port::EProtocolID id, int version);
    int GetVersion(Port::EProtocolID id) const;

private:
    bool m_supported[Port::kProtocolSlotCount] = {};
    int32_t m_version[Port::kProtocolSlotCount] = {};
};

class CReqReboot : public CByteMsg
{
public:
    // The argument goes out as its low 7 bits in both forms.
    explicit CReqReboot(CCtrlBase* protocol) : CByteMsg(protocol, eReqReboot, 0x7F) {}
};

class CReqBoot : public CWordMsg
{
public:
    explicit CReqBoot(CCtrlBase* protocol) : CWordMsg(protocol, eReqBoot) {}
};

class CQryVersionSpec : public CByteMsg
{
public:
    explicit CQryVersionSpec(CCtrlBase* protocol) : CByteMsg(protocol, eQryVersionSpec, 0xFF) {}
};

class CRpyVersionSpec : public Port::CMsgBase
{
public:
    explicit CRpyVersionSpec(CCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    void SetResult(EResult result) { m_result = result; }
    EResult GetResult() const { return m_result; }
    void SetVersion(uint16_t version) { m_version = version; }
    uint16_t GetVersion() const { return m_version; }
    void SetBuild(uint16_t build) { m_build = build; }
    uint16_t GetBuild() const { return m_build; }

private:
    EResult m_result = eResultNone;
    uint16_t m_version = 0xFFFF;
    uint16_t m_build = 0xFFFF;
};

class CReqSetSerial : public CWordMsg
{
public:
    explicit CReqSetSerial(CCtrlBase* protocol) : CWordMsg(protocol, eReqSetSerial) {}
};

class CAckSetSerial : public CByteMsg
{
public:
    explicit CAckSetSerial(CCtrlBase* protocol) : CByteMsg(protocol, eAckSetSerial, 0xFF) {}
};
}  // namespace Pellix::Protocol::Ctrl
