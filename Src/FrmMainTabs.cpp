// The main window's answers to the connection: one page and one tab button
// per partition, the unconnected view, sleep control, partition checks and
// the connection's requests to show a partition, a bank or a selection.
#include "Src/FrmMain.h"

#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/View/Config.h"
#include "External/Brusk/FileManager/View/Inspector.h"
#include "External/Brusk/FileManager/View/PartitionCtrl.h"
#include "External/Brusk/FileManager/View/PartitionPage.h"
#include "External/Brusk/Platform/Power.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/Widget/Geometry.h"
#include "External/Brusk/Widget/TabBarButton.h"
#include "Src/MenuHandler.h"
#include "Src/Notebook.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/wrapsizer.h>
#include <wx/wupdlock.h>
#include <wx/xrc/xmlres.h>

using Brusk::FileManager::View::IPartitionPage;
using Brusk::Widget::CCoord;
using Brusk::Widget::CSize;
namespace PM = Brusk::ProtocolManager;

namespace
{
// Keeps pages, tab buttons and menus in step with the instrument connection.
// OnPartitionRegistration builds the pages and buttons, OnUSBOpened brings up the connected view,
// and OnUSBClosed falls back to two fixed library tabs. OnBusy and OnReady bracket the
// instrument's work, and OnPartitionCheck can bring a concealed partition into view. Buttons and
// pages are matched by name without regard to case, because concealed pages make their positions
// differ. The pages share one bank list, so the selected page has to take it over after a change.
IPartitionPage* AsPage(wxWindow* window)
{
    return dynamic_cast<IPartitionPage*>(window);
}

// The partition types that the bank selector serves: piano and sample library.
bool ShowsBankSelector(const Brusk::Product::SPartition* description)
{
    return description && (description->GetType() == 0 || description->GetType() == 1);
}
}  // namespace

// Pages stay in the notebook after a disconnect, so the connection is tested first; otherwise
// callers would act on a page with no instrument behind it. Null thus means not connected or no
// partition page.
IPartitionPage* CFrmMain::GetSelectedPage() const
{
    if (!m_connection || !m_connection->IsConnected())
        return nullptr;
    return AsPage(m_notebook->GetCurrentPage());
}

Brusk::FileManager::View::CPartitionCtrl* CFrmMain::PartitionCtrl()
{
    return dynamic_cast<Brusk::FileManager::View::CPartitionCtrl*>(GetSelectedPage());
}

// Searches the concealed pages as well, which the notebook lists separately. OnPartitionCheck
// relies on this to find the page it is about to reveal.
IPartitionPage* CFrmMain::GetPartition(unsigned partition) const
{
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i)
        if (IPartitionPage* page = AsPage(m_notebook->GetPage(i)); page && page->GetPartition() == partition)
            return page;
    for (unsigned i = 0; i < m_notebook->GetHiddenPageCount(); ++i)
        if (IPartitionPage* page = AsPage(m_notebook->GetHiddenPage(i)); page && page->GetPartition() == partition)
            return page;
    return nullptr;
}

wxMenu* CFrmMain::GetPartitionMenu() const
{
    const wxMenuItem* item = GetMenuBar()->FindItem(XRCID("ID_SUBMENU_PARTITION"));
    return item ? item->GetSubMenu() : nullptr;
}

void CFrmMain::SetPartitionConfig(IPartitionPage* page)
{
    if (!m_connection)
        return;
    // Stays at its defaults when the product or the connection does not know the partition; the
    // page is still given a configuration.
    Brusk::FileManager::View::SConfig config;
    const Brusk::Product::CProductBase* model = Brusk::Product::Get();
    const Brusk::Product::SPartition* description = model ? model->GetPartition(page->GetPartition()) : nullptr;
    const Brusk::FileManager::CPartition* image = m_connection->GetPartitionConst(page->GetPartition());
    if (description && image)
        description->GetConfig(image->GetInfo(), m_connection->GetProtocolVersion_FileTransfer(), &config);
    page->SetConfig(config);
}

void CFrmMain::TakeOverBankList()
{
    if (IPartitionPage* page = GetSelectedPage())
        page->ConnectToBankList();
}

