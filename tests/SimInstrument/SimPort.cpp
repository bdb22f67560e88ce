#include "tests/SimInstrument/SimPort.h"

#include "tests/SimInstrument/SimDevice.h"

namespace SimInstrument
{
unsigned CSimPort::Send(Pellix::Port::CProtocolBase*, const Pellix::CBitStreamO& frame)
{
    const uint8_t* b = frame.GetBuffer();
    m_device.QueueBulkIn(Bytes(b, b + frame.GetPos() / 8));
    return 0;
}
}  // namespace SimInstrument
