/*
 * Passes a timer's expiry to OnDelayed; destruction stops the timer.
 */
#include "External/Brusk/Delegate/Delayed.h"

namespace Brusk::Delegate
{
CDelayedBase::~CDelayedBase()
{
    Stop();
}

void CDelayedBase::Notify()
{
    OnDelayed();
}
}  // namespace Brusk::Delegate
