#pragma once

#include <vector>

namespace Brusk
{
// A self-registering clean-up hook. Modules that keep a process-wide object
// create one hook (normally a function-local static) on first use; the hooks
// run in the order they were created when the application exits.
class CAppExit
{
public:
    CAppExit();
    virtual ~CAppExit();

    virtual void OnAppExit() = 0;

    // Runs every registered hook once, in registration order, then forgets them.
    static void S_OnAppExit();

private:
    static std::vector<CAppExit*>& S_List();
};
}  // namespace Brusk
