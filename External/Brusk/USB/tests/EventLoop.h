// Runs the GUI thread's event loop in tests until a condition holds.
#pragma once

#include "tests/support/LastingLoop.h"

#include <wx/app.h>
#include <wx/stopwatch.h>

#include <functional>

namespace UsbTestSupport
{
// The default wait is generous: under the sanitizers on a busy machine, plugging
// an instrument and listing its partitions can take several seconds, and a
// condition that holds ends the wait at once.
inline bool RunUntil(const std::function<bool()>& done, long timeoutMs = 20000)
{
    wxEventLoop* const loop = &KorvaloTest::LastingLoop();
    wxEventLoopActivator active(loop);
    wxStopWatch clock;
    while (!done())
    {
        if (clock.Time() > timeoutMs)
            return false;
        loop->DispatchTimeout(2);
        wxTheApp->ProcessPendingEvents();
    }
    return true;
}

// Handles what is pending at least once, however late the machine comes back.
inline void RunFor(long ms)
{
    wxEventLoop* const loop = &KorvaloTest::LastingLoop();
    wxEventLoopActivator active(loop);
    wxStopWatch clock;
    do
    {
        loop->DispatchTimeout(2);
        wxTheApp->ProcessPendingEvents();
    } while (clock.Time() < ms);
}
}  // namespace UsbTestSupport