// Rebuilds everything from the connection's partition list: old pages and buttons go first, then
// one pass makes the new ones, and the selection is restored last.
void CFrmMain::OnPartitionRegistration()
{
    wxWindowUpdateLocker frozen(this);
    m_inspector->SetCommandEx(m_connection.get());
    const int version = m_connection->GetProtocolVersion_FileTransfer();
    // Read before the pages are deleted, because the selection goes with them.
    const int previous = m_notebook->GetSelection();
    // Pages hidden in an earlier connection go too, so that no check lands on a stale page.
    m_menuHandler->OnPartitionFocusChange(nullptr);
    m_notebook->DeleteAllPages();

    const bool dualView = m_menuHandler->IsSplitPaneChecked();
    m_menuHandler->SetExportSupported(version >= 6);
    m_menuHandler->SetBundleSupported(version >= 6);
    const Brusk::Product::CProductBase* model = Brusk::Product::Get();
    m_menuHandler->SetSamplesSupported(model && model->IsSamplesSupported());
    ClearNotebookButtons();
    // Needs both the menu option and file transfer protocol 4 or later.
    const bool autoSelect = m_menuHandler->IsLoadOnArrowKeysChecked() && version >= 4;

    IShellViews* views = SShellSeams::S_Get().views;
    bool referenced = false;
    int made = 0;
    int programIndex = 0;
    for (unsigned i = 0; views && i < m_connection->GetPartitionCnt(); ++i)
    {
        const Brusk::FileManager::CPartition* image = m_connection->GetPartitionConst(i);
        const Brusk::Product::SPartition* description = model ? model->GetPartition(i) : nullptr;
        if (!image || !description)
            continue;
        // Counted before the hidden test, so a referenced partition keeps the inspector available
        // even when it gets no page of its own.
        referenced = referenced || description->m_referenced;
        // A partition the instrument itself hides gets no page at all, unless m_config.all is set.
        if (image->GetProps().IsHidden() && !m_config.all)
            continue;
        IPartitionPage* page = views->CreatePartitionPage(m_notebook, m_bankList);
        // SetPartitionConfig below asks the page for its partition number, so the page is
        // connected with i first.
        page->ConnectFileManagerCommand(m_connection.get(), i);
        page->Hack_ConnectCommandEx(m_connection.get());
        page->ConnectProgress(this);
        SetPartitionConfig(page);
        if (page->GetConfig().clavinetHack)
            m_connection->Hack_EnableClavinetHack(i);
        m_connection->Hack_SetDedicatedBanks(i, description->m_dedicatedBanks);
        page->SetLoadOnArrowKeys(autoSelect);
        if (description->m_bankTranslation)
            page->Hack_SetBankTranslation(description->m_bankTable, Brusk::Product::SPartition::s_kBankTableSize);
        page->SetSplitPane(dualView && description->m_splitPane);
        page->SetExpanded(false);

        const wxString& name = image->GetName();
        m_notebook->AddPage(page->GetWindow(), name, false);
        // Hidden by the product description only: the page and its button are made but concealed,
        // so that OnPartitionCheck can show them later.
        const bool hidden = description->m_hidden && !m_config.all;
        if (hidden)
            m_notebook->ShowPage(page->GetWindow(), false);
        // Uses the count of pages made, not the partition number: if partition 1 of 0 to 2 is
        // skipped, the buttons are still numbered 0 and 1.
        AddTabButton(made, name, false);
        m_tabButtons.back()->Show(!hidden);
        if (name == "Program")
            programIndex = made;
        ++made;
    }
    AddDownloadButton(CCoord(10));
    m_tabButtonPanel->Show();
    m_tabButtonPanel->Layout();

    int selected = programIndex;
    // With 5 pages a previous selection of 3 is restored; with 2 pages it no longer exists. That
    // case, a selection of 0 and no selection fall back to "Program".
    if (previous > 0 && size_t(previous) < m_notebook->GetPageCount())
    {
        m_notebook->SetSelection(size_t(previous));
        selected = previous;
    }
    else
        m_notebook->SetSelectionByName("Program");
    if (made > 0)
        ChangeActiveNotebookTabButton(selected);
    if (!referenced)
        MyOnInspector(false);
    // An event without a source object passes the filter in OnNotebookPageChanged, so the full
    // refresh runs even if the notebook reported no change.
    wxBookCtrlEvent none;
    OnNotebookPageChanged(none);
    TakeOverBankList();
    UpdateWelcomeMessageVisibility();
}

void CFrmMain::AddTabButton(int index, const wxString& name, bool active)
{
    CreateNotebookButton(index, name);
    // CreateNotebookButton has just appended the new button, so it is the last one in the list.
    Brusk::Widget::CTabBarButton* button = m_tabButtons.back();
    button->SetActive(active);
    button->Bind(wxEVT_BUTTON, &CFrmMain::OnButtonTabSelect, this);
    m_tabButtonSizer->Add(button, 0, wxRIGHT | wxBOTTOM, CCoord(10));
}

