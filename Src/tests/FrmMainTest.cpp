#include "Src/FrmMain.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

namespace FrmMainTests
{
// Runs the event loop until the condition holds or the time is up.
template <class F>
bool PumpUntil(F condition, int timeoutMs = 5000)
{
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    wxStopWatch watch;
    while (!condition() && watch.Time() < timeoutMs)
    {
        while (loop.Pending())
            loop.Dispatch();
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(10);
    }
    return condition();
}
}  // namespace FrmMainTests

TEST(MainWindow, OpensAndAsksForTheInstrument)
{
    auto* frame = new CFrmMain();
    frame->Show();
    EXPECT_TRUE(FrmMainTests::PumpUntil([&] { return frame->IsShownOnScreen(); }));
    EXPECT_EQ(frame->GetTitle(), "Korvalo");
    EXPECT_EQ(frame->GetStatusLabel(), "Please connect your Tavlo instrument to the USB port.");
    EXPECT_GE(frame->GetSize().GetWidth(), 750);
    frame->Destroy();
    FrmMainTests::PumpUntil([] { return false; }, 50);
}
