#pragma once

// The virtual file list of a librarian pane: one row per file, free location
// or clavinet spacer of one partition, coloured by state, sortable by column,
// with keys, popup menu and drag and drop reported upward as events.

#include "External/Brusk/FileManager/View/Config.h"
#include "External/Brusk/FileManager/View/DragDrop.h"
#include "External/Brusk/FileManager/View/FileListSort.h"

#include <wx/listctrl.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class wxMenu;

namespace Brusk::FileManager
{
class ICommandEx;
}

namespace Brusk::FileManager::View
{
using Protocol::FileTransfer::SFileSpec;

// The id the owner gives its list; the list's events of the native control carry it.
constexpr int kFileListCtrlId = 30001;

// What a file list asks of the pane that owns it.
class IFileListCtrl
{
public:
    virtual wxDragResult OnFilesDropped(const SFileSpec& target, wxFileDataObject* files, wxDragResult def) = 0;
    virtual wxDragResult OnListDataDropped(const SFileSpec& target, IDListDataObject* rows, wxDragResult def) = 0;
    virtual unsigned GetCurrentPartition() const = 0;
    virtual wxString GetCurrentPartitionName() const = 0;
    virtual int GetCurrentBank() const = 0;
    virtual wxString GetBankName(unsigned bank) const = 0;
    virtual bool IsAllBanks() const = 0;
    virtual bool IsOneBank() const = 0;
    virtual void SetStatusLabel(const wxString& text) = 0;
    // The space a file of that size takes in the partition.
    virtual uint64_t GetActualFileSize(uint64_t size) const = 0;
    // The missing dependencies of a row: a text and their number.
    virtual wxString GetItemDepString(CItem* row, unsigned& count) = 0;
    // The files that use a row: a text and their number.
    virtual wxString GetItemRefString(CItem* row, unsigned& count) = 0;
    virtual ICommandEx& GetCmd() = 0;
    // Not empty when the row is related by dependency to the selection.
    virtual wxString GetItemSelectedString(CItem* row) = 0;
    // Between these two the list asks for the texts of many rows while the
    // partitions stay as they are: the owner may gather what they need once.
    virtual void BeginRowTexts() {}
    virtual void EndRowTexts() {}
    virtual ~IFileListCtrl() = default;
};

// Begins the owner's row texts for the life of the object.
class CRowTexts
{
public:
    explicit CRowTexts(IFileListCtrl& owner) : m_owner(owner) { m_owner.BeginRowTexts(); }
    ~CRowTexts() { m_owner.EndRowTexts(); }
    CRowTexts(const CRowTexts&) = delete;
    CRowTexts& operator=(const CRowTexts&) = delete;

private:
    IFileListCtrl& m_owner;
};

extern const wxEventType EVT_FILELISTCTRL_ITEM_SELECTED_TOSELF;
extern const wxEventType EVT_FILELISTCTRL_ITEM_DESELECTED_TOSELF;
extern const wxEventType EVT_FILELISTCTRL_ITEM_ACTIVATED;
extern const wxEventType EVT_FILELISTCTRL_ITEM_SELECTED;
extern const wxEventType EVT_FILELISTCTRL_ITEM_DESELECTED;
extern const wxEventType EVT_FILELISTCTRL_REFRESH;
extern const wxEventType EVT_FILELISTCTRL_DELETE_SELECTION;
extern const wxEventType EVT_FILELISTCTRL_UPLOAD_SELECTION;
extern const wxEventType EVT_FILELISTCTRL_BUNDLE_UPLOAD_SELECTION;
extern const wxEventType EVT_FILELISTCTRL_REPLACE_SELECTION;
extern const wxEventType EVT_FILELISTCTRL_RELINK_SELECTION;
extern const wxEventType EVT_FILELISTCTRL_RELINK_SELECTION_DEP;
extern const wxEventType EVT_FILELISTCTRL_RENAME_SELECTION;
extern const wxEventType EVT_FILELISTCTRL_DOWNLOAD;
extern const wxEventType EVT_FILELISTCTRL_DOWNLOAD_CANCEL;
extern const wxEventType EVT_FILELISTCTRL_DUPLICATE;
extern const wxEventType EVT_FILELISTCTRL_REPAIR_DEPENDENCIES;
extern const wxEventType EVT_FILELISTCTRL_HANDLE_SELECTION;

class CFileListCtrl : public wxListView, public IRecvDropControl, public IItemInfo
{
public:
    using SBank = SListBank;

    struct SProps
    {
        std::vector<SBank> banks;
        bool deleteSupported = false;
        bool renameSupported = false;
        bool dateSupported = false;
        bool copySupported = false;
        bool hideSize = false;
        bool isFfsid = false;
    };

    enum EPost
    {
        kPostQueue = 0,
        kPostProcess = 1
    };

