/*
 * Checks how much room a bundle's files take per partition, for upload from an instrument and
 * download to it, and how a path is matched to a partition. The fixture sets up a fake instrument,
 * a fake library, a fake size estimate and a temporary folder holding the bundle's local files.
 * The size tests build a file tree over that folder, pass it to CBundleUtil and compare the
 * resulting map from folder name to amount. An amount is in bytes, except for List, where files
 * are counted. Rounding to blocks and adding to the map are also tested on their own.
 */
#include "External/Brusk/FileManager/Feature/BundleFileList.h"
#include "External/Brusk/FileManager/Feature/BundleUtil.h"
#include "External/Brusk/FileManager/Feature/Room.h"
#include "External/Brusk/FileManager/Feature/tests/FeatureFakes.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/FileSystem/TempFolder.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

namespace FeatureTests
{
using namespace Brusk::FileManager::Feature;
using Brusk::FileManager::Feature::CFileTree;

// The overhead is added before rounding up to whole blocks: 1000 + 100 = 1100 needs three blocks
// of 512, so 1536, while 1000 + 24 fills two exactly. A block size of 0 gives 0 instead of a
// division by zero.
TEST(RoomTest, WholeBlocksWithOverhead)
{
    struct
    {
        const char* name;
        // 64 bits wide, as the last case starts at 4 GiB and its 16 bytes of overhead cost one
        // more block of 4096.
        uint64_t size;
        unsigned block, overhead;
        uint64_t room;
    } const cases[] = {
        {"overhead spills into a third block", 1000, 512, 100, 1536},
        {"overhead fits the second block", 1000, 512, 24, 1024},
        {"block size 0", 1000, 0, 100, 0},
        {"empty file takes its overhead", 0, 512, 24, 512},
        {"4 GiB and more", 0x100000000ull, 4096, 16, 0x100001000ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetRoom(c.size, c.block, c.overhead), c.room) << c.name;
}

class BundleUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AddImages(m_command);
        // The files added here are the ones on the instrument. Their sizes come out as 1536 and
        // 1024 in the upload test, since they are rounded up to blocks.
        m_command.GetPartition(kPiano)->AddFile(SizedFile(kPiano, 0, 0, wxS("Grand"), 1000));
        m_command.GetPartition(kSampLib)->AddFile(SizedFile(kSampLib, 0, 1, wxS("Onboard"), 600));
        // A size this large would stand out at once if List were added up in bytes instead of
        // files.
        m_command.GetPartition(kList)->AddFile(SizedFile(kList, 0, 0, wxS("Entry"), 100000));
        for (const char* folder : {"Piano", "Samp Lib", "List"})
            wxFileName::Mkdir(m_dir.GetDir() + "/" + folder);
    }

    // Writes a file with tsmp content whatever relPath says, so a file under List has the same
    // content as one under Samp Lib. It goes into one of the folders made by SetUp.
    void Local(const std::string& relPath)
    {
        FileStreamFixtures::SVbin v;
        v.type = "tsmp";
        FileStreamFixtures::WriteFile(m_dir, relPath, FileStreamFixtures::MakeVbin(v));
    }

