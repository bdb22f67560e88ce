/*
 * Checks the in-memory image of one instrument partition: its block and file counters, its dirty
 * and in-sync flags, its files by address and the look-up of a file by name. Most tests fill an
 * image, apply one update and read the result back through the getters and GetFile, often from a
 * table with one row per case. Look-ups return 0 for a hit and 1 for a miss, and updates return 0
 * when they applied. The last tests cover copying, the hook that runs inside SetInfo, and a
 * product model that renames piano banks through such a hook.
 */
#include "External/Brusk/FileManager/Partition/Partition.h"

#include "External/Brusk/FileManager/Util/PostInfoHook.h"
#include "External/Brusk/Product/NewerModels/Vorta3.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Brusk::FileManager;
using Brusk::Protocol::FileTransfer::CFile;
using Brusk::Protocol::FileTransfer::CFilePtrList;
using Brusk::Protocol::FileTransfer::CPartInfo;
using Brusk::Protocol::FileTransfer::SDepSpec;
using Brusk::Protocol::FileTransfer::SFileSpec;

namespace
{
constexpr unsigned kNone = 0xFFFFFFFF;

// Returns the file by value, so a caller that puts it in a CFilePtrList must first keep it in a
// local or on the heap.
CFile NamedFile(SFileSpec const& spec, wxString const& name)
{
    CFile file(spec);
    file.SetName(name);
    return file;
}

// Partition 0 holding Bass at (0, 0, 0) and Lead at (0, 0, 1); 2 files, 100
// free, 50 used and 5 deleted blocks; in sync and clean.
class PartitionTest : public ::testing::Test
{
protected:
    void SetUp() override { Fill(m_image, false); }

    // Static and given its image, so that a table test can fill a fresh one for each row instead
    // of sharing m_image.
    static void Fill(CPartition& image, bool eraseSupported)
    {
        CPartInfo info;
        info.m_partition = 0;
        info.m_props.m_name = "Program";
        info.m_props.m_eraseSupported = eraseSupported;
        info.m_fileCnt = 2;
        info.m_freeBlocks = 100;
        info.m_usedBlocks = 50;
        info.m_deletedBlocks = 5;
        image.SetInfo(info);
        CFilePtrList files;
        CFile bass = NamedFile(SFileSpec(0, 0, 0), "Bass");
        CFile lead = NamedFile(SFileSpec(0, 0, 1), "Lead");
        files.Add(&bass);
        files.Add(&lead);
        image.SetFileList(files);
        // The list points at two stack files, so it is emptied with Clear and not with the Free
        // used for heap files further down. The image is read after both locals are gone, so it
        // must hold its own copies.
        files.Clear();
        // The flags are set last, so they start from known values whatever the calls above did to
        // them; the rows in Updates depend on telling a change from this state.
        image.SetInSync(true);
        image.SetDirty(false);
    }

    // Gives "-" for an address without a file, so that a place left empty can be compared like any
    // name.
    static wxString NameAt(CPartition const& image, SFileSpec const& spec)
    {
        CFile* file = nullptr;
        return image.GetFile(spec, &file) == 0 ? file->GetName() : wxString("-");
    }

