/*
 * Lets the user upload either the files selected beforehand or all files of one bank. The
 * constructor builds the controls, Populate then fills them and keeps both a copy of the selection
 * and a pointer to the partition, which must therefore outlive the use of the dialog. UpdateUI
 * follows the choice, and the owner reads the result through GetSpecList, GetBank and GetBankName.
 * List positions and bank numbers can differ, so every step between them goes through
 * UploadIndex2Bank or UploadBank2Index.
 */
#include "Src/Dialog/DialogUpload.h"

#include "External/Brusk/Art/ArtProvider.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileSystem/StringUtil.h"
#include "External/Brusk/Product/Partition.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Widget/StaticText.h"
#include "Src/Dialog/Controls.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

using Brusk::FileManager::CPartition;
using Pellix::Protocol::FileTransfer::kMaxBanks;

namespace
{
// Makes ForEachFileOfBank visit the files of every bank.
constexpr unsigned kUploadAllBanks = 0xFFFFFFFE;
// Stands for "no bank chosen". As the greatest unsigned value it fails each `bank < kMaxBanks`
// test, so it never indexes the bank table.
constexpr unsigned kUploadNoBank = 0xFFFFFFFF;

// Zero takes the plural too: "0 files", "1 file", "2 files".
const char* PluralS(size_t n)
{
    return n == 1 ? "" : "s";
}

// The partition's banks as far as its bank table holds them.
unsigned UploadBankCnt(const CPartition& partition)
{
    return std::min(partition.GetProps().m_bankCnt, kMaxBanks);
}

// The bank shown at a list position; a partition the model does not know (generic
// or all-partitions mode) lists its banks untranslated.
const Brusk::Product::SPartition* UploadModelPartition(const CPartition& partition)
{
    return Brusk::Product::Get()->GetPartitionByName(partition.GetName());
}

unsigned UploadIndex2Bank(const CPartition& partition, unsigned index)
{
    const Brusk::Product::SPartition* model = UploadModelPartition(partition);
    return model ? model->Index2Bank(index) : index;
}

unsigned UploadBank2Index(const CPartition& partition, unsigned bank)
{
    const Brusk::Product::SPartition* model = UploadModelPartition(partition);
    return model ? model->Bank2Index(bank) : bank;
}

// Walks the whole partition whatever the bank, so each call costs time in proportion to all its
// files.
template <typename FVisit>
void ForEachFileOfBank(const CPartition& partition, unsigned bank, FVisit visit)
{
    for (auto it = partition.Begin(); it != partition.End(); ++it)
        if (bank == kUploadAllBanks || it->second->GetBank() == bank)
            visit(*it->second);
}
}  // namespace

// Appends to `out` and keeps what it already holds.
void Private_GetSpecList(const CPartition& partition, unsigned bank, std::vector<CDialogUpload::SFileSpec>& out)
{
    ForEachFileOfBank(partition, bank, [&](const CPartition::CFile& file) { out.push_back(file.GetSpec()); });
}

// Counts by a full walk; Populate does this once for each bank it lists.
unsigned GetFileCnt(const CPartition& partition, unsigned bank)
{
    unsigned count = 0;
    ForEachFileOfBank(partition, bank, [&](const CPartition::CFile&) { ++count; });
    return count;
}

wxIMPLEMENT_DYNAMIC_CLASS(CDialogUpload, wxDialog);

wxBEGIN_EVENT_TABLE(CDialogUpload, wxDialog)
    EVT_COMBOBOX(XRCID("ID_COMBOBOX_SOURCE"), CDialogUpload::OnUIChange)
    EVT_RADIOBUTTON(XRCID("ID_RADIOBUTTON_SELECTION"), CDialogUpload::OnUIChange)
    EVT_RADIOBUTTON(XRCID("ID_RADIOBUTTON_BANK"), CDialogUpload::OnUIChange)
wxEND_EVENT_TABLE()

CDialogUpload::CDialogUpload() = default;

