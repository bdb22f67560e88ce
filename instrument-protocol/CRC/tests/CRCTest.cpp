/*
 * Pins the CRC classes and the byte sums to known results, then checks that a CRC can be fed in
 * parts, patched, joined from separate pieces and reset without changing its meaning. The CRC-32
 * expectations for random data come from a bitwise loop that uses none of the production tables,
 * so a wrong table shows up here. The generators have fixed seeds, so a failure repeats with the
 * same bytes.
 */
#include "instrument-protocol/CRC/CRC.h"
#include "instrument-protocol/CRC/Checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Pellix;

namespace CRCTests
{
// The array also holds the terminating zero, so callers pass 9 rather than its size.
const char kDigits[] = "123456789";

// The bitwise definition of CRC-32/ISO-HDLC, to check the sliced table code.
uint32_t ReferenceCRC32(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : bytes)
    {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}
}  // namespace CRCTests

TEST(CRC, CheckValues)
{
    EXPECT_EQ(CRC::CCRC16(CRCTests::kDigits, 9).Get(), 0x29B1);
    EXPECT_EQ(CRC::CCRC32(CRCTests::kDigits, 9).Get(), 0xCBF43926u);
    EXPECT_EQ(CRC::CCRC32X(CRCTests::kDigits, 9).Get(), 0xCBF43926u);
}

TEST(CRC, EmptyInput)
{
    EXPECT_EQ(CRC::CCRC16().Get(), 0xFFFF);
    // A null pointer is fine with length 0, because no loop is entered and the register keeps its
    // start value.
    EXPECT_EQ(CRC::CCRC16(nullptr, 0).Get(), 0xFFFF);
    EXPECT_EQ(CRC::CCRC32().Get(), 0u);
    EXPECT_EQ(CRC::CCRC32X().Get(), 0u);
}

TEST(CRC, AllOnesResultReadsAsZeroOnlyInTheXForm)
{
    // Four bytes that drive the register to 0: the CRC-32 of the data is 0xFFFFFFFF.
    // Appending the little-endian complement of the register zeroes it.
    CRC::CCRC32 head(CRCTests::kDigits, 9);
    // Get returns the complement, so inverting it recovers the raw register: 0xCBF43926 becomes
    // 0x340BC6D9, and the bytes appended are D9, C6, 0B, 34.
    uint32_t reg = ~head.Get();
    std::vector<uint8_t> data(CRCTests::kDigits, CRCTests::kDigits + 9);
    for (int i = 0; i < 4; ++i)
        data.push_back(uint8_t(reg >> (8 * i)));
    // After appending the register itself, the register becomes 0.
    EXPECT_EQ(CRC::CCRC32(data.data(), unsigned(data.size())).Get(), 0xFFFFFFFFu);
    EXPECT_EQ(CRC::CCRC32X(data.data(), unsigned(data.size())).Get(), 0u);
}

TEST(CRC, SplitFeedingGivesTheSameResult)
{
    struct Split { const char* name; unsigned first; };
    // With 9 digits, the split after 1 leaves 8 bytes for one full slicing step, the split after 4
    // stays in the byte loop on both sides, and the empty parts must leave the register alone.
    for (Split s : {Split{"1-4 then 5-9", 4}, Split{"1 then 2-9", 1}, Split{"none then all", 0}, Split{"all then none", 9}})
    {
        SCOPED_TRACE(s.name);
        CRC::CCRC16 c16;
        c16.CalcBuffer(CRCTests::kDigits, s.first);
        c16.CalcBuffer(CRCTests::kDigits + s.first, 9 - s.first);
        EXPECT_EQ(c16.Get(), 0x29B1);
        CRC::CCRC32X c32;
        c32.CalcBuffer(CRCTests::kDigits, s.first);
        c32.CalcBuffer(CRCTests::kDigits + s.first, 9 - s.first);
        EXPECT_EQ(c32.Get(), 0xCBF43926u);
    }
}

TEST(CRC, SlicedCRC32MatchesBitwiseDefinitionAtEveryLengthAndAlignment)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> bytes(300);
    for (auto& b : bytes)
        b = uint8_t(rng());
    // The step of 13 shares no factor with 8, so the lengths leave every possible tail after the
    // eight-byte steps; 260 and above also reach the folding threshold.
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t len = 0; len + offset <= bytes.size(); len += 13)
        {
            std::vector<uint8_t> piece(bytes.begin() + offset, bytes.begin() + offset + len);
            ASSERT_EQ(CRC::CCRC32(bytes.data() + offset, unsigned(len)).Get(), CRCTests::ReferenceCRC32(piece))
                << "offset " << offset << " length " << len;
        }
}

