#include "External/Brusk/Codec/MemoryBlock.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Brusk::Codec;

namespace MemoryBlockTests
{
constexpr size_t kMB = 1024 * 1024;

size_t Pages(size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// Every 32-bit word of the block holds its owner's mark.
void Mark(const CMemoryBlock& block, uint32_t mark)
{
    auto* words = reinterpret_cast<uint32_t*>(block.Get());
    for (size_t i = 0; i < block.GetSize() / 4; ++i)
        words[i] = mark;
}

bool HasMark(const CMemoryBlock& block, uint32_t mark)
{
    const auto* words = reinterpret_cast<const uint32_t*>(block.Get());
    for (size_t i = 0; i < block.GetSize() / 4; ++i)
        if (words[i] != mark)
            return false;
    return true;
}

TEST(MemoryBlock, OnlyWholeBlocksOfAStrokesSizeComeFromTheRegions)
{
    struct SCase
    {
        size_t bytes;
        bool present;
        bool whole;
        bool fromRegions;
    };
    const SCase cases[] = {
        {CMemoryBlock::kRegionBlockMin - 1, true, true, false},
        {CMemoryBlock::kRegionBlockMin, true, true, true},
        {CMemoryBlock::kPopulateMin, false, false, false},
        {CMemoryBlock::kPopulateMin + 1, false, true, true},
        {CMemoryBlock::kRegionBlockMax, true, true, true},
        {CMemoryBlock::kRegionBlockMax + 1, true, true, false},
        {CMemoryBlock::kMappedMin, true, true, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        const size_t before = CMemoryBlock::S_RegionBytesInUseForTest();
        {
            CMemoryBlock block(c.bytes, c.present, c.whole);
            ASSERT_TRUE(block);
            EXPECT_EQ(block.GetSize(), c.bytes);
            EXPECT_EQ(CMemoryBlock::S_RegionBytesInUseForTest() - before, c.fromRegions ? Pages(c.bytes) : 0);
            block.Get()[0] = 1;
            block.Get()[c.bytes - 1] = 2;
#if defined(__SANITIZE_ADDRESS__)
            // Past the end of a block of the regions is as out of bounds as past one of the heap.
            if (c.fromRegions)
            {
                EXPECT_FALSE(__asan_address_is_poisoned(block.Get() + c.bytes - 1));
                EXPECT_TRUE(__asan_address_is_poisoned(block.Get() + c.bytes));
            }
#endif
            // A moved block is freed once, by its new owner.
            CMemoryBlock moved(std::move(block));
            EXPECT_FALSE(block);
            EXPECT_EQ(moved.Get()[c.bytes - 1], 2);
        }
        EXPECT_EQ(CMemoryBlock::S_RegionBytesInUseForTest(), before);
    }
}

// Threads take, write and free blocks of many sizes at once: no block may
// share a byte with another, and once all are freed the regions hold
// nothing and all but the few kept are handed back.
TEST(MemoryBlock, RegionBlocksNeverOverlapAndGoBackWhenFreed)
{
    const size_t before = CMemoryBlock::S_RegionBytesInUseForTest();
    constexpr int kThreads = 4;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] {
            std::mt19937 random(unsigned(t) + 1);
            std::vector<std::pair<std::unique_ptr<CMemoryBlock>, uint32_t>> held;
            for (uint32_t step = 0; step < 120; ++step)
            {
                if (held.size() < 12 && random() % 3 != 0)
                {
                    const size_t bytes = CMemoryBlock::kPopulateMin + random() % (3 * kMB);
                    auto block = std::make_unique<CMemoryBlock>(bytes, random() % 2 == 0, true);
                    const uint32_t mark = uint32_t(t) << 16 | step;
                    Mark(*block, mark);
                    held.emplace_back(std::move(block), mark);
                }
                else if (!held.empty())
                {
                    const size_t i = random() % held.size();
                    failures[size_t(t)] += !HasMark(*held[i].first, held[i].second);
                    held.erase(held.begin() + long(i));
                }
            }
            for (const auto& [block, mark] : held)
                failures[size_t(t)] += !HasMark(*block, mark);
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(CMemoryBlock::S_RegionBytesInUseForTest(), before);
    if (before == 0)
    {
        EXPECT_LE(CMemoryBlock::S_RegionCountForTest(), CMemoryBlock::kRegionsKept);
        // Each region left is one free room again.
        EXPECT_EQ(CMemoryBlock::S_RegionRoomCountForTest(), CMemoryBlock::S_RegionCountForTest());
    }
}

// Freed neighbours join again: a region filled with small blocks, freed
// in an order that leaves gaps between them at first, is one room again.
TEST(MemoryBlock, FreedNeighboursJoinIntoOneRoom)
{
    ASSERT_EQ(CMemoryBlock::S_RegionBytesInUseForTest(), 0u);
    // Every region kept so far is filled too, so that no room is left free.
    const size_t regions = std::max<size_t>(CMemoryBlock::S_RegionCountForTest(), 1);
    std::vector<CMemoryBlock> blocks;
    for (size_t i = 0; i < regions * CMemoryBlock::kRegionSize / (2 * kMB); ++i)
        blocks.emplace_back(2 * kMB, true, true);
    ASSERT_EQ(CMemoryBlock::S_RegionCountForTest(), regions);
    ASSERT_EQ(CMemoryBlock::S_RegionRoomCountForTest(), 0u);
    for (size_t i = 0; i < blocks.size(); i += 2)
        blocks[i] = CMemoryBlock();
    EXPECT_EQ(CMemoryBlock::S_RegionRoomCountForTest(), blocks.size() / 2);
    for (size_t i = 1; i < blocks.size(); i += 2)
        blocks[i] = CMemoryBlock();
    EXPECT_EQ(CMemoryBlock::S_RegionRoomCountForTest(), regions);
}
}  // namespace MemoryBlockTests
