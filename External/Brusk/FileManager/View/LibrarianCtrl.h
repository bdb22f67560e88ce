#pragma once

// One file browser over one partition of the connected instrument: title,
// bank chooser, search box and file list. It keeps its own copy of the
// partition's files as the file manager reports them and rebuilds the list's
// rows from it, filtered by bank (or Sound Library category) and search text.

#include "External/Brusk/Delegate/Delayed.h"
#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/View/BankListCtrl.h"
#include "External/Brusk/FileManager/View/FileListCtrl.h"
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"

#include <wx/panel.h>

#include <map>
#include <set>
#include <vector>

class wxChoice;
class wxGenericStaticText;
class wxSearchCtrl;

namespace Brusk::ProtocolManager
{
class IProgress;
}

namespace Brusk::FileManager::View
{
struct SCategory;
class ISoundLibraryPanel;

// A dependency that a selected file of some partitions needs, and those partitions.
struct SSelectedDependency
{
    Pellix::Protocol::FileTransfer::SDepSpec dep;
    std::set<unsigned> partitions;
};
// Shared by every pane of every partition, in the order the entries were added.
extern std::vector<SSelectedDependency> s_selectedItemDeps;

bool IsDepSpecValid(const Pellix::Protocol::FileTransfer::SDepSpec& dep);
bool IsDepSpecEqual(const Pellix::Protocol::FileTransfer::SDepSpec& a, const Pellix::Protocol::FileTransfer::SDepSpec& b);

class CLibrarianCtrl : public wxPanel, public ICallback, public IFileListCtrl, public IBankSelectionCallback
{
public:
    enum ERefresh
    {
        kRefreshAll = 0,
        kRefreshHeader = 1
    };

    // A file a shown program misses.
    struct SMissingFile
    {
        wxString name;
        unsigned partition = 0;
        bool operator<(const SMissingFile& other) const { return name < other.name; }
    };

    static constexpr int kSearchDelayMs = 250;
    static constexpr unsigned kMaxListedLocations = 1024;
    static constexpr int kCollapseId = 30003;
    static constexpr int kBankChoiceId = 30004;
    static constexpr int kSearchId = 30005;

    CLibrarianCtrl();
    CLibrarianCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                   const wxString& name = "LibrarianCtrl");
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                const wxString& name = "LibrarianCtrl");
    ~CLibrarianCtrl() override;

    // The pane is never disabled itself; it counts as disabled while its parent is.
    bool Enable(bool = true) override { return true; }

    // Construction and connection, in this order.
    void SetPartition(unsigned partition);
    ICommand::EResult ConnectFileManagerCommand(ICommand* command);
    void Hack_ConnectCommandEx(ICommandEx* command) { m_commandEx = command; }
    void ConnectProgress(ProtocolManager::IProgress* progress) { m_progress = progress; }
    void ConnectSoundLibraryPanel(ISoundLibraryPanel* panel) { m_soundLibraryPanel = panel; }
    void SetConfig(const SConfig& config);
    const SConfig& GetConfig() const { return m_config; }
    bool UseDropDownBankChooser() const { return !m_config.isSampLib && !m_config.isPiano; }
    void Hack_SetBankTranslation(const unsigned* table, unsigned count) { m_list->Hack_SetBankTranslation(table, count); }
    void SetLoadOnArrowKeys(bool on) { m_list->SetLoadOnArrowKeys(on); }
    bool GetLoadOnArrowKeys() const { return m_list->GetLoadOnArrowKeys(); }
    void SetDownloading(bool on) { m_list->SetDownloading(on); }
    bool IsDownloading() const { return m_list->IsDownloading(); }
    void SetSortOnFileErrors() { m_list->SetSortOnFileErrors(); }
    bool Hack_IsClavinetHackEnabled() const { return m_list->Hack_IsClavinetHackEnabled(); }
    void SetExpanded(bool expanded);
    bool GetExpanded() const { return m_expanded; }
    void OnDisconnect();
    ICommandEx& GetCmd() override { return *m_commandEx; }
    bool HasCmd() const { return m_commandEx != nullptr; }

    // The partition as the pane last got it.
    const Protocol::FileTransfer::CPartInfo& GetPartInfo() const { return m_info; }
    const Protocol::FileTransfer::CFilePtrList& GetFiles() const { return m_files; }
    CFileListCtrl* GetList() const { return m_list; }
    CBankListCtrl* GetOwnBankList() const { return m_bankList; }
    wxChoice* GetBankChoice() const { return m_choice; }
    wxSearchCtrl* GetSearchBox() const { return m_search; }
    unsigned GetMatchedCount() const { return m_matched; }
    const std::vector<unsigned>& GetCategoryFilter() const { return m_categoryFilter; }
    const std::set<SMissingFile>& GetMissingFiles() const { return m_missing; }

    // Bank chooser.
    void UpdateBankSelector();
    void SetBank(unsigned bank);
    void BankSelectionChanged(int index) override;
    wxString GetFormattedBankString(const wxString& name, int count) const;
    void ChoiceBank_SetSelection(unsigned bank);
    unsigned ChoiceBank_GetSelection() const;
    unsigned ChoiceBank_TranslateSelection(unsigned index) const;
    wxArrayString getBanks() const;
    unsigned GetBankFreeLocationCnt(unsigned bank) const;

    void ListCtrlRefresh(ERefresh mode);

    // Search.
    bool IsSearchActive() const;
    void ClearSearchText();
    void DoSearch();
    void FocusSearchBox();

    // Focus and selection.
    void Focus_AppendLocation(const SFileSpec& spec);
    void Focus_Update();
    void Focus_Clear() { m_focus.clear(), m_focusPending = false; }
    void CancelFocusUpdate() { Focus_Clear(); }
    bool HasPendingFocusUpdate() const { return m_focusPending; }
    void Focus_SelectLocations(const std::vector<SFileSpec>& specs);
    bool IsEntryAvailable(const SFileSpec& spec) const;
    void ListCtrlSetFocused(bool focused);
    void ListCtrlSelectNone() { m_list->SelectNone(); }
    void ListCtrlSelectAll() { m_list->SelectAll(); }
    void ListCtrlSelectionInvert() { m_list->SelectionInvert(); }
    uint64_t GetSelectionSizeBytes() const { return m_list->GetSelectionSizeBytes(); }
    void GetSelectedEntries(std::vector<SFileSpec>& out) const { m_list->GetSelectedEntries(out); }
    void GetSelectedEntriesInclEmpty(std::vector<SFileSpec>& out) const { m_list->GetSelectedEntriesInclEmpty(out); }
    bool IsSelectionDeletable() const { return m_list->IsSelectionDeletable(); }
    bool IsSelectionReplacable() const { return m_list->IsSelectionReplacable(); }
    bool IsSelectionRelinkable() const { return m_list->IsSelectionRelinkable(); }
    void SendEventIssueCommand();
    bool IsDragging() const { return m_list->IsDragging(); }
    unsigned GetDragCnt() const { return m_list->GetDragCnt(); }

    // ICallback.
    void OnState(unsigned partition, EState state, const wxString& text) override;
    void OnCommandStarted(unsigned, ECommand, const wxString&) override {}
    bool OnCommandProgress(unsigned, ECommand, const SInfo&) override { return false; }
    void OnCommandCompleted(const SCmdInfo& info) override;
    void OnPartitionState(unsigned partition, EResult result, const Protocol::FileTransfer::CPartInfo& info,
                          const Protocol::FileTransfer::CFilePtrList& files, const wxString& text,
                          bool ownChange) override;
    void OnFileState(unsigned partition, const Protocol::FileTransfer::CFile& file) override;

    // IFileListCtrl.
    wxDragResult OnFilesDropped(const SFileSpec&, wxFileDataObject*, wxDragResult) override { return wxDragNone; }
    wxDragResult OnListDataDropped(const SFileSpec&, IDListDataObject*, wxDragResult) override { return wxDragNone; }
    unsigned GetCurrentPartition() const override { return m_partition; }
    wxString GetCurrentPartitionName() const override { return m_info.m_props.GetName(); }
    int GetCurrentBank() const override;
    wxString GetBankName(unsigned bank) const override;
    bool IsAllBanks() const override;
    bool IsOneBank() const override { return m_info.m_props.m_bankCnt == 1; }
    void SetStatusLabel(const wxString& text) override;
    uint64_t GetActualFileSize(uint64_t size) const override;
    wxString GetItemDepString(CItem* row, unsigned& count) override;
    wxString GetItemRefString(CItem* row, unsigned& count) override;
    wxString GetItemSelectedString(CItem* row) override;
    void GetCurrentCategories(std::vector<SCategory>& out) const;

