#pragma once

// One file browser over one partition of the connected instrument: title,
// bank chooser, search box and file list. It keeps its own copy of the
// partition's files as the file manager reports them and rebuilds the list's
// rows from it, filtered by bank (or Sound Library category) and search text.

#include "External/Brusk/Delegate/Delayed.h"
#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Rules/ChosenSound.h"
#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileManager/View/BankListCtrl.h"
#include "External/Brusk/FileManager/View/FileListCtrl.h"
#include "External/Brusk/FileManager/View/PaneServices.h"
#include "External/Brusk/Thread/ThreadHandlerIf.h"
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"

#include <wx/panel.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class wxChoice;
class wxGenericStaticText;
class wxSearchCtrl;

namespace Brusk::ProtocolManager
{
class IProgress;
}
namespace Brusk::FileSystem
{
class CTempFolder;
}
namespace Brusk::Thread
{
class CThreadHandler;
}
namespace Brusk::Product
{
struct SPartition;
}

namespace Brusk::FileManager::View
{
struct SCategory;
class ISoundLibraryPanel;

// A dependency that a selected file of some partitions needs, and those
// partitions; only what tells dependencies apart and finds the rows they name
// is kept, so that selecting many files copies little.
struct SSelectedDependency
{
    uint32_t refKind, partition, bank, location;
    std::string name;  // as the dependency stores it
    size_t hash;       // of partition, bank, location and name
    uint32_t partitions;  // a bit for each partition
};
// Shared by every pane of every partition, in the order the entries were added.
extern std::vector<SSelectedDependency> s_selectedItemDeps;

// The display names of the recorded dropped files, in record order.
std::vector<wxString> getDroppedFileNames();

bool IsDepSpecValid(const Pellix::Protocol::FileTransfer::SDepSpec& dep);
bool IsDepSpecEqual(const Pellix::Protocol::FileTransfer::SDepSpec& a, const Pellix::Protocol::FileTransfer::SDepSpec& b);

struct SConfigDlg;

class CLibrarianCtrl : public wxPanel,
                       public ICallback,
                       public IFileListCtrl,
                       public IBankSelectionCallback,
                       public Util::ITranscodeHelper,
                       public Util::IRestore,
                       public Thread::IThreadHandler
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

    // One file to rename.
    struct SSetPropEntry
    {
        SFileSpec spec;
        wxString name;
        unsigned category = 0;
    };

    static constexpr int kSearchDelayMs = 250;
    static constexpr int kDropDelayMs = 100;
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
    void Hack_ConnectCommandEx(ICommandEx* command);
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
    void OnPartitionState(unsigned partition, ICallback::EResult result, const Protocol::FileTransfer::CPartInfo& info,
                          const Protocol::FileTransfer::CFilePtrList& files, const wxString& text,
                          bool ownChange) override;
    void OnFileState(unsigned partition, const Protocol::FileTransfer::CFile& file) override;

    // File commands on the selection.
    bool DeleteSelection();
    bool DeleteFiles(const SFileSpecList& specs);
    bool IsReferenced(const SFileSpecList& specs, wxString& text);
    void RenameSelection();
    void RenameSelection_PopulateCategories(std::vector<unsigned>& ids, wxArrayString& names) const;
    bool RenameSelection_GetPropEntry(const SConfigDlg& config, const SFileSpec& spec, SSetPropEntry& entry);
    void DuplicateSelection();
    void UploadSelection();
    void Download();
    ICommand::EResult DownloadAsyncEx_(const SFileSpec& spec, const CLocalFileCollection& files,
                                       ICommand::EReplace replace);
    void FocusSelection();
    void ReplaceSelection();
    void RestoreDependencies();
    void RestoreSelected();

    // Reports of the sample-conversion and restore steps.
    void TranscodeHelper_OnText(const wxString& text) override { SetStatusLabel(text); }
    void TranscodeHelper_OnProgress(unsigned percent) override { RelayProgress(percent); }
    void TranscodeHelper_OnDone(Util::ITranscodeHelper::EResult result, const CLocalFileCollection& files) override;
    void Restore_OnText(const wxString& text) override { SetStatusLabel(text); }
    void Restore_OnProgress(unsigned percent) override { RelayProgress(percent); }

