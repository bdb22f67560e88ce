/*
 * Tells the user how much room is still needed and offers a choice between removing content by
 * hand and having the suggested content deleted. The page's Populate reads the suggestion list of
 * the CRestore object, fills in texts and icon, and reports through IAutoDelete whether the user
 * may go on; the dialog then switches its buttons and resizes. A change of radio button runs the
 * same path again. The dialog ends with wxID_OK only for the automatic choice. The report is
 * written from the dialog's own list, not from the one the page reads.
 */
#include "External/Brusk/FileManager/Repair/AutoDelete.h"

#include "External/Brusk/FileManager/Format/FormatStream.h"
#include "External/Brusk/FileManager/Repair/Restore.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Platform/Desktop.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"
#include "External/Brusk/Widget/StaticText.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/wfstream.h>

namespace Brusk::FileManager::Util
{
namespace
{
// Lowers everything after the first character, later words included: "SAMP LIB" becomes "Samp
// lib". The result for an empty text is the empty text.
wxString Capitalize(const wxString& text)
{
    return text.empty() ? text : text.Left(1).Upper() + text.Mid(1).Lower();
}

// Any size other than 48 selects the 16 pixel set.
const wxBitmap& Icon(Art::EIcon icon, unsigned size)
{
    Art::CArtProvider* art = Art::CArtProvider::S_Get();
    return *(size == 48 ? art->GetBitmap48(icon) : art->GetBitmap16(icon));
}

// The parent window owns the control and deletes it, as is usual for wxWidgets children; the same
// holds for the other controls created with new here.
Widget::CStaticText* Text(wxWindow* parent, const wxString& label, bool bold)
{
    auto* text = new Widget::CStaticText(parent, wxID_ANY, label);
    if (bold)
        text->SetBold(true);
    return text;
}

// Empty in normal use, which makes the report go to a real file.
std::function<std::unique_ptr<wxOutputStream>(const wxString&)> s_openReport;
}  // namespace

// Creates the controls once and leaves the texts that depend on the list to Populate. In bundle
// mode the two status texts stand beside the header icon and m_statusIcon stays null; in restore
// mode they get a row of their own with that icon.
CAutoDeletePage::CAutoDeletePage(EAutoDeletePageMode mode, IAutoDelete* owner, wxWindow* parent, CRestore* restore,
                                 Widget::CCoord margin, const wxSize& size, const wxString& entity,
                                 const wxString& dependency)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, wxS("panel")),
      m_owner(owner), m_restore(restore), m_mode(mode), m_entity(CapitalizeEntities(entity)),
      m_dependency(CapitalizeEntities(dependency)), m_margin(margin), m_size(size)
{
    const bool bundle = mode == kAutoDeletePageModeBundle;
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    m_headerIcon = new wxStaticBitmap(this, wxID_ANY, Icon(bundle ? Art::kBundle : Art::kRestore, 48));
    header->Add(m_headerIcon, 0, wxALIGN_TOP | wxALL, int(margin));
    // A fixed column width for the icon; -1 sets no minimum height.
    header->SetItemMinSize(m_headerIcon, 85, -1);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* title = new wxBoxSizer(wxHORIZONTAL);
    if (bundle)
    {
        title->Add(Text(this, m_entity + wxS(" Bundle Download"), true));
        title->AddStretchSpacer();
        title->Add(Text(this, wxS("Page 2 of 2"), true));
    }
    else
        title->Add(Text(this, wxS("Additional free memory required on your Tavlo Keyboard"), true));
    column->Add(title, 0, wxEXPAND | wxTOP | wxRIGHT, int(margin));
    header->Add(column, 1, wxEXPAND);
    top->Add(header, 0, wxEXPAND);

    // Line breaks alone give the label a height of three lines before Populate sets the real text.
    m_status1 = Text(this, wxS("\n\n"), false);
    m_status2 = Text(this, wxS("\n\n\n"), true);
    if (bundle)
    {
        column->Add(m_status1, 0, wxTOP, int(margin));
        column->Add(m_status2, 0, wxTOP, int(margin));
    }
    else
    {
        auto* status = new wxBoxSizer(wxHORIZONTAL);
        m_statusIcon = new wxStaticBitmap(this, wxID_ANY, Icon(Art::kTip, 16));
        status->Add(m_statusIcon, 0, wxALIGN_TOP | wxALL, int(margin));
        auto* texts = new wxBoxSizer(wxVERTICAL);
        texts->Add(m_status1, 0, wxTOP, int(margin));
        texts->Add(m_status2, 0, wxTOP, int(margin));
        status->Add(texts, 1, wxEXPAND);
        top->Add(status, 0, wxEXPAND | wxLEFT, int(margin));
    }

    auto* options = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Options"));
    wxStaticBox* box = options->GetStaticBox();
    // wxRB_GROUP opens the group and the second button joins it by lacking the flag, so choosing
    // one clears the other.
    m_radio1 = new wxRadioButton(box, wxID_ANY,
                                 bundle ? wxString::Format(wxS("Download %ss only and restore manually"), m_entity)
                                        : wxString::Format(wxS("Manually remove %s"), m_dependency),
                                 wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_radio2 = new wxRadioButton(
        box, wxID_ANY,
        bundle ? wxString::Format(wxS("Automatically remove %s and download complete Bundle"), m_dependency)
               : wxString::Format(wxS("Automatically remove the suggested %s"), m_dependency));
    m_radio1->SetValue(true);
    m_radio2->SetValue(false);
    options->Add(m_radio1, 0, wxALL, int(margin));
    options->Add(m_radio2, 0, wxLEFT | wxRIGHT | wxBOTTOM, int(margin));
    auto* option = new wxBoxSizer(wxHORIZONTAL);
    m_optionIcon = new wxStaticBitmap(box, wxID_ANY, Icon(Art::kTip, 16));
    m_optionText = Text(box, wxS("\n\n"), false);
    option->Add(m_optionIcon, 0, wxALIGN_TOP | wxRIGHT, int(margin));
    option->Add(m_optionText, 1, wxEXPAND);
    options->Add(option, 0, wxEXPAND | wxALL, int(margin));
    top->Add(options, 0, wxEXPAND | wxALL, int(margin));

    SetSizer(top);
    SetSize(size);
    // The sizer of the dialog takes this as the smallest size for the page.
    SetMinSize(size);
    // The radio buttons are children of the static box; their command events travel up to the
    // page, where one handler serves both.
    Bind(wxEVT_RADIOBUTTON, &CAutoDeletePage::OnSelectionChanged, this);
}

// The first radio button has a meaning for each mode: programs only in bundle mode, removal by
// hand in restore mode. This query and IsResolveManually therefore check the mode as well, and at
// most one of them is true.
bool CAutoDeletePage::IsDownloadOnlyPrograms() const
{
    return m_mode == kAutoDeletePageModeBundle && m_radio1->GetValue();
}

bool CAutoDeletePage::IsResolveManually() const
{
    return m_mode == kAutoDeletePageModeRestore && m_radio1->GetValue();
}

void CAutoDeletePage::OnSelectionChanged(wxCommandEvent&)
{
    // Texts and permission are renewed before the owner hears of the change, so it lays itself out
    // around the new contents.
    Populate();
    m_owner->AutoDelete_OnChange();
}

void CAutoDeletePage::Populate()
{
    CSuggestedFileList& list = m_restore->GetSuggestedDeleteList();
    // With no suggestions the page stays as it is and the owner is not called. The return has to
    // come before Freeze, which needs its matching Thaw.
    if (list.size() == 0)
        return;
    Freeze();
    const bool bundle = m_mode == kAutoDeletePageModeBundle;
    // A state other than 0 means that the suggestions do not free enough room.
    const bool shortfall = list.GetState() != 0;
    const bool first = m_radio1->GetValue();
    // Selects texts and icon. In bundle mode with a shortfall, the first button still gives the
    // tip icon and the second gives the warning.
    const bool ok = !shortfall || (bundle && first);

    const wxString headline =
        bundle ? wxString(wxS("Additional free space is needed on your Tavlo Keyboard in order to download the Bundle contents"))
               : wxString::Format(wxS("Additional free space is needed on your Tavlo Keyboard in order to restore the selected %ss:"),
                                  m_entity);
    wxString sizes;
    for (unsigned partition : list.GetPartitions())
    {
        const Product::SPartition* description = Product::Get()->GetPartition(partition);
        // One line per partition, with a break before each but the first. The sizes are indexed by
        // partition number, not by position in the list, and 3145728 bytes print as "3.0 MB". An
        // unknown partition gets an empty name.
        sizes += (sizes.empty() ? wxString() : wxString(wxS("\n"))) +
                 wxString::Format(wxS("%s: %.1f MB"), Capitalize(description ? description->GetName() : wxString()),
                                  double(list.GetRequiredSize()[partition]) / 1048576.0);
    }
    wxString option;
    if (bundle)
        option = first ? wxString::Format(wxS("Download only the %ss included in the Bundle and manually Restore the %ss"),
                                          m_entity, m_entity)
                       : wxString::Format(wxS("Delete content suggested in the Auto Delete List and download the %s and %ss contained in the Bundle"),
                                          m_dependency, m_entity);
    else
        option = first ? wxString::Format(wxS("Manually remove %s until enough free memory is available. Then restart the Restore process"),
                                          m_dependency)
                       : wxString::Format(wxS("Automatically remove the the content suggested in the Auto Delete List and download the required %s"),
                                          m_dependency);
    wxString shortfallText;
    if (shortfall)
        shortfallText =
            bundle ? wxString::Format(wxS("The total size of the %s included in the Bundle exceeds the capacity of your Tavlo Keyboard"),
                                      m_dependency)
                   : wxString::Format(wxS("The total size of the %s required for restoring the selected %ss exceeds the capacity of your Tavlo Keyboard\n\nTo resolve this, press Cancel and use the Relink function to manually select smaller options for the missing %s from the Tavlo Sound Library"),
                                      m_dependency, m_entity, m_dependency);

    // The icon that shows the state sits beside the option text in bundle mode and beside the
    // status text in restore mode, where alone m_statusIcon exists.
    m_stateIcon = ok ? Art::kTip : Art::kWarning;
    (bundle ? m_optionIcon : m_statusIcon)->SetBitmap(Icon(m_stateIcon, 16));

    // Uses the width given to the constructor, not the current one, so repeated calls wrap alike.
    // With a width of 600 and a margin of 10, the limits are 440 for the status and 480 for the
    // option.
    const int width = m_size.GetWidth();
    // Wrap breaks the label that is present, so the new label has to be set first.
    auto set = [](Widget::CStaticText* text, const wxString& label, int wrap) {
        text->SetLabel(label);
        text->Wrap(wrap);
    };
    const int statusWrap = width - 160;
    const int optionWrap = width - 2 * int(m_margin) - 100;
    if (bundle || ok)
    {
        set(m_status1, headline, statusWrap);
        set(m_status2, sizes, statusWrap);
        set(m_optionText, bundle && !ok ? shortfallText : option, optionWrap);
    }
    else
        set(m_status1, shortfallText, statusWrap);
    // A shortfall in restore mode leaves neither choice workable: the explanation in m_status1
    // stands alone, the rest is hidden and both buttons are disabled. The old texts may stay in
    // the hidden controls, as a later call with ok set fills them before showing them. Bundle mode
    // keeps everything visible.
    if (!bundle)
    {
        for (wxWindow* window : {static_cast<wxWindow*>(m_status2), static_cast<wxWindow*>(m_optionText),
                                 static_cast<wxWindow*>(m_optionIcon)})
            window->Show(ok);
        m_radio1->Enable(ok);
        m_radio2->Enable(ok);
    }
    Layout();
    Refresh();
    Fit();
    // The dialog answers by laying itself out again. This happens before Thaw, while the page is
    // still frozen, so its changes appear in one go.
    m_owner->AutoDelete_AllowNext(!shortfall);
    Thaw();
}

// clang-format off
wxIMPLEMENT_CLASS(CAutoDeleteDialog, wxDialog);
// The buttons use the dialog's own ids instead of wxID_OK and wxID_CANCEL, so each needs an entry
// here and the handlers end the dialog themselves.
wxBEGIN_EVENT_TABLE(CAutoDeleteDialog, wxDialog)
    EVT_CLOSE(CAutoDeleteDialog::OnClose)
    EVT_BUTTON(CAutoDeleteDialog::kId_Ok, CAutoDeleteDialog::OnOk)
    EVT_BUTTON(CAutoDeleteDialog::kId_Cancel, CAutoDeleteDialog::OnCancel)
    EVT_BUTTON(CAutoDeleteDialog::kId_Details, CAutoDeleteDialog::OnDetails)
wxEND_EVENT_TABLE()
// clang-format on

CAutoDeleteDialog::CAutoDeleteDialog(CRestore* restore, CSuggestedFileList list, const wxString& entity,
                                     const wxString& dependency)
    : wxDialog(wxTheApp->GetTopWindow(), wxID_ANY, wxString::Format(wxS("Restore %ss"), CapitalizeEntities(entity)),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_list(std::move(list)), m_restore(restore)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_page = new CAutoDeletePage(kAutoDeletePageModeRestore, this, this, restore, m_margin, m_pageSize, entity,
                                 dependency);
    top->Add(m_page, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_details = new wxButton(this, kId_Details, wxS("Show Auto Delete List..."));
    m_ok = new wxButton(this, kId_Ok, wxS("Ok"));
    m_cancel = new wxButton(this, kId_Cancel, wxS("Cancel"));
    buttons->Add(m_details, 0, wxALL, int(m_margin));
    buttons->AddStretchSpacer();
    buttons->Add(m_ok, 0, wxALL, int(m_margin));
    buttons->Add(m_cancel, 0, wxALL, int(m_margin));
    buttons->SetMinSize(m_buttonRowSize);
    top->Add(buttons, 0, wxEXPAND);
    SetSizer(top);
    SetMinSize(m_minSize);
    Centre(wxBOTH);
    Fit();
    // Needed because of those ids: wxWidgets would otherwise look for its stock ones when Escape
    // is pressed.
    SetEscapeId(kId_Cancel);
    SetAffirmativeId(kId_Ok);

    // Has to wait until m_page and the buttons are set, since Populate calls back into
    // AutoDelete_AllowNext, which uses them. That call does not come for an empty list, so the
    // button state and the layout are also brought up to date here.
    m_page->Populate();
    UpdateDetailsButton();
    Relayout();
    Raise();
}

void CAutoDeleteDialog::UpdateDetailsButton()
{
    // The list is offered only when it would be used. The constructor creates the page in restore
    // mode, so in this dialog the second radio button decides.
    const bool automatic = m_page->GetMode() != kAutoDeletePageModeRestore || m_page->GetSecondRadio()->GetValue();
    m_details->Enable(m_allow && automatic);
}

void CAutoDeleteDialog::Relayout()
{
    Layout();
    // Takes the minimum size from the contents, so a longer text makes the dialog grow instead of
    // being cut off.
    GetSizer()->SetSizeHints(this);
    Fit();
    Refresh();
}

void CAutoDeleteDialog::AutoDelete_AllowNext(bool allow)
{
    // Stored ahead of the check below, so that the value is kept even when there are no buttons to
    // switch yet.
    m_allow = allow;
    // Called by the page while the dialog is still being built.
    if (!m_ok)
        return;
    m_ok->Enable(allow);
    UpdateDetailsButton();
    Relayout();
}

void CAutoDeleteDialog::AutoDelete_OnChange()
{
    OnChange();
}

void CAutoDeleteDialog::OnChange()
{
    // Repeated here because Populate does not call AutoDelete_AllowNext for an empty list, while
    // the chosen radio button has changed all the same.
    UpdateDetailsButton();
    Relayout();
}

void CAutoDeleteDialog::OnOk(wxCommandEvent&)
{
    // Removal by hand means that nothing may be deleted now, so Ok then gives the same result as
    // Cancel.
    EndModal(m_page->IsResolveManually() ? wxID_CANCEL : wxID_OK);
}

void CAutoDeleteDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void CAutoDeleteDialog::OnClose(wxCloseEvent&)
{
    // EndModal is valid only while the dialog runs modally; otherwise it is hidden and continues
    // to exist.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void CAutoDeleteDialog::OnDetails(wxCommandEvent&)
{
    GenerateAutoDeleteReport(m_list);
}

void SetAutoDeleteReportStreamForTests(std::function<std::unique_ptr<wxOutputStream>(const wxString& path)> open)
{
    s_openReport = std::move(open);
}

void GenerateAutoDeleteReport(CSuggestedFileList& list)
{
    // The application lifespan matters: the report is read by another program after this local
    // object has gone.
    const FileSystem::CTempFolder folder(FileSystem::CTempFolder::kLifeSpan_App);
    const wxString path = folder.GetDir() + wxFileName::GetPathSeparator() + wxS("Auto-Remove-Report.html");
    if (FileSystem::Fix_DoesFileExist(path))
        FileSystem::Fix_RemoveFile(path);
    std::unique_ptr<wxOutputStream> out =
        s_openReport ? s_openReport(path) : std::make_unique<wxFFileOutputStream>(path, wxS("wb"));
    // A stream that could not be opened ends the function quietly; the message below is for
    // failures while writing.
    if (!out || !out->IsOk())
        return;
    // The formatter writes to *out and lives only inside this block, so it is gone before the
    // stream is closed or reset.
    try
    {
        Format::CFormatStreamHTML html(*out, wxS("Auto Delete List"));
        html.WriteBegin();
        html.WriteRowStart();
        // The order of these five headings must match the WriteColumn calls in the row loop.
        for (const wxChar* column : {wxS("Sound Type"), wxS("Name"), wxS("Size"), wxS("Affected Programs"),
                                     wxS("Affected Presets")})
            html.WriteColumn(column);
        html.WriteRowEnd();
        for (const SDependency& entry : list)
        {
            const Product::SPartition* own = Product::Get()->GetPartition(entry.spec.partition);
            const wxString type = own ? own->GetName() : wxString();
            wxString programs, presets;
            for (const SReference& ref : entry.references)
            {
                // References into a partition the product does not know are left out of both
                // columns.
                const Product::SPartition* description = Product::Get()->GetPartition(ref.spec.partition);
                if (!description)
                    continue;
                // Performances share the column with programs; every other type counts as a
                // preset.
                const bool program = description->GetType() == Product::kPartitionTypeProgram ||
                                     description->GetType() == Product::kPartitionTypePerformance;
                wxString& lines = program ? programs : presets;
                // Banks of programs are lettered and those of presets numbered from 1: bank 2
                // gives 'C' for a program and '3' for a preset.
                const wxChar bank = wxChar((program ? 'A' : '1') + ref.spec.bank);
                lines += (lines.empty() ? wxString() : wxString(wxS("\n"))) +
                         wxString::Format(wxS("%c:%s %s"), bank, description->FormatEntry(ref.spec.location), ref.name);
            }
            html.WriteRowStart();
            // Compared in lower case, so the spelling of the partition name does not matter. An
            // unknown partition leaves the cell empty.
            html.WriteColumn(type.Lower() == wxS("samp lib") ? wxString(wxS("Sample")) : type);
            html.WriteColumn(entry.name);
            html.WriteColumn(wxString::Format(wxS("%.1f MB"), double(entry.size) / 1048576.0));
            html.WriteColumn(programs);
            html.WriteColumn(presets);
            html.WriteRowEnd();
        }
        html.WriteEnd();
    }
    catch (Format::EResult)
    {
        // A short write, e.g. on a full disk: no half report is left or opened.
        out.reset();
        // The stream was released just before, as Windows does not normally delete a file that is
        // still open.
        FileSystem::Fix_RemoveFile(path);
        wxMessageDialog box(wxTheApp->GetTopWindow(), wxS("Unable to write report ") + path, wxS("Report Error"),
                            wxOK | wxICON_ERROR);
        box.ShowModal();
        return;
    }
    // Closing first puts the buffered rest on disk, so the application opened next finds the
    // complete report.
    out->Close();
    out.reset();
    IDesktop::S_Get().OpenWithDefaultApplication(path);
}
}  // namespace Brusk::FileManager::Util
