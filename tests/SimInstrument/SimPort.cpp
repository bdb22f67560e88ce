/*
 * Changes the protocol list under the device's receive lock, and turns a protocol's outgoing frame
 * into bulk-in bytes queued on the device.
 */
#include "tests/SimInstrument/SimPort.h"

#include "tests/SimInstrument/SimDevice.h"

namespace SimInstrument
{
void CSimPort::RegisterProtocol(Pellix::Port::CProtocolBase* protocol)
{
    std::lock_guard receiving(m_device.m_receiveLock);
    CPortUSBBase::RegisterProtocol(protocol);
}

void CSimPort::UnregisterProtocol(Pellix::Port::CProtocolBase* protocol)
{
    std::lock_guard receiving(m_device.m_receiveLock);
    CPortUSBBase::UnregisterProtocol(protocol);
}

unsigned CSimPort::Send(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO& frame)
{
    const uint8_t* b = frame.GetBuffer();
    // The position counts bits: 144 bits give 18 bytes, and a partial byte is dropped.
    m_device.QueueBulkIn(Bytes(b, b + frame.GetPos() / 8));
    return 0;
}
}  // namespace SimInstrument
