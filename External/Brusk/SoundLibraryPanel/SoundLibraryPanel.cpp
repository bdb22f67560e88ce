/*
 * Lists the sounds of the selected categories and keeps each row's cache, instrument and download
 * status current. PopulateList rebuilds m_items and the rows, while UpdateList renews only the
 * status of existing rows; OnPartitionChange chooses between them. Each row carries its index into
 * m_items as item data, and RowStatus turns that index and one SStatusSource into what the row
 * shows. Library notices are queued as events and handled later by the panel, and a one-shot timer
 * repeats UpdateList while a row is queued or downloading.
 */
#include "External/Brusk/SoundLibraryPanel/SoundLibraryPanel.h"

#include "External/Brusk/FileManager/View/Colors.h"
#include "External/Brusk/SoundLibrary/StatusSnapshot.h"
#include "External/Brusk/SoundLibraryButton/SoundLibraryButton.h"
#include "External/Brusk/SoundLibraryButton/SoundLibraryImages.h"
#include "External/Brusk/Widget/Appearance.h"
#include "External/Brusk/Widget/Geometry.h"
#include "External/Brusk/Widget/StaticText.h"
#include "External/Brusk/Widget/TabBarButton.h"

#include <wx/imaglist.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>
#include <wx/stattext.h>
#include <wx/wupdlock.h>

#include <unordered_set>

