#pragma once

// The process-wide Sound Library: the online catalogue of piano and sample
// sounds read from its local copy "veldra.xml", one worker thread that runs
// refresh and download jobs first in, first out, the HTTPS transfer, and the
// queries the rest of the program asks of the catalogue.

#include "External/Brusk/FileManager/Feature/SoundLibraryQuery.h"
#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/string.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Brusk::FileManager
{
class ICommandEx;
class CPartition;
class CLocalFileCollection;
}
namespace Brusk::ProtocolManager
{
class CManager;
}
namespace Brusk::Protocol::FileTransfer
{
class CFile;
}

namespace Brusk::SoundLibrary
{
// x in bits 0-15, y in bits 16-31 (the product models build them the same way).
using CategoryID = uint32_t;
inline int16_t CategoryX(CategoryID id) { return int16_t(id & 0xFFFF); }
inline int16_t CategoryY(CategoryID id) { return int16_t(id >> 16); }
inline CategoryID MakeCategoryID(int16_t x, int16_t y) { return uint16_t(x) | (uint32_t(uint16_t(y)) << 16); }

struct FileData
{
    wxString sizeDescription;
    wxString url;
    int64_t sizeBytes = 0;
};

struct SoundItem
{
    wxString name;
    wxString description;
    wxString version;
    uint64_t selectedFile = 0;
    std::vector<FileData> files;
};

struct Instrument
{
    std::vector<SoundItem> items;
};

struct Bank
{
    wxString name = wxS("Unknown Bank");
    CategoryID category = 0;
    std::vector<Instrument> instruments;
};

struct Library
{
    wxString name = wxS("Unknown Library");
    wxString type;
    std::vector<Bank> banks;
};

struct SoundSupportedDevices
{
    wxString type;
    int64_t version = 0;
    std::vector<int64_t> devices;
};

struct ApplicationInfo
{
    int64_t id = 0;
    int64_t version = 0;
    wxString urlMac;
    wxString urlUpdateHistory;
};

struct Category
{
    wxString name;
    CategoryID id = 0;
};

struct NameType
{
    wxString name;
    wxString type;
};

struct SCatalogue;

// A catalogue file's name from its URL: the last path segment (the one before
// a trailing "/"); piano files ("...tpno") get blanks for underscores.
wxString fileNameFromUrl(wxString const& url);

// Receivers. They are called on the worker thread (and some calls on the GUI
// thread) and hand what they get to the GUI thread before touching a window.
class ISoundLibraryListener
{
public:
    enum DownloadResult : int
    {
        kFetched = 0,
        kFailed = 1,
    };
    virtual void OnSoundLibraryUpdated() = 0;
    virtual void OnDownloadResult(wxString const& url, DownloadResult result) = 0;
};

class ISoundLibraryProgress
{
public:
    virtual void OnSoundLibraryProgress(double overallPercent, double downloadShare) = 0;
};

class IStatusBarDispatcher
{
public:
    virtual void SetStatusText(wxString const& text, int field) = 0;
};

// The measured download rate over every transfer since the program started.
struct TransferCounter
{
    std::atomic<int64_t> bytes{0};
    std::atomic<int64_t> milliseconds{0};
    std::atomic<int64_t> lastBytes{0};
    std::atomic<int64_t> lastMilliseconds{0};

    void StartTransfer();
    void TransferUpdate(int64_t bytesSoFar, int64_t elapsedMs);
    int64_t GetTransferRate() const;
};

// Splits the main window's progress bar between fetching and the transfer to
// the instrument that follows.
struct ProgressBarHelper
{
    static constexpr int64_t kInstrumentBytesPerSecond = 300000;

    TransferCounter counter;
    std::atomic<int64_t> downloadBytes{0};
    std::atomic<int64_t> transferBytes{0};
    std::atomic<double> cachedFraction{0.0};

