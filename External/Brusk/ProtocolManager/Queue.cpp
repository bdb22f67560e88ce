/*
 * Keeps owned entries in a deque whose front is the next to run. Adding raises a total that taking
 * never lowers, so the total and the current length together tell how far a run has got.
 */
#include "External/Brusk/ProtocolManager/Queue.h"

#include <algorithm>

namespace Brusk::ProtocolManager
{
// Entries go front to back, the order in which they would have run.
CQueue::~CQueue()
{
    while (!m_entries.empty())
        m_entries.pop_front();
}

void CQueue::Enqueue(std::unique_ptr<CQueueEntry> entry)
{
    m_entries.push_back(std::move(entry));
    ++m_startSize;
}

void CQueue::EnqueueFirst(std::unique_ptr<CQueueEntry> entry)
{
    m_entries.push_front(std::move(entry));
    ++m_startSize;
}

void CQueue::Insert(uint32_t index, std::unique_ptr<CQueueEntry> entry)
{
    // The clamp keeps the iterator inside the deque: index 9 in a queue of 2 becomes 2, the end.
    m_entries.insert(m_entries.begin() + std::min<size_t>(index, m_entries.size()), std::move(entry));
    ++m_startSize;
}

std::unique_ptr<CQueueEntry> CQueue::Dequeue()
{
    if (m_entries.empty())
        return nullptr;
    std::unique_ptr<CQueueEntry> front = std::move(m_entries.front());
    m_entries.pop_front();
    // Never cleared again, so IsFirstEntry stays false from the first take on.
    m_taken = true;
    return front;
}

CQueueEntry* CQueue::Peek() const
{
    return m_entries.empty() ? nullptr : m_entries.front().get();
}

CQueueEntry* CQueue::PeekAt(uint32_t index) const
{
    return index < m_entries.size() ? m_entries[index].get() : nullptr;
}
}  // namespace Brusk::ProtocolManager
