#pragma once

#include "instrument-protocol/Port/ProtocolBase.h"
#include "instrument-protocol/Protocol/UI/Types.h"

namespace Pellix::Protocol::UI
{
class CReqBegin;
class CAckBegin;
class CReqEnd;
class CAckEnd;
class CQryInfo;
class CRpyInfo;
class CReqText;
class CReqProgress;

// The display protocol on a port; both sides derive from it. A frame of
// version 1 with a known id becomes one message on the stack and reaches
// exactly one handler; a frame whose fields do not fit into its payload
// reaches OnMalformed instead; anything else is dropped.
class CUIBase : public Port::CProtocolBase
{
public:
    explicit CUIBase(Port::CPortBase* port) : Port::CProtocolBase(port, kVersion) {}
    ~CUIBase() override = default;

    void OnSendDone(int transaction) override {}
    void OnReceive(const CBitStreamI& stream, const Port::SInfoI& info) override;
    void OnOpen() override {}
    void OnClose() override {}
    void OnError(const Port::SResult& result) override {}
    Port::EProtocolID GetProtocolID() const override { return Port::eProtocolUI; }

    virtual void OnRequest(const CReqBegin& msg) = 0;
    virtual void OnRequest(const CReqEnd& msg) = 0;
    virtual void OnRequest(const CQryInfo& msg) = 0;
    virtual void OnRequest(const CReqText& msg) = 0;
    virtual void OnRequest(const CReqProgress& msg) = 0;
    virtual void OnReply(const CAckBegin& msg) = 0;
    virtual void OnReply(const CAckEnd& msg) = 0;
    virtual void OnReply(const CRpyInfo& msg) = 0;

    // A frame of a known id whose fields ran past its payload; it was dropped
    // unread beyond the payload. A client waiting for it fails its request.
    virtual void OnMalformed(const Port::SInfoI& info) {}
};
}  // namespace Pellix::Protocol::UI
