#pragma once

// The program's only top-level window: loaded from the frame of the GUI
// resource document, completed in code, and the owner of the instrument
// connection, the menu handler and the views.

#include "External/Brusk/ProtocolManager/Callback.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "Src/CmdLine.h"
#include "Src/ProgramConvert.h"
#include "Src/Seams.h"
#include "External/Brusk/Widget/ModalDepth.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class wxBookCtrlEvent;
class wxButton;
class wxHyperlinkCtrl;
class wxGenericHyperlinkCtrl;
class wxStaticText;
class wxMenu;
class wxWrapSizer;
class CDialogUpload;
class CMenuHandler;
class CNotebook;
class CProgressBar;

namespace Brusk::USB
{
class CDeviceSpec;
}
namespace Brusk::FileManager
{
struct SConfig;
}
namespace Brusk::FileManager::View
{
class CInspector;
struct SConfig;
}
namespace Brusk::ProtocolManager
{
class CManager;
class CProtocolSpec;
class CFeatureSpec;
enum EPortMode : uint32_t;
}  // namespace Brusk::ProtocolManager
namespace Brusk::Widget
{
class CCheckboxButton;
class CTabBarButton;
}  // namespace Brusk::Widget

// The installer the update banner fetched, opened at shut-down; empty when none.
wxString& PendingInstallerPath();

// Queued to the main window from any thread: a status text (string and field
// in the integer), and a renewal of the progress bar.
wxDECLARE_EVENT(EVT_STATUSBAR_UPDATE, wxCommandEvent);
wxDECLARE_EVENT(EVT_PROGRESSBAR_UPDATE, wxCommandEvent);

// A size in kB, MB or GB, rounded up so that it never understates the size.
wxString prettySizeRoundUpString(long long bytes);

// Where an installer fetched from url is kept: the user's downloads folder and
// the address's file name. Empty unless the address is https and its file name
// is a single plain path component.
wxString getDownloadFilePath(const wxString& url);

