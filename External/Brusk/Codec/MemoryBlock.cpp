#include "External/Brusk/Codec/MemoryBlock.h"

#include <algorithm>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace Brusk::Codec
{
CMemoryBlock::CMemoryBlock(size_t bytes, bool present) : m_size(bytes)
{
    if (bytes >= kMappedMin)
    {
        const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (present ? MAP_POPULATE : 0);
        void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<uint8_t*>(block);
        m_mapped = true;
        return;
    }
    m_data = new uint8_t[bytes];
    if (present && bytes >= kPopulateMin)
        MakePresent(0, bytes);
}

void CMemoryBlock::MakePresent(size_t offset, size_t length) const
{
    if (!m_data || offset >= m_size)
        return;
    length = std::min(length, m_size - offset);
    // The pages the range spans whole, present in one call rather than one
    // page fault each (which on a virtual machine costs more than writing
    // the page).
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(m_data + offset) + page - 1) / page * page;
    const uintptr_t end = (uintptr_t(m_data + offset) + length) / page * page;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

CMemoryBlock::~CMemoryBlock() { Free(); }

CMemoryBlock::CMemoryBlock(CMemoryBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, false))
{
}

CMemoryBlock& CMemoryBlock::operator=(CMemoryBlock&& other) noexcept
{
    if (this != &other)
    {
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

void CMemoryBlock::Free()
{
    if (m_mapped)
        munmap(m_data, m_size);
    else
        delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
}
}  // namespace Brusk::Codec
