// The control client: asks a freshly opened instrument which protocols it
// speaks, at which version, and keeps the answer.
#pragma once

#include "External/Brusk/Port/TimeoutHandler.h"
#include "instrument-protocol/Common/Array.h"
#include "instrument-protocol/Protocol/Ctrl/CtrlBase.h"

#include <memory>

namespace Pellix::Protocol::Ctrl
{
class CRpyProtocol;
}

namespace Brusk::Protocol::Ctrl
{
// The control client's listener.
class ICtrlProtocol
{
public:
    enum EResult
    {
        eProtocolInfo = 0,  // the protocol list arrived
        eTimeout = 1,       // no (usable) reply within the time-out
    };

    virtual ~ICtrlProtocol() = default;
    // May delete the client that calls it.
    virtual void OnProtocolInfo(EResult result) = 0;
};

class CCtrlProtocol : public Pellix::Protocol::Ctrl::CCtrlBase, public Brusk::Port::CTimeoutHandler
{
public:
    enum EState : uint32_t
    {
        eIdle = 0,
        eWaitingProtocolList = 1,
    };

    // Registers itself with the port, which calls OnOpen at once when its
    // device is already open.
    CCtrlProtocol(Pellix::Port::CPortBase* port, ICtrlProtocol* listener);
    ~CCtrlProtocol() override;

    // 2 while a query is outstanding (nothing is sent); otherwise sends the
    // protocol-list query, starts the reply timer and answers 0.
    unsigned GetProtocolInfoAsync();
    // From the stored reply: false, and version -1, while there is none.
    bool IsSupported(Pellix::Port::EProtocolID id) const;
    int GetVersion(Pellix::Port::EProtocolID id) const;
    void Reset();
    unsigned SendAsyncTimeout(const Pellix::CBitStreamO& frame);

    void OnOpen() override;
    void OnClose() override;
    void OnRequest(const Pellix::Protocol::Ctrl::CQryVersion&) override {}
    void OnRequest(const Pellix::Protocol::Ctrl::CQryProtocol&) override {}
    void OnRequest(const Pellix::Protocol::Ctrl::CReqReboot&) override {}
    void OnRequest(const Pellix::Protocol::Ctrl::CReqBoot&) override {}
    void OnRequest(const Pellix::Protocol::Ctrl::CQryVersionSpec&) override {}
    void OnRequest(const Pellix::Protocol::Ctrl::CReqSetSerial&) override {}
    void OnReply(const Pellix::Protocol::Ctrl::CRpyVersion&) override {}
    void OnReply(const Pellix::Protocol::Ctrl::CRpyProtocol& msg) override;
    void OnReply(const Pellix::Protocol::Ctrl::CRpyVersionSpec&) override {}
    void OnReply(const Pellix::Protocol::Ctrl::CAckSetSerial&) override {}
    void OnMalformed(const Pellix::Port::SInfoI& info) override;
    void OnTimeout() override;

    EState GetState() const { return m_state; }

private:
    std::unique_ptr<Pellix::Protocol::Ctrl::CRpyProtocol> m_reply;
    EState m_state = eIdle;
    ICtrlProtocol* m_listener;  // not owned
    Pellix::CArray<unsigned char> m_buffer;
};
}  // namespace Brusk::Protocol::Ctrl
