/*
 * Checks the archive against a small two-buffer layout whose bit positions can be worked out by
 * hand. Helpers build format 0 and format 1 files byte by byte, without the archive's own save
 * code, so loading and saving are each compared with an independent result. The tests cover layout
 * building and table sharing, bit-level reads and writes, load results and size limits, short
 * payloads, and saving through a temporary file. Those that need real files put them in the
 * temporary folder and remove them at the end.
 */
#include "program-converter/archive/archive_base.h"

#include "instrument-protocol/CRC/CRC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace ArchiveTests
{
// The values are table indices used in both buffers, so their order fixes the table size, Reserved
// + 1 = 6, and the name Param4 expected for Hash.
enum EParam
{
    Flag,
    SlotEnable,
    Signed7,
    Word32,
    Hash,
    Reserved
};

// A two-buffer test layout. Buffer 0 starts at bit 40 (length byte 4), buffer 1
// at bit 160 (length byte 19); the payload ends at bit 176, 22 bytes.
void testLayout(CArchive& archive)
{
    struct SRow
    {
        int buffer, param;
        SParamInfo info;
    };
    // Each info lists position, width, isSigned, offset, min, max and default. The fields of
    // buffer 0 follow each other without gaps and end at 114 + 38 = 152, which leaves bits 152 to
    // 159, byte 19, for the length of buffer 1.
    const SRow rows[] = {
        {0, Flag, {40, 1, 0, 0, 0, 1, 1}},
        {0, SlotEnable, {41, 2, 0, -1, 1, 3, 1}},
        {0, Signed7, {43, 7, 1, 0, -60, 60, 0}},
        {0, Word32, {50, 32, 1, 0, INT_MIN + 1, INT_MAX, 0}},
        {0, Hash, {82, 32, 1, INT_MAX, INT_MIN + 1, INT_MAX, 0}},
        {0, Reserved, {114, 38, 0, 0, 0, 0, 0}},
        {1, Flag, {160, 1, 0, 0, 0, 1, 0}},
        {1, Reserved, {161, 15, 0, 0, 0, 0, 0}},
    };
    // The lookups grow the tables as needed. Buffer 1 declares only its first and last entry, so
    // the four between them are absent, which several tests rely on.
    for (const SRow& row : rows)
        archive.GetBuffer(row.buffer).GetParamInfo(row.param) = row.info;
}

SArchiveConfig testConfig(int unsignedOnly = 0)
{
    SArchiveConfig config;
    config.unsignedOnly = unsignedOnly;
    config.defaultHeader = file_header::SBINHeader(1, {'t', 's', 't', 'p'}, 0, 0, 0xFFFFFFFF, 313);
    config.defaultVersion = file_header::SVersion(3, 13);
    config.bufferName = [](int b) { return "Buffer" + std::to_string(b); };
    config.paramName = [](int p) { return "Param" + std::to_string(p); };
    // Stored as a plain function pointer, so archives made from this configuration share one
    // prototype.
    config.layout = testLayout;
    return config;
}

std::string tempPath(const std::string& name)
{
    // The process id keeps test runs at the same time from using each other's files.
    return (std::filesystem::temp_directory_path() / ("korvalo_archive_" + std::to_string(getpid()) + "_" + name))
        .string();
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void putLE32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> headerBytes(uint8_t format)
{
    // Bank 1 and entry 2 differ from the configured 0 and 0, so a test can tell a loaded header
    // from the default one. Bytes 20 to 23 hold version 313, or 0x0139.
    std::vector<uint8_t> bytes = {'V', 'B', 'I', 'N', format, 0, 0, 0, 't', 's', 't', 'p',
                                  1,   0,   2,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0x39, 0x01, 0, 0};
    // The checksum and spare bytes start as zeros; format1File fills in the checksum.
    if (format != 0)
        bytes.resize(44, 0);
    return bytes;
}

// A format-1 file: 44-byte header with the CRC-32 of the payload at bytes 24..27.
std::vector<uint8_t> format1File(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes = headerBytes(1);
    putLE32(bytes, 24, Pellix::CRC::CCRC32X(payload.data(), unsigned(payload.size())).Get());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// A format-0 file: 24-byte header, payload, CRC-16 of all before it, little-endian.
std::vector<uint8_t> format0File(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes = headerBytes(0);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // Taken before the trailer is added, since the checksum covers the header and payload but not
    // itself.
    const uint16_t crc = Pellix::CRC::CCRC16(bytes.data(), unsigned(bytes.size())).Get();
    bytes.push_back(uint8_t(crc));
    bytes.push_back(uint8_t(crc >> 8));
    return bytes;
}

std::vector<uint8_t> programPayload(size_t size = 22)
{
    std::vector<uint8_t> payload(size);
    for (size_t i = 0; i < size; ++i)
        payload[i] = uint8_t(0x11 * (i + 1));
    return payload;
}

TEST(Archive, NewArchiveFromLayout)
{
    const CArchive archive(testConfig());
    const std::vector<uint8_t>& payload = archive.GetPayload();
    ASSERT_EQ(payload.size(), 22u);
    // Version 3.13 in bytes 2-3, buffer 0 length 14 in byte 4, buffer 1 length 2 in byte 19.
    EXPECT_EQ(payload[0], 0);
    EXPECT_EQ(payload[1], 0);
    EXPECT_EQ(payload[2], 0x01);
    EXPECT_EQ(payload[3], 0x39);
    EXPECT_EQ(payload[4], 14);
    EXPECT_EQ(payload[19], 2);
    // Defaults: flag 1 and slot enable 1 (stored 0) give 0b100... in byte 5; the hash stores 0x7FFFFFFF.
    EXPECT_EQ(payload[5], 0x80);
    EXPECT_EQ(archive.GetValue(0, Flag), 1);
    EXPECT_EQ(archive.GetValue(0, SlotEnable), 1);
    EXPECT_EQ(archive.GetValue(0, Hash), 0);
    EXPECT_EQ(archive.GetBufferCount(), 2);
    EXPECT_EQ(archive.GetVersionHeader(), file_header::SVersion(3, 13));
    // Not const, because GetBINHeader exists only for archives that may be changed.
    CArchive copy(testConfig());
    EXPECT_EQ(copy.GetBINHeader(), testConfig().defaultHeader);
}

TEST(Archive, PayloadSizeRoundsUpTheLastFieldEnd)
{
    struct SCase
    {
        const char* name;
        int position, width;
        size_t bytes;
    };
    // The expected sizes are (end + 7) / 8: 4384 bits fill 548 bytes exactly, one bit more needs
    // 549, and 4300 + 69 = 4369 bits need 547.
    const SCase cases[] = {
        {"ends at bit 4384", 4380, 4, 548},
        {"ends at bit 4385", 4380, 5, 549},
        {"reserved wider than 32 bits", 4300, 69, 547},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SArchiveConfig config = testConfig();
        // A capturing lambda is not a plain function, so each case builds its own tables. A shared
        // prototype would give every case the size of the first.
        config.layout = [&](CArchive& a) { a.GetBuffer(0).GetParamInfo(0) = {c.position, c.width, 0, 0, 0, 0, 0}; };
        EXPECT_EQ(CArchive(config).GetPayload().size(), c.bytes);
    }
}

TEST(Archive, OffsetFieldStoresValuePlusOffset)
{
    CArchive archive(testConfig());
    // Position 41, width 2, offset -1, range 1..3: 3 is stored as 2 (bits 6 and 5 of byte 5).
    ASSERT_TRUE(archive.SetValue(0, SlotEnable, 3));
    EXPECT_EQ(archive.GetPayload()[5] & 0x60, 0x40);
    EXPECT_EQ(archive.GetValue(0, SlotEnable), 3);
}

TEST(Archive, RefusedWritesChangeNothing)
{
    struct SCase
    {
        const char* name;
        int buffer, param, value;
    };
    // Covers each way to refuse: a value out of range, an entry that is not declared, and an index
    // that the tables cannot hold. Reserved fields have min and max 0, so they take no other
    // value.
    const SCase cases[] = {
        {"below min", 0, SlotEnable, 0},
        {"above max", 0, SlotEnable, 4},
        {"signed below min", 0, Signed7, -61},
        {"reserved takes only 0", 0, Reserved, 1},
        {"absent in this buffer", 1, SlotEnable, 1},
        {"past the parameter table", 0, 40, 0},
        {"buffer above the index limit", 10001, Flag, 0},
        {"negative buffer", -1, Flag, 0},
        {"negative parameter", 0, -1, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive archive(testConfig());
        // Only the payload is compared, since a refused write to an unknown index may still grow
        // the tables.
        const std::vector<uint8_t> before = archive.GetPayload();
        EXPECT_FALSE(archive.SetValue(c.buffer, c.param, c.value));
        EXPECT_EQ(archive.GetPayload(), before);
    }
}

TEST(Archive, TablesChangedInOneArchiveStayItsOwn)
{
    // Archives of one layout start from the same tables; a change goes to one.
    CArchive changed(testConfig());
    const CArchive other(testConfig());
    // Asking for write access gives this archive its own copy first, so the prototype keeps a
    // maximum of 1.
    changed.GetBuffer(0).GetParamInfo(Flag).max = 0;
    // Bits 200 to 207 lie beyond the 22-byte payload. Declaring a field after construction changes
    // the tables but not the payload size.
    changed.GetBuffer(1).GetParamInfo(40) = {200, 8, 0, 0, 0, 255, 0};
    // Shares the changed tables, so it has to show both edits.
    const CArchive copy = changed;
    // Built after the edits, so it would show them if they had reached the prototype.
    CArchive later(testConfig());

    // The flag's maximum is now 0 in this archive, so 1 is out of range.
    EXPECT_FALSE(changed.SetValue(0, Flag, 1));
    // Written through a temporary copy because the archive itself is const.
    EXPECT_FALSE(CArchive(copy).SetValue(0, Flag, 1));
    EXPECT_EQ(copy.GetBuffer(1).GetParamInfo(40).position, 200);
    for (const CArchive* untouched : std::initializer_list<const CArchive*>{&other, &later})
    {
        EXPECT_EQ(untouched->GetBuffer(0).GetParamInfo(Flag).max, 1);
        EXPECT_FALSE(untouched->GetBuffer(1).GetParamInfo(40).IsPresent());
        // The lookup of index 40 above was const and must not have grown the table.
        EXPECT_EQ(untouched->GetBuffer(1).m_params.size(), size_t(Reserved + 1));
    }
    EXPECT_TRUE(later.SetValue(0, Flag, 1));
    EXPECT_EQ(later.GetValue(0, Flag), 1);
    EXPECT_EQ(CArchive(testConfig()).GetPayload(), other.GetPayload());
}

TEST(Archive, WriteBeyondTablesGrowsThemWithAbsentEntries)
{
    CArchive archive(testConfig());
    EXPECT_FALSE(archive.SetValue(30, Flag, 0));
    // Index 30 needs 31 buffers; the ones added hold no entries.
    EXPECT_EQ(archive.GetBufferCount(), 31);
    EXPECT_FALSE(archive.GetBuffer(30).GetParamInfo(Flag).IsPresent());
    EXPECT_FALSE(archive.SetValue(10001, Flag, 0));
    EXPECT_EQ(archive.GetBufferCount(), 31);
    EXPECT_TRUE(CArchive::s_dummyBuffer.m_params.empty());
    // The buffer exists but the parameter index is over the limit, so the lookup ends at the
    // shared absent entry, which must stay absent.
    EXPECT_FALSE(archive.SetValue(0, 10001, 0));
    EXPECT_FALSE(CArchive::s_dummyParam.IsPresent());
}

TEST(Archive, ReadOfAbsentParameterThrowsAndChangesNothing)
{
    struct SCase
    {
        const char* name;
        int buffer, param;
    };
    const SCase cases[] = {
        {"absent in this buffer", 1, SlotEnable},
        {"past the parameter table", 1, 40},
        {"past the buffer table", 5, Flag},
        {"negative buffer", -1, Flag},
        {"negative parameter", 0, -1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Const, so each lookup takes the path that never grows the tables, which the counts after
        // the throw confirm.
        const CArchive archive(testConfig());
        // The inner handler checks the value of the thrown int and throws it again, because
        // EXPECT_THROW itself checks only the type.
        EXPECT_THROW(
            {
                try
                {
                    archive.GetValue(c.buffer, c.param);
                }
                catch (int e)
                {
                    EXPECT_EQ(e, 1);
                    throw;
                }
            },
            int);
        EXPECT_EQ(archive.GetBufferCount(), 2);
        EXPECT_EQ(archive.GetBuffer(1).m_params.size(), size_t(Reserved + 1));
    }
}

TEST(Archive, SignedAndWideFields)
{
    struct SCase
    {
        const char* name;
        int unsignedOnly, param, write, read;
    };
    // The value -1 in 7 bits is 0x7F, which an unsigned read gives as 127. For the hash,
    // -2147483647 plus its offset is stored as 0, the lowest stored value.
    const SCase cases[] = {
        {"signed 7 bits all ones", 0, Signed7, -1, -1},
        {"same bits in an unsigned-only layout", 1, Signed7, -1, 127},
        {"signed 32-bit word, lowest", 0, Word32, INT_MIN + 1, INT_MIN + 1},
        {"signed 32-bit word, highest", 0, Word32, INT_MAX, INT_MAX},
        {"offset 2147483647 at the top", 0, Hash, INT_MAX, INT_MAX},
        {"offset 2147483647 at the bottom", 0, Hash, INT_MIN + 1, INT_MIN + 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The bits are written through the signed layout, then read through the case's layout.
        CArchive writer(testConfig());
        ASSERT_TRUE(writer.SetValue(0, c.param, c.write));
        const std::string path = tempPath("signed");
        writeBytes(path, format1File(writer.GetPayload()));
        // The setting affects reading only, so both layouts can load the same file.
        CArchive archive(testConfig(c.unsignedOnly));
        ASSERT_EQ(archive.LoadFile(path), 0);
        EXPECT_EQ(archive.GetValue(0, c.param), c.read);
        std::filesystem::remove(path);
    }
}

TEST(Archive, OffsetWrapsModulo32Bits)
{
    CArchive archive(testConfig());
    // Value 2147483647 + offset 2147483647 is stored as 0xFFFFFFFE from bit 82.
    ASSERT_TRUE(archive.SetValue(0, Hash, INT_MAX));
    const std::vector<uint8_t>& p = archive.GetPayload();
    EXPECT_EQ(p[10] & 0x3F, 0x3F);
    EXPECT_EQ(p[11], 0xFF);
    EXPECT_EQ(p[12], 0xFF);
    EXPECT_EQ(p[13], 0xFF);
    // The last two bits of 0xFFFFFFFE are 1 and 0, at the top of byte 14.
    EXPECT_EQ(p[14] & 0xC0, 0x80);
    EXPECT_EQ(archive.GetValue(0, Hash), INT_MAX);
}

TEST(Archive, AllOnesWordReadsAsLowestHashAndIsWrittenBack)
{
    std::vector<uint8_t> payload = CArchive(testConfig()).GetPayload();
    // Bits 82..113: the last 6 bits of byte 10, bytes 11..13, the first 2 bits of byte 14.
    payload[10] |= 0x3F;
    payload[11] = payload[12] = payload[13] = 0xFF;
    payload[14] |= 0xC0;
    const std::string path = tempPath("allones");
    writeBytes(path, format1File(payload));
    CArchive archive(testConfig());
    ASSERT_EQ(archive.LoadFile(path), 0);
    // 0xFFFFFFFF minus the offset 0x7FFFFFFF is 0x80000000, which is INT_MIN as a signed value.
    EXPECT_EQ(archive.GetValue(0, Hash), INT_MIN);
    // A name whose hash is 0x80000000 must survive a copy into another program.
    CArchive copy(testConfig());
    // INT_MIN is one below the declared minimum, so this needs the exception for full 32-bit
    // fields. The equal payloads show that all 32 bits come back as ones.
    EXPECT_TRUE(copy.SetValue(0, Hash, archive.GetValue(0, Hash)));
    EXPECT_EQ(copy.GetPayload(), archive.GetPayload());
    // The same exception applies without an offset.
    EXPECT_TRUE(copy.SetValue(0, Word32, INT_MIN));
    EXPECT_EQ(copy.GetValue(0, Word32), INT_MIN);
    std::filesystem::remove(path);
}

TEST(Archive, LoadFileResults)
{
    struct SCase
    {
        const char* name;
        std::vector<uint8_t> file;  // empty: no file at the path
        int result;
    };
    std::vector<uint8_t> changedByte = format1File(programPayload());
    // Byte 50 is payload byte 6, past the 44-byte header, so the header still reads correctly and
    // only the checksum can fail.
    changedByte[50] ^= 0x01;
    std::vector<uint8_t> badTrailer = format0File(programPayload());
    badTrailer.back() ^= 0x80;
    std::vector<uint8_t> format2 = format1File(programPayload());
    // The rest of the file, its CRC-32 included, stays that of a correct format 1 file, so the
    // version number alone causes the refusal.
    format2[4] = 2;
    // The checksum of no bytes is 0: these two carry another.
    std::vector<uint8_t> headerOnly = headerBytes(1);
    headerOnly[24] = 0x5A;
    std::vector<uint8_t> cutHeader = headerOnly;
    // Thirty bytes still hold the checksum at 24 to 27 but cut the spare bytes. The stored 0x5A is
    // read and does not match the checksum of an empty payload.
    cutHeader.resize(30);
    // The last three cases sit at the limits. Format 1 counts the payload alone, so 10000 bytes
    // pass and 10001 fail; format 0 counts the whole file, and 24 + 9975 + 2 = 10001 is one too
    // many.
    const SCase cases[] = {
        {"no such file", {}, 1},
        {"format 1 with correct CRC-32", format1File(programPayload()), 0},
        {"format 1 with one payload byte changed", changedByte, 2},
        {"format 0 with correct CRC-16 trailer", format0File(programPayload()), 0},
        {"format 0 with a wrong trailer", badTrailer, 2},
        {"format 2 is not understood", format2, 2},
        {"payload longer than the layout", format1File(programPayload(40)), 0},
        {"payload shorter than the layout", format1File(programPayload(21)), 0},
        {"format 0 payload shorter than the layout", format0File(programPayload(5)), 0},
        {"header only, checksum of no bytes", format1File({}), 0},
        {"header only, wrong checksum", headerOnly, 2},
        {"file ends inside the header", cutHeader, 2},
        {"payload of 10000 bytes", format1File(programPayload(10000)), 0},
        {"payload over 10000 bytes", format1File(programPayload(10001)), 2},
        {"format 0 file over 10000 bytes", format0File(programPayload(9975)), 2},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath("load");
        // Removes a file left by an earlier run, which would make the case without a file load
        // something.
        std::filesystem::remove(path);
        if (!c.file.empty())
            writeBytes(path, c.file);
        CArchive archive(testConfig());
        EXPECT_EQ(archive.LoadFile(path), c.result);
        std::filesystem::remove(path);
    }
}

TEST(Archive, ShortPayloadLoadsWithMissingFieldsReadingZero)
{
    CArchive writer(testConfig());
    ASSERT_TRUE(writer.SetValue(0, SlotEnable, 3));
    ASSERT_TRUE(writer.SetValue(0, Signed7, -5));
    // The last hex digit is B, binary 1011, so the two bits that the cut removes are both ones and
    // their loss can be seen.
    ASSERT_TRUE(writer.SetValue(0, Word32, 0x1234567B));
    ASSERT_TRUE(writer.SetValue(0, Hash, 77));
    ASSERT_TRUE(writer.SetValue(1, Flag, 1));
    // Ten bytes end at bit 80: inside Word32 (bits 50..81), before Hash and buffer 1.
    std::vector<uint8_t> payload = writer.GetPayload();
    payload.resize(10);

    CArchive archive(testConfig());
    ASSERT_EQ(archive.LoadBytes(format1File(payload)), 0);
    // The storage has the full layout size even though the file gave ten bytes.
    EXPECT_EQ(archive.GetPayload().size(), 22u);
    EXPECT_EQ(archive.GetValue(0, SlotEnable), 3);
    EXPECT_EQ(archive.GetValue(0, Signed7), -5);
    // The bits at 80 and 81 read as zero, which turns the final B into 8.
    EXPECT_EQ(archive.GetValue(0, Word32), 0x12345678);
    // The stored bits are all zero, and zero minus the offset is -2147483647, not the default 0.
    EXPECT_EQ(archive.GetValue(0, Hash), 0 - INT_MAX);
    EXPECT_EQ(archive.GetValue(1, Flag), 0);

    // A value written past the loaded bytes reads back but is not saved.
    ASSERT_TRUE(archive.SetValue(1, Flag, 1));
    EXPECT_EQ(archive.GetValue(1, Flag), 1);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(archive.SaveBytes(saved));
    // The saved file holds ten payload bytes and their checksum again, so the flag in byte 20 is
    // gone. The match also shows that the loaded header is written back byte for byte.
    EXPECT_EQ(saved, format1File(payload));
}

TEST(Archive, StorageFollowsTheLongerOfPayloadAndLayout)
{
    struct SCase
    {
        const char* name;
        size_t payload;
        size_t storage;
    };
    // The layout needs 22 bytes, so shorter payloads are filled up to that and longer ones keep
    // their own size.
    const SCase cases[] = {{"empty payload", 0, 22}, {"shorter", 3, 22}, {"exact", 22, 22}, {"longer", 40, 40}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive archive(testConfig());
        ASSERT_EQ(archive.LoadBytes(format1File(programPayload(c.payload))), 0);
        EXPECT_EQ(archive.GetPayload().size(), c.storage);
        const std::vector<uint8_t> expected = programPayload(c.payload);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), archive.GetPayload().begin()));
        // For the exact and longer payloads this range is empty and the check passes by itself.
        EXPECT_TRUE(std::all_of(archive.GetPayload().begin() + std::ptrdiff_t(c.payload), archive.GetPayload().end(),
                                [](uint8_t b) { return b == 0; }));
    }
}

TEST(Archive, LoadFileReplacesHeaderAndPayload)
{
    const std::string path = tempPath("replace");
    writeBytes(path, format0File(programPayload()));
    CArchive archive(testConfig());
    ASSERT_EQ(archive.LoadFile(path), 0);
    EXPECT_EQ(archive.GetBINHeader().m_formatVersion, 0);
    EXPECT_EQ(archive.GetBINHeader().m_bank, 1);
    EXPECT_EQ(archive.GetBINHeader().m_entry, 2);
    // In format 0 the payload carries the two checksum bytes at its end.
    std::vector<uint8_t> expected = programPayload();
    const std::vector<uint8_t> file = readBytes(path);
    // The archive takes everything after the 24-byte header as payload, so 22 + 2 = 24 bytes are
    // expected.
    expected.insert(expected.end(), file.end() - 2, file.end());
    EXPECT_EQ(archive.GetPayload(), expected);
    EXPECT_EQ(archive.GetVersionHeader(), file_header::SVersion(131, 24));  // 0x33 0x44 is 13124
    // Loading leaves the tables alone, so the two buffers declared by the layout are still there.
    EXPECT_EQ(archive.GetBufferCount(), 2);
    std::filesystem::remove(path);
}

TEST(Archive, SaveFileNeverWritesFormat0)
{
    const std::string path = tempPath("save0");
    std::filesystem::remove(path);
    CArchive archive(testConfig());
    // The header is open to change through this reference, so a caller can select a format that
    // saving refuses.
    archive.GetBINHeader().m_formatVersion = 0;
    EXPECT_FALSE(archive.SaveFile(path));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Archive, SaveFileWritesFormat1WithFreshChecksum)
{
    const std::string path = tempPath("save1");
    CArchive archive(testConfig());
    ASSERT_TRUE(archive.SetValue(0, SlotEnable, 3));
    // A stale checksum, which saving has to replace with one computed from the current payload.
    archive.GetBINHeader().m_binCRC = 0x12345678;
    ASSERT_TRUE(archive.SaveFile(path));
    const std::vector<uint8_t> bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 22u);
    const std::vector<uint8_t>& payload = archive.GetPayload();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.end()), payload);
    const uint32_t crc = Pellix::CRC::CCRC32X(payload.data(), unsigned(payload.size())).Get();
    // The top byte is widened to unsigned before its shift, so a value of 0x80 or more does not
    // land in the sign bit of an int.
    EXPECT_EQ(bytes[24] | bytes[25] << 8 | bytes[26] << 16 | uint32_t(bytes[27]) << 24, crc);

    CArchive reloaded(testConfig());
    ASSERT_EQ(reloaded.LoadFile(path), 0);
    EXPECT_EQ(reloaded.GetValue(0, SlotEnable), 3);
    // Equal checksums are part of this: saving also stores the new one in the archive's own
    // header.
    EXPECT_EQ(reloaded.GetBINHeader(), archive.GetBINHeader());
    std::filesystem::remove(path);
}

