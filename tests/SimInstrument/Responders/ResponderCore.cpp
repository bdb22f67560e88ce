/*
 * Keeps the request log and turns messages into frames for the responders; Answer and SendUnasked
 * take no lock, so their callers must hold it.
 */
#include "tests/SimInstrument/Responders/ResponderCore.h"

#include "instrument-protocol/Port/ProtocolBase.h"

namespace SimInstrument
{
std::vector<std::string> CResponderCore::GetLog() const
{
    std::lock_guard l(m_lock);
    // The copy is made before the lock is released.
    return m_log;
}

void CResponderCore::ClearLog()
{
    std::lock_guard l(m_lock);
    m_log.clear();
}

void CResponderCore::SetSilent(bool silent)
{
    std::lock_guard l(m_lock);
    m_silent = silent;
}

bool CResponderCore::Answer(const Pellix::Port::CMsgBase& msg)
{
    return !m_silent && SendUnasked(msg);
}

bool CResponderCore::SendUnasked(const Pellix::Port::CMsgBase& msg)
{
    Bytes buffer(4096);
    // The stream is sized in bits: 4096 bytes give 32768.
    Pellix::CBitStreamO stream(buffer.data(), unsigned(buffer.size() * 8));
    if (msg.Write(&stream) == 0)
        return false;
    msg.GetProtocol()->SendAsync(stream);
    return true;
}
}  // namespace SimInstrument
