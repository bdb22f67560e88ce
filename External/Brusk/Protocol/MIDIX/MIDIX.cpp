/*
 * Asks the instrument to forward notes and passes on what comes back, as events to a handler or as
 * calls to a listener. Construction enters the client in the port's slot, and destruction leaves
 * the slot only if the client still holds it. Enable starts a reply timer; an acknowledgement, an
 * unreadable one or the time-out ends the wait through EndEnable, while notes and the closing of
 * the port go through Report.
 */
#include "External/Brusk/Protocol/MIDIX/MIDIX.h"

#include "External/Brusk/Port/PortUSB.h"
#include "instrument-protocol/Protocol/MIDIX/Messages.h"

namespace Brusk::Protocol::MIDIX
{
using namespace Pellix::Protocol::MIDIX;

wxDEFINE_EVENT(wxEVT_MIDIX_EVENT, CMIDIXEvent);

Pellix::CArray<unsigned char> g_buffer(128);

CMIDIX::CMIDIX(Brusk::Port::CPortUSB* port, IMIDIX* listener)
    : CMIDIXBase(port), m_listener(listener), m_usbPort(port)
{
    m_usbPort->RegisterProtocol(this);
}

CMIDIX::CMIDIX(Brusk::Port::CPortUSB* port, wxEvtHandler* handler)
    : CMIDIXBase(port), m_handler(handler), m_usbPort(port)
{
    m_usbPort->RegisterProtocol(this);
}

CMIDIX::~CMIDIX()
{
    StopTimerIfRunning();
    // A client built later for the same slot keeps it.
    if (m_usbPort->IsProtocolHandlerRegistered(this))
        m_usbPort->UnregisterProtocol(this);
}

void CMIDIX::Enable(bool enable)
{
    CReqUpstreamEnable msg(this);
    msg.m_enable = enable;
    Pellix::CBitStreamO stream(g_buffer);
    msg.Write(&stream);
    SendAsync(stream);
    // No separate state marks a waiting enable: the running timer is what OnMalformed goes by.
    StartTimer(s_kReplyTimeoutMs);
}

void CMIDIX::Report(CMIDIXEvent& event)
{
    IMIDIX* listener = m_listener;
    if (m_handler)
        m_handler->ProcessEvent(event);
    if (listener)
        listener->MIDIX_OnMsg(event);
}

// Only the listener gets the result. A handler sees just the message, so a refusal with 7 reaches
// it as eEnableAcknowledged with two zeros.
void CMIDIX::EndEnable(CMIDIXEvent::EMessage message, EResult result)
{
    IMIDIX* listener = m_listener;
    if (m_handler)
    {
        CMIDIXEvent event(message, 0, 0);
        m_handler->ProcessEvent(event);
    }
    if (listener)
        listener->MIDIX_OnEnableReply(result);
}

void CMIDIX::OnReply(const CAckUpstreamEnable& msg)
{
    // Stopped before reporting, since the callback may delete this client.
    StopTimerIfRunning();
    EndEnable(CMIDIXEvent::eEnableAcknowledged, EResult(msg.m_result));
}

void CMIDIX::OnNoteOn(const CNoteOn& msg)
{
    CMIDIXEvent event(CMIDIXEvent::eNoteOn, int(msg.m_note), int(msg.m_velocity));
    Report(event);
}

void CMIDIX::OnNoteOff(const CNoteOff& msg)
{
    CMIDIXEvent event(CMIDIXEvent::eNoteOff, int(msg.m_note), int(msg.m_velocity));
    Report(event);
}

void CMIDIX::OnClose()
{
    CMIDIXEvent event(CMIDIXEvent::ePortClosed, 0, 0);
    Report(event);
}

// An acknowledgement that cannot be read while an enable waits ends it as
// refused.
void CMIDIX::OnMalformed(const Pellix::Port::SInfoI& info)
{
    if (info.messageId != eAckUpstreamEnable || !IsRunning())
        return;
    StopTimerIfRunning();
    EndEnable(CMIDIXEvent::eEnableAcknowledged, eRefused);
}

// The listener hears of the time-out as a refusal, so that whoever waits for
// the acknowledgement (a start-up sequence) goes on.
void CMIDIX::OnTimeout()
{
    EndEnable(CMIDIXEvent::eEnableTimedOut, eRefused);
}
}  // namespace Brusk::Protocol::MIDIX
