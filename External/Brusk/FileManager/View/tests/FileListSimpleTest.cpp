// The simple file list against a file manager fed by the simulated
// instrument: a partition listing, what a file uses and what uses it, the
// embedded look, the last-column stretch and rows that outlive a relisting.
#include "External/Brusk/FileManager/View/FileListSimple.h"
#include "External/Brusk/FileManager/View/tests/InfoFixture.h"

#include <wx/settings.h>

#include <algorithm>

namespace InfoFixture
{
namespace
{
using Brusk::FileManager::View::CColors;
using Brusk::FileManager::View::CFileListSimple;
using List = CFileListSimple;

// These values go straight to the list control as column indices, so they must follow the order in
// which it creates its columns. Numbering starts at 1; column 0 has no name here, but the width
// sum in the stretch test still includes it.
enum
{
    kColSlot = 1,
    kColBank,
    kColLoc,
    kColName,
    kColSize,
    kColCategory,
    kColInfo
};

// Lists and panels are created with new and not deleted here: each has the frame, or a panel on
// it, as its parent, and a wxWidgets parent window destroys its children.
class FileListSimple : public CInfoTest
{
protected:
    List* Make(List::EMode mode, bool showSize = false, bool showInfo = false)
    {
        List::SConfig config(mode);
        config.showSize = showSize;
        config.showInfo = showInfo;
        auto* list = new List(frame, wxID_ANY, wxSize(600, 300), config, *wxNORMAL_FONT);
        frame->Layout();
        return list;
    }
    // "slot|bank|location|name|size|info" of a row, with "*" for a marked row.
    static std::string Row(List& list, long row)
    {
        std::string out;
        // The category column is left out, so the text always holds five bars. "|Bank 1| 1|Choir|
        // 1024 B|" therefore has an empty slot and an empty info text; the blanks before 1 and
        // 1024 belong to the cell texts.
        for (int c : {kColSlot, kColBank, kColLoc, kColName, kColSize, kColInfo})
            out += (c == kColSlot ? "" : "|") + list.GetItemText(row, c).ToStdString();
        // Marking is visible only as a background colour, so it is recognised by an exact match
        // with the palette entry, looked up afresh for each row.
        if (list.GetItemBackgroundColour(row) == CColors::S_Get().GetColor(CColors::kColorMarked))
            out += "*";
        return out;
    }
    // An embedded list on a panel of the given colour.
    List* Embedded(const wxColour& background)
    {
        auto* panel = new wxPanel(frame);
        panel->SetBackgroundColour(background);
        return new List(panel, wxID_ANY, wxSize(400, 300), List::SConfig(List::kModeEmbedded), *wxNORMAL_FONT);
    }
    static std::vector<std::string> Rows(List& list)
    {
        std::vector<std::string> out;
        for (long r = 0; r < list.GetItemCount(); ++r)
            out.push_back(Row(list, r));
        return out;
    }
    static std::string Addr(List& list, long row)
    {
        // The item data is a pointer to the row's file spec, and null stands for a row without a
        // file, such as an empty slot. The pointer is followed here, so it must stay valid for as
        // long as the row exists.
        auto* spec = reinterpret_cast<const SFileSpec*>(list.GetItemData(row));
        return spec ? EngineFixture::Addr(*spec) : "none";
    }
};

TEST_F(FileListSimple, PartitionInAddressOrderWithBlockRoundedSizes)
{
    // A fatal failure inside a helper only leaves that helper; the wrapper makes it end the test
    // too, before the list is filled from a half-built setup.
    ASSERT_NO_FATAL_FAILURE(Build());
    List* list = Make(List::kModeReplace, true, true);
    list->Populate(*fm, kSampLib);
    EXPECT_EQ(Rows(*list), (std::vector<std::string>{
                               "|Bank 1| 1|Choir| 1024 B|",
                               "|Bank 1| 3|Strings| 3072 B|Not used by any program",
                               "|Bank 2| 1|Brass| 1024 B|Not used by any program",
                           }));
    // Addresses count from zero and the columns from one: "3,0,0" is shown as Bank 1, location 1,
    // and "3,1,0" as Bank 2, location 1.
    EXPECT_EQ(Addr(*list, 0), "3,0,0");
    EXPECT_EQ(Addr(*list, 2), "3,1,0");
    EXPECT_EQ(list->GetColumnWidth(kColSlot), 0) << "no slot column in a partition listing";
    EXPECT_EQ(list->GetColumnWidth(kColCategory), 0);
    EXPECT_FALSE(list->IsError());

    List* plain = Make(List::kModeReplace);
    plain->Populate(*fm, kSampLib);
    EXPECT_EQ(Row(*plain, 1), "|Bank 1| 3|Strings||") << "size and note only when asked for";
    EXPECT_EQ(plain->GetColumnWidth(kColSize), 0);
}

TEST_F(FileListSimple, UsesListsEverySlot)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    // The rows and addresses of a case run in parallel, one entry per list row, with "none" where
    // the row has no file behind it.
    struct SCase
    {
        const char* name;
        unsigned partition, location;
        std::vector<std::string> rows;
        std::vector<std::string> addresses;
        unsigned count;
        const char* heading;  // empty: no slot column
    } const cases[] = {
        {"piano and a slot not in use", kProgram, 0,
         {"|Bank 1| 1|Grand||", "|||(No sample)||"}, {"1,0,0", "none"}, 1, ""},
        {"a deleted sample", kProgram, 1,
         {"|||(No piano)||", "|||Not found: Deleted Choir||*"}, {"none", "none"}, 1, ""},
        {"labelled slots", kSetList, 0,
         {"A|Bank 1| 1|Warm Pad||", "B|||(No program)||", "C|||(No program)||", "D|||(No program)||"},
         {"4,0,0", "none", "none", "none"}, 1, "Program"},
        {"a program missing a sample", kSetList, 1,
         {"A|Bank 1| 2|Lost missing piano/sample||*", "B|||(No program)||", "C|||(No program)||",
          "D|||(No program)||"},
         {"4,0,1", "none", "none", "none"}, 1, "Program"},
    };
    for (SCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        List* list = Make(List::kModeDepSelect);
        list->Populate(File(c.partition, 0, c.location), *fm, List::kDepModeUses);
        EXPECT_EQ(Rows(*list), c.rows);
        for (size_t r = 0; r < c.addresses.size(); ++r)
            EXPECT_EQ(Addr(*list, long(r)), c.addresses[r]) << "row " << r;
        // The count is not the number of rows. Empty slots are left out, but a reference whose
        // file cannot be found still counts: the deleted sample gives two rows, no address at all
        // and a count of 1.
        EXPECT_EQ(list->GetDepCnt(), c.count);
        if (*c.heading)
        {
            wxListItem heading;
            // The mask tells GetColumn which fields to fill in; only the text is needed.
            heading.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(kColSlot, heading);
            EXPECT_EQ(heading.GetText(), c.heading);
            EXPECT_GT(list->GetColumnWidth(kColSlot), 0);
        }
        else
            EXPECT_EQ(list->GetColumnWidth(kColSlot), 0);

        // Rows without a file are never handed out.
        list->EnableMultiSelection(true);
        // Every row is selected, including those without a file, which is why multiple selection
        // has to be on first. In the labelled slots case four selected rows must yield just
        // "4,0,0".
        for (long r = 0; r < list->GetItemCount(); ++r)
            list->Select(r);
        std::vector<SFileSpec> selected;
        list->GetSelectedItems(selected);
        std::vector<std::string> got;
        for (SFileSpec const& s : selected)
            got.push_back(EngineFixture::Addr(s));
        // The expected list is built in row order, so the comparison also checks the order of the
        // returned files.
        std::vector<std::string> want;
        for (auto const& a : c.addresses)
            if (a != "none")
                want.push_back(a);
        EXPECT_EQ(got, want);
    }
}

TEST_F(FileListSimple, UsedByCountsTheReferringFiles)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    struct SCase
    {
        const char* name;
        unsigned partition, bank, location;
        std::vector<std::string> rows;
    } const cases[] = {
        {"a piano two programs use", kPiano, 0, 0, {"|Bank 1| 1|Warm Pad| 200 B|", "|Bank 1| 3|Airy| 200 B|"}},
        {"a sample one program uses by name", kSampLib, 0, 0, {"|Bank 1| 3|Airy| 200 B|"}},
        {"a sample nobody uses", kSampLib, 0, 2, {}},
    };
    List::SConfig config(List::kModeReplace);
    config.showSize = true;
    for (SCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* list = new List(frame, wxID_ANY, wxSize(600, 300), config, *wxNORMAL_FONT);
        list->Populate(File(c.partition, c.bank, c.location), *fm, List::kDepModeUsedBy);
        EXPECT_EQ(Rows(*list), c.rows);
        // Each row here is a real referring file, so the count equals the number of rows. With no
        // users both are zero, and that is not an error.
        EXPECT_EQ(list->GetDepCnt(), c.rows.size());
        EXPECT_FALSE(list->IsError());
    }
}