    // Rows dragged within the partition.
    wxDragResult OnListDataDropped(const SFileSpec& spec, IDListDataObject* rows, wxDragResult requested) override;
    // Why dragged rows do not belong to the connection this pane shows, or nothing when they do.
    wxString ForeignRows(const IDListDataObject& rows) const;
    bool IsMoveOk(const SFileSpecList& sources, const SFileSpecList& destinations) const;
    bool IsCopyOk(const SFileSpecList& sources, const SFileSpecList& destinations) const
    {
        return IsMoveOk(sources, destinations);
    }
    bool IsSwapOk(const SFileSpecList& sources, const SFileSpecList& destinations) const;
    bool IsSwapOk_BaseEntryInDst(const SFileSpecList& sources, const SFileSpecList& destinations) const;
    bool IsSwapOk_BaseEntryInSrc(const SFileSpecList& sources, const SFileSpecList& destinations) const;
    unsigned RemoveSpacerEntries(SFileSpecList& sources, SFileSpecList& destinations) const;
    void Move_BuildCommandLists(const SFileSpecList& sources, const SFileSpecList& destinations, SFileSpecList& from,
                                SFileSpecList& to, SFileSpecList& stay) const;
    static bool AreLocationsEqual(const SFileSpecList& a, const SFileSpecList& b);
    bool IsEntryInList(const SFileSpec& spec) const { return m_files.Find(spec) != nullptr; }
    unsigned FileSpec2Index(const SFileSpec& spec) const;
    // False when the index lies beyond the partition's last bank.
    bool Index2FileSpec(unsigned index, unsigned partition, SFileSpec& spec) const;

    // Files dropped from the computer.
    wxDragResult OnFilesDropped(const SFileSpec& spec, wxFileDataObject* data, wxDragResult result) override;
    wxDragResult _OnFilesDropped(const SFileSpec& spec, const CLocalFileCollection& files, wxDragResult result);
    bool IsZip(const CLocalFileCollection& files) const;
    int OnFilesDropped_Substitute_(const SFileSpec& spec, const CLocalFileCollection& files);
    // chosen: the sound at its place when the user was asked about it.
    void ReplaceWithDroppedFile(const Util::SChosenSound& chosen, const CLocalFilePtr& file);
    SFileSpec OnFilesDropped_RefineDownloadLocation_(const SFileSpec& spec) const;
    bool RepairDropped();
    // A drop waits for its deferral, its unpacking or its sample conversion.
    bool IsDropPending() const { return m_dropTimer.IsRunning() || m_unzipping || !m_list->IsEnabled(); }
    const CLocalFileCollection& GetPendingFiles() const { return m_pendingFiles; }

    // IThreadHandler, for the unpacking worker.
    void Thread_OnCompleted(Thread::EResult result, Thread::CThreadBase& thread) override;
    void Thread_OnAllCancelled() override {}

    // IFileListCtrl.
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
    void BeginRowTexts() override;
    void EndRowTexts() override;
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
    void OnFilesDroppedContinue(wxCommandEvent&);
    void DeleteSelectionCommand() { DeleteSelection(); }
    void OnUnzipProgress(wxCommandEvent& event);
    void QueueDropEvent();
    void RelayProgress(double percent);
    const Product::SPartition* Description() const;
    bool IsCopySupported() const { return m_info.m_props.IsCopySupported(); }
    void Zip2Files(const CLocalFileCollection& files);
    void OnUnzipped(int result);
    wxDragResult OnFilesDropped_Road(const SFileSpec& spec, const CLocalFileCollection& files);
    wxDragResult OnFilesDropped_SubstituteAndDownload(const SFileSpec& spec, const CLocalFileCollection& files);
    uint64_t UnzipByteLimit(const wxString& folder) const;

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
    // The users of every file while the list reads many rows' texts at once.
    std::unique_ptr<Util::CReferenceIndex> m_rowReferences;
    unsigned m_rowTextDepth = 0;
    // A handling of the selection is queued: later changes wait for it.
    bool m_selectionPending = false;
    ProtocolManager::IProgress* m_progress = nullptr;
    ISoundLibraryPanel* m_soundLibraryPanel = nullptr;

    Delegate::CDelayed<void()> m_searchTimer;
    Delegate::CDelayed<void()> m_dropTimer;
    SFileSpec m_pendingTarget;
    CLocalFileCollection m_pendingFiles;
    std::shared_ptr<FileSystem::CTempFolder> m_tempFolder;
    // The folders of archives unpacked before the last one, kept while their files may still be
    // downloading: the next Ready of the file manager lets them go.
    std::vector<std::shared_ptr<FileSystem::CTempFolder>> m_earlierTempFolders;
    Thread::CThreadHandler* m_unzip = nullptr;  // released, not deleted, while it may still run
    bool m_unzipping = false;
    std::unique_ptr<ITranscodeStep> m_transcode;
    std::unique_ptr<IRestoreStep> m_restore;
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
