#pragma once

// Conversion of program files before a download.

#include "External/Brusk/FileManager/Feature/StandIn.h"

#include <cstdint>
#include <vector>

namespace Brusk::FileManager::Feature
{
class CProgramConvert : public CFeatureStandIn
{
public:
    using CFeatureStandIn::CFeatureStandIn;

    // 0 when started.
    int Convert(const std::vector<uint32_t>& values) { return 1; }
};
}  // namespace Brusk::FileManager::Feature