TEST_F(FileListSimple, EmbeddedIsAsTallAsItsRowsAndHiddenWhenEmpty)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    List* list = Embedded(wxColour(12, 34, 56));
    list->Populate(File(kPiano, 0, 0), *fm, List::kDepModeUsedBy);
    // This must be fatal, because the rectangle of row 1 is read below.
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_TRUE(list->IsShown());
    EXPECT_FALSE(list->IsEnabled()) << "cannot be clicked";
    wxRect last;
    list->GetItemRect(1, last);
    // GetBottom is the last pixel line inside the rectangle, y + height - 1: a row at y 40 that is
    // 20 high gives 59. The maximum height has to agree with the actual one.
    EXPECT_EQ(list->GetSize().y, last.GetBottom());
    EXPECT_EQ(list->GetMaxSize().y, last.GetBottom());
    EXPECT_EQ(list->GetItemBackgroundColour(0), wxColour(12, 34, 56));
    EXPECT_GE(list->GetColumnWidth(kColName), 50);

    // The same list is filled again, so the two earlier rows must go as well as the window being
    // hidden.
    list->Populate(File(kSampLib, 0, 2), *fm, List::kDepModeUsedBy);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_FALSE(list->IsShown());
}

TEST_F(FileListSimple, ColourChangeKeepsMarkedRows)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    List* list = Embedded(wxColour(200, 200, 200));
    wxWindow* panel = list->GetParent();
    // This program gives one row of each kind: row 0 is plain and takes the panel's colour, row 1
    // is marked for its missing sample.
    list->Populate(File(kProgram, 0, 1), *fm, List::kDepModeUses);
    const wxColour marked = list->GetItemBackgroundColour(1);
    ASSERT_EQ(marked, CColors::S_Get().GetColor(CColors::kColorMarked));
    panel->SetBackgroundColour(wxColour(30, 30, 30));
    appearance.dark = true;
    wxSysColourChangedEvent change;
    // The panel colour and the appearance are changed before the event is sent, since the list
    // reacts to what it finds then. ProcessWindowEvent runs the handlers before it returns, so the
    // results can be checked at once.
    list->ProcessWindowEvent(change);
    EXPECT_EQ(list->GetBackgroundColour(), wxColour(30, 30, 30));
    EXPECT_EQ(list->GetItemBackgroundColour(0), wxColour(30, 30, 30));
    EXPECT_EQ(list->GetItemBackgroundColour(1), marked);
    appearance.dark = false;
    // The palette is one shared instance, so it is refreshed once the appearance is back, to keep
    // dark colours out of later tests.
    CColors::S_Get().Refresh();
}

