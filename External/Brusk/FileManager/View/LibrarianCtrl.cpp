/*
 * Builds and runs a panel that shows the files of one partition as a list, narrowed by a bank or
 * category chooser and a search box. User input arrives as events bound in Create, changes m_bank,
 * m_selectedCategories or the search text, and then ends in ListCtrlRefresh, which filters m_files
 * and hands the matching rows to the list control. m_bank is shared by both choosers: it holds a
 * bank number, the index just past the last bank for "All", or, when one bank is split by
 * categories, a row in m_categoryFilter. Create has to succeed before other methods run, because
 * it makes the child controls they use. Commands and selection changes are passed on to the owner
 * as events.
 */
#include "External/Brusk/FileManager/View/LibrarianCtrl.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/View/SoundLibraryLink.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/Thread/ThreadHandler.h"
#include "External/Brusk/Widget/Geometry.h"
#include "External/Brusk/Widget/StaticText.h"

#include <wx/choice.h>
#include <wx/generic/stattextg.h>
#include <wx/srchctrl.h>
#include <wx/sizer.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <utility>
#include <locale.h>

namespace Brusk::FileManager::View
{
using Widget::CCoord;
using Widget::CSize;

namespace
{
// The two highest unsigned values serve as markers, so they cannot collide with a real bank index.
// kNone is the larger one, which lets a single test such as bank >= kAll catch both.
constexpr unsigned kNone = 0xFFFFFFFF;
constexpr unsigned kAll = 0xFFFFFFFE;

// A keyboard on a 34 x 34 view box, drawn in the text colour of each appearance.
const char* const kTitleInstrumentLightSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 34 34"><rect x="2" y="9" width="30" height="16" rx="2" )"
    R"(fill="none" stroke="#3c3c3c" stroke-width="2"/><path d="M9 9v16M15 9v16M21 9v16M27 9v16" stroke="#3c3c3c" )"
    R"(stroke-width="1.5"/><path d="M7 9h4v9H7zM19 9h4v9h-4zM25 9h4v9h-4z" fill="#3c3c3c"/></svg>)";
const char* const kTitleInstrumentDarkSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 34 34"><rect x="2" y="9" width="30" height="16" rx="2" )"
    R"(fill="none" stroke="#dcdcdc" stroke-width="2"/><path d="M9 9v16M15 9v16M21 9v16M27 9v16" stroke="#dcdcdc" )"
    R"(stroke-width="1.5"/><path d="M7 9h4v9H7zM19 9h4v9h-4zM25 9h4v9h-4z" fill="#dcdcdc"/></svg>)";

// Upper case by Unicode's rules whatever the process's locale: in the C
// locale the library's own upper-casing leaves every letter beyond ASCII alone.
wxString UpperText(const wxString& text)
{
    // Made once, on the first call, and kept for the life of the process, so repeated searches do
    // not pay for creating a locale. If the system has no such locale the handle is null and the
    // wxString conversion below is used instead.
    static const locale_t s_utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (!s_utf8)
        return text.Upper();
    wxString upper;
    upper.reserve(text.length());
    // Works one character at a time, so the result has as many characters as the input; a letter
    // whose upper case would need two characters is not expanded.
    for (wxUniChar c : text)
        upper += wxUniChar(towupper_l(wint_t(c.GetValue()), s_utf8));
    return upper;
}
}  // namespace

// Lets wxWidgets create the class by name, which needs the default constructor; such an object has
// no window or children until Create is called on it.
wxIMPLEMENT_DYNAMIC_CLASS(CLibrarianCtrl, wxPanel);

wxBEGIN_EVENT_TABLE(CLibrarianCtrl, wxPanel)
wxEND_EVENT_TABLE()

CLibrarianCtrl::CLibrarianCtrl() = default;

CLibrarianCtrl::CLibrarianCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                               const wxString& name)
{
    Create(parent, id, pos, size, style, name);
}

