// The file list's side towards the user: keys, mouse, popup menu, header
// clicks, selection, delayed activation, dragging rows and taking drops.

#include "External/Brusk/FileManager/View/Colors.h"
#include "External/Brusk/FileManager/View/FileListCtrl.h"

#include "External/Brusk/FileManager/Rules/DepHelpers.h"
#include "External/Brusk/FileManager/Rules/ReadAhead.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Product/ProductBase.h"
#include "External/Brusk/Widget/ModalDepth.h"

#include <wx/menu.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <unordered_map>

namespace Brusk::FileManager::View
{
// The two self-addressed types come first.
const wxEventType EVT_FILELISTCTRL_ITEM_SELECTED_TOSELF = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_ITEM_DESELECTED_TOSELF = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_ITEM_ACTIVATED = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_ITEM_SELECTED = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_ITEM_DESELECTED = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_REFRESH = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_DELETE_SELECTION = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_UPLOAD_SELECTION = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_BUNDLE_UPLOAD_SELECTION = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_REPLACE_SELECTION = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_RELINK_SELECTION = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_RELINK_SELECTION_DEP = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_RENAME_SELECTION = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_DOWNLOAD = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_DOWNLOAD_CANCEL = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_DUPLICATE = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_REPAIR_DEPENDENCIES = wxNewEventType();
const wxEventType EVT_FILELISTCTRL_HANDLE_SELECTION = wxNewEventType();

// clang-format off
wxBEGIN_EVENT_TABLE(CFileListCtrl, wxListView)
    EVT_SIZE(CFileListCtrl::OnSize)
    EVT_MOUSE_EVENTS(CFileListCtrl::OnMouse)
    EVT_MOUSE_CAPTURE_LOST(CFileListCtrl::OnCaptureLost)
    EVT_LIST_COL_CLICK(kFileListCtrlId, CFileListCtrl::OnColClick)
    EVT_LIST_BEGIN_DRAG(kFileListCtrlId, CFileListCtrl::OnBeginDrag)
    EVT_LIST_COL_BEGIN_DRAG(kFileListCtrlId, CFileListCtrl::OnColBeginDrag)
    EVT_LIST_ITEM_RIGHT_CLICK(kFileListCtrlId, CFileListCtrl::OnItemRightClick)
    EVT_LIST_ITEM_FOCUSED(kFileListCtrlId, CFileListCtrl::OnSelection)
    EVT_LIST_ITEM_SELECTED(kFileListCtrlId, CFileListCtrl::OnSelection)
    EVT_LIST_ITEM_DESELECTED(kFileListCtrlId, CFileListCtrl::OnSelection)
    EVT_LIST_ITEM_ACTIVATED(kFileListCtrlId, CFileListCtrl::OnActivated)
    EVT_COMMAND(wxID_ANY, EVT_FILELISTCTRL_ITEM_SELECTED_TOSELF, CFileListCtrl::OnSelectionToSelf)
    EVT_COMMAND(wxID_ANY, EVT_FILELISTCTRL_ITEM_DESELECTED_TOSELF, CFileListCtrl::OnSelectionToSelf)
    EVT_MENU_RANGE(CFileListCtrl::kMenuUpload, CFileListCtrl::kMenuSelectInInstrument, CFileListCtrl::OnMenu)
    EVT_MENU_RANGE(CFileListCtrl::kMenuDownloadCancel, CFileListCtrl::kMenuRelink, CFileListCtrl::OnMenu)
    EVT_MENU_RANGE(CFileListCtrl::kMenuBundleUpload, CFileListCtrl::kMenuRestore, CFileListCtrl::OnMenu)
    EVT_MENU_RANGE(CFileListCtrl::kMenuRelinkDep, CFileListCtrl::kMenuRelinkDepLast, CFileListCtrl::OnMenu)
    EVT_CONTEXT_MENU(CFileListCtrl::OnContextMenu)
    EVT_CHAR(CFileListCtrl::OnChar)
    EVT_RIGHT_DOWN(CFileListCtrl::OnRightDown)
    EVT_TIMER(wxID_ANY, CFileListCtrl::OnTimer)
    EVT_SYS_COLOUR_CHANGED(CFileListCtrl::OnSysColourChanged)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{
// Height in pixels of the bands at the top and bottom of the list where a drag scrolls it. In a
// list 400 pixels high, OnDraggingOver scrolls up for y of 49 or less and down for y of 351 or
// more.
constexpr int kScrollMargin = 50;
// DropTarget puts this in a target's bank or location when the drop hit no row that could supply
// one.
constexpr unsigned kAnyBankOrLocation = 0xFFFFFFFF;
}  // namespace

// With kPostQueue the event waits for a later pass of the event loop, so its handler runs after
// the native callback or menu command that sent it has returned. Otherwise the handlers run before
// Send itself returns.
void CFileListCtrl::Send(wxEventType type, int value, EPost post)
{
    // The value also becomes the event's id, so receivers have to bind these types with wxID_ANY,
    // as the table above does for the two self-addressed ones.
    wxCommandEvent event(type, value);
    event.SetInt(value);
    event.SetEventObject(this);
    if (post == kPostQueue)
        GetEventHandler()->AddPendingEvent(event);
    else
        GetEventHandler()->ProcessEvent(event);
}

// Selection helpers.

void CFileListCtrl::GetSelectedIndices(std::vector<int>& out) const
{
    // Indices are appended behind what the caller's vector already holds, so the reservation
    // counts both.
    out.reserve(out.size() + size_t(GetSelectedItemCount()));
    for (long i = GetFirstSelected(); i != -1; i = GetNextSelected(i))
        out.push_back(int(i));
}

// Looks at the focus state, not the selection. OnChar falls back on it when no row is selected.
void CFileListCtrl::GetNativelyFocusedIndices(std::vector<int>& out) const
{
    for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED); i != -1;
         i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED))
        out.push_back(int(i));
}

