// The simulated USB bus: a platform backend for the device manager whose
// devices are CSimDevice objects. Plugging, unplugging, sleep and wake are
// reported to the manager at once, on the calling thread, which in tests is
// the GUI thread.
#pragma once

#include "tests/SimInstrument/SimDevice.h"

#include <map>
#include <memory>
#include <mutex>

namespace SimInstrument
{
class CSimBackend : public Brusk::USB::IUSBBackend
{
public:
    // Attaches the device and returns its native id (also its location id).
    unsigned Plug(std::shared_ptr<CSimDevice> device);
    // Pulls the cable: transfers in flight end with "no device", then the
    // manager hears the removal.
    void Unplug(unsigned nativeId);
    void Sleep();
    void Wake();
    std::shared_ptr<CSimDevice> GetDevice(unsigned nativeId) const;
    // What Start answers (a hot-plug registration that fails).
    void SetStartResult(int status) { m_startResult = status; }
    bool IsStarted() const { return m_listener != nullptr; }

    int Start(Brusk::USB::IUSBBackendListener* listener) override;
    void Stop() override;
    std::vector<unsigned> ListDevices() override;
    int GetDeviceInfo(unsigned nativeId, Brusk::USB::SDeviceInfo* info) override;
    int ControlTransferIn(unsigned nativeId, const Pellix::USB::Request::SDeviceRequest& request, void* data,
                          unsigned* transferred) override;
    int Open(unsigned nativeId, Brusk::USB::IUSBTransferSink* sink, int reference) override;
    void Close(unsigned nativeId) override;
    int SubmitTransfer(unsigned nativeId, Brusk::USB::EPipe pipe, uint8_t endpoint, void* buffer,
                       unsigned long size) override;
    int TransferSync(unsigned nativeId, uint8_t endpoint, void* buffer, unsigned long size, unsigned timeoutMs,
                     unsigned long* transferred) override;
    void AbortPipe(unsigned nativeId, Brusk::USB::EPipe pipe) override;

private:
    std::shared_ptr<CSimDevice> Find(unsigned nativeId) const;

    mutable std::mutex m_lock;
    std::map<unsigned, std::shared_ptr<CSimDevice>> m_devices;
    unsigned m_nextId = 0x101;
    Brusk::USB::IUSBBackendListener* m_listener = nullptr;
    int m_startResult = 0;
};
}  // namespace SimInstrument
