#pragma once

// The 32-bit name hash by which program files refer to the piano and sample
// sounds they play.

#include <cstdint>

namespace Pellix::Hash
{
// Hash of a NUL-terminated 8-bit text; never 0, since the instrument keeps 0
// for an unused reference. A null pointer hashes like the empty text.
uint32_t Get(char const* text);
}  // namespace Pellix::Hash