// Empty and spacer rows are left out, so the result can be shorter than the selection, or empty
// although rows are selected.
void CFileListCtrl::GetSelectedEntries(std::vector<SFileSpec>& out) const
{
    const unsigned partition = m_owner->GetCurrentPartition();
    for (long i = GetFirstSelected(); i != -1; i = GetNextSelected(i))
        if (CItem* row = GetItemData(i); row && !row->IsEmpty() && !row->IsSpacer())
            out.emplace_back(partition, row->GetBank(), row->GetEntry());
}

// Takes each address from the sort helper instead of the row's item, so empty and spacer rows are
// included. An index beyond the sort helper's rows is skipped.
void CFileListCtrl::GetSelectedEntriesInclEmpty(std::vector<SFileSpec>& out) const
{
    const unsigned partition = m_owner->GetCurrentPartition();
    std::vector<int> selected;
    GetSelectedIndices(selected);
    out.reserve(out.size() + selected.size());
    for (int i : selected)
        if (unsigned(i) < m_sortHelper.GetCnt())
        {
            const CFileListSort::SRowAddress& at = m_sortHelper.GetAddress(unsigned(i));
            out.emplace_back(partition, at.bank, at.entry);
        }
}

void CFileListCtrl::SelectEntries(const std::vector<SFileSpec>& specs)
{
    // The rows of each location, in display order, from one pass.
    std::unordered_map<uint64_t, std::vector<int>> rowsAt;
    // Bank in the upper 32 bits, location in the lower: bank 2, location 5 gives
    // 0x0000000200000005. The cast comes before the shift, which would otherwise push the bank out
    // of a 32-bit value.
    const auto at = [](unsigned bank, unsigned location) { return uint64_t(bank) << 32 | location; };
    for (unsigned i = 0; i < m_sortHelper.GetCnt(); ++i)
    {
        const CFileListSort::SRowAddress& row = m_sortHelper.GetAddress(i);
        rowsAt[at(row.bank, row.entry)].push_back(int(i));
    }
    std::vector<int> indices;
    // Only bank and location are compared, not the partition. A spec without a row is dropped
    // silently, and one whose address stands on several rows selects them all.
    for (const SFileSpec& spec : specs)
        if (const auto found = rowsAt.find(at(spec.bank, spec.location)); found != rowsAt.end())
            indices.insert(indices.end(), found->second.begin(), found->second.end());
    SelectIndices(indices, true);
}

