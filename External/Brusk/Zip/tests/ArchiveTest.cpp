/*
 * Packs and unpacks archives in temporary folders and checks return codes, files on disk and
 * progress calls: 0 stands for success, 1 for failure and 2 for a cancel from the progress
 * callback. Archives the packer would not write are built byte by byte with CRawZip, saved to the
 * scratch folder and given to UnZip. Contents come from a repeatable generator, so a test can
 * compute the expected bytes again after unpacking. Refusals are checked by listing the whole
 * scratch folder, which also reveals stray files beside the destination.
 */
#include "External/Brusk/Zip/Archive.h"
#include "External/Brusk/Zip/EntryCheck.h"

#include "External/Brusk/Zip/tests/RawZip.h"
#include "instrument-protocol/CRC/CRC.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ArchiveTests
{
namespace fs = std::filesystem;
using ZipTest::CRawZip;

// A fresh folder per test, removed afterwards.
class CScratch
{
public:
    // Takes a unique name from the toolkit and turns it into a folder.
    CScratch()
    {
        const wxString path = wxFileName::CreateTempFileName(wxFileName::GetTempDir() + "/zip-test-");
        // CreateTempFileName leaves an empty file under the name it returns; with that file in
        // place no folder of the same name could be made.
        wxRemoveFile(path);
        m_root = fs::path(path.utf8_string());
        fs::create_directories(m_root);
    }
    ~CScratch()
    {
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor: an exception leaving it would end the whole test program.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    // Joins by the rules of std::filesystem, so rel must be relative; an absolute one would
    // replace the scratch root instead of extending it.
    fs::path operator/(const std::string& rel) const { return m_root / fs::path(rel); }
    const fs::path& Root() const { return m_root; }

private:
    fs::path m_root;
};

wxString Wx(const fs::path& p)
{
    // Expects the path's narrow form to be UTF-8; FromUTF8 gives an empty string for bytes that
    // are not valid UTF-8.
    return wxString::FromUTF8(p.string());
}

// Fills a string from a linear congruential generator, taking the top byte of each state. The same
// size and seed give the same bytes again. Seed 0 starts from x = 1, the first step gives
// 0x41C67EA6, and so the first byte is 0x41, 'A'.
std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes)
    {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// Makes the parent folders first. The stream is a temporary, closed at the end of its statement,
// so the bytes have left its buffer when the function returns.
void WriteFile(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, with no error of its own.
std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets access and modification time and leaves the creation time alone. ASSERT_TRUE needs a
// function returning void, and on failure it leaves only this helper, not the calling test.
void SetModified(const fs::path& p, const wxDateTime& when)
{
    wxFileName name(Wx(p));
    ASSERT_TRUE(name.SetTimes(&when, &when, nullptr));
}

wxDateTime Modified(const fs::path& p)
{
    wxDateTime when;
    wxFileName(Wx(p)).GetTimes(nullptr, &when, nullptr);
    return when;
}

// Every path below a folder, relative to it.
std::set<std::string> Listing(const fs::path& root)
{
    // Folders are listed as well as files, and the set makes comparisons independent of the order
    // in which the file system returns them.
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.insert(fs::relative(e.path(), root).string());
    return out;
}

// Records each reported percentage and replies with whatever "answer" returns. The value is stored
// before the reply is asked for, so the call number counts from 1; clearing "calls" starts the
// count again.
class CProgress : public Brusk::Zip::IZip
{
public:
    std::vector<double> calls;
    // Zero means carry on. A test replaces this function to cancel at a chosen call by returning
    // 1.
    std::function<int(size_t call, double percent)> answer = [](size_t, double) { return 0; };

    int OnProgress(double percent) override
    {
        calls.push_back(percent);
        return answer(calls.size(), percent);
    }
};

// One entry as the toolkit's own zip reader sees it, in plain values that outlive the wxZipEntry
// they were copied from.
struct SEntryInfo
{
    std::string name;
    std::string extra;
    size_t localExtraLen;
    int method;
    // Flag bit 11 (0x800) of the entry, by which a zip file says that the name is stored as UTF-8.
    bool utf8Flag;
};

// Reads the archive with wxZipInputStream directly rather than through CArchive, so a packing
// mistake cannot be hidden by a matching one in unpacking. Entries keep the order in which the
// reader returns them.
std::vector<SEntryInfo> Entries(const fs::path& zipPath)
{
    std::vector<SEntryInfo> out;
    wxFFileInputStream in(Wx(zipPath));
    wxZipInputStream zip(in);
    // GetNextEntry hands over ownership and returns null after the last entry, which ends the
    // loop; reset frees the previous entry after its values have been copied.
    for (std::unique_ptr<wxZipEntry> e(zip.GetNextEntry()); e; e.reset(zip.GetNextEntry()))
        out.push_back({e->GetName(wxPATH_UNIX).utf8_string(), std::string(e->GetExtra(), e->GetExtraLen()),
                       e->GetLocalExtraLen(), e->GetMethod(), (e->GetFlags() & 0x800) != 0});
    return out;
}

// The whole archive is refused before anything is written.
void ExpectRefusedWithNothingWritten(const std::string& zipBytes)
{
    CScratch scratch;
    // The archive lies one folder below the scratch root, so an entry such as "../x" that escaped
    // from in/dest would land at in/x, still within the listing below.
    WriteFile(scratch / "in/refused.zip", zipBytes);
    CProgress progress;
    Brusk::Zip::CArchive archive(Wx(scratch / "in/refused.zip"), progress);
    EXPECT_EQ(archive.UnZip(Wx(scratch / "in/dest")), 1u);
    // Even the destination folder must be absent: the refusal has to come before it is created.
    EXPECT_EQ(Listing(scratch.Root()), (std::set<std::string>{"in", "in/refused.zip"}));
}
}  // namespace ArchiveTests

// Packs four files, inspects the entries with another reader, then unpacks and compares bytes and
// times. Sizes run from empty to more than two 65535-byte pieces, and names include non-ASCII
// folders.
TEST(ZipArchive, RoundTripKeepsUtf8NamesBytesAndOddSeconds)
{
    using namespace ArchiveTests;
    CScratch scratch;
    struct SFile
    {
        const char* rel;
        size_t size;
        int second;
    };
    const SFile files[] = {
        {"Flügel/Stück 1.txt", 70000, 1},
        {"Flügel/Stück 2.txt", 12, 2},
        {"日本/音色.bin", 150000, 59},
        {"plain.txt", 0, 0},
    };
    wxArrayString list;
    for (size_t i = 0; i < std::size(files); ++i)
    {
        const fs::path p = scratch / ("src/" + std::string(files[i].rel));
        WriteFile(p, Pattern(files[i].size, static_cast<unsigned>(i)));
        // Zip times count in steps of two seconds, so odd seconds need the extra marker. Second 59
        // is stored as 58 with marker "1" and must come back as 59.
        SetModified(p, wxDateTime(14, wxDateTime::Mar, 2024, 10, 0, files[i].second));
        list.Add(Wx(p));
    }

    CProgress progress;
    const fs::path zipPath = scratch / "out.zip";
    Brusk::Zip::CArchive archive(Wx(zipPath), progress);
    // The second argument is the folder the stored names are relative to, so "src/" does not
    // appear in them.
    ASSERT_EQ(archive.Zip(list, Wx(scratch / "src")), 0u);
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_DOUBLE_EQ(progress.calls.back(), 100.0);

    const std::vector<SEntryInfo> entries = Entries(zipPath);
    ASSERT_EQ(entries.size(), std::size(files));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE(files[i].rel);
        EXPECT_EQ(entries[i].name, files[i].rel);
        // The marker is written for even seconds too, as "0", and only in the central record: the
        // local extra field stays empty.
        EXPECT_EQ(entries[i].extra, files[i].second % 2 ? "1" : "0");
        EXPECT_EQ(entries[i].localExtraLen, 0u);
        EXPECT_EQ(entries[i].method, wxZIP_METHOD_STORE);
        // Only a name with characters beyond ASCII needs the UTF-8 flag, so "plain.txt" goes
        // without it.
        EXPECT_EQ(entries[i].utf8Flag, std::string(files[i].rel) != "plain.txt");
    }

    // Over an existing file, into a folder that does not exist yet.
    WriteFile(scratch / "dest/deeper/plain.txt", "old contents");
    progress.calls.clear();
    ASSERT_EQ(archive.UnZip(Wx(scratch / "dest/deeper")), 0u);
    EXPECT_DOUBLE_EQ(progress.calls.back(), 100.0);
    for (size_t i = 0; i < std::size(files); ++i)
    {
        SCOPED_TRACE(files[i].rel);
        const fs::path out = scratch / ("dest/deeper/" + std::string(files[i].rel));
        // For plain.txt the expected contents are empty, so the old text must be truncated away,
        // not just written over from the start.
        EXPECT_EQ(ReadFile(out), Pattern(files[i].size, static_cast<unsigned>(i)));
        EXPECT_EQ(Modified(out), wxDateTime(14, wxDateTime::Mar, 2024, 10, 0, files[i].second));
    }
}

// A cancelled packing must neither replace the earlier archive nor leave a half-written one beside
// it.
TEST(ZipArchive, CancelAtTheSecondFileKeepsTheOldArchive)
{
    using namespace ArchiveTests;
    CScratch scratch;
    wxArrayString list;
    for (int i = 0; i < 3; ++i)
    {
        const fs::path p = scratch / ("src/f" + std::to_string(i));
        // In pieces of 65535 bytes, 200000 bytes are three full pieces (196605) and a rest of
        // 3395, hence four calls for each file.
        WriteFile(p, Pattern(200000, i));
        list.Add(Wx(p));
    }
    const fs::path zipPath = scratch / "keep.zip";
    WriteFile(zipPath, "a good archive from before");

    CProgress progress;
    // 200000 bytes are four progress calls; the fifth is the second file's first.
    progress.answer = [](size_t call, double) { return call == 5 ? 1 : 0; };
    Brusk::Zip::CArchive archive(Wx(zipPath), progress);
    EXPECT_EQ(archive.Zip(list, Wx(scratch / "src")), 2u);
    // The call that cancels is also the last one: no further progress is reported after a nonzero
    // answer.
    EXPECT_EQ(progress.calls.size(), 5u);
    EXPECT_EQ(ReadFile(zipPath), "a good archive from before");
    // The listing also proves that no temporary file is left next to the archive.
    EXPECT_EQ(Listing(scratch.Root()), (std::set<std::string>{"keep.zip", "src", "src/f0", "src/f1", "src/f2"}));
}

// Unlike packing, unpacking writes straight to the destination, and what was written before the
// cancel stays.
TEST(ZipArchive, CancelWhileUnpackingLeavesThePartlyWrittenFile)
{
    using namespace ArchiveTests;
    CScratch scratch;
    WriteFile(scratch / "src/a", Pattern(65535 * 3, 1));
    CProgress progress;
    Brusk::Zip::CArchive archive(Wx(scratch / "a.zip"), progress);
    ASSERT_EQ(archive.Zip(wxArrayString(1, Wx(scratch / "src/a")), Wx(scratch / "src")), 0u);

    progress.calls.clear();
    progress.answer = [](size_t call, double) { return call == 2 ? 1 : 0; };
    EXPECT_EQ(archive.UnZip(Wx(scratch / "dest")), 2u);
    // The second call comes after the second piece is written, so the file holds 131070 of its
    // 196605 bytes.
    EXPECT_EQ(fs::file_size(scratch / "dest/a"), 65535u * 2);
}

// With a size that is an exact multiple of the piece length there is no short last piece to mark
// the end. Reaching the end must not count as a read error, nor cause a third, empty progress
// call.
TEST(ZipArchive, EntryOfTwoFullPiecesUnpacksWithoutError)
{
    using namespace ArchiveTests;
    CScratch scratch;
    const std::string bytes = Pattern(65535 * 2, 9);
    WriteFile(scratch / "src/two", bytes);
    CProgress progress;
    Brusk::Zip::CArchive archive(Wx(scratch / "two.zip"), progress);
    ASSERT_EQ(archive.Zip(wxArrayString(1, Wx(scratch / "src/two")), Wx(scratch / "src")), 0u);

    progress.calls.clear();
    ASSERT_EQ(archive.UnZip(Wx(scratch / "dest")), 0u);
    EXPECT_EQ(progress.calls.size(), 2u);
    EXPECT_EQ(ReadFile(scratch / "dest/two"), bytes);
}

// Packing nothing succeeds and writes a file, but unpacking that file reports failure, so callers
// cannot treat an empty archive as a successful round trip.
TEST(ZipArchive, EmptyListMakesAnEmptyArchiveThatDoesNotUnpack)
{
    using namespace ArchiveTests;
    CScratch scratch;
    CProgress progress;
    Brusk::Zip::CArchive archive(Wx(scratch / "empty.zip"), progress);
    EXPECT_EQ(archive.Zip(wxArrayString(), Wx(scratch.Root())), 0u);
    EXPECT_TRUE(fs::exists(scratch / "empty.zip"));
    EXPECT_EQ(archive.UnZip(Wx(scratch / "dest")), 1u);
    EXPECT_TRUE(progress.calls.empty());
}

TEST(ZipArchive, MissingInputsFail)
{
    using namespace ArchiveTests;
    CScratch scratch;
    CProgress progress;
    WriteFile(scratch / "old.zip", "previous");
    Brusk::Zip::CArchive archive(Wx(scratch / "old.zip"), progress);
    // The failure comes from a listed file that does not exist; the archive already at the target
    // must survive it.
    EXPECT_EQ(archive.Zip(wxArrayString(1, Wx(scratch / "nope")), Wx(scratch.Root())), 1u);
    EXPECT_EQ(ReadFile(scratch / "old.zip"), "previous");

    Brusk::Zip::CArchive missing(Wx(scratch / "missing.zip"), progress);
    EXPECT_EQ(missing.UnZip(Wx(scratch / "dest")), 1u);
    // The same file now serves as a bad archive: its eight bytes are fewer than the 22 an end
    // record takes.
    Brusk::Zip::CArchive notZip(Wx(scratch / "old.zip"), progress);
    EXPECT_EQ(notZip.UnZip(Wx(scratch / "dest2")), 1u);
}

// Each case puts one bad entry behind a good one, in both the plain and the ZIP64 form. Names must
// be judged as stored, because a reader that tidies them could hide the climb.
TEST(ZipArchive, HostileEntryNamesWriteNothingOutside)
{
    using namespace ArchiveTests;
    struct SCase
    {
        const char* name;
        std::string entry;
        // Full Unix mode with the file type bits: 0100000 is a regular file, 0120000 a symbolic
        // link and 040000 a folder.
        uint32_t mode;
    };
    const SCase cases[] = {
        {"parent folder", "../x", 0100644},
        {"absolute", "/abs", 0100644},
        {"climb in the middle", "a/../../x", 0100644},
        {"backslash climb", "..\\x", 0100644},
        {"backslash climb in the middle", "a\\..\\..\\x", 0100644},
        {"symbolic link", "link", 0120777},
        {"drive letter", "C:x", 0100644},
        {"folder climb", "../", 040755},
    };
    for (const SCase& c : cases)
        for (const bool zip64 : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (zip64 ? ", ZIP64" : ""));
            CRawZip raw(zip64);
            // Comes first on purpose: if entries were checked one at a time while unpacking, this
            // file would already be on disk when the bad one is met.
            raw.Add("fine.txt", "fine");
            // For a symbolic link the entry's data is the path it points to.
            raw.Add(c.entry, c.mode == 0120777 ? std::string("/etc/passwd") : std::string("escaped"), c.mode);
            ExpectRefusedWithNothingWritten(raw.Bytes());
        }
}

