// The note-forwarding client: switches forwarding on and off and turns the
// notes the instrument sends into events.
#pragma once

#include "External/Brusk/Port/TimeoutHandler.h"
#include "External/Brusk/Protocol/MIDIX/MIDIXEvent.h"
#include "instrument-protocol/Common/Array.h"
#include "instrument-protocol/Protocol/MIDIX/MIDIXBase.h"
#include "instrument-protocol/Protocol/MIDIX/Types.h"

namespace Brusk::Port
{
class CPortUSB;
}

namespace Brusk::Protocol::MIDIX
{
class IMIDIX
{
public:
    // The enable request's result: the acknowledgement's, or 1 when none
    // came in time or it could not be read.
    virtual void MIDIX_OnEnableReply(Pellix::Protocol::MIDIX::EResult result) = 0;
    virtual void MIDIX_OnMsg(CMIDIXEvent& event) = 0;
    virtual ~IMIDIX() = default;
};

// The send buffer of every note-forwarding client.
extern Pellix::CArray<unsigned char> g_buffer;

class CMIDIX : public Pellix::Protocol::MIDIX::CMIDIXBase, public Brusk::Port::CTimeoutHandler
{
public:
    CMIDIX(Brusk::Port::CPortUSB* port, IMIDIX* listener);
    CMIDIX(Brusk::Port::CPortUSB* port, wxEvtHandler* handler);
    ~CMIDIX() override;

    // Sends at once, also while an earlier request waits, and restarts the
    // reply timer.
    void Enable(bool enable);

    void OnClose() override;
    void OnRequest(const Pellix::Protocol::MIDIX::CReqUpstreamEnable&) override {}
    void OnReply(const Pellix::Protocol::MIDIX::CAckUpstreamEnable& msg) override;
    void OnNoteOn(const Pellix::Protocol::MIDIX::CNoteOn& msg) override;
    void OnRequest(const Pellix::Protocol::MIDIX::CReqNoteOn&) override {}
    void OnReply(const Pellix::Protocol::MIDIX::CAckNoteOn&) override {}
    void OnNoteOff(const Pellix::Protocol::MIDIX::CNoteOff& msg) override;
    void OnRequest(const Pellix::Protocol::MIDIX::CReqNoteOff&) override {}
    void OnReply(const Pellix::Protocol::MIDIX::CAckNoteOff&) override {}
    void OnMalformed(const Pellix::Port::SInfoI& info) override;
    void OnTimeout() override;

private:
    // Hands the event to the handler, then to the listener (last: either may
    // delete this client, so nothing of it is touched after the handler).
    void Report(CMIDIXEvent& event);
    void EndEnable(CMIDIXEvent::EMessage message, Pellix::Protocol::MIDIX::EResult result);

    wxEvtHandler* m_handler = nullptr;
    IMIDIX* m_listener = nullptr;
    Brusk::Port::CPortUSB* m_usbPort;  // not owned
};
}  // namespace Brusk::Protocol::MIDIX
