#pragma once

#include "instrument-protocol/Port/MsgBase.h"
#include "instrument-protocol/Protocol/InstrCtrl/InstrCtrlBase.h"
#include "instrument-protocol/Protocol/InstrCtrl/Types.h"

#include <cstdint>

// Every message of the instrument-control protocol: big-endian, the same
// bytes in USB and MIDI frames. Read returns 0 for a message whose fields do
// not fit into the payload of its frame.
namespace Pellix::Protocol::InstrCtrl
{
class CEmptyMsg : public Port::CMsgBase
{
public:
    CEmptyMsg(CInstrCtrlBase* protocol, EMsgID id) : Port::CMsgBase(protocol), m_id(id) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

private:
    EMsgID m_id;  // not sent; fixed by the derived class
};

// An acknowledgement: one result byte.
class CResultMsg : public Port::CMsgBase
{
public:
    CResultMsg(CInstrCtrlBase* protocol, EMsgID id) : Port::CMsgBase(protocol), m_id(id) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_result = kResultNone;

private:
    EMsgID m_id;
};

// A reply of one value: result byte, signed 32-bit value.
class CValueReply : public Port::CMsgBase
{
public:
    CValueReply(CInstrCtrlBase* protocol, EMsgID id) : Port::CMsgBase(protocol), m_id(id) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_result = kResultNone;
    int32_t m_value = 0;

private:
    EMsgID m_id;
};

// The instrument string: a 32-bit length and that many bytes, no
// terminator. Up to kInstrField bytes are sent; a reader keeps the first
// kInstrKeep of the announced bytes, which must all lie in the payload.
class CInstrString
{
public:
    void SetString(const char* text);
    unsigned GetLength() const;
    const char* GetString() const { return m_string; }

    char m_string[kInstrField] = {};
};

class CReqSetInstr : public Port::CMsgBase, public CInstrString
{
public:
    explicit CReqSetInstr(CInstrCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

class CAckSetInstr : public CResultMsg
{
public:
    explicit CAckSetInstr(CInstrCtrlBase* protocol) : CResultMsg(protocol, eAckSetInstr) {}
};

class CQryGetInstr : public CEmptyMsg
{
public:
    explicit CQryGetInstr(CInstrCtrlBase* protocol) : CEmptyMsg(protocol, eQryGetInstr) {}
};

class CRpyGetInstr : public Port::CMsgBase, public CInstrString
{
public:
    explicit CRpyGetInstr(CInstrCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_result = kResultNone;
};

class CReqSetInstrParam : public Port::CMsgBase
{
public:
    explicit CReqSetInstrParam(CInstrCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_param = 1;
    int32_t m_value = 0;
};

class CAckSetInstrParam : public CResultMsg
{
public:
    explicit CAckSetInstrParam(CInstrCtrlBase* protocol) : CResultMsg(protocol, eAckSetInstrParam) {}
};

class CQryGetInstrParam : public Port::CMsgBase
{
public:
    explicit CQryGetInstrParam(CInstrCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_param = 1;
};

class CRpyGetInstrParam : public CValueReply
{
public:
    explicit CRpyGetInstrParam(CInstrCtrlBase* protocol) : CValueReply(protocol, eRpyGetInstrParam) {}
};

class CReqSetNoteParam : public Port::CMsgBase
{
public:
    explicit CReqSetNoteParam(CInstrCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_note = 0;
    uint32_t m_param = 2;
    int32_t m_value = 0;
};

class CAckSetNoteParam : public CResultMsg
{
public:
    explicit CAckSetNoteParam(CInstrCtrlBase* protocol) : CResultMsg(protocol, eAckSetNoteParam) {}
};

class CQryGetNoteParam : public Port::CMsgBase
{
public:
    explicit CQryGetNoteParam(CInstrCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_note = 0;
    uint32_t m_param = 2;
};

class CRpyGetNoteParam : public CValueReply
{
public:
    explicit CRpyGetNoteParam(CInstrCtrlBase* protocol) : CValueReply(protocol, eRpyGetNoteParam) {}
};

// One value per note, note 0 first.
class CReqSetNoteParamMap : public Port::CMsgBase
{
public:
    explicit CReqSetNoteParamMap(CInstrCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_param = 2;
    int32_t m_values[kNoteCount] = {};
};

class CAckSetNoteParamMap : public CResultMsg
{
public:
    explicit CAckSetNoteParamMap(CInstrCtrlBase* protocol) : CResultMsg(protocol, eAckSetNoteParamMap) {}
};

class CQryGetNoteParamMap : public Port::CMsgBase
{
public:
    explicit CQryGetNoteParamMap(CInstrCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_param = 2;
};

class CRpyGetNoteParamMap : public Port::CMsgBase
{
public:
    explicit CRpyGetNoteParamMap(CInstrCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_result = kResultNone;
    int32_t m_values[kNoteCount] = {};
};

class CReqStrokeEnable : public Port::CMsgBase
{
public:
    explicit CReqStrokeEnable(CInstrCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    bool m_enable = false;
};

class CAckStrokeEnable : public CResultMsg
{
public:
    explicit CAckStrokeEnable(CInstrCtrlBase* protocol) : CResultMsg(protocol, eAckStrokeEnable) {}
};

// One key stroke played on the instrument, sent unasked once stroke reports
// are on: 19 bytes, or 20 when the protocol object speaks version 3 or
// later (the last byte, h). The local version decides, not the frame's.
class CStroke : public Port::CMsgBase
{
public:
    explicit CStroke(CInstrCtrlBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    bool HasH() const;

    uint32_t m_a = 0;  // sent as one byte
    uint32_t m_b = 0;  // sent as one byte
    uint32_t m_c = 0;  // sent as one byte
    uint32_t m_d = 0;
    int32_t m_e = 0;
    int32_t m_f = 0;
    int32_t m_g = 0;
    uint32_t m_h = 0;  // sent as one byte, version 3 on
};
}  // namespace Pellix::Protocol::InstrCtrl
