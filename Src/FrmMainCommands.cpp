// What the main window does for each menu item, tool and view toggle, and for
// the command events that the partition pages send up.
#include "Src/FrmMain.h"

#include "External/Brusk/Application/Application.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/View/Config.h"
#include "External/Brusk/FileManager/View/Inspector.h"
#include "External/Brusk/FileManager/View/PartitionPage.h"
#include "External/Brusk/FileManager/View/ReplaceWithFileEvent.h"
#include "External/Brusk/FileManager/View/SoundLibraryLink.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/Widget/TabBarButton.h"
#include "Src/Dialog/DialogNotice.h"
#include "Src/MenuHandler.h"
#include "Src/Notebook.h"

#include <wx/wupdlock.h>
#include <wx/xrc/xmlres.h>

using Brusk::FileManager::View::IPartitionPage;

namespace
{
// The notice itself requires that it appear in all copies, so keep its wording whole.
// OnOpenSourceComponents shows it.
const char* const kCurlNotice =
    "COPYRIGHT AND PERMISSION NOTICE\n\n"
    "Copyright (c) 1996 - 2024, Daniel Stenberg, <daniel@haxx.se>, and many contributors, see the THANKS file.\n\n"
    "All rights reserved.\n\n"
    "Permission to use, copy, modify, and distribute this software for any purpose with or without fee is hereby "
    "granted, provided that the above copyright notice and this permission notice appear in all copies.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED "
    "TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT OF THIRD PARTY "
    "RIGHTS. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, "
    "WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR "
    "THE USE OR OTHER DEALINGS IN THE SOFTWARE.\n\n"
    "Except as contained in this notice, the name of a copyright holder shall not be used in advertising or otherwise "
    "to promote the sale, use or other dealings in this Software without prior written authorization of the "
    "copyright holder.";

const char* const kLibusbNotice =
    "libusb-1.0 is free software; you can redistribute it and/or modify it under the terms of the GNU Lesser "
    "General Public License as published by the Free Software Foundation; either version 2.1 of the License, or (at "
    "your option) any later version.\n\n"
    "It is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even the implied "
    "warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU Lesser General Public License for "
    "more details. Korvalo uses the library as installed on the system, which may be replaced by another version.";

// Frames a notice between two rules of 50 hyphens under its name. The notice is passed as an
// argument, not as the format, so a percent sign in it would print as it stands.
wxString Component(const char* name, const char* notice)
{
    const wxString rule(wxUniChar('-'), 50);
    return wxString::Format("*** %s ***\n%s\n%s\n%s\n", name, rule, notice, rule);
}

// The page events are plain wxEventType numbers. The tag gives Bind the event class, so that it
// accepts handlers taking a wxCommandEvent.
wxEventTypeTag<wxCommandEvent> Command(wxEventType type)
{
    return wxEventTypeTag<wxCommandEvent>(type);
}

// Null when no library is set, in which case the commands below do nothing or fall back to empty
// values. Fetching it at each call means no handler holds an old pointer.
IShellSoundLibrary* Library()
{
    return SShellSeams::S_Get().soundLibrary;
}
}  // namespace

// Looks the id up in the table for menu items or tools. Only a menu event may fall through to the
// partition range, which is half open: kPartitionMenuFirst is in it, kPartitionMenuFirst +
// kPartitionMenuCnt is not. Anything else is skipped so that other handlers can still get it.
void CFrmMain::Dispatch(const std::unordered_map<int, FCommand>& commands, wxCommandEvent& event)
{
    const int id = event.GetId();
    if (const auto found = commands.find(id); found != commands.end())
        found->second(event);
    else if (event.GetEventType() == wxEVT_MENU && id >= kPartitionMenuFirst &&
             id < kPartitionMenuFirst + kPartitionMenuCnt)
        OnSelectPartitionEvent(event);
    else
        event.Skip();
}

