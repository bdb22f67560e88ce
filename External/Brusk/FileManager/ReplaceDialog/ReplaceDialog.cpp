/*
 * Builds two dialogs and hands them to the feature through a maker object registered by
 * InstallReplaceDialogs. In CDlgReplace the mode fixed at construction decides which controls
 * exist, and every change of file, row or partition ends in UpdateUI, which writes the current
 * choice into m_replacement and sets the OK button by it. The caller reads that record back with
 * GetReplacement once the dialog has ended. CDlgDepSelect lists the dependencies of one program
 * and turns the selected row back into a slot of its dependency list. Both read files through the
 * command passed in, so a list must be filled again when the partition changes.
 */
#include "External/Brusk/FileManager/ReplaceDialog/ReplaceDialog.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/View/FileListSimple.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Product/ProductBase.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/settings.h>

namespace Brusk::FileManager::Feature
{
using View::CFileListSimple;

namespace ReplaceDialogDetail
{
// Dereferences without a check, so the index must name a partition of the product that is
// currently set.
const Product::SPartition& Model(unsigned partition) { return *Product::Get()->GetPartition(partition); }

// A null parent is allowed for a wxDialog, so the dialogs can also be built before the application
// has a main window.
wxWindow* TopWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// The maker keeps no pointer to the dialogs it creates with new, so their lifetime is up to
// whoever asked for them.
class CMaker : public IReplaceDialogMaker
{
public:
    IDlgReplace* NewDlgReplace(ICommandEx& command, unsigned partition, IDlgReplace::EMode mode, const wxString& name,
                               const wxString& entity) override
    {
        return new CDlgReplace(command, partition, mode, name, entity);
    }
    IDlgDepSelect* NewDlgDepSelect(ICommandEx& command, const SFileSpec& program) override
    {
        return new CDlgDepSelect(command, program);
    }
};
}  // namespace ReplaceDialogDetail

void InstallReplaceDialogs()
{
    // Static because the registered address has to stay valid after this function returns.
    static ReplaceDialogDetail::CMaker maker;
    SetReplaceDialogMaker(&maker);
}

// Creates the controls for one mode, then binds the events, fills the list and lets UpdateUI write
// the texts. Controls that the mode doesn't need keep their null pointers from the header, and
// later methods test for that. The partition passed in is also kept as m_origPartition, because
// m_partition can move on while the texts must still name the old sound's kind.
CDlgReplace::CDlgReplace(ICommandEx& command, unsigned partition, EMode mode, const wxString& name,
                         const wxString& entity)
    : wxDialog(ReplaceDialogDetail::TopWindow(), wxID_ANY,
               mode == IDlgReplace::kMode_Substitute ? kReplace : kRelink, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      Util::CDlgTranscodeBase(command, partition),
      m_mode(mode),
      m_name(name),
      m_entity(entity),
      m_origPartition(&ReplaceDialogDetail::Model(partition))
{
    const int border = Widget::CCoord(10);
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* infoRow = new wxBoxSizer(wxHORIZONTAL);
    infoRow->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)),
                 0, wxALL, border);
    m_info = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, m_wrapWidth);
    infoRow->Add(m_info, 1, wxEXPAND | wxALL, border);
    top->Add(infoRow, 0, wxEXPAND);

    // Substitute frames its controls in a static box, and wxWidgets wants controls inside a
    // wxStaticBoxSizer to have that box as their parent. Relink has no box, so there the dialog
    // itself is the parent.
    wxSizer* choice = IsRelink() ? static_cast<wxSizer*>(new wxBoxSizer(wxVERTICAL))
                                 : new wxStaticBoxSizer(wxVERTICAL, this, kReplace);
    wxWindow* choiceParent = IsRelink() ? static_cast<wxWindow*>(this)
                                        : static_cast<wxStaticBoxSizer*>(choice)->GetStaticBox();
    // Created in both modes but hidden, so that EnableMultiPartition only has to fill and show it.
    m_partChoice = new wxChoice(choiceParent, kId_PartChoice);
    m_partChoice->Hide();
    choice->Add(m_partChoice, 0, wxALL, border);
    if (IsRelink())
    {
        m_chooseLabel = new wxStaticText(this, kId_ChooseLabel, wxString());
        choice->Add(m_chooseLabel, 0, wxLEFT | wxRIGHT, border);
        m_list = new CFileListSimple(this, wxID_ANY, Widget::CSize(500, 250), CFileListSimple::SConfig(),
                                     *wxNORMAL_FONT);
        choice->Add(m_list, 1, wxEXPAND | wxALL, border);
    }
    else
    {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        m_browseButton = new wxButton(choiceParent, kId_Browse, wxS("Browse"));
        row->Add(m_browseButton, 0, wxALL, border);
        m_fileLabel = new wxStaticText(choiceParent, wxID_ANY, wxS("No file selected."));
        row->Add(m_fileLabel, 1, wxALIGN_CENTER_VERTICAL | wxALL, border);
        choice->Add(row, 0, wxEXPAND);
    }
    top->Add(choice, 1, wxEXPAND | wxLEFT | wxRIGHT, border);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    m_cancelButton = new wxButton(this, kId_Cancel, wxS("Cancel"));
    buttons->Add(m_cancelButton, 0, wxALL, border);
    m_okButton = new wxButton(this, kId_OK, GetTitle());
    // Off until UpdateUI finds a usable choice.
    m_okButton->Disable();
    buttons->Add(m_okButton, 0, wxALL, border);
    top->Add(buttons, 0, wxEXPAND);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(top, 1, wxEXPAND | wxALL, Widget::CCoord(5));
    SetSizer(outer);
    // The buttons have their own ids instead of wxID_CANCEL and wxID_OK, so wxDialog has to be
    // told which of them stand for escape and confirm.
    SetEscapeId(kId_Cancel);
    SetAffirmativeId(kId_OK);

    Bind(wxEVT_BUTTON, &CDlgReplace::OnOK, this, kId_OK);
    Bind(wxEVT_BUTTON, &CDlgReplace::OnCancel, this, kId_Cancel);
    Bind(wxEVT_BUTTON, &CDlgReplace::OnBrowse, this, kId_Browse);
    Bind(wxEVT_CHOICE, &CDlgReplace::OnPartChoice, this, kId_PartChoice);
    Bind(wxEVT_CLOSE_WINDOW, &CDlgReplace::OnClose, this);
    if (m_list)
    {
        // Bound for deselection as well, since OK must go off again when the last selected row is
        // cleared.
        m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CDlgReplace::OnListSelection, this);
        m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, &CDlgReplace::OnListSelection, this);
        m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CDlgReplace::OnListActivated, this);
        m_list->Populate(m_command, m_partition);
    }
    // Has to come after Populate, since it reads the list's selection, and before the final Fit,
    // since the texts decide how much room is needed.
    UpdateUI();
    Raise();
    Layout();
    Fit();
    CentreOnParent(wxBOTH);
}

