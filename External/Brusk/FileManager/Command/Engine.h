#pragma once

// The file manager as the connection drives it: the file commands, and the
// start-up, change-report and bank-upload calls of the engine itself.

#include "External/Brusk/FileManager/Command/Command.h"

namespace Brusk::FileManager
{
class IEngine : public ICommandEx
{
public:
    // Init_GetContentVersionAsync's answer when the content version was
    // already reported inside the call (protocols without one).
    static constexpr uint32_t kAnsweredAtOnce = 20;

    // No transfer queue or start-up step runs.
    virtual bool IsReady() const = 0;
    virtual EResult Init_GetPartitionListAsync() = 0;
    virtual EResult Init_GetContentVersionAsync() = 0;
    virtual EResult Init_InvalidateEnableAsync() = 0;
    virtual EResult Shutdown_InvalidateDisableAsync() = 0;
    // Re-read a whole partition, or the listed files.
    virtual EResult InvalidateAsync(unsigned partition) = 0;
    virtual EResult InvalidateAsync(SFileSpecList const& files) = 0;
    virtual EResult UploadBankAsync(unsigned partition, unsigned bank, FileSystem::CFolder const& folder,
                                    EFolderMode mode) = 0;
};
}  // namespace Brusk::FileManager
