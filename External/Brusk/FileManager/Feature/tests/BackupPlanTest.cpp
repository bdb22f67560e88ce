// The restore's plan for one partition, from small partition images and the
// files an archive holds for it.
#include "External/Brusk/FileManager/Feature/Backup.h"
#include "External/Brusk/FileManager/Feature/tests/FeatureFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace Brusk::FileManager::Feature;
using namespace FeatureTests;

namespace BackupPlanTests
{
using SList = Brusk::FileManager::SFileSpecList;

struct SHeld
{
    const char* name;
    unsigned bank, location;
};

// One row of the case table. Lists left off the end of a row are initialized to empty, so a
// successful row that stops at its result expects a plan without any step.
struct SCase
{
    const char* name;
    CBackup::EMode mode;
    std::vector<SHeld> instrument;
    std::vector<SHeld> archive;  // with the location each header records
    unsigned freeBlocks;
    CBackup::EResult result;
    SList del, moveFrom, moveTo, swapFirst, swapSecond;
};

SFileSpec At(unsigned bank, unsigned location) { return SFileSpec(kProgram, bank, location); }

bool Has(const SList& list, const SFileSpec& spec) { return std::find(list.begin(), list.end(), spec) != list.end(); }

// The plan for eMode_UniqueByDate written the plain way, every question a scan
// of the lists planned so far: what the planner must give, in the same order.
CBackup::SRestorePlan PlainPlan(const CPartition& partition, const std::vector<CBackup::SArchiveFile>& files)
{
    // Deletions come first, in the partition's own order: a held file whose name the archive lacks
    // goes. The loop below needs this list complete, since a deleted file's place counts as free.
    CBackup::SRestorePlan plan;
    for (auto it = partition.Begin(); it != partition.End(); ++it)
        if (std::none_of(files.begin(), files.end(), [&](const auto& f) { return f.name == it->second->GetName(); }))
            plan.del.push_back(it->second->GetSpec());
    const auto sameLocation = [](const SFileSpec& a, const SFileSpec& b) {
        return a.bank == b.bank && a.location == b.location;
    };
    for (const CBackup::SArchiveFile& file : files)
    {
        CPartition::CFile* held = nullptr;
        // A file the archive holds but the instrument lacks has no place to leave, so it adds no
        // step.
        if (partition.GetFile(file.name, &held, CPartition::kCase_Sensitive) != 0 || !held)
            continue;
        const SFileSpec target = file.at.spec;
        const SFileSpec now = held->GetSpec();
        if (std::any_of(plan.del.begin(), plan.del.end(), [&](const SFileSpec& d) { return sameLocation(d, now); }) ||
            sameLocation(now, target))
            continue;
        // Follows the file through the swaps planned so far. A swap brings the occupant of its
        // second place to its first, and the swaps must be applied in order: in the three-file
        // ring of the table below, C at 0 goes to 1 by the swap (1, 0), then to 2 by (2, 1), which
        // is its target.
        SFileSpec current = now;
        for (size_t i = 0; i < plan.swapFirst.size(); ++i)
            if (current == plan.swapSecond[i])
                current = plan.swapFirst[i];
        bool taken;
        // A place emptied by a deletion or an earlier move is free, so a move is enough.
        if (Has(plan.del, target) || Has(plan.moveFrom, target))
            taken = false;
        else if (auto swap = std::find(plan.swapFirst.begin(), plan.swapFirst.end(), target);
                 swap != plan.swapFirst.end())
        {
            // The target is the first place of an earlier swap, so it now holds the file that
            // stood at the second place. When that is this very file, the swap has already brought
            // it home; otherwise another file stands there and a further swap is needed.
            const SFileSpec& second = plan.swapSecond[size_t(swap - plan.swapFirst.begin())];
            if (second.bank == held->GetBank() && second.location == held->GetEntry())
                continue;
            taken = true;
        }
        else
        {
            // With no deletion, move or swap that starts at the target, the partition as it stands
            // decides whether the place is taken.
            CPartition::CFile* occupant = nullptr;
            taken = partition.GetFile(target, &occupant) == 0 && occupant;
        }
        // The last file of a ring arrives through the swaps of the others, so a ring of three
        // takes two swaps.
        if (current == target)
            continue;
        (taken ? plan.swapFirst : plan.moveFrom).push_back(current);
        (taken ? plan.swapSecond : plan.moveTo).push_back(target);
    }
    return plan;
}
}  // namespace BackupPlanTests

using namespace BackupPlanTests;

