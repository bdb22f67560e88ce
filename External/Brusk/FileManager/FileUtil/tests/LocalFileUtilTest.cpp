/*
 * Exercises rewriting the bank and entry stored in an instrument file's header, and reading the
 * main type of a sound pack. The fixture writes small generated files into its temporary folder,
 * and the tests compare bytes, header fields and result codes before and after each call. The
 * ".temp" path beside the file matters throughout: it must be gone after a success, and a folder
 * in its place must make the update fail.
 */
#include "External/Brusk/FileManager/FileUtil/LocalFileUtil.h"

#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/TempFolder.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

namespace LocalFileUtilTests
{
using namespace Brusk::FileManager;
using namespace Brusk::FileStream;
using namespace FileStreamFixtures;
using Brusk::FileSystem::CTempFolder;

class LocalFileUtilTest : public ::testing::Test
{
protected:
    wxString Vbin(std::string const& name)
    {
        SVbin v;
        v.payload = m_payload;
        return WriteFile(m_dir, name, MakeVbin(v));
    }
    CTempFolder m_dir{CTempFolder::kLifeSpan_Object};
    Bytes m_payload = Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0x55, 0xAA};
};

TEST_F(LocalFileUtilTest, SameLocationWritesNothing)
{
    const wxString path = Vbin("same.tpip");
    const Bytes before = ReadFile(path);
    // The generated file already names bank 3 and entry 7, so success here must come without a
    // byte changing.
    EXPECT_EQ(Util::S_UpdateMetaDataLocation(path, 3, 7, kVerify_Skip), kResult_Success);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(wxFileName::Exists(path + wxS(".temp")));
}

TEST_F(LocalFileUtilTest, NewLocationKeepsPayloadAndChecksum)
{
    const wxString path = Vbin("moved.tpip");
    CLocalFilePtr file = CLocalFile::S_GetPtr(path);
    // This read fills the cached header before the update. Without it the header would first be
    // read afterwards, and a stale cache could not show.
    ASSERT_EQ(file->GetMetaData()->GetBank(), 3u);
    ASSERT_EQ(Util::S_UpdateMetaDataLocation(file, 5, 11, kVerify_Check), kResult_Success);

    // The local file reads the new header, not what it had cached.
    CMetaData const* meta = file->GetMetaData();
    EXPECT_EQ(meta->GetBank(), 5u);
    EXPECT_EQ(meta->GetEntry(), 11u);
    EXPECT_EQ(meta->GetCRC(), PayloadCrc(m_payload));
    const Bytes after = ReadFile(path);
    // Guards the iterator arithmetic below, which would step before the start of a shorter file.
    ASSERT_GE(after.size(), m_payload.size());
    // The payload is compared as the last 12 bytes, so the check does not depend on the header's
    // length.
    EXPECT_TRUE(std::equal(m_payload.begin(), m_payload.end(), after.end() - m_payload.size()));
    EXPECT_FALSE(wxFileName::Exists(path + wxS(".temp")));
}

TEST_F(LocalFileUtilTest, BlockedCopyLeavesTheOriginalWhole)
{
    const wxString path = Vbin("blocked.tpip");
    const Bytes before = ReadFile(path);
    // A folder with the temporary name keeps a file from being created there.
    ASSERT_TRUE(wxFileName::Mkdir(path + wxS(".temp")));
    EXPECT_NE(Util::S_UpdateMetaDataLocation(path, 5, 11, kVerify_Skip), kResult_Success);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(wxFileName::DirExists(path + wxS(".temp"))) << "the folder in the way is not touched";
}

TEST_F(LocalFileUtilTest, UnreadableFileGivesTheOpenError)
{
    EXPECT_NE(Util::S_UpdateMetaDataLocation(m_dir.GetDir() + wxS("/missing.tpip"), 1, 1, kVerify_Skip),
              kResult_Success);
}

TEST_F(LocalFileUtilTest, MainTypeOfSoundPacksOnly)
{
    SVtsp pack;
    pack.mainType = 9;
    const wxString tsp = WriteFile(m_dir, "pack.tsp", MakeVtsp(pack));
    int type = -1;
    ASSERT_TRUE(Util::GetMainType(CLocalFile::S_GetPtr(tsp), &type));
    EXPECT_EQ(type, 9);

    // Back to -1, so that the final check can tell an untouched value from the 9 read above.
    type = -1;
    EXPECT_FALSE(Util::GetMainType(Vbin("plain.tpip"), &type));
    EXPECT_FALSE(Util::GetMainType(m_dir.GetDir() + wxS("/missing.tsp"), &type));
    EXPECT_EQ(type, -1) << "a failure leaves the out-value alone";
}
}  // namespace LocalFileUtilTests
