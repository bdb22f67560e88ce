#include "External/Brusk/ProtocolManager/Port/DeviceCapExt.h"

namespace Brusk::ProtocolManager
{
const CDeviceCapExt CDeviceCapExt::g_nullCapExt;

CDeviceCapExt::CDeviceCapExt() : CDeviceCap(-1) { InitProtocolInfo(); }

CDeviceCapExt::CDeviceCapExt(const Brusk::USB::CDeviceCap& caps) : CDeviceCap(caps) { InitProtocolInfo(); }

void CDeviceCapExt::InitProtocolInfo()
{
    for (unsigned i = 0; i < s_kProtocolCnt; ++i)
    {
        m_supported[i] = false;
        m_version[i] = 0;
    }
}
}  // namespace Brusk::ProtocolManager