// A border of 0 leaves out the border flags too, as the unconnected view wants it.
void CFrmMain::AddDownloadButton(int border)
{
    m_tabButtonSizer->AddSpacer(CCoord(50));
    m_downloadButton = CreateDownloadCheckboxButton();
    m_tabButtonSizer->Add(m_downloadButton, 0, border ? wxRIGHT | wxBOTTOM : 0, border);
}

// The index serves the button and the menu command alike: index 0 becomes kPartitionMenuFirst with
// Ctrl+1, index 8 gets Ctrl+9.
void CFrmMain::CreateNotebookButton(int index, const wxString& name)
{
    auto* button =
        new Brusk::Widget::CTabBarButton(m_tabButtonPanel, index, name.Upper(), wxDefaultPosition, CSize(130, 28));
    button->SetTabType("partition");
    m_tabButtons.push_back(button);
    // The tenth tab on has no key: the keys stop at Ctrl+9.
    const wxString label = index < 9 ? wxString::Format("%s\tCtrl+%d", name, index + 1) : name;
    if (wxMenu* menu = GetPartitionMenu())
        menu->Append(kPartitionMenuFirst + index, label, wxString());
}

void CFrmMain::ClearNotebookButtons()
{
    // Takes the first item until none is left, since the remaining items move up after each
    // removal.
    if (wxMenu* menu = GetPartitionMenu())
        while (menu->GetMenuItemCount() > 0)
            menu->Destroy(menu->FindItemByPosition(0));
    // The sizer deletes the button windows in the next step, so the pointers to them are dropped,
    // and the download button's is set to null.
    m_tabButtons.clear();
    m_tabButtonSizer->Clear(true);
    m_downloadButton = nullptr;
}

// The button order matters here: without a connection, SelectNotebookTab passes the button's index
// to the library as the kind to show, so 0 must be the piano tab.
void CFrmMain::SetupTabButtonsForUnconnectedView()
{
    ClearNotebookButtons();
    AddTabButton(0, "Piano", true);
    AddTabButton(1, "Samp Lib", false);
    AddDownloadButton(0);
    m_tabButtonPanel->Layout();
    if (IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary)
        library->SetSelectedLib(0);
}

// Connected, it selects the page whose title matches the button; unconnected, it switches the
// chooser to that kind. An index without a button returns early.
void CFrmMain::SelectNotebookTab(int index)
{
    wxWindowUpdateLocker frozen(this);
    ChangeActiveNotebookTabButton(index);
    if (index < 0 || size_t(index) >= m_tabButtons.size())
        return;
    // Button labels are made in upper case, page titles are not, so both are raised before
    // comparing.
    const wxString label = m_tabButtons[size_t(index)]->GetLabel().Upper();
    // If no title matches, the first page is selected.
    size_t page = 0;
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i)
        if (m_notebook->GetPageText(i).Upper() == label)
        {
            page = i;
            break;
        }
    if (IsConnected())
    {
        if (page < m_notebook->GetPageCount())
            m_notebook->SetSelection(page);
        TakeOverBankList();
    }
    else if (IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary)
        library->SetSelectedLib((unsigned short)index);
    UpdateSoundLibraryVisibility();
    MyOnDownloadLog(false);
    RefreshUI();
}

// An index out of range, such as the -1 GetTabButtonIndex gives for an unknown name, leaves the
// current highlight as it is.
void CFrmMain::ChangeActiveNotebookTabButton(int index)
{
    if (index < 0 || size_t(index) >= m_tabButtons.size())
        return;
    for (Brusk::Widget::CTabBarButton* button : m_tabButtons)
        button->SetActive(false);
    m_tabButtons[size_t(index)]->SetActive(true);
}

int CFrmMain::GetTabButtonIndex(const wxString& name) const
{
    const wxString upper = name.Upper();
    for (size_t i = 0; i < m_tabButtons.size(); ++i)
        if (m_tabButtons[i]->GetLabel().Upper() == upper)
            return int(i);
    return -1;
}

void CFrmMain::UpdateBankSelectorVisibility()
{
    const IPartitionPage* page = GetSelectedPage();
    const Brusk::Product::CProductBase* model = page ? Brusk::Product::Get() : nullptr;
    // The model is looked up only when there is a page, so a null model also covers the missing
    // page and the selector is concealed.
    m_bankSelectorPanel->Show(model && ShowsBankSelector(model->GetPartition(page->GetPartition())));
    UpdateFocusMenu();
}

