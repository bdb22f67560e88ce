/*
 * Holds a program as a header plus a bit-packed payload and reaches each parameter through tables
 * of bit positions, widths, offsets and ranges. Construction runs the layout to declare the
 * fields, sizes the payload from them, then writes length bytes, defaults and the version word, in
 * that order. Tables are shared between archives and copied only when one asks for write access.
 * Loading replaces header and payload but keeps the tables, so an archive needs its layout before
 * it loads a file. Only the first m_payloadSize bytes of the storage belong to the file; the rest
 * is zero fill that checksums and saves leave out.
 */
#include "program-converter/archive/archive_base.h"

#include "instrument-protocol/CRC/CRC.h"
#include "instrument-protocol/Stream/BitStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace archive_baseDetail
{
// The bit streams take at most 32 bits per call. Wider fields (only the
// reserved fillers) carry their value in their low 32 bits, zero above.
uint32_t readField(const std::vector<uint8_t>& payload, unsigned position, unsigned width)
{
    Pellix::CBitStreamI in(payload.data(), unsigned(payload.size() * 8));
    if (width > 32)
    {
        // Skips the leading bits of a wide field: width 38 at bit 114 is read as 32 bits at bit
        // 120.
        position += width - 32;
        width = 32;
    }
    in.SetPos(position);
    return in.Rd_U(width);
}

void writeField(std::vector<uint8_t>& payload, unsigned position, unsigned width, uint32_t value)
{
    Pellix::CBitStreamO out(payload.data(), unsigned(payload.size() * 8));
    // Zeroes the leading bits until 32 are left for the value. Width 69 is written as 32 zero
    // bits, 5 zero bits, then the value.
    while (width > 32)
    {
        const unsigned chunk = std::min(32u, width - 32);
        out.WrAtPos_U(position, 0, chunk);
        position += chunk;
        width -= chunk;
    }
    out.WrAtPos_U(position, value, width);
}
}  // namespace archive_baseDetail

// Stand for every index the tables do not hold. Position -1 makes the entry absent, so callers can
// test IsPresent instead of handling a null result.
SParamInfo CArchive::s_dummyParam;
CBuffer CArchive::s_dummyBuffer;

SParamInfo& CBuffer::GetParamInfo(int param)
{
    if (param < 0 || param > CArchive::s_kMaxIndex)
        return CArchive::s_dummyParam;
    // Growing may move the entries, so a reference taken earlier from this buffer is invalid after
    // a call with a higher index.
    if (size_t(param) >= m_params.size())
        m_params.resize(size_t(param) + 1);
    return m_params[size_t(param)];
}

const SParamInfo& CBuffer::GetParamInfo(int param) const
{
    if (param < 0 || size_t(param) >= m_params.size())
        return CArchive::s_dummyParam;
    return m_params[size_t(param)];
}

CArchive::CArchive() = default;

namespace archive_baseDetail
{
// A layout's tables and default payload, as its layout function builds them.
struct SPrototype
{
    std::shared_ptr<std::vector<CBuffer>> tables;
    std::vector<uint8_t> payload;
};

using LayoutFunction = void (*)(CArchive&);

// Built once per layout function, for every thread; never changed afterwards.
const SPrototype* prototype(LayoutFunction layout, const std::function<SPrototype()>& build)
{
    // Held while the layout runs, so two threads cannot build the same one twice. A layout
    // function must therefore not construct an archive from a plain-function layout itself: this
    // mutex is not recursive.
    static std::mutex mutex;
    // Map nodes stay where they are when others are added, so the returned pointer stays valid
    // after the lock is released.
    static std::map<LayoutFunction, SPrototype> prototypes;
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = prototypes.find(layout);
    if (found == prototypes.end())
        found = prototypes.emplace(layout, build()).first;
    return &found->second;
}
}  // namespace archive_baseDetail

// The header and version come from this configuration and not from the prototype, because
// prototypes are keyed by the layout function alone and two configurations may share one.
CArchive::CArchive(const SArchiveConfig& config) : m_config(config), m_header(config.defaultHeader)
{
    using namespace archive_baseDetail;
    // A model's layout is a plain function: its tables and defaults are the
    // same for every archive, so they are built once and shared.
    if (const LayoutFunction* layout = m_config.layout.target<LayoutFunction>(); layout && *layout)
    {
        // Runs only for the first archive of this layout function. It builds in that archive, then
        // hands out the shared table pointer and a copy of the payload.
        const SPrototype* shared = prototype(*layout, [this] {
            BuildLayout();
            return SPrototype{m_buffers, m_payload};
        });
        // The prototype keeps its own reference to the tables, so their use count stays above 1
        // and OwnTables copies them before an archive can change them.
        m_buffers = shared->tables;
        m_payload = shared->payload;
    }
    else
        BuildLayout();
    // Needed for archives that took the prototype's payload, since BuildLayout did not run for
    // them.
    m_payloadSize = m_payload.size();
    if (m_payload.size() > 4)
        SetVersionHeader(m_config.defaultVersion);
}

