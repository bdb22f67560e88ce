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
        return !item.wholePartition && (partition == kEveryPartition || item.spec.partition == partition);
    });
    m_pending.emplace_back(partition);
    Delayed(CollectMs());
}

void CInvalidate::Enqueue(const SFileSpec& file)
{
    if (file.partition >= kPartitionLimit)
        return;
    if (IsEnqueued(file.partition) || IsEnqueued(file))
        return;
    m_pending.emplace_back(file);
    Delayed(CollectMs());
}

bool CInvalidate::IsEnqueued(uint32_t partition) const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const SInvalidate& item) {
        return item.wholePartition && item.spec.partition == partition;
    });
}

bool CInvalidate::IsEnqueued(const SFileSpec& file) const
{
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [&](const SInvalidate& item) { return !item.wholePartition && item.spec == file; });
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
}
}  // namespace Brusk::ProtocolManager