// Second half of two-step creation. The children are made first, then the sizers, then the
// bindings, and the header refresh comes last because it already reads m_title, m_choice, m_search
// and m_list.
bool CLibrarianCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                            const wxString& name)
{
    if (!wxPanel::Create(parent, id, pos, size, style, name))
        return false;
    m_searchTimer.Bind<CLibrarianCtrl, &CLibrarianCtrl::DoSearch>(this);
    m_dropTimer.Bind<CLibrarianCtrl, &CLibrarianCtrl::QueueDropEvent>(this);
    m_transcode = MakeTranscodeStep(*this);
    m_restore = MakeRestoreStep(*this);

    m_title = new wxGenericStaticText(this, wxID_ANY, "Not Connected");
    wxFont font = m_title->GetFont();
    font.Scale(1.2f);
    font.MakeBold();
    m_title->SetFont(font);
    m_list = new CFileListCtrl(this, this, kFileListCtrlId, wxDefaultPosition, wxDefaultSize,
                               wxLC_REPORT | wxLC_VIRTUAL);
    m_bankList = new CBankListCtrl(this);
    m_bankList->AddListener(this);
    m_bankList->Hide();
    auto* icon = new Widget::CLightAndDarkBitmap(this, wxBitmapBundle::FromSVG(kTitleInstrumentLightSvg, CSize(20, 20)),
                                                 wxBitmapBundle::FromSVG(kTitleInstrumentDarkSvg, CSize(20, 20)));
    m_search = new wxSearchCtrl(this, kSearchId, wxString(), wxDefaultPosition, CSize(150, -1), 0);
    m_search->ShowCancelButton(true);
    m_search->Bind(wxEVT_KEY_DOWN, &CLibrarianCtrl::OnTextSearchKeyDown, this);
    m_choice = new wxChoice(this, kBankChoiceId, wxDefaultPosition, CSize(200, -1));

    auto* titleRow = new wxBoxSizer(wxHORIZONTAL);
    titleRow->Add(icon);
    titleRow->AddSpacer(CCoord(5));
    titleRow->Add(m_title);
    auto* leftColumn = new wxBoxSizer(wxVERTICAL);
    leftColumn->Add(titleRow);
    leftColumn->Add(m_choice, 0, wxTOP, CCoord(10));
    auto* topRow = new wxBoxSizer(wxHORIZONTAL);
    topRow->Add(leftColumn);
    // Takes up the spare width, so the search box stays at the right edge while the title and
    // chooser stay at the left.
    topRow->AddStretchSpacer(100);
    topRow->Add(m_search, 0, wxALIGN_BOTTOM);
    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    listRow->Add(m_list, 1, wxEXPAND);
    auto* content = new wxBoxSizer(wxVERTICAL);
    content->Add(topRow, 0, wxEXPAND);
    content->AddSpacer(CCoord(10));
    content->Add(listRow, 1, wxEXPAND);
    m_bankColumn = new wxBoxSizer(wxVERTICAL);
    m_bankColumn->Add(m_bankList, 1, wxEXPAND);
    auto* pane = new wxBoxSizer(wxHORIZONTAL);
    pane->Add(m_bankColumn);
    pane->Add(content, 1, wxEXPAND);
    // A fixed gap on the right: with proportion 0 it keeps its width while the content beside it
    // grows.
    pane->Add(CCoord(20), 1);
    SetSizer(pane);
    m_list->Enable(true);

    Bind(wxEVT_CHOICE, &CLibrarianCtrl::OnBankChosen, this, kBankChoiceId);
    Bind(wxEVT_CHECKBOX, &CLibrarianCtrl::OnCollapsePressed, this, kCollapseId);
    Bind(wxEVT_TEXT, &CLibrarianCtrl::OnSearchTextFieldChanged, this, kSearchId);
    // The list's event types are wrapped in a tag naming wxCommandEvent, which is how Bind learns
    // the argument type the handler must take.
    Bind(wxEventTypeTag<wxCommandEvent>(EVT_FILELISTCTRL_ITEM_SELECTED), &CLibrarianCtrl::OnFileSelected, this);
    Bind(wxEventTypeTag<wxCommandEvent>(EVT_FILELISTCTRL_ITEM_DESELECTED), &CLibrarianCtrl::OnFileDeselected, this);
    Bind(wxEventTypeTag<wxCommandEvent>(EVT_FILELISTCTRL_REFRESH), &CLibrarianCtrl::OnKeyRefresh, this);
    Bind(wxEventTypeTag<wxCommandEvent>(EVT_FILELISTCTRL_RELINK_SELECTION), &CLibrarianCtrl::OnRelinkSelection, this);
    Bind(wxEventTypeTag<wxCommandEvent>(EVT_FILELISTCTRL_RELINK_SELECTION_DEP), &CLibrarianCtrl::OnRelinkSelectionDep, this);
    Bind(wxEventTypeTag<wxCommandEvent>(EVT_FILELISTCTRL_HANDLE_SELECTION), &CLibrarianCtrl::OnHandleSelection, this);
    // Adapts commands that take no arguments to the event signature. Only use it for actions that
    // need nothing from the event, since the event is dropped here.
    const auto on = [this](wxEventType type, void (CLibrarianCtrl::*command)()) {
        Bind(wxEventTypeTag<wxCommandEvent>(type), [this, command](wxCommandEvent&) { (this->*command)(); });
    };
    on(EVT_FILELISTCTRL_ITEM_ACTIVATED, &CLibrarianCtrl::FocusSelection);
    on(EVT_FILELISTCTRL_DELETE_SELECTION, &CLibrarianCtrl::DeleteSelectionCommand);
    // Cancelling a download runs the same command as deleting the selection, so a change to
    // DeleteSelectionCommand affects both.
    on(EVT_FILELISTCTRL_DOWNLOAD_CANCEL, &CLibrarianCtrl::DeleteSelectionCommand);
    on(EVT_FILELISTCTRL_RENAME_SELECTION, &CLibrarianCtrl::RenameSelection);
    on(EVT_FILELISTCTRL_UPLOAD_SELECTION, &CLibrarianCtrl::UploadSelection);
    on(EVT_FILELISTCTRL_REPLACE_SELECTION, &CLibrarianCtrl::ReplaceSelection);
    on(EVT_FILELISTCTRL_DOWNLOAD, &CLibrarianCtrl::Download);
    on(EVT_FILELISTCTRL_DUPLICATE, &CLibrarianCtrl::DuplicateSelection);
    on(EVT_FILELISTCTRL_REPAIR_DEPENDENCIES, &CLibrarianCtrl::RestoreDependencies);
    Bind(wxEventTypeTag<wxCommandEvent>(EVT_LIBRARIANCTRL_DROP_FILE), &CLibrarianCtrl::OnFilesDroppedContinue, this);
    ListCtrlRefresh(kRefreshHeader);
    return true;
}