namespace Brusk::FileManager::View
{
wxDEFINE_EVENT(EVT_SOUNDLIBRARYPANEL_ITEM_SELECTED, wxCommandEvent);
wxDEFINE_EVENT(EVT_SOUNDLIBRARYPANEL_DL_FINISHED, wxCommandEvent);
wxDEFINE_EVENT(EVT_SOUNDLIBRARYPANEL_LIBRARY_UPDATED, wxCommandEvent);

using Widget::CCoord;
using Widget::CSize;

namespace
{
// Shared by all panels; while it is empty, ShowMessage opens a wxMessageBox.
CSoundLibraryPanel::FMessageBox s_panelMessageBox;

struct SColumnSpec
{
    const char* title;
    int width;
    wxListColumnFormat align;
};
// The entries are looked up by column index, so their order must match the kCol constants. The
// last width is just a start value, since FitStretchColumn gives that column whatever room is
// left.
constexpr SColumnSpec kPanelColumns[CSoundLibraryPanel::kColumnCnt] = {
    {"Cache", 40, wxLIST_FORMAT_CENTRE}, {"Inst", 40, wxLIST_FORMAT_CENTRE},   {"Name", 175, wxLIST_FORMAT_LEFT},
    {"Version", 70, wxLIST_FORMAT_CENTRE}, {"", 24, wxLIST_FORMAT_LEFT},      {"Size", 70, wxLIST_FORMAT_RIGHT},
    {"", 150, wxLIST_FORMAT_LEFT},
};
constexpr int kStretchMinWidth = 32;
constexpr int kNameMinWidth = 60;

// The text upper-cased as 8-bit text of the C library's encoding; empty when it cannot be converted.
std::string UpperLibcText(const wxString& text)
{
    // The buffer may point into the string it came from, so that string must outlive it.
    const wxString upper = text.Upper();
    const wxScopedCharBuffer converted = upper.mb_str(wxConvLibc);
    return converted.data() ? std::string(converted.data()) : std::string();
}
}  // namespace

// Where one refresh takes its answers: one read of the Sound Library and the
// transfer helper, then a lookup per row.
struct CSoundLibraryPanel::SStatusSource
{
    // The parameter hides the member of the same name. The snapshot member is built from the
    // library argument first, then the body fills both sets from the helper. Nothing here renews
    // them afterwards, so a later refresh builds a new source.
    SStatusSource(SoundLibrary::CSoundLibrary& library, Util::CTransferHelper& helper) : library(library)
    {
        helper.GetDownloadMarks(done, failed);
    }
    SoundLibrary::CStatusSnapshot library;
    std::unordered_set<wxString> done;
    std::unordered_set<wxString> failed;
};

// Both units are rounded down. The change to MB comes at 1025 kB: 1049599 bytes give "1024 kB" and
// 1049600 give "1 MB". 3000000 bytes are 2929 whole kB and show as "2 MB".
wxString fileSizeString(const SoundLibrary::FileData& file)
{
    const long kB = long(file.sizeBytes / 1024);
    if (file.sizeBytes >= 1049600)
        return wxString::Format("%ld %s", kB / 1024, "MB");
    return wxString::Format("%ld %s", kB, "kB");
}

// Command events climb from child windows to their parents, so clicks on the size buttons inside
// the strip arrive here too. Both ends of a range are included, hence the - 1. The last two
// entries receive the panel's own events whatever id they carry.
wxBEGIN_EVENT_TABLE(CSoundLibraryPanel, wxPanel)
    EVT_LIST_ITEM_RIGHT_CLICK(kListId, CSoundLibraryPanel::OnItemRightClicked)
    EVT_LIST_ITEM_SELECTED(kListId, CSoundLibraryPanel::OnItemSelected)
    EVT_LIST_ITEM_DESELECTED(kListId, CSoundLibraryPanel::OnItemDeselected)
    EVT_LIST_ITEM_ACTIVATED(kListId, CSoundLibraryPanel::OnItemActivated)
    EVT_LIST_COL_CLICK(kListId, CSoundLibraryPanel::OnColumnClicked)
    EVT_CONTEXT_MENU(CSoundLibraryPanel::OnContextMenuEvent)
    EVT_MENU(kMenuCacheFile, CSoundLibraryPanel::OnPopupCacheFile)
    EVT_MENU(kMenuTransfer, CSoundLibraryPanel::OnPopupTransferFileToKeyboard)
    EVT_MENU(kMenuSubstitute, CSoundLibraryPanel::OnPopupSubstituteSound)
    EVT_MENU(kMenuCacheAll, CSoundLibraryPanel::OnPopupCacheAll)
    EVT_MENU(kMenuCancelPending, CSoundLibraryPanel::OnCancelPendingDownloads)
    EVT_TEXT(kSearchId, CSoundLibraryPanel::OnSearchTextFieldChanged)
    EVT_BUTTON(kTransferButtonId, CSoundLibraryPanel::TransferToKeyboardButtonClicked)
    EVT_BUTTON(kSubstituteButtonId, CSoundLibraryPanel::SubstituteButtonClicked)
    EVT_BUTTON(kSaveButtonId, CSoundLibraryPanel::SaveToCacheButtonClicked)
    EVT_COMMAND_RANGE(kSizeButtonFirst, kSizeButtonFirst + kSizeButtonCnt - 1, wxEVT_BUTTON,
                      CSoundLibraryPanel::OnFileSizeChosen)
    EVT_MENU_RANGE(kSelectSizeFirst, kSelectSizeFirst + kSelectSizeCnt - 1, CSoundLibraryPanel::OnPopupSetFileSize)
    EVT_TIMER(kRefreshTimerId, CSoundLibraryPanel::OnRefreshTimer)
    EVT_SYS_COLOUR_CHANGED(CSoundLibraryPanel::OnSysColourChanged)
    EVT_COMMAND(wxID_ANY, EVT_SOUNDLIBRARYPANEL_DL_FINISHED, CSoundLibraryPanel::OnDownloadFinished)
    EVT_COMMAND(wxID_ANY, EVT_SOUNDLIBRARYPANEL_LIBRARY_UPDATED,
                CSoundLibraryPanel::OnSoundLibraryUpdatedContinuedOnUIThread)
wxEND_EVENT_TABLE()

void CSoundLibraryPanel::S_SetMessageBoxForTests(FMessageBox show)
{
    // Passing an empty function brings the real message box back.
    s_panelMessageBox = std::move(show);
}

// The window is made in two steps: the members are set first and Create builds the window
// afterwards, because Create already asks m_view for the current partition.
CSoundLibraryPanel::CSoundLibraryPanel(wxWindow* parent, CSoundLibraryPanelInstrumentView* view,
                                       ProtocolManager::IProgress* progress,
                                       SoundLibrary::IStatusBarDispatcher* statusBar, int id, const wxPoint& pos,
                                       const wxSize& size, long style)
    : m_searchDelay(std::make_unique<Delegate::CDelayed<void()>>()), m_view(view)
{
    m_searchDelay->Bind<CSoundLibraryPanel, &CSoundLibraryPanel::DoSearch>(this);
    m_refreshTimer.SetOwner(this, kRefreshTimerId);
    m_transferHelper = std::make_unique<Util::CTransferHelper>(this);
    m_progress = progress;
    m_statusBar = statusBar;
    Create(parent, id, pos, size, style, "panel");
    // Registered last, so that a library notice finds the list and the buttons in place.
    SoundLibrary::CSoundLibrary::S_Get()->AddListener(this);
}

CSoundLibraryPanel::~CSoundLibraryPanel()
{
    // The reverse of the constructor: the panel leaves the listener list first, then stops both
    // sources of delayed calls, and only then releases the objects it uses.
    SoundLibrary::CSoundLibrary::S_Get()->RemoveListener(this);
    m_refreshTimer.Stop();
    m_searchDelay->Stop();
    // The helper detaches from the Sound Library before the panel it calls goes.
    m_transferHelper.reset();
    m_searchDelay.reset();
}

// Builds the left column of header, list and size strip, and the column of action buttons to its
// right. The list must exist before LoadIconList and SetupHeader fill it, and m_view must be set
// before the visibility check at the end.
bool CSoundLibraryPanel::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                                const wxString& name)
{
    wxPanel::Create(parent, id, pos, size, style, name);

    auto* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    auto* mainColumn = new wxBoxSizer(wxVERTICAL);
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    const CSize iconSize(20, 20);
    header->Add(new Widget::CLightAndDarkBitmap(this,
                                                wxBitmapBundle::FromSVG(Images::TitleSoundLibraryLight.svg, iconSize),
                                                wxBitmapBundle::FromSVG(Images::TitleSoundLibraryDark.svg, iconSize)),
                0, wxALIGN_CENTER_VERTICAL);
    header->AddSpacer(CCoord(5));
    m_title = new wxStaticText(this, wxID_ANY, "Sound Library");
    m_title->SetFont(GetFont().Scaled(1.2f).Bold());
    header->Add(m_title, 0, wxALIGN_CENTER_VERTICAL);
    header->AddStretchSpacer(100);
    m_search = new wxSearchCtrl(this, kSearchId, wxEmptyString, wxDefaultPosition, CSize(150, -1));
    m_search->ShowCancelButton(true);
    // Key events do not climb to the parent window, so the event table would miss them; the same
    // holds for the list's size events bound below.
    m_search->Bind(wxEVT_KEY_DOWN, &CSoundLibraryPanel::OnTextSearchKeyDown, this);
    header->Add(m_search, 0, wxALIGN_CENTER_VERTICAL);
    mainColumn->Add(header, 0, wxEXPAND);
    mainColumn->AddSpacer(CCoord(10));

    m_list = new wxListCtrl(this, kListId, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    m_list->SetMinSize(CSize(100, -1));
    m_list->Bind(wxEVT_SIZE, &CSoundLibraryPanel::OnListSize, this);
    mainColumn->Add(m_list, 1, wxEXPAND);

    m_sizePanel = new wxPanel(this, wxID_ANY);
    m_sizePanel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    auto* strip = new wxBoxSizer(wxHORIZONTAL);
    strip->AddSpacer(CCoord(10));
    m_sizeLabel = new wxStaticText(m_sizePanel, wxID_ANY, "Size:");
    wxFont labelFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial");
    labelFont.SetPixelSize(CSize(0, 14));
    m_sizeLabel->SetFont(labelFont);
    strip->Add(m_sizeLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, CCoord(10));
    for (int k = 0; k < kSizeButtonCnt; ++k)
    {
        // The strip is a child panel: its buttons' clicks reach this panel through the window chain.
        auto* button = new Widget::CTabBarButton(m_sizePanel, kSizeButtonFirst + k, wxEmptyString, wxDefaultPosition,
                                                 CSize(90, 24));
        m_sizeButtons.push_back(button);
        strip->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, CCoord(10));
    }
    // An empty column 48 high gives the strip its height, as the buttons in it are only 24 high.
    auto* height = new wxBoxSizer(wxVERTICAL);
    height->AddSpacer(CCoord(48));
    strip->Add(height);
    m_sizePanel->SetSizer(strip);
    mainColumn->Add(m_sizePanel, 0, wxEXPAND | wxTOP, CCoord(10));
    // PopulateList sets this again whenever it finds out whether the partition holds pianos.
    m_sizePanel->Show(m_isPiano);

    m_buttonSizer = new wxBoxSizer(wxVERTICAL);
    m_transferButton = new CSoundLibraryButton(this, kTransferButtonId, "Transfer", "To Instrument",
                                               Images::ButtonTransferNormal.svg, Images::ButtonTransferHover.svg,
                                               Images::ButtonTransferDisabledLight.svg,
                                               Images::ButtonTransferDisabledDark.svg);
    m_transferButton->SetToolTip("Transfer selected files to keyboard");
    m_substituteButton = new CSoundLibraryButton(this, kSubstituteButtonId, "Substitute", "Selected Sound",
                                                 Images::ButtonSubstituteNormal.svg, Images::ButtonSubstituteHover.svg,
                                                 Images::ButtonSubstituteDisabledLight.svg,
                                                 Images::ButtonSubstituteDisabledDark.svg);
    m_substituteButton->SetToolTip("Substitute selected file");
    m_saveButton = new CSoundLibraryButton(this, kSaveButtonId, "Save To", "Offline Cache",
                                           Images::ButtonCacheNormal.svg, Images::ButtonCacheHover.svg,
                                           Images::ButtonCacheDisabledLight.svg, Images::ButtonCacheDisabledDark.svg);
    // Equal stretch spacers above, between and below the three buttons spread them evenly over the
    // panel's height.
    m_buttonSizer->AddStretchSpacer(1);
    for (CSoundLibraryButton* button : {m_transferButton, m_substituteButton, m_saveButton})
    {
        m_buttonSizer->Add(button, 0, wxALIGN_CENTER_HORIZONTAL);
        m_buttonSizer->AddStretchSpacer(1);
    }

    panelSizer->Add(mainColumn, 1, wxEXPAND);
    panelSizer->AddSpacer(CCoord(5));
    panelSizer->Add(m_buttonSizer, 0, wxEXPAND);
    panelSizer->AddSpacer(CCoord(5));
    SetSizer(panelSizer);

    LoadIconList();
    SetupHeader();
    // A panel that starts hidden is shown later by OnPartitionChange or SetPanelDisplayMode.
    if (!IsVisiblePartitionActive())
    {
        Hide();
        Layout();
    }
    return true;
}

