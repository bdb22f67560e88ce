#pragma once

// The main window's view of the online Sound Library for the partition the
// user looks at: the sounds of one library kind for the current model and
// categories, with cache, instrument, version, size and download state, a
// delayed search, sorting by any column, size variants and the actions that
// fetch sounds and send them on to the instrument.

#include "External/Brusk/Delegate/Delayed.h"
#include "External/Brusk/FileManager/View/SoundLibraryLink.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"
#include "External/Brusk/TransferHelper/TransferHelper.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class wxSearchCtrl;
class wxStaticText;
class wxBoxSizer;

namespace Brusk::ProtocolManager
{
class IProgress;
}
namespace Brusk::Widget
{
class CTabBarButton;
}

namespace Brusk::FileManager::View
{
class CPartitionCtrl;
class CSoundLibraryButton;

// What the Sound Library panel asks of its host, the main window.
class CSoundLibraryPanelInstrumentView
{
public:
    virtual wxString CurrentPartitionName() = 0;
    virtual std::vector<SoundLibrary::Category> SelectedCategories() = 0;
    virtual bool IsConnected() = 0;
    virtual CPartitionCtrl* PartitionCtrl() = 0;
    virtual int64_t ProductId() = 0;

protected:
    ~CSoundLibraryPanelInstrumentView() = default;
};

// Receives the enabled state of the panel's Transfer and Substitute actions.
class ISoundLibraryMenu
{
public:
    virtual void EnableTransferToInstrument(bool enable) = 0;
    virtual void EnableSubstituteSelectedSound(bool enable) = 0;

protected:
    ~ISoundLibraryMenu() = default;
};

wxDECLARE_EVENT(EVT_SOUNDLIBRARYPANEL_ITEM_SELECTED, wxCommandEvent);
wxDECLARE_EVENT(EVT_SOUNDLIBRARYPANEL_DL_FINISHED, wxCommandEvent);
wxDECLARE_EVENT(EVT_SOUNDLIBRARYPANEL_LIBRARY_UPDATED, wxCommandEvent);

// The size text of one variant: whole kB below 1049600 bytes, whole MB from there.
wxString fileSizeString(const SoundLibrary::FileData& file);
// The item data of the selected rows, top to bottom.
std::vector<int> getSelectedSoundIds(wxListCtrl* list);

class CSoundLibraryPanel : public wxPanel,
                           public SoundLibrary::ISoundLibraryListener,
                           public Util::ITransferHelper,
                           public ISoundLibraryPanel
{
public:
    enum PanelDisplayMode
    {
        kShow = 0,
        kHide = 1,
    };
    enum
    {
        kListId = 30001,
        kMenuCacheFile = 30002,
        kMenuTransfer = 30003,
        kMenuSubstitute = 30004,
        kMenuCacheAll = 30005,
        kMenuCancelPending = 30006,
        kSearchId = 30009,
        kTransferButtonId = 30010,
        kSubstituteButtonId = 30011,
        kSaveButtonId = 30012,
        kSizeButtonFirst = 30013,
        kSizeButtonCnt = 5,
        kSelectSizeFirst = 31000,
        kSelectSizeCnt = 10,
        kRefreshTimerId = 0,
    };
    enum EColumn
    {
        kColCache = 0,
        kColInst,
        kColName,
        kColVersion,
        kColSizeDescription,
        kColSize,
        kColStatus,
        kColumnCnt
    };
    static constexpr int kSearchDelayMs = 250;
    static constexpr int kRefreshMs = 200;

    // The panel's message boxes (text, title, wxICON_INFORMATION or wxICON_ERROR); tests replace them, null
    // restores the real ones.
    using FMessageBox = std::function<void(const wxString& text, const wxString& title, long icon)>;
    static void S_SetMessageBoxForTests(FMessageBox show);

    CSoundLibraryPanel(wxWindow* parent, CSoundLibraryPanelInstrumentView* view,
                       ProtocolManager::IProgress* progress, SoundLibrary::IStatusBarDispatcher* statusBar,
                       int id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);
    ~CSoundLibraryPanel() override;

    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                const wxString& name);
    void SetSoundLibraryMenu(ISoundLibraryMenu* menu) { m_menu = menu; }
    void SetPanelDisplayMode(PanelDisplayMode mode);
    void TransferButtonEnable(bool enable);
    void SubstituteButtonEnable(bool enable);
    static wxString mapPartitionToSoundType(const wxString& partitionName);
    bool IsVisiblePartitionActive();

    // --- list (filling and refresh) ---
    void OnPartitionChange() override;
    void PopulateList();
    void AddSoundToList(long index, const SoundLibrary::SoundItem& item);
    // The status text of a running download: a percentage of a known size, else the amount received.
    static wxString DownloadingText(int received, int64_t total);
    // Rows are counted in int, so lists of more than 65535 sounds work.
    void SetStatusFields(int row);
    void UpdateList();
    void LoadIconList();
    void SetupHeader();
    void FitStretchColumn();

    // --- listeners (Sound Library worker thread) ---
    void OnSoundLibraryUpdated() override;
    void OnDownloadResult(const wxString& url, DownloadResult result) override;
    void TransferHelper_OnDownloadResult(const wxString& url, DownloadResult result) override;

    // --- search, sorting and selection ---
    void DoSearch();
    void ClearSearchText();
    bool IsSearchActive() const;
    // Compares two rows by their item data; sortKeys holds the keys worked out once for the sort.
    static int wxCALLBACK ListCompareFunction(wxIntPtr item1, wxIntPtr item2, wxIntPtr sortKeys);
    void UpdateSelectedItemDescription();
    void hideDescription();
    // The index in m_items of the one selected sound, or -1 unless exactly one is selected.
    int SingleSelectedSound() const;
    void UpdateFileSizeSelection(int index);
    void SelectAllFiles(bool select) override;
    void FocusList();

