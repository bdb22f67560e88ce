/*
 * Sorts the frames of the display protocol by message id and hands each known one to
 * DeliverReceived with the class to build and the handler to call. The info query travels as a
 * request and its answer as a reply, like the acknowledgements.
 */
#include "instrument-protocol/Protocol/UI/UIBase.h"

#include "instrument-protocol/Protocol/Ctrl/Payload.h"
#include "instrument-protocol/Protocol/UI/Messages.h"

namespace Pellix::Protocol::UI
{
void CUIBase::OnReceive(const CBitStreamI& stream, const Port::SInfoI& info)
{
    // Only the exact version passes: 0 is dropped just like 2.
    if (info.version != kVersion || info.messageId > eMsgIDLast)
        return;
    // Overload resolution on m finds the handler for the message class.
    auto request = [this](const auto& m) { OnRequest(m); };
    auto reply = [this](const auto& m) { OnReply(m); };
    switch (info.messageId)
    {
    case eReqBegin: return DeliverReceived<CReqBegin>(this, stream, info, request);
    case eAckBegin: return DeliverReceived<CAckBegin>(this, stream, info, reply);
    case eReqEnd: return DeliverReceived<CReqEnd>(this, stream, info, request);
    case eAckEnd: return DeliverReceived<CAckEnd>(this, stream, info, reply);
    case eQryInfo: return DeliverReceived<CQryInfo>(this, stream, info, request);
    case eRpyInfo: return DeliverReceived<CRpyInfo>(this, stream, info, reply);
    case eReqText: return DeliverReceived<CReqText>(this, stream, info, request);
    case eReqProgress: return DeliverReceived<CReqProgress>(this, stream, info, request);
    default: return;
    }
}
}  // namespace Pellix::Protocol::UI
