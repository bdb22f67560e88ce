#pragma once

// Start-up of a benchmark that needs the toolkit but no main window: the
// application object, and one run between the toolkit's start and its clean-up.

#include <wx/app.h>

#include <cstdio>

namespace BenchSupport
{
class CBenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

inline int RunWithToolkit(int argc, char** argv, const char* name, int (*run)())
{
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "%s needs a display (run it under xvfb-run)\n", name);
        return 1;
    }
    const int result = run();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
}  // namespace BenchSupport