TEST(CRC, PatchGivesTheChecksumOfTheChangedBytes)
{
    // Changes at the start, in the middle, at the very end, one longer than
    // the patch's own piece of work, and one that changes nothing.
    struct Change { size_t at; size_t length; };
    std::mt19937 rng(11);
    std::vector<uint8_t> bytes(70000);
    for (auto& b : bytes)
        b = uint8_t(rng());
    // The 700-byte change is worked off as 256, 256 and 188 bytes. The one at 69996 has nothing
    // after it, so its factor is the identity, 0x80000000.
    for (Change c : {Change{0, 4}, Change{2004, 4}, Change{35000, 1}, Change{69996, 4}, Change{100, 700}, Change{5, 0}})
    {
        SCOPED_TRACE(c.at);
        std::vector<uint8_t> changed = bytes;
        for (size_t i = c.at; i < c.at + c.length; ++i)
            changed[i] = uint8_t(rng());
        CRC::CCRC32X crc(bytes.data(), unsigned(bytes.size()));
        // The last argument counts the bytes after the change, not its position: for 4 bytes at
        // 2004 it is 67992. A wrong count would carry the difference over the wrong distance.
        crc.Patch(bytes.data() + c.at, changed.data() + c.at, unsigned(c.length), bytes.size() - c.at - c.length);
        EXPECT_EQ(crc.Get(), CRCTests::ReferenceCRC32(changed));
    }
}

TEST(CRC, PiecesCheckedApartJoinIntoTheWholeChecksum)
{
    std::mt19937 rng(13);
    std::vector<uint8_t> bytes(100000);
    for (auto& b : bytes)
        b = uint8_t(rng());
    // Cut points: even pieces, an empty piece, one byte at either end.
    const std::vector<std::vector<size_t>> cuts = {{25000, 50000, 75000}, {0, 40000}, {1}, {99999}, {40000, 40000, 60000}};
    for (const auto& at : cuts)
    {
        SCOPED_TRACE(at.front());
        CRC::CCRC32X whole;
        size_t from = 0;
        for (size_t i = 0; i <= at.size(); ++i)
        {
            // One more piece than there are cuts, the last running to the end; equal neighbouring
            // cuts, or a cut at 0, give an empty piece.
            const size_t to = i < at.size() ? at[i] : bytes.size();
            CRC::CCRC32X piece(bytes.data() + from, unsigned(to - from));
            // Each piece starts from a fresh register and is joined in order, with exactly the
            // length it was fed. An empty one changes nothing: its factor is the identity and the
            // two start values cancel.
            whole.Append(piece, to - from);
            from = to;
        }
        EXPECT_EQ(whole.Get(), CRCTests::ReferenceCRC32(bytes));
    }
}

TEST(CRC, ResetGivesAFreshState)
{
    CRC::CCRC16 c16(CRCTests::kDigits, 5);
    c16.Reset();
    c16.CalcBuffer(CRCTests::kDigits, 9);
    EXPECT_EQ(c16.Get(), 0x29B1);
    CRC::CCRC32X c32(CRCTests::kDigits, 5);
    c32.Reset();
    EXPECT_EQ(c32.Get(), 0u);
}

TEST(Checksum, ByteSums)
{
    // 97 + 98 + 99 is 294, or 0x126, which keeps 0x26 in eight bits; the seed 0xF0 below makes it
    // 0x116, hence 0x16.
    EXPECT_EQ(Checksum::Get8("abc", 3, 0), 0x26);
    EXPECT_EQ(Checksum::Get8("abc", 3, 0xF0), 0x16);
    // The digits add up to 477, or 0x1DD, and the seed 0xFFFF acts as minus one modulo 65536.
    EXPECT_EQ(Checksum::Get16(CRCTests::kDigits, 9, 0xFFFF), 0x01DC);
    EXPECT_EQ(Checksum::Get32(nullptr, 0, 1234), 1234u);
    // Bytes from 0x80 up would count as negative if they were read as signed chars.
    const uint8_t high[] = {0x80, 0xFF};
    EXPECT_EQ(Checksum::Get32(high, 2, 0), 128u + 255u);
    // Continuing a sum over a second piece equals the sum over both.
    EXPECT_EQ(Checksum::Get32(CRCTests::kDigits + 4, 5, Checksum::Get32(CRCTests::kDigits, 4, 0)),
              Checksum::Get32(CRCTests::kDigits, 9, 0));
}
