#pragma once

// Bank download: the user picks a bank and the files that go into it.

#include "External/Brusk/FileManager/Feature/StandIn.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"

#include <cstdint>

namespace Brusk::FileManager::Feature
{
class CBank : public CFeatureStandIn
{
public:
    using CFeatureStandIn::CFeatureStandIn;

    // 1: the caller downloads GetFileList into GetDestination; 0: cancelled,
    // or the feature replaces the bank itself.
    int Download(const CLocalFileCollection& files, const SFileSpec& target) { return 0; }
    // The chosen bank; 0xFFFFFFFF for none.
    uint32_t GetDestination() const { return 0xFFFFFFFF; }
    CLocalFileCollection GetFileList() const { return {}; }
};
}  // namespace Brusk::FileManager::Feature
