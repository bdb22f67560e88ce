#pragma once

// The asynchronous file commands of the file manager of one connected
// instrument, the owner's wider view of it, and the hooks through which the
// file manager tells its owner about the start-up and instrument changes.
// Every command answers at once; 0 means it completes later through the
// registered ICallback.

#include "External/Brusk/FileManager/Command/Callback.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace Brusk::FileSystem
{
class CFolder;
}

namespace Brusk::Stream
{
class IOutput;
}

namespace Brusk::FileManager
{
class CLocalFileCollection;
class CPartition;

using Pellix::Protocol::FileTransfer::SDepSpec;
using SFileSpecList = std::vector<SFileSpec>;

// The partition value that lists every registered partition.
constexpr unsigned kEveryRegisteredPartition = 33;

class ICommand
{
public:
    enum EResult : uint32_t
    {
        kResult_Success = 0,
        kResult_NotReady = 1,
        kResult_UpToDate = 2,
        kResult_Cancelled = 3,
        kResult_GenericError = 4,
        kResult_InputArgument = 5,
        kResult_FileExists = 6,
        kResult_LocalFileAccess = 7,
        kResult_InvalidChecksum = 8,
        kResult_UnsupportedVersion = 9,
        kResult_LocalFolderAccess = 10,
        kResult_WrongFileType = 11,
        kResult_SeveralPartitions = 12,
        kResult_FileSystemTooSmall = 13,
        kResult_BankTooSmall = 14,
        kResult_FileSystemFull = 15,
        kResult_NotRegistered = 16,
        kResult_PartitionListFull = 17,
        kResult_NotAllowed = 18,
        kResult_NotConnected = 19,
    };

    enum EReplace : uint32_t
    {
        kReplaceNever = 0,
        kReplaceAlways = 1,
        kReplaceIfDifferent = 2,
        kReplaceAsk = 3,
        // The file of the same name is replaced, found by its name also where
        // names may repeat, and the new file goes where the target puts it
        // rather than into the old file's place.
        kReplaceAtTarget = 4,
        // The partition is written whole: every file of it is deleted before
        // the downloads, each file of a name a new file carries as the file
        // that new file replaces (found by its name also where names may
        // repeat), and the new files go where the target puts them.
        kReplaceWhole = 5,
    };

    enum EFolderMode : uint32_t
    {
        kFolderModeNone = 0,
        kFolderModeBankName = 1,
        kFolderModeBankDisplayName = 2,
    };

    // Bits of SetFilePropsAsync's property set.
    enum EFileProps : uint32_t
    {
        kFileProps_Rename = 1,
        kFileProps_Category = 2,
    };

    // 0xFFFFFFFF in bank or location leaves the choice to the planner or the
    // instrument; the bank 0xFFFFFFFE means undefined.
    struct SDownloadSpec
    {
        uint32_t partition = 0xFFFFFFFF;
        uint32_t bank = 0xFFFFFFFF;
        uint32_t location = 0xFFFFFFFF;
        uint32_t allowOtherBank = 0;
    };

    // "Unknown error" above 19.
    static wxString S_GetCommandErrorString(EResult result);

    virtual EResult RegisterCallback(unsigned partition, ICallback* callback) = 0;
    virtual EResult DownloadAsyncEx(SDownloadSpec const& target, CLocalFileCollection const& files,
                                    EReplace replace) = 0;
    virtual EResult DownloadAsyncStrict(SDownloadSpec const& target, CLocalFileCollection const& files,
                                        EReplace replace) = 0;
    virtual EResult UploadAsync(SFileSpecList const& files, EFolderMode mode, FileSystem::CFolder const& folder) = 0;
    // The stream stays the caller's.
    virtual EResult UploadStreamAsync(SFileSpec const& file, Stream::IOutput* stream) = 0;
    virtual EResult DeleteAsync(SFileSpecList const& files) = 0;
    virtual EResult SwapAsync(SFileSpecList const& first, SFileSpecList const& second) = 0;
    virtual EResult MoveAsync(SFileSpecList const& from, SFileSpecList const& to) = 0;
    virtual EResult CopyAsync(SFileSpecList const& from, SFileSpecList const& to) = 0;
    virtual EResult SetFilePropsAsync(uint32_t props, SFileSpecList const& files, wxArrayString const& names,
                                      std::vector<unsigned> const& categories) = 0;
    virtual EResult ConvertAsync(SFileSpecList const& files) { return kResult_GenericError; }
    virtual EResult EraseDeletedBlocksAsync(unsigned partition) = 0;
    virtual EResult FormatAsync(unsigned partition) = 0;
    virtual EResult GetDependencyAsync(SFileSpecList const& files) = 0;
    virtual EResult SetDependencyAsync(SFileSpec const& file, std::vector<SDepSpec> const& deps) = 0;
    // kEveryRegisteredPartition reads every registered partition.
    virtual EResult GetPartitionStateAndFileListAsync(unsigned partition) = 0;
    virtual wxString GetCommandErrorString(EResult result) { return S_GetCommandErrorString(result); }
    virtual EResult SetFocusAsync(SFileSpec const& file) = 0;
    virtual EResult GetFocusAsync(unsigned partition) = 0;
    virtual wxString GetDetailedErrorString() const = 0;
    virtual ~ICommand() = default;
};

class ICommandEx : public ICommand
{
public:
    // The instrument the commands reach and which of the process's connections to it.
    struct SConnection
    {
        int64_t product = -1;  // -1: none connected
        wxString serial;
        uint32_t number = 0;  // 0: none connected; every connection opened in the process takes the next

        bool operator==(SConnection const& other) const = default;
    };
    virtual SConnection GetConnection() const { return {}; }
    virtual bool IsConnected() const = 0;
    virtual unsigned GetPartitionCnt() const = 0;
    virtual wxString GetSubFolderName(EFolderMode mode, unsigned partition, unsigned bank) const = 0;
    virtual wxString GetWorkingDir() const = 0;
    virtual void SetWorkingDir(wxString const& folder) = 0;
    virtual CPartition* GetPartition(unsigned partition) = 0;
    virtual CPartition const* GetPartitionConst(unsigned partition) const = 0;
    virtual EResult GetPartitionStatesAndFileListsAsync() = 0;
    virtual bool IsCancelSupported(ICallback::ECommand command) const = 0;
    // The rule behind IsCancelSupported: download, upload and its cached
    // form, delete and convert always; erase and format only above
    // file-transfer protocol version 4.
    static bool S_IsCancelSupported(ICallback::ECommand command, int protocolVersion);
    virtual bool Queue_IsLocked() const = 0;
    virtual bool Queue_Lock() = 0;
    virtual bool Queue_UnLock() = 0;
    virtual bool Queue_Abort() = 0;
    virtual bool PreDownload_IsExtsOk(unsigned partition, CLocalFileCollection const& files,
                                      wxString& error) const = 0;
    virtual EResult DownloadBankAsync(CLocalFileCollection const& files, unsigned partition, unsigned bank) = 0;
};

// The owner's side of the start-up sequence and of the instrument's change
// reports.
class Hack_IFileManager
{
public:
    virtual void OnPartitionListCompleted() = 0;
    virtual void OnInvalidate(unsigned partition) = 0;
    // A bank (location none) or a file the instrument reports as changed.
    virtual void OnInvalidate(SFileSpec const& spec) = 0;
    virtual void OnContentVersion(unsigned version) = 0;
    virtual ~Hack_IFileManager() = default;
};
}  // namespace Brusk::FileManager
