/*
 * Asks the user to confirm a restore and can unfold a tree of what the unpacked archive holds. The
 * constructor builds all controls with the detail ones hidden, fits the window around the rest,
 * fills the tree from the folders on disk and then records the size to fold back to. Details and
 * Expand only flip a flag and adjust the view. Cancel and Restore end the modal loop, so the
 * dialog has to be run with ShowModal, whose result carries the answer.
 */
#include "External/Brusk/FileManager/Feature/DlgBackupContents.h"

#include "External/Brusk/Art/ArtProvider.h"
#include "External/Brusk/FileStream/InstrumentName.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/Product/Partition.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Widget/Appearance.h"
#include "External/Brusk/Widget/Geometry.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace Brusk::FileManager::Feature
{
wxIMPLEMENT_CLASS(CDlgBackupContents, wxDialog);

namespace DlgBackupContentsDetail
{
// Lists one level of a folder, as bare names rather than paths. A folder that cannot be opened
// gives an empty list. The names are sorted because wxDir promises no order.
std::vector<wxString> Entries(const wxString& folder, int flags)
{
    std::vector<wxString> names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxEmptyString, flags); more; more = dir.GetNext(&name))
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// Every file below folder, at any depth, sorted by path.
std::vector<wxString> FilesBelow(const wxString& folder)
{
    wxArrayString files;
    // wxDIR_DIRS is what makes the search go down into subfolders; the folders themselves are not
    // put in the list.
    wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    files.Sort();
    return std::vector<wxString>(files.begin(), files.end());
}
}  // namespace DlgBackupContentsDetail

using namespace DlgBackupContentsDetail;

CTreeCtrlBackup::CTreeCtrlBackup(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxTreeCtrl(parent, id, pos, size, style)
{
    // SetImageList does not take ownership, so the tree leaves the shared list alone when it is
    // destroyed.
    SetImageList(Art::CArtProvider::S_Get()->GetImageList16());
    SetBackgroundColour(Widget::IAppearance::S_Get().IsDark() ? wxColour(38, 38, 38) : *wxWHITE);
}

CDlgBackupContents::CDlgBackupContents(const FileSystem::CFile& archive, const FileSystem::CFolder& unpacked,
                                       const ICommandEx&)
    : wxDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxID_ANY, "Restore", wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    const int border = Widget::CCoord(10);
    SetMinSize(Widget::CSize(450, 200));
    m_tree = new CTreeCtrlBackup(this, wxID_ANY, wxDefaultPosition, Widget::CSize(450, 225),
                                 wxTR_HAS_BUTTONS | wxTR_TWIST_BUTTONS | wxTR_NO_LINES | wxTR_MULTIPLE |
                                     wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT);
    // Hidden before the sizer is fitted below: sizers skip hidden windows, so the first size
    // leaves no room for the details.
    m_tree->Hide();

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(this, wxID_ANY, *Art::CArtProvider::S_Get()->GetBitmap48(Art::kBackup)), 0,
             wxALL, border);
    auto* text = new wxStaticText(this, wxID_ANY,
                                  wxString::Format("The contents of your instrument will be replaced by the contents "
                                                   "of backup archive \"%s\".\n\nDo you wish to continue?",
                                                   archive.GetName()),
                                  wxDefaultPosition, Widget::CSize(450, -1));
    // Wraps at the client width but at no less than 450: a width of 600 wraps at 600, and 300 or 0
    // at 450.
    text->Wrap(GetClientSize().GetWidth() > 0 ? std::max(GetClientSize().GetWidth(), 450) : 450);
    top->Add(text, 1, wxALL, border);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_detailsButton = new wxButton(this, kIdDetails, "Show Details >>");
    m_cancel = new wxButton(this, kIdCancel, "Cancel");
    m_restore = new wxButton(this, kIdRestore, "Restore");
    buttons->Add(m_detailsButton, 0, wxALL, border);
    buttons->AddStretchSpacer();
    buttons->Add(m_cancel, 0, wxALL, border);
    buttons->Add(m_restore, 0, wxALL, border);

    m_line = new wxStaticLine(this);
    m_line->Hide();
    auto* labelRow = new wxBoxSizer(wxHORIZONTAL);
    m_label = new wxStaticText(this, wxID_ANY, "Backup archive contents:");
    m_label->Hide();
    m_expand = new wxButton(this, kIdExpand, "Expand");
    m_expand->Hide();
    labelRow->Add(m_label, 0, wxLEFT | wxTOP | wxALIGN_BOTTOM, border);
    labelRow->AddStretchSpacer();
    labelRow->Add(m_expand, 0, wxTOP | wxRIGHT, border);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 0, wxEXPAND);
    column->Add(buttons, 0, wxEXPAND);
    column->Add(m_line, 0, wxEXPAND);
    column->Add(labelRow, 0, wxEXPAND);
    column->Add(m_tree, 1, wxEXPAND | wxALL, border);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(column, 1, wxEXPAND | wxALL, 5);
    SetSizerAndFit(outer);

    // The ids are not the stock wxID_OK and wxID_CANCEL, which wxDialog handles by itself, so the
    // buttons do nothing without these bindings.
    Bind(wxEVT_BUTTON, &CDlgBackupContents::OnDetails, this, kIdDetails);
    Bind(wxEVT_BUTTON, &CDlgBackupContents::OnCancel, this, kIdCancel);
    Bind(wxEVT_BUTTON, &CDlgBackupContents::OnOk, this, kIdRestore);
    Bind(wxEVT_BUTTON, &CDlgBackupContents::OnExpand, this, kIdExpand);

    Populate(unpacked);
    Centre(wxBOTH);
    // Taken after the fit and while the details are still hidden; OnDetails returns to this size.
    m_collapsedSize = GetSize();
    Raise();
}

