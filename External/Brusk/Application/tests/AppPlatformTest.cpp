#include "External/Brusk/Application/AppPlatform.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

namespace AppPlatformTests
{
// Lets the window manager catch up with show and hide requests: until the
// main window is shown or hidden as asked, and a moment more.
void Settle(bool visible)
{
    wxStopWatch clock;
    while (clock.Time() < 200 || (Brusk::AppPlatform::IsMainWindowVisible() != visible && clock.Time() < 20000))
    {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}
}  // namespace AppPlatformTests

TEST(AppPlatform, MainWindowVisibilityFollowsTheFrame)
{
    EXPECT_FALSE(Brusk::AppPlatform::IsMainWindowVisible());

    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "main");
    wxTheApp->SetTopWindow(frame);
    EXPECT_FALSE(Brusk::AppPlatform::IsMainWindowVisible());

    frame->Show();
    AppPlatformTests::Settle(true);
    EXPECT_TRUE(Brusk::AppPlatform::IsMainWindowVisible());
    Brusk::AppPlatform::BringToFront();  // must be harmless on a shown frame

    frame->Hide();
    AppPlatformTests::Settle(false);
    EXPECT_FALSE(Brusk::AppPlatform::IsMainWindowVisible());

    wxTheApp->SetTopWindow(nullptr);
    frame->Destroy();
    AppPlatformTests::Settle(false);
}
