/*
 * Exercises the container reader and writer through real files in a temporary folder. Cases build
 * file bytes with MakeVbin, damage some of them, then open the file and compare the result code,
 * the metadata and the payload read back. Two layouts run through the tests: version 1 has a
 * 44-byte header holding a payload CRC, while version 0 has a 24-byte header and a 2-byte trailer
 * whose checksum covers header and payload. Other tests write with the output stream and check its
 * raw bytes before reading them back. The stream fills the CMetaData handed to it, and that object
 * may later call the stream for a CRC, so it is declared first and outlives the stream.
 */
#include "External/Brusk/FileStream/VbinInputStream.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>

#include <memory>

using namespace Brusk::FileStream;
using namespace FileStreamFixtures;
using Brusk::FileSystem::CFileType;
using Brusk::FileSystem::CTempFolder;

namespace VbinTests
{
class VbinTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture for every test, so this folder object is not shared between
    // tests. Cases within one loop reuse a single file name, which is why each stream lives inside
    // its own iteration.
    CTempFolder m_dir{CTempFolder::kLifeSpan_Object};
};

// Each row is judged twice: by the stream's constructor and by the static S_IsBIN probe on a plain
// file stream. The two can differ: an unsupported version is still recognised as this container,
// but it does not open.
TEST_F(VbinTest, HeaderChecks)
{
    SVbin v0;
    // The smallest version 0 file is 24 header bytes, no payload and 2 trailer bytes, 26 in all.
    // The 25-byte row therefore sits just below the limit.
    v0.headerVersion = 0;
    v0.payload.clear();
    Bytes wrongMagic = MakeVbin(SVbin());
    wrongMagic[0] = 'X';
    Bytes version2 = MakeVbin(SVbin());
    // The version is stored low byte first from offset 4, so this turns version 1 into version 2.
    version2[4] = 2;
    Bytes versionHuge = MakeVbin(SVbin());
    // Offset 7 is the highest byte of the version, giving 0x80000001. Read as signed it would be
    // negative and could slip under a "greater than 1" test.
    versionHuge[7] = 0x80;  // read unsigned: still unsupported
    Bytes shortV1 = MakeVbin(SVbin());
    // 40 bytes is more than the version 0 minimum but less than the 44-byte version 1 header, so
    // the length has to be checked again once the version is known.
    shortV1.resize(40);

    struct SCase
    {
        const char* name;
        Bytes bytes;
        EResult result;
        bool isBin;
    };
    const SCase cases[] = {
        {"25 bytes", Bytes(25, 'V'), kResult_TooSmall, false},
        {"empty file", Bytes(), kResult_TooSmall, false},
        {"26-byte version 0", MakeVbin(v0), kResult_Success, true},
        {"wrong magic", wrongMagic, kResult_Tag, false},
        {"header version 2", version2, kResult_Version, true},
        {"header version with top bit", versionHuge, kResult_Version, true},
        {"version 1 shorter than its header", shortV1, kResult_TooSmall, false},
        {"version 1", MakeVbin(SVbin()), kResult_Success, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString path = WriteFile(m_dir, "h.tpip", c.bytes);
        CMetaData meta;
        RUZUFileInputStream stream(path, meta, kVerify_Check);
        EXPECT_EQ(stream.GetResult(), c.result);
        if (c.result != kResult_Success)
        {
            // A container that failed to open never hands out its bytes as payload.
            uint8_t buffer[64];
            EXPECT_EQ(stream.Read(buffer, sizeof(buffer)).LastRead(), 0u);
        }
        CMetaData probeMeta;
        // The probe gets its own stream and metadata, so nothing the first stream has read or
        // recorded can influence its answer.
        CTavloFileInputStream probe(path, probeMeta);
        EXPECT_EQ(RUZUFileInputStream::S_IsBIN(probe), c.isBin);
    }
}

// A payload of no bytes is valid, and its CRC is 0. That must stay distinct from 0xFFFFFFFF, the
// value reported when a check has failed.
TEST_F(VbinTest, EmptyVersion0PayloadHasCrcZero)
{
    SVbin v0;
    v0.headerVersion = 0;
    v0.payload.clear();
    const wxString path = WriteFile(m_dir, "e.tpip", MakeVbin(v0));
    CMetaData meta;
    RUZUFileInputStream stream(path, meta, kVerify_Check);
    ASSERT_EQ(stream.GetResult(), kResult_Success);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(meta.GetSize(), 0u);
    EXPECT_EQ(meta.GetCRC(), 0u);
    char byte;
    EXPECT_EQ(stream.Read(&byte, 1).LastRead(), 0u);
}

// Opening with kVerify_Skip accepts a changed payload in both versions; what differs is the CRC
// reported afterwards. Version 1 repeats the value from its header, whereas version 0 stores no
// payload CRC and has to read the file to obtain one.
TEST_F(VbinTest, TamperedPayloadWithVerifyOnAndOff)
{
    struct SCase
    {
        const char* name;
        uint32_t headerVersion;
        bool tamper;
        EVerify verify;
        EResult result;
    };
    const SCase cases[] = {
        {"v1 good, checked", 1, false, kVerify_Check, kResult_Success},
        {"v1 tampered, checked", 1, true, kVerify_Check, kResult_Checksum},
        {"v1 tampered, unchecked", 1, true, kVerify_Skip, kResult_Success},
        {"v0 good, checked", 0, false, kVerify_Check, kResult_Success},
        {"v0 tampered, checked", 0, true, kVerify_Check, kResult_Checksum},
        {"v0 tampered, unchecked", 0, true, kVerify_Skip, kResult_Success},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SVbin v;
        v.headerVersion = c.headerVersion;
        Bytes bytes = MakeVbin(v);
        const uint32_t goodCrc = PayloadCrc(v.payload);
        // The flipped byte is the fourth of the ten payload bytes: offset 47 in version 1, 27 in
        // version 0. The header stays intact, so only the checksum can reveal the change.
        const size_t payloadAt = c.headerVersion == 1 ? 44 : 24;
        if (c.tamper)
            bytes[payloadAt + 3] ^= 0x40;
        const wxString path = WriteFile(m_dir, "t.tpip", bytes);
        CMetaData meta;
        RUZUFileInputStream stream(path, meta, c.verify);
        EXPECT_EQ(stream.GetResult(), c.result);
        // Metadata is examined only after a successful open; nothing is promised about its
        // contents after a failure.
        if (c.result != kResult_Success)
            continue;
        EXPECT_EQ(meta.GetBank(), 3u);
        EXPECT_EQ(meta.GetEntry(), 7u);
        EXPECT_EQ(meta.GetCategory(), 0x00010002u);
        EXPECT_EQ(meta.GetVersion(), 12u);
        EXPECT_EQ(meta.GetFileType(), CFileType(wxString("tpip")));
        EXPECT_EQ(meta.GetSize(), 10u);
        EXPECT_EQ(meta.GetName(), wxString("t"));
        if (c.headerVersion == 1)
        {
            EXPECT_EQ(meta.GetCRC(), goodCrc);  // the header's value, even when tampered
        }
        else if (!c.tamper)
        {
            EXPECT_EQ(meta.GetCRC(), goodCrc);
        }
        else
        {
            // The first request runs the check, which fails.
            EXPECT_EQ(meta.GetCRC(), 0xFFFFFFFFu);
            // The failed check is remembered. The stream returns the checksum error along with
            // 0xFFFFFFFF, and asking the metadata again gives the same value.
            unsigned crc = 0;
            EXPECT_EQ(stream.LazyCRC_GetCRC(&crc), kResult_Checksum);
            EXPECT_EQ(crc, 0xFFFFFFFFu);
            EXPECT_EQ(meta.GetCRC(), 0xFFFFFFFFu);
        }
    }
}

// A reader that takes the whole payload into memory checks it there: the
// verdict is the one of the check made when opening, whichever byte changed.
TEST_F(VbinTest, PayloadReadWholeIsChecked)
{
    struct SCase
    {
        const char* name;
        uint32_t headerVersion;
        // Non-negative values are offsets from the start of the file. Below -1 they count from the
        // end: -2 becomes size - 1, the last byte. The value -1 is taken by the intact case, so
        // the last byte needs -2.
        long tamperAt;  // -1: intact; from the end when negative below -1
        bool ok;
    };
    // Offset 44 + 9 is the last payload byte of version 1 and 24 + 0 the first of version 0, so
    // both ends are covered. The header and trailer rows apply to version 0 because its checksum
    // spans the header too.
    const SCase cases[] = {
        {"v1 intact", 1, -1, true},
        {"v1 payload changed", 1, 44 + 9, false},
        {"v0 intact", 0, -1, true},
        {"v0 payload changed", 0, 24 + 0, false},
        {"v0 header changed", 0, 12, false},
        {"v0 trailer changed", 0, -2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SVbin v;
        v.headerVersion = c.headerVersion;
        Bytes bytes = MakeVbin(v);
        if (c.tamperAt >= 0)
            bytes[size_t(c.tamperAt)] ^= 0x21;
        else if (c.tamperAt < -1)
            bytes[bytes.size() - size_t(-c.tamperAt - 1)] ^= 0x21;
        const wxString path = WriteFile(m_dir, "w.tpip", bytes);
        {
            // This stream sets the reference verdict, and its scope ends before the unchecked
            // readers open the same file.
            CMetaData checkedMeta;
            const RUZUFileInputStream checked(path, checkedMeta, kVerify_Check);
            EXPECT_EQ(checked.GetResult() == kResult_Success, c.ok);
        }
        CMetaData meta;
        RUZUFileInputStream stream(path, meta, kVerify_Skip);
        ASSERT_EQ(stream.GetResult(), kResult_Success);
        // A plain read without verification supplies the bytes that are really in the file,
        // changed or not, for comparison further down.
        Bytes plain(size_t(stream.GetSize()));
        ASSERT_EQ(stream.Read(plain.data(), plain.size()).LastRead(), plain.size());
        {
            // Fewer bytes than the payload are never taken for it.
            CMetaData shortMeta;
            RUZUFileInputStream shortReader(path, shortMeta, kVerify_Skip);
            // Nine of ten bytes are requested. The answer is false even for the intact rows,
            // because a partial read cannot be checked against a checksum of the whole.
            Bytes part(plain.size() - 1);
            EXPECT_FALSE(shortReader.ReadVerifiedPayload(part.data(), part.size()));
        }
        // Read and checked in one pass: the same bytes, the same verdict.
        CMetaData readMeta;
        RUZUFileInputStream reader(path, readMeta, kVerify_Skip);
        Bytes read(plain.size());
        EXPECT_EQ(reader.ReadVerifiedPayload(read.data(), read.size()), c.ok);
        // The buffer is filled even when the verdict is false, so callers must look at the return
        // value before using the bytes.
        EXPECT_EQ(read, plain);
        if (c.ok)
        {
            EXPECT_EQ(readMeta.GetCRC(), PayloadCrc(v.payload));
        }
        // The verdict is kept, as after a check made when opening.
        unsigned crc = 0;
        EXPECT_EQ(reader.LazyCRC_GetCRC(&crc) == kResult_Success, c.ok);
    }
}

// A payload of many pieces is checked across the pieces: a change in a later
// piece is found, and a file that ends before its payload does is refused.
TEST_F(VbinTest, PayloadReadAndCheckedOverManyPieces)
{
    struct SCase
    {
        const char* name;
        uint32_t headerVersion;
        // Unlike tamperAt in the previous test, this counts from the start of the payload; the
        // header size is added when it is applied.
        long tamperAt;  // payload offset, -1 none
        size_t cut;     // bytes missing at the end of the file
        bool ok;
    };
    const SCase cases[] = {
        {"v1 intact", 1, -1, 0, true},
        {"v0 intact", 0, -1, 0, true},
        {"v1 third piece changed", 1, 600000, 0, false},
        {"v1 file cut short", 1, -1, 1000, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SVbin v;
        v.headerVersion = c.headerVersion;
        v.payload.resize(700000);
        // The multiplier spreads the index over the byte values, so neighbouring pieces differ and
        // one read twice or out of order would show. Index 0 gives 0 and index 1 gives 187.
        for (size_t i = 0; i < v.payload.size(); ++i)
            v.payload[i] = uint8_t(i * 2654435761u >> 13);
        Bytes bytes = MakeVbin(v);
        const size_t header = c.headerVersion == 1 ? 44 : 24;
        if (c.tamperAt >= 0)
            bytes[header + size_t(c.tamperAt)] ^= 0x21;
        // Version 1 has no trailer, so the 1000 bytes cut off are all payload: the header still
        // announces 700000 while 699000 remain.
        bytes.resize(bytes.size() - c.cut);
        const wxString path = WriteFile(m_dir, "m.tpip", bytes);
        CMetaData meta;
        RUZUFileInputStream stream(path, meta, kVerify_Skip);
        Bytes read(v.payload.size());
        EXPECT_EQ(stream.ReadVerifiedPayload(read.data(), read.size()), c.ok);
        if (c.ok)
        {
            EXPECT_TRUE(read == v.payload);
        }
    }
}

// Follows a version 0 CRC from first request to cached value. The stream registers itself as the
// metadata's hook, the first GetCRC runs the check through it, and later calls use the stored
// result.
TEST_F(VbinTest, LazyCrcOfUncheckedVersion0RunsTheCheckOnce)
{
    SVbin v;
    v.headerVersion = 0;
    const wxString path = WriteFile(m_dir, "l.tpip", MakeVbin(v));
    CMetaData meta;
    {
        RUZUFileInputStream stream(path, meta, kVerify_Skip);
        ASSERT_EQ(stream.GetResult(), kResult_Success);
        EXPECT_EQ(meta.GetLazyCRC(), &stream);
        // GetCRC must still work on a closed stream, so the hook has to reopen the file and close
        // it again afterwards, as the IsOpen check below confirms.
        stream.Close();  // the file manager keeps streams closed between uses
        EXPECT_EQ(meta.GetCRC(), PayloadCrc(v.payload));
        EXPECT_FALSE(stream.IsOpen());
        // Asked again, the value comes from the record: the file is not read a second time.
        ASSERT_TRUE(wxRemoveFile(path));
        EXPECT_EQ(meta.GetCRC(), PayloadCrc(v.payload));
    }
    // The destroyed stream is no longer the hook; the cached value stays.
    EXPECT_EQ(meta.GetLazyCRC(), &s_defaultHook);
    EXPECT_EQ(meta.GetCRC(), PayloadCrc(v.payload));
}

// Positions passed to SetPos and returned by GetPos count from the start of the payload, but
// SetPos returns the offset in the file: position 20 gives 24 + 20 = 44.
TEST_F(VbinTest, ReadsStopAtThePayloadEnd)
{
    SVbin v;
    v.headerVersion = 0;
    v.payload = Bytes(30, 0xAB);
    const wxString path = WriteFile(m_dir, "r.tpip", MakeVbin(v));
    CMetaData meta;
    RUZUFileInputStream stream(path, meta, kVerify_Check);
    ASSERT_EQ(stream.GetResult(), kResult_Success);
    EXPECT_EQ(stream.GetPos(), 0);
    EXPECT_EQ(stream.SetPos(20), 24 + 20);
    uint8_t buffer[100];
    // Ten of the 30 bytes lie after position 20, so a request for 100 is cut to 10. The two
    // trailer bytes that follow in the file must not be delivered.
    EXPECT_EQ(stream.Read(buffer, 100).LastRead(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(buffer[i], 0xAB);  // never the trailer
    EXPECT_EQ(stream.Read(buffer, 100).LastRead(), 0u);
    // Position 30 equals the payload size and is refused; the last one accepted would be 29.
    EXPECT_EQ(stream.SetPos(30), -1);
    EXPECT_EQ(stream.SetPos(-1), -1);
    EXPECT_EQ(stream.GetSize(), 30);
}

// One write and read-back case. In each row the expected bank and entry equal those written, so a
// value altered by storage shows up as a mismatch.
struct SRoundTrip
{
    const char* name;
    RUZUFileOutputStream::EVersion version;
    unsigned bank;
    unsigned entry;
    unsigned expectBank;
    unsigned expectEntry;
};

TEST_F(VbinTest, WriteThenReadRoundTrips)
{
    // 0xFFFFFFFF stands for no bank or no entry. Bank 65534 is 0xFFFE, one below the 16-bit
    // maximum, and must come back as a number rather than as the missing value.
    const SRoundTrip cases[] = {
        {"v1 with place", RUZUFileOutputStream::kVersion_1, 5, 99, 5, 99},
        {"v0 with place", RUZUFileOutputStream::kVersion_0, 5, 99, 5, 99},
        {"v1 no bank, no entry", RUZUFileOutputStream::kVersion_1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"v0 no bank, no entry", RUZUFileOutputStream::kVersion_0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"v1 bank 65534 widens", RUZUFileOutputStream::kVersion_1, 65534, 0x7FFF, 65534, 0x7FFF},
    };
    const Bytes payload = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString path = m_dir.GetDir() + "/w.tpno";
        const wxDateTime date(5, wxDateTime::Jun, 2019, 8, 15, 0);
        // The CRC argument 0xFFFFFFFF means not yet known, so the writer works it out from the
        // payload; KnownCrcIsWrittenAsGiven covers the other case.
        CMetaData out(c.bank, c.entry, "w", 0xFFFFFFFF, unsigned(payload.size()), CFileType::s_kTPNO, date, 460,
                      0x00080001);
        {
            RUZUFileOutputStream writer(path, out, c.version);
            ASSERT_EQ(writer.GetResult(), kResult_Success);
            // Writing 3 and then 4 bytes shows that the checksum carries on across calls. GetPos
            // then reports 7, leaving out the header.
            writer.Write(payload.data(), 3);
            EXPECT_EQ(writer.LastWrite(), 3u);
            writer.Write(payload.data() + 3, payload.size() - 3);
            EXPECT_EQ(writer.GetPos(), (long long)payload.size());
            EXPECT_TRUE(writer.Close());
        }
        const Bytes bytes = ReadFile(path);
        const size_t headerSize = c.version == RUZUFileOutputStream::kVersion_1 ? 44 : 24;
        const size_t trailer = c.version == RUZUFileOutputStream::kVersion_1 ? 0 : 2;
        // With seven payload bytes, version 1 comes to 44 + 7 = 51 bytes and version 0 to 24 + 7 +
        // 2 = 33.
        ASSERT_EQ(bytes.size(), headerSize + payload.size() + trailer);
        EXPECT_EQ(Bytes(bytes.begin() + long(headerSize), bytes.begin() + long(headerSize + payload.size())), payload);
        if (trailer)
        {
            // The 16-bit checksum covers everything before the trailer, 31 bytes here, and is
            // stored low byte first.
            const uint16_t crc = Pellix::CRC::CCRC16(bytes.data(), unsigned(bytes.size() - 2)).Get();
            EXPECT_EQ(bytes[bytes.size() - 2], uint8_t(crc));
            EXPECT_EQ(bytes[bytes.size() - 1], uint8_t(crc >> 8));
        }
        else
        {
            // Version 1 keeps the payload CRC at offsets 24 to 27, low byte first, and the
            // remaining 16 header bytes are zero.
            const uint32_t crc = PayloadCrc(payload);
            EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 28),
                      (Bytes{uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)}));
            EXPECT_EQ(Bytes(bytes.begin() + 28, bytes.begin() + 44), Bytes(16, 0));
        }

        CMetaData in;
        RUZUFileInputStream reader(path, in, kVerify_Check);
        ASSERT_EQ(reader.GetResult(), kResult_Success);
        EXPECT_EQ(in.GetBank(), c.expectBank);
        EXPECT_EQ(in.GetEntry(), c.expectEntry);
        EXPECT_EQ(in.GetVersion(), 460u);
        EXPECT_EQ(in.GetCategory(), 0x00080001u);
        EXPECT_EQ(in.GetFileType(), CFileType::s_kTPNO);
        EXPECT_EQ(in.GetCRC(), PayloadCrc(payload));
        EXPECT_EQ(in.GetDate(), date);
    }
}

// A CRC already set in the metadata goes into the header unchanged, even if it does not match the
// payload. 0x01020304 is stored as 4, 3, 2, 1, and a checking reader then rejects the file.
TEST_F(VbinTest, KnownCrcIsWrittenAsGiven)
{
    const wxString path = m_dir.GetDir() + "/k.tpip";
    CMetaData out;
    out.SetCRC(0x01020304);
    {
        RUZUFileOutputStream writer(path, out, RUZUFileOutputStream::kVersion_1);
        const uint8_t byte = 1;
        writer.Write(&byte, 1);
        EXPECT_TRUE(writer.Close());
    }
    const Bytes bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 45u);
    EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 28), (Bytes{4, 3, 2, 1}));
    CMetaData in;
    RUZUFileInputStream reader(path, in, kVerify_Check);
    EXPECT_EQ(reader.GetResult(), kResult_Checksum);
}

// A failed open shows up in the result code right after construction, and Close on such a writer
// reports failure too.
TEST_F(VbinTest, WriterOnUnwritablePathReportsFileError)
{
    CMetaData out;
    RUZUFileOutputStream writer("/korvalo-no-such-folder/x.tpip", out, RUZUFileOutputStream::kVersion_1);
    EXPECT_EQ(writer.GetResult(), kResult_File);
    EXPECT_FALSE(writer.IsOk());
    EXPECT_FALSE(writer.Close());
}
}  // namespace VbinTests
