/*
 * Writes containers and plain files to a temporary folder and follows one file object through
 * header read, open, checksum, removal and release. A file object keeps state between calls: the
 * last result, the metadata and whether the CRC is known. The order of calls therefore matters in
 * these tests, and several damage or delete the file between two calls to show which call goes
 * back to disk. The last tests leave the disk alone and count references through the handle,
 * including those of the shared object behind an empty handle.
 */
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"

#include "External/Brusk/FileStream/TavloFileStream.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

using namespace Brusk::FileManager;
using namespace Brusk::FileStream;
using Brusk::FileSystem::CFileType;
using Brusk::FileSystem::CTempFolder;

namespace
{
// The value the tests expect for a bank, entry, category or CRC that is not known.
constexpr unsigned kNone = 0xFFFFFFFF;
// Corrupt overwrites the byte at index 2, here 0x33, with 0x5A. A changed payload must keep at
// least three bytes and a different value there, or the damage would not take place.
const FileStreamFixtures::Bytes kPayload = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};

class LocalFileTest : public ::testing::Test
{
protected:
    wxString Path(wxString const& name) const { return m_dir.GetDir() + "/" + name; }

    // A container written by the product's own writer.
    wxString WriteVbin(wxString const& name, RUZUFileOutputStream::EVersion version)
    {
        const wxString path = Path(name);
        // FirstHeaderRead expects 3, 7, 512 and 0x00020001 back as bank, entry, version and
        // category. The name "x" does not come back: the CRC test reads "lazy" from lazy.tpip.
        CMetaData meta(3, 7, "x", kNone, unsigned(kPayload.size()), CFileType::s_kTPIP, wxDateTime::Now(), 512,
                       0x00020001);
        RUZUFileOutputStream writer(path, meta, version);
        writer.Write(kPayload.data(), kPayload.size());
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and do not compile
        // in a function that returns one.
        EXPECT_TRUE(writer.Close());
        return path;
    }

    wxString WriteText(wxString const& name, std::string const& text)
    {
        std::ofstream(Path(name).ToStdString()) << text;
        return Path(name);
    }