// Stops whatever could still call into this object before its data goes: first the two timers,
// then the progress events of an unpacking worker, and only then the files.
CLibrarianCtrl::~CLibrarianCtrl()
{
    m_searchTimer.Stop();
    m_dropTimer.Stop();
    if (m_unzip)
    {
        // A worker still unpacking ends on its own; the handler goes with it.
        m_unzip->Unbind(wxEVT_MENU, &CLibrarianCtrl::OnUnzipProgress, this, Thread::kEvtProgress);
        m_unzip->Release();
    }
    FreeFiles();
}

void CLibrarianCtrl::SetPartition(unsigned partition)
{
    m_partition = partition;
    // Only the header is rebuilt here; the rows stay as they were until a refresh with
    // kRefreshAll.
    ListCtrlRefresh(kRefreshHeader);
}

// Registers for the partition held at this moment, so SetPartition has to be called first. The
// pointer is stored before registering, so m_command is already set if the callback is used during
// the call.
ICommand::EResult CLibrarianCtrl::ConnectFileManagerCommand(ICommand* command)
{
    m_command = command;
    return command->RegisterCallback(m_partition, this);
}

void CLibrarianCtrl::SetConfig(const SConfig& config)
{
    m_config = config;
    m_list->SetConfig(config);
    // One of the two choosers is hidden: the bank column when the drop-down is in use, otherwise
    // the drop-down. Layout then gives the freed space to the list.
    if (UseDropDownBankChooser())
        m_bankColumn->ShowItems(false);
    else
        m_choice->Hide();
    Layout();
}

void CLibrarianCtrl::SetExpanded(bool expanded)
{
    m_expanded = expanded;
    ListCtrlRefresh(kRefreshAll);
}

// The files are freed before the refresh, so the list is redrawn empty. With m_prevCounts cleared,
// the next UpdateBankSelector that sees at least one bank finds a difference and refills the
// chooser, even if the same counts come back.
void CLibrarianCtrl::OnDisconnect()
{
    FreeFiles();
    ListCtrlRefresh(kRefreshAll);
    m_prevCounts.clear();
}

