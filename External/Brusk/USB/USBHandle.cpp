/*
 * Reads the identity of one attached USB device through the backend, and opens and closes it for
 * transfers. Construction runs the query, which fills the capability record and the endpoint
 * count; a later OpenDevice passes that count to InitPipes to pick the pipe addresses. Vendor
 * requests and string reads go out as control transfers and share one flag that notes a refusal
 * for want of access. Without a completed query an open finds no pipes.
 */
#include "External/Brusk/USB/USBHandle.h"

#include "External/Brusk/USB/Result.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace Brusk::USB
{
namespace USBHandleDetail
{
std::atomic<uint16_t> g_vendorId{kDefaultMakerVendorID};

// Busy devices are tried again this often, this many times after the first attempt.
constexpr int kOpenRetries = 10;
constexpr auto kOpenRetryDelay = std::chrono::milliseconds(50);

// An overflow counts as an answer because the callers use just the leading bytes they asked for.
bool IsOkOrOverflow(int status) { return status == eSystem_Ok || status == eSystem_Overflow; }
}  // namespace USBHandleDetail

const unsigned g_hackInterfaceCurrentlyUsed = 0;

uint16_t GetMakerVendorID() { return USBHandleDetail::g_vendorId.load(); }
void SetMakerVendorID(uint16_t vendorId) { USBHandleDetail::g_vendorId.store(vendorId); }

CUSBHandle::CUSBHandle(IUSBBackend& backend, signed char port, unsigned nativeId)
    : m_backend(backend), m_nativeId(nativeId), m_caps(std::make_unique<CDeviceCap>(port)), m_deviceId(port)
{
    QueryDeviceCapabilities(g_hackInterfaceCurrentlyUsed);
}

// Destroying an open handle closes it; resetting an entry of the manager's port table relies on
// this.
CUSBHandle::~CUSBHandle()
{
    if (m_open)
        Close();
}

void CUSBHandle::QueryDeviceCapabilities(unsigned interface)
{
    using namespace Pellix::USB::Request;
    // Each failed step ends the query; later fields keep their reset values.
    m_infoValid = m_backend.GetDeviceInfo(m_nativeId, &m_info) == eSystem_Ok;
    if (!m_infoValid)
        return;
    m_locationId = m_info.locationId;
    m_caps->SetVendorID(m_info.vendorId);
    // Another vendor's device gets no string or vendor request from this query; its record still
    // holds the vendor id, by which the manager turns it away.
    if (m_info.vendorId != GetMakerVendorID())
        return;

    m_caps->SetProductName(GetProductName());
    m_caps->SetManufacturerName(GetManufacturerName());
    m_caps->SetSerialNumber(GetSerialNumber());
    m_caps->SetProductID(m_info.productId);

    uint32_t answer = 0;
    // A refused request does not end the query from here on: the field is set to 0 and the next
    // request is still sent.
    m_caps->SetMaxBulkBufferSize(VendorRequest(Vendor::eCode_MaxBulkBufferSize, false, 0, 4, &answer) ? answer : 0);
    m_caps->SetBuild(VendorRequest(Vendor::eCode_SoftwareBuild, false, 0, 2, &answer) ? uint16_t(answer) : 0);
    m_caps->SetModel(VendorRequest(Vendor::eCode_Model, false, 0, 2, &answer) ? uint16_t(answer) : 0);
    m_caps->SetInterfaceName(GetInterfaceName());
    if (VendorRequest(Vendor::eCode_SoftwareVersion, false, 0, 2, &answer))
        m_caps->SetVersion(uint16_t(answer));
    m_caps->SetInterfaceType(VendorRequest(Vendor::eCode_InterfaceType, true, interface, 2, &answer)
                                 ? Pellix::USB::EInterfaceType(answer)
                                 : Pellix::USB::eInterfaceType_Unknown);
    m_caps->SetInterfaceIndex(0);
    m_caps->SetUserText("Mac default user text");

    m_numConfigurations = m_info.numConfigurations;
    m_caps->SetNumberOfConfigurations(m_numConfigurations);
    // On a first query, returning here leaves the endpoint count at 0, so a later InitPipes
    // selects nothing.
    if (m_numConfigurations == 0 || !m_info.hasInterface)
        return;
    m_numEndpoints = uint8_t(m_info.endpoints.size());
    m_caps->SetNumberOfEndpoints(m_numEndpoints);
}

// Sends one vendor read and assembles the answer from a four-byte buffer, so length must not
// exceed 4. On failure answer is left untouched, which is why callers supply their own default.
bool CUSBHandle::VendorRequest(Pellix::USB::Request::Vendor::ECode code, bool toInterface, unsigned interface,
                               uint16_t length, uint32_t* answer)
{
    using namespace Pellix::USB::Request;
    SDeviceRequest request;
    if (toInterface)
        Vendor::Init_ReqInterface(&request, eDirection_In, code, interface, length, 0);
    else
        Vendor::Init_ReqDevice(&request, eDirection_In, code, length, 0);
    uint8_t data[4] = {};
    unsigned transferred = 0;
    const int status = m_backend.ControlTransferIn(m_nativeId, request, data, &transferred);
    m_accessDenied = m_accessDenied || status == eSystem_Access;
    if (!USBHandleDetail::IsOkOrOverflow(status))
        return false;
    // The answer is little-endian; bytes the device did not send stay 0.
    *answer = uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 24);
    // A two-byte answer uses the low half alone: bytes 0x34 0x12 give 0x1234.
    if (length == 2)
        *answer &= 0xFFFF;
    return true;
}