void CDlgBackupContents::Populate(const FileSystem::CFolder& unpacked)
{
    // Clearing first lets Populate be called again without doubling the items.
    m_tree->DeleteAllItems();
    const wxTreeItemId root = m_tree->AddRoot("Backup Root", Art::kFolder, -1, new wxTreeItemData);
    const Product::CProductBase* model = Product::Get();
    for (const wxString& partition : Entries(unpacked.GetFullPath(), wxDIR_DIRS | wxDIR_HIDDEN))
    {
        // Without a product model, or for a partition it does not support, the folders and files
        // keep the warning icon. Files of a supported partition also keep it when the model has no
        // description of that name.
        const bool supported = model && model->IsPartitionSupported(partition);
        const int image = supported ? int(Art::kFolder) : int(Art::kWarning);
        int fileImage = int(Art::kWarning);
        if (supported)
            if (const Product::SPartition* description = const_cast<Product::CProductBase*>(model)->GetPartitionByName(partition))
                fileImage = int(description->GetIcon());
        const wxTreeItemId partitionItem = m_tree->AppendItem(root, partition, image, -1, new wxTreeItemData);
        const wxString partitionPath = wxFileName(unpacked.GetFullPath(), partition).GetFullPath();
        for (const wxString& bank : Entries(partitionPath, wxDIR_DIRS | wxDIR_HIDDEN))
        {
            // A bank folder named like its partition, ignoring case, gets no item of its own: the
            // files of Piano/piano appear directly under Piano.
            const wxTreeItemId bankItem = bank.IsSameAs(partition, false)
                                              ? partitionItem
                                              : m_tree->AppendItem(partitionItem, bank, image, -1, new wxTreeItemData);
            // Files from deeper folders are flattened into the bank, shown by name without path or
            // extension.
            for (const wxString& file : FilesBelow(wxFileName(partitionPath, bank).GetFullPath()))
                m_tree->AppendItem(bankItem, FileStream::NameFromFileName(wxFileName(file).GetName()), fileImage, -1,
                                   new wxTreeItemData);
        }
    }
}

void CDlgBackupContents::OnDetails(wxCommandEvent&)
{
    m_details = !m_details;
    m_detailsButton->SetLabel(m_details ? "Hide Details <<" : "Show Details >>");
    for (wxWindow* window : {static_cast<wxWindow*>(m_line), static_cast<wxWindow*>(m_expand),
                             static_cast<wxWindow*>(m_label), static_cast<wxWindow*>(m_tree)})
        window->Show(m_details);
    // Unfolding adds 200 to the present height, so 500 by 220 becomes 500 by 420. Folding returns
    // to the recorded size, dropping any resizing done by hand.
    const wxSize size = m_details ? wxSize(GetSize().GetWidth(), GetSize().GetHeight() + 200) : m_collapsedSize;
    // The minimum is replaced first, so the larger one set on unfolding does not stand against the
    // smaller size when folding.
    SetMinSize(size);
    SetSize(size);
    Layout();
    Refresh();
}

void CDlgBackupContents::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void CDlgBackupContents::OnOk(wxCommandEvent&) { EndModal(wxID_OK); }

void CDlgBackupContents::OnExpand(wxCommandEvent&)
{
    // Follows this button only; items opened or closed by hand in the tree do not change it.
    m_expanded = !m_expanded;
    m_expand->SetLabel(m_expanded ? "Collapse" : "Expand");
    if (m_expanded)
        m_tree->ExpandAll();
    else
        m_tree->CollapseAll();
}
}  // namespace Brusk::FileManager::Feature
