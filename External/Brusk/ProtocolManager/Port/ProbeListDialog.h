// The instrument chooser: one row per probed device, the current instrument
// in bold, devices that cannot be chosen in grey.
#pragma once

#include <wx/dialog.h>

#include <memory>
#include <vector>

class wxButton;
class wxListCtrl;
class wxListEvent;

namespace Brusk::ProtocolManager
{
class IProbeDialog
{
public:
    virtual ~IProbeDialog() = default;
    // The device id of the chosen row.
    virtual void OnOK(int id) = 0;
    virtual void OnCancel() = 0;
};

class CProbeListDialog : public wxDialog
{
public:
    struct SListEntry
    {
        int id = -1;  // the device id; the row's position in the list
        wxString text;
        bool current = false;
        bool compatible = false;
    };

    CProbeListDialog();
    CProbeListDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = wxDEFAULT_DIALOG_STYLE);
    ~CProbeListDialog() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE);

    void SetInterface(IProbeDialog* callback) { m_interface = callback; }
    void Clear();
    void Add(const SListEntry& entry);
    void Remove(long row);
    // How many of the selected rows may be chosen.
    int GetSelectionCnt() const;
    void UpdateColumnWidth();

private:
    void CreateControls();
    void UpdateOKButton();
    const SListEntry* EntryAt(long row) const;
    long FirstSelected() const;

    void OnItemSelected(wxListEvent& event);
    void OnItemDeselected(wxListEvent& event);
    void OnItemActivated(wxListEvent& event);
    void OnOKButton(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

    wxListCtrl* m_list = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_cancel = nullptr;
    std::vector<std::unique_ptr<SListEntry>> m_rows;
    IProbeDialog* m_interface = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CProbeListDialog);
    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk::ProtocolManager