uint16_t CUSBHandle::GetVendorID()
{
    SDeviceInfo info;
    return m_backend.GetDeviceInfo(m_nativeId, &info) == eSystem_Ok ? info.vendorId : 0;
}

uint16_t CUSBHandle::GetProductID()
{
    SDeviceInfo info;
    return m_backend.GetDeviceInfo(m_nativeId, &info) == eSystem_Ok ? info.productId : 0;
}

uint32_t CUSBHandle::GetMaxBulkBufferSize()
{
    uint32_t v = 0;
    return VendorRequest(Pellix::USB::Request::Vendor::eCode_MaxBulkBufferSize, false, 0, 4, &v) ? v : 0;
}

uint16_t CUSBHandle::GetSoftwareBuild()
{
    uint32_t v = 0;
    return VendorRequest(Pellix::USB::Request::Vendor::eCode_SoftwareBuild, false, 0, 2, &v) ? uint16_t(v) : 0;
}

uint16_t CUSBHandle::GetModel()
{
    uint32_t v = 0;
    return VendorRequest(Pellix::USB::Request::Vendor::eCode_Model, false, 0, 2, &v) ? uint16_t(v) : 0;
}

bool CUSBHandle::GetSoftwareVersion(uint16_t* out)
{
    uint32_t v = 0;
    const bool ok = VendorRequest(Pellix::USB::Request::Vendor::eCode_SoftwareVersion, false, 0, 2, &v);
    *out = ok ? uint16_t(v) : 0;
    return ok;
}

bool CUSBHandle::GetInterfaceType(unsigned interface, Pellix::USB::EInterfaceType* out)
{
    uint32_t v = 0;
    const bool ok = VendorRequest(Pellix::USB::Request::Vendor::eCode_InterfaceType, true, interface, 2, &v);
    *out = ok ? Pellix::USB::EInterfaceType(v) : Pellix::USB::eInterfaceType_Unknown;
    return ok;
}

// Index 0 means in USB that there is no such string, so nothing is sent. A failed transfer, an
// empty descriptor and an unconvertible text all yield the placeholder text.
std::string CUSBHandle::ReadString(uint8_t index)
{
    if (index == 0)
        return {};
    char buffer[256] = {};
    if (MyGetStringDescriptor(index, buffer, 255) < 1)
        return "ERROR 00000000";
    return buffer;
}

std::string CUSBHandle::GetProductName() { return ReadString(m_info.productIndex); }
std::string CUSBHandle::GetManufacturerName() { return ReadString(m_info.manufacturerIndex); }
std::string CUSBHandle::GetSerialNumber() { return ReadString(m_info.serialIndex); }

