// The restore's plan for one partition, from small partition images and the
// files an archive holds for it.
#include "External/Brusk/FileManager/Feature/Backup.h"
#include "External/Brusk/FileManager/Feature/tests/FeatureFakes.h"

#include <gtest/gtest.h>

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
}  // namespace BackupPlanTests

using namespace BackupPlanTests;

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
    const std::vector<CBackup::SFileSpecEx> files = {{At(0, 0), 0xF0000000u}, {At(0, 1), 0x20000000u}};
    EXPECT_FALSE(CBackup::IsRestoreFileListSizeOk(image, files));
    EXPECT_TRUE(CBackup::IsRestoreFileListSizeOk(image, {}));

    EXPECT_EQ(CBackup::S_FindDuplicate({{"A", {}}, {"B", {}}, {"A", {}}}), "A");
    EXPECT_EQ(CBackup::S_FindDuplicate({{"A", {}}, {"a", {}}}), "") << "names match with case";
}
