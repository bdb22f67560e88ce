/*
 * Builds the main window from the GUI resource, opens the instrument connection and carries a
 * close through to the window's destruction. The calls build on each other: Create makes the
 * panels and the notebook, PreRun makes the menu handler from them, and Run makes the connection
 * and applies the stored settings, so SetConfig has to come before PreRun. The window hands itself
 * to the connection and to the Sound Library as their callback, and the destructor undoes both
 * links. Closing has two stages: OnClose asks the connection and saves the settings, and
 * OnShutdown destroys the window once no nested event loop is running.
 */
#include "Src/FrmMain.h"

#include "External/Brusk/FileManager/View/Inspector.h"
#include "External/Brusk/FileManager/Engine/FileManager.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/View/Config.h"
#include "External/Brusk/FileManager/View/PartitionPage.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/Widget/Geometry.h"
#include "External/Brusk/Widget/StaticText.h"
#include "External/Brusk/Widget/TabBarButton.h"
#include "Src/App.h"
#include "External/Brusk/Platform/Desktop.h"
#include "Src/MenuHandler.h"
#include "Src/Notebook.h"
#include "Src/ProgressBar.h"
#include "program-converter/frontend/ProgramConverter.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/hyperlink.h>
#include <wx/tooltip.h>
#include <wx/stattext.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/wrapsizer.h>
#include <wx/wupdlock.h>
#include <wx/xrc/xmlres.h>

#include <cmath>

using Brusk::Widget::CCoord;
using Brusk::Widget::CSize;
namespace PM = Brusk::ProtocolManager;

namespace
{
// Empty by default, in which case MakeConnection builds the CManager itself.
CFrmMain::FConnectionFactory s_factory;

// May give null when a factory does, or throw; Run copes with both and goes on without a
// connection.
std::unique_ptr<PM::CManager> MakeConnection(const Brusk::USB::CDeviceSpec& filter, const PM::CProtocolSpec& protocols,
                                             const PM::CFeatureSpec& features, PM::ICallback& callback,
                                             PM::IProgress& progress, const Brusk::FileManager::SConfig& settings,
                                             PM::EPortMode mode)
{
    if (s_factory)
        return s_factory(filter, protocols, features, callback, progress, settings, mode);
    return std::make_unique<PM::CManager>(filter, protocols, features, callback, progress, settings, mode);
}

// The cache size in MiB as the store holds it, kept within what the cache accepts.
unsigned ClampCacheSize(long stored)
{
    // The cast comes before the clamp, so a stored -1 becomes 4294967295 and ends at 102400, while
    // 0 is raised to 1024 and 5000 stays as it is.
    const auto size = uint32_t(stored);
    return std::clamp<uint32_t>(size, 1024, 102400);
}

wxFont BoldHeadingFont()
{
    // Scaled returns a new font, so making it bold leaves the shared wxNORMAL_FONT as it was.
    wxFont font = wxNORMAL_FONT->Scaled(1.2f);
    font.MakeBold();
    return font;
}

// The toolkit's own link control keeps its theme's link colours whatever it is
// told; the banner's link is a drawn one in the same place, which takes them.
wxGenericHyperlinkCtrl* DrawnLink(wxHyperlinkCtrl* native)
{
    if (!native)
        return nullptr;
    // Takes over the parent, id and name as well, so a lookup by any of these still finds a link
    // after the exchange.
    auto* link = new wxGenericHyperlinkCtrl(native->GetParent(), native->GetId(), native->GetLabel(), native->GetURL(),
                                            wxDefaultPosition, wxDefaultSize, wxHL_DEFAULT_STYLE, native->GetName());
    if (wxToolTip* tip = native->GetToolTip())
        link->SetToolTip(tip->GetTip());
    // The exchange has to come before Destroy: a window that goes takes its sizer item with it,
    // and the new link would have no place in the layout.
    if (wxSizer* sizer = native->GetContainingSizer())
        sizer->Replace(native, link);
    native->Destroy();
    // Opened through the desktop like every other outside address; an empty address opens nothing.
    link->Bind(wxEVT_HYPERLINK, [](wxHyperlinkEvent& event) {
        // The event is not skipped and so counts as handled, which keeps wxWidgets from launching
        // its own default browser as well.
        if (!event.GetURL().empty())
            IDesktop::S_Get().OpenWithDefaultApplication(event.GetURL());
    });
    return link;
}

// Finds a panel of the resource by its name, at any depth below the frame. With destroyChildren
// the content from the resource is removed, so that code can fill the panel. Gives null when the
// name is not found; Create uses the panels directly and so needs the resource to hold each one it
// names.
wxWindow* Panel(wxWindow* frame, const char* name, bool destroyChildren)
{
    wxWindow* panel = frame->FindWindow(XRCID(name));
    if (panel && destroyChildren)
        panel->DestroyChildren();
    return panel;
}
}  // namespace

