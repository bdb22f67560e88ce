#pragma once

#include "instrument-protocol/Port/ProtocolBase.h"
#include "instrument-protocol/Protocol/Ctrl/Types.h"

namespace Pellix::Protocol::Ctrl
{
class CQryVersion;
class CRpyVersion;
class CQryProtocol;
class CRpyProtocol;
class CReqReboot;
class CReqBoot;
class CQryVersionSpec;
class CRpyVersionSpec;
class CReqSetSerial;
class CAckSetSerial;

// The control protocol on a port; both sides derive from it. A received
// frame of version 0 becomes one message on the stack and reaches exactly
// one handler. Frames of another version or an unknown id reach none; a
// frame whose fields do not fit into its payload reaches OnMalformed instead.
class CCtrlBase : public Port::CProtocolBase
{
public:
    explicit CCtrlBase(Port::CPortBase* port) : Port::CProtocolBase(port, kVersion) {}
    ~CCtrlBase() override = default;

    void OnSendDone(int transaction) override {}
    void OnReceive(const CBitStreamI& stream, const Port::SInfoI& info) override;
    void OnOpen() override {}
    void OnClose() override {}
    void OnError(const Port::SResult& result) override {}
    Port::EProtocolID GetProtocolID() const override { return Port::eProtocolCtrl; }

    virtual void OnRequest(const CQryVersion& msg) = 0;
    virtual void OnRequest(const CQryProtocol& msg) = 0;
    virtual void OnRequest(const CReqReboot& msg) = 0;
    virtual void OnRequest(const CReqBoot& msg) = 0;
    virtual void OnRequest(const CQryVersionSpec& msg) = 0;
    virtual void OnRequest(const CReqSetSerial& msg) = 0;
    virtual void OnReply(const CRpyVersion& msg) = 0;
    virtual void OnReply(const CRpyProtocol& msg) = 0;
    virtual void OnReply(const CRpyVersionSpec& msg) = 0;
    virtual void OnReply(const CAckSetSerial& msg) = 0;

    // A frame of a known id whose fields ran past its payload; it was dropped
    // unread beyond the payload. A client waiting for it fails its request.
    virtual void OnMalformed(const Port::SInfoI& info) {}
};
}  // namespace Pellix::Protocol::Ctrl
