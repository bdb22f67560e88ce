/*
 * Computes a 32-bit hash in the style of MurmurHash2: whole four-byte blocks are mixed first, then
 * the one to three left-over bytes, then a final scramble. The text length is the starting state.
 */
#include "instrument-protocol/Common/Hash.h"

#include <cstring>

namespace Pellix::Hash
{
uint32_t Get(char const* text)
{
    if (!text)
        text = "";
    const auto* bytes = reinterpret_cast<unsigned char const*>(text);
    size_t remaining = std::strlen(text);
    constexpr uint32_t m = 0x5bd1e995;
    uint32_t h = uint32_t(remaining);

    // The instrument reads each block most significant byte first, unlike
    // the usual little-endian form of this hash.
    while (remaining >= 4)
    {
        uint32_t k = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
                     uint32_t(bytes[3]);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h *= m;
        h ^= k;
        bytes += 4;
        remaining -= 4;
    }

    // With "abcdefg" three bytes remain, so g, f and e are folded in by falling through, then
    // multiplied once.
    switch (remaining)
    {
    case 3:
        h ^= uint32_t(bytes[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= uint32_t(bytes[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= uint32_t(bytes[0]);
        h *= m;
        break;
    default:
        break;
    }

    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    // Empty text leaves h at 0 throughout and so returns 1.
    return h == 0 ? 1 : h;
}
}  // namespace Pellix::Hash
