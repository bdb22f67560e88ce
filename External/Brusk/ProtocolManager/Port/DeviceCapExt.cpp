/*
 * Keeps a supported flag and a version for each protocol id, cleared on construction and later
 * filled from the device's reply.
 */
#include "External/Brusk/ProtocolManager/Port/DeviceCapExt.h"

#include "External/Brusk/Protocol/Ctrl/CtrlProtocol.h"

namespace Brusk::ProtocolManager
{
const CDeviceCapExt CDeviceCapExt::g_nullCapExt;

CDeviceCapExt::CDeviceCapExt() : CDeviceCap(-1) { InitProtocolInfo(); }

CDeviceCapExt::CDeviceCapExt(const Brusk::USB::CDeviceCap& caps) : CDeviceCap(caps) { InitProtocolInfo(); }

// The arrays have no initializers, so each constructor must call this.
void CDeviceCapExt::InitProtocolInfo()
{
    for (unsigned i = 0; i < s_kProtocolCnt; ++i)
    {
        m_supported[i] = false;
        m_version[i] = 0;
    }
}

// Overwrites every slot, so nothing set earlier survives.
void CDeviceCapExt::Protocol_CopyFrom(const Brusk::Protocol::Ctrl::CCtrlProtocol& reply)
{
    for (unsigned i = 0; i < s_kProtocolCnt; ++i)
    {
        const auto id = Pellix::Port::EProtocolID(i);
        m_supported[i] = reply.IsSupported(id);
        m_version[i] = reply.GetVersion(id);
    }
}
}  // namespace Brusk::ProtocolManager
