/*
 * Answers the control protocol for a simulated instrument. A frame enters through OnReceive, which
 * takes the lock and lets the protocol base decode it and call the matching OnRequest; that
 * handler logs the request and, where a reply is due, fills one from the protocol table or the
 * device identity and passes it to Answer.
 */
#include "tests/SimInstrument/Responders/CtrlResponder.h"

#include "instrument-protocol/Protocol/Ctrl/Messages.h"

#include <string>

namespace SimInstrument
{
using namespace Pellix::Protocol::Ctrl;

std::map<unsigned, unsigned> CCtrlResponder::DefaultProtocols()
{
    return {{6, 1}, {7, 0}, {10, 3}, {12, 10}, {13, 0}};
}

CCtrlResponder::CCtrlResponder(CSimDevice& device)
    : CResponderCore(device), CCtrlBase(&device.GetPort()), m_protocols(DefaultProtocols())
{
    // Comes last, when the protocol table is filled, because requests can arrive on the I/O thread
    // from here on.
    device.GetPort().RegisterProtocol(this);
}

CCtrlResponder::~CCtrlResponder()
{
    // Skips the call when the port no longer holds this handler.
    if (m_device.GetPort().IsProtocolHandlerRegistered(this))
        m_device.GetPort().UnregisterProtocol(this);
}

void CCtrlResponder::OnReceive(const Pellix::CBitStreamI& stream, const Pellix::Port::SInfoI& info)
{
    // The mutex is not recursive, so handlers called from here must not call SetProtocols or
    // GetLog.
    std::lock_guard l(m_lock);
    CCtrlBase::OnReceive(stream, info);
}

void CCtrlResponder::SetProtocols(std::map<unsigned, unsigned> protocols)
{
    std::lock_guard l(m_lock);
    m_protocols = std::move(protocols);
}

// The meaning of the eight version values is unknown to the program, which
// never reads them: the simplest instrument answers the defaults.
void CCtrlResponder::OnRequest(const CQryVersion&)
{
    Log("QryVersion");
    Answer(CRpyVersion(this));
}

void CCtrlResponder::OnRequest(const CQryProtocol&)
{
    Log("QryProtocol");
    CRpyProtocol reply(this);
    // Support and version are set separately because 0 is a valid version: the default entry {7,
    // 0} is reported as supported with version 0.
    for (const auto& [id, version] : m_protocols)
    {
        reply.SetSupported(Pellix::Port::EProtocolID(id), true);
        reply.SetVersion(Pellix::Port::EProtocolID(id), int(version));
    }
    Answer(reply);
}

void CCtrlResponder::OnRequest(const CReqReboot& msg)
{
    // Logged only; no reply is sent and the simulated state stays as it is.
    Log("ReqReboot " + std::to_string(msg.m_value));
}

void CCtrlResponder::OnRequest(const CReqBoot& msg)
{
    Log("ReqBoot " + std::to_string(msg.m_value));
}

// Every selector is answered with the identity's OS version and build.
void CCtrlResponder::OnRequest(const CQryVersionSpec& msg)
{
    Log("QryVersionSpec " + std::to_string(msg.m_value));
    CRpyVersionSpec reply(this);
    reply.SetResult(eResultOK);
    reply.SetVersion(m_device.GetIdentity().version);
    reply.SetBuild(m_device.GetIdentity().build);
    Answer(reply);
}

void CCtrlResponder::OnRequest(const CReqSetSerial& msg)
{
    Log("ReqSetSerial " + std::to_string(msg.m_value));
    m_serial = msg.m_value;
    CAckSetSerial ack(this);
    ack.m_value = eResultOK;
    Answer(ack);
}

void CCtrlResponder::OnMalformed(const Pellix::Port::SInfoI& info)
{
    Log("malformed " + std::to_string(info.messageId));
}
}  // namespace SimInstrument
