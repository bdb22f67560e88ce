/*
 * Pins the exact bytes that messages produce on the wire. Most of the checks sit in one table,
 * where a case fills a message for a given protocol version and its frame or payload is compared
 * with a hex text. The remaining tests cover a dependency count above the capacity, buffers that
 * are too small, and a chunk placed by the caller between WritePre and WritePost. A changed field
 * order, width or version limit shows up here as a byte difference.
 */
#include "instrument-protocol/Protocol/FileTransfer/tests/FtTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>

namespace GoldenBytesTests
{
using namespace FtTestSupport;

// Keeps only the hex digits, so the spaces in the expected texts are free to group fields. Any
// letter from A to F counts as a digit, which rules out remarks inside the text.
Bytes Hex(const std::string& text)
{
    Bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    // Takes two digits per byte; a single digit left at the end is dropped, so "05C" gives just
    // 05.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// One row of the table. The write function receives a protocol object of the row's version and
// returns the bytes to compare, already cut down to what expected describes.
struct SCase
{
    const char* name;
    unsigned version;
    bool wholeFrame;  // compare the frame, else the payload
    std::function<Bytes(CFileTransferBase*)> write;
    const char* expected;
};

template <class M>
Bytes Written(CFileTransferBase* p, const std::function<void(M&)>& fill)
{
    M m(p);
    fill(m);
    return WriteFrame(m);
}

// The bytes of one partition record as a reply with count 1 carries it.
Bytes PianoRecord(CFileTransferBase* p)
{
    CRpyPartList m(p);
    m.m_result = eSuccess;
    m.m_count = 1;
    CRpyPartList::SInfo& s = m.m_info[0];
    CopyText(s.name, "Piano");
    s.blockSize = 0x1000;
    s.fileOverhead = 0x40;
    s.writeAlignment = 4;
    s.nameLimit = 16;
    // In the expected bytes this flag is the 01 within the first nine flag bytes and appears at
    // each tested version. The erase flag set next is sent from version 5 on, so the version 4
    // record shows a single 01.
    s.renameSupported = true;
    s.eraseSupported = true;
    const Bytes payload = Payload(WriteFrame(m));
    // Drops the 4-byte result and the count, which is one byte here, as the empty list "00000000
    // 00" shows.
    return Bytes(payload.begin() + 5, payload.end());
}

Bytes DepReply(CFileTransferBase* p)
{
    CRpyFileGetDependency m(p);
    m.m_result = eSuccess;
    m.m_bank = 0x11;
    m.m_location = 0x22;
    m.m_depCnt = 1;
    // The 2 is sent at both tested versions, while 5 and 7 follow the reference kind in the last
    // 12 bytes of the entry. Version 8 leaves those 12 out, so its entry has 17 bytes and not 29.
    m.m_deps[0] = SDepSpec(SFileSpec(2, 5, 7));
    return Payload(WriteFrame(m));
}

TEST(FileTransferGoldenBytes, MessagesAsTheInstrumentSeesThem)
{
    const SCase cases[] = {
        {"partition-list query frame", 10, true,
         [](CFileTransferBase* p) { return WriteFrame(CQryPartList(p)); },
         "00000012 0000000C 0000000A 00000000 05C6"},
        {"session request frame for partition 1", 10, true,
         [](CFileTransferBase* p) {
             // One 32-bit field makes the length word 16 + 4 + 2 = 22, or 0x16.
             CReqBegin m(p);
             m.m_partition = 1;
             return WriteFrame(m);
         },
         "00000016 0000000C 0000000A 00000004 00000001 F2BD"},
        {"erase-all request frame without its CRC", 10, true,
         [](CFileTransferBase* p) {
             Bytes f = WriteFrame(CReqEraseAll(p));
             // Only the CRC is cut off; the length word still counts it and stays at 0x12, which
             // is 18.
             return Bytes(f.begin(), f.end() - 2);
         },
         "00000012 0000000C 0000000A 00000024"},
        {"empty partition list", 10, false,
         [](CFileTransferBase* p) {
             CRpyPartList m(p);
             m.m_result = eSuccess;
             return Payload(WriteFrame(m));
         },
         "00000000 00"},
        {"Piano partition record at version 5", 5, false, PianoRecord,
         "00000005 5069616E6F 00001000 00000040 00000004 00000010 000000000000010000 00 01 00"},
        {"Piano partition record at version 4 has 10 flag bytes", 4, false, PianoRecord,
         "00000005 5069616E6F 00001000 00000040 00000004 00000010 000000000000010000 00"},
        {"Piano partition record at version 10 has 13 flag bytes", 10, false, PianoRecord,
         "00000005 5069616E6F 00001000 00000040 00000004 00000010 000000000000010000 00 01 00 00"},
        {"end-of-session reply is the result alone", 10, false,
         [](CFileTransferBase* p) {
             CAckEnd m(p);
             m.m_result = eSuccess;
             return Payload(WriteFrame(m));
         },
         "00000000"},
        {"29-byte create payload", 10, false,
         [](CFileTransferBase* p) {
             // The 29 bytes are six 32-bit words, the 4-byte text count and the single character
             // of the name.
             CReqFileCreate m(p);
             m.m_bank = 2;
             m.m_location = 5;
             m.m_size = 1000;
             m.m_fileType = 0x74706E6F;  // "tpno"
             m.m_date = 0x60000000;
             m.m_category = kNone;
             CopyText(m.m_name, "A");
             return Payload(WriteFrame(m));
         },
         "00000002 00000005 000003E8 74706E6F 60000000 FFFFFFFF 00000001 41"},
        {"write request without data", 10, false,
         [](CFileTransferBase* p) {
             // Length and data pointer are left alone, so the payload ends with a zero count and
             // no bytes behind it.
             CReqFileWrite m(p);
             m.m_bank = 1;
             m.m_location = 2;
             m.m_offset = 3;
             return Payload(WriteFrame(m));
         },
         "00000001 00000002 00000003 00000000"},
        {"file-info reply at version 10", 10, false,
         [](CFileTransferBase* p) {
             // After the name come three words at this version, and the last is the CRC. The
             // version 3 case below has only the first of them, since the status starts at version
             // 4 and the CRC at version 10.
             CRpyFileInfo m(p);
             m.m_result = eSuccess;
             m.m_bank = 1;
             m.m_location = 2;
             m.m_size = 300;
             m.m_fileType = 0x74706E6F;
             m.m_version = 101;
             m.m_date = 1627389952;
             m.m_category = 3;
             CopyText(m.m_name, "Bright");
             m.m_crc = 0xABCD;
             return Payload(WriteFrame(m));
         },
         "00000000 00000001 00000002 0000012C 74706E6F 00000065 61000000 00000003 00000006 427269676874 "
         "00000000 00000000 0000ABCD"},
        {"file-info reply at version 3 has neither status nor CRC", 3, false,
         [](CFileTransferBase* p) {
             CRpyFileInfo m(p);
             m.m_result = eSuccess;
             // Status and CRC get values other than zero on purpose: if version 3 sent them by
             // mistake, the payload would grow and show them. The bank, location and category are
             // not set and go out as kNone.
             m.m_status = eFileStatusInvalidChecksum;
             m.m_crc = 0xABCD;
             CopyText(m.m_name, "AB");
             return Payload(WriteFrame(m));
         },
         "00000000 FFFFFFFF FFFFFFFF 00000000 00000000 00000000 00000000 FFFFFFFF 00000002 4142 00000000"},
        {"swap reply is the result alone", 10, false,
         [](CFileTransferBase* p) {
             CAckFileSwap m(p);
             m.m_result = eSuccess;
             return Payload(WriteFrame(m));
         },
         "00000000"},
        {"copy reply carries both addresses", 10, false,
         [](CFileTransferBase* p) {
             CAckFileCopy m(p);
             m.m_result = eSuccess;
             // Four different numbers, so that two addresses written in the wrong order cannot go
             // unnoticed.
             m.m_srcBank = 1;
             m.m_srcLocation = 2;
             m.m_dstBank = 3;
             m.m_dstLocation = 4;
             return Payload(WriteFrame(m));
         },
         "00000000 00000001 00000002 00000003 00000004"},
        {"iterate query for the first file of bank 4", 10, false,
         [](CFileTransferBase* p) {
             // The location is not set and goes out as FFFFFFFF, which is how the query asks for
             // the first file.
             CQryFileIterate m(p);
             m.m_bank = 4;
             return Payload(WriteFrame(m));
         },
         "00000004 FFFFFFFF 00000000"},
        {"dependency reply without entries", 10, false,
         [](CFileTransferBase* p) {
             CRpyFileGetDependency m(p);
             m.m_result = eSuccess;
             m.m_bank = 1;
             m.m_location = 2;
             return Payload(WriteFrame(m));
         },
         "00000000 00000001 00000002 00000000"},
        {"address dependency at version 9", 9, false, DepReply,
         "00000000 00000011 00000022 00000001 01 00000000 00000002 00000000 00000000 00000001 00000005 00000007"},
        {"address dependency at version 8 has no reference fields", 8, false, DepReply,
         "00000000 00000011 00000022 00000001 01 00000000 00000002 00000000 00000000"},
        {"empty set-dependency request", 10, false,
         [](CFileTransferBase* p) {
             CReqFileSetDependency m(p);
             m.m_bank = 1;
             m.m_location = 2;
             return Payload(WriteFrame(m));
         },
         "00000001 00000002 00000000"},
        {"notification switch off for partition 5", 10, false,
         [](CFileTransferBase* p) {
             CReqInvalidateEnable m(p);
             m.m_partition = 5;
             // The switch travels as a full 32-bit word, not as a flag byte like those of the
             // partition record.
             m.m_enable = false;
             return Payload(WriteFrame(m));
         },
         "00000005 00000000"},
        {"file-changed notification", 10, false,
         [](CFileTransferBase* p) {
             CInvalidateFile m(p);
             m.m_partition = 1;
             m.m_bank = 3;
             m.m_location = 7;
             return Payload(WriteFrame(m));
         },
         "00000001 00000003 00000007"},
        {"content-version reply has no result", 10, false,
         [](CFileTransferBase* p) { return Payload(WriteFrame(CRpyContentVersion(p, 0x0105))); }, "00000105"},
    };
    // The version belongs to the protocol object, so each case gets a port and a recorder of its
    // own.
    for (const SCase& c : cases)
    {
        // Adds the case name to a failure, which would otherwise point to the same line for the
        // whole table.
        SCOPED_TRACE(c.name);
        CTestPort port;
        CRecorder protocol(&port, c.version);
        // An EXPECT and not an ASSERT, so one wrong message does not hide the results of the cases
        // after it.
        EXPECT_EQ(c.write(&protocol), Hex(c.expected));
    }
}

// Ten dependencies go out as the count 10 and eight entries.
TEST(FileTransferGoldenBytes, DependencyCountAboveEightSendsEightEntries)
{
    CTestPort port;
    CRecorder protocol(&port, 10);
    CReqFileSetDependency m(&protocol);
    // Goes past kMaxDeps, which is 8. The count is sent unchanged while the entries stop at the
    // capacity, so a receiver cannot take the count as the number of entries that follow.
    m.m_depCnt = 10;
    const Bytes payload = Payload(WriteFrame(m));
    // Bank, location, count, then 8 entries of 1 + 4 * 3 + 4 + 4 * 3 bytes.
    ASSERT_EQ(payload.size(), 12u + 8u * 29u);
    // Bank and location fill bytes 0 to 7, so the count is in bytes 8 to 11. The size check above
    // makes this slice valid.
    EXPECT_EQ(Bytes(payload.begin() + 8, payload.begin() + 12), Hex("0000000A"));
}

// A frame that does not fit its buffer is not written at all, so a chunk
// larger than the send buffer can never run over it.
TEST(FileTransferGoldenBytes, ChunkLargerThanTheBufferIsRefused)
{
    CTestPort port;
    CRecorder protocol(&port, 10);
    const Bytes data(100, 0xAB);
    CReqFileWrite m(&protocol);
    m.m_length = unsigned(data.size());
    m.m_data = data.data();
    // Exactly sized heap buffers, so the sanitizer sees any write past them.
    auto exact = std::make_unique<uint8_t[]>(16 + 16 + 100 + 2);
    CBitStreamO fits(exact.get(), (16 + 16 + 100 + 2) * 8);
    // Fits to the last byte: 16 of header, 16 for bank, location, offset and length, 100 of data
    // and 2 of CRC.
    EXPECT_EQ(m.Write(&fits), 134u);
    auto small = std::make_unique<uint8_t[]>(64);
    CBitStreamO tooSmall(small.get(), 64 * 8);
    // Of the 64 bytes 2 are kept for the CRC, and header and fields take 32, so 30 remain for a
    // chunk of 100.
    EXPECT_EQ(m.Write(&tooSmall), 0u);

    CAckFileRead r(&protocol);
    r.m_length = 100;
    // The refusal has to come from WritePre, before the caller copies the chunk. The announced
    // length already counts: 36 bytes ahead of the data, 100 of data and 2 of CRC make 138. No
    // data pointer is set, as none is needed at this step.
    EXPECT_EQ(r.WritePre(&tooSmall), 0u);
}

// A sender that fills the chunk in place gets the frame Write would give.
TEST(FileTransferGoldenBytes, ChunkPlacedBetweenPreAndPostEqualsWrite)
{
    CTestPort port;
    CRecorder protocol(&port, 10);
    const Bytes data = {9, 8, 7, 6, 5, 4, 3};
    CAckFileRead m(&protocol);
    m.m_result = eSuccess;
    m.m_bank = 4;
    m.m_location = 5;
    m.m_length = unsigned(data.size());
    m.m_data = data.data();
    // The reference frame, made by Write from the same message that is sent in pieces below.
    const Bytes whole = WriteFrame(m);

    Bytes buffer(256);
    CBitStreamO out(buffer.data(), 256 * 8);
    const unsigned pre = m.WritePre(&out);
    // The 16 header bytes and 20 bytes of fields; the returned count is also the offset at which
    // the chunk belongs.
    ASSERT_EQ(pre, 36u);
    std::copy(data.begin(), data.end(), buffer.begin() + pre);
    // Must follow the copy, because the CRC covers the chunk. The finished frame has 36 + 7 + 2 =
    // 45 bytes.
    const unsigned n = m.WritePost(&out);
    buffer.resize(n);
    EXPECT_EQ(buffer, whole);
}
}  // namespace GoldenBytesTests
