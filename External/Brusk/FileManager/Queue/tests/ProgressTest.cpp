/*
 * Drives CProgress through a real CQueue and checks the percentages, rates and estimates it
 * reports. The tests typically set a block size, enqueue steps, dequeue one as the running step
 * and ask for the progress at a given value. The progress object is declared before the queue that
 * points to it, so it is destroyed later. Dequeued steps belong to the test, which deletes them.
 */
#include "External/Brusk/FileManager/Queue/Progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Brusk::FileManager;
using namespace Brusk::FileManager::Queue;

namespace
{
constexpr double kUnknown = CProgress::kUnknown;

CDownload* Download(unsigned partition, unsigned blocks)
{
    return new CDownload(SFileSpec(partition, 0, 0), CLocalFilePtr(), blocks);
}

TEST(TransferProgress, CountsEntriesWithoutBlocks)
{
    struct
    {
        const char* name;
        unsigned entries;
        unsigned taken;
        double percent;
    } const cases[] = {
        {"two of four", 4, 2, 50.0},
        {"one of three, whole number", 3, 1, 33.0},
        {"none taken", 3, 0, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CProgress progress;
        CQueue queue(&progress);
        for (unsigned i = 0; i < c.entries; ++i)
            queue.Enqueue(new CDelete(SFileSpec(1, 0, i), 10));
        for (unsigned i = 0; i < c.taken; ++i)
            delete queue.Dequeue();
        ICallback::SInfo info;
        // A marker value: without an estimate, secondsLeft must come back unchanged.
        info.secondsLeft = 7.0;
        progress.Get(1, info);
        EXPECT_FALSE(progress.IsBlockBased()) << "a delete is not weighed by its blocks";
        // One of three taken is 33.33 percent, rounded down to 33, so the exact comparison holds.
        EXPECT_EQ(info.percent, c.percent);
        EXPECT_FALSE(info.estimateValid);
        EXPECT_EQ(info.secondsLeft, 7.0);
    }
}

TEST(TransferProgress, RunningDownloadWeighsItsOwnRest)
{
    CProgress progress;
    progress.OnConnect_SetBlockSize(1, 1024);
    CQueue queue(&progress);
    queue.Enqueue(Download(1, 10));
    queue.Enqueue(Download(1, 10));
    std::unique_ptr<CEntry> running(queue.Dequeue());
    ICallback::SInfo info;
    // Of 20 blocks, 10 wait and half of the running 10 remain, so 20 - 15 = 5 are done, 25
    // percent.
    progress.Get(*running, 50.0, kUnknown, info);
    EXPECT_TRUE(progress.IsBlockBased());
    EXPECT_DOUBLE_EQ(info.percent, 25.0);
    EXPECT_EQ(info.value, 50.0);
    EXPECT_EQ(info.rate, kUnknown);
    EXPECT_FALSE(info.estimateValid) << "no rate measured yet";
    // Taking the first download out lowers the waiting count but not the total.
    EXPECT_EQ(progress.GetCnt(CProgress::kBlock_Download, 1), 10u);
    EXPECT_EQ(progress.GetCnt(CProgress::kBlock_Total, 1), 20u);
}

TEST(TransferProgress, StepsWithoutBlocksWeighOneBlockEach)
{
    // Deletes queued before a download: the bar moves while they run.
    CProgress progress;
    progress.OnConnect_SetBlockSize(1, 1024);
    CQueue queue(&progress);
    queue.Enqueue(new CDelete(SFileSpec(1, 0, 0), 10));
    queue.Enqueue(new CDelete(SFileSpec(1, 0, 1), 10));
    queue.Enqueue(Download(1, 2));
    // The total weighs four blocks, one for each delete and two for the download, so each delete
    // taken out adds 25 percent.
    ICallback::SInfo info;
    progress.Get(1, info);
    EXPECT_DOUBLE_EQ(info.percent, 0.0);
    delete queue.Dequeue();
    progress.Get(1, info);
    EXPECT_DOUBLE_EQ(info.percent, 25.0);
    delete queue.Dequeue();
    progress.Get(1, info);
    EXPECT_DOUBLE_EQ(info.percent, 50.0);
    std::unique_ptr<CEntry> running(queue.Dequeue());
    progress.Get(*running, 50.0, kUnknown, info);
    EXPECT_DOUBLE_EQ(info.percent, 75.0);
    EXPECT_EQ(progress.GetCnt(CProgress::kBlock_Total, 1), 2u) << "the block counts are the downloads' only";
}

TEST(TransferProgress, UnmeasuredKindsFollowTheReferenceRatios)
{
    CProgress progress;
    progress.OnConnect_SetBlockSize(2, 1024);
    CQueue queue(&progress);
    queue.Enqueue(new CUploadStream(SFileSpec(2, 0, 0), nullptr, 10));
    queue.Enqueue(Download(2, 10));
    std::unique_ptr<CEntry> running(queue.Dequeue());
    ICallback::SInfo info;
    // Stores 400 as the upload rate of partition 2 and derives the other three from it.
    progress.Get(*running, 0.0, 400.0, info);
    ASSERT_TRUE(info.estimateValid);
    const double download = 480.0 / 442.0 * 400.0;
    EXPECT_NEAR(download, 434.4, 0.05);
    // Both steps hold 10 blocks of 1 KB: the running upload at 0 percent takes 10 / 400 seconds,
    // and the waiting download uses the derived rate.
    EXPECT_NEAR(info.secondsLeft, 10.0 / 400.0 + 10.0 / download, 1e-12);

    CProgress::SRate rates;
    progress.RateCache_Get(CProgress::kRate_Download, 2, 500.0, rates);
    EXPECT_EQ(rates.rate[CProgress::kRate_Upload], 400.0) << "the measured upload rate is kept";
    EXPECT_EQ(rates.rate[CProgress::kRate_Download], 500.0);
    // Format is still unmeasured and follows the rate just passed in, 530 / 480 * 500 or about
    // 552.1, not the stored upload rate.
    EXPECT_NEAR(rates.rate[CProgress::kRate_Format], 530.0 / 480.0 * 500.0, 1e-9);

    CProgress::SRate other;
    // kRate_None names no cache row, so the 900 is not stored and only cached rates come back.
    progress.RateCache_Get(CProgress::kRate_None, 3, 900.0, other);
    EXPECT_EQ(other.rate[CProgress::kRate_Upload], kUnknown) << "another partition has no rates";

    progress.OnConnect();
    // Passing kUnknown only reads the cache, so there is no measurement that could fill the gaps.
    progress.RateCache_Get(CProgress::kRate_Erase, 2, kUnknown, other);
    EXPECT_EQ(other.rate[CProgress::kRate_Upload], kUnknown) << "a new connection forgets the rates";
}

TEST(TransferProgress, RemovedStepLeavesTheTotal)
{
    CProgress progress;
    progress.OnConnect_SetBlockSize(0, 512);
    CQueue queue(&progress);
    queue.Enqueue(new CErase(SFileSpec(0), 10));
    auto* absorbed = new CErase(SFileSpec(0), 30);
    queue.Enqueue(absorbed);
    std::unique_ptr<CEntry> running(queue.Dequeue());
    // Remove deletes the step, so absorbed must not be used afterwards. The total falls from 40
    // blocks to 10.
    ASSERT_TRUE(queue.Remove(absorbed));
    EXPECT_EQ(progress.GetCnt(CProgress::kBlock_Total, 0), 10u);
    ICallback::SInfo info;
    // The running step is finished and nothing waits, so all 10 remaining blocks count as done.
    progress.Get(*running, 100.0, kUnknown, info);
    EXPECT_DOUBLE_EQ(info.percent, 100.0);

    progress.Hack_DecreaseEraseBlockCnt(0, 4);
    EXPECT_EQ(progress.GetCnt(CProgress::kBlock_Total, 0), 6u);
}

TEST(TransferProgress, UnknownBlockSizesAreLeftOut)
{
    CProgress progress;
    progress.OnConnect_SetBlockSize(1, 1024);
    CQueue queue(&progress);
    queue.Enqueue(Download(1, 10));
    queue.Enqueue(Download(3, 1000));
    queue.Enqueue(Download(1, 10));
    std::unique_ptr<CEntry> running(queue.Dequeue());
    ICallback::SInfo info;
    // Only partition 1 has a size, so the total is 20 blocks: 10 running with nothing done and 10
    // waiting.
    progress.Get(*running, 0.0, kUnknown, info);
    EXPECT_DOUBLE_EQ(info.percent, 0.0);
    progress.Get(*running, 100.0, kUnknown, info);
    EXPECT_DOUBLE_EQ(info.percent, 50.0) << "partition 3's blocks count nowhere";
}

TEST(TransferProgress, NoBlockTotalNeverDividesByZero)
{
    struct
    {
        const char* name;
        unsigned entries;
        double percent;
    } const cases[] = {
        {"no entries", 0, 0.0},
        {"block sizes unknown: by entries", 4, 25.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CProgress progress;
        CQueue queue(&progress);
        for (unsigned i = 0; i < c.entries; ++i)
            queue.Enqueue(Download(4, 10));
        // Dequeue needs an entry, so the empty case has no running step and asks by partition
        // instead.
        std::unique_ptr<CEntry> running(c.entries ? queue.Dequeue() : nullptr);
        ICallback::SInfo info;
        if (running)
            progress.Get(*running, 30.0, kUnknown, info);
        else
            progress.Get(4, info);
        EXPECT_TRUE(std::isfinite(info.percent));
        // With no block size known, one entry taken out of four gives 25; the 30 percent of the
        // running step has no weight.
        EXPECT_EQ(info.percent, c.percent);
    }
}

TEST(TransferProgress, Kinds)
{
    struct
    {
        EType type;
        bool block;
        CProgress::ERate rate;
    } const cases[] = {
        {kType_Download, true, CProgress::kRate_Download}, {kType_UploadTempFile, true, CProgress::kRate_Upload},
        {kType_UploadStream, true, CProgress::kRate_Upload}, {kType_Erase, true, CProgress::kRate_Erase},
        {kType_Format, true, CProgress::kRate_Format},     {kType_Delete, false, CProgress::kRate_None},
        {kType_Begin, false, CProgress::kRate_None},       {kType_Partition, false, CProgress::kRate_None},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(IsBlockEntry(c.type), c.block);
        EXPECT_EQ(CProgress::GetRate(c.type), c.rate);
    }
    EXPECT_EQ(CProgress::GetRateName(CProgress::kRate_Erase), "Erase");
    // ERate and EBlock have a fixed underlying type, so casting a value outside their enumerators
    // is well defined and reaches the default branches.
    EXPECT_EQ(CProgress::GetRateName(CProgress::ERate(7)), "Unknown");
    EXPECT_EQ(CProgress().GetCnt(CProgress::EBlock(5), 0), 0u);
}
}  // namespace
