/*
 * Exercises the store of last-use times and its XML file, together with the name, number and time
 * parsers behind it. A fixed clock replaces the real one, so a test sets s_now first and then
 * calls Touch to give an entry a known time. Round trips write the file, read it with a second
 * CCacheDatabase on the same path and compare dumps, which cover names, times and order by age at
 * once. Malformed input is written as raw text, so Read is checked apart from Write. The last
 * three tests use no fixture and call the free functions directly.
 */
#include "External/Brusk/FileCache/CacheDatabase.h"
#include "External/Brusk/FileCache/CacheNames.h"
#include "External/Brusk/FileSystem/TempFolder.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace CacheDatabaseTests
{
using Brusk::FileManager::CCacheDatabase;

// The clock hook is a plain function and cannot carry state, so the time it reports lives here.
// SetUp puts it back to one start value, so a test that moves it does not affect the next.
wxDateTime s_now;
wxDateTime FixedNow()
{
    return s_now;
}

class CacheDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_now = wxDateTime(5, wxDateTime::Mar, 2024, 7, 8, 9);
        CCacheDatabase::S_SetClockForTest(&FixedNow);
    }
    // The clock is set through a static function, so without this the fixed time would carry over
    // into later tests of the same process.
    void TearDown() override { CCacheDatabase::S_SetClockForTest(nullptr); }

    wxString DbPath() const { return m_folder.GetDir() + wxS("/") + Brusk::FileManager::s_kNameDb; }

    // Binary mode puts exactly these bytes on disk, and the file closes on return, before a
    // database opens it. A failed ASSERT leaves only this helper; the calling test goes on.
    void WriteFile(std::string const& text) const
    {
        wxFFile file(DbPath(), wxS("wb"));
        ASSERT_TRUE(file.IsOpened());
        ASSERT_TRUE(file.Write(text.data(), text.size()) == text.size());
    }

    // Uses EXPECT because ASSERT needs a function that returns void. Binary mode keeps line ends
    // as written, which the exact text comparison depends on.
    std::string ReadFile() const
    {
        wxFFile file(DbPath(), wxS("rb"));
        wxString text;
        EXPECT_TRUE(file.IsOpened() && file.ReadAll(&text, wxConvUTF8));
        return text.ToStdString(wxConvUTF8);
    }

    // "name=date time" for every entry, oldest first.
    static std::vector<std::string> Dump(CCacheDatabase const& db)
    {
        std::vector<std::string> out;
        for (wxString const& name : db.GetNamesByAge())
            out.push_back((name + wxS("=") + db.GetTime(name).Format(wxS("%Y-%m-%d %H:%M:%S"))).ToStdString(wxConvUTF8));
        return out;
    }

    Brusk::FileSystem::CTempFolder m_folder{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
};

// The name goes in unescaped, so a caller can pass a character reference such as "tab&#9;.tsmp"
// and have the XML parser turn it into a real tab. The default time lies before the clock's start
// value.
std::string Entry(char const* name, char const* date = "2024-01-02", char const* time = "03:04:05")
{
    return std::string("<entry date=\"") + date + "\" time=\"" + time + "\" name=\"" + name + "\"/>";
}

// The closing tag is fixed as root. A row that needs another root element has to build its text by
// hand.
std::string Doc(std::string const& entries, char const* root = "<root version=\"1\">")
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + root + entries + "</root>\n";
}

// One row of the table: the file's text, the number Read must return, and the dump lines it must
// add. The entry the test itself puts in is not listed in entries.
struct SReadCase
{
    char const* name;
    bool exists;
    std::string text;
    int result;
    std::vector<std::string> entries;
};