void CArchive::BuildLayout()
{
    // The order matters. The layout fills empty tables, the payload size follows from the declared
    // fields, and defaults come last because SetValue refuses a field that lies outside the
    // payload.
    m_buffers.reset();
    m_config.layout(*this);
    m_payload.assign(GetTotalSizeBytes(), 0);
    m_payloadSize = m_payload.size();
    UpdateBufferSizes();
    SetDefaultValues();
}

const CArchive::Tables_t& CArchive::Tables() const
{
    // Returned by reference when an archive has no tables yet, so it has to outlive the call.
    static const Tables_t none;
    return m_buffers ? *m_buffers : none;
}

CArchive::Tables_t& CArchive::OwnTables()
{
    // After a copy, references taken earlier still point into the old tables; take a new one after
    // any call that asks for write access.
    if (!m_buffers)
        m_buffers = std::make_shared<Tables_t>();
    else if (m_buffers.use_count() > 1)
        m_buffers = std::make_shared<Tables_t>(*m_buffers);
    return *m_buffers;
}

CBuffer& CArchive::GetBuffer(int buffer)
{
    // Checked before OwnTables, so an index that cannot be stored does not cost a copy of shared
    // tables.
    if (buffer < 0 || buffer > s_kMaxIndex)
        return s_dummyBuffer;
    Tables_t& tables = OwnTables();
    if (size_t(buffer) >= tables.size())
        tables.resize(size_t(buffer) + 1);
    return tables[size_t(buffer)];
}

const CBuffer& CArchive::GetBuffer(int buffer) const
{
    const Tables_t& tables = Tables();
    if (buffer < 0 || size_t(buffer) >= tables.size())
        return s_dummyBuffer;
    return tables[size_t(buffer)];
}

const SParamInfo& CArchive::FindParam(int buffer, int param) const
{
    // The const lookups neither grow nor copy the tables; an unknown buffer or parameter ends at
    // the absent entry.
    return GetBuffer(buffer).GetParamInfo(param);
}

bool CArchive::FieldInPayload(const SParamInfo& info) const
{
    // The end is added up in 64 bits, so a large position plus width cannot overflow. In a 22-byte
    // payload a field at bit 161 with width 15 ends at 176 and just fits.
    if (info.position < 0 || info.width < 0)
        return false;
    return int64_t(info.position) + info.width <= int64_t(m_payload.size()) * 8;
}

int CArchive::GetValue(int buffer, int param) const
{
    const SParamInfo& info = FindParam(buffer, param);
    // A field past the end of a loaded payload has no stored bits to read.
    if (!info.IsPresent() || !FieldInPayload(info))
        throw 1;
    uint32_t field = archive_baseDetail::readField(m_payload, unsigned(info.position), unsigned(info.width));
    const bool isSigned = info.isSigned != 0 && m_config.unsignedOnly != 1;
    // Sign extension: a 7-bit field holding 0x7F has bit 6 set, gets 0xFFFFFF80 added and becomes
    // -1. Width 32 is left out because it needs no extension and a shift by 32 is undefined.
    if (isSigned && info.width > 0 && info.width < 32 && (field >> (info.width - 1)) & 1)
        field |= ~0u << info.width;
    // Unsigned arithmetic: offsets such as 2147483647 wrap modulo 2^32.
    return int32_t(field - uint32_t(info.offset));
}

bool CArchive::SetValue(int buffer, int param, int value)
{
    // Out-of-range buffers fail before any table is touched, so the shared
    // dummy buffer never grows.
    if (buffer < 0 || buffer > s_kMaxIndex)
        return false;
    const SParamInfo& info = FindParam(buffer, param);
    if (!info.IsPresent())
    {
        // Grows the tables to the index, with absent entries, as declaring does.
        GetBuffer(buffer).GetParamInfo(param);
        // The call above may have copied or moved the tables, so info must not be used after it.
        return false;
    }
    // The range applies to the value before the offset is added. The payload check keeps the write
    // inside the storage.
    if (!InRange(info, value) || !FieldInPayload(info))
        return false;
    // Value 1 with offset -1 is stored as 0. A negative value reaches the stream with ones above
    // the field's width, for example -5 as 0xFFFFFFFB for a 7-bit field.
    const uint32_t stored = uint32_t(value) + uint32_t(info.offset);
    archive_baseDetail::writeField(m_payload, unsigned(info.position), unsigned(info.width), stored);
    return true;
}

