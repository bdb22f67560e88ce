/*
 * Hand-built frames go through a port into a recording protocol object, and the tests check which
 * handler ran and what the message held. A payload is composed field by field, wrapped by
 * MakeFrame with a frame version and a message id, and fed to the port. The recorder has a
 * protocol version of its own, so it can differ from the one in the frame. Each test creates its
 * port before its recorder, because the recorder takes the port's address.
 */
#include "instrument-protocol/Protocol/FileTransfer/tests/FtTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace ReceiveTests
{
using namespace FtTestSupport;

// A partition record with the ten flag bytes every version has.
SPayload& PartRecord(SPayload& p, const std::string& name)
{
    // A text travels as a four-byte count and its characters, so a record named "Piano" takes 4 +
    // 5 + 16 + 10 = 35 bytes. Version 10 reads three more flag bytes, which the caller has to
    // append.
    p.Text(name).U32(0x1000).U32(0x40).U32(4).U32(16);
    for (int i = 0; i < 10; ++i)
        p.U8(1);
    return p;
}

// The version and id go into the frame, while the receiving protocol stays at version 10 for every
// case.
struct SDropCase
{
    const char* name;
    unsigned version;
    unsigned id;
    Bytes payload;
};

// Frames the protocol does not accept, and frames whose counts or lengths run
// past their payload, reach no handler.
TEST(FileTransferReceive, RejectedFramesReachNoHandler)
{
    const SDropCase cases[] = {
        {"version 2", 2, eReqBegin, SPayload().U32(1).bytes},
        {"version 11", 11, eReqBegin, SPayload().U32(1).bytes},
        {"message id 63", 10, 63, SPayload().U32(1).bytes},
        {"fixed field cut short", 10, eReqBegin, Bytes{0, 0}},
        {"text count beyond the payload", 10, eReqFileRename, SPayload().U32(1).U32(2).U32(0xFFFFFFF0).bytes},
        {"text one byte short", 10, eReqFileRename, SPayload().U32(1).U32(2).U32(4).Raw({'a', 'b', 'c'}).bytes},
        {"write data longer than the payload", 10, eReqFileWrite,
         SPayload().U32(1).U32(2).U32(0).U32(10).Raw({1, 2, 3}).bytes},
        {"read data length near 4 GiB", 10, eAckFileRead, SPayload().U32(0).U32(1).U32(2).U32(0).U32(0xFFFFFFFF).bytes},
        {"more partition records counted than sent", 10, eRpyPartList,
         [] {
             // Three records are announced and one is sent. At version 10 that one also lacks its
             // last three flag bytes, so the payload ends inside the first record.
             SPayload p;
             p.U32(0).U8(3);
             PartRecord(p, "Program");
             return p.bytes;
         }()},
        {"more banks counted than sent", 10, eRpyBankList, SPayload().U32(0).U32(1).U8(2).Text("A").U32(5).bytes},
        {"more dependencies counted than sent", 9, eRpyFileGetDependency,
         SPayload().U32(0).U32(1).U32(2).U32(2).U8(1).U32(0).U32(2).U32(0).U32(0).U32(1).U32(5).U32(7).bytes},
    };
    for (const SDropCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestPort port;
        CRecorder protocol(&port, 10);
        // Feed returns 0 for a dropped frame too, so the call counter is what tells a drop from a
        // delivery.
        EXPECT_EQ(Feed(port, MakeFrame(c.version, c.id, c.payload)), 0);
        EXPECT_EQ(protocol.calls, 0);
    }
}

// The local version decides the version-dependent fields; the frame's own
// version only has to be one the protocol accepts.
TEST(FileTransferReceive, LocalVersionDecidesTheFields)
{
    CTestPort port;
    CRecorder protocol(&port, 4);
    SPayload p;
    p.U32(0).U8(1);
    PartRecord(p, "Piano");
    // If the frame's version 10 decided, three more flag bytes would be looked for behind the ten
    // sent, the record would run short and no handler would be called.
    ASSERT_EQ(Feed(port, MakeFrame(10, eRpyPartList, p.bytes)), 0);
    ASSERT_EQ(protocol.calls, 1);
    const CRpyPartList& m = protocol.Last<CRpyPartList>();
    EXPECT_EQ(m.m_count, 1u);
    EXPECT_STREQ(m.m_info[0].name, "Piano");
    EXPECT_TRUE(m.m_info[0].hidden);
    EXPECT_TRUE(m.m_info[0].usageUnknown);
    // The flag bytes sent are all 1, so a false value here was not read from the payload.
    EXPECT_FALSE(m.m_info[0].eraseSupported);
    EXPECT_FALSE(m.m_info[0].depsSupported);
    EXPECT_FALSE(m.m_info[0].crcSupported);
}

TEST(FileTransferReceive, FileInfoAtVersion3KeepsStatusAndCRCDefaults)
{
    CTestPort port;
    CRecorder protocol(&port, 3);
    const Bytes payload =
        SPayload().U32(0).U32(1).U32(2).U32(300).U32(0x74706E6F).U32(1).U32(2).U32(3).Text("Bright").U32(9).bytes;
    // Nine words give 36 bytes, the text count 4 and the letters of "Bright" 6. A text therefore
    // has no terminator on the wire, and nothing is left over for a status or CRC.
    ASSERT_EQ(payload.size(), 40u + 6u);
    ASSERT_EQ(Feed(port, MakeFrame(3, eRpyFileInfo, payload)), 0);
    const CRpyFileInfo& m = protocol.Last<CRpyFileInfo>();
    EXPECT_EQ(m.m_size, 300u);
    EXPECT_EQ(m.m_fileType, 0x74706E6Fu);
    EXPECT_STREQ(m.m_name, "Bright");
    EXPECT_EQ(m.m_attrUser, 9u);
    EXPECT_EQ(m.m_status, eFileStatusOK);
    EXPECT_EQ(m.m_crc, 0u);
}

// A 200-byte name keeps its first 127 characters and the field behind it is
// still read from the right place.
TEST(FileTransferReceive, LongTextIsCutTo127Characters)
{
    CTestPort port;
    CRecorder protocol(&port, 10);
    std::string name(200, 'x');
    // Neighbouring characters differ, so a copy that starts at the wrong byte is noticed.
    for (size_t i = 0; i < name.size(); ++i)
        name[i] = char('A' + i % 26);
    ASSERT_EQ(Feed(port, MakeFrame(10, eRpyBankList, SPayload().U32(0).U32(3).U8(1).Text(name).U32(0x1234).bytes)), 0);
    const CRpyBankList& m = protocol.Last<CRpyBankList>();
    EXPECT_EQ(std::string(m.m_banks[0].name), name.substr(0, 127));
    // This word is found only if all 200 bytes of the name were passed over, not just the 127 that
    // were kept.
    EXPECT_EQ(m.m_banks[0].entryCnt, 0x1234u);
}

// The entry holds the raw bytes of one dependency; valid and the members after it are the values
// expected once it has been read.
struct SDepCase
{
    const char* name;
    unsigned version;
    Bytes entry;
    bool valid;
    uint32_t refKind;
    uint32_t bank;
    uint32_t location;
};

TEST(FileTransferReceive, DependencyEntryDependsOnVersion)
{
    // One valid byte, three words and the zero count of an empty text make 17 bytes. Version 9
    // appends three reference words, which makes 29.
    const Bytes v8 = SPayload().U8(1).U32(0).U32(2).U32(0).U32(0).bytes;
    const Bytes v9 = SPayload().Raw(v8).U32(1).U32(5).U32(7).bytes;
    const SDepCase cases[] = {
        {"version 8 has no reference fields", 8, v8, true, 0, kNone, kNone},
        {"version 9 carries them", 9, v9, true, 1, 5, 7},
        {"valid byte 2 is not valid", 9,
         [&] {
             Bytes b = v9;
             // Only a byte of 1 counts as valid. The fields behind it are still read and stored.
             b[0] = 2;
             return b;
         }(),
         false, 1, 5, 7},
    };
    for (const SDepCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestPort port;
        CRecorder protocol(&port, c.version);
        ASSERT_EQ(Feed(port, MakeFrame(c.version, eRpyFileGetDependency,
                                       SPayload().U32(0).U32(1).U32(2).U32(1).Raw(c.entry).bytes)),
                  0);
        ASSERT_EQ(protocol.calls, 1);
        const CRpyFileGetDependency& m = protocol.Last<CRpyFileGetDependency>();
        EXPECT_EQ(m.m_depCnt, 1u);
        EXPECT_EQ(m.m_deps[0].valid, c.valid);
        EXPECT_EQ(m.m_deps[0].partition, 2u);
        EXPECT_EQ(m.m_deps[0].refKind, c.refKind);
        EXPECT_EQ(m.m_deps[0].bank, c.bank);
        EXPECT_EQ(m.m_deps[0].location, c.location);
    }
}

// A count of 9 keeps the count and fills the eight entries there are.
TEST(FileTransferReceive, DependencyCountAboveEightKeepsCountAndEightEntries)
{
    CTestPort port;
    CRecorder protocol(&port, 9);
    SPayload p;
    p.U32(0).U32(1).U32(2).U32(9);
    // Just eight entries follow the count of 9, so a reader that looked for a ninth would run out
    // of payload and call no handler.
    for (uint32_t i = 0; i < 8; ++i)
        p.U8(1).U32(0).U32(i).U32(0).Text("S").U32(0).U32(kNone).U32(kNone);
    ASSERT_EQ(Feed(port, MakeFrame(9, eRpyFileGetDependency, p.bytes)), 0);
    ASSERT_EQ(protocol.calls, 1);
    const CRpyFileGetDependency& m = protocol.Last<CRpyFileGetDependency>();
    EXPECT_EQ(m.m_depCnt, 9u);
    EXPECT_EQ(m.GetUsedCnt(), 8u);
    EXPECT_EQ(m.m_deps[7].partition, 7u);
}

// More partition or bank records than the tables hold are read over; the
// stored count stays within the table.
TEST(FileTransferReceive, RecordsBeyondTheTablesAreDropped)
{
    CTestPort port;
    CRecorder protocol(&port, 10);
    SPayload parts;
    parts.U32(0).U8(40);
    for (int i = 0; i < 40; ++i)
    {
        PartRecord(parts, "P" + std::to_string(i));
        // These complete the thirteen flag bytes of version 10. Without them the reader would take
        // three bytes of the next record as flags.
        parts.U8(0).U8(0).U8(0);
    }
    ASSERT_EQ(Feed(port, MakeFrame(10, eRpyPartList, parts.bytes)), 0);
    ASSERT_EQ(protocol.calls, 1);
    EXPECT_EQ(protocol.Last<CRpyPartList>().m_count, kMaxPartitions);
    // Entry 31 still holds its own record, so none of P32 to P39 was written over it.
    EXPECT_STREQ(protocol.Last<CRpyPartList>().m_info[31].name, "P31");

    SPayload banks;
    banks.U32(0).U32(1).U8(255);
    for (int i = 0; i < 255; ++i)
        banks.Text("B" + std::to_string(i)).U32(i);
    ASSERT_EQ(Feed(port, MakeFrame(10, eRpyBankList, banks.bytes)), 0);
    // The recorder is the one used for the partition list, so its counter goes on to two.
    ASSERT_EQ(protocol.calls, 2);
    EXPECT_EQ(protocol.Last<CRpyBankList>().m_count, kMaxBanks);
    EXPECT_EQ(protocol.Last<CRpyBankList>().m_banks[31].entryCnt, 31u);
}

// The chunk of a read reply stays in the frame: the pointer is at payload
// byte 20 and the epilog is read right behind the three data bytes.
TEST(FileTransferReceive, ReadChunkPointsIntoTheFrame)
{
    CTestPort port;
    CRecorder protocol(&port, 10);
    // The frame needs a name of its own: the message points into these bytes, so they must outlive
    // the checks below.
    const Bytes frame = MakeFrame(10, eAckFileRead, SPayload().U32(0).U32(1).U32(2).U32(0).U32(3).Raw({1, 2, 3}).bytes);
    CBitStreamI in(frame.data(), unsigned(frame.size() * 8));
    ASSERT_EQ(port.OnReceive(in), 0);
    ASSERT_EQ(protocol.calls, 1);
    const CAckFileRead& m = protocol.Last<CAckFileRead>();
    EXPECT_EQ(m.m_length, 3u);
    EXPECT_EQ(m.m_data, frame.data() + 16 + 20);
    // Header, payload and epilog make 16 + 23 + 2 = 41 bytes, so the stream has to stand at bit
    // 328.
    EXPECT_EQ(in.GetPos(), (16u + 23u + 2u) * 8u);
}

// Notifications go to OnInvalidate, and an enable word of 2 reads as on.
TEST(FileTransferReceive, NotificationsAndEnableWord)
{
    CTestPort port;
    CRecorder protocol(&port, 10);
    ASSERT_EQ(Feed(port, MakeFrame(10, eInvalidateFile, SPayload().U32(1).U32(3).U32(7).bytes)), 0);
    EXPECT_EQ(protocol.lastKind, 'I');
    EXPECT_EQ(protocol.Last<CInvalidateFile>().m_location, 7u);

    // The enable word is looser than the valid byte of a dependency, where 2 does not count as
    // set.
    ASSERT_EQ(Feed(port, MakeFrame(10, eReqInvalidateEnable, SPayload().U32(5).U32(2).bytes)), 0);
    EXPECT_TRUE(protocol.Last<CReqInvalidateEnable>().m_enable);
}
}  // namespace ReceiveTests
