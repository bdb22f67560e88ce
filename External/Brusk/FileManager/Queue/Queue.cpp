/*
 * Keeps an ordered list of owned steps, reports what enters and leaves it to an optional observer,
 * and merges one queue into the partition frames of another. Single insertions go through InsertAt
 * and removals through EraseAt, which also correct the remembered FindFirst positions. When no
 * step marks a frame, MergeIntoFrames rebuilds the running queue's list directly, and must then
 * drop those positions and notify the observer itself.
 */
#include "External/Brusk/FileManager/Queue/Queue.h"

#include <algorithm>
#include <map>
#include <vector>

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
    const EType type = entry->GetType();
    const unsigned partition = entry->GetLocation().partition;
    // A remembered first position changes only if the new entry lands at or before it. With a
    // first at 3, another kind put at 3 shifts it to 4, while an entry of the same kind and
    // partition becomes the first itself.
    for (SFirst& first : m_first)
    {
        if (!first.known)
            continue;
        const bool same = first.type == type && first.partition == partition;
        if (first.index == kNotQueued)
            first.index = same ? index : kNotQueued;
        else if (index <= first.index)
            first.index = same ? index : first.index + 1;
    }
    if (m_progress)
        m_progress->OnAdd(*entry);
}

// Leaves deletion and the observer to the callers, as only they know whether the step will still
// run.
void CQueue::EraseAt(size_t index)
{
    m_entries.erase(m_entries.begin() + long(index));
    for (SFirst& first : m_first)
    {
        // Erasing the remembered first itself leaves the next one of its kind unknown, so that
        // answer is dropped and searched anew when next asked for.
        if (!first.known || first.index == kNotQueued || index > first.index)
            continue;
        if (index < first.index)
            --first.index;
        else
            first.known = false;
    }
}

void CQueue::ForgetFirst() const
{
    for (SFirst& first : m_first)
        first.known = false;
}

size_t CQueue::FindFirst(EType type, unsigned partition) const
{
    for (SFirst const& first : m_first)
        if (first.known && first.type == type && first.partition == partition)
            return first.index == kNotQueued ? m_entries.size() : first.index;
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](CEntry const* e) {
        return e->GetType() == type && e->GetLocation().partition == partition;
    });
    const size_t index = size_t(it - m_entries.begin());
    // An absent kind is stored as kNotQueued, not as the size, which would go stale as the queue
    // grows. The slots are overwritten in turn.
    m_first[m_firstNext] = {type, partition, index == m_entries.size() ? kNotQueued : index, true};
    m_firstNext = (m_firstNext + 1) % kFirstCnt;
    return index;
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
    EraseAt(size_t(it - m_entries.begin()));
    // The observer reads the entry, so it must be told before the delete.
    if (m_progress)
        m_progress->OnRemove(*entry, true);
    delete entry;
    return true;
}

CEntry* CQueue::Dequeue()
{
    CEntry* entry = Peek();
    EraseAt(0);
    m_lastType = entry->GetType();
    m_lastPartition = entry->GetLocation().partition;
    m_taken = true;
    // Passing false keeps the step in the observer's total while it leaves the waiting counts.
    if (m_progress)
        m_progress->OnRemove(*entry, false);
    return entry;
}

namespace QueueDetail
{
// Types that the merge looks for: a step of one of them changes where the
// steps after it go.
bool IsFrameMark(EType type)
{
    return type == kType_End || type == kType_PartState || type == kType_PartStateAndFileList;
}

// The merge step by step: each step looks its place up anew.
void MergeOneByOne(CQueue& steps, CQueue& running)
{
    while (!steps.IsEmpty())
    {
        CEntry* step = steps.Dequeue();
        const SFileSpec location = step->GetLocation();
        // Tried at most three times per step: a failure puts a partition state before an open End,
        // or, lacking one, appends a Begin and End, so that the next failure can place the state.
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
}  // namespace QueueDetail

void MergeIntoFrames(CQueue& steps, CQueue& running)
{
    using namespace QueueDetail;
    // A partition state among the steps becomes the first of its partition once merged, so later
    // steps go before it; one fixed place per partition would give another order.
    if (std::any_of(steps.m_entries.begin(), steps.m_entries.end(),
                    [](CEntry const* e) { return IsFrameMark(e->GetType()); }))
    {
        MergeOneByOne(steps, running);
        return;
    }
    // Steps that mark no frame leave every partition's place as it was: the
    // place is found once per partition and the queue rebuilt in one pass,
    // which gives what the merge step by step gives.
    std::vector<unsigned> partitions;  // in the order of their first step
    std::map<unsigned, std::vector<CEntry*>> byPartition;
    std::vector<CEntry*> all;
    while (!steps.IsEmpty())
    {
        // From here until the swap the local containers alone hold the steps, so leaving early
        // would leak them.
        CEntry* step = steps.Dequeue();
        all.push_back(step);
        std::vector<CEntry*>& own = byPartition[step->GetLocation().partition];
        if (own.empty())
            partitions.push_back(step->GetLocation().partition);
        own.push_back(step);
    }
    for (unsigned partition : partitions)
    {
        const SFileSpec location = byPartition[partition].front()->GetLocation();
        if (running.FindFirst(kType_PartState, partition) < running.m_entries.size() ||
            running.FindFirst(kType_PartStateAndFileList, partition) < running.m_entries.size())
            continue;
        auto* state = new CPartState(location);
        if (running.EnqueueBeforeEnd(state))
            continue;
        running.Enqueue(new CBegin(location));
        running.Enqueue(new CEnd(location));
        running.EnqueueBeforeEnd(state);
    }
    // Each partition's steps go before its first partition state, else before
    // its first listing.
    std::map<unsigned, size_t> before, firstListing;
    // Walking backwards writes the lowest index last, so each map ends with the first position in
    // its partition.
    for (size_t i = running.m_entries.size(); i-- > 0;)
    {
        CEntry const* entry = running.m_entries[i];
        if (entry->GetType() == kType_PartState)
            before[entry->GetLocation().partition] = i;
        else if (entry->GetType() == kType_PartStateAndFileList)
            firstListing[entry->GetLocation().partition] = i;
    }
    // map::insert keeps keys already present, so a partition state wins even over an earlier
    // listing.
    before.insert(firstListing.begin(), firstListing.end());
    std::deque<CEntry*> merged;
    // Steps A1, B1, A2, with the A steps in partition 1 and B1 in partition 2, merged into a queue
    // with an open frame only for 1, end as Begin, A1, A2, state, End, then Begin, B1, state, End.
    for (size_t i = 0; i < running.m_entries.size(); ++i)
    {
        CEntry* entry = running.m_entries[i];
        if (const auto at = before.find(entry->GetLocation().partition); at != before.end() && at->second == i)
            if (const auto own = byPartition.find(at->first); own != byPartition.end())
                merged.insert(merged.end(), own->second.begin(), own->second.end());
        merged.push_back(entry);
    }
    running.m_entries.swap(merged);
    // The swap bypassed InsertAt, so remembered positions may be wrong and the observer has not
    // yet heard of the steps.
    running.ForgetFirst();
    if (running.m_progress)
        for (CEntry const* step : all)
            running.m_progress->OnAdd(*step);
}
}  // namespace Brusk::FileManager::Queue