// Showing the panel disables transfer and substitute; the save button keeps its state.
void CSoundLibraryPanel::SetPanelDisplayMode(PanelDisplayMode mode)
{
    if (mode == kShow)
    {
        Show();
        TransferButtonEnable(false);
        SubstituteButtonEnable(false);
    }
    else
        Hide();
    Layout();
}

// Keeps the button and the matching menu entry in step. m_menu may be null, and then only the
// button changes.
void CSoundLibraryPanel::TransferButtonEnable(bool enable)
{
    m_transferButton->Enable(enable);
    if (m_menu)
        m_menu->EnableTransferToInstrument(enable);
}

void CSoundLibraryPanel::SubstituteButtonEnable(bool enable)
{
    m_substituteButton->Enable(enable);
    if (m_menu)
        m_menu->EnableSubstituteSelectedSound(enable);
}

wxString CSoundLibraryPanel::mapPartitionToSoundType(const wxString& partitionName)
{
    // The View:: prefix picks the free function; without it the name would find this method and
    // call itself without end.
    return View::mapPartitionToSoundType(partitionName);
}

bool CSoundLibraryPanel::IsVisiblePartitionActive()
{
    const wxString name = m_view->CurrentPartitionName();
    // The names are compared exactly, including case.
    return name == "Piano" || name == "Samp Lib";
}

