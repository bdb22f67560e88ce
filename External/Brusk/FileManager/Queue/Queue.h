#pragma once

// The transfer queue: owned steps in first-in-first-out order, the insertion
// rules that let later steps join a partition's open frame, and the observer
// that counts every step entering and leaving.

#include "External/Brusk/FileManager/Queue/Entry.h"

#include <deque>

namespace Brusk::FileManager::Queue
{
class IProgress
{
public:
    virtual void OnCreate() = 0;
    virtual void OnAdd(CEntry const& entry) = 0;
    // removed: the entry leaves without being run (else it was taken out to run).
    virtual void OnRemove(CEntry const& entry, bool removed) = 0;

protected:
    ~IProgress() = default;
};

class CQueue
{
public:
    // Queues that only collect steps before they join the running queue have
    // no observer.
    explicit CQueue(IProgress* progress = nullptr);
    CQueue(CQueue const&) = delete;
    CQueue& operator=(CQueue const&) = delete;
    // Deletes the remaining entries without telling the observer.
    ~CQueue();

    // Each Enqueue takes ownership.
    void Enqueue(CEntry* entry);
    void EnqueueFirst(CEntry* entry);
    // Before the first entry of the kind in the entry's partition. False (the
    // entry stays the caller's) when there is none.
    bool EnqueueBefore(EType type, CEntry* entry);
    // Before the partition's first CPartState, else its first CPartStateAndFileList.
    bool EnqueueBeforePartState(CEntry* entry);
    bool EnqueueBeforeEnd(CEntry* entry);

    // The queue must not be empty.
    CEntry* Peek() const;
    // Null past the end.
    CEntry* PeekAt(unsigned index) const;
    // The first entry at exactly this location, or null.
    CEntry* Find(SFileSpec const& location) const;
    // Deletes the entry when it is in the queue.
    bool Remove(CEntry* entry);
    // The first entry, now the caller's. The queue must not be empty.
    CEntry* Dequeue();

    bool IsEmpty() const { return m_entries.empty(); }
    unsigned GetSize() const { return unsigned(m_entries.size()); }
    bool IsFirstEntry() const { return !m_taken; }
    unsigned GetLastEntryPartition() const { return m_lastPartition; }
    EType GetLastEntryType() const { return m_lastType; }
    bool IsErrorCleanup() const { return m_errorCleanup; }
    void SetErrorCleanup(bool cleanup) { m_errorCleanup = cleanup; }
    unsigned GetErrorCleanupCnt() const { return m_errorCleanupCnt; }
    void SetErrorCleanupCnt(unsigned cnt) { m_errorCleanupCnt = cnt; }
    bool IsDownloading() const { return m_downloading; }
    void SetDownloading(bool downloading) { m_downloading = downloading; }

private:
    friend void MergeIntoFrames(CQueue& steps, CQueue& running);

    void InsertAt(size_t index, CEntry* entry);
    void EraseAt(size_t index);
    // The position of the first entry of the kind in the partition, or the size.
    size_t FindFirst(EType type, unsigned partition) const;

    // The last few answers of FindFirst, kept up to date as entries come and
    // go: a long queue that has steps put before its frame's partition state
    // one by one is then not walked for each.
    struct SFirst
    {
        EType type = kType_None;
        unsigned partition = 0;
        size_t index = 0;  // kNotQueued when the queue holds none
        bool known = false;
    };
    static constexpr size_t kNotQueued = size_t(-1);
    static constexpr size_t kFirstCnt = 4;
    mutable SFirst m_first[kFirstCnt];
    mutable size_t m_firstNext = 0;
    void ForgetFirst() const;

    // Steps leave from the front one by one, so a deque keeps that constant.
    std::deque<CEntry*> m_entries;
    EType m_lastType = kType_None;
    unsigned m_lastPartition = 0xFFFFFFFF;
    bool m_taken = false;
    bool m_errorCleanup = false;
    unsigned m_errorCleanupCnt = 0;
    bool m_downloading = false;
    IProgress* m_progress;
};

// Moves every step of steps, in order, into running inside its partition's
// frame: before the waiting partition state of an open frame, else after a
// new partition state put before the frame's waiting End, else into a new
// Begin .. End frame appended at the end. The partition is then listed once,
// after all its steps.
void MergeIntoFrames(CQueue& steps, CQueue& running);
}  // namespace Brusk::FileManager::Queue
