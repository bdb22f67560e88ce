/*
 * Small instrument files are written to a temporary folder and opened through CTavloFileInput, to
 * pin down which stream type and which meta data come out of which contents. The fixture's Open
 * writes a file, opens it and keeps the created stream in m_stream; the last test calls the
 * factory itself and holds its result against ReadMetaData. CFixedConvert replaces the default
 * converter where a test must see that the location passes through it.
 */
#include "External/Brusk/FileStream/TavloFileInput.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Brusk::FileStream;
using namespace FileStreamFixtures;
using Brusk::FileSystem::CFileType;
using Brusk::FileSystem::CTempFolder;

namespace FactoryTests
{
// Encodes the stream type into the bank, so a test can tell which type the factory passed in.
// Returning 0 means the location was converted.
class CFixedConvert : public IConvert
{
public:
    int ConvertLocation(CFileType const&, EStreamType streamType, unsigned, unsigned bank, unsigned entry,
                        unsigned* newBank, unsigned* newEntry) const override
    {
        *newBank = 100 + unsigned(streamType);
        *newEntry = 200;
        return 0;
    }
};

class FactoryTest : public ::testing::Test
{
protected:
    // Takes ownership of the stream the factory hands out, on errors too, and drops the one from
    // the call before. m_meta is not reset here, so the table tests clear it themselves.
    EResult Open(Bytes const& bytes, std::string const& name, IConvert const& convert = IConvert::GetDefault())
    {
        const wxString path = WriteFile(m_dir, name, bytes);
        CTavloFileInputStreamBase* raw = nullptr;
        const EResult result = CTavloFileInput(path).CreateStream(&raw, m_meta, convert, kVerify_Check);
        m_stream.reset(raw);
        return result;
    }
    // Leaves SVbin's bank 3 and header version 1 in place, so without a converter another bank
    // must have come from the payload.
    Bytes VbinAround(Bytes const& payload, const char* type, uint32_t contentVersion)
    {
        SVbin v;
        v.type = type;
        v.payload = payload;
        v.contentVersion = contentVersion;
        return MakeVbin(v);
    }

