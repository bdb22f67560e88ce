/*
 * Translates the container header and the version word between structs and file bytes. Reading
 * goes through a cursor that takes fields in file order and stops storing them once the bytes run
 * out; writing appends the same fields in the same order. Header numbers are little-endian and the
 * version word is big-endian, both put together byte by byte so the host's byte order does not
 * matter. The stream and span readers share the field code and differ in how they find the format
 * 0 checksum and report a short file.
 */
#include "program-converter/archive/file_header.h"

#include <cstring>
#include <type_traits>

namespace file_header
{
namespace file_headerDetail
{
// Reads fields one after the other from a byte range. A field the bytes do not
// wholly hold is left as it was, and so is every field after it.
struct SReader
{
    std::span<const uint8_t> bytes;
    size_t at = 0;

    bool Take(uint8_t* out, size_t n)
    {
        // The position may already lie past the end, so that is tested before the subtraction,
        // which would otherwise wrap.
        const bool whole = at <= bytes.size() && bytes.size() - at >= n;
        if (whole)
            std::memcpy(out, bytes.data() + at, n);
        // Advances even on failure. Otherwise a smaller field further on could be filled from the
        // leftover bytes, and Whole could not tell that something was missing.
        at += n;
        return whole;
    }

    template <typename T>
    void LE(T& field)
    {
        uint8_t b[sizeof(T)];
        if (!Take(b, sizeof(T)))
            return;
        std::make_unsigned_t<T> v = 0;
        // Starts at the most significant byte, which is stored last: bytes 0x39 0x01 give 0x0139,
        // or 313.
        for (size_t i = sizeof(T); i-- > 0;)
            v = std::make_unsigned_t<T>((v << 8) | b[i]);
        field = T(v);
    }

    template <typename C, size_t N>
    void Raw(std::array<C, N>& field)
    {
        uint8_t b[N];
        if (Take(b, N))
            std::memcpy(field.data(), b, N);
    }

    bool Whole() const { return at <= bytes.size(); }
};

// The 24 bytes every format starts with.
void readCommon(SReader& in, SBINHeader& header)
{
    // The order of the calls is the file order; 4 + 4 + 4 + 2 + 2 + 4 + 4 bytes make 24.
    in.Raw(header.m_formatTag);
    in.LE(header.m_formatVersion);
    in.Raw(header.m_binTag);
    in.LE(header.m_bank);
    in.LE(header.m_entry);
    in.LE(header.m_category);
    in.LE(header.m_binVersion);
}

// The 20 bytes format 1 adds.
void readFormat1Tail(SReader& in, SBINHeader& header)
{
    in.LE(header.m_binCRC);
    in.Raw(header.m_spare);
}

template <typename T>
void appendLE(std::vector<uint8_t>& out, T field)
{
    // Shifted as unsigned, so a negative field gives its two's complement bytes.
    const auto v = std::make_unsigned_t<T>(field);
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
}  // namespace file_headerDetail

SVersion::SVersion(const uint16_t* rawWord) { versionFromRaw(*this, rawWord); }

void readHeader(std::ifstream& in, SBINHeader& header)
{
    using namespace file_headerDetail;
    std::array<uint8_t, kHeaderSizeFormat0> common;
    in.read(reinterpret_cast<char*>(common.data()), std::streamsize(common.size()));
    // Only the bytes really read are offered, so a short stream leaves the remaining fields
    // unchanged.
    SReader reader{std::span<const uint8_t>(common.data(), size_t(in.gcount()))};
    readCommon(reader, header);
    if (!in)
        return;

    if (header.m_formatVersion != 0)
    {
        std::array<uint8_t, kHeaderSizeFormat1 - kHeaderSizeFormat0> tail;
        in.read(reinterpret_cast<char*>(tail.data()), std::streamsize(tail.size()));
        SReader tailReader{std::span<const uint8_t>(tail.data(), size_t(in.gcount()))};
        readFormat1Tail(tailReader, header);
        return;
    }

    // Format 0 keeps its CRC-16 in the file's last two bytes.
    const std::streampos payloadStart = in.tellg();
    // Stays 0 when the last two bytes cannot be read.
    uint16_t crc = 0;
    in.seekg(-2, std::ios::end);
    uint8_t last[2];
    if (in && in.read(reinterpret_cast<char*>(last), 2))
        crc = uint16_t(last[0] | last[1] << 8);
    header.m_binCRC = crc;
    // Clears a failed seek or read before going back, so the caller continues at the first payload
    // byte.
    in.clear();
    in.seekg(payloadStart);
}

size_t readHeader(std::span<const uint8_t> file, SBINHeader& header)
{
    using namespace file_headerDetail;
    SReader reader{file};
    readCommon(reader, header);
    if (!reader.Whole())
        return 0;
    if (header.m_formatVersion != 0)
    {
        readFormat1Tail(reader, header);
        // A cut tail returns 0, though the fields before the cut have already been stored.
        return reader.Whole() ? kHeaderSizeFormat1 : 0;
    }
    // The 24 common bytes are there, so the file has its two last bytes.
    header.m_binCRC = uint32_t(file[file.size() - 2] | file[file.size() - 1] << 8);
    return kHeaderSizeFormat0;
}

void appendHeader(std::vector<uint8_t>& out, const SBINHeader& header)
{
    using namespace file_headerDetail;
    out.insert(out.end(), header.m_formatTag.begin(), header.m_formatTag.end());
    appendLE(out, header.m_formatVersion);
    out.insert(out.end(), header.m_binTag.begin(), header.m_binTag.end());
    appendLE(out, header.m_bank);
    appendLE(out, header.m_entry);
    appendLE(out, header.m_category);
    appendLE(out, header.m_binVersion);
    // The same test decides what a reader expects for positive versions: 44 bytes, with the
    // checksum at byte 24.
    if (header.m_formatVersion > 0)
    {
        appendLE(out, header.m_binCRC);
        out.insert(out.end(), header.m_spare.begin(), header.m_spare.end());
    }
}

void writeHeader(std::ofstream& out, const SBINHeader& header)
{
    std::vector<uint8_t> bytes;
    appendHeader(bytes, header);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void versionFromRaw(SVersion& version, const uint16_t* rawWord)
{
    uint8_t b[2];
    std::memcpy(b, rawWord, 2);
    // Bytes 0x01 0x39 give 313, which splits into format 3 and revision 13.
    const unsigned raw = (unsigned(b[0]) << 8) | b[1];
    version.format = uint16_t(raw / 100);
    version.rev = uint16_t(raw % 100);
}

void versionToRaw(const SVersion& version, uint16_t* rawWord)
{
    // A revision of 100 or more loses its hundreds; the word keeps 16 bits.
    const uint16_t raw = uint16_t(unsigned(version.format) * 100 + version.rev % 100);
    const uint8_t b[2] = {uint8_t(raw >> 8), uint8_t(raw)};
    std::memcpy(rawWord, b, 2);
}

bool versionFromFile(SVersion& version, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false;
    SBINHeader header;
    readHeader(in, header);
    // A header cut short leaves the stream failed, and version is still untouched.
    if (!in)
        return false;
    char bytes[4];
    in.read(bytes, 4);
    if (in.gcount() != 4)
        return false;
    uint16_t word;
    // The word is in payload bytes 2 and 3, so the first two of the four bytes read are skipped.
    std::memcpy(&word, bytes + 2, 2);
    versionFromRaw(version, &word);
    return true;
}
}  // namespace file_header
