#pragma once

// Small helpers shared by the engine's source files.

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileStream/Result.h"
#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <algorithm>
#include <vector>

namespace Brusk::FileManager
{
class CFileManager;

// Keeps the free-place index of a planning command alive while it plans; the
// outermost one drops it.
class CPlanning
{
public:
    explicit CPlanning(CFileManager& manager);
    ~CPlanning();
    CPlanning(CPlanning const&) = delete;
    CPlanning& operator=(CPlanning const&) = delete;

private:
    CFileManager& m_manager;
    bool m_outer;
};
}  // namespace Brusk::FileManager

namespace Brusk::FileManager::EngineDetail
{
constexpr unsigned kNone = 0xFFFFFFFF;

// The address of a whole partition.
inline Pellix::Protocol::FileTransfer::SFileSpec PartitionSpec(unsigned partition)
{
    return Pellix::Protocol::FileTransfer::SFileSpec(partition, kNone, kNone);
}

// Every address names one of the 32 partitions.
inline bool InPartitions(std::vector<Pellix::Protocol::FileTransfer::SFileSpec> const& files)
{
    return std::all_of(files.begin(), files.end(), [](auto const& at) { return at.partition < 32; });
}

// The blocks a file of this size occupies: its size and the partition's
// overhead per file, rounded up.
inline unsigned BlockCnt(Protocol::FileTransfer::CPartProps const& props, unsigned size)
{
    if (props.m_blockSize == 0)
        return 0;
    const unsigned long long blocks =
        ((unsigned long long)size + props.m_fileOverhead + props.m_blockSize - 1) / props.m_blockSize;
    return unsigned(std::min(blocks, 0xFFFFFFFFull));
}

// The command result of a local file whose header cannot be read.
inline ICommand::EResult LocalFileResult(FileStream::EResult read)
{
    return read == FileStream::kResult_Checksum  ? ICommand::kResult_InvalidChecksum
           : read == FileStream::kResult_Version ? ICommand::kResult_UnsupportedVersion
                                                 : ICommand::kResult_LocalFileAccess;
}
}  // namespace Brusk::FileManager::EngineDetail