CDlgReplace::~CDlgReplace() = default;

// Refreshes once more before showing, as the local file may have appeared or gone since the last
// update.
int CDlgReplace::ShowModal()
{
    UpdateUI();
    return wxDialog::ShowModal();
}

// EndModal may only be called while a modal loop runs, and the tests drive the dialog without one.
// In that case the window stays as it is and only the return code changes.
void CDlgReplace::End(int code)
{
    if (IsModal())
        EndModal(code);
    else
        SetReturnCode(code);
}

// Entries of the choice and of m_partitions share their index, which OnPartChoice relies on. The
// current partition is preselected if it is in the list; otherwise the choice starts with nothing
// selected.
void CDlgReplace::EnableMultiPartition(const std::vector<unsigned>& partitions)
{
    m_multiPartition = true;
    m_partitions = partitions;
    m_partChoice->Clear();
    for (size_t i = 0; i < partitions.size(); ++i)
    {
        const CPartition* image = m_command.GetPartitionConst(partitions[i]);
        // A missing image still gets a blank entry, because skipping it would shift every later
        // index against m_partitions.
        m_partChoice->Append(image ? image->GetName() : wxString());
        if (partitions[i] == m_partition)
            m_partChoice->SetSelection(int(i));
    }
    m_partChoice->Show();
    Layout();
    Fit();
}

