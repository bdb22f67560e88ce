#pragma once

// How many modal loops run inside one another on the GUI thread. A nested loop
// handles events while its caller still stands on the call stack, so whoever
// would destroy objects that caller may use asks Nested() first and waits for
// control to come back to the outermost loop (a CListener hears when it does).

#include <vector>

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

    static unsigned Get();
    // A modal loop runs, or the active loop is yielding: the callers below are still on the stack.
    static bool Nested();

private:
    static void Enter();
    static void Leave();
    static std::vector<CListener*>& Listeners();
};
}  // namespace Brusk::Widget
