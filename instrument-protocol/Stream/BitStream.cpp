/*
 * Splits fields of up to 32 bits into pieces of at most 8 for ReadAtPos and WriteAtPos, most
 * significant piece first, without moving the stream's cursor.
 */
#include "instrument-protocol/Stream/BitStream.h"

namespace Pellix
{
const uint8_t gReadMask[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
const uint8_t gWriteMask[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

uint32_t CBitStreamI::RdAtPos_U(unsigned pos, unsigned n) const
{
    assert(n <= 32);
    uint32_t acc = 0;
    while (n > 8)
    {
        acc |= ((pos & 7) == 0) ? m_buffer[pos >> 3] : ReadAtPos(pos, 8);
        acc <<= 8;
        pos += 8;
        n -= 8;
    }
    if (n == 0)
        return acc;
    // The loop shifted one byte too far for a last piece shorter than 8 bits.
    acc >>= 8 - n;
    return acc | ReadAtPos(pos, n);
}

void CBitStreamO::WrAtPos_U(unsigned pos, unsigned value, unsigned n)
{
    assert(n <= 32);
    while (n > 8)
    {
        n -= 8;
        WriteAtPos(pos, uint8_t((value >> n) & 0xFF), 8);
        pos += 8;
    }
    // The mask keeps value bits above the field from spilling into its neighbours; n is at most 8
    // here, so the shift is defined.
    if (n > 0)
        WriteAtPos(pos, uint8_t(value & ((1u << n) - 1)), n);
}
}  // namespace Pellix
