/*
 * Checks the CRC classes on buffers long enough to leave the table loop for carry-less folding,
 * where build and processor offer it. The expected values come from byte-at-a-time loops over
 * g_crc32 and g_crc16, the same tables the slicing tables are built from, so these tests prove
 * that the paths agree, not that the tables are right. Seeded random data goes in whole, in
 * pieces, and with a tail that zeroes the register.
 */
#include "instrument-protocol/CRC/CRC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace Pellix;

namespace CRCLongBufferTests
{
// One byte at a time over the table, the plain definition the faster paths must match.
uint32_t ByteWiseRegister(uint32_t reg, const uint8_t* p, size_t n)
{
    while (n--)
        reg = (reg >> 8) ^ CRC::g_crc32[(reg & 0xFF) ^ *p++];
    return reg;
}

uint16_t ByteWiseCRC16(const uint8_t* p, size_t n)
{
    uint16_t reg = 0xFFFF;
    while (n--)
        reg = uint16_t((reg << 8) ^ CRC::g_crc16[(reg >> 8) ^ *p++]);
    return reg;
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = uint8_t(rng());
    return bytes;
}
}  // namespace CRCLongBufferTests

using namespace CRCLongBufferTests;

TEST(CRC, LongBuffersMatchTheByteWiseCrcsAtEveryLengthAndAlignment)
{
    const std::vector<uint8_t> bytes = RandomBytes(5000, 11);
    // Single steps up to 400 cross the 256-byte threshold and then meet each remainder modulo 64
    // and 16 that folding leaves over; past that, the odd step of 97 keeps the remainders
    // changing.
    for (size_t offset : {0, 1, 3, 8, 15})
        for (size_t len = 0; len + offset <= bytes.size(); len += (len < 400 ? 1 : 97))
        {
            const uint32_t expected = ~ByteWiseRegister(0xFFFFFFFF, bytes.data() + offset, len);
            ASSERT_EQ(CRC::CCRC32(bytes.data() + offset, unsigned(len)).Get(), expected)
                << "offset " << offset << " length " << len;
            ASSERT_EQ(CRC::CCRC16(bytes.data() + offset, unsigned(len)).Get(),
                      ByteWiseCRC16(bytes.data() + offset, len))
                << "offset " << offset << " length " << len;
        }
}

TEST(CRC, LongBuffersFedInPiecesGiveTheWholeBuffersCrc)
{
    struct Case
    {
        const char* name;
        size_t total;
        size_t piece;
    };
    const Case cases[] = {
        {"512 KiB pieces of 2 MiB and a bit", (2u << 20) + 77, 512u << 10},
        {"odd pieces", 100000, 333},
        {"pieces just above the fast path's threshold", 50000, 257},
        {"one byte, then the rest", 70000, 69999},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = RandomBytes(c.total, unsigned(c.total));
        CRC::CCRC32X pieces;
        // The last piece is whatever remains: 100000 bytes in pieces of 333 end with 100, so one
        // register is handed from the long path to the tables.
        for (size_t at = 0; at < bytes.size(); at += c.piece)
            pieces.CalcBuffer(bytes.data() + at, unsigned(std::min(c.piece, bytes.size() - at)));
        EXPECT_EQ(pieces.Get(), ~ByteWiseRegister(0xFFFFFFFF, bytes.data(), bytes.size()));
        EXPECT_EQ(pieces.Get(), CRC::CCRC32X(bytes.data(), unsigned(bytes.size())).Get());
        CRC::CCRC16 pieces16;
        for (size_t at = 0; at < bytes.size(); at += c.piece)
            pieces16.CalcBuffer(bytes.data() + at, unsigned(std::min(c.piece, bytes.size() - at)));
        EXPECT_EQ(pieces16.Get(), ByteWiseCRC16(bytes.data(), bytes.size()));
    }
}

TEST(CRC, LongBufferDrivingTheRegisterToZeroReadsAsZeroInTheXForm)
{
    std::vector<uint8_t> bytes = RandomBytes(4096, 5);
    const uint32_t reg = ByteWiseRegister(0xFFFFFFFF, bytes.data(), bytes.size());
    // Sent low byte first, each byte equals the register's low byte at its turn, so the table
    // index is 0, g_crc32[0] is 0 and the register only shifts right by 8; four steps empty it.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(reg >> (8 * i)));
    EXPECT_EQ(CRC::CCRC32(bytes.data(), unsigned(bytes.size())).Get(), 0xFFFFFFFFu);
    EXPECT_EQ(CRC::CCRC32X(bytes.data(), unsigned(bytes.size())).Get(), 0u);
}