wxBEGIN_EVENT_TABLE(CFrmMain, wxFrame)
    EVT_MENU(wxID_EXIT, CFrmMain::OnMenuExit)
    EVT_TIMER(CFrmMain::kInspectorTimerId, CFrmMain::OnInspectorUpdate)
    EVT_TIMER(CFrmMain::kWelcomeTimerId, CFrmMain::OnWelcomeDelay)
    EVT_TIMER(CFrmMain::kShutdownTimerId, CFrmMain::OnShutdownTimer)
    EVT_BUTTON(CFrmMain::kCancelId, CFrmMain::OnButtonCancel)
    EVT_CLOSE(CFrmMain::OnClose)
    EVT_SYS_COLOUR_CHANGED(CFrmMain::OnSysColourChanged)
wxEND_EVENT_TABLE()

void CFrmMain::S_SetConnectionFactory(FConnectionFactory factory)
{
    s_factory = std::move(factory);
}

// Makes no window yet: Create has to follow before anything that touches the panels or the
// notebook.
CFrmMain::CFrmMain()
{
    Init();
}

CFrmMain::CFrmMain(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size, long style)
{
    Init();
    Create(parent, id, title, pos, size, style);
}

// Cuts the ties to objects that outlive the window before its members go. The Sound Library was
// given the raw connection pointer in Run, so it is detached before the connection is deleted.
CFrmMain::~CFrmMain()
{
    m_shutdownTimer.Stop();
    if (IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary)
        library->Detach(*this, *this, *this);
    programConverter::CProgramConverter& converter = programConverter::CProgramConverter::S_Get();
    // Another progress bar may have been set since Create; only this window's own entry is
    // cleared.
    if (converter.GetProgressBar() == this)
        converter.SetProgressBar(nullptr);
    // Reset by hand because m_connection is declared before the other data members and would
    // otherwise be destroyed after them, while its callbacks lead into this window.
    m_connection.reset();
    m_menuHandler.reset();
}

// The ids have to match the EVT_TIMER entries of the event table, which is how each timer reaches
// its handler.
void CFrmMain::Init()
{
    m_inspectorTimer.SetOwner(this, kInspectorTimerId);
    m_welcomeTimer.SetOwner(this, kWelcomeTimerId);
    m_shutdownTimer.SetOwner(this, kShutdownTimerId);
}