// Runs each row on a fresh partition image and compares whole lists, so the order of the steps
// counts as well as their content.
TEST(BackupPlan, DeletesSwapsMovesAndSizeByCase)
{
    // Files of 400 bytes take one 512-byte block with the 100-byte overhead.
    const SCase cases[] = {
        {"unchanged", CBackup::eMode_UniqueByDate, {{"A", 0, 0}, {"B", 0, 1}}, {{"A", 0, 0}, {"B", 0, 1}}, 0,
         CBackup::eResult_Success},
        {"two exchanged", CBackup::eMode_UniqueByDate, {{"A", 0, 1}, {"B", 0, 0}}, {{"A", 0, 0}, {"B", 0, 1}}, 0,
         CBackup::eResult_Success, {}, {}, {}, {At(0, 1)}, {At(0, 0)}},
        {"moved to a free place", CBackup::eMode_UniqueByDate, {{"A", 0, 5}}, {{"A", 1, 2}}, 1,
         CBackup::eResult_Success, {}, {At(0, 5)}, {At(1, 2)}},
        {"place held by a deleted file", CBackup::eMode_UniqueByDate, {{"A", 0, 5}, {"X", 0, 0}}, {{"A", 0, 0}}, 0,
         CBackup::eResult_Success, {At(0, 0)}, {At(0, 5)}, {At(0, 0)}},
        {"place reached by an earlier swap", CBackup::eMode_UniqueByDate, {{"A", 0, 1}, {"B", 0, 0}},
         {{"B", 0, 1}, {"A", 0, 0}}, 0, CBackup::eResult_Success, {}, {}, {}, {At(0, 0)}, {At(0, 1)}},
        {"three in a ring", CBackup::eMode_UniqueByDate, {{"A", 0, 1}, {"B", 0, 2}, {"C", 0, 0}},
         {{"A", 0, 0}, {"B", 0, 1}, {"C", 0, 2}}, 0, CBackup::eResult_Success, {}, {}, {},
         {At(0, 1), At(0, 2)}, {At(0, 0), At(0, 1)}},
        {"mode 1 deletes all", CBackup::eMode_Other, {{"A", 0, 0}, {"B", 0, 1}}, {{"A", 0, 0}}, 0,
         CBackup::eResult_Success, {At(0, 0), At(0, 1)}},
        {"one block too many", CBackup::eMode_UniqueByDate, {{"A", 0, 0}}, {{"A", 0, 0}, {"B", 0, 1}, {"C", 0, 2}}, 1,
         CBackup::eResult_TooBig},
        {"exactly full", CBackup::eMode_UniqueByDate, {{"A", 0, 0}}, {{"A", 0, 0}, {"B", 0, 1}}, 1,
         CBackup::eResult_Success},
    };
    for (const SCase& c : cases)
    {
        CFakeCommand command;
        AddImages(command);
        CPartition& image = *command.GetPartition(kProgram);
        for (const SHeld& held : c.instrument)
            image.AddFile(SizedFile(kProgram, held.bank, held.location, held.name, 400));
        // Each held file takes one block, and used plus free blocks is the room a restore can
        // fill. With one held file and one free block, two archived files fit exactly and a third
        // is too many.
        image.GetState().m_usedBlocks = unsigned(c.instrument.size());
        image.GetState().m_freeBlocks = c.freeBlocks;
        std::vector<CBackup::SArchiveFile> archive;
        for (const SHeld& file : c.archive)
            archive.push_back({file.name, {At(file.bank, file.location), 400}});
        CBackup::SRestorePlan plan;
        EXPECT_EQ(CBackup::S_PlanPartition(image, c.mode, archive, plan), c.result) << c.name;
        if (c.result != CBackup::eResult_Success)
            continue;
        EXPECT_EQ(plan.del, c.del) << c.name;
        EXPECT_EQ(plan.moveFrom, c.moveFrom) << c.name;
        EXPECT_EQ(plan.moveTo, c.moveTo) << c.name;
        EXPECT_EQ(plan.swapFirst, c.swapFirst) << c.name;
        EXPECT_EQ(plan.swapSecond, c.swapSecond) << c.name;
    }
}

