#include "program-converter/archive/file_header.h"

#include <cstring>

namespace file_header
{
namespace file_headerDetail
{
// Reads n bytes; only a complete read is stored, so a short file leaves the
// field as it was.
template <size_t N>
bool readBytes(std::ifstream& in, std::array<uint8_t, N>& bytes)
{
    std::array<uint8_t, N> tmp;
    in.read(reinterpret_cast<char*>(tmp.data()), N);
    if (in.gcount() != std::streamsize(N))
        return false;
    bytes = tmp;
    return true;
}

template <typename T>
void readLE(std::ifstream& in, T& field)
{
    std::array<uint8_t, sizeof(T)> b;
    if (!readBytes(in, b))
        return;
    std::make_unsigned_t<T> v = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        v = std::make_unsigned_t<T>((v << 8) | b[i]);
    field = T(v);
}

void readChars(std::ifstream& in, std::array<char, 4>& field)
{
    std::array<uint8_t, 4> b;
    if (readBytes(in, b))
        std::memcpy(field.data(), b.data(), 4);
}

template <typename T>
void writeLE(std::ofstream& out, T field)
{
    auto v = std::make_unsigned_t<T>(field);
    char b[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        b[i] = char(uint8_t(v >> (8 * i)));
    out.write(b, sizeof(T));
}
}  // namespace file_headerDetail

SVersion::SVersion(const uint16_t* rawWord) { versionFromRaw(*this, rawWord); }

void readHeader(std::ifstream& in, SBINHeader& header)
{
    using namespace file_headerDetail;
    readChars(in, header.m_formatTag);
    readLE(in, header.m_formatVersion);
    readChars(in, header.m_binTag);
    readLE(in, header.m_bank);
    readLE(in, header.m_entry);
    readLE(in, header.m_category);
    readLE(in, header.m_binVersion);
    if (!in)
        return;

    if (header.m_formatVersion != 0)
    {
        readLE(in, header.m_binCRC);
        readBytes(in, header.m_spare);
        return;
    }

    // Format 0 keeps its CRC-16 in the file's last two bytes.
    const std::streampos payloadStart = in.tellg();
    uint16_t crc = 0;
    in.seekg(-2, std::ios::end);
    if (in)
        readLE(in, crc);
    header.m_binCRC = crc;
    in.clear();
    in.seekg(payloadStart);
}

void writeHeader(std::ofstream& out, const SBINHeader& header)
{
    using namespace file_headerDetail;
    out.write(header.m_formatTag.data(), 4);
    writeLE(out, header.m_formatVersion);
    out.write(header.m_binTag.data(), 4);
    writeLE(out, header.m_bank);
    writeLE(out, header.m_entry);
    writeLE(out, header.m_category);
    writeLE(out, header.m_binVersion);
    if (header.m_formatVersion > 0)
    {
        writeLE(out, header.m_binCRC);
        out.write(reinterpret_cast<const char*>(header.m_spare.data()), std::streamsize(header.m_spare.size()));
    }
}

void versionFromRaw(SVersion& version, const uint16_t* rawWord)
{
    uint8_t b[2];
    std::memcpy(b, rawWord, 2);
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
    if (!in)
        return false;
    char bytes[4];
    in.read(bytes, 4);
    if (in.gcount() != 4)
        return false;
    uint16_t word;
    std::memcpy(&word, bytes + 2, 2);
    versionFromRaw(version, &word);
    return true;
}
}  // namespace file_header