// The style argument is not used; the frame's style comes from the resource. Panels are looked up
// first and filled afterwards, since the widgets made here are children of those panels.
bool CFrmMain::Create(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size, long)
{
    SetParent(parent);
    wxXmlResource::Get()->LoadFrame(this, parent, "ID_CFRMMAIN");
    SetTitle(title);
    Move(pos);
    SetSize(size);

    SShellSeams& seams = SShellSeams::S_Get();
    // The window is passed three times because it serves as three separate interfaces; the
    // destructor's Detach mirrors this call.
    if (seams.soundLibrary)
        seams.soundLibrary->Attach(*this, *this, *this);
    programConverter::CProgramConverter::S_Get().SetProgressBar(this);

    m_mainPanel = Panel(this, "ID_PANEL2", false);
    m_tabButtonPanel = Panel(this, "ID_PANEL_NOTEBOOK_BUTTONS", true);
    m_inspectorPanel = Panel(this, "ID_PANEL_INSPECTOR", false);
    m_soundLibraryPanel = Panel(this, "ID_PANEL_SOUND_LIBRARY", true);
    m_welcomePanel = Panel(this, "ID_PANEL_WELCOME_SCREEN", false);
    wxWindow* notebookPanel = Panel(this, "ID_PANEL_NOTEBOOK", true);
    notebookPanel->Hide();
    m_bankSelectorPanel = Panel(this, "ID_PANEL_BANK_SELECTOR", true);
    m_downloadLogPanel = Panel(this, "ID_PANEL_DOWNLOAD_STATUS", false);

    // Made only after the tab button panel was emptied above; as a child of that panel it would
    // have been destroyed with the rest.
    m_downloadButton = CreateDownloadCheckboxButton();
    m_downloadButton->Hide();
    m_welcomePanel->Hide();

    wxWindow* progressPanel = Panel(this, "ID_PROGRESS", true);
    m_progressBar = new CProgressBar(progressPanel);
    m_cancel = new wxButton(progressPanel, kCancelId, "Cancel");
    // Nothing runs yet; the first operation that can be cancelled enables it.
    m_cancel->Disable();
    auto* progressSizer = new wxBoxSizer(wxHORIZONTAL);
    progressSizer->Add(m_progressBar, 1, wxGROW);
    progressSizer->AddSpacer(CCoord(20));
    progressSizer->Add(m_cancel);
    progressPanel->SetSizer(progressSizer);

    m_notebook = new CNotebook(notebookPanel, kNotebookId, wxDefaultPosition, wxDefaultSize, 0, "notebook");

    // The label is written as UTF-8 bytes, so it does not depend on the encoding the compiler
    // assumes for this source.
    if (auto* dismiss = wxDynamicCast(FindWindow(XRCID("ID_UPDATE_MESSAGE_DISMISS_BUTTON")), wxButton))
        dismiss->SetLabel(wxString::FromUTF8("\xE2\x9C\x95"));
    m_updatePanel = FindWindow(XRCID("ID_PANEL_UPDATE_MESSAGE"));
    m_updateText = wxDynamicCast(FindWindow(XRCID("ID_UPDATE_MESSAGE_TEXT")), wxStaticText);
    m_updateButton = wxDynamicCast(FindWindow(XRCID("ID_UPDATE_BUTTON")), wxButton);
    // Holds the drawn replacement, not the control from the resource, which DrawnLink destroys.
    m_updateLink = DrawnLink(wxDynamicCast(FindWindow(XRCID("ID_UPDATE_HISTORY_LINK")), wxHyperlinkCtrl));

    auto* category = new Brusk::Widget::CStaticText(m_bankSelectorPanel, wxID_ANY, "Category");
    category->SetFont(BoldHeadingFont());
    category->SetMinSize(CSize(-1, 20));
    auto* bankSizer = new wxBoxSizer(wxVERTICAL);
    bankSizer->Add(category);
    bankSizer->AddSpacer(CCoord(10));
    // Without a views seam the panel keeps just its heading and m_bankList stays null.
    if (seams.views)
    {
        m_bankList = seams.views->CreateBankList(m_bankSelectorPanel);
        bankSizer->Add(m_bankList, 1, wxGROW);
    }
    m_bankSelectorPanel->SetSizer(bankSizer);
    m_bankSelectorPanel->Hide();

    // The spacers are 20 above and to the left but 10 below and to the right: the button added
    // below brings its own border of 10 on its right and bottom, which makes 20 on every side.
    m_tabButtonSizer = new wxWrapSizer(wxHORIZONTAL);
    auto* tabColumn = new wxBoxSizer(wxVERTICAL);
    tabColumn->AddSpacer(CCoord(20));
    tabColumn->Add(m_tabButtonSizer, 0, wxALIGN_CENTER);
    tabColumn->AddSpacer(CCoord(10));
    auto* tabRow = new wxBoxSizer(wxHORIZONTAL);
    tabRow->AddSpacer(CCoord(20));
    tabRow->Add(tabColumn, 1, wxGROW);
    tabRow->AddSpacer(CCoord(10));
    m_tabButtonPanel->SetSizer(tabRow);
    m_tabButtonSizer->Add(m_downloadButton, 0, wxRIGHT | wxBOTTOM, CCoord(10));
    m_tabButtonPanel->Hide();

    // Emptying the panel removed its child windows but not a sizer the resource may have given it,
    // so one is made only if none is there.
    auto* notebookSizer = notebookPanel->GetSizer();
    if (!notebookSizer)
        notebookPanel->SetSizer(notebookSizer = new wxBoxSizer(wxVERTICAL));
    notebookSizer->Add(m_notebook, 1, wxGROW);

    m_inspectorPanel->SetMinSize(CSize(450, -1));
    auto* info = new Brusk::Widget::CStaticText(m_inspectorPanel, wxID_ANY, "Info");
    info->SetFont(BoldHeadingFont());
    info->SetMinSize(CSize(-1, 20));
    // Here the sizer has to come from the resource; unlike the notebook panel, no fallback is
    // made.
    wxSizer* inspectorSizer = m_inspectorPanel->GetSizer();
    inspectorSizer->Add(info);
    inspectorSizer->AddSpacer(CCoord(10));
    m_inspector = new Brusk::FileManager::View::CInspector(m_inspectorPanel, wxID_ANY);
    inspectorSizer->Add(m_inspector, 1, wxGROW);

    // Emptied just before CreatePanels fills it; the lookup above left its children in place.
    m_downloadLogPanel->DestroyChildren();
    if (seams.soundLibrary)
        seams.soundLibrary->CreatePanels(m_soundLibraryPanel, m_downloadLogPanel, *this, *this, *this);
    // The id limits the binding: only selection events that carry 25000 reach the handler.
    Bind(Brusk::FileManager::View::EVT_SOUNDLIBRARYPANEL_ITEM_SELECTED, &CFrmMain::OnFileSelected_SoundLibrary, this,
         25000);
    m_soundLibraryPanel->Hide();
    m_downloadLogPanel->Hide();
    BindCommands();
    SetupWelcomeMessage();
    SetColors();
    CheckIfApplicationNeedsUpdate();
    return true;
}