void CSoundLibraryPanel::LoadIconList()
{
    const CSize size(30, 15);
    // AssignImageList makes the list control the owner of the image list, so each of the two kinds
    // needs an object of its own.
    for (int which : {wxIMAGE_LIST_NORMAL, wxIMAGE_LIST_SMALL})
    {
        auto* images = new wxImageList(size.x, size.y, true, 2);
        // The order sets the image indices that RowStatus uses: 0 is the instrument mark and 1 the
        // cache mark.
        for (const Images::CSvgData* image : {&Images::ListInstrument, &Images::ListCache})
            images->Add(wxBitmapBundle::FromSVG(image->svg, size).GetBitmap(size));
        m_list->AssignImageList(images, which);
    }
}

// Expects a list without columns, as it is after creation or after ClearAll.
void CSoundLibraryPanel::SetupHeader()
{
    for (int c = 0; c < kColumnCnt; ++c)
    {
        const SColumnSpec& spec = kPanelColumns[c];
        // Outside the piano partition the size description column gets width 0 instead of being
        // left out, so the indices of the columns after it stay the same.
        const int width = c == kColSizeDescription && !m_isPiano ? 0 : spec.width;
        m_list->InsertColumn(c, spec.title, spec.align, CCoord(width));
    }
    FitStretchColumn();
}