void CDlgReplace::Populate()
{
    if (m_list)
        m_list->Populate(m_command, m_partition);
    UpdateUI();
}

// Puts back an empty file pointer, which UpdateUI treats as a file that doesn't exist, so OK goes
// off and the label returns to its starting text.
void CDlgReplace::ResetFile()
{
    m_replacement.file = CLocalFilePtr();
    UpdateUI();
}

// Accepts a null control, so callers needn't know which controls the mode has created.
void CDlgReplace::SetTextIfChanged(wxStaticText* control, const wxString& text, bool wrap)
{
    if (!control || control->GetLabel() == text)
        return;
    // The text goes in before Wrap, because Wrap puts line breaks into the label that is set at
    // that moment and a new label drops the earlier ones.
    control->SetLabel(text);
    if (wrap)
        control->Wrap(m_wrapWidth.GetWidth());
}

// Brings texts, m_replacement and the OK button in line with the current partition and choice. It
// may be called at any time and repeatedly, and ends with a new layout since the texts can change
// in length.
void CDlgReplace::UpdateUI()
{
    const Product::SPartition& current = ReplaceDialogDetail::Model(m_partition);
    bool ok = false;
    if (!IsRelink())
    {
        SetTextIfChanged(m_info,
                         wxString::Format(wxS("This will delete \"%s\", download a replacement %s and relink the "
                                              "affected %s to use the replacement instead."),
                                          m_name, current.GetEntityName(), current.GetEntityName_Reference_Plural()),
                         true);
        m_replacement.isInstrumentFile = false;
        // Names just the partition, as the new sound comes from the computer and has no place on
        // the instrument yet.
        m_replacement.spec = SFileSpec(m_partition);
        // Checks the disk on each update, so a chosen path that has vanished switches OK off
        // again.
        const bool chosen = m_replacement.file->DoesExist();
        m_fileLabel->Enable();
        m_fileLabel->SetLabel(chosen ? wxString::Format(wxS("Substitute with \"%s\"."), m_replacement.file->GetName())
                                     : wxString(wxS("No file selected.")));
        ok = chosen;
    }
    else
    {
        // The old sound and what refers to it are described by m_origPartition, the new one by the
        // current partition. After a switch from Piano to Samp Lib the text therefore still calls
        // the old sound by the piano partition's word.
        const wxString info =
            m_mode == IDlgReplace::kMode_Relink
                ? wxString::Format(wxS("This will relink all %s using \"%s\" to use the new %s."),
                                   m_origPartition->GetEntityName_Reference_Plural(), m_name, current.GetEntityName())
                : wxString::Format(wxS("This will relink the selected %s to use the new %s instead of the current "
                                       "%s \"%s\"."),
                                   m_entity, current.GetEntityName(), m_origPartition->GetEntityName(), m_name);
        SetTextIfChanged(m_info, info, true);
        SetTextIfChanged(m_chooseLabel, wxS("Choose new ") + current.GetEntityName() + wxS(":"), false);
        m_replacement.isInstrumentFile = true;
        // With no row selected the previous spec and sound stay in m_replacement, so they count
        // only while OK is enabled.
        if (const SFileSpec* selected = m_list->IsItemSelected() ? m_list->GetSelectedItem() : nullptr)
        {
            m_replacement.spec = *selected;
            m_replacement.sound = m_list->GetSelectedSound();
        }
        ok = m_list->IsItemSelected();
    }
    m_okButton->Enable(ok);
    Layout();
    Fit();
}

