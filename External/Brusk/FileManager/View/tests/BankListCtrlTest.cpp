/*
 * Drives a real CBankListCtrl in a shown frame and checks its rows, its column title, its
 * selection and what its listeners hear. The fixture supplies a fixed category source and builds
 * partitions and files by count, and the tests pass these to UpdateBankSelector. That call both
 * fills the rows and tells the listeners the chosen bank, which is why tests clear the recorders
 * before the step they examine. The event loop has to run for window events to arrive.
 */
#include "External/Brusk/FileManager/View/BankListCtrl.h"
#include "External/Brusk/FileManager/View/SoundLibraryLink.h"
#include "External/Brusk/FileManager/View/tests/ViewTestSupport.h"
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"
#include "External/Brusk/USB/tests/EventLoop.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

namespace Brusk::FileManager::View
{
namespace
{
using Protocol::FileTransfer::CFilePtrList;
using Protocol::FileTransfer::CPartInfo;

// Keeps the whole sequence of calls, so a test can check the last index, the exact number of
// calls, or that two listeners heard the same.
class CRecorder final : public IBankSelectionCallback
{
public:
    void BankSelectionChanged(int index) override { calls.push_back(index); }
    std::vector<int> calls;
};

// Sound types other than these two get no categories, which is what the "Program" cases rely on.
// The ids put the index in the upper half, as SCategory describes: kind 2 is 2 * 65536.
class CCategories final : public ICategorySource
{
public:
    void GetCategories(const wxString& soundType, std::vector<SCategory>& out) const override
    {
        if (soundType == "sample")
            for (int i = 0; i < 6; ++i)
                out.push_back({wxString::Format("Kind %d", i), uint32_t(i) << 16});
        if (soundType == "piano")
            out.push_back({"Grands", 1u << 16});
    }
};

class BankList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Banks", wxPoint(20, 20), wxSize(300, 400));
        list = new CBankListCtrl(frame);
        list->AddListener(&first);
        list->AddListener(&second);
        frame->Show();
        UsbTestSupport::RunFor(50);
        ICategorySource::S_Set(&categories);
    }
    // The source is a global pointer to a fixture member, so it is cleared before that member
    // goes. Destroy on a frame is deferred; the short run of the event loop lets the frame and its
    // list go while the recorders still exist.
    void TearDown() override
    {
        ICategorySource::S_Set(nullptr);
        files.Free();
        frame->Destroy();
        UsbTestSupport::RunFor(10);
    }
    // m_bankCnt takes the number as given, but names are written only for the first 32 banks, so a
    // test can declare more banks than the table holds.
    CPartInfo Partition(const char* name, unsigned banks)
    {
        CPartInfo info;
        info.m_props.m_name = name;
        info.m_props.m_bankCnt = banks;
        for (unsigned b = 0; b < std::min(banks, 32u); ++b)
            info.m_props.m_banks[b].SetBankName_UI(wxString::Format("Bank %c", 'A' + b));
        return info;
    }
    // nextEntry runs on across calls, so files added in several steps do not share an entry. The
    // files are allocated here and released by files.Free().
    void AddFiles(unsigned bank, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            files.Add(new Protocol::FileTransfer::CFile(ViewTest::MakeFile(bank, nextEntry++, "Sound")));
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (long r = 0; r < list->GetItemCount(); ++r)
            rows.push_back(list->GetItemText(r).ToStdString());
        return rows;
    }
    // GetColumn fills in only the fields named in the mask, so without it the text would stay
    // empty.
    std::string Column() const
    {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        return list->GetColumn(0, column) ? column.GetText().ToStdString() : "";
    }
    long Selected() const { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

    CCategories categories;
    wxFrame* frame = nullptr;
    CBankListCtrl* list = nullptr;
    CRecorder first, second;
    CFilePtrList files;
    unsigned nextEntry = 0;
};

// Categories replace the banks only when there is exactly one bank and its sound type has
// categories. A partition without banks still gets the "All" row, unless its type has categories:
// then there are no rows.
TEST_F(BankList, RowsByBanksAndCategories)
{
    const struct
    {
        const char* name;
        const char* partition;
        unsigned banks;
        std::string column;
        std::vector<std::string> rows;
    } cases[] = {
        {"four banks", "Program", 4, "Bank", {"Bank A", "Bank B", "Bank C", "Bank D", "All"}},
        {"one bank without categories", "Program", 1, "Bank", {"Bank A", "All"}},
        {"no banks without categories", "Program", 0, "Bank", {"All"}},
        {"one bank with categories", "Samp Lib", 1, "Category",
         {"Kind 0", "Kind 1", "Kind 2", "Kind 3", "Kind 4", "Kind 5", "All"}},
        {"two banks with categories", "Samp Lib", 2, "Bank", {"Bank A", "Bank B", "All"}},
        {"no banks with categories", "Samp Lib", 0, "Bank", {}},
    };
    for (const auto& c : cases)
    {
        AddFiles(0, 1);  // the counts differ from the last row set, so the rows are rebuilt
        list->UpdateBankSelector(Partition(c.partition, c.banks), files, 0);
        files.Free();
        // This second update sees no files, so the expected rows are those of an empty partition.
        list->UpdateBankSelector(Partition(c.partition, c.banks), files, 0);
        EXPECT_EQ(Column(), c.column) << c.name;
        EXPECT_EQ(Rows(), c.rows) << c.name;
    }
}

TEST_F(BankList, SelectingARowTellsEveryListener)
{
    list->UpdateBankSelector(Partition("Program", 4), files, 0);
    first.calls.clear();
    second.calls.clear();
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // The selection event may arrive later than SetItemState returns, so the loop runs until both
    // listeners have it.
    UsbTestSupport::RunUntil([&] { return !first.calls.empty() && first.calls.back() == 2 && second.calls == first.calls; });
    // A fatal check, because back() on an empty vector is undefined.
    ASSERT_FALSE(first.calls.empty());
    EXPECT_EQ(first.calls.back(), 2);
    EXPECT_EQ(second.calls, first.calls);

    list->RemoveListener(&first);
    list->UpdateBankSelector(Partition("Program", 4), files, 1);
    // After its removal the first listener still has 2 as its last call, while the second has
    // moved on to 1.
    EXPECT_EQ(first.calls.back(), 2);
    EXPECT_EQ(second.calls.back(), 1);
}

TEST_F(BankList, RowsRebuiltOnlyWhenCountsChange)
{
    AddFiles(0, 3);
    AddFiles(1, 5);
    AddFiles(7, 2);  // beyond the partition's banks: not counted
    list->UpdateBankSelector(Partition("Program", 2), files, 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Bank A", "Bank B", "All"}));
    EXPECT_EQ(Selected(), 1);

    // Same counts: rows stay (a renamed bank shows no change), the bank is still chosen and told.
    CPartInfo renamed = Partition("Program", 2);
    renamed.m_props.m_banks[0].SetBankName_UI("Renamed");
    first.calls.clear();
    // With two banks, index 2 is the "All" row.
    list->UpdateBankSelector(renamed, files, 2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Bank A", "Bank B", "All"}));
    EXPECT_EQ(Selected(), 2);
    ASSERT_FALSE(first.calls.empty());
    EXPECT_EQ(first.calls.back(), 2);

    // Bank 0 goes from 3 files to 7. The changed count forces the rebuild, and only then does the
    // new name appear.
    AddFiles(0, 4);
    list->UpdateBankSelector(renamed, files, 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Renamed", "Bank B", "All"}));
}

TEST_F(BankList, AnotherPartitionWithEqualCountsShowsItsOwnCategories)
{
    // Two one-bank partitions, both empty: the counts alone cannot tell them apart.
    list->UpdateBankSelector(Partition("Piano", 1), files, 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Grands", "All"}));
    list->UpdateBankSelector(Partition("Samp Lib", 1), files, 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Kind 0", "Kind 1", "Kind 2", "Kind 3", "Kind 4", "Kind 5", "All"}));
}

// Four banks give rows 0 to 4, so 9 matches none. The row selected before is cleared, and the
// listener must hear 9 once, with no extra call for the deselection.
TEST_F(BankList, OutOfRangeSelectsNoRowButIsStillPassedOn)
{
    list->UpdateBankSelector(Partition("Program", 4), files, 1);
    first.calls.clear();
    list->UpdateBankSelector(Partition("Program", 4), files, 9);
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(list->GetSelectedItemCount(), 0);
    EXPECT_EQ(first.calls, std::vector<int>{9});
}

// Bank 40 is within the declared 2000 but past the 32 banks of the table. The list stops at 32
// bank rows plus "All", which makes 33.
TEST_F(BankList, NoBankTablePastItsSize)
{
    AddFiles(40, 1);
    list->UpdateBankSelector(Partition("Program", 2000), files, 0);
    EXPECT_EQ(list->GetItemCount(), 33);
    EXPECT_EQ(Rows().back(), "All");
}
}  // namespace
}  // namespace Brusk::FileManager::View
