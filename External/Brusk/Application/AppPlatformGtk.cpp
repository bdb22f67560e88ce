#include "External/Brusk/Application/AppPlatform.h"

#include <wx/stdpaths.h>
#include <wx/app.h>
#include <wx/toplevel.h>

namespace AppPlatformGtkDetail
{
wxTopLevelWindow* MainWindow()
{
    return wxTheApp ? wxDynamicCast(wxTheApp->GetTopWindow(), wxTopLevelWindow) : nullptr;
}
}  // namespace AppPlatformGtkDetail

namespace Brusk::AppPlatform
{
void BringToFront()
{
    wxTopLevelWindow* frame = AppPlatformGtkDetail::MainWindow();
    if (!frame || !frame->IsShown())
        return;
    if (frame->IsIconized())
        frame->Iconize(false);
    // Raise presents the window, which also asks the window manager for focus.
    frame->Raise();
}

bool IsMainWindowVisible()
{
    wxTopLevelWindow* frame = AppPlatformGtkDetail::MainWindow();
    return frame && frame->IsShownOnScreen();
}
// The settings file goes to the configuration folder ($XDG_CONFIG_HOME,
// "Korvalo.conf"); left to the old layout it would be "~/.Korvalo", the very
// name of the data folder, and the two could not both exist.
void PrepareFolders()
{
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
}
}  // namespace Brusk::AppPlatform
