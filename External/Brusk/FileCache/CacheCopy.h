#pragma once

namespace Brusk::FileManager
{
// What a caller of CFileCache::CopyAsync hears when the copy has ended.
class ICacheCopy
{
public:
    virtual ~ICacheCopy() = default;
    virtual void CacheCopy_OnCompleted(bool ok) = 0;
};
}  // namespace Brusk::FileManager