    void AddDownloadData(int64_t bytes, int hint);
    void ProgressComplete();
    double CalculateDowloadProgressFraction();
    double CachedDowloadProgressFraction() const { return cachedFraction; }
};

// What a download job does with the fetched file.
enum PostDownloadAction : int
{
    kLeaveAtDestination = 0,
    kAddToFileCache = 1,
};

// Whether the fetched file goes on to the instrument (its size then counts
// into the transfer share of the progress bar).
enum PostDownloadHint : int
{
    kDownloadOnly = 0,
    kTransferAfterDownload = 1,
};

enum SoundTaskStatus : int32_t
{
    kWaitingForDownload = 0,
    kDownloading = 1,
    kDownloadFailed = 2,
    kDownloadDone = 3,
    kQueued = 4,
    kErasing = 5,
    kTransferToInstrument = 6,
    kTransferComplete = 7,
    kTransferError = 8,
    kAborted = 9,
    // Fetched, but the work that waited for it was not carried out: the instrument
    // connected is not the one it was chosen for, or the sound at its place changed.
    kNotSentInstrumentChanged = 10,
    kNotSentSoundChanged = 11,
};

enum ClearOperation : int
{
    kClearAll = 0,
    kClearFinished = 1,
};

// One entry of the download log.
struct SoundTaskData
{
    wxString url;
    wxString name;
    wxString type;
    wxString category;
    SoundTaskStatus status = kWaitingForDownload;
    int64_t size = -1;
    int64_t transferred = 0;
};

wxString SoundTaskStatusToString(SoundTaskStatus status);
// The log status of an instrument file with this transfer flag.
SoundTaskStatus FileFlagToTaskStatus(unsigned flag);

// Log entries of local files carry this before the file's full name; no
// catalogue URL begins with it.
inline constexpr char dropMarkerPrefix[] = "local-file://dropped/";

// Asks the running transfer to end at once (with result 23).
extern std::atomic<bool> s_abortCurlTransfer;
extern ProgressBarHelper s_progressBarHelper;

// The speed cap of "SOUND_LIBRARY_DOWNLOAD_LIMIT_KB" in bytes per second, or
// 0 (no cap) unless the text is digits only, from 1 to 9223372036854775.
int64_t DownloadLimitFromText(wxString const& text);

// Registered as the features' Sound Library query while it lives.
class CSoundLibrary final : public FileManager::Feature::ISoundLibraryQuery
{
public:
    struct SoundLibraryJob
    {
        std::function<void()> job;
        wxString url;
        int32_t expectedSize = 0;
        // The fetched file goes on to the instrument.
        PostDownloadHint hint = kDownloadOnly;
    };

    // Tests only: set before S_Get.
    struct STestConfig
    {
        wxString catalogUrl;
        wxString caFile;
        std::vector<std::string> resolve;  // "host:port:address" entries
        wxString dataFolder;
        long connectTimeoutSeconds = 30;
        long lowSpeedSeconds = 60;
        bool worker = true;
    };
    static void S_SetTestConfig(STestConfig const& config);
    // Tests only: stops and deletes the object, so the next S_Get builds anew.
    static void S_DestroyForTests();

    // Message boxes (text, caption); the default shows them on the GUI thread.
    using MessageReporter = std::function<void(wxString const&, wxString const&)>;
    static void S_SetMessageReporter(MessageReporter reporter);

    static CSoundLibrary* S_Get();
    // The library if it has been created, without creating it.
    static CSoundLibrary* S_Existing();
    ~CSoundLibrary();

    // --- lifetime, queue and worker ---
    void StopBackgroundThreads();
    void Refresh(bool force);
    void EnqueueJob(SoundLibraryJob const& job);
    bool DequeueJob(SoundLibraryJob& job);
    void GetQueueSize(int& pending, int& total);
    // One round of the worker: takes and runs one job; false when none was taken.
    bool RunNextJob();
    bool GetConfigFile(bool force);
    bool IsBatchStarted();

