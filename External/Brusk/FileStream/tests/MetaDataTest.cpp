/*
 * Checks CMetaData's unknown values and lazy CRC, the error texts, and the plain streams that read
 * and write a file without a container. Opening a plain input stream fills the caller's meta data
 * from the path and the file, which is why these tests pass a meta object in and inspect it
 * afterwards. Temporary files live in a folder object declared before the stream, so the stream is
 * gone before the folder.
 */
#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/FileStream/TavloFileStream.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Brusk::FileStream;
using namespace FileStreamFixtures;

namespace MetaDataTests
{
TEST(FileStreamResult, Texts)
{
    struct SCase
    {
        int code;
        const char* text;
    };
    // Codes without a text of their own, such as 19, 1000 and -1, share the text of 12, so a bad
    // code still gives a message.
    const SCase cases[] = {
        {0, "Success"},
        {3, "Checksum error (File seems broken)"},
        {12, "Undefined error"},
        {17, "File is too small"},
        {18, "Stream type error"},
        {19, "Undefined error"},
        {1000, "Undefined error"},
        {-1, "Undefined error"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GetErrorString(EResult(c.code)), wxString(c.text));
    }
}

TEST(MetaData, DefaultsAndInit)
{
    CMetaData meta;
    EXPECT_EQ(meta.GetCRC(), 0xFFFFFFFFu);
    EXPECT_EQ(meta.GetLazyCRC(), &s_defaultHook);
    EXPECT_FALSE(meta.GetDate().IsValid());
    // Null brings back the default hook instead of being stored, so GetCRC still has a hook to
    // ask.
    meta.SetLazyCRC(nullptr);
    EXPECT_EQ(meta.GetLazyCRC(), &s_defaultHook);
    EXPECT_EQ(meta.GetCRC(), 0xFFFFFFFFu);

    meta.SetBank(2);
    meta.SetEntry(9);
    meta.SetName("Grand");
    meta.SetVersion(4);
    // Init does not give a fresh object: bank and entry survive, and the date becomes the valid
    // time 0, where the constructor leaves it invalid.
    meta.Init();
    EXPECT_EQ(meta.GetBank(), 2u);
    EXPECT_EQ(meta.GetEntry(), 9u);
    EXPECT_TRUE(meta.GetName().empty());
    EXPECT_EQ(meta.GetVersion(), 0xFFFFFFFFu);
    ASSERT_TRUE(meta.GetDate().IsValid());
    EXPECT_EQ(meta.GetDate().GetTicks(), 0);
}

// Reports success even when its answer is 0xFFFFFFFF, so the value alone has to tell that the CRC
// is unknown.
class CCountingHook : public CMetaData::ILazyCRC
{
public:
    explicit CCountingHook(unsigned answer) : m_answer(answer) {}
    EResult LazyCRC_GetCRC(unsigned int* crc) override
    {
        ++calls;
        *crc = m_answer;
        return kResult_Success;
    }
    int calls = 0;

private:
    unsigned m_answer;
};

TEST(MetaData, LazyCrcAskedOnlyUntilKnown)
{
    struct SCase
    {
        const char* name;
        unsigned answer;
        int callsAfterThree;
    };
    // The unknown value is not cached, so three reads ask three times, while 0 is stored like
    // another CRC and asked for once.
    const SCase cases[] = {
        {"known answer is cached", 0x1234ABCD, 1},
        {"zero is a CRC too", 0, 1},
        {"unknown answer asks again", 0xFFFFFFFF, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CCountingHook hook(c.answer);
        CMetaData meta;
        meta.SetLazyCRC(&hook);
        EXPECT_EQ(hook.calls, 0);  // never asked before it is wanted
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(meta.GetCRC(), c.answer);
        EXPECT_EQ(hook.calls, c.callsAfterThree);

        // The copy shares the hook pointer; the hook is a local here and has to outlive both
        // objects.
        CMetaData copy(meta);
        EXPECT_EQ(copy.GetLazyCRC(), meta.GetLazyCRC());
    }
    CCountingHook hook(5);
    CMetaData known;
    // A CRC set beforehand keeps the hook from being asked.
    known.SetCRC(77);
    known.SetLazyCRC(&hook);
    EXPECT_EQ(known.GetCRC(), 77u);
    EXPECT_EQ(hook.calls, 0);
}

TEST(PlainStream, FillsMetaDataFromThePath)
{
    Brusk::FileSystem::CTempFolder dir(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString path = WriteFile(dir, "Grand Piano.tsmp3", Bytes{1, 2, 3, 4, 5});
    CMetaData meta;
    // Planted to show that opening the stream leaves a known CRC alone while it fills in name,
    // type, version, size and date.
    meta.SetCRC(99);
    CTavloFileInputStream stream(path, meta);
    EXPECT_EQ(stream.GetResult(), kResult_Success);
    EXPECT_EQ(stream.GetStreamType(), kStreamType_Plain);
    EXPECT_EQ(meta.GetName(), wxString("Grand Piano"));
    EXPECT_EQ(meta.GetFileType(), Brusk::FileSystem::CFileType::s_kTSMP);
    EXPECT_EQ(meta.GetVersion(), 0u);
    EXPECT_EQ(meta.GetBank(), 0xFFFFFFFFu);
    EXPECT_EQ(meta.GetEntry(), 0xFFFFFFFFu);
    EXPECT_EQ(meta.GetCategory(), 0xFFFFFFFFu);
    EXPECT_EQ(meta.GetSize(), 5u);
    EXPECT_EQ(meta.GetCRC(), 99u);
    EXPECT_TRUE(meta.GetDate().IsValid());
}

TEST(PlainStream, MissingFileGivesStreamError)
{
    CMetaData meta;
    CTavloFileInputStream stream("/korvalo-no-such-folder/Lost.tpno", meta);
    EXPECT_EQ(stream.GetResult(), kResult_Stream);
    EXPECT_FALSE(stream.IsOk());
    // The name comes from the path, so it is filled in even though the file could not be opened.
    EXPECT_EQ(meta.GetName(), wxString("Lost"));
    char byte;
    EXPECT_EQ(stream.Read(&byte, 1).LastRead(), 0u);
}

TEST(PlainStream, CloseAndOpenContinueAtThePosition)
{
    Brusk::FileSystem::CTempFolder dir(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString path = WriteFile(dir, "a.tpno", Bytes{10, 11, 12, 13, 14, 15});
    CMetaData meta;
    CTavloFileInputStream stream(path, meta);
    uint8_t two[2];
    stream.Read(two, 2);
    EXPECT_EQ(stream.Close(), kResult_Success);
    EXPECT_FALSE(stream.IsOpen());
    // A read on the closed stream delivers nothing and must not move the position, as the reopened
    // stream goes on at 2.
    EXPECT_EQ(stream.Read(two, 2).LastRead(), 0u);
    EXPECT_EQ(stream.Open(), kResult_Success);
    EXPECT_EQ(stream.GetPos(), 2);
    ASSERT_EQ(stream.Read(two, 2).LastRead(), 2u);
    EXPECT_EQ(two[0], 12);
    EXPECT_EQ(two[1], 13);
    EXPECT_EQ(stream.Open(), kResult_Success);  // already open
    EXPECT_EQ(stream.GetSize(), 6);
}

// A read that runs past the end of the file gives the bytes there, zeros in
// the rest of the buffer, and a stream that is no longer in order.
TEST(PlainStream, ReadPastTheEndGivesWhatIsThereAndZeros)
{
    Brusk::FileSystem::CTempFolder dir(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString path = WriteFile(dir, "b.tpno", Bytes{7, 8, 9});
    CMetaData meta;
    CTavloFileInputStream stream(path, meta);
    uint8_t one = 0;
    ASSERT_EQ(stream.Read(&one, 1).LastRead(), 1u);
    EXPECT_EQ(one, 7);
    // The filler 0xAA shows that the zeros are written by the read and were not there before.
    uint8_t rest[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(stream.Read(rest, sizeof rest).LastRead(), 2u);
    const uint8_t expected[5] = {8, 9, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(rest, expected, sizeof rest));
    EXPECT_FALSE(stream.GetStream().IsOk());
}
}  // namespace MetaDataTests

namespace MetaDataTests
{
// The plain writer base leaves IsOk and LastWrite to its subclass.
class CPlainWriter : public CTavloFileOutputStreamBase
{
public:
    using CTavloFileOutputStreamBase::CTavloFileOutputStreamBase;
    bool IsOk() const override { return GetResult() == kResult_Success; }
    size_t LastWrite() const override { return 0; }
};

TEST(PlainStream, OutputBaseWritesAndSeeks)
{
    Brusk::FileSystem::CTempFolder dir(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString path = dir.GetDir() + "/out.tpno";
    const CMetaData meta;
    {
        // The inner block ends the writer's life before the file is read back.
        CPlainWriter writer(path, meta);
        EXPECT_EQ(writer.GetStreamType(), kStreamType_Plain);
        const uint8_t bytes[] = {1, 2, 3, 4};
        writer.Write(bytes, 4);
        EXPECT_EQ(writer.GetPos(), 4);
        // Going back overwrites in place and does not cut the file: 9 replaces the byte at
        // position 1, and 3 and 4 stay.
        EXPECT_EQ(writer.SetPos(1), 1);
        const uint8_t nine = 9;
        writer.Write(&nine, 1);
        EXPECT_TRUE(writer.Close());
        EXPECT_TRUE(writer.Close());  // closing twice is harmless
    }
    EXPECT_EQ(ReadFile(path), (Bytes{1, 9, 3, 4}));
}
}  // namespace MetaDataTests
