#pragma once

// Registers the sample conversion and the restore of missing sounds as the
// panes' conversion and restore steps, and the restore as the bundle
// feature's repairer.

namespace Brusk::FileManager::View
{
void RegisterRepairSteps();
}