// Fills the two tables that Dispatch searches, then binds the frame's events. A later entry for
// the same id replaces an earlier one, so each id should be registered once per table.
void CFrmMain::BindCommands()
{
    const auto OnMenu = [this](int id, FCommand command) { m_menuCommands[id] = std::move(command); };
    const auto OnTool = [this](int id, FCommand command) { m_toolCommands[id] = std::move(command); };
    // Wraps a member function as an FCommand, so that handlers with a body of their own can sit in
    // the tables beside the lambdas.
    const auto Member = [this](void (CFrmMain::*handler)(wxCommandEvent&)) -> FCommand {
        return [this, handler](wxCommandEvent& event) { (this->*handler)(event); };
    };
    using FPage = void (IPartitionPage::*)();
    // Page actions that take no arguments. Another one of this kind needs only a row here.
    const struct
    {
        const char* item;
        FPage command;
    } pageCommands[] = {
        {"ID_MENUITEM_DELETE", &IPartitionPage::DeleteSelection},
        {"ID_MENUITEM_RENAME", &IPartitionPage::RenameSelection},
        {"ID_MENUITEM_DUPLICATE", &IPartitionPage::DuplicateSelection},
        {"ID_MENUITEM_INVERT_SELECTION", &IPartitionPage::InvertSelection},
        {"ID_MENUITEM_FIND", &IPartitionPage::FocusSearchBox},
        {"ID_MENUITEM_REPAIR", &IPartitionPage::RestoreDependencies},
    };
    // The member pointer is copied into the lambda, because the array is gone when BindCommands
    // returns.
    for (const auto& c : pageCommands)
        OnMenu(XRCID(c.item), [this, command = c.command](wxCommandEvent&) { OnPageCommand(command); });
    OnTool(10070, [this](wxCommandEvent&) { OnPageCommand(&IPartitionPage::RenameSelection); });
    OnTool(10071, [this](wxCommandEvent&) { OnPageCommand(&IPartitionPage::DeleteSelection); });
    // The page is looked up when the command runs, not when it is bound, so the action goes to the
    // tab selected at that moment. Without a page nothing happens.
    const auto onPage = [this](auto call) {
        return [this, call](wxCommandEvent&) {
            if (IPartitionPage* page = GetSelectedPage())
                call(*page);
        };
    };
    OnMenu(XRCID("ID_MENUITEM_SELECT_ALL"), onPage([](IPartitionPage& page) { page.SelectAllFiles(true); }));
    OnMenu(XRCID("ID_MENUITEM_CLEAN"), onPage([](IPartitionPage& page) { page.CleanPartition(); }));
    OnMenu(XRCID("ID_MENUITEM_FORMAT"), onPage([](IPartitionPage& page) { page.FormatPartition(); }));

    // Tests m_connection at each use, since there may be none. The get() is needed because a smart
    // pointer has no operator for calling through a member pointer.
    const auto onConnection = [this](int (Brusk::ProtocolManager::CManager::*call)()) {
        return [this, call](wxCommandEvent&) {
            if (m_connection)
                (m_connection.get()->*call)();
        };
    };
    // A tool id of 0 means that the item has no button, as with the export item here. All the
    // tuples must have the same type for the list to compile.
    for (const auto& [item, tool, call] :
         {std::tuple{"ID_MENUITEM_BACKUP", 10078, &Brusk::ProtocolManager::CManager::Backup},
          std::tuple{"ID_MENUITEM_RESTORE", 10079, &Brusk::ProtocolManager::CManager::Restore},
          std::tuple{"ID_MENUITEM_EXPORT", 0, &Brusk::ProtocolManager::CManager::Export}})
    {
        OnMenu(XRCID(item), onConnection(call));
        if (tool)
            OnTool(tool, onConnection(call));
    }
    // Selecting and disconnecting a device act only if the configuration allows multiple, and only
    // with a connection manager present.
    OnMenu(XRCID("ID_MENUITEM_SELECT_DEVICE"), [this](wxCommandEvent&) {
        if (m_config.multiple && m_connection)
            m_connection->Select_OpenDialog();
    });
    OnMenu(XRCID("ID_MENUITEM_DISCONNECT_DEVICE"), [this](wxCommandEvent&) {
        if (m_config.multiple && m_connection)
            m_connection->Select_Disconnect();
    });

    // The same pattern for the library: take the current one, call the member, and do nothing if
    // there is none.
    const auto onLibrary = [](void (IShellSoundLibrary::*call)()) {
        return [call](wxCommandEvent&) {
            if (IShellSoundLibrary* library = Library())
                (library->*call)();
        };
    };
    OnMenu(XRCID("ID_SNDLIB_TRANSFER"), onLibrary(&IShellSoundLibrary::TransferSelectedFilesToKeyboard));
    OnMenu(XRCID("ID_SNDLIB_SUBSTITUTE"), onLibrary(&IShellSoundLibrary::SubstituteSelectedFile));
    OnMenu(XRCID("ID_SNDLIB_CACHE"), onLibrary(&IShellSoundLibrary::DownloadToCache));
    OnMenu(XRCID("ID_MENUITEM_FOCUS_SOUND_LIB"), onLibrary(&IShellSoundLibrary::FocusList));

    OnMenu(XRCID("ID_MENUITEM_SOUND_DOWNLOAD"), Member(&CFrmMain::OnSoundDownload));
    OnTool(10075, Member(&CFrmMain::OnSoundDownload));
    OnMenu(XRCID("ID_MENUITEM_REPLACE"), Member(&CFrmMain::OnSelectionReplace));
    OnTool(10072, Member(&CFrmMain::OnSelectionReplace));
    OnMenu(XRCID("ID_MENUITEM_RELINK"), Member(&CFrmMain::OnSelectionRelink));
    OnTool(10073, Member(&CFrmMain::OnSelectionRelink));
    OnMenu(wxID_ABOUT, Member(&CFrmMain::OnAbout));
    OnMenu(XRCID("ID_MENUITEM_PREFERENCES"), Member(&CFrmMain::OnMenuPreferences));
    OnMenu(XRCID("ID_OPEN_SOURCE_COMPONENTS"), Member(&CFrmMain::OnOpenSourceComponents));
    OnMenu(XRCID("ID_MENUITEM_FOCUS_CATEGORY"), Member(&CFrmMain::OnMenuFocusCategory));
    OnMenu(XRCID("ID_MENUITEM_FOCUS_INSTRUMENT"), Member(&CFrmMain::OnMenuFocusInstrument));

    // The page-wide toggles: the item brings its new check state, the tool inverts the current page's.
    const struct
    {
        const char* item;
        int tool;
        void (CMenuHandler::*check)(bool);
        void (CFrmMain::*apply)(bool);
        bool (IPartitionPage::*state)() const;
    } toggles[] = {
        {"ID_MENUITEM_SHOW_EMPTY", 10068, &CMenuHandler::SetOrganizeChecked, &CFrmMain::MyOnExpand,
         &IPartitionPage::GetExpanded},
        {"ID_MENUITEM_SPLIT_PANE", 10067, &CMenuHandler::SetSplitPaneChecked, &CFrmMain::MyOnSplitPane,
         &IPartitionPage::GetSplitPane},
        {"ID_MENUITEM_LOADONARROWKEYS", 10069, &CMenuHandler::SetLoadOnArrowKeysChecked,
         &CFrmMain::MyOnLoadOnArrowKeys, &IPartitionPage::GetLoadOnArrowKeys},
    };
    for (const auto& t : toggles)
    {
        // Captures the row by value, as the array does not outlive this function. The check mark
        // is set here because the apply functions leave it alone; without this a click on a tool
        // would leave the menu item out of date.
        const auto toggle = [this, t](bool state) {
            (m_menuHandler.get()->*t.check)(state);
            (this->*t.apply)(state);
        };
        OnMenu(XRCID(t.item), [toggle](wxCommandEvent& e) { toggle(e.IsChecked()); });
        // The selected page's state is inverted and then applied to all pages. If it reports
        // GetExpanded as false, tool 10068 checks the item and expands every partition page.
        OnTool(t.tool, [this, toggle, state = t.state](wxCommandEvent&) {
            if (IPartitionPage* page = GetSelectedPage())
                toggle(!(page->*state)());
        });
    }
    // The window-wide views: the item brings its new check state, the tool inverts the item's.
    OnMenu(XRCID("ID_MENUITEM_INSPECTOR"), [this](wxCommandEvent& e) { MyOnInspector(e.IsChecked()); });
    OnTool(10065, [this](wxCommandEvent&) { MyOnInspector(!m_menuHandler->IsInspectorChecked()); });
    OnMenu(XRCID("ID_MENUITEM_SOUND_LIBRARY"), [this](wxCommandEvent& e) { MyOnSoundLibrary(e.IsChecked()); });
    OnTool(10066, [this](wxCommandEvent&) { MyOnSoundLibrary(!m_menuHandler->IsSoundLibraryChecked()); });
    OnMenu(XRCID("ID_MENUITEM_DOWNLOADS"), [this](wxCommandEvent& e) { MyOnDownloadLog(e.IsChecked()); });

    // One handler per event type keeps the frame's own table short: every event that reaches the frame,
    // idle events included, searches it.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) { Dispatch(m_menuCommands, event); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { Dispatch(m_toolCommands, event); });
    Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &CFrmMain::OnNotebookPageChanged, this);
    Bind(EVT_STATUSBAR_UPDATE, &CFrmMain::SetStatusTextOnUiThread, this);
    // Skip lets the normal layout run. The status fields are fitted afterwards, once the queued
    // call is reached, so they work from the new size.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { FitStatusFields(); });
    });
    Bind(EVT_PROGRESSBAR_UPDATE, &CFrmMain::SetProgressBarOnUiThread, this);

    namespace View = Brusk::FileManager::View;
    // These events come up from the partition pages. The replace and relink ones share their
    // handlers with the menu items and tools above.
    Bind(Command(View::EVT_PARTITIONCTRL_SELECTION_CHANGE), &CFrmMain::OnSelectionChange, this);
    Bind(Command(View::EVT_PARTITIONCTRL_DOWNLOAD_MODE_ENABLE), [this](wxCommandEvent&) { m_menuHandler->OnDownloadMode(); });
    Bind(Command(View::EVT_PARTITIONCTRL_SELECTION_REPLACE), &CFrmMain::OnSelectionReplace, this);
    Bind(Command(View::EVT_PARTITIONCTRL_SELECTION_REPLACE_WITH_FILE), &CFrmMain::OnSelectionReplaceWithFile, this);
    Bind(Command(View::EVT_PARTITIONCTRL_SELECTION_RELINK), &CFrmMain::OnSelectionRelink, this);
    Bind(Command(View::EVT_PARTITIONCTRL_SELECTION_RELINK_DEP), &CFrmMain::OnSelectionRelinkDep, this);
    BindTransfers();
}

