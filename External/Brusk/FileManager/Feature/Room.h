#pragma once

// The room a file takes in a partition counted in bytes: whole blocks of the
// partition, each file carrying the partition's per-file overhead.

#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"

#include <cmath>
#include <cstdint>

namespace Brusk::FileManager::Feature
{
// 64-bit sums and products, so files and bundles of 4 GiB or more are measured right.
inline uint64_t GetRoom(uint64_t size, unsigned blockSize, unsigned overhead)
{
    if (blockSize == 0)
        return 0;
    const double blocks = std::ceil(double(size + overhead) / double(blockSize));
    return uint64_t(blocks) * blockSize;
}

inline uint64_t GetRoom(uint64_t size, const Protocol::FileTransfer::CPartProps& props)
{
    return GetRoom(size, props.m_blockSize, props.m_fileOverhead);
}

// The partition reports no block usage: its limit is a number of files.
inline bool IsLimitedByEntries(const Protocol::FileTransfer::CPartProps& props)
{
    return props.m_usageUnknown;
}
}  // namespace Brusk::FileManager::Feature