TEST_F(CacheDatabaseTest, ReadsFilesOfEveryForm)
{
    const std::string old = "=2024-01-02 03:04:05";
    // The extension counts towards the length: 125 + 4 characters make 129, one too many, and 124
    // + 4 make 128, the longest name still read.
    const std::string long129 = std::string(125, 'n') + ".tsm";
    const std::string long128 = std::string(124, 'n') + ".tsm";
    // A bad entry costs only itself and Read still returns 0, while a fault in the document or its
    // version fails the whole read. The truncated row cuts after 60 characters: 39 for the
    // declaration line and 18 for the root tag leave just "<en" of the entry.
    const SReadCase cases[] = {
        {"missing file", false, "", 3, {}},
        {"not XML", true, "this is not XML", 1, {}},
        {"empty file", true, "", 1, {}},
        {"truncated", true, Doc(Entry("a.tsmp")).substr(0, 60), 1, {}},
        {"version 2", true, Doc(Entry("a.tsmp"), "<root version=\"2\">"), 4, {}},
        {"no version", true, Doc(Entry("a.tsmp"), "<root>"), 5, {}},
        {"version not a number", true, Doc(Entry("a.tsmp"), "<root version=\"1x\">"), 5, {}},
        {"root name does not matter", true, "<base version=\"1\">" + Entry("a.tsmp") + "</base>", 0, {"a.tsmp" + old}},
        {"bad time skipped, later read", true,
         Doc(Entry("a.tsmp", "2024-01-02", "25:61:00") + Entry("b.tsmp")), 0, {"b.tsmp" + old}},
        {"missing attribute skipped", true, Doc("<entry name=\"a.tsmp\" date=\"2024-01-02\"/>" + Entry("b.tsmp")), 0,
         {"b.tsmp" + old}},
        {"non-ASCII name skipped", true, Doc(Entry("caf\xc3\xa9.tsmp") + Entry("b.tsmp")), 0, {"b.tsmp" + old}},
        {"129 characters skipped, 128 kept", true, Doc(Entry(long129.c_str()) + Entry(long128.c_str())), 0,
         {long128 + old}},
        {"duplicate keeps the first time", true,
         Doc(Entry("a.tsmp", "2024-01-02", "03:04:05") + Entry("a.tsmp", "2020-01-01", "00:00:00")), 0,
         {"a.tsmp" + old}},
        {"nested and text ignored", true, Doc("text<x><entry date=\"2024-01-02\" time=\"03:04:05\" name=\"c.tsmp\"/></x>" +
                                               Entry("b.tsmp")), 0, {"b.tsmp" + old}},
        {"path-escaping names skipped", true,
         Doc(Entry("../victim.tsmp") + Entry("/abs/x.tpno") + Entry("a/b.tsmp") + Entry("a\\b.tsmp") + Entry("..") +
             Entry("") + Entry("tab&#9;.tsmp") + Entry("ok.tsmp")),
         0, {"ok.tsmp" + old}},
    };
    for (SReadCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All rows share one folder, so the previous row's file must go first; otherwise a row
        // with exists false could read it.
        wxRemoveFile(DbPath());
        if (c.exists)
            WriteFile(c.text);
        CCacheDatabase db(DbPath());
        db.Touch(wxS("held.tsmp"));  // Read adds to the map; a failure leaves it as it was
        const std::string held = "held.tsmp=2024-03-05 07:08:09";
        EXPECT_EQ(int(db.Read()), c.result);
        std::vector<std::string> expected = c.entries;
        // Dumps run from oldest to newest. The rows' surviving entries date from 2024-01-02 and
        // the held one from 2024-03-05, so it belongs last.
        expected.push_back(held);
        EXPECT_EQ(Dump(db), expected);
        // A successful Read leaves the flag down, even after the Touch above and even when entries
        // were skipped. After any other result the flag is up.
        EXPECT_EQ(db.IsChanged(), c.result != 0);
    }
}