CDialogUpload::CDialogUpload(wxWindow* parent, EMode mode, unsigned partition, const wxString& noun,
                             const wxString& dependencyPlural, const wxString& titleWord, bool withDependencies)
    : m_mode(mode),
      m_partitionNo(partition),
      m_noun(noun),
      m_dependencyPlural(dependencyPlural),
      m_titleWord(Brusk::Util::String::ToMixCase(titleWord))
{
    // Runs in the body because Create needs the mode, the nouns and the title word already set.
    Create(parent, withDependencies);
}

bool CDialogUpload::Create(wxWindow* parent, bool withDependencies)
{
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    SetParent(parent);
    CreateControls(withDependencies);
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    SetTitle(m_titleWord + " Upload");
    return true;
}

void CDialogUpload::CreateControls(bool withDependencies)
{
    // The modal result is 0 for Upload and 1 for Cancel, not the usual wxID codes, so callers must
    // compare with these.
    LoadResourceDialog(*this, "ID_DIALOG_BUNDLE_UPLOAD", "ID_BUTTON_UPLOAD", 0, 1);
    m_title = FindResourceControl<Brusk::Widget::CStaticText>(*this, "ID_TEXT_TITLE");
    m_header = FindResourceControl<Brusk::Widget::CStaticText>(*this, "ID_TEXT_HEADER");
    m_bitmap = FindResourceControl<wxStaticBitmap>(*this, "ID_STATIC_BITMAP");
    m_upload = FindResourceControl<wxButton>(*this, "ID_BUTTON_UPLOAD");
    m_source = FindResourceControl<wxComboBox>(*this, "ID_COMBOBOX_SOURCE");
    m_selectionRadio = FindResourceControl<wxRadioButton>(*this, "ID_RADIOBUTTON_SELECTION");
    m_bankRadio = FindResourceControl<wxRadioButton>(*this, "ID_RADIOBUTTON_BANK");
    // All controls or none: the later methods test only one or two of these pointers before using
    // the rest.
    if (!m_title || !m_header || !m_bitmap || !m_upload || !m_source || !m_selectionRadio || !m_bankRadio)
    {
        // Without its resource the dialog has nothing to show or choose.
        m_title = m_header = nullptr;
        m_bitmap = nullptr;
        m_upload = nullptr;
        m_source = nullptr;
        m_selectionRadio = m_bankRadio = nullptr;
        return;
    }

    m_title->SetLabel(m_titleWord + " Upload");
    m_title->SetBold(true);
    wxString header;
    // In bank mode the text doesn't mention dependencies, whatever `withDependencies` says.
    if (m_mode == kModeBank)
        header = wxString::Format("This will upload one or more %ss from the instrument.\n\nIf source is set to Bank, "
                                  "the %ss will be put in a folder with the same name as the source bank.",
                                  m_noun, m_noun);
    else if (withDependencies)
        header = wxString::Format("This will upload one or more %ss and their used %s to a %s.", m_noun,
                                  m_dependencyPlural, m_titleWord);
    else
        header = wxString::Format("This will upload one or more %ss to a %s.", m_noun, m_titleWord);
    m_header->SetLabel(header);

    // The partition number is looked up only in bank mode; otherwise the bundle icon is used.
    const Brusk::Art::EIcon icon =
        m_mode == kModeBank ? Brusk::Product::Get()->GetPartition(m_partitionNo)->GetIcon() : Brusk::Art::kBundle;
    m_bitmap->SetBitmap(*Brusk::Art::CArtProvider::S_Get()->GetBitmap48(icon));

    // Stays disabled until Populate has run and UpdateUI finds something to upload.
    m_upload->Disable();

    const wxSize wider = m_source->GetSize() + wxSize(60, 0);
    m_source->SetSize(wider);
    m_source->SetMinSize(wider);
    if (wxSizer* sizer = m_source->GetContainingSizer())
        sizer->Layout();
    Layout();
    // Wrapping needs the width the label gets from the layout, so it comes last.
    m_header->Wrap(m_header->GetSize().x);
}

