#pragma once

// Substitute and Relink: replace a sound that programs use, or point
// programs at sounds already on the instrument.

#include "External/Brusk/FileManager/Feature/StandIn.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"

#include <vector>

namespace Brusk::FileManager::Feature
{
class CReplace : public CFeatureStandIn
{
public:
    using CFeatureStandIn::CFeatureStandIn;

    // 0 when started.
    int Replace(const SFileSpec& file) { return 1; }
    int Replace(const SFileSpec& file, CLocalFilePtr with) { return 1; }
    int Relink(const SFileSpec& file) { return 1; }
    int RelinkDep(const std::vector<SFileSpec>& files, unsigned row) { return 1; }
};
}  // namespace Brusk::FileManager::Feature