// Gives the last column the room the others leave, but at least 32. Say Name is 175, the other
// columns take 220 and the list is 380 wide: Name is fitted to 175 + 380 - 395 - 32 = 128, the
// used width drops from 395 to 348, and the last column gets exactly 32. At a width of 500, Name
// stays at 175 and the last column gets 105.
void CSoundLibraryPanel::FitStretchColumn()
{
    const int n = m_list->GetColumnCount();
    if (n < 1)
        return;
    int used = 0;
    for (int c = 0; c < n - 1; ++c)
        used += m_list->GetColumnWidth(c);
    const int stretchMin = CCoord(kStretchMinWidth);
    const int client = m_list->GetClientSize().x;
    // A narrow list takes the room from the Name column, so that the Size column stays whole;
    // a wider one gives it back up to the Name column's own width.
    if (n > kColName)
    {
        const int name = m_list->GetColumnWidth(kColName);
        // The bounds take in the current width, so the lower one cannot exceed the upper one, as
        // std::clamp requires. A Name column already narrower than 60 is not forced wider in a
        // narrow list, and one dragged beyond 175 may keep its width while there is room.
        const int fitted = std::clamp(name + client - used - stretchMin, std::min(name, int(CCoord(kNameMinWidth))),
                                      std::max(name, int(CCoord(kPanelColumns[kColName].width))));
        if (fitted != name)
        {
            m_list->SetColumnWidth(kColName, fitted);
            used += fitted - name;
        }
    }
    m_list->SetColumnWidth(n - 1, std::max(client - used, stretchMin));
}

void CSoundLibraryPanel::OnListSize(wxSizeEvent& event)
{
    // Skip lets the list do its own size handling, and CallAfter puts the fitting off until this
    // event is done, so that column widths are not changed in the middle of it.
    event.Skip();
    CallAfter([this] { FitStretchColumn(); });
}

// Compares the X and Y parts of the ids position by position, so the same categories in another
// order count as a change. The size check comes first because the loop indexes both vectors.
bool CSoundLibraryPanel::CategoriesAreUnchanged()
{
    const std::vector<SoundLibrary::Category> now = m_view->SelectedCategories();
    if (now.size() != m_categories.size())
        return false;
    for (size_t i = 0; i < now.size(); ++i)
        if (SoundLibrary::CategoryX(now[i].id) != SoundLibrary::CategoryX(m_categories[i].id) ||
            SoundLibrary::CategoryY(now[i].id) != SoundLibrary::CategoryY(m_categories[i].id))
            return false;
    return true;
}

// Ends in one of three ways: the panel is hidden, the rows stay and get a new status, or the list
// is rebuilt. It also runs after each queued library notice, so the middle way spares a rebuild
// when the selection is the same.
void CSoundLibraryPanel::OnPartitionChange()
{
    // Holds back repainting until the method returns, on the early returns as well, so the steps
    // in between are not seen.
    wxWindowUpdateLocker frozen(this);
    // Without a connection the panel is shown whatever the partition is called.
    if (!IsVisiblePartitionActive() && m_view->IsConnected())
    {
        Hide();
        Layout();
        return;
    }
    Show();
    TransferButtonEnable(false);
    SubstituteButtonEnable(false);
    Layout();
    // PopulateList stored these three values when it last ran; if they still match, the rows
    // belong to the present selection and only their status may be out of date.
    if (m_productId == m_view->ProductId() && m_partitionName == m_view->CurrentPartitionName() &&
        CategoriesAreUnchanged())
    {
        UpdateList();
        return;
    }
    PopulateList();
    hideDescription();
    TransferButtonEnable(false);
    SubstituteButtonEnable(false);
    Layout();
}

