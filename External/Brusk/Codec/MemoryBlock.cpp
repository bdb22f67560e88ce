#include "External/Brusk/Codec/MemoryBlock.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace Brusk::Codec
{
namespace
{
constexpr size_t kHugePage = 2 * 1024 * 1024;
constexpr size_t kRegionSize = CMemoryBlock::kRegionSize;

// Under the address checker the room of the regions that no block holds,
// and the end of a block's last page, may not be touched: an overrun of a
// block is caught as it would be past a block of the heap.
void Hide(const uint8_t* memory, size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    __asan_poison_memory_region(memory, bytes);
#else
    (void)memory;
    (void)bytes;
#endif
}

void Show(const uint8_t* memory, size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    __asan_unpoison_memory_region(memory, bytes);
#else
    (void)memory;
    (void)bytes;
#endif
}

size_t PageSize()
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// The regions blocks are taken from. Blocks are whole pages, so no two
// blocks share a page (nor the threads writing them a cache line), and the
// free space of a region is kept as extents that never touch each other.
class CRegions
{
public:
    static CRegions& Get()
    {
        // Never destroyed: a block may be freed while the program ends.
        static CRegions* regions = new CRegions;
        return *regions;
    }

    // nullptr when no region can be had.
    uint8_t* Take(size_t bytes)
    {
        const size_t n = RoundUp(bytes);
        std::lock_guard hold(m_lock);
        uint8_t* block = nullptr;
        for (auto& region : m_regions)
            if ((block = region->Take(n)))
                break;
        if (!block)
        {
            auto region = SRegion::Map();
            if (!region)
                return nullptr;
            block = region->Take(n);
            m_regions.push_back(std::move(region));
        }
        m_inUse += n;
        Show(block, bytes);
        return block;
    }

    void Give(uint8_t* block, size_t bytes)
    {
        const size_t n = RoundUp(bytes);
        std::unique_ptr<SRegion> unused;
        {
            std::lock_guard hold(m_lock);
            auto it = std::find_if(m_regions.begin(), m_regions.end(), [block](const auto& r) { return r->Holds(block); });
            if (it == m_regions.end())
                return;
            // Before another thread can take the room and show it again.
            Hide(block, n);
            (*it)->Give(block, n);
            m_inUse -= n;
            if ((*it)->used > 0)
                return;
            // A few regions without blocks stay, memory and all, for the
            // next file: its blocks then neither map a region nor make their
            // memory present again, which on many threads at once costs more
            // than decoding into it.
            const auto empty = std::count_if(m_regions.begin(), m_regions.end(), [](const auto& r) { return r->used == 0; });
            if (size_t(empty) <= CMemoryBlock::kRegionsKept)
                return;
            unused = std::move(*it);
            m_regions.erase(it);
        }
        // Out of the lock: handing memory back waits for every processor.
    }

    size_t InUse()
    {
        std::lock_guard hold(m_lock);
        return m_inUse;
    }

    size_t Count()
    {
        std::lock_guard hold(m_lock);
        return m_regions.size();
    }

    size_t Rooms()
    {
        std::lock_guard hold(m_lock);
        size_t rooms = 0;
        for (const auto& region : m_regions)
            rooms += region->free.size();
        return rooms;
    }

private:
    struct SRegion
    {
        uint8_t* base = nullptr;
        size_t used = 0;
        // Offset to length.
        std::map<size_t, size_t> free;

        static std::unique_ptr<SRegion> Map()
        {
            // Mapped with room to start on a huge page boundary.
            const size_t span = kRegionSize + kHugePage;
            void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (mapped == MAP_FAILED)
                return nullptr;
            uint8_t* const start = static_cast<uint8_t*>(mapped);
            uint8_t* const base = reinterpret_cast<uint8_t*>((uintptr_t(start) + kHugePage - 1) / kHugePage * kHugePage);
            if (base > start)
                munmap(start, size_t(base - start));
            if (start + span > base + kRegionSize)
                munmap(base + kRegionSize, size_t(start + span - (base + kRegionSize)));
            // Only a hint: without huge pages the region works the same.
            madvise(base, kRegionSize, MADV_HUGEPAGE);
            Hide(base, kRegionSize);
            auto region = std::make_unique<SRegion>();
            region->base = base;
            region->free.emplace(0, kRegionSize);
            return region;
        }

        ~SRegion()
        {
            if (!base)
                return;
            // The addresses may serve the heap next.
            Show(base, kRegionSize);
            munmap(base, kRegionSize);
        }

        bool Holds(const uint8_t* block) const { return block >= base && block < base + kRegionSize; }

        // The first extent long enough, from its start.
        uint8_t* Take(size_t n)
        {
            for (auto it = free.begin(); it != free.end(); ++it)
            {
                if (it->second < n)
                    continue;
                const size_t offset = it->first;
                const size_t rest = it->second - n;
                free.erase(it);
                if (rest > 0)
                    free.emplace(offset + n, rest);
                used += n;
                return base + offset;
            }
            return nullptr;
        }

        void Give(uint8_t* block, size_t n)
        {
            size_t offset = size_t(block - base);
            size_t length = n;
            auto next = free.lower_bound(offset);
            if (next != free.end() && next->first == offset + length)
            {
                length += next->second;
                next = free.erase(next);
            }
            if (next != free.begin())
            {
                auto before = std::prev(next);
                if (before->first + before->second == offset)
                {
                    offset = before->first;
                    length += before->second;
                    free.erase(before);
                }
            }
            free.emplace(offset, length);
            used -= n;
        }
    };

    static size_t RoundUp(size_t bytes) { return (bytes + PageSize() - 1) / PageSize() * PageSize(); }

    std::mutex m_lock;
    std::vector<std::unique_ptr<SRegion>> m_regions;
    size_t m_inUse = 0;
};
}  // namespace

CMemoryBlock::CMemoryBlock(size_t bytes, bool present, bool whole) : m_size(bytes)
{
    if (bytes >= kMappedMin)
    {
        void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<uint8_t*>(block);
        m_kind = kKind_Mapped;
        madvise(block, bytes, MADV_HUGEPAGE);
        if (present)
            MakePresent(0, bytes);
        return;
    }
    if (whole && bytes >= kRegionBlockMin && bytes <= kRegionBlockMax)
    {
        m_data = CRegions::Get().Take(bytes);
        if (m_data)
        {
            m_kind = kKind_Region;
            if (present)
                MakePresent(0, bytes);
            return;
        }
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
    const uintptr_t page = PageSize();
    const uintptr_t begin = (uintptr_t(m_data + offset) + page - 1) / page * page;
    const uintptr_t end = (uintptr_t(m_data + offset) + length) / page * page;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

CMemoryBlock::~CMemoryBlock() { Free(); }

CMemoryBlock::CMemoryBlock(CMemoryBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_kind(std::exchange(other.m_kind, kKind_Heap))
{
}

CMemoryBlock& CMemoryBlock::operator=(CMemoryBlock&& other) noexcept
{
    if (this != &other)
    {
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_kind = std::exchange(other.m_kind, kKind_Heap);
    }
    return *this;
}

void CMemoryBlock::Free()
{
    if (m_data)
    {
        switch (m_kind)
        {
        case kKind_Mapped: munmap(m_data, m_size); break;
        case kKind_Region: CRegions::Get().Give(m_data, m_size); break;
        case kKind_Heap: delete[] m_data; break;
        }
    }
    m_data = nullptr;
    m_size = 0;
    m_kind = kKind_Heap;
}

size_t CMemoryBlock::S_RegionBytesInUseForTest() { return CRegions::Get().InUse(); }

size_t CMemoryBlock::S_RegionCountForTest() { return CRegions::Get().Count(); }

size_t CMemoryBlock::S_RegionRoomCountForTest() { return CRegions::Get().Rooms(); }
}  // namespace Brusk::Codec
