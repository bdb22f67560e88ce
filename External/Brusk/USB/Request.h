// USB setup packets and the instrument's vendor requests. Plain data, no
// platform code: the device manager and the simulated instrument both build
// and read setup packets through these helpers.
#pragma once

#include <cstdint>

namespace Pellix
{
// The instrument id, which is also the USB product id. Its values belong to
// the product registry; the USB layer only needs the type and the two
// reserved values below (-2 any, -1 not read).
enum EInstrumentId : int32_t;
}  // namespace Pellix

namespace Pellix::USB
{
enum EDescriptorType : uint8_t
{
    eDescriptorType_Device = 1,
    eDescriptorType_Configuration = 2,
    eDescriptorType_String = 3,
};

enum ELanguageId : uint16_t
{
    eLanguageId_EnglishUS = 0x0409,
};

// What one USB interface of an instrument carries, as the instrument reports it.
enum EInterfaceType : int32_t
{
    eInterfaceType_Any = -2,  // device filters only
    eInterfaceType_Unknown = -1,
    eInterfaceType_Main = 0,
    eInterfaceType_Trace = 1,
    eInterfaceType_DSPMonitor = 2,
};

namespace Request
{
enum EDirection : unsigned
{
    eDirection_Out = 0,
    eDirection_In = 1,
};

// The 8-byte setup packet; the 16-bit fields are little-endian on the wire,
// ToBytes/FromBytes convert.
struct SDeviceRequest
{
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;

    void ToBytes(uint8_t out[8]) const
    {
        out[0] = requestType;
        out[1] = request;
        out[2] = uint8_t(value);
        out[3] = uint8_t(value >> 8);
        out[4] = uint8_t(index);
        out[5] = uint8_t(index >> 8);
        out[6] = uint8_t(length);
        out[7] = uint8_t(length >> 8);
    }
    static SDeviceRequest FromBytes(const uint8_t in[8])
    {
        SDeviceRequest r;
        r.requestType = in[0];
        r.request = in[1];
        r.value = uint16_t(in[2] | (in[3] << 8));
        r.index = uint16_t(in[4] | (in[5] << 8));
        r.length = uint16_t(in[6] | (in[7] << 8));
        return r;
    }
};

inline unsigned GetDirection(const SDeviceRequest& r) { return (r.requestType >> 7) & 1; }
inline unsigned GetType(const SDeviceRequest& r) { return (r.requestType >> 5) & 3; }
inline unsigned GetRecipient(const SDeviceRequest& r) { return r.requestType & 0x1F; }
inline unsigned GetDescriptorType(const SDeviceRequest& r) { return r.value >> 8; }
inline unsigned GetDescriptorIndex(const SDeviceRequest& r) { return r.value & 0xFF; }
inline unsigned GetConfiguration(const SDeviceRequest& r) { return r.value & 0xFF; }
inline unsigned GetDeviceAddress(const SDeviceRequest& r) { return r.value & 0x7F; }
inline unsigned GetFeature(const SDeviceRequest& r) { return r.value; }
inline unsigned GetInterface(const SDeviceRequest& r) { return r.index & 0xFF; }
inline unsigned GetEndpoint(const SDeviceRequest& r) { return r.index & 0x0F; }
inline unsigned GetEndpointDirection(const SDeviceRequest& r) { return (r.index >> 7) & 1; }
inline unsigned GetLanguageId(const SDeviceRequest& r) { return r.index; }

namespace Standard
{
enum ECode : uint8_t
{
    eCode_GetDescriptor = 6,
    eCode_SetDescriptor = 7,
};

inline unsigned GetCode(const SDeviceRequest& r) { return r.request; }

inline void Init_DescriptorRequest(SDeviceRequest* r, EDirection dir, EDescriptorType type, unsigned index,
                                   uint16_t length, ELanguageId language)
{
    r->requestType = uint8_t(dir << 7);
    r->request = dir == eDirection_In ? eCode_GetDescriptor : eCode_SetDescriptor;
    r->value = uint16_t(type * 256 + index);
    r->index = type == eDescriptorType_String ? uint16_t(language) : 0;
    r->length = length;
}
}  // namespace Standard

namespace Vendor
{
enum ECode : uint8_t
{
    eCode_Model = 0,
    eCode_SoftwareVersion = 4,
    eCode_SoftwareBuild = 5,
    eCode_MaxBulkBufferSize = 8,
    eCode_InterfaceType = 9,
};

inline unsigned GetCode(const SDeviceRequest& r) { return r.request; }

inline void Init_ReqDevice(SDeviceRequest* r, EDirection dir, ECode code, uint16_t length, uint16_t value)
{
    r->requestType = uint8_t((dir << 7) | 0x40);
    r->request = code;
    r->value = value;
    r->index = 0;
    r->length = length;
}

inline void Init_ReqInterface(SDeviceRequest* r, EDirection dir, ECode code, unsigned interface,
                              uint16_t length, uint16_t value)
{
    r->requestType = uint8_t((dir << 7) | 0x41);
    r->request = code;
    r->value = value;
    r->index = uint16_t(interface);
    r->length = length;
}
}  // namespace Vendor
}  // namespace Request
}  // namespace Pellix::USB
