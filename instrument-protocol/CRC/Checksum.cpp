#include "instrument-protocol/CRC/Checksum.h"

namespace Pellix::Checksum
{
namespace
{
// A plain widening loop: the compiler vectorises it, and a 64-bit accumulator
// cannot overflow for any 32-bit length.
uint64_t ByteSum(const void* data, unsigned length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t sum = 0;
    for (unsigned i = 0; i < length; ++i)
        sum += p[i];
    return sum;
}
}  // namespace

uint8_t Get8(const void* data, unsigned length, uint8_t seed)
{
    return uint8_t(seed + ByteSum(data, length));
}

uint16_t Get16(const void* data, unsigned length, uint16_t seed)
{
    return uint16_t(seed + ByteSum(data, length));
}

uint32_t Get32(const void* data, unsigned length, uint32_t seed)
{
    return uint32_t(seed + ByteSum(data, length));
}
}  // namespace Pellix::Checksum
