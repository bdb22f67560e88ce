/*
 * Builds the page of one partition and keeps its panes, usage strip and progress display in step
 * with the file manager. Commands from the panes go down through Forward to the connection, and
 * the answers come back through the ICallback methods, which update the strip or the progress
 * display where needed and pass the report on to the panes. m_selectionSource records whether the
 * user last worked in the left pane, the right pane or the Sound Library, and GetFocused derives
 * from it the pane that answers queries. Until ConnectFileManagerCommand has been called,
 * forwarded commands end in kResult_NotConnected.
 */
#include "External/Brusk/FileManager/View/PartitionCtrl.h"
#include "External/Brusk/FileManager/View/ReplaceWithFileEvent.h"

#include "External/Brusk/Art/ArtProvider.h"
#include "External/Brusk/FileManager/View/SoundLibraryLink.h"
#include "External/Brusk/FileManager/View/Usage.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/Widget/Geometry.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace Brusk::FileManager::View
{
using Widget::CCoord;
using Widget::CSize;

// wxNewEventType hands these ids out at run time, so they can be compared and bound but not used
// as case labels, and their numbers may differ from one run to the next.
const wxEventType EVT_PARTITIONCTRL_SELECTION_CHANGE = wxNewEventType();
const wxEventType EVT_PARTITIONCTRL_DOWNLOAD_MODE_ENABLE = wxNewEventType();
const wxEventType EVT_PARTITIONCTRL_SELECTION_REPLACE = wxNewEventType();
const wxEventType EVT_PARTITIONCTRL_SELECTION_REPLACE_WITH_FILE = wxNewEventType();
const wxEventType EVT_PARTITIONCTRL_SELECTION_RELINK = wxNewEventType();
const wxEventType EVT_PARTITIONCTRL_SELECTION_RELINK_DEP = wxNewEventType();
const wxEventType EVT_PARTITIONCTRL_BUTTON_WARNING = wxNewEventType();
const wxEventType EVT_PARTITIONCTRL_BUTTON_WARNING2 = wxNewEventType();

// Needs the default constructor, which leaves the page without child windows.
wxIMPLEMENT_DYNAMIC_CLASS(CPartitionCtrl, wxPanel);

namespace
{
// Bind takes the event class from the type of its tag, and a plain wxEventType carries none.
// Wrapping the id here lets the handlers take a wxCommandEvent.
template <class Event>
wxEventTypeTag<wxCommandEvent> Command(Event type)
{
    return wxEventTypeTag<wxCommandEvent>(type);
}
}  // namespace

// Creates the panes and the strip, lays them out, binds the events and ends in the unconnected
// state: controls off, empty gauge, right pane hidden. The order matters, since Disable,
// InitGaugeLabels and UpdateSplitPane all use the child windows made above them.
CPartitionCtrl::CPartitionCtrl(bool roundGauge, wxWindow* parent, ISoundLibraryPanel* soundLibraryPanel,
                               CBankListCtrl* bankList, int id, const wxPoint& pos, const wxSize& size, long style)
    : m_soundLibraryPanel(soundLibraryPanel), m_bankList(bankList), m_roundGauge(roundGauge), m_splitPane(true)
{
    wxPanel::Create(parent, id, pos, size, style, "panel");
    // Stands in for the real name in the format question and the usage text until the first
    // successful OnPartitionState replaces m_info.
    m_info.m_props.m_name = "Partition";
    m_left = new CLibrarianCtrl(this, kLeftPaneId);
    m_right = new CLibrarianCtrl(this, kRightPaneId);
    for (CLibrarianCtrl* pane : {m_left, m_right})
    {
        pane->ConnectSoundLibraryPanel(soundLibraryPanel);
        // The page is the drag parent of both lists, so one list can learn through
        // IsSiblingDragging and GetSiblingDragCnt about a drag that began in either pane.
        pane->GetList()->SetDragDrop(this);
    }
    auto* strip = new wxPanel(this, wxID_ANY);
    strip->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    // This text is measured by SetSizerAndFit below and then replaced by InitGaugeLabels before
    // the constructor ends.
    m_usageText = new wxStaticText(strip, kUsageTextId, "XXX.XX MB used, XXX.XX MB free.");
    // The kind of gauge is fixed for the life of the page. Everything after this uses it through
    // CUsageBase, apart from the layout and the text, which also follow roundGauge.
    if (roundGauge)
        m_gauge = new CUsageCircle(strip, kGaugeId, wxDefaultPosition, CSize(29, 29), wxTAB_TRAVERSAL);
    else
        m_gauge = new CUsageBar(strip, kGaugeId, wxDefaultPosition, CSize(350, 8), wxTAB_TRAVERSAL);
    Art::CArtProvider* art = Art::CArtProvider::S_Get();
    m_tipIcon = new wxStaticBitmap(strip, wxID_ANY, *art->GetBitmap32(Art::kTip));
    m_warningIcon = new wxStaticBitmap(strip, wxID_ANY, *art->GetBitmap32(Art::kWarning));
    m_warningText = new wxStaticText(strip, wxID_ANY,
                                     " WARNING: One or more sounds seem to be broken. \n"
                                     " Please delete the broken sounds and restart your Tavlo unit. ");
    m_button1 = new wxButton(strip, kButton1Id, "Button 1");
    m_button2 = new wxButton(strip, kButton2Id, "Button 2");
    // Hidden windows take no room in a sizer, so the warning area stays closed up until
    // ShowWarning shows parts of it and calls Layout.
    for (wxWindow* hidden : std::initializer_list<wxWindow*>{m_tipIcon, m_warningIcon, m_warningText, m_button1, m_button2})
        hidden->Hide();

    auto* panes = new wxBoxSizer(wxHORIZONTAL);
    panes->Add(m_left, 1, wxEXPAND);
    panes->Add(m_right, 1, wxEXPAND | wxLEFT, CCoord(20));
    auto* body = new wxBoxSizer(wxVERTICAL);
    body->Add(panes, 1, wxEXPAND);
    auto* stripRow = new wxBoxSizer(wxHORIZONTAL);
    stripRow->Add(strip, 1, wxEXPAND | wxRIGHT, CCoord(20));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 1, wxEXPAND);
    top->AddSpacer(CCoord(10));
    top->Add(stripRow, 0, wxEXPAND);

    // With the round gauge the row runs across: gauge, text, icons, warning, buttons. With the bar
    // it runs down, the text above the bar. The strip's own sizer further down has the opposite
    // direction, so its two spacers of 10 pad the row on the sides that the row's own spacers do
    // not reach.
    auto* row = new wxBoxSizer(roundGauge ? wxHORIZONTAL : wxVERTICAL);
    const int centred = roundGauge ? wxALIGN_CENTER_VERTICAL : wxALIGN_CENTER_HORIZONTAL;
    row->AddSpacer(CCoord(10));
    if (roundGauge)
    {
        row->Add(m_gauge, 0, wxALIGN_CENTER_VERTICAL);
        row->AddSpacer(CCoord(5));
        row->Add(m_usageText, 0, wxALIGN_CENTER_VERTICAL | wxALL, CCoord(5));
    }
    else
    {
        row->Add(m_usageText, 0, wxBOTTOM, CCoord(2));
        row->Add(m_gauge);
    }
    row->AddSpacer(CCoord(15));
    for (wxWindow* icon : {static_cast<wxWindow*>(m_tipIcon), static_cast<wxWindow*>(m_warningIcon)})
        row->Add(icon, 0, centred | wxLEFT, CCoord(10));
    row->Add(m_warningText, 1, wxEXPAND | wxLEFT, CCoord(10));
    // Button 2 is added first, so button 1 ends up outermost: at the right in a horizontal row, at
    // the bottom in a vertical one.
    for (wxWindow* button : {m_button2, m_button1})
        row->Add(button, 0, centred | wxLEFT, CCoord(10));
    row->AddSpacer(CCoord(15));
    row->AddSpacer(CCoord(10));
    auto* stripSizer = new wxBoxSizer(roundGauge ? wxVERTICAL : wxHORIZONTAL);
    stripSizer->AddSpacer(CCoord(10));
    stripSizer->Add(row, 0);
    stripSizer->AddSpacer(CCoord(10));
    strip->SetSizer(stripSizer);
    // The fit is made while the right pane still counts as shown, so it measures both panes. The
    // split is switched off only at the end of the constructor.
    SetSizerAndFit(top);
    Centre(wxBOTH);

    // Command events travel up from child to parent, which is how the panes' events arrive here.
    // The pane id filters them and also tells OnItemSelected which side was used.
    Bind(Command(EVT_FILELISTCTRL_ITEM_SELECTED), &CPartitionCtrl::OnItemSelected, this, kLeftPaneId);
    Bind(Command(EVT_FILELISTCTRL_ITEM_SELECTED), &CPartitionCtrl::OnItemSelected, this, kRightPaneId);
    for (int pane : {kLeftPaneId, kRightPaneId})
    {
        Bind(Command(EVT_FILELISTCTRL_ITEM_DESELECTED), &CPartitionCtrl::OnSelectionChanged, this, pane);
        Bind(Command(EVT_LIBRARIANCTRL_SELECTION_LOST_PERHAPS), &CPartitionCtrl::OnSelectionChanged, this, pane);
        Bind(Command(EVT_FILELISTCTRL_REFRESH), &CPartitionCtrl::OnRefresh, this, pane);
    }
    // Bound without an id, so OnIssueCommand has to tell the panes apart by the event object.
    Bind(Command(EVT_LIBRARIANCTRL_ISSUE_COMMAND), &CPartitionCtrl::OnIssueCommand, this);
    // A request added to this list also needs a branch in OnPaneRequest, because a type that is
    // not recognised there goes up as a relink of dependencies.
    for (wxEventType request : {EVT_LIBRARIANCTRL_SELECTION_REPLACE, EVT_LIBRARIANCTRL_SELECTION_REPLACE_WITH_FILE,
                                EVT_LIBRARIANCTRL_SELECTION_RELINK, EVT_LIBRARIANCTRL_SELECTION_RELINK_DEP})
        Bind(Command(request), &CPartitionCtrl::OnPaneRequest, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Post(EVT_PARTITIONCTRL_BUTTON_WARNING); }, kButton1Id);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Post(EVT_PARTITIONCTRL_BUTTON_WARNING2); }, kButton2Id);

    Disable();
    InitGaugeLabels();
    m_gauge->SetToolTip("No synth connected");
    m_splitPane = false;
    UpdateSplitPane();
}

