/*
 * Plays the instrument's side of the instrument-control protocol, keeping the instrument name,
 * focus, note parameters and stroke switch in memory. Set requests change that state only while
 * the acknowledgement result is 0, and they are acknowledged with that result either way. Get
 * queries read the state back with a result of their own, 0 for known parameters and 1 for unknown
 * ones. Requests run under the lock taken in OnReceive, and the test-side accessors take the same
 * lock themselves.
 */
#include "tests/SimInstrument/Responders/InstrCtrlResponder.h"

#include "instrument-protocol/Protocol/InstrCtrl/Messages.h"

namespace SimInstrument
{
using namespace Pellix::Protocol::InstrCtrl;

CInstrCtrlResponder::CInstrCtrlResponder(CSimDevice& device, EVersion version)
    : CResponderCore(device), CInstrCtrlBase(&device.GetPort(), version)
{
    device.GetPort().RegisterProtocol(this);
}

CInstrCtrlResponder::~CInstrCtrlResponder()
{
    if (m_device.GetPort().IsProtocolHandlerRegistered(this))
        m_device.GetPort().UnregisterProtocol(this);
}

void CInstrCtrlResponder::OnReceive(const Pellix::CBitStreamI& stream, const Pellix::Port::SInfoI& info)
{
    // Held through decoding, the state change and the reply, so a test thread sees a request
    // either fully handled or not at all. Handlers must not call the locking accessors, as the
    // mutex is not recursive.
    std::lock_guard l(m_lock);
    CInstrCtrlBase::OnReceive(stream, info);
}

void CInstrCtrlResponder::SetAckResult(uint32_t result)
{
    std::lock_guard l(m_lock);
    m_ackResult = result;
}

bool CInstrCtrlResponder::IsStrokeReportingOn() const
{
    std::lock_guard l(m_lock);
    return m_strokes;
}

int CInstrCtrlResponder::GetFocus() const
{
    std::lock_guard l(m_lock);
    return m_focus;
}

int CInstrCtrlResponder::GetNoteParam(unsigned param, unsigned note) const
{
    std::lock_guard l(m_lock);
    // Out-of-range indexes give 0, which looks the same as a stored 0. The arguments are unsigned,
    // so checking the upper bound is enough.
    return param < kNoteParams && note < kNoteCount ? m_noteParams[param][note] : 0;
}

bool CInstrCtrlResponder::SendStroke(const SStroke& stroke)
{
    std::lock_guard l(m_lock);
    // Nothing is sent until a stroke enable request has been accepted. Being silent does not stop
    // a stroke, since it goes out through SendUnasked.
    if (!m_strokes)
        return false;
    CStroke msg(this);
    msg.m_a = stroke.a;
    msg.m_b = stroke.b;
    msg.m_c = stroke.c;
    msg.m_d = stroke.d;
    msg.m_e = stroke.e;
    msg.m_f = stroke.f;
    msg.m_g = stroke.g;
    msg.m_h = stroke.h;
    return SendUnasked(msg);
}

// Shared by the set requests; Ack can be any message type that is built from the protocol and has
// an m_result field. Call it with the lock held.
template <class Ack>
void CInstrCtrlResponder::Acknowledge()
{
    Ack ack(this);
    ack.m_result = m_ackResult;
    Answer(ack);
}

void CInstrCtrlResponder::OnRequest(const CReqSetInstr& msg)
{
    Log("ReqSetInstr " + std::string(msg.GetString()));
    // With SetAckResult(5), for example, the old name stays and the acknowledgement carries 5.
    if (m_ackResult == 0)
        m_instrument = msg.GetString();
    Acknowledge<CAckSetInstr>();
}

void CInstrCtrlResponder::OnRequest(const CQryGetInstr&)
{
    Log("QryGetInstr");
    CRpyGetInstr reply(this);
    reply.m_result = 0;
    reply.SetString(m_instrument.c_str());
    Answer(reply);
}

void CInstrCtrlResponder::OnRequest(const CReqSetInstrParam& msg)
{
    Log("ReqSetInstrParam " + std::to_string(msg.m_param) + " " + std::to_string(msg.m_value));
    // Only the focus is stored; other parameters still get the configured acknowledgement.
    if (m_ackResult == 0 && msg.m_param == kParamFocus)
        m_focus = msg.m_value;
    Acknowledge<CAckSetInstrParam>();
}

void CInstrCtrlResponder::OnRequest(const CQryGetInstrParam& msg)
{
    Log("QryGetInstrParam " + std::to_string(msg.m_param));
    CRpyGetInstrParam reply(this);
    // Any parameter but the focus is answered with result 1 and value 0, whatever SetAckResult was
    // given.
    reply.m_result = msg.m_param == kParamFocus ? 0 : 1;
    reply.m_value = msg.m_param == kParamFocus ? m_focus : 0;
    Answer(reply);
}

void CInstrCtrlResponder::OnRequest(const CReqSetNoteParam& msg)
{
    Log("ReqSetNoteParam " + std::to_string(msg.m_note) + " " + std::to_string(msg.m_param) + " " +
        std::to_string(msg.m_value));
    // The bounds guard the array only and do not alter the acknowledgement: parameter 2 is
    // acknowledged as usual but nothing is stored, and a later query for it answers result 1.
    if (m_ackResult == 0 && msg.m_param < kNoteParams && msg.m_note < kNoteCount)
        m_noteParams[msg.m_param][msg.m_note] = msg.m_value;
    Acknowledge<CAckSetNoteParam>();
}

void CInstrCtrlResponder::OnRequest(const CQryGetNoteParam& msg)
{
    Log("QryGetNoteParam " + std::to_string(msg.m_note) + " " + std::to_string(msg.m_param));
    CRpyGetNoteParam reply(this);
    const bool known = msg.m_param < kNoteParams && msg.m_note < kNoteCount;
    reply.m_result = known ? 0 : 1;
    reply.m_value = known ? m_noteParams[msg.m_param][msg.m_note] : 0;
    Answer(reply);
}

void CInstrCtrlResponder::OnRequest(const CReqSetNoteParamMap& msg)
{
    Log("ReqSetNoteParamMap " + std::to_string(msg.m_param));
    // Replaces the values of one parameter for the notes in a single step. The message must not
    // carry more than kNoteCount values, or the copy would run past the row.
    if (m_ackResult == 0 && msg.m_param < kNoteParams)
        std::copy(std::begin(msg.m_values), std::end(msg.m_values), m_noteParams[msg.m_param]);
    Acknowledge<CAckSetNoteParamMap>();
}

void CInstrCtrlResponder::OnRequest(const CQryGetNoteParamMap& msg)
{
    Log("QryGetNoteParamMap " + std::to_string(msg.m_param));
    CRpyGetNoteParamMap reply(this);
    reply.m_result = msg.m_param < kNoteParams ? 0 : 1;
    // For an unknown parameter the reply's values stay as its constructor left them.
    if (msg.m_param < kNoteParams)
        std::copy(std::begin(m_noteParams[msg.m_param]), std::end(m_noteParams[msg.m_param]), reply.m_values);
    Answer(reply);
}

void CInstrCtrlResponder::OnRequest(const CReqStrokeEnable& msg)
{
    Log(std::string("ReqStrokeEnable ") + (msg.m_enable ? "1" : "0"));
    if (m_ackResult == 0)
        m_strokes = msg.m_enable;
    Acknowledge<CAckStrokeEnable>();
}

void CInstrCtrlResponder::OnMalformed(const Pellix::Port::SInfoI& info)
{
    Log("malformed " + std::to_string(info.messageId));
}
}  // namespace SimInstrument