void CFrmMain::OnPageCommand(void (IPartitionPage::*command)())
{
    if (IPartitionPage* page = GetSelectedPage())
        (page->*command)();
}

// One command with two meanings: with the library view checked it transfers the files selected
// there, otherwise it goes on to OnBankDownload.
void CFrmMain::OnSoundDownload(wxCommandEvent& event)
{
    if (!m_menuHandler->IsSoundLibraryChecked())
        OnBankDownload(event);
    else if (IShellSoundLibrary* library = Library())
        library->TransferSelectedFilesToKeyboard();
}

void CFrmMain::OnSelectionReplace(wxCommandEvent&)
{
    // With the library view checked the library carries out the replacement, and the page's
    // selection is not consulted.
    if (m_menuHandler->IsSoundLibraryChecked())
    {
        if (IShellSoundLibrary* library = Library())
            library->SubstituteSelectedFile();
        return;
    }
    IPartitionPage* page = GetSelectedPage();
    if (!page)
        return;
    const auto selection = page->GetSelection();
    // Only the first of several selected files is replaced.
    if (!selection.empty())
        m_connection->Replace(selection.front());
}

void CFrmMain::OnSelectionReplaceWithFile(wxCommandEvent& event)
{
    const auto file = Brusk::FileManager::CLocalFile::S_GetPtr(event.GetString());
    // A dropped file names the place it was dropped on and the sound the user was asked about there.
    if (const auto* dropped = dynamic_cast<const Brusk::FileManager::View::CReplaceWithFileEvent*>(&event))
    {
        m_connection->Replace(dropped->GetTarget(), file, dropped->GetChosen());
        return;
    }
    IPartitionPage* page = GetSelectedPage();
    const auto selection = page ? page->GetSelection() : std::vector<Pellix::Protocol::FileTransfer::SFileSpec>();
    // Without a drop target the first selected file is the target, and ChooseSound supplies the
    // sound.
    if (!selection.empty())
        m_connection->Replace(selection.front(), file,
                              Brusk::FileManager::Util::ChooseSound(*m_connection, selection.front()));
}