// Rebuilds everything from the view's current selection. m_isPiano must be known before
// SetupHeader, which sizes a column by it, and m_items must be complete before rows are added,
// since RowStatus looks sounds up there.
void CSoundLibraryPanel::PopulateList()
{
    // ClearAll removes the columns along with the rows, which is why SetupHeader runs again below.
    m_list->ClearAll();
    m_items.clear();
    m_productId = m_view->ProductId();
    m_partitionName = m_view->CurrentPartitionName();
    const wxString kind = mapPartitionToSoundType(m_partitionName);
    m_isPiano = kind == "piano";
    m_sizePanel->Show(m_isPiano);
    SetupHeader();
    m_categories = m_view->SelectedCategories();
    m_statusTexts.clear();

    // Names are matched as 8-bit text of the C library's encoding; a text it cannot hold matches as empty.
    const std::string search = UpperLibcText(m_search->GetValue());
    SoundLibrary::CSoundLibrary* library = SoundLibrary::CSoundLibrary::S_Get();
    std::vector<SoundLibrary::SoundItem> sounds;
    for (const SoundLibrary::Category& category : m_categories)
    {
        library->GetSounds(m_productId, kind, category.id, sounds);
        // The search text may stand anywhere in the name and case does not matter: "ran" finds
        // "Grand". An empty search lets every sound through.
        for (SoundLibrary::SoundItem& sound : sounds)
            if (search.empty() || UpperLibcText(sound.name).find(search) != std::string::npos)
                m_items.push_back(std::move(sound));
    }

    // One source serves all rows, so the library and the helper are not asked again for each of
    // them.
    SStatusSource source(*library, *m_transferHelper);
    for (size_t i = 0; i < m_items.size(); ++i)
    {
        SoundLibrary::SoundItem& item = m_items[i];
        // The first file found on the instrument becomes the selected one, otherwise the first
        // file of the sound. If only the second of three files is there, selectedFile is 1. This
        // must come before the row is added, because its size, address and status follow the
        // selected file.
        item.selectedFile = 0;
        for (size_t k = 0; k < item.files.size(); ++k)
            if (source.library.FileExistsOnKeyboard(item.files[k].url))
            {
                item.selectedFile = k;
                break;
            }
        AddSoundToList(long(i), item, source);
    }
}

// Builds a source for this single row; a loop over rows should share one through the other
// overload.
void CSoundLibraryPanel::AddSoundToList(long index, const SoundLibrary::SoundItem& item)
{
    SStatusSource source(*SoundLibrary::CSoundLibrary::S_Get(), *m_transferHelper);
    AddSoundToList(index, item, source);
}

// The item must already stand at m_items[index]: name and size are taken from the argument, but
// version and status are looked up through the index.
void CSoundLibraryPanel::AddSoundToList(long index, const SoundLibrary::SoundItem& item, const SStatusSource& source)
{
    // Every write to a row makes the list measure the cell again, so a new row
    // gets its item data, first image, font and colour in the one insert, and
    // cells that stay empty are not written.
    const SRowStatus status = RowStatus(int(index), int(index), source);
    wxListItem first;
    first.SetId(index);
    first.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_DATA | wxLIST_MASK_IMAGE);
    first.SetData(index);
    first.SetImage(status.cacheImage);
    first.SetFont(*status.font);
    first.SetBackgroundColour(status.background);
    const long row = m_list->InsertItem(first);
    m_list->SetItem(row, kColName, item.name);
    // A sound without files has no selected file, and its size cells stay empty.
    if (item.selectedFile < item.files.size())
    {
        const SoundLibrary::FileData& file = item.files[item.selectedFile];
        if (!file.sizeDescription.empty())
            m_list->SetItem(row, kColSizeDescription, file.sizeDescription);
        m_list->SetItem(row, kColSize, fileSizeString(file));
    }
    if (row != index)
    {
        // The row went elsewhere than asked (past the end): its status follows its place.
        SetStatusFields(int(row), source);
        return;
    }
    m_list->SetItem(row, kColVersion, status.version);
    // A new cell has no image, so -1 needs no write here; SetStatusFields does write -1, to remove
    // a mark that no longer applies.
    if (status.instImage != -1)
        m_list->SetItemColumnImage(row, kColInst, status.instImage);
    if (!status.status.empty())
        m_list->SetItem(row, kColStatus, status.status);
}

// Gives an empty string for an index outside m_items and for a sound without files, so callers
// need no range check of their own.
wxString CSoundLibraryPanel::ItemUrl(int index) const
{
    if (index < 0 || size_t(index) >= m_items.size())
        return wxString();
    const SoundLibrary::SoundItem& item = m_items[index];
    return item.selectedFile < item.files.size() ? item.files[item.selectedFile].url : wxString();
}

