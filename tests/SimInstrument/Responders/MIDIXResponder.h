// The simulated instrument's note forwarding: switched on and off by the
// program, it then sends a message for every note played and released.
#pragma once

#include "instrument-protocol/Protocol/MIDIX/MIDIXBase.h"
#include "tests/SimInstrument/Responders/ResponderCore.h"


namespace SimInstrument
{
class CMIDIXResponder : public CResponderCore, public Pellix::Protocol::MIDIX::CMIDIXBase
{
public:
    explicit CMIDIXResponder(CSimDevice& device);
    ~CMIDIXResponder() override;

    // Handles each request under the lock.
    void OnReceive(const Pellix::CBitStreamI& stream, const Pellix::Port::SInfoI& info) override;

    // The result of every acknowledgement (0 accepted); a refused enable
    // leaves forwarding as it was.
    void SetAckResult(uint32_t result);
    bool IsForwarding() const;
    // Sends a note when forwarding is on; answers whether it did.
    bool SendNoteOn(uint32_t note, uint32_t velocity);
    bool SendNoteOff(uint32_t note, uint32_t velocity);

    void OnRequest(const Pellix::Protocol::MIDIX::CReqUpstreamEnable& msg) override;
    void OnReply(const Pellix::Protocol::MIDIX::CAckUpstreamEnable& msg) override {}
    void OnNoteOn(const Pellix::Protocol::MIDIX::CNoteOn& msg) override {}
    void OnRequest(const Pellix::Protocol::MIDIX::CReqNoteOn& msg) override;
    void OnReply(const Pellix::Protocol::MIDIX::CAckNoteOn& msg) override {}
    void OnNoteOff(const Pellix::Protocol::MIDIX::CNoteOff& msg) override {}
    void OnRequest(const Pellix::Protocol::MIDIX::CReqNoteOff& msg) override;
    void OnReply(const Pellix::Protocol::MIDIX::CAckNoteOff& msg) override {}
    void OnMalformed(const Pellix::Port::SInfoI& info) override;

private:
    template <class M>
    bool SendNote(uint32_t note, uint32_t velocity);

    uint32_t m_ackResult = 0;
    bool m_forwarding = false;
};
}  // namespace SimInstrument
