#include "instrument-protocol/CRC/CRC.h"

#include <cstring>

namespace Pellix::CRC
{
uint16_t g_crc16[256];
uint32_t g_crc32[256];

namespace
{
// Slicing tables for CRC-32: entry [k][i] advances byte i through k further
// zero bytes, so eight input bytes are folded per step. Results are exactly
// those of the one-byte-at-a-time loop.
uint32_t g_crc32Slice[8][256];
}  // namespace

CInitCRC::CInitCRC()
{
    for (unsigned i = 0; i < 256; ++i)
    {
        uint16_t c16 = uint16_t(i << 8);
        for (int k = 0; k < 8; ++k)
            c16 = (c16 & 0x8000) ? uint16_t((c16 << 1) ^ 0x1021) : uint16_t(c16 << 1);
        g_crc16[i] = c16;

        uint32_t c32 = i;
        for (int k = 0; k < 8; ++k)
            c32 = (c32 & 1) ? (c32 >> 1) ^ 0xEDB88320u : (c32 >> 1);
        g_crc32[i] = c32;
    }
    for (unsigned i = 0; i < 256; ++i)
    {
        g_crc32Slice[0][i] = g_crc32[i];
        for (int k = 1; k < 8; ++k)
            g_crc32Slice[k][i] = (g_crc32Slice[k - 1][i] >> 8) ^ g_crc32[g_crc32Slice[k - 1][i] & 0xFF];
    }
}

CInitCRC g_init;

void CCRC16::CalcBuffer(const void* data, unsigned length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    uint16_t crc = m_crc;
    for (unsigned i = 0; i < length; ++i)
        crc = uint16_t((crc << 8) ^ g_crc16[(crc >> 8) ^ p[i]]);
    m_crc = crc;
}

void CCRC32::CalcBuffer(const void* data, unsigned length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t crc = m_crc;
    while (length >= 8)
    {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        lo = __builtin_bswap32(lo);
        hi = __builtin_bswap32(hi);
#endif
        lo ^= crc;
        crc = g_crc32Slice[7][lo & 0xFF] ^ g_crc32Slice[6][(lo >> 8) & 0xFF] ^
              g_crc32Slice[5][(lo >> 16) & 0xFF] ^ g_crc32Slice[4][lo >> 24] ^
              g_crc32Slice[3][hi & 0xFF] ^ g_crc32Slice[2][(hi >> 8) & 0xFF] ^
              g_crc32Slice[1][(hi >> 16) & 0xFF] ^ g_crc32Slice[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length--)
        crc = (crc >> 8) ^ g_crc32[(crc & 0xFF) ^ *p++];
    m_crc = crc;
}
}  // namespace Pellix::CRC