    enum EMenuId
    {
        kMenuUpload = 20020,
        kMenuDelete = 20021,
        kMenuRename = 20022,
        kMenuDownload = 20023,
        kMenuSelectInInstrument = 20024,
        kMenuDownloadCancel = 20027,
        kMenuSubstitute = 20028,
        kMenuRelink = 20029,
        kMenuBundleUpload = 20031,
        kMenuDuplicate = 20032,
        kMenuRestore = 20033,
        kMenuRelinkDep = 25000,
        kMenuRelinkDepLast = 25005
    };

    static constexpr unsigned kNoPendingActivate = 0xFFFFFF;
    static constexpr int kActivateDelayMs = 333;

    CFileListCtrl(IFileListCtrl* owner, wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                  long style);
    ~CFileListCtrl() override;

    void SetConfig(const SConfig& config) { m_config = config; }
    SConfig const& GetConfig() const { return m_config; }
    void RefreshProps(const SProps& props) { m_props = props; }
    void SetUserFocus(bool on) { m_userFocus = on; }
    void SetLoadOnArrowKeys(bool on) { m_loadOnArrowKeys = on; }
    bool GetLoadOnArrowKeys() const { return m_loadOnArrowKeys; }
    void SetDragDrop(IParentDragDrop* dragDrop) { m_dragDrop = dragDrop; }
    void SetDownloading(bool on);
    bool IsDownloading() const { return m_downloading; }
    bool IsOrganize() const { return m_organize; }
    bool Enable(bool enable = true) override;
    // The maker's web address named in the request to substitute a file with a non-ASCII name.
    void SetWebAddress(const wxString& address) { m_webAddress = address; }

    // Contents.
    void BuildHeaderRow(const wxArrayString& titles);
    void RefreshList(const wxArrayString& titles, const Protocol::FileTransfer::CFilePtrList& files, bool organize,
                     bool searching);
    void RefreshFile(const Protocol::FileTransfer::CFile& file);
    void ClearDependencyCache();
    void ClearList();
    void SortList();
    void RefreshItem(long row);
    void RefreshItems(long first, long last);
    void FitStretchColumn();
    CFileListSort& GetSortHelper() { return m_sortHelper; }
    bool Hack_IsBankTranslationEnabled() const { return m_sortHelper.Hack_IsBankTranslationEnabled(); }
    void Hack_SetBankTranslation(const unsigned* table, unsigned count)
    {
        m_sortHelper.Hack_SetBankTranslation(table, count);
    }
    unsigned Hack_GetTranslatedBank(unsigned bank) const { return m_sortHelper.Hack_GetTranslatedBank(bank); }
    bool Hack_IsClavinetHackEnabled() const { return m_config.clavinetHack; }
    bool ShowColBank() const;
    bool ShowColCategory() const { return m_config.showColCategory; }
    bool ShowColSize() const { return !m_props.hideSize; }
    bool ShowColDate() const { return m_props.dateSupported && m_config.showColDate; }
    bool ShowColExtra() const { return m_config.showColExtra; }
    bool ShowColVersion() const { return m_config.showColVersion; }
    bool ShowColInfo() const { return true; }

    // Formatting, shared with the sorter and the pane.
    wxString FormatBank(unsigned bank) const;
    wxString FormatEntry(unsigned location) const { return m_config.formatter->FormatEntry(location); }
    wxString FormatCategory(unsigned category) const { return m_config.formatter->FormatCategory(category); }
    wxString FormatVersion(unsigned version) const { return m_config.formatter->FormatVersion(version); }
    wxString FormatName(const wxString& name) const;
    wxString FormatExtra(const wxString& name) const;
    wxString FormatSize(unsigned size) const;
    static wxString FormatDate(const wxDateTime& date);
    // The Date column's width that shows a whole date.
    int DateWidth() const;
    void FitCategoryColumn();
    wxString FormatInfo(CItem* row) override;
    bool ItemIsCompleted(const Protocol::FileTransfer::CFile& file) const;
    CItem* GetItemData(long index) const;
    unsigned GetRowCount() const { return unsigned(m_rows.size()); }

    // Selection, by display position.
    void GetSelectedIndices(std::vector<int>& out) const;
    void GetNativelyFocusedIndices(std::vector<int>& out) const;
    void GetSelectedEntries(std::vector<SFileSpec>& out) const;
    void GetSelectedEntriesInclEmpty(std::vector<SFileSpec>& out) const;
    void SelectEntries(const std::vector<SFileSpec>& specs);
    void SelectIndices(const std::vector<int>& indices, bool select);
    void SelectNone();
    void SelectAll();
    void SelectionInvert();
    bool IsItemSelected(long index) const;
    // All ones when a selected file's size is unknown.
    uint64_t GetSelectionSizeBytes() const;
    bool IsSelectionDeletable() const;
    bool IsSelectionRelinkable();
    bool IsSelectionReplacable() const;
    unsigned CheckSpacerStates();
    bool GetItem(const SFileSpec& spec, CItem** out) const;
    bool IsSpacerEntry(const SFileSpec& spec) const;
    bool IsBaseEntry(const SFileSpec& spec) const;
    void EnsureVisible(long index);
    void EnsureVisible(const SFileSpec& spec);
    void ScrollUp();
    void ScrollDown();