bool CArchive::InRange(const SParamInfo& info, int value)
{
    // Lets a value that GetValue can return be written back: with offset 2147483647, stored bits
    // 0xFFFFFFFF read as -2147483648, one below the declared minimum.
    if (value == INT32_MIN && info.width == 32 && info.min == INT32_MIN + 1 && info.max == INT32_MAX)
        return true;
    return value >= info.min && value <= info.max;
}

size_t CArchive::GetTotalSizeBytes() const
{
    // Stays 0 when nothing is declared, which gives an empty payload. Otherwise the last field end
    // is rounded up: 169 to 176 bits all need 22 bytes.
    int64_t end = 0;
    for (const CBuffer& buffer : Tables())
        for (const SParamInfo& info : buffer.m_params)
            if (info.IsPresent())
                end = std::max(end, int64_t(info.position) + info.width);
    return size_t((end + 7) / 8);
}

void CArchive::UpdateBufferSizes()
{
    // Writes each buffer's length in bytes into the byte before its first field. With the lowest
    // field at bit 40 and the highest at bit 114, 38 bits wide, byte 4 gets (114 + 38 - 40) / 8 =
    // 14.
    for (const CBuffer& buffer : Tables())
    {
        const SParamInfo* lowest = nullptr;
        const SParamInfo* highest = nullptr;
        for (const SParamInfo& info : buffer.m_params)
        {
            if (!info.IsPresent())
                continue;
            if (!lowest || info.position < lowest->position)
                lowest = &info;
            // Strictly greater: of two entries at the same position the one
            // with the smaller index gives the width.
            if (!highest || info.position > highest->position)
                highest = &info;
        }
        // A buffer in the first payload byte has no byte before it to hold its length.
        if (!lowest || lowest->position < 8)
            continue;
        const size_t lengthByte = size_t(lowest->position / 8 - 1);
        if (lengthByte < m_payload.size())
            m_payload[lengthByte] =
                uint8_t((int64_t(highest->position) + highest->width - lowest->position) / 8);
    }
}

void CArchive::SetDefaultValues()
{
    // SetValue touches the tables only for absent entries, which are skipped here, so this
    // reference stays valid. A default outside its own range is refused and leaves the field's
    // bits as they were.
    const Tables_t& tables = Tables();
    for (size_t b = 0; b < tables.size(); ++b)
        for (size_t p = 0; p < tables[b].m_params.size(); ++p)
        {
            const SParamInfo& info = tables[b].m_params[p];
            if (info.IsPresent())
                SetValue(int(b), int(p), info.defaultValue);
        }
}

void CArchive::SetBINHeader(const file_header::SBINHeader* header)
{
    // Saved first because the assignment overwrites the whole header, tag included.
    const auto magic = m_header.m_formatTag;
    m_header = *header;
    m_header.m_formatTag = magic;
}

file_header::SVersion CArchive::GetVersionHeader() const
{
    file_header::SVersion version;
    // Tests the loaded size and not the storage size, so a file too short for the version word
    // reports 0.0 and not its zero fill.
    if (m_payloadSize > 4)
    {
        uint16_t word;
        // The word keeps the payload's byte order; versionFromRaw interprets the bytes.
        std::memcpy(&word, &m_payload[2], 2);
        file_header::versionFromRaw(version, &word);
    }
    return version;
}

void CArchive::SetVersionHeader(file_header::SVersion version)
{
    if (m_payloadSize <= 4)
        return;
    uint16_t word;
    file_header::versionToRaw(version, &word);
    std::memcpy(&m_payload[2], &word, 2);
}

void CArchive::SetDefaultHeaderAt(const SArchiveConfig& layout, file_header::SBINHeader place)
{
    // The layout's container format comes along, so an archive loaded from format 0 can be saved
    // again when the default header names another format.
    file_header::SBINHeader header = layout.defaultHeader;
    header.m_bank = place.m_bank;
    header.m_entry = place.m_entry;
    header.m_category = place.m_category;
    SetBINHeader(&header);
    SetVersionHeader(layout.defaultVersion);
}