// Neither stores nor places the button; the caller assigns it to m_downloadButton and adds it to
// the tab sizer.
Brusk::Widget::CCheckboxButton* CFrmMain::CreateDownloadCheckboxButton()
{
    auto* button = new Brusk::Widget::CCheckboxButton(m_tabButtonPanel, wxID_ANY, "SHOW DOWNLOADS");
    button->Bind(wxEVT_BUTTON, &CFrmMain::OnButtonDownloadLog, this);
    return button;
}

// Has to run before any close, because OnClose reads the inspector's menu state through
// m_menuHandler without a null check.
void CFrmMain::PreRun()
{
    m_menuHandler = std::make_unique<CMenuHandler>(GetMenuBar(), m_notebook, m_config);
    m_menuHandler->OnInit();
    if (IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary)
        library->SetSoundLibraryMenu(m_menuHandler.get());
    // Starts hidden; Run applies the stored choice later.
    ShowInspector(false);
}

// Restores the stored state and makes the connection. Everything the connection is configured with
// is gathered first, and what depends on it is guarded, since it may be null.
void CFrmMain::Run(const wxSize& size, const wxPoint& pos)
{
    Move(pos);
    SetSize(size);
    SetMinSize(CSize(750, 600));

    // Tried in order: the stored folder, the documents folder, the current directory. The result
    // is used only if a connection comes about below.
    wxString workingDir = CApp::Load(CApp::eRegString_WorkingDir);
    if (workingDir.empty() || !Brusk::FileSystem::Fix_DoesDirExist(workingDir))
    {
        workingDir = wxStandardPaths::Get().GetDocumentsDir();
        if (!Brusk::FileSystem::Fix_DoesDirExist(workingDir))
            workingDir = wxFileName::GetCwd();
    }
    m_latestInstrumentId = CApp::Load(CApp::eRegLong_LatestInstrumentID);
    IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary;
    if (library)
        library->SetBrowserProductId(m_latestInstrumentId);
    SetStatusLabel("Please connect your Tavlo instrument to the USB port.", 0);

    // The same flag opens up the product checks and picks the filter below, so that both accept
    // the same range of instruments. Set before the connection is made.
    Brusk::Product::SetGenericAllowed(m_config.generic);
    Brusk::Product::SetAllFileVersionsAllowed(m_config.generic);
    const Brusk::USB::CDeviceSpec filter =
        m_config.generic ? Brusk::USB::CDeviceSpec(Brusk::USB::kAnyInstrument, Pellix::USB::EInterfaceType(0))
                         : Brusk::USB::CDeviceSpec(Pellix::USB::EInterfaceType(0), Pellix::kKnownInstrumentIds,
                                                   Pellix::kKnownInstrumentIdCnt);
    const PM::CProtocolSpec protocols(PM::CProtocolSpec::eFileTransfer | PM::CProtocolSpec::eDisplay);
    const PM::CFeatureSpec features(126);
    Brusk::FileManager::SConfig settings;
    settings.uniqueNames = false;
    settings.useFileCacheOnUpload = true;
    settings.cacheFolder = CApp::Load(CApp::eRegString_FileCacheDir);
    settings.cacheSize = ClampCacheSize(CApp::Load(CApp::eRegLong_FileCacheMaxSize));
    const PM::EPortMode mode = m_config.multiple ? PM::ePortMode_Multi : PM::ePortMode_Single;
    try
    {
        m_connection = MakeConnection(filter, protocols, features, *this, *this, settings, mode);
    }
    catch (...)
    {
        // The window runs without a connection.
        m_connection.reset();
    }
    // A dropped program being converted goes on to the instrument once the conversion returns: the connection
    // holds it as work in hand, so that a close meanwhile is refused as for any other.
    if (m_connection)
        m_connection->AddWorkKeeper([] { return programConverter::CProgramConverter::S_Get().IsBusy(); });
    // The library gets a plain pointer; this window stays the owner.
    if (m_connection && library)
        library->SetProtocolManager(m_connection.get());
    MyOnInspector(CApp::Load(CApp::eRegBool_ShowInspector));
    if (m_connection)
        m_connection->SetWorkingDir(workingDir);
    m_running = true;
    // Refusals are counted per run, so the limit in OnClose starts from zero here.
    m_refusedCloses = 0;
}

