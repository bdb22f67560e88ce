#include "Src/Dialog/DialogUpload.h"

#include "External/Brusk/FileManager/Partition/Partition.h"

wxIMPLEMENT_DYNAMIC_CLASS(CDialogUpload, wxDialog);

wxBEGIN_EVENT_TABLE(CDialogUpload, wxDialog)
wxEND_EVENT_TABLE()

void Private_GetSpecList(const Brusk::FileManager::CPartition&, unsigned, std::vector<CDialogUpload::SFileSpec>&) {}

unsigned GetFileCnt(const Brusk::FileManager::CPartition&, unsigned)
{
    return 0;
}

CDialogUpload::CDialogUpload() = default;

CDialogUpload::CDialogUpload(wxWindow* parent, EMode mode, unsigned partition, const wxString& noun,
                             const wxString& dependencyPlural, const wxString& titleWord, bool withDependencies)
    : m_mode(mode), m_partitionNo(partition), m_noun(noun), m_dependencyPlural(dependencyPlural), m_titleWord(titleWord)
{
    Create(parent, withDependencies);
}

bool CDialogUpload::Create(wxWindow*, bool)
{
    return true;
}

void CDialogUpload::CreateControls(bool) {}

void CDialogUpload::Populate(const Brusk::FileManager::CPartition& partition, const std::vector<SFileSpec>& selection,
                             unsigned)
{
    m_partition = &partition;
    m_selection = selection;
}

bool CDialogUpload::IsBank() const
{
    return false;
}

unsigned CDialogUpload::GetBank() const
{
    return 0xFFFFFFFF;
}

wxString CDialogUpload::GetBankName() const
{
    return m_titleWord + " Selection";
}

void CDialogUpload::GetSpecList(std::vector<SFileSpec>& out) const
{
    out = m_selection;
}

void CDialogUpload::UpdateUI() {}

unsigned CDialogUpload::ChosenBank() const
{
    return 0xFFFFFFFF;
}

bool CDialogUpload::IsChosenBankValid() const
{
    return false;
}
