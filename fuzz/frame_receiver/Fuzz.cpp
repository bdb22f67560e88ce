// Feeds arbitrary bytes, as one received transfer, to the USB and the MIDI
// frame receivers, with protocols registered that read what they are given.
#include "instrument-protocol/Port/MsgBase.h"
#include "instrument-protocol/Port/PortMIDIBase.h"
#include "instrument-protocol/Port/PortUSBBase.h"
#include "instrument-protocol/Port/ProtocolBase.h"
#include "instrument-protocol/Stream/MIDIStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Pellix;
using namespace Pellix::Port;

namespace FrameReceiverFuzz
{
// Reads its payload as 32-bit, 16-bit or 7-bit fields, each only when the
// bytes it needs are left, as protocol messages do.
class CFuzzMsg : public CMsgBase
{
public:
    using CMsgBase::CMsgBase;

    unsigned Write(CBitStreamO* stream) const override { return 0; }

    unsigned Read(const CBitStreamI& stream) override
    {
        SInfoI info;
        MsgProlog(stream, 0, &info);
        const unsigned end = stream.GetPos() + info.payloadSize * 8;
        if (end > stream.GetSize())
            std::abort();  // the port promised payload bytes that were not received
        while (stream.GetPos() < end)
        {
            const unsigned left = (end - stream.GetPos()) / 8;
            if (info.midi && left >= MIDIFieldSize(32))
                m_sum += MIDIField_Rd32(stream);
            else if (info.midi && left >= MIDIFieldSize(16))
                m_sum += MIDIField_Rd16(stream);
            else if (left >= 4)
                m_sum += stream.Rd_U32();
            else
                m_sum += stream.Rd_U8();
        }
        MsgEpilog(stream);
        return stream.GetPos() / 8;
    }

    unsigned m_sum = 0;
};

class CFuzzProtocol : public CProtocolBase
{
public:
    CFuzzProtocol(CPortBase* port, EProtocolID id) : CProtocolBase(port, 0), m_id(id) { port->RegisterProtocol(this); }
    ~CFuzzProtocol() override { m_port->UnregisterProtocol(this); }

    void OnReceive(const CBitStreamI& stream, const SInfoI& info) override
    {
        CFuzzMsg msg(this);
        if (msg.Read(stream) * 8 > stream.GetSize())
            std::abort();  // the epilog lies beyond the received bytes
    }
    EProtocolID GetProtocolID() const override { return m_id; }

private:
    EProtocolID m_id;
};

template <class TBase>
class CFuzzPort : public TBase
{
public:
    using TBase::TBase;
    unsigned Send(CProtocolBase*, const CBitStreamO&) override { return 0; }
    unsigned SendAsync(CProtocolBase*, const CBitStreamO&) override { return 0; }
    void Reply(CProtocolBase*, const CBitStreamO&) override {}
    unsigned ReplyAsync(CProtocolBase*, const CBitStreamO&) override { return 0; }
    void ReplyVoid() override {}
    const char* GetNativeErrorString(const SResult&) override { return "transport error"; }
};

void Receive(CPortBase& port, const uint8_t* data, size_t size)
{
    CFuzzProtocol ctrl(&port, eProtocolCtrl);
    CFuzzProtocol fileTransfer(&port, eProtocolFileTransfer);
    const CBitStreamI stream(data, unsigned(size * 8));
    const int code = port.OnReceive(stream);
    switch (code)
    {
    case ePortOK:
    case ePortCRCError:
    case ePortBufferSizeError:
    case ePortUnknownProtocol:
    case ePortWrongManufacturer:
    case ePortWrongDevice: break;
    default: std::abort();
    }
    if (code != ePortOK)
    {
        const SResult result{code, 0};
        port.OnError(result);
        if (!port.GetErrorString(result))
            std::abort();
    }
}
}  // namespace FrameReceiverFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace FrameReceiverFuzz;
    // A bit stream covers at most 2^32 - 1 bits; a transfer is far smaller.
    if (size > 0x1000000)
        return 0;
    CFuzzPort<CPortUSBBase> usb;
    Receive(usb, data, size);
    CFuzzPort<CPortMIDIBase> midiAny(CPortMIDIBase::kAllDevices);
    Receive(midiAny, data, size);
    CFuzzPort<CPortMIDIBase> midiOne(5);
    Receive(midiOne, data, size);
    return 0;
}
