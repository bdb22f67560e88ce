/*
 * Tests the file cache end to end against real folders: adding, verifying, copying out, trimming,
 * moving and rebuilding. The fixture makes a temporary root with the cache under base, its files
 * in base/Data and its database beside that folder, and puts a hand-moved clock in place of the
 * real one, so times of last use are exact. A typical test lays out files and perhaps a database
 * first, then constructs the cache, which reads what it finds, and at last compares return codes,
 * folder contents and database entries. Large sizes come from sparse files. Asynchronous copies
 * report through an event loop that the test has to run itself, and the full-disk case runs in a
 * forked child.
 */
#include "External/Brusk/FileCache/CacheDatabase.h"
#include "External/Brusk/FileCache/CacheNames.h"
#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/FileStream/Result.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/USB/tests/EventLoop.h"

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace FileCacheTests
{
using Brusk::FileManager::CCacheDatabase;
using Brusk::FileManager::CFileCache;
using Brusk::FileManager::CLocalFile;
using Brusk::FileManager::ICacheCopy;
using Brusk::FileSystem::CFolder;
using FileStreamFixtures::Bytes;
using UsbTestSupport::RunFor;
using UsbTestSupport::RunUntil;

// Unsigned 64-bit on purpose: products such as 10295 * kMiB, about 10.8 thousand million, do not
// fit in 32 bits.
constexpr unsigned long long kMiB = 1ull << 20;

// The time the cache database sees. It stands still until a test moves it, so an entry's time can
// be compared for equality.
wxDateTime s_now;
wxDateTime FixedNow()
{
    return s_now;
}

// Keeps every outcome in order of arrival, so a test can check how often it was called as well as
// with what result.
class CListener : public ICacheCopy
{
public:
    void CacheCopy_OnCompleted(bool ok) override { results.push_back(ok); }
    std::vector<bool> results;
};

// GoogleTest builds a new fixture object for each test, so each one starts with its own root
// folder and an empty Data folder.
class FileCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is a global that tests push forward, so it is set back here; otherwise a
        // test's times would depend on those run before it.
        s_now = wxDateTime(10, wxDateTime::Jun, 2024, 12, 0, 0);
        CCacheDatabase::S_SetClockForTest(&FixedNow);
        ASSERT_TRUE(Brusk::FileSystem::Fix_CreateDir(Data().GetFullPath()));
    }
    // Takes the test clock out again, so code that runs after the test does not go on reading a
    // time that stands still.
    void TearDown() override { CCacheDatabase::S_SetClockForTest(nullptr); }

    wxString Root() const { return m_folder.GetDir(); }
    CFolder Base() const { return CFolder(Root() + wxS("/base")); }
    CFolder Data() const { return CFolder(Base().GetFullPath() + wxS("/Data")); }
    wxString InData(wxString const& name) const { return Data().GetFullPath() + wxS("/") + name; }

    // A failed ASSERT returns from this helper, not from the calling test, which goes on with the
    // failure recorded. An existing file is replaced, and empty bytes leave an empty file.
    static void WriteBytes(wxString const& path, Bytes const& bytes)
    {
        wxFFile file(path, wxS("wb"));
        ASSERT_TRUE(file.IsOpened()) << path;
        ASSERT_EQ(file.Write(bytes.data(), bytes.size()), bytes.size());
    }
    // A file that cannot be opened gives empty bytes, the same as an empty file. Comparing with
    // non-empty content therefore fails cleanly when the file is missing.
    static Bytes ReadBytes(wxString const& path)
    {
        wxFFile file(path, wxS("rb"));
        Bytes bytes(file.IsOpened() ? size_t(file.Length()) : 0);
        if (!bytes.empty())
            file.Read(bytes.data(), bytes.size());
        return bytes;
    }
    // A file of that many bytes that takes no room on disk.
    static void MakeSparse(wxString const& path, unsigned long long size)
    {
        // resize_file needs a file that exists, and starting from an empty one makes the whole
        // content zeros even when the name was in use before.
        WriteBytes(path, Bytes{});
        std::filesystem::resize_file(std::string(path.fn_str()), size);
    }
    // The seed is the first payload byte, so two seeds give files of equal length with different
    // content.
    static Bytes Vbin(uint8_t seed)
    {
        FileStreamFixtures::SVbin v;
        v.type = "tsmp";
        v.payload = Bytes{seed, 2, 3, 4, 5, 6, 7, 8};
        return FileStreamFixtures::MakeVbin(v);
    }
    // Reads the checksum stored in the header, low byte first: 78 56 34 12 at offsets 24 to 27
    // gives 0x12345678. The casts come before the shifts, as a byte promoted to int and shifted by
    // 24 could run into the sign bit. The input must have at least 28 bytes.
    static uint32_t CrcOf(Bytes const& vbin)
    {
        return uint32_t(vbin[24]) | uint32_t(vbin[25]) << 8 | uint32_t(vbin[26]) << 16 | uint32_t(vbin[27]) << 24;
    }

    // Writes the database with the given names, each one second after the last.
    void WriteDb(std::vector<wxString> const& names) const
    {
        CCacheDatabase db(Base().GetFullPath() + wxS("/") + Brusk::FileManager::s_kNameDb);
        // Touch takes its time from the clock, so the clock is borrowed to give the names rising
        // times and then put back. They start in January, months before the June time of the
        // tests, so these entries are older than anything a test touches itself.
        const wxDateTime saved = s_now;
        s_now = wxDateTime(1, wxDateTime::Jan, 2024, 0, 0, 0);
        for (wxString const& name : names)
        {
            db.Touch(name);
            s_now += wxTimeSpan::Seconds(1);
        }
        s_now = saved;
        // The file must be on disk before a test constructs its cache, since that is where the
        // cache gets these times from.
        ASSERT_EQ(db.Write(), CCacheDatabase::kResult_Ok);
    }

    std::set<wxString> DataFiles() const
    {
        std::set<wxString> names;
        wxArrayString found;
        // Without wxDIR_DIRS the search stays in the Data folder itself. Hidden files are asked
        // for too, so a leftover temporary file would show up in the comparisons.
        wxDir::GetAllFiles(Data().GetFullPath(), &found, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
        for (wxString const& path : found)
            names.insert(wxFileName(path).GetFullName());
        return names;
    }

    // The source lies in the root, outside the cache's base folder, so adding it has to make a
    // copy.
    wxString AddSource(wxString const& name, Bytes const& bytes) const
    {
        const wxString path = Root() + wxS("/") + name;
        WriteBytes(path, bytes);
        return path;
    }

    Brusk::FileSystem::CTempFolder m_folder{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
};

TEST_F(FileCacheTest, MaximumStaysWithinItsRange)
{
    struct SCase
    {
        char const* name;
        uint32_t given;
        uint32_t kept;
    };
    // The constructor pulls a value outside the range to the nearest end: 500 becomes 1024 and
    // 200000 becomes 102400. The unit is MiB.
    const SCase construction[] = {
        {"below the minimum", 500, 1024}, {"minimum", 1024, 1024}, {"above the maximum", 200000, 102400}};
    for (SCase const& c : construction)
        EXPECT_EQ(CFileCache(Base(), c.given).GetMaxSize(), c.kept) << c.name;

    CFileCache cache(Base(), 2048);
    // Unlike the constructor, SetMaxSize refuses a value out of range with 2 and keeps the old
    // one. 102401 is just one past the upper end.
    EXPECT_EQ(cache.SetMaxSize(500), 2u);
    EXPECT_EQ(cache.SetMaxSize(102401), 2u);
    EXPECT_EQ(cache.GetMaxSize(), 2048u);
    EXPECT_EQ(cache.SetMaxSize(4096), 0u);
    EXPECT_EQ(cache.GetMaxSize(), 4096u);
    EXPECT_EQ(CFileCache::S_GetDefaultMaxSize(), 51200u);
}

TEST_F(FileCacheTest, CurrentSizeIsTheListedBytesInWholeMiB)
{
    // 1.5 MiB plus 0.5 MiB and one byte is a little over 2 MiB, which reads as 2. Rounding each
    // file down first would give 1, and rounding the sum up would give 3. The .txt file counts
    // although it is not a kind the cache holds.
    MakeSparse(InData(wxS("a.tsmp")), kMiB + kMiB / 2);
    MakeSparse(InData(wxS("b.txt")), kMiB / 2 + 1);
    MakeSparse(InData(wxS("noext")), 5 * kMiB);     // "*.*" leaves it out
    // The entries left out are 5 MiB each, so counting one by mistake would lift the result to at
    // least 7.
    MakeSparse(InData(wxS(".hidden.tsmp")), 5 * kMiB);
    MakeSparse(InData(wxS("Thumbs.db")), 5 * kMiB);
    ASSERT_TRUE(wxMkdir(InData(wxS("folder.tsmp"))));
    CFileCache cache(Base(), 1024);
    EXPECT_EQ(cache.GetCurrentSize(), 2u);
}

// A download worker adds files while the GUI thread adds and looks up others.
TEST_F(FileCacheTest, AddFromTwoThreadsKeepsEveryFile)
{
    CFileCache cache(Base(), 1024);
    std::set<wxString> expected;
    for (int i = 0; i < 16; ++i)
    {
        const wxString name = wxString::Format(wxS("f%d.tsmp"), i);
        WriteBytes(Root() + wxS("/") + name, Vbin(uint8_t(i)));
        expected.insert(name);
    }
    // Starting at 0 or 1 and stepping by 2 splits the names into even and odd, so the two threads
    // never add the same file but do share the folder and the database.
    auto addEvery = [&](int first) {
        for (int i = first; i < 16; i += 2)
            EXPECT_EQ(cache.Add(CLocalFile::S_GetPtr(Root() + wxString::Format(wxS("/f%d.tsmp"), i))), 0u);
    };
    std::thread worker(addEvery, 1);
    addEvery(0);
    bool found = false;
    // These lookups may overlap the worker's adds. Whether a file is found depends on timing, so
    // the answer is not checked; the point is that looking up disturbs nothing.
    for (int i = 0; i < 16; ++i)
        cache.DoesExist(CFileCache::SFileRef{wxString::Format(wxS("f%d.tsmp"), i), 0}, &found);
    // The comparisons below need both halves finished, so the worker has to end first.
    worker.join();
    EXPECT_EQ(DataFiles(), expected);
    for (wxString const& name : expected)
        EXPECT_TRUE(cache.GetDatabase().DoesExist(name)) << name;
}

TEST_F(FileCacheTest, AddResults)
{
    const Bytes good = Vbin(1);
    Bytes broken = good;
    broken.back() ^= 0xFF;  // the header's checksum no longer fits the payload
    struct SCase
    {
        char const* name;
        wxString file;
        Bytes bytes;  // empty: the file is not made
        unsigned result;
    };
    const SCase cases[] = {
        {"cached kind", wxS("good.tsmp"), good, 0},
        {"upper-case extension", wxS("upper.TSMP"), good, 0},
        {"not a cached kind", wxS("good.tpip"), good, 1},
        {"missing", wxS("missing.tsmp"), Bytes{}, 1},
        {"checksum error", wxS("broken.tsmp"), broken, 4},
    };
    CFileCache cache(Base(), 1024);
    for (SCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString path = Root() + wxS("/") + c.file;
        if (!c.bytes.empty())
            WriteBytes(path, c.bytes);
        EXPECT_EQ(cache.Add(CLocalFile::S_GetPtr(path)), c.result);
        // File and database entry must agree: a successful add leaves both, and a refused one
        // leaves neither.
        EXPECT_EQ(wxFileExists(InData(c.file)), c.result == 0);
        EXPECT_EQ(cache.GetDatabase().DoesExist(c.file), c.result == 0);
        if (c.result == 0)
        {
            EXPECT_EQ(ReadBytes(InData(c.file)), c.bytes);
        }
    }
    // Nothing half-made is left beside the cached files.
    EXPECT_EQ(DataFiles(), (std::set<wxString>{wxS("good.tsmp"), wxS("upper.TSMP")}));
}

TEST_F(FileCacheTest, AddingAHeldFileOnlyRenewsItsTime)
{
    const wxString source = AddSource(wxS("s.tsmp"), Vbin(1));
    CFileCache cache(Base(), 1024);
    ASSERT_EQ(cache.Add(CLocalFile::S_GetPtr(source)), 0u);
    // A marker in the cached copy shows whether it is copied again.
    const auto stamp = wxDateTime(1, wxDateTime::Jan, 2020, 0, 0, 0);
    ASSERT_TRUE(wxFileName(InData(wxS("s.tsmp"))).SetTimes(&stamp, &stamp, nullptr));

    // Without this step the renewed time would equal the first one and the check on it would prove
    // nothing.
    s_now += wxTimeSpan::Hours(1);
    EXPECT_EQ(cache.Add(CLocalFile::S_GetPtr(source)), 0u);
    EXPECT_EQ(cache.GetDatabase().GetTime(wxS("s.tsmp")), s_now);
    // A second copy would have given the file a new modification time, so the 2020 stamp shows
    // that it was left alone.
    EXPECT_EQ(wxFileName(InData(wxS("s.tsmp"))).GetModificationTime(), stamp);
}

// The header's checksum is all a lookup reads; the bytes behind it can be
// damaged while it still fits.
TEST_F(FileCacheTest, AHeldCopyWithDamagedBytesIsReplacedByTheAddedFile)
{
    const Bytes good = Vbin(1);
    Bytes bad = good;
    bad.back() ^= 0xFF;
    const wxString source = AddSource(wxS("s.tsmp"), good);
    CFileCache cache(Base(), 1024);
    ASSERT_EQ(cache.Add(CLocalFile::S_GetPtr(source)), 0u);
    // Only the last payload byte differs, so the header and its checksum still look right. The
    // damage shows only when the payload is read and summed.
    WriteBytes(InData(wxS("s.tsmp")), bad);

    // The text starts out filled, so the checks below also show that the call sets or clears it
    // and does not just leave it.
    wxString damaged = wxS("stale");
    s_now += wxTimeSpan::Hours(1);
    EXPECT_EQ(cache.Add(CLocalFile::S_GetPtr(source), &damaged), 0u);
    EXPECT_EQ(ReadBytes(InData(wxS("s.tsmp"))), good);
    EXPECT_EQ(damaged, Brusk::FileStream::GetErrorString(Brusk::FileStream::kResult_Checksum));
    EXPECT_EQ(cache.GetDatabase().GetTime(wxS("s.tsmp")), s_now);

    // A sound copy is kept as it is, and nothing is said of it.
    EXPECT_EQ(cache.Add(CLocalFile::S_GetPtr(source), &damaged), 0u);
    EXPECT_TRUE(damaged.empty()) << damaged;

    // Adding the damaged copy itself takes it out of the cache.
    WriteBytes(InData(wxS("s.tsmp")), bad);
    // Here source and cached copy are the same file, so there is no sound copy to repair it from:
    // the add fails with the checksum result and drops file and entry.
    EXPECT_EQ(cache.Add(CLocalFile::S_GetPtr(InData(wxS("s.tsmp")))), 4u);
    EXPECT_FALSE(wxFileExists(InData(wxS("s.tsmp"))));
    EXPECT_FALSE(cache.GetDatabase().DoesExist(wxS("s.tsmp")));
}

TEST_F(FileCacheTest, VerifyCachedTrustsOnlySoundBytes)
{
    const Bytes good = Vbin(1);
    Bytes bad = good;
    bad.back() ^= 0xFF;
    CFileCache cache(Base(), 1024);
    for (wxString const name : {wxS("good.tsmp"), wxS("bad.tsmp")})
        ASSERT_EQ(cache.Add(CLocalFile::S_GetPtr(AddSource(name, good))), 0u);
    WriteBytes(InData(wxS("bad.tsmp")), bad);
    WriteBytes(InData(wxS("notes.txt")), good);
    struct SCase
    {
        wxString name;
        unsigned result;
        bool kept;  // the file is still in the data folder afterwards
    };
    // Result 4 removes the damaged file, while a file of another kind gives 1 and stays. The name
    // with ../ gives 1 as well; its kept is false because no file lies at that path.
    const SCase cases[] = {
        {wxS("good.tsmp"), 0, true},  {wxS("bad.tsmp"), 4, false},    {wxS("absent.tsmp"), 1, false},
        {wxS("notes.txt"), 1, true}, {wxS("../good.tsmp"), 1, false},
    };
    for (SCase const& c : cases)
    {
        SCOPED_TRACE(c.name.utf8_string());
        wxString why = wxS("stale");
        EXPECT_EQ(cache.VerifyCached(c.name, &why), c.result);
        // Results below 3 clear the text, and those from 3 up must fill it with a reason.
        EXPECT_EQ(why.empty(), c.result < 3) << why;
        EXPECT_EQ(wxFileExists(InData(c.name)), c.kept);
        if (c.result >= 3)
        {
            EXPECT_FALSE(cache.GetDatabase().DoesExist(c.name));
        }
    }

    // Checked once, a copy that changes afterwards is read again.
    const auto old = wxDateTime(1, wxDateTime::Jan, 2020, 0, 0, 0);
    // The damaged bytes have the same length as the good ones, so size cannot give the change
    // away. Setting the time back to 2020 makes sure the rewrite below gets a different
    // modification time, even where file times are coarse.
    ASSERT_TRUE(wxFileName(InData(wxS("good.tsmp"))).SetTimes(&old, &old, nullptr));
    ASSERT_EQ(cache.VerifyCached(wxS("good.tsmp")), 0u);
    WriteBytes(InData(wxS("good.tsmp")), bad);
    EXPECT_EQ(cache.VerifyCached(wxS("good.tsmp")), 4u);
    EXPECT_FALSE(wxFileExists(InData(wxS("good.tsmp"))));
}

TEST_F(FileCacheTest, AFileLargerThanTheRoomIsTrimmedByItsOwnAdd)
{
    // A file of another kind fills the cache; trimming never deletes it, as
    // the database does not know it, so the new file goes again at once.
    MakeSparse(InData(wxS("filler.bin")), 1030 * kMiB);
    const wxString source = AddSource(wxS("new.tsmp"), Vbin(1));
    CFileCache cache(Base(), 1024);
    // The result 0 speaks of the add alone. It does not promise that the file is still held after
    // the trim that follows: 1030 MiB of filler is already 6 over the maximum of 1024.
    EXPECT_EQ(cache.Add(CLocalFile::S_GetPtr(source)), 0u);
    EXPECT_EQ(DataFiles(), (std::set<wxString>{wxS("filler.bin")}));
    EXPECT_FALSE(cache.GetDatabase().DoesExist(wxS("new.tsmp")));
}

// One cache content and what must remain of it. The order of files matters, since it becomes the
// order of last use in the database.
struct STrimCase
{
    char const* name;
    std::vector<std::pair<wxString, unsigned long long>> files;  // oldest first; size 0: no file
    bool clear;
    std::set<wxString> left;
};

TEST_F(FileCacheTest, TrimDeletesTheLeastRecentlyUsedUntilTheCacheFits)
{
    // Rounded down to 104857 bytes, so ten of these fall just short of 1 MiB.
    const unsigned long long tenth = kMiB / 10;
    // The excess is counted in whole MiB, and deleting runs from the oldest until at least that
    // much is gone. With 1025.2 MiB the excess is 1: a.tsmp frees 0.5, b.tsmp brings it to 1.1,
    // and c.tsmp stays. With 1024.7 it is 0, so nothing goes. Clear works the same way with
    // everything as excess: 1.5 MiB counts as 1, so two files of 0.6 go and the third stays, while
    // 0.9 counts as 0.
    const STrimCase cases[] = {
        {"1024.7 MiB deletes nothing", {{wxS("a.tsmp"), 3 * tenth}, {wxS("b.tsmp"), 3 * tenth}, {wxS("big.tsmp"), 1024 * kMiB + tenth + 1}},
         false, {wxS("a.tsmp"), wxS("b.tsmp"), wxS("big.tsmp")}},
        {"1025.2 MiB deletes at least 1 MiB",
         {{wxS("a.tsmp"), 5 * tenth}, {wxS("b.tsmp"), 6 * tenth}, {wxS("c.tsmp"), 2 * tenth}, {wxS("big.tsmp"), 1023 * kMiB + 9 * tenth}},
         false, {wxS("c.tsmp"), wxS("big.tsmp")}},
        {"an entry without its file is dropped without counting",
         {{wxS("gone.tsmp"), 0}, {wxS("a.tsmp"), kMiB}, {wxS("b.tsmp"), kMiB}, {wxS("big.tsmp"), 1023 * kMiB + 5 * tenth}},
         false, {wxS("b.tsmp"), wxS("big.tsmp")}},
        {"files of other kinds are never deleted",
         {{wxS("notes.txt"), kMiB}, {wxS("a.tsmp"), kMiB}, {wxS("big.tsmp"), 1023 * kMiB + 5 * tenth}},
         false, {wxS("notes.txt"), wxS("big.tsmp")}},
        {"clear under 1 MiB deletes nothing", {{wxS("a.tsmp"), 4 * tenth}, {wxS("b.tsmp"), 5 * tenth}}, true,
         {wxS("a.tsmp"), wxS("b.tsmp")}},
        {"clear deletes until the whole MiB is gone", {{wxS("a.tsmp"), 6 * tenth}, {wxS("b.tsmp"), 6 * tenth}, {wxS("c.tsmp"), 3 * tenth}}, true,
         {wxS("c.tsmp")}},
    };
    for (STrimCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one base folder, so files and database of the previous case are wiped
        // first; they would add to the sizes and the entries.
        ASSERT_TRUE(Brusk::FileSystem::Fix_RemoveDirRecursive(Base().GetFullPath()));
        ASSERT_TRUE(Brusk::FileSystem::Fix_CreateDir(Data().GetFullPath()));
        std::vector<wxString> names;
        for (auto const& [name, size] : c.files)
        {
            names.push_back(name);
            // A size of 0 still puts the name into the database below, which makes an entry
            // without a file.
            if (size)
                MakeSparse(InData(name), size);
        }
        // Must come before the cache is constructed. With no database there, the files would get
        // one common time from the folder scan and the intended order would be lost.
        WriteDb(names);
        CFileCache cache(Base(), 1024);
        if (c.clear)
        {
            EXPECT_EQ(cache.Clear(), 0u);
        }
        else
        {
            cache.Trim();
        }
        EXPECT_EQ(DataFiles(), c.left);
        // Deleted files and entries without a file leave the database.
        for (wxString const& name : names)
        {
            if (!c.left.count(name) && name != wxS("notes.txt"))
            {
                EXPECT_FALSE(cache.GetDatabase().DoesExist(name)) << name;
            }
        }
    }
}

TEST_F(FileCacheTest, ManyFilesKeepTheirOrderAcrossARestart)
{
    // Past the 8,193 names an older database kept; KORVALO_LONG_TESTS set
    // takes 30,000 files (a minute under the sanitizers).
    const unsigned count = std::getenv("KORVALO_LONG_TESTS") ? 30000 : 9000;
    // The oldest files have the names at the end of the alphabet; the files
    // add up to 1029.5 MiB, 5 whole MiB over, so the trim takes the oldest
    // until 5 MiB are gone.
    const unsigned long long size = (10295 * kMiB / 10) / count;
    // Rounds up, as deleting stops with the file that reaches the goal: 5242880 / 119945 is 43.7,
    // so 44 files go.
    const unsigned trimmed = unsigned((5 * kMiB + size - 1) / size);
    std::vector<wxString> names;
    const std::filesystem::path data(std::string(Data().GetFullPath().fn_str()));
    // Counts down, so the first and oldest name is the highest. A trim that went by name instead
    // of time would delete the wrong end.
    for (unsigned i = count; i-- > 0;)
    {
        names.push_back(wxString::Format(wxS("s%05u.tsmp"), i));
        const std::filesystem::path path = data / std::string(names.back().fn_str());
        { std::ofstream{path}; }
        std::filesystem::resize_file(path, size);
    }
    // One second per name spreads even 30,000 entries over less than nine hours, so all of them
    // stay well before the clock of the test.
    WriteDb(names);
    std::set<wxString> left(names.begin() + trimmed, names.end());
    {
        // The block ends the cache's life, and with that its database is on disk for the second
        // cache below.
        CFileCache cache(Base(), 1024);
        cache.Trim();
        EXPECT_EQ(DataFiles(), left);
        EXPECT_EQ(cache.GetDatabase().GetCount(), size_t(count - trimmed));
    }

    // Written back when the cache goes: the next start finds every time
    // again. One file grown by 1 MiB puts the cache a whole MiB over, so the
    // next add deletes the next oldest files until 1 MiB is gone, and nothing
    // else.
    MakeSparse(InData(wxS("s00000.tsmp")), size + kMiB);
    CFileCache cache(Base(), 1024);
    EXPECT_EQ(cache.GetDatabase().GetCount(), size_t(count - trimmed));
    EXPECT_EQ(cache.Add(CLocalFile::S_GetPtr(AddSource(wxS("new.tsmp"), Vbin(1)))), 0u);
    left.insert(wxS("new.tsmp"));
    // Rounded up as before: 1048576 / 119945 is 8.7, so 9 more files go.
    const unsigned next = unsigned((kMiB + size - 1) / size);
    for (unsigned i = trimmed; i < trimmed + next; ++i)
        left.erase(names[i]);
    EXPECT_EQ(DataFiles(), left);
}

TEST_F(FileCacheTest, EqualTimesDeleteTheLowestNameFirst)
{
    // b is made before a, so the order of creation cannot be mistaken for the order of names.
    MakeSparse(InData(wxS("b.tsmp")), kMiB);
    MakeSparse(InData(wxS("a.tsmp")), kMiB);
    MakeSparse(InData(wxS("c.tsmp")), kMiB);
    CFileCache cache(Base(), 1024);  // all three get the same time of now
    // 3 + 1022 MiB is 1025, one over the maximum, so a single file of 1 MiB settles it.
    MakeSparse(InData(wxS("big.tsmp")), 1022 * kMiB);  // unknown to the database: never deleted
    cache.Trim();
    EXPECT_EQ(DataFiles(), (std::set<wxString>{wxS("b.tsmp"), wxS("c.tsmp"), wxS("big.tsmp")}));
}

TEST_F(FileCacheTest, TrimmingOffKeepsEverything)
{
    MakeSparse(InData(wxS("a.tsmp")), 2 * kMiB);
    CFileCache cache(Base(), 1024);
    cache.SetTrimEnabled(false);
    // With trimming off, Clear still reports 0 although it deletes nothing.
    EXPECT_EQ(cache.Clear(), 0u);
    EXPECT_EQ(DataFiles(), (std::set<wxString>{wxS("a.tsmp")}));
    cache.SetTrimEnabled(true);
    EXPECT_EQ(cache.Clear(), 0u);
    EXPECT_TRUE(DataFiles().empty());
}

TEST_F(FileCacheTest, ReScanTouchesEveryKindAndDeletesOnlyCachedKinds)
{
    MakeSparse(InData(wxS("a.txt")), kMiB);
    MakeSparse(InData(wxS("b.tsmp")), kMiB / 2);
    // A readable database keeps the constructor from building one out of the folder, so the
    // entries checked below come from the rescan.
    WriteDb({wxS("old.tsmp")});
    CFileCache cache(Base(), 1024);
    s_now += wxTimeSpan::Hours(1);
    EXPECT_EQ(cache.ReScanCacheDirectory(), 0u);
    // The entry for old.tsmp has no file and goes; the two files that are there get entries, the
    // .txt included.
    EXPECT_EQ(cache.GetDatabase().GetCount(), 2u);
    for (wxString const name : {wxS("a.txt"), wxS("b.tsmp")})
        EXPECT_EQ(cache.GetDatabase().GetTime(name), s_now) << name;

    // 1025 MiB, all of one time, so name order: a.txt loses its entry but
    // stays, the cached kinds go; the database is written after the trim.
    MakeSparse(InData(wxS("c.tsmp")), 1023 * kMiB + kMiB / 2);
    EXPECT_EQ(cache.ReScanCacheDirectory(), 0u);
    EXPECT_EQ(DataFiles(), (std::set<wxString>{wxS("a.txt")}));
    // A second database object reads the file while the cache is still alive, so what it finds was
    // written by the rescan and not at the cache's end.
    CCacheDatabase written(Base().GetFullPath() + wxS("/cache_db.xml"));
    ASSERT_EQ(written.Read(), CCacheDatabase::kResult_Ok);
    EXPECT_EQ(written.GetCount(), 0u);
}

TEST_F(FileCacheTest, NamesReachingOutsideTheDataFolderDeleteNothing)
{
    const wxString outside = Root() + wxS("/abs");
    ASSERT_TRUE(wxMkdir(outside));
    ASSERT_TRUE(wxMkdir(InData(wxS("a"))));
    // Three ways for a name to leave the Data folder itself: up through the parent, by an absolute
    // path, and down into a subfolder. The endings are kept ordinary so that the path is what
    // matters.
    const wxString victims[] = {Base().GetFullPath() + wxS("/victim.tsmp"), outside + wxS("/x.tpno"),
                                InData(wxS("a/b.tsmp"))};
    for (wxString const& victim : victims)
        MakeSparse(victim, kMiB);
    // The database names them as a hostile or damaged file would.
    wxFFile db(Base().GetFullPath() + wxS("/cache_db.xml"), wxS("wb"));
    const wxString text = wxS("<root version=\"1\">"
                              "<entry date=\"2020-01-01\" time=\"00:00:00\" name=\"../victim.tsmp\"/>"
                              "<entry date=\"2020-01-01\" time=\"00:00:00\" name=\"") +
                          outside + wxS("/x.tpno\"/>"
                                        "<entry date=\"2020-01-01\" time=\"00:00:00\" name=\"a/b.tsmp\"/></root>");
    ASSERT_TRUE(db.Write(text, wxConvUTF8));
    db.Close();
    // Puts the cache 6 MiB over its maximum, so trimming has a reason to work through the entries
    // above.
    MakeSparse(InData(wxS("big.tsmp")), 1030 * kMiB);

    CFileCache cache(Base(), 1024);
    // The first two calls meet the entries as written by hand. The rescan then takes its entries
    // from the folder, and the last Clear runs on those.
    cache.Trim();
    cache.Clear();
    cache.ReScanCacheDirectory();
    cache.Clear();
    for (wxString const& victim : victims)
        EXPECT_TRUE(wxFileExists(victim)) << victim;

    // Named directly, they are neither held nor removed.
    bool found = true;
    const CFileCache::SFileRef escaping{wxS("../victim.tsmp"), 0xFFFFFFFF};
    EXPECT_EQ(cache.DoesExist(escaping, &found), 0u);
    EXPECT_FALSE(found);
    EXPECT_EQ(cache.Copy(escaping, CLocalFile::S_GetPtr(Root() + wxS("/out.tsmp"))), 1u);
    EXPECT_EQ(cache.Remove(CLocalFile::S_GetPtr(victims[0])), 1u);
    EXPECT_TRUE(wxFileExists(victims[0]));
}

TEST_F(FileCacheTest, CopyOutNeedsTheSameChecksumAndAVerifiedFile)
{
    const Bytes good = Vbin(1);
    const wxString source = AddSource(wxS("s.tsmp"), good);
    CFileCache cache(Base(), 1024);
    ASSERT_EQ(cache.Add(CLocalFile::S_GetPtr(source)), 0u);
    const wxString out = Root() + wxS("/out.tsmp");

    bool found = false;
    // One flipped bit makes it the right name with the wrong checksum, which must count as a
    // different file.
    const CFileCache::SFileRef other{wxS("s.tsmp"), CrcOf(good) ^ 1};
    EXPECT_EQ(cache.DoesExist(other, &found), 0u);
    EXPECT_FALSE(found);
    EXPECT_EQ(cache.Copy(other, CLocalFile::S_GetPtr(out)), 1u);
    CListener listener;
    EXPECT_EQ(cache.CopyAsync(other, CLocalFile::S_GetPtr(out), &listener), 1u);

    const CFileCache::SFileRef same{wxS("s.tsmp"), CrcOf(good)};
    EXPECT_EQ(cache.DoesExist(same, &found), 0u);
    EXPECT_TRUE(found);
    s_now += wxTimeSpan::Hours(1);
    EXPECT_EQ(cache.Copy(same, CLocalFile::S_GetPtr(out)), 0u);
    EXPECT_EQ(ReadBytes(out), good);
    // Copying out counts as use, so it renews the time just as adding does and keeps the file from
    // an early trim.
    EXPECT_EQ(cache.GetDatabase().GetTime(wxS("s.tsmp")), s_now);

    // The cached copy goes bad: the copy out fails and the file leaves the cache.
    Bytes bad = good;
    bad.back() ^= 0xFF;
    WriteBytes(InData(wxS("s.tsmp")), bad);
    cache.ResetFilePtr();
    // The header still carries the expected checksum, so the reference matches and the copy
    // begins; the payload then fails to fit it. No target file may remain, or a caller could take
    // it for a good one.
    EXPECT_EQ(cache.Copy(same, CLocalFile::S_GetPtr(Root() + wxS("/out2.tsmp"))), 4u);
    EXPECT_FALSE(wxFileExists(InData(wxS("s.tsmp"))));
    EXPECT_FALSE(wxFileExists(Root() + wxS("/out2.tsmp")));
    EXPECT_FALSE(cache.GetDatabase().DoesExist(wxS("s.tsmp")));
}

TEST_F(FileCacheTest, CopyAsyncCompletesOnceThroughTheEventLoop)
{
    const Bytes good = Vbin(1);
    CFileCache cache(Base(), 1024);
    ASSERT_EQ(cache.Add(CLocalFile::S_GetPtr(AddSource(wxS("s.tsmp"), good))), 0u);
    const CFileCache::SFileRef ref{wxS("s.tsmp"), CrcOf(good)};

    for (bool failStart : {false, true})
    {
        SCOPED_TRACE(failStart ? "thread cannot start" : "thread runs");
        // A static switch that reaches beyond this cache, so it is set on each round and turned
        // off after the loop.
        Brusk::FileManager::CCopyAsync::S_FailStartForTest(failStart);
        const wxString out = Root() + (failStart ? wxS("/failed.tsmp") : wxS("/out.tsmp"));
        CListener listener;
        // Returns 0 even when the thread cannot start. That failure arrives later through the
        // listener as false, so a caller has one place to handle it.
        ASSERT_EQ(cache.CopyAsync(ref, CLocalFile::S_GetPtr(out), &listener), 0u);
        EXPECT_TRUE(listener.results.empty());  // never from inside the call
        EXPECT_TRUE(RunUntil([&] { return !listener.results.empty(); }));
        // The wait above ends at the first call, so the loop runs a little longer to let a second
        // one show itself.
        RunFor(50);
        EXPECT_EQ(listener.results, std::vector<bool>{!failStart});
        EXPECT_EQ(wxFileExists(out), !failStart);
        if (!failStart)
        {
            EXPECT_EQ(ReadBytes(out), good);
        }
    }
    Brusk::FileManager::CCopyAsync::S_FailStartForTest(false);
}

TEST_F(FileCacheTest, ADetachedListenerIsNeverCalled)
{
    const Bytes good = Vbin(1);
    CFileCache cache(Base(), 1024);
    ASSERT_EQ(cache.Add(CLocalFile::S_GetPtr(AddSource(wxS("s.tsmp"), good))), 0u);
    const CFileCache::SFileRef ref{wxS("s.tsmp"), CrcOf(good)};

    auto gone = std::make_unique<CListener>();
    ASSERT_EQ(cache.CopyAsync(ref, CLocalFile::S_GetPtr(Root() + wxS("/a.tsmp")), gone.get()), 0u);
    cache.DetachCopyListener(gone.get());
    // The listener is destroyed while its copy may still be running; a late call would reach freed
    // memory.
    gone.reset();
    // The detached copy still runs: a new one is refused, so the caller
    // uploads from the instrument.
    CListener next;
    // The event loop has not run since the first copy was started. Detaching took away the
    // listener but did not end the copy or make room for another.
    EXPECT_EQ(cache.CopyAsync(ref, CLocalFile::S_GetPtr(Root() + wxS("/b.tsmp")), &next), 1u);
    EXPECT_TRUE(RunUntil([&] { return wxFileExists(Root() + wxS("/a.tsmp")); }));
    // The file can be there before the copy has been wound up, so the loop gets more time before a
    // new copy is tried.
    RunFor(100);
    EXPECT_TRUE(next.results.empty());

    // Once it has ended, the next copy runs.
    ASSERT_EQ(cache.CopyAsync(ref, CLocalFile::S_GetPtr(Root() + wxS("/b.tsmp")), &next), 0u);
    EXPECT_TRUE(RunUntil([&] { return !next.results.empty(); }));
    EXPECT_EQ(next.results, std::vector<bool>{true});
}

TEST_F(FileCacheTest, ACacheDestroyedDuringACopyTellsNobody)
{
    const Bytes good = Vbin(1);
    // Lives outside the block, so it outlasts the cache and can be asked afterwards whether
    // anything was called.
    CListener listener;
    {
        CFileCache cache(Base(), 1024);
        ASSERT_EQ(cache.Add(CLocalFile::S_GetPtr(AddSource(wxS("s.tsmp"), good))), 0u);
        ASSERT_EQ(cache.CopyAsync({wxS("s.tsmp"), CrcOf(good)}, CLocalFile::S_GetPtr(Root() + wxS("/a.tsmp")), &listener), 0u);
    }
    // Gives a completion that was already on its way time to arrive; checking at once would pass
    // without proving anything.
    RunFor(200);
    EXPECT_TRUE(listener.results.empty());
}

TEST_F(FileCacheTest, SetLocation)
{
    const Bytes good = Vbin(1);
    CFileCache cache(Base(), 1024);
    ASSERT_EQ(cache.Add(CLocalFile::S_GetPtr(AddSource(wxS("s.tsmp"), good))), 0u);
    MakeSparse(InData(wxS("keep.txt")), 10);

    // The current folder, also spelt another way: nothing moves or goes.
    EXPECT_EQ(cache.SetLocation(Base()), 0u);
    EXPECT_EQ(cache.SetLocation(CFolder(Base().GetFullPath() + wxS("/"))), 0u);
    EXPECT_EQ(cache.SetLocation(CFolder(Base().GetFullPath() + wxS("/../base"))), 0u);
    EXPECT_EQ(ReadBytes(InData(wxS("s.tsmp"))), good);

    // A move takes the database and the cached files; other kinds stay.
    const CFolder moved(Root() + wxS("/moved"));
    EXPECT_EQ(cache.SetLocation(moved), 0u);
    EXPECT_EQ(cache.GetLocation().GetFullPath(), moved.GetFullPath());
    EXPECT_EQ(ReadBytes(moved.GetFullPath() + wxS("/Data/s.tsmp")), good);
    EXPECT_TRUE(wxFileExists(moved.GetFullPath() + wxS("/cache_db.xml")));
    EXPECT_FALSE(wxFileExists(InData(wxS("s.tsmp"))));
    EXPECT_FALSE(wxFileExists(Base().GetFullPath() + wxS("/cache_db.xml")));
    EXPECT_TRUE(wxFileExists(InData(wxS("keep.txt"))));
    bool found = false;
    // The lookup goes through the same cache object, which shows that it now works from the new
    // folder and needs no restart.
    EXPECT_EQ(cache.DoesExist({wxS("s.tsmp"), CrcOf(good)}, &found), 0u);
    EXPECT_TRUE(found);
}

TEST_F(FileCacheTest, SetLocationToAnUnusableFolderFromTheDefaultGives5)
{
    // The user's local data folder lies in the home folder.
    const char* old = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    const std::string saved = old ? old : "";
    setenv("HOME", std::string((Root() + wxS("/home")).fn_str()).c_str(), 1);
    {
        // An empty folder name selects the default, which follows HOME at this moment. The block
        // ends the cache before HOME is put back, so its last writes still go below the test's
        // root.
        CFileCache cache(CFolder(wxString()), 1024);
        const CFolder fallback = CFileCache::S_GetDefaultCacheBaseFolder();
        EXPECT_TRUE(fallback.GetFullPath().StartsWith(Root()));
        EXPECT_TRUE(fallback.GetFullPath().EndsWith(wxS("/Cache")));
        EXPECT_EQ(cache.GetLocation().GetFullPath(), fallback.GetFullPath());
        EXPECT_TRUE(wxDirExists(fallback.GetFullPath() + wxS("/Data")));

        // A file where a folder would go stops even a super-user.
        WriteBytes(Root() + wxS("/blocker"), Bytes{1});
        EXPECT_EQ(cache.SetLocation(CFolder(Root() + wxS("/blocker/cache"))), 5u);
        EXPECT_EQ(cache.GetLocation().GetFullPath(), fallback.GetFullPath());
    }
    // A variable that was not set is removed again and not left empty, since programs can tell the
    // two apart.
    if (old)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

// Runs the body in a child process whose files cannot grow past limit bytes,
// as on a disk that runs full, so the limit binds nothing else. The child's
// exit code (-1 when it did not end normally) and what it wrote to the pipe.
std::pair<int, std::string> InChildWithFileLimit(rlim_t limit, const std::function<int(int)>& body)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {-1, ""};
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipeEnds[0]);
        // By default this signal ends the process when a file hits the limit. Ignored, the write
        // fails with an error instead, which is how a full disk looks to the code under test.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit applies to regular files and not to pipes, so the child can still report what
        // happened.
        const rlimit cap{limit, limit};
        setrlimit(RLIMIT_FSIZE, &cap);
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
        // which would otherwise print pending test output twice.
        _exit(body(pipeEnds[1]));
    }
    // The parent has to give up its own writing end, or the read loop would never see the end of
    // the data and would wait forever.
    close(pipeEnds[1]);
    std::string said;
    char buffer[512];
    // Reads to the end before waiting for the child. The other way round, a child with more to say
    // than the pipe holds would block while the parent waits for it.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(got));
    close(pipeEnds[0]);
    int status = 0;
    // Covers a failed fork too: with no child to hold the pipe open, the loop above ends at once
    // and the result is -1.
    if (child == -1 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {-1, said};
    return {WEXITSTATUS(status), said};
}

