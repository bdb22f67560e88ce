/*
 * Checks the order CFileListSort gives to rows, mostly through a table whose cases pair a set of
 * rows with the ids expected after sorting. SortIds turns a case into files, wraps them in CItem
 * objects, sorts them and reads the ids back in display order. Further tests cover many rows that
 * differ only in their address, the direction toggle with bank translation, and the category
 * weights behind the sample library order.
 */
#include "External/Brusk/FileManager/View/FileListSort.h"
#include "External/Brusk/FileManager/View/tests/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Brusk::FileManager::View
{
namespace
{
using ViewTest::MakeFile;
using Protocol::FileTransfer::EFlag;

struct SRow
{
    const char* id;
    unsigned bank;
    unsigned entry;
    const char* name = "";
    // All bits set stands for no category.
    unsigned category = 0xFFFFFFFF;
    long long date = 0;  // ms since the epoch, 0 for none
    // Builds the row from an address alone, as for a free location, so of the other values here
    // only the date and info reach it.
    bool empty = false;
    unsigned status = 0;
    // In the download cases the higher number sorts first: 4, 3, 2, 1, then 0.
    unsigned flag = 0;
    const char* info = "";
};

struct SCase
{
    const char* name;
    EColumn column;
    unsigned dir;
    std::vector<SRow> rows;
    const char* expected;  // ids in display order
    // Entry i is the number bank i sorts under; left empty, no translation is set.
    std::vector<unsigned> translation = {};
    bool samplib = false;
    bool downloading = false;
};

unsigned Cat(unsigned main, unsigned sub)
{
    return main << 16 | sub;
}

std::string SortIds(const SCase& c)
{
    // Declared before the items, which receive its address, so that it is destroyed after them.
    CFileListSort sort;
    if (!c.translation.empty())
        sort.Hack_SetBankTranslation(c.translation.data(), unsigned(c.translation.size()));
    sort.SetSort(c.column, CFileListSort::ESortDir(c.dir));
    sort.SetSortInit();
    sort.SetSamplibCategories(c.samplib);
    sort.SetIsDownloading(c.downloading);
    std::vector<std::unique_ptr<CItem>> owned;
    std::vector<CItem*> rows;
    for (const SRow& r : c.rows)
    {
        Protocol::FileTransfer::CFile f = MakeFile(r.bank, r.entry, wxString::FromUTF8(r.name));
        f.SetCategory(r.category);
        f.SetDate(r.date ? wxDateTime(wxLongLong(r.date)) : wxDateTime());
        f.SetStatus(Pellix::Protocol::FileTransfer::EFileStatus(r.status));
        f.SetFlag(EFlag(r.flag));
        owned.push_back(r.empty ? std::make_unique<CItem>(f.GetSpec(), &sort, nullptr)
                                : std::make_unique<CItem>(f, &sort, nullptr));
        // The address-only constructor gets no file to take a date from, so the date is set on the
        // row.
        if (r.empty)
            owned.back()->SetDate(f.GetDate());
        owned.back()->SetInfo(wxString::FromUTF8(r.info));
        rows.push_back(owned.back().get());
    }
    sort.Set(rows);
    sort.Sort();
    std::string ids;
    for (unsigned i = 0; i < sort.GetCnt(); ++i)
    {
        // The sorted pointers are matched against owned, which keeps the order of c.rows, so index
        // k leads back to the id even when two rows have equal names.
        for (size_t k = 0; k < owned.size(); ++k)
            if (owned[k].get() == sort.GetItem(i))
                ids += std::string(ids.empty() ? "" : " ") + c.rows[k].id;
    }
    return ids;
}

TEST(FileListSort, OrdersAndTieBreaks)
{
    // Ties need the most care. By name, descending turns the names round but leaves equal names in
    // ascending bank order, so b0 still precedes b2; by bank, descending reverses the locations as
    // well. Translation {3, 4, 5, 0, 1, 2} moves bank 3 to place 0 and bank 0 to place 3, while
    // bank 7 lies past the table and keeps its number. Sample categories sort by weight:
    // 0x00140009 is main 20, sub 9, outside the table, so it weighs 0 and precedes strSolo with
    // weight 1.
    const SCase cases[] = {
        {"name tie by bank ascending", kColName, 0,
         {{"b2", 2, 0, "Same"}, {"b0", 0, 0, "same"}, {"a", 1, 0, "Alpha"}}, "a b0 b2"},
        {"name tie by bank descending", kColName, 1,
         {{"b2", 2, 0, "Same"}, {"b0", 0, 0, "same"}, {"a", 1, 0, "Alpha"}}, "b0 b2 a"},
        {"bank descending reverses locations too", kColBank, 1,
         {{"0:0", 0, 0}, {"5:0", 5, 0}, {"0:9", 0, 9}, {"5:9", 5, 9}}, "5:9 5:0 0:9 0:0"},
        {"translation 3 4 5 0 1 2", kColBank, 0,
         {{"0", 0, 0}, {"1", 1, 0}, {"2", 2, 0}, {"3", 3, 0}, {"4", 4, 0}, {"5", 5, 0}, {"7", 7, 0}},
         "3 4 5 0 1 2 7", {3, 4, 5, 0, 1, 2}},
        {"extra after last underscore without case", kColExtra, 0,
         {{"b", 0, 0, "x_y_b"}, {"A", 0, 1, "z_A"}, {"whole", 0, 2, "aa"}}, "A whole b"},
        {"sample category weights", kColCategory, 0,
         {{"brassEns", 0, 0, "", Cat(12, 2)}, {"none", 0, 1, "", 0xFFFFFFFF}, {"strSolo", 0, 2, "", Cat(9, 1)},
          {"strEns", 0, 3, "", Cat(9, 2)}, {"undef", 0, 4, "", Cat(0, 0)}},
         "none strEns strSolo brassEns undef", {}, true},
        {"category past the table weighs 0", kColCategory, 0,
         {{"strSolo", 0, 0, "", Cat(9, 1)}, {"past", 0, 1, "", 0x00140009}, {"subPast", 0, 2, "", Cat(9, 200)}},
         "past subPast strSolo", {}, true},
        {"plain category puts none first", kColCategory, 0,
         {{"strEns", 0, 0, "", Cat(9, 2)}, {"none", 0, 1, "", 0xFFFFFFFF}, {"bass", 0, 2, "", Cat(1, 0)}},
         "none bass strEns"},
        {"empty dates first", kColDate, 0,
         {{"late", 0, 0, "", 0, 2000000}, {"free", 0, 1, "", 0, 0, true}, {"early", 0, 2, "", 0, 1000000},
          {"undated", 0, 3}},
         "free undated early late"},
        {"download state completed first", kColInfo, 0,
         {{"none", 0, 0, "", 0, 0, false, 0, 0}, {"queued", 0, 1, "", 0, 0, false, 0, 1},
          {"done", 0, 2, "", 0, 0, false, 0, 4}, {"loading", 0, 3, "", 0, 0, false, 0, 3},
          {"cleaning", 0, 4, "", 0, 0, false, 0, 2}},
         "done loading cleaning queued none", {}, false, true},
        {"download state ties by bank and location", kColDownloadState, 0,
         {{"1:0", 1, 0}, {"0:5", 0, 5}, {"queued", 2, 0, "", 0, 0, false, 0, 1}, {"0:1", 0, 1},
          {"done", 3, 3, "", 0, 0, false, 0, 4}, {"0:9", 0, 9}},
         "done queued 0:1 0:5 0:9 1:0", {}, false, true},
        {"info by status then text then flag", kColInfo, 0,
         {{"broken", 0, 0, "", 0, 0, false, 2, 0, "Broken"}, {"b", 0, 1, "", 0, 0, false, 0, 0, "beta"},
          {"a", 0, 2, "", 0, 0, false, 0, 0, "Alpha"}, {"aq", 0, 3, "", 0, 0, false, 0, 1, "alpha"}},
         "a aq b broken"},
        {"info descending, ties keep their locations ascending", kColInfo, 1,
         {{"broken", 0, 0, "", 0, 0, false, 2, 0, "Broken"}, {"b", 0, 1, "", 0, 0, false, 0, 0, "beta"},
          {"a", 0, 2, "", 0, 0, false, 0, 0, "Alpha"}, {"aq", 0, 3, "", 0, 0, false, 0, 1, "alpha"},
          {"a5", 0, 5, "", 0, 0, false, 0, 0, "ALPHA"}},
         "broken b aq a a5"},
        {"info ties by translated bank", kColInfo, 0,
         {{"x0", 0, 0, "", 0, 0, false, 0, 0, "same"}, {"x1", 1, 0, "", 0, 0, false, 0, 0, "Same"},
          {"x2", 2, 0, "", 0, 0, false, 0, 0, "same"}},
         "x1 x0 x2", {1, 0}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(SortIds(c), c.expected) << c.name;
}

TEST(FileListSort, AWholeQueueOfUntransferredFilesStaysInAddressOrder)
{
    // Enough rows for the sort to partition them, as a partition's worth does while a backup runs.
    SCase queue{"queue", kColDownloadState, 0, {}, "", {}, false, true};
    std::vector<std::string> ids;
    std::string expected;
    // SRow keeps bare char pointers, so ids is completed first: growing it later could move the
    // strings and leave earlier rows with dangling pointers.
    for (unsigned bank = 0; bank < 3; ++bank)
        for (unsigned location = 0; location < 40; ++location)
            ids.push_back(std::to_string(bank) + ":" + std::to_string(location));
    for (size_t i = 0; i < ids.size(); ++i)
    {
        queue.rows.push_back({ids[i].c_str(), unsigned(i / 40), unsigned(i % 40)});
        expected += (i ? " " : "") + ids[i];
    }
    EXPECT_EQ(SortIds(queue), expected);
}

TEST(FileListSort, ToggleAndTranslationTakeEffectOnInit)
{
    CFileListSort sort;
    sort.SetSortToggleCol(kColName);
    EXPECT_EQ(sort.GetSortDir(), CFileListSort::kSortAscending);
    sort.SetSortToggleCol(kColName);
    EXPECT_EQ(sort.GetSortDir(), CFileListSort::kSortDescending);
    sort.SetSortToggleCol(kColName);
    EXPECT_EQ(sort.GetSortDir(), CFileListSort::kSortAscending);
    const unsigned table[] = {9, 8};
    sort.Hack_SetBankTranslation(table, 2);
    EXPECT_TRUE(sort.Hack_IsBankTranslationEnabled());
    EXPECT_EQ(sort.Hack_GetTranslatedBank(0), 9u);
    // The table has entries for banks 0 and 1 only; higher banks keep their own number.
    EXPECT_EQ(sort.Hack_GetTranslatedBank(2), 2u);
    EXPECT_EQ(sort.Hack_GetTranslatedBank(6), 6u);
    sort.Hack_SetBankTranslation(nullptr, 0);
    EXPECT_FALSE(sort.Hack_IsBankTranslationEnabled());
}

TEST(CatSort, WeightsFollowTheCategoryOrderAndStayInTheTable)
{
    // s_catSort is read directly below, so a sorter is kept alive for the whole test.
    CFileListSort keepsTableAlive;
    ASSERT_NE(s_catSort, nullptr);
    struct SW
    {
        // Pairs without a place weigh 0, the same as 9:2 at the front of the order, so a weight of
        // 0 doesn't tell whether a pair is known. Large values probe both indexes: main 0xFFFF and
        // sub 255.
        unsigned main, sub, weight;
    } weights[] = {{9, 2, 0}, {9, 1, 1}, {12, 2, 2}, {13, 0, 6}, {10, 7, 18}, {0, 0, 25},
                   {9, 0, 0}, {18, 0, 0}, {19, 0, 0}, {20, 9, 0}, {10, 255, 0}, {0xFFFF, 0xFF, 0}};
    for (const SW& w : weights)
        EXPECT_EQ(s_catSort->GetWeight(w.main, w.sub), w.weight) << w.main << ":" << w.sub;
}
}  // namespace
}  // namespace Brusk::FileManager::View