class CFrmMain : public wxFrame,
                 public Brusk::ProtocolManager::ICallback,
                 public Brusk::ProtocolManager::IProgress,
                 public Brusk::FileManager::View::CSoundLibraryPanelInstrumentView,
                 public Brusk::SoundLibrary::ISoundLibraryProgress,
                 public Brusk::SoundLibrary::ISoundLibraryListener,
                 public Brusk::SoundLibrary::IStatusBarDispatcher,
                 public IProgramConvert,
                 private Brusk::Widget::CModalDepth::CListener
{
public:
    using FConnectionFactory = std::function<std::unique_ptr<Brusk::ProtocolManager::CManager>(
        const Brusk::USB::CDeviceSpec&, const Brusk::ProtocolManager::CProtocolSpec&,
        const Brusk::ProtocolManager::CFeatureSpec&, Brusk::ProtocolManager::ICallback&,
        Brusk::ProtocolManager::IProgress&, const Brusk::FileManager::SConfig&, Brusk::ProtocolManager::EPortMode)>;
    // Replaces how the connection is made (tests); null restores the real one.
    static void S_SetConnectionFactory(FConnectionFactory factory);

    static constexpr int kNotebookId = 25001;
    static constexpr int kCancelId = 25003;
    static constexpr int kInspectorTimerId = 50556;
    static constexpr int kWelcomeTimerId = 50557;
    static constexpr int kShutdownTimerId = 50558;
    // The Partition submenu's item of tab i has this id plus i.
    static constexpr int kPartitionMenuFirst = 26001;
    static constexpr int kPartitionMenuCnt = 256;
    static constexpr int kTimeLeftField = 2;
    static constexpr int kSelectionField = 3;

    // Milliseconds of the clock that paces the time-left text; tests replace it
    // (null restores the real one), which also restarts the pacing.
    using FClock = std::function<long long()>;
    static void S_SetClockForTests(FClock clock);

    CFrmMain();
    CFrmMain(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size, long style);
    ~CFrmMain() override;

    bool Create(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size, long style);
    void PreRun();
    void Run(const wxSize& size, const wxPoint& pos);
    void SetConfig(const CCmdLine::SConfig& config) { m_config = config; }
    const CCmdLine::SConfig& GetConfig() const { return m_config; }
    void RefreshUI();
    void ShowInspector(bool show) override;
    void MyOnInspector(bool show);
    // While the inspector is shown, hands it the current page's view settings
    // (none without a page) and selection.
    void UpdateInspector(const Brusk::FileManager::View::SConfig* config,
                         const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>& selection);
    Brusk::FileManager::View::CInspector* GetInspector() const { return m_inspector; }

    Brusk::ProtocolManager::CManager* GetConnection() const { return m_connection.get(); }
    CMenuHandler* GetMenuHandler() const { return m_menuHandler.get(); }
    CNotebook* GetNotebook() const { return m_notebook; }
    // The selected partition page; null without one and while no instrument is connected.
    Brusk::FileManager::View::IPartitionPage* GetSelectedPage() const;
    // The page (visible or hidden) that shows a partition; null without one.
    Brusk::FileManager::View::IPartitionPage* GetPartition(unsigned partition) const;
    const std::vector<Brusk::Widget::CTabBarButton*>& GetTabButtons() const { return m_tabButtons; }
    wxMenu* GetPartitionMenu() const;
    void SetPartitionConfig(Brusk::FileManager::View::IPartitionPage* page) override;
    CProgramConvert& GetProgramConvert() { return m_programConvert; }
    CProgressBar* GetProgressBar() const { return m_progressBar; }
    wxString GetStatusLabel(int field = 0) const;
    int GetRefusedCloseCount() const { return m_refusedCloses; }
    bool IsRunning() const { return m_running; }
    Brusk::Widget::CCheckboxButton* CreateDownloadCheckboxButton();

    // --- CSoundLibraryPanelInstrumentView ---
    wxString CurrentPartitionName() override;
    std::vector<Brusk::SoundLibrary::Category> SelectedCategories() override;
    bool IsConnected() override;
    Brusk::FileManager::View::CPartitionCtrl* PartitionCtrl() override;
    Brusk::FileManager::View::CPartitionCtrl* GetPartition() { return PartitionCtrl(); }
    long ProductId() override;

    // --- ICallback ---
    void OnPartitionRegistration() override;
    void OnUSBOpened(Brusk::ProtocolManager::EResult result) override;
    void OnUSBClosed() override;
    void OnProtocolNotSupported(const wxString& message) override;
    void OnReady(Brusk::ProtocolManager::EResult result) override;
    void OnBusy() override;
    void OnShutdown() override;
    void SetStatusLabel(const wxString& text, int field) override;
    void OnProtocolEvent(wxEvent&) override {}
    void OnErrorDialog(const wxString& message, const wxString& title) override;
    void OnPartitionCheck(unsigned partition, ECheckResult result, const wxString& text) override;

    // --- IProgress ---
    void OnStatusLabel(const wxString& text) override { SetStatusLabel(text, 0); }
    void OnCancelEnable(bool enable) override;
    void OnSetFocus(const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>& files) override;
    void OnSetView(unsigned partition, unsigned bank) override;
    int OnProgress(const SProgress& progress) override;
    void UpdateProgressBar();
    bool IsCancelEnabled() const;

    // --- partition tabs ---
    void ClearNotebookButtons();
    void CreateNotebookButton(int index, const wxString& name);
    void SetupTabButtonsForUnconnectedView();
    void SelectNotebookTab(int index);
    void ChangeActiveNotebookTabButton(int index);
    int GetTabButtonIndex(const wxString& name) const;
    void UpdateBankSelectorVisibility();
    void UpdateFocusMenu();

    // --- view commands ---
    void MyOnExpand(bool state);
    void MyOnSplitPane(bool state);
    void MyOnLoadOnArrowKeys(bool state);
    void MyOnSoundLibrary(bool show);
    void MyOnDownloadLog(bool show);
    void UpdateSoundLibraryVisibility();
    void OnSelectionChange(wxCommandEvent& event);
    void OnNotebookPageChanged(wxBookCtrlEvent& event);

    // --- Sound Library receivers, called on its worker thread ---
    void OnSoundLibraryProgress(double percent, double weight) override;
    void OnSoundLibraryUpdated() override;
    void OnDownloadResult(const wxString& url, Brusk::SoundLibrary::ISoundLibraryListener::DownloadResult result) override;
    void SetStatusText(const wxString& text, int field) override;

    // --- update banner and welcome message ---
    void SetupWelcomeMessage();
    void UpdateWelcomeMessageVisibility();
    void CheckIfApplicationNeedsUpdate();
    void SetColors();
    void SetUpdateMessageColors();
    // 0 nothing offered, 1 program installer to fetch, 2 fetched, 3 instrument OS installer to fetch, 4 fetched.
    int GetUpdateKind() const { return m_updateKind; }
    // Once dismissed, no update is offered again in this run (tests set it back).
    static void S_SetUpdateMessageDismissed(bool dismissed);

    // --- bank and bundle transfers ---
    void OnBankUpload(wxCommandEvent&);
    void OnBankDownload(wxCommandEvent&);
    void OnBundleUpload(wxCommandEvent&);
    void OnBundleDownload(wxCommandEvent&);
    void OnBundleUploadSelection(wxCommandEvent&);
    void OnMenuSoundLibraryDownloadAll(wxCommandEvent&);

    void OnClose(wxCloseEvent& event);
    void OnMenuExit(wxCommandEvent& event);

private:
    void Init();
    using FCommand = std::function<void(wxCommandEvent&)>;
    void BindCommands();
    void Dispatch(const std::unordered_map<int, FCommand>& commands, wxCommandEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);
    void OnButtonCancel(wxCommandEvent&);
    void OnInspectorUpdate(wxTimerEvent&) { OnInspectorUpdateNow(); }
    void SetStatusTextOnUiThread(wxCommandEvent& event);
    void SetProgressBarOnUiThread(wxCommandEvent&);
    void OnButtonTabSelect(wxCommandEvent& event) { SelectNotebookTab(event.GetId()); }
    void OnSelectPartitionEvent(wxCommandEvent& event) { SelectNotebookTab(event.GetId() - kPartitionMenuFirst); }
    // Widens a status field whose text would be cut off; -1: every field's text is measured again.
    void FitStatusFields(int changed = -1);
    void AddTabButton(int index, const wxString& name, bool active);
    void AddDownloadButton(int border);
    void TakeOverBankList();
    // The current page's handlers; each does nothing without a page.
    void OnPageCommand(void (Brusk::FileManager::View::IPartitionPage::*command)());
    void OnSoundDownload(wxCommandEvent&);
    void OnSelectionReplace(wxCommandEvent&);
    void OnSelectionReplaceWithFile(wxCommandEvent& event);
    void OnSelectionRelink(wxCommandEvent&);
    void OnSelectionRelinkDep(wxCommandEvent& event);
    void OnAbout(wxCommandEvent&);
    void OnMenuPreferences(wxCommandEvent&);
    void OnOpenSourceComponents(wxCommandEvent&);
    void OnMenuFocusCategory(wxCommandEvent&);
    void OnMenuFocusInstrument(wxCommandEvent&);
    void OnButtonDownloadLog(wxCommandEvent&);
    void OnInspectorUpdateNow();
    void BindTransfers();
    // Runs the upload dialog (a CDialogUpload::EMode) over the current page and gives
    // the chosen files; null without a page or when the user does not confirm.
    std::unique_ptr<CDialogUpload> AskUploadSource(unsigned mode,
                                                   std::vector<Pellix::Protocol::FileTransfer::SFileSpec>& files);
    void OnWelcomeDelay(wxTimerEvent&);
    // The window goes only from the outermost loop: code below a dialog or a
    // yield still runs on it, its connection and its views.
    void ModalDepth_OnOutermost() override;
    void OnShutdownTimer(wxTimerEvent&);
    static constexpr int kShutdownRetryMs = 50;
    void OnButtonUpdate(wxCommandEvent&);
    void OnButtonDismissUpdate(wxCommandEvent&);
    // Shows the banner's offer; the button reads Install when the installer is at path.
    void ShowUpdateOffer(const wxString& text, const wxString& path, const wxString& historyUrl,
                         const wxString& what, int fetchKind);
    // Opens the fetched installer at the end of the run once the user agrees.
    void OfferInstall(const wxString& path, const wxString& title);
    // Hands a sound chosen in the Sound Library list to the partition page shown.
    void OnFileSelected_SoundLibrary(wxCommandEvent& event);

    std::unique_ptr<Brusk::ProtocolManager::CManager> m_connection;
    wxWindow* m_mainPanel = nullptr;
    CProgressBar* m_progressBar = nullptr;
    wxButton* m_cancel = nullptr;
    CNotebook* m_notebook = nullptr;
    wxWindow* m_bankList = nullptr;
    wxWindow* m_inspectorPanel = nullptr;
    Brusk::FileManager::View::CInspector* m_inspector = nullptr;
    wxTimer m_inspectorTimer;
    mutable std::mutex m_progressMutex;
    double m_transferPercent = 0;
    double m_libraryPercent = 0;
    double m_libraryWeight = 0;  // guarded by m_progressMutex with m_libraryPercent
    // One bar update at a time waits in the queue; it shows the latest report.
    bool m_barUpdateQueued = false;  // guarded by m_progressMutex
    bool m_transferCancelled = false;
    std::atomic<bool> m_libraryCancelled{false};
    bool m_refreshAfterReady = false;
    int m_statusNeeded[5] = {};  // pixels each status field's text needs
    // The handlers of menu items and of tools, by id.
    std::unordered_map<int, FCommand> m_menuCommands, m_toolCommands;
    bool m_running = false;
    bool m_shutdown = false;
    // The shut-down came while a nested loop ran; it completes once control is back in the outermost loop.
    bool m_shutdownWaits = false;
    wxTimer m_shutdownTimer;
    int m_refusedCloses = 0;
    // Between OnBusy and OnReady: a request of the connection is running.
    bool m_busy = false;
    CCmdLine::SConfig m_config;
    wxTimer m_welcomeTimer;
    bool m_welcomeDelayElapsed = false;
    int m_updateKind = 0;
    wxWindow* m_updatePanel = nullptr;
    wxStaticText* m_updateText = nullptr;
    wxButton* m_updateButton = nullptr;
    wxGenericHyperlinkCtrl* m_updateLink = nullptr;
    CProgramConvert m_programConvert;
    wxWindow* m_tabButtonPanel = nullptr;
    wxWrapSizer* m_tabButtonSizer = nullptr;
    std::vector<Brusk::Widget::CTabBarButton*> m_tabButtons;
    wxWindow* m_bankSelectorPanel = nullptr;
    wxWindow* m_soundLibraryPanel = nullptr;
    wxWindow* m_welcomePanel = nullptr;
    wxWindow* m_downloadLogPanel = nullptr;
    Brusk::Widget::CCheckboxButton* m_downloadButton = nullptr;
    // Kept while no Sound Library browser holds it, so that it is written back as read.
    long m_latestInstrumentId = 0;
    std::unique_ptr<CMenuHandler> m_menuHandler;

    wxDECLARE_EVENT_TABLE();
};
