#pragma once

// The dialogs of Substitute and Relink: the new sound, a file from the
// computer (converted first when the model needs it) or a sound on the
// instrument, and the dependency of a program to relink.

#include "External/Brusk/FileManager/Feature/Replace.h"
#include "External/Brusk/FileManager/Repair/DlgTranscodeBase.h"
#include "External/Brusk/Widget/Geometry.h"

#include <wx/dialog.h>

#include <vector>

class wxButton;
class wxChoice;
class wxListEvent;
class wxStaticText;

namespace Brusk::Product
{
struct SPartition;
}

namespace Brusk::FileManager::View
{
class CFileListSimple;
}

namespace Brusk::FileManager::Feature
{
class CDlgReplace : public wxDialog, public Util::CDlgTranscodeBase, public IDlgReplace
{
public:
    using EMode = IDlgReplace::EMode;
    using SReplacement = Feature::SReplacement;

    enum EId : int
    {
        kId_Cancel = 12322,
        kId_OK = 12323,
        kId_ChooseLabel = 12324,
        kId_Browse = 12326,
        kId_PartChoice = 12327,
    };

    CDlgReplace(ICommandEx& command, unsigned partition, EMode mode, const wxString& name, const wxString& entity);
    ~CDlgReplace() override;

    int ShowModal() override;
    void GetReplacement(SReplacement& out) const override { out = m_replacement; }
    void EnableMultiPartition(const std::vector<unsigned>& partitions) override;
    wxDialog& GetDialog() override { return *this; }
    void Populate();
    void ResetFile();
    void UpdateUI();

    // The transcoding base's hooks; public, so that a caller holding files can hand them over.
    void DlgTranscodeBase_SetFiles(const CLocalFileCollection& files) override;
    void DlgTranscodeBase_OnText(const wxString& text) override;
    void DlgTranscodeBase_EnableUI(bool enable) override;

    // For tests: the controls as the user sees them.
    wxButton* GetOkButton() const { return m_okButton; }
    View::CFileListSimple* GetList() const { return m_list; }
    wxStaticText* GetFileLabel() const { return m_fileLabel; }
    wxStaticText* GetInfo() const { return m_info; }
    wxStaticText* GetChooseLabel() const { return m_chooseLabel; }
    wxChoice* GetPartChoice() const { return m_partChoice; }
    unsigned GetPartition() const { return m_partition; }

private:
    bool IsRelink() const { return m_mode != IDlgReplace::kMode_Substitute; }
    // Ends the modal loop, or only records the answer when the dialog is not modal.
    void End(int code);
    void SetTextIfChanged(wxStaticText* control, const wxString& text, bool wrap);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnListSelection(wxListEvent& event);
    void OnListActivated(wxListEvent& event);
    void OnPartChoice(wxCommandEvent& event);

    wxButton* m_cancelButton = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_browseButton = nullptr;
    View::CFileListSimple* m_list = nullptr;
    wxStaticText* m_fileLabel = nullptr;
    wxStaticText* m_info = nullptr;
    wxStaticText* m_chooseLabel = nullptr;
    SReplacement m_replacement;
    EMode m_mode;
    wxString m_name;
    wxString m_entity;
    const Product::SPartition* m_origPartition;
    std::vector<unsigned> m_partitions;
    bool m_multiPartition = false;
    wxChoice* m_partChoice = nullptr;
    Widget::CSize m_wrapWidth{500, -1};
};

class CDlgDepSelect : public wxDialog, public IDlgDepSelect
{
public:
    CDlgDepSelect(const ICommandEx& command, const SFileSpec& program);

    void Populate();
    // Sizes the list to show all rows and whole columns.
    void FitListToRows();
    int GetDepIndex() const override;
    wxDialog& GetDialog() override { return *this; }

    View::CFileListSimple* GetList() const { return m_list; }
    wxStaticText* GetHeading() const { return m_heading; }
    wxButton* GetOkButton() const { return m_okButton; }

private:
    void OnListSelection(wxListEvent& event);

    SFileSpec m_program;
    const ICommandEx& m_command;
    wxStaticText* m_heading = nullptr;
    View::CFileListSimple* m_list = nullptr;
    wxButton* m_okButton = nullptr;
    // The position in the program's dependency list of each row.
    std::vector<unsigned> m_rowDeps;
};

// Makes the feature show these dialogs; called once when the program starts.
void InstallReplaceDialogs();
}  // namespace Brusk::FileManager::Feature
