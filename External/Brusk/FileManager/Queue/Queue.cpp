#include "External/Brusk/FileManager/Queue/Queue.h"

#include <algorithm>

namespace Brusk::FileManager::Queue
{
CQueue::CQueue(IProgress* progress) : m_progress(progress)
{
    if (m_progress)
        m_progress->OnCreate();
}

CQueue::~CQueue()
{
    for (CEntry* entry : m_entries)
        delete entry;
}

void CQueue::InsertAt(size_t index, CEntry* entry)
{
    m_entries.insert(m_entries.begin() + long(index), entry);
    if (m_progress)
        m_progress->OnAdd(*entry);
}

size_t CQueue::FindFirst(EType type, unsigned partition) const
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](CEntry const* e) {
        return e->GetType() == type && e->GetLocation().partition == partition;
    });
    return size_t(it - m_entries.begin());
}

void CQueue::Enqueue(CEntry* entry)
{
    InsertAt(m_entries.size(), entry);
}

void CQueue::EnqueueFirst(CEntry* entry)
{
    InsertAt(0, entry);
}

bool CQueue::EnqueueBefore(EType type, CEntry* entry)
{
    const size_t at = FindFirst(type, entry->GetLocation().partition);
    if (at == m_entries.size())
        return false;
    InsertAt(at, entry);
    return true;
}

bool CQueue::EnqueueBeforePartState(CEntry* entry)
{
    return EnqueueBefore(kType_PartState, entry) || EnqueueBefore(kType_PartStateAndFileList, entry);
}

bool CQueue::EnqueueBeforeEnd(CEntry* entry)
{
    return EnqueueBefore(kType_End, entry);
}

CEntry* CQueue::Peek() const
{
    return m_entries.at(0);
}

CEntry* CQueue::PeekAt(unsigned index) const
{
    return index < m_entries.size() ? m_entries[index] : nullptr;
}

CEntry* CQueue::Find(SFileSpec const& location) const
{
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](CEntry const* e) { return e->GetLocation() == location; });
    return it == m_entries.end() ? nullptr : *it;
}

bool CQueue::Remove(CEntry* entry)
{
    const auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    if (m_progress)
        m_progress->OnRemove(*entry, true);
    delete entry;
    return true;
}

CEntry* CQueue::Dequeue()
{
    CEntry* entry = Peek();
    m_entries.erase(m_entries.begin());
    m_lastType = entry->GetType();
    m_lastPartition = entry->GetLocation().partition;
    m_taken = true;
    if (m_progress)
        m_progress->OnRemove(*entry, false);
    return entry;
}

void MergeIntoFrames(CQueue& steps, CQueue& running)
{
    while (!steps.IsEmpty())
    {
        CEntry* step = steps.Dequeue();
        const SFileSpec location = step->GetLocation();
        while (!running.EnqueueBeforePartState(step))
        {
            auto* state = new CPartState(location);
            if (running.EnqueueBeforeEnd(state))
                continue;
            delete state;
            running.Enqueue(new CBegin(location));
            running.Enqueue(new CEnd(location));
        }
    }
}
}  // namespace Brusk::FileManager::Queue