    void AddListener(ISoundLibraryListener* listener);
    // Returns once no call into the listener runs on another thread or can
    // follow, also from download jobs it requested.
    void RemoveListener(ISoundLibraryListener* listener);
    void NotifyListeners();
    void SetStatusBar(IStatusBarDispatcher* statusBar) { m_statusBar = statusBar; }
    void SetProgressCallback(ISoundLibraryProgress* progress) { m_progressCallback = progress; }
    void SetStatusText(wxString const& text, int field);
    // The connection and where its file cache keeps its folder (re-read by
    // NotifyListeners, so a changed cache folder is followed).
    void SetProtocolManager(FileManager::ICommandEx* connection, std::function<wxString()> cacheFolder);
    // The instrument connection itself: its file cache, substitutions and
    // bundle downloads besides the file commands.
    void SetProtocolManager(ProtocolManager::CManager* connection);
    wxString GetCacheDir() override;
    void ProgressComplete();

    wxString XmlDateString();
    ApplicationInfo LatestKorvaloInfo();
    ApplicationInfo InstrumentInstallerInfo(int64_t modelId);

    // --- catalogue ---
    void ParseXml();
    void AddFilesToInstrumentSniffer();
    wxString const& GetCatalogPath() const { return m_catalogPath; }
    wxString const& GetDownloadTempDir() const { return m_downloadTempDir; }

    // --- transfer ---
    int DownloadFile(wxString const& destination, wxString const& url);

    // --- download jobs (any thread; they return at once) ---
    void RequestDownload(wxString const& url, ISoundLibraryListener* listener, PostDownloadHint hint);
    void RequestDownloadToDestination(wxString const& destination, wxString const& url,
                                      ISoundLibraryListener* listener);
    void RequestDownloadCompleteLibrary();
    void EnqueueDownloadJob(wxString const& destination, wxString const& url, ISoundLibraryListener* listener,
                            PostDownloadAction action, PostDownloadHint hint);
    void CancelPendingJobs();
    // How many times CancelPendingJobs ran: work that waits for a download and was set down before the
    // last cancel is not carried out.
    static uint64_t S_CancelCount() { return s_cancels; }
    // A CFileCache::Add result: 0 cached, 4 broken checksum, other values other failures.
    int AddFileToFileCache(wxString const& path) override;
    // Whether the local cache holds the file of url with bytes that pass their check, for work about to
    // trust it (GUI thread). A damaged copy is removed from the cache and the status line says so; the
    // download that fetches it again then says what it replaced.
    bool VerifyCachedFile(wxString const& url);

    // --- download log ---
    void AddToDownloadLog(wxString const& url, SoundTaskStatus status, int64_t size);
    // False when the entry took the place of one logged under its name.
    bool AddToDownloadLog(SoundTaskData const& entry);
    void UpdateDownloadLog(wxString const& url, SoundTaskStatus status, int64_t bytes);
    void GetDownloadLog(std::vector<SoundTaskData>& out);
    void ClearDownloadLog(ClearOperation operation);
    // The number of entries added; a file logged again under its name takes its old entry's place.
    unsigned AddDroppedFilesToDownloadLog(FileManager::CLocalFileCollection const& files);
    int AddBundleFilesToDownloadLog();

    // --- transfers to the instrument (GUI thread) ---
    bool RequestTransferToKeyboard(wxString const& url, Pellix::Protocol::FileTransfer::SFileSpec target) override;
    // Why the last transfer asked for was refused, or nothing when it was accepted.
    wxString GetTransferRefusal() override;
    // chosen: the sound at target when the user chose it; none takes it now.
    bool RequestSubstituteFileOnKeyboard(Pellix::Protocol::FileTransfer::SFileSpec const& target,
                                         wxString const& url, FileManager::Util::SChosenSound const& chosen = {});
    FileManager::Feature::SChosenTarget ChooseTarget(Pellix::Protocol::FileTransfer::SFileSpec const& target) override;
    bool IsStillChosen(wxString const& work, wxString const& url,
                       Pellix::Protocol::FileTransfer::SFileSpec const& target,
                       FileManager::Feature::SChosenTarget const& chosen) override;
    void DropChosenWork(wxString const& work, wxString const& url) override;
    bool IsStillCached(wxString const& work, wxString const& url) override;