TEST_F(CacheDatabaseTest, WritesTheGoldenText)
{
    CCacheDatabase db(DbPath());
    s_now = wxDateTime(1, wxDateTime::Feb, 2023, 17, 5, 9);
    db.Touch(wxS("b.tpno"));
    s_now = wxDateTime(28, wxDateTime::Dec, 2024, 6, 30, 0);
    db.Touch(wxS("a.tsmp4"));
    ASSERT_EQ(db.Write(), CCacheDatabase::kResult_Ok);
    EXPECT_FALSE(db.IsChanged());
    // Pins the format byte for byte: two-space indent, zero-padded fields, a 24-hour clock, and
    // date before time before name. The entry touched last comes first, so the file is neither in
    // touch order nor oldest first.
    EXPECT_EQ(ReadFile(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<root version=\"1\">\n"
              "  <entry date=\"2024-12-28\" time=\"06:30:00\" name=\"a.tsmp4\"/>\n"
              "  <entry date=\"2023-02-01\" time=\"17:05:09\" name=\"b.tpno\"/>\n"
              "</root>\n");

    CCacheDatabase back(DbPath());
    ASSERT_EQ(back.Read(), CCacheDatabase::kResult_Ok);
    EXPECT_EQ(Dump(back), Dump(db));
}

TEST_F(CacheDatabaseTest, EntriesPastTheOldLimitComeBackWithTheirTimes)
{
    CCacheDatabase db(DbPath());
    const wxDateTime start(1, wxDateTime::Jan, 2024, 0, 0, 0);
    constexpr int kCount = 9000;
    for (int i = 0; i < kCount; ++i)
    {
        // The names at the end of the alphabet are the oldest.
        s_now = start + wxTimeSpan::Seconds(kCount - i);
        // The file keeps whole seconds, so entries lie one second apart to stay distinct after the
        // round trip. Index 0 gets 02:30:00 and index 8999 gets 00:00:01, which makes s08999.tsmp
        // the oldest.
        db.Touch(wxString::Format(wxS("s%05d.tsmp"), i));
    }
    ASSERT_EQ(db.Write(), CCacheDatabase::kResult_Ok);

    CCacheDatabase back(DbPath());
    ASSERT_EQ(back.Read(), CCacheDatabase::kResult_Ok);
    EXPECT_EQ(back.GetCount(), size_t(kCount));
    EXPECT_EQ(Dump(back), Dump(db));
    wxString oldest;
    ASSERT_TRUE(back.GetOldestEntry(oldest));
    EXPECT_EQ(oldest, wxS("s08999.tsmp"));
}

TEST_F(CacheDatabaseTest, NonAsciiNameStaysInMemoryButIsNeverWritten)
{
    CCacheDatabase db(DbPath());
    const wxString foreign = wxString::FromUTF8("caf\xc3\xa9.tsmp");
    db.Touch(foreign);
    db.Touch(wxS("plain.tsmp"));
    EXPECT_TRUE(db.DoesExist(foreign));
    ASSERT_EQ(db.Write(), CCacheDatabase::kResult_Ok);
    // Write leaves the entry out of the file without dropping it from the map or reporting a
    // failure. Its time of last use is therefore gone once a new database reads the file.
    EXPECT_TRUE(db.DoesExist(foreign));

    CCacheDatabase back(DbPath());
    ASSERT_EQ(back.Read(), CCacheDatabase::kResult_Ok);
    EXPECT_FALSE(back.DoesExist(foreign));
    EXPECT_TRUE(back.DoesExist(wxS("plain.tsmp")));
}

TEST_F(CacheDatabaseTest, OldestEntryIsTheEarliestTimeThenTheLowestName)
{
    CCacheDatabase db(DbPath());
    wxString name;
    EXPECT_FALSE(db.GetOldestEntry(name));

    // The touch order c, a, b differs from the name order, so only a tie broken by name gives
    // a.tsmp.
    for (wxString const n : {wxS("c.tsmp"), wxS("a.tsmp"), wxS("b.tsmp")})
        db.Touch(n);  // one second for all three
    ASSERT_TRUE(db.GetOldestEntry(name));
    EXPECT_EQ(name, wxS("a.tsmp"));

    // Moves a.tsmp to the newest place. b and c still share the old second, and b wins by name.
    s_now += wxTimeSpan::Seconds(1);
    db.Touch(wxS("a.tsmp"));
    ASSERT_TRUE(db.GetOldestEntry(name));
    EXPECT_EQ(name, wxS("b.tsmp"));
    // With the clock set back a day, the entry touched last is the oldest: age follows the stored
    // time, not the order of calls.
    s_now -= wxTimeSpan::Days(1);
    db.Touch(wxS("z.tsmp"));
    ASSERT_TRUE(db.GetOldestEntry(name));
    EXPECT_EQ(name, wxS("z.tsmp"));

    // The walk order Trim uses agrees with repeated GetOldestEntry and Remove.
    std::vector<wxString> walked;
    // The walk empties the map, so it runs on a copy and ends when GetOldestEntry returns false.
    // The order here is z, b, c, a.
    CCacheDatabase copy = db;
    while (copy.GetOldestEntry(name))
    {
        walked.push_back(name);
        copy.Remove(name);
    }
    EXPECT_EQ(db.GetNamesByAge(), walked);
}

TEST_F(CacheDatabaseTest, ChangedFlagFollowsEveryChangeAndWrite)
{
    CCacheDatabase db(DbPath());
    EXPECT_FALSE(db.IsChanged());
    EXPECT_EQ(db.WriteIfChanged(), CCacheDatabase::kResult_Ok);
    EXPECT_FALSE(wxFileExists(DbPath()));  // unchanged: nothing written

    // Even removing a name that is not there raises the flag, so the next WriteIfChanged creates a
    // file with no entries.
    db.Remove(wxS("absent.tsmp"));
    EXPECT_TRUE(db.IsChanged());
    EXPECT_EQ(db.WriteIfChanged(), CCacheDatabase::kResult_Ok);
    EXPECT_TRUE(wxFileExists(DbPath()));
    EXPECT_FALSE(db.IsChanged());

    // Touch has already raised the flag, so the last check shows that RemoveAll does not lower it.
    db.Touch(wxS("a.tsmp"));
    db.RemoveAll();
    EXPECT_EQ(db.GetCount(), 0u);
    EXPECT_TRUE(db.IsChanged());
}

TEST_F(CacheDatabaseTest, FailedWriteKeepsTheOldFileAndTheFlag)
{
    WriteFile(Doc(Entry("old.tsmp")));
    CCacheDatabase missingFolder(m_folder.GetDir() + wxS("/no/such/folder/cache_db.xml"));
    missingFolder.Touch(wxS("a.tsmp"));
    EXPECT_EQ(missingFolder.Write(), CCacheDatabase::kResult_NotWritten);
    EXPECT_TRUE(missingFolder.IsChanged());
    // WriteIfChanged clears the flag before it tries.
    EXPECT_EQ(missingFolder.WriteIfChanged(), CCacheDatabase::kResult_NotWritten);
    EXPECT_FALSE(missingFolder.IsChanged());

    // A folder in the way of the file: the write fails and leaves no temporary file behind.
    const wxString blocked = m_folder.GetDir() + wxS("/blocked.xml");
    ASSERT_TRUE(wxMkdir(blocked));
    CCacheDatabase db(blocked);
    db.Touch(wxS("a.tsmp"));
    EXPECT_EQ(db.Write(), CCacheDatabase::kResult_NotWritten);
    wxArrayString left;
    // With wxDIR_FILES alone the listing stays in this folder and leaves out directories, so
    // blocked.xml is not counted.
    wxDir::GetAllFiles(m_folder.GetDir(), &left, wxEmptyString, wxDIR_FILES);
    EXPECT_EQ(left.size(), 1u);  // only the untouched database
}

// The quick read of the written form agrees with the free-form parser, also
// around leap days and daylight-saving changes in several zones.
TEST(CacheDatabaseTime, WrittenFormReadsAsTheFreeFormParserDoes)
{
    // The table holds no expected values; they come from ParseDateTime in the same zone. 02:30 on
    // 2024-03-31 does not exist in Berlin and on 2024-10-27 occurs twice; 02:30 on 2024-03-10 and
    // 01:30 on 2024-11-03 are the same two cases for New York.
    const char* const texts[][2] = {
        {"2024-01-02", "03:04:05"}, {"2024-02-29", "23:59:59"}, {"2023-02-29", "12:00:00"},
        {"2024-13-02", "03:04:05"}, {"2024-01-02", "24:00:00"}, {"2024-01-02", "03:04:60"},
        {"2024-1-2", "3:4:5"},      {"1899-12-31", "00:00:00"}, {"2024-03-31", "02:30:00"},
        {"2024-10-27", "02:30:00"}, {"2024-03-10", "02:30:00"}, {"2024-11-03", "01:30:00"},
        {"2024-01-02", "25:61:00"}, {"not a date", "03:04:05"}, {"2024-01-02", ""},
    };
    // The text is copied because setenv may invalidate the pointer getenv returned. Afterwards the
    // pointer serves only to tell an unset variable from an empty one.
    const char* oldZone = std::getenv("TZ");
    const std::string saved = oldZone ? oldZone : "";
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"})
    {
        // The C library takes up a changed TZ reliably only after tzset, so the two calls belong
        // together, here and when the zone is restored.
        setenv("TZ", zone, 1);
        tzset();
        for (auto const& text : texts)
        {
            SCOPED_TRACE(std::string(zone) + " " + text[0] + " " + text[1]);
            wxDateTime expected;
            wxString::const_iterator end;
            const wxString joined = wxString(text[0]) + wxS(" ") + text[1];
            const bool valid = expected.ParseDateTime(joined, &end) && expected.IsValid();
            wxDateTime got;
            ASSERT_EQ(Brusk::FileManager::ParseLastUse(text[0], text[1], &got), valid);
            if (valid)
            {
                EXPECT_EQ(got, expected);
            }
        }
    }
    if (oldZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(CacheNames, PlainFileNames)
{
    struct SCase
    {
        char const* name;
        wxString text;
        bool plain;
    };
    // Dots are refused only when they are the whole name, so a leading dot passes. A backslash is
    // refused on every platform, also where it does not separate folders. The \x7f escape ends at
    // the dot, which is not a hex digit.
    const SCase cases[] = {
        {"ordinary", wxS("Grand Piano.tpno"), true},
        {"leading dot", wxS(".hidden.tsmp"), true},
        {"empty", wxS(""), false},
        {"dot", wxS("."), false},
        {"dot dot", wxS(".."), false},
        {"parent prefix", wxS("../victim.tsmp"), false},
        {"absolute", wxS("/abs/x.tpno"), false},
        {"sub folder", wxS("a/b.tsmp"), false},
        {"backslash", wxS("a\\b.tsmp"), false},
        {"newline", wxS("a\nb.tsmp"), false},
        {"delete character", wxS("a\x7f.tsmp"), false},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(Brusk::FileManager::IsPlainFileName(c.text), c.plain) << c.name;
}

TEST(CacheNames, GetPropValLongTakesOnlyWholeNumbers)
{
    wxXmlNode node(wxXML_ELEMENT_NODE, wxS("root"));
    node.AddAttribute(wxS("good"), wxS("42"));
    node.AddAttribute(wxS("bad"), wxS("4x"));
    // Starting from 7 shows that the first call stores its result. The later checks show that a
    // failed call leaves the value alone: "4x" gives neither 4 nor 0.
    long value = 7;
    EXPECT_TRUE(Brusk::FileManager::GetPropValLong(&node, wxS("good"), &value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(Brusk::FileManager::GetPropValLong(&node, wxS("bad"), &value));
    EXPECT_FALSE(Brusk::FileManager::GetPropValLong(&node, wxS("none"), &value));
    EXPECT_EQ(value, 42);
}
}  // namespace CacheDatabaseTests
