/*
 * Tests the data behind dragging file rows and dropping files. Rows are written by one
 * IDListDataObject as big-endian 32-bit words and read back by another, with Bytes building the
 * expected records. The drop target is then fed such records through an overridden GetData, and a
 * receiver notes which of its drop methods was reached. The last test works on the shared storage
 * of dropped files.
 */
#include "External/Brusk/FileManager/View/DragDrop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Brusk::FileManager::View
{
namespace
{
// Puts the most significant byte of each word first, whatever the byte order of the machine:
// 0x0102 becomes 00 00 01 02.
std::vector<unsigned char> Bytes(std::initializer_list<uint32_t> words)
{
    std::vector<unsigned char> out;
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back((unsigned char)(w >> shift));
    return out;
}

// A record starts with the partition and the row count, followed by two words for each row. Two
// rows therefore take 8 + 2 * 8 = 24 bytes.
TEST(ListDataObject, WritesBigEndianAndReadsItBack)
{
    IDListDataObject out(3);
    out.Add(1, 0x0102);
    out.Add(0xA0B0C0D0, 7);
    ASSERT_EQ(out.GetDataSize(), 24u);
    std::vector<unsigned char> buffer(24);
    ASSERT_TRUE(out.GetDataHere(buffer.data()));
    EXPECT_EQ(buffer, Bytes({3, 2, 1, 0x0102, 0xA0B0C0D0, 7}));
    EXPECT_EQ(out.GetFormat().GetId(), wxS("public.text"));

    IDListDataObject in;
    EXPECT_EQ(in.GetPartition(), 0xFFFFFFFFu);
    ASSERT_TRUE(in.SetData(buffer.size(), buffer.data()));
    ASSERT_EQ(in.GetSpecList().size(), 2u);
    EXPECT_EQ(in.GetSpecList()[1], SListSpec(3, 0xA0B0C0D0, 7));
    EXPECT_EQ(in.GetSpecList()[0], SListSpec(3, 1, 0x0102));
    EXPECT_TRUE(in.IsValid());
    // Asking clears the mark, so a record counts as valid once for each SetData that accepts it.
    EXPECT_FALSE(in.IsValid());
}

// A record claiming two rows needs 24 bytes, so 16 are refused. Seven bytes do not even hold the
// two header words, while a bare header with count 0 is accepted.
TEST(ListDataObject, SizeMustMatchTheCount)
{
    struct SCase
    {
        const char* name;
        std::vector<unsigned char> bytes;
        bool accepted;
        size_t specs;
    } cases[] = {
        {"7 bytes", std::vector<unsigned char>(7, 0), false, 0},
        {"16 bytes claiming 2", Bytes({4, 2, 1, 1}), false, 0},
        {"8 bytes with none", Bytes({4, 0}), true, 0},
        {"16 bytes with 1", Bytes({4, 1, 5, 6}), true, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        IDListDataObject in;
        // A row from earlier use must not survive SetData, not even when the new bytes are
        // refused.
        in.Add(9, 9);
        EXPECT_EQ(in.SetData(c.bytes.size(), c.bytes.data()), c.accepted);
        EXPECT_EQ(in.GetSpecList().size(), c.specs);
        EXPECT_EQ(in.IsValid(), c.accepted);
        // The partition is taken over as soon as the header is there, even if the count then
        // proves wrong.
        if (c.bytes.size() >= 8)
            EXPECT_EQ(in.GetPartition(), 4u);
    }
}

// Rows dragged on a connection carry it after their addresses; a reader that
// gets a cut-off or padded record of it takes none of the rows.
TEST(ListDataObject, CarriesTheConnectionTheRowsWereDraggedOn)
{
    IDListDataObject out(2);
    out.Add(0, 5);
    ICommandEx::SConnection origin;
    origin.product = 0x1234;
    origin.serial = wxS("V4-\u00e9");
    origin.number = 7;
    out.SetOrigin(origin);
    std::vector<unsigned char> buffer(out.GetDataSize());
    // 16 bytes for the header and one row, 16 for four words about the connection, and 5 for the
    // serial, whose last letter takes two bytes in UTF-8.
    ASSERT_EQ(buffer.size(), 16u + 16u + 5u);
    ASSERT_TRUE(out.GetDataHere(buffer.data()));
    // After the row come the connection's number 7, a word that is 0 here, the product and the
    // length of the serial in bytes.
    std::vector<unsigned char> expected = Bytes({2, 1, 0, 5, 7, 0, 0x1234, 5});
    for (char c : std::string("V4-\xc3\xa9"))
        expected.push_back((unsigned char)c);
    EXPECT_EQ(buffer, expected);

    IDListDataObject in;
    ASSERT_TRUE(in.SetData(buffer.size(), buffer.data()));
    EXPECT_TRUE(in.GetOrigin() == origin);
    EXPECT_EQ(in.GetSpecList(), std::vector<SListSpec>{SListSpec(2, 0, 5)});

    // 36 bytes cut the last byte off the serial, and 31 cut the last byte off the four connection
    // words.
    for (size_t size : {buffer.size() - 1, size_t(16 + 15)})
    {
        IDListDataObject cut;
        EXPECT_FALSE(cut.SetData(size, buffer.data())) << size;
        EXPECT_FALSE(cut.IsValid());
    }
    std::vector<unsigned char> padded = buffer;
    padded.push_back(0);
    IDListDataObject longer;
    EXPECT_FALSE(longer.SetData(padded.size(), padded.data()));

    // Rows alone name no connection.
    IDListDataObject plain;
    // The first 16 bytes of the same buffer are a complete record with one row.
    ASSERT_TRUE(plain.SetData(16, buffer.data()));
    EXPECT_EQ(plain.GetOrigin().number, 0u);
}

// Records which drop operation was reached.
class CReceiver final : public IRecvDropControl
{
public:
    // Passes the proposed result back without noting the call, so hovering leaves no trace in
    // calls.
    wxDragResult OnDraggingOver(int, int, wxDragResult r) override { return r; }
    void OnLeave() override { calls += "leave "; }
    // The answer is fixed and does not depend on the proposed result, as in OnListDataDropped.
    wxDragResult OnFilesDropped(int, int, wxFileDataObject* files, wxDragResult) override
    {
        calls += "files:" + std::to_string(files->GetFilenames().size()) + " ";
        return wxDragCopy;
    }
    wxDragResult OnListDataDropped(int, int, IDListDataObject* rows, wxDragResult) override
    {
        calls += "rows:" + std::to_string(rows->GetSpecList().size()) + " ";
        return wxDragMove;
    }
    std::string calls;
};

// Fills its data from bytes handed in by the test instead of a real drag.
class CTestDropTarget final : public CLibrarianDropTarget
{
public:
    using CLibrarianDropTarget::CLibrarianDropTarget;
    // An unreadable drop wins over everything else, then row bytes are used if there are some, and
    // otherwise a single file is added. For rows, the result is that of SetData.
    bool GetData() override
    {
        if (!readable)
            return false;
        if (!rowBytes.empty())
            return GetListData()->SetData(rowBytes.size(), rowBytes.data());
        GetFileData()->AddFile(wxS("/tmp/a.smp"));
        return true;
    }
    bool readable = true;
    std::vector<unsigned char> rowBytes;
};

TEST(LibrarianDropTarget, RowsThenFilesThenUnreadable)
{
    CReceiver receiver;
    CTestDropTarget target(&receiver);
    EXPECT_EQ(target.OnDragOver(1, 1, wxDragCopy), wxDragCopy);
    EXPECT_TRUE(target.OnDrop(1, 1));

    // Partition 0 with two rows, at locations 1 and 2 of bank 0.
    target.rowBytes = Bytes({0, 2, 0, 1, 0, 2});
    EXPECT_EQ(target.OnData(1, 1, wxDragMove), wxDragMove);
    target.rowBytes.clear();
    EXPECT_EQ(target.OnData(1, 1, wxDragCopy), wxDragCopy);
    target.readable = false;
    // When GetData fails, the receiver is not called, so calls holds no entry for this drop.
    EXPECT_EQ(target.OnData(1, 1, wxDragCopy), wxDragNone);
    target.OnLeave();
    EXPECT_EQ(receiver.calls, "rows:2 files:1 leave ");
}

TEST(DroppedFilesStorage, SetClearsFlagsAndRemoveTakesTheFirstOfAName)
{
    // The storage is shared by the whole program, so the test empties it again at the end.
    CDroppedFilesStorage& storage = CDroppedFilesStorage::S_Get();
    EXPECT_TRUE(storage.GetEventSent());
    CLocalFileCollection files;
    files.Add(wxS("/tmp/x/Piano.smp"));
    files.Add(wxS("/tmp/y/Piano.smp"));
    // Set before the call to Set, so that the check below can see it being cleared.
    storage.RequestSilentRepair();
    storage.Set(files);
    EXPECT_FALSE(storage.GetEventSent());
    EXPECT_FALSE(storage.GetSilentRepair());
    // The name is given without folder and extension. Both files match it, and only the one added
    // first goes.
    storage.Remove(wxS("Piano"));
    ASSERT_EQ(storage.GetCnt(), 1u);
    EXPECT_EQ((*storage.Begin())->GetFullPath(), wxS("/tmp/y/Piano.smp"));
    storage.Reset();
    EXPECT_EQ(storage.GetCnt(), 0u);
}
}  // namespace
}  // namespace Brusk::FileManager::View
