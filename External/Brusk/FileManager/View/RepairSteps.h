#pragma once

// Registers the sample conversion and the restore of missing sounds as the
// panes' conversion and restore steps.

namespace Brusk::FileManager::View
{
void RegisterRepairSteps();
}