// The limit applies to the sum of the declared sizes and is inclusive: 3000 passes with 3000
// declared, while 2999 refuses the archive before "dest" is created.
TEST(ZipArchive, ByteLimit)
{
    using namespace ArchiveTests;
    // Two entries declaring 3000 bytes together.
    CRawZip raw;
    raw.Add("a", Pattern(1000, 1));
    raw.Add("sub/b", Pattern(2000, 2));
    const struct
    {
        const char* name;
        uint64_t limit;
        unsigned result;
    } cases[] = {
        {"declared total above the limit", 2999, 1},
        {"declared total at the limit", 3000, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CScratch scratch;
        raw.Save(scratch / "in.zip");
        CProgress progress;
        EXPECT_EQ(Brusk::Zip::CArchive(Wx(scratch / "in.zip"), progress).UnZip(Wx(scratch / "dest"), c.limit), c.result);
        const std::set<std::string> unpacked{"in.zip", "dest", "dest/a", "dest/sub", "dest/sub/b"};
        EXPECT_EQ(Listing(scratch.Root()), c.result == 0 ? unpacked : std::set<std::string>{"in.zip"});
    }
}

// Here the declared size is false, so a check of declared totals lets the entry through and only
// counting the bytes really produced can stop it.
TEST(ZipArchive, EntryYieldingMoreThanItDeclaresStops)
{
    using namespace ArchiveTests;
    // A deflate stream of one final stored block of 60000 bytes, in an entry that declares 10.
    const uint16_t length = 60000;
    // The byte 0x01 means last block, stored type. The length and its complement follow, low byte
    // first: 60000 is 0xEA60, giving 60 EA and then 9F 15.
    std::string packed{char(0x01), char(length & 0xFF), char(length >> 8), char(~length & 0xFF),
                       char((~length >> 8) & 0xFF)};
    packed += std::string(length, 'x');

    CScratch scratch;
    CRawZip raw;
    // Method 8 is deflate, and 10 is the unpacked size written into both headers, well under the
    // limit of 1000 passed below.
    raw.Add("bomb", packed, 0100644, "", 8, 10);
    raw.Save(scratch / "in.zip");
    CProgress progress;
    EXPECT_EQ(Brusk::Zip::CArchive(Wx(scratch / "in.zip"), progress).UnZip(Wx(scratch / "dest"), 1000), 1u);
    // Whether a partial file remains is left open; if it does, it may not exceed the declared
    // size.
    if (fs::exists(scratch / "dest/bomb"))
        EXPECT_LE(fs::file_size(scratch / "dest/bomb"), 10u);
}

TEST(ZipArchive, Zip64RecordsUnpack)
{
    using namespace ArchiveTests;
    CScratch scratch;
    CRawZip raw(true);
    // The central extra field becomes a 28-byte ZIP64 field followed by "1", so the marker is
    // found only after the first field is skipped.
    raw.Add("a.txt", "first", 0100644, "1");
    raw.Add("deep/b.bin", Pattern(70000, 3), 0100644, "0");
    raw.Save(scratch / "large.zip");
    CProgress progress;
    Brusk::Zip::CArchive archive(Wx(scratch / "large.zip"), progress);
    ASSERT_EQ(archive.UnZip(Wx(scratch / "dest")), 0u);
    EXPECT_EQ(ReadFile(scratch / "dest/a.txt"), "first");
    EXPECT_EQ(ReadFile(scratch / "dest/deep/b.bin"), Pattern(70000, 3));
    // The time marker after the ZIP64 field still counts.
    EXPECT_EQ(Modified(scratch / "dest/a.txt"), wxDateTime(1, wxDateTime::Jan, 2025, 0, 0, 1));
    EXPECT_EQ(Modified(scratch / "dest/deep/b.bin"), wxDateTime(1, wxDateTime::Jan, 2025, 0, 0, 0));
}

// Changes one byte of a valid archive per case, so each refusal can be traced to a single broken
// field.
TEST(ZipArchive, DamagedZip64RecordsAreRefused)
{
    using namespace ArchiveTests;
    CRawZip raw(true);
    raw.Add("a.txt", "first");
    const std::string good = raw.Bytes();
    // Offsets from the end: the end record (22), the locator (20) and the ZIP64 end record (56).
    const size_t end = good.size() - 22;
    const size_t locator = end - 20;
    const size_t record = locator - 56;
    // The directory's one record ends with its ZIP64 extra field: id, length, three values.
    const size_t zip64ExtraLength = record - 28 + 2;
    // The last central field is 4 bytes of header and 24 of values, ending where the ZIP64 end
    // record starts. Going back 28 reaches its id, and 2 more its length.
    struct SCase
    {
        const char* name;
        size_t at;
        char value;
    };
    // The end record length must be 44, which is 56 less the 12 bytes before the counted part. The
    // directory size is an eight-byte number at offset 40, so a 1 in its top byte at 47 adds 2^56.
    // An extra length of 8 falls short of the 24 bytes needed for two sizes and an offset.
    const SCase cases[] = {
        {"locator signature", locator, 'x'},
        {"ZIP64 end record signature", record, 'x'},
        {"ZIP64 end record length", record + 4, 45},
        {"directory size past the start", record + 47, 1},
        {"ZIP64 extra too short for the saturated fields", zip64ExtraLength, 8},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Offsets are unsigned, so a subtraction below zero would wrap to a huge value; this stops
        // the test before it writes out of bounds.
        ASSERT_LT(c.at, good.size());
        std::string bad = good;
        bad[c.at] = c.value;
        ExpectRefusedWithNothingWritten(bad);
    }
}

// Dots alone are no reason to refuse: only a component that is exactly ".." climbs. "x..y" and
// "..b" are ordinary names, and "./" drops out of the path.
TEST(ZipArchive, HarmlessOddNamesUnpackInside)
{
    using namespace ArchiveTests;
    CScratch scratch;
    CRawZip raw;
    raw.Add("./dot/a", "1");
    raw.Add("x..y/..b", "2");
    raw.Add("deep/er/c", "3");
    raw.Save(scratch / "ok.zip");
    CProgress progress;
    Brusk::Zip::CArchive archive(Wx(scratch / "ok.zip"), progress);
    EXPECT_EQ(archive.UnZip(Wx(scratch / "dest")), 0u);
    EXPECT_EQ(ReadFile(scratch / "dest/dot/a"), "1");
    EXPECT_EQ(ReadFile(scratch / "dest/x..y/..b"), "2");
    EXPECT_EQ(ReadFile(scratch / "dest/deep/er/c"), "3");
}

// Works on entries in memory. The zip time has second 4, and only a lone "1", directly or after
// complete ZIP64 fields, may turn it into 5.
TEST(ZipArchive, ForeignExtraFieldsKeepTheZipTime)
{
    // The field a writer adds for an entry past 4 GiB: id 1, 16 bytes of sizes.
    const std::string zip64 = std::string("\x01\x00\x10\x00", 4) + std::string(16, '\x01');
    struct SCase
    {
        const char* name;
        std::string extra;
        int expectSecond;
    };
    // In the cut case the field announces 16 bytes but only 7 follow its header, marker included.
    // It cannot be skipped, so the final "1" is not taken as a marker.
    const SCase cases[] = {
        {"empty", "", 4},
        {"one byte 1", "1", 5},
        {"one byte 0", "0", 4},
        {"longer than one byte", "11", 4},
        {"other byte", "x", 4},
        {"ZIP64 field, then 1", zip64 + "1", 5},
        {"ZIP64 field, then 0", zip64 + "0", 4},
        {"ZIP64 field alone", zip64, 4},
        {"ZIP64 field cut short, then 1", zip64.substr(0, 10) + "1", 4},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        wxZipEntry entry("n", wxDateTime(1, wxDateTime::Jun, 2023, 8, 30, 4));
        entry.SetExtra(c.extra.data(), c.extra.size());
        wxDateTime modified;
        EXPECT_TRUE(Brusk::Zip::GetZipEntryModDate(&entry, modified));
        EXPECT_EQ(modified, wxDateTime(1, wxDateTime::Jun, 2023, 8, 30, c.expectSecond));
    }
}

// Checks that the directory is found and read in full when it starts before the part of the file
// first searched for the end record.
TEST(ZipArchive, TwentyThousandEntriesUnpackWhereverTheDirectoryLies)
{
    using namespace ArchiveTests;
    constexpr unsigned kEntries = 20000;
    // Puts a thousand files in each folder: 1234 becomes "bank1/sound 1234.txt".
    auto name = [](unsigned i) { return "bank" + std::to_string(i / 1000) + "/sound " + std::to_string(i) + ".txt"; };
    auto line = [](unsigned i) { return "line " + std::to_string(i) + "\n"; };
    // Another writer's timestamp ("UT") and owner ("ux") fields, local and central forms.
    const std::string owner("ux\x0b\x00\x01\x04\xe8\x03\x00\x00\x04\xe8\x03\x00\x00", 15);
    // The local form carries two times and the central form one, so the two extra fields of an
    // entry differ in length. The explicit lengths are needed because the strings contain zero
    // bytes.
    const std::string localStamp("UT\x09\x00\x03\x00\x00\x00\x60\x00\x00\x00\x60", 13);
    const std::string centralStamp("UT\x05\x00\x03\x00\x00\x00\x60", 9);

    enum class EWriter
    {
        kOurs,
        kOther,
        kOtherZip64,
    };
    for (const EWriter writer : {EWriter::kOurs, EWriter::kOther, EWriter::kOtherZip64})
    {
        SCOPED_TRACE(static_cast<int>(writer));
        // Other writers' directories need fewer entries to outgrow the searched end.
        const unsigned entries = writer == EWriter::kOurs ? kEntries : 2000;
        CScratch scratch;
        const fs::path zipPath = scratch / "many.zip";
        CProgress progress;
        Brusk::Zip::CArchive archive(Wx(zipPath), progress);
        if (writer == EWriter::kOurs)
        {
            wxArrayString list;
            list.Alloc(entries);
            for (unsigned i = 0; i < entries; ++i)
            {
                const fs::path p = scratch / ("src/" + name(i));
                // The folder changes only at multiples of 1000, so it is created once per thousand
                // files.
                if (i % 1000 == 0)
                    fs::create_directories(p.parent_path());
                // Unbuffered: a stream's buffer per file costs more than the file here.
                wxFile(Wx(p), wxFile::write).Write(line(i).data(), line(i).size());
                list.Add(Wx(p));
            }
            ASSERT_EQ(archive.Zip(list, Wx(scratch / "src")), 0u);
        }
        else
        {
            CRawZip raw(writer == EWriter::kOtherZip64);
            // Must come before the first Add, since only entries added later receive these fields.
            // They make a central record about 90 bytes long, so 2000 entries give some 180000
            // bytes of directory against 65633 searched.
            raw.SetForeignExtras(localStamp + owner, centralStamp + owner);
            for (unsigned i = 0; i < entries; ++i)
                raw.Add(name(i), line(i));
            raw.Save(zipPath);
        }
        // The directory, about half of the file, is larger than the end searched for the end record.
        ASSERT_GT(fs::file_size(zipPath), 2 * Brusk::Zip::kEndRecordSearch);

        ASSERT_EQ(archive.UnZip(Wx(scratch / "dest")), 0u);
        size_t unpacked = 0;
        for (const auto& e : fs::recursive_directory_iterator(scratch / "dest"))
            unpacked += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(unpacked, entries);
        // Comparing every 97th file keeps the test short; the last entry is not on that step and
        // is compared separately.
        for (unsigned i = 0; i < entries; i += 97)
            EXPECT_EQ(ReadFile(scratch / ("dest/" + name(i))), line(i)) << name(i);
        EXPECT_EQ(ReadFile(scratch / ("dest/" + name(entries - 1))), line(entries - 1));
    }
}

// Runs failing calls with a recording log as the active target and expects it to stay empty, then
// checks that the silence does not reach beyond the archive's own work.
TEST(ZipArchive, FailuresLeaveNothingInTheToolkitLog)
{
    using namespace ArchiveTests;
    // Everything logged through the toolkit; the program shows its own message instead.
    class CRecordingLog : public wxLog
    {
    public:
        std::vector<std::string> records;

    protected:
        void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override
        {
            records.push_back(message.utf8_string());
        }
    };
    CRawZip bomb;
    const uint16_t length = 60000;
    bomb.Add("bomb", std::string{char(0x01), char(length & 0xFF), char(length >> 8), char(~length & 0xFF),
                                 char((~length >> 8) & 0xFF)} + std::string(length, 'x'),
             0100644, "", 8, 10);
    CRawZip tooLong;
    // The name has 304 characters, more than the 255 that common file systems allow, so the entry
    // passes the name check and fails only when its file is created.
    tooLong.Add(std::string(300, 'n') + ".txt", "a name longer than a folder entry may be");
    CRawZip empty;

    struct SCase
    {
        const char* name;
        std::string archive;  // empty: none is written
        bool pack;            // packs a file that is missing instead of unpacking
    };
    const SCase cases[] = {
        {"no archive", "", false},
        {"not an archive", "just some text", false},
        {"an archive without entries", empty.Bytes(), false},
        {"an entry yielding more than it declares", bomb.Bytes(), false},
        {"an entry name too long for the file system", tooLong.Bytes(), false},
        {"a file to pack that is missing", "", true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CScratch scratch;
        if (!c.archive.empty())
            WriteFile(scratch / "in.zip", c.archive);
        CProgress progress;
        Brusk::Zip::CArchive archive(Wx(scratch / "in.zip"), progress);
        CRecordingLog log;
        // The log is a local object that the toolkit must not use after this pass, so the previous
        // target is kept and put back before the object goes out of scope.
        wxLog* const before = wxLog::SetActiveTarget(&log);
        const unsigned result = c.pack ? archive.Zip(wxArrayString(1, Wx(scratch / "missing")), Wx(scratch.Root()))
                                       : archive.UnZip(Wx(scratch / "dest"), 1000);
        // Delivers messages still pending while the recorder is the active target; otherwise they
        // would go to the restored one and be missed.
        wxLog::FlushActive();
        wxLog::SetActiveTarget(before);
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(log.records, std::vector<std::string>{});
    }

    // What the window logs while it hears of progress is logged as ever, and so is everything afterwards.
    CScratch scratch;
    WriteFile(scratch / "src/a", "bytes");
    CProgress progress;
    // Logs from inside the callback, so any muting during packing has to be lifted while the
    // callback runs.
    progress.answer = [](size_t, double) {
        wxLogWarning("from the window");
        return 0;
    };
    CRecordingLog log;
    wxLog* const before = wxLog::SetActiveTarget(&log);
    EXPECT_EQ(Brusk::Zip::CArchive(Wx(scratch / "a.zip"), progress).Zip(wxArrayString(1, Wx(scratch / "src/a")),
                                                                         Wx(scratch / "src")),
              0u);
    wxLogWarning("afterwards");
    wxLog::FlushActive();
    wxLog::SetActiveTarget(before);
    // The five-byte file is packed in one piece with one progress call, so exactly one message
    // comes from the callback, followed by the one logged after packing.
    EXPECT_EQ(log.records, (std::vector<std::string>{"from the window", "afterwards"}));
}
