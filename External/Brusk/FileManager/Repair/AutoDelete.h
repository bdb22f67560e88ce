#pragma once

// Suggested deletions shown to the user: the page that explains the shortfall
// and offers manual or automatic removal, the dialog around it that the repair
// shows before deleting anything, and the HTML report of the suggestion.

#include "External/Brusk/Art/ArtProvider.h"
#include "External/Brusk/FileManager/Feature/SuggestedFileList.h"
#include "External/Brusk/Widget/Geometry.h"

#include <wx/dialog.h>
#include <wx/panel.h>

#include <functional>
#include <memory>

class wxButton;
class wxOutputStream;
class wxRadioButton;
class wxStaticBitmap;

namespace Brusk::Widget
{
class CStaticText;
}

namespace Brusk::FileManager::Util
{
class CRestore;

enum EAutoDeletePageMode : int32_t
{
    kAutoDeletePageModeRestore = 0,
    kAutoDeletePageModeBundle = 1,
};

class IAutoDelete
{
public:
    // allow: the suggestions free the required room in every partition.
    virtual void AutoDelete_AllowNext(bool allow) = 0;
    virtual void AutoDelete_OnChange() = 0;

protected:
    ~IAutoDelete() = default;
};

class CAutoDeletePage : public wxPanel
{
public:
    CAutoDeletePage(EAutoDeletePageMode mode, IAutoDelete* owner, wxWindow* parent, CRestore* restore,
                    Widget::CCoord margin, const wxSize& size, const wxString& entity, const wxString& dependency);

    void Populate();
    void OnSelectionChanged(wxCommandEvent& event);
    bool IsDownloadOnlyPrograms() const;
    bool IsResolveManually() const;

    EAutoDeletePageMode GetMode() const { return m_mode; }
    wxRadioButton* GetFirstRadio() const { return m_radio1; }
    wxRadioButton* GetSecondRadio() const { return m_radio2; }
    Widget::CStaticText* GetStatusText1() const { return m_status1; }
    Widget::CStaticText* GetStatusText2() const { return m_status2; }
    Widget::CStaticText* GetOptionText() const { return m_optionText; }
    // The icon Populate chose last: tip or warning.
    Art::EIcon GetStateIcon() const { return m_stateIcon; }

private:
    IAutoDelete* m_owner;
    CRestore* m_restore;
    EAutoDeletePageMode m_mode;
    wxString m_entity;
    wxString m_dependency;
    Widget::CCoord m_margin;
    wxSize m_size;
    wxStaticBitmap* m_headerIcon = nullptr;
    wxStaticBitmap* m_statusIcon = nullptr;  // repair mode only
    Widget::CStaticText* m_status1 = nullptr;
    Widget::CStaticText* m_status2 = nullptr;
    wxRadioButton* m_radio1 = nullptr;
    wxRadioButton* m_radio2 = nullptr;
    wxStaticBitmap* m_optionIcon = nullptr;
    Widget::CStaticText* m_optionText = nullptr;
    Art::EIcon m_stateIcon = Art::kTip;
};

class CAutoDeleteDialog : public wxDialog, public IAutoDelete
{
public:
    enum EId : int
    {
        kId_Cancel = 0,
        kId_Ok = 1,
        kId_Details = 2,
    };

    CAutoDeleteDialog(CRestore* restore, CSuggestedFileList list, const wxString& entity, const wxString& dependency);

    void AutoDelete_AllowNext(bool allow) override;
    void AutoDelete_OnChange() override;
    void OnChange();

    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnDetails(wxCommandEvent& event);

    CAutoDeletePage* GetPage() const { return m_page; }
    wxButton* GetOkButton() const { return m_ok; }
    wxButton* GetDetailsButton() const { return m_details; }

private:
    void UpdateDetailsButton();
    void Relayout();

    CSuggestedFileList m_list;
    CRestore* m_restore;
    Widget::CCoord m_margin{10};
    Widget::CSize m_pageSize{600, 330};
    Widget::CSize m_buttonRowSize{600, 20};
    Widget::CSize m_minSize{600, 350};
    bool m_allow = true;
    CAutoDeletePage* m_page = nullptr;
    wxButton* m_details = nullptr;
    wxButton* m_cancel = nullptr;
    wxButton* m_ok = nullptr;

    wxDECLARE_CLASS(CAutoDeleteDialog);
    wxDECLARE_EVENT_TABLE();
};

// Writes "Auto-Remove-Report.html" into a new temporary folder and opens it.
void GenerateAutoDeleteReport(CSuggestedFileList& list);
// Tests only: where the report is written instead of the file (null: the file again).
void SetAutoDeleteReportStreamForTests(std::function<std::unique_ptr<wxOutputStream>(const wxString& path)> open);
}  // namespace Brusk::FileManager::Util