// m_bankList is a weak reference and reads as null if the bank list was destroyed first. The panes
// are child windows that go only with the base class, after this body, so their pointers still
// hold here.
CPartitionCtrl::~CPartitionCtrl()
{
    // The shared bank list outlives the pages of one connection.
    if (m_bankList)
        for (CLibrarianCtrl* pane : {m_left, m_right})
            m_bankList->RemoveListener(pane);
}

// Wiring.

void CPartitionCtrl::ConnectFileManagerCommand(ICommand* command, unsigned partition)
{
    // The command must not be null, as it is used at once. The page registers itself as the one
    // callback for the partition, and the panes get the page as their command instead of the
    // connection. A pane that calls RegisterCallback therefore reaches the page's own version,
    // which only reports success and leaves this registration in place.
    m_command = command;
    m_partition = partition;
    command->RegisterCallback(partition, static_cast<ICallback*>(this));
    for (CLibrarianCtrl* pane : {m_left, m_right})
    {
        pane->SetPartition(partition);
        pane->ConnectFileManagerCommand(this);
    }
}

void CPartitionCtrl::Hack_ConnectCommandEx(ICommandEx* command)
{
    m_left->Hack_ConnectCommandEx(command);
    m_right->Hack_ConnectCommandEx(command);
}

void CPartitionCtrl::ConnectProgress(ProtocolManager::IProgress* progress)
{
    m_progress = progress;
    m_left->ConnectProgress(progress);
    m_right->ConnectProgress(progress);
}

