#pragma once

// A lock for sections of a few instructions that several threads enter
// often. A thread that finds it held tries again for a moment before it
// sleeps: on a busy or virtual machine, waking a sleeping thread can take
// milliseconds, far longer than the section it waited for.

#include <mutex>

namespace Brusk::Thread
{
class CBriefLock
{
public:
    void lock()
    {
        for (int i = 0; i < kTries; ++i)
        {
            if (m_mutex.try_lock())
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        m_mutex.lock();
    }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    // Tries before sleeping: a tenth of a millisecond or so, far longer
    // than any section it guards and far shorter than a wake-up can be.
    static constexpr int kTries = 4000;

    std::mutex m_mutex;
};
}  // namespace Brusk::Thread
