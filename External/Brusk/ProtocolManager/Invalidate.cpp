/*
 * Collects change reports in one pending list and offers it to the owner when a one-shot timer
 * fires. m_wholePartitions and m_files mirror m_pending, so a change to the list must update them
 * as well. An accepted list is emptied by the owner's call of Reset, not by Send.
 */
#include "External/Brusk/ProtocolManager/Invalidate.h"

#include <algorithm>

namespace Brusk::ProtocolManager
{
using Pellix::Protocol::FileTransfer::SFileSpec;

namespace InvalidateDetail
{
unsigned g_collectMs = 0;
unsigned g_retryMs = 0;

// Partitions 0 to 31 exist on an instrument; 33 means all of them.
constexpr uint32_t kPartitionLimit = 32;

unsigned CollectMs()
{
    return g_collectMs ? g_collectMs : CInvalidate::kCollectMs;
}

unsigned RetryMs()
{
    return g_retryMs ? g_retryMs : CInvalidate::kRetryMs;
}
}  // namespace InvalidateDetail

using namespace InvalidateDetail;

void CInvalidate::S_SetIntervalsForTests(unsigned collectMs, unsigned retryMs)
{
    g_collectMs = collectMs;
    g_retryMs = retryMs;
}

CInvalidate::CInvalidate(IInvalidate& owner) : m_owner(owner) {}

CInvalidate::~CInvalidate()
{
    if (IsRunning())
        Stop();
}

void CInvalidate::Enqueue(uint32_t partition)
{
    if (partition >= kPartitionLimit && partition != kEveryPartition)
        return;
    if (IsEnqueued(partition))
        return;
    // Re-reading the partition covers its files; re-reading all covers all files.
    std::erase_if(m_pending, [&](const SInvalidate& item) {
        // With files of partitions 2 and 5 pending, enqueuing 2 drops the first and enqueuing 33
        // drops both. Whole-partition items stay.
        const bool covered =
            !item.wholePartition && (partition == kEveryPartition || item.spec.partition == partition);
        if (covered)
            m_files.erase(item.spec);
        return covered;
    });
    m_pending.emplace_back(partition);
    m_wholePartitions.set(partition);
    // A new item restarts the wait, so a steady run of reports goes on being collected.
    Delayed(CollectMs());
}

void CInvalidate::Enqueue(const SFileSpec& file)
{
    if (file.partition >= kPartitionLimit)
        return;
    // The insert both tests and records the file: a duplicate neither grows the list nor restarts
    // the timer.
    if (IsEnqueued(file.partition) || !m_files.insert(file).second)
        return;
    m_pending.emplace_back(file);
    Delayed(CollectMs());
}

bool CInvalidate::IsEnqueued(uint32_t partition) const
{
    return partition < m_wholePartitions.size() && m_wholePartitions.test(partition);
}

bool CInvalidate::IsEnqueued(const SFileSpec& file) const
{
    return m_files.count(file) != 0;
}

void CInvalidate::Delayed(unsigned ms)
{
    StartOnce(int(ms));
}

bool CInvalidate::Send()
{
    if (m_pending.empty())
        return false;
    if (m_owner.Invalidate_OnSend(m_pending))
        return true;
    Delayed(RetryMs());
    return false;
}

void CInvalidate::Notify()
{
    Send();
}

void CInvalidate::Reset()
{
    if (IsRunning())
        Stop();
    m_pending.clear();
    m_wholePartitions.reset();
    m_files.clear();
}
}  // namespace Brusk::ProtocolManager
