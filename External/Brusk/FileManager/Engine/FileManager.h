#pragma once

// The file manager of one connected instrument: it turns file commands into
// a framed queue of transfer steps, runs them one at a time over the
// file-transfer client, keeps a cached image of every partition up to date
// and brings the instrument back to a known state after a failed step.

#include "External/Brusk/FileCache/CacheCopy.h"
#include "External/Brusk/FileManager/Command/Engine.h"
#include "External/Brusk/Protocol/FileTransfer/IFileTransfer.h"

#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace Pellix::Port
{
class CPortUSBBase;
}

namespace Brusk::Protocol::FileTransfer
{
class CFileTransfer;
}

namespace Brusk::FileStream
{
class IConvert;
}

namespace Brusk::FileManager
{
class CFileCache;
class CLocalFile;
class CLocalFilePtr;
class CRules;

namespace Queue
{
class CEntry;
class CDownload;
class CUploadTempFile;
class CQueue;
class CProgress;
}  // namespace Queue

inline const wxString kErrorBusy = wxS("Instrument is not ready");
inline const wxString kNoErrorInfo = wxS("No detailed error message available (CFileManager).");

// Download planning and completions: what a file lacks to fit a partition.
struct SFileFitDeficit
{
    uint32_t noFreeLocation = 0;
    uint32_t blocksMissing = 0;
    uint32_t bytesMissing = 0;
};

struct SConfig
{
    bool uniqueNames = false;
    bool useFileCacheOnUpload = false;
    wxString cacheFolder;
    unsigned cacheSize = 51200;  // MiB
};

// The file manager's one listener; every forwarder does nothing while none is
// registered.
class CCallbackHandler
{
public:
    using EState = ICallback::EState;
    using ECommand = ICallback::ECommand;
    using EResult = ICallback::EResult;

    void NotifyState(EState state, wxString const& text);
    void NotifyState(unsigned partition, EState state, EState othersState, wxString const& text);
    void NotifyStarted(unsigned partition, ECommand command, wxString const& text);
    bool NotifyProgress(unsigned partition, ECommand command, ICallback::SInfo const& info);
    void NotifyCompleted(unsigned partition, ECommand command, EResult result, wxString const& text,
                         wxString const& detail);
    void NotifyCompleted(unsigned partition, ECommand command, EResult result, SFileSpec const& spec,
                         wxString const& text, wxString const& detail);
    void NotifyPartitionInfoCompleted(unsigned partition, EResult result, Protocol::FileTransfer::CFilePtrList const& files,
                                      Protocol::FileTransfer::CPartInfo const& info, wxString const& text,
                                      bool ownChange);
    void NotifyFileState(unsigned partition, Protocol::FileTransfer::CFile const& file);

