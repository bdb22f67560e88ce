#pragma once

// Ports without a transport, frame builders and a recorder of received
// messages for the tests of the small protocols: frames are written by the
// message classes, or built byte by byte from the frame layout when a test
// needs a broken one.
#include "instrument-protocol/CRC/CRC.h"
#include "instrument-protocol/Port/MsgBase.h"
#include "instrument-protocol/Port/PortBase.h"
#include "instrument-protocol/Port/PortMIDIBase.h"
#include "instrument-protocol/Port/PortUSBBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace WireTestSupport
{
using Bytes = std::vector<uint8_t>;

// Keeps every frame sent and hands frames to the protocols. Feed copies the
// frame into a heap block of exactly its size, so a read past the frame is
// caught by the address sanitizer.
template <class Base>
class CLoop : public Base
{
public:
    using Base::Base;

    unsigned Send(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO& frame) override
    {
        Keep(frame);
        return 0;
    }
    unsigned SendAsync(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO& frame) override
    {
        Keep(frame);
        return unsigned(sent.size());
    }
    void Reply(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO&) override {}
    unsigned ReplyAsync(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO&) override { return 0xFFFFFFFF; }
    void ReplyVoid() override {}
    const char* GetNativeErrorString(const Pellix::Port::SResult&) override { return "native error"; }

    int Feed(const Bytes& frame)
    {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[frame.size()]);
        std::copy(frame.begin(), frame.end(), copy.get());
        return this->OnReceive(Pellix::CBitStreamI(copy.get(), unsigned(frame.size() * 8)));
    }

    std::vector<Bytes> sent;

private:
    void Keep(const Pellix::CBitStreamO& frame)
    {
        const uint8_t* b = frame.GetBuffer();
        sent.emplace_back(b, b + frame.GetPos() / 8);
    }
};

using CUSBLoop = CLoop<Pellix::Port::CPortUSBBase>;

class CMIDILoop : public CLoop<Pellix::Port::CPortMIDIBase>
{
public:
    CMIDILoop() : CLoop<Pellix::Port::CPortMIDIBase>(Pellix::Port::CPortMIDIBase::kAllDevices) {}
};

inline void PutU32(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 24));
    b.push_back(uint8_t(v >> 16));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// A USB frame around payload, built from the frame layout.
inline Bytes UsbFrame(uint32_t protocolId, uint32_t version, uint32_t messageId, const Bytes& payload)
{
    Bytes f;
    PutU32(f, uint32_t(16 + payload.size() + 2));
    PutU32(f, protocolId);
    PutU32(f, version);
    PutU32(f, messageId);
    f.insert(f.end(), payload.begin(), payload.end());
    const uint16_t crc = Pellix::CRC::CCRC16(f.data(), unsigned(f.size())).Get();
    f.push_back(uint8_t(crc >> 8));
    f.push_back(uint8_t(crc));
    return f;
}

// The payload of a USB frame.
inline Bytes UsbPayload(const Bytes& frame)
{
    return frame.size() < 18 ? Bytes() : Bytes(frame.begin() + 16, frame.end() - 2);
}

// The payload of a MIDI frame (7 bytes of prolog, 2 of epilog).
inline Bytes MidiPayload(const Bytes& frame)
{
    return frame.size() < 9 ? Bytes() : Bytes(frame.begin() + 7, frame.end() - 2);
}

// The frame a message writes, through the port of its protocol.
inline Bytes Written(const Pellix::Port::CMsgBase& msg)
{
    Bytes buffer(4096);
    Pellix::CBitStreamO s(buffer.data(), unsigned(buffer.size() * 8));
    const unsigned n = msg.Write(&s);
    buffer.resize(n);
    return buffer;
}

// A protocol side registered on a port that keeps a copy of the last message
// its handlers received. A test derives from it and routes each handler of
// its protocol to Keep; frames that reach OnMalformed are counted.
template <class Protocol>
class CRecorderOf : public Protocol
{
public:
    template <class... Args>
    explicit CRecorderOf(Pellix::Port::CPortBase* port, Args&&... args) : Protocol(port, std::forward<Args>(args)...)
    {
        port->RegisterProtocol(this);
    }

    template <class M>
    void Keep(const M& m, unsigned id)
    {
        last = std::make_unique<M>(m);
        lastId = id;
        ++calls;
    }
    template <class M>
    const M& Last() const
    {
        return dynamic_cast<const M&>(*last);
    }

    void OnMalformed(const Pellix::Port::SInfoI& info) override
    {
        ++malformed;
        malformedId = info.messageId;
    }

    std::unique_ptr<Pellix::Port::CMsgBase> last;
    unsigned lastId = 0xFFFF;
    int calls = 0;
    int malformed = 0;
    unsigned malformedId = 0xFFFF;
};
// Writes msg through the port of rec and expects exactly the expected frame;
// fed back, the frame must reach one handler as message id, and the message
// received must write the same frame again.
template <class Loop, class Recorder>
void ExpectRoundTrip(Loop& port, Recorder& rec, const Pellix::Port::CMsgBase& msg, unsigned id, const Bytes& expected)
{
    const Bytes frame = Written(msg);
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(port.Feed(frame), 0);
    ASSERT_EQ(rec.calls, 1);
    EXPECT_EQ(rec.lastId, id);
    EXPECT_EQ(Written(*rec.last), frame);
}
}  // namespace WireTestSupport
