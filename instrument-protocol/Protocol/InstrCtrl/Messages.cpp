/*
 * Converts the messages to and from their payload bytes. Each Write opens a payload writer under
 * the message's id, puts the fields in a fixed order and returns what Finish gives; the matching
 * Read takes the same fields in the same order. The two must change together, since nothing in the
 * payload names a field. Single reads are not checked, so the result of Finish has to be looked at
 * before the fields are used. The stroke alone has a layout that depends on the protocol version.
 */
#include "instrument-protocol/Protocol/InstrCtrl/Messages.h"

#include "instrument-protocol/Port/ProtocolBase.h"
#include "instrument-protocol/Protocol/Ctrl/Payload.h"

namespace Pellix::Protocol::InstrCtrl
{
namespace InstrCtrlMessagesDetail
{
void WriteString(CPayloadWriter& w, const CInstrString& s)
{
    WriteCountedText(w, s.m_string);
}

void ReadString(CPayloadReader& r, CInstrString& s)
{
    // Keeping 64 bytes in the 65-byte field leaves one byte for the terminating zero that
    // GetString's callers depend on.
    ReadCountedText(r, s.m_string, kInstrKeep);
}

// The parameter is a reference to an array of exactly kNoteCount values, so an array of another
// size does not compile. There is no count in front: 128 values of 4 bytes are 512 bytes in every
// map.
void WriteValues(CPayloadWriter& w, const int32_t (&values)[kNoteCount])
{
    for (int32_t v : values)
        w.S32(v);
}

void ReadValues(CPayloadReader& r, int32_t (&values)[kNoteCount])
{
    for (int32_t& v : values)
        v = r.S32();
}
}  // namespace InstrCtrlMessagesDetail

using namespace InstrCtrlMessagesDetail;

unsigned CEmptyMsg::Write(CBitStreamO* stream) const
{
    // The payload has no fields, so the id given at construction is all that tells one such
    // message from another.
    CPayloadWriter w(*this, stream, m_id);
    return w.Finish();
}

unsigned CEmptyMsg::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, m_id);
    return r.Finish();
}

unsigned CResultMsg::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, m_id);
    w.U8(m_result);
    return w.Finish();
}

unsigned CResultMsg::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, m_id);
    m_result = r.U8();
    return r.Finish();
}

unsigned CValueReply::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, m_id);
    w.U8(m_result);
    w.S32(m_value);
    // The value is written whatever the result is, so a reply that carries a failure also has 5
    // bytes. Neither the note nor the parameter is repeated; whoever asked has to remember what
    // the value belongs to.
    return w.Finish();
}

unsigned CValueReply::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, m_id);
    m_result = r.U8();
    m_value = r.S32();
    return r.Finish();
}

void CInstrString::SetString(const char* text)
{
    SetCountedText(m_string, text);
}

unsigned CInstrString::GetLength() const
{
    // No length is stored beside the text; it is worked out from the buffer on each call.
    return CountedTextLength(m_string);
}

unsigned CReqSetInstr::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eReqSetInstr);
    WriteString(w, *this);
    return w.Finish();
}

unsigned CReqSetInstr::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eReqSetInstr);
    ReadString(r, *this);
    return r.Finish();
}

unsigned CRpyGetInstr::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eRpyGetInstr);
    // The result comes before the string: result 0 with "EP" gives 0, then the length 0 0 0 2,
    // then the two letters, 7 bytes in all.
    w.U8(m_result);
    WriteString(w, *this);
    return w.Finish();
}

unsigned CRpyGetInstr::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eRpyGetInstr);
    m_result = r.U8();
    ReadString(r, *this);
    return r.Finish();
}

unsigned CReqSetInstrParam::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eReqSetInstrParam);
    w.U8(m_param);
    w.S32(m_value);
    return w.Finish();
}

unsigned CReqSetInstrParam::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eReqSetInstrParam);
    m_param = r.U8();
    m_value = r.S32();
    return r.Finish();
}

unsigned CQryGetInstrParam::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eQryGetInstrParam);
    w.U8(m_param);
    return w.Finish();
}

unsigned CQryGetInstrParam::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eQryGetInstrParam);
    m_param = r.U8();
    return r.Finish();
}

unsigned CReqSetNoteParam::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eReqSetNoteParam);
    // Note before parameter, the same order as in the query for a note parameter.
    w.U8(m_note);
    w.U8(m_param);
    w.S32(m_value);
    return w.Finish();
}

unsigned CReqSetNoteParam::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eReqSetNoteParam);
    m_note = r.U8();
    m_param = r.U8();
    m_value = r.S32();
    return r.Finish();
}

unsigned CQryGetNoteParam::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eQryGetNoteParam);
    w.U8(m_note);
    w.U8(m_param);
    return w.Finish();
}

unsigned CQryGetNoteParam::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eQryGetNoteParam);
    m_note = r.U8();
    m_param = r.U8();
    return r.Finish();
}

unsigned CReqSetNoteParamMap::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eReqSetNoteParamMap);
    // The leading byte is the parameter here but the result in the map reply; both maps come to 1
    // + 512 = 513 bytes.
    w.U8(m_param);
    WriteValues(w, m_values);
    return w.Finish();
}

unsigned CReqSetNoteParamMap::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eReqSetNoteParamMap);
    m_param = r.U8();
    ReadValues(r, m_values);
    return r.Finish();
}

unsigned CQryGetNoteParamMap::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eQryGetNoteParamMap);
    w.U8(m_param);
    return w.Finish();
}

unsigned CQryGetNoteParamMap::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eQryGetNoteParamMap);
    m_param = r.U8();
    return r.Finish();
}

unsigned CRpyGetNoteParamMap::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eRpyGetNoteParamMap);
    w.U8(m_result);
    WriteValues(w, m_values);
    return w.Finish();
}

unsigned CRpyGetNoteParamMap::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eRpyGetNoteParamMap);
    m_result = r.U8();
    ReadValues(r, m_values);
    return r.Finish();
}

unsigned CReqStrokeEnable::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eReqStrokeEnable);
    w.U8(m_enable ? 1 : 0);
    return w.Finish();
}

unsigned CReqStrokeEnable::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eReqStrokeEnable);
    // Any non-zero byte switches the reports on, although Write sends only 0 or 1.
    m_enable = r.U8() != 0;
    return r.Finish();
}

bool CStroke::HasH() const
{
    const Port::CProtocolBase* p = GetProtocol();
    // A stroke without a protocol object counts as one without h and takes the shorter layout.
    return p && p->GetVersion() >= eVersion3;
}

unsigned CStroke::Write(CBitStreamO* stream) const
{
    CPayloadWriter w(*this, stream, eStroke);
    w.U8(m_a);
    w.U8(m_b);
    w.U8(m_c);
    w.U32(m_d);
    w.S32(m_e);
    w.S32(m_f);
    w.S32(m_g);
    // Three single bytes and four 32-bit fields make 19 bytes; h goes last so that the fields
    // before it keep their places in both versions.
    if (HasH())
        w.U8(m_h);
    return w.Finish();
}

unsigned CStroke::Read(const CBitStreamI& stream)
{
    CPayloadReader r(*this, stream, eStroke);
    m_a = r.U8();
    m_b = r.U8();
    m_c = r.U8();
    m_d = r.U32();
    m_e = r.S32();
    m_f = r.S32();
    m_g = r.S32();
    // When h is not read, m_h keeps its earlier value, which is 0 in a newly built stroke.
    if (HasH())
        m_h = r.U8();
    return r.Finish();
}
}  // namespace Pellix::Protocol::InstrCtrl
