#pragma once

// The one-column list that chooses the bank a librarian pane shows, or the
// Sound Library category when the partition has a single bank.

#include <wx/listctrl.h>

#include <vector>

namespace Brusk::Protocol::FileTransfer
{
class CPartInfo;
class CFilePtrList;
}  // namespace Brusk::Protocol::FileTransfer

namespace Brusk::FileManager::View
{
constexpr int kBankListCtrlId = 30006;

class IBankSelectionCallback
{
public:
    virtual ~IBankSelectionCallback() = default;
    // The index of the row chosen; the last row is "All".
    virtual void BankSelectionChanged(int index) = 0;
};

class CBankListCtrl : public wxListCtrl
{
public:
    explicit CBankListCtrl(wxWindow* parent);

    void UpdateBankSelector(const Protocol::FileTransfer::CPartInfo& info,
                            const Protocol::FileTransfer::CFilePtrList& files, unsigned currentBank);
    void SetupBankListHeader(bool bankMode);
    // Out of range leaves no row selected.
    void SelectBank(unsigned bank);

    // Listeners are borrowed and called in the order they were added.
    void AddListener(IBankSelectionCallback* listener) { listeners.push_back(listener); }
    void RemoveListener(IBankSelectionCallback* listener);
    void ClearListeners() { listeners.clear(); }

private:
    void Notify(int index);
    void OnSelected(wxListEvent& event);
    void OnSize(wxSizeEvent& event);

    std::vector<int> bankFileCounts;
    wxString bankPartition;
    std::vector<IBankSelectionCallback*> listeners;
};
}  // namespace Brusk::FileManager::View
