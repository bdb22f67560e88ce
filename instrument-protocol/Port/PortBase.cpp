#include "instrument-protocol/Port/PortBase.h"

namespace Pellix::Port
{
CPortBase::CPortBase()
{
    for (CProtocolBase*& slot : m_slots)
        slot = &gDummyProtocol;
}

void CPortBase::RegisterProtocol(CProtocolBase* p)
{
    // An id beyond the slots would write outside the table; such a protocol
    // cannot receive frames anyway (the framings refuse ids above 15).
    if (!p || p->GetProtocolID() >= kProtocolSlotCount)
        return;
    m_slots[p->GetProtocolID()] = p;
}

void CPortBase::UnregisterProtocol(CProtocolBase* p)
{
    if (!p || p->GetProtocolID() >= kProtocolSlotCount)
        return;
    m_slots[p->GetProtocolID()] = &gDummyProtocol;
}

bool CPortBase::IsProtocolRegistered(EProtocolID id) const
{
    return id < kProtocolSlotCount && m_slots[id] != &gDummyProtocol;
}

bool CPortBase::IsProtocolHandlerRegistered(const CProtocolBase* p) const
{
    if (!p)
        return false;
    for (const CProtocolBase* slot : m_slots)
        if (slot == p)
            return true;
    return false;
}

unsigned CPortBase::GetProtocolVersion(EProtocolID id) const
{
    return id < kProtocolSlotCount ? m_slots[id]->GetVersion() : 0;
}

// The broadcasts read each slot when they reach it, so a protocol that
// (un)registers another from its handler is seen in its new state.
void CPortBase::OnOpen()
{
    for (unsigned i = 0; i < kProtocolSlotCount; ++i)
        m_slots[i]->OnOpen();
}

void CPortBase::OnClose()
{
    for (unsigned i = 0; i < kProtocolSlotCount; ++i)
        m_slots[i]->OnClose();
}

void CPortBase::OnError(const SResult& result)
{
    for (unsigned i = 0; i < kProtocolSlotCount; ++i)
        m_slots[i]->OnError(result);
}

const char* CPortBase::GetErrorString(const SResult& result)
{
    switch (result.code)
    {
    case ePortFailure: return "Port failure";
    case ePortCRCError: return "Message CRC error";
    case ePortBufferSizeError: return "Buffer size error";
    case ePortUnknownProtocol: return "Unknown protocol";
    case ePortUnregisteredProtocol: return "Unregistered protocol";
    case ePortSendFailed: return "Send failed";
    case ePortUnknownMessage: return "Unknown message";
    default: return GetNativeErrorString(result);
    }
}

void CPortBase::Dispatch(const CBitStreamI& stream, const SInfoI& info)
{
    m_info = info;
    m_slots[info.protocolId]->OnReceive(stream, m_info);
}
}  // namespace Pellix::Port
