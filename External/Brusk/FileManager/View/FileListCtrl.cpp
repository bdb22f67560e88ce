/*
 * Shows the files of one partition in a virtual list control that asks for cell texts and row
 * attributes as it paints. RefreshList turns a file list into rows that this class owns; the sort
 * helper maps display positions to those rows, so the native index is not an index into m_rows.
 * Cell texts are formatted on first request and kept in a cache by display position, so that cache
 * must be invalidated after any change of order or content. Selections are carried across rebuilds
 * and sorts as file addresses, because positions do not survive them. During a transfer
 * SetDownloading replaces the user's sort, and the first RefreshList after the transfer's end
 * restores it.
 */
#include "External/Brusk/FileManager/View/FileListCtrl.h"

#include "External/Brusk/FileManager/View/Colors.h"
#include "External/Brusk/Product/ProductBase.h"
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"

#include <wx/config.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <set>

namespace Brusk::FileManager::View
{
namespace
{
using Protocol::FileTransfer::CFile;
using Protocol::FileTransfer::EFlag;

// Alignment and default pixel width of one column.
struct SColumn
{
    wxListColumnFormat align;
    int width;
};

// Indexed by column number, in the same order as the visible array in BuildHeaderRow; the two must
// change together. The last width is 0 because FitStretchColumn sizes that column.
constexpr SColumn kColumns[kColCount] = {
    {wxLIST_FORMAT_LEFT, 105 + 10},  {wxLIST_FORMAT_RIGHT, 80 - 5},  {wxLIST_FORMAT_LEFT, 190 + 50},
    {wxLIST_FORMAT_LEFT, 80 + 10},   {wxLIST_FORMAT_CENTRE, 70 + 5}, {wxLIST_FORMAT_LEFT, 100 + 10},
    {wxLIST_FORMAT_RIGHT, 65 + 5},   {wxLIST_FORMAT_LEFT, 105 + 70}, {wxLIST_FORMAT_LEFT, 300 + 50},
    {wxLIST_FORMAT_LEFT, 0},
};
constexpr int kMinStretchWidth = 32;

// Indexed by the numeric file status, so the order must follow that enumeration: status 2 gives
// "Broken - Invalid checksum", and 8 or more falls through to "Unknown state" in FormatInfo.
const wxChar* const kStatusTexts[] = {
    wxS(""),
    wxS("Unknown file status"),
    wxS("Broken - Invalid checksum"),
    wxS("Unsupported version"),
    wxS("Unsupported type"),
    wxS("Unsupported format"),
    wxS("Name error"),
    wxS("Memory pool is exhausted"),
};

// The leading space belongs to the symbol: UpdateColumnSortSymbols strips exactly this suffix, so
// a title returns to its plain form.
const wxString kSymbolUp = wxString::FromUTF8(" \xE2\x96\xB2");
const wxString kSymbolDown = wxString::FromUTF8(" \xE2\x96\xBC");

SFileSpec AddressOf(const CFile& file)
{
    return SFileSpec(file.GetPartition(), file.GetBank(), file.GetEntry());
}

// Partition, bank and entry alone identify a row; name, size and status may differ between the
// two.
bool SameAddress(const CFile& a, const CFile& b)
{
    return AddressOf(a) == AddressOf(b);
}
}  // namespace

CFileListCtrl::CFileListCtrl(IFileListCtrl* owner, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxListView(parent, id, pos, size, style, wxDefaultValidator, wxListCtrlNameStr),
      m_resultAttr(new wxItemAttr()),
      m_owner(owner),
      m_baseStyle(GetWindowStyleFlag() & ~wxLC_HRULES),
      m_activateTimer(this),
      m_itemCache(new CItemCache()),
      m_webAddress(Product::kMakerDownloadAddress)
{
    // Get(false) does not create a configuration object, so without one the built-in address from
    // the constructor's list stays.
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Read(wxS("/Window/SubstituteWebAddress"), &m_webAddress, Product::kMakerDownloadAddress);
    UpdateAttrColors();
    // The window takes ownership of the drop target and deletes it.
    SetDropTarget(new CLibrarianDropTarget(this));
    UpdateColumnSortSymbols();
}

CFileListCtrl::~CFileListCtrl()
{
    // The timer and the mouse capture both refer to this window, so they are given up before
    // anything is freed.
    m_activateTimer.Stop();
    if (HasCapture())
        ReleaseMouse();
    DeleteRows();
    delete m_itemCache;
    delete m_resultAttr;
}

// The sort helper holds pointers to the same rows, so both are emptied together. The native item
// count is not touched here; callers set it afterwards.
void CFileListCtrl::DeleteRows()
{
    for (CItem* row : m_rows)
        delete row;
    m_rows.clear();
    m_sortHelper.Clear();
}

bool CFileListCtrl::ShowColBank() const
{
    // The bank is worth a column only when rows of several banks are mixed.
    return m_owner->IsAllBanks() && !m_props.isFfsid;
}

// Updates the columns in place when their number equals the number of titles, which keeps widths
// the user has set; otherwise it builds them anew. An empty title array leaves existing columns
// alone.
void CFileListCtrl::BuildHeaderRow(const wxArrayString& titles)
{
    const bool update = GetColumnCount() == int(titles.size());
    // Another set of titles replaces the columns: inserted before the old ones they would pile up.
    if (!update && !titles.empty())
        DeleteAllColumns();
    const bool visible[kColCount] = {ShowColBank(), true,          true,         ShowColExtra(), true,
                                     ShowColCategory(), ShowColSize(), ShowColDate(), true,        false};
    for (size_t i = 0; i < titles.size() && i < kColCount; ++i)
    {
        // A hidden column still exists with width 0, so column numbers stay the same whatever is
        // shown.
        int width = visible[i] ? kColumns[i].width : 0;
        // The date's form follows the locale and may not fit the default width.
        if (i == kColDate && width)
            width = std::max(width, DateWidth());
        if (!update)
        {
            InsertColumn(long(i), titles[i], kColumns[i].align, width);
            continue;
        }
        // A visible column keeps its current width: with a default of 75 and a user width of 120
        // it stays at 120. Hiding sets it to 0, and when it is shown again the current width of 0
        // is ignored and the default applies.
        const int current = GetColumnWidth(int(i));
        if (width && current && current != width)
            width = current;
        wxListItem column;
        column.SetText(titles[i]);
        column.SetAlign(kColumns[i].align);
        column.SetWidth(width);
        column.SetImage(-1);
        SetColumn(int(i), column);
    }
}

// Rebuilds all rows from the files, then restores sort, selection and scroll position. The old
// rows are deleted on the way, so no CItem pointer obtained earlier may be used after this call.
void CFileListCtrl::RefreshList(const wxArrayString& titles, const Protocol::FileTransfer::CFilePtrList& files,
                                bool organize, bool searching)
{
    // Laying the list out reads the texts of every row.
    const CRowTexts batch(*m_owner);
    wxWindowUpdateLocker freeze(this);
    if (m_transferEnded)
    {
        m_completedItems.clear();
        m_transferEnded = false;
        m_sortHelper.SetIsDownloading(false);
        // The queue is over: the list goes back to the order its header shows.
        if (m_sortHelper.GetSortCol() == kColDownloadState && m_queueSavedColumn != kColDownloadState)
            m_sortHelper.SetSort(m_queueSavedColumn, m_queueSavedDir);
        // The download state column doubles as the mark for "no sort saved".
        m_queueSavedColumn = kColDownloadState;
    }
    m_topItem = GetTopItem();
    // Taken as addresses before the rows go. Without user focus nothing is collected, and the list
    // is only scrolled back.
    std::vector<SFileSpec> selected;
    if (m_userFocus)
        GetSelectedEntries(selected);
    const long style = m_baseStyle | (organize && !searching ? wxLC_HRULES : 0);
    if (style != GetWindowStyleFlag())
        SetWindowStyleFlag(style);

    DeleteRows();
    BuildHeaderRow(titles);
    const SRowRules rules{m_owner->GetCurrentPartition(), m_config.clavinetHack, organize, searching, &m_props.banks};
    BuildRows(files, rules, &m_sortHelper, this, m_rows);

    // The helper, the cell cache and the native count must all describe the new rows before
    // anything is sorted or painted.
    m_sortHelper.Set(m_rows);
    m_itemCache->ReInit(GetRowCount());
    SetItemCount(long(m_rows.size()));
    m_sortHelper.SetSortInit();
    m_sortHelper.SetSamplibCategories(m_config.isSampLib);
    // m_organize still holds the previous mode here, so sorting by location is forced only on
    // entering organize mode; a sort the user picks afterwards survives later refreshes.
    if (organize && !searching && !m_organize)
        m_sortHelper.SetSort(kColEntry, CFileListSort::kSortAscending);
    m_organize = organize;
    UpdateColumnSortSymbols();
    // Sorting by Info formats every row through the owner's dependency lookups: it waits for Enable.
    m_deferredSort = m_sortHelper.GetSortCol() == kColInfo;
    if (!m_deferredSort)
        SortList();

    if (selected.empty())
    {
        if (!m_rows.empty())
        {
            // EnsureVisible scrolls no further than needed. Going to the last row first makes the
            // second call scroll upward, which brings the former top row back to the top edge.
            EnsureVisible(long(m_rows.size()) - 1);
            EnsureVisible(long(m_topItem));
        }
    }
    else
    {
        SelectNone();
        SelectEntries(selected);
    }
    if (ShowColCategory())
        FitCategoryColumn();
    if (ShowColBank())
    {
        // Fits the header text first, then enforces the default width as a minimum.
        SetColumnWidth(kColBank, wxLIST_AUTOSIZE_USEHEADER);
        if (GetColumnWidth(kColBank) < kColumns[kColBank].width)
            SetColumnWidth(kColBank, kColumns[kColBank].width);
    }
    FitStretchColumn();
}

// Updates a single row in place without sorting again, so it keeps its display position even if
// the sorted value changed. A file whose address is not listed is ignored.
void CFileListCtrl::RefreshFile(const CFile& file)
{
    for (CItem* row : m_rows)
    {
        if (!SameAddress(*row, file))
            continue;
        // Assigns only the CFile part; what CItem adds, such as its Info text, is kept and
        // therefore has to be invalidated separately.
        static_cast<CFile&>(*row) = file;
        row->InvalidateInfo();
        const int index = m_sortHelper.GetIndex(row);
        if (index >= 0)
        {
            m_itemCache->Invalidate(unsigned(index));
            RefreshItem(index);
        }
        return;
    }
}

// Drops only the Info texts kept in the rows. Cells already in the cell cache keep their text
// until that is invalidated too, as SortList and Enable(true) do.
void CFileListCtrl::ClearDependencyCache()
{
    for (CItem* row : m_rows)
        row->InvalidateInfo();
}

void CFileListCtrl::ClearList()
{
    DeleteRows();
    SetItemCount(0);
}

// Sorts by the helper's current column and direction and repaints. The native selection is not
// moved along with the rows, so a caller that wants to keep it must save and restore it by
// address, as Enable does.
void CFileListCtrl::SortList()
{
    // The cell cache is kept by display position, which sorting changes.
    m_itemCache->Invalidate();
    if (m_sortHelper.GetSortCol() == kColInfo && !m_downloading)
    {
        // Every row's Info text, read with what the owner gathers once,
        // before the sort compares them.
        const CRowTexts batch(*m_owner);
        ForEachRow(m_rows, [](CItem* row) {
            if (!row->IsInfoValid() && row->GetListCtrl())
                row->GetListCtrl()->FormatInfo(row);
        });
    }
    m_sortHelper.Sort();
    // With no rows there is no item range to repaint, so the whole window is.
    if (m_rows.empty())
        Refresh(false);
    else
        RefreshItems(0, long(m_rows.size()) - 1);
}

void CFileListCtrl::RefreshItem(long row)
{
    RefreshItems(row, row);
}

// Repaints an inclusive range of display positions. A range outside the rows is ignored, so
// RefreshItem(-1) does nothing.
void CFileListCtrl::RefreshItems(long first, long last)
{
    if (first < 0 || last < first || last >= long(m_rows.size()))
        return;
    wxRect top, bottom;
    if (!GetItemRect(first, top) || !GetItemRect(last, bottom))
        return;
    RefreshRect(wxRect(top.x, top.y, top.width, bottom.GetBottom() - top.y), false);
}

// Gives the last column what the others leave of the client width: 1000 pixels with 900 in use
// gives 100, while 990 in use would leave 10 and is raised to 32.
void CFileListCtrl::FitStretchColumn()
{
    const int count = GetColumnCount();
    if (count == 0)
        return;
    int width = GetClientSize().x;
    for (int i = 0; i + 1 < count; ++i)
        width -= GetColumnWidth(i);
    SetColumnWidth(count - 1, std::max(width, kMinStretchWidth));
}

// Also runs the Info sort that RefreshList put off, once.
bool CFileListCtrl::Enable(bool enable)
{
    // FormatInfo leaves out flag texts while the list is disabled, so cells cached in that state
    // must be formatted again.
    if (enable)
        m_itemCache->Invalidate();
    m_enabledFlag = enable;
    const bool result = wxListView::Enable(enable);
    if (m_deferredSort)
    {
        m_deferredSort = false;
        wxWindowUpdateLocker freeze(this);
        // SortList moves rows to other positions, so the selection is held by address and set
        // again afterwards.
        std::vector<SFileSpec> selected;
        if (m_userFocus)
            GetSelectedEntries(selected);
        SortList();
        SelectNone();
        SelectEntries(selected);
    }
    Refresh(false);
    return result;
}

// Switching on sorts by transfer state, except in organize mode. Switching off only notes the end:
// completed marks and the transfer sort stay visible until the next RefreshList clears them.
void CFileListCtrl::SetDownloading(bool on)
{
    if (on)
    {
        m_sortHelper.SetIsDownloading(true);
        if (!m_organize)
        {
            // A repeated call while the queue sort is active must not overwrite the user's saved
            // sort with the queue's own.
            if (m_sortHelper.GetSortCol() != kColDownloadState)
            {
                m_queueSavedColumn = m_sortHelper.GetSortCol();
                m_queueSavedDir = m_sortHelper.GetSortDir();
            }
            m_sortHelper.SetSort(kColDownloadState, CFileListSort::kSortAscending);
            SortList();
        }
    }
    else
        m_transferEnded = true;
    if (on != m_downloading)
    {
        m_itemCache->Invalidate();
        m_downloading = on;
        Refresh(false);
    }
}

wxString CFileListCtrl::FormatBank(unsigned bank) const
{
    return wxS("  ") + m_owner->GetBankName(bank);
}

wxString CFileListCtrl::FormatName(const wxString& name) const
{
    return wxS("  ") + m_config.formatter->FormatName(name);
}

wxString CFileListCtrl::FormatExtra(const wxString& name) const
{
    return wxS(" ") + m_config.formatter->FormatExtra(name);
}

wxString CFileListCtrl::FormatSize(unsigned size) const
{
    // All ones stands for an unknown size and leaves the cell blank, which is why the cap below
    // stops one short of it.
    if (size == 0xFFFFFFFF)
        return wxString();
    // The formatter takes 32 bits; a size that rounds up beyond them shows as the largest known one.
    return m_config.formatter->FormatSize(unsigned(std::min<uint64_t>(m_owner->GetActualFileSize(size), 0xFFFFFFFE)));
}

// Measures a sample date through FormatDate, so the result follows the current locale and font.
int CFileListCtrl::DateWidth() const
{
    const int margin = 16;  // the cell's padding on both sides
    return GetTextExtent(FormatDate(wxDateTime(28, wxDateTime::Sep, 2028, 22, 58, 58))).x + margin;
}

void CFileListCtrl::FitCategoryColumn()
{
    // Category names are set by the model and may not fit the default width: the column grows (never
    // shrinks, so a width the user chose stays) to show the longest one of the listed files. Files share
    // a few categories; each is measured once.
    const int margin = 16;
    std::set<unsigned> measured;
    int widest = 0;
    // insert().second is true only for a category not met before, so the text is measured once per
    // category.
    for (const CItem* row : m_rows)
        if (!row->IsEmpty() && measured.insert(row->GetCategory()).second)
            widest = std::max(widest, GetTextExtent(FormatCategory(row->GetCategory())).x + margin);
    if (widest > GetColumnWidth(kColCategory))
        SetColumnWidth(kColCategory, widest);
}

wxString CFileListCtrl::FormatDate(const wxDateTime& date)
{
    return date.IsValid() ? date.Format(wxS("%c"), wxDateTime::Local) : wxString();
}

// Builds the Info text in order of precedence: the transfer flag, then for a good file its
// completion, dependencies or references, otherwise the status text. A request to substitute the
// file is appended when the name is not ASCII. The result is kept in the row until InvalidateInfo.
wxString CFileListCtrl::FormatInfo(CItem* row)
{
    if (row->IsInfoValid())
        return row->GetInfo();
    const EFlag flag = row->GetFlag();
    // Remembers the address as soon as a downloading or completed row is formatted. Once the flag
    // is gone, the row still reads "Completed" until RefreshList empties the set after the
    // transfer.
    if ((flag == Protocol::FileTransfer::eFlagDownloading || flag == Protocol::FileTransfer::eFlagCompleted) &&
        !ItemIsCompleted(*row))
        m_completedItems.insert(AddressOf(*row));

    wxString text;
    if (IsEnabled() && flag != Protocol::FileTransfer::eFlagNone)
        text = row->GetFlagString(flag);
    else if (row->GetStatus() == Pellix::Protocol::FileTransfer::eFileStatusOK)
    {
        unsigned count = 0;
        if (ItemIsCompleted(*row))
            text = wxS("Completed");
        else if (m_config.hasDependencies)
            text = m_owner->GetItemDepString(row, count);
        else if (m_config.hasReferences)
            text = m_owner->GetItemRefString(row, count);
        // The relation to the selection goes in front of the other text, separated by a space.
        wxString related = m_owner->GetItemSelectedString(row);
        if (!related.empty())
        {
            related << wxS(' ') << text;
            text.swap(related);
        }
    }
    else
    {
        const unsigned status = unsigned(row->GetStatus());
        text = status < std::size(kStatusTexts) ? kStatusTexts[status] : wxS("Unknown state");
    }

    if (!row->GetName().IsAscii())
    {
        if (!text.empty())
            text += wxS(", ");
        text += wxS("Please Substitute this file with a new one from ") + m_webAddress + wxS(".");
    }
    // A text made while disabled lacks the flag's part, so it is returned but not kept.
    if (IsEnabled())
        row->SetInfo(text);
    return text;
}

bool CFileListCtrl::ItemIsCompleted(const CFile& file) const
{
    return m_completedItems.count(AddressOf(file)) != 0;
}

CItem* CFileListCtrl::GetItemData(long index) const
{
    // Translates a display position into a row through the sort helper; null when the position is
    // out of range.
    return index >= 0 && index < long(m_sortHelper.GetCnt()) ? m_sortHelper.GetItem(unsigned(index)) : nullptr;
}

// Formats one cell without caching. The row must not be null. A free location shows only its bank
// and entry, a hidden optional column gives an empty text, and so does the download state column,
// which serves sorting only.
wxString CFileListCtrl::CellText(CItem* row, unsigned column)
{
    const bool file = !row->IsEmpty();
    const bool own = file && !row->IsSpacer();  // a spacer repeats only its base's name
    switch (column)
    {
    case kColBank: return ShowColBank() ? FormatBank(row->GetBank()) : wxString();
    case kColEntry: return FormatEntry(row->GetEntry());
    case kColName: return file ? FormatName(row->GetName()) : wxString();
    case kColExtra: return file ? FormatExtra(row->GetName()) : wxString();
    case kColVersion: return own && ShowColVersion() ? FormatVersion(row->GetVersion()) : wxString();
    case kColCategory: return own && ShowColCategory() ? FormatCategory(row->GetCategory()) : wxString();
    case kColSize: return own && ShowColSize() ? FormatSize(row->GetSize()) : wxString();
    case kColDate: return own && ShowColDate() ? FormatDate(row->GetDate()) : wxString();
    case kColInfo: return own ? FormatInfo(row) : wxString();
    default: return wxString();
    }
}

wxString CFileListCtrl::OnGetItemText(long item, long column) const
{
    if (item < 0 || item >= long(m_rows.size()))
        return wxS("err item");
    if (column < 0 || column >= long(kColCount))
        return wxS("err col");
    // The virtual list asks through a const call; the cache and the rows' Info texts fill here.
    auto* self = const_cast<CFileListCtrl*>(this);
    const unsigned row = unsigned(item), col = unsigned(column);
    // A row beyond the cache's size is formatted directly, since the cache has no place for it.
    if (row >= m_itemCache->GetRowCount())
        return self->CellText(GetItemData(item), col);
    if (!m_itemCache->IsValid(row, col))
        m_itemCache->Set(row, col, self->CellText(GetItemData(item), col));
    return m_itemCache->Get(row, col);
}

// The first matching state decides: disabled, drop highlight, file error, relation to the
// selection, missing dependencies, then transfer. The returned object belongs to the list, and the
// shared m_resultAttr is overwritten by the next call, so a caller must not keep or delete it.
wxItemAttr* CFileListCtrl::OnGetItemAttr(long item) const
{
    *m_resultAttr = m_attrDefault;
    // The highlight range is half open: first 3 and count 2 cover rows 3 and 4. A first of -1
    // means no highlight.
    if (!IsEnabled())
        *m_resultAttr = m_attrDisabled;
    else if (m_highlightFirst >= 0 && item >= m_highlightFirst && item < m_highlightFirst + m_highlightCount)
        return const_cast<wxItemAttr*>(&m_attrHighlight);
    else if (CItem* row = GetItemData(item); row && !row->IsEmpty())
    {
        if (row->GetStatus() != Pellix::Protocol::FileTransfer::eFileStatusOK)
            return const_cast<wxItemAttr*>(&m_attrError);
        if (!m_owner->GetItemSelectedString(row).empty())
            return const_cast<wxItemAttr*>(&m_attrHighlight);
        if (m_config.hasDependencies || m_config.hasReferences)
        {
            unsigned count = 0;
            // Only the count is of interest here; the text is discarded.
            m_owner->GetItemDepString(row, count);
            if (count)
                return const_cast<wxItemAttr*>(&m_attrMarked);
        }
        if (m_downloading || m_transferEnded)
        {
            // The range test relies on the flags from queued to completed having consecutive
            // values.
            const unsigned flag = row->GetFlag();
            if ((flag >= Protocol::FileTransfer::eFlagQueued && flag <= Protocol::FileTransfer::eFlagCompleted) ||
                ItemIsCompleted(*row))
                *m_resultAttr = m_attrTransfer;
            else if (m_downloading)
                *m_resultAttr = m_attrNoTransfer;
        }
    }
    // Reached only by rows without a state background of their own, because the error, marked and
    // highlight cases have returned already; the stripes therefore never cover those colours.
    m_resultAttr->SetBackgroundColour(
        CColors::S_Get().GetColor(item % 2 ? CColors::kColorRowOdd : CColors::kColorRowEven));
    return m_resultAttr;
}

// Each attribute is reset before it is filled, so the function can run again after a colour
// change. Default, transfer, idle and disabled get no background here, since OnGetItemAttr adds
// the stripe colour per row.
void CFileListCtrl::UpdateAttrColors()
{
    const CColors& colors = CColors::S_Get();
    m_attrError = wxItemAttr();
    m_attrError.SetBackgroundColour(colors.GetColor(CColors::kColorError));
    m_attrMarked = wxItemAttr();
    m_attrMarked.SetBackgroundColour(colors.GetColor(CColors::kColorMarked));
    wxFont bold = *wxNORMAL_FONT;
    bold.SetNumericWeight(wxFONTWEIGHT_BOLD);
    m_attrTransfer = wxItemAttr();
    m_attrTransfer.SetTextColour(colors.GetColor(CColors::kColorTextTransfer));
    m_attrTransfer.SetFont(bold);
    m_attrNoTransfer = wxItemAttr();
    m_attrNoTransfer.SetTextColour(colors.GetColor(CColors::kColorTextIdle));
    m_attrDefault = wxItemAttr();
    m_attrHighlight = wxItemAttr();
    m_attrHighlight.SetTextColour(colors.GetColor(CColors::kColorTextHighlight));
    m_attrHighlight.SetBackgroundColour(colors.GetColor(CColors::kColorHighlight));
    m_attrDisabled = wxItemAttr();
    m_attrDisabled.SetTextColour(colors.GetColor(CColors::kColorTextDisabled));
}

// Removes the old symbol from every title and adds the current one to the sort column. A title
// "Name" with the up symbol, now sorted descending, is first cut back to "Name" and then gets the
// down symbol, so symbols never pile up.
void CFileListCtrl::UpdateColumnSortSymbols()
{
    const int sortCol = int(m_sortHelper.GetSortCol());
    for (int i = 0; i < GetColumnCount(); ++i)
    {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        GetColumn(i, column);
        wxString title = column.GetText(), rest;
        bool changed = false;
        if (title.EndsWith(kSymbolUp, &rest) || title.EndsWith(kSymbolDown, &rest))
        {
            title = rest;
            changed = true;
        }
        if (i == sortCol)
        {
            title += m_sortHelper.GetSortDir() == CFileListSort::kSortAscending ? kSymbolUp : kSymbolDown;
            changed = true;
        }
        if (!changed)
            continue;
        // A fresh item carries only the text, so the column's width and alignment stay as they
        // are.
        wxListItem update;
        update.SetText(title);
        SetColumn(i, update);
        Refresh();
    }
}
}  // namespace Brusk::FileManager::View
