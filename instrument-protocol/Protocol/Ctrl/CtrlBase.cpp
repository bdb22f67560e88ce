#include "instrument-protocol/Protocol/Ctrl/CtrlBase.h"

#include "instrument-protocol/Protocol/Ctrl/Messages.h"

namespace Pellix::Protocol::Ctrl
{
// The message lives on the stack for exactly one handler call. The handler
// is the last thing that runs here: a client may delete itself inside it.
template <class M, class H>
void CCtrlBase::Deliver(const CBitStreamI& stream, const Port::SInfoI& info, H handler)
{
    M msg(this);
    if (msg.Read(stream) == 0)
    {
        OnMalformed(info);
        return;
    }
    handler(msg);
}

void CCtrlBase::OnReceive(const CBitStreamI& stream, const Port::SInfoI& info)
{
    if (info.version != kVersion || info.messageId > eMsgIDLast)
        return;
    auto request = [this](const auto& m) { OnRequest(m); };
    auto reply = [this](const auto& m) { OnReply(m); };
    switch (info.messageId)
    {
    case eQryVersion: return Deliver<CQryVersion>(stream, info, request);
    case eRpyVersion: return Deliver<CRpyVersion>(stream, info, reply);
    case eQryProtocol: return Deliver<CQryProtocol>(stream, info, request);
    case eRpyProtocol: return Deliver<CRpyProtocol>(stream, info, reply);
    case eReqReboot: return Deliver<CReqReboot>(stream, info, request);
    case eReqBoot: return Deliver<CReqBoot>(stream, info, request);
    case eQryVersionSpec: return Deliver<CQryVersionSpec>(stream, info, request);
    case eRpyVersionSpec: return Deliver<CRpyVersionSpec>(stream, info, reply);
    case eReqSetSerial: return Deliver<CReqSetSerial>(stream, info, request);
    case eAckSetSerial: return Deliver<CAckSetSerial>(stream, info, reply);
    default: return;
    }
}
}  // namespace Pellix::Protocol::Ctrl