void CPartitionCtrl::SetConfig(const SConfig& config)
{
    // The page keeps a copy because it consults the settings later: dualViewSupported in Listeners
    // and ConnectToBankList, cleanFormatCancellable in CancelFor. Set the configuration before
    // those are reached.
    m_config = config;
    m_left->SetConfig(config);
    m_right->SetConfig(config);
}

void CPartitionCtrl::SetLoadOnArrowKeys(bool on)
{
    m_left->SetLoadOnArrowKeys(on);
    m_right->SetLoadOnArrowKeys(on);
}

void CPartitionCtrl::Hack_SetBankTranslation(const unsigned* table, unsigned count)
{
    m_left->Hack_SetBankTranslation(table, count);
    m_right->Hack_SetBankTranslation(table, count);
}

void CPartitionCtrl::SetExpanded(bool expanded)
{
    m_left->SetExpanded(expanded);
    m_right->SetExpanded(expanded);
}

bool CPartitionCtrl::SetSplitPane(bool split)
{
    m_splitPane = split;
    UpdateSplitPane();
    return m_splitPane;
}

// Brings the windows in line with m_splitPane. It is called again after each successful partition
// report, so it has to give the same result when nothing has changed.
void CPartitionCtrl::UpdateSplitPane()
{
    m_right->Show(m_splitPane);
    const wxSize size = GetSize();
    if (m_splitPane)
    {
        // Integer division drops an odd pixel: a width of 801 gives each pane 400. Layout below
        // then shares out the real space, as both panes have proportion 1.
        m_left->SetSize(size.x / 2, size.y);
        m_right->SetSize(size.x / 2, size.y);
    }
    else
        m_left->SetSize(size);
    // An explicit minimum of 0 by 0, unlike wxDefaultSize, keeps the sizer from taking a pane's
    // best size as its lower limit, so the panes can shrink with the window and share the width
    // evenly.
    m_left->SetMinSize(wxSize(0, 0));
    m_right->SetMinSize(wxSize(0, 0));
    Layout();
}

