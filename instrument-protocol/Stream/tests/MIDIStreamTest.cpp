/*
 * Checks the packing of payload bits into 7-bit bytes, both through the field helpers inside a
 * bit-stream message and through the 7-bit streams on their own. Expected bytes are written out by
 * hand, so bit order and filler are tested apart from the reader. Buffers often start as 0xFF,
 * which makes cleared and untouched bits easy to tell apart. The later tests cover where a stream
 * starts when built on a bit stream, how byte and bit positions relate, and that reader and writer
 * move separately.
 */
#include "instrument-protocol/Stream/MIDIStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Pellix;

namespace MIDIStreamTests
{
using Bytes = std::vector<uint8_t>;
}  // namespace MIDIStreamTests

using namespace MIDIStreamTests;

TEST(MIDIStream, FramedFieldsOnTheWire)
{
    struct Case
    {
        const char* name;
        unsigned width;
        unsigned value;
        Bytes wire;
    };
    // 0xABCD is 1010101 1110011 01 in groups of seven; five zero bits fill the last group, giving
    // 0x55 0x73 0x20. A 32-bit value leaves four bits for its fifth byte, so all ones end in
    // 1111000, or 0x78.
    const Case cases[] = {
        {"16-bit 0xABCD", 16, 0xABCD, {0x55, 0x73, 0x20}},
        {"16-bit zero", 16, 0, {0x00, 0x00, 0x00}},
        {"16-bit all ones", 16, 0xFFFF, {0x7F, 0x7F, 0x60}},
        {"32-bit all ones", 32, 0xFFFFFFFF, {0x7F, 0x7F, 0x7F, 0x7F, 0x78}},
        {"32-bit 0x12345678", 32, 0x12345678, {0x09, 0x0D, 0x0A, 0x67, 0x40}},
        {"32-bit top bit only", 32, 0x80000000, {0x40, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One byte before and after the field, all bits set, to show what the field touches.
        Bytes buffer(c.wire.size() + 2, 0xFF);
        CBitStreamO out(buffer.data(), unsigned(buffer.size() * 8));
        out.Wr_U8(0xAA);
        if (c.width == 16)
            MIDIField_Wr16(&out, (unsigned short)c.value);
        else
            MIDIField_Wr32(&out, c.value);
        // The cursor counts the leading byte too: a 16-bit field ends at 8 * (1 + 3) = 32. It must
        // land on a byte boundary, ready for the next field.
        EXPECT_EQ(out.GetPos(), 8 * (1 + c.wire.size()));
        EXPECT_EQ(Bytes(buffer.begin() + 1, buffer.end() - 1), c.wire);
        EXPECT_EQ(buffer.front(), 0xAA);
        // An untouched last byte shows that the filler stops at the end of the field's own byte.
        EXPECT_EQ(buffer.back(), 0xFF);
        EXPECT_EQ(c.wire.size(), MIDIFieldSize(c.width));

        CBitStreamI in(buffer.data(), unsigned(buffer.size() * 8));
        // Steps over the leading byte, because the field starts at bit 8.
        in.SetPos(8);
        EXPECT_EQ(c.width == 16 ? MIDIField_Rd16(in) : MIDIField_Rd32(in), c.value);
        EXPECT_EQ(in.GetPos(), 8 * (1 + c.wire.size()));
    }
}

TEST(MIDIStream, WritesClearBitSevenAndKeepOtherPayloadBits)
{
    struct Case
    {
        const char* name;
        uint8_t before;
        unsigned bitPos;
        bool bit;
        uint8_t after;
    };
    // Payload bit 3 has the mask 0x40 >> 3 = 0x08. Clearing it in 0xFF gives 0xF7, and dropping
    // bit 7 leaves 0x77.
    const Case cases[] = {
        {"set a bit of 0xFF", 0xFF, 3, true, 0x7F},
        {"clear a bit of 0xFF", 0xFF, 3, false, 0x77},
        {"set payload bit 0 of zero", 0x00, 0, true, 0x40},
        {"set payload bit 6 of zero", 0x00, 6, true, 0x01},
        {"clear payload bit 6 of 0x81", 0x81, 6, false, 0x00},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t byte[1] = {c.before};
        CMIDIStreamO single(byte, 1);
        // Rewrite the payload bits before the one under test with their own values.
        for (unsigned i = 0; i < c.bitPos; ++i)
            single.Wr_Bit((c.before >> (6 - i)) & 1);
        // The loop above has moved the cursor to bitPos, so this call hits the bit under test.
        single.Wr_Bit(c.bit);
        EXPECT_EQ(byte[0], c.after);
    }

    Bytes full(5, 0xFF);
    // Byte 4 lies beyond the 24 bits written and must keep even its bit 7, since only touched
    // bytes are cleaned.
    CMIDIStreamO out(full.data(), unsigned(full.size()));
    out.Wr_U16(0x0000);
    out.Wr_U8(0x00);
    for (size_t i = 0; i < full.size(); ++i)
    {
        SCOPED_TRACE(i);
        // 24 payload bits touch bytes 0..3; byte 3 keeps its last 4 payload bits.
        EXPECT_EQ(full[i], i < 3 ? 0x00 : i == 3 ? 0x0F : 0xFF);
    }
}

TEST(MIDIStream, Reads)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        int width;  // negative: signed read of that width
        int64_t expected;
    };
    // The signed cases sit on both sides of the sign bit: 1000000 is -64 and 0111111 is 63. In the
    // last case each byte of 0xABCD's encoding has 0x80 added, which must not change the result.
    const Case cases[] = {
        {"S7 of 1000000", {0x40}, -7, -64},
        {"S7 of 0111111", {0x3F}, -7, 63},
        {"U7 of 1000000", {0x40}, 7, 64},
        {"U8 across two bytes", {0x7F, 0x40}, 8, 0xFF},
        {"S8 across two bytes", {0x7F, 0x40}, -8, -1},
        {"S16 of 0x8001", {0x40, 0x00, 0x20}, -16, -32767},
        {"U16 of 0xABCD", {0x55, 0x73, 0x20}, 16, 0xABCD},
        {"S32 top bit set", {0x40, 0x00, 0x00, 0x00, 0x08}, -32, int32_t(0x80000001u)},
        {"bit 7 of the bytes is ignored", {0xD5, 0xF3, 0xA0}, 16, 0xABCD},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMIDIStreamI in(c.bytes.data(), unsigned(c.bytes.size()));
        // 64 bits hold the signed and unsigned 32-bit results alike without changing their value.
        int64_t got = 0;
        switch (c.width)
        {
        case -7:
            got = in.Rd_S7();
            // Uses a fresh stream, so the general signed read is checked too without moving the
            // cursor tested below.
            EXPECT_EQ(CMIDIStreamI(c.bytes.data(), 1).Rd_S(7), c.expected);
            break;
        case 7: got = in.Rd_U7(); break;
        case 8: got = in.Rd_U8(); break;
        case -8: got = in.Rd_S8(); break;
        case 16: got = in.Rd_U16(); break;
        case -16: got = in.Rd_S16(); break;
        case -32:
            got = in.Rd_S32();
            EXPECT_EQ(CMIDIStreamI(c.bytes.data(), 5).Rd_S(32), c.expected);
            break;
        // A new case whose width has no branch here fails instead of passing unread.
        default: FAIL();
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(in.GetBitPos(), unsigned(c.width < 0 ? -c.width : c.width));
    }

    const uint8_t byte[1] = {0x7F};
    CMIDIStreamI in(byte, 1);
    EXPECT_EQ(in.Rd_U(0), 0u);
    EXPECT_EQ(in.GetBitPos(), 0u);
    EXPECT_TRUE(in.Rd_Bit());
}

TEST(MIDIStream, BuiltOnABitStreamStartsAtItsCurrentByte)
{
    uint8_t bytes[6] = {0x00, 0x55, 0x73, 0x20, 0x00, 0x00};
    CBitStreamI bits(bytes, sizeof bytes * 8);
    // Bit 12 is in the middle of byte 1. The 7-bit stream starts at that byte's first payload bit
    // and counts the 5 bytes from there to the end.
    bits.SetPos(12);
    CMIDIStreamI in(bits);
    EXPECT_EQ(in.GetBuffer(), bytes + 1);
    EXPECT_EQ(in.GetSize(), 5u);
    EXPECT_EQ(in.GetBitPos(), 0u);
    EXPECT_EQ(in.Rd_U16(), 0xABCDu);
    // The 7-bit stream has its own cursor, so the reads above leave the bit stream in place;
    // MIDIField_Rd therefore has to move it itself.
    EXPECT_EQ(bits.GetPos(), 12u);

    CBitStreamO obits(bytes, sizeof bytes * 8);
    obits.SetPos(12);
    CMIDIStreamO out(obits);
    EXPECT_EQ(out.GetBuffer(), bytes + 1);
    EXPECT_EQ(out.GetSize(), 5u);
    EXPECT_EQ(obits.GetPos(), 12u);

    // A bit stream already at its end leaves nothing for the 7-bit stream.
    bits.SetPos(sizeof bytes * 8 + 8);
    EXPECT_EQ(CMIDIStreamI(bits).GetSize(), 0u);
}

TEST(MIDIStream, PositionsAreInBytesOfSevenPayloadBits)
{
    uint8_t bytes[4] = {0x00, 0x00, 0x41, 0x00};
    CMIDIStreamI in(bytes, 4);
    // Byte 2 starts at payload bit 2 * 7 = 14. SetPos takes and returns bytes, while GetBitPos
    // counts payload bits.
    EXPECT_EQ(in.SetPos(2), 0u);
    EXPECT_EQ(in.GetBitPos(), 14u);
    EXPECT_EQ(in.GetPos(), 2u);
    EXPECT_EQ(in.Rd_U7(), 0x41);
    EXPECT_EQ(in.GetPos(), 3u);
    EXPECT_EQ(in.SetPos(0), 3u);

    CMIDIStreamO out(bytes, 4);
    EXPECT_EQ(out.SetPos(3), 0u);
    out.Wr_U7(0x7F);
    EXPECT_EQ(bytes[3], 0x7F);
    EXPECT_EQ(out.GetPos(), 4u);
}

TEST(MIDIStream, ReaderAndWriterOnOneBufferKeepTheirOwnPositions)
{
    uint8_t bytes[16] = {};
    CMIDIStreamIO io(bytes, sizeof bytes);
    io.Wr_U8(0xA5);
    io.Wr_S16(-2);
    io.Wr_U32(0xDEADBEEF);
    io.Wr_S7(-3);
    io.Wr_U(5, 3);
    // The 66 payload bits fill nine bytes and three bits of a tenth, so the fields after the first
    // straddle byte boundaries. The reads below must use the same widths in the same order.
    EXPECT_EQ(io.CMIDIStreamO::GetBitPos(), 8u + 16 + 32 + 7 + 3);
    EXPECT_EQ(io.GetBitPos(), 0u);
    EXPECT_EQ(io.Rd_U8(), 0xA5);
    EXPECT_EQ(io.Rd_S16(), -2);
    EXPECT_EQ(io.Rd_U32(), 0xDEADBEEFu);
    EXPECT_EQ(io.Rd_S7(), -3);
    EXPECT_EQ(io.Rd_U(3), 5u);
    // Covers the unused tail as well, which is still zero from the initialiser.
    for (uint8_t b : bytes)
        EXPECT_LE(b, 0x7F);
}