void CDialogUpload::Populate(const CPartition& partition, const std::vector<SFileSpec>& selection, unsigned bank)
{
    // Stored before the check for controls, so the dialog's data is set even when it has nothing
    // to show.
    m_selection = selection;
    m_partition = &partition;
    if (!m_source)
        return;

    const unsigned bankCnt = UploadBankCnt(partition);
    m_source->Clear();
    for (unsigned i = 0; i < bankCnt; ++i)
    {
        // `i` is the position in the list and `b` the bank shown there. The model may give a
        // number beyond the bank table, in which case the name stays blank.
        const unsigned b = UploadIndex2Bank(partition, i);
        const unsigned n = GetFileCnt(partition, b);
        const wxString name = b < kMaxBanks ? partition.GetProps().m_banks[b].GetBankName_UI() : wxString();
        m_source->Append(wxString::Format("%s (%u %s%s)", name, n, m_noun, PluralS(n)));
    }
    // The entry showing `bank`, which on a translated partition need not sit at position `bank`.
    if (bankCnt > 0)
    {
        // If the model shows bank 5 at position 0, asking for bank 5 of 8 selects entry 0. A bank
        // outside the count, or a position outside the list, falls back to the first entry.
        const unsigned entry = bank < bankCnt ? UploadBank2Index(partition, bank) : 0;
        m_source->SetSelection(int(entry < bankCnt ? entry : 0));
    }

    m_selectionRadio->SetLabel(
        wxString::Format("Selection (%zu %s%s)", m_selection.size(), m_noun, PluralS(m_selection.size())));
    // An empty selection can't be chosen and leaves the bank as the only source; otherwise the
    // selection is preferred.
    if (m_selection.empty())
    {
        m_bankRadio->SetValue(true);
        m_selectionRadio->SetValue(false);
        m_selectionRadio->Disable();
    }
    else
    {
        m_selectionRadio->Enable();
        m_selectionRadio->SetValue(true);
        m_bankRadio->SetValue(false);
    }
    // Setting values from code sends no wxWidgets events, so the button and the list have to be
    // brought up to date by hand.
    UpdateUI();
}

void CDialogUpload::UpdateUI()
{
    if (!m_source)
        return;
    const bool bank = IsBank();
    m_source->Enable(bank);
    // Upload is enabled only if the chosen source holds at least one file; an empty bank disables
    // it again.
    size_t count = m_selection.size();
    if (bank)
        count = m_partition ? GetFileCnt(*m_partition, GetBank()) : 0;
    m_upload->Enable(count != 0);
}

bool CDialogUpload::IsBank() const
{
    // Also false when the controls are missing, which makes GetBank answer kUploadNoBank.
    return m_bankRadio && m_bankRadio->GetValue();
}

unsigned CDialogUpload::ChosenBank() const
{
    if (!m_source || !m_partition)
        return kUploadNoBank;
    const int entry = m_source->GetSelection();
    if (entry == wxNOT_FOUND)
        return kUploadNoBank;
    return UploadIndex2Bank(*m_partition, unsigned(entry));
}

// Checks the list position, not the bank number, because on a translated partition a valid entry
// may stand for a bank number above the count.
bool CDialogUpload::IsChosenBankValid() const
{
    return m_source && m_partition && m_source->GetSelection() != wxNOT_FOUND &&
           unsigned(m_source->GetSelection()) < UploadBankCnt(*m_partition);
}

unsigned CDialogUpload::GetBank() const
{
    return IsBank() ? ChosenBank() : kUploadNoBank;
}

wxString CDialogUpload::GetBankName() const
{
    if (!IsBank())
        return m_titleWord + " Selection";
    const unsigned bank = ChosenBank();
    // ChosenBank returns kUploadNoBank when there is no partition, so this test also guards the
    // use of m_partition.
    return bank < kMaxBanks ? m_partition->GetProps().m_banks[bank].GetBankName_UI() : wxString();
}

// A bank's files are appended to `out`, while a selection replaces its contents. With no valid
// bank, or without controls, `out` is left untouched.
void CDialogUpload::GetSpecList(std::vector<SFileSpec>& out) const
{
    if (IsBank())
    {
        if (IsChosenBankValid())
            Private_GetSpecList(*m_partition, ChosenBank(), out);
    }
    else if (m_selectionRadio && m_selectionRadio->GetValue())
        out = m_selection;
}