int CArchive::LoadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return LoadCannotOpen;
    // One byte more than the longest file LoadBytes accepts, so a longer one is seen as such.
    std::vector<uint8_t> file(s_kMaxFileBytes + file_header::kHeaderSizeFormat1 + 1);
    // A file shorter than the buffer sets the stream's fail state, which is expected here; gcount
    // tells how much was read.
    in.read(reinterpret_cast<char*>(file.data()), std::streamsize(file.size()));
    file.resize(size_t(in.gcount()));
    return LoadBytes(file);
}

int CArchive::LoadBytes(std::span<const uint8_t> file)
{
    // Kept because the format 0 checksum covers the header bytes too, which the payload does not
    // hold.
    m_raw.assign(file.begin(), file.begin() + std::ptrdiff_t(std::min(file.size(), s_kMaxFileBytes)));
    const bool fileTooLong = file.size() > s_kMaxFileBytes;

    // Header and payload are replaced even when the result is LoadCorrupted. Header fields that a
    // short file does not reach keep their earlier values.
    file_header::readHeader(file, m_header);
    const bool format0 = m_header.m_formatVersion == 0;
    const size_t start = format0 ? file_header::kHeaderSizeFormat0 : file_header::kHeaderSizeFormat1;
    const size_t available = file.size() > start ? file.size() - start : 0;
    // The limit counts the payload alone here, but the whole file for format 0: a 10044-byte
    // format 1 file is accepted, a 10001-byte format 0 file is not.
    const bool payloadTooLong = available > s_kMaxFileBytes;

    // A payload shorter than the layout (an older revision) is stored zero-filled
    // to the layout's size: its missing fields read as zero bits.
    m_payloadSize = std::min(available, s_kMaxFileBytes);
    m_payload.assign(std::max(m_payloadSize, GetTotalSizeBytes()), 0);
    // When the file ends inside the header, start lies beyond its bytes, so no pointer may be
    // formed from it.
    if (m_payloadSize > 0)
        std::memcpy(m_payload.data(), file.data() + start, m_payloadSize);

    if ((format0 && fileTooLong) || (!format0 && payloadTooLong))
        return LoadCorrupted;
    return ValidateCRC() ? LoadOk : LoadCorrupted;
}

void CArchive::ExtendToLayout()
{
    // Never shrinks a longer payload. The storage itself grows only if fields were declared after
    // the last load.
    m_payloadSize = std::max(m_payloadSize, GetTotalSizeBytes());
    if (m_payload.size() < m_payloadSize)
        m_payload.resize(m_payloadSize, 0);
}

bool CArchive::ValidateCRC() const
{
    if (m_header.m_formatVersion == 1)
    {
        // Covers m_payloadSize bytes, so the zero fill behind a short payload does not change the
        // result.
        Pellix::CRC::CCRC32X crc(m_payload.data(), unsigned(m_payloadSize));
        return crc.Get() == m_header.m_binCRC;
    }
    if (m_header.m_formatVersion == 0)
    {
        // The raw bytes come from LoadBytes alone, so this checks the file as loaded and does not
        // see later SetValue calls. Without a load there are none and the check fails.
        if (m_raw.size() < 2)
            return false;
        Pellix::CRC::CCRC16 crc(m_raw.data(), unsigned(m_raw.size() - 2));
        return crc.Get() == m_header.m_binCRC;
    }
    return false;
}

bool CArchive::SaveBytes(std::vector<uint8_t>& file)
{
    if (m_header.m_formatVersion == 0)
        return false;
    // Must come before appendHeader, which copies the checksum out of the header.
    m_header.m_binCRC = Pellix::CRC::CCRC32X(m_payload.data(), unsigned(m_payloadSize)).Get();
    file.clear();
    file_header::appendHeader(file, m_header);
    file.insert(file.end(), m_payload.begin(), m_payload.begin() + std::ptrdiff_t(m_payloadSize));
    return true;
}

// Written beside the destination and renamed over it, so a failed save never
// leaves a partial program behind.
bool CArchive::SaveFile(const std::string& path)
{
    std::vector<uint8_t> file;
    if (!SaveBytes(file))
        return false;
    // The same folder keeps the rename within one file system.
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.is_open())
            return false;
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // Closing flushes the buffered bytes, so a full disk may show only now; the state is
        // tested after it and before the old file is replaced.
        out.close();
        if (!out)
        {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
