#pragma once

// Program bundles: programs with the piano and sample sounds they depend on.

#include "External/Brusk/FileManager/Feature/StandIn.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"

#include <vector>

namespace Brusk::FileManager
{
class CLocalFileCollection;
}

namespace Brusk::FileManager::Feature
{
class CBundle : public CFeatureStandIn
{
public:
    CBundle(ICommandEx& command, IFeature& owner, bool samplesSupported)
        : CFeatureStandIn(command, owner), m_samplesSupported(samplesSupported)
    {
    }

    // 0 when started.
    int Upload(const std::vector<SFileSpec>& files, CLocalFilePtr bundle, unsigned value) { return 1; }
    int Download(CLocalFilePtr bundle, const SFileSpec& target, const CLocalFileCollection& files) { return 1; }

    bool IsSamplesSupported() const { return m_samplesSupported; }

private:
    bool m_samplesSupported;
};
}  // namespace Brusk::FileManager::Feature
