/*
 * Checks how the newer models turn a bank number into category keys, and which further categories
 * a given one brings in. Make builds a model from a short name, the test hands a vector to
 * BankToCategories or AddExtraCategories, and Split breaks the ids found there into number pairs
 * for comparison with a table. Result ids carry the main category in their low half, while ids
 * passed in carry it in the high half. Vectors are compared whole, so the order of the keys counts
 * too.
 */
#include "External/Brusk/Product/NewerModels/Arden3.h"
#include "External/Brusk/Product/NewerModels/Arden4.h"
#include "External/Brusk/Product/NewerModels/Dorsa2.h"
#include "External/Brusk/Product/NewerModels/Hobra3.h"
#include "External/Brusk/Product/NewerModels/Kaldo4.h"
#include "External/Brusk/Product/NewerModels/Kaldo5.h"
#include "External/Brusk/Product/NewerModels/Kaldo6.h"
#include "External/Brusk/Product/NewerModels/Vorta3.h"
#include "External/Brusk/Product/NewerModels/Vorta4.h"
#include "instrument-protocol/TavloSmp/Category.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace BankCategoriesTests
{
using namespace Brusk::Product;
using Keys = std::vector<std::pair<int, int>>;

// Gives the low half first and the high half second. Both go through int16_t, so 0xFFFFFFFF reads
// as {-1, -1}, and 0x00010012 as {18, 1}.
Keys Split(std::vector<Brusk::SoundLibrary::CategoryID> const& ids)
{
    Keys keys;
    for (auto id : ids)
        keys.emplace_back(int(int16_t(id & 0xFFFF)), int(int16_t(id >> 16)));
    return keys;
}

const SCaps kCaps{0, 300, 1000, 10, 0};

// Matches the name exactly. A name that matches none of the tests falls through to CHobra3, which
// is how "Hobra 3" is built.
std::unique_ptr<CProductBase> Make(char const* which)
{
    const std::string name(which);
    if (name == "Dorsa 2")
        return std::make_unique<CDorsa2>(kCaps);
    if (name == "Vorta 4")
        return std::make_unique<CVorta4>(kCaps);
    if (name == "Kaldo 4")
        return std::make_unique<CKaldo4>(SCaps{35, 300, 1000, 10, 1});
    if (name == "Kaldo 5")
        return std::make_unique<CKaldo5>(kCaps);
    if (name == "Arden 3")
        return std::make_unique<CArden3>(kCaps);
    if (name == "Vorta 3")
        return std::make_unique<CVorta3>(kCaps);
    if (name == "Kaldo 6")
        return std::make_unique<CKaldo6>(kCaps);
    if (name == "Arden 4")
        return std::make_unique<CArden4>(kCaps);
    return std::make_unique<CHobra3>(kCaps);
}

TEST(NewerModelBankCategories, PianoTables)
{
    // Both halves 0xFFFF, the key a bank gives when it is not tied to particular categories.
    const Keys wildcard{{-1, -1}};
    struct SCase
    {
        char const* model;
        unsigned bank;
        std::vector<int> xs;  // empty: the wildcard
    } const cases[] = {
        {"Dorsa 2", 0, {5, 1}},         {"Dorsa 2", 4, {14, 15}},       {"Dorsa 2", 5, {16, 8, 0}},
        {"Vorta 4", 3, {4, 7}},         {"Vorta 4", 6, {}},             {"Kaldo 4", 0, {5, 1, 16, 8, 0}},
        {"Kaldo 4", 3, {14, 15}},       {"Kaldo 4", 4, {4, 7}},         {"Kaldo 4", 5, {}},
        {"Kaldo 5", 0, {5, 1, 16, 8, 0}}, {"Kaldo 5", 4, {4}},          {"Kaldo 5", 5, {7}},
        {"Arden 3", 5, {7}},            {"Arden 3", 6, {}},             {"Vorta 3", 0, {5, 1}},
        {"Vorta 3", 4, {14}},           {"Vorta 3", 5, {15, 16, 8, 0}}, {"Kaldo 6", 5, {15, 16, 8, 0}},
        {"Arden 4", 1, {6}},            {"Arden 4", 2, {3, 2}},         {"Arden 4", 7, {}},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(std::string(c.model) + " bank " + std::to_string(c.bank));
        std::vector<Brusk::SoundLibrary::CategoryID> out;
        EXPECT_EQ(Make(c.model)->BankToCategories(eCategoryIntrumentType_Piano, c.bank, out), 0);
        Keys expected;
        // Piano keys have sub category 0, so a row lists main categories only: {5, 1} stands for
        // {5, 0}, {1, 0}.
        for (int x : c.xs)
            expected.emplace_back(x, 0);
        EXPECT_EQ(Split(out), c.xs.empty() ? wildcard : expected);
    }
}

// A table entry of 0x000C0002 must come back as 0x0002000C, which Split reads as {12, 2}. Bank 25,
// the last one, holds 0 in both halves.
TEST(NewerModelBankCategories, SampleBanksAreTheSharedTableWithHalvesSwapped)
{
    const auto table = CVorta4::SampleBankCategories();
    ASSERT_EQ(table.size(), 26u);
    EXPECT_EQ(table[25], 0u);
    EXPECT_EQ(table[2], Pellix::TavloSmp::EncodeCategory(Pellix::TavloSmp::EMainCat(12), 2));
    for (char const* model : {"Dorsa 2", "Vorta 4", "Kaldo 4", "Kaldo 5", "Arden 3", "Vorta 3", "Kaldo 6", "Arden 4"})
    {
        SCOPED_TRACE(model);
        auto m = Make(model);
        for (unsigned bank = 0; bank < 26; ++bank)
        {
            std::vector<Brusk::SoundLibrary::CategoryID> out;
            ASSERT_EQ(m->BankToCategories(eCategoryIntrumentType_Sample, bank, out), 0);
            EXPECT_EQ(Split(out), (Keys{{int(table[bank] >> 16), int(table[bank] & 0xFFFF)}})) << bank;
        }
        // Starts with one key in place, so a refused call that appended or cleared anything would
        // change the size. Bank 26 is one past the table, and instrument type 2 is neither piano
        // nor sample.
        std::vector<Brusk::SoundLibrary::CategoryID> out{7};
        EXPECT_EQ(m->BankToCategories(eCategoryIntrumentType_Sample, 26, out), 1);
        EXPECT_EQ(m->BankToCategories(ECategoryIntrumentType(2), 0, out), 1);
        EXPECT_EQ(out.size(), 1u) << "a refused bank appends nothing";
    }
}

TEST(NewerModelBankCategories, KeysAreAppendedAfterExistingOnes)
{
    std::vector<Brusk::SoundLibrary::CategoryID> out{0x12345};
    CDorsa2 model(kCaps);
    model.BankToCategories(eCategoryIntrumentType_Piano, 0, out);
    // One key was there before and bank 0 of Dorsa 2 adds two, for main categories 5 and 1.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], 0x12345u);
}

TEST(NewerModelBankCategories, ExtraCategoryMerges)
{
    struct SCase
    {
        char const* model;
        unsigned main;
        unsigned sub;
        // Empty means that nothing is appended, not even the category asked for. Where keys are
        // expected, Kaldo 5 repeats the category itself, as in 10/4, while Vorta 3 gives just the
        // partner, 18/1 for 12/1.
        Keys expected;
    } const cases[] = {
        {"Vorta 3", 12, 1, {{18, 1}}},
        {"Vorta 3", 18, 2, {{12, 2}}},
        {"Vorta 3", 12, 0, {}},
        {"Kaldo 6", 18, 1, {{12, 1}}},
        {"Arden 4", 12, 2, {{18, 2}}},
        {"Kaldo 5", 10, 4, {{10, 4}, {10, 0}, {10, 7}}},
        {"Kaldo 5", 1, 0, {{1, 0}, {10, 3}}},
        {"Kaldo 5", 10, 1, {}},
        {"Kaldo 5", 12, 1, {}},
        {"Arden 3", 10, 0, {{10, 4}, {10, 0}, {10, 7}}},
        {"Arden 3", 12, 1, {{18, 1}}},
        {"Dorsa 2", 12, 1, {}},
        {"Vorta 4", 10, 4, {}},
        {"Kaldo 4", 18, 1, {}},
        {"Hobra 3", 12, 1, {}},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.main) + "/" + std::to_string(c.sub));
        std::vector<Brusk::SoundLibrary::CategoryID> out;
        Make(c.model)->AddExtraCategories(c.main << 16 | c.sub, out);
        EXPECT_EQ(Split(out), c.expected);
    }
}

TEST(NewerModelBankCategories, HobraKeepsTheBaseWildcard)
{
    // Unlike the appending case above, the two ids already present must be gone afterwards,
    // leaving the wildcard alone.
    std::vector<Brusk::SoundLibrary::CategoryID> out{1, 2};
    EXPECT_EQ(CHobra3(kCaps).BankToCategories(eCategoryIntrumentType_Piano, 3, out), 0);
    EXPECT_EQ(Split(out), (Keys{{-1, -1}}));
}
}  // namespace BankCategoriesTests
