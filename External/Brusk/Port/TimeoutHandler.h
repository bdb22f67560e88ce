// The reply timers of the protocol clients: one one-shot timer, and a form
// with a second one-shot timer.
#pragma once

#include <wx/timer.h>

namespace Brusk::Port
{
class CTimeoutHandler : public wxTimer
{
public:
    // What a client waits for a reply.
    static constexpr unsigned s_kReplyTimeoutMs = 60000;

    CTimeoutHandler() = default;
    ~CTimeoutHandler() override { Stop(); }

    // Starts (or restarts) the one-shot timer.
    void StartTimer(unsigned ms);
    void StopTimer() { StopTimerIfRunning(); }
    void StopTimerIfRunning()
    {
        if (IsRunning())
            Stop();
    }

    void Notify() override { OnTimeout(); }
    virtual void OnTimeout() = 0;

    // Test hook: every later StartTimer (and StartTimerSecond) runs for this
    // many milliseconds instead of the asked interval; 0 restores the asked one.
    static void S_SetIntervalsForTests(unsigned firstMs, unsigned secondMs);

protected:
    static unsigned S_FirstInterval(unsigned ms);
    static unsigned S_SecondInterval(unsigned ms);
};

class CTimeoutHandlerEx : public CTimeoutHandler
{
public:
    CTimeoutHandlerEx();
    ~CTimeoutHandlerEx() override { m_second.Stop(); }

    // False (and nothing changes) while the second timer runs.
    bool StartTimerSecond(unsigned ms);
    void StopTimerSecond() { StopTimerSecondIfRunning(); }
    void StopTimerSecondIfRunning()
    {
        if (m_second.IsRunning())
            m_second.Stop();
    }
    bool IsSecondTimerRunning() const { return m_second.IsRunning(); }

    virtual void OnTimeoutSecond() = 0;

private:
    void OnSecondTimerEvent(wxTimerEvent& event) { OnTimeoutSecond(); }

    wxTimer m_second;

    wxDECLARE_ABSTRACT_CLASS(CTimeoutHandlerEx);
};
}  // namespace Brusk::Port
