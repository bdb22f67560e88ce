#pragma once

// Start-up of a benchmark that needs the toolkit: the application object, and
// one run between the toolkit's start and its clean-up, with an event loop
// active so that the run can dispatch events.

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace BenchSupport
{
class CBenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

inline int RunWithToolkit(int argc, char** argv, const char* name, const std::function<int()>& run)
{
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "%s needs a display (run it under xvfb-run)\n", name);
        return 1;
    }
    int result = 0;
    {
        const std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
        wxEventLoopActivator active(loop.get());
        result = run();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
}  // namespace BenchSupport
