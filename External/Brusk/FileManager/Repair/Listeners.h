#pragma once

// What the conversion step and the repair of missing sounds report to their
// owners, and how a missing sound is named: small enough for every owner to
// include.

#include <wx/string.h>

#include <cstdint>

namespace Brusk::FileManager
{
class CLocalFileCollection;
}

namespace Brusk::FileManager::Util
{
class ITranscodeHelper
{
public:
    enum EResult : int32_t
    {
        kTranscode_Success = 0,
        kTranscode_Failed = 4,
    };

    // files: the run's files that need no conversion, then its converted files.
    virtual void TranscodeHelper_OnDone(EResult result, const CLocalFileCollection& files) = 0;
    virtual void TranscodeHelper_OnText(const wxString& text) = 0;
    virtual void TranscodeHelper_OnProgress(unsigned int percent) = 0;

protected:
    ~ITranscodeHelper() = default;
};

// The owner's status line and progress.
class IRestore
{
public:
    virtual void Restore_OnText(const wxString& text) = 0;
    virtual void Restore_OnProgress(unsigned value) = 0;

protected:
    ~IRestore() = default;
};

// One missing sound: its file name and the partition where it belongs. Sets
// of them are ordered, and unique, by name.
struct SRepairFile
{
    wxString name;
    uint32_t partition = 0;
    bool operator<(const SRepairFile& other) const { return name < other.name; }
};
}  // namespace Brusk::FileManager::Util
