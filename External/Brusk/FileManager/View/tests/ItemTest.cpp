/*
 * Checks how files become list rows and how row texts are cached. BuildRows takes a file list with
 * a set of rules and produces CItem rows: one per file, three more behind a clavinet file when the
 * rule is on, and free locations merged in by address while organizing without a search. The
 * remaining tests look at what a copied row keeps of its state and at when the entries of
 * CItemCache stop being valid.
 */
#include "External/Brusk/FileManager/View/FileListSort.h"
#include "External/Brusk/FileManager/View/tests/ViewTestSupport.h"
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"

#include <gtest/gtest.h>

#include <memory>

namespace Brusk::FileManager::View
{
namespace
{
using Protocol::FileTransfer::CFilePtrList;
using Protocol::FileTransfer::CFile;
using ViewTest::MakeFile;

// BuildRows hands out raw pointers; this holder deletes them even when a failed ASSERT leaves the
// test early.
struct SRows
{
    std::vector<CItem*> rows;
    ~SRows()
    {
        for (CItem* r : rows)
            delete r;
    }
};

void AddFile(CFilePtrList& list, unsigned bank, unsigned entry, const wxString& name, unsigned attr = 0)
{
    // The list holds a heap copy that stays allocated until Free, so each test calls Free once it
    // has built its rows.
    list.Add(new CFile(MakeFile(bank, entry, name, attr)));
}

TEST(ItemRows, ClavinetFileTakesFourRowsOnlyWithTheRule)
{
    struct SCase
    {
        const char* name;
        bool clavinetHack;
        unsigned attr;
        size_t rows;
    } cases[] = {
        {"clavinet with rule", true, 4, 4},
        {"clavinet without rule", false, 4, 1},
        {"other attribute with rule", true, 3, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFilePtrList files;
        AddFile(files, 2, 10, wxS("Clav_A"), c.attr);
        SRowRules rules;
        rules.clavinetHack = c.clavinetHack;
        SRows out;
        BuildRows(files, rules, nullptr, nullptr, out.rows);
        // Freed before the rows are examined, so the checks below hold only if a row keeps its own
        // data.
        files.Free();
        ASSERT_EQ(out.rows.size(), c.rows);
        if (c.rows != 4)
            continue;
        EXPECT_TRUE(out.rows[0]->HasSpacers());
        EXPECT_FALSE(out.rows[0]->IsSpacer());
        for (unsigned k = 1; k <= 3; ++k)
        {
            // For the file at 2:10 the spacers stand at entries 11 to 13, all naming entry 10 as
            // their base.
            const CItem& s = *out.rows[k];
            EXPECT_EQ(s.GetBank(), 2u);
            EXPECT_EQ(s.GetEntry(), 10u + k);
            EXPECT_TRUE(s.IsSpacer());
            EXPECT_FALSE(s.HasSpacers());
            EXPECT_FALSE(s.IsEmpty());
            EXPECT_EQ(s.GetSpacerBaseBank(), 2u);
            EXPECT_EQ(s.GetSpacerBaseEntry(), 10u);
            EXPECT_EQ(s.GetAttrUser(), 0u);
            EXPECT_EQ(s.GetName(), wxS("Clav_A"));
        }
    }
}

TEST(ItemRows, OrganizeMergesFreeLocationsUnlessSearching)
{
    CFilePtrList files;
    AddFile(files, 0, 1, wxS("one"));
    AddFile(files, 0, 3, wxS("three"));
    // Bank 0 has 5 locations: the files at 1 and 3 leave 0, 2 and 4 to be filled with empty rows.
    std::vector<SListBank> banks = {{0, 5}};
    for (bool searching : {false, true})
    {
        SRowRules rules;
        rules.partition = 1;
        rules.organize = true;
        rules.searching = searching;
        rules.banks = &banks;
        SRows out;
        BuildRows(files, rules, nullptr, nullptr, out.rows);
        if (searching)
        {
            EXPECT_EQ(out.rows.size(), 2u);
            continue;
        }
        ASSERT_EQ(out.rows.size(), 5u);
        const bool empty[] = {true, false, true, false, true};
        for (unsigned i = 0; i < 5; ++i)
        {
            EXPECT_EQ(out.rows[i]->GetEntry(), i);
            EXPECT_EQ(out.rows[i]->IsEmpty(), empty[i]) << i;
            EXPECT_EQ(out.rows[i]->GetPartition(), 1u);
        }
    }
    files.Free();
}

TEST(ItemRows, FreeLocationsOfSeveralBanksLandInAddressOrder)
{
    CFilePtrList files;
    AddFile(files, 0, 0, wxS("a"));
    AddFile(files, 2, 1, wxS("b"));
    // 2 + 1 + 2 locations make five rows. Bank 1 has no file at all and still contributes 1:0
    // between the files of banks 0 and 2.
    std::vector<SListBank> banks = {{0, 2}, {1, 1}, {2, 2}};
    SRowRules rules;
    rules.organize = true;
    rules.banks = &banks;
    SRows out;
    BuildRows(files, rules, nullptr, nullptr, out.rows);
    files.Free();
    const unsigned expected[][2] = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}};
    ASSERT_EQ(out.rows.size(), 5u);
    for (unsigned i = 0; i < 5; ++i)
    {
        EXPECT_EQ(out.rows[i]->GetBank(), expected[i][0]) << i;
        EXPECT_EQ(out.rows[i]->GetEntry(), expected[i][1]) << i;
    }
}

TEST(Item, CopyDropsTheCachedInfo)
{
    CItem row(MakeFile(0, 1, wxS("x")), nullptr, nullptr);
    row.SetInfo(wxS("cached"));
    row.SetHasSpacers(true);
    CItem copy(row);
    EXPECT_FALSE(copy.IsInfoValid());
    EXPECT_TRUE(copy.GetInfo().empty());
    EXPECT_TRUE(copy.HasSpacers());
    EXPECT_FALSE(copy.IsEmpty());
    // Invalidating keeps the text readable, whereas a copy starts without it.
    row.InvalidateInfo();
    EXPECT_EQ(row.GetInfo(), wxS("cached"));
}

TEST(ItemCache, GrowsOnlyAndInvalidatesOnReInit)
{
    CItemCache cache;
    cache.ReInit(500);
    cache.Set(499, kColInfo, wxS("t"));
    cache.Set(3, kColName, wxS("n"));
    EXPECT_TRUE(cache.IsValid(499, kColInfo));
    // A smaller count leaves the 500 rows in place, so row 499 can still be addressed, but the
    // texts set so far become invalid.
    cache.ReInit(100);
    EXPECT_EQ(cache.GetRowCount(), 500u);
    EXPECT_FALSE(cache.IsValid(499, kColInfo));
    EXPECT_FALSE(cache.IsValid(3, kColName));
    cache.Set(3, kColName, wxS("n"));
    cache.Set(4, kColName, wxS("m"));
    cache.Invalidate(3);
    EXPECT_FALSE(cache.IsValid(3, kColName));
    EXPECT_TRUE(cache.IsValid(4, kColName));

    // A text set after a full invalidation brings back none of its row's others.
    cache.Set(4, kColInfo, wxS("i"));
    cache.Invalidate();
    EXPECT_FALSE(cache.IsValid(4, kColName));
    cache.Set(4, kColName, wxS("m2"));
    EXPECT_TRUE(cache.IsValid(4, kColName));
    EXPECT_EQ(cache.Get(4, kColName), wxS("m2"));
    EXPECT_FALSE(cache.IsValid(4, kColInfo));
}
}  // namespace
}  // namespace Brusk::FileManager::View
