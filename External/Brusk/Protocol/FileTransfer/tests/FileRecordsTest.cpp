/*
 * Exercises the file, bank and partition records and the pointer list without an instrument or a
 * client. The text tests run tables of inputs against exact strings, and the record tests check
 * defaults, copying and what a reset leaves alone. The list tests build files on the heap and hand
 * them to a list, so each of them also has to settle who deletes what. The last one compares the
 * list with a plain set over thousands of random steps.
 */
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "External/Brusk/Protocol/FileTransfer/IFileTransfer.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace FileRecordsTests
{
using namespace Brusk::Protocol::FileTransfer;
using Pellix::Protocol::FileTransfer::kNone;

// The sizes sit on both sides of the two limits: 1024 is still printed in bytes and 1025 is the
// first in KB. The largest unsigned value is just under 4096 MB and rounds up to it.
TEST(FileTransferFileRecords, SizeStrings)
{
    struct SCase
    {
        unsigned size;
        const char* text;
    } const cases[] = {
        {0, "0 B"}, {1024, "1024 B"}, {1025, "1 KB"}, {1000000, "977 KB"}, {1000001, "1.0 MB"}, {0xFFFFFFFF, "4096.0 MB"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.size);
        CFile file;
        file.SetSize(c.size);
        EXPECT_EQ(file.GetFormattedSizeString(), c.text);
    }
}

// The value 9 is no enumerator and reaches the text after the switch. Only the downloading text
// uses the user data, so the 42 set once on the shared file shows in that row alone.
TEST(FileTransferFileRecords, FlagStrings)
{
    struct SCase
    {
        unsigned flag;
        const char* text;
    } const cases[] = {
        {0, "No flag"}, {1, "Queued"}, {2, "Cleaning..."}, {3, "Downloading... (42%)"}, {4, "Completed"},
        {9, "Unknown flag: 9"},
    };
    CFile file;
    file.SetUserData(42);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.flag);
        EXPECT_EQ(file.GetFlagString(EFlag(c.flag)), c.text);
    }
}

TEST(FileTransferFileRecords, ClientResultTexts)
{
    // The index is the result code. Codes 2 and 5, cancelled and no such file, share the default
    // text with 6 and 7, which are not enumerators at all.
    const char* expected[] = {"Success", "Error", "Unknown error", "Busy", "Partition error", "Unknown error",
                              "Unknown error", "Unknown error"};
    for (unsigned code = 0; code < std::size(expected); ++code)
        EXPECT_EQ(GetFileTransferErrorString(EResult(code)), expected[code]) << code;
}

// Bank names come from the instrument and become folder names in backups.
TEST(FileTransferFileRecords, BankFileSystemNames)
{
    // The NUL case passes its length of 3 explicitly, because the literal would otherwise end
    // after "a". In "../x" the slash is replaced first, so the name is no longer just ".." and its
    // dots stay.
    struct SCase
    {
        const char* name;
        wxString in;
        wxString fs;
    } const cases[] = {
        {"separator", "Pads/Strings", "Pads_Strings"},
        {"plain name stays", "Grand Piano 1", "Grand Piano 1"},
        {"backslash", "A\\B", "A_B"},
        {"control characters", wxString("a\tb\nc\x7F"), "a_b_c_"},
        {"embedded NUL", wxString("a\0b", 3), "a_b"},
        {"current folder", ".", "_"},
        {"parent folder", "..", "__"},
        {"parent folder with separator", "../x", ".._x"},
        {"dots inside a name stay", "V1.2", "V1.2"},
        {"non-ASCII stays", wxString::FromUTF8("Cl\xC3\xA1sico"), wxString::FromUTF8("Cl\xC3\xA1sico")},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBankProps bank;
        bank.SetBankName(c.in);
        EXPECT_EQ(bank.GetBankName_UI(), c.in);
        EXPECT_EQ(bank.GetBankName_FS(), c.fs);
    }

    CBankProps bank;
    EXPECT_EQ(bank.GetBankName_UI(), "Undefined");
    EXPECT_EQ(bank.GetBankName_FS(), "Undefined");
    bank.SetBankName("Pads/Strings");
    // Changing the display name alone must leave the derived name as it was, so the two differ
    // from here until SetBankName runs again.
    bank.SetBankName_UI("Pads");
    EXPECT_EQ(bank.GetBankName_UI(), "Pads");
    EXPECT_EQ(bank.GetBankName_FS(), "Pads_Strings");
    // Passing the display name itself re-derives the file-system name.
    bank.SetBankName(bank.GetBankName_UI());
    EXPECT_EQ(bank.GetBankName_FS(), "Pads");
}

