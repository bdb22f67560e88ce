#pragma once

namespace Brusk::AppPlatform
{
// Raises and presents the application's main window, if there is one.
void BringToFront();
// Whether the application's main window is shown on screen; false without one.
bool IsMainWindowVisible();
}  // namespace Brusk::AppPlatform
