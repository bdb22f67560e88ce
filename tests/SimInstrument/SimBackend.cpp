/*
 * Keeps the plugged devices in a map keyed by native id and forwards each USB call to the device
 * it names. A call first looks the device up with Find and then works on it without the map's
 * lock; an unknown id gives eSystem_NoDevice, or nothing at all for Close and AbortPipe. Plug,
 * Unplug, Sleep and Wake report to the listener given to Start, until Stop clears it.
 */
#include "tests/SimInstrument/SimBackend.h"

#include "External/Brusk/USB/Result.h"

namespace SimInstrument
{
using namespace Brusk::USB;

unsigned CSimBackend::Plug(std::shared_ptr<CSimDevice> device)
{
    unsigned id;
    {
        std::lock_guard l(m_lock);
        // Ids count up from 0x101 and are not reused, so a stale id cannot reach a device plugged
        // later.
        id = m_nextId++;
        m_devices[id] = std::move(device);
    }
    // The listener is called after the lock is released: m_lock is not recursive, and a listener
    // that asks for the device's info in this call would lock it again through Find.
    if (m_listener)
        m_listener->Backend_DeviceArrived(id);
    return id;
}

void CSimBackend::Unplug(unsigned nativeId)
{
    auto device = Find(nativeId);
    if (!device)
        return;
    // From here on ListDevices and GetDeviceInfo treat the device as gone, though Find still
    // returns it.
    device->Disconnect();
    // The manager closes the device while it can still be found, so that its
    // last completions arrive before the port entry is cleared.
    if (m_listener)
        m_listener->Backend_DeviceLeft(nativeId);
    // Does nothing if the listener has closed the device already. It joins the device's worker,
    // whose last completions may call back into this class, so m_lock is taken only afterwards.
    device->Close();
    std::lock_guard l(m_lock);
    m_devices.erase(nativeId);
}

void CSimBackend::Sleep()
{
    if (m_listener)
        m_listener->Backend_SystemWillSleep();
}

void CSimBackend::Wake()
{
    if (m_listener)
        m_listener->Backend_SystemHasPoweredOn();
}

std::shared_ptr<CSimDevice> CSimBackend::GetDevice(unsigned nativeId) const { return Find(nativeId); }

std::shared_ptr<CSimDevice> CSimBackend::Find(unsigned nativeId) const
{
    std::lock_guard l(m_lock);
    auto it = m_devices.find(nativeId);
    // The caller gets its own shared_ptr, which keeps the device alive even if Unplug erases the
    // entry meanwhile.
    return it == m_devices.end() ? nullptr : it->second;
}

int CSimBackend::Start(IUSBBackendListener* listener)
{
    m_listener = listener;
    return m_startResult;
}

void CSimBackend::Stop() { m_listener = nullptr; }

std::vector<unsigned> CSimBackend::ListDevices()
{
    std::lock_guard l(m_lock);
    std::vector<unsigned> ids;
    for (const auto& [id, device] : m_devices)
        if (device->IsAttached())
            ids.push_back(id);
    return ids;
}

int CSimBackend::GetDeviceInfo(unsigned nativeId, SDeviceInfo* info)
{
    auto device = Find(nativeId);
    if (!device || !device->IsAttached())
        return eSystem_NoDevice;
    device->GetInfo(info, nativeId);
    return eSystem_Ok;
}

int CSimBackend::ControlTransferIn(unsigned nativeId, const Pellix::USB::Request::SDeviceRequest& request, void* data,
                                   unsigned* transferred)
{
    auto device = Find(nativeId);
    if (!device)
    {
        *transferred = 0;
        return eSystem_NoDevice;
    }
    return device->ControlIn(request, data, transferred);
}

int CSimBackend::Open(unsigned nativeId, IUSBTransferSink* sink, int reference)
{
    auto device = Find(nativeId);
    return device ? device->Open(sink, reference) : int(eSystem_NoDevice);
}

void CSimBackend::Close(unsigned nativeId)
{
    if (auto device = Find(nativeId))
        device->Close();
}

int CSimBackend::SubmitTransfer(unsigned nativeId, EPipe pipe, uint8_t, void* buffer, unsigned long size)
{
    auto device = Find(nativeId);
    return device ? device->Submit(pipe, buffer, size) : int(eSystem_NoDevice);
}

int CSimBackend::TransferSync(unsigned nativeId, uint8_t endpoint, void* buffer, unsigned long size, unsigned,
                              unsigned long* transferred)
{
    auto device = Find(nativeId);
    if (!device)
    {
        *transferred = 0;
        return eSystem_NoDevice;
    }
    return device->TransferSync(endpoint, buffer, size, transferred);
}

void CSimBackend::AbortPipe(unsigned nativeId, EPipe pipe)
{
    if (auto device = Find(nativeId))
        device->Abort(pipe);
}
}  // namespace SimInstrument
