#pragma once

#include <wx/string.h>

// The program's command line: a handful of switches and optional file
// parameters that have no effect.
class CCmdLine
{
public:
    struct SConfig
    {
        bool all = false;
        bool generic = false;
        bool rate = false;
        bool multiple = false;
        wxString flags;  // letters of the set flags, in the order a, g, r, m
    };

    CCmdLine(int argc, char** argv) : m_argc(argc), m_argv(argv) {}
    void Parse(SConfig* config);

private:
    int m_argc;
    char** m_argv;
};
