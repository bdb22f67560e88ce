#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

// The VBIN container header of program files and the program version word.
namespace file_header
{
// The header as the converter library holds it. In the file every field is
// stored as its raw little-endian bytes, one after the other: 24 bytes in
// container format 0, 44 bytes (checksum and spare bytes added) in format 1.
struct SBINHeader
{
    std::array<char, 4> m_formatTag = {'V', 'B', 'I', 'N'};
    int32_t m_formatVersion = 0;
    std::array<char, 4> m_binTag = {};
    uint16_t m_bank = 0;
    uint16_t m_entry = 0;
    uint32_t m_category = 0;
    uint32_t m_binVersion = 0;
    uint32_t m_binCRC = 0;
    std::array<uint8_t, 16> m_spare = {};

    constexpr SBINHeader() = default;
    constexpr SBINHeader(int formatVersion, std::array<char, 4> binTag, unsigned short bank, unsigned short entry,
                         unsigned int category, unsigned int binVersion)
        : m_formatVersion(formatVersion), m_binTag(binTag), m_bank(bank), m_entry(entry), m_category(category),
          m_binVersion(binVersion)
    {
    }

    bool operator==(const SBINHeader&) const = default;
};

inline constexpr unsigned kHeaderSizeFormat0 = 24;
inline constexpr unsigned kHeaderSizeFormat1 = 44;

// Program layout version {format, rev}; stored big-endian in payload bytes 2
// and 3 as format * 100 + rev. Versions compare format first.
struct SVersion
{
    uint16_t format = 0;
    uint16_t rev = 0;

    constexpr SVersion() = default;
    constexpr SVersion(uint16_t format_, uint16_t rev_) : format(format_), rev(rev_) {}
    explicit SVersion(const uint16_t* rawWord);

    auto operator<=>(const SVersion&) const = default;
};

// Fills the header from the stream's position. A read that ends early leaves
// the fields it did not reach unchanged; the stream's state tells of it.
void readHeader(std::ifstream& in, SBINHeader& header);
// The same over a whole file's bytes (format 0 takes its checksum from the
// last two). Returns where the payload starts, 24 or 44, or 0 when the bytes
// end inside the header.
size_t readHeader(std::span<const uint8_t> file, SBINHeader& header);
// Writes 24 bytes, or 44 when the format version is above 0. The caller puts
// the checksum into m_binCRC first.
void writeHeader(std::ofstream& out, const SBINHeader& header);
void appendHeader(std::vector<uint8_t>& out, const SBINHeader& header);

// The word pointed to holds two bytes in file order (big-endian).
void versionFromRaw(SVersion& version, const uint16_t* rawWord);
void versionToRaw(const SVersion& version, uint16_t* rawWord);

// Reads the version word of a program file. False, leaving the version as it
// was, when the file cannot be opened or ends before the version word.
bool versionFromFile(SVersion& version, const std::string& path);
}  // namespace file_header