// Must run after panels are shown or concealed. IsShownOnScreen also looks at the parents, so a
// panel inside a concealed parent counts as not available.
void CFrmMain::UpdateFocusMenu()
{
    IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary;
    wxWindow* chooser = library ? library->GetChooserWindow() : nullptr;
    m_menuHandler->EnableFocusCategory(m_bankSelectorPanel->IsShownOnScreen() ||
                                       (chooser && chooser->IsShownOnScreen()));
    m_menuHandler->EnableFocusSoundLibrary(m_soundLibraryPanel->IsShownOnScreen());
    m_menuHandler->EnableFocusInstrumentView(m_notebook->GetParent()->IsShownOnScreen());
}

void CFrmMain::OnUSBOpened(PM::EResult result)
{
    wxWindowUpdateLocker frozen(this);
    // With another result the text already in the field stays, so that a failure message is not
    // wiped.
    if (result == PM::eResultOk)
        SetStatusLabel(wxString(), 0);
    IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary;
    // Puts the chooser on the connected product before the views are told of the partition change.
    if (library)
        library->SetBrowserProductId(long(Brusk::Product::GetId()));
    m_menuHandler->OnConnect();
    UpdateBankSelectorVisibility();
    MyOnDownloadLog(false);
    UpdateSoundLibraryVisibility();
    if (library)
        library->OnPartitionChange();
    CheckIfApplicationNeedsUpdate();
    UpdateWelcomeMessageVisibility();
    Layout();
    RefreshUI();
    TakeOverBankList();
    m_programConvert.OnConnect(this, m_connection.get(), m_notebook, m_menuHandler.get());
}

void CFrmMain::OnUSBClosed()
{
    wxWindowUpdateLocker frozen(this);
    // An unplug mid-transfer brings no Ready, so sleep is permitted here too.
    Brusk::Power::PermitSleep(true);
    // A transfer cut short by the unplug ends with no report of its own: say why it stopped.
    SetStatusLabel(m_busy ? wxString("Instrument disconnected.") : wxString(), 0);
    // Cleared after the status line above has used it to tell an interrupted transfer from an idle
    // unplug.
    m_busy = false;
    SetStatusLabel(wxString(), kSelectionField);
    m_menuHandler->OnDisconnect();
    // The old pages still exist, so the menu handler must be made to let go of the one it had.
    m_menuHandler->OnPartitionFocusChange(nullptr);
    UpdateBankSelectorVisibility();
    // The pages are only concealed here; OnPartitionRegistration deletes them at the next
    // connection.
    m_notebook->Hide();
    m_notebook->GetParent()->Hide();
    SetupTabButtonsForUnconnectedView();
    UpdateSoundLibraryVisibility();
    // Without an instrument the tabs merely choose the library kind, so they show only while the
    // Sound Library is switched on.
    m_tabButtonPanel->Show(m_menuHandler->IsSoundLibraryChecked());
    if (IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary)
        library->OnPartitionChange();
    CheckIfApplicationNeedsUpdate();
    UpdateWelcomeMessageVisibility();
    Layout();
    RefreshUI();
    m_programConvert.OnDisconnect();
    // An empty selection takes the last file's details out of the inspector.
    m_inspector->OnChange({});
}

void CFrmMain::OnReady(PM::EResult)
{
    m_busy = false;
    Brusk::Power::PermitSleep(true);
    m_refusedCloses = 0;
    if (IPartitionPage* page = GetSelectedPage())
    {
        page->SetFocusToList();
        if (m_refreshAfterReady)
        {
            // Replays a selection change put off until the instrument was ready. The source must
            // be the page's window, or OnSelectionChange would ignore it.
            wxCommandEvent replay;
            replay.SetEventObject(page->GetWindow());
            OnSelectionChange(replay);
        }
    }
    // Cleared even when no page is selected, so that the replay does not carry over to a later
    // Ready.
    m_refreshAfterReady = false;
    m_menuHandler->OnReady();
    m_programConvert.OnReady();
}

void CFrmMain::OnBusy()
{
    m_busy = true;
    // Sleep stays blocked until OnReady or OnUSBClosed permits it again.
    Brusk::Power::PermitSleep(false);
    m_menuHandler->OnBusy();
    SetStatusLabel(wxString(), kSelectionField);
}

void CFrmMain::OnProtocolNotSupported(const wxString& message)
{
    wxMessageDialog(this, message, "Protocol Not Supported", wxOK | wxICON_WARNING).ShowModal();
}

