#pragma once

// Backup of a whole instrument into one archive, and its restore.

#include "External/Brusk/FileManager/Feature/StandIn.h"
#include "External/Brusk/FileSystem/FileType.h"

#include <cstdint>
#include <vector>

namespace Brusk::FileManager::Feature
{
class CBackup : public CFeatureStandIn
{
public:
    enum EMode : uint32_t
    {
        eMode_UniqueByDate = 0,  // unique names whose dates decide whether files match
        eMode_Other = 1,
    };

    struct SRegPartition
    {
        uint32_t partition = 0;
        EMode mode = eMode_Other;
    };

    struct SConfig
    {
        wxString workingDir;
        FileSystem::CFileExtension ext;
        wxString desc;
        wxString defaultName;
        std::vector<SRegPartition> partitions;
    };

    CBackup(ICommandEx& command, IFeature& owner, SConfig config)
        : CFeatureStandIn(command, owner), m_config(std::move(config))
    {
    }

    // 0 when started.
    int Backup() { return 1; }
    int Restore() { return 1; }
    int Restore(const wxString& archivePath) { return 1; }

    const SConfig& GetConfig() const { return m_config; }

private:
    SConfig m_config;
};
}  // namespace Brusk::FileManager::Feature
