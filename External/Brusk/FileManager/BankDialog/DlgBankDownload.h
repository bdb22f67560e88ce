#pragma once

// The dialog of a bank download: the source files (picked one by one or as a
// folder), the destination bank or all banks, add or replace, and all along
// how many files are new and whether they fit; on request the files as a tree.

#include "External/Brusk/FileManager/Feature/Bank.h"
#include "External/Brusk/FileManager/Feature/BankFileList.h"
#include "External/Brusk/FileManager/Repair/DlgTranscodeBase.h"
#include "External/Brusk/Widget/Geometry.h"

#include <wx/dialog.h>
#include <wx/treectrl.h>

class wxBitmap;
class wxButton;
class wxChoice;
class wxRadioButton;
class wxStaticBitmap;
class wxStaticLine;
class wxStaticText;

namespace Brusk::Product
{
struct SPartition;
}

namespace Brusk::FileManager::Feature
{
// Puts the bank dialog behind CBank; called once at start-up.
void InstallBankDialog();

// One folder item of the details tree, by its path below the files' common folder.
struct SNode
{
    wxTreeItemId item;
    wxString path;  // empty for the root
};

class CTreeCtrlBank : public wxTreeCtrl
{
public:
    CTreeCtrlBank(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
};

class CDlgBankDownload : public wxDialog, public Util::CDlgTranscodeBase, public IDlgBankDownload
{
public:
    enum EAction : int
    {
        kAction_Add = 0,
        kAction_Replace = 1,
    };

    struct SFit
    {
        bool fits = true;
        wxString text;
    };

    // The control ids 0 to 5 of the layout, moved clear of the library's own ids.
    enum EId : int
    {
        kId_Base = 12400,
        kId_Cancel = kId_Base + 0,
        kId_Download = kId_Base + 1,
        kId_Details = kId_Base + 2,
        kId_Bank = kId_Base + 3,
        kId_Folder = kId_Base + 4,
        kId_Files = kId_Base + 5,
    };

    CDlgBankDownload(const CLocalFileCollection& files, const wxString& entity, const ICommandEx& command,
                     unsigned partition, unsigned bank, EAction action);

    // -2 while the choice shows the "All Banks" item.
    int GetDestinationBank() const override;
    bool IsReplaceBank() const override;
    const CLocalFileCollection& GetFileList() const override { return m_fileList.GetFiltered(); }
    wxDialog& GetDialog() override { return *this; }

    void SetFiles(const CLocalFileCollection& files);
    void SetReplaceBank(bool replace);
    void ShowBrowseButtons(bool show);
    void EnableDetailsButton(bool enable);
    wxBitmap GetPartitionBitMap() const;
    int GetPartitionIcon() const;
    void ComboBox_Lock(int bank);
    void ComboBox_SetDestinationBank(int bank);
    void ComboBox_UnLock();
    void FilterFiles();
    void FitBankChoice();
    void MagicLayout();

    void OnChange();
    void Populate();

    // For tests: what the user sees.
    const CFileList& GetSourceModel() const { return m_fileList; }
    bool IsAllBanksMode() const { return m_allBanksMode; }
    bool IsDetailsShown() const { return m_detailsShown; }
    wxSize GetCompactSize() const { return m_compactSize; }
    wxStaticText* GetSourceText() const { return m_sourceText; }
    wxStaticText* GetHeaderText() const { return m_headerText; }
    wxStaticText* GetWarningText() const { return m_warningText; }
    wxStaticBitmap* GetWarningIcon() const { return m_warningIcon; }
    wxStaticText* GetCaption() const { return m_caption; }
    wxChoice* GetBankChoice() const { return m_bankChoice; }
    wxRadioButton* GetAddRadio() const { return m_addRadio; }
    wxRadioButton* GetReplaceRadio() const { return m_replaceRadio; }
    CTreeCtrlBank* GetTree() const { return m_tree; }
    wxButton* GetButton(EId id) const;

protected:
    void DlgTranscodeBase_OnText(const wxString& text) override;
    void DlgTranscodeBase_EnableUI(bool enable) override;
    void DlgTranscodeBase_SetFiles(const CLocalFileCollection& files) override { SetFiles(files); }

private:
    void OnClose(wxCloseEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnDetails(wxCommandEvent& event);
    void OnBrowseBank(wxCommandEvent& event);
    void OnBrowseFile(wxCommandEvent& event);
    void OnCombo(wxCommandEvent&) { OnChange(); }
    void OnRadio(wxCommandEvent&) { OnChange(); }
    // Ends the modal loop, or only records the answer when the dialog is not modal.
    void End(int code);

    void Build(EAction action);
    void FillBankChoice(unsigned initialBank);
    // The program files of older models converted, the rest as they are.
    CLocalFileCollection ConvertPrograms(const CLocalFileCollection& files) const;
    bool IsReplaceInEffect() const;
    bool IsAllBanksItemSelected() const;
    // -2 for the "All Banks" item, else the bank of the selected item.
    int SelectedBank() const;
    // False when settling the mode switched it, so that the run it started holds.
    bool SettleAllBanksMode();
    SFit GetFit();
    void ShowWarning(const wxString& text);
    void BuildTree();
    unsigned CountFiles(int bank) const;
    const Product::SPartition* Description() const;

    wxString m_entity;
    unsigned m_initialBank;
    unsigned m_bankCnt = 0;
    bool m_detailsShown = false;
    bool m_treeBuilt = false;
    bool m_allBanksMode = false;
    bool m_allBanksRequested = false;
    bool m_replaceBlocked = false;
    CFileList m_fileList;
    Widget::CCoord m_border{10};
    Widget::CSize m_minSize{450, 200};
    wxSize m_compactSize;

    wxStaticText* m_headerText = nullptr;
    wxStaticText* m_sourceText = nullptr;
    wxStaticText* m_browseLabel = nullptr;
    wxButton* m_filesButton = nullptr;
    wxButton* m_folderButton = nullptr;
    wxRadioButton* m_addRadio = nullptr;
    wxRadioButton* m_replaceRadio = nullptr;
    wxChoice* m_bankChoice = nullptr;
    wxStaticBitmap* m_warningIcon = nullptr;
    wxStaticText* m_warningText = nullptr;
    wxButton* m_detailsButton = nullptr;
    wxButton* m_cancelButton = nullptr;
    wxButton* m_downloadButton = nullptr;
    wxStaticLine* m_line = nullptr;
    wxStaticText* m_caption = nullptr;
    CTreeCtrlBank* m_tree = nullptr;

    wxDECLARE_CLASS(CDlgBankDownload);
    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk::FileManager::Feature
