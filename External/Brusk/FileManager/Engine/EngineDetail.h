#pragma once

// Small helpers shared by the engine's source files.

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <algorithm>
#include <vector>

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
}  // namespace Brusk::FileManager::EngineDetail
