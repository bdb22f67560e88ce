/*
 * Builds a real panel around fakes, so a test drives it as a user would and reads back what it
 * shows. CPanelHarness creates the frame, the hidden partition view and the message recorder
 * first; the test then fills in the host, calls Make() once, and uses Select() and Command() to
 * act. The panel reaches the test's data through the host and partition pointers. Column(),
 * RowOf(), Select() and Command() use the panel pointer, so they need Make() to have run.
 */
#pragma once

// A Sound Library panel in a frame under a test host: the host's partition,
// categories, connection and model are set by the test; the partition view
// reports the state, free space and selection the test gives it; the menu
// states and message boxes are recorded.

#include "External/Brusk/FileManager/View/PartitionCtrl.h"
#include "External/Brusk/SoundLibraryPanel/SoundLibraryPanel.h"
#include "External/Brusk/USB/tests/EventLoop.h"

#include <wx/frame.h>
#include <wx/sizer.h>

#include <gtest/gtest.h>

namespace SoundLibraryPanelTests
{
using namespace Brusk::FileManager::View;
using Brusk::SoundLibrary::Category;
using Brusk::SoundLibrary::MakeCategoryID;
using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;

class CTestPartition final : public CPartitionCtrl
{
public:
    explicit CTestPartition(wxWindow* parent) : CPartitionCtrl(false, parent, nullptr, nullptr) {}
    unsigned GetFileManagerState() const override { return state; }
    uint64_t GetFreeBytes() const override { return freeBytes; }
    std::vector<SFileSpec> GetSelection() const override { return occupied; }
    std::vector<SFileSpec> GetSelectionInclEmpty() const override { return all; }

    unsigned state = 0;
    // The cast comes before the shift because 1 << 40 would overflow a 32-bit int; the default is
    // 2^40 bytes, or 1 TiB.
    uint64_t freeBytes = uint64_t(1) << 40;
    std::vector<SFileSpec> occupied;
    // Independent of occupied: a test that selects an existing sound sets both lists, one that
    // selects an empty slot sets this one alone.
    std::vector<SFileSpec> all;
};

class CTestHost final : public CSoundLibraryPanelInstrumentView, public ISoundLibraryMenu
{
public:
    wxString CurrentPartitionName() override { return partitionName; }
    std::vector<Category> SelectedCategories() override
    {
        ++categoryCalls;
        return categories;
    }
    bool IsConnected() override { return connected; }
    CPartitionCtrl* PartitionCtrl() override { return partition; }
    int64_t ProductId() override { return productId; }
    void EnableTransferToInstrument(bool enable) override { transferMenu = enable; }
    void EnableSubstituteSelectedSound(bool enable) override { substituteMenu = enable; }

    wxString partitionName = "Piano";
    std::vector<Category> categories;
    bool connected = false;
    CPartitionCtrl* partition = nullptr;
    int64_t productId = -2;  // every listed sound, whatever the models
    int categoryCalls = 0;
    // -1 means the panel has not yet reported a state; a report turns it into 0 or 1.
    int transferMenu = -1;
    int substituteMenu = -1;
};

// The frame, the host and the message boxes; the test makes the panel once its library is set up.
class CPanelHarness
{
public:
    CPanelHarness()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Sound Library", wxPoint(10, 10), wxSize(1000, 600));
        partition = new CTestPartition(frame);
        partition->Hide();
        host.partition = partition;
        CSoundLibraryPanel::S_SetMessageBoxForTests([this](const wxString& text, const wxString& title, long icon) {
            // Gives "title|text|icon", where an icon value other than exactly wxICON_ERROR reads
            // as "information".
            messages.push_back(title + "|" + text + "|" + (icon == wxICON_ERROR ? "error" : "information"));
        });
    }
    ~CPanelHarness()
    {
        // The hook captures this harness, so it must be gone before the harness is.
        CSoundLibraryPanel::S_SetMessageBoxForTests(nullptr);
        // The panel leaves the Sound Library's listeners before the library goes.
        if (panel)
            panel->Destroy();
        frame->Destroy();
        // A top-level window is only queued for deletion by Destroy(), so the event loop runs
        // briefly to let it go.
        UsbTestSupport::RunFor(20);
    }
    CSoundLibraryPanel& Make()
    {
        panel = new CSoundLibraryPanel(frame, &host, nullptr, nullptr, 25000);
        panel->SetSoundLibraryMenu(&host);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        return *panel;
    }
    std::vector<wxString> Column(int column) const
    {
        std::vector<wxString> texts;
        for (int row = 0; row < panel->GetList()->GetItemCount(); ++row)
            texts.push_back(panel->GetList()->GetItemText(row, column));
        return texts;
    }
    void Select(std::vector<int> rows)
    {
        wxListCtrl* list = panel->GetList();
        // Clears the old selection first, so Select({2}) after Select({0, 1}) leaves row 2 alone
        // selected.
        for (int row = 0; row < list->GetItemCount(); ++row)
            list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (int row : rows)
            list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        UsbTestSupport::RunFor(10);
    }
    // Gives the first matching row, or -1 if the list has none.
    int RowOf(const wxString& name) const
    {
        for (int row = 0; row < panel->GetList()->GetItemCount(); ++row)
            if (panel->GetList()->GetItemText(row, CSoundLibraryPanel::kColName) == name)
                return row;
        return -1;
    }
    // The event is handled before this returns; menu commands must pass wxEVT_MENU, as the default
    // stands for a button.
    void Command(int id, wxEventType type = wxEVT_BUTTON)
    {
        wxCommandEvent event(type, id);
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
    }

    wxFrame* frame = nullptr;
    CTestPartition* partition = nullptr;
    // The panel keeps this host's address; the destructor body destroys the panel before members
    // go, so the host outlives it.
    CTestHost host;
    CSoundLibraryPanel* panel = nullptr;
    std::vector<wxString> messages;
};
}  // namespace SoundLibraryPanelTests