// Takes exactly one file. None, or two and more, clear an earlier choice instead of keeping it or
// picking the first.
void CDlgReplace::DlgTranscodeBase_SetFiles(const CLocalFileCollection& files)
{
    if (files.GetCnt() == 1)
    {
        m_replacement.file = files.Get(0);
        UpdateUI();
    }
    else
        ResetFile();
}

// The label exists only in Substitute mode. The text lasts until the next UpdateUI, which writes
// the label anew.
void CDlgReplace::DlgTranscodeBase_OnText(const wxString& text)
{
    if (m_fileLabel)
        m_fileLabel->SetLabel(text);
}

void CDlgReplace::DlgTranscodeBase_EnableUI(bool enable)
{
    // In the relink modes there is no browse button, hence the null test.
    for (wxButton* button : {m_cancelButton, m_okButton, m_browseButton})
        if (button)
            button->Enable(enable);
}

// Ignored while transcoding, so the dialog can't end with a file that is still being converted.
// Otherwise it answers with the standard wxID_OK and not with the button's own id.
void CDlgReplace::OnOK(wxCommandEvent&)
{
    if (!IsTranscoding())
        End(wxID_OK);
}

void CDlgReplace::OnCancel(wxCommandEvent&)
{
    if (!IsTranscoding())
        End(wxID_CANCEL);
}

// Closing is refused during transcoding if the event allows that. A close that can't be vetoed
// ends the dialog as cancelled even then.
void CDlgReplace::OnClose(wxCloseEvent& event)
{
    if (IsTranscoding() && event.CanVeto())
    {
        event.Veto();
        return;
    }
    End(wxID_CANCEL);
}

void CDlgReplace::OnBrowse(wxCommandEvent&) { ShowDownloadDialog(false); }

void CDlgReplace::OnListSelection(wxListEvent& event)
{
    // Skipped so that other handlers of the list's event still get it.
    event.Skip();
    UpdateUI();
}

// Updates first, so that m_replacement holds the activated row before the dialog ends, and then
// confirms only if the OK button would have been usable.
void CDlgReplace::OnListActivated(wxListEvent&)
{
    UpdateUI();
    if (m_okButton->IsEnabled())
        End(wxID_OK);
}

// Does nothing until EnableMultiPartition was called, or when the index has no partition behind
// it. The list is refilled before UpdateUI, which would otherwise pair the new partition's texts
// with a row of the old one.
void CDlgReplace::OnPartChoice(wxCommandEvent&)
{
    const int selected = m_partChoice->GetSelection();
    if (!m_multiPartition || selected < 0 || size_t(selected) >= m_partitions.size())
        return;
    m_partition = m_partitions[size_t(selected)];
    if (m_list)
        m_list->Populate(m_command, m_partition);
    UpdateUI();
}

// Uses the standard OK and Cancel ids, so wxDialog ends itself and no button handlers are bound.
// The command is kept by reference and must outlive the dialog. The list is filled before it is
// measured, and measured before the dialog is fitted around it.
CDlgDepSelect::CDlgDepSelect(const ICommandEx& command, const SFileSpec& program)
    : wxDialog(ReplaceDialogDetail::TopWindow(), wxID_ANY, kRelink, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_program(program),
      m_command(command)
{
    const int border = Widget::CCoord(10);
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_heading = new wxStaticText(
        this, wxID_ANY, wxS("Select ") + ReplaceDialogDetail::Model(program.partition).GetEntityName() + wxS(" to relink:"));
    top->Add(m_heading, 0, wxLEFT | wxRIGHT | wxTOP, border);
    m_list = new CFileListSimple(this, wxID_ANY, Widget::CSize(400, 133),
                                 CFileListSimple::SConfig(CFileListSimple::kModeDepSelect), *wxNORMAL_FONT);
    top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, border);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CANCEL, wxS("Cancel")), 0, wxALL, border);
    m_okButton = new wxButton(this, wxID_OK, wxS("OK"));
    m_okButton->Disable();
    buttons->Add(m_okButton, 0, wxALL, border);
    top->Add(buttons, 0, wxEXPAND);
    SetSizer(top);

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CDlgDepSelect::OnListSelection, this);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, &CDlgDepSelect::OnListSelection, this);
    Populate();
    FitListToRows();
    Fit();
    CentreOnParent(wxBOTH);
    Raise();
}

