// The connection's request queue: an ordered list of request entries, each
// of which either does its work inside Execute or starts work whose answer
// arrives later.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <memory>

namespace Brusk::ProtocolManager
{
// The texts of one failed entry, reported by value.
struct SQueueError
{
    wxString message;
    wxString title;   // heading of the error dialog; may be empty
    wxString detail;  // the file manager's detailed error text; may be empty
};

class CQueueEntry
{
public:
    virtual ~CQueueEntry() = default;

    // 0 started or done; any other value: failed, with the error texts filled.
    virtual int Execute() = 0;
    // Asked after Execute returned 0: true when the work is already complete.
    virtual bool WasSynchronous() const = 0;

    const SQueueError& GetError() const { return m_error; }

protected:
    SQueueError m_error;
};

class CQueue
{
public:
    CQueue() = default;
    ~CQueue();
    CQueue(const CQueue&) = delete;
    CQueue& operator=(const CQueue&) = delete;

    void Enqueue(std::unique_ptr<CQueueEntry> entry);
    void EnqueueFirst(std::unique_ptr<CQueueEntry> entry);
    // Before the entry at the index; at the back when the index is past the last one.
    void Insert(uint32_t index, std::unique_ptr<CQueueEntry> entry);
    // The front entry, now owned by the caller; null when the queue is empty.
    std::unique_ptr<CQueueEntry> Dequeue();
    // The front entry, left in place; null when the queue is empty.
    CQueueEntry* Peek() const;
    CQueueEntry* PeekAt(uint32_t index) const;

    bool IsEmpty() const { return m_entries.empty(); }
    uint32_t GetSize() const { return uint32_t(m_entries.size()); }
    // Every entry ever added, taken ones included.
    uint32_t GetStartSize() const { return m_startSize; }
    bool IsFirstEntry() const { return !m_taken; }
    bool IsErrorCleanup() const { return m_errorCleanup; }
    void SetErrorCleanup(bool on) { m_errorCleanup = on; }

private:
    std::deque<std::unique_ptr<CQueueEntry>> m_entries;
    bool m_taken = false;
    bool m_errorCleanup = false;
    uint32_t m_startSize = 0;
};
}  // namespace Brusk::ProtocolManager