    // One listener serves every partition: another one is refused with 5.
    ICommand::EResult Register(CPartition& image, ICallback* callback);
    // That listener before any partition is registered.
    void SetListener(ICallback* callback) { m_callback = callback; }
    ICallback* GetCallback() const { return m_callback; }

private:
    ICallback* m_callback = nullptr;
};

class CFileManager : public wxEvtHandler,
                     public Protocol::FileTransfer::IFileTransfer,
                     public IEngine,
                     public ICacheCopy
{
public:
    using EFtResult = Protocol::FileTransfer::EResult;
    using CFile = Protocol::FileTransfer::CFile;
    using CFilePtrList = Protocol::FileTransfer::CFilePtrList;
    using CPartInfo = Protocol::FileTransfer::CPartInfo;

    static constexpr unsigned kPartitionCnt = 32;

    enum EQueueMode : uint32_t
    {
        kQueueMode_New = 0,
        kQueueMode_Append = 1,
    };

    struct SCacheInfo
    {
        wxString folder;
        bool enabled = false;
        uint32_t currentSize = 0;
        uint32_t maxSize = 0;
    };

    // The port is the program's USB port or a test port; neither it nor the
    // cache (which may be null) is owned.
    CFileManager(Pellix::Port::CPortUSBBase* port, SConfig const& config, CFileCache* cache);
    ~CFileManager() override;
    CFileManager(CFileManager const&) = delete;
    CFileManager& operator=(CFileManager const&) = delete;

    // --- Accessors --------------------------------------------------------
    bool IsConnected() const override;
    bool IsReady() const override { return m_state == kEngine_Idle; }
    bool Queue_IsLocked() const override { return m_locked; }
    bool Queue_IsDownloading() const;
    // The running queue re-reads and closes partitions after a failure; what fails in it is not reported.
    bool Queue_IsErrorCleanup() const;
    unsigned GetPartitionCnt() const override { return m_partitionCnt; }
    CPartition* GetPartition(unsigned partition) override;
    CPartition const* GetPartitionConst(unsigned partition) const override;
    wxString GetPartitionName(unsigned partition) const;
    void SetProtocolVersion(int version);
    int GetProtocolVersion() const;
    void SetLocationConverter(FileStream::IConvert const* converter) { m_converter = converter; }
    FileStream::IConvert const* GetLocationConverter() const { return m_converter; }
    void SetDedicatedBanks(unsigned partition, bool dedicated);
    bool HasDedicatedBanks(unsigned partition) const;
    void SetOwnerHooks(Hack_IFileManager* hooks) { m_owner = hooks; }
    // The owner hears the engine's reports from the start, also the failure
    // of a start-up step that comes while no partition has a listener.
    void SetOwnerCallback(ICallback* callback) { m_notifier->SetListener(callback); }
    wxString GetDetailedErrorString() const override { return m_detailedError; }
    void ClearDetailedError() { m_detailedError = kNoErrorInfo; }
    wxString GetWorkingDir() const override { return m_workingDir; }
    void SetWorkingDir(wxString const& folder) override { m_workingDir = folder; }
    CFileCache* GetFileCache() const { return m_cache; }
    Queue::CProgress& GetProgress() { return *m_progress; }
    // Only files over 128 KiB reach the listener.
    void NotifyFileState(CFile const& file);

    // --- Start-up, shut-down and listing -------------------------------------
    EResult Init_GetContentVersionAsync() override;
    EResult Init_GetPartitionListAsync() override;
    EResult Init_InvalidateEnableAsync() override;
    EResult Shutdown_InvalidateDisableAsync() override;
    EResult GetPartitionListAsync();
    EResult RegisterCallback(unsigned partition, ICallback* callback) override;
    EResult GetPartitionStateAndFileListAsync(unsigned partition) override;
    EResult GetPartitionStatesAndFileListsAsync() override;
    EResult InvalidateAsync(unsigned partition) override;
    EResult InvalidateAsync(SFileSpecList const& files) override;

    // --- Commands -------------------------------------------------------------
    EResult DeleteAsync(SFileSpecList const& files) override;
    EResult ConvertAsync(SFileSpecList const& files) override;
    EResult SetFocusAsync(SFileSpec const& file) override;
    EResult GetFocusAsync(unsigned partition) override;
    // Takes surplus erased blocks off the waiting erase steps of the
    // partition; returns what none of them could absorb.
    unsigned Queue_OnEraseCompleted(unsigned partition, unsigned surplus);

    bool IsCancelSupported(ICallback::ECommand command) const override;

    // --- Queue control -----------------------------------------------------------
    bool Queue_Lock() override;
    bool Queue_UnLock() override;
    bool Queue_Abort() override;
    // Moves the steps into the running queue inside their partitions' frames;
    // a new queue runs at once.
    void Queue_Start(Queue::CQueue& steps, EQueueMode mode);
    // The running queue, or null.
    Queue::CQueue const* GetQueue() const { return m_queue.get(); }

    // --- Image updates ----------------------------------------------------------
    void PartitionCache_Update_PreExec(Queue::CQueue const& steps);
    void PartitionCache_Invalidate(unsigned partition);
    // Every dirty image, unless the lock is held.
    void PartitionCache_Invalidate();
    unsigned PartitionCache_Update_PostExec(unsigned partition) const;

    // --- IFileTransfer ---------------------------------------------------------
    void OnDownloadFileCreateLocationChange(SFileSpec const& asked, SFileSpec const& actual) override;
    void OnDeleteStarted() override;
    void OnDeleteCompleted(EFtResult result, wxString const& text) override;
    void OnConvertStarted() override;
    void OnConvertCompleted(EFtResult result, SFileSpec const& file, wxString const& text) override;
    void OnResetSent(EFtResult result, wxString const& text) override;
    void OnContentVersion(unsigned version) override;
    void OnBeginSent(EFtResult result, unsigned partition, wxString const& text) override;
    void OnEndSent(EFtResult result, unsigned partition, wxString const& text) override;
    void OnPartitionList(EFtResult result, CPartInfo const* table, int count, wxString const& text) override;
    void OnPartitionState(EFtResult result, CPartInfo const& info, wxString const& text) override;
    void OnPartitionState(EFtResult result, CFilePtrList const& files, CPartInfo const& info,
                          wxString const& text) override;
    void OnListProgress(unsigned read, unsigned total) override;
    void OnFileInfoCompleted(EFtResult result, CFile const& file, wxString const& text) override;
    void OnError(wxString const& text, wxString const& detail) override;
    void OnDeviceConnect() override;
    void OnDeviceDisconnect() override;
    // What the instrument lost as it went away: the files deleted ahead of
    // replacements that were not written, and a download never confirmed, as
    // sentences; empty when none. Taken once, whether or not the engine
    // heard of the disconnection before its owner.
    wxString TakeDisconnectLoss();
    // A box about to be shown that holds the whole loss tells it: it is not
    // taken again.
    void DisconnectLoss_Shown(const wxString& box);
    void OnInvalidateEnableCompleted(EFtResult result, unsigned partition) override;
    void OnInvalidatePartition(unsigned partition) override;
    void OnInvalidateBank(unsigned partition, unsigned bank) override;
    void OnInvalidateFile(unsigned partition, unsigned bank, unsigned location) override;
    void OnSetFocusCompleted(EFtResult result, wxString const& text) override;
    void OnGetFocusCompleted(EFtResult result, SFileSpec const& file, wxString const& text) override;

    static ICallback::EResult TranslateResult(EFtResult result);
    static wxString GetCommandCompletedString(ICallback::ECommand command, ICallback::EResult result,
                                              wxString const& text);

private:
    friend class CQueueStarter;

    // A command that needs an idle engine, refused: 1 with the busy text as detailed error.
    EResult RefuseBusy()
    {
        m_detailedError = kErrorBusy;
        return kResult_NotReady;
    }

    // What the engine waits for.
    enum EEngineState : uint32_t
    {
        kEngine_Idle = 0,
        kEngine_BeginEndRefused = 1,
        kEngine_NotConnected = 2,
        kEngine_Reset = 3,
        kEngine_ContentVersion = 4,
        kEngine_Begin = 5,
        kEngine_End = 6,
        kEngine_Delete = 7,
        kEngine_Convert = 8,
        kEngine_Download = 9,
        kEngine_Upload = 10,
        kEngine_UploadCached = 11,
        kEngine_Swap = 12,
        kEngine_Move = 13,
        kEngine_Rename = 14,
        kEngine_Erase = 15,
        kEngine_Format = 16,
        kEngine_PartitionList = 17,
        kEngine_PartState = 18,
        kEngine_PartStateAndFileList = 19,
        kEngine_QueuedBegin = 20,
        kEngine_QueuedEnd = 21,
        kEngine_GetDependency = 22,
        kEngine_SetDependency = 23,
        kEngine_InvalidateEnable = 24,
        kEngine_SetFocus = 27,
        kEngine_GetFocus = 28,
        kEngine_SetCategory = 29,
        kEngine_FileInfo = 30,
        kEngine_Copy = 31,
    };

    void CreateImages();
    void DeleteImages();
    // Clears the abort flag and drops the current step and the running queue.
    void DropQueue();
    // DropQueue, then a fresh running queue observed by the progress object.
    void NewQueue();
    void Queue_Process();
    // Asks the client for the step; a refusal text, or empty when it was sent.
    wxString Dispatch(Queue::CEntry& step);
    wxString DispatchDownload(Queue::CDownload& step, wxString& detail);
    wxString DispatchUploadTempFile(Queue::CUploadTempFile& step, wxString& detail);
    // Reads the step's file from the instrument into its temporary file.
    wxString UploadFromInstrument(Queue::CUploadTempFile& step, wxString& detail);
    EResult SendBeginAsync(unsigned partition);
    EResult SendEndAsync(unsigned partition);
    // cancel: the user cancelled or aborted, and the replacements the queue
    // did not write are told.
    void Queue_Cleanup(bool cancel = false);
    // Before the engine says it is ready: a queue that reads again, in
    // frames of their own, the partitions whose listing failed and was not
    // yet asked again, and those that hold files whose details the
    // instrument refused at places not yet read again. False when there are
    // none.
    bool Queue_RelistFailed();
    // A new queue that reads each partition's state and files in a frame of its own.
    void Queue_List(std::vector<unsigned> const& partitions);
    // An End the instrument did not answer: it may have ended the frame, and
    // the client lets go of the partition either way, so the frame counts as
    // closed, and what it changed is read again in a frame of its own.
    void CloseUnansweredFrame(unsigned partition);
    // A listing that failed leaves no files rather than a part of them, and
    // the partition is listed again before anything is planned on it.
    void Listing_Failed(CPartition& image);
    // Refuses, with the reason as detailed error, a command that would plan
    // on a partition whose files could not be read.
    bool RefuseUnlisted(unsigned partition);
    // Refuses, with the reason as detailed error, a download that finds the
    // files it replaces by name on a partition holding a file whose details,
    // and so its name, could not be read: it might be the file replaced.
    bool RefuseUnreadName(unsigned partition);
    void Queue_HandleResult(ICallback::EResult result, wxString const& text);
    void HandleOnCompleted(EFtResult result, ICallback::ECommand command, wxString const& text,
                           wxString const& detail);
    void HandleOnCompleted(EFtResult result, ICallback::ECommand command, SFileSpec const& spec,
                           wxString const& text, wxString const& detail);
    void HandleError(wxString const& text, wxString const& detail, bool report, bool cancel = false);
    void PartitionCache_Update_PostExec(Queue::CEntry& step);
    // Reads the place back before its frame's partition state; where there is
    // none, at once when orNow is set.
    void ReadBackAtFrameEnd(SFileSpec const& at, bool orNow = true);
    void InvalidateEnable(bool enable);
    // The running queue's download step at exactly this location, or null;
    // the frame steps around a download carry its location too.
    Queue::CEntry* FindDownload(SFileSpec const& location) const;
    // The queued move that puts the file a download writes at this location
    // in the place of the file it replaces, or null.
    Queue::CEntry* FinishingMove(SFileSpec const& written) const;
    // The image's record of the file a download writes at this location:
    // where the image already shows it.
    CFile* WrittenFile(SFileSpec const& written) const;
    // Whether the next step finishes the one that ran before it.
    bool IsFinishingNext() const;
    // A download wrote the file that replaces the named one, or the
    // instrument refused to delete it: it is no longer missing.
    void Unreplaced_Forget(unsigned partition, wxString const& name);
    // The text followed by the names of the files deleted whose replacement
    // was not written, which are then forgotten; the text alone when there are none.
    wxString Unreplaced_Tell(wxString const& text);
    // The names of the files the current step and the queued ones were to
    // replace while their old files stay, as a sentence; empty when none.
    // A file deleted ahead of its replacement is told by Unreplaced_Tell.
    wxString NotReplaced_Tell() const;
    // After the clean-up's listing of a partition: the file a download left
    // unfinished there, when the listing shows it without the local file's
    // size and checksum, is deleted and the partition listed again before
    // the frame ends. A file the instrument holds whole stays. The file is
    // forgotten once a listing shows it gone or whole.
    void Unfinished_Remove(CPartition const& image);
    // In a clean-up: deletes the file at the place, showing it gone in the
    // image ahead, and lists its partition again, both next.
    void Cleanup_DeleteAndRelist(SFileSpec const& at);
    // A failure a clean-up tells: shown, and added to the detailed error.
    void Cleanup_Tell(wxString const& told);
    // The text followed by the name of the file whose download was asked
    // for and never confirmed, or that the clean-up has not yet removed,
    // which the instrument may keep incomplete.
    wxString Unfinished_Tell(wxString const& text) const;
    // A clean-up that failed or ended with that file still on the
    // instrument names it as a failure, and forgets it.
    void Unfinished_TellLeft();
    // The text followed by the warning that a file written beside the one
    // it replaces may stand beside it still under the same name: its old
    // file's delete had not been confirmed when the instrument went or the
    // clean-up failed.
    wxString BesideLeft_Tell(wxString const& text) const;
    // After the clean-up's listing of a partition: a file written beside
    // the one it replaces and never confirmed, whose old file the failure
    // left in its place, is deleted and the partition listed again, so that
    // the instrument holds the old file alone, as before the command. A
    // file reported downloaded stays.
    void BesideLeft_Remove(CPartition const& image);
    // At the clean-up's end: a replacement so taken back is told as not
    // done; two files of the name still standing are told as such.
    // Forgets the file.
    void BesideLeft_TellLeft();
    // Under the lock, keeps a copy of the partition's image as it was at
    // Queue_Lock before the first update touches it; otherwise nothing.
    void Snapshot(unsigned partition);
    // The image of the current step's partition, or null.
    CPartition* CurrentImage() const;
    unsigned CurrentPartition() const;
    bool IsEngine(EEngineState state) const { return m_state == state; }

    CPartition* m_images[kPartitionCnt] = {};
    CPartition* m_snapshots[kPartitionCnt] = {};
    uint32_t m_state = kEngine_NotConnected;
    unsigned m_partitionCnt = 0;
    bool m_locked = false;
    bool m_abort = false;
    // The whole percent last reported during a listing.
    int m_listPercent = -1;
    // A cancel that waits for the steps finishing the current one.
    bool m_cancelPending = false;
    // The files deleted ahead of the downloads that replace them, by
    // partition and name, until those downloads are written.
    std::vector<std::pair<unsigned, wxString>> m_unreplaced;
    // A file the instrument was asked to create, by place, the name sent and
    // the local file's path, until its download is confirmed written; after
    // a failure, the file the clean-up looks for.
    struct SUnfinished
    {
        SFileSpec at;
        wxString name;
        wxString path;
        // The clean-up has asked the instrument to delete it.
        bool deleteAsked = false;
    };
    std::optional<SUnfinished> m_unfinished;
    // What the last disconnection cost, until the owner takes it.
    wxString m_disconnectLoss;
    // After a failure, the unfinished file the clean-up looks for, until a
    // listing shows it gone or whole, or it is named.
    std::optional<SUnfinished> m_leftover;
    // A file written beside the one it replaces, by partition and name,
    // until the delete of its old file is confirmed; after a failure, until
    // the clean-up has read the partition again.
    struct SBeside
    {
        unsigned partition;
        wxString name;
        // The old file's place, and the local file written beside it.
        SFileSpec old;
        wxString path;
        // The instrument confirmed the new file written: it was reported
        // downloaded, and stays.
        bool confirmed = false;
        // The clean-up has asked the instrument to delete the new file.
        bool deleteAsked = false;
    };
    std::optional<SBeside> m_besideWritten;
    std::optional<SBeside> m_besideLeft;
    // By partition, the places of files whose details were refused that its
    // last re-reading was asked for; read again once, as a failed listing is.
    std::map<unsigned, std::set<std::pair<unsigned, unsigned>>> m_unreadRelisted;
    std::unique_ptr<Protocol::FileTransfer::CFileTransfer> m_client;
    Pellix::Port::CPortUSBBase* m_port;
    std::unique_ptr<Queue::CQueue> m_queue;
    std::unique_ptr<Queue::CEntry> m_current;
    Hack_IFileManager* m_owner = nullptr;
    wxString m_workingDir;
    FileStream::IConvert const* m_converter;
    wxString m_detailedError;
    std::unique_ptr<Queue::CProgress> m_progress;
    std::unique_ptr<CCallbackHandler> m_notifier;
    bool m_useFileCache;
    CFileCache* m_cache;
    SConfig m_config;

    // Uploads, arrangement and bank transfers
public:
    EResult UploadAsync(SFileSpecList const& files, EFolderMode mode, FileSystem::CFolder const& folder) override;
    EResult UploadStreamAsync(SFileSpec const& file, Stream::IOutput* stream) override;
    EResult SwapAsync(SFileSpecList const& first, SFileSpecList const& second) override;
    EResult MoveAsync(SFileSpecList const& from, SFileSpecList const& to) override;
    EResult CopyAsync(SFileSpecList const& from, SFileSpecList const& to) override;
    EResult SetFilePropsAsync(uint32_t props, SFileSpecList const& files, wxArrayString const& names,
                              std::vector<unsigned> const& categories) override;
    EResult EraseDeletedBlocksAsync(unsigned partition) override;
    EResult FormatAsync(unsigned partition) override;
    EResult GetDependencyAsync(SFileSpecList const& files) override;
    EResult SetDependencyAsync(SFileSpec const& file, std::vector<SDepSpec> const& deps) override;
    EResult DownloadBankAsync(CLocalFileCollection const& files, unsigned partition, unsigned bank) override;
    EResult UploadBankAsync(unsigned partition, unsigned bank, FileSystem::CFolder const& folder,
                            EFolderMode mode) override;
    wxString GetSubFolderName(EFolderMode mode, unsigned partition, unsigned bank) const override;
    // The partition image's name.
    wxString GetSubFolderName(unsigned partition) const;
    EResult BankDownloadAsync_CheckArgs(CLocalFileCollection const& files, unsigned partition, unsigned bank);
    EResult DownloadBankAsync_FilterFiles(CPartition const& image, CLocalFileCollection const& files, unsigned bank,
                                          CLocalFileCollection& out, SFileSpecList& deletes,
                                          std::map<CLocalFile const*, SFileSpec>* replaced = nullptr);
    EResult EnqueueBankDownloads(unsigned partition, unsigned bank, CLocalFileCollection const& files,
                                 Queue::CQueue* queue, wxString& error);

    void GetCacheInfo(SCacheInfo& info) const;
    bool SetCacheInfo(SCacheInfo const& info);
    // True when the cache serves the step; it then goes on in CacheCopy_OnCompleted.
    bool CacheUpload(Queue::CUploadTempFile& step);
    void CacheCopy_OnCompleted(bool ok) override;

    void OnUploadStarted() override;
    int OnUploadProgress(double value, double rate) override;
    void OnUploadCompleted(EFtResult result, SFileSpec const& file, double rate, wxString const& text) override;
    void OnSwapCompleted(EFtResult result, wxString const& text) override;
    void OnMoveCompleted(EFtResult result, SFileSpec const& file, wxString const& text) override;
    void OnCopyCompleted(EFtResult result, SFileSpec const& file, wxString const& text) override;
    void OnRenameCompleted(EFtResult result, SFileSpec const& file, wxString const& text) override;
    void OnSetCategoryCompleted(EFtResult result, wxString const& text) override;
    void OnGetDependency(EFtResult result, SFileSpec const& file, std::vector<SDepSpec> const& deps,
                         wxString const& text) override;
    void OnSetDependency(EFtResult result, SFileSpec const& file, wxString const& text) override;

private:
    // The tail of a cache-served upload, run from the event loop; seq tells
    // a step of the current copy from a stale one.
    void CacheCopy_Finish(unsigned seq, bool ok);
    void CacheCopy_Complete(unsigned seq);
    // The copy does not hold the instrument's file: it goes, and the file is
    // read from the instrument instead.
    void CacheCopy_FallBack();
    bool IsCacheCopyCurrent(unsigned seq) const;
    // A copy that ended after its upload was dropped leaves no file behind.
    void CacheCopy_Discard();
    // The extension under which the model stores the file on the computer.
    wxString GetCreateFileExtension(unsigned partition, CFile const& file) const;
    bool IsCacheable(unsigned partition) const;
    template <class TStep, class FQueued>
    EResult QueuePairs(SFileSpecList const& first, SFileSpecList const& second, wxChar const* verb, FQueued queued);
    // Fills the running queue with one partition-wide step in its frame and runs it.
    EResult RunMaintenance(unsigned partition, Queue::CEntry* step, bool withPartState);

    wxString m_cacheDestination;  // the step's temporary file
    SFileSpec m_cacheLocation;
    Queue::CUploadTempFile* m_cacheStep = nullptr;
    std::unique_ptr<CFile> m_cacheRecord;
    unsigned m_cacheSeq = 0;
    // The files the uploads of the running queue have written.
    std::set<wxString> m_uploadedPaths;

    // Download planning and completions
public:
    // How a free-location search goes on after its start bank: every
    // following bank from its first location, or from the start location.
    enum EBankMode : uint32_t
    {
        kBankMode_FirstLocation = 0,
        kBankMode_StartLocation = 1,
    };

    CRules const& GetRules() const;
    EResult PreDownload_IsOk(CLocalFileCollection const& files, SFileSpec const& target, wxString* error) const;
    bool PreDownload_IsExtsOk(unsigned partition, CLocalFileCollection const& files, wxString& error) const override;
    bool PreDownload_IsExtsConvetable(unsigned partition, CLocalFileCollection const& files, wxString& error) const;
    SFileSpec PreDownload_GetSpec(SDownloadSpec const& spec) const;
    EResult DoesFileFit(CLocalFilePtr file, SFileSpec const& target, EReplace replace, SFileFitDeficit& deficit) const;
    EResult DownloadAsyncEx(SDownloadSpec const& target, CLocalFileCollection const& files, EReplace replace) override;
    EResult DownloadAsyncStrict(SDownloadSpec const& target, CLocalFileCollection const& files,
                                EReplace replace) override;
    EResult Queue_SetupDownload(SDownloadSpec const& spec, CLocalFileCollection const& files, EReplace replace,
                                Queue::CQueue& out);
    // How one file replaces another: the old file deleted before the new one
    // is written, or kept until the new one is written beside it (where the
    // request puts it, or then moved into the old file's place).
    enum EReplacementPlan
    {
        kReplacement_DeleteFirst,
        kReplacement_Beside,
        kReplacement_BesideThenMove,
    };
    // A replacement planned deleting first: the old file's delete, named, in
    // front of the downloads (before the new file is placed, whose planning
    // then finds the old place free).
    void Replacement_DeleteFirst(CFile const& old, Queue::CQueue& deletes);
    // The new file's download, carrying the old file's name and its plan, and
    // for a replacement written beside the old file the steps that finish it:
    // the old file's delete and, where it moves there, the move into its place.
    void Replacement_Enqueue(Queue::CDownload* step, CFile const& old, EReplacementPlan plan, Queue::CQueue& deletes,
                             Queue::CQueue& downloads);
    // Files that name bank and entry first, then those naming one of them,
    // then the rest; each group in the given order.
    static EResult SortFileNamesUndefinedPreferredLocationsLast(CLocalFileCollection const& in,
                                                               CLocalFileCollection& out, wxString& error);
    EResult CreateDownloadEntry(SDownloadSpec const& spec, CLocalFilePtr file, Queue::CDownload** out, bool strict,
                                wxString& error, Queue::CQueue const& downloads, Queue::CQueue const& deletes);
    EResult CheckDownloadFit_GetRequiredEraseBlockCnt(unsigned partition, unsigned required, unsigned freed,
                                                      unsigned* erase, wxString& error) const;
    CFile* GetFile(SFileSpec const& location) const;
    CFile* GetFileByName(unsigned partition, wxString const& name) const;
    // The blocks a file of the image occupies, also where its size is unread.
    unsigned GetFileBlockCnt(SFileSpec const& location) const;
    unsigned GetFileBlockCnt(unsigned partition, CFile const& file) const;
    unsigned FileSize2BlockCnt(unsigned partition, unsigned size) const;

    // The places of a partition that the image and this request's steps
    // leave free.
    bool GetFirstAvailableLocation(unsigned partition, unsigned* bank, unsigned* location, unsigned startBank,
                                   unsigned startLocation, Queue::CQueue const& downloads,
                                   Queue::CQueue const& deletes, EBankMode mode);
    // Four free places in a row in the start bank; the three behind the
    // answer become reserved.
    bool Hack_GetFourConsecutiveLocations(unsigned partition, unsigned* bank, unsigned* location, unsigned startBank,
                                          unsigned startLocation, Queue::CQueue const& downloads,
                                          Queue::CQueue const& deletes, EBankMode mode);
    void Hack_EnableClavinetHack(unsigned partition) { m_clavinetPartition = partition; }
    void RebuildClavinetDummyLocationVector();
    std::vector<SFileSpec> const& GetReservedLocations() const { return m_reserved; }
    EResult IsClavinetFile(CLocalFilePtr file, bool& isClavinet) const;

    void CacheAdd(unsigned partition, CLocalFilePtr file);
    void CacheAdd(unsigned partition, wxString const& path);

    void OnDownloadStarted() override;
    int OnDownloadProgress(double value, double rate) override;
    void OnDownloadCompleted(EFtResult result, SFileSpec const& actual, double rate, wxString const& text) override;
    void OnEraseStarted() override;
    int OnEraseProgress(double value, double rate) override;
    void OnEraseCompleted(EFtResult result, unsigned asked, unsigned erased, double rate,
                          wxString const& text) override;

    // The millisecond clock behind the once-a-second file states of
    // downloads; null restores the steady clock. Restarts the throttle.
    static void S_SetFileStateClockForTests(int64_t (*now)());

private:
    class CFreePlaces;
    // The current step's progress to the listener; 1 when it asks to cancel.
    int ReportStepProgress(ICallback::ECommand command, double value, double rate);
    friend class CPlanning;

    unsigned m_clavinetPartition = 0xFFFFFFFF;
    std::vector<SFileSpec> m_reserved;
    // Built once per planning command and kept up to date while it plans.
    std::shared_ptr<CFreePlaces> m_places;
    bool m_planning = false;
    mutable std::shared_ptr<CRules> m_rules;
};

// Made on the stack by the commands that queue their steps: it decides
// whether they start a new queue or join the running one, collects them and
// keeps the command's result.
class CQueueStarter
{
public:
    explicit CQueueStarter(CFileManager& manager);
    CQueueStarter(CQueueStarter const&) = delete;
    CQueueStarter& operator=(CQueueStarter const&) = delete;
    ~CQueueStarter();

    CFileManager::EQueueMode GetMode() const { return m_mode; }
    Queue::CQueue& GetSteps() { return *m_steps; }
    ICommand::EResult GetResult() const { return m_result; }
    void SetResult(ICommand::EResult result) { m_result = result; }
    // Updates the images ahead of execution and starts or joins the queue
    // when the result is still 0; returns the result.
    ICommand::EResult Start();

private:
    CFileManager& m_manager;
    CFileManager::EQueueMode m_mode;
    std::unique_ptr<Queue::CQueue> m_steps;
    ICommand::EResult m_result;
};
}  // namespace Brusk::FileManager