    CTempFolder m_dir{CTempFolder::kLifeSpan_Object};
    CMetaData m_meta;
    std::unique_ptr<CTavloFileInputStreamBase> m_stream;
};

TEST_F(FactoryTest, MissingFileCreatesNoStream)
{
    // The odd pointer is a marker and is not followed. It shows that a file that can't be opened
    // leaves the caller's pointer untouched; a null start value could not tell this from a written
    // null.
    CTavloFileInputStreamBase* raw = reinterpret_cast<CTavloFileInputStreamBase*>(0x1);
    EXPECT_EQ(CTavloFileInput("/korvalo-no-such-folder/x.tpno")
                  .CreateStream(&raw, m_meta, IConvert::GetDefault(), kVerify_Check),
              kResult_Stream);
    EXPECT_EQ(raw, reinterpret_cast<CTavloFileInputStreamBase*>(0x1));

    // A folder is no file either.
    EXPECT_EQ(CTavloFileInput(m_dir.GetDir()).CreateStream(&raw, m_meta, IConvert::GetDefault(), kVerify_Check),
              kResult_Stream);
    EXPECT_EQ(raw, reinterpret_cast<CTavloFileInputStreamBase*>(0x1));
}

TEST_F(FactoryTest, ChoosesTheStreamByContents)
{
    Bytes version2 = MakeVbin(SVbin());
    // Byte 4 is the low byte of the little-endian header version, so the container now claims
    // version 2.
    version2[4] = 2;
    SVtsp tsp;
    tsp.mainType = 9;
    struct SCase
    {
        const char* name;
        Bytes bytes;
        EResult result;
        EStreamType type;
        unsigned bank;
    };
    // An error result still comes with a stream, as the loop's null check demands. The main type 9
    // of a sound pack wins over the container's bank 3, but a tsp container whose payload is no
    // sound pack keeps 3.
    const SCase cases[] = {
        {"plain bytes", Bytes{1, 2, 3}, kResult_Success, kStreamType_Plain, 0xFFFFFFFF},
        {"container", MakeVbin(SVbin()), kResult_Success, kStreamType_VBIN, 3},
        {"container of version 2 is not read as plain", version2, kResult_Version, kStreamType_VBIN, 0xFFFFFFFF},
        {"bare sound pack", MakeVtsp(tsp), kResult_Success, kStreamType_TSP, 9},
        {"sound pack in a tsp container takes the main type", VbinAround(MakeVtsp(tsp), "tsp", 3), kResult_Success,
         kStreamType_VBIN, 9},
        {"container of type tsp without a sound pack", VbinAround(Bytes(200, 1), "tsp", 3), kResult_Tag,
         kStreamType_VBIN, 3},
        {"short payload in a tpno container", VbinAround(Bytes(10, 1), "tpno", 3), kResult_Tag, kStreamType_VBIN, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_meta = CMetaData();
        EXPECT_EQ(Open(c.bytes, "f.bin"), c.result);
        ASSERT_NE(m_stream, nullptr);
        EXPECT_EQ(m_stream->GetStreamType(), c.type);
        // The bank is compared for these results only; the value in the version 2 row is not
        // tested.
        if (c.result == kResult_Success || c.result == kResult_Tag)
        {
            EXPECT_EQ(m_meta.GetBank(), c.bank);
        }
    }
}

// Format 5 of 0x450 and minor 3 give 5 * 100 + 3 * 10 = 530, but this is used only while the
// container's version is 0xFFFFFFFF; 17 stays 17. In both rows the bank is the sound pack's main
// type 4, not the container's 3.
TEST_F(FactoryTest, PianoContainerVersionFromPayloadOnlyWhenUnset)
{
    SVtsp tsp;
    tsp.firstVersion = 0x450;
    tsp.minor = 3;
    struct SCase
    {
        const char* name;
        uint32_t contentVersion;
        unsigned expected;
    };
    const SCase cases[] = {
        {"unset version from the sound pack", 0xFFFFFFFF, 530},
        {"set version kept", 17, 17},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_meta = CMetaData();
        EXPECT_EQ(Open(VbinAround(MakeVtsp(tsp), "tpno", c.contentVersion), "p.tpno"), kResult_Success);
        EXPECT_EQ(m_meta.GetVersion(), c.expected);
        EXPECT_EQ(m_meta.GetBank(), 4u);
    }
}

TEST_F(FactoryTest, ConverterDecidesTheLocation)
{
    const CFixedConvert fixed;
    struct SCase
    {
        const char* name;
        Bytes bytes;
        EStreamType type;
    };
    const SCase cases[] = {
        {"plain", Bytes{1, 2, 3}, kStreamType_Plain},
        {"container", MakeVbin(SVbin()), kStreamType_VBIN},
        {"sound pack", MakeVtsp(SVtsp()), kStreamType_TSP},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_meta = CMetaData();
        EXPECT_EQ(Open(c.bytes, "c.bin", fixed), kResult_Success);
        EXPECT_EQ(m_meta.GetBank(), 100u + unsigned(c.type));
        EXPECT_EQ(m_meta.GetEntry(), 200u);
    }
    // The default converter refuses with a non-zero result and leaves the bank at 1, so the
    // location read from the file stands.
    unsigned bank = 1, entry = 2;
    EXPECT_NE(IConvert::GetDefault().ConvertLocation(CFileType::s_kTSP, kStreamType_TSP, 0, 5, 6, &bank, &entry), 0);
    EXPECT_EQ(bank, 1u);
}

// The header read alone gives what opening the stream gives, for every shape
// of file; only a CRC that the header does not carry stays unknown.
TEST_F(FactoryTest, HeaderReadMatchesTheStream)
{
    auto cut = [](Bytes b, size_t size) {
        b.resize(size);
        return b;
    };
    SVbin v0;
    v0.headerVersion = 0;
    SVbin emptyV0 = v0;
    emptyV0.payload.clear();
    SVbin noMagic;
    noMagic.type = "tsp";
    Bytes badMagic = MakeVbin(noMagic);
    badMagic[0] = 'X';
    Bytes version2 = MakeVbin(SVbin());
    version2[4] = 2;
    SVtsp tsp;
    tsp.mainType = 9;
    SVtsp piano;
    piano.firstVersion = 0x450;
    // The cut at 40 bytes keeps the CRC field at 24 to 27, yet the CRC counts as unknown because
    // the 44-byte header is incomplete. The cut at 25 leaves one byte behind a version 0 header,
    // too few for its two-byte trailer. At 100 the sound pack loses its entry byte at 124.
    const struct
    {
        const char* name;
        Bytes bytes;
        bool crcInHeader;  // the CRC of version 1
    } cases[] = {
        {"plain bytes", Bytes{1, 2, 3}, false},
        {"empty file", Bytes{}, false},
        {"container of version 1", MakeVbin(SVbin()), true},
        {"container of version 0", MakeVbin(v0), false},
        {"container of version 0 without payload", MakeVbin(emptyV0), false},
        {"container of version 1 cut inside its header", cut(MakeVbin(SVbin()), 40), false},
        {"25 bytes of a container", cut(MakeVbin(v0), 25), false},
        {"container of version 2", version2, false},
        {"container without its tag", badMagic, false},
        {"bare sound pack", MakeVtsp(tsp), false},
        {"sound pack cut in its second header", cut(MakeVtsp(tsp), 100), false},
        {"sound pack in a tsp container", VbinAround(MakeVtsp(tsp), "tsp", 3), true},
        {"piano in a tpno container without version", VbinAround(MakeVtsp(piano), "tpno", 0xFFFFFFFF), true},
        {"tpno container with a short payload", VbinAround(Bytes(10, 1), "tpno", 3), true},
        {"tsp container without a sound pack", VbinAround(Bytes(200, 1), "tsp", 3), true},
    };
    const CFixedConvert fixed;
    // The cast gives both list elements the same pointer type, which the braced list needs.
    for (const auto& c : cases)
        for (IConvert const* convert : {&IConvert::GetDefault(), static_cast<IConvert const*>(&fixed)})
        {
            SCOPED_TRACE(std::string(c.name) + (convert == &fixed ? ", converted" : ""));
            const wxString path = WriteFile(m_dir, "h.tpip", c.bytes);
            CMetaData streamed;
            CTavloFileInputStreamBase* raw = nullptr;
            // Checksums are skipped because ReadMetaData takes no verify choice; both calls must
            // then agree on the result, failures included.
            const EResult opened = CTavloFileInput(path).CreateStream(&raw, streamed, *convert, kVerify_Skip);
            std::unique_ptr<CTavloFileInputStreamBase> stream(raw);
            CMetaData read;
            EXPECT_EQ(CTavloFileInput(path).ReadMetaData(read, *convert), opened);
            EXPECT_EQ(read.GetName(), streamed.GetName());
            EXPECT_EQ(read.GetSize(), streamed.GetSize());
            EXPECT_EQ(read.GetBank(), streamed.GetBank());
            EXPECT_EQ(read.GetEntry(), streamed.GetEntry());
            EXPECT_EQ(read.GetCategory(), streamed.GetCategory());
            EXPECT_EQ(read.GetVersion(), streamed.GetVersion());
            EXPECT_EQ(read.GetFileType().GetString(), streamed.GetFileType().GetString());
            EXPECT_EQ(read.GetDate().IsValid(), streamed.GetDate().IsValid());
            // wxDateTime asserts when the value of an invalid date is asked for.
            if (streamed.GetDate().IsValid())
            {
                EXPECT_EQ(read.GetDate().GetValue(), streamed.GetDate().GetValue());
            }
            // Where the header has no CRC, ReadMetaData must report it as unknown, whatever the
            // stream answers.
            EXPECT_EQ(read.GetCRC(), c.crcInHeader ? streamed.GetCRC() : CMetaData::s_kNone);
        }
    CMetaData none;
    EXPECT_EQ(CTavloFileInput("/korvalo-no-such-folder/x.tpno").ReadMetaData(none, IConvert::GetDefault()),
              kResult_Stream);
    EXPECT_EQ(CTavloFileInput(m_dir.GetDir()).ReadMetaData(none, IConvert::GetDefault()), kResult_Stream);
}
}  // namespace FactoryTests
