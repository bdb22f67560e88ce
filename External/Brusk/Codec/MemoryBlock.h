#pragma once

// Owned blocks of memory for stroke-sized data.
//
// A block of 16 KB to 16 MB that its owner writes from end to end (a
// decoded stroke, a coded stroke of known length, a file's payload) comes
// from large regions of the address space that the system may back with
// huge pages: making memory present one small page at a time costs more
// than decoding into it, above all on a virtual machine, while a huge page
// takes one step for 512 of them. Freed blocks are reused. A region is
// handed back to the system as soon as no block in it is in use, so a
// file's memory goes when its strokes go, but for two regions (64 MB at
// most) that stay for the next file. A very large block is a mapping of its
// own, handed back whole when it is freed. Any other block comes from the
// heap, as do blocks that grow as they are written: short-lived, with sizes
// that double, which the heap serves well. Memory of a region is handed
// back a region at a time, never a stroke at a time: handing back makes
// every processor the program ran on drop its address translations, a wait
// of milliseconds on a busy or virtual machine.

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
    // The regions' size, and the sizes of the blocks taken from them.
    static constexpr size_t kRegionSize = 32 * 1024 * 1024;
    static constexpr size_t kRegionBlockMin = 16 * 1024;
    static constexpr size_t kRegionBlockMax = kRegionSize / 2;
    // Regions without blocks kept for the next file.
    static constexpr size_t kRegionsKept = 2;

    CMemoryBlock() = default;
    // bytes > 0; whole: every byte will be written; present: soon, so the
    // memory is made present now. Throws std::bad_alloc when the memory
    // cannot be had.
    CMemoryBlock(size_t bytes, bool present, bool whole);
    CMemoryBlock(size_t bytes, bool present) : CMemoryBlock(bytes, present, present) {}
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

    // Bytes of the regions in use by blocks, the regions held, and the
    // stretches of free room in them.
    static size_t S_RegionBytesInUseForTest();
    static size_t S_RegionCountForTest();
    static size_t S_RegionRoomCountForTest();

private:
    enum EKind : uint8_t
    {
        kKind_Heap,
        kKind_Mapped,
        kKind_Region,
    };

    void Free();

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    EKind m_kind = kKind_Heap;
};
}  // namespace Brusk::Codec