TEST(FileTransferFileRecords, PartitionDefaults)
{
    const CPartInfo info;
    EXPECT_EQ(info.m_partition, kNone);
    EXPECT_EQ(info.m_props.m_bankCnt, 0u);
    EXPECT_EQ(info.m_props.m_name, "Undefined");
    EXPECT_FALSE(info.m_props.m_usageUnknown);
    // Bank entries exist with their default names even while m_bankCnt is 0 and none of them
    // counts as valid.
    EXPECT_EQ(info.m_props.m_banks[31].GetBankName_FS(), "Undefined");
    EXPECT_EQ(info.m_value5, 0u);
}

TEST(FileTransferFileRecords, FileFromAddress)
{
    // Three different numbers, so that a mix-up of partition, bank and location would show.
    const CFile file(SFileSpec(1, 2, 3));
    EXPECT_EQ(file.GetName(), "");
    EXPECT_EQ(file.GetPartition(), 1u);
    EXPECT_EQ(file.GetBank(), 2u);
    EXPECT_EQ(file.GetEntry(), 3u);
    EXPECT_EQ(file.GetDepState(), eDepStateNotRead);
    // A default wxDateTime is invalid, so this shows that building a file from an address gives it
    // a usable date.
    EXPECT_TRUE(file.GetDate().IsValid());
    EXPECT_EQ(file.GetSpec(), SFileSpec(1, 2, 3));

    const CFile blank;
    EXPECT_EQ(blank.GetSpec(), SFileSpec());
    EXPECT_EQ(blank.GetFlag(), eFlagNone);
}

TEST(FileTransferFileRecords, FileCopyAndInit)
{
    // The values differ from the defaults, so a member forgotten in the copy constructor would
    // show up below.
    CFile file(SFileSpec(4, 5, 6), "Bright", 0xABCD, 300, Brusk::FileSystem::CFileType(0x74706E6Fu),
               wxDateTime(time_t(1627389952)), 101, 3, 7, Pellix::Protocol::FileTransfer::eFileStatusInvalidChecksum);
    file.SetFlag(eFlagDownloading);
    file.SetUserData(50);
    file.SetDepState(eDepStateValid);
    file.SetDeps({SDepSpec(SFileSpec(2, 5, 7)), SDepSpec()});
    // Hands the file its own list by reference; both entries must survive.
    file.SetDeps(file.GetDeps());
    ASSERT_EQ(file.GetDeps().size(), 2u);

    const CFile copy(file);
    EXPECT_EQ(copy.GetSpec(), SFileSpec(4, 5, 6));
    EXPECT_EQ(copy.GetName(), "Bright");
    EXPECT_EQ(copy.GetCRC(), 0xABCDu);
    EXPECT_EQ(copy.GetVersion(), 101u);
    EXPECT_EQ(copy.GetAttrUser(), 7u);
    EXPECT_EQ(copy.GetStatus(), Pellix::Protocol::FileTransfer::eFileStatusInvalidChecksum);
    EXPECT_EQ(copy.GetFlag(), eFlagDownloading);
    EXPECT_EQ(copy.GetUserData(), 50u);
    EXPECT_EQ(copy.GetDepState(), eDepStateValid);
    ASSERT_EQ(copy.GetDeps().size(), 2u);
    EXPECT_EQ(copy.GetDeps()[0].bank, 5u);

    // Address, flag and dependency state go back to their defaults, while the name and the two
    // dependencies stay.
    file.Init();
    EXPECT_EQ(file.GetSpec(), SFileSpec());
    EXPECT_EQ(file.GetFlag(), eFlagNone);
    EXPECT_EQ(file.GetDepState(), eDepStateNotRead);
    EXPECT_EQ(file.GetName(), "Bright");
    EXPECT_EQ(file.GetDeps().size(), 2u);
}

// Files go in with the highest address first. Partition decides before bank and bank before
// location, so (0, 1, 5) comes ahead of (0, 2, 0) despite its larger location.
TEST(FileTransferFileRecords, FileListOrder)
{
    CFilePtrList list;
    for (const SFileSpec& s : {SFileSpec(1, 0, 0), SFileSpec(0, 2, 0), SFileSpec(0, 1, 5)})
        EXPECT_TRUE(list.Add(new CFile(s)));
    std::vector<SFileSpec> forward, backward;
    for (auto it = list.Begin(); it != list.End(); ++it)
        forward.push_back(it->second->GetSpec());
    // Reads the map's key where the forward walk asks the file itself, so the two must agree on
    // the address.
    for (auto it = list.RBegin(); it != list.REnd(); ++it)
        backward.push_back(it->first);
    const std::vector<SFileSpec> expected = {SFileSpec(0, 1, 5), SFileSpec(0, 2, 0), SFileSpec(1, 0, 0)};
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, std::vector<SFileSpec>(expected.rbegin(), expected.rend()));
    list.Free();
    EXPECT_EQ(list.GetCnt(), 0u);
    // GetCnt reads the ordered map and Find the address table, so together these two checks show
    // that Free emptied both.
    EXPECT_EQ(list.Find(SFileSpec(0, 1, 5)), nullptr);
}