    // --- queries ---
    void GetCategories(wxString const& type, std::vector<Category>& out);
    void GetSounds(int64_t modelId, wxString const& type, CategoryID category, std::vector<SoundItem>& out);
    wxString GetFileUrlFromNameLibrary(wxString const& name) override;
    wxString GetFileUrlFromNameCache(wxString const& name);
    wxString GetFileUrlFromName(wxString const& name) override;
    wxString GetFileRealNameFromLibrary(wxString const& url, wxString* type = nullptr, wxString* bank = nullptr);
    int64_t GetFileSizeFromLibrary(wxString const& url) override;
    int64_t CalculateTotalSize();
    static unsigned GetPartitionFromFileName(FileManager::ICommandEx const& command, wxString const& fileName);
    bool FileIsDownloading(wxString const& url, int* bytes = nullptr);
    bool FileIsInDownloadQueue(wxString const& url);
    // A download queued or running whose file is to go on to the instrument: work kept for the connection.
    bool HasTransferWaitingForDownload();
    bool FileExistsInCache(wxString const& url) override;
    int PartitionOfFileName(FileManager::ICommandEx const* command, wxString const& name) override;
    Protocol::FileTransfer::CFile const* GetFileOnKeyboard(wxString const& url);
    bool FileExistsOnKeyboard(wxString const& url) override { return GetFileOnKeyboard(url) != nullptr; }
    bool FileOlderVersionExistsOnKeyboard(wxString const& url);
    // Points into the current catalogue until the next load.
    Instrument const* FindSoundInstrument(wxString const& name, bool withExtension, bool exact);
    int GetLatestVersionOfSoundName(wxString& name, uint32_t hash, int64_t modelId);
    int GetLatestVersionOfSoundName(wxString& name, wxString const& text, int64_t modelId);
    int GetLatestVersionOfSoundHash(uint32_t& outHash, uint32_t hash, int64_t modelId, wxString* name = nullptr);

    // Which partition a file extension outside the sound kinds belongs to,
    // learnt from files logged for the instrument (GUI thread).
    static void RememberExtensionPartition(wxString const& extension, unsigned partition);

private:
    friend class CStatusSnapshot;
    CSoundLibrary();
    CSoundLibrary(CSoundLibrary const&) = delete;
    CSoundLibrary& operator=(CSoundLibrary const&) = delete;