TEST(Archive, SaveFileReportsAnUnwritablePath)
{
    CArchive archive(testConfig());
    // The parent folder does not exist, so the temporary file cannot even be opened.
    EXPECT_FALSE(archive.SaveFile(tempPath("no_such_folder") + "/program.tv4p"));
}

TEST(Archive, FailedSaveLeavesNoFileBehind)
{
    // The destination is a folder: the temporary file is written, the rename fails.
    const std::string folder = tempPath("save_dir");
    // A file cannot be renamed over a folder, so the save fails in its last step, after the bytes
    // have been written.
    std::filesystem::create_directories(folder + "/program.tv4p");
    CArchive archive(testConfig());
    EXPECT_FALSE(archive.SaveFile(folder + "/program.tv4p"));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    // Only the folder that was there before is left; a remaining temporary file would be a second
    // entry.
    EXPECT_EQ(left, std::vector<std::string>{"program.tv4p"});
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/program.tv4p"));
    std::filesystem::remove_all(folder);
}

TEST(Archive, SaveReplacesAnExistingFileWhole)
{
    const std::string folder = tempPath("save_over");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/program.tv4p";
    // Longer than the 66 bytes of the new file, so leftover old bytes would show in the size.
    writeBytes(path, std::vector<uint8_t>(500, 0xAA));
    CArchive archive(testConfig());
    ASSERT_TRUE(archive.SaveFile(path));
    EXPECT_EQ(readBytes(path).size(), 44u + 22u);
    // One entry means that the temporary file has become the destination and no second file
    // remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);
}

