/*
 * Sorts received control frames by message id. The id picks the message class, and DeliverReceived
 * gets the stream and the callback that leads to the derived class's handler.
 */
#include "instrument-protocol/Protocol/Ctrl/CtrlBase.h"

#include "instrument-protocol/Protocol/Ctrl/Messages.h"
#include "instrument-protocol/Protocol/Ctrl/Payload.h"

namespace Pellix::Protocol::Ctrl
{
void CCtrlBase::OnReceive(const CBitStreamI& stream, const Port::SInfoI& info)
{
    // A frame turned away here ends without a call, not even to OnMalformed, and its payload stays
    // unread.
    if (info.version != kVersion || info.messageId > eMsgIDLast)
        return;
    // Being generic, the two lambdas let the message class choose the overload. A new message
    // needs a case below and a handler overload.
    auto request = [this](const auto& m) { OnRequest(m); };
    auto reply = [this](const auto& m) { OnReply(m); };
    switch (info.messageId)
    {
    case eQryVersion: return DeliverReceived<CQryVersion>(this, stream, info, request);
    case eRpyVersion: return DeliverReceived<CRpyVersion>(this, stream, info, reply);
    case eQryProtocol: return DeliverReceived<CQryProtocol>(this, stream, info, request);
    case eRpyProtocol: return DeliverReceived<CRpyProtocol>(this, stream, info, reply);
    case eReqReboot: return DeliverReceived<CReqReboot>(this, stream, info, request);
    case eReqBoot: return DeliverReceived<CReqBoot>(this, stream, info, request);
    case eQryVersionSpec: return DeliverReceived<CQryVersionSpec>(this, stream, info, request);
    case eRpyVersionSpec: return DeliverReceived<CRpyVersionSpec>(this, stream, info, reply);
    case eReqSetSerial: return DeliverReceived<CReqSetSerial>(this, stream, info, request);
    case eAckSetSerial: return DeliverReceived<CAckSetSerial>(this, stream, info, reply);
    default: return;
    }
}
}  // namespace Pellix::Protocol::Ctrl