TEST_F(FileCacheTest, AMoveOntoADiskThatRunsFullLeavesNothingThereAndTheCacheWhereItWas)
{
    // Two small files fit on the target; the large one does not.
    Bytes large = Vbin(3);
    {
        FileStreamFixtures::SVbin v;
        v.type = "tsmp";
        // 64 KiB of payload is well past the limit of 16 KiB used below, while the two small files
        // stay far under it.
        v.payload = Bytes(64 * 1024, 7);
        large = FileStreamFixtures::MakeVbin(v);
    }
    const std::vector<std::pair<wxString, Bytes>> files = {
        {wxS("a.tsmp"), Vbin(1)}, {wxS("b.tsmp"), Vbin(2)}, {wxS("c.tsmp"), large}};
    const wxDateTime added = s_now;
    {
        // This cache ends before the fork, so its database is on disk for the child's own cache to
        // read.
        CFileCache cache(Base(), 1024);
        for (auto const& [name, bytes] : files)
            ASSERT_EQ(cache.Add(CLocalFile::S_GetPtr(AddSource(name, bytes))), 0u);
    }
    const wxString target = Root() + wxS("/full");

    const auto [result, said] = InChildWithFileLimit(16 * 1024, [&](int out) {
        CFileCache cache(Base(), 1024);
        const unsigned moved = cache.SetLocation(CFolder(target));
        // The reason for the failure comes first and the location last, after a line break. The
        // search for a line break followed by the base path below therefore matches the location,
        // not a path named in the reason.
        const std::string text = cache.GetMoveFailure().utf8_string() + "\n" +
                                 cache.GetLocation().GetFullPath().utf8_string();
        // 100 lies outside the results seen here, so a report that could not be sent is not
        // mistaken for an outcome of the move.
        if (write(out, text.data(), text.size()) != ssize_t(text.size()))
            return 100;
        return int(moved);
    });
    EXPECT_EQ(result, 6) << said;
    EXPECT_NE(said.find("could not be moved"), std::string::npos) << said;
    EXPECT_NE(said.find("What was copied there has been removed."), std::string::npos) << said;
    EXPECT_NE(said.find("\n" + Base().GetFullPath().utf8_string()), std::string::npos) << "still at the old place";

    // Nothing of the cache is left on the full disk: the folders the move made are gone again.
    EXPECT_FALSE(wxDirExists(target)) << "target kept";
    EXPECT_FALSE(wxFileExists(target + wxS("/cache_db.xml")));
    EXPECT_FALSE(wxFileExists(target + wxS("/Data/a.tsmp")));

    // The cache at its old place holds every file, with its times of last use.
    s_now += wxTimeSpan::Hours(1);
    CFileCache cache(Base(), 1024);
    for (auto const& [name, bytes] : files)
    {
        EXPECT_EQ(ReadBytes(InData(name)), bytes) << name;
        EXPECT_EQ(cache.GetDatabase().GetTime(name), added) << name;
    }
}

