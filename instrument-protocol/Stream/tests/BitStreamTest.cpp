/*
 * Checks the bit reader and writer against hand-worked bytes and then against each other. The
 * fixed cases pin down bit order, sign extension and cursor movement, which a round trip alone
 * would miss if both sides shared a mistake. The round trip then covers each width from 1 to 32 at
 * the eight offsets within a byte. Each test builds its own buffer, so their order does not
 * matter.
 */
#include "instrument-protocol/Stream/BitStream.h"

#include <gtest/gtest.h>

#include <array>

using namespace Pellix;

TEST(BitStream, ZeroWidthReadAndWriteDoNothing)
{
    uint8_t bytes[2] = {0xAB, 0xCD};
    CBitStreamI in(bytes, 16);
    in.SetPos(3);
    EXPECT_EQ(in.Rd_U(0), 0u);
    EXPECT_EQ(in.GetPos(), 3u);
    CBitStreamO out(bytes, 16);
    out.SetPos(5);
    // The value has many bits set, so a width of 0 that still wrote something would show in the
    // bytes.
    out.Wr_U(0x7FFFFFFF, 0);
    EXPECT_EQ(out.GetPos(), 5u);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[1], 0xCD);
}

// Bits 6 to 9 are the last two of the first byte and the first two of the second, the only ones
// set.
TEST(BitStream, FieldSpanningTwoBytes)
{
    const uint8_t bytes[2] = {0x03, 0xC0};
    CBitStreamI in(bytes, 16);
    EXPECT_EQ(in.RdAtPos_U(6, 4), 0xFu);
    EXPECT_EQ(in.ReadAtPos(6, 4), 0xF);
    in.SetPos(6);
    EXPECT_EQ(in.Read(4), 0xF);
    EXPECT_EQ(in.GetPos(), 10u);
}

TEST(BitStream, SignedReads)
{
    struct Case { const char* name; uint8_t byte; unsigned n; int32_t expected; };
    const Case cases[] = {
        {"1111 is -1", 0xF0, 4, -1},
        {"0111 is 7", 0x70, 4, 7},
        {"1000 is -8", 0x80, 4, -8},
        {"one set bit is -1", 0x80, 1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t bytes[1] = {c.byte};
        CBitStreamI in(bytes, 8);
        EXPECT_EQ(in.Rd_S(c.n), c.expected);
        EXPECT_EQ(in.RdAtPos_S(0, c.n), c.expected);
    }
    // At width 32 the top bit is already the sign, so this takes the path without extension.
    const uint8_t word[4] = {0x80, 0x00, 0x00, 0x01};
    CBitStreamI in(word, 32);
    EXPECT_EQ(in.Rd_S(32), int32_t(0x80000001u));
    in.SetPos(0);
    EXPECT_EQ(in.Rd_S32(), int32_t(0x80000001u));
}

// Writing 101 at bits 2 to 4 gives 0x28 on zeros. On ones, only the middle bit of the field turns
// to 0, giving 0xEF.
TEST(BitStream, WritesKeepNeighbouringBits)
{
    uint8_t zero[1] = {0x00};
    CBitStreamO out0(zero, 8);
    out0.SetPos(2);
    out0.Wr_U(5, 3);
    EXPECT_EQ(zero[0], 0x28);

    uint8_t ones[1] = {0xFF};
    CBitStreamO out1(ones, 8);
    out1.SetPos(2);
    out1.Wr_U(5, 3);
    EXPECT_EQ(ones[0], 0xEF);

    uint8_t wide[2] = {0xFF, 0xFF};
    CBitStreamO out2(wide, 16);
    out2.WrAtPos_U(6, 0, 4);  // spans both bytes
    EXPECT_EQ(wide[0], 0xFC);
    EXPECT_EQ(wide[1], 0x3F);
}

TEST(BitStream, UnalignedSixteenBitRoundTrip)
{
    uint8_t bytes[3] = {0, 0, 0};
    CBitStreamO out(bytes, 24);
    out.SetPos(4);
    out.Wr_U16(0xABCD);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xBC);
    EXPECT_EQ(bytes[2], 0xD0);
    CBitStreamI in(bytes, 24);
    in.SetPos(4);
    EXPECT_EQ(in.Rd_U16(), 0xABCD);
    EXPECT_EQ(in.GetPos(), 20u);
}