// Banks and the bank chooser.

unsigned CLibrarianCtrl::BankCount() const
{
    // The reported count is capped, so loops and range checks based on it never go past kMaxBanks.
    return std::min(m_info.m_props.m_bankCnt, Pellix::Protocol::FileTransfer::kMaxBanks);
}

// Tells whether m_bank stands for "All", whose value depends on the layout. Both markers count as
// "All". With 4 banks the banks are 0 to 3 and "All" is 4. With fewer than two banks the size of
// m_categoryFilter decides: without categories it is 0, so bank 0 already means "All".
bool CLibrarianCtrl::IsAllBanks() const
{
    if (m_bank >= kAll)
        return true;
    if (BankCount() >= 2)
        return m_bank == BankCount();
    return m_bank == m_categoryFilter.size();
}

int CLibrarianCtrl::GetCurrentBank() const
{
    // The cast turns kAll into -2, so callers have to compare with that value or convert back to
    // unsigned.
    return int(IsAllBanks() ? kAll : m_bank);
}

wxString CLibrarianCtrl::GetBankName(unsigned bank) const
{
    return bank < BankCount() ? m_info.m_props.m_banks[bank].GetBankName_UI() : wxString();
}

// Adds the per-file overhead and rounds up to whole blocks. With blocks of 512 and an overhead of
// 24, a size of 1000 gives (1000 + 24 + 511) / 512 = 2 blocks, or 1024, while 1001 needs 3 blocks,
// or 1536. The kNone marker is passed through unchanged, and so is any size when the block size is
// 0, which would otherwise divide by zero.
uint64_t CLibrarianCtrl::GetActualFileSize(uint64_t size) const
{
    const uint64_t block = m_info.m_props.m_blockSize;
    if (size == kNone || block == 0)
        return size;
    return (size + m_info.m_props.m_fileOverhead + block - 1) / block * block;
}

// Maps between bank numbers and chooser positions. The same call is used in both directions, by
// ChoiceBank_SetSelection and ChoiceBank_GetSelection, so the mapping has to be its own inverse
// for a bank to survive the round trip. The markers and the "All" index are not real banks and
// pass through unchanged.
unsigned CLibrarianCtrl::Translate(unsigned bank) const
{
    return Translating() && bank < kAll && bank != BankCount() ? m_list->Hack_GetTranslatedBank(bank) : bank;
}

unsigned CLibrarianCtrl::ChoiceBank_TranslateSelection(unsigned index) const
{
    return Translate(index);
}

void CLibrarianCtrl::ChoiceBank_SetSelection(unsigned bank)
{
    const unsigned index = Translate(bank);
    // An index beyond the entries, which includes both markers and any index while the chooser is
    // empty, clears the selection instead of reaching wxChoice as an invalid position.
    m_choice->SetSelection(index < m_choice->GetCount() ? int(index) : wxNOT_FOUND);
}

unsigned CLibrarianCtrl::ChoiceBank_GetSelection() const
{
    const int index = m_choice->GetSelection();
    return index == wxNOT_FOUND ? kNone : Translate(unsigned(index));
}

wxArrayString CLibrarianCtrl::getBanks() const
{
    wxArrayString names;
    for (unsigned bank = 0; bank < BankCount(); ++bank)
        names.Add(GetBankName(bank));
    return names;
}

// Counts by looking up each location of the bank in m_files, so the cost grows with the size of
// the bank. A bank out of range gives 0.
unsigned CLibrarianCtrl::GetBankFreeLocationCnt(unsigned bank) const
{
    unsigned count = 0;
    if (bank < BankCount())
        for (unsigned location = 0; location < m_info.m_props.m_banks[bank].GetEntryCnt(); ++location)
            count += m_files.Find(SFileSpec(m_partition, bank, location)) ? 0 : 1;
    return count;
}

