/*
 * Fills a one-column list with the banks of a partition, or with sound categories when there is
 * one bank and a category source knows the partition, and reports the chosen row to listeners.
 * UpdateBankSelector drives it: it counts files per bank, rebuilds the rows only when the counts
 * or the partition name changed, then selects and notifies. Clicks reach the same listeners
 * through OnSelected. Categories come from one process-wide source, which may be unset.
 */
#include "External/Brusk/FileManager/View/BankListCtrl.h"

#include "External/Brusk/FileManager/View/SoundLibraryLink.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"

#include <wx/wupdlock.h>

#include <algorithm>

namespace Brusk::FileManager::View
{
namespace
{
ICategorySource const* s_categorySource = nullptr;
}

ICategorySource const* ICategorySource::S_Get()
{
    return s_categorySource;
}

// Only the pointer is kept, so the source must live until another one, or null, is set.
void ICategorySource::S_Set(ICategorySource const* source)
{
    s_categorySource = source;
}

wxString mapPartitionToSoundType(const wxString& partitionName)
{
    if (partitionName == "Samp Lib")
        return "sample";
    if (partitionName == "Piano")
        return "piano";
    return partitionName;
}

// Without a source the result is empty, which makes the selector list banks even for a single-bank
// partition.
std::vector<SCategory> CategoriesOfPartition(const wxString& partitionName)
{
    std::vector<SCategory> categories;
    if (const ICategorySource* source = ICategorySource::S_Get())
        source->GetCategories(mapPartitionToSoundType(partitionName), categories);
    return categories;
}

CBankListCtrl::CBankListCtrl(wxWindow* parent)
    : wxListCtrl(parent, kBankListCtrlId, wxDefaultPosition, wxSize(125, -1),
                 wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL, wxDefaultValidator, "listCtrl")
{
    Bind(wxEVT_LIST_ITEM_SELECTED, &CBankListCtrl::OnSelected, this, kBankListCtrlId);
    Bind(wxEVT_SIZE, &CBankListCtrl::OnSize, this);
}

void CBankListCtrl::UpdateBankSelector(const Protocol::FileTransfer::CPartInfo& info,
                                       const Protocol::FileTransfer::CFilePtrList& files, unsigned currentBank)
{
    // Holds back repainting until the method returns, so that clearing and refilling do not
    // flicker.
    wxWindowUpdateLocker frozen(this);
    // The bank table holds no more than its fixed number of banks, whatever the instrument reports.
    const unsigned bankCount = std::min(info.m_props.m_bankCnt, Pellix::Protocol::FileTransfer::kMaxBanks);
    std::vector<int> counts(bankCount, 0);
    for (auto it = files.Begin(); it != files.End(); ++it)
        if (it->second->GetBank() < bankCount)
            ++counts[it->second->GetBank()];
    const std::vector<SCategory> categories = CategoriesOfPartition(info.m_props.GetName());
    // Another partition may hold the same counts but lists its own banks or categories.
    if (counts != bankFileCounts || info.m_props.GetName() != bankPartition)
    {
        ClearAll();
        SetupBankListHeader(categories.empty() || bankCount != 1);
        long row = 0;
        // Four banks give four bank rows and "All"; one bank with three categories gives three
        // category rows and "All"; one bank without categories gives its own row and "All". With
        // no banks, "All" stands alone if there are no categories, and otherwise the list stays
        // empty.
        if (bankCount > 1 || (categories.empty() && bankCount >= 1))
            for (unsigned bank = 0; bank < bankCount; ++bank)
                InsertItem(row++, info.m_props.m_banks[bank].GetBankName_UI());
        else if (bankCount == 1)
            for (const SCategory& category : categories)
                InsertItem(row++, category.name);
        if (bankCount > 0 || categories.empty())
            InsertItem(row, "All");
    }
    bankFileCounts = std::move(counts);
    bankPartition = info.m_props.GetName();
    SelectBank(currentBank);
    // Told directly, so listeners learn the current bank even when SelectBank changes no row.
    Notify(int(currentBank));
}

void CBankListCtrl::SetupBankListHeader(bool bankMode)
{
    InsertColumn(0, bankMode ? "Bank" : "Category", wxLIST_FORMAT_LEFT, GetClientSize().x);
}

void CBankListCtrl::SelectBank(unsigned bank)
{
    // The list allows a single selection, so selecting a row releases the former one; only the
    // out-of-range case has to clear it by hand.
    if (GetItemCount() > 0 && bank < unsigned(GetItemCount()))
        SetItemState(long(bank), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    else
        for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
             row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            SetItemState(row, 0, wxLIST_STATE_SELECTED);
}

void CBankListCtrl::RemoveListener(IBankSelectionCallback* listener)
{
    if (auto it = std::find(listeners.begin(), listeners.end(), listener); it != listeners.end())
        listeners.erase(it);
}

void CBankListCtrl::Notify(int index)
{
    // A copy: a listener may remove itself while it is told.
    for (IBankSelectionCallback* listener : std::vector(listeners))
        listener->BankSelectionChanged(index);
}

void CBankListCtrl::OnSelected(wxListEvent& event)
{
    Notify(int(event.GetIndex()));
}

void CBankListCtrl::OnSize(wxSizeEvent& event)
{
    // Lets the list control handle the resize as well. The column exists only after the first
    // UpdateBankSelector, hence the count test.
    event.Skip();
    if (GetColumnCount() > 0)
        SetColumnWidth(0, GetClientSize().x);
}
}  // namespace Brusk::FileManager::View