void CSoundLibraryPanel::SetStatusFields(int row)
{
    SStatusSource source(*SoundLibrary::CSoundLibrary::S_Get(), *m_transferHelper);
    SetStatusFields(row, source);
}

const wxFont& CSoundLibraryPanel::RowFont(bool bold)
{
    // Rows share two fonts made from the list's own, so that a row's font is
    // known unchanged by its identity and every row does not carry a copy.
    const wxFont listFont = m_list->GetFont();
    // The fonts are made on first use and again when the list gets another font. IsSameAs compares
    // the shared font data and not the attributes.
    if (!m_rowFontSource.IsSameAs(listFont) || !m_rowFonts[0].IsOk())
    {
        m_rowFontSource = listFont;
        m_rowFonts[0] = listFont;
        // Changing the weight gives this copy its own data, so neither the list's font nor the
        // other row font is affected.
        m_rowFonts[0].SetWeight(wxFONTWEIGHT_NORMAL);
        m_rowFonts[1] = listFont;
        m_rowFonts[1].SetWeight(wxFONTWEIGHT_BOLD);
    }
    return m_rowFonts[bold ? 1 : 0];
}

// Works out what a row shows without writing to the list, but it also records the status text in
// m_statusTexts and may start the refresh timer. The row number decides the stripe colour and the
// index decides the sound; the two differ when the list is not in the order of m_items.
CSoundLibraryPanel::SRowStatus CSoundLibraryPanel::RowStatus(int row, int index, const SStatusSource& source)
{
    const wxString url = ItemUrl(index);
    const SoundLibrary::CStatusSnapshot& library = source.library;
    const bool cached = library.FileExistsInCache(url);
    const bool onInstrument = library.FileExistsOnKeyboard(url);
    const bool queued = library.FileIsInDownloadQueue(url);
    const int64_t total = library.GetFileSizeFromLibrary(url);
    int received = 0;
    const bool downloading = library.FileIsDownloading(url, &received);
    const bool done = source.done.count(url) != 0;
    const bool failed = source.failed.count(url) != 0;

    SRowStatus status;
    // Points to a font kept by the panel, so the status must be used before the fonts are made
    // again.
    status.font = &RowFont(queued || downloading);
    const CColors& colors = CColors::S_Get();
    // A failed download replaces the striping colour of the row.
    status.background = failed          ? colors.GetColor(CColors::kColorMarked)
                        : row % 2 == 0 ? colors.GetColor(CColors::kColorRowEven)
                                       : colors.GetColor(CColors::kColorRowOdd);
    // Later checks overwrite earlier ones, so the order is the ranking: a failure beats done, done
    // beats the progress text, and that beats "Queued".
    if (queued)
        status.status = "Queued";
    if (downloading)
        status.status = DownloadingText(received, total);
    if (done)
        status.status = "Download Done";
    if (failed)
        status.status = "Download Fail";
    if (index >= 0)
    {
        // UpdateList empties this vector and then visits rows in list order, so an index may lie
        // well past the end: with index 7 first, it grows to 8 entries.
        if (m_statusTexts.size() <= size_t(index))
            m_statusTexts.resize(size_t(index) + 1);
        m_statusTexts[index] = status.status;
    }

    status.version = index >= 0 && size_t(index) < m_items.size() ? m_items[index].version : wxString();
    // The star marks an older version on the instrument while the listed file itself is not there:
    // "2.1" becomes "2.1*".
    if (!onInstrument && library.FileOlderVersionExistsOnKeyboard(url))
        status.version += "*";
    // The numbers are the positions from LoadIconList, and -1 stands for no image.
    status.cacheImage = cached ? 1 : -1;
    status.instImage = onInstrument ? 0 : -1;
    // A queued row renews itself too: nothing else tells the panel when its download starts.
    if (downloading || queued)
        m_refreshTimer.StartOnce(kRefreshMs);
    return status;
}