void CPartitionCtrl::SetShowDeletedSpace(bool show)
{
    // Showing deleted space and counting it as free exclude each other, hence the negation. The
    // gauge holds the flag, and UsageStyle reads it back whenever a usage text is made.
    m_gauge->SetInterpretDeletedAsFree(!show);
    m_gauge->SetBrightColors(show);
}

void CPartitionCtrl::ConnectToBankList()
{
    if (!m_bankList)
        return;
    // The bank list is shared between pages, so the page that takes it over first drops the
    // listeners of the page before it. The right pane joins only when two views are supported,
    // matching the panes that Listeners returns.
    m_bankList->ClearListeners();
    m_bankList->AddListener(m_left);
    if (m_config.dualViewSupported)
        m_bankList->AddListener(m_right);
    // The selector is filled only when the left pane has a partition number other than 0xFFFFFFFF
    // and does not choose banks through a drop-down of its own.
    if (m_left->GetPartInfo().m_partition != 0xFFFFFFFF && !m_left->UseDropDownBankChooser())
        m_bankList->UpdateBankSelector(m_left->GetPartInfo(), m_left->GetFiles(), unsigned(m_left->GetCurrentBank()));
}

// Commands.

void CPartitionCtrl::SelectAllFiles(bool all)
{
    // With source 2 the selection lives in the Sound Library, and the panes must keep theirs.
    // Without this test GetFocused would answer with the left pane.
    if (m_selectionSource == 2)
    {
        if (m_soundLibraryPanel)
            m_soundLibraryPanel->SelectAllFiles(all);
        return;
    }
    CLibrarianCtrl* active = GetFocused();
    all ? active->ListCtrlSelectAll() : active->ListCtrlSelectNone();
    // The other pane is cleared in both cases, so that at most the active pane holds a selection,
    // which is the one GetSelection reads.
    Other(active)->ListCtrlSelectNone();
}

void CPartitionCtrl::SetFocusToList()
{
    if (m_selectionSource == 2)
        return;
    GetFocused()->ListCtrlSetFocused(true);
    Other(GetFocused())->ListCtrlSetFocused(false);
}

void CPartitionCtrl::OnFileSelected_SoundLibrary(wxCommandEvent&)
{
    // From here on SelectAllFiles goes to the Sound Library and SetFocusToList does nothing, until
    // an item or a command in a pane sets the source back to 0 or 1.
    m_selectionSource = 2;
    Post(EVT_PARTITIONCTRL_SELECTION_CHANGE);
}

// True means only that the erase command was accepted. It runs asynchronously, and its outcome
// arrives through OnCommandCompleted.
bool CPartitionCtrl::CleanPartition()
{
    if (!m_command)
        return false;
    if (m_command->EraseDeletedBlocksAsync(m_partition) != ICommand::kResult_Success)
    {
        if (m_progress)
            m_progress->OnStatusLabel("Unable to issue erase command.");
        return false;
    }
    return true;
}

