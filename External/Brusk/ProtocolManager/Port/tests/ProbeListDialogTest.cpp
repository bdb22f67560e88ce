/*
 * Tests the chooser dialog by itself, with no bus or manager behind it. Rows are added by hand,
 * selections are made on the list control, and a recorder notes what the dialog reports through
 * its interface. Only the helper functions of the chooser hook are used: no hook is registered,
 * because the dialog is never shown modally.
 */
#include "External/Brusk/ProtocolManager/Port/ProbeListDialog.h"
#include "External/Brusk/ProtocolManager/Port/tests/ChooserHook.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "tests/support/WindowShot.h"

#include <cstdlib>

using Brusk::ProtocolManager::CProbeListDialog;
using Brusk::ProtocolManager::IProbeDialog;
using namespace ChooserTest;

namespace ProbeListDialogTests
{
class CRecorder : public IProbeDialog
{
public:
    void OnOK(int id) override { log.push_back("ok " + std::to_string(id)); }
    void OnCancel() override { log.push_back("cancel"); }
    std::vector<std::string> log;
};

class ProbeListDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialog = new CProbeListDialog(nullptr, -1, "Connect Instrument", wxDefaultPosition, wxDefaultSize,
                                      wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
        dialog->SetInterface(&recorder);
    }
    // A top-level window is destroyed through the toolkit, which may put off the deletion until
    // pending events are handled, so the fixture holds a plain pointer.
    void TearDown() override { dialog->Destroy(); }

    void Add(int id, const char* text, bool compatible, bool current = false)
    {
        CProbeListDialog::SListEntry entry;
        entry.id = id;
        entry.text = text;
        entry.compatible = compatible;
        entry.current = current;
        dialog->Add(entry);
    }
    bool OKEnabled() { return Button(*dialog, wxID_OK)->IsEnabled(); }

    // With KORVALO_SCREENSHOTS set to a folder, the shown chooser is written there as a PNG.
    void Screenshot(const char* name)
    {
        const char* folder = std::getenv("KORVALO_SCREENSHOTS");
        if (!folder)
            return;
        dialog->Show();
        dialog->Raise();
        // Gives the window time to be laid out and painted before the picture is taken.
        UsbTestSupport::RunFor(300);
        TestSupport::SaveScreenshot(dialog, name);
    }

    CProbeListDialog* dialog = nullptr;
    CRecorder recorder;
};
}  // namespace ProbeListDialogTests

using ProbeListDialogTests::ProbeListDialog;

TEST_F(ProbeListDialog, RowsGoToTheirDeviceIdOrToTheEnd)
{
    struct SAdd
    {
        const char* name;
        int id;
    };
    // An id is used as a position only if the list is long enough when the row is added. Id 2
    // enters the empty list as row 0 and ends as row 2 once ids 0 and 1 are inserted before it; id
    // 7 meets three rows and is appended.
    const SAdd adds[] = {
        {"id 2 into an empty list goes to the end", 2},
        {"id 0 goes first", 0},
        {"negative id goes to the end", -1},
        {"id past the rows goes to the end", 7},
        {"id 1 goes second", 1},
    };
    for (const SAdd& a : adds)
        Add(a.id, a.name, true);
    EXPECT_EQ(Rows(*dialog), (std::vector<std::string>{"id 0 goes first", "id 1 goes second",
                                                      "id 2 into an empty list goes to the end",
                                                      "negative id goes to the end", "id past the rows goes to the end"}));
    dialog->Clear();
    EXPECT_TRUE(Rows(*dialog).empty());
    // Clear removes the rows but keeps the column, so rows can be added again.
    EXPECT_EQ(List(*dialog)->GetColumnCount(), 1);
}

TEST_F(ProbeListDialog, CurrentRowIsBoldAndSelectedIncompatibleRowsAreGrey)
{
    EXPECT_FALSE(OKEnabled());
    Add(0, "Tavlo X (v3.01 b12)", true, true);
    Add(1, "Tavlo Z (v2.50) Incompatible:  Product does not match.", false);
    Add(2, "Error: Probe timeout", false);
    wxListCtrl* list = List(*dialog);
    EXPECT_EQ(list->GetItemFont(0).GetNumericWeight(), 700);
    // The current row is selected and focused just by being added, which is why OK is enabled
    // below without a click.
    EXPECT_EQ(list->GetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED),
              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EXPECT_FALSE(IsGrey(*dialog, 0));
    EXPECT_TRUE(IsGrey(*dialog, 1));
    EXPECT_TRUE(IsGrey(*dialog, 2));
    EXPECT_TRUE(OKEnabled());
    Screenshot("chooser.png");
}

TEST_F(ProbeListDialog, OKNeedsExactlyOneCompatibleRowSelected)
{
    Add(0, "A", true);
    Add(1, "B", true);
    Add(2, "C", false);
    struct SStep
    {
        const char* name;
        long row;
        bool selected;
        bool okEnabled;
    };
    // The steps build on each other. The selected rows go from {2} to {0, 2}, {0, 1, 2}, {1, 2}
    // and back to {2}; incompatible row 2 stays selected throughout and is not counted.
    const SStep steps[] = {
        {"an incompatible row alone", 2, true, false},
        {"one compatible row beside it", 0, true, true},
        {"two compatible rows", 1, true, false},
        {"back to one compatible row", 0, false, true},
        {"nothing compatible left", 1, false, false},
    };
    for (const SStep& s : steps)
    {
        SetSelected(*dialog, s.row, s.selected);
        EXPECT_EQ(OKEnabled(), s.okEnabled) << s.name;
    }
}

TEST_F(ProbeListDialog, ButtonsAndActivationReportTheChoice)
{
    // Ids 4 and 6 land in rows 0 and 1, so the "ok 4" expected below shows that the entry's id is
    // reported, not its row.
    Add(4, "A", true);
    Add(6, "C", false);
    SetSelected(*dialog, 1, true);
    // The event names no row. The same event is sent twice with different results, because the
    // dialog goes by the selected rows.
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, List(*dialog)->GetId());
    activate.SetEventObject(List(*dialog));
    List(*dialog)->ProcessWindowEvent(activate);
    EXPECT_TRUE(recorder.log.empty()) << "an incompatible row cannot be chosen";

    SetSelected(*dialog, 1, false);
    SetSelected(*dialog, 0, true);
    // Shown first, so that the check after the activation proves that choosing a row hides the
    // dialog.
    dialog->Show();
    List(*dialog)->ProcessWindowEvent(activate);
    EXPECT_FALSE(dialog->IsShown());
    // Row 0 is still selected after the activation, so OK reports id 4 a second time.
    Press(*dialog, wxID_OK);
    Press(*dialog, wxID_CANCEL);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"ok 4", "ok 4", "cancel"}));
}
