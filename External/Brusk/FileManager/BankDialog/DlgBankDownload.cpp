/*
 * Lets the user choose files, a destination bank and add or replace, and keeps the display in
 * step. SetFiles converts and checks new files, stores them in m_fileList and calls OnChange; a
 * change of bank or radio goes straight to OnChange. OnChange filters the list, then Populate
 * settles the all-banks mode, works out the fit, rewrites the texts and rebuilds the tree. A
 * switch of that mode runs OnChange again from inside Populate. These steps share the bank choice,
 * the radios, m_allBanksMode and m_replaceBlocked. End records the answer, and the getters then
 * give list, bank and replace flag.
 */
#include "External/Brusk/FileManager/BankDialog/DlgBankDownload.h"

#include "External/Brusk/Art/ArtProvider.h"
#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/Room.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/View/PaneServices.h"
#include "External/Brusk/FileSystem/StringUtil.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Widget/Appearance.h"
#include "External/Brusk/Widget/StaticText.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/wupdlock.h>

namespace Brusk::FileManager::Feature
{
namespace BankDialogDetail
{
// Takes the place of a bank number when the whole partition is meant, and reaches callers through
// GetDestinationBank. Test for it before casting a bank to unsigned.
constexpr int kAllBanks = -2;
// In pixels, as wxStaticText::Wrap takes it.
constexpr int kWrapWidth = 450;

// Zero takes the plural too: 0 gives "0 samples", 1 gives "1 sample", 2 gives "2 samples" for the
// entity "sample".
wxString Plural(unsigned count) { return count == 1 ? wxString() : wxString("s"); }

class CMaker : public IBankDialogMaker
{
public:
    std::unique_ptr<IDlgBankDownload> NewDlgBankDownload(const CLocalFileCollection& files, const wxString& entity,
                                                         const ICommandEx& command, unsigned partition,
                                                         unsigned bank) override
    {
        // Dialogs made this way start with the "Add" radio set; the user has to choose replacing,
        // unless the all-banks mode presets it.
        return std::make_unique<CDlgBankDownload>(files, entity, command, partition, bank,
                                                  CDlgBankDownload::kAction_Add);
    }
};
}  // namespace BankDialogDetail

using namespace BankDialogDetail;

void InstallBankDialog()
{
    // Static, because only its address is handed over and has to stay valid after this function
    // returns.
    static CMaker maker;
    SetBankDialogMaker(&maker);
}

CTreeCtrlBank::CTreeCtrlBank(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxTreeCtrl(parent, id, pos, size, style)
{
    // SetImageList, unlike AssignImageList, leaves ownership with the art provider, so the shared
    // list outlives the tree. Item icons are indexes into this list.
    SetImageList(Art::CArtProvider::S_Get()->GetImageList16());
}

wxIMPLEMENT_CLASS(CDlgBankDownload, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(CDlgBankDownload, wxDialog)
    EVT_CLOSE(CDlgBankDownload::OnClose)
    EVT_BUTTON(CDlgBankDownload::kId_Download, CDlgBankDownload::OnOk)
    EVT_BUTTON(CDlgBankDownload::kId_Cancel, CDlgBankDownload::OnCancel)
    EVT_BUTTON(CDlgBankDownload::kId_Details, CDlgBankDownload::OnDetails)
    EVT_BUTTON(CDlgBankDownload::kId_Folder, CDlgBankDownload::OnBrowseBank)
    EVT_BUTTON(CDlgBankDownload::kId_Files, CDlgBankDownload::OnBrowseFile)
    EVT_CHOICE(CDlgBankDownload::kId_Bank, CDlgBankDownload::OnCombo)
    EVT_RADIOBUTTON(wxID_ANY, CDlgBankDownload::OnRadio)
wxEND_EVENT_TABLE()
// clang-format on

CDlgBankDownload::CDlgBankDownload(const CLocalFileCollection& files, const wxString& entity,
                                   const ICommandEx& command, unsigned partition, unsigned bank, EAction action)
    : wxDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxID_ANY,
               Brusk::Util::String::ToMixCase(entity) + wxS(" Download"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      Util::CDlgTranscodeBase(command, partition),
      m_entity(entity),
      m_initialBank(bank),
      m_fileList(command, partition)
{
    // Without an image m_bankCnt stays 0: the choice gets no bank items, and the loops over banks
    // do nothing.
    const CPartition* image = m_command.GetPartitionConst(m_partition);
    // The cap keeps each later index into m_banks below kMaxBanks.
    if (image)
        m_bankCnt = std::min<unsigned>(image->GetProps().m_bankCnt, Pellix::Protocol::FileTransfer::kMaxBanks);
    // The controls must exist before the bank items are filled in, and both before SetFiles, which
    // reads the selection and writes to the labels.
    Build(action);
    FillBankChoice(bank);
    // The cancel button does not use wxID_CANCEL, so wxDialog has to be told which button the
    // Escape key stands for.
    SetEscapeId(kId_Cancel);
    m_downloadButton->SetDefault();
    CentreOnParent(wxBOTH);
    // Taken while the details are hidden and before any file text can widen the dialog; OnDetails
    // goes back to this size when it hides the tree.
    m_compactSize = GetSize();
    SetFiles(files);
    MagicLayout();
    Raise();
}

// Creates the controls and sizers from top to bottom. The details controls are made here too but
// start hidden, so OnDetails only has to show them.
void CDlgBankDownload::Build(EAction action)
{
    const int border = m_border;
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* content = new wxBoxSizer(wxVERTICAL);

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    header->Add(new wxStaticBitmap(this, wxID_ANY, GetPartitionBitMap()), 0, wxALL, border);
    auto* titles = new wxBoxSizer(wxVERTICAL);
    auto* title = new Widget::CStaticText(this, wxID_ANY, GetTitle());
    title->SetBold(true);
    titles->Add(title, 0, wxBOTTOM, border / 2);
    m_headerText = new wxStaticText(this, wxID_ANY, wxString());
    titles->Add(m_headerText, 0, wxEXPAND);
    header->Add(titles, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, border);
    content->Add(header, 0, wxEXPAND);

    auto* source = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Source"));
    // Controls inside a static box are made as children of the box, not of the dialog.
    wxStaticBox* sourceBox = source->GetStaticBox();
    m_sourceText = new wxStaticText(sourceBox, wxID_ANY, wxS("Please browse for ") + m_entity + wxS("s to download."));
    source->Add(m_sourceText, 0, wxEXPAND | wxALL, border);
    auto* browse = new wxBoxSizer(wxHORIZONTAL);
    browse->AddStretchSpacer();
    m_browseLabel = new wxStaticText(sourceBox, wxID_ANY, wxS("Browse for"));
    browse->Add(m_browseLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, border);
    m_filesButton = new wxButton(sourceBox, kId_Files, wxS("Files..."));
    browse->Add(m_filesButton, 0, wxRIGHT, border);
    m_folderButton = new wxButton(sourceBox, kId_Folder, wxS("Folder..."));
    browse->Add(m_folderButton, 0);
    source->Add(browse, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, border);
    content->Add(source, 0, wxEXPAND | wxALL, border);

    auto* destination = new wxStaticBoxSizer(wxHORIZONTAL, this, wxS("Destination"));
    wxStaticBox* destinationBox = destination->GetStaticBox();
    auto* radios = new wxBoxSizer(wxVERTICAL);
    // wxRB_GROUP opens a new group, which the replace radio joins because it is created next. Both
    // have wxID_ANY, and the wxID_ANY entry of the event table brings either one to OnRadio.
    m_addRadio = new wxRadioButton(destinationBox, wxID_ANY, wxS("Add to bank"), wxDefaultPosition, wxDefaultSize,
                                   wxRB_GROUP);
    radios->Add(m_addRadio, 0, wxBOTTOM, border);
    m_replaceRadio = new wxRadioButton(destinationBox, wxID_ANY, wxS("Replace the entire contents of bank"));
    radios->Add(m_replaceRadio, 0);
    destination->Add(radios, 1, wxALL, border);
    auto* choiceColumn = new wxBoxSizer(wxVERTICAL);
    // An empty label that only takes up height, moving the choice down beside the radios.
    choiceColumn->Add(new wxStaticText(destinationBox, wxID_ANY, wxString()), 0, wxBOTTOM, border / 2);
    m_bankChoice = new wxChoice(destinationBox, kId_Bank, wxDefaultPosition, Widget::CSize(200, -1));
    choiceColumn->Add(m_bankChoice, 0);
    destination->Add(choiceColumn, 0, wxALL, border);
    content->Add(destination, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, border);

    auto* warning = new wxBoxSizer(wxHORIZONTAL);
    m_warningIcon = new wxStaticBitmap(this, wxID_ANY, *Art::CArtProvider::S_Get()->GetBitmap16(Art::kWarning));
    // Hidden until ShowWarning gets a text.
    m_warningIcon->Hide();
    warning->Add(m_warningIcon, 0, wxRIGHT, border);
    m_warningText = new wxStaticText(this, wxID_ANY, wxString());
    warning->Add(m_warningText, 1);
    content->Add(warning, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, border);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_detailsButton = new wxButton(this, kId_Details, wxS("Show Details >>"));
    buttons->Add(m_detailsButton, 0);
    buttons->AddStretchSpacer();
    m_cancelButton = new wxButton(this, kId_Cancel, wxS("Cancel"));
    buttons->Add(m_cancelButton, 0, wxRIGHT, border);
    m_downloadButton = new wxButton(this, kId_Download, wxS("Download"));
    buttons->Add(m_downloadButton, 0);
    content->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, border);

    m_line = new wxStaticLine(this, wxID_ANY);
    content->Add(m_line, 0, wxEXPAND | wxLEFT | wxRIGHT, border);
    m_caption = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, Widget::CSize(350, -1));
    content->Add(m_caption, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, border);
    m_tree = new CTreeCtrlBank(this, wxID_ANY, wxDefaultPosition, Widget::CSize(350, 175),
                               wxTR_HAS_BUTTONS | wxTR_TWIST_BUTTONS | wxTR_NO_LINES | wxTR_HIDE_ROOT |
                                   wxTR_MULTIPLE | wxTR_FULL_ROW_HIGHLIGHT);
    m_tree->SetBackgroundColour(Widget::IAppearance::S_Get().IsDark() ? wxColour(38, 38, 38) : *wxWHITE);
    // The tree takes what the 200 pixels added for the details leave.
    m_tree->SetMinSize(Widget::CSize(350, 120));
    content->Add(m_tree, 1, wxEXPAND | wxALL, border);
    // Hidden before Fit runs below, so that the fitted size, later kept as m_compactSize, leaves
    // out the details.
    m_line->Hide();
    m_caption->Hide();
    m_tree->Hide();

    content->SetMinSize(Widget::CSize(10, 200));
    outer->Add(content, 1, wxEXPAND | wxALL, 5);
    SetSizer(outer);
    SetMinSize(m_minSize);
    outer->Fit(this);
    (action == kAction_Replace ? m_replaceRadio : m_addRadio)->SetValue(true);
}

// Adds one item per bank, so the positions 0 to m_bankCnt - 1 are banks and position m_bankCnt
// stays free for "All Banks". With 4 banks that item is number 4. The file counts in the labels
// are taken once, here.
void CDlgBankDownload::FillBankChoice(unsigned initialBank)
{
    const CPartition* image = m_command.GetPartitionConst(m_partition);
    const Product::SPartition* described = Description();
    for (unsigned i = 0; i < m_bankCnt; ++i)
    {
        const unsigned bank = described ? described->Index2Bank(i) : i;
        const unsigned count = CountFiles(int(bank));
        const wxString name = image && bank < m_bankCnt ? image->GetProps().m_banks[bank].GetBankName_UI() : wxString();
        m_bankChoice->Append(wxString::Format(wxS("%s (%u %s%s)"), name, count, m_entity, Plural(count)));
    }
    // An initial bank outside the list falls back to the first item; with no banks nothing is
    // selected.
    if (m_bankCnt > 0)
        m_bankChoice->SetSelection(initialBank < m_bankCnt ? int(initialBank) : 0);
    FitBankChoice();
}

void CDlgBankDownload::FitBankChoice()
{
    // At least its first width, wider when an entry would not fit whole.
    m_bankChoice->InvalidateBestSize();
    m_bankChoice->SetMinSize(wxSize(std::max(Widget::CSize(200, -1).x, m_bankChoice->GetBestSize().x), -1));
}

// Null when no product is set or the product does not describe this partition. Callers then use
// the item position as the bank number and a plain document icon.
const Product::SPartition* CDlgBankDownload::Description() const
{
    const Product::CProductBase* model = Product::Get();
    return model ? model->GetPartition(m_partition) : nullptr;
}

// Takes kAllBanks or a bank number. A single bank is counted by walking all files of the
// partition, so the cost grows with the partition and not with the bank. Without an image the
// count is 0.
unsigned CDlgBankDownload::CountFiles(int bank) const
{
    const CPartition* image = m_command.GetPartitionConst(m_partition);
    if (!image)
        return 0;
    if (bank == kAllBanks)
        return image->GetFileCnt();
    unsigned count = 0;
    for (auto it = image->Begin(); it != image->End(); ++it)
        count += it->second->GetSpec().bank == unsigned(bank) ? 1 : 0;
    return count;
}

wxButton* CDlgBankDownload::GetButton(EId id) const
{
    switch (id)
    {
    case kId_Cancel: return m_cancelButton;
    case kId_Download: return m_downloadButton;
    case kId_Details: return m_detailsButton;
    case kId_Folder: return m_folderButton;
    case kId_Files: return m_filesButton;
    // kId_Bank ends here as well, since it belongs to a choice and not to a button.
    default: return nullptr;
    }
}

wxBitmap CDlgBankDownload::GetPartitionBitMap() const
{
    return *Art::CArtProvider::S_Get()->GetBitmap48(Art::EIcon(GetPartitionIcon()));
}

// Serves both the 48 pixel header bitmap and the file items of the tree.
int CDlgBankDownload::GetPartitionIcon() const
{
    const Product::SPartition* described = Description();
    return described ? int(described->GetIcon()) : int(Art::kDocument);
}

bool CDlgBankDownload::IsAllBanksItemSelected() const
{
    // The count is tested too, because the extra item exists only while the all-banks mode is on.
    return m_bankChoice->GetCount() > m_bankCnt && m_bankChoice->GetSelection() == int(m_bankCnt);
}

int CDlgBankDownload::SelectedBank() const
{
    if (IsAllBanksItemSelected())
        return kAllBanks;
    // An empty choice reports wxNOT_FOUND, which is -1; raising it to 0 keeps the unsigned cast
    // below from producing a huge index.
    const int index = std::max(0, m_bankChoice->GetSelection());
    const Product::SPartition* described = Description();
    return described ? int(described->Bank2Index(unsigned(index))) : index;
}

int CDlgBankDownload::GetDestinationBank() const { return SelectedBank(); }

// The block wins over the radio: while m_replaceBlocked is set, the dialog acts as "Add" whatever
// the radio shows.
bool CDlgBankDownload::IsReplaceInEffect() const { return !m_replaceBlocked && m_replaceRadio->GetValue(); }

bool CDlgBankDownload::IsReplaceBank() const { return IsReplaceInEffect(); }

// A request to replace falls back to "Add" while replacing is blocked. SetValue sends no radio
// event, so a caller that needs the display renewed has to run OnChange itself.
void CDlgBankDownload::SetReplaceBank(bool replace)
{
    (replace && !m_replaceBlocked ? m_replaceRadio : m_addRadio)->SetValue(true);
}

void CDlgBankDownload::ShowBrowseButtons(bool show)
{
    m_browseLabel->Show(show);
    m_filesButton->Show(show);
    m_folderButton->Show(show);
}

void CDlgBankDownload::EnableDetailsButton(bool enable) { m_detailsButton->Enable(enable); }

void CDlgBankDownload::ComboBox_SetDestinationBank(int bank)
{
    if (bank == kAllBanks)
    {
        // Ignored until the "All Banks" item has been appended, so the item must be added before
        // this is called with kAllBanks.
        if (m_bankChoice->GetCount() > m_bankCnt)
            m_bankChoice->SetSelection(int(m_bankCnt));
        return;
    }
    const Product::SPartition* described = Description();
    const unsigned index = described ? described->Index2Bank(unsigned(bank)) : unsigned(bank);
    // A bank outside the list leaves the selection as it was.
    if (index < m_bankChoice->GetCount())
        m_bankChoice->SetSelection(int(index));
}

// Fixes the destination so that the user cannot change it; it holds until ComboBox_UnLock.
void CDlgBankDownload::ComboBox_Lock(int bank)
{
    ComboBox_SetDestinationBank(bank);
    m_bankChoice->Disable();
}

void CDlgBankDownload::ComboBox_UnLock() { m_bankChoice->Enable(); }

// Sorts the files by extension into those the converter claims for the current instrument and the
// others. The claimed ones go to ConvertFiles together with plain, and plain is what is returned.
// If none is claimed, ConvertFiles is not called.
CLocalFileCollection CDlgBankDownload::ConvertPrograms(const CLocalFileCollection& files) const
{
    View::IProgramConverter& converter = View::GetProgramConverter();
    const Product::CProductBase* model = Product::Get();
    const auto id = Pellix::EInstrumentId(model ? int32_t(model->GetCaps().id) : 0);
    CLocalFileCollection conversion, plain;
    for (auto it = files.Begin(); it != files.End(); ++it)
    {
        const std::string extension = (*it)->GetExtension().GetString().ToStdString();
        (converter.ProgramRequiresConversion(id, extension) ? conversion : plain).Add(*it);
    }
    if (conversion.GetCnt() > 0)
        converter.ConvertFiles(m_entity, id, conversion, plain);
    return plain;
}

void CDlgBankDownload::SetFiles(const CLocalFileCollection& files)
{
    // A bank lock of the previous files does not hold for new ones; the
    // all-banks mode settles itself.
    if (!m_allBanksMode)
        ComboBox_UnLock();
    CFileList::SCheck check;
    const int result = m_fileList.SetFileList(ConvertPrograms(files), &check);
    // Both flags describe the previous list and are cleared before the new result is applied, so
    // that an old block cannot carry over.
    m_allBanksRequested = false;
    m_replaceBlocked = false;
    if (result == 2)
    {
        // Only a request: the switch itself happens in SettleAllBanksMode, during the OnChange
        // below.
        m_allBanksRequested = true;
        m_replaceBlocked = !check.allBanksPermitted;
    }
    else if (result == 1 || result == 3)
        m_fileList.Clear();
    else if (result == 0 && check.dedicatedBanks && check.bank >= 0 && unsigned(check.bank) < m_bankCnt)
        ComboBox_Lock(check.bank);
    // Runs for each result, so the display also follows a list that was just cleared.
    OnChange();
}

void CDlgBankDownload::FilterFiles()
{
    // With the "All Banks" item selected, SelectedBank is -2, which becomes 4294967294 as a 32-bit
    // unsigned; the mode flag goes along as the first argument.
    m_fileList.Filter(m_allBanksMode, IsReplaceInEffect(), unsigned(SelectedBank()));
}

// The common path after any change of files, bank or radio. Filtering comes first because Populate
// reads the filtered list, and m_treeBuilt is reset so that BuildTree does not keep items of the
// old list.
void CDlgBankDownload::OnChange()
{
    wxWindowUpdateLocker freeze(this);
    FilterFiles();
    m_treeBuilt = false;
    Populate();
}

// Switches the all-banks mode on when the files outnumber the entries of bank 0 or SetFiles asked
// for it, and off otherwise. With 128 entries, 128 files stay in bank mode and 129 switch. Returns
// true when it switched; the nested OnChange has then refreshed everything and the caller must
// stop.
bool CDlgBankDownload::SettleAllBanksMode()
{
    const CPartition* image = m_command.GetPartitionConst(m_partition);
    const unsigned entries = image && m_bankCnt > 0 ? image->GetProps().m_banks[0].GetEntryCnt() : 0;
    // Uses the original count, not the filtered one. The nested run filters anew, and a mode
    // resting on the filtered count could flip back.
    const bool wanted = m_fileList.GetOriginal().GetCnt() > entries || m_allBanksRequested;
    if (wanted == m_allBanksMode)
        return false;
    // Stored before OnChange is called, so that the nested run finds the mode settled and the
    // recursion ends after one level.
    m_allBanksMode = wanted;
    if (wanted)
    {
        // Preselects replacing, or "Add" if replacing is blocked; the user may still change it.
        SetReplaceBank(true);
        const unsigned count = CountFiles(kAllBanks);
        m_bankChoice->Append(wxString::Format(wxS("All Banks (%u %s%s)"), count, m_entity, Plural(count)));
        FitBankChoice();
        // Needs the item appended above, since the selection is found by its position.
        ComboBox_Lock(kAllBanks);
    }
    else
    {
        if (m_bankChoice->GetCount() > m_bankCnt)
            m_bankChoice->Delete(m_bankCnt);
        // The deleted item was the selected one, so a bank has to be selected again.
        if (m_bankCnt > 0)
            m_bankChoice->SetSelection(0);
        ComboBox_UnLock();
    }
    OnChange();
    return true;
}

// Checks entries first, then memory, and joins both shortages into one text. An empty list, or a
// missing image, counts as fitting; Populate keeps the download button off for an empty list by
// its own test.
CDlgBankDownload::SFit CDlgBankDownload::GetFit()
{
    SFit fit;
    const CLocalFileCollection& filtered = m_fileList.GetFiltered();
    // Files were given but none is left after filtering, so there is nothing to measure.
    if (filtered.GetCnt() == 0 && !m_fileList.IsEmpty())
        return {false, wxS("All ") + m_entity + wxS("s are already downloaded.")};
    const CPartition* image = m_command.GetPartitionConst(m_partition);
    if (!image)
        return fit;
    const Protocol::FileTransfer::CPartProps& props = image->GetProps();

    const bool replace = IsReplaceInEffect();
    const int target = SelectedBank();
    const auto inTarget = [&](unsigned bank) { return target == kAllBanks || bank == unsigned(target); };
    uint64_t freeCnt = 0;
    for (unsigned bank = 0; bank < m_bankCnt; ++bank)
    {
        if (!inTarget(bank))
            continue;
        const unsigned entries = props.m_banks[bank].GetEntryCnt();
        // Replacing frees the whole bank, so its present files do not count. With 128 entries and
        // 120 files, adding finds 8 free places and replacing finds 128.
        const unsigned held = replace ? 0 : CountFiles(int(bank));
        // The comparison keeps the unsigned difference from wrapping when a bank holds more files
        // than entries.
        freeCnt += entries > held ? entries - held : 0;
    }
    const wxString unit = target == kAllBanks ? wxS("Partition") : wxS("Bank");
    const uint64_t unitBanks = target == kAllBanks ? m_bankCnt : 1;
    const uint64_t firstEntries = m_bankCnt > 0 ? props.m_banks[0].GetEntryCnt() : 0;
    const uint64_t count = filtered.GetCnt();
    if (count > freeCnt)
    {
        fit.fits = false;
        if (replace)
            fit.text = wxString::Format(wxS("%s can only contain %llu %ss"), unit, (unsigned long long)freeCnt, m_entity);
        else
        {
            // The wording depends on whether the shortage exceeds the full capacity. Take 4 banks
            // of 128 entries, 512 in all, with 500 used and 12 free: 200 files lack 188 places,
            // giving "Partition requires 188 additional free locations", while 600 files lack 588,
            // giving "Partition does not have 588 locations".
            const uint64_t missing = count - freeCnt;
            const wxString plural = missing >= 2 ? wxS("s") : wxS("");
            const wxString form = missing > unitBanks * firstEntries ? wxS("%s does not have %llu location%s")
                                                                      : wxS("%s requires %llu additional free location%s");
            fit.text = wxString::Format(form, unit, (unsigned long long)missing, plural);
        }
    }

    // Partitions limited by entries skip the space check, so no file metadata is read for them.
    if (!IsLimitedByEntries(props))
    {
        // 64-bit sums: a partition may hold more than 4 GiB.
        uint64_t required = 0;
        bool readable = true;
        for (auto it = filtered.Begin(); it != filtered.End() && readable; ++it)
        {
            CLocalFilePtr file = *it;
            FileStream::EResult result = FileStream::kResult_Error;
            const FileStream::CMetaData* meta = file->GetMetaData(&result);
            // The first unreadable file ends the loop. The sum is then incomplete, which is why
            // the comparison further down also asks for readable.
            readable = result == FileStream::kResult_Success && meta;
            if (readable)
                required += GetRoom(meta->GetSize(), props);
            else
            {
                wxMessageBox(file->GetErrorStringLong(), wxS("File Error"), wxOK | wxICON_ERROR, this);
                fit.fits = false;
            }
        }
        const Protocol::FileTransfer::CPartInfo& state = image->GetState();
        // Deleted blocks come back only through an erase.
        uint64_t available =
            (uint64_t(state.m_freeBlocks) + (props.IsEraseSupported() ? uint64_t(state.m_deletedBlocks) : 0)) *
            props.m_blockSize;
        // The files about to be replaced give their room back, counted with the same GetRoom as
        // the new ones.
        if (replace)
            for (auto it = image->Begin(); it != image->End(); ++it)
                if (inTarget(it->second->GetSpec().bank))
                    available += GetRoom(it->second->GetSize(), props);
        if (readable && required > available)
        {
            // Bytes to MB: a shortage of 5242880 bytes is shown as 5.0. If entries are short as
            // well, the text goes on in a second line, as in "Bank requires 12 additional free
            // locations" followed by "and 5.0 MB additional free space".
            const double missing = double(required - available) / 1024 / 1024;
            fit.text += wxString::Format(fit.fits ? wxS("%.1f MB additional free space required")
                                                  : wxS("\nand %.1f MB additional free space"),
                                         missing);
            fit.fits = false;
        }
    }
    if (!fit.text.empty())
        fit.text += wxS(".");
    return fit;
}

// An empty text hides label and icon. The caller has to run MagicLayout afterwards, as showing or
// hiding them changes the space needed.
void CDlgBankDownload::ShowWarning(const wxString& text)
{
    m_warningText->SetLabel(text);
    m_warningText->Show(!text.empty());
    m_warningIcon->Show(!text.empty());
}

// Brings every control in line with the filtered list, so FilterFiles must have run before.
// Browsing is offered only while the list is empty, and the details only when it is not.
void CDlgBankDownload::Populate()
{
    const bool empty = m_fileList.IsEmpty();
    ShowBrowseButtons(empty);
    EnableDetailsButton(!empty);
    // A switch of mode has already run a full OnChange; going on would only repeat its work.
    if (SettleAllBanksMode())
        return;
    const SFit fit = GetFit();
    const unsigned total = m_fileList.GetOriginal().GetCnt();
    const unsigned wanted = m_fileList.GetFiltered().GetCnt();
    m_downloadButton->Enable(wanted > 0 && fit.fits);

    wxString warning = fit.fits ? wxString() : fit.text;
    // A shortage takes precedence over this notice, as only one warning is shown.
    if (m_allBanksMode && IsReplaceInEffect() && fit.fits)
        warning = wxS("This will replace all banks.");
    ShowWarning(warning);

    m_headerText->SetLabel(
        wxString::Format(wxS("This will download %ss to the destination bank in instrument."), m_entity));
    // Wrap writes line breaks into the label, so the full text is set anew before each call.
    m_headerText->Wrap(kWrapWidth);

    if (empty)
        m_sourceText->SetLabel(wxS("Please browse for ") + m_entity + wxS("s to download."));
    else if (!m_fileList.IsFiltered())
        m_sourceText->SetLabel(wxString::Format(wxS("%u %s%s"), total, m_entity, Plural(total)));
    else
        m_sourceText->SetLabel(
            wxString::Format(wxS("%u %s%s (%u already downloaded)"), total, m_entity, Plural(total), total - wanted));

    BuildTree();
    MagicLayout();
}

// Fills the tree only when it is visible and out of date; while hidden, m_treeBuilt stays false
// and OnDetails catches up later. Each folder below the common folder of the files becomes one
// item, shared by all files in it.
void CDlgBankDownload::BuildTree()
{
    if (!m_detailsShown || m_treeBuilt)
        return;
    m_treeBuilt = true;
    m_tree->DeleteAllItems();
    const wxTreeItemId root = m_tree->AddRoot(wxS("Backup Root"), Art::kFolder);
    // The folders made so far, beginning with the root under the empty path, so files lying
    // directly in the common folder find the root.
    std::vector<SNode> nodes{{root, wxString()}};
    const wxUniChar sep = wxFileName::GetPathSeparator();
    const CLocalFileCollection& original = m_fileList.GetOriginal();
    const CLocalFileCollection& filtered = m_fileList.GetFiltered();
    const wxString common = original.GetCommonFolder().GetPath();
    // Searches from the newest folder back, which is quick when neighbouring files share a folder.
    // The pointer is good only until the next push_back, so the item is copied out at once.
    const auto find = [&](const wxString& path) -> const SNode* {
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            if (it->path == path)
                return &*it;
        return nullptr;
    };

    unsigned folders = 0;
    const int icon = GetPartitionIcon();
    for (auto it = original.Begin(); it != original.End(); ++it)
    {
        const CLocalFilePtr& file = *it;
        wxString relative = wxFileName(file->GetFullPath()).GetPath();
        // Drops the common path and the separator after it: with "/lib" in common, the folder
        // "/lib/keys/soft" becomes "keys/soft".
        relative = relative.length() > common.length() ? relative.Mid(common.length() + 1) : wxString();
        const SNode* found = find(relative);
        wxTreeItemId parent = found ? found->item : root;
        if (!found)
        {
            // Cuts the path from the end until a known folder remains. For "keys/soft/pad" with
            // only "keys" known, "keys/soft" is tried first, then "keys" matches, rest is
            // "soft/pad", and two folders are added.
            wxString matched = relative;
            for (;;)
            {
                const int cut = matched.Find(sep, true);
                if (cut == wxNOT_FOUND)
                {
                    matched.clear();
                    parent = root;
                    break;
                }
                matched.Truncate(size_t(cut));
                if (const SNode* node = find(matched))
                {
                    parent = node->item;
                    break;
                }
            }
            const wxString rest = matched.empty() ? relative : relative.Mid(matched.length() + 1);
            wxString path = matched;
            // The escape character is switched off with 0, because the default is the backslash,
            // which is also the path separator on Windows.
            for (const wxString& component : wxSplit(rest, sep, 0))
            {
                path = path.empty() ? component : path + sep + component;
                parent = m_tree->AppendItem(parent, component, Art::kFolder);
                nodes.push_back({parent, path});
                ++folders;
            }
        }

        wxString label = file->GetName();
        // Skipped files stay visible in grey, so the tree shows the whole selection while the
        // caption counts only what will be sent.
        const bool skipped = m_fileList.IsFiltered() && !filtered.Contains(file);
        if (skipped)
            label += wxS(" (already downloaded)");
        else if (m_fileList.GetDiffs().Contains(file))
            label += wxS(" (already downloaded, but content differs)");
        const wxTreeItemId item = m_tree->AppendItem(parent, label, icon);
        if (skipped)
            m_tree->SetItemTextColour(item, wxColour(128, 128, 128, wxALPHA_OPAQUE));
    }

    const unsigned wanted = filtered.GetCnt();
    wxString caption = wxString::Format(wxS("%u %s%s"), wanted, m_entity, Plural(wanted));
    // Counts each folder item made, including intermediate folders and those that hold only
    // skipped files.
    if (folders > 0)
        caption += wxString::Format(wxS(" in %u folder%s"), folders, Plural(folders));
    m_caption->SetLabel(caption + wxS(" to download:"));
}

// Call it after labels or visibility have changed, since the fitting size is worked out from the
// controls shown at that moment.
void CDlgBankDownload::MagicLayout()
{
    wxWindowUpdateLocker freeze(this);
    Layout();
    // Grows the dialog when longer texts no longer fit; it never shrinks here.
    wxSize size = GetSize();
    size.IncTo(GetSizer()->ComputeFittingWindowSize(this));
    if (size != GetSize())
        SetSize(size);
    Layout();
    Refresh();
}

void CDlgBankDownload::OnDetails(wxCommandEvent&)
{
    // Toggled before BuildTree, which does nothing while the details count as hidden.
    m_detailsShown = !m_detailsShown;
    BuildTree();
    m_detailsButton->SetLabel(m_detailsShown ? wxS("Hide Details <<") : wxS("Show Details >>"));
    m_line->Show(m_detailsShown);
    m_caption->Show(m_detailsShown);
    m_tree->Show(m_detailsShown);
    // Showing adds 200 pixels, so a height of 300 becomes 500. Hiding returns to the size kept by
    // the constructor, whatever the user had dragged it to, and MagicLayout enlarges that again if
    // the texts need it.
    const wxSize size = m_detailsShown ? wxSize(GetSize().x, GetSize().y + 200) : m_compactSize;
    // The minimum is set first, so that on hiding the taller one does not hold the dialog open.
    SetMinSize(size);
    SetSize(size);
    MagicLayout();
}

void CDlgBankDownload::End(int code)
{
    // EndModal may be called only inside a modal loop.
    if (IsModal())
        EndModal(code);
    else
        SetReturnCode(code);
}

void CDlgBankDownload::OnOk(wxCommandEvent&)
{
    // The download button is not disabled during a conversion, so the test has to be made here.
    if (IsTranscoding())
        return;
    if (!IsReplaceInEffect())
        return End(wxID_OK);
    const wxString where = IsAllBanksItemSelected() ? wxS("all banks") : wxS("the destination bank");
    const int answer = wxMessageBox(wxS("This will replace all ") + m_entity + wxS("s in ") + where +
                                        wxS(".\n\nDo you wish to continue?"),
                                    wxS("Bank Download"), wxYES_NO | wxICON_QUESTION, this);
    // "No" ends the whole dialog as cancelled; it does not lead back to the choices.
    End(answer == wxYES ? wxID_OK : wxID_CANCEL);
}

void CDlgBankDownload::OnCancel(wxCommandEvent&)
{
    if (!IsTranscoding())
        End(wxID_CANCEL);
}

// Closing counts as cancelling and is refused while a conversion runs. The window is not destroyed
// here, as the dialog is owned by the unique_ptr that the maker returned.
void CDlgBankDownload::OnClose(wxCloseEvent& event)
{
    if (IsTranscoding())
    {
        if (event.CanVeto())
            event.Veto();
        return;
    }
    End(wxID_CANCEL);
}

void CDlgBankDownload::OnBrowseFile(wxCommandEvent&) { ShowDownloadDialog(true); }

void CDlgBankDownload::OnBrowseBank(wxCommandEvent&)
{
    wxDirDialog chooser(this, wxS("Please select the bank folder"), m_command.GetWorkingDir());
    if (chooser.ShowModal() != wxID_OK)
        return;
    CLocalFileCollection files;
    // Takes in the subfolders as well; their structure reappears in the details tree.
    files.AddFolder(FileSystem::CFolder(chooser.GetPath()), FileSystem::kSubFolderSearch_All);
    OnFileList(files);
}

void CDlgBankDownload::DlgTranscodeBase_OnText(const wxString& text) { m_sourceText->SetLabel(text); }

// Locks browsing and cancelling during a conversion. Enabling clears the waiting text but does not
// work out the fit again; a shortage is shown by the next Populate.
void CDlgBankDownload::DlgTranscodeBase_EnableUI(bool enable)
{
    ShowWarning(enable ? wxString() : wxString(wxS("Please wait for sample conversion to complete")));
    m_filesButton->Enable(enable);
    m_folderButton->Enable(enable);
    m_cancelButton->Enable(enable);
    MagicLayout();
}
}  // namespace Brusk::FileManager::Feature