void CFrmMain::OnSelectionRelink(wxCommandEvent&)
{
    IPartitionPage* page = GetSelectedPage();
    if (!page)
        return;
    const auto selection = page->GetSelection();
    if (!selection.empty())
        m_connection->Relink(selection.front());
    const Brusk::Product::CProductBase* model = Brusk::Product::Get();
    const Brusk::Product::SPartition* description = model ? model->GetPartition(page->GetPartition()) : nullptr;
    // With the inspector open on a partition of type 0 the refresh is only noted here, not done at
    // once.
    if (m_menuHandler->IsInspectorChecked() && description && description->GetType() == 0)
        m_refreshAfterReady = true;
}

void CFrmMain::OnSelectionRelinkDep(wxCommandEvent& event)
{
    IPartitionPage* page = GetSelectedPage();
    const auto selection = page ? page->GetSelection() : std::vector<Pellix::Protocol::FileTransfer::SFileSpec>();
    // Unlike OnSelectionRelink, this passes on the whole selection, together with the number that
    // the event carries.
    if (!selection.empty())
        m_connection->RelinkDep(selection, unsigned(event.GetInt()));
}

void CFrmMain::OnMenuFocusCategory(wxCommandEvent&)
{
    IShellSoundLibrary* library = Library();
    wxWindow* chooser = library ? library->GetChooserWindow() : nullptr;
    // The bank list comes first, then the library's chooser. IsShownOnScreen also looks at the
    // parents, so focus does not go to a window inside a hidden panel.
    if (m_bankList && m_bankList->IsShownOnScreen())
        m_bankList->SetFocus();
    else if (chooser && chooser->IsShownOnScreen())
        library->FocusCategorySelector();
}

