// The operations the device manager needs from the system's USB stack. One
// implementation talks to real devices through libusb; the test tree has a
// simulated instrument behind the same interface.
//
// Threads: the listener is called on the GUI thread; a transfer sink is
// called on the I/O thread of the open device the transfer belongs to (one
// thread per open device), never on the GUI thread.
#pragma once

#include "External/Brusk/USB/Request.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Brusk::USB
{
enum EPipe
{
    ePipe_BulkIn,
    ePipe_BulkOut,
    ePipe_Interrupt,
    // The zero-length packet that ends a write of whole 64-byte packets.
    ePipe_ZeroLength,
};

struct SEndpoint
{
    uint8_t address = 0;       // bit 7 set: device to host
    uint8_t transferType = 0;  // 2 bulk, 3 interrupt
};

// What the device's descriptors tell without opening it.
struct SDeviceInfo
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t manufacturerIndex = 0;
    uint8_t productIndex = 0;
    uint8_t serialIndex = 0;
    uint8_t usbVersion = 0;
    uint8_t numConfigurations = 0;
    // The key by which a removal is recognised; stable while the device stays attached.
    uint32_t locationId = 0;
    bool hasInterface = false;
    // The endpoints of interface 0 in descriptor order.
    std::vector<SEndpoint> endpoints;
};

class IUSBTransferSink
{
public:
    virtual ~IUSBTransferSink() = default;
    // status: 0, or an ESystemCode (eSystem_Aborted for a cancelled transfer).
    virtual void Backend_TransferCompleted(int reference, EPipe pipe, int status, unsigned long bytes) = 0;
};

class IUSBBackendListener
{
public:
    virtual ~IUSBBackendListener() = default;
    virtual void Backend_DeviceArrived(unsigned nativeId) = 0;
    virtual void Backend_DeviceLeft(uint32_t locationId) = 0;
    virtual void Backend_SystemWillSleep() = 0;
    virtual void Backend_SystemHasPoweredOn() = 0;
};

class IUSBBackend
{
public:
    virtual ~IUSBBackend() = default;

    // Registers for hot-plug and power notifications. Answers 0, or the code
    // of the registration that failed; the backend stays usable for scans.
    virtual int Start(IUSBBackendListener* listener) = 0;
    // Ends every notification; no listener call follows.
    virtual void Stop() = 0;

    // Every attached USB device, of any vendor.
    virtual std::vector<unsigned> ListDevices() = 0;
    virtual int GetDeviceInfo(unsigned nativeId, SDeviceInfo* info) = 0;
    // A control transfer on endpoint 0, device to host, of request.length
    // bytes into data. A device that has more to say than asked answers
    // eSystem_Overflow with the bytes that fit.
    virtual int ControlTransferIn(unsigned nativeId, const Pellix::USB::Request::SDeviceRequest& request, void* data,
                                  unsigned* transferred) = 0;

    // Exclusive open of the device and its interface 0; eSystem_Busy while
    // another program holds it, eSystem_NotFound when it has no interface.
    // Starts the device's I/O thread; its completions go to sink with reference.
    virtual int Open(unsigned nativeId, IUSBTransferSink* sink, int reference) = 0;
    // Ends every transfer of the device, waits for their completions, stops
    // its I/O thread and releases it. No sink call follows.
    virtual void Close(unsigned nativeId) = 0;

    // Starts an asynchronous transfer; its end arrives at the sink. The
    // buffer must stay valid until then.
    virtual int SubmitTransfer(unsigned nativeId, EPipe pipe, uint8_t endpoint, void* buffer, unsigned long size) = 0;
    // A synchronous bulk transfer on the calling thread.
    virtual int TransferSync(unsigned nativeId, uint8_t endpoint, void* buffer, unsigned long size, unsigned timeoutMs,
                             unsigned long* transferred) = 0;
    // Ends the pipe's outstanding transfer; it completes as eSystem_Aborted.
    virtual void AbortPipe(unsigned nativeId, EPipe pipe) = 0;
};

// The backend of real devices (libusb), the default of the device manager.
std::shared_ptr<IUSBBackend> CreateLibusbBackend();
}  // namespace Brusk::USB
