#pragma once

// A loop over many records that lie apart in memory begins reading what a
// later step reads a few steps ahead, so that its steps do not wait on
// memory one at a time.

#include <cstddef>
#include <cstdint>

namespace Brusk::FileManager::Util
{
// How many steps ahead such a loop begins its reads. A step of these loops
// takes a few nanoseconds, and a record out of main memory takes a hundred
// or more: fewer steps ahead, and a large list still waits on every read.
constexpr size_t kReadAhead = 32;

// Begins reading size bytes at begin: every line of memory they touch.
inline void ReadAhead(const void* begin, size_t size)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(begin);
    for (uintptr_t line = start & ~uintptr_t(63); size != 0 && line < start + size; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}
}  // namespace Brusk::FileManager::Util
