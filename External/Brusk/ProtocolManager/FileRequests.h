// Request entries that call the file manager: one call each, its arguments
// kept until the entry runs, and a refused call turned into error texts.
#pragma once

#include "External/Brusk/FileManager/Command/Engine.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/ProtocolManager/Queue.h"

#include <cstdint>
#include <tuple>
#include <vector>

namespace Brusk::ProtocolManager
{
namespace FileRequests
{
using Brusk::FileManager::ICommand;
using Brusk::FileManager::IEngine;
using Pellix::Protocol::FileTransfer::SDepSpec;
using Pellix::Protocol::FileTransfer::SFileSpec;
using SpecList = Brusk::FileManager::SFileSpecList;

constexpr uint32_t kNoPartition = 0xFFFFFFFF;

enum EKind
{
    ePartList,
    eContentVersion,
    eInvalidateEnable,
    ePartStates,
    ePartitionState,
    eInvalidate,
    eInvalidateFile,
    eDownload,
    eDownloadBank,
    eUpload,
    eUploadStream,
    eUploadBank,
    eDelete,
    eConvert,
    eSwap,
    eMove,
    eCopy,
    eSetFileProps,
    eErase,
    eFormat,
    eGetDependency,
    eSetDependency,
    eSetFocus,
    eGetFocus,
    eKindCount
};

// Where an entry's partition comes from.
enum EPartitionFrom
{
    eNone,
    eFirstArgument,     // the partition argument
    eSecondArgument,    // the partition after the local files
    eDownloadTarget,    // the download spec's partition
    eFirstAddress,      // the first file address of the list
};

struct SKind
{
    EPartitionFrom partition;
    const char* format;  // one %s: the file manager's text for the result
    const char* title;   // empty: none
    bool detail;         // the file manager's detailed error text
};

// clang-format off
inline constexpr SKind kKinds[eKindCount] = {
    /* ePartList         */ {eNone,           "GetPartitionList failed: %s",               "File Listing Failed",        true},
    /* eContentVersion   */ {eNone,           "GetContentVersion failed: %s",              "Get Content Version Failed", true},
    /* eInvalidateEnable */ {eNone,           "InvalidateEnable failed: %s",               "",                           false},
    /* ePartStates       */ {eNone,           "GetPartitionStatesAndFileLists failed: %s", "File Listing Failed",        true},
    /* ePartitionState   */ {eFirstArgument,  "GetPartitionStateAndFileList failed: %s",   "File Listing Failed",        true},
    /* eInvalidate       */ {eFirstArgument,  "InvalidatePartition failed: %s",            "",                           false},
    /* eInvalidateFile   */ {eFirstAddress,   "InvalidateFile failed: %s",                 "",                           false},
    /* eDownload         */ {eDownloadTarget, "Unable to download: %s",                    "Download Failed",            true},
    /* eDownloadBank     */ {eSecondArgument, "Unable to download: %s",                    "Download Failed",            true},
    /* eUpload           */ {eNone,           "Unable to upload: %s",                      "Upload Failed",              true},
    /* eUploadStream     */ {eNone,           "Unable to upload: %s",                      "Upload Failed",              true},
    /* eUploadBank       */ {eFirstArgument,  "Unable to upload: %s",                      "Upload Failed",              true},
    /* eDelete           */ {eNone,           "Unable to delete: %s",                      "Delete Failed",              true},
    /* eConvert          */ {eNone,           "Unable to convert: %s",                     "Convert Failed",             true},
    /* eSwap             */ {eNone,           "Unable to swap: %s",                        "Swap Failed",                true},
    /* eMove             */ {eNone,           "Unable to move: %s",                        "Move Failed",                true},
    /* eCopy             */ {eNone,           "Unable to duplicate: %s",                   "Duplicate Failed",           true},
    /* eSetFileProps     */ {eNone,           "Unable to rename: %s",                      "Rename Failed",              true},
    /* eErase            */ {eFirstArgument,  "Clean failed: %s",                          "Clean Failed",               true},
    /* eFormat           */ {eFirstArgument,  "Format failed: %s",                         "Format Failed",              true},
    /* eGetDependency    */ {eNone,           "GetDependency failed: %s",                  "",                           false},
    /* eSetDependency    */ {eNone,           "SetDependency failed: %s",                  "Relink Failed",              true},
    /* eSetFocus         */ {eNone,           "Unable to set focus: %s",                   "",                           false},
    /* eGetFocus         */ {eFirstArgument,  "Unable to get focus: %s",                   "",                           false},
};
// clang-format on

template <EKind Kind, class... Args>
uint32_t PartitionOf(const Args&... args)
{
    const std::tuple<const Args&...> a(args...);
    if constexpr (kKinds[Kind].partition == eFirstArgument)
        return std::get<0>(a);
    else if constexpr (kKinds[Kind].partition == eSecondArgument)
        return std::get<1>(a);
    else if constexpr (kKinds[Kind].partition == eDownloadTarget)
        return std::get<0>(a).partition;
    else if constexpr (kKinds[Kind].partition == eFirstAddress)
        return std::get<0>(a).empty() ? kNoPartition : std::get<0>(a).front().partition;
    else
        return kNoPartition;
}
}  // namespace FileRequests

// Every file-manager entry: the requests, the deferred notifications and
// the release of the held transfer queue.
class CFTBaseQueueEntry : public CQueueEntry
{
public:
    // True for the entries that send files to the instrument.
    virtual bool IsDownload() const { return false; }
    // The places of the files the entry acts on, and of the empty places it fills, as the caller chose them.
    virtual FileRequests::SpecList GetChosenPlaces() const { return {}; }
    Brusk::FileManager::ICommand::EResult GetResult() const { return m_result; }
    uint32_t GetPartition() const { return m_partition; }

protected:
    explicit CFTBaseQueueEntry(uint32_t partition) : m_partition(partition) {}

