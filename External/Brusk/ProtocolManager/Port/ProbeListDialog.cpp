/*
 * Shows the probed devices as rows and passes the user's choice to an IProbeDialog. Add copies an
 * entry into m_rows and stores its address in the list item, and later lookups go from row to
 * entry through that address. OK is enabled while exactly one compatible row is selected, which is
 * checked again after selection changes and after Clear. The callback may be null, and then a
 * choice just closes the dialog.
 */
#include "External/Brusk/ProtocolManager/Port/ProbeListDialog.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

namespace Brusk::ProtocolManager
{
wxIMPLEMENT_DYNAMIC_CLASS(CProbeListDialog, wxDialog);

wxBEGIN_EVENT_TABLE(CProbeListDialog, wxDialog)
    EVT_LIST_ITEM_SELECTED(wxID_ANY, CProbeListDialog::OnItemSelected)
    EVT_LIST_ITEM_DESELECTED(wxID_ANY, CProbeListDialog::OnItemDeselected)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, CProbeListDialog::OnItemActivated)
    EVT_BUTTON(wxID_OK, CProbeListDialog::OnOKButton)
    EVT_BUTTON(wxID_CANCEL, CProbeListDialog::OnCancelButton)
    EVT_SIZE(CProbeListDialog::OnSize)
wxEND_EVENT_TABLE()

CProbeListDialog::CProbeListDialog() = default;

CProbeListDialog::CProbeListDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style)
{
    Create(parent, id, title, pos, size, style);
}

CProbeListDialog::~CProbeListDialog() = default;

bool CProbeListDialog::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                              const wxSize& size, long style)
{
    if (!wxDialog::Create(parent, id, title, pos, size, style | wxSTAY_ON_TOP))
        return false;
    CreateControls();
    GetSizer()->Fit(this);
    Centre(wxBOTH);
    Clear();
    return true;
}

void CProbeListDialog::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_NO_HEADER);
    m_list->InsertColumn(0, "Device");
    top->Add(m_list, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    m_ok = new wxButton(this, wxID_OK, "OK");
    m_ok->Enable(false);
    buttons->Add(m_ok, 0, wxALL, 5);
    m_cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    buttons->Add(m_cancel, 0, wxALL, 5);
    top->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetSizer(top);
}

void CProbeListDialog::Clear()
{
    // ClearAll removes the column too, so it is inserted again. The items go before m_rows, as
    // they hold pointers to its entries.
    m_list->ClearAll();
    m_rows.clear();
    m_list->InsertColumn(0, "Device", wxLIST_FORMAT_LEFT);
    UpdateColumnWidth();
    UpdateOKButton();
}

void CProbeListDialog::UpdateColumnWidth()
{
    m_list->SetColumnWidth(0, m_list->GetSize().GetWidth() - 5);
}

void CProbeListDialog::Add(const SListEntry& entry)
{
    // The list item will point to this entry; unique_ptr keeps the address fixed when m_rows
    // grows.
    m_rows.push_back(std::make_unique<SListEntry>(entry));
    SListEntry* copy = m_rows.back().get();
    // The id is used as the position as far as the list already reaches. Ids arriving as 2, 0, 1
    // end up in order: 2 goes to row 0 of the empty list, 0 is put before it, and 1 goes between
    // them.
    const long count = m_list->GetItemCount();
    // A negative id has no place of its own and goes to the end like any id past it.
    const long position = entry.id >= 0 && entry.id < count ? entry.id : count;
    const long row = m_list->InsertItem(position, entry.text);
    // Set before the row may be selected below, because GetSelectionCnt reads the entry through
    // it.
    m_list->SetItemPtrData(row, wxUIntPtr(copy));
    if (entry.current)
    {
        wxFont bold = m_list->GetFont();
        bold.SetNumericWeight(700);
        m_list->SetItemFont(row, bold);
        m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_list->SetFocus();
        UpdateOKButton();
    }
    if (!entry.compatible)
        m_list->SetItemTextColour(row, wxColour(192, 192, 192));
}

void CProbeListDialog::Remove(long row)
{
    // Read before DeleteItem, which takes the pointer with it. m_rows is in order of arrival, not
    // of display, so the entry is found by address.
    const SListEntry* entry = EntryAt(row);
    m_list->DeleteItem(row);
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it)
        if (it->get() == entry)
        {
            m_rows.erase(it);
            break;
        }
}

const CProbeListDialog::SListEntry* CProbeListDialog::EntryAt(long row) const
{
    return row < 0 ? nullptr : reinterpret_cast<const SListEntry*>(m_list->GetItemData(row));
}

long CProbeListDialog::FirstSelected() const { return m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

// Grey rows can be selected but are not counted, so selecting one alone leaves OK disabled.
int CProbeListDialog::GetSelectionCnt() const
{
    int count = 0;
    for (long row = FirstSelected(); row >= 0; row = m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    {
        const SListEntry* entry = EntryAt(row);
        if (entry && entry->compatible)
            ++count;
    }
    return count;
}

void CProbeListDialog::UpdateOKButton() { m_ok->Enable(GetSelectionCnt() == 1); }

void CProbeListDialog::OnItemSelected(wxListEvent&) { UpdateOKButton(); }

void CProbeListDialog::OnItemDeselected(wxListEvent&) { UpdateOKButton(); }

void CProbeListDialog::OnItemActivated(wxListEvent&)
{
    if (GetSelectionCnt() != 1)
        return;
    // Activating a row chooses it like OK, but no button event follows to close the dialog, so it
    // is hidden here.
    Hide();
    const SListEntry* entry = EntryAt(FirstSelected());
    if (entry && entry->compatible && m_interface)
        m_interface->OnOK(entry->id);
}

void CProbeListDialog::OnOKButton(wxCommandEvent& event)
{
    const SListEntry* entry = EntryAt(FirstSelected());
    if (entry && entry->compatible && m_interface)
        m_interface->OnOK(entry->id);
    // Skipping lets wxDialog's own button handling close the dialog, so the callback has run
    // before the dialog ends.
    event.Skip();
}

void CProbeListDialog::OnCancelButton(wxCommandEvent& event)
{
    if (m_interface)
        m_interface->OnCancel();
    event.Skip();
}

void CProbeListDialog::OnSize(wxSizeEvent& event)
{
    // The layout gives the list its new width, from which the column width is then taken. A size
    // event can arrive while the window is being created, before CreateControls has made the list.
    Layout();
    if (m_list)
        UpdateColumnWidth();
    event.Skip();
}
}  // namespace Brusk::ProtocolManager
