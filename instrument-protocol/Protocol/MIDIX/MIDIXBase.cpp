#include "instrument-protocol/Protocol/MIDIX/MIDIXBase.h"

#include "instrument-protocol/Protocol/MIDIX/Messages.h"

namespace Pellix::Protocol::MIDIX
{
// The handler is the last thing that runs here: a client may delete itself
// inside it.
template <class M, class H>
void CMIDIXBase::Deliver(const CBitStreamI& stream, const Port::SInfoI& info, H handler)
{
    M msg(this);
    if (msg.Read(stream) == 0)
    {
        OnMalformed(info);
        return;
    }
    handler(msg);
}

void CMIDIXBase::OnReceive(const CBitStreamI& stream, const Port::SInfoI& info)
{
    if (info.version != kVersion || info.messageId > eMsgIDLast)
        return;
    auto request = [this](const auto& m) { OnRequest(m); };
    auto reply = [this](const auto& m) { OnReply(m); };
    switch (info.messageId)
    {
    case eReqUpstreamEnable: return Deliver<CReqUpstreamEnable>(stream, info, request);
    case eAckUpstreamEnable: return Deliver<CAckUpstreamEnable>(stream, info, reply);
    case eNoteOn: return Deliver<CNoteOn>(stream, info, [this](const CNoteOn& m) { OnNoteOn(m); });
    case eReqNoteOn: return Deliver<CReqNoteOn>(stream, info, request);
    case eAckNoteOn: return Deliver<CAckNoteOn>(stream, info, reply);
    case eNoteOff: return Deliver<CNoteOff>(stream, info, [this](const CNoteOff& m) { OnNoteOff(m); });
    case eReqNoteOff: return Deliver<CReqNoteOff>(stream, info, request);
    case eAckNoteOff: return Deliver<CAckNoteOff>(stream, info, reply);
    default: return;
    }
}
}  // namespace Pellix::Protocol::MIDIX