// Lines up the counts at the right of the chooser by padding with spaces, measured in the
// chooser's font. With a width of 200, a name of 60, a count text of 50, a margin of 44 and a
// space 4 wide, 46 pixels remain: 46 / 4 + 0.5 is 12, so 12 spaces go in between.
wxString CLibrarianCtrl::GetFormattedBankString(const wxString& name, int count) const
{
    int width = m_choice->GetSize().x;
    // Before the first layout the control may have no width yet; this falls back to the width
    // Create asks for.
    if (width <= 0)
        width = CCoord(200);
    const int margin = CCoord(44);
    const wxString countText = wxString::Format("%d %ss", count, m_config.entityName);
    // At least 1, because the remaining width is divided by it.
    const int s = std::max(1, m_choice->GetTextExtent(" ").x);
    const int c = m_choice->GetTextExtent(countText).x, n = m_choice->GetTextExtent(name).x;
    const int k = int(float(width - (c + n + margin)) / float(s) + 0.5f);
    // A long name can make the number negative; it must be raised to 0 before the cast to size_t,
    // which would otherwise turn it into a huge length.
    return name + wxString(' ', size_t(std::max(k, 0))) + countText;
}

void CLibrarianCtrl::ChoiceBank_AppendString(unsigned bank, const std::vector<int>& counts)
{
    // Entries are appended in chooser order, so the position is turned into the bank whose name
    // and count belong there. counts is indexed by bank, not by position.
    const unsigned shown = Translate(bank);
    m_choice->Append(GetFormattedBankString(GetBankName(shown), shown < counts.size() ? counts[shown] : 0));
}

void CLibrarianCtrl::SetupBankListHeader(bool banks)
{
    m_bankList->InsertColumn(0, banks ? "Bank" : "Category", wxLIST_FORMAT_LEFT, 200);
    m_bankList->InsertColumn(1, "#", wxLIST_FORMAT_RIGHT, 64);
}

// Brings the chooser in line with m_info and m_files. It is rebuilt only if the number of banks or
// a count in one of them has changed; the selection is checked and set again in either case.
void CLibrarianCtrl::UpdateBankSelector()
{
    wxWindowUpdateLocker frozen(this);
    const std::vector<SCategory> categories = CategoriesOfPartition(GetCurrentPartitionName());
    const unsigned bankCount = BankCount();
    // Categories replace banks only when there is exactly one bank. The closing kNone entry is a
    // catch-all row: once selected, it matches any category in ListCtrlRefresh.
    const auto fillFilter = [&] {
        m_categoryFilter.clear();
        if (bankCount == 1 && !categories.empty())
        {
            for (const SCategory& category : categories)
                m_categoryFilter.push_back(category.id);
            m_categoryFilter.push_back(kNone);
        }
    };
    fillFilter();
    if (!UseDropDownBankChooser())
        m_bankList->UpdateBankSelector(m_info, m_files, m_bank);

    // Read before the rebuild, because clearing the chooser also loses its selection.
    const unsigned selection = ChoiceBank_GetSelection();
    std::vector<int> counts(bankCount, 0);
    int total = 0;
    for (auto it = m_files.Begin(); it != m_files.End(); ++it)
        if (const unsigned bank = it->second->GetBank(); bank < bankCount)
            ++counts[bank], ++total;
    // The comparison covers the length too, so a change in the number of banks counts as a change
    // even if every count is 0.
    const bool changed = counts != m_prevCounts;
    m_prevCounts = counts;
    if (changed)
    {
        m_categoryFilter.clear();
        m_choice->Clear();
        m_bankList->ClearAll();
        SetupBankListHeader(categories.empty() || bankCount != 1);
        if (bankCount >= 2 || (bankCount == 1 && categories.empty()))
        {
            for (unsigned bank = 0; bank < bankCount; ++bank)
                ChoiceBank_AppendString(bank, counts);
            m_choice->Append(GetFormattedBankString("All", total));
        }
        else if (bankCount == 0 && categories.empty())
            m_choice->Append(GetFormattedBankString("All", total));
        else if (bankCount == 1)
            fillFilter();
    }

    // Picks a valid entry for the old selection. With 4 banks, "All" sits at index 4: a selection
    // of 2 is kept, while 5 or kNone becomes 4.
    unsigned next = selection;
    if (bankCount == 1)
        next = 0;
    else if (selection == kNone || selection > bankCount)
    {
        next = bankCount;
        // The rows shown follow the chooser, so that both say "All".
        if (UseDropDownBankChooser())
            m_bank = bankCount;
    }
    ChoiceBank_SetSelection(next);
}

void CLibrarianCtrl::NotifySoundLibrary()
{
    if (m_soundLibraryPanel)
        m_soundLibraryPanel->OnPartitionChange();
}

