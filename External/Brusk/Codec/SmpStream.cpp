/*
 * Keeps a growing array of sample values with one position shared by sequential reads and writes.
 * Every write passes through Span, which takes memory, zeroes a skipped gap and raises the length;
 * reads stop at that length. To read back values just written in sequence, Seek first.
 */
#include "External/Brusk/Codec/SmpStream.h"

#include "External/Brusk/Codec/UzuStream.h"

#include <algorithm>
#include <cstring>

namespace Brusk::Codec
{
const int32_t CSmpStreamMemory::s_kUnwritten = 0;

void CSmpStreamMemory::Allocate(uint64_t n, bool present)
{
    // Values past the length are never read, so the new block is not cleared.
    CMemoryBlock items(size_t(n) * sizeof(int32_t), present);
    if (m_length)
        std::memcpy(items.Get(), m_items.Get(), size_t(m_length) * sizeof(int32_t));
    m_items = std::move(items);
    m_allocated = n;
    // Stays at the promised initial size until more than that is really held.
    m_capacity = std::max(m_capacity, n);
}

void CSmpStreamMemory::Release()
{
    m_items = CMemoryBlock();
    m_capacity = kInitialCapacity;
    m_allocated = 0;
    m_length = 0;
    m_tell = 0;
}

void CSmpStreamMemory::Grow(uint64_t n)
{
    if (n > m_allocated)
        Allocate(GetGrownSize(m_allocated, kFirstAllocation, n), false);
}

void CSmpStreamMemory::Reserve(uint64_t n)
{
    if (n > m_allocated)
        Allocate(n, true);
}

int32_t* CSmpStreamMemory::Span(unsigned first, unsigned count)
{
    // Must come before Items() is used, since growing moves the values to another block.
    Grow(uint64_t(first) + count);
    // With length 10, a first of 15 zeroes values 10 to 14; new values from first on are left for
    // the caller to fill.
    if (first > m_length)
        std::fill(Items() + m_length, Items() + first, 0);
    m_length = std::max(m_length, first + count);
    return Items() + first;
}

int32_t& CSmpStreamMemory::operator[](unsigned i)
{
    // A value handed out for writing may also be read first: a new one reads 0.
    const unsigned length = m_length;
    int32_t* value = Span(i, 1);
    if (i >= length)
        *value = 0;
    return *value;
}

CSmpStream& CSmpStreamMemory::operator<<(int value)
{
    *Span(m_tell++, 1) = value;
    return *this;
}

int32_t* CSmpStreamMemory::Extend(unsigned count)
{
    // Starts at the position, not the end: after a Seek back it overlays stored values.
    int32_t* out = Span(m_tell, count);
    m_tell += count;
    return out;
}

void CSmpStreamMemory::Write(const int* src, unsigned count)
{
    // Without this, an empty write after a Seek past the end would still lengthen the stream with
    // zeros.
    if (count == 0)
        return;
    std::copy(src, src + count, Extend(count));
}

void CSmpStreamMemory::WriteAt(unsigned first, const int* src, unsigned count)
{
    if (count == 0)
        return;
    std::copy(src, src + count, Span(first, count));
}

unsigned CSmpStreamMemory::ReadAt(int* dst, unsigned count, unsigned first) const
{
    // Also keeps the unsigned subtraction below from wrapping.
    if (first >= m_length)
        return 0;
    const unsigned n = std::min(count, m_length - first);
    std::copy(Items() + first, Items() + first + n, dst);
    return n;
}

unsigned CSmpStreamMemory::Read(int* dst, unsigned count) const
{
    const unsigned n = ReadAt(dst, count, m_tell);
    m_tell += n;
    return n;
}
}  // namespace Brusk::Codec
