#pragma once

// Small helpers shared by the engine's source files.

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

namespace Brusk::FileManager::EngineDetail
{
constexpr unsigned kNone = 0xFFFFFFFF;

// The address of a whole partition.
inline Pellix::Protocol::FileTransfer::SFileSpec PartitionSpec(unsigned partition)
{
    return Pellix::Protocol::FileTransfer::SFileSpec(partition, kNone, kNone);
}
}  // namespace Brusk::FileManager::EngineDetail