void CLibrarianCtrl::OnBankChosen(wxCommandEvent&)
{
    // m_bank has to be set before the refresh, which filters by it. The old selection is dropped
    // first, as its rows may not be in the new bank.
    m_bank = ChoiceBank_GetSelection();
    m_list->SelectNone();
    ListCtrlRefresh(kRefreshAll);
    wxCommandEvent none;
    // Called directly with an empty event, so the loss of the selection is handled before the
    // focus moves.
    OnFileDeselected(none);
    if (IsEnabled())
        m_list->SetFocus();
    m_list->SetUserFocus(true);
    NotifySoundLibrary();
}

// Selects a bank from code. Both markers are turned into the index of the "All" entry, and the
// handler is called by hand because wxChoice sends no event when its selection is set by the
// program.
void CLibrarianCtrl::SetBank(unsigned bank)
{
    if (bank >= kAll)
        bank = BankCount();
    ChoiceBank_SetSelection(bank);
    wxCommandEvent chosen(wxEVT_CHOICE, kBankChoiceId);
    OnBankChosen(chosen);
}

// Called with a row of the bank list, which is also a position in m_categoryFilter when categories
// are shown. An index of -1 selects no category and becomes kNone when cast to unsigned, which
// IsAllBanks treats as "All".
void CLibrarianCtrl::BankSelectionChanged(int index)
{
    if (index >= 0 && size_t(index) < m_categoryFilter.size())
        m_selectedCategories = {m_categoryFilter[size_t(index)]};
    m_bank = unsigned(index);
    m_list->SelectNone();
    ListCtrlRefresh(kRefreshAll);
    NotifySoundLibrary();
}

// The list.

bool CLibrarianCtrl::Matches(const Protocol::FileTransfer::CFile& file, const wxString& upperText)
{
    if (UpperText(file.GetName()).Contains(upperText))
        return true;
    if (m_config.showColCategory && UpperText(m_config.formatter->FormatCategory(file.GetCategory())).Contains(upperText))
        return true;
    CItem row(file, &m_list->GetSortHelper(), m_list);
    return UpperText(m_list->FormatInfo(&row)).Contains(upperText);
}

