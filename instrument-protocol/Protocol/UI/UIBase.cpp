#include "instrument-protocol/Protocol/UI/UIBase.h"

#include "instrument-protocol/Protocol/UI/Messages.h"

namespace Pellix::Protocol::UI
{
// The handler is the last thing that runs here: a client may delete itself
// inside it.
template <class M, class H>
void CUIBase::Deliver(const CBitStreamI& stream, const Port::SInfoI& info, H handler)
{
    M msg(this);
    if (msg.Read(stream) == 0)
    {
        OnMalformed(info);
        return;
    }
    handler(msg);
}

void CUIBase::OnReceive(const CBitStreamI& stream, const Port::SInfoI& info)
{
    if (info.version != kVersion || info.messageId > eMsgIDLast)
        return;
    auto request = [this](const auto& m) { OnRequest(m); };
    auto reply = [this](const auto& m) { OnReply(m); };
    switch (info.messageId)
    {
    case eReqBegin: return Deliver<CReqBegin>(stream, info, request);
    case eAckBegin: return Deliver<CAckBegin>(stream, info, reply);
    case eReqEnd: return Deliver<CReqEnd>(stream, info, request);
    case eAckEnd: return Deliver<CAckEnd>(stream, info, reply);
    case eQryInfo: return Deliver<CQryInfo>(stream, info, request);
    case eRpyInfo: return Deliver<CRpyInfo>(stream, info, reply);
    case eReqText: return Deliver<CReqText>(stream, info, request);
    case eReqProgress: return Deliver<CReqProgress>(stream, info, request);
    default: return;
    }
}
}  // namespace Pellix::Protocol::UI
