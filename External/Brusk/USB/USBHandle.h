// One attached USB device: its identity query, and opening and closing it
// through the platform backend.
#pragma once

#include "External/Brusk/USB/DeviceCap.h"
#include "External/Brusk/USB/USBBackend.h"

#include <memory>
#include <string>

namespace Brusk::USB
{
// The maker's USB vendor id. A setting of this build with one default; the
// udev rule in the README must name the same value.
uint16_t GetMakerVendorID();
void SetMakerVendorID(uint16_t vendorId);
constexpr uint16_t kDefaultMakerVendorID = 0x2B7A;

// The interface whose identity is read; always the first.
extern const unsigned g_hackInterfaceCurrentlyUsed;

class CUSBHandle
{
public:
    // Runs the identity query at once.
    CUSBHandle(IUSBBackend& backend, signed char port, unsigned nativeId);
    ~CUSBHandle();
    CUSBHandle(const CUSBHandle&) = delete;
    CUSBHandle& operator=(const CUSBHandle&) = delete;

    CDeviceCap* GetCaps() const { return m_caps.get(); }
    uint32_t GetLocationID() const { return m_locationId; }
    unsigned GetNativeId() const { return m_nativeId; }
    bool IsOpen() const { return m_open; }
    bool HasInterruptPipe() const { return m_hasInterruptPipe; }
    uint8_t GetInterruptPipe() const { return m_interruptPipe; }
    uint8_t GetBulkInPipe() const { return m_bulkInPipe; }
    uint8_t GetBulkOutPipe() const { return m_bulkOutPipe; }

    void QueryDeviceCapabilities(unsigned interface);
    // Throws XUSBException. The device's completions go to sink with reference.
    void OpenDevice(IUSBTransferSink* sink, int reference);
    void InitPipes(uint8_t count);
    void Close();

    // The stand-alone forms of the identity requests.
    uint16_t GetVendorID();
    uint16_t GetProductID();
    uint32_t GetMaxBulkBufferSize();
    uint16_t GetSoftwareBuild();
    uint16_t GetModel();
    bool GetSoftwareVersion(uint16_t* out);
    bool GetInterfaceType(unsigned interface, Pellix::USB::EInterfaceType* out);
    std::string GetInterfaceName() const { return "Control"; }
    std::string GetProductName();
    std::string GetManufacturerName();
    std::string GetSerialNumber();
    // The text of string descriptor index into buffer (terminated): its
    // length, 0 for an empty or unconvertible text, -1 when a transfer failed.
    int MyGetStringDescriptor(uint8_t index, char* buffer, uint16_t size);

    // Open attempts of the last OpenDevice (for diagnostics and tests).
    int GetOpenAttempts() const { return m_openAttempts; }
    // The identity query was refused for want of permission on the device node.
    bool IsAccessDenied() const { return m_accessDenied; }

private:
    bool VendorRequest(Pellix::USB::Request::Vendor::ECode code, bool toInterface, unsigned interface,
                       uint16_t length, uint32_t* answer);
    std::string ReadString(uint8_t index);

    IUSBBackend& m_backend;
    unsigned m_nativeId;
    uint32_t m_locationId = 0;
    SDeviceInfo m_info;
    bool m_infoValid = false;
    uint8_t m_interruptPipe = 0;
    uint8_t m_bulkInPipe = 0;
    uint8_t m_bulkOutPipe = 0;
    uint8_t m_numConfigurations = 0;
    uint8_t m_numEndpoints = 0;
    bool m_hasInterruptPipe = false;
    bool m_open = false;
    int m_openAttempts = 0;
    bool m_accessDenied = false;
    std::unique_ptr<CDeviceCap> m_caps;
    signed char m_deviceId;
};
}  // namespace Brusk::USB
