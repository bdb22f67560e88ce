#include "instrument-protocol/Protocol/InstrCtrl/InstrCtrlBase.h"

#include "instrument-protocol/Protocol/InstrCtrl/Messages.h"

namespace Pellix::Protocol::InstrCtrl
{
bool IsSupported(EVersion version)
{
    return version == eVersion2 || version == eVersion3;
}

// The handler is the last thing that runs here: a client may delete itself
// inside it.
template <class M, class H>
void CInstrCtrlBase::Deliver(const CBitStreamI& stream, const Port::SInfoI& info, H handler)
{
    M msg(this);
    if (msg.Read(stream) == 0)
    {
        OnMalformed(info);
        return;
    }
    handler(msg);
}

void CInstrCtrlBase::OnReceive(const CBitStreamI& stream, const Port::SInfoI& info)
{
    if (!IsSupported(EVersion(info.version)))
        return;
    auto request = [this](const auto& m) { OnRequest(m); };
    auto reply = [this](const auto& m) { OnReply(m); };
    switch (info.messageId)
    {
    case eReqSetInstr: return Deliver<CReqSetInstr>(stream, info, request);
    case eAckSetInstr: return Deliver<CAckSetInstr>(stream, info, reply);
    case eQryGetInstr: return Deliver<CQryGetInstr>(stream, info, request);
    case eRpyGetInstr: return Deliver<CRpyGetInstr>(stream, info, reply);
    case eReqSetInstrParam: return Deliver<CReqSetInstrParam>(stream, info, request);
    case eAckSetInstrParam: return Deliver<CAckSetInstrParam>(stream, info, reply);
    case eQryGetInstrParam: return Deliver<CQryGetInstrParam>(stream, info, request);
    case eRpyGetInstrParam: return Deliver<CRpyGetInstrParam>(stream, info, reply);
    case eReqSetNoteParam: return Deliver<CReqSetNoteParam>(stream, info, request);
    case eAckSetNoteParam: return Deliver<CAckSetNoteParam>(stream, info, reply);
    case eQryGetNoteParam: return Deliver<CQryGetNoteParam>(stream, info, request);
    case eRpyGetNoteParam: return Deliver<CRpyGetNoteParam>(stream, info, reply);
    case eReqSetNoteParamMap: return Deliver<CReqSetNoteParamMap>(stream, info, request);
    case eAckSetNoteParamMap: return Deliver<CAckSetNoteParamMap>(stream, info, reply);
    case eQryGetNoteParamMap: return Deliver<CQryGetNoteParamMap>(stream, info, request);
    case eRpyGetNoteParamMap: return Deliver<CRpyGetNoteParamMap>(stream, info, reply);
    case eReqStrokeEnable: return Deliver<CReqStrokeEnable>(stream, info, request);
    case eAckStrokeEnable: return Deliver<CAckStrokeEnable>(stream, info, reply);
    case eStroke: return Deliver<CStroke>(stream, info, [this](const CStroke& m) { OnStroke(m); });
    default: return;
    }
}
}  // namespace Pellix::Protocol::InstrCtrl
