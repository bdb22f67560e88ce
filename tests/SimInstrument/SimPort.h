// The instrument's side of the message port: frames the program writes are
// checked and dispatched to the protocol objects registered here, and what
// those protocols send goes back to the program as bulk-in transfers.
#pragma once

#include "instrument-protocol/Port/PortUSBBase.h"

namespace SimInstrument
{
class CSimDevice;

class CSimPort : public Pellix::Port::CPortUSBBase
{
public:
    explicit CSimPort(CSimDevice& device) : m_device(device) {}

    // Between two frames only (see CSimDevice).
    void RegisterProtocol(Pellix::Port::CProtocolBase* protocol) override;
    void UnregisterProtocol(Pellix::Port::CProtocolBase* protocol) override;

    unsigned Send(Pellix::Port::CProtocolBase* protocol, const Pellix::CBitStreamO& frame) override;
    unsigned SendAsync(Pellix::Port::CProtocolBase* protocol, const Pellix::CBitStreamO& frame) override
    {
        return Send(protocol, frame);
    }
    void Reply(Pellix::Port::CProtocolBase* protocol, const Pellix::CBitStreamO& frame) override
    {
        Send(protocol, frame);
    }
    unsigned ReplyAsync(Pellix::Port::CProtocolBase* protocol, const Pellix::CBitStreamO& frame) override
    {
        return Send(protocol, frame);
    }
    void ReplyVoid() override {}
    unsigned GetPeerRecvBufferSize() const override { return 0xC000; }
    const char* GetNativeErrorString(const Pellix::Port::SResult&) override { return "Simulated instrument error"; }

private:
    CSimDevice& m_device;
};
}  // namespace SimInstrument