    // Overwritten by every file-manager call the entry makes.
    Brusk::FileManager::ICommand::EResult m_result = Brusk::FileManager::ICommand::kResult_GenericError;
    uint32_t m_partition;
};

class CFTReqBase : public CFTBaseQueueEntry
{
public:
    int Execute() override;
    // An accepted call that left the file manager idle did all its work in
    // the call: no Ready report will come to resume the queue.
    bool WasSynchronous() const override;

protected:
    CFTReqBase(FileRequests::IEngine* fm, FileRequests::EKind kind, uint32_t partition)
        : CFTBaseQueueEntry(partition), m_fm(fm), m_kind(kind)
    {
    }
    virtual Brusk::FileManager::ICommand::EResult Call(FileRequests::IEngine& fm) = 0;
    // Fills the texts of the kind for the stored result; returns 1.
    int Fail();

    FileRequests::IEngine* m_fm;  // not owned
    FileRequests::EKind m_kind;
};

// One kind: Method is the file-manager call, made with the stored arguments
// in their order.
template <FileRequests::EKind Kind, auto Method, class... Args>
class CFTReq final : public CFTReqBase
{
public:
    explicit CFTReq(FileRequests::IEngine* fm, Args... args)
        : CFTReqBase(fm, Kind, FileRequests::PartitionOf<Kind>(args...)), m_args(std::move(args)...)
    {
    }
    bool IsDownload() const override { return Kind == FileRequests::eDownload || Kind == FileRequests::eDownloadBank; }
    FileRequests::SpecList GetChosenPlaces() const override
    {
        using namespace FileRequests;
        if constexpr (Kind == eDelete || Kind == eConvert || Kind == eUpload)
            return std::get<0>(m_args);
        else if constexpr (Kind == eSwap || Kind == eMove || Kind == eCopy)
        {
            SpecList places = std::get<0>(m_args);
            places.insert(places.end(), std::get<1>(m_args).begin(), std::get<1>(m_args).end());
            return places;
        }
        else if constexpr (Kind == eSetFileProps)
            return std::get<1>(m_args);
        else if constexpr (Kind == eUploadStream || Kind == eSetDependency)
            return {std::get<0>(m_args)};
        else
            return {};
    }

protected:
    Brusk::FileManager::ICommand::EResult Call(FileRequests::IEngine& fm) override
    {
        return std::apply([&](const Args&... a) { return (fm.*Method)(a...); }, m_args);
    }

private:
    std::tuple<Args...> m_args;
};

namespace FileRequests
{
using InvalidatePartition = ICommand::EResult (IEngine::*)(unsigned);
using InvalidateFiles = ICommand::EResult (IEngine::*)(const SpecList&);
}  // namespace FileRequests

// clang-format off
using CFTReqPartList       = CFTReq<FileRequests::ePartList, &FileRequests::IEngine::Init_GetPartitionListAsync>;
using CFTReqPartStates     = CFTReq<FileRequests::ePartStates, &FileRequests::IEngine::GetPartitionStatesAndFileListsAsync>;
using CFTReqPartitionState = CFTReq<FileRequests::ePartitionState, &FileRequests::IEngine::GetPartitionStateAndFileListAsync, uint32_t>;
using CFTReqInvalidate     = CFTReq<FileRequests::eInvalidate, FileRequests::InvalidatePartition(&FileRequests::IEngine::InvalidateAsync), uint32_t>;
using CFTReqDownload       = CFTReq<FileRequests::eDownload, &FileRequests::IEngine::DownloadAsyncStrict, Brusk::FileManager::ICommand::SDownloadSpec, Brusk::FileManager::CLocalFileCollection, Brusk::FileManager::ICommand::EReplace>;
using CFTReqDownloadBank   = CFTReq<FileRequests::eDownloadBank, &FileRequests::IEngine::DownloadBankAsync, Brusk::FileManager::CLocalFileCollection, uint32_t, uint32_t>;
// The folder is made from its path when the entry runs.
using CFTReqUpload         = CFTReq<FileRequests::eUpload, &FileRequests::IEngine::UploadAsync, FileRequests::SpecList, Brusk::FileManager::ICommand::EFolderMode, wxString>;
// The stream is the caller's and must outlive the entry.
using CFTReqUploadStream   = CFTReq<FileRequests::eUploadStream, &FileRequests::IEngine::UploadStreamAsync, FileRequests::SFileSpec, Brusk::Stream::IOutput*>;
using CFTReqUploadBank     = CFTReq<FileRequests::eUploadBank, &FileRequests::IEngine::UploadBankAsync, uint32_t, uint32_t, wxString, Brusk::FileManager::ICommand::EFolderMode>;
using CFTReqDelete         = CFTReq<FileRequests::eDelete, &FileRequests::IEngine::DeleteAsync, FileRequests::SpecList>;
using CFTReqConvert        = CFTReq<FileRequests::eConvert, &FileRequests::IEngine::ConvertAsync, FileRequests::SpecList>;
using CFTReqSwap           = CFTReq<FileRequests::eSwap, &FileRequests::IEngine::SwapAsync, FileRequests::SpecList, FileRequests::SpecList>;
using CFTReqMove           = CFTReq<FileRequests::eMove, &FileRequests::IEngine::MoveAsync, FileRequests::SpecList, FileRequests::SpecList>;
using CFTReqCopy           = CFTReq<FileRequests::eCopy, &FileRequests::IEngine::CopyAsync, FileRequests::SpecList, FileRequests::SpecList>;
using CFTReqSetFileProps   = CFTReq<FileRequests::eSetFileProps, &FileRequests::IEngine::SetFilePropsAsync, uint32_t, FileRequests::SpecList, wxArrayString, std::vector<uint32_t>>;
using CFTReqErase          = CFTReq<FileRequests::eErase, &FileRequests::IEngine::EraseDeletedBlocksAsync, uint32_t>;
using CFTReqFormat         = CFTReq<FileRequests::eFormat, &FileRequests::IEngine::FormatAsync, uint32_t>;
using CFTReqGetDependency  = CFTReq<FileRequests::eGetDependency, &FileRequests::IEngine::GetDependencyAsync, FileRequests::SpecList>;
using CFTReqSetDependency  = CFTReq<FileRequests::eSetDependency, &FileRequests::IEngine::SetDependencyAsync, FileRequests::SFileSpec, std::vector<FileRequests::SDepSpec>>;
using CFTReqSetFocus       = CFTReq<FileRequests::eSetFocus, &FileRequests::IEngine::SetFocusAsync, FileRequests::SFileSpec>;
using CFTReqGetFocus       = CFTReq<FileRequests::eGetFocus, &FileRequests::IEngine::GetFocusAsync, uint32_t>;
// clang-format on

// Answered at once (20) when the instrument's protocol has no content
// version: the report was already delivered, so the queue must not wait.
class CFTQryContentVersion final : public CFTReqBase
{
public:
    explicit CFTQryContentVersion(FileRequests::IEngine* fm)
        : CFTReqBase(fm, FileRequests::eContentVersion, FileRequests::kNoPartition)
    {
    }
    int Execute() override;
    bool WasSynchronous() const override { return m_answeredAtOnce || CFTReqBase::WasSynchronous(); }

protected:
    Brusk::FileManager::ICommand::EResult Call(FileRequests::IEngine& fm) override;

private:
    bool m_answeredAtOnce = false;
};

class CFTReqInvalidateEnable final : public CFTReqBase
{
public:
    CFTReqInvalidateEnable(FileRequests::IEngine* fm, bool enable)
        : CFTReqBase(fm, FileRequests::eInvalidateEnable, FileRequests::kNoPartition), m_enable(enable)
    {
    }

protected:
    Brusk::FileManager::ICommand::EResult Call(FileRequests::IEngine& fm) override;

private:
    bool m_enable;
};

// An empty list fails without calling the file manager.
class CFTReqInvalidateFile final : public CFTReqBase
{
public:
    CFTReqInvalidateFile(FileRequests::IEngine* fm, FileRequests::SpecList files)
        : CFTReqBase(fm, FileRequests::eInvalidateFile, FileRequests::PartitionOf<FileRequests::eInvalidateFile>(files)),
          m_files(std::move(files))
    {
    }

protected:
    Brusk::FileManager::ICommand::EResult Call(FileRequests::IEngine& fm) override;

private:
    FileRequests::SpecList m_files;
};

// Releases the file manager's held transfer queue and waits for the Ready
// that ends the steps queued while it was held.
class CFTQueuePost final : public CFTBaseQueueEntry
{
public:
    explicit CFTQueuePost(FileRequests::IEngine* fm) : CFTBaseQueueEntry(FileRequests::kNoPartition), m_fm(fm) {}
    int Execute() override;
    bool WasSynchronous() const override;

private:
    FileRequests::IEngine* m_fm;  // not owned
};
}  // namespace Brusk::ProtocolManager
