// A device's USB identity together with the protocols its control protocol
// said it speaks, one slot per protocol id.
#pragma once

#include "External/Brusk/USB/DeviceCap.h"
#include "instrument-protocol/Port/Types.h"

namespace Brusk::Protocol::Ctrl
{
class CCtrlProtocol;
}

namespace Brusk::ProtocolManager
{
class CDeviceCapExt : public Brusk::USB::CDeviceCap
{
public:
    static constexpr unsigned s_kProtocolCnt = 16;

    // No device: device id -1, nothing supported.
    CDeviceCapExt();
    // That device, nothing supported yet.
    explicit CDeviceCapExt(const Brusk::USB::CDeviceCap& caps);

    void InitProtocolInfo();
    // The slot must be below s_kProtocolCnt.
    void Protocol_SetSupported(Pellix::Port::EProtocolID id, bool supported) { m_supported[id] = supported; }
    void Protocol_SetVersion(Pellix::Port::EProtocolID id, int version) { m_version[id] = version; }
    // Every slot as the control client's protocol-list reply gives it.
    void Protocol_CopyFrom(const Brusk::Protocol::Ctrl::CCtrlProtocol& reply);
    bool Protocol_IsSupported(Pellix::Port::EProtocolID id) const { return m_supported[id]; }
    int Protocol_GetVersion(Pellix::Port::EProtocolID id) const { return m_version[id]; }

    // What a port manager without a device answers, so that callers never get null.
    static const CDeviceCapExt g_nullCapExt;

private:
    bool m_supported[s_kProtocolCnt];
    int m_version[s_kProtocolCnt];
};
}  // namespace Brusk::ProtocolManager