    // Dragging.
    bool IsDragging() const { return m_dragging; }
    unsigned GetDragCnt() const { return m_dragCnt; }
    void OnEndDrag();
    void NoEntry(const wxString& text);
    bool IsNoEntryShown() const { return m_noEntryShown; }
    void HighlightCancel();
    // Fills the payload with the selected rows; 0 and a reason (or none) when no drag may start.
    unsigned BuildDragPayload(IDListDataObject& payload, wxString& refusal) const;

    wxDragResult OnDraggingOver(int x, int y, wxDragResult result) override;
    void OnLeave() override;
    wxDragResult OnFilesDropped(int x, int y, wxFileDataObject* files, wxDragResult result) override;
    wxDragResult OnListDataDropped(int x, int y, IDListDataObject* rows, wxDragResult result) override;

    // The popup menu for the current selection; ShowPopupMenu shows it.
    std::unique_ptr<wxMenu> BuildPopupMenu();
    void ShowPopupMenu(const wxPoint& pos);
    // Test hook: runs in place of the menu's own loop, with the list and the
    // menu it would show; an empty function shows the menu again.
    using PopupHook = std::function<void(CFileListCtrl& list, wxMenu& menu)>;
    static void S_SetPopupHookForTests(PopupHook hook);
    void SetSortOnFileErrors();
    void StartDelayedActivateIndex(unsigned index);
    unsigned GetPendingActivateIndex() const { return m_pendingActivateIndex; }

    int GetHighlightFirst() const { return m_highlightFirst; }
    int GetHighlightCount() const { return m_highlightCount; }

    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;
    int OnGetItemImage(long) const override { return -1; }

protected:
    virtual void OnTimer(wxTimerEvent& event);

private:
    // Begins reading the row a few places below index, so that a loop over a
    // large selection, mostly rows side by side, does not wait on every row.
    void ReadAheadBelow(long index) const;
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnColClick(wxListEvent& event);
    void OnBeginDrag(wxListEvent& event);
    void OnColBeginDrag(wxListEvent& event);
    void OnItemRightClick(wxListEvent&) {}
    void OnSelection(wxListEvent& event);
    void OnActivated(wxListEvent& event);
    void OnSelectionToSelf(wxCommandEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);

    void UpdateAttrColors();
    void UpdateColumnSortSymbols();
    void Send(wxEventType type, int value, EPost post);
    wxString CellText(CItem* row, unsigned column);
    void SelectAllRows(bool select);
    void ClearNoEntry();
    // The address a drop at the point goes to; false when the drop is refused.
    bool DropTarget(int x, int y, SFileSpec& target);
    wxDragResult SiblingResult(wxDragResult suggested) const;
    void SetHighlight(int first, int count);
    void DeleteRows();

    SProps m_props;
    bool m_enabledFlag = false;
    IParentDragDrop* m_dragDrop = nullptr;
    bool m_dragging = false;
    unsigned m_dragCnt = 0;
    bool m_userFocus = true;
    int m_highlightFirst = -1;
    int m_highlightCount = 0;
    wxItemAttr m_attrError, m_attrMarked, m_attrTransfer, m_attrNoTransfer, m_attrDefault, m_attrHighlight,
        m_attrDisabled;
    wxItemAttr* m_resultAttr;
    IFileListCtrl* m_owner;
    int m_topItem = 0;
    long m_baseStyle;
    bool m_noEntryShown = false;
    bool m_organize = false;
    bool m_loadOnArrowKeys = false;
    bool m_downloading = false;
    std::vector<CItem*> m_rows;
    CFileListSort m_sortHelper;
    bool m_deferredSort = false;
    wxTimer m_activateTimer;
    unsigned m_pendingActivateIndex = kNoPendingActivate;
    SConfig m_config;
    CItemCache* m_itemCache;
    // The addresses of rows whose download ended while the list showed the queue.
    std::set<SFileSpec> m_completedItems;
    bool m_transferEnded = false;
    // The user's sort while a download queue has the list sorted by transfer state.
    EColumn m_queueSavedColumn = kColDownloadState;
    CFileListSort::ESortDir m_queueSavedDir = CFileListSort::kSortAscending;
    wxString m_webAddress;

    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk::FileManager::View
