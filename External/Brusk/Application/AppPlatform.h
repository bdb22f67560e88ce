#pragma once

namespace Brusk::AppPlatform
{
// Raises and presents the application's main window, if there is one.
void BringToFront();
// Whether the application's main window is shown on screen; false without one.
bool IsMainWindowVisible();
// Chooses where the settings store and the user's folders live; runs before
// the settings store is made.
void PrepareFolders();
}  // namespace Brusk::AppPlatform
