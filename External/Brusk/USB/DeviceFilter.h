// The device filter: which instrument ids and which interface type a caller
// is willing to open.
#pragma once

#include "External/Brusk/USB/Request.h"

#include <cstddef>
#include <vector>

namespace Brusk::USB
{
// Reserved instrument ids of the USB layer.
constexpr Pellix::EInstrumentId kAnyInstrument = Pellix::EInstrumentId(-2);
constexpr Pellix::EInstrumentId kInstrumentNotRead = Pellix::EInstrumentId(-1);

class CDeviceSpec
{
public:
    CDeviceSpec(Pellix::USB::EInterfaceType type, const Pellix::EInstrumentId* ids, unsigned count);
    CDeviceSpec(const std::vector<Pellix::EInstrumentId>& ids, Pellix::USB::EInterfaceType type);
    CDeviceSpec(Pellix::EInstrumentId id, Pellix::USB::EInterfaceType type);

    unsigned GetProductIDCnt() const { return unsigned(m_ids.size()); }
    Pellix::EInstrumentId GetProductID(int i) const { return m_ids[size_t(i)]; }
    Pellix::USB::EInterfaceType GetInterfaceType() const { return m_interfaceType; }

    bool IsCompatible(Pellix::EInstrumentId id) const;
    bool IsCompatible(Pellix::USB::EInterfaceType type) const;

private:
    std::vector<Pellix::EInstrumentId> m_ids;
    Pellix::USB::EInterfaceType m_interfaceType;
};
}  // namespace Brusk::USB
