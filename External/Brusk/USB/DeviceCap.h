// The identity and capabilities of one attached device, and the list of
// attached devices of the maker.
#pragma once

#include "External/Brusk/USB/DeviceFilter.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace Brusk::USB
{
// A plain record that can be copied. The setters store what they are given without checking it,
// and no setter updates another field, so whoever fills the record must keep its values
// consistent.
class CDeviceCap
{
public:
    CDeviceCap() = default;
    explicit CDeviceCap(signed char deviceId);

    // Resets every field but the device id.
    void Init();

    Pellix::USB::EInterfaceType GetInterfaceType() const { return m_interfaceType; }
    void SetInterfaceType(Pellix::USB::EInterfaceType t) { m_interfaceType = t; }
    uint16_t GetInterfaceIndex() const { return m_interfaceIndex; }
    void SetInterfaceIndex(uint16_t v) { m_interfaceIndex = v; }
    uint8_t GetUSBVersion() const { return m_usbVersion; }
    void SetUSBVersion(uint8_t v) { m_usbVersion = v; }
    uint16_t GetModel() const { return m_model; }
    void SetModel(uint16_t v) { m_model = v; }
    uint16_t GetHWRev() const { return m_hwRev; }
    void SetHWRev(uint16_t v) { m_hwRev = v; }
    uint16_t GetSWMode() const { return m_swMode; }
    void SetSWMode(uint16_t v) { m_swMode = v; }
    uint16_t GetSWConfig() const { return m_swConfig; }
    void SetSWConfig(uint16_t v) { m_swConfig = v; }
    // Texts are returned by value, so a caller's copy does not follow a later setter or Init.
    wxString GetUserText() const { return m_userText; }
    void SetUserText(const wxString& v) { m_userText = v; }
    uint16_t GetVendorID() const { return m_vendorId; }
    void SetVendorID(uint16_t v) { m_vendorId = v; }
    Pellix::EInstrumentId GetProductID() const { return m_productId; }
    // The number is cast without a check, so GetProductID may return a value that the enumeration
    // does not name.
    void SetProductID(uint16_t v) { m_productId = Pellix::EInstrumentId(v); }
    uint16_t GetVersion() const { return m_version; }
    void SetVersion(uint16_t v) { m_version = v; }
    uint16_t GetBuild() const { return m_build; }
    void SetBuild(uint16_t v) { m_build = v; }
    uint32_t GetMaxBulkBufferSize() const { return m_maxBulkBufferSize; }
    void SetMaxBulkBufferSize(uint32_t v) { m_maxBulkBufferSize = v; }
    int GetNumberOfConfigurations() const { return m_numConfigurations; }
    void SetNumberOfConfigurations(int v) { m_numConfigurations = v; }
    int GetNumberOfEndpoints() const { return m_numEndpoints; }
    void SetNumberOfEndpoints(int v) { m_numEndpoints = v; }
    bool HasInterruptPipe() const { return m_hasInterruptPipe; }
    void SetHasInterruptPipe(bool v) { m_hasInterruptPipe = v; }
    wxString GetInterfaceName() const { return m_interfaceName; }
    void SetInterfaceName(const wxString& v) { m_interfaceName = v; }
    wxString GetManufacturerName() const { return m_manufacturerName; }
    void SetManufacturerName(const wxString& v) { m_manufacturerName = v; }
    wxString GetProductName() const { return m_productName; }
    void SetProductName(const wxString& v) { m_productName = v; }
    wxString GetSerialNumber() const { return m_serialNumber; }
    void SetSerialNumber(const wxString& v) { m_serialNumber = v; }
    // There is no setter: the id comes from the constructor and survives Init, but assigning
    // another record replaces it.
    signed char GetDeviceID() const { return m_deviceId; }
    bool IsOldWinDriver() const { return m_oldWinDriver; }
    void SetIsOldWinDriver(bool v) { m_oldWinDriver = v; }
    bool IsIgnored() const { return m_ignored; }
    void SetIgnored(bool v) { m_ignored = v; }

    // Both the product and the interface type must suit the spec; one match is not enough.
    bool IsCompatible(const CDeviceSpec& spec) const;
    // Builds the diagnostic texts of the record; shown nowhere.
    std::vector<wxString> DebugPrintDeviceCaps() const;

    // The empty record of a port that has no device.
    static const CDeviceCap g_nullCap;

private:
    // These initialisers are also what Init restores, because it assigns a default-built record. A
    // new field is reset with the others as long as it has an initialiser or a default
    // constructor.
    Pellix::USB::EInterfaceType m_interfaceType = Pellix::USB::EInterfaceType(0);
    uint16_t m_interfaceIndex = 0;
    uint8_t m_usbVersion = 0;
    uint16_t m_model = 0;
    uint16_t m_hwRev = 0;
    // The debug text names 0 as "OS", 1 as "Test" and 4 as "Update", so a record that nobody has
    // filled in prints as "OS".
    uint16_t m_swMode = 0;
    uint16_t m_swConfig = 0;
    wxString m_userText;
    uint16_t m_vendorId = 0;
    // Zero is found in a default-built record; one built with an id holds kInstrumentNotRead until
    // the product is set.
    Pellix::EInstrumentId m_productId = Pellix::EInstrumentId(0);
    uint16_t m_version = 0;
    uint16_t m_build = 0;
    uint32_t m_maxBulkBufferSize = 0;
    int m_numConfigurations = 0;
    int m_numEndpoints = 0;
    bool m_hasInterruptPipe = false;
    wxString m_interfaceName;
    wxString m_manufacturerName;
    wxString m_productName;
    wxString m_serialNumber;
    signed char m_deviceId = -1;
    bool m_oldWinDriver = false;
    bool m_ignored = false;
};

// The native ids of the attached devices of the maker, in order of arrival.
class CUSBDeviceDriverList
{
public:
    struct CUSBDeviceDriver
    {
        unsigned nativeId;
    };

    virtual ~CUSBDeviceDriverList() = default;

    // Appends without looking for the id, so adding it twice gives two entries.
    void Add(const unsigned& id) { m_entries.push_back({id}); }
    // Later entries move down, so an index taken earlier may no longer fit. With ids 5, 7 and 9,
    // removing 7 moves 9 from index 2 to 1. An absent id changes nothing.
    void Remove(const unsigned& id);
    bool IsMember(const unsigned& id) const;
    uint16_t GetCount() const { return uint16_t(m_entries.size()); }
    // The index is not checked and must be below GetCount; on an empty list no index is valid.
    unsigned GetNativeId(uint16_t index) const { return m_entries[index].nativeId; }
    // Position of the first entry with that id; 0 when absent.
    uint16_t GetIndex(const unsigned& id) const;
    void Clear() { m_entries.clear(); }

private:
    std::vector<CUSBDeviceDriver> m_entries;
};
}  // namespace Brusk::USB