void CFrmMain::OnMenuFocusInstrument(wxCommandEvent&)
{
    if (IPartitionPage* page = GetSelectedPage())
        page->GetWindow()->SetFocus();
}

// Applies to all pages, not just the selected one, so that they agree after a change of tab. The
// cast passes over pages that are not partition pages.
void CFrmMain::MyOnExpand(bool state)
{
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i)
        if (auto* page = dynamic_cast<IPartitionPage*>(m_notebook->GetPage(i)))
            page->SetExpanded(state);
    Refresh();
}

void CFrmMain::MyOnSplitPane(bool state)
{
    wxWindowUpdateLocker frozen(this);
    // Pages whose configuration has no dual view stay single even when the split is switched on.
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i)
        if (auto* page = dynamic_cast<IPartitionPage*>(m_notebook->GetPage(i)))
            page->SetSplitPane(state && page->GetConfig().dualViewSupported);
    // Split pane, sound library and inspector exclude one another. Each handler switches the
    // others off only when it is itself switched on; this early return keeps the calls from going
    // round in circles.
    if (!state)
        return;
    MyOnSoundLibrary(false);
    MyOnInspector(false);
}

void CFrmMain::MyOnLoadOnArrowKeys(bool state)
{
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i)
        if (auto* page = dynamic_cast<IPartitionPage*>(m_notebook->GetPage(i)))
            page->SetLoadOnArrowKeys(state);
}

