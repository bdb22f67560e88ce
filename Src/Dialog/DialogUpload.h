#pragma once

// The modal dialog that asks where an upload from the instrument takes its
// files from: the partition view's selection or one whole bank. It serves the
// bank upload (files to a folder) and the bundle upload.

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/dialog.h>

#include <vector>

class wxBitmap;
class wxButton;
class wxComboBox;
class wxRadioButton;
class wxStaticBitmap;

namespace Brusk::FileManager
{
class CPartition;
}
namespace Brusk::Widget
{
class CStaticText;
}

// Appends the address of every file of the image whose bank is `bank`, in
// address order; the bank 0xFFFFFFFE takes every file.
void Private_GetSpecList(const Brusk::FileManager::CPartition& partition, unsigned bank,
                         std::vector<Pellix::Protocol::FileTransfer::SFileSpec>& out);
// The number of files Private_GetSpecList would append.
unsigned GetFileCnt(const Brusk::FileManager::CPartition& partition, unsigned bank);

class CDialogUpload : public wxDialog
{
public:
    using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;

    enum EMode : unsigned
    {
        kModeBundle = 0,
        kModeBank = 1,
    };

    CDialogUpload();
    CDialogUpload(wxWindow* parent, EMode mode, unsigned partition, const wxString& noun,
                  const wxString& dependencyPlural, const wxString& titleWord, bool withDependencies);

    bool Create(wxWindow* parent, bool withDependencies);
    void CreateControls(bool withDependencies);
    // Fills the choices; called once before ShowModal. `bank` is preselected
    // when the partition has it.
    void Populate(const Brusk::FileManager::CPartition& partition, const std::vector<SFileSpec>& selection,
                  unsigned bank);

    // After ShowModal (0 Upload, 1 Cancel):
    bool IsBank() const;
    // The chosen bank, or 0xFFFFFFFF with the selection as source.
    unsigned GetBank() const;
    wxString GetBankName() const;
    void GetSpecList(std::vector<SFileSpec>& out) const;

private:
    void OnUIChange(wxCommandEvent&) { UpdateUI(); }
    void UpdateUI();
    // The bank of the chosen entry; 0xFFFFFFFF without one.
    unsigned ChosenBank() const;
    bool IsChosenBankValid() const;

    EMode m_mode = kModeBank;
    unsigned m_partitionNo = 0;
    wxString m_noun = "sound";
    wxString m_dependencyPlural;
    wxString m_titleWord;
    Brusk::Widget::CStaticText* m_title = nullptr;
    Brusk::Widget::CStaticText* m_header = nullptr;
    wxStaticBitmap* m_bitmap = nullptr;
    wxButton* m_upload = nullptr;
    wxComboBox* m_source = nullptr;
    wxRadioButton* m_selectionRadio = nullptr;
    wxRadioButton* m_bankRadio = nullptr;
    std::vector<SFileSpec> m_selection;
    const Brusk::FileManager::CPartition* m_partition = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CDialogUpload);
    wxDECLARE_EVENT_TABLE();
};