// Selecting also moves the focus, which ends on the last index given; deselecting clears both
// states. Rows not named keep their selection.
void CFileListCtrl::SelectIndices(const std::vector<int>& indices, bool select)
{
    const long state = select ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0;
    for (int index : indices)
        SetItemState(index, state, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    if (indices.empty())
        return;
    // The order decides what stays in view: first the remembered scroll row, then the first and
    // finally the last index, which wins if they do not all fit on a page. An empty list of
    // indices returns above and leaves the scroll position alone.
    EnsureVisible(long(m_topItem));
    EnsureVisible(long(indices.front()));
    EnsureVisible(long(indices.back()));
}

void CFileListCtrl::SelectAllRows(bool select)
{
    const long count = long(m_rows.size());
    if (count == 0)
        return;
    const long state = select ? wxLIST_STATE_SELECTED : 0;
    // Only the last row's change reaches the handlers: one notification for the whole list.
    SetEvtHandlerEnabled(false);
    if (HasFlag(wxLC_VIRTUAL) && GetItemCount() == count)
    {
        // Every row at once: the virtual list then holds the selection as one
        // range, which its per-row selection tests read at once; row by row,
        // each test would search every selected row. The last row goes back
        // to its state, to change below.
        const long last = IsItemSelected(count - 1) ? wxLIST_STATE_SELECTED : 0;
        SetItemState(-1, state, wxLIST_STATE_SELECTED);
        SetItemState(count - 1, last, wxLIST_STATE_SELECTED);
    }
    else if (select)
        for (long i = 0; i + 1 < count; ++i)
            SetItemState(i, state, wxLIST_STATE_SELECTED);
    else
        for (long i = GetFirstSelected(); i != -1 && i + 1 < count; i = GetNextSelected(i))
            SetItemState(i, state, wxLIST_STATE_SELECTED);
    // The handlers must be back on before the last row changes. With five rows, rows 0 to 3 change
    // unheard and row 4 is the one reported; with a single row, only this last step counts.
    SetEvtHandlerEnabled(true);
    SetItemState(count - 1, state, wxLIST_STATE_SELECTED);
}

void CFileListCtrl::SelectNone()
{
    SelectAllRows(false);
}

void CFileListCtrl::SelectAll()
{
    SelectAllRows(true);
}

// The handlers stay enabled here, unlike in SelectAllRows, so the change of each row can raise its
// own notification.
void CFileListCtrl::SelectionInvert()
{
    for (long i = 0; i < long(m_rows.size()); ++i)
        SetItemState(i, IsItemSelected(i) ? 0 : wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

bool CFileListCtrl::IsItemSelected(long index) const
{
    return GetItemState(index, wxLIST_STATE_SELECTED) != 0;
}

// Asks the row kReadAhead places further down to start on its data, so that a walk over the
// selection finds it under way on arrival. Near the end of the list there is no such row and
// nothing happens.
void CFileListCtrl::ReadAheadBelow(long index) const
{
    if (const CItem* ahead = GetItemData(index + long(Util::kReadAhead)))
        ahead->ReadAheadPlaceSizeAndKind();
}

uint64_t CFileListCtrl::GetSelectionSizeBytes() const
{
    uint64_t total = 0;
    for (long i = GetFirstSelected(); i != -1; i = GetNextSelected(i))
    {
        ReadAheadBelow(i);
        const CItem* row = GetItemData(i);
        if (!row || row->IsEmpty() || row->IsSpacer())
            continue;
        // One row of this size makes the whole answer UINT64_MAX, not a partial sum. Callers must
        // test for that value before they calculate with the result.
        if (row->GetSize() == 0xFFFFFFFF)
            return UINT64_MAX;
        total += m_owner->GetActualFileSize(row->GetSize());
    }
    return total;
}

// Outside a download the first row that is not empty settles the answer. During one, every
// selected row has to be looked at, since a single refusal outweighs the others. A selection that
// is empty, or holds only empty rows, is not deletable.
bool CFileListCtrl::IsSelectionDeletable() const
{
    bool file = false;
    for (long i = GetFirstSelected(); i != -1; i = GetNextSelected(i))
    {
        ReadAheadBelow(i);
        const CItem* row = GetItemData(i);
        if (!row || row->IsEmpty())
            continue;
        if (!m_downloading)
            return true;  // only a queue's rows can make a selection undeletable
        // This relies on the order of the flag values: everything above eFlagQueued blocks the
        // deletion, so a new flag's place in the enumeration matters here.
        if (row->GetFlag() > Protocol::FileTransfer::eFlagQueued)
            return false;
        file = true;
    }
    return file;
}

bool CFileListCtrl::IsSelectionReplacable() const
{
    if (m_downloading || !m_config.hasReferences || GetSelectedItemCount() != 1)
        return false;
    const CItem* row = GetItemData(GetFirstSelected());
    return row && !row->IsEmpty();
}

// Where the partition has references, the row must be used by at least one other entry, as counted
// by GetItemRefString. With dependencies only, any single row that is not empty will do.
bool CFileListCtrl::IsSelectionRelinkable()
{
    if (m_downloading || !(m_config.hasReferences || m_config.hasDependencies) || GetSelectedItemCount() != 1)
        return false;
    CItem* row = GetItemData(GetFirstSelected());
    if (!row || row->IsEmpty())
        return false;
    unsigned users = 0;
    if (m_config.hasReferences)
        m_owner->GetItemRefString(row, users);
    return !m_config.hasReferences || users != 0;
}

// Completes the selection so that a base and its spacers are selected together, and returns how
// many rows were added. With a base on row 3 and spacers on rows 4 and 5, selecting row 5 alone
// first adds row 3, whose own turn then adds row 4; the result is 2.
unsigned CFileListCtrl::CheckSpacerStates()
{
    std::vector<int> visit;
    GetSelectedIndices(visit);
    // Marks the rows already picked. The selection itself changes only at the end, so
    // IsItemSelected cannot tell that a row was picked a moment ago by another one.
    std::vector<bool> collected(m_sortHelper.GetCnt(), false);
    std::vector<int> add;
    // Runs by index because the loop body appends to the vector, which would invalidate iterators.
    for (size_t v = 0; v < visit.size(); ++v)
    {
        const CItem* row = GetItemData(visit[v]);
        if (!row)
            continue;
        if (row->HasSpacers())
        {
            for (unsigned i = 0; i < m_sortHelper.GetCnt(); ++i)
            {
                const CItem* s = m_sortHelper.GetItem(i);
                if (s->IsSpacer() && s->GetSpacerBaseBank() == row->GetBank() &&
                    s->GetSpacerBaseEntry() == row->GetEntry() && !collected[i] && !IsItemSelected(long(i)))
                {
                    collected[i] = true;
                    add.push_back(int(i));
                }
            }
        }
        else if (row->IsSpacer())
        {
            for (unsigned i = 0; i < m_sortHelper.GetCnt(); ++i)
            {
                const CItem* base = m_sortHelper.GetItem(i);
                if (base->GetBank() != row->GetSpacerBaseBank() || base->GetEntry() != row->GetSpacerBaseEntry())
                    continue;
                if (!collected[i] && !IsItemSelected(long(i)))
                {
                    collected[i] = true;
                    add.push_back(int(i));
                    // The base is queued for a visit so that its other spacers are found as well.
                    // A base that was selected from the start is in the list already.
                    visit.push_back(int(i));
                }
                // The first row at the base's address is enough.
                break;
            }
        }
    }
    // SelectIndices also moves the focus and scrolls, but only if there was something to add.
    SelectIndices(add, true);
    return unsigned(add.size());
}

// Finds the first row in display order at this bank and location; the partition is not compared.
// On failure the caller's pointer is left untouched. Each call walks the rows, which adds up when
// it is made in a loop.
bool CFileListCtrl::GetItem(const SFileSpec& spec, CItem** out) const
{
    for (unsigned i = 0; i < m_sortHelper.GetCnt(); ++i)
    {
        CItem* row = m_sortHelper.GetItem(i);
        if (row->GetBank() == spec.bank && row->GetEntry() == spec.location)
        {
            *out = row;
            return true;
        }
    }
    return false;
}

bool CFileListCtrl::IsSpacerEntry(const SFileSpec& spec) const
{
    CItem* row = nullptr;
    return GetItem(spec, &row) && row->IsSpacer();
}

bool CFileListCtrl::IsBaseEntry(const SFileSpec& spec) const
{
    CItem* row = nullptr;
    return GetItem(spec, &row) && row->HasSpacers();
}

// An index outside the list is moved to the nearest row: in a list of 10 rows, 12 becomes 9 and -1
// becomes 0. The empty list has to leave first, as std::clamp needs a lower bound that is not
// above the upper one.
void CFileListCtrl::EnsureVisible(long index)
{
    if (m_rows.empty())
        return;
    wxListView::EnsureVisible(std::clamp(index, 0L, long(m_rows.size()) - 1));
}

void CFileListCtrl::EnsureVisible(const SFileSpec& spec)
{
    CItem* row = nullptr;
    if (GetItem(spec, &row))
        EnsureVisible(long(m_sortHelper.GetIndex(row)));
}

void CFileListCtrl::ScrollUp()
{
    m_topItem = std::max(0L, GetTopItem() - 1);
    EnsureVisible(long(m_topItem));
}

void CFileListCtrl::ScrollDown()
{
    // This is the row just below the visible page, not the one at its top: with row 10 on top and
    // 20 rows per page it is row 30, and making it visible moves the list down by one.
    m_topItem = int(std::min(GetTopItem() + GetCountPerPage(), long(m_rows.size()) - 1));
    EnsureVisible(long(m_topItem));
}

// Events of the native list.

void CFileListCtrl::OnSize(wxSizeEvent& event)
{
    FitStretchColumn();
    event.Skip();
}

void CFileListCtrl::ClearNoEntry()
{
    // Called from OnCaptureLost as well, when the capture is already gone; wxWidgets does not
    // allow releasing a mouse that is not captured.
    if (HasCapture())
        ReleaseMouse();
    SetCursor(wxNullCursor);
    m_noEntryShown = false;
}

void CFileListCtrl::OnMouse(wxMouseEvent& event)
{
    // Returning without Skip keeps the event from the native control, so a disabled list does not
    // react to the mouse at all.
    if (!m_enabledFlag)
        return;
    if (event.LeftUp() && m_noEntryShown)
        ClearNoEntry();
    // Clears the drag state on the first mouse event without the left button, whichever way the
    // drag came to its end.
    if (!event.LeftIsDown() && m_dragging)
        OnEndDrag();
    event.Skip();
}

// wxWidgets requires a window that captures the mouse to handle this event, because the system can
// take the capture away at any time.
void CFileListCtrl::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    if (m_noEntryShown)
        ClearNoEntry();
}

void CFileListCtrl::OnColClick(wxListEvent& event)
{
    m_itemCache->Invalidate();
    m_sortHelper.SetSortToggleCol(EColumn(event.GetColumn()));
    // The selection is saved as addresses because sorting gives the rows new indices. It must be
    // read before SortList and cleared after it; otherwise the old indices would stay selected and
    // now stand for other entries.
    std::vector<SFileSpec> selected;
    GetSelectedEntries(selected);
    UpdateColumnSortSymbols();
    SortList();
    SelectNone();
    SelectEntries(selected);
}

void CFileListCtrl::SetSortOnFileErrors()
{
    m_sortHelper.SetSort(kColInfo, CFileListSort::kSortAscending);
    // A made-up click on the same column is passed straight to OnColClick, so that the header
    // symbols, the sorting and the restored selection take the same path as for a real click. That
    // path goes through SetSortToggleCol again, after the order set here.
    wxListEvent click(wxEVT_LIST_COL_CLICK, GetId());
    click.m_col = kColInfo;
    OnColClick(click);
}

// Keeps the user from dragging open a column that is currently not shown.
void CFileListCtrl::OnColBeginDrag(wxListEvent& event)
{
    const int col = event.GetColumn();
    if ((col == kColBank && !ShowColBank()) || (col == kColCategory && !ShowColCategory()) ||
        (col == kColSize && !ShowColSize()) || (col == kColDate && !ShowColDate()))
        event.Veto();
}

void CFileListCtrl::OnSelection(wxListEvent& event)
{
    const int index = int(event.GetIndex());
    // A focus event counts as a selection too, since anything but a deselection does.
    const bool selected = event.GetEventType() != wxEVT_LIST_ITEM_DESELECTED;
    // With clavinetHack the news first goes to this list itself through the queue, so that
    // OnSelectionToSelf completes the spacers once the native control has finished its own change.
    // Without it the listeners are told at once.
    if (m_config.clavinetHack)
        Send(selected ? EVT_FILELISTCTRL_ITEM_SELECTED_TOSELF : EVT_FILELISTCTRL_ITEM_DESELECTED_TOSELF, index,
             kPostQueue);
    else
        Send(selected ? EVT_FILELISTCTRL_ITEM_SELECTED : EVT_FILELISTCTRL_ITEM_DESELECTED, index, kPostProcess);
}

void CFileListCtrl::OnSelectionToSelf(wxCommandEvent& event)
{
    // The rows that CheckSpacerStates selects would otherwise come back through OnSelection and
    // queue further events to this list. As that method only adds rows, deselecting one spacer of
    // a base that is still selected brings the spacer back. Listeners hear of the change after
    // that, with the original index.
    SetEvtHandlerEnabled(false);
    CheckSpacerStates();
    SetEvtHandlerEnabled(true);
    const bool selected = event.GetEventType() == EVT_FILELISTCTRL_ITEM_SELECTED_TOSELF;
    Send(selected ? EVT_FILELISTCTRL_ITEM_SELECTED : EVT_FILELISTCTRL_ITEM_DESELECTED, event.GetInt(), kPostProcess);
}

void CFileListCtrl::OnActivated(wxListEvent& event)
{
    if (m_config.setFocusSupported)
        Send(EVT_FILELISTCTRL_ITEM_ACTIVATED, int(event.GetIndex()), kPostQueue);
}

// Delete, Backspace and F5 return and are used up here, even when nothing is sent. The other keys
// reach Skip, so the native control still moves the selection or searches.
void CFileListCtrl::OnChar(wxKeyEvent& event)
{
    switch (event.GetKeyCode())
    {
    case WXK_DELETE:
    case WXK_BACK:
        // During a download the same keys take entries out of the queue and do not depend on
        // deleteSupported.
        if (m_downloading)
        {
            if (IsSelectionDeletable())
                Send(EVT_FILELISTCTRL_DOWNLOAD_CANCEL, 0, kPostQueue);
        }
        else if (m_props.deleteSupported && IsSelectionDeletable())
            Send(EVT_FILELISTCTRL_DELETE_SELECTION, 0, kPostQueue);
        return;
    case WXK_ESCAPE:
        SelectNone();
        // Sent on every Escape, even if nothing was selected. The 0 is a filler here and not the
        // row that was deselected.
        Send(EVT_FILELISTCTRL_ITEM_DESELECTED, 0, kPostQueue);
        break;
    case WXK_UP:
    case WXK_DOWN:
        // Arrow keys with a modifier extend the selection or move only the focus, so they must not
        // activate anything. RawControlDown differs from ControlDown on macOS, where the latter
        // means the Command key.
        if (m_loadOnArrowKeys && m_config.setFocusSupported && !event.ControlDown() && !event.ShiftDown() &&
            !event.AltDown() && !event.RawControlDown())
        {
            std::vector<int> rows;
            GetSelectedIndices(rows);
            if (rows.empty())
                GetNativelyFocusedIndices(rows);
            if (!rows.empty())
            {
                // The native control has not moved yet, so the row it will reach is worked out in
                // advance: with rows 4 to 6 selected, Up leads to 3 and Down to 7. At either end
                // of the list there is no such row and no timer starts.
                const long target = event.GetKeyCode() == WXK_UP ? rows.front() - 1L : rows.back() + 1L;
                if (target >= 0 && target < long(m_rows.size()))
                    StartDelayedActivateIndex(unsigned(target));
            }
        }
        break;
    case WXK_F5:
        Send(EVT_FILELISTCTRL_REFRESH, 0, kPostQueue);
        return;
    default:
        break;
    }
    event.Skip();
}

void CFileListCtrl::StartDelayedActivateIndex(unsigned index)
{
    m_pendingActivateIndex = index;
    // Starting a running timer again resets it, so a held arrow key activates once, after the keys
    // have rested for kActivateDelayMs. If no timer can be had, the activation happens
    // immediately.
    if (!m_activateTimer.StartOnce(kActivateDelayMs))
    {
        wxTimerEvent now(m_activateTimer);
        OnTimer(now);
    }
}

void CFileListCtrl::OnTimer(wxTimerEvent&)
{
    // The pending index is cleared even if the list has been disabled meanwhile, in which case the
    // activation is dropped. The event carries -1 and not that index, as it does for the menu
    // command.
    m_pendingActivateIndex = kNoPendingActivate;
    if (IsEnabled() && m_config.setFocusSupported)
        Send(EVT_FILELISTCTRL_ITEM_ACTIVATED, -1, kPostQueue);
}

void CFileListCtrl::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    // The shared colours come first, then this list's attributes, then the repaint, so that the
    // rows are not drawn before both are up to date.
    CColors::S_Get().Refresh();
    UpdateAttrColors();
    Refresh(false);
    event.Skip();
}

// Popup menu.

void CFileListCtrl::OnRightDown(wxMouseEvent& event)
{
    int flags = 0;
    // A click on a row is left to the native control, which selects the row before a menu is asked
    // for. Only a click on the blank area is handled here.
    if (HitTest(event.GetPosition(), flags) != wxNOT_FOUND)
    {
        event.Skip();
        return;
    }
    // Without a selection, BuildPopupMenu offers the entries that need no file, such as the
    // download.
    SelectNone();
    ShowPopupMenu(ScreenToClient(wxGetMousePosition()));
}

void CFileListCtrl::OnContextMenu(wxContextMenuEvent& event)
{
    // wxDefaultPosition means that the menu was requested from the keyboard. It then opens at the
    // first selected row, and not at all if no row is selected.
    if (event.GetPosition() != wxDefaultPosition)
    {
        ShowPopupMenu(ScreenToClient(wxGetMousePosition()));
        return;
    }
    const long first = GetFirstSelected();
    wxRect rect;
    if (first != -1 && GetItemRect(first, rect))
        ShowPopupMenu(rect.GetTopLeft());
}

namespace
{
CFileListCtrl::PopupHook& ThePopupHook()
{
    // Being local to the function, the hook is constructed on first use and does not depend on the
    // order in which globals are initialized.
    static CFileListCtrl::PopupHook hook;
    return hook;
}
}  // namespace

// The hook is shared by all file lists; setting an empty function brings back the real menu.
void CFileListCtrl::S_SetPopupHookForTests(PopupHook hook) { ThePopupHook() = std::move(hook); }

void CFileListCtrl::ShowPopupMenu(const wxPoint& pos)
{
    // PopupMenu does not take ownership, so the menu is held here until it has closed.
    std::unique_ptr<wxMenu> menu = BuildPopupMenu();
    // The menu runs a loop of its own while this list stands below it: the
    // instrument going or coming meanwhile, which rebuilds the pages, waits
    // until the menu has closed, as it does for a modal dialog.
    const Widget::CModalDepth::CScope loop;
    Widget::CModalDepth::Entering("CFileListCtrl::ShowPopupMenu");
    if (const PopupHook& hook = ThePopupHook())
        hook(*this, *menu);
    else
        PopupMenu(menu.get(), pos);
}

std::unique_ptr<wxMenu> CFileListCtrl::BuildPopupMenu()
{
    // The starting values decide the case without a selection: during a download, allQueued and
    // noneFlagged stay true and the menu shows a disabled Delete.
    bool fileSelected = false, allQueued = true, noneFlagged = true;
    unsigned missing = 0;
    std::vector<int> selected;
    GetSelectedIndices(selected);
    for (int index : selected)
    {
        CItem* row = GetItemData(index);
        unsigned count = 0;
        m_owner->GetItemDepString(row, count);
        // Counted before the test for empty rows, so these can enable Restore too.
        missing += count;
        if (row->IsEmpty())
            continue;
        fileSelected = true;
        allQueued = allQueued && row->GetFlag() == Protocol::FileTransfer::eFlagQueued;
        noneFlagged = noneFlagged && row->GetFlag() == Protocol::FileTransfer::eFlagNone;
    }

    auto menu = std::make_unique<wxMenu>();
    auto add = [](wxMenu& to, int id, const wxString& text, bool enable) { to.Append(id, text)->Enable(enable); };
    // A download gets a short menu of its own. If all selected files are unflagged it offers
    // Delete, otherwise removal from the queue, which is enabled only if every one of them is
    // still queued.
    if (m_downloading)
    {
        if (noneFlagged)
        {
            if (m_props.deleteSupported)
                add(*menu, kMenuDelete, wxS("Delete"), fileSelected && IsSelectionDeletable());
        }
        else
            add(*menu, kMenuDownloadCancel, wxS("Delete From Download Queue"), allQueued);
        return menu;
    }

    if (m_config.setFocusSupported)
        add(*menu, kMenuSelectInInstrument, wxS("Select In Instrument"), fileSelected);
    menu->AppendSeparator();
    if (m_config.transfersAllowed)
        add(*menu, kMenuUpload, wxS("Upload..."), fileSelected);
    if (m_config.hasDependencies)
        add(*menu, kMenuBundleUpload, wxS("Upload To Bundle..."), fileSelected);
    if (m_config.transfersAllowed)
        add(*menu, kMenuDownload, wxS("Download..."), !fileSelected);
    add(*menu, kMenuRestore, wxS("Restore"), missing != 0);

    const Product::SPartition* partition = Product::Get()->GetPartitionByName(m_owner->GetCurrentPartitionName());
    if (m_config.hasReferences && partition)
    {
        menu->AppendSeparator();
        add(*menu, kMenuSubstitute, wxS("Substitute..."), fileSelected && IsSelectionReplacable());
        add(*menu, kMenuRelink,
            wxS("Relink ") + partition->GetEntityName_Reference_Plural() + wxS(" using this ") +
                partition->GetEntityName() + wxS("..."),
            fileSelected && IsSelectionRelinkable());
    }
    else if (m_config.hasDependencies && fileSelected && partition)
    {
        menu->AppendSeparator();
        const Product::CDepInfo& deps = partition->GetDepInfo();
        // There is a first element, because fileSelected is set only while going through a
        // selection.
        const CItem* first = GetItemData(selected.front());
        for (const wxString& depPartition : deps.GetPartitionNames())
        {
            const Product::SPartition* target = Product::Get()->GetPartitionByName(depPartition);
            auto depText = [&](unsigned slot) -> wxString {
                // With several rows selected, the first row's dependency would not speak for the
                // others, so a general text replaces it.
                if (selected.size() > 1)
                    return wxS("(For entire selection)");
                if (slot >= first->GetDeps().size())
                    return wxS("No dep");
                return Util::CDepSpec(m_owner->GetCmd(), first->GetDeps()[slot], depPartition,
                                      target ? target->GetEntityName() : wxString())
                    .GetName();
            };
            // AppendSubMenu below hands this menu over to its parent, which deletes it.
            auto* sub = new wxMenu();
            unsigned slot = 0;
            if (deps.HasNamedSlots())
            {
                // The slot travels in the menu id: slot 2 becomes kMenuRelinkDep + 2, and OnMenu
                // subtracts the base again. Slot names that have no index for this partition get
                // no entry.
                for (const wxString& slotName : deps.GetSlotNames())
                    if (deps.GetIndex(depPartition, slotName, &slot))
                        sub->Append(int(kMenuRelinkDep + slot), slotName + wxS(":  ") + depText(slot));
            }
            else if (deps.GetIndex(depPartition, wxString(), &slot))
                sub->Append(int(kMenuRelinkDep + slot), depText(slot));
            menu->AppendSubMenu(sub, wxString::Format(wxS("Relink %s"), depPartition));
        }
    }
    else if (m_props.renameSupported)
        menu->AppendSeparator();

    if (m_props.renameSupported)
        add(*menu, kMenuRename, wxS("Rename..."), fileSelected);
    if (m_config.duplicateSupported)
        add(*menu, kMenuDuplicate, wxS("Duplicate"), fileSelected);
    if (m_props.deleteSupported)
    {
        menu->AppendSeparator();
        add(*menu, kMenuDelete, wxS("Delete"), fileSelected);
    }
    return menu;
}

// Every command goes out through the queue, so its handler does not run inside the menu's own
// dispatch, where a dialog or a rebuilt list would get in the way.
void CFileListCtrl::OnMenu(wxCommandEvent& event)
{
    const int id = event.GetId();
    switch (id)
    {
    case kMenuUpload: Send(EVT_FILELISTCTRL_UPLOAD_SELECTION, 0, kPostQueue); break;
    case kMenuBundleUpload: Send(EVT_FILELISTCTRL_BUNDLE_UPLOAD_SELECTION, 0, kPostQueue); break;
    case kMenuSubstitute: Send(EVT_FILELISTCTRL_REPLACE_SELECTION, 0, kPostQueue); break;
    case kMenuRelink: Send(EVT_FILELISTCTRL_RELINK_SELECTION, 0, kPostQueue); break;
    case kMenuDownload: Send(EVT_FILELISTCTRL_DOWNLOAD, 0, kPostQueue); break;
    case kMenuRename: Send(EVT_FILELISTCTRL_RENAME_SELECTION, 0, kPostQueue); break;
    case kMenuDuplicate: Send(EVT_FILELISTCTRL_DUPLICATE, 0, kPostQueue); break;
    case kMenuRestore: Send(EVT_FILELISTCTRL_REPAIR_DEPENDENCIES, 0, kPostQueue); break;
    case kMenuDelete:
        // Asked again when the command arrives, since the rows may have changed state while the
        // menu was open.
        if (IsSelectionDeletable())
            Send(EVT_FILELISTCTRL_DELETE_SELECTION, 0, kPostQueue);
        break;
    case kMenuDownloadCancel:
        if (IsSelectionDeletable())
            Send(EVT_FILELISTCTRL_DOWNLOAD_CANCEL, 0, kPostQueue);
        break;
    case kMenuSelectInInstrument:
        if (m_config.setFocusSupported)
            Send(EVT_FILELISTCTRL_ITEM_ACTIVATED, -1, kPostQueue);
        break;
    default:
        if (id >= kMenuRelinkDep && id <= kMenuRelinkDepLast)
            Send(EVT_FILELISTCTRL_RELINK_SELECTION_DEP, id - kMenuRelinkDep, kPostQueue);
        break;
    }
}

// Dragging rows out of the list.

void CFileListCtrl::NoEntry(const wxString& text)
{
    SetCursor(wxCursor(wxCURSOR_NO_ENTRY));
    // With the mouse captured, the release of the button reaches OnMouse even outside the list,
    // and the cursor can be reset there.
    if (!HasCapture())
        CaptureMouse();
    m_noEntryShown = true;
    m_owner->SetStatusLabel(text);
}

void CFileListCtrl::OnEndDrag()
{
    m_dragging = false;
    m_dragCnt = 0;
}

// A result of 0 has two meanings: with a text in refusal the drag was turned down, without one
// there was nothing to drag. After a refusal the payload may already hold some rows, so the caller
// must not use it.
unsigned CFileListCtrl::BuildDragPayload(IDListDataObject& payload, wxString& refusal) const
{
    if (!m_organize)
    {
        refusal = wxS("Enable organize mode to move or swap files.");
        return 0;
    }
    // The rows are addresses on this connection's instrument, and mean nothing on another.
    payload.SetOrigin(m_owner->GetCmd().GetConnection());
    unsigned count = 0;
    for (long i = GetFirstSelected(); i != -1; i = GetNextSelected(i))
    {
        const CItem* row = GetItemData(i);
        if (!row || row->IsEmpty())
            continue;
        // In a download list, one selected row that still carries a flag stops the whole drag; the
        // remaining rows are not dragged without it.
        if (m_downloading && row->GetFlag() != Protocol::FileTransfer::eFlagNone)
        {
            refusal = wxS("Only downloaded ") + m_config.entityName + wxS("s are allowed to be moved.");
            return 0;
        }
        payload.Add(row->GetBank(), row->GetEntry());
        ++count;
    }
    return count;
}

namespace
{
// Leaves the feedback to the system.
class CDropSource final : public wxDropSource
{
public:
    CDropSource(wxWindow* window, wxDataObject& data) : wxDropSource(data, window) {}
    bool GiveFeedback(wxDragResult) override { return false; }
};
}  // namespace

void CFileListCtrl::OnBeginDrag(wxListEvent&)
{
    IDListDataObject payload(m_owner->GetCurrentPartition());
    wxString refusal;
    const unsigned count = BuildDragPayload(payload, refusal);
    if (!refusal.empty())
    {
        NoEntry(refusal);
        return;
    }
    if (count == 0)
        return;
    // Set beforehand because DoDragDrop returns only when the drag is over, and events are handled
    // in the meantime.
    m_dragging = true;
    m_dragCnt = count;
    CDropSource source(this, payload);
    source.DoDragDrop(wxDrag_AllowMove);
    OnEndDrag();
}

// Taking drops.

void CFileListCtrl::SetHighlight(int first, int count)
{
    // The old range is kept so that its rows can be repainted after the members hold the new one.
    // A first row of -1 stands for no highlight.
    const int oldFirst = m_highlightFirst, oldCount = m_highlightCount;
    m_highlightFirst = first;
    m_highlightCount = count;
    // The list may have become shorter since the range was set: an old range of 3 rows from row 8,
    // in a list that now has 9 rows, repaints row 8 alone.
    if (oldFirst >= 0)
        RefreshItems(oldFirst, std::min(oldFirst + oldCount, int(m_rows.size())) - 1);
    if (first >= 0)
        RefreshItems(first, first + count - 1);
}

void CFileListCtrl::HighlightCancel()
{
    SetHighlight(-1, 0);
}

void CFileListCtrl::OnLeave()
{
    HighlightCancel();
}

// Anything that does not come from a sibling list is a copy. Between siblings the drag is a move,
// unless a copy is both suggested and supported.
wxDragResult CFileListCtrl::SiblingResult(wxDragResult suggested) const
{
    if (!m_dragDrop || !m_dragDrop->IsSiblingDragging())
        return wxDragCopy;
    return suggested == wxDragCopy && m_props.copySupported ? wxDragCopy : wxDragMove;
}

wxDragResult CFileListCtrl::OnDraggingOver(int x, int y, wxDragResult result)
{
    // Scrolling comes before the test for organize mode, so it works for drags that do not aim at
    // a particular row as well.
    if (y <= kScrollMargin - 1)
    {
        m_topItem = std::max(0L, GetTopItem() - 1);
        EnsureVisible(long(m_topItem));
    }
    else if (y > GetSize().y - kScrollMargin)
        ScrollDown();
    const bool sibling = m_dragDrop && m_dragDrop->IsSiblingDragging();
    // The highlight covers as many rows as the sibling drags: three rows held over row 5 mark rows
    // 5 to 7. Any other drag marks one.
    const int zone = sibling ? int(m_dragDrop->GetSiblingDragCnt()) : 1;
    if (!m_organize)
        return SiblingResult(result);

    int flags = 0;
    // Tested at x = 1 so that only the height of the pointer matters, not the column it is over.
    const long hit = HitTest(wxPoint(1, y), flags);
    if (hit == wxNOT_FOUND)
    {
        HighlightCancel();
        return wxDragNone;
    }
    // This is called again and again during a drag, so the highlight changes only when the pointer
    // reaches another row.
    if (hit != m_highlightFirst)
    {
        HighlightCancel();
        // A block that would run past the end is not marked: with 10 rows and 3 dragged, row 7
        // still gets a highlight and row 8 does not. The drag result is the same either way.
        if (hit + zone <= long(m_rows.size()))
            SetHighlight(int(hit), zone);
    }
    return SiblingResult(result);
}

bool CFileListCtrl::DropTarget(int x, int y, SFileSpec& target)
{
    HighlightCancel();
    if (!m_enabledFlag)
        return false;
    int flags = 0;
    // In organize mode the whole width of a row counts and a row must be hit. Otherwise the true x
    // is used, and a miss is accepted and handled below.
    const long hit = HitTest(wxPoint(m_organize ? 1 : x, y), flags);
    if (m_organize && hit == wxNOT_FOUND)
        return false;
    target.partition = m_owner->GetCurrentPartition();
    if (const CItem* row = GetItemData(hit))
    {
        target.bank = row->GetBank();
        target.location = row->GetEntry();
        return true;
    }
    // No row was hit, so the location stays open. The bank stays open too when all banks or one
    // bank is shown; otherwise it is the current one.
    target.bank = m_owner->IsAllBanks() || m_owner->IsOneBank() ? kAnyBankOrLocation
                                                                 : unsigned(m_owner->GetCurrentBank());
    target.location = kAnyBankOrLocation;
    return true;
}

wxDragResult CFileListCtrl::OnFilesDropped(int x, int y, wxFileDataObject* files, wxDragResult result)
{
    SFileSpec target;
    // The target is filled in by DropTarget before the owner sees it; when that fails, the owner
    // is not called and the source is told that nothing was dropped.
    return DropTarget(x, y, target) ? m_owner->OnFilesDropped(target, files, result) : wxDragNone;
}

wxDragResult CFileListCtrl::OnListDataDropped(int x, int y, IDListDataObject* rows, wxDragResult result)
{
    SFileSpec target;
    return DropTarget(x, y, target) ? m_owner->OnListDataDropped(target, rows, result) : wxDragNone;
}
}  // namespace Brusk::FileManager::View