    static void JobThreadFunction(CSoundLibrary* library);
    void ForEachListener(std::function<void(ISoundLibraryListener&)> const& call);
    // A requesting listener as its queued jobs hold it: cleared when it is removed.
    struct SJobListener
    {
        ISoundLibraryListener* listener = nullptr;
    };
    std::shared_ptr<SJobListener> JobListener(ISoundLibraryListener* listener);
    // Calls into the listener unless it was removed; RemoveListener waits for the call.
    void CallListener(std::shared_ptr<SJobListener> const& ticket, wxString const& url,
                      ISoundLibraryListener::DownloadResult result);
    // AddFileToFileCache; damaged: why the cache's damaged copy of the file was replaced, or nothing.
    int AddFileToFileCache(wxString const& path, wxString* damaged);
    // The work on url is not carried out: the copy in the cache VerifyCachedFile found damaged is gone.
    void RefuseDamagedCopy(wxString const& work, wxString const& url);
    void RunDownloadJob(wxString const& destination, wxString const& url,
                        std::shared_ptr<SJobListener> const& listener, PostDownloadAction action);
    ProtocolManager::CManager* Manager();
    void ReadCacheDir();
    std::shared_ptr<SCatalogue const> Catalogue();
    bool IsSupported(SCatalogue const& catalogue, int64_t modelId, wxString const& type,
                     SoundItem const& item) const;
    void ReportProgress(wxString const& url, int64_t bytes);
    // The connected instrument's image of the partition a file name belongs to.
    FileManager::CPartition const* InstrumentPartitionOf(wxString const& fileName) const;
    static void ShowMessage(wxString const& text, wxString const& caption);
    // The log entry of url ends with status, and the status line says why the work on it was not carried out.
    void RefuseChosenWork(wxString const& work, wxString const& url, SoundTaskStatus status, wxString const& reason);
    // A download's last log status; with kDownloadDone, the work dropped while it waited is refused.
    void EndDownloadLog(wxString const& url, SoundTaskStatus status);
    // RefuseChosenWork for work whose owner went away with its instrument while the file downloaded.
    void RefuseDroppedWork(wxString const& work, wxString const& url);
    // The transfer of url is not carried out: the log entry ends with status and the status line says why.
    void RefuseTransfer(wxString const& url, wxString const& reason, SoundTaskStatus status);
    // Whether the instrument connected now is the one chosen (by product id and serial number).
    bool IsConnectedTo(FileManager::Feature::SChosenTarget const& chosen);
    // The status of an entry that follows its own download to the instrument it was sent to (a dropped file,
    // or a sound the connection took for the instrument); true once that download has ended, with the
    // entry's last status. Under m_mutex.
    bool FollowTransfer(SoundTaskData& entry, FileManager::Feature::SChosenTarget const& sentTo, bool requestRuns);

    wxString m_catalogPath;
    wxString m_downloadTempDir;
    std::recursive_mutex m_mutex;
    std::shared_ptr<SCatalogue const> m_catalogue;
    std::deque<SoundLibraryJob> m_jobQueue;
    SoundLibraryJob m_currentJob;
    std::thread m_workerThread;
    std::atomic<bool> m_running{false};
    int32_t m_batchTotal = 0;
    bool m_batchStarted = false;
    // Process-wide, as the library is: a helper reads it without making the library.
    static inline std::atomic<uint64_t> s_cancels{0};
    // A transfer's progress and a cancel's end of the batch reach the
    // receiver one at a time, and nothing of a transfer after the cancel.
    std::mutex m_progressLock;

    // Listener set and the calls into it that run, with the threads making them.
    std::mutex m_listenerLock;
    std::condition_variable m_listenerIdle;
    std::set<ISoundLibraryListener*> m_listeners;
    std::multimap<ISoundLibraryListener*, std::thread::id> m_listenerCalls;
    std::multimap<ISoundLibraryListener*, std::thread::id> m_listenerRemovals;
    std::map<ISoundLibraryListener*, std::shared_ptr<SJobListener>> m_jobListeners;

    std::atomic<IStatusBarDispatcher*> m_statusBar{nullptr};
    std::atomic<ISoundLibraryProgress*> m_progressCallback{nullptr};
    FileManager::ICommandEx* m_protocolManager = nullptr;
    ProtocolManager::CManager* m_manager = nullptr;
    std::vector<SoundTaskData> m_downloadLog;
    // GetTransferRefusal's answer; under m_mutex.
    wxString m_transferRefusal;
    // The instrument each transfer the connection took was sent to (a logged local file: the one it was
    // dropped on), by URL, until its entry ends: complete only when that download wrote the file; under m_mutex.
    std::map<wxString, FileManager::Feature::SChosenTarget> m_sentTo;
    // Work ("Repair") dropped by its owner while its download waits or runs, by URL; under m_mutex.
    std::map<wxString, wxString> m_droppedWork;
    // Why the cached copy of a URL was found damaged and removed, until a download fetches it again;
    // under m_mutex.
    std::map<wxString, wxString> m_damagedCopies;
    std::function<wxString()> m_cacheFolder;
    wxString m_cacheDataDir;
};
}  // namespace Brusk::SoundLibrary
