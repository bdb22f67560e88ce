#pragma once

// Start-up of a benchmark that runs without a display: a console application
// object, one event loop for the whole program (a worker that wakes the loop
// just after a wait has ended must never find it destroyed), and a wait on a
// condition that keeps that loop turning.

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace BenchSupport
{
class CConsoleBenchApp : public wxAppConsole
{
public:
    bool OnInit() override { return true; }
};

inline double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline wxEventLoopBase& ConsoleLoop()
{
    static wxEventLoopBase* loop = wxTheApp->GetTraits()->CreateEventLoop();
    return *loop;
}

inline void RunUntil(const std::function<bool()>& done)
{
    wxEventLoopBase* loop = &ConsoleLoop();
    wxEventLoopActivator active(loop);
    while (!done())
    {
        loop->DispatchTimeout(1);
        wxTheApp->ProcessPendingEvents();
    }
}

// One run between the toolkit's start and its clean-up.
inline int RunWithConsole(int argc, char** argv, const std::function<int()>& run)
{
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "wxWidgets could not start\n");
        return 1;
    }
    const int status = run();
    std::fflush(stdout);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
}  // namespace BenchSupport