    CPartition m_image;
};

// One update and the whole state expected after it, so a row also fails when an update touches a
// counter or flag it should leave alone.
struct SUpdate
{
    const char* name;
    std::function<int(CPartition&)> update;
    int result;
    // fileCnt is the count in the partition's state, while files below is the number of files the
    // image lists. They can part: dropping file information leaves 2 in the state but 1 in the
    // list.
    unsigned fileCnt, freeBlocks, usedBlocks, deletedBlocks;
    bool dirty, inSync;
    unsigned files;
};

// PreExec_ updates that change blocks or places take the image out of sync, while rename, category
// and the PostExec_ updates leave it in sync. The two deletes of a missing file return 2, keep the
// counters and still mark the image dirty and out of sync; the other updates that find nothing
// return 1 and change nothing.
TEST_F(PartitionTest, Updates)
{
    // Neither empty nor missing holds a file. Two such addresses are needed for the swap of two
    // empty places, which fails, whereas a swap with one file and one empty place succeeds.
    const SFileSpec bass(0, 0, 0), lead(0, 0, 1), empty(0, 2, 0), missing(0, 9, 9);
    // Counters start at 2 files, 100 free, 50 used and 5 deleted. A download of 10 blocks gives 3
    // files, 100 - 10 = 90 free and 50 + 10 = 60 used. A delete of 10 takes used to 40 and puts
    // the 10 into free (110) or deleted (15); an unknown block mode still lowers used but credits
    // neither. Erasing 5 turns the deleted blocks into free ones, 105 and 0, both ahead of
    // execution and after it, but only the latter stays in sync.
    const SUpdate cases[] = {
        {"download", [&](CPartition& p) { return p.PreExec_Download(NamedFile(empty, "New"), 10); }, 0, 3, 90, 60, 5,
         true, false, 3},
        {"queued delete", [&](CPartition& p) { return p.PreExec_DeleteQueued(bass, 10); }, 0, 1, 110, 40, 5, true,
         false, 1},
        {"queued delete of nothing", [&](CPartition& p) { return p.PreExec_DeleteQueued(missing, 10); }, 2, 2, 100,
         50, 5, true, false, 2},
        {"delete to free blocks", [&](CPartition& p) { return p.PreExec_Delete(bass, 10, CPartition::kBlockMode_Free); },
         0, 1, 110, 40, 5, true, false, 1},
        {"delete to deleted blocks",
         [&](CPartition& p) { return p.PreExec_Delete(bass, 10, CPartition::kBlockMode_Deleted); }, 0, 1, 100, 40, 15,
         true, false, 1},
        {"delete to neither", [&](CPartition& p) { return p.PreExec_Delete(bass, 10, CPartition::EBlockMode(7)); }, 0,
         1, 100, 40, 5, true, false, 1},
        {"delete of nothing", [&](CPartition& p) { return p.PreExec_Delete(missing, 10); }, 2, 2, 100, 50, 5, true,
         false, 2},
        {"erase ahead", [&](CPartition& p) { return p.PreExec_Erase(5); }, 0, 2, 105, 50, 0, true, false, 2},
        {"erase completed", [&](CPartition& p) { return p.PostExec_Erase(5); }, 0, 2, 105, 50, 0, true, true, 2},
        {"move", [&](CPartition& p) { return p.PreExec_Move(bass, empty); }, 0, 2, 100, 50, 5, true, false, 2},
        {"move of nothing", [&](CPartition& p) { return p.PreExec_Move(missing, empty); }, 1, 2, 100, 50, 5, false,
         true, 2},
        {"move onto another file", [&](CPartition& p) { return p.PreExec_Move(bass, lead); }, 1, 2, 100, 50, 5, false,
         true, 2},
        {"swap", [&](CPartition& p) { return p.PreExec_Swap(bass, lead); }, 0, 2, 100, 50, 5, true, false, 2},
        {"swap with an empty place", [&](CPartition& p) { return p.PreExec_Swap(bass, missing); }, 0, 2, 100, 50, 5,
         true, false, 2},
        {"swap of two empty places", [&](CPartition& p) { return p.PreExec_Swap(empty, missing); }, 1, 2, 100, 50, 5,
         false, true, 2},
        {"rename", [&](CPartition& p) { return p.PreExec_SetName(bass, "Pad"); }, 0, 2, 100, 50, 5, true, true, 2},
        {"rename to the same name", [&](CPartition& p) { return p.PreExec_SetName(bass, "Bass"); }, 0, 2, 100, 50, 5,
         false, true, 2},
        {"rename of nothing", [&](CPartition& p) { return p.PreExec_SetName(missing, "Pad"); }, 1, 2, 100, 50, 5,
         false, true, 2},
        {"category", [&](CPartition& p) { return p.PreExec_SetCategory(lead, 4); }, 0, 2, 100, 50, 5, true, true, 2},
        {"category of nothing", [&](CPartition& p) { return p.PreExec_SetCategory(missing, 4); }, 1, 2, 100, 50, 5,
         false, true, 2},
        {"file information kept", [&](CPartition& p) { return p.PostExec_SetFileInfo(NamedFile(bass, "Bass 2"), true); },
         0, 2, 100, 50, 5, true, true, 2},
        {"file information dropped", [&](CPartition& p) { return p.PostExec_SetFileInfo(NamedFile(bass, "x"), false); },
         0, 2, 100, 50, 5, true, true, 1},
        {"dependencies", [&](CPartition& p) { return p.PostExec_SetDeps(lead, {}, std::vector<SDepSpec>(2)); }, 0, 2,
         100, 50, 5, true, true, 2},
        {"dependencies of nothing", [&](CPartition& p) { return p.PostExec_SetDeps(missing, {}, {}); }, 1, 2, 100, 50,
         5, false, true, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPartition image;
        Fill(image, false);
        // EXPECT rather than ASSERT, so one wrong value does not hide the others of the row or the
        // rows after it.
        EXPECT_EQ(c.update(image), c.result);
        EXPECT_EQ(image.GetState().m_fileCnt, c.fileCnt);
        EXPECT_EQ(image.GetState().m_freeBlocks, c.freeBlocks);
        EXPECT_EQ(image.GetState().m_usedBlocks, c.usedBlocks);
        EXPECT_EQ(image.GetState().m_deletedBlocks, c.deletedBlocks);
        EXPECT_EQ(image.IsDirty(), c.dirty);
        EXPECT_EQ(image.IsInSync(), c.inSync);
        EXPECT_EQ(image.GetFileCnt(), c.files);
    }
}

// The steps build on each other: each expects the names and addresses the previous one left, so
// their order matters.
TEST_F(PartitionTest, UpdatesMoveFilesAndNames)
{
    const SFileSpec bass(0, 0, 0), lead(0, 0, 1), empty(0, 2, 0);
    ASSERT_EQ(m_image.PreExec_Swap(bass, lead), 0);
    EXPECT_EQ(NameAt(m_image, bass), "Lead");
    EXPECT_EQ(NameAt(m_image, lead), "Bass");
    // After the swap Bass is at (0, 0, 1), the address named lead; the move takes it to (0, 2, 0)
    // and leaves its old place empty.
    ASSERT_EQ(m_image.PreExec_Move(lead, empty), 0);
    EXPECT_EQ(NameAt(m_image, lead), "-");
    EXPECT_EQ(NameAt(m_image, empty), "Bass");

    ASSERT_EQ(m_image.PreExec_SetName(empty, "Pad"), 0);
    CFile* found = nullptr;
    // A rename must drop the old name from the look-up as well as add the new one.
    EXPECT_EQ(m_image.GetFile("Bass", &found, CPartition::kCase_Sensitive), 1);
    ASSERT_EQ(m_image.GetFile("Pad", &found, CPartition::kCase_Sensitive), 0);
    EXPECT_EQ(found->GetSpec(), empty);

    // Renaming to a name in use is accepted. The address named bass has held Lead since the swap,
    // so the look-up still leads there and not to the renamed file at (0, 2, 0).
    ASSERT_EQ(m_image.PreExec_SetName(empty, "Lead"), 0) << "a name another file holds";
    EXPECT_EQ(m_image.GetFile("Lead", &found, CPartition::kCase_Sensitive), 0);
    EXPECT_EQ(found->GetSpec(), bass) << "the index keeps the other file";
    EXPECT_EQ(m_image.GetFile("Pad", &found, CPartition::kCase_Sensitive), 1);

    // A record read back replaces the one at its address, and its new name must be found at once.
    ASSERT_EQ(m_image.PostExec_SetFileInfo(NamedFile(bass, "Organ"), true), 0);
    EXPECT_EQ(m_image.GetFile("Organ", &found, CPartition::kCase_Sensitive), 0);
}

// Without a block mode, PreExec_Delete goes by m_eraseSupported: with erase the 10 blocks wait as
// deleted until PreExec_Erase frees them, without it they become free right away.
TEST(Partition, DeleteFollowsEraseSupport)
{
    for (const bool erase : {true, false})
    {
        SCOPED_TRACE(erase);
        CPartition image;
        CPartInfo info;
        info.m_props.m_eraseSupported = erase;
        // The used count comes from this record alone; the delete below is told 10 blocks, so it
        // ends at exactly 10 - 10 = 0.
        info.m_usedBlocks = 10;
        image.SetInfo(info);
        image.AddFile(NamedFile(SFileSpec(0, 0, 0), "A"));
        ASSERT_EQ(image.PreExec_Delete(SFileSpec(0, 0, 0), 10), 0);
        EXPECT_EQ(image.GetState().m_usedBlocks, 0u);
        EXPECT_EQ(image.GetState().m_deletedBlocks, erase ? 10u : 0u);
        EXPECT_EQ(image.GetState().m_freeBlocks, erase ? 0u : 10u);
        if (erase)
        {
            image.PreExec_Erase(10);
            EXPECT_EQ(image.GetState().m_freeBlocks, 10u);
            EXPECT_EQ(image.GetState().m_deletedBlocks, 0u);
        }
    }
}

TEST(Partition, NewImageIsEmpty)
{
    const CPartition image;
    EXPECT_EQ(image.GetInfo().m_partition, kNone);
    EXPECT_EQ(image.GetName(), "Undefined");
    EXPECT_EQ(image.GetFileCnt(), 0u);
    // The seven flags are joined with OR, so the check passes only when every one of them is
    // false.
    EXPECT_FALSE(image.IsValid() || image.IsDirty() || image.IsInSync() || image.IsRegistered() ||
                 image.IsFullListingForced() || image.HasDedicatedBanks() || image.IsInvalidateEnabled());
}

// With organizing on, the second Bass pushes out the first, so one file is left and entry 1 is
// found. With it off both stay, and the name keeps leading to the first, entry 0.
TEST(Partition, SecondFileOfAUniqueName)
{
    for (const bool organize : {false, true})
    {
        SCOPED_TRACE(organize);
        CPartition image;
        if (organize)
            image.EnableOrganizeUniqueNamesHack();
        image.AddFile(NamedFile(SFileSpec(0, 0, 0), "Bass"));
        image.AddFile(NamedFile(SFileSpec(0, 0, 1), "Bass"));
        EXPECT_EQ(image.GetFileCnt(), organize ? 1u : 2u);
        CFile* found = nullptr;
        ASSERT_EQ(image.GetFile("Bass", &found, CPartition::kCase_Sensitive), 0);
        EXPECT_EQ(found->GetEntry(), organize ? 1u : 0u);
        // Removing the file found must not leave the index pointing at it,
        // nor lose the other file of the name.
        ASSERT_EQ(image.RemoveFile(found->GetSpec()), 0);
        // Organized, the removed file was the only Bass left, so the name is gone. Otherwise the
        // look-up must pass on to the remaining file at entry 1.
        if (organize)
            EXPECT_EQ(image.GetFile("Bass", &found, CPartition::kCase_Sensitive), 1);
        else
        {
            ASSERT_EQ(image.GetFile("Bass", &found, CPartition::kCase_Sensitive), 0);
            EXPECT_EQ(found->GetSpec(), SFileSpec(0, 0, 1));
        }
    }
}

// A copy made on the instrument gives a unique name a second file; whatever
// happens to either of them, each file stays found by its name.
TEST(Partition, RepeatedUniqueNameFollowsEveryChange)
{
    // The addresses are spaced so that the order shows: in these rows a repeated name leads to its
    // lowest address. When other takes the name Pad and first is deleted, Pad leads to (0, 0, 5)
    // and not to (0, 1, 0); when second moves to (0, 0, 0), it comes before first.
    const SFileSpec first(0, 0, 2), second(0, 1, 0), other(0, 0, 5);
    struct SCase
    {
        const char* name;
        std::function<void(CPartition&)> change;
        // The name and where a look-up of it must lead (kNone: not found).
        std::vector<std::pair<const char*, SFileSpec>> found;
    };
    // The deletes pass 0 blocks, as only names and addresses are checked here, not the counters.
    const SCase cases[] = {
        {"rename the first", [&](CPartition& i) { i.PreExec_SetName(first, "Warm"); },
         {{"Pad", second}, {"Warm", first}}},
        {"rename the second", [&](CPartition& i) { i.PreExec_SetName(second, "Warm"); },
         {{"Pad", first}, {"Warm", second}}},
        {"delete the first", [&](CPartition& i) { i.PreExec_Delete(first, 0); }, {{"Pad", second}}},
        {"delete the second", [&](CPartition& i) { i.PreExec_Delete(second, 0); }, {{"Pad", first}}},
        {"rename both away", [&](CPartition& i) { i.PreExec_SetName(first, "A"), i.PreExec_SetName(second, "B"); },
         {{"Pad", SFileSpec(kNone)}, {"A", first}, {"B", second}}},
        {"the other file takes the name, then the first is deleted",
         [&](CPartition& i) { i.PreExec_SetName(other, "Pad"), i.PreExec_Delete(first, 0); },
         {{"Pad", other}, {"Lead", SFileSpec(kNone)}}},
        {"moved before the first", [&](CPartition& i) { i.PreExec_Move(second, SFileSpec(0, 0, 0)); },
         {{"Pad", SFileSpec(0, 0, 0)}}},
        {"listed again", [&](CPartition& i) { i.PostExec_SetFileInfo(NamedFile(first, "Pad"), true); },
         {{"Pad", first}}},
        {"its record read back under another name",
         [&](CPartition& i) { i.PostExec_SetFileInfo(NamedFile(first, "Warm"), true); },
         {{"Pad", second}, {"Warm", first}}},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPartition image;
        // Organizing is off, so the second Pad does not push out the first and each row starts
        // with three files.
        image.AddFile(NamedFile(first, "Pad"));
        image.AddFile(NamedFile(second, "Pad"));
        image.AddFile(NamedFile(other, "Lead"));
        c.change(image);
        for (auto const& [name, at] : c.found)
        {
            SCOPED_TRACE(name);
            CFile* found = nullptr;
            // SFileSpec(kNone) sets only the partition number to the marker, so that field alone
            // tells a name that must be missing.
            if (at.partition == kNone)
            {
                EXPECT_EQ(image.GetFile(name, &found, CPartition::kCase_Sensitive), 1);
                continue;
            }
            ASSERT_EQ(image.GetFile(name, &found, CPartition::kCase_Sensitive), 0);
            EXPECT_EQ(found->GetSpec(), at);
        }
        // A snapshot of the image finds the same.
        const CPartition copy(image);
        // A repeated name may lead to a different file than the one the iterator is at, so only
        // the success of the look-up is checked, not the address.
        for (auto it = image.Begin(); it != image.End(); ++it)
        {
            CFile* found = nullptr;
            EXPECT_EQ(copy.GetFile(it->second->GetName(), &found, CPartition::kCase_Sensitive), 0);
        }
    }
}

// With the names organized, only a file added ahead of execution pushes out
// an earlier one of its name: a listing, a file read back and a snapshot show
// every file the instrument holds.
TEST(Partition, OrganizedNamesKeepWhatTheInstrumentHolds)
{
    // Both get the name Pad; old has the lower address, so it is the one the name must lead to
    // while both are held.
    const SFileSpec old(0, 0, 4), written(0, 0, 5);
    auto organizing = [] {
        auto image = std::make_unique<CPartition>();
        image->EnableOrganizeUniqueNamesHack();
        return image;
    };
    struct SCase
    {
        const char* name;
        std::function<std::unique_ptr<CPartition>()> make;
    };
    const SCase cases[] = {
        {"listed", [&] {
             auto image = organizing();
             CFilePtrList list;
             // These files are on the heap, so Free below deletes them with the list; the image is
             // read after that and must have copied them.
             list.Add(new CFile(NamedFile(old, "Pad")));
             list.Add(new CFile(NamedFile(written, "Pad")));
             image->SetFileList(list);
             list.Free();
             return image;
         }},
        {"read back", [&] {
             auto image = organizing();
             image->AddFile(NamedFile(old, "Pad"));
             // No file is at this address yet, so the record adds one. It must not push out the
             // earlier Pad as an added download would.
             image->PostExec_SetFileInfo(NamedFile(written, "Pad"), true);
             return image;
         }},
        {"copied", [&] {
             auto image = organizing();
             image->AddFile(NamedFile(old, "Pad"));
             image->PostExec_SetFileInfo(NamedFile(written, "Pad"), true);
             // The copy takes over two files of one name with organizing on; adding them one by
             // one under the replacing rule would lose the first.
             return std::make_unique<CPartition>(*image);
         }},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CPartition> image = c.make();
        CFile* at = nullptr;
        EXPECT_EQ(image->GetFile(old, &at), 0);
        EXPECT_EQ(image->GetFile(written, &at), 0);
        EXPECT_EQ(image->GetFileCnt(), 2u);
        CFile* found = nullptr;
        ASSERT_EQ(image->GetFile("Pad", &found, CPartition::kCase_Sensitive), 0);
        EXPECT_EQ(found->GetSpec(), old);
    }
    // Ahead of execution the added file still takes the name over.
    auto image = organizing();
    image->AddFile(NamedFile(old, "Pad"));
    // The same two files as above, but now the new one comes from a download ahead of execution,
    // so old is pushed out and one file is left.
    image->PreExec_Download(NamedFile(written, "Pad"), 0);
    CFile* at = nullptr;
    EXPECT_EQ(image->GetFile(old, &at), 1);
    EXPECT_EQ(image->GetFileCnt(), 1u);
}

// An add to an occupied address is refused whole. Organizing is on so that the second add repeats
// both address and name: if the namesake were pushed out before the address is checked, the image
// would change although the add fails.
TEST(Partition, AddressTakenChangesNothing)
{
    CPartition image;
    image.EnableOrganizeUniqueNamesHack();
    ASSERT_EQ(image.AddFile(NamedFile(SFileSpec(0, 0, 0), "Bass")), CPartition::kAdd_Added);
    EXPECT_EQ(image.AddFile(NamedFile(SFileSpec(0, 0, 0), "Bass")), CPartition::kAdd_AddressTaken);
    EXPECT_EQ(image.AddFile(NamedFile(SFileSpec(0, 0, 0), "Other")), CPartition::kAdd_AddressTaken);
    EXPECT_EQ(image.GetFileCnt(), 1u);
    CFile* found = nullptr;
    // The refused file's name must not reach the look-up, where it would lead to a file the image
    // does not hold.
    EXPECT_EQ(image.GetFile("Other", &found, CPartition::kCase_Sensitive), 1);
    ASSERT_EQ(image.GetFile("Bass", &found, CPartition::kCase_Sensitive), 0);
    EXPECT_EQ(found->GetName(), "Bass");
}

TEST_F(PartitionTest, LookUpByNameAndCase)
{
    struct
    {
        const char* name;
        bool namesRepeat;
        const char* asked;
        CPartition::ECase matchCase;
        bool found;
    } const cases[] = {
        {"exact, through the index", false, "Bass", CPartition::kCase_Sensitive, true},
        {"other case, case-sensitive", false, "BASS", CPartition::kCase_Sensitive, false},
        {"other case, without regard to case", false, "BASS", CPartition::kCase_Insensitive, true},
        {"longer name", false, "Basses", CPartition::kCase_Insensitive, false},
        {"repeatable names, exact", true, "Lead", CPartition::kCase_Sensitive, true},
        {"repeatable names, other case", true, "lead", CPartition::kCase_Sensitive, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPartition image;
        Fill(image, false);
        CPartInfo info = image.GetInfo();
        // The record is read back, changed and set again after the files are in, so the rule for
        // repeated names changes while the file list stays.
        info.m_props.m_namesMayRepeat = c.namesRepeat;
        image.SetInfo(info);
        // A non-null value that is only compared and must not be dereferenced. Starting from null
        // could not show whether a miss leaves the caller's pointer alone or resets it.
        CFile* marker = reinterpret_cast<CFile*>(&image);
        CFile* found = marker;
        EXPECT_EQ(image.GetFile(c.asked, &found, c.matchCase), c.found ? 0 : 1);
        // The comparison ignores case, since asking for BASS without regard to case finds the file
        // named Bass.
        if (c.found)
            EXPECT_TRUE(found->GetName().IsSameAs(c.asked, false));
        else
            EXPECT_EQ(found, marker) << "left unchanged";
    }
}

// The source's files are freed before the copy is read, so a copied index that still pointed at
// them would fail here. The begin count and the in-sync flag must come across too.
TEST_F(PartitionTest, CopyRebuildsTheIndex)
{
    m_image.SetBeginCnt(2);
    CPartition copy(m_image);
    m_image.FreeFileList();
    EXPECT_EQ(copy.GetFileCnt(), 2u);
    EXPECT_EQ(copy.GetBeginCnt(), 2);
    EXPECT_TRUE(copy.IsInSync());
    CFile* found = nullptr;
    ASSERT_EQ(copy.GetFile("Lead", &found, CPartition::kCase_Sensitive), 0);
    EXPECT_EQ(found->GetSpec(), SFileSpec(0, 0, 1));
}

// Counts its calls and changes the record it is given, so the test sees both that SetInfo runs the
// hook and that the change ends up in the image.
class CRenamingHook : public IPostInfoHook
{
public:
    void OnPartInfo(CPartInfo& info) const override
    {
        ++calls;
        info.m_props.m_banks[0].SetBankName_UI("Hooked");
    }
    // Mutable because OnPartInfo is const.
    mutable int calls = 0;
};

TEST_F(PartitionTest, SetInfoKeepsFilesAndCallsTheHook)
{
    CRenamingHook hook;
    m_image.SetInfoPostHook(&hook);
    CPartInfo info;
    info.m_props.m_name = "Samp Lib";
    m_image.SetInfo(info);
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(m_image.GetName(), "Samp Lib");
    EXPECT_EQ(m_image.GetProps().m_banks[0].GetBankName_UI(), "Hooked");
    EXPECT_EQ(m_image.GetFileCnt(), 2u);

    CFilePtrList none;
    // An empty list removes both files but leaves the partition's information alone, the reverse
    // of SetInfo above, which replaced the information and kept the files.
    m_image.SetFileList(none);
    EXPECT_EQ(m_image.GetName(), "Samp Lib") << "a new file list keeps the information";
    EXPECT_EQ(m_image.GetFileCnt(), 0u);
}

// The connection's file-command interface as the model sees it at connect.
struct SImages
{
    std::vector<CPartition> images = std::vector<CPartition>(3);
    unsigned GetPartitionCnt() const { return unsigned(images.size()); }
    CPartition const* GetPartitionConst(unsigned i) const { return &images[i]; }
    // Hands out pointers into the vector, so images must not be resized while one is in use.
    CPartition* GetPartition(unsigned i) { return &images[i]; }
};

// Models 3 and 5 get Clav and Misc as the names of piano banks 3 and 5, counted from 0; model 2
// keeps the reported Bank 4 and Bank 6.
TEST(Partition, Vorta3VariantsNamePianoBanksThroughTheImage)
{
    for (unsigned model : {2u, 3u, 5u})
    {
        SCOPED_TRACE(model);
        SImages command;
        // The images are named before OnConnect, which has to pick out Piano among them; Piano
        // (Native) must not pass for it.
        const char* names[] = {"Program", "Piano", "Piano (Native)"};
        for (unsigned i = 0; i < 3; ++i)
        {
            CPartInfo info;
            info.m_props.m_name = names[i];
            command.images[i].SetInfo(info);
        }
        Brusk::Product::CVorta3 vorta(Brusk::Product::SCaps{38, 254, 1, 9, model});
        static_cast<Brusk::Product::CProductBase&>(vorta).OnConnect(command);

        CPartInfo report;
        // Every image gets this same report, named Piano, after the connect. Image 0 still keeps
        // Bank 4, so the renaming belongs to the image chosen at connect and not to the name in
        // the report.
        report.m_props.m_name = "Piano";
        report.m_props.m_banks[3].SetBankName_UI("Bank 4");
        report.m_props.m_banks[5].SetBankName_UI("Bank 6");
        for (CPartition& image : command.images)
            image.SetInfo(report);
        const bool variant = model != 2;
        EXPECT_EQ(command.images[1].GetProps().m_banks[3].GetBankName_UI(), variant ? "Clav" : "Bank 4");
        EXPECT_EQ(command.images[1].GetProps().m_banks[5].GetBankName_UI(), variant ? "Misc" : "Bank 6");
        EXPECT_EQ(command.images[0].GetProps().m_banks[3].GetBankName_UI(), "Bank 4") << "only the piano image";
        EXPECT_EQ(command.images[2].GetInfoPostHook(), nullptr);
    }
}
}  // namespace
