/*
 * Turns a received frame into one typed handler call. The version in the frame is checked first,
 * then the message id selects the class that parses the payload, and a lambda passes the parsed
 * message to the OnRequest, OnReply or OnStroke overload for that class. A new message needs its
 * case here as well as its id, class and handler.
 */
#include "instrument-protocol/Protocol/InstrCtrl/InstrCtrlBase.h"

#include "instrument-protocol/Protocol/Ctrl/Payload.h"
#include "instrument-protocol/Protocol/InstrCtrl/Messages.h"

namespace Pellix::Protocol::InstrCtrl
{
bool IsSupported(EVersion version)
{
    return version == eVersion2 || version == eVersion3;
}

void CInstrCtrlBase::OnReceive(const CBitStreamI& stream, const Port::SInfoI& info)
{
    // This tests the version of the frame, not the one given at construction, so a version 3
    // object also takes version 2 frames. Frames of other versions end here without reaching
    // OnMalformed.
    if (!IsSupported(EVersion(info.version)))
        return;
    // Generic, because each case supplies its own message type; overload resolution then picks the
    // handler, and a type without one does not compile.
    auto request = [this](const auto& m) { OnRequest(m); };
    auto reply = [this](const auto& m) { OnReply(m); };
    switch (info.messageId)
    {
    case eReqSetInstr: return DeliverReceived<CReqSetInstr>(this, stream, info, request);
    case eAckSetInstr: return DeliverReceived<CAckSetInstr>(this, stream, info, reply);
    case eQryGetInstr: return DeliverReceived<CQryGetInstr>(this, stream, info, request);
    case eRpyGetInstr: return DeliverReceived<CRpyGetInstr>(this, stream, info, reply);
    case eReqSetInstrParam: return DeliverReceived<CReqSetInstrParam>(this, stream, info, request);
    case eAckSetInstrParam: return DeliverReceived<CAckSetInstrParam>(this, stream, info, reply);
    case eQryGetInstrParam: return DeliverReceived<CQryGetInstrParam>(this, stream, info, request);
    case eRpyGetInstrParam: return DeliverReceived<CRpyGetInstrParam>(this, stream, info, reply);
    case eReqSetNoteParam: return DeliverReceived<CReqSetNoteParam>(this, stream, info, request);
    case eAckSetNoteParam: return DeliverReceived<CAckSetNoteParam>(this, stream, info, reply);
    case eQryGetNoteParam: return DeliverReceived<CQryGetNoteParam>(this, stream, info, request);
    case eRpyGetNoteParam: return DeliverReceived<CRpyGetNoteParam>(this, stream, info, reply);
    case eReqSetNoteParamMap: return DeliverReceived<CReqSetNoteParamMap>(this, stream, info, request);
    case eAckSetNoteParamMap: return DeliverReceived<CAckSetNoteParamMap>(this, stream, info, reply);
    case eQryGetNoteParamMap: return DeliverReceived<CQryGetNoteParamMap>(this, stream, info, request);
    case eRpyGetNoteParamMap: return DeliverReceived<CRpyGetNoteParamMap>(this, stream, info, reply);
    case eReqStrokeEnable: return DeliverReceived<CReqStrokeEnable>(this, stream, info, request);
    case eAckStrokeEnable: return DeliverReceived<CAckStrokeEnable>(this, stream, info, reply);
    case eStroke: return DeliverReceived<CStroke>(this, stream, info, [this](const CStroke& m) { OnStroke(m); });
    // Ids without a case, such as 18, are dropped silently and not reported as malformed.
    default: return;
    }
}
}  // namespace Pellix::Protocol::InstrCtrl
