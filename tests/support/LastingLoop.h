#pragma once

// The event loop that test helpers pump while they wait for worker threads.

#include <wx/evtloop.h>

namespace KorvaloTest
{
// One loop for the whole program, as an application has: a worker that wakes
// the loop just after a wait has ended must never find it destroyed.
inline wxEventLoop& LastingLoop()
{
    static wxEventLoop* const loop = new wxEventLoop;
    return *loop;
}
}  // namespace KorvaloTest
