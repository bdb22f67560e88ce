/*
 * Turns the steps entering and leaving a queue into a percentage and a time left. OnAdd and
 * OnRemove keep counts per partition, Compute weighs them by block size, and the Get overloads
 * supply the running step and its rates. A step taken out to run leaves the waiting counts but
 * stays in the total, so the work done is the total less what waits and what the running step has
 * left. OnCreate clears the counts for a new queue but keeps block sizes and measured rates, which
 * OnConnect clears.
 */
#include "External/Brusk/FileManager/Queue/Progress.h"

#include <cmath>

namespace Brusk::FileManager::Queue
{
namespace ProgressDetail
{
// In ERate order. Only the ratios between these figures reach a result, so scaling all four alike
// changes nothing.
constexpr double kReference[CProgress::kRateCnt] = {442.0, 480.0, 475.0, 530.0};
constexpr unsigned kBlockSizeUnknown = 0xFFFFFFFF;
// The waiting block counts of a partition, by step kind.
constexpr EType kBlockKinds[] = {kType_Download, kType_UploadTempFile, kType_UploadStream, kType_Erase, kType_Format};

bool AllKnown(CProgress::SRate const& rates)
{
    for (double rate : rates.rate)
        if (rate == CProgress::kUnknown)
            return false;
    return true;
}

unsigned BlocksOf(CEntry const& entry)
{
    // The cast is unchecked: each type that GetRate maps to a rate must be a CBlockBase.
    return IsBlockEntry(entry.GetType()) ? static_cast<CBlockBase const&>(entry).GetBlockCnt() : 0;
}
}  // namespace ProgressDetail

using namespace ProgressDetail;

bool IsBlockEntry(EType type)
{
    return CProgress::GetRate(type) != CProgress::kRate_None;
}

CProgress::CProgress()
{
    for (unsigned& size : m_blockSize)
        size = kBlockSizeUnknown;
    // The member initialisers leave the cache at 0.0, which would pass for a known rate, so it
    // must be filled with kUnknown here.
    RateCache_Reset();
}

void CProgress::OnCreate()
{
    m_blockBased = false;
    for (auto& kind : m_blocks)
        for (unsigned& count : kind)
            count = 0;
    for (unsigned p = 0; p < kPartitionCnt; ++p)
        m_total[p] = m_steps[p] = m_stepsWaiting[p] = 0;
    m_waiting = 0;
    m_entries = 0;
    m_highestPartition = 0;
}

void CProgress::OnAdd(CEntry const& entry)
{
    const unsigned partition = entry.GetLocation().partition;
    if (IsBlockEntry(entry.GetType()) && partition < kPartitionCnt)
    {
        const unsigned blocks = BlocksOf(entry);
        m_blockBased = true;
        m_blocks[entry.GetType()][partition] += blocks;
        m_total[partition] += blocks;
        if (partition > m_highestPartition)
            m_highestPartition = partition;
    }
    else if (partition < kPartitionCnt)
    {
        ++m_steps[partition];
        ++m_stepsWaiting[partition];
        if (partition > m_highestPartition)
            m_highestPartition = partition;
    }
    // Entries whose partition is out of range are counted here alone, so they weigh only in the
    // percentage by entries.
    ++m_waiting;
    ++m_entries;
}

void CProgress::OnRemove(CEntry const& entry, bool removed)
{
    const unsigned partition = entry.GetLocation().partition;
    if (IsBlockEntry(entry.GetType()) && partition < kPartitionCnt)
    {
        const unsigned blocks = BlocksOf(entry);
        m_blocks[entry.GetType()][partition] -= blocks;
        // A removed step will not run, so its blocks leave the total too; a step taken out to run
        // keeps them there and so counts as progress.
        if (removed)
            m_total[partition] -= blocks;
    }
    else if (partition < kPartitionCnt)
    {
        --m_stepsWaiting[partition];
        if (removed)
            --m_steps[partition];
    }
    --m_waiting;
}

void CProgress::OnConnect()
{
    for (unsigned& size : m_blockSize)
        size = kBlockSizeUnknown;
    RateCache_Reset();
}

void CProgress::OnConnect_SetBlockSize(unsigned partition, unsigned bytes)
{
    if (partition < kPartitionCnt)
        m_blockSize[partition] = bytes;
}

void CProgress::RateCache_Reset()
{
    for (unsigned k = 0; k < kRateCnt; ++k)
    {
        m_reference[k] = kReference[k];
        for (double& rate : m_cache[k])
            rate = kUnknown;
    }
}

void CProgress::Hack_DecreaseEraseBlockCnt(unsigned partition, unsigned blocks)
{
    if (partition >= kPartitionCnt)
        return;
    m_blocks[kType_Erase][partition] -= blocks;
    m_total[partition] -= blocks;
}

unsigned CProgress::GetCnt(EBlock block, unsigned partition) const
{
    if (partition >= kPartitionCnt)
        return 0;
    switch (block)
    {
    case kBlock_Upload:
        return m_blocks[kType_UploadTempFile][partition] + m_blocks[kType_UploadStream][partition];
    case kBlock_Download:
        return m_blocks[kType_Download][partition];
    case kBlock_Erase:
        return m_blocks[kType_Erase][partition];
    case kBlock_Format:
        return m_blocks[kType_Format][partition];
    case kBlock_Total:
        // Includes the blocks of steps already taken out to run, unlike the waiting counts above,
        // and leaves out steps without blocks.
        return m_total[partition];
    default:
        return 0;
    }
}

wxString CProgress::GetRateName(ERate rate)
{
    switch (rate)
    {
    case kRate_Upload:
        return wxS("Upload");
    case kRate_Download:
        return wxS("Download");
    case kRate_Erase:
        return wxS("Erase");
    case kRate_Format:
        return wxS("Format");
    default:
        return wxS("Unknown");
    }
}

CProgress::ERate CProgress::GetRate(EType type)
{
    switch (type)
    {
    case kType_Download:
        return kRate_Download;
    case kType_UploadTempFile:
    case kType_UploadStream:
        return kRate_Upload;
    case kType_Erase:
        return kRate_Erase;
    case kType_Format:
        return kRate_Format;
    default:
        return kRate_None;
    }
}

void CProgress::RateCache_Get(ERate kind, unsigned partition, double measured, SRate& out)
{
    if (partition >= kPartitionCnt)
        return;
    // Without a usable measurement the cached rates go out as they are, gaps included, and nothing
    // is stored.
    if (kind >= kRateCnt || measured == kUnknown)
    {
        for (unsigned k = 0; k < kRateCnt; ++k)
            out.rate[k] = m_cache[k][partition];
        return;
    }
    m_cache[kind][partition] = measured;
    // A rate measured earlier wins over a derived one, and derived rates are not cached, so they
    // never pass for measured ones. With only an upload rate of 400 measured, download becomes 480
    // / 442 * 400, about 434.4.
    for (unsigned k = 0; k < kRateCnt; ++k)
    {
        if (k == kind)
            out.rate[k] = measured;
        else if (m_cache[k][partition] != kUnknown)
            out.rate[k] = m_cache[k][partition];
        else
            out.rate[k] = m_reference[k] / m_reference[kind] * measured;
    }
}

void CProgress::Get(CEntry const& step, double value, double rate, ICallback::SInfo& info)
{
    info.value = value;
    info.rate = rate;
    SRate rates;
    RateCache_Get(GetRate(step.GetType()), step.GetLocation().partition, rate, rates);
    Get(step, value, rates, info);
}

void CProgress::Get(unsigned partition, ICallback::SInfo& info) const
{
    // kType_Partition is no block step, so Compute adds no running rest, and the default rates are
    // all unknown, so no estimate is given.
    Compute(kType_Partition, SFileSpec(partition, 0xFFFFFFFF, 0xFFFFFFFF), 0, 0.0, SRate(), info);
}

void CProgress::Get(CEntry const& step, double value, SRate const& rates, ICallback::SInfo& info) const
{
    Compute(step.GetType(), step.GetLocation(), BlocksOf(step), value, rates, info);
}

void CProgress::GetWithin(double fraction, ICallback::SInfo& info) const
{
    // The running step has left the waiting ones already.
    const double done = m_entries - m_waiting - 1 + fraction;
    if (m_blockBased || m_entries == 0 || done < 0)
    {
        Compute(kType_Partition, SFileSpec(), 0, 0.0, SRate(), info);
        return;
    }
    // Of 4 entries with 2 waiting and the running one half done, 4 - 2 - 1 + 0.5 = 1.5 are done,
    // which gives 37.
    info.percent = std::floor(done / m_entries * 100.0);
    info.estimateValid = false;
}

double CProgress::BlockSize(unsigned partition) const
{
    // Zero stands for an unknown size or a partition out of range; Compute skips such partitions.
    return partition < kPartitionCnt && m_blockSize[partition] != kBlockSizeUnknown ? double(m_blockSize[partition])
                                                                                    : 0.0;
}

void CProgress::Compute(EType type, SFileSpec const& location, unsigned blocks, double value, SRate const& rates,
                        ICallback::SInfo& info) const
{
    // Rounded down to a whole number, while the percentage by blocks keeps its fraction.
    const double byEntries = m_entries == 0 ? 0.0 : std::floor(double(m_entries - m_waiting) / m_entries * 100.0);
    if (!m_blockBased)
    {
        info.percent = byEntries;
        info.estimateValid = false;
        return;
    }

    const bool known = AllKnown(rates);
    double current = 0.0;
    double seconds = 0.0;
    if (IsBlockEntry(type))
    {
        // The running step is no longer among the waiting blocks, so its rest is added apart: 10
        // blocks of 1024 bytes at 50 percent leave 5120 bytes.
        current = BlockSize(location.partition) * ((100.0 - value) * blocks / 100.0);
        if (known)
            seconds = current / 1024.0 / rates.rate[GetRate(type)];
    }

    double total = 0.0;
    double waiting = 0.0;
    for (unsigned p = 0; p <= m_highestPartition && p < kPartitionCnt; ++p)
    {
        const double size = BlockSize(p);
        if (size == 0.0)
            continue;
        // Each step without blocks weighs one block in total and waiting but adds nothing to
        // seconds.
        total += size * (double(m_total[p]) + m_steps[p]);
        waiting += size * m_stepsWaiting[p];
        for (EType kind : kBlockKinds)
            waiting += size * m_blocks[kind][p];
        if (known)
            seconds += size / 1024.0 *
                       (m_blocks[kType_Download][p] / rates.rate[kRate_Download] +
                        m_blocks[kType_Erase][p] / rates.rate[kRate_Erase] +
                        m_blocks[kType_Format][p] / rates.rate[kRate_Format] +
                        (m_blocks[kType_UploadTempFile][p] + m_blocks[kType_UploadStream][p]) / rates.rate[kRate_Upload]);
    }
    info.estimateValid = known;
    // secondsLeft keeps its former value when a rate is missing, so readers must look at
    // estimateValid first.
    if (known)
        info.secondsLeft = seconds;
    // Without a block total (every block size unknown) the entries count.
    info.percent = total == 0.0 ? byEntries : (total - (current + waiting)) / total * 100.0;
}
}  // namespace Brusk::FileManager::Queue
