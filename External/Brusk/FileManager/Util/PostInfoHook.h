#pragma once

// A hook a partition image calls after each new partition information, so a
// model can adjust it (bank names of some hardware variants) before anyone
// reads it.

#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"

namespace Brusk::FileManager
{
class IPostInfoHook
{
public:
    virtual void OnPartInfo(Protocol::FileTransfer::CPartInfo& info) const = 0;

protected:
    ~IPostInfoHook() = default;
};
}  // namespace Brusk::FileManager
