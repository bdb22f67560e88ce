/*
 * Simulates note forwarding. An accepted enable request sets a flag, and SendNoteOn and
 * SendNoteOff send a note to the program only while that flag is on. Notes coming from the program
 * are logged and acknowledged whether or not forwarding is on. The flag and the acknowledgement
 * result are shared between the receiving thread and the test, so both sides use the lock.
 */
#include "tests/SimInstrument/Responders/MIDIXResponder.h"

#include "instrument-protocol/Protocol/MIDIX/Messages.h"

#include <string>

namespace SimInstrument
{
using namespace Pellix::Protocol::MIDIX;

CMIDIXResponder::CMIDIXResponder(CSimDevice& device) : CResponderCore(device), CMIDIXBase(&device.GetPort())
{
    // The handler can be called as soon as it is registered, so this follows the construction of
    // the bases and members.
    device.GetPort().RegisterProtocol(this);
}

CMIDIXResponder::~CMIDIXResponder()
{
    if (m_device.GetPort().IsProtocolHandlerRegistered(this))
        m_device.GetPort().UnregisterProtocol(this);
}

void CMIDIXResponder::OnReceive(const Pellix::CBitStreamI& stream, const Pellix::Port::SInfoI& info)
{
    std::lock_guard l(m_lock);
    CMIDIXBase::OnReceive(stream, info);
}

void CMIDIXResponder::SetAckResult(uint32_t result)
{
    std::lock_guard l(m_lock);
    m_ackResult = result;
}

bool CMIDIXResponder::IsForwarding() const
{
    std::lock_guard l(m_lock);
    return m_forwarding;
}

// Common body of the two public senders, which differ only in the message type M. It takes the
// lock itself, so it must not be called from a request handler.
template <class M>
bool CMIDIXResponder::SendNote(uint32_t note, uint32_t velocity)
{
    std::lock_guard l(m_lock);
    if (!m_forwarding)
        return false;
    M msg(this);
    msg.m_note = note;
    msg.m_velocity = velocity;
    return SendUnasked(msg);
}

bool CMIDIXResponder::SendNoteOn(uint32_t note, uint32_t velocity)
{
    return SendNote<CNoteOn>(note, velocity);
}

bool CMIDIXResponder::SendNoteOff(uint32_t note, uint32_t velocity)
{
    return SendNote<CNoteOff>(note, velocity);
}

void CMIDIXResponder::OnRequest(const CReqUpstreamEnable& msg)
{
    Log(std::string("ReqUpstreamEnable ") + (msg.m_enable ? "1" : "0"));
    // A refused request keeps the earlier setting: if forwarding is on and the result is 1, a
    // request to disable is acknowledged with 1 and notes keep flowing.
    if (m_ackResult == 0)
        m_forwarding = msg.m_enable;
    CAckUpstreamEnable ack(this);
    ack.m_result = m_ackResult;
    Answer(ack);
}

// The simplest instrument takes played notes without sounding anything.
void CMIDIXResponder::OnRequest(const CReqNoteOn& msg)
{
    Log("ReqNoteOn " + std::to_string(msg.m_note) + " " + std::to_string(msg.m_velocity));
    CAckNoteOn ack(this);
    // A nonzero result is reported here too, but there is no state for it to protect.
    ack.m_result = m_ackResult;
    Answer(ack);
}

void CMIDIXResponder::OnRequest(const CReqNoteOff& msg)
{
    Log("ReqNoteOff " + std::to_string(msg.m_note) + " " + std::to_string(msg.m_velocity));
    CAckNoteOff ack(this);
    ack.m_result = m_ackResult;
    Answer(ack);
}

void CMIDIXResponder::OnMalformed(const Pellix::Port::SInfoI& info)
{
    Log("malformed " + std::to_string(info.messageId));
}
}  // namespace SimInstrument
