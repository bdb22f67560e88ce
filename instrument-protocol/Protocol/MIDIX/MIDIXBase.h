#pragma once

#include "instrument-protocol/Port/ProtocolBase.h"
#include "instrument-protocol/Protocol/MIDIX/Types.h"

namespace Pellix::Protocol::MIDIX
{
class CReqUpstreamEnable;
class CAckUpstreamEnable;
class CNoteOn;
class CReqNoteOn;
class CAckNoteOn;
class CNoteOff;
class CReqNoteOff;
class CAckNoteOff;

// The note-forwarding protocol on a port; both sides derive from it. A frame
// of version 0 with a known id becomes one message on the stack and reaches
// exactly one handler; a frame whose fields do not fit into its payload
// reaches OnMalformed instead; anything else is dropped.
class CMIDIXBase : public Port::CProtocolBase
{
public:
    explicit CMIDIXBase(Port::CPortBase* port) : Port::CProtocolBase(port, kVersion) {}
    ~CMIDIXBase() override = default;

    void OnSendDone(int transaction) override {}
    void OnReceive(const CBitStreamI& stream, const Port::SInfoI& info) override;
    void OnOpen() override {}
    void OnClose() override {}
    void OnError(const Port::SResult& result) override {}
    Port::EProtocolID GetProtocolID() const override { return Port::eProtocolMIDIX; }

    virtual void OnRequest(const CReqUpstreamEnable& msg) = 0;
    virtual void OnReply(const CAckUpstreamEnable& msg) = 0;
    virtual void OnNoteOn(const CNoteOn& msg) = 0;
    virtual void OnRequest(const CReqNoteOn& msg) = 0;
    virtual void OnReply(const CAckNoteOn& msg) = 0;
    virtual void OnNoteOff(const CNoteOff& msg) = 0;
    virtual void OnRequest(const CReqNoteOff& msg) = 0;
    virtual void OnReply(const CAckNoteOff& msg) = 0;

    // A frame of a known id whose fields ran past its payload; it was dropped
    // unread beyond the payload. A client waiting for it fails its request.
    virtual void OnMalformed(const Port::SInfoI& info) {}
};
}  // namespace Pellix::Protocol::MIDIX
