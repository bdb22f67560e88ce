#pragma once

// The rename dialog: a new name of allowed characters and limited length,
// optionally a new category, and an optional check that no other file of
// the partition already has the name.

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/arrstr.h>
#include <wx/dialog.h>

#include <vector>

class wxChoice;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

namespace Brusk::FileManager::View
{
using Pellix::Protocol::FileTransfer::SFileSpec;

// The name lookup the dialog consults.
class IDlgRename
{
public:
    // The file at spec is about to carry name (for later checks in a rename of several files).
    virtual void DlgRename_SetName(const SFileSpec& spec, const wxString& name) = 0;
    // Another file than the one at spec already has name.
    virtual bool DlgRename_IsNameTaken(const SFileSpec& spec, const wxString& name) const = 0;

protected:
    ~IDlgRename() = default;
};

class CDummy final : public IDlgRename
{
public:
    void DlgRename_SetName(const SFileSpec&, const wxString&) override {}
    bool DlgRename_IsNameTaken(const SFileSpec&, const wxString&) const override { return false; }
};

// Owned by the caller; outlives the dialog.
struct SConfigDlg
{
    enum EFlags : unsigned
    {
        kShowCategory = 0x2,
        kCheckNameTaken = 0x4,
    };

    SConfigDlg(IDlgRename& lookup, unsigned flags, unsigned maxLength)
        : lookup(lookup), flags(flags), maxLength(maxLength)
    {
    }

    IDlgRename& lookup;
    unsigned flags;
    unsigned maxLength;  // 0: no limit
    const std::vector<unsigned>* categoryIds = nullptr;
    const wxArrayString* categoryNames = nullptr;  // entry i names id i
};

class CDlgRename : public wxDialog
{
public:
    CDlgRename();
    CDlgRename(const SConfigDlg& config, const SFileSpec& spec, const wxString& currentName,
               unsigned currentCategory);

    wxString GetFileName() const;
    // With no entry selected, the category the dialog was opened with.
    unsigned GetCategory() const;
    void ValidateName();

    // The name the field starts with.
    static wxString S_InitialName(const wxString& currentName, unsigned maxLength);

private:
    void OnTextChanged(wxCommandEvent&) { ValidateName(); }

    const SConfigDlg* m_config;
    const SFileSpec* m_spec;
    wxTextCtrl* m_name = nullptr;
    wxChoice* m_category = nullptr;
    wxStaticText* m_warningText = nullptr;
    wxStaticBitmap* m_warningIcon = nullptr;
    unsigned m_currentCategory = 0xFFFFFFFF;

    wxDECLARE_DYNAMIC_CLASS(CDlgRename);
    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk::FileManager::View
