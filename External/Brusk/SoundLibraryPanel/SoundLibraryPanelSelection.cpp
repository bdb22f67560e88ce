// Search, sorting, selection and the size variants of the Sound Library panel.
#include "External/Brusk/SoundLibraryPanel/SoundLibraryPanel.h"

#include "External/Brusk/SoundLibrary/StatusSnapshot.h"
#include "External/Brusk/SoundLibraryButton/SoundLibraryButton.h"
#include "External/Brusk/Widget/TabBarButton.h"

#include <wx/srchctrl.h>
#include <wx/stattext.h>
#include <wx/wupdlock.h>

namespace Brusk::FileManager::View
{
namespace
{
// Both marks are a space and one triangle, thus equally long; OnColumnClicked relies on this when
// it strips either of them by the length of the ascending one.
const wxString kSortMarkAscending = wxString(" ") + wxUniChar(0x25B2);
const wxString kSortMarkDescending = wxString(" ") + wxUniChar(0x25BC);

int CompareKeys(const wxString& a, const wxString& b)
{
    return a.compare(b);
}
// Compares instead of subtracting, since a 64-bit difference cut down to int could lose its sign.
int CompareKeys(int64_t a, int64_t b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}
}  // namespace

// The item data is the sound's index in m_items, not its row: after a sort, row 0 may well carry
// 7. Callers must therefore use these values for m_items only. The search starts after the given
// row, so -1 begins at the top, and -1 comes back when no selected row is left.
std::vector<int> getSelectedSoundIds(wxListCtrl* list)
{
    std::vector<int> ids;
    for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        ids.push_back(int(list->GetItemData(row)));
    return ids;
}

void CSoundLibraryPanel::OnSearchTextFieldChanged(wxCommandEvent&)
{
    // Only starts the delay of 250 ms, so that typing does not refill the list on each key press.
    m_searchDelay->StartOnce(kSearchDelayMs);
}

void CSoundLibraryPanel::DoSearch()
{
    PopulateList();
}

void CSoundLibraryPanel::OnTextSearchKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE)
    {
        ClearSearchText();
        // Escape is used up here; other keys are skipped on so that the search field still
        // receives them.
        return;
    }
    event.Skip();
}

void CSoundLibraryPanel::ClearSearchText()
{
    // SetValue sends a text event, unlike ChangeValue, so clearing the field is noticed in the
    // same way as typing.
    m_search->SetValue(wxEmptyString);
}

bool CSoundLibraryPanel::IsSearchActive() const
{
    return !m_search->GetValue().empty();
}

// The key of each row is worked out once per sort; the comparison only reads them.
struct CSoundLibraryPanel::SSortKeys
{
    // Gives the static comparison function access to the sort direction.
    const CSoundLibraryPanel* panel = nullptr;
    std::vector<wxString> texts;
    std::vector<int64_t> numbers;
    // Tells which of the two vectors is filled; both are indexed by position in m_items, as the
    // item data is.
    bool text = false;
};

// Rows whose item data lies outside the keys compare as equal. For sizes 300 and 100 the result is
// 1 when ascending and -1 when descending, so one set of keys serves both directions.
int wxCALLBACK CSoundLibraryPanel::ListCompareFunction(wxIntPtr item1, wxIntPtr item2, wxIntPtr sortKeys)
{
    const SSortKeys& keys = *reinterpret_cast<const SSortKeys*>(sortKeys);
    const CSoundLibraryPanel& panel = *keys.panel;
    int result = 0;
    const size_t a = size_t(item1), b = size_t(item2);
    if (keys.text && a < keys.texts.size() && b < keys.texts.size())
        result = CompareKeys(keys.texts[a], keys.texts[b]);
    else if (!keys.text && a < keys.numbers.size() && b < keys.numbers.size())
        result = CompareKeys(keys.numbers[a], keys.numbers[b]);
    return panel.m_sortAscending ? result : -result;
}

