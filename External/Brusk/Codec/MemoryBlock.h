#pragma once

// Owned blocks of memory for stroke-sized data. A large block is taken from
// the system in one mapping and handed back whole when it is freed, so a
// stroke's memory leaves with the stroke. A block that its owner is about
// to write from end to end can be made present at once: the system then
// provides all its pages in one call, where writing fresh memory would stop
// for a page fault every page (a cost that can exceed the writing itself).

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Brusk::Codec
{
class CMemoryBlock
{
public:
    // Blocks from this size on are mappings of their own.
    static constexpr size_t kMappedMin = 64 * 1024;

    CMemoryBlock() = default;
    // bytes > 0; present: every byte will be written soon. Throws
    // std::bad_alloc when the memory cannot be had.
    CMemoryBlock(size_t bytes, bool present);
    // Takes a block made with new[] of the given size.
    CMemoryBlock(std::unique_ptr<uint8_t[]> block, size_t bytes) : m_data(block.release()), m_size(bytes) {}
    ~CMemoryBlock();
    CMemoryBlock(CMemoryBlock&& other) noexcept;
    CMemoryBlock& operator=(CMemoryBlock&& other) noexcept;
    CMemoryBlock(const CMemoryBlock&) = delete;
    CMemoryBlock& operator=(const CMemoryBlock&) = delete;

    uint8_t* Get() const { return m_data; }
    size_t GetSize() const { return m_size; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    void Free();

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
};
}  // namespace Brusk::Codec