// If the image or the program can't be found it returns early: the heading from the constructor
// stays and no row is added, so nothing can be chosen.
void CDlgDepSelect::Populate()
{
    const CPartition* image = m_command.GetPartitionConst(m_program.partition);
    CPartition::CFile* file = nullptr;
    if (!image || image->GetFile(m_program, &file) != 0 || !file)
        return;
    m_list->Populate(*file, m_command, CFileListSimple::kDepModeUses);
    // The list leaves out slots that point to no partition: its rows are
    // the remaining slots in order.
    m_rowDeps.clear();
    // Row numbers and slot numbers part as soon as a slot is left out. With slots {none, Samp Lib}
    // the list shows one row and m_rowDeps becomes {1}, so row 0 stands for slot 1.
    const std::vector<SDepSpec>& deps = file->GetDeps();
    for (unsigned slot = 0; slot < deps.size(); ++slot)
        if (deps[slot].partition != Pellix::Protocol::FileTransfer::kNone)
            m_rowDeps.push_back(slot);
    const Product::SPartition& model = ReplaceDialogDetail::Model(m_program.partition);
    const unsigned count = m_list->GetDepCnt();
    m_heading->SetLabel(wxString::Format(wxS("This %s uses %d %s. Select which one to relink."),
                                         model.GetEntityName(), int(count),
                                         count == 1 ? model.GetEntityName_Dependency()
                                                    : model.GetEntityName_Dependency_Plural()));
}

void CDlgDepSelect::FitListToRows()
{
    // Every slot of the program in sight and every column whole: a program has only a few.
    const int rows = m_list->GetItemCount();
    wxRect row;
    // Without a row there is no height to measure, and a height of zero would never make the list
    // grow.
    if (rows == 0 || !m_list->GetItemRect(0, row) || row.height <= 0)
        return;
    wxSize size = m_list->GetSize();
    int columns = 0;
    for (int c = 0; c < m_list->GetColumnCount(); ++c)
        columns += m_list->GetColumnWidth(c);
    // Room for a vertical scroll bar is added to the columns, so that its appearance doesn't hide
    // part of the last one.
    size.x = std::max(size.x, columns + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_list) + 4);
    m_list->SetMinSize(size);
    m_list->SetSize(size);
    // Grows by one row height at a time and asks the control again, since header and borders also
    // take up space. The limit of 12 steps ends the loop even if the reported page size never
    // reaches the row count.
    for (int step = 0; step < 12 && m_list->GetCountPerPage() < rows; ++step)
    {
        size.y += row.height;
        // The minimum size makes the later Fit keep the height, while SetSize applies it at once
        // so that GetCountPerPage sees it.
        m_list->SetMinSize(size);
        m_list->SetSize(size);
    }
}

// Gives the slot in the program's dependency list, not the row, or -1 if no row is selected or the
// row has no slot.
int CDlgDepSelect::GetDepIndex() const
{
    const long row = m_list->GetFirstSelected();
    if (row < 0 || size_t(row) >= m_rowDeps.size())
        return -1;
    return int(m_rowDeps[size_t(row)]);
}

void CDlgDepSelect::OnListSelection(wxListEvent& event)
{
    event.Skip();
    m_okButton->Enable(m_list->GetFirstSelected() >= 0);
}
}  // namespace Brusk::FileManager::Feature
