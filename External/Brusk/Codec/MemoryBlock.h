#pragma once

// Owned blocks of memory for stroke-sized data. A very large block is taken
// from the system in one mapping and handed back whole when it is freed; a
// block that its owner is about to write from end to end is then made
// present at once, in one call instead of a page fault every page. Blocks
// of a stroke's size come from the heap: handing a mapping back makes every
// processor the program ran on drop its address translations, a wait of
// milliseconds each time on a busy or virtual machine, which made freeing
// a file's strokes one by one cost more than coding them on many threads.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Brusk::Codec
{
class CMemoryBlock
{
public:
    // Blocks from this size on are mappings of their own.
    static constexpr size_t kMappedMin = 32 * 1024 * 1024;
    // Smaller blocks to be written whole are made present from this size on.
    static constexpr size_t kPopulateMin = 256 * 1024;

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

    // Makes the whole pages of [offset, offset + length) present at once,
    // for a block to be written there soon; where the system cannot, they
    // fault in as they are written.
    void MakePresent(size_t offset, size_t length) const;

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
