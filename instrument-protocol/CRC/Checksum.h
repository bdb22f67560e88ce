#pragma once

#include <cstdint>

// Seeded byte sums: the seed plus every byte taken as 0..255, modulo the width.
// The seed lets a sum continue over several pieces.
namespace Pellix::Checksum
{
uint8_t Get8(const void* data, unsigned length, uint8_t seed);
uint16_t Get16(const void* data, unsigned length, uint16_t seed);
uint32_t Get32(const void* data, unsigned length, uint32_t seed);
}  // namespace Pellix::Checksum