    // Flips one payload byte in place (the header stays readable).
    static void Corrupt(wxString const& path, size_t headerSize)
    {
        // Opening for both input and output keeps the existing content; output alone would empty
        // the file. With a header of 24 bytes the write lands at offset 26, and the length stays
        // the same.
        std::fstream file(path.ToStdString(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(headerSize + 2));
        file.put(char(0x5A));
    }

    CTempFolder m_dir{CTempFolder::kLifeSpan_Object};
};

// One row of FirstHeaderRead. The values from bank to crc are compared only when the result is a
// success, so in the failing rows they are mere fillers.
struct SFirstRead
{
    const char* name;
    int fixture;  // 0 none, 1 VBIN v0, 2 VBIN v1, 3 text, 4 VBIN of a header version this reader refuses
    EResult result;
    unsigned bank;
    unsigned category;
    unsigned version;
    unsigned crc;
    bool updateAdvice;
};

TEST_F(LocalFileTest, FirstHeaderRead)
{
    // Also expected for the version 0 container, which stores no CRC: computing it from the
    // payload must give the same value.
    const unsigned v1Crc = FileStreamFixtures::PayloadCrc(kPayload);
    const SFirstRead cases[] = {
        {"missing file", 0, kResult_Stream, kNone, kNone, kNone, kNone, false},
        {"version 0 container", 1, kResult_Success, 3, 0x00020001, 512, v1Crc, false},
        {"version 1 container", 2, kResult_Success, 3, 0x00020001, 512, v1Crc, false},
        {"foreign file read as plain", 3, kResult_Success, kNone, kNone, 0, kNone, false},
        {"unsupported container version", 4, kResult_Version, kNone, kNone, kNone, kNone, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Stays in place for fixture 0, as no branch below writes this file.
        wxString path = Path("missing.tpno");
        if (c.fixture == 1)
            path = WriteVbin("v0.tpip", RUZUFileOutputStream::kVersion_0);
        else if (c.fixture == 2)
            path = WriteVbin("v1.tpip", RUZUFileOutputStream::kVersion_1);
        else if (c.fixture == 3)
            path = WriteText("notes.txt", "hello");
        else if (c.fixture == 4)
        {
            FileStreamFixtures::SVbin v;
            v.headerVersion = 2;
            path = FileStreamFixtures::WriteFile(m_dir, "v2.tpip", FileStreamFixtures::MakeVbin(v));
        }

        CLocalFilePtr file = CLocalFile::S_GetPtr(path);
        // An unread file holds kResult_Error while its text says "No error", so the text alone
        // does not tell an unread file from one read successfully.
        EXPECT_EQ(file->GetLastResult(), kResult_Error) << "unread";
        EXPECT_EQ(file->GetErrorString(), "No error");

        // Starts with a result that no row expects, so a call that left it untouched would fail
        // the comparison.
        EResult result = kResult_Internal;
        CMetaData* meta = file->GetMetaData(&result);
        // Metadata comes back after a failed read too; callers have to look at the result, not at
        // the pointer, to know whether it was filled.
        ASSERT_NE(meta, nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(file->GetErrorString(), c.result == kResult_Success ? wxString("No error") : GetErrorString(c.result));
        // The long text starts with "Unable to open file" even after a success, so it is fit for
        // display only once the result is known to be a failure.
        const wxString longText = file->GetErrorStringLong();
        EXPECT_TRUE(longText.StartsWith("Unable to open file " + file->GetFullName() + ": ")) << longText;
        EXPECT_EQ(longText.Contains("Please make sure that you are running the latest version of "), c.updateAdvice);
        if (c.result != kResult_Success)
            continue;
        EXPECT_EQ(meta->GetBank(), c.bank);
        EXPECT_EQ(meta->GetEntry(), c.bank == kNone ? kNone : 7u);
        EXPECT_EQ(meta->GetCategory(), c.category);
        EXPECT_EQ(meta->GetVersion(), c.version);
        EXPECT_EQ(meta->GetCRC(), c.crc);
        EXPECT_EQ(file->GetMetaData(), meta) << "a second request reads nothing";
    }
}

TEST_F(LocalFileTest, OpenAfterTheHeaderReadGivesAnOpenStream)
{
    CLocalFilePtr file = CLocalFile::S_GetPtr(WriteVbin("a.tpip", RUZUFileOutputStream::kVersion_1));
    // Has to come before Open: it creates the stream and leaves it closed, which is the state Open
    // must cope with.
    file->GetMetaData();
    EResult result = kResult_Internal;
    CTavloFileInputStreamBase* stream = file->Open(&result, kVerify_Skip);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(result, kResult_Success);
    EXPECT_TRUE(stream->IsOpen()) << "Open re-opens the stream the header read closed";
    file->Close();
    // Uses the pointer from before Close, which closes the stream without deleting it.
    EXPECT_FALSE(stream->IsOpen());
}

// The version-0 container carries no CRC: it is computed at the first request
// (a file damaged after the header read shows it), then kept.
TEST_F(LocalFileTest, Version0CrcComputedOnFirstRequestOnly)
{
    const wxString path = WriteVbin("lazy.tpip", RUZUFileOutputStream::kVersion_0);
    CLocalFilePtr damaged = CLocalFile::S_GetPtr(path);
    // Reads the header while the file is still whole. The damage below must come after this line,
    // so that the error can only stem from the later CRC request.
    ASSERT_EQ(damaged->GetMetaData()->GetName(), "lazy");
    CLocalFilePtr intact = CLocalFile::S_GetPtr(WriteVbin("lazy2.tpip", RUZUFileOutputStream::kVersion_0));
    CMetaData* meta = intact->GetMetaData();
    EXPECT_FALSE(intact->IsCRCKnown());

    Corrupt(path, 24);
    // GetCRC can return only a number, so a failed check shows as kNone here and its reason is
    // left in the file's last result.
    EXPECT_EQ(damaged->GetMetaData()->GetCRC(), kNone);
    EXPECT_EQ(damaged->GetLastResult(), kResult_Checksum);

    EXPECT_EQ(meta->GetCRC(), FileStreamFixtures::PayloadCrc(kPayload));
    EXPECT_TRUE(intact->IsCRCKnown());
    // With the file gone a second computation could not succeed, so the equal value below must be
    // the one kept.
    ASSERT_TRUE(wxRemoveFile(intact->GetFullPath()));
    EXPECT_EQ(meta->GetCRC(), FileStreamFixtures::PayloadCrc(kPayload)) << "not read again";
}

TEST_F(LocalFileTest, VerifiedOpenRereadsAFileReadUnverifiedOnce)
{
    const wxString path = WriteVbin("verify.tpip", RUZUFileOutputStream::kVersion_0);
    CLocalFilePtr file = CLocalFile::S_GetPtr(path);
    // This header read does not verify the payload, so the verified open that follows cannot rely
    // on it and has to read the file again.
    ASSERT_EQ(file->GetMetaData()->GetBank(), 3u);
    EResult result = kResult_Internal;
    ASSERT_NE(file->Open(&result, kVerify_Check), nullptr);
    EXPECT_EQ(result, kResult_Success);
    EXPECT_TRUE(file->IsCRCKnown());
    file->Close();

    // Damage after the verified read goes unnoticed: the file is not read again.
    Corrupt(path, 24);
    EXPECT_NE(file->Open(&result, kVerify_Check), nullptr);
    EXPECT_EQ(result, kResult_Success);

    // A new object for the same damaged path knows nothing of the earlier verified read, so its
    // own verified open has to find the damage.
    CLocalFilePtr fresh = CLocalFile::S_GetPtr(path);
    fresh->GetMetaData(&result);
    EXPECT_EQ(result, kResult_Success) << "the unverified header read passes";
    fresh->Open(&result, kVerify_Check);
    EXPECT_EQ(result, kResult_Checksum) << "the verified open reads again and checks";
    EXPECT_EQ(fresh->GetErrorString(), "Checksum error (File seems broken)");
    EXPECT_FALSE(fresh->GetErrorStringLong().Contains("latest version"));
}

TEST_F(LocalFileTest, RemoveForgetsAndDeletes)
{
    const wxString path = WriteVbin("gone.tpip", RUZUFileOutputStream::kVersion_1);
    CLocalFilePtr file = CLocalFile::S_GetPtr(path);
    EResult result = kResult_Internal;
    // Gives Remove something to forget: after this open the CRC is known. The file is not closed
    // before Remove is called.
    file->Open(&result, kVerify_Check);
    ASSERT_TRUE(file->IsCRCKnown());
    EXPECT_TRUE(file->Remove());
    EXPECT_FALSE(wxFileExists(path));
    // The same result as for a file not yet read, see FirstHeaderRead.
    EXPECT_EQ(file->GetLastResult(), kResult_Error);
    EXPECT_FALSE(file->IsCRCKnown());
    file->GetMetaData(&result);
    EXPECT_NE(result, kResult_Success) << "read afresh";
}

// Reports its own destruction through a flag of the test, which must outlive the object. The
// handle deletes it as a CLocalFile, and the virtual destructor makes that reach this one.
class CProbeFile : public CLocalFile
{
public:
    explicit CProbeFile(bool* deleted) : m_deleted(deleted) {}
    ~CProbeFile() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

TEST(LocalFilePtr, CountedFileDiesAtTheLastRelease)
{
    bool deleted = false;
    // An optional lets the test end each handle at a chosen line instead of at the end of the
    // scope. The unnamed handle it is built from is gone after this statement and does not add to
    // the count of 3 below.
    std::optional<CLocalFilePtr> first(CLocalFilePtr(new CProbeFile(&deleted)));
    std::optional<CLocalFilePtr> second(*first);
    std::optional<CLocalFilePtr> third;
    third = *first;
    EXPECT_EQ((*first)->GetRefCnt(), 3);
    third.reset();
    second.reset();
    EXPECT_FALSE(deleted);
    first.reset();
    EXPECT_TRUE(deleted);
}

TEST(LocalFilePtr, DummySurvivesEveryRelease)
{
    // The unnamed handle dies on this line, yet the address stays good for comparison because the
    // shared object outlives its handles.
    CLocalFile* dummy = CLocalFilePtr().Get();
    // A release too many in each round would lower the count step by step; three rounds and the
    // final count of 2 would expose it. Assigning b to c also makes a handle leave a counted file
    // for the shared one.
    for (int round = 0; round < 3; ++round)
    {
        CLocalFilePtr a;
        CLocalFilePtr b(a);
        CLocalFilePtr c = CLocalFile::S_GetPtr("x");
        c = b;
        EXPECT_EQ(c.Get(), dummy);
    }
    CLocalFilePtr last;
    EXPECT_EQ(last.Get(), dummy);
    EXPECT_EQ(last->GetRefCnt(), 2) << "one reference no handle owns, plus this one";
    EXPECT_EQ(last->GetFullPath(), "");
}

TEST(LocalFilePtr, SelfAssignmentKeepsTheCount)
{
    CLocalFilePtr file = CLocalFile::S_GetPtr("self.tpno");
    CLocalFilePtr& same = file;
    // Both sides are the same handle with the sole reference. Releasing the old file before taking
    // the new one would bring the count to 0 and delete the file still in use.
    file = same;
    EXPECT_EQ(file->GetRefCnt(), 1);
    EXPECT_EQ(file->GetFullName(), "self.tpno");
}
}  // namespace