// The low four bits of 0x1F5 are 0101; they land in the top half of the byte as 0x50.
TEST(BitStream, OnlyLowBitsOfAValueAreWritten)
{
    uint8_t bytes[1] = {0};
    CBitStreamO out(bytes, 8);
    out.Wr_U(0x1F5, 4);
    EXPECT_EQ(bytes[0], 0x50);
}

TEST(BitStream, PeekAndSetPos)
{
    const uint8_t bytes[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    CBitStreamI in(bytes, 48);
    EXPECT_EQ(in.SetPos(8), 0u);
    EXPECT_EQ(in.Pk_U32(), 0x3456789Au);
    EXPECT_EQ(in.GetPos(), 8u);
    EXPECT_EQ(in.Rd_U32(), 0x3456789Au);
    // The 32-bit read moved the cursor from 8 to 40, and SetPos hands that back. Position 4 then
    // forces the unaligned paths, where the 32-bit peek spans five bytes.
    EXPECT_EQ(in.SetPos(4), 40u);
    EXPECT_EQ(in.Pk_U32(), 0x23456789u);
    EXPECT_EQ(in.Pk_U16(), 0x2345);
    EXPECT_EQ(in.Pk_U8(), 0x23);
    EXPECT_FALSE(in.Pk_Bit());
    EXPECT_EQ(in.GetPos(), 4u);
}

TEST(BitStream, RoundTripOfEveryWidthAtEveryOffset)
{
    for (unsigned n = 1; n <= 32; ++n)
        for (unsigned offset = 0; offset < 8; ++offset)
        {
            std::array<uint8_t, 8> bytes;
            // The fill mixes ones and zeros, so a stray write of either kind can show up around
            // the field.
            bytes.fill(0xA5);
            // Width 32 is handled apart because 1u << 32 is undefined.
            const uint32_t value = 0xDEADBEEFu & (n == 32 ? ~0u : ((1u << n) - 1));
            CBitStreamO out(bytes.data(), 64);
            out.SetPos(offset);
            out.Wr_U(int(value), n);
            ASSERT_EQ(out.GetPos(), offset + n);
            CBitStreamI in(bytes.data(), 64);
            ASSERT_EQ(in.RdAtPos_U(offset, n), value) << "n " << n << " offset " << offset;
            // Bits before and after the field are untouched.
            if (offset)
            {
                ASSERT_EQ(in.RdAtPos_U(0, offset), 0xA5u >> (8 - offset));
            }
            const unsigned after = offset + n;
            const unsigned tail = 64 - after;
            std::array<uint8_t, 8> original;
            original.fill(0xA5);
            CBitStreamI ref(original.data(), 64);
            // The tail can be up to 63 bits long, but one read takes at most 32, so only the first
            // 32 bits behind the field are compared.
            ASSERT_EQ(in.RdAtPos_U(after, tail > 32 ? 32 : tail), ref.RdAtPos_U(after, tail > 32 ? 32 : tail));
        }
}

TEST(BitStream, ReadWriteStreamKeepsSeparatePositions)
{
    uint8_t bytes[4] = {};
    CBitStreamIO io(bytes, 32);
    io.Wr_U16(0x1234);
    // The write moved only the writer, so the reader still stands at the start and can fetch the
    // same value.
    EXPECT_EQ(io.CBitStreamI::GetPos(), 0u);
    EXPECT_EQ(io.CBitStreamO::GetPos(), 16u);
    EXPECT_EQ(io.Rd_U16(), 0x1234);
}

TEST(BitStream, EmptyArrayHasSizeZero)
{
    CArray<unsigned char> empty;
    CBitStreamI in(empty);
    EXPECT_EQ(in.GetSize(), 0u);
    CArray<unsigned char> four(4);
    CBitStreamO out(four);
    EXPECT_EQ(out.GetSize(), 32u);
}
