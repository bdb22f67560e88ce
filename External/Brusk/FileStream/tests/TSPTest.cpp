/*
 * Builds sound packs with chosen versions, sums and lengths and runs them through the static
 * probes of CTSPFileInputStream and through its constructor. The probes work on an already open
 * plain stream and report a refused version as kResult_Version, while the constructor reports it
 * as kResult_Header. A checksum test, when asked for, comes before the header test, as the short
 * files show. The last test covers the version arithmetic without files.
 */
#include "External/Brusk/FileStream/PianoVersion.h"
#include "External/Brusk/FileStream/TSPFileInputStream.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"

#include <gtest/gtest.h>

using namespace Brusk::FileStream;
using namespace FileStreamFixtures;
using Brusk::FileSystem::CFileType;
using Brusk::FileSystem::CTempFolder;

namespace TSPTests
{
class TSPTest : public ::testing::Test
{
protected:
    wxString Write(SVtsp const& v) { return WriteFile(m_dir, "Pack.tsp", MakeVtsp(v)); }
    CTempFolder m_dir{CTempFolder::kLifeSpan_Object};
};

TEST_F(TSPTest, VersionTables)
{
    struct SCase
    {
        const char* name;
        uint16_t first;
        uint16_t second;
        bool isTsp;
        EResult probe;
        EResult open;
    };
    // A first version from 0x423 to 0x430, or equal to 0x440, 0x450 or 0x464, is accepted. S_IsTSP
    // looks at the first version and not at the second, so a pack with a second version of 0x406
    // still passes there and is refused by the other calls.
    const SCase cases[] = {
        {"lowest first version", 0x423, 0x440, true, kResult_Success, kResult_Success},
        {"highest of the range", 0x430, 0x440, true, kResult_Success, kResult_Success},
        {"just above the range", 0x431, 0x440, false, kResult_Version, kResult_Header},
        {"gap before 0x440", 0x43F, 0x440, false, kResult_Version, kResult_Header},
        {"just below the range", 0x422, 0x440, false, kResult_Version, kResult_Header},
        {"0x440", 0x440, 0x440, true, kResult_Success, kResult_Success},
        {"0x450", 0x450, 0x407, true, kResult_Success, kResult_Success},
        {"0x464", 0x464, 0x430, true, kResult_Success, kResult_Success},
        {"second 0x406 refused", 0x440, 0x406, true, kResult_Version, kResult_Header},
        {"second 0x431 refused", 0x440, 0x431, true, kResult_Version, kResult_Header},
        {"second 0x464 accepted", 0x440, 0x464, true, kResult_Success, kResult_Success},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SVtsp v;
        v.firstVersion = c.first;
        v.secondVersion = c.second;
        const wxString path = Write(v);
        CMetaData probeMeta;
        CTavloFileInputStream probe(path, probeMeta);
        EXPECT_EQ(CTSPFileInputStream::S_IsTSP(probe), c.isTsp);
        int mainType = -1;
        EXPECT_EQ(CTSPFileInputStream::S_GetMainType(probe, &mainType), c.probe);
        EXPECT_EQ(probe.GetPos(), 0);  // the probes leave the position alone
        CMetaData meta;
        CTSPFileInputStream stream(path, meta, kVerify_Check);
        EXPECT_EQ(stream.GetResult(), c.open);
    }
}

TEST_F(TSPTest, ChecksumAndMetaData)
{
    struct SCase
    {
        const char* name;
        bool goodSum;
        EVerify verify;
        uint8_t entryPlusOne;
        EResult result;
        unsigned entry;
    };
    // The entry is stored plus one: 5 means entry 4, and 0 means none, given as 0xFFFFFFFF. The 0
    // in the bad sum row is not compared, because the loop leaves that case after the result.
    const SCase cases[] = {
        {"good sum, checked", true, kVerify_Check, 5, kResult_Success, 4},
        {"bad sum, checked", false, kVerify_Check, 5, kResult_Checksum, 0},
        {"bad sum, unchecked", false, kVerify_Skip, 5, kResult_Success, 4},
        {"entry byte 0 is no entry", true, kVerify_Check, 0, kResult_Success, 0xFFFFFFFF},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SVtsp v;
        v.goodSum = c.goodSum;
        v.entryPlusOne = c.entryPlusOne;
        v.mainType = 7;
        // The file has 125 + 65836 bytes; less the 22 that are not summed, 65939 remain, which is
        // more than 65536.
        v.extra = 0x10000 + 300;  // the sum runs over more than one 64 KiB piece
        const wxString path = Write(v);
        CMetaData meta;
        meta.SetCRC(0x55);
        CTSPFileInputStream stream(path, meta, c.verify);
        EXPECT_EQ(stream.GetResult(), c.result);
        if (c.result != kResult_Success)
            continue;
        EXPECT_EQ(stream.GetStreamType(), kStreamType_TSP);
        EXPECT_EQ(meta.GetEntry(), c.entry);
        EXPECT_EQ(meta.GetBank(), 7u);
        EXPECT_EQ(meta.GetVersion(), 0x440u);  // the raw first version
        EXPECT_EQ(meta.GetFileType(), CFileType::s_kTSP);
        EXPECT_EQ(meta.GetCategory(), 0xFFFFFFFFu);
        EXPECT_EQ(meta.GetSize(), unsigned(125 + v.extra));
        EXPECT_EQ(meta.GetName(), wxString("Pack"));
        EXPECT_EQ(meta.GetCRC(), 0x55u);  // this reader sets no CRC
        EXPECT_EQ(stream.GetPos(), 0);
        // The contents add up to more than zero, so testing them against 0 must fail even on a
        // stream that opened well.
        EXPECT_EQ(stream.VerifyChecksum(0), kResult_Checksum);
    }
}

TEST_F(TSPTest, ContentVersionFromFormatAndMinor)
{
    struct SCase
    {
        const char* name;
        uint16_t first;
        uint8_t minor;
        EResult result;
        unsigned version;
    };
    // The version is format * 100 + minor * 10: 0x440 is format 4, so minor 2 gives 420. 0x430 is
    // accepted as a sound pack but has no format, so no version can be formed.
    const SCase cases[] = {
        {"0x430 has no format", 0x430, 1, kResult_Version, 0},
        {"0x450 minor 3", 0x450, 3, kResult_Success, 530},
        {"0x440 minor 2", 0x440, 2, kResult_Success, 420},
        {"0x464 minor 0", 0x464, 0, kResult_Success, 600},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SVtsp v;
        v.firstVersion = c.first;
        v.minor = c.minor;
        CMetaData meta;
        CTavloFileInputStream probe(Write(v), meta);
        unsigned version = 0;
        EXPECT_EQ(CTSPFileInputStream::S_GetVersion(probe, &version), c.result);
        if (c.result == kResult_Success)
        {
            EXPECT_EQ(version, c.version);
        }
    }
}

TEST_F(TSPTest, ShortFilesAreRefusedWithoutReadingPastTheEnd)
{
    const Bytes full = MakeVtsp(SVtsp());
    struct SCase
    {
        const char* name;
        size_t length;
        EResult probe;
    };
    // The headers end at byte 125. With 4 bytes there is no version to read, so the tag is
    // refused; with 22 the first version is good but the second header is missing; 124 lacks just
    // the entry byte.
    const SCase cases[] = {
        {"empty", 0, kResult_Tag},
        {"magic only", 4, kResult_Tag},
        {"first header only", 22, kResult_Version},
        {"one byte short", 124, kResult_Version},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString path = WriteFile(m_dir, "s.tsp", Bytes(full.begin(), full.begin() + long(c.length)));
        CMetaData meta;
        CTavloFileInputStream probe(path, meta);
        int mainType = -1;
        EXPECT_EQ(CTSPFileInputStream::S_GetMainType(probe, &mainType), c.probe);
        // A failed probe must leave the caller's value as it was.
        EXPECT_EQ(mainType, -1);
        for (EVerify verify : {kVerify_Check, kVerify_Skip})
        {
            CMetaData openMeta;
            CTSPFileInputStream stream(path, openMeta, verify);
            // The sum of a cut file no longer matches; without a first header there is no sum to test.
            const bool summed = verify == kVerify_Check && c.length >= 22;
            // At length 22 nothing is left to sum, so the total is 0 and differs from the stored
            // sum; unchecked, the same file fails on its headers.
            EXPECT_EQ(stream.GetResult(), summed ? kResult_Checksum : kResult_Header);
        }
    }
}

TEST(PianoVersion, FormatsAndDecimalCodes)
{
    struct SCase
    {
        unsigned version;
        bool ok;
        unsigned format;
    };
    // GetFormat takes the decimal code, 440 and not 0x440. On failure it writes 0xFFFF, which the
    // start value 0 makes visible.
    const SCase cases[] = {{440, true, 4}, {450, true, 5}, {464, true, 6}, {445, false, 0xFFFF}, {0, false, 0xFFFF}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        unsigned format = 0;
        EXPECT_EQ(Pellix::Piano::GetFormat(c.version, &format), c.ok);
        EXPECT_EQ(format, c.format);
    }
    // Version2BCD reads the hex digits as decimal ones: 0x423 becomes 4 * 100 + 2 * 10 + 3 = 423,
    // and BCD2Version goes back.
    EXPECT_EQ(Pellix::Piano::Version2BCD(0x423), 423u);
    EXPECT_EQ(Pellix::Piano::Version2BCD(0x464), 464u);
    EXPECT_EQ(Pellix::Piano::BCD2Version(423), 0x423u);
    EXPECT_EQ(Pellix::Piano::BCD2Version(464), 0x464u);
}
}  // namespace TSPTests