void CFrmMain::RefreshUI()
{
    // Frozen during the layout so that the panel is repainted once, not for each child that moves.
    m_mainPanel->Freeze();
    m_mainPanel->Layout();
    m_mainPanel->Thaw();
}

wxString CFrmMain::GetStatusLabel(int field) const
{
    return GetStatusBar() ? GetStatusBar()->GetStatusText(field) : wxString();
}

bool CFrmMain::IsConnected()
{
    return m_connection && m_connection->IsConnected();
}

// A connected instrument comes first, then the product chosen in the browser, and without a
// library the id read by Run.
long CFrmMain::ProductId()
{
    if (IsConnected())
        return long(Brusk::Product::GetId());
    IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary;
    return library ? library->GetBrowserProductId() : m_latestInstrumentId;
}

void CFrmMain::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    // Skipped so that the default handling still runs, which passes the colour change on to the
    // child windows.
    event.Skip();
    SetColors();
    Refresh();
}

// Sends Exit through the same path as the window's close box, with a close that can be refused.
void CFrmMain::OnMenuExit(wxCommandEvent&)
{
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, GetId());
    close.SetEventObject(this);
    close.SetCanVeto(true);
    OnClose(close);
}

// Asks the connection to shut down, and a non-zero answer refuses the close. After two refusals
// the connection is no longer asked: closes one and two raise the count to 1 and 2, and the third
// skips Shutdown, saves the settings and goes straight to OnShutdown.
void CFrmMain::OnClose(wxCloseEvent& event)
{
    SetStatusLabel("Quitting...", 0);
    {
        // The block releases the mutex before Shutdown is called; std::mutex is not recursive, so
        // a callback that locked it on this thread would otherwise hang.
        std::lock_guard lock(m_progressMutex);
        m_transferCancelled = false;
    }
    if (m_refusedCloses < 2 && m_connection && m_connection->Shutdown() != 0)
    {
        if (event.CanVeto())
            event.Veto();
        // Counted even when the event could not be vetoed; nothing has been saved at this point.
        ++m_refusedCloses;
        SetStatusLabel("Quit cancelled.", 0);
        return;
    }
    IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary;
    if (library)
        library->StopBackgroundThreads();
    CApp::Save(CApp::eRegLong_LatestInstrumentID, library ? library->GetBrowserProductId() : m_latestInstrumentId);
    // Without a connection no folder was in use, so the stored one is left alone.
    if (m_connection)
        CApp::Save(CApp::eRegString_WorkingDir, m_connection->GetWorkingDir());
    CApp::Save(CApp::eRegBool_ShowInspector, m_menuHandler->IsInspectorChecked());
    if (Brusk::CApplication* app = Brusk::CApplication::S_Get())
        app->SaveWindowState(GetPosition(), GetSize(), false);
    // When the connection agreed to shut down, the window does not go here: OnShutdown is the
    // connection's callback and is left to it. It is called directly only when there is no
    // connection or its refusals were overruled.
    if (m_refusedCloses >= 2 || !m_connection)
        OnShutdown();
}

