/*
 * Resets, matches and prints the record of one attached USB device, and searches a list of native
 * device ids. A record built with an id goes through Init, which marks its interface type and
 * product as not yet known until the setters fill them in. The list is searched from the front, so
 * with duplicate ids the first entry is the one found or removed.
 */
#include "External/Brusk/USB/DeviceCap.h"

namespace Brusk::USB
{
const CDeviceCap CDeviceCap::g_nullCap;

CDeviceCap::CDeviceCap(signed char deviceId) : m_deviceId(deviceId)
{
    Init();
}

void CDeviceCap::Init()
{
    // Saved because the assignment below sets the id back to -1. That assignment uses the default
    // constructor, which does not call Init, so there is no recursion.
    const signed char id = m_deviceId;
    *this = CDeviceCap();
    m_deviceId = id;
    // The default of 0 would read as a known interface: the debug text prints it as "Main".
    m_interfaceType = Pellix::USB::eInterfaceType_Unknown;
    m_productId = kInstrumentNotRead;
}

bool CDeviceCap::IsCompatible(const CDeviceSpec& spec) const
{
    return spec.IsCompatible(m_productId) && spec.IsCompatible(m_interfaceType);
}

namespace DeviceCapDetail
{
wxString Name(int value, std::initializer_list<std::pair<int, const char*>> names)
{
    for (const auto& [v, text] : names)
        if (v == value)
            return text;
    return wxString::Format("Unknown (%d)", value);
}
}  // namespace DeviceCapDetail

std::vector<wxString> CDeviceCap::DebugPrintDeviceCaps() const
{
    using DeviceCapDetail::Name;
    std::vector<wxString> lines;
    lines.push_back("Interface type: " + Name(m_interfaceType, {{0, "Main"}, {1, "Trace"}, {2, "DSP Monitor"}}));
    lines.push_back("Software mode: " + Name(m_swMode, {{0, "OS"}, {1, "Test"}, {4, "Update"}}));
    lines.push_back("Software configuration: " + Name(m_swConfig, {{0, "Release"}, {1, "Debug"}, {2, "Checked"}}));
    lines.push_back(wxString::Format("Vendor 0x%04x product %d model %u version %u build %u buffer %u",
                                     unsigned(m_vendorId), int(m_productId), unsigned(m_model), unsigned(m_version),
                                     unsigned(m_build), unsigned(m_maxBulkBufferSize)));
    lines.push_back("Product: " + m_productName + ", manufacturer: " + m_manufacturerName +
                    ", serial: " + m_serialNumber);
    return lines;
}

void CUSBDeviceDriverList::Remove(const unsigned& id)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->nativeId == id)
        {
            // Erasing invalidates the iterator, so the loop must end here.
            m_entries.erase(it);
            return;
        }
}

bool CUSBDeviceDriverList::IsMember(const unsigned& id) const
{
    for (const auto& e : m_entries)
        if (e.nativeId == id)
            return true;
    return false;
}

uint16_t CUSBDeviceDriverList::GetIndex(const unsigned& id) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].nativeId == id)
            return uint16_t(i);
    // Also the position of the first entry; IsMember tells the two cases apart.
    return 0;
}
}  // namespace Brusk::USB
