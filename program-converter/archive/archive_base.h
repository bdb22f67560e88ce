#pragma once

#include "program-converter/archive/file_header.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CArchive;

// Declaration of one parameter field: where it lies in the payload and how its
// value is encoded. An entry nobody declared is absent: position -1.
struct SParamInfo
{
    int32_t position = -1;  // absolute bit number of the field's most significant bit
    int32_t width = 0;
    int32_t isSigned = 0;
    int32_t offset = 0;  // stored = value + offset, modulo 2^32
    int32_t min = 0;
    int32_t max = 0;
    int32_t defaultValue = 0;

    bool IsPresent() const { return position != -1; }
    bool operator==(const SParamInfo&) const = default;
};

// One section of a program, its entries indexed by the model's EParam value.
class CBuffer
{
public:
    // Grows the table up to param when needed; an index above the table limit
    // (or negative) gives the shared absent entry.
    SParamInfo& GetParamInfo(int param);
    // Never grows: any index outside the table gives the shared absent entry.
    const SParamInfo& GetParamInfo(int param) const;

    std::vector<SParamInfo> m_params;
};

// One model's layout; every archive keeps its own copy.
struct SArchiveConfig
{
    int32_t unsignedOnly = 0;  // 1: every field is read unsigned, whatever its isSigned
    file_header::SBINHeader defaultHeader;
    file_header::SVersion defaultVersion;
    std::function<std::string(int)> bufferName;
    std::function<std::string(int)> paramName;
    std::function<void(CArchive&)> layout;
};

// One program file in memory: its container header and its bit-packed payload,
// read and written parameter by parameter through the layout's tables.
class CArchive
{
public:
    // Buffer and parameter indices above this are never stored in the tables.
    static constexpr int s_kMaxIndex = 10000;
    // The most that LoadFile reads of a file, and of its payload.
    static constexpr size_t s_kMaxFileBytes = 10000;

    enum ELoadResult
    {
        LoadOk = 0,
        LoadCannotOpen = 1,
        LoadCorrupted = 2,
    };

    // An empty placeholder, to be move-assigned.
    CArchive();
    // A new program of the layout, every parameter at its default.
    explicit CArchive(const SArchiveConfig& config);

    CArchive(const CArchive&) = default;
    CArchive& operator=(const CArchive&) = default;
    CArchive(CArchive&&) = default;
    CArchive& operator=(CArchive&&) = default;

    // The archive's own tables, copied first when it shares them.
    CBuffer& GetBuffer(int buffer);
    const CBuffer& GetBuffer(int buffer) const;
    int GetBufferCount() const { return int(Tables().size()); }

    // Throws the int 1 when the parameter is absent or lies outside the payload.
    int GetValue(int buffer, int param) const;
    // False, writing nothing, when the parameter is absent, lies outside the
    // payload or the value is outside [min, max]. A 32-bit field declared from
    // -2147483647 also takes -2147483648, which real name hashes can be.
    bool SetValue(int buffer, int param, int value);

    const SArchiveConfig& GetArchiveConfig() const { return m_config; }
    // The payload's storage: the payload, zero-filled up to the layout's size
    // when a loaded one is shorter.
    const std::vector<uint8_t>& GetPayload() const { return m_payload; }

    file_header::SBINHeader& GetBINHeader() { return m_header; }
    // Copies every field but the magic.
    void SetBINHeader(const file_header::SBINHeader* header);
    file_header::SVersion GetVersionHeader() const;
    void SetVersionHeader(file_header::SVersion version);
    // The layout's default header and version, keeping the bank, entry and
    // category of place (which may be this archive's own header).
    void SetDefaultHeaderAt(const SArchiveConfig& layout, file_header::SBINHeader place);

    // 0 loaded and checksum correct, 1 the file cannot be opened, 2 corrupted.
    // A payload shorter than the layout loads; the fields past its end read as
    // zero bits, and values written there are not saved.
    int LoadFile(const std::string& path);
    // LoadFile over a whole file's bytes: 0 or 2.
    int LoadBytes(std::span<const uint8_t> file);
    bool ValidateCRC() const;
    // Never writes format 0; false when the header says format 0 or writing
    // fails. Writes a temporary file beside the destination and renames it over
    // the destination, so a failed save leaves no partial file.
    bool SaveFile(const std::string& path);
    // The file SaveFile writes; false, leaving file as it was, for format 0.
    bool SaveBytes(std::vector<uint8_t>& file);

    // Payload bytes the declarations need: ceil(highest field end / 8).
    size_t GetTotalSizeBytes() const;
    // From now on the file holds the whole layout: a payload loaded shorter is
    // saved at the layout's size, its missing fields as they read (zero bits
    // unless set since).
    void ExtendToLayout();

    static SParamInfo s_dummyParam;
    static CBuffer s_dummyBuffer;

private:
    using Tables_t = std::vector<CBuffer>;

    const Tables_t& Tables() const;
    // The tables to change: this archive's alone from now on.
    Tables_t& OwnTables();
    // Declares the layout's tables and writes the default payload.
    void BuildLayout();
    void UpdateBufferSizes();
    void SetDefaultValues();
    const SParamInfo& FindParam(int buffer, int param) const;
    bool FieldInPayload(const SParamInfo& info) const;
    static bool InRange(const SParamInfo& info, int value);

    // Archives of one layout share its tables, which are built once per layout
    // function and copied only by an archive that changes its own.
    std::shared_ptr<Tables_t> m_buffers;
    std::vector<uint8_t> m_payload;
    size_t m_payloadSize = 0;  // bytes of m_payload that the file holds
    std::vector<uint8_t> m_raw;
    SArchiveConfig m_config;
    file_header::SBINHeader m_header;
};
