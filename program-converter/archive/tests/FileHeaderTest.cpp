/*
 * Pins down the byte layout of the container header and of the two-byte version word by comparing
 * the file_header functions with hand-written bytes. The reading tests build an image with
 * containerBytes, save it under a path from tempPath and parse that file; the writing test goes
 * the other way and inspects the output through readBytes. Format 0 has a 24-byte header and
 * format 1 a 44-byte one, and the expected offsets follow from those two sizes.
 */
#include "program-converter/archive/file_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace FileHeaderTests
{
// The process id in the name keeps test processes running at the same time apart. Within one
// process the same name gives the same path, so table cases reuse one file in turn.
std::string tempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() /
            ("korvalo_file_header_" + std::to_string(getpid()) + "_" + name))
        .string();
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Truncation drops whatever an earlier case left at the path; a longer leftover would
    // otherwise change the file size, on which the checksum and short-file cases depend.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A header of the given format followed by the bytes 0, 1, 2 ... up to the file size.
std::vector<uint8_t> containerBytes(uint8_t format, size_t fileSize)
{
    // The size must be at least 24, because the header is copied over the start without a bounds
    // check.
    std::vector<uint8_t> bytes(fileSize);
    // A byte's value is its own offset modulo 256, so an expected number shows where it was read:
    // bytes 98 and 99 read low byte first give 0x6362.
    for (size_t i = 0; i < fileSize; ++i)
        bytes[i] = uint8_t(i);
    // Multi-byte fields are stored low byte first: bank 5 at offset 12, entry 7 at 14, and 0x39,
    // 0x01 at 20 for version 313.
    const uint8_t head[] = {'V', 'B', 'I', 'N', format, 0, 0, 0, 't', 'v', '4', 'p', 0x05, 0x00, 0x07, 0x00,
                            0xFF, 0xFF, 0xFF, 0xFF, 0x39, 0x01, 0x00, 0x00};
    std::copy(std::begin(head), std::end(head), bytes.begin());
    return bytes;
}