void CFrmMain::ShowInspector(bool show)
{
    MyOnInspector(show);
    Refresh();
}

// Keeps the menu item, the inspector and its panel in step. The inspector's own flag is set before
// MyOnSoundLibrary is called, because that call reaches UpdateWelcomeMessageVisibility, which
// copies the flag to the panel.
void CFrmMain::MyOnInspector(bool show)
{
    wxWindowUpdateLocker frozen(this);
    m_menuHandler->SetInspectorChecked(show);
    m_inspector->Show(show);
    OnInspectorUpdateNow();
    m_inspectorPanel->Show(show);
    if (show)
    {
        MyOnSoundLibrary(false);
        // MyOnSplitPane does not touch its menu item, so the check mark is cleared separately.
        m_menuHandler->SetSplitPaneChecked(false);
        MyOnSplitPane(false);
    }
    m_inspectorPanel->Layout();
    // The panel's neighbours share its sizer and have to take up or give back the space.
    if (wxSizer* sizer = m_inspectorPanel->GetContainingSizer())
        sizer->Layout();
    m_inspectorTimer.StartOnce(1);
}

void CFrmMain::OnInspectorUpdateNow()
{
    // Without a selected page the inspector gets an empty selection and keeps its last
    // configuration.
    if (IPartitionPage* page = GetSelectedPage())
        UpdateInspector(&page->GetConfig(), page->GetSelection());
    else
        UpdateInspector(nullptr, {});
}

void CFrmMain::UpdateInspector(const Brusk::FileManager::View::SConfig* config,
                               const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>& selection)
{
    // A hidden inspector is not updated, which spares the work on each change of selection.
    if (!m_inspectorPanel->IsShown())
        return;
    // The configuration goes in first, so that the selection is handled under the settings of the
    // page it came from.
    if (config)
        m_inspector->SetConfig(*config);
    m_inspector->OnChange(selection);
}

void CFrmMain::MyOnSoundLibrary(bool show)
{
    wxWindowUpdateLocker frozen(this);
    // The check mark must be set before the next call, which reads it to decide what to show.
    m_menuHandler->SetSoundLibraryChecked(show);
    UpdateSoundLibraryVisibility();
    if (show)
    {
        m_menuHandler->SetSplitPaneChecked(false);
        MyOnSplitPane(false);
        MyOnInspector(false);
    }
    // Without an instrument the tab buttons serve the library view, so their panel comes and goes
    // with it.
    if (!IsConnected())
    {
        SetupTabButtonsForUnconnectedView();
        m_tabButtonPanel->Show(show);
    }
    UpdateWelcomeMessageVisibility();
    RefreshUI();
}

// Visibility needs both the user's wish, kept in the menu item, and a suitable place. With an
// instrument connected only the "Piano" and "Samp Lib" partitions qualify. On another partition
// the panel hides but the check mark stays, so the next update on a suitable one shows it again.
void CFrmMain::UpdateSoundLibraryVisibility()
{
    const wxString partition = CurrentPartitionName();
    const bool connected = IsConnected();
    const bool available = !connected || partition == "Piano" || partition == "Samp Lib";
    m_menuHandler->EnableViewSoundLibrary(available);
    const bool checked = m_menuHandler->IsSoundLibraryChecked();
    m_soundLibraryPanel->Show(available && checked);
    IShellSoundLibrary* library = Library();
    if (wxWindow* list = library ? library->GetListWindow() : nullptr)
        list->Show(available && checked);
    // The chooser is for browsing without an instrument. Once connected, the partition and the
    // categories come from the selected page instead, as in CurrentPartitionName and
    // SelectedCategories.
    if (wxWindow* chooser = library ? library->GetChooserWindow() : nullptr)
        chooser->Show(checked && !connected);
    if (library)
        library->UpdateInstrumentList();
    UpdateFocusMenu();
}