// Test binaries run side by side: none keeps its cache in the user's folder,
// where one would serve or overwrite the files of another.
TEST(FileCacheDefaultFolder, LiesInTheTestProcesssOwnHome)
{
    // The account's entry names the real home folder whatever HOME says, so it can be compared
    // with the one this process uses.
    passwd const* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const wxString home = wxGetHomeDir();
    EXPECT_NE(home, wxString(user->pw_dir));
    EXPECT_TRUE(wxFileName(home).GetFullName().StartsWith(wxS("korvalo-home-"))) << home;
    const wxString folder = CFileCache::S_GetDefaultCacheBaseFolder().GetFullPath();
    EXPECT_TRUE(folder.StartsWith(home + wxS("/"))) << folder;
    ::testing::Test::RecordProperty("cacheFolder", folder.ToStdString());
    // Printed as well, so the folders of binaries run side by side can be compared from their
    // output. The temporary UTF-8 buffer lives until the call has returned.
    printf("cache folder %s\n", static_cast<const char*>(folder.utf8_str()));
}

TEST_F(FileCacheTest, ADamagedDatabaseIsRebuiltFromTheFolder)
{
    MakeSparse(InData(wxS("a.tsmp")), 10);
    MakeSparse(InData(wxS("b.txt")), 10);
    // A file cut off in the middle, one that is well formed but has another version number, and
    // one that is not XML. All three must lead to the same rebuild.
    for (std::string const text : {"<root version=\"1\"><entry", "<root version=\"2\"/>", "\x01\x02garbage"})
    {
        SCOPED_TRACE(text);
        // Opening for writing empties the file, so what the previous round's cache wrote at its
        // end does not mix with this text.
        wxFFile db(Base().GetFullPath() + wxS("/cache_db.xml"), wxS("wb"));
        db.Write(text.data(), text.size());
        db.Close();
        CFileCache cache(Base(), 1024);
        // The rebuild takes in a.tsmp but not b.txt, which is not a kind the cache holds.
        // ReScanCacheDirectory differs here: it gives such files an entry too.
        EXPECT_EQ(cache.GetDatabase().GetCount(), 1u);
        EXPECT_EQ(cache.GetDatabase().GetTime(wxS("a.tsmp")), s_now);
    }
}
}  // namespace FileCacheTests