    // --- actions ---
    void TransferSelectedFilesToKeyboard();
    void SubstituteSelectedFile();
    void DownloadToCache();
    void DownloadSelectedToCache();
    void DownloadAllToCache();
    bool RequestTransfer(const wxString& url, Pellix::Protocol::FileTransfer::SFileSpec spec);
    void ShowPopupMenu(const wxPoint& pos);
    // The context menu as ShowPopupMenu builds it (tests look at it without opening it).
    std::unique_ptr<wxMenu> BuildPopupMenu();

    // --- what tests and the main window look at ---
    wxListCtrl* GetList() const { return m_list; }
    wxSearchCtrl* GetSearch() const { return m_search; }
    CSoundLibraryButton* GetTransferButton() const { return m_transferButton; }
    CSoundLibraryButton* GetSubstituteButton() const { return m_substituteButton; }
    CSoundLibraryButton* GetSaveButton() const { return m_saveButton; }
    wxPanel* GetSizePanel() const { return m_sizePanel; }
    wxStaticText* GetSizeLabel() const { return m_sizeLabel; }
    const std::vector<Widget::CTabBarButton*>& GetSizeButtons() const { return m_sizeButtons; }
    const std::vector<SoundLibrary::SoundItem>& GetItems() const { return m_items; }
    Util::CTransferHelper& GetTransferHelper() { return *m_transferHelper; }
    int GetSortColumn() const { return m_sortColumn; }
    bool IsSortAscending() const { return m_sortAscending; }
    // The URL of the chosen variant of item index; empty when there is none.
    wxString ItemUrl(int index) const;

private:
    struct SStatusSource;
    struct SSortKeys;
    // What the status columns of one row show.
    struct SRowStatus
    {
        const wxFont* font = nullptr;
        wxColour background;
        wxString version;
        wxString status;
        int cacheImage = -1;
        int instImage = -1;
    };
    // Works out the status of the row showing item index (and keeps its status text).
    SRowStatus RowStatus(int row, int index, const SStatusSource& source);
    // The list's font, normal or bold.
    const wxFont& RowFont(bool bold);
    void AddSoundToList(long index, const SoundLibrary::SoundItem& item, const SStatusSource& source);
    void SetStatusFields(int row, const SStatusSource& source);
    // A command event of this panel's id with the panel as its object.
    wxCommandEvent* NewEvent(wxEventType type) const;
    bool CategoriesAreUnchanged();
    void ShowMessage(const wxString& text, const wxString& title, long icon);
    wxString ModelName() const;

    void OnSoundLibraryUpdatedContinuedOnUIThread(wxCommandEvent& event);
    void OnRefreshTimer(wxTimerEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);
    void OnListSize(wxSizeEvent& event);
    void OnSearchTextFieldChanged(wxCommandEvent& event);
    void OnTextSearchKeyDown(wxKeyEvent& event);
    void OnColumnClicked(wxListEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnItemDeselected(wxListEvent& event);
    void OnItemRightClicked(wxListEvent& event) {}
    void OnItemActivated(wxListEvent& event);
    void OnFileSizeChosen(wxCommandEvent& event);
    void OnPopupSetFileSize(wxCommandEvent& event);
    void OnContextMenuEvent(wxContextMenuEvent& event);
    void TransferToKeyboardButtonClicked(wxCommandEvent& event);
    void SubstituteButtonClicked(wxCommandEvent& event);
    void SaveToCacheButtonClicked(wxCommandEvent& event);
    void OnPopupCacheFile(wxCommandEvent& event);
    void OnPopupTransferFileToKeyboard(wxCommandEvent& event);
    void OnPopupSubstituteSound(wxCommandEvent& event);
    void OnPopupCacheAll(wxCommandEvent& event);
    void OnCancelPendingDownloads(wxCommandEvent& event);
    void OnDownloadFinished(wxCommandEvent& event);

    std::unique_ptr<Delegate::CDelayed<void()>> m_searchDelay;
    CSoundLibraryPanelInstrumentView* m_view = nullptr;
    ISoundLibraryMenu* m_menu = nullptr;
    wxStaticText* m_title = nullptr;
    wxSearchCtrl* m_search = nullptr;
    wxListCtrl* m_list = nullptr;
    wxBoxSizer* m_buttonSizer = nullptr;
    CSoundLibraryButton* m_transferButton = nullptr;
    CSoundLibraryButton* m_substituteButton = nullptr;
    CSoundLibraryButton* m_saveButton = nullptr;
    bool m_isPiano = false;
    wxPanel* m_sizePanel = nullptr;
    wxStaticText* m_sizeLabel = nullptr;
    std::vector<Widget::CTabBarButton*> m_sizeButtons;
    std::vector<SoundLibrary::SoundItem> m_items;
    std::vector<wxString> m_statusTexts;
    wxTimer m_refreshTimer;
    int m_sortColumn = 0;
    bool m_sortAscending = true;
    // SelectAllFiles is changing the rows: their events wait for its one.
    bool m_selectingAll = false;
    int64_t m_productId = 0;
    wxString m_partitionName;
    std::vector<SoundLibrary::Category> m_categories;
    std::unique_ptr<Util::CTransferHelper> m_transferHelper;
    ProtocolManager::IProgress* m_progress = nullptr;
    SoundLibrary::IStatusBarDispatcher* m_statusBar = nullptr;
    // The list font the row fonts were made from, and the row fonts.
    wxFont m_rowFontSource;
    wxFont m_rowFonts[2];

    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk::FileManager::View
