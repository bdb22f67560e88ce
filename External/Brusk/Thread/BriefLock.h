#pragma once

// A lock for sections of a few instructions that several threads enter
// often. A thread that finds it held tries again for a moment before it
// sleeps: on a busy or virtual machine, waking a sleeping thread can take
// milliseconds, far longer than the section it waited for.

#include <mutex>

namespace Brusk::Thread
{
// Tries ready() for a moment, about a tenth of a millisecond: far longer
// than a section of a few instructions and far shorter than a wake-up can
// be. True as soon as it gives true; false when the moment has passed.
template <class F>
bool SpinBriefly(F&& ready)
{
    for (int i = 0; i < 4000; ++i)
    {
        if (ready())
            return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return false;
}

class CBriefLock
{
public:
    void lock()
    {
        if (!SpinBriefly([this] { return m_mutex.try_lock(); }))
            m_mutex.lock();
    }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};
}  // namespace Brusk::Thread