void CSoundLibraryPanel::OnColumnClicked(wxListEvent& event)
{
    wxWindowUpdateLocker frozen(this);
    const int c = event.GetColumn();
    // Must run before m_sortColumn is overwritten, as it compares with the previous column. If
    // column 0 is sorted ascending, a click on 0 turns it to descending and a click on 2 sorts
    // that one ascending.
    m_sortAscending = c == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = c;

    SSortKeys keys;
    keys.panel = this;
    keys.text = (c >= kColName && c <= kColSizeDescription) || c == kColStatus;
    const size_t n = m_items.size();
    if (keys.text)
        keys.texts.resize(n);
    else
        keys.numbers.resize(n);
    if (c == kColCache || c == kColInst)
    {
        SoundLibrary::CStatusSnapshot library(*SoundLibrary::CSoundLibrary::S_Get());
        for (size_t i = 0; i < n; ++i)
        {
            const wxString url = ItemUrl(int(i));
            // The states become 0 and 1, so ascending order puts the sounds that are not cached,
            // or not on the instrument, first.
            keys.numbers[i] = c == kColCache ? library.FileExistsInCache(url) : library.FileExistsOnKeyboard(url);
        }
    }
    for (size_t i = 0; i < n && c >= kColName && c <= kColSize; ++i)
    {
        const SoundLibrary::SoundItem& item = m_items[i];
        const SoundLibrary::FileData* file =
            item.selectedFile < item.files.size() ? &item.files[item.selectedFile] : nullptr;
        if (c == kColName)
            keys.texts[i] = item.name;
        else if (c == kColVersion)
            keys.texts[i] = item.version;
        else if (c == kColSizeDescription)
            keys.texts[i] = file ? file->sizeDescription : wxString();
        else
            keys.numbers[i] = file ? file->sizeBytes : 0;
    }
    // The status texts are those kept when the rows were last filled; an item without one sorts as
    // an empty text.
    for (size_t i = 0; i < n && c == kColStatus; ++i)
        keys.texts[i] = i < m_statusTexts.size() ? m_statusTexts[i] : wxString();
    // A column outside the known range gets equal keys, so the comparison has no preference
    // between rows.
    if (c < 0 || c >= kColumnCnt)
        keys.numbers.assign(n, 0);
    // The keys are a local object passed by address, which works because SortItems finishes all
    // comparisons before it returns.
    m_list->SortItems(&CSoundLibraryPanel::ListCompareFunction, wxIntPtr(&keys));

    for (int column = 0; column < kColumnCnt && column < m_list->GetColumnCount(); ++column)
    {
        wxListItem info;
        info.SetMask(wxLIST_MASK_TEXT);
        if (!m_list->GetColumn(column, info))
            continue;
        wxString title = info.GetText();
        const bool marked = title.EndsWith(kSortMarkAscending) || title.EndsWith(kSortMarkDescending);
        // The old mark goes first, so a second click swaps the triangle instead of adding another.
        // Only headers that had a mark or get one are written back.
        if (marked)
            title.RemoveLast(kSortMarkAscending.length());
        if (column == c)
            title += m_sortAscending ? kSortMarkAscending : kSortMarkDescending;
        if (marked || column == c)
        {
            info.SetText(title);
            m_list->SetColumn(column, info);
        }
    }
    UpdateList();
}

// At least one row is selected here, so Transfer depends on the connection alone, whereas
// OnItemDeselected has to count what is left. Only this handler sends the panel's own selection
// event, with the row and not the item index.
void CSoundLibraryPanel::OnItemSelected(wxListEvent& event)
{
    if (m_selectingAll)
        return;
    UpdateSelectedItemDescription();
    const bool connected = m_view->IsConnected();
    TransferButtonEnable(connected);
    SubstituteButtonEnable(m_list->GetSelectedItemCount() == 1 && connected);
    wxCommandEvent selected(EVT_SOUNDLIBRARYPANEL_ITEM_SELECTED, GetId());
    selected.SetEventObject(this);
    selected.SetInt(int(event.GetIndex()));
    GetEventHandler()->ProcessEvent(selected);
}

void CSoundLibraryPanel::OnItemDeselected(wxListEvent&)
{
    if (m_selectingAll)
        return;
    UpdateSelectedItemDescription();
    const bool connected = m_view->IsConnected();
    TransferButtonEnable(m_list->GetSelectedItemCount() > 0 && connected);
    SubstituteButtonEnable(m_list->GetSelectedItemCount() == 1 && connected);
}

// Shows the size buttons only if exactly one sound is selected and it has a choice or a described
// size to show.
void CSoundLibraryPanel::UpdateSelectedItemDescription()
{
    wxWindowUpdateLocker frozen(this);
    const int id = SingleSelectedSound();
    if (id < 0)
    {
        hideDescription();
        return;
    }
    const SoundLibrary::SoundItem& sound = m_items[size_t(id)];
    const size_t n = sound.files.size();
    if (n == 0 || (n == 1 && sound.files[0].sizeDescription.empty()))
        hideDescription();
    else
    {
        m_sizeLabel->Show();
        // With three variants, buttons 0 to 2 are labelled and shown and 3 and 4 are hidden.
        // Variants past the fifth have no button but are still listed in the context menu.
        for (size_t k = 0; k < size_t(kSizeButtonCnt); ++k)
        {
            if (k < n)
                m_sizeButtons[k]->SetLabel(
                    wxString::Format("%s - %s", sound.files[k].sizeDescription, fileSizeString(sound.files[k])));
            m_sizeButtons[k]->Show(k < n);
        }
        UpdateFileSizeSelection(id);
    }
    Layout();
}

