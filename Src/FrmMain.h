#pragma once

// The program's only top-level window: loaded from the frame of the GUI
// resource document, completed in code, and the owner of the instrument
// connection, the menu handler and the views.

#include "External/Brusk/ProtocolManager/Callback.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "Src/CmdLine.h"
#include "Src/Seams.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class wxButton;
class wxWrapSizer;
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

class CFrmMain : public wxFrame,
                 public Brusk::ProtocolManager::ICallback,
                 public Brusk::ProtocolManager::IProgress,
                 public Brusk::FileManager::View::CSoundLibraryPanelInstrumentView,
                 public Brusk::SoundLibrary::ISoundLibraryProgress,
                 public Brusk::SoundLibrary::ISoundLibraryListener,
                 public Brusk::SoundLibrary::IStatusBarDispatcher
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

    CFrmMain();
    CFrmMain(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size, long style);
    ~CFrmMain() override;

    bool Create(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size, long style);
    void PreRun();
    void Run(const wxSize& size, const wxPoint& pos);
    void SetConfig(const CCmdLine::SConfig& config) { m_config = config; }
    const CCmdLine::SConfig& GetConfig() const { return m_config; }
    void RefreshUI();
    void ShowInspector(bool show);
    void MyOnInspector(bool show);
    // While the inspector is shown, hands it the current page's view settings
    // (none without a page) and selection.
    void UpdateInspector(const Brusk::FileManager::View::SConfig* config,
                         const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>& selection);
    Brusk::FileManager::View::CInspector* GetInspector() const { return m_inspector; }

    Brusk::ProtocolManager::CManager* GetConnection() const { return m_connection.get(); }
    CMenuHandler* GetMenuHandler() const { return m_menuHandler.get(); }
    CNotebook* GetNotebook() const { return m_notebook; }
    CProgressBar* GetProgressBar() const { return m_progressBar; }
    wxString GetStatusLabel(int field = 0) const;
    int GetRefusedCloseCount() const { return m_refusedCloses; }
    bool IsRunning() const { return m_running; }
    Brusk::Widget::CCheckboxButton* CreateDownloadCheckboxButton();

    // --- CSoundLibraryPanelInstrumentView ---
    wxString CurrentPartitionName() override;
    std::vector<Brusk::SoundLibrary::Category> SelectedCategories() override;
    bool IsConnected() override;
    Brusk::FileManager::View::CPartitionCtrl* PartitionCtrl() override { return nullptr; }
    Brusk::FileManager::View::CPartitionCtrl* GetPartition() { return nullptr; }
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
    void OnPartitionCheck(unsigned, ECheckResult, const wxString&) override {}

    // --- IProgress ---
    void OnStatusLabel(const wxString& text) override { SetStatusLabel(text, 0); }
    void OnCancelEnable(bool enable) override;
    void OnSetFocus(const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>&) override {}
    void OnSetView(unsigned, unsigned) override {}
    int OnProgress(const SProgress& progress) override;

    // --- Sound Library receivers, called on its worker thread ---
    void OnSoundLibraryProgress(double percent, double weight) override;
    void OnSoundLibraryUpdated() override {}
    void OnDownloadResult(const wxString&, Brusk::SoundLibrary::ISoundLibraryListener::DownloadResult) override {}
    void SetStatusText(const wxString& text, int field) override;

    void OnClose(wxCloseEvent& event);
    void OnMenuExit(wxCommandEvent& event);

private:
    void Init();
    void OnSysColourChanged(wxSysColourChangedEvent& event);
    void OnButtonCancel(wxCommandEvent&);
    void OnInspectorUpdate(wxTimerEvent&);

    std::unique_ptr<Brusk::ProtocolManager::CManager> m_connection;
    wxWindow* m_mainPanel = nullptr;
    CProgressBar* m_progressBar = nullptr;
    wxButton* m_cancel = nullptr;
    CNotebook* m_notebook = nullptr;
    wxWindow* m_bankList = nullptr;
    wxWindow* m_inspectorPanel = nullptr;
    Brusk::FileManager::View::CInspector* m_inspector = nullptr;
    wxTimer m_inspectorTimer;
    std::mutex m_progressMutex;
    bool m_cancelRequested = false;
    bool m_running = false;
    bool m_shutdown = false;
    int m_refusedCloses = 0;
    CCmdLine::SConfig m_config;
    wxTimer m_welcomeTimer;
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