void CFrmMain::ModalDepth_OnOutermost()
{
    // Told inside the caller of the loop that ended: the shut-down comes on the next turn.
    if (m_shutdownWaits)
        m_shutdownTimer.StartOnce(1);
}

void CFrmMain::OnShutdownTimer(wxTimerEvent&)
{
    // Asked again because OnShutdown may have completed between the start of the timer and this
    // event.
    if (m_shutdownWaits)
        OnShutdown();
}

wxString& PendingInstallerPath()
{
    // Created on first use and returned by reference, so that callers can set and clear the one
    // shared path.
    static wxString s_path;
    return s_path;
}

// Can be reached from the connection, from OnClose and from the timer, and may be called
// repeatedly: m_shutdown lets the final part run once, and m_shutdownWaits marks a call that was
// put off.
void CFrmMain::OnShutdown()
{
    if (m_shutdown)
        return;
    // A close handled inside a dialog's loop or a yield (a feature packing, a
    // conversion's progress) returns into code that still uses this window,
    // its connection and its views: they go once that code has returned.
    if (Brusk::Widget::CModalDepth::Nested())
    {
        m_shutdownWaits = true;
        // A yield is not counted: its end is not heard, so the check comes again.
        if (Brusk::Widget::CModalDepth::Get() == 0)
            m_shutdownTimer.StartOnce(kShutdownRetryMs);
        // Inside a dialog no timer is started here; ModalDepth_OnOutermost starts it when the last
        // loop ends.
        return;
    }
    m_shutdownWaits = false;
    // Set before the message box below, which runs an event loop of its own: a further call during
    // it returns at once.
    m_shutdown = true;
    // The installer is checked while the window still stands, so a refusal has somewhere to show.
    const wxString installer = PendingInstallerPath();
    // The path was copied above, so clearing the shared string does not affect the copy.
    PendingInstallerPath().clear();
    const IDesktop& desktop = IDesktop::S_Get();
    const bool open = !installer.empty() && desktop.IsInstallerSignatureValid(installer);
    if (!installer.empty() && !open)
        wxMessageBox("The downloaded installer could not be verified and was not opened.", "Korvalo",
                     wxOK | wxICON_WARNING, nullptr);
    // A top-level window is only queued for deletion here, and the lines after it use just locals
    // and the desktop object, not the window.
    Destroy();
    if (open)
        desktop.OpenWithDefaultApplication(installer);
}
