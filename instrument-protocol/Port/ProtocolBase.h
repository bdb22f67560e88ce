#pragma once

#include "instrument-protocol/Port/Types.h"
#include "instrument-protocol/Stream/BitStream.h"

namespace Pellix::Port
{
class CPortBase;

// A protocol bound to a port and to the version it writes into every frame
// it sends. Family bases fix the id (GetProtocolID) and the version; clients
// register themselves with the port in their constructor and unregister in
// their destructor.
class CProtocolBase
{
public:
    constexpr CProtocolBase(CPortBase* port, unsigned version) : m_version(version), m_port(port) {}
    CProtocolBase(const CProtocolBase&) = delete;
    CProtocolBase& operator=(const CProtocolBase&) = delete;
    virtual ~CProtocolBase() = default;

    // Called when an asynchronous send of this protocol has completed.
    virtual void OnSendDone(int transaction) {}
    // A received frame for this protocol's slot; the stream stands at the
    // first payload byte and info describes the frame.
    virtual void OnReceive(const CBitStreamI& stream, const SInfoI& info) = 0;
    virtual void OnOpen() {}
    virtual void OnClose() {}
    virtual void OnError(const SResult& result) {}
    virtual EProtocolID GetProtocolID() const = 0;

    unsigned GetVersion() const { return m_version; }
    CPortBase* GetPort() const { return m_port; }

    unsigned Send(const CBitStreamO& frame);
    unsigned SendAsync(const CBitStreamO& frame);
    void Reply(const CBitStreamO& frame);
    unsigned ReplyAsync(const CBitStreamO& frame);
    void ReplyVoid();

    void MsgProlog(CBitStreamO* stream, unsigned messageId, SInfoO* info) const;
    void MsgEpilog(CBitStreamO* stream) const;
    void MsgProlog(const CBitStreamI& stream, unsigned messageId, SInfoI* info) const;
    void MsgEpilog(const CBitStreamI& stream) const;

    const char* GetErrorString(const SResult& result) const;

protected:
    unsigned m_version;  // written into every frame this protocol sends
    CPortBase* m_port;   // not owned
};

// Fills empty port slots: ignores every frame and every notification.
class CProtocolDummy : public CProtocolBase
{
public:
    constexpr CProtocolDummy() : CProtocolBase(nullptr, 0) {}

    void OnReceive(const CBitStreamI& stream, const SInfoI& info) override {}
    EProtocolID GetProtocolID() const override { return eProtocolDummy; }
};

// Shared by every port; never written after construction. It is constant-
// initialised, so ports built during static initialisation can already use it.
extern CProtocolDummy gDummyProtocol;
}  // namespace Pellix::Port