// Works in two transfers: the first asks for the two-byte header, whose first byte is the full
// length, and the second repeats the request with that length. One byte counts to 255 at most, so
// the 256-byte work area holds the answer.
int CUSBHandle::MyGetStringDescriptor(uint8_t index, char* buffer, uint16_t size)
{
    using namespace Pellix::USB;
    Request::SDeviceRequest request;
    uint8_t work[256] = {};
    unsigned transferred = 0;
    Request::Standard::Init_DescriptorRequest(&request, Request::eDirection_In, eDescriptorType_String, index, 2,
                                              eLanguageId_EnglishUS);
    const int status = m_backend.ControlTransferIn(m_nativeId, request, work, &transferred);
    m_accessDenied = m_accessDenied || status == eSystem_Access;
    if (!USBHandleDetail::IsOkOrOverflow(status))
        return -1;
    const uint8_t length = work[0];
    if (length == 0)
        return 0;
    request.length = length;
    transferred = 0;
    if (m_backend.ControlTransferIn(m_nativeId, request, work, &transferred) != eSystem_Ok)
        return -1;
    if (transferred == 0)
        return 0;
    // A descriptor shorter than its own two-byte header is malformed.
    if (transferred < 2 || transferred > sizeof work)
        return -1;
    // The header takes two bytes and each character two more: an 8-byte descriptor holds (8 - 2) /
    // 2 = 3 characters and needs 4 bytes of buffer with the terminator.
    const unsigned chars = (transferred - 2) / 2;
    if (!buffer || size == 0 || chars + 1 > size)
        return 0;
    for (unsigned i = 0; i < chars; ++i)
    {
        // Characters arrive as little-endian 16-bit units. One outside 1 to 0x7F rejects the whole
        // text, and the buffer may then hold a partial copy, so callers must look at the result
        // first.
        const unsigned c = work[2 + 2 * i] | (work[3 + 2 * i] << 8);
        if (c == 0 || c > 0x7F)
            return 0;
        buffer[i] = char(c);
    }
    buffer[chars] = '\0';
    return int(chars);
}

void CUSBHandle::OpenDevice(IUSBTransferSink* sink, int reference)
{
    SDeviceInfo info;
    if (m_backend.GetDeviceInfo(m_nativeId, &info) != eSystem_Ok)
        throw XUSBException(eResult_DeviceQuery, eSystem_NoDevice);
    m_locationId = info.locationId;

    m_openAttempts = 0;
    int status;
    for (;;)
    {
        ++m_openAttempts;
        status = m_backend.Open(m_nativeId, sink, reference);
        // Leaves after the eleventh attempt: ten waits of 50 ms hold the caller for about half a
        // second, plus the time spent inside Open.
        if (status != eSystem_Busy || m_openAttempts > USBHandleDetail::kOpenRetries)
            break;
        std::this_thread::sleep_for(USBHandleDetail::kOpenRetryDelay);
    }
    if (status == eSystem_Busy)
        throw XUSBException(eResult_DeviceBusy, status);
    if (status == eSystem_NotFound)
        throw XUSBException(eResult_NoInterfaces, 0);
    if (status != eSystem_Ok)
        throw XUSBException(eResult_OpenFailed, status);

    // Stored after a successful open, so a failed one keeps the earlier info. It must precede
    // InitPipes, which reads the endpoints from it.
    m_info = info;
    InitPipes(m_numEndpoints);
    m_open = true;
}

// Bit 7 of an endpoint address is set for input, and transfer type 3 is interrupt. The first
// endpoint of each other direction is kept, but the last interrupt one: 0x81, 0x02 and an
// interrupt 0x83 become bulk in, bulk out and interrupt. An address of 0 means none was found, as
// endpoint 0 is the control pipe.
void CUSBHandle::InitPipes(uint8_t count)
{
    m_interruptPipe = m_bulkInPipe = m_bulkOutPipe = 0;
    m_hasInterruptPipe = false;
    for (size_t i = 0; i < count && i < m_info.endpoints.size(); ++i)
    {
        const SEndpoint& ep = m_info.endpoints[i];
        const bool in = (ep.address & 0x80) != 0;
        if (ep.transferType == 3)
        {
            m_interruptPipe = ep.address;
            m_hasInterruptPipe = true;
        }
        else if (!in && m_bulkOutPipe == 0)
            m_bulkOutPipe = ep.address;
        else if (in && m_bulkInPipe == 0)
            m_bulkInPipe = ep.address;
    }
}

void CUSBHandle::Close()
{
    if (m_hasInterruptPipe)
        m_backend.AbortPipe(m_nativeId, ePipe_Interrupt);
    m_backend.AbortPipe(m_nativeId, ePipe_BulkIn);
    m_backend.Close(m_nativeId);
    m_open = false;
}
}  // namespace Brusk::USB