// Rebuilds the header or the whole list. A full refresh picks the files by bank or category,
// narrows them by the search text, checks their dependencies and passes the result to the list
// control.
void CLibrarianCtrl::ListCtrlRefresh(ERefresh mode)
{
    wxWindowUpdateLocker frozen(this);
    m_missing.clear();
    m_missingByFile.clear();
    CDroppedFilesStorage& dropped = CDroppedFilesStorage::S_Get();
    const std::vector<wxString> droppedNames = getDroppedFileNames();
    if (const Product::CProductBase* product = Product::Get())
        m_title->SetLabel(product->GetName());
    const unsigned bankCount = BankCount();
    if (bankCount == 1 && m_choice->IsShown())
    {
        m_choice->Hide();
        Layout();
    }

    wxArrayString titles;
    if (m_partition == kNone)
        titles.Add("No valid datatype");
    else
        for (const char* title : {"Bank", m_info.m_props.IsFfsid() ? "FFSID" : "Location", "Name", "Info", "Version",
                                  "Category", "Size", "Date", ""})
            titles.Add(title);
    // Leaves before any file is looked at. Without a valid partition this happens for every mode,
    // so only the header text is replaced.
    if (mode == kRefreshHeader || m_partition == kNone)
    {
        m_list->BuildHeaderRow(titles);
        return;
    }

    const bool all = IsAllBanks();
    std::vector<unsigned> shownCategories = m_selectedCategories;
    // A product may add further categories to a selected one. They go into the copy, so the vector
    // being walked does not grow during the loop.
    if (const Product::CProductBase* product = Product::Get())
        for (unsigned category : m_selectedCategories)
        {
            std::vector<SoundLibrary::CategoryID> extra;
            product->AddExtraCategories(category, extra);
            for (SoundLibrary::CategoryID key : extra)
                shownCategories.push_back(ViewCategory(key));
        }
    const auto includeCategory = [&](unsigned category) {
        return shownCategories.empty() ||
               std::find_if(shownCategories.begin(), shownCategories.end(), [category](unsigned shown) {
                   return shown == category || shown == kNone;
               }) != shownCategories.end();
    };
    const bool searching = IsSearchActive();
    const wxString upperText = UpperText(m_search->GetValue());

    Protocol::FileTransfer::CFilePtrList shown;
    bool depsUnknown = false, droppedMisses = false;
    for (auto it = m_files.Begin(); it != m_files.End(); ++it)
    {
        const Protocol::FileTransfer::CFile& file = *it->second;
        const unsigned category = file.GetCategory();
        // Without a category filter the bank decides. With one, files of category 0 or kNone are
        // always candidates. For example, with category 5 selected and nothing added by the
        // product, files of category 5 and 0 pass, while one of category 7 passes only in the
        // expanded view or under "All".
        const bool candidate = m_categoryFilter.empty()
                                   ? all || file.GetBank() == m_bank
                                   : includeCategory(category) || category == 0 || category == kNone || all ||
                                         m_expanded;
        if (!candidate || (searching && !Matches(file, upperText)))
            continue;
        shown.Add(it->second);
        // Only files that will be shown are checked, and only if m_commandEx is set. The two flags
        // are shared by all the calls and read after the loop.
        if (m_commandEx)
            DependencyPass(file, std::find(droppedNames.begin(), droppedNames.end(), file.GetName()) != droppedNames.end(), depsUnknown,
                           droppedMisses);
    }

    CFileListCtrl::SProps props;
    const auto addBank = [&](unsigned bank) {
        // The cap limits how many locations the list is asked to show for a bank that reports very
        // many.
        props.banks.push_back({bank, std::min(m_info.m_props.m_banks[bank].GetEntryCnt(), kMaxListedLocations)});
    };
    if (all)
        for (unsigned bank = 0; bank < bankCount; ++bank)
            addBank(bank);
    else if (const unsigned bank = bankCount == 1 ? 0 : m_bank; bank < bankCount)
        addBank(bank);
    const auto& p = m_info.m_props;
    props.deleteSupported = p.IsDeleteSupported();
    props.renameSupported = p.IsRenameSupported();
    props.dateSupported = p.IsDateSupported();
    props.copySupported = p.IsCopySupported();
    props.hideSize = p.IsSizeHidden();
    props.isFfsid = p.IsFfsid();
    m_list->RefreshProps(props);
    // Kept for DoSearch, which reports this number right after the refresh.
    m_matched = shown.GetCnt();
    m_list->RefreshList(titles, shown, m_expanded, searching);
    shown.Clear();

    // The repair is requested only once all the dependencies are known and a dropped file lacks
    // some. The flag is set before the event is queued, so further refreshes do not request it
    // again. Queuing lets this refresh finish before the repair starts.
    if (!depsUnknown && droppedMisses && !dropped.GetEventSent())
    {
        dropped.SetEventSent(true);
        wxCommandEvent repair(EVT_FILELISTCTRL_REPAIR_DEPENDENCIES);
        repair.SetEventObject(this);
        GetEventHandler()->AddPendingEvent(repair);
    }
}

// Search.

bool CLibrarianCtrl::IsSearchActive() const
{
    return !m_search->GetValue().empty();
}

void CLibrarianCtrl::OnSearchTextFieldChanged(wxCommandEvent&)
{
    // The search runs later from the timer, not inside the text event, because filtering goes
    // through all files.
    m_searchTimer.StartOnce(kSearchDelayMs);
}

void CLibrarianCtrl::OnTextSearchKeyDown(wxKeyEvent& event)
{
    // Escape is used up here; other keys are skipped so that the search box still receives them
    // and typing works.
    if (event.GetKeyCode() == WXK_ESCAPE)
        ClearSearchText();
    else
        event.Skip();
}

void CLibrarianCtrl::ClearSearchText()
{
    // Setting the value raises a text event, so the full list comes back through the same delayed
    // search as typing.
    m_search->SetValue(wxString());
    SetStatusLabel(wxString());
}

// Refreshes first, because the status text needs the new match count. The previous state is
// remembered so that the status is cleared once when a search ends, and later runs without a
// search text leave other messages alone.
void CLibrarianCtrl::DoSearch()
{
    ListCtrlRefresh(kRefreshAll);
    const bool active = IsSearchActive();
    if (active)
        SetStatusLabel("Found " + (m_matched < 1 ? wxString("no") : wxString::Format("%u", m_matched)) + " matches");
    else if (m_searchWasActive)
        SetStatusLabel(wxString());
    m_searchWasActive = active;
    // The filter may have removed selected rows, so the owner is told at once that its view of the
    // selection may be out of date.
    wxCommandEvent lost(EVT_LIBRARIANCTRL_SELECTION_LOST_PERHAPS, GetId());
    lost.SetEventObject(this);
    GetEventHandler()->ProcessEvent(lost);
}