TEST(Archive, CopiesAreIndependent)
{
    CArchive original(testConfig());
    ASSERT_TRUE(original.SetValue(0, Signed7, -5));
    CArchive copy(original);
    // The payload belongs to each archive, while both may go on sharing tables because SetValue on
    // a declared field does not change them.
    ASSERT_TRUE(copy.SetValue(0, Signed7, 7));
    EXPECT_EQ(original.GetValue(0, Signed7), -5);
    EXPECT_EQ(copy.GetValue(0, Signed7), 7);
    // Starts without layout, tables or payload; the assignment has to bring all of them.
    CArchive assigned;
    assigned = original;
    EXPECT_EQ(assigned.GetPayload(), original.GetPayload());
    // The configuration's functions are copied too, so the names still work in the assigned
    // archive.
    EXPECT_EQ(assigned.GetArchiveConfig().paramName(Hash), "Param4");
    EXPECT_EQ(assigned.GetBINHeader(), original.GetBINHeader());
}

TEST(Archive, SetBINHeaderKeepsTheMagic)
{
    CArchive archive(testConfig());
    file_header::SBINHeader other(1, {'t', 'v', '3', 'f'}, 4, 5, 6, 304);
    // A wrong tag in the source header shows whether the archive keeps its own.
    other.m_formatTag = {'X', 'Y', 'Z', 'W'};
    archive.SetBINHeader(&other);
    const file_header::SBINHeader& header = archive.GetBINHeader();
    EXPECT_EQ(std::string(header.m_formatTag.data(), 4), "VBIN");
    EXPECT_EQ(std::string(header.m_binTag.data(), 4), "tv3f");
    EXPECT_EQ(header.m_bank, 4);
    EXPECT_EQ(header.m_binVersion, 304u);
}

TEST(Archive, VersionOfAnEmptyArchive)
{
    // With no payload there is no version word, so reading gives 0.0 and writing does nothing, as
    // the still empty payload shows.
    CArchive archive;
    EXPECT_EQ(archive.GetVersionHeader(), file_header::SVersion(0, 0));
    archive.SetVersionHeader(file_header::SVersion(3, 4));
    EXPECT_TRUE(archive.GetPayload().empty());
    CArchive built(testConfig());
    built.SetVersionHeader(file_header::SVersion(3, 4));
    EXPECT_EQ(built.GetVersionHeader(), file_header::SVersion(3, 4));
    // Version 3.4 is stored as 304, or 0x0130, whose low byte goes into payload byte 3.
    EXPECT_EQ(built.GetPayload()[3], 0x30);
}
}  // namespace ArchiveTests
