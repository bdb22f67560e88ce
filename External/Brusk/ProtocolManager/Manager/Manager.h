#pragma once

// The connection to one instrument: it turns an opened port into a ready
// connection (model, protocols, clients, start-up sequence), routes every
// report of the file manager, the features and the protocol clients, re-reads
// what the instrument invalidated and ends cleanly on unplug or shut-down.

#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/FileManager/Command/Callback.h"
#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Engine/FileManager.h"
#include "External/Brusk/FileManager/Feature/SoundLibraryQuery.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/Protocol/InstrCtrl/InstrCtrl.h"
#include "External/Brusk/Protocol/MIDIX/MIDIX.h"
#include "External/Brusk/ProtocolManager/Callback.h"
#include "External/Brusk/ProtocolManager/Feature/FeatureHandler.h"
#include "External/Brusk/ProtocolManager/Invalidate.h"
#include "External/Brusk/ProtocolManager/Port/PortManagerBase.h"
#include "External/Brusk/ProtocolManager/QueueProcessor.h"
#include "External/Brusk/UIManager/UIManager.h"
#include "External/Brusk/USB/DeviceFilter.h"
#include "External/Brusk/Widget/ModalDepth.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Brusk::Product
{
class CCheckList;
}

namespace Brusk::ProtocolManager
{
class CNotifyer;
class IProgress;
class CFTBaseQueueEntry;

// The protocols the connection uses.
class CProtocolSpec
{
public:
    enum EBits : uint32_t
    {
        eFileTransfer = 2,
        eDisplay = 4,
        eNoteForwarding = 8,
        eInstrCtrl = 0x10,
    };
    explicit CProtocolSpec(uint32_t bits = eFileTransfer | eDisplay) : m_bits(bits) {}
    bool Has(EBits bit) const { return (m_bits & bit) != 0; }
    uint32_t Get() const { return m_bits; }

private:
    uint32_t m_bits;
};

enum EPortMode : uint32_t
{
    ePortMode_Single = 0,
    ePortMode_Multi = 1,
};

using Brusk::FileManager::kErrorBusy;
// The detailed error before any command refined it.
inline const wxString kNoErrorInfo = wxS("No detailed error information available (USB::CManager).");

class CManager : public IPortManager,
                 public Brusk::FileManager::ICommandEx,
                 public Brusk::FileManager::ICallback,
                 public Brusk::FileManager::Hack_IFileManager,
                 public Brusk::UIManager::ICallback,
                 public Brusk::Protocol::MIDIX::IMIDIX,
                 public Brusk::Protocol::InstrCtrl::IInstrCtrl,
                 public IFeatureHandler,
                 public IQueueProcessor,
                 public IInvalidate,
                 private Brusk::Widget::CModalDepth::CListener
{
public:
    using EResult = Brusk::FileManager::ICommand::EResult;
    using EFmState = Brusk::FileManager::ICallback::EState;
    using ECommand = Brusk::FileManager::ICallback::ECommand;
    using SInfo = Brusk::FileManager::ICallback::SInfo;
    using SCmdInfo = Brusk::FileManager::ICallback::SCmdInfo;
    using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;
    using SDepSpec = Pellix::Protocol::FileTransfer::SDepSpec;

    enum EState : uint32_t
    {
        eState_Idle = 0,
        eState_Startup = 1,
        eState_Request = 2,
        eState_Shutdown = 3,
    };

    // 0: a request queue of its own; 1: at once, inside the running one.
    enum EQueueMode : uint32_t
    {
        eQueueMode_New = 0,
        eQueueMode_Append = 1,
    };

    enum EAbout : uint32_t
    {
        eAbout_Minimum = 0,
        eAbout_MinimumAndRecommended = 1,
    };

    enum EBusy : uint32_t
    {
        eBusy_Announce = 0,
        eBusy_Silent = 1,
    };

    // The listener of file-manager reports while nothing else listens.
    class CDummyNotifyer : public Brusk::FileManager::ICallback
    {
    public:
        void OnState(unsigned, EState, wxString const&) override {}
        void OnState(unsigned, EState, EState, wxString const&) override {}
        void OnCommandStarted(unsigned, ECommand, wxString const&) override {}
        bool OnCommandProgress(unsigned, ECommand, SInfo const&) override { return false; }
        void OnCommandCompleted(SCmdInfo const&) override {}
        void OnPartitionState(unsigned, Brusk::FileManager::ICallback::EResult,
                              Brusk::Protocol::FileTransfer::CPartInfo const&,
                              Brusk::Protocol::FileTransfer::CFilePtrList const&, wxString const&, bool) override
        {
        }
        void OnFileState(unsigned, Brusk::Protocol::FileTransfer::CFile const&) override {}
    };

    CManager(const Brusk::USB::CDeviceSpec& filter, CProtocolSpec protocols, CFeatureSpec features,
             ProtocolManager::ICallback& window, IProgress& progress, const Brusk::FileManager::SConfig& config,
             EPortMode portMode);
    ~CManager() override;
    CManager(const CManager&) = delete;
    CManager& operator=(const CManager&) = delete;

    EState GetState() const { return m_state; }
    // 0 the shut-down started or is complete; 2 refused while an operation runs.
    int Shutdown();
    // The working feature, else the notifier, else the do-nothing listener.
    Brusk::FileManager::ICallback* GetNotifyer();
    Brusk::FileManager::CFileManager* GetFileManager() const { return m_fileManager.get(); }
    CNotifyer* GetNotifyer_OnPartitionState() const { return m_notifyer.get(); }
    CPortManagerBase* GetPortManager() const { return m_portManager.get(); }
    CFeatureHandler& GetFeatureHandler() { return *m_features; }
    Brusk::FileManager::CFileCache& GetFileCache() { return m_cache; }
    // The settings the next instrument's file manager starts with.
    const Brusk::FileManager::SConfig& GetConfig() const { return m_config; }
    bool IsPortConnected() const;
    bool IsIdle() const { return m_state == eState_Idle; }
    CInvalidate& GetInvalidate() { return *m_invalidate; }
    void SetStatusLabel(const wxString& text);

    // Dependency refresh and touched partitions.
    void Hack_FixDep_Add(const CFTBaseQueueEntry& entry);
    void Hack_FixDep_Enqueue();
    void Hack_FixDep_Reset() { m_touched.clear(); }
    void Hack_PerhapsEnqueueInvalidate(unsigned partition);
    const std::vector<unsigned>& GetTouchedPartitions() const { return m_touched; }

    // --- Commands beyond the file-command interface (ManagerCommands.cpp, ManagerTransfers.cpp) ---
    // Takes the entry; 19 without a connection.
    EResult FileManager_QueueCreateAndStart(std::unique_ptr<CFTBaseQueueEntry> entry, EQueueMode mode);
    EQueueMode GetQueueMode() const;
    EResult PreDownload(Brusk::FileManager::CLocalFileCollection const& files, SFileSpec const& target,
                        wxString const& status, EQueueMode& mode);
    EResult CmpFiles(SFileSpec const& target, Brusk::FileManager::CLocalFileCollection const& files,
                     Brusk::FileManager::CLocalFileCollection& out, EReplace replace);
    void Bundle_Download(Brusk::FileManager::CLocalFilePtr file, SFileSpec const& target,
                         Brusk::FileManager::CLocalFileCollection& files);
    EResult BankUploadFolder(unsigned partition, unsigned bank, wxString const& path, EFolderMode mode);
    void ShowBundleUploadDialog(std::vector<SFileSpec> const& files, unsigned bank, wxString const& name);
    void Bundle_Upload(std::vector<SFileSpec> const& files, wxString const& path, unsigned bank);
    void GetFilesFromLatestUserDialog(Brusk::FileManager::CLocalFileCollection& files) const;
    void GetFilesFromLatestDownloadBundle(Brusk::FileManager::CLocalFileCollection& files);
    // Whether the latest download of a local file of that name (name and
    // extension) has ended with the file written; false while none has
    // ended since it was asked for, and after a failure.
    bool LatestDownloadSucceeded(wxString const& fullName) const;

    // Work asked for while a failed command's clean-up runs or a working feature waits inside a step is
    // held, in order, and started once that ends, on the instrument it was asked for; it counts as accepted.
    // A download from outside the features (a drop, a menu's download, the Sound Library's transfer) that comes
    // while a feature works is held until that feature has ended: the feature's result is its own.
    bool HasHeldWork() const { return !m_held.empty(); }

    // Everything the connection has in hand for the user: a close is refused while any of it is there.
    struct SWorkInProgress
    {
        bool queue = false;    // a request queue runs (a command, a re-read, the start-up or shut-down)
        bool feature = false;  // a feature works, inside any of its steps (packing, unpacking, a dialog, between
                               // two requests)
        bool locked = false;   // a feature has locked the transfer queue while it puts its commands into it
        bool held = false;     // work is held until the instrument is free
        bool kept = false;     // another part of the program keeps work for this connection (a library
                               // transfer waiting for its download)
        bool Any() const { return queue || feature || locked || held || kept; }
    };
    SWorkInProgress GetWorkInProgress() const;
    // Another part of the program that keeps work for this connection answers, while registered, whether it
    // keeps any now; the answer counts as work in progress. The id unregisters it.
    int AddWorkKeeper(std::function<bool()> keeps);
    void RemoveWorkKeeper(int id);

    // Cancel all of the pending downloads: held work that a download of the Sound Library asked for before now is
    // not carried out; each such item hears why through its refusal at once.
    void CancelHeldDownloads();
    // What the caller's next command is for, while this lives: should that command be held, it runs
    // later only while stillWanted answers true (which tells the user itself when not), and refused
    // hears why it was not done when it cannot run at all.
    class CHeldFor
    {
    public:
        // byCancelAll: the work is the Sound Library's download, which Cancel all of the downloads reaches.
        CHeldFor(CManager& manager, std::function<bool()> stillWanted, std::function<void(wxString const&)> refused,
                 bool byCancelAll = false);
        ~CHeldFor();
        CHeldFor(const CHeldFor&) = delete;
        CHeldFor& operator=(const CHeldFor&) = delete;

    private:
        CManager& m_manager;
    };

    // --- Services (ManagerServices.cpp) ------------------------------------------------
    wxString GetAboutString(EAbout mode, std::vector<Pellix::EInstrumentId> const* leaveOut) const;
    static wxString GetAboutProductsHeader(EAbout mode);
    wxString GetAboutProducts(EAbout mode, std::vector<Pellix::EInstrumentId> const* leaveOut) const;
    void GetCacheInfo(Brusk::FileManager::CFileManager::SCacheInfo* info) const;
    bool SetCacheInfo(Brusk::FileManager::CFileManager::SCacheInfo const& info);
    int Export();
    int Backup();
    int Restore();
    int Replace(SFileSpec const& file);
    // Substitute by a file; chosen is the sound at file when the user chose it (Util::ChooseSound).
    int Replace(SFileSpec const& file, Brusk::FileManager::CLocalFilePtr with,
                Brusk::FileManager::Util::SChosenSound const& chosen);
    int Relink(SFileSpec const& file);
    int RelinkDep(std::vector<SFileSpec> const& files, unsigned slot);
    // Whether a Substitute or Relink asked for now waits for the work the connection runs.
    bool ReplaceMustWait() const;
    int Hack_ProgramConvert(std::vector<uint32_t> const& partitions);
    void Select_OpenDialog();
    void Select_Disconnect();
    void Hack_EnableClavinetHack(unsigned partition);
    void Hack_SetDedicatedBanks(unsigned partition, bool dedicated);
    int GetProtocolVersion_FileTransfer() const;
    wxString GetPartitionName(unsigned partition) const;
    Brusk::Product::CCheckList const* GetCheckList(unsigned partition) const;
    EResult DoesFileFit(Brusk::FileManager::CLocalFilePtr file, SFileSpec const& target, EReplace replace,
                        Brusk::FileManager::SFileFitDeficit& deficit) const;
    void InstrCtrl_SendSetFocus(int focus);
    void InstrCtrl_SendLevel(int note, int value);
    void InstrCtrl_SendTune(int note, int value);
    void InstrCtrl_SendTuneMap(int* values);
    void InstrCtrl_SendLevelMap(int* values);

    // --- IPortManager -----------------------------------------------------------
    void OnPortOpened() override;
    void OnPortClosed() override;
    void OnPortError(const wxString& text) override;
    void OnPortErrorDialog(const wxString& message, const wxString& title) override;
    void Select_OnShutdownRequest() override;

    // --- ICommandEx ----------------------------------------------------------------
    EResult RegisterCallback(unsigned partition, Brusk::FileManager::ICallback* callback) override;
    EResult DownloadAsyncEx(SDownloadSpec const& target, Brusk::FileManager::CLocalFileCollection const& files,
                            EReplace replace) override;
    EResult DownloadAsyncStrict(SDownloadSpec const& target, Brusk::FileManager::CLocalFileCollection const& files,
                                EReplace replace) override;
    EResult UploadAsync(Brusk::FileManager::SFileSpecList const& files, EFolderMode mode,
                        Brusk::FileSystem::CFolder const& folder) override;
    EResult UploadStreamAsync(SFileSpec const& file, Brusk::Stream::IOutput* stream) override;
    EResult DeleteAsync(Brusk::FileManager::SFileSpecList const& files) override;
    EResult ConvertAsync(Brusk::FileManager::SFileSpecList const& files) override;
    EResult SwapAsync(Brusk::FileManager::SFileSpecList const& first,
                      Brusk::FileManager::SFileSpecList const& second) override;
    EResult MoveAsync(Brusk::FileManager::SFileSpecList const& from,
                      Brusk::FileManager::SFileSpecList const& to) override;
    EResult CopyAsync(Brusk::FileManager::SFileSpecList const& from,
                      Brusk::FileManager::SFileSpecList const& to) override;
    EResult SetFilePropsAsync(uint32_t props, Brusk::FileManager::SFileSpecList const& files,
                              wxArrayString const& names, std::vector<unsigned> const& categories) override;
    EResult EraseDeletedBlocksAsync(unsigned partition) override;
    EResult FormatAsync(unsigned partition) override;
    EResult GetDependencyAsync(Brusk::FileManager::SFileSpecList const& files) override;
    EResult SetDependencyAsync(SFileSpec const& file, std::vector<SDepSpec> const& deps) override;
    EResult GetPartitionStateAndFileListAsync(unsigned partition) override;
    EResult SetFocusAsync(SFileSpec const& file) override;
    EResult GetFocusAsync(unsigned partition) override;
    wxString GetDetailedErrorString() const override { return m_detailedError; }
    wxString GetCommandErrorString(EResult result) override;
    bool IsConnected() const override;
    SConnection GetConnection() const override;
    unsigned GetPartitionCnt() const override;
    wxString GetSubFolderName(EFolderMode mode, unsigned partition, unsigned bank) const override;
    wxString GetWorkingDir() const override { return m_workingDir; }
    void SetWorkingDir(wxString const& folder) override;
    Brusk::FileManager::CPartition* GetPartition(unsigned partition) override;
    Brusk::FileManager::CPartition const* GetPartitionConst(unsigned partition) const override;
    EResult GetPartitionStatesAndFileListsAsync() override;
    bool IsCancelSupported(ECommand command) const override;
    bool Queue_IsLocked() const override;
    bool Queue_Lock() override;
    bool Queue_UnLock() override;
    bool Queue_Abort() override;
    bool PreDownload_IsExtsOk(unsigned partition, Brusk::FileManager::CLocalFileCollection const& files,
                              wxString& error) const override;
    EResult DownloadBankAsync(Brusk::FileManager::CLocalFileCollection const& files, unsigned partition,
                              unsigned bank) override;

    // --- FileManager::ICallback ------------------------------------------------------
    void OnState(unsigned partition, EFmState state, wxString const& text) override;
    void OnState(unsigned partition, EFmState state, EFmState othersState, wxString const& text) override;
    void OnCommandStarted(unsigned partition, ECommand command, wxString const& text) override;
    bool OnCommandProgress(unsigned partition, ECommand command, SInfo const& info) override;
    void OnCommandCompleted(SCmdInfo const& info) override;
    void OnPartitionState(unsigned partition, Brusk::FileManager::ICallback::EResult result,
                          Brusk::Protocol::FileTransfer::CPartInfo const& info,
                          Brusk::Protocol::FileTransfer::CFilePtrList const& files, wxString const& text,
                          bool ownChange) override;
    void OnFileState(unsigned partition, Brusk::Protocol::FileTransfer::CFile const& file) override;

    // --- Hack_IFileManager -----------------------------------------------------------
    void OnPartitionListCompleted() override;
    void OnInvalidate(unsigned partition) override;
    void OnInvalidate(SFileSpec const& spec) override;
    void OnContentVersion(unsigned version) override;

    // --- UIManager::ICallback ------------------------------------------------------
    void OnInitSent(Brusk::UIManager::ICallback::EResult result) override;
    void OnBeginSent(Brusk::UIManager::ICallback::EResult result) override;
    void OnEndSent(Brusk::UIManager::ICallback::EResult result) override;

    // --- Protocol clients ------------------------------------------------------------
    void MIDIX_OnEnableReply(Pellix::Protocol::MIDIX::EResult result) override;
    void MIDIX_OnMsg(Brusk::Protocol::MIDIX::CMIDIXEvent& event) override;
    void InstrCtrl_OnMessageSent(Pellix::Protocol::InstrCtrl::EResult result, wxString text) override;
    void InstrCtrl_OnStroke(Brusk::Protocol::InstrCtrl::CStrokeEvent& event) override;

    // --- IFeatureHandler -----------------------------------------------------------
    void FeatureHandler_OnStarted(EFeatureSpec feature) override;
    void FeatureHandler_OnCompleted(EFeatureSpec feature) override;
    void FeatureHandler_SetStatusLabel(const wxString& text) override;
    void FeatureHandler_ShowErrorDialog(const wxString& message, const wxString& caption) override;
    void FeatureHandler_CancelEnable(bool enable) override;
    void FeatureHandler_SetFocus(const std::vector<SFileSpec>& files) override;
    int FeatureHandler_SetProgress(const SInfo& info) override;

    // --- IQueueProcessor / IInvalidate -------------------------------------------
    void OnQueueProcessed(IQueueProcessor::EResult result) override;
    void OnQueueEntryFailed(IQueueProcessor::EResult result, const SQueueError& error) override;
    bool Invalidate_OnSend(const std::vector<SInvalidate>& pending) override;
    void Invalidate_Send(const std::vector<SInvalidate>& pending);

private:
    enum EPortEvent
    {
        ePortEvent_Opened,
        ePortEvent_Closed,
        ePortEvent_Ignore,  // the instrument is given up
    };

    enum EWaitsFor
    {
        eWaits_Display,
        eWaits_FileManager,
        eWaits_Client,
    };

    // Resets the detailed error when asked, then runs the entry in the
    // queue mode that the state and the transfer lock call for.
    EResult Run(std::unique_ptr<CFTBaseQueueEntry> entry, bool reset);
    // 1 with kErrorBusy as detailed error while busy.
    EResult RefuseBusy();
    // Adds the entry to the queue inside the display's frame: before the End the queue has yet to send, or
    // between a Begin and End of its own.
    void EnqueueFramed(CQueue& queue, std::unique_ptr<CFTBaseQueueEntry> entry);
    // One piece of held work and what it was asked for.
    struct SHeldWork
    {
        Brusk::FileManager::Feature::SChosenTarget askedFor;  // the instrument only; no sound is chosen
        std::function<EResult()> run;
        std::function<bool()> stillWanted;
        std::function<void(wxString const&)> refused;
        // Outside work that waits for the working features to end, not only for their wait.
        bool outside = false;
        // For work that Cancel all of the downloads reaches: the count of those cancels when it was held.
        std::optional<uint64_t> downloadCancels;
        // The files the work acts on (and the empty places it fills) as the partition images listed them
        // when it was asked for: the work runs only on those.
        std::vector<Brusk::FileManager::Util::SChosenSound> places;
        // While it answers true the work and all held after it wait on; the next end of a queue or of a
        // feature's work asks again.
        std::function<bool()> mustWait;
    };
    // A failed command's clean-up runs, or a working feature waits inside a step: work asked for now is held.
    bool MustHold() const;
    // Holds the work for the connected instrument; answers success, as the work is accepted.
    // Outside work waits for the working features to end, not only for their wait.
    EResult Hold(std::function<EResult()> run, std::vector<Brusk::FileManager::Util::SChosenSound> places = {},
                 std::function<bool()> mustWait = {}, bool outside = false);
    // A held item that has to go on waiting: a failed command's clean-up, a feature's wait or, for outside work,
    // a working feature.
    bool MustStillHold(SHeldWork const& work) const;
    // Empty while every place of the held work holds what it held when the work was asked for; otherwise
    // what changed.
    wxString WhatChanged(SHeldWork const& work) const;
    // Starts the held work in order, each after checking that it is still wanted on this instrument; stops
    // while the wait that held it goes on.
    void ReleaseHeld();
    void ReleaseHeldLater();
    // Tells each held item that it is not done, and why, and forgets it.
    void DropHeld(wxString const& reason);
    void RefuseHeld(SHeldWork const& work, wxString const& reason);
    // Runs a Substitute or Relink now, or holds it while ReplaceMustWait; 0 when started or held.
    int RunReplace(std::function<int()> const& run);
    // A working feature waits inside one of its steps: what others ask meanwhile is refused as busy.
    bool IsFeatureWaiting() const { return m_features->IsWaiting(); }
    bool DownloadAsyncEx_GetAlternateDownloadLocation_(SFileSpec const& target,
                                                       Brusk::FileManager::CLocalFileCollection const& files,
                                                       unsigned& partition) const;
    bool DownloadAsyncEx_Bundle_(Brusk::FileManager::CLocalFilePtr const& file, SFileSpec& target);
    bool DownloadAsyncEx_Backup_(Brusk::FileManager::CLocalFilePtr const& file);
    // Whether the partition takes bundles on the connected instrument.
    bool TakesBundles(unsigned partition) const;
    // A bundle download or a restore asked for while a request runs or another feature works or waits: it is
    // outside work, held until they have ended; once it runs the file must still be there. While its own
    // feature is at work it is refused as busy, and told.
    bool MustHoldFeatureFile(EFeatureSpec feature) const;
    void HoldFeatureFile(std::function<EResult()> run, Brusk::FileManager::CLocalFilePtr const& file,
                         wxString const& what);
    // The held bundle download, on the partition it was asked for, once it runs.
    EResult Bundle_DownloadHeld(Brusk::FileManager::CLocalFilePtr const& file, SFileSpec const& target);
    // Enqueues a re-read of every file of the image whose dependencies are missing.
    void EnqueueMissingDependencies(Brusk::FileManager::CPartition const& image);
    bool Product_OnConnect();
    bool Init_CreateProtocolManagers();
    void Init_StartupSequenceAsync();
    void Product_OnPartitionList();
    void QueueStart(std::unique_ptr<CQueue> queue, EBusy busy);
    // Resumes the running queue when its current entry waits for this kind of answer.
    void QueueResume(EWaitsFor answer);
    void QueueDelete();
    // Gives up this instrument on the next event-loop turn, outside the
    // callback that decided it.
    void IgnorePort();
    void IgnorePortNow();
    void Shutdown_DestroyProtocolManagers();
    void ReportShutdownComplete();
    void PortOpened();
    void PortClosed();
    // A port event that comes while a nested loop runs waits, in order, until
    // control is back at the outermost loop: the objects it would replace or
    // destroy may still be on the stack below that loop. True when it waits.
    bool PortEvent_MustWait();
    bool PortEvent_Defer(EPortEvent event);
    void PortEvent_HandleDeferred();
    void ModalDepth_OnOutermost() override;
    bool Has(CProtocolSpec::EBits bit) const { return m_protocols.Has(bit); }
    void ShowMessageDialog(const wxString& message, const wxString& title);

    EState m_state = eState_Idle;
    std::vector<unsigned> m_touched;
    IProgress& m_progress;
    ProtocolManager::ICallback& m_window;
    std::unique_ptr<CNotifyer> m_notifyer;
    std::unique_ptr<Brusk::FileManager::CFileManager> m_fileManager;
    Brusk::FileManager::SConfig m_config;
    // Outlives every instrument's file manager.
    Brusk::FileManager::CFileCache m_cache;
    std::unique_ptr<CQueueProcessor> m_processor;
    // The bits of the features whose work the running request queue carries (the one that started it and those
    // whose requests joined it), or 0: only those features hear its end.
    uint32_t m_queueFeatures = 0;
    // While the end of features' own queue offers the pending re-reads: those features' bits, which a re-read
    // started now carries on to their next step.
    uint32_t m_betweenSteps = 0;
    wxString m_workingDir;
    std::unique_ptr<Brusk::UIManager::CUIManager> m_display;
    std::unique_ptr<Brusk::Protocol::MIDIX::CMIDIX> m_midix;
    std::unique_ptr<Brusk::Protocol::InstrCtrl::CInstrCtrl> m_instrCtrl;
    std::unique_ptr<CPortManagerBase> m_portManager;
    std::unique_ptr<CFeatureHandler> m_features;
    bool m_selectShutdownPending = false;
    EPortMode m_portMode;
    Brusk::USB::CDeviceSpec m_filter;
    CProtocolSpec m_protocols;
    Brusk::FileManager::CLocalFileCollection m_bundleFiles;
    wxString m_detailedError = kNoErrorInfo;
    std::unique_ptr<SQueueError> m_firstFailure;
    // By local file name: whether its latest ended download succeeded.
    std::map<wxString, bool> m_downloadSucceeded;
    // The files a held bundle download sent, by the bundle's name (name and extension): the bundle is
    // written once all of them are.
    std::map<wxString, std::vector<wxString>> m_bundleParts;
    bool m_failureKept = false;
    // The text and title of the last failure shown, until a request queue ends well or the port closes.
    wxString m_failureShown;
    // The running request queue is a re-read of invalidated partitions and files that no command
    // of the user's has joined.
    bool m_rereadQueue = false;
    // The file manager's detail of the first failure it reported in the running request queue.
    wxString m_failureDetail;
    std::unique_ptr<CInvalidate> m_invalidate;
    // Carries the deferred give-up; its pending calls die with it.
    wxEvtHandler m_deferred;
    std::vector<EPortEvent> m_portEvents;
    // Hands the waiting port events on once the outermost loop runs again.
    wxTimer m_portEventTimer;
    std::deque<SHeldWork> m_held;
    // Set by a CHeldFor for the command it frames.
    std::function<bool()> m_heldStillWanted;
    std::function<void(wxString const&)> m_heldRefused;
    bool m_heldByCancelAll = false;
    // How many times Cancel all of the downloads reached this connection.
    uint64_t m_downloadCancels = 0;
    std::map<int, std::function<bool()>> m_workKeepers;
    int m_nextWorkKeeper = 1;
    // Set while held work starts: the queue it starts carries no feature's work.
    bool m_releasing = false;
    bool m_releasePosted = false;
    // Of the open port, 0 while none is open.
    uint32_t m_connectionNumber = 0;
};

extern CManager::CDummyNotifyer g_dummyNotifyer;
}  // namespace Brusk::ProtocolManager
