#pragma once

// How many modal loops run inside one another on the GUI thread. A nested loop
// handles events while its caller still stands on the call stack, so whoever
// would destroy objects that caller may use asks Nested() first and waits for
// control to come back to the outermost loop (a CListener hears when it does).
// This is the one rule for everything that frees: the connection's port
// events, a feature's deletion and the main window's destruction all wait, so
// that code after a dialog, a yield or a progress callback that yields finds
// the objects it used before still standing (a closing flag tells it whether
// they still mean anything).

#include <functional>
#include <string>
#include <vector>

class wxDialog;

namespace Brusk::Widget
{
class CModalDepth
{
public:
    // Marks one loop run for as long as it lives: every modal dialog is one
    // (counted by itself), and whoever answers a dialog in its place is one too.
    class CScope
    {
    public:
        CScope();
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;
    };

    // Told, still inside the caller of the loop that ended, that no modal loop
    // runs any more; it must not act there, only arrange to act later.
    class CListener
    {
    public:
        CListener();
        virtual ~CListener();
        CListener(const CListener&) = delete;
        CListener& operator=(const CListener&) = delete;
        virtual void ModalDepth_OnOutermost() = 0;
    };

    // Called where a nested loop is about to run (a dialog shown, a yield),
    // with the place it runs from. Tests act there as a user would while the
    // loop runs (close the window, pull the cable...); nothing else listens.
    static void Entering(const std::string& where);
    // A dialog as Entering() names it: its title, or its kind where it has none.
    static std::string Describe(const wxDialog& dialog);
    using EntryHook = std::function<void(const std::string& where)>;
    static void S_SetEntryHookForTests(EntryHook hook);

    static unsigned Get();
    // A modal loop runs, or the active loop is yielding: the callers below are still on the stack.
    static bool Nested();
    // Lets the GUI library handle the pending events, counted as one loop, so
    // that whoever waits for the outermost loop hears when it returns. Every
    // yield of the program goes through here. False when nothing was handled.
    static bool Yield(bool onlyIfNeeded = true);

private:
    static void Enter();
    static void Leave();
    static std::vector<CListener*>& Listeners();
};
}  // namespace Brusk::Widget
