#include "External/Brusk/Codec/SmpStream.h"

#include <algorithm>
#include <cstring>

namespace Brusk::Codec
{
const int32_t CSmpStreamMemory::s_kUnwritten = 0;

void CSmpStreamMemory::Grow(uint64_t n)
{
    if (n <= m_allocated)
        return;
    uint64_t allocated = m_allocated ? m_allocated : kFirstAllocation;
    while (allocated < n)
        allocated *= 2;
    std::unique_ptr<int32_t[]> items(new int32_t[allocated]());
    if (m_length)
        std::memcpy(items.get(), m_items.get(), size_t(m_length) * sizeof(int32_t));
    m_items = std::move(items);
    m_allocated = allocated;
    m_capacity = std::max(m_capacity, allocated);
}

int32_t& CSmpStreamMemory::operator[](unsigned i)
{
    Grow(uint64_t(i) + 1);
    m_length = std::max(m_length, i + 1);
    return m_items[i];
}

CSmpStream& CSmpStreamMemory::operator<<(int value)
{
    Grow(uint64_t(m_tell) + 1);
    m_items[m_tell++] = value;
    m_length = std::max(m_length, m_tell);
    return *this;
}

void CSmpStreamMemory::Write(const int* src, unsigned count)
{
    if (count == 0)
        return;
    Grow(uint64_t(m_tell) + count);
    std::copy(src, src + count, m_items.get() + m_tell);
    m_tell += count;
    m_length = std::max(m_length, m_tell);
}

void CSmpStreamMemory::WriteAt(unsigned first, const int* src, unsigned count)
{
    if (count == 0)
        return;
    Grow(uint64_t(first) + count);
    std::copy(src, src + count, m_items.get() + first);
    m_length = std::max(m_length, first + count);
}

unsigned CSmpStreamMemory::ReadAt(int* dst, unsigned count, unsigned first) const
{
    if (first >= m_length)
        return 0;
    const unsigned n = std::min(count, m_length - first);
    std::copy(m_items.get() + first, m_items.get() + first + n, dst);
    return n;
}

unsigned CSmpStreamMemory::Read(int* dst, unsigned count) const
{
    const unsigned n = ReadAt(dst, count, m_tell);
    m_tell += n;
    return n;
}
}  // namespace Brusk::Codec
