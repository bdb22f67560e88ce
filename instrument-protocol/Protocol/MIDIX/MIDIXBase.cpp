/*
 * Sorts the frames of the note-forwarding protocol by message id. Each case names the message
 * class to build from the payload and the handler that takes it. The message lives only for that
 * call, so a handler must copy what it wants to keep.
 */
#include "instrument-protocol/Protocol/MIDIX/MIDIXBase.h"

#include "instrument-protocol/Protocol/Ctrl/Payload.h"
#include "instrument-protocol/Protocol/MIDIX/Messages.h"

namespace Pellix::Protocol::MIDIX
{
void CMIDIXBase::OnReceive(const CBitStreamI& stream, const Port::SInfoI& info)
{
    // Checked before parsing: id 8 is one past eMsgIDLast and is dropped here without reaching
    // OnMalformed.
    if (info.version != kVersion || info.messageId > eMsgIDLast)
        return;
    // Generic, so the message type picks the overload.
    auto request = [this](const auto& m) { OnRequest(m); };
    auto reply = [this](const auto& m) { OnReply(m); };
    switch (info.messageId)
    {
    case eReqUpstreamEnable: return DeliverReceived<CReqUpstreamEnable>(this, stream, info, request);
    case eAckUpstreamEnable: return DeliverReceived<CAckUpstreamEnable>(this, stream, info, reply);
    case eNoteOn: return DeliverReceived<CNoteOn>(this, stream, info, [this](const CNoteOn& m) { OnNoteOn(m); });
    case eReqNoteOn: return DeliverReceived<CReqNoteOn>(this, stream, info, request);
    case eAckNoteOn: return DeliverReceived<CAckNoteOn>(this, stream, info, reply);
    case eNoteOff: return DeliverReceived<CNoteOff>(this, stream, info, [this](const CNoteOff& m) { OnNoteOff(m); });
    case eReqNoteOff: return DeliverReceived<CReqNoteOff>(this, stream, info, request);
    case eAckNoteOff: return DeliverReceived<CAckNoteOff>(this, stream, info, reply);
    default: return;
    }
}
}  // namespace Pellix::Protocol::MIDIX
