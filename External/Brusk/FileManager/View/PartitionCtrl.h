/*
 * Declares a panel that stands between two sides: to its panes it is the ICommand they send file
 * commands to, and to the connection it is the ICallback that receives reports. The window around
 * it works through IPartitionPage, whose selection calls and queries mostly end in the pane that
 * GetFocused picks. SetConfig should come before ConnectToBankList and before the first partition
 * report, as it decides whether the right pane takes part in either.
 */
#pragma once

// The page of one instrument partition: one or two librarian panes side by
// side over a status strip with the usage gauge, its text and a warning area.
// It is the partition's one contact with the connection: the panes' file
// commands pass through it, and it hands the file manager's reports to them.

#include "External/Brusk/FileManager/View/LibrarianCtrl.h"
#include "External/Brusk/FileManager/View/PartitionPage.h"

#include <wx/panel.h>
#include <wx/weakref.h>

class wxButton;
class wxStaticBitmap;
class wxStaticText;

namespace Brusk::FileManager::View
{
// Naming these types is enough here: a function may be declared to return an incomplete type by
// value. Code that uses the results needs Usage.h, as the cpp file does.
class CUsageBase;
struct SUsageStyle;

class CPartitionCtrl : public wxPanel,
                       public ICommand,
                       public ICallback,
                       public IParentDragDrop,
                       public IPartitionPage
{
public:
    // EnableControls rejects anything above kEnableDownload, so a new value has to stay below it
    // or move that limit.
    enum EEnable
    {
        kEnable = 0,
        kDisable = 1,
        kEnableDownload = 2
    };

    // These ids are the same on every page. They separate the windows within one page, not one
    // page from another.
    static constexpr int kLeftPaneId = 20264;
    static constexpr int kRightPaneId = 20265;
    static constexpr int kUsageTextId = 20262;
    static constexpr int kGaugeId = 20263;
    static constexpr int kButton1Id = 20266;
    static constexpr int kButton2Id = 20267;

    // For creation by class name in wxWidgets. It makes no panes and leaves their pointers null,
    // so calls that go to a pane must not be made on such an object.
    CPartitionCtrl() = default;
    CPartitionCtrl(bool roundGauge, wxWindow* parent, ISoundLibraryPanel* soundLibraryPanel, CBankListCtrl* bankList,
                   int id = wxID_ANY, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxTAB_TRAVERSAL);
    ~CPartitionCtrl() override;

    wxWindow* GetWindow() override { return this; }
    CLibrarianCtrl* GetLeft() const { return m_left; }
    // The right pane exists even while it is hidden; GetSplitPane tells whether it is shown.
    CLibrarianCtrl* GetRight() const { return m_right; }
    // Any source but 1 gives the left pane, including 2 for the Sound Library, so the result is
    // not null on a page built with its parent.
    CLibrarianCtrl* GetFocused() const { return m_selectionSource == 1 ? m_right : m_left; }
    CUsageBase* GetGauge() const { return m_gauge; }
    wxStaticText* GetUsageText() const { return m_usageText; }
    // 0 is the left pane, 1 the right pane and 2 the Sound Library.
    int GetSelectionSource() const { return m_selectionSource; }

    // Wiring.
    void ConnectFileManagerCommand(ICommand* command, unsigned partition) override;
    void Hack_ConnectCommandEx(ICommandEx* command) override;
    void ConnectProgress(ProtocolManager::IProgress* progress) override;
    void SetConfig(const SConfig& config) override;
    const SConfig& GetConfig() const override { return m_config; }
    void SetLoadOnArrowKeys(bool on) override;
    // The setter writes to both panes, so asking one of them is enough.
    bool GetLoadOnArrowKeys() const override { return GetFocused()->GetLoadOnArrowKeys(); }
    void Hack_SetBankTranslation(const unsigned* table, unsigned count) override;
    bool SetSplitPane(bool split) override;
    bool GetSplitPane() const override { return m_splitPane; }
    void SetExpanded(bool expanded) override;
    bool GetExpanded() const override { return GetFocused()->GetExpanded(); }
    void SetShowDeletedSpace(bool show) override;
    void ConnectToBankList() override;

    // Commands.
    void DeleteSelection() override { GetFocused()->DeleteSelection(); }
    void RenameSelection() override { GetFocused()->RenameSelection(); }
    void DuplicateSelection() override { GetFocused()->DuplicateSelection(); }
    void RestoreDependencies() override { GetFocused()->RestoreDependencies(); }
    void InvertSelection() override { GetFocused()->ListCtrlSelectionInvert(); }
    void ClearSearch() override { GetFocused()->ClearSearchText(); }
    void FocusSearchBox() override { GetFocused()->FocusSearchBox(); }
    // Acts on the pane used last, not on both, like the other selection commands here.
    void SetSelection(const std::vector<SFileSpec>& files) override { GetFocused()->Focus_SelectLocations(files); }
    void SetBank(unsigned bank) override { GetFocused()->SetBank(bank); }
    void SelectAllFiles(bool all) override;
    void SetFocusToList() override;
    void OnFileSelected_SoundLibrary(wxCommandEvent&) override;
    bool CleanPartition() override;
    bool FormatPartition() override;
    void ShowWarning(const SWarning& warning) override;
    void EnableControls(EEnable enable);

    // Queries.
    unsigned GetPartition() const override { return m_partition; }
    unsigned GetBank() const override { return unsigned(GetFocused()->GetCurrentBank()); }
    // The EState value of the latest OnState, or 0 before the first one.
    unsigned GetFileManagerState() const override { return m_fileManagerState; }
    uint64_t GetFreeBytes() const override;
    std::vector<SFileSpec> GetSelection() const override;
    std::vector<SFileSpec> GetSelectionInclEmpty() const override;
    uint64_t GetSelectionSizeBytes() const override { return GetFocused()->GetSelectionSizeBytes(); }
    bool IsSelectionDeletable() const override { return GetFocused()->IsSelectionDeletable(); }
    bool IsSelectionReplacable() const override { return GetFocused()->IsSelectionReplacable(); }
    bool IsSelectionRelinkable() const override { return GetFocused()->IsSelectionRelinkable(); }
    bool IsDownloading() const override { return GetFocused()->IsDownloading(); }
    // Set from the usage worked out for the last partition report, and false after a failed one.
    bool IsCleanEnabled() const override { return m_cleanEnabled; }
    bool IsRenameSupported() const override { return m_renameSupported; }
    IFileListCtrl* GetFileListCtrl() override { return GetFocused(); }
    wxString GetCurrentPartitionName() const override { return GetFocused()->GetCurrentPartitionName(); }
    void GetCurrentCategories(std::vector<SCategory>& categories) const override
    {
        GetFocused()->GetCurrentCategories(categories);
    }
    bool IsSiblingDragging() const override { return m_left->IsDragging() || m_right->IsDragging(); }
    // If the left pane is not dragging the right one is asked, even when neither drags, so check
    // IsSiblingDragging first.
    unsigned GetSiblingDragCnt() override { return (m_left->IsDragging() ? m_left : m_right)->GetDragCnt(); }

    // ICommand, as the panes see the connection.
    ICommand::EResult RegisterCallback(unsigned, ICallback*) override { return ICommand::kResult_Success; }
    ICommand::EResult DownloadAsyncEx(SDownloadSpec const& target, CLocalFileCollection const& files, EReplace replace) override;
    // Refused here without asking the connection, so a pane cannot start a strict download through
    // the page.
    ICommand::EResult DownloadAsyncStrict(SDownloadSpec const&, CLocalFileCollection const&, EReplace) override
    {
        return ICommand::kResult_NotAllowed;
    }
    ICommand::EResult UploadAsync(SFileSpecList const& files, EFolderMode mode, FileSystem::CFolder const& folder) override;
    ICommand::EResult UploadStreamAsync(SFileSpec const& file, Stream::IOutput* stream) override;
    ICommand::EResult DeleteAsync(SFileSpecList const& files) override;
    ICommand::EResult SwapAsync(SFileSpecList const& first, SFileSpecList const& second) override;
    ICommand::EResult MoveAsync(SFileSpecList const& from, SFileSpecList const& to) override;
    ICommand::EResult CopyAsync(SFileSpecList const& from, SFileSpecList const& to) override;
    ICommand::EResult SetFilePropsAsync(uint32_t props, SFileSpecList const& files, wxArrayString const& names,
                              std::vector<unsigned> const& categories) override;
    ICommand::EResult EraseDeletedBlocksAsync(unsigned partition) override;
    ICommand::EResult FormatAsync(unsigned partition) override;
    ICommand::EResult GetDependencyAsync(SFileSpecList const& files) override;
    // Answered here as well; the call does not reach the connection.
    ICommand::EResult SetDependencyAsync(SFileSpec const&, std::vector<SDepSpec> const&) override { return ICommand::kResult_GenericError; }
    ICommand::EResult GetPartitionStateAndFileListAsync(unsigned partition) override;
    wxString GetCommandErrorString(ICommand::EResult result) override;
    ICommand::EResult SetFocusAsync(SFileSpec const& file) override;
    ICommand::EResult GetFocusAsync(unsigned partition) override;
    wxString GetDetailedErrorString() const override;

    // ICallback.
    void OnState(unsigned partition, EState state, wxString const& text) override;
    void OnCommandStarted(unsigned partition, ECommand command, wxString const& text) override;
    bool OnCommandProgress(unsigned partition, ECommand command, SInfo const& info) override;
    void OnCommandCompleted(SCmdInfo const& info) override;
    void OnPartitionState(unsigned partition, ICallback::EResult result, Protocol::FileTransfer::CPartInfo const& info,
                          Protocol::FileTransfer::CFilePtrList const& files, wxString const& text,
                          bool ownChange) override;
    void OnFileState(unsigned partition, Protocol::FileTransfer::CFile const& file) override;

private:
    SUsageStyle UsageStyle() const;
    void InitGaugeLabels();
    void ShowUsage(const struct SUsageDisplay& usage);
    void UpdateSplitPane();
    void ListFocus_PrepareUpdate();
    void Post(wxEventType type);
    // Hides wxWindow::Disable, which would turn off the whole page. This one goes through
    // EnableControls and leaves the page window itself enabled.
    void Disable();
    bool CancelFor(ECommand command) const;
    // Any pane but the left one gives the left one, so pass only one of the page's two panes.
    CLibrarianCtrl* Other(CLibrarianCtrl* pane) const { return pane == m_left ? m_right : m_left; }
    // The panes the file manager's reports reach.
    std::vector<CLibrarianCtrl*> Listeners() const;
    // Defined in the cpp file, so it can be used only there.
    template <class Call> ICommand::EResult Forward(Call call) const;

    void OnItemSelected(wxCommandEvent& event);
    // Announces the change without touching m_selectionSource. Clearing the other pane in
    // OnItemSelected therefore cannot move the focus to that pane.
    void OnSelectionChanged(wxCommandEvent&) { Post(EVT_PARTITIONCTRL_SELECTION_CHANGE); }
    void OnRefresh(wxCommandEvent&);
    void OnIssueCommand(wxCommandEvent& event);
    void OnPaneRequest(wxCommandEvent& event);

    SConfig m_config;
    // The last successful report; the name, the free space and the usage style are read from it.
    Protocol::FileTransfer::CPartInfo m_info;
    // 0xFFFFFFFF until ConnectFileManagerCommand sets the real number.
    unsigned m_partition = 0xFFFFFFFF;
    // Not owned, and null until connected. It has to stay valid for as long as the page may send
    // commands.
    ICommand* m_command = nullptr;
    ProtocolManager::IProgress* m_progress = nullptr;
    // May be null, so each use tests it.
    ISoundLibraryPanel* m_soundLibraryPanel = nullptr;
    // Becomes null by itself when the bank list window is destroyed, which the destructor relies
    // on.
    wxWeakRef<CBankListCtrl> m_bankList;
    bool m_roundGauge = true;
    int m_selectionSource = 0;
    bool m_splitPane = false;
    unsigned m_fileManagerState = 0;
    bool m_cleanEnabled = false;
    bool m_renameSupported = false;
    // Taken from the partition's properties. It selects between two ways of handling the cancel
    // button and the status text in the command reports.
    bool m_entryUsage = false;
    // Used with entry usage only, to remember from one command to the next that cancelling was
    // turned on.
    bool m_cancelEnabled = false;
    // A success text waiting for the next Ready state; empty when none is waiting.
    wxString m_pendingStatus;

    // Child windows, from here down to the buttons: wxWidgets destroys them with the page, so
    // nothing here deletes them.
    CLibrarianCtrl* m_left = nullptr;
    CLibrarianCtrl* m_right = nullptr;
    wxStaticText* m_usageText = nullptr;
    CUsageBase* m_gauge = nullptr;
    wxStaticBitmap* m_tipIcon = nullptr;
    wxStaticBitmap* m_warningIcon = nullptr;
    wxStaticText* m_warningText = nullptr;
    wxButton* m_button1 = nullptr;
    wxButton* m_button2 = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CPartitionCtrl);
};
}  // namespace Brusk::FileManager::View
