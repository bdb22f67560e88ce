/*
 * Runs one-shot reply timers whose asked intervals can be replaced, for the whole process, by test
 * overrides. The first timer is the handler object itself; the second is a member that reports to
 * it by event.
 */
#include "External/Brusk/Port/TimeoutHandler.h"

#include <atomic>

namespace Brusk::Port
{
namespace TimeoutHandlerDetail
{
std::atomic<unsigned> g_firstOverride{0};
std::atomic<unsigned> g_secondOverride{0};
}  // namespace TimeoutHandlerDetail

wxIMPLEMENT_ABSTRACT_CLASS(CTimeoutHandlerEx, wxTimer);

void CTimeoutHandler::S_SetIntervalsForTests(unsigned firstMs, unsigned secondMs)
{
    TimeoutHandlerDetail::g_firstOverride = firstMs;
    TimeoutHandlerDetail::g_secondOverride = secondMs;
}

unsigned CTimeoutHandler::S_FirstInterval(unsigned ms)
{
    const unsigned o = TimeoutHandlerDetail::g_firstOverride;
    return o ? o : ms;
}

unsigned CTimeoutHandler::S_SecondInterval(unsigned ms)
{
    const unsigned o = TimeoutHandlerDetail::g_secondOverride;
    return o ? o : ms;
}

void CTimeoutHandler::StartTimer(unsigned ms)
{
    Start(int(S_FirstInterval(ms)), wxTIMER_ONE_SHOT);
}

CTimeoutHandlerEx::CTimeoutHandlerEx() : m_second(this, wxID_ANY)
{
    // The second timer names this object as its owner, so its expiry arrives as a timer event,
    // while the first one calls Notify directly.
    Bind(wxEVT_TIMER, &CTimeoutHandlerEx::OnSecondTimerEvent, this);
}

bool CTimeoutHandlerEx::StartTimerSecond(unsigned ms)
{
    if (m_second.IsRunning())
        return false;
    return m_second.Start(int(S_SecondInterval(ms)), wxTIMER_ONE_SHOT);
}
}  // namespace Brusk::Port
