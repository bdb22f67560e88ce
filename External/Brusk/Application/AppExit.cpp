#include "External/Brusk/Application/AppExit.h"

namespace Brusk
{
CAppExit::CAppExit()
{
    S_List().push_back(this);
}

CAppExit::~CAppExit() = default;

std::vector<CAppExit*>& CAppExit::S_List()
{
    // Function-local so that hooks created during static initialisation of
    // other translation units find the list already built.
    static std::vector<CAppExit*> s_list;
    return s_list;
}

void CAppExit::S_OnAppExit()
{
    // Taken out first: a hook that touches a module for the first time may
    // register a new hook, which then waits for the next call instead of
    // invalidating the walk.
    std::vector<CAppExit*> hooks;
    hooks.swap(S_List());
    for (CAppExit* hook : hooks)
        hook->OnAppExit();
}
}  // namespace Brusk