int CSoundLibraryPanel::SingleSelectedSound() const
{
    // Looks no further than the second selected row, so that a large
    // selection is not walked.
    const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row == -1 || m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) != -1)
        return -1;
    const int id = int(m_list->GetItemData(row));
    return id >= 0 && size_t(id) < m_items.size() ? id : -1;
}

void CSoundLibraryPanel::hideDescription()
{
    m_sizeLabel->Hide();
    for (Widget::CTabBarButton* button : m_sizeButtons)
        button->Hide();
}

void CSoundLibraryPanel::UpdateFileSizeSelection(int index)
{
    if (index < 0 || size_t(index) >= m_items.size())
        return;
    wxWindowUpdateLocker frozen(this);
    const SoundLibrary::SoundItem& item = m_items[index];
    // Looks the row up by item data, because sorting separates rows from indexes.
    const long row = m_list->FindItem(-1, wxUIntPtr(index));
    if (row != -1 && item.selectedFile < item.files.size())
    {
        m_list->SetItem(row, kColSizeDescription, item.files[item.selectedFile].sizeDescription);
        m_list->SetItem(row, kColSize, fileSizeString(item.files[item.selectedFile]));
    }
    // All buttons are cleared first so that at most one is active; a chosen variant past the fifth
    // leaves none active.
    for (Widget::CTabBarButton* button : m_sizeButtons)
        button->SetActive(false);
    if (item.selectedFile < size_t(kSizeButtonCnt))
        m_sizeButtons[item.selectedFile]->SetActive(true);
    UpdateList();
}

void CSoundLibraryPanel::OnFileSizeChosen(wxCommandEvent& event)
{
    const int id = SingleSelectedSound();
    if (id < 0)
        return;
    const int k = event.GetId() - kSizeButtonFirst;
    // The ids 30013 to 30017 give the variants 0 to 4, and any other id falls back to variant 0.
    // The choice is stored in the item, where ItemUrl and the transfer's size check pick it up.
    m_items[size_t(id)].selectedFile = k >= 0 && k < kSizeButtonCnt ? uint64_t(k) : 0;
    UpdateFileSizeSelection(id);
}

void CSoundLibraryPanel::OnPopupSetFileSize(wxCommandEvent& event)
{
    const int id = SingleSelectedSound();
    if (id < 0)
        return;
    m_items[size_t(id)].selectedFile = uint64_t(event.GetId() - kSelectSizeFirst);
    UpdateFileSizeSelection(id);
}

void CSoundLibraryPanel::OnContextMenuEvent(wxContextMenuEvent& event)
{
    // A real position means that the mouse asked for the menu, and wxDefaultPosition then opens it
    // at the pointer. From the keyboard there is no position, so it opens at the first selected
    // row, or not at all without one.
    if (event.GetPosition() != wxDefaultPosition)
    {
        ShowPopupMenu(wxDefaultPosition);
        return;
    }
    const long first = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (first == -1)
        return;
    wxRect rect;
    m_list->GetItemRect(first, rect);
    ShowPopupMenu(rect.GetTopLeft());
}

void CSoundLibraryPanel::SelectAllFiles(bool select)
{
    // The rows change quietly; the panel and the window hear of the whole
    // change once, as of its last row.
    const long rows = m_list->GetItemCount();
    long last = -1;
    m_selectingAll = true;
    for (long row = 0; row < rows; ++row)
        if ((m_list->GetItemState(row, wxLIST_STATE_SELECTED) != 0) != select)
        {
            m_list->SetItemState(row, select ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
            last = row;
        }
    // Has to be reset before the handlers are called below, since they return at once while it is
    // set.
    m_selectingAll = false;
    if (last == -1)
        return;
    wxListEvent changed(select ? wxEVT_LIST_ITEM_SELECTED : wxEVT_LIST_ITEM_DESELECTED, m_list->GetId());
    changed.m_itemIndex = last;
    if (select)
        OnItemSelected(changed);
    else
        OnItemDeselected(changed);
}

void CSoundLibraryPanel::FocusList()
{
    m_list->SetFocus();
}
}  // namespace Brusk::FileManager::View
