/*
 * Keeps a list of accepted instrument ids and one interface type, and answers for each separately
 * whether a device fits; either can hold a wildcard value that matches everything.
 */
#include "External/Brusk/USB/DeviceFilter.h"

namespace Brusk::USB
{
// A null ids pointer gives an empty list whatever the count, and an empty list accepts no
// instrument.
CDeviceSpec::CDeviceSpec(Pellix::USB::EInterfaceType type, const Pellix::EInstrumentId* ids, unsigned count)
    : m_ids(ids, ids + (ids ? count : 0)), m_interfaceType(type)
{
}

CDeviceSpec::CDeviceSpec(const std::vector<Pellix::EInstrumentId>& ids, Pellix::USB::EInterfaceType type)
    : m_ids(ids), m_interfaceType(type)
{
}

CDeviceSpec::CDeviceSpec(Pellix::EInstrumentId id, Pellix::USB::EInterfaceType type)
    : m_ids{id}, m_interfaceType(type)
{
}

bool CDeviceSpec::IsCompatible(Pellix::EInstrumentId id) const
{
    for (auto accepted : m_ids)
        if (accepted == kAnyInstrument || accepted == id)
            return true;
    return false;
}

bool CDeviceSpec::IsCompatible(Pellix::USB::EInterfaceType type) const
{
    return m_interfaceType == Pellix::USB::eInterfaceType_Any || m_interfaceType == type;
}
}  // namespace Brusk::USB
