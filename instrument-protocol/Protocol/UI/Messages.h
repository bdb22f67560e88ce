#pragma once

#include "instrument-protocol/Port/MsgBase.h"
#include "instrument-protocol/Protocol/UI/Types.h"
#include "instrument-protocol/Protocol/UI/UIBase.h"

#include <cstdint>

// Every message of the display protocol: big-endian, the same bytes in USB
// and MIDI frames. Read returns 0 for a message whose fields do not fit into
// the payload of its frame.
namespace Pellix::Protocol::UI
{
class CEmptyMsg : public Port::CMsgBase
{
public:
    CEmptyMsg(CUIBase* protocol, EMsgID id) : Port::CMsgBase(protocol), m_id(id) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

private:
    EMsgID m_id;  // not sent; fixed by the derived class
};

// An acknowledgement: a 32-bit result, 0 when the instrument accepted.
class CResultMsg : public Port::CMsgBase
{
public:
    CResultMsg(CUIBase* protocol, EMsgID id) : Port::CMsgBase(protocol), m_id(id) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_result = 1;

private:
    EMsgID m_id;
};

class CReqBegin : public CEmptyMsg
{
public:
    explicit CReqBegin(CUIBase* protocol) : CEmptyMsg(protocol, eReqBegin) {}
};

class CAckBegin : public CResultMsg
{
public:
    explicit CAckBegin(CUIBase* protocol) : CResultMsg(protocol, eAckBegin) {}
};

class CReqEnd : public CEmptyMsg
{
public:
    explicit CReqEnd(CUIBase* protocol) : CEmptyMsg(protocol, eReqEnd) {}
};

class CAckEnd : public CResultMsg
{
public:
    explicit CAckEnd(CUIBase* protocol) : CResultMsg(protocol, eAckEnd) {}
};

class CQryInfo : public CEmptyMsg
{
public:
    explicit CQryInfo(CUIBase* protocol) : CEmptyMsg(protocol, eQryInfo) {}
};

// The displays of the instrument. The count byte goes out as stored, with at
// most kMaxDisplays entries behind it; a reader keeps at most kMaxDisplays.
class CRpyInfo : public Port::CMsgBase
{
public:
    explicit CRpyInfo(CUIBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_status = 1;  // 0: the table is valid
    uint32_t m_count = 0;
    SDispAttr m_attr[kMaxDisplays];
};

// A text for one display. It is not answered.
class CReqText : public Port::CMsgBase
{
public:
    explicit CReqText(CUIBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    // Copies at most kTextField bytes of text; shorter texts are terminated.
    void SetText(const char* text);
    // The text up to its terminator or the end of the field.
    unsigned GetTextLength() const;

    uint32_t m_display = 0;
    uint32_t m_param2 = 0;
    uint32_t m_param3 = 0;
    char m_text[kTextField] = {};
};

// A progress value for one display. It is not answered.
class CReqProgress : public Port::CMsgBase
{
public:
    explicit CReqProgress(CUIBase* protocol) : Port::CMsgBase(protocol) {}

    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    uint32_t m_display = 0;
    uint32_t m_style = 0;
    uint32_t m_param3 = 0;
    uint32_t m_value = 0;
};
}  // namespace Pellix::Protocol::UI