    CFakeCommand m_command;
    Brusk::FileSystem::CTempFolder m_dir{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
    // No call receives this object, yet the addresses and installed sounds entered in it decide
    // what GetDownloadSize finds for a file that is not in the folder.
    CFakeLibrary m_library;
    CFakeEstimate m_estimate;
};

TEST_F(BundleUtilTest, UploadSizeAddsToTheMapPerPartition)
{
    // Samp Lib 9 and List 5 are in no image. Samp Lib therefore gets only the 1024 of its one
    // known file, while List still gets 2.
    CFileTree tree(std::vector<SFileSpec>{SFileSpec(kPiano, 0, 0), SFileSpec(kSampLib, 0, 1),
                                          SFileSpec(kSampLib, 0, 9), SFileSpec(kList, 0, 0),
                                          SFileSpec(kList, 0, 5)},
                   Brusk::FileSystem::CFolder(m_dir.GetDir()));
    // Starts with amounts to show that results are added, not set: Piano goes from 7 to 7 + 1536,
    // and Other, which no file belongs to, keeps its 3.
    SizeMap sizes{{wxS("Piano"), 7}, {wxS("Other"), 3}};
    CBundleUtil::GetUploadSize(tree, m_command, sizes);
    // A file not in the image counts nothing in bytes; in files every one counts.
    EXPECT_EQ(sizes, (SizeMap{{wxS("Piano"), 7 + 1536}, {wxS("Other"), 3}, {wxS("Samp Lib"), 1024},
                              {wxS("List"), 2}}));
}

TEST_F(BundleUtilTest, DownloadSizeByFile)
{
    Local("Samp Lib/Onboard.tsmp");
    Local("Samp Lib/New.tsmp");
    Local("Samp Lib/Unreadable.tsmp");
    Local("List/NewEntry.tsmp");
    // Estimates go by file name with its extension, library sounds by the bare name.
    // Unreadable.tsmp and the sound Unsized are left out on purpose, so that asking for their size
    // fails.
    m_estimate.byName = {{wxS("New.tsmp"), 4096}, {wxS("Fetched.tpno"), 2048}, {wxS("Fetched.tsmp"), 2048}};
    m_library.urls = {{wxS("Installed"), wxS("u:installed")}, {wxS("Fetched"), wxS("u:fetched")},
                      {wxS("Unsized"), wxS("u:unsized")}};
    // Installed has no estimate either; its case passes only because a sound already on the
    // instrument costs 0 and needs none.
    m_library.onKeyboard = {wxS("u:installed")};
    struct
    {
        const char* name;
        const char* relPath;
        bool ok;
        const char* key;
        unsigned amount;
        // What the caller is told on failure; the text for a path that leaves the bundle repeats
        // the whole path, the others only the file name.
        const char* error;  // null: the local file's own error text
    } const cases[] = {
        {"file on the instrument", "Samp Lib/Onboard.tsmp", true, "Samp Lib", 0, ""},
        {"new file counted in files", "List/NewEntry.tsmp", true, "List", 1, ""},
        {"new file by the estimate", "Samp Lib/New.tsmp", true, "Samp Lib", 4096, ""},
        {"new file without an estimate", "Samp Lib/Unreadable.tsmp", false, "", 0, nullptr},
        {"library sound on the instrument", "Piano/Installed.tpno", true, "Piano", 0, ""},
        {"library sound counted in files", "List/Fetched.tsmp", true, "List", 1, ""},
        {"library sound by the estimate", "Piano/Fetched.tpno", true, "Piano", 2048, ""},
        {"library sound without an estimate", "Piano/Unsized.tpno", false, "", 0,
         "Unable to get file size of Unsized.tpno"},
        {"unknown sound", "Piano/Nowhere.tpno", false, "", 0,
         "Nowhere.tpno is neither in the bundle nor in the Sound Library"},
        {"file without a folder", "Fetched.tsmp", true, "", 2048, ""},
        {"path leaving the bundle", "Piano/../../Fetched.tpno", false, "", 0,
         "Invalid path in bundle: Piano/../../Fetched.tpno"},
        {"absolute path", "/tmp/Fetched.tpno", false, "", 0, "Invalid path in bundle: /tmp/Fetched.tpno"},
    };
    for (const auto& c : cases)
    {
        // A new tree with a single file each time, so the map must end up with exactly one entry.
        // That entry is expected even when the amount is 0.
        CFileTree tree(std::vector<SDep>{}, Brusk::FileSystem::CFolder(m_dir.GetDir()));
        tree.AddFile(wxString(c.relPath));
        SizeMap sizes;
        wxString error;
        ASSERT_EQ(CBundleUtil::GetDownloadSize(&m_estimate, tree, m_command, sizes, &error), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(sizes, (SizeMap{{wxString(c.key), c.amount}})) << c.name;
        else if (c.error)
            EXPECT_EQ(error, wxString(c.error)) << c.name;
        else
            EXPECT_EQ(error,
                      Brusk::FileManager::CLocalFile::S_GetPtr(m_dir.GetDir() + "/" + c.relPath)->GetErrorStringLong())
                << c.name;
    }
}

TEST_F(BundleUtilTest, DownloadSizeStopsAtTheFirstFailureKeepingWhatCameBefore)
{
    // Only Fetched can be sized. Later.tsmp would fail too, so an error naming Nowhere shows that
    // the walk ended there.
    m_library.urls = {{wxS("Fetched"), wxS("u:fetched")}};
    m_estimate.byName = {{wxS("Fetched.tpno"), 2048}};
    CFileTree tree(std::vector<SDep>{}, Brusk::FileSystem::CFolder(m_dir.GetDir()));
    for (const char* path : {"Piano/Fetched.tpno", "Piano/Nowhere.tpno", "Samp Lib/Later.tsmp"})
        tree.AddFile(wxString(path));
    SizeMap sizes{{wxS("Piano"), 1}};
    wxString error;
    EXPECT_FALSE(CBundleUtil::GetDownloadSize(&m_estimate, tree, m_command, sizes, &error));
    EXPECT_EQ(error, wxS("Nowhere.tpno is neither in the bundle nor in the Sound Library"));
    // The amounts added before the failure stay in the map, so after false a caller holds a
    // partial sum: 1 + 2048 for Piano.
    EXPECT_EQ(sizes, (SizeMap{{wxS("Piano"), 1 + 2048}}));
}

TEST(MapIncrementTest, SumsNeverWrap)
{
    constexpr uint64_t k4GiB = uint64_t(1) << 32;
    struct
    {
        const char* name;
        bool present;
        uint64_t start, add, sum;
    } const cases[] = {
        {"a new entry", false, 0, 5, 5},
        {"past 32 bits", true, 0xFFFFFFFFu, 1, k4GiB},
        {"one amount of 4 GiB and more", true, 7, 5 * k4GiB, 5 * k4GiB + 7},
        {"at the largest value it stays there", true, UINT64_MAX - 1, 5, UINT64_MAX},
    };
    for (const auto& c : cases)
    {
        SizeMap sizes;
        // The entry is made only when the case asks for it, so the first case proves that a
        // missing name starts from 0.
        if (c.present)
            sizes[wxS("Samp Lib")] = c.start;
        // The last case would pass the largest 64-bit value by 3 and must stop at UINT64_MAX
        // rather than wrap to a small number.
        MapIncrement(sizes, wxS("Samp Lib"), c.add);
        ASSERT_EQ(sizes.size(), 1u) << c.name;
        EXPECT_EQ(uint64_t(sizes.at(wxS("Samp Lib"))), c.sum) << c.name;
    }
}

TEST_F(BundleUtilTest, LargeSoundsAddUpWithoutWrapping)
{
    // Three sounds of 1.5 GiB: 4.5 GiB together, which 32 bits would show as 0.5 GiB.
    constexpr int64_t kLarge = int64_t(3) << 29;
    for (const char* name : {"A", "B", "C"})
    {
        Local(std::string("Samp Lib/") + name + ".tsmp");
        // The files are in the folder but not on the instrument, so each one is sized by this
        // estimate: 3 * 2^29 = 1610612736 bytes.
        m_estimate.byName[wxString(name) + ".tsmp"] = kLarge;
    }
    CFileTree tree(std::vector<SDep>{}, Brusk::FileSystem::CFolder(m_dir.GetDir()));
    for (const char* path : {"Samp Lib/A.tsmp", "Samp Lib/B.tsmp", "Samp Lib/C.tsmp"})
        tree.AddFile(wxString(path));
    SizeMap sizes;
    wxString error;
    ASSERT_TRUE(CBundleUtil::GetDownloadSize(&m_estimate, tree, m_command, sizes, &error)) << error;
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(uint64_t(sizes.at(wxS("Samp Lib"))), uint64_t(3 * kLarge));
}

TEST_F(BundleUtilTest, PartitionsByFolderName)
{
    // Only the first folder counts, however deep the path goes, and it must match in case. The 99
    // is no result but the starting value, which a failed search must leave in place.
    struct
    {
        const char* path;
        bool found;
        unsigned index;
    } const cases[] = {
        {"Piano/Grand.tpno", true, kPiano},
        {"Samp Lib/x/y.tsmp", true, kSampLib},
        {"piano/Grand.tpno", false, 99},
        {"Grand.tpno", false, 99},
    };
    for (const auto& c : cases)
    {
        unsigned index = 99;
        EXPECT_EQ(CBundleUtil::ParseDirName(m_command, wxString(c.path), &index), c.found) << c.path;
        EXPECT_EQ(index, c.index) << c.path;
    }
    EXPECT_EQ(CBundleUtil::GetPartitionName(wxS("Grand.tpno")), wxString());
    const auto& undefined = CBundleUtil::GetPartition(m_command, wxS("piano"));
    EXPECT_EQ(undefined.GetName(), wxS("Undefined"));
    EXPECT_EQ(&undefined, &CBundleUtil::GetPartition(m_command, wxS("Nothing")));
}

TEST_F(BundleUtilTest, IsDownloadedOfAMissingFileLeavesTheFlag)
{
    // Starts as true so that a flag left alone can be told from one cleared to false.
    bool changed = true;
    EXPECT_FALSE(CBundleUtil::IsDownloaded(*m_command.GetPartitionConst(kSampLib),
                                           Brusk::FileManager::CLocalFile::S_GetPtr(m_dir.GetDir() + "/Samp Lib/No.tsmp"),
                                           &changed));
    EXPECT_TRUE(changed);
}
}  // namespace FeatureTests
