/*
 * Answers the display requests that reach the simulated instrument and logs each one it handles.
 * The device's port hands a frame to OnReceive, which passes it to CUIBase under the lock; the
 * OnRequest overloads then log it. Begin, end and info requests are answered with the values last
 * given to the Set methods, while texts and progress values are logged without a reply.
 */
#include "tests/SimInstrument/Responders/UIResponder.h"

#include "instrument-protocol/Protocol/UI/Messages.h"

#include <algorithm>
#include <string>

namespace SimInstrument
{
using namespace Pellix::Protocol::UI;

CUIResponder::CUIResponder(CSimDevice& device) : CResponderCore(device), CUIBase(&device.GetPort()), m_displays({{0, 1, 16}})
{
    device.GetPort().RegisterProtocol(this);
}

CUIResponder::~CUIResponder()
{
    // A later registration for the same protocol id may have replaced this one, so the port is
    // asked first and the successor stays registered.
    if (m_device.GetPort().IsProtocolHandlerRegistered(this))
        m_device.GetPort().UnregisterProtocol(this);
}

void CUIResponder::OnReceive(const Pellix::CBitStreamI& stream, const Pellix::Port::SInfoI& info)
{
    // The OnRequest handlers read the reply settings without locking, so the lock has to span the
    // whole dispatch.
    std::lock_guard l(m_lock);
    CUIBase::OnReceive(stream, info);
}

void CUIResponder::SetInfo(uint32_t status, std::vector<SDispAttr> displays)
{
    std::lock_guard l(m_lock);
    m_status = status;
    m_displays = std::move(displays);
}

void CUIResponder::SetAnnouncedCount(uint32_t count)
{
    std::lock_guard l(m_lock);
    m_announced = count;
}

void CUIResponder::SetBeginResult(uint32_t result)
{
    std::lock_guard l(m_lock);
    m_beginResult = result;
}

void CUIResponder::SetEndResult(uint32_t result)
{
    std::lock_guard l(m_lock);
    m_endResult = result;
}

void CUIResponder::OnRequest(const CReqBegin&)
{
    Log("ReqBegin");
    CAckBegin ack(this);
    ack.m_result = m_beginResult;
    Answer(ack);
}

void CUIResponder::OnRequest(const CReqEnd&)
{
    Log("ReqEnd");
    CAckEnd ack(this);
    ack.m_result = m_endResult;
    Answer(ack);
}

void CUIResponder::OnRequest(const CQryInfo&)
{
    Log("QryInfo");
    CRpyInfo reply(this);
    reply.m_status = m_status;
    const size_t n = std::min<size_t>(m_displays.size(), kMaxDisplays);
    std::copy_n(m_displays.begin(), n, reply.m_attr);
    // The count is independent of the entries copied: with one display and 12 announced, m_count
    // is 12 while one entry is filled. Zero can be announced too, as just a negative value means
    // unset.
    reply.m_count = m_announced >= 0 ? uint32_t(m_announced) : uint32_t(m_displays.size());
    Answer(reply);
}

void CUIResponder::OnRequest(const CReqText& msg)
{
    Log("ReqText " + std::to_string(msg.m_display) + " " + std::string(msg.m_text));
}

void CUIResponder::OnRequest(const CReqProgress& msg)
{
    Log("ReqProgress " + std::to_string(msg.m_display) + " " + std::to_string(msg.m_style) + " " +
        std::to_string(msg.m_value));
}

void CUIResponder::OnMalformed(const Pellix::Port::SInfoI& info)
{
    Log("malformed " + std::to_string(info.messageId));
}
}  // namespace SimInstrument
