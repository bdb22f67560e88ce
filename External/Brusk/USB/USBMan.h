// The device manager: the one place that talks to the system's USB stack
// (through IUSBBackend). It keeps a table of ports, one per attached device
// of the maker, opens devices, keeps their reads running and sends writes.
#pragma once

#include "External/Brusk/USB/DeviceCap.h"
#include "External/Brusk/USB/Result.h"
#include "External/Brusk/USB/USBBackend.h"
#include "External/Brusk/USB/USBHandle.h"

#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace Brusk::USB
{
// Arrivals, removals and errors that belong to no stream. Called on the GUI
// thread, except ErrorCallback (result) after a failed re-arm of a read on a
// port without a stream (I/O thread).
class IFactoryCallback
{
public:
    virtual ~IFactoryCallback() = default;
    virtual void DeviceAddedCallback(signed char port) = 0;
    virtual void DeviceRemovedCallback(signed char port) = 0;
    virtual void ErrorCallback(const CResult& result) = 0;
    virtual void ErrorCallback(signed char port, const CResult& result) = 0;
};

// The data and errors of one open port. Called on the port's I/O thread,
// except StreamClosedCallback (GUI thread).
class IStreamCallback
{
public:
    virtual ~IStreamCallback() = default;
    virtual void InterruptInputCallback(const CResult& result, void* data, unsigned long size) = 0;
    virtual void BulkInputCallback(const CResult& result, void* data, unsigned long size) = 0;
    virtual void BulkWrittenCallback(const CResult& result, unsigned long size, void* userData, int transactionId) = 0;
    virtual void ErrorCallback(const CResult& result) = 0;
    virtual void StreamClosedCallback() = 0;
};

class CUSBMan : public wxTimer, private IUSBBackendListener, private IUSBTransferSink
{
public:
    static constexpr unsigned long s_kBulkBufferSize = 0xC000;
    static constexpr unsigned long s_kInterruptBufferSize = 16;
    static constexpr unsigned s_kScanDelayMs = 250;

    using BackendFactory = std::function<std::shared_ptr<IUSBBackend>()>;

    // Uses the backend made by the installed backend factory (libusb by default).
    CUSBMan(IFactoryCallback& callback, int portCount);
    CUSBMan(IFactoryCallback& callback, int portCount, std::shared_ptr<IUSBBackend> backend);
    ~CUSBMan() override;

    // Test hooks: the backend every later manager uses (null restores
    // libusb), and a shorter delay of the deferred scan.
    static void S_SetBackendFactory(BackendFactory factory);
    static void S_SetScanDelayForTests(unsigned ms);

    static CUSBMan* g_manager;

    void RequestDeviceListUpdate();
    void Notify() override;
    void UpdateDeviceDriverList();

    uint16_t GetDeviceDriverCount() const { return m_driverList.GetCount(); }
    unsigned GetDeviceDriverNativeId(uint16_t n) const { return m_driverList.GetNativeId(n); }
    int GetPortCount() const { return m_portCount; }

    CDeviceCap* GetCaps(signed char port) const;
    bool IsPortAllocated(signed char port) const;
    bool IsPortOpen(signed char port) const;
    void IgnorePort(signed char port, bool ignore);

    void OpenPort(signed char port, IStreamCallback* callback, bool startBulkRead);
    void OpenPort(signed char port) { OpenPort(port, nullptr, false); }
    void ClosePort(signed char port);
    void DeallocatePort(signed char port);
    void DestroyPort(signed char port);

    void ReadAsync(signed char port, void* buffer, unsigned long size);
    void ReadInterruptAsync(signed char port, void* buffer, unsigned long size);
    int WriteAsync(signed char port, const void* data, unsigned long size, void* userData);
    unsigned long WriteSync(signed char port, const void* data, unsigned long size);
    unsigned long ReadSync(signed char port, void* buffer, unsigned long size);

    void Suspend();
    void Resume();
    void Hack_CancelIo(signed char port);
    static std::string GetNativeErrorString(const CResult& result) { return GetResultText(result); }
    static int GetNextTransactionID();

    IUSBBackend& GetBackend() const { return *m_backend; }
    // Open attempts of the last OpenPort on that port.
    int GetOpenAttempts(signed char port) const;

private:
    struct CUSBPort
    {
        CUSBPort();
        void Reset();

        unsigned nativeId = 0;
        std::unique_ptr<CUSBHandle> handle;
        std::unique_ptr<uint8_t[]> interruptBuffer;
        std::unique_ptr<uint8_t[]> bulkReadBuffer;
        std::unique_ptr<uint8_t[]> bulkWriteBuffer;
        std::atomic<IStreamCallback*> streamCallback{nullptr};
        std::atomic<bool> readPending{false};
        std::atomic<bool> writePending{false};
        std::atomic<bool> closing{false};
        // Written before a write starts, read in its completion.
        void* writeUserData = nullptr;
        int writeTransactionId = -1;
        CResult writeResult;
        unsigned long writeBytes = 0;
        // Copies of the open device's pipes for the I/O thread.
        unsigned ioNativeId = 0;
        uint8_t bulkInPipe = 0;
        uint8_t bulkOutPipe = 0;
        uint8_t interruptPipe = 0;
    };

    void Init();
    void Dispose();
    bool IsValidPort(signed char port) const { return port >= 0 && port < m_portCount; }
    CUSBPort& Port(signed char port);
    void LowLevel_NewDevice(unsigned nativeId);
    void LowLevel_RemoveDevice(uint32_t locationId);
    void ReportIoError(CUSBPort& port, const CResult& result);

    void HandleBulkReadCompleted(signed char port, unsigned long bytes, const CResult& result);
    void HandleInterruptReadCompleted(signed char port, unsigned long bytes, const CResult& result);
    void HandleBulkWriteCompleted(signed char port, unsigned long bytes, const CResult& result);
    void FinishWrite(signed char port);
    void StartBulkRead(signed char port, void* buffer, unsigned long size);
    void StartInterruptRead(signed char port, void* buffer, unsigned long size);

    // IUSBBackendListener (GUI thread)
    void Backend_DeviceArrived(unsigned nativeId) override;
    void Backend_DeviceLeft(uint32_t locationId) override;
    void Backend_SystemWillSleep() override { Suspend(); }
    void Backend_SystemHasPoweredOn() override { Resume(); }
    // IUSBTransferSink (I/O threads)
    void Backend_TransferCompleted(int reference, EPipe pipe, int status, unsigned long bytes) override;

    IFactoryCallback& m_callback;
    CUSBDeviceDriverList m_driverList;
    std::unique_ptr<CUSBPort[]> m_ports;
    int m_portCount;
    std::shared_ptr<IUSBBackend> m_backend;
    // Hot-plug notifications wait for the first scan, which finds what is already attached.
    bool m_scanned = false;
};
}  // namespace Brusk::USB