bool CPartitionCtrl::FormatPartition()
{
    wxMessageDialog ask(this,
                        wxString::Format("Are you sure you want to format the %s partition? All files will be lost.",
                                         m_info.m_props.GetName()),
                        "Format", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    // No is the default button, and closing the dialog counts as a refusal too, since only
    // wxID_YES goes on.
    if (ask.ShowModal() != wxID_YES)
    {
        if (m_progress)
            m_progress->OnStatusLabel("Format cancelled.");
        return false;
    }
    // A missing connection and a refused command end in the same message. Success means that the
    // format was started, not that it is done.
    if (!m_command || m_command->FormatAsync(m_partition) != ICommand::kResult_Success)
    {
        if (m_progress)
            m_progress->OnStatusLabel("Unable to issue format command.");
        return false;
    }
    return true;
}

// Level 0 clears the area, 1 shows the tip icon and 2 the warning icon; the text shows for any
// level but 0. The buttons follow their own flags, so level 1 with showButton1 gives the tip, the
// text and button 1.
void CPartitionCtrl::ShowWarning(const SWarning& warning)
{
    m_warningIcon->Show(warning.level == 2);
    m_tipIcon->Show(warning.level == 1);
    m_warningIcon->SetToolTip(warning.text);
    m_tipIcon->SetToolTip(warning.text);
    m_warningText->SetLabel(warning.text);
    m_warningText->Show(warning.level != 0);
    m_button1->SetLabel(warning.button1Label);
    m_button2->SetLabel(warning.button2Label);
    m_button1->Show(warning.showButton1);
    m_button2->Show(warning.showButton2);
    // Showing or hiding a window does not move its neighbours, so the sizers have to run again
    // after the changes above.
    Layout();
    Refresh();
    if (warning.level != 0 && warning.sortOnFileErrors)
    {
        m_left->SetSortOnFileErrors();
        m_right->SetSortOnFileErrors();
    }
}

void CPartitionCtrl::EnableControls(EEnable enable)
{
    // Going through unsigned rejects negative values as well: -1 becomes the largest unsigned
    // value and so lies above kEnableDownload, which is 2.
    if (unsigned(enable) > kEnableDownload)
        return;
    const bool on = enable != kDisable;
    for (wxWindow* control : std::initializer_list<wxWindow*>{m_usageText, m_warningText, m_button1, m_button2,
                                                              m_tipIcon, m_warningIcon})
        control->Enable(on);
    for (CLibrarianCtrl* pane : {m_left, m_right})
    {
        pane->Enable(on);
        // Set on every call, so leaving download mode needs no step of its own: both kEnable and
        // kDisable pass false here.
        pane->SetDownloading(enable == kEnableDownload);
    }
}

void CPartitionCtrl::Disable()
{
    EnableControls(kDisable);
}

// Queries.

uint64_t CPartitionCtrl::GetFreeBytes() const
{
    // Works on the last successful report, because a failed one leaves m_info as it was.
    return FreeBytes(m_info);
}

std::vector<IPartitionPage::SFileSpec> CPartitionCtrl::GetSelection() const
{
    // Reads the focused pane only. With the Sound Library as the source that is the left pane, so
    // a caller who cares has to check GetSelectionSource first.
    std::vector<SFileSpec> out;
    GetFocused()->GetSelectedEntries(out);
    return out;
}

std::vector<IPartitionPage::SFileSpec> CPartitionCtrl::GetSelectionInclEmpty() const
{
    std::vector<SFileSpec> out;
    GetFocused()->GetSelectedEntriesInclEmpty(out);
    return out;
}

// The panes' commands go on to the connection unchanged.

template <class Call>
ICommand::EResult CPartitionCtrl::Forward(Call call) const
{
    // The one place that tests for a connection, which lets the commands below use the reference
    // without a check of their own.
    return m_command ? call(*m_command) : ICommand::kResult_NotConnected;
}

ICommand::EResult CPartitionCtrl::DownloadAsyncEx(SDownloadSpec const& target, CLocalFileCollection const& files,
                                                  EReplace replace)
{
    return Forward([&](ICommand& c) { return c.DownloadAsyncEx(target, files, replace); });
}
ICommand::EResult CPartitionCtrl::UploadAsync(SFileSpecList const& files, EFolderMode mode, FileSystem::CFolder const&)
{
    return Forward([&](ICommand& c) { return c.UploadAsync(files, mode, FileSystem::CFolder()); });
}
ICommand::EResult CPartitionCtrl::UploadStreamAsync(SFileSpec const& file, Stream::IOutput* stream)
{
    return Forward([&](ICommand& c) { return c.UploadStreamAsync(file, stream); });
}
ICommand::EResult CPartitionCtrl::DeleteAsync(SFileSpecList const& files)
{
    return Forward([&](ICommand& c) { return c.DeleteAsync(files); });
}
ICommand::EResult CPartitionCtrl::SwapAsync(SFileSpecList const& first, SFileSpecList const& second)
{
    return Forward([&](ICommand& c) { return c.SwapAsync(first, second); });
}
ICommand::EResult CPartitionCtrl::MoveAsync(SFileSpecList const& from, SFileSpecList const& to)
{
    return Forward([&](ICommand& c) { return c.MoveAsync(from, to); });
}
ICommand::EResult CPartitionCtrl::CopyAsync(SFileSpecList const& from, SFileSpecList const& to)
{
    return Forward([&](ICommand& c) { return c.CopyAsync(from, to); });
}
ICommand::EResult CPartitionCtrl::SetFilePropsAsync(uint32_t props, SFileSpecList const& files,
                                                    wxArrayString const& names, std::vector<unsigned> const& categories)
{
    return Forward([&](ICommand& c) { return c.SetFilePropsAsync(props, files, names, categories); });
}
ICommand::EResult CPartitionCtrl::EraseDeletedBlocksAsync(unsigned partition)
{
    return Forward([&](ICommand& c) { return c.EraseDeletedBlocksAsync(partition); });
}
ICommand::EResult CPartitionCtrl::FormatAsync(unsigned partition)
{
    return Forward([&](ICommand& c) { return c.FormatAsync(partition); });
}
ICommand::EResult CPartitionCtrl::GetDependencyAsync(SFileSpecList const& files)
{
    return Forward([&](ICommand& c) { return c.GetDependencyAsync(files); });
}
ICommand::EResult CPartitionCtrl::GetPartitionStateAndFileListAsync(unsigned partition)
{
    return Forward([&](ICommand& c) { return c.GetPartitionStateAndFileListAsync(partition); });
}
wxString CPartitionCtrl::GetCommandErrorString(ICommand::EResult result)
{
    // The static lookup also works without a connection, so a kResult_NotConnected from Forward
    // can still be put into words.
    return m_command ? m_command->GetCommandErrorString(result) : S_GetCommandErrorString(result);
}
ICommand::EResult CPartitionCtrl::SetFocusAsync(SFileSpec const& file)
{
    return Forward([&](ICommand& c) { return c.SetFocusAsync(file); });
}
ICommand::EResult CPartitionCtrl::GetFocusAsync(unsigned partition)
{
    return Forward([&](ICommand& c) { return c.GetFocusAsync(partition); });
}
wxString CPartitionCtrl::GetDetailedErrorString() const
{
    return m_command ? m_command->GetDetailedErrorString() : wxString();
}

// The file manager's reports.

std::vector<CLibrarianCtrl*> CPartitionCtrl::Listeners() const
{
    // Used for partition and file reports. States and command reports go to both panes whatever
    // the configuration says.
    if (m_config.dualViewSupported)
        return {m_left, m_right};
    return {m_left};
}

SUsageStyle CPartitionCtrl::UsageStyle() const
{
    // Takes the name from m_info and the reading of deleted space from the gauge, so both must be
    // up to date before a usage text is made.
    return {m_roundGauge, m_gauge->GetInterpretDeletedAsFree(), m_info.m_props.GetName()};
}

void CPartitionCtrl::ShowUsage(const SUsageDisplay& usage)
{
    m_gauge->SetUsage(usage.free, usage.deleted, usage.used);
    m_usageText->SetLabel(usage.text);
}

void CPartitionCtrl::InitGaugeLabels()
{
    ShowUsage(EmptyUsage(UsageStyle(), m_entryUsage));
}

void CPartitionCtrl::OnPartitionState(unsigned partition, ICallback::EResult result,
                                      Protocol::FileTransfer::CPartInfo const& info,
                                      Protocol::FileTransfer::CFilePtrList const& files, wxString const& text,
                                      bool ownChange)
{
    if (result != ICallback::kResult_Success)
    {
        // After a failure the figures are emptied and cleaning is barred, but m_info, the rename
        // support and the kind of usage stay as last reported.
        InitGaugeLabels();
        m_gauge->SetToolTip(wxString());
        m_cleanEnabled = false;
    }
    else
    {
        m_renameSupported = info.m_props.IsRenameSupported();
        m_entryUsage = info.m_props.IsEntryUsage();
        // Must come before UsageStyle below, which takes the partition name from m_info; otherwise
        // the usage text would be made with the previous name.
        m_info = info;
        UpdateSplitPane();
        const SUsageDisplay usage = PartitionUsage(UsageStyle(), info, files.GetCnt());
        ShowUsage(usage);
        m_gauge->SetToolTip(usage.tooltip);
        m_cleanEnabled = usage.cleanEnabled;
    }
    // The panes get the report with its result even after a failure, so that they can react to it
    // themselves.
    for (CLibrarianCtrl* pane : Listeners())
        pane->OnPartitionState(partition, result, info, files, text, ownChange);
    // Told last, when the page and the panes already hold the new state. The Layout follows in
    // case the panel changed something on the page.
    if (m_soundLibraryPanel)
    {
        m_soundLibraryPanel->OnPartitionChange();
        Layout();
    }
}

void CPartitionCtrl::OnFileState(unsigned partition, Protocol::FileTransfer::CFile const& file)
{
    for (CLibrarianCtrl* pane : Listeners())
        pane->OnFileState(partition, file);
}

bool CPartitionCtrl::OnCommandProgress(unsigned partition, ECommand command, SInfo const& info)
{
    m_left->OnCommandProgress(partition, command, info);
    m_right->OnCommandProgress(partition, command, info);
    // The answer is false whatever the panes do with the report.
    return false;
}

void CPartitionCtrl::OnState(unsigned partition, EState state, wxString const& text)
{
    m_fileManagerState = state;
    switch (state)
    {
    case kState_Ready:
        if (m_progress)
        {
            // Without entry usage every Ready turns cancelling off. With it, cancelling is turned
            // off only if OnCommandStarted had turned it on, and a success text held back by
            // OnCommandCompleted is shown now.
            if (!m_entryUsage)
                m_progress->OnCancelEnable(false);
            else
            {
                if (m_cancelEnabled)
                    m_progress->OnCancelEnable(false), m_cancelEnabled = false;
                if (!m_pendingStatus.empty())
                    m_progress->OnStatusLabel(m_pendingStatus), m_pendingStatus.clear();
            }
        }
        EnableControls(kEnable);
        // Has to run before the panes hear of the Ready state below, so that a focus update no
        // longer wanted is cancelled by then.
        ListFocus_PrepareUpdate();
        break;
    case kState_Busy: Disable(); break;
    case kState_BusyDownloading:
        // The controls stay usable during a download, unlike in the plain busy state, and the
        // panes are told that they are in download mode.
        EnableControls(kEnableDownload);
        Post(EVT_PARTITIONCTRL_DOWNLOAD_MODE_ENABLE);
        break;
    case kState_Disconnected:
        InitGaugeLabels();
        m_gauge->SetToolTip("No synth connected");
        if (m_progress)
            m_progress->OnCancelEnable(false);
        // Reset even when there is no progress display, so a later connection starts with
        // cancelling off.
        m_cancelEnabled = false;
        ShowWarning(SWarning());
        Disable();
        break;
    case kState_Error:
        Disable();
        if (m_entryUsage && m_cancelEnabled && m_progress)
            m_progress->OnCancelEnable(false), m_cancelEnabled = false;
        break;
    default: break;
    }
    m_left->OnState(partition, state, text);
    m_right->OnState(partition, state, text);
}

// Settles which pane may carry out a waiting focus update. A hidden right pane loses its own. Left
// on bank 3 and right on bank 5 show different files, so both keep theirs. If both show bank 3, or
// either shows all banks, they overlap, and a waiting update in the focused pane cancels the
// other's.
void CPartitionCtrl::ListFocus_PrepareUpdate()
{
    if (!m_splitPane)
    {
        m_right->CancelFocusUpdate();
        return;
    }
    if (m_left->GetCurrentBank() != m_right->GetCurrentBank() && !m_left->IsAllBanks() && !m_right->IsAllBanks())
        return;
    if (GetFocused()->HasPendingFocusUpdate())
        Other(GetFocused())->CancelFocusUpdate();
}

bool CPartitionCtrl::CancelFor(ECommand command) const
{
    // The range test relies on the order of ECommand: every value from kCommand_Download to
    // kCommand_Delete counts as cancellable. Cleaning and formatting count only if the
    // configuration allows it.
    return (command >= kCommand_Download && command <= kCommand_Delete) ||
           ((command == kCommand_Clean || command == kCommand_Format) && m_config.cleanFormatCancellable);
}

void CPartitionCtrl::OnCommandStarted(unsigned partition, ECommand command, wxString const& text)
{
    if (CancelFor(command) && m_progress)
    {
        if (!m_entryUsage)
            m_progress->OnCancelEnable(true);
        else if (!m_cancelEnabled)
            m_progress->OnCancelEnable(true), m_cancelEnabled = true;
        else
            m_progress->OnCancelEnable(false);
    }
    m_left->OnCommandStarted(partition, command, text);
    m_right->OnCommandStarted(partition, command, text);
    if (m_progress)
        m_progress->OnStatusLabel(text);
}

void CPartitionCtrl::OnCommandCompleted(SCmdInfo const& info)
{
    // Covers the transfer range only. For a cancellable clean or format, cancelling is turned off
    // by the next Ready state.
    if (info.command >= kCommand_Download && info.command <= kCommand_Delete && !m_entryUsage && m_progress)
        m_progress->OnCancelEnable(false);
    m_left->OnCommandCompleted(info);
    m_right->OnCommandCompleted(info);
    const bool success = info.result == ICallback::kResult_Success;
    // Success of a command up to kCommand_End needs no message, so the text from OnCommandStarted
    // stays on display.
    if (success && info.command <= kCommand_End)
        return;
    // With entry usage a success text waits for the next Ready state, and a later one replaces it,
    // so only the last is shown. Failures are shown at once.
    if (m_entryUsage && success)
        m_pendingStatus = info.text;
    else if (m_progress)
        m_progress->OnStatusLabel(info.text);
}

// Events.

void CPartitionCtrl::Post(wxEventType type)
{
    // All posted events carry id 0, so a receiver tells pages apart by the event object.
    // AddPendingEvent queues a copy, which is why a local event will do, and it is handled after
    // the caller has returned.
    wxCommandEvent event(type, 0);
    event.SetEventObject(this);
    GetEventHandler()->AddPendingEvent(event);
}

void CPartitionCtrl::OnItemSelected(wxCommandEvent& event)
{
    // Must be set before the next line, which works out the pane to clear from it. An event with
    // id 20265 gives source 1, so GetFocused is the right pane and the left one is cleared.
    m_selectionSource = event.GetId() == kRightPaneId ? 1 : 0;
    Other(GetFocused())->ListCtrlSelectNone();
    Post(EVT_PARTITIONCTRL_SELECTION_CHANGE);
}

void CPartitionCtrl::OnRefresh(wxCommandEvent&)
{
    // Both panes show the same partition, so the left one can answer for either. The list itself
    // arrives later in OnPartitionState; only a refusal to start is reported here.
    const ICommand::EResult result = GetPartitionStateAndFileListAsync(m_left->GetCurrentPartition());
    if (result != ICommand::kResult_Success && m_progress)
        m_progress->OnStatusLabel(wxString::Format("Refresh failed: %s", GetCommandErrorString(result)));
}

void CPartitionCtrl::OnIssueCommand(wxCommandEvent& event)
{
    // An event from any other object leaves the source as it was.
    if (event.GetEventObject() == m_left)
        m_selectionSource = 0;
    else if (event.GetEventObject() == m_right)
        m_selectionSource = 1;
    if (m_selectionSource != 2)
    {
        GetFocused()->GetList()->SetUserFocus(true);
        Other(GetFocused())->GetList()->SetUserFocus(false);
    }
    Post(EVT_PARTITIONCTRL_SELECTION_CHANGE);
}

void CPartitionCtrl::OnPaneRequest(wxCommandEvent& event)
{
    const wxEventType type = event.GetEventType();
    // A substitute by a dropped file keeps the place it was dropped on: the
    // selection may change before the posted request is handled.
    if (const auto* dropped = dynamic_cast<const CReplaceWithFileEvent*>(&event))
    {
        CReplaceWithFileEvent up(EVT_PARTITIONCTRL_SELECTION_REPLACE_WITH_FILE, dropped->GetChosen(),
                                 event.GetString());
        // The queue stores what the event's Clone returns, so CReplaceWithFileEvent has to clone
        // itself as its own type for the chosen place to survive.
        up.SetEventObject(this);
        GetEventHandler()->AddPendingEvent(up);
        return;
    }
    // Turns the pane's request into the page's counterpart. The last branch has no test and takes
    // whatever the others leave.
    wxCommandEvent up(type == EVT_LIBRARIANCTRL_SELECTION_REPLACE            ? EVT_PARTITIONCTRL_SELECTION_REPLACE
                      : type == EVT_LIBRARIANCTRL_SELECTION_REPLACE_WITH_FILE ? EVT_PARTITIONCTRL_SELECTION_REPLACE_WITH_FILE
                      : type == EVT_LIBRARIANCTRL_SELECTION_RELINK            ? EVT_PARTITIONCTRL_SELECTION_RELINK
                                                                              : EVT_PARTITIONCTRL_SELECTION_RELINK_DEP,
                      0);
    up.SetEventObject(this);
    up.SetString(event.GetString());
    up.SetInt(event.GetInt());
    GetEventHandler()->AddPendingEvent(up);
}
}  // namespace Brusk::FileManager::View