void CSoundLibraryPanel::SetStatusFields(int row, const SStatusSource& source)
{
    // The item data leads back to the sound in m_items, so the lookup does not depend on where the
    // row now stands.
    const SRowStatus status = RowStatus(row, int(m_list->GetItemData(row)), source);
    // Only what changed is written: each write makes the list measure the cell
    // again, and a refresh while a download runs walks every row.
    if (!m_list->GetItemFont(row).IsSameAs(*status.font))
        m_list->SetItemFont(row, *status.font);
    if (m_list->GetItemBackgroundColour(row) != status.background)
        m_list->SetItemBackgroundColour(row, status.background);
    const auto writeText = [&](int column, const wxString& text) {
        if (m_list->GetItemText(row, column) != text)
            m_list->SetItem(row, column, text);
    };
    writeText(kColVersion, status.version);
    writeText(kColStatus, status.status);
    const auto writeImage = [&](int column, int image) {
        wxListItem cell;
        cell.SetId(row);
        cell.SetColumn(column);
        cell.SetMask(wxLIST_MASK_IMAGE);
        // A cell whose image cannot be read counts as changed and is written.
        if (!m_list->GetItem(cell) || cell.GetImage() != image)
            m_list->SetItemColumnImage(row, column, image);
    };
    writeImage(kColCache, status.cacheImage);
    writeImage(kColInst, status.instImage);
}

// With a known total it shows whole percent: 1500000 of 6000000 bytes give 25%. The product is
// formed in 64 bits, as received * 100 would overflow an int beyond about 21 million bytes.
wxString CSoundLibraryPanel::DownloadingText(int received, int64_t total)
{
    if (total > 0)
        return wxString::Format("Downloading... (%d%%)", int(int64_t(received) * 100 / total));
    const long kB = received / 1024;
    // Without a total it shows the amount received. MB starts at 1001 whole kB, and here 1000 kB
    // make one MB, with one decimal cut off and not rounded: 2621440 bytes are 2560 kB and show as
    // "2.5 MB".
    const wxString amount = received > 1025023 ? wxString::Format("%ld%s %s", kB / 1000,
                                                                  wxString::Format(".%ld", (kB % 1000) / 100), "MB")
                                               : wxString::Format("%ld %s", kB, "kB");
    return "Downloading... " + amount;
}

// Keeps the rows and their order and renews their status from one shared source. m_statusTexts is
// emptied first, and RowStatus fills it again row by row.
void CSoundLibraryPanel::UpdateList()
{
    wxWindowUpdateLocker frozen(this);
    m_statusTexts.clear();
    SStatusSource source(*SoundLibrary::CSoundLibrary::S_Get(), *m_transferHelper);
    const int rows = m_list->GetItemCount();
    for (int row = 0; row < rows; ++row)
        SetStatusFields(row, source);
}

void CSoundLibraryPanel::OnRefreshTimer(wxTimerEvent&)
{
    // The timer fires once per start; it goes on because RowStatus starts it again for rows still
    // queued or downloading.
    UpdateList();
}

void CSoundLibraryPanel::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    // The colours are renewed before the rows, which read their backgrounds from CColors. Skip
    // then lets other handlers see the event.
    CColors::S_Get().Refresh();
    UpdateList();
    event.Skip();
}

void CSoundLibraryPanel::OnSoundLibraryUpdated()
{
    // Does no work in the library's call itself: QueueEvent may be used from other threads, takes
    // ownership of the event and has it handled in the panel's event loop.
    QueueEvent(NewEvent(EVT_SOUNDLIBRARYPANEL_LIBRARY_UPDATED));
}

// The caller owns the new event until it hands it on, as OnSoundLibraryUpdated does through
// QueueEvent. The cast is needed because SetEventObject takes a pointer to a non-const object.
wxCommandEvent* CSoundLibraryPanel::NewEvent(wxEventType type) const
{
    auto* event = new wxCommandEvent(type, GetId());
    event->SetEventObject(const_cast<CSoundLibraryPanel*>(this));
    return event;
}

void CSoundLibraryPanel::OnSoundLibraryUpdatedContinuedOnUIThread(wxCommandEvent&)
{
    // Goes through the full check and not straight to UpdateList, since the partition, the
    // connection or the categories may have changed while the event was waiting.
    OnPartitionChange();
}

void CSoundLibraryPanel::OnDownloadResult(const wxString&, DownloadResult) {}

// The icon flag is passed unchanged to a replacement function, while the real box gets it combined
// with wxOK and has this panel as its parent.
void CSoundLibraryPanel::ShowMessage(const wxString& text, const wxString& title, long icon)
{
    if (s_panelMessageBox)
        s_panelMessageBox(text, title, icon);
    else
        wxMessageBox(text, title, wxOK | icon, this);
}
}  // namespace Brusk::FileManager::View