private:
    bool Translating() const { return m_list->Hack_IsBankTranslationEnabled(); }
    unsigned Translate(unsigned bank) const;
    unsigned BankCount() const;
    void ChoiceBank_AppendString(unsigned bank, const std::vector<int>& counts);
    void SetupBankListHeader(bool banks);
    bool Matches(const Protocol::FileTransfer::CFile& file, const wxString& upperText);
    bool ShownBank(unsigned bank) const { return IsAllBanks() || bank == unsigned(GetCurrentBank()); }
    void DependencyPass(const Protocol::FileTransfer::CFile& file, bool dropped, bool& depsUnknown,
                        bool& droppedMisses);
    void FreeFiles() { m_files.Free(); }
    void NotifySoundLibrary();

    void OnBankChosen(wxCommandEvent& event);
    void OnCollapsePressed(wxCommandEvent&) { ListCtrlRefresh(kRefreshAll); }
    void OnSearchTextFieldChanged(wxCommandEvent&);
    void OnTextSearchKeyDown(wxKeyEvent& event);
    void OnFileSelected(wxCommandEvent& event);
    void OnFileDeselected(wxCommandEvent& event) { OnFileSelected(event); }
    void OnKeyRefresh(wxCommandEvent& event);
    void OnRelinkSelection(wxCommandEvent& event);
    void OnRelinkSelectionDep(wxCommandEvent& event);
    void OnHandleSelection(wxCommandEvent&);

    unsigned m_partition = 0xFFFFFFFF;
    unsigned m_bank = 0xFFFFFFFF;
    Protocol::FileTransfer::CPartInfo m_info;
    Protocol::FileTransfer::CFilePtrList m_files;
    SConfig m_config;
    std::vector<int> m_prevCounts;
    std::vector<unsigned> m_categoryFilter;
    std::vector<unsigned> m_selectedCategories;
    bool m_expanded = false;
    unsigned m_matched = 0;
    bool m_searchWasActive = false;
    std::vector<SFileSpec> m_focus;
    bool m_focusPending = false;
    std::set<SMissingFile> m_missing;
    std::map<SFileSpec, std::set<SMissingFile>> m_missingByFile;

    ICommand* m_command = nullptr;
    ICommandEx* m_commandEx = nullptr;
    ProtocolManager::IProgress* m_progress = nullptr;
    ISoundLibraryPanel* m_soundLibraryPanel = nullptr;

    Delegate::CDelayed<void()> m_searchTimer;
    wxGenericStaticText* m_title = nullptr;
    CFileListCtrl* m_list = nullptr;
    CBankListCtrl* m_bankList = nullptr;
    wxSearchCtrl* m_search = nullptr;
    wxChoice* m_choice = nullptr;
    wxSizer* m_bankColumn = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CLibrarianCtrl);
    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk::FileManager::View