TEST(FileHeader, VersionWordTable)
{
    struct SCase
    {
        const char* name;
        uint16_t format, rev;
        uint8_t hi, lo;
        uint16_t decodedFormat, decodedRev;
    };
    // The word holds format * 100 plus the last two digits of the revision, high byte first: 3.4
    // becomes 304, or 0x0130. Revision 113 therefore comes back as 13.
    const SCase cases[] = {
        {"3.13", 3, 13, 0x01, 0x39, 3, 13},
        {"3.4", 3, 4, 0x01, 0x30, 3, 4},
        {"1.2", 1, 2, 0x00, 0x66, 1, 2},
        {"1.1", 1, 1, 0x00, 0x65, 1, 1},
        {"revision 113 loses its hundreds", 3, 113, 0x01, 0x39, 3, 13},
        {"0.0", 0, 0, 0x00, 0x00, 0, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint16_t word;
        file_header::versionToRaw(file_header::SVersion(c.format, c.rev), &word);
        // Looking at the stored bytes instead of the integer checks their order whatever the byte
        // order of the host.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&word);
        EXPECT_EQ(bytes[0], c.hi);
        EXPECT_EQ(bytes[1], c.lo);
        file_header::SVersion decoded;
        file_header::versionFromRaw(decoded, &word);
        EXPECT_EQ(decoded, file_header::SVersion(c.decodedFormat, c.decodedRev));
        EXPECT_EQ(file_header::SVersion(&word), decoded);
    }
}

TEST(FileHeader, VersionsCompareFormatFirst)
{
    EXPECT_LT(file_header::SVersion(2, 99), file_header::SVersion(3, 0));
    // Revisions compare as whole numbers, so 3.4 comes before 3.13, unlike decimal fractions.
    EXPECT_LT(file_header::SVersion(3, 4), file_header::SVersion(3, 13));
}

TEST(FileHeader, ReadConsumesTheContainerHeader)
{
    struct SCase
    {
        const char* name;
        uint8_t format;
        size_t fileSize;
        std::streamoff payloadStart;
        uint32_t crc;
    };
    const SCase cases[] = {
        // Format 1 keeps its checksum at bytes 24 to 27 (here 24, 25, 26, 27).
        {"format 1", 1, 60, 44, 0x1B1A1918},
        // Format 0 keeps a CRC-16 in the last two bytes (here 98, 99).
        {"format 0", 0, 100, 24, 0x6362},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath("read");
        writeBytes(path, containerBytes(c.format, c.fileSize));
        std::ifstream in(path, std::ios::binary);
        file_header::SBINHeader header;
        file_header::readHeader(in, header);
        // For format 0 the checksum sits at the very end of the file, yet the stream must come
        // back usable and positioned at byte 24, where the payload starts.
        EXPECT_TRUE(in.good());
        EXPECT_EQ(in.tellg(), c.payloadStart);
        EXPECT_EQ(header.m_formatVersion, c.format);
        EXPECT_EQ(std::string(header.m_binTag.data(), 4), "tv4p");
        EXPECT_EQ(header.m_bank, 5);
        EXPECT_EQ(header.m_entry, 7);
        EXPECT_EQ(header.m_category, 0xFFFFFFFFu);
        EXPECT_EQ(header.m_binVersion, 313u);
        EXPECT_EQ(header.m_binCRC, c.crc);
        std::filesystem::remove(path);
    }
}

TEST(FileHeader, ReadTakesAnyMagicAndStopsAtAShortFile)
{
    const std::string path = tempPath("short");
    std::vector<uint8_t> bytes = containerBytes(1, 44);
    bytes[0] = 'X';
    // Bytes 0 to 13 remain, which makes the bank at 12 and 13 the last complete field.
    bytes.resize(14);  // ends inside the entry field
    writeBytes(path, bytes);
    std::ifstream in(path, std::ios::binary);
    // The presets of 9 differ from the file's values, so a field that was read can be told from
    // one left alone.
    file_header::SBINHeader header(1, {'a', 'b', 'c', 'd'}, 9, 9, 9, 9);
    file_header::readHeader(in, header);
    EXPECT_FALSE(in.good());
    EXPECT_EQ(header.m_formatTag[0], 'X');
    EXPECT_EQ(header.m_bank, 5);
    // Fields the file does not reach keep their values.
    EXPECT_EQ(header.m_entry, 9);
    EXPECT_EQ(header.m_binVersion, 9u);
    std::filesystem::remove(path);
}

TEST(FileHeader, WriteSizeFollowsTheFormat)
{
    struct SCase
    {
        const char* name;
        int format;
        size_t size;
    };
    const SCase cases[] = {{"format 0", 0, 24}, {"format 1", 1, 44}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath("write");
        file_header::SBINHeader header(c.format, {'t', 'v', '3', 'f'}, 2, 3, 0xFFFFFFFF, 304);
        header.m_binCRC = 0xA1B2C3D4;
        {
            // The inner scope closes the stream, which flushes it before the file is read back.
            std::ofstream out(path, std::ios::binary);
            file_header::writeHeader(out, header);
            EXPECT_TRUE(out.good());
        }
        const std::vector<uint8_t> bytes = readBytes(path);
        // This has to be an ASSERT: the iterator arithmetic below would run past the end of a
        // shorter vector.
        ASSERT_EQ(bytes.size(), c.size);
        const std::vector<uint8_t> first24 = {'V', 'B', 'I', 'N', uint8_t(c.format), 0, 0, 0, 't', 'v', '3', 'f',
                                              2, 0, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x01, 0, 0};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 24), first24);
        // Format 1 appends 20 bytes, the checksum low byte first and then 16 zeros. In format 0
        // nothing follows byte 23, so the checksum set above does not appear.
        if (c.size == 44)
        {
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 28),
                      (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 28, bytes.end()), std::vector<uint8_t>(16, 0));
        }
        std::filesystem::remove(path);
    }
}

TEST(FileHeader, VersionFromFile)
{
    struct SCase
    {
        const char* name;
        uint8_t format;
        size_t fileSize;
        size_t wordAt;  // file offset of the version word, 0 for none
        bool result;
    };
    // The word lies two bytes into the payload: 24 + 2 = 26 and 44 + 2 = 46. A 47-byte file of
    // format 1 ends after the word's first byte.
    const SCase cases[] = {
        {"format 0 word at 26", 0, 60, 26, true},
        {"format 1 word at 46", 1, 60, 46, true},
        {"ends before the word", 1, 47, 0, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath("version");
        std::vector<uint8_t> bytes = containerBytes(c.format, c.fileSize);
        if (c.wordAt)
        {
            bytes[c.wordAt] = 0x01;
            bytes[c.wordAt + 1] = 0x39;
        }
        writeBytes(path, bytes);
        // 7.7 matches no version in the files, so it shows that a failed call leaves the output
        // untouched.
        file_header::SVersion version(7, 7);
        EXPECT_EQ(file_header::versionFromFile(version, path), c.result);
        EXPECT_EQ(version, c.result ? file_header::SVersion(3, 13) : file_header::SVersion(7, 7));
        std::filesystem::remove(path);
    }
    file_header::SVersion version(7, 7);
    EXPECT_FALSE(file_header::versionFromFile(version, tempPath("does_not_exist")));
    EXPECT_EQ(version, file_header::SVersion(7, 7));
}
}  // namespace FileHeaderTests