// Ownership stays with whoever fills the list: the sanitizers report a file
// deleted twice or never.
TEST(FileTransferFileRecords, FileListOwnership)
{
    CFilePtrList list;
    CFile* first = new CFile(SFileSpec(0, 0, 1));
    first->SetName("first");
    CFile* second = new CFile(SFileSpec(0, 0, 1));
    EXPECT_TRUE(list.Add(first));
    EXPECT_FALSE(list.Add(second));
    EXPECT_EQ(list.Find(SFileSpec(0, 0, 1)), first);
    // The refused file never entered the list, so Free will not reach it.
    delete second;

    CFile* kept = new CFile(SFileSpec(0, 0, 2));
    list.Add(kept);
    list.Add(new CFile(SFileSpec(0, 0, 3)));
    list.Erase(SFileSpec(0, 0, 2));
    EXPECT_EQ(list.Find(SFileSpec(0, 0, 2)), nullptr);
    EXPECT_EQ(list.GetCnt(), 2u);

    CFilePtrList copy;
    // This address is also in list, so Copy drops its own duplicate of it and adds only location
    // 1, which makes two entries.
    copy.Add(new CFile(SFileSpec(0, 0, 3)));
    copy.Copy(list);
    ASSERT_EQ(copy.GetCnt(), 2u);
    // The copy holds a separate object with the same contents, which is why both lists can be
    // freed.
    EXPECT_NE(copy.Find(SFileSpec(0, 0, 1)), first);
    EXPECT_EQ(copy.Find(SFileSpec(0, 0, 1))->GetName(), "first");

    list.Free();
    EXPECT_EQ(kept->GetEntry(), 2u);  // erased before Free, so still alive
    delete kept;
    copy.Free();

    CFilePtrList cleared;
    CFile* stays = new CFile(SFileSpec(3));
    cleared.Add(stays);
    // Clear forgets the entry without deleting the file, so the test still has to.
    cleared.Clear();
    EXPECT_EQ(cleared.GetCnt(), 0u);
    delete stays;
}

// Addresses that crowd into few banks, some at locations far past the rest,
// erased in a mixed order: every address stays found by Find exactly while the
// list holds it, through the tables' growth and the closing of the gaps
// erasing leaves; the walk over the tables in address order gives what the
// ordered tree gives.
TEST(FileTransferFileRecords, FileListFindAfterErase)
{
    CFilePtrList list;
    // The set is the reference the list is measured against: both change together at each step.
    std::set<SFileSpec> held;
    // The fixed seed repeats the run for a given build. The order in which the arguments below
    // draw their numbers is up to the compiler, so the addresses may differ between compilers.
    std::mt19937 random(71);
    for (int step = 0; step < 6000; ++step)
    {
        // One location in four lies far past the others.
        const SFileSpec spec(random() % 2, random() % 3, random() % 400 + (random() % 4 == 0 ? 70000 : 0));
        // A held address is erased about half the time and otherwise left alone; one not held is
        // added.
        if (held.count(spec) && random() % 2)
        {
            CFile* file = list.Find(spec);
            ASSERT_NE(file, nullptr);
            // The pointer had to be fetched first, since Erase drops the entry without deleting
            // the file.
            list.Erase(spec);
            delete file;
            held.erase(spec);
        }
        else if (!held.count(spec))
        {
            ASSERT_TRUE(list.Add(new CFile(spec)));
            held.insert(spec);
        }
    }
    ASSERT_EQ(list.GetCnt(), held.size());
    for (unsigned partition = 0; partition < 2; ++partition)
        for (unsigned bank = 0; bank < 3; ++bank)
            for (unsigned location = 0; location < 800; ++location)
            {
                // Covers every address the loop above can produce: 0 to 399 stand for themselves,
                // and 400 to 799 map to 70000 to 70399.
                const SFileSpec spec(partition, bank, location < 400 ? location : location - 400 + 70000);
                CFile* file = list.Find(spec);
                // Addresses not held are checked too, so an entry left behind by an erase would be
                // noticed.
                ASSERT_EQ(file != nullptr, held.count(spec) != 0) << partition << ":" << bank << ":" << location;
                if (file)
                    EXPECT_EQ(file->GetSpec(), spec);
            }
    std::vector<std::pair<SFileSpec, CFile*>> inOrder, walked;
    list.EntriesInOrder(inOrder);
    for (auto it = list.Begin(); it != list.End(); ++it)
        walked.emplace_back(it->first, it->second);
    // The pairs include the pointers, so both walks must give the same objects in the same order.
    EXPECT_EQ(inOrder, walked);
    list.Free();
}
}  // namespace FileRecordsTests
