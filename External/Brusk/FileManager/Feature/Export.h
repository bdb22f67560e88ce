#pragma once

// Export of the instrument's sound lists as HTML.

#include "External/Brusk/FileManager/Feature/StandIn.h"

namespace Brusk::FileManager::Feature
{
class CExport : public CFeatureStandIn
{
public:
    using CFeatureStandIn::CFeatureStandIn;

    // 0 when started.
    int Export() { return 1; }
};
}  // namespace Brusk::FileManager::Feature