void CFrmMain::OnPartitionCheck(unsigned partition, ECheckResult result, const wxString& text)
{
    IPartitionPage* page = GetPartition(partition);
    if (!page)
        return;
    // The converter learns the result first, because its state decides further down whether a
    // concealed page is revealed.
    m_programConvert.OnPartitionCheck(page, result);
    IPartitionPage::SWarning warning;
    // Level 0 is no warning, 1 a version mismatch, which alone offers the Convert button, and 2
    // any other failure.
    warning.level = result == eCheckOk ? 0 : result == eCheckVersionFailed ? 1 : 2;
    warning.text = text;
    warning.sortOnFileErrors = result != eCheckVersionFailed;
    warning.showButton1 = result == eCheckVersionFailed;
    if (warning.showButton1)
        warning.button1Label = "Convert";
    page->ShowWarning(warning);
    if (result == eCheckOk || m_programConvert.WasDisableDepWarningDismissedByUser())
        return;
    // A failed check brings a concealed partition into view, page and button both, unless the user
    // has dismissed this kind of warning.
    m_notebook->ShowPage(page->GetWindow(), true);
    const wxString name = m_connection ? m_connection->GetPartitionName(partition) : wxString();
    if (const int button = GetTabButtonIndex(name); button >= 0)
        m_tabButtons[size_t(button)]->Show();
    wxBookCtrlEvent none;
    OnNotebookPageChanged(none);
}

// Looks through the shown pages alone; a request for a concealed partition changes nothing. The
// page is selected before its bank is set.
void CFrmMain::OnSetView(unsigned partition, unsigned bank)
{
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i)
        if (IPartitionPage* page = AsPage(m_notebook->GetPage(i)); page && page->GetPartition() == partition)
        {
            m_notebook->SetSelection(i);
            page->SetBank(bank);
            return;
        }
}

void CFrmMain::OnSetFocus(const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>& files)
{
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i)
    {
        IPartitionPage* page = AsPage(m_notebook->GetPage(i));
        if (!page)
            continue;
        // Files are sorted out by partition, and a page receives its share in one call. A page
        // without any keeps the selection it has.
        std::vector<Pellix::Protocol::FileTransfer::SFileSpec> mine;
        for (const auto& file : files)
            if (file.partition == page->GetPartition())
                mine.push_back(file);
        if (!mine.empty())
            page->SetSelection(mine);
    }
}

void CFrmMain::OnNotebookPageChanged(wxBookCtrlEvent& event)
{
    event.Skip();
    // Events from other book controls inside the window can reach this handler and are ignored.
    // Those without a source come from this class and are let through.
    if (!m_running || (event.GetEventObject() && event.GetEventObject() != m_notebook))
        return;
    IPartitionPage* page = GetSelectedPage();
    // A null page makes the menu handler drop the partition it was following.
    m_menuHandler->OnPartitionFocusChange(page);
    if (page)
    {
        page->SetFocusToList();
        wxCommandEvent change;
        change.SetEventObject(page->GetWindow());
        OnSelectionChange(change);
        // Found by title, since concealed pages have buttons too and shift the positions.
        ChangeActiveNotebookTabButton(GetTabButtonIndex(m_notebook->GetPageText(size_t(m_notebook->GetSelection()))));
    }
    if (IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary)
        library->OnPartitionChange();
    UpdateSoundLibraryVisibility();
    MyOnDownloadLog(false);
    TakeOverBankList();
    UpdateBankSelectorVisibility();
    RefreshUI();
}

void CFrmMain::OnSelectionChange(wxCommandEvent& event)
{
    IPartitionPage* page = GetSelectedPage();
    if (!page || event.GetEventObject() != page->GetWindow())
        return;
    const size_t n = page->GetSelection().size();
    // A page that is downloading keeps its file commands while the other menus are disabled.
    m_menuHandler->EnableSelectedFile(n > 0 && (m_menuHandler->IsMenusEnabled() || page->IsDownloading()));
    wxString summary;
    if (n > 0)
    {
        summary = wxString::Format("%zu %s%s selected", n, page->GetConfig().entityName, n > 1 ? "s" : "");
        // GetSelectedPage returned a page, so the connection is known to exist here.
        const Brusk::FileManager::CPartition* image = m_connection->GetPartitionConst(page->GetPartition());
        const uint64_t bytes = page->GetSelectionSizeBytes();
        // All ones (in 32 or 64 bits) means a size is unknown.
        if (!(image && image->GetProps().IsEntryUsage()) && bytes != 0xFFFFFFFF && bytes != UINT64_MAX)
            summary += wxString::Format(" (%.1f MB)", double(bytes) / 1024 / 1024);
    }
    // The short delay lets a run of quick selection changes end in one inspector update, as a new
    // start replaces the pending one.
    m_inspectorTimer.StartOnce(50);
    // With nothing selected the summary is empty, which clears the field.
    SetStatusLabel(summary, kSelectionField);
}