void CFrmMain::MyOnDownloadLog(bool show)
{
    m_downloadLogPanel->Show(show);
    if (m_downloadButton)
        m_downloadButton->SetChecked(show);
    // The log takes the notebook's place. Closing it brings the notebook back only while
    // connected; otherwise the welcome message may appear, which is why its check comes after the
    // notebook's parent has been set.
    const bool book = !show && IsConnected();
    m_notebook->Show(book);
    m_notebook->GetParent()->Show(book);
    m_menuHandler->SetDownloadsChecked(show);
    UpdateFocusMenu();
    UpdateWelcomeMessageVisibility();
    RefreshUI();
}

void CFrmMain::OnButtonDownloadLog(wxCommandEvent&)
{
    wxWindowUpdateLocker frozen(this);
    MyOnDownloadLog(!m_menuHandler->IsDownloadsChecked());
}

wxString CFrmMain::CurrentPartitionName()
{
    if (IsConnected())
    {
        IPartitionPage* page = GetSelectedPage();
        return page ? page->GetCurrentPartitionName() : wxString();
    }
    IShellSoundLibrary* library = Library();
    return library ? library->BrowserPartitionName() : wxString();
}

// While connected the list is never empty: no page gives the id made from (0, 0), and a page
// without categories the one from (-1, 0), so the two cases can be told apart.
std::vector<Brusk::SoundLibrary::Category> CFrmMain::SelectedCategories()
{
    if (!IsConnected())
    {
        IShellSoundLibrary* library = Library();
        return library ? library->BrowserCategories() : std::vector<Brusk::SoundLibrary::Category>();
    }
    IPartitionPage* page = GetSelectedPage();
    using Brusk::SoundLibrary::MakeCategoryID;
    if (!page)
        return {Brusk::SoundLibrary::Category{wxString(), MakeCategoryID(0, 0)}};
    std::vector<Brusk::FileManager::View::SCategory> categories;
    page->GetCurrentCategories(categories);
    if (categories.empty())
        return {Brusk::SoundLibrary::Category{wxString(), MakeCategoryID(-1, 0)}};
    std::vector<Brusk::SoundLibrary::Category> out;
    // The page packs two signed 16-bit numbers into one id, the first in the upper half. For
    // example 0x00020005 becomes (2, 5), and 0xFFFF0003 becomes (-1, 3).
    for (const auto& category : categories)
        out.push_back({category.name, MakeCategoryID(int16_t(category.id >> 16), int16_t(category.id & 0xFFFF))});
    return out;
}

// Builds the text from whatever is present. A missing application gives an empty version, and a
// missing library or connection just leaves its part out, so the box opens without an instrument
// too.
void CFrmMain::OnAbout(wxCommandEvent&)
{
    const Brusk::CApplication* app = Brusk::CApplication::S_Get();
    wxString text = wxString::Format("%s [%s]%s.", app ? app->GetAppVersionString() : wxString(), "Linux", "");
    text += "\nA librarian for the Tavlo family of keyboard instruments.\n\nSound Library version:\n";
    if (IShellSoundLibrary* library = Library())
        text += library->XmlDateString();
    text += "\n\n";
    if (m_connection)
        text += m_connection->GetAboutString(Brusk::ProtocolManager::CManager::eAbout_Minimum, nullptr);
    CDialogNotice(this, text, "About Korvalo").ShowModal();
}

void CFrmMain::OnOpenSourceComponents(wxCommandEvent&)
{
    const wxString text = "Korvalo is using open source components that come with the following licenses:\n\n\n" +
                          Component("libcurl", kCurlNotice) + "\n" + Component("libusb-1.0", kLibusbNotice);
    CDialogNotice(this, text, "Open Source Components").ShowModal();
}