TEST(BackupPlan, SizeSumsInSixtyFourBitsAndFindsDuplicates)
{
    // A partition of more than 4 GiB in 1-byte blocks: a 32-bit sum of the
    // archive's blocks wraps and would let it pass.
    CFakeCommand command;
    AddImages(command);
    CPartition& image = *command.GetPartition(kProgram);
    image.GetProps().m_blockSize = 1;
    image.GetProps().m_fileOverhead = 0;
    image.GetState().m_freeBlocks = 0xF0000000u;
    // The sum is 0x110000000, above the 0xF0000000 free blocks; cut to 32 bits it would be
    // 0x10000000 and seem to fit.
    const std::vector<CBackup::SFileSpecEx> files = {{At(0, 0), 0xF0000000u}, {At(0, 1), 0x20000000u}};
    EXPECT_FALSE(CBackup::IsRestoreFileListSizeOk(image, files));
    EXPECT_TRUE(CBackup::IsRestoreFileListSizeOk(image, {}));

    EXPECT_EQ(CBackup::S_FindDuplicate({{"A", {}}, {"B", {}}, {"A", {}}}), "A");
    EXPECT_EQ(CBackup::S_FindDuplicate({{"A", {}}, {"a", {}}}), "") << "names match with case";
}

// Compares the planner with PlainPlan on generated partitions. A seed repeats its case from run to
// run with one standard library, but std::shuffle may order differently in another.
TEST(BackupPlan, ManyChangesGiveThePlainPlan)
{
    // Instruments of a few hundred files where most files changed place, some
    // are gone and some are new: rings, chains of swaps, moves into places
    // that deletions and moves free, in every order the seeds give.
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<SFileSpec> places;
        for (unsigned bank = 0; bank < 4; ++bank)
            for (unsigned location = 0; location < 120; ++location)
                places.push_back(At(bank, location));
        std::shuffle(places.begin(), places.end(), random);
        const size_t held = 300;
        CFakeCommand command;
        AddImages(command);
        CPartition& image = *command.GetPartition(kProgram);
        // The first 300 of the 480 shuffled places are held, the other 180 are free.
        for (size_t i = 0; i < held; ++i)
            image.AddFile(SizedFile(kProgram, places[i].bank, places[i].location, wxString::Format("F%zu", i), 400));
        // At most 330 files of one block each can be in the archive, so the size check cannot end
        // the plan early.
        image.GetState().m_freeBlocks = 1000;

        // The archive: a sixth of the files left out, a few new ones, and
        // every file at a place drawn from a pool of places mostly held now.
        std::vector<wxString> names;
        for (size_t i = 0; i < held; ++i)
            if (random() % 6 != 0)
                names.push_back(wxString::Format("F%zu", i));
        for (size_t i = 0; i < 30; ++i)
            names.push_back(wxString::Format("N%zu", i));
        std::shuffle(names.begin(), names.end(), random);
        // The pool is the 300 held places and 40 free ones. It has to be at least as long as
        // names, which reaches 330 at most, because it is indexed below by a name's position.
        std::vector<SFileSpec> targets(places.begin(), places.begin() + held + 40);
        std::shuffle(targets.begin(), targets.end(), random);
        std::vector<CBackup::SArchiveFile> archive;
        // About one file in four takes a held place directly, which can repeat a place already
        // given out; the modulo keeps the index inside the held ones.
        for (size_t i = 0; i < names.size(); ++i)
            archive.push_back({names[i], {random() % 4 == 0 ? places[i % held] : targets[i], 400}});
        // Places stay unique in an archive.
        std::sort(archive.begin(), archive.end(), [](const auto& a, const auto& b) { return a.at.spec < b.at.spec; });
        archive.erase(std::unique(archive.begin(), archive.end(),
                                  [](const auto& a, const auto& b) { return a.at.spec == b.at.spec; }),
                      archive.end());
        // The sort left the archive in place order. The order of the archive decides the order of
        // the moves and swaps, so it is mixed again.
        std::shuffle(archive.begin(), archive.end(), random);

        CBackup::SRestorePlan plan;
        ASSERT_EQ(CBackup::S_PlanPartition(image, CBackup::eMode_UniqueByDate, archive, plan),
                  CBackup::eResult_Success);
        const CBackup::SRestorePlan plain = PlainPlan(image, archive);
        // Without enough changes the two plans could agree merely because both are nearly empty.
        EXPECT_GT(plain.swapFirst.size() + plain.moveFrom.size(), 100u) << "the case has many changes";
        EXPECT_EQ(plan.del, plain.del);
        EXPECT_EQ(plan.moveFrom, plain.moveFrom);
        EXPECT_EQ(plan.moveTo, plain.moveTo);
        EXPECT_EQ(plan.swapFirst, plain.swapFirst);
        EXPECT_EQ(plan.swapSecond, plain.swapSecond);
    }
}
