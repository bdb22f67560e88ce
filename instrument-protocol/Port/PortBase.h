#pragma once

#include "instrument-protocol/Port/ProtocolBase.h"
#include "instrument-protocol/Port/Types.h"
#include "instrument-protocol/Stream/BitStream.h"

namespace Pellix::Port
{
// A message port: one protocol per protocol id in 16 slots, the framing of
// outgoing messages (prolog and epilog) and the check and dispatch of received
// frames. Framings derive from it; the transport operations stay with the
// concrete port. Slots are never null (an empty slot holds gDummyProtocol) and
// the protocols are not owned.
class CPortBase
{
public:
    CPortBase();
    CPortBase(const CPortBase&) = delete;
    CPortBase& operator=(const CPortBase&) = delete;
    virtual ~CPortBase() = default;

    // Puts p into the slot of its id, replacing whatever was there.
    virtual void RegisterProtocol(CProtocolBase* p);
    // Empties the slot of p's id, whoever holds it.
    virtual void UnregisterProtocol(CProtocolBase* p);
    // Checks one received frame (a stream over exactly the received bytes)
    // and hands it to the protocol of its slot; returns 0 or an error code.
    virtual int OnReceive(const CBitStreamI& stream) = 0;
    virtual unsigned Send(CProtocolBase* protocol, const CBitStreamO& frame) = 0;
    virtual unsigned SendAsync(CProtocolBase* protocol, const CBitStreamO& frame) = 0;
    virtual void Reply(CProtocolBase* protocol, const CBitStreamO& frame) = 0;
    virtual unsigned ReplyAsync(CProtocolBase* protocol, const CBitStreamO& frame) = 0;
    virtual void ReplyVoid() = 0;
    virtual unsigned GetPrologSize() const = 0;
    virtual unsigned GetEpilogSize() const = 0;
    virtual int GetType() const = 0;
    virtual unsigned GetPeerRecvBufferSize() const = 0;
    virtual const char* GetNativeErrorString(const SResult& result) = 0;
    virtual void MsgProlog(const CProtocolBase* protocol, CBitStreamO* stream, unsigned messageId, SInfoO* info) = 0;
    virtual void MsgEpilog(const CProtocolBase* protocol, CBitStreamO* stream) = 0;
    virtual void MsgProlog(const CProtocolBase* protocol, const CBitStreamI& stream, unsigned messageId, SInfoI* info) = 0;
    virtual void MsgEpilog(const CProtocolBase* protocol, const CBitStreamI& stream) = 0;

    // True when the slot of id holds a protocol other than the dummy.
    bool IsProtocolRegistered(EProtocolID id) const;
    // True when any slot holds exactly p; p is only compared, never called,
    // so it may name a protocol that is already gone.
    bool IsProtocolHandlerRegistered(const CProtocolBase* p) const;
    // The version of the protocol in the slot of id; 0 for an empty slot.
    unsigned GetProtocolVersion(EProtocolID id) const;

    // Broadcast to slot 0, 1, ... 15 in this order, dummies included.
    void OnOpen();
    void OnClose();
    void OnError(const SResult& result);

    // The port's own texts for codes 1..7, GetNativeErrorString otherwise.
    const char* GetErrorString(const SResult& result);

    // The info of the frame being dispatched (or of the last one accepted).
    const SInfoI& GetReceivedInfo() const { return m_info; }

protected:
    // Stores the info of an accepted frame and hands the frame to the
    // protocol in its slot. The caller has checked info.protocolId.
    void Dispatch(const CBitStreamI& stream, const SInfoI& info);

private:
    CProtocolBase* m_slots[kProtocolSlotCount];
    SInfoI m_info;
};
}  // namespace Pellix::Port