void CLibrarianCtrl::FocusSearchBox()
{
    m_search->SetFocus();
    if (!m_search->GetValue().empty())
        m_search->SelectAll();
}

void CLibrarianCtrl::SetStatusLabel(const wxString& text)
{
    if (m_progress)
        m_progress->OnStatusLabel(text);
}

// Focus and selection.

void CLibrarianCtrl::Focus_AppendLocation(const SFileSpec& spec)
{
    if (!IsAllBanks() && spec.bank != m_bank)
        return;
    m_focus.push_back(spec);
    m_focusPending = true;
}

void CLibrarianCtrl::Focus_Update()
{
    if (!m_focusPending)
        return;
    Focus_SelectLocations(m_focus);
    Focus_Clear();
}

// True for a location that exists in its bank and holds no file. In a bank with 128 entries, an
// empty location 127 is available, but 128 is not, since it lies outside the bank.
bool CLibrarianCtrl::IsEntryAvailable(const SFileSpec& spec) const
{
    return spec.bank < BankCount() && spec.location < m_info.m_props.m_banks[spec.bank].GetEntryCnt() &&
           !m_files.Find(SFileSpec(m_partition, spec.bank, spec.location));
}

// Replaces the selection. Locations of another partition, in a bank that is not shown, or that are
// empty are dropped; if none is left, the list ends up with nothing selected.
void CLibrarianCtrl::Focus_SelectLocations(const std::vector<SFileSpec>& specs)
{
    std::vector<SFileSpec> kept;
    for (const SFileSpec& spec : specs)
        if (spec.partition == m_partition && ShownBank(spec.bank) && !IsEntryAvailable(spec))
            kept.push_back(spec);
    m_list->SelectNone();
    m_list->SelectEntries(kept);
}

void CLibrarianCtrl::ListCtrlSetFocused(bool focused)
{
    // A disabled panel does not take the keyboard focus, but the list's own focus flag is still
    // updated.
    if (focused && IsEnabled())
        m_list->SetFocus();
    m_list->SetUserFocus(focused);
}

void CLibrarianCtrl::SendEventIssueCommand()
{
    wxCommandEvent issue(EVT_LIBRARIANCTRL_ISSUE_COMMAND, 0);
    issue.SetEventObject(this);
    // Handled before this returns, so the command may already have changed this panel when the
    // caller goes on.
    GetEventHandler()->ProcessEvent(issue);
}

void CLibrarianCtrl::OnFileSelected(wxCommandEvent& event)
{
    // The event travels on to the owner under this panel's ID, so the owner need not know the
    // inner list.
    event.SetId(GetId());
    event.Skip();
    // The handling reads the whole selection when it runs, so one queued
    // handling serves every change before it.
    if (std::exchange(m_selectionPending, true))
        return;
    wxCommandEvent handle(EVT_FILELISTCTRL_HANDLE_SELECTION);
    handle.SetEventObject(this);
    // The event is copied into the queue, so a local object is enough.
    GetEventHandler()->AddPendingEvent(handle);
}

void CLibrarianCtrl::OnKeyRefresh(wxCommandEvent& event)
{
    event.SetId(GetId());
    event.Skip();
}

void CLibrarianCtrl::OnRelinkSelection(wxCommandEvent&)
{
    wxCommandEvent relink(EVT_LIBRARIANCTRL_SELECTION_RELINK, 0);
    relink.SetEventObject(this);
    GetEventHandler()->ProcessEvent(relink);
}

void CLibrarianCtrl::OnRelinkSelectionDep(wxCommandEvent& event)
{
    wxCommandEvent relink(EVT_LIBRARIANCTRL_SELECTION_RELINK_DEP, 0);
    relink.SetEventObject(this);
    // The number carried by the list's event is copied over, because the owner receives this new
    // event and not the original.
    relink.SetInt(event.GetInt());
    GetEventHandler()->ProcessEvent(relink);
}
}  // namespace Brusk::FileManager::View
