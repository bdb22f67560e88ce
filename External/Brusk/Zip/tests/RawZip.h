// Zip files written byte by byte, for tests of readers of archives.
#pragma once

#include "instrument-protocol/CRC/CRC.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace ZipTest
{
// A zip file written byte by byte, for names and attributes no well-behaved
// writer produces. In its ZIP64 form every size, offset and count is kept in
// ZIP64 extra fields and end records, as a writer does for large archives.
class CRawZip
{
public:
    explicit CRawZip(bool zip64 = false) : m_zip64(zip64) {}

    // Extra fields given to every entry after this call, in its local header
    // and its central record, as other writers add timestamps and owners.
    void SetForeignExtras(std::string local, std::string central)
    {
        m_foreignLocal = std::move(local);
        m_foreignCentral = std::move(central);
    }

    // marker: the one-byte time field the packer writes after any ZIP64 field ("" for none).
    // A deflated entry (method 8) stores data as given and declares "declared" bytes unpacked.
    void Add(const std::string& name, const std::string& data, uint32_t unixMode = 0100644,
             const std::string& marker = "", uint16_t method = 0, uint32_t declared = 0)
    {
        Pellix::CRC::CCRC32 crc(data.data(), static_cast<unsigned>(data.size()));
        const uint64_t offset = m_local.size();
        const uint32_t size32 = m_zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(data.size());
        const uint32_t unpacked32 = method == 8 ? declared : size32;
        std::string localExtra;
        std::string centralExtra;
        if (m_zip64)
        {
            Put16(localExtra, 0x0001);
            Put16(localExtra, 16);
            Put64(localExtra, data.size());
            Put64(localExtra, data.size());
            centralExtra = localExtra;
            centralExtra[2] = 24;
            Put64(centralExtra, offset);
        }
        localExtra += m_foreignLocal;
        centralExtra += m_foreignCentral;
        centralExtra += marker;
        const uint16_t version = m_zip64 ? 45 : 20;
        Put32(m_local, 0x04034b50);
        Put16(m_local, version);
        Put16(m_local, 0);
        Put16(m_local, method);
        Put16(m_local, 0);                  // time
        Put16(m_local, (45 << 9) | (1 << 5) | 1);  // 2025-01-01
        Put32(m_local, crc.Get());
        Put32(m_local, size32);
        Put32(m_local, unpacked32);
        Put16(m_local, static_cast<uint16_t>(name.size()));
        Put16(m_local, static_cast<uint16_t>(localExtra.size()));
        m_local += name;
        m_local += localExtra;
        m_local += data;

        Put32(m_central, 0x02014b50);
        Put16(m_central, (3 << 8) | version);  // made by a Unix system
        Put16(m_central, version);
        Put16(m_central, 0);
        Put16(m_central, method);
        Put16(m_central, 0);
        Put16(m_central, (45 << 9) | (1 << 5) | 1);
        Put32(m_central, crc.Get());
        Put32(m_central, size32);
        Put32(m_central, unpacked32);
        Put16(m_central, static_cast<uint16_t>(name.size()));
        Put16(m_central, static_cast<uint16_t>(centralExtra.size()));
        Put16(m_central, 0);
        Put16(m_central, 0);
        Put16(m_central, 0);
        Put32(m_central, unixMode << 16);
        Put32(m_central, m_zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(offset));
        m_central += name;
        m_central += centralExtra;
        ++m_count;
    }

    std::string Bytes() const
    {
        std::string out = m_local + m_central;
        if (m_zip64)
        {
            const uint64_t record = out.size();
            Put32(out, 0x06064b50);
            Put64(out, 44);
            Put16(out, (3 << 8) | 45);
            Put16(out, 45);
            Put32(out, 0);
            Put32(out, 0);
            Put64(out, m_count);
            Put64(out, m_count);
            Put64(out, m_central.size());
            Put64(out, m_local.size());
            Put32(out, 0x07064b50);
            Put32(out, 0);
            Put64(out, record);
            Put32(out, 1);
        }
        Put32(out, 0x06054b50);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, m_zip64 ? 0xFFFF : m_count);
        Put16(out, m_zip64 ? 0xFFFF : m_count);
        Put32(out, m_zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(m_central.size()));
        Put32(out, m_zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(m_local.size()));
        Put16(out, 0);
        return out;
    }

    void Save(const std::filesystem::path& p) const
    {
        const std::string bytes = Bytes();
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    static void Put16(std::string& s, uint16_t v)
    {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    static void Put32(std::string& s, uint32_t v)
    {
        Put16(s, static_cast<uint16_t>(v & 0xFFFF));
        Put16(s, static_cast<uint16_t>(v >> 16));
    }
    static void Put64(std::string& s, uint64_t v)
    {
        Put32(s, static_cast<uint32_t>(v));
        Put32(s, static_cast<uint32_t>(v >> 32));
    }

    bool m_zip64;
    std::string m_foreignLocal;
    std::string m_foreignCentral;
    std::string m_local;
    std::string m_central;
    uint16_t m_count = 0;
};
}  // namespace ZipTest