TEST_F(FileListSimple, LastColumnStretchesButNeverBelow32)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    List* list = Make(List::kModeReplace);
    list->Populate(*fm, kSampLib);
    auto others = [&] {
        int sum = 0;
        for (int c = 0; c < kColInfo; ++c)
            sum += list->GetColumnWidth(c);
        return sum;
    };
    // The toolkit reports the new size when it gets round to it.
    auto stretched = [&] { return list->GetColumnWidth(kColInfo) == std::max(32, list->GetClientSize().x - others()); };
    list->SetSize(900, 300);
    // The client width is part of the condition because the old layout may already satisfy the
    // stretch rule before the resize has arrived.
    UsbTestSupport::RunUntil([&] { return list->GetClientSize().x > 800 && stretched(); });
    EXPECT_EQ(list->GetColumnWidth(kColInfo), list->GetClientSize().x - others());
    const int name = list->GetColumnWidth(kColName);
    list->SetSize(60, 300);
    UsbTestSupport::RunUntil([&] { return list->GetClientSize().x < 100 && stretched(); });
    EXPECT_EQ(list->GetColumnWidth(kColInfo), 32);
    EXPECT_EQ(list->GetColumnWidth(kColName), name) << "only the last column follows the width";
}

TEST_F(FileListSimple, RowsOutliveARelisting)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    List* partition = Make(List::kModeReplace);
    partition->Populate(*fm, kSampLib);
    partition->Select(1);
    List* uses = Make(List::kModeDepSelect);
    uses->Populate(File(kProgram, 0, 2), *fm, List::kDepModeUses);
    uses->Select(0);
    // Both partitions behind the selected rows are listed again, the samples for the first list
    // and the pianos for the second, while neither list is repopulated. The selected specs must
    // still be readable and unchanged afterwards.
    ASSERT_NO_FATAL_FAILURE(Relist(kSampLib));
    ASSERT_NO_FATAL_FAILURE(Relist(kPiano));
    ASSERT_TRUE(partition->IsItemSelected());
    EXPECT_EQ(EngineFixture::Addr(*partition->GetSelectedItem()), "3,0,2");
    EXPECT_EQ(EngineFixture::Addr(*uses->GetSelectedItem()), "1,0,0");
    std::vector<SFileSpec> selected;
    // The selection is read a second way, as a vector of specs, and must name the same file as the
    // single-item call.
    partition->GetSelectedItems(selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(EngineFixture::Addr(selected[0]), "3,0,2");
}
}  // namespace
}  // namespace InfoFixture
