#pragma once

#include <cstdint>

namespace Brusk::Thread
{
// A job's result: 0 success, anything else failure.
using EResult = int32_t;

// Threads a handler runs at once: 0 = one per processor, at most 128.
using EThreadCnt = unsigned;

class CThreadBase;

// Told on the GUI thread when a worker has completed.
class IThreadHandler
{
public:
    virtual ~IThreadHandler() = default;
    virtual void Thread_OnCompleted(EResult result, CThreadBase& thread) = 0;
    virtual void Thread_OnAllCancelled() = 0;
    // Pooled workers have finished jobs, the first of them this one (see CMultiThreadBase).
    virtual void Thread_OnJobCompleted(unsigned /*job*/) {}
};
}  // namespace Brusk::Thread
