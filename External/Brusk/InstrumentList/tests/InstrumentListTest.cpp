/*
 * Exercises the catalogue of sound names through its public calls and through the XML file it
 * leaves behind. Names go in by Sniff or by a file written beforehand, and come out by hash lookup
 * or as the text of the saved file. Running the exit hooks stands for the end of a program run,
 * after which the next S_Get begins a new run by reading the file. Order therefore matters: a
 * prepared file must be in place before the first S_Get of a run, and newly sniffed names can be
 * looked for in the file only after the hooks have run.
 */
#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/InstrumentList/BuiltInNames.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "instrument-protocol/Common/Hash.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filename.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace InstrumentListTests
{
using Brusk::CInstrumentList;

// Lookups go by hash alone, so the tests hash the narrow bytes of a name with the same function
// the catalogue is expected to use.
uint32_t H(std::string const& text)
{
    return Pellix::Hash::Get(text.c_str());
}

// Goes through S_Get, so the first call after EndRun also creates the catalogue anew and reads the
// file. An unknown hash yields "", which differs from the name asked for and gives false.
bool Has(CInstrumentList::EMap map, std::string const& name)
{
    return std::string(CInstrumentList::S_Get().GetName(map, H(name))) == name;
}

struct SEntry
{
    // Kept as text so that a case can write values a number could not express, such as "0x1".
    std::string map;
    std::string name;
};

// Each test gets an empty catalogue whose file lives in its own temporary
// folder; ending the "run" (the exit hooks) writes the file and releases it.
class CatalogueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ends a catalogue left over from earlier before the path changes; otherwise its names
        // would still be known in this test.
        Brusk::CAppExit::S_OnAppExit();
        m_path = m_folder.GetDir() + wxFILE_SEP_PATH + wxS("sniffed_names.xml");
        CInstrumentList::S_SetFileNameForTests(m_path);
    }
    void TearDown() override
    {
        // The hooks run while the test's path is still in force, so that the write goes to the
        // temporary folder. Restoring the default path first would send test names to the user
        // data folder.
        Brusk::CAppExit::S_OnAppExit();
        // Undoes the read-only mode that one of the tests sets on the file.
        wxFileName(m_path).SetPermissions(wxPOSIX_USER_READ | wxPOSIX_USER_WRITE);
        CInstrumentList::S_SetFileNameForTests(wxString());
    }

    static void EndRun() { Brusk::CAppExit::S_OnAppExit(); }

    void WriteFile(std::string const& text)
    {
        wxFFile file(m_path, "wb");
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_TRUE(file.IsOpened());
        file.Write(text.data(), text.size());
    }

    // The values are pasted in without XML escaping, so names given here must not contain quotes,
    // ampersands or angle brackets.
    void WriteEntries(std::string const& version, std::vector<SEntry> const& entries)
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root version=\"" + version + "\">\n";
        for (SEntry const& e : entries)
            text += "  <entry map=\"" + e.map + "\" name=\"" + e.name + "\"/>\n";
        WriteFile(text + "</root>\n");
    }

    std::string ReadFile() const
    {
        wxFFile file(m_path, "rb");
        wxString text;
        file.ReadAll(&text);
        return text.ToStdString();
    }

    Brusk::FileSystem::CTempFolder m_folder{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
    wxString m_path;
};

TEST_F(CatalogueTest, BuiltInTablesKeepTheirLayoutRules)
{
    // A generic lambda, because the two tables are arrays of different field widths. A failed
    // ASSERT leaves only the lambda, so the second table is still checked after a failure in the
    // first.
    auto check = [](auto const& table, size_t width, CInstrumentList::EMap map) {
        std::set<uint32_t> hashes;
        for (auto const& field : table)
        {
            // strnlen stops at the width, so a field without its zero gives length == width and
            // fails the next check instead of being read past its end. With width 56 a name may
            // have at most 55 characters.
            const size_t length = strnlen(field, width);
            ASSERT_LT(length, width) << "a field must keep its terminating zero";
            for (size_t i = length; i < width; ++i)
                ASSERT_EQ(field[i], 0) << field;
            // insert reports false for a hash already in the set; two names sharing one could not
            // be told apart by a lookup.
            EXPECT_TRUE(hashes.insert(Pellix::Hash::Get(field)).second) << "shared hash: " << field;
            EXPECT_STREQ(CInstrumentList::S_Get().GetName(map, Pellix::Hash::Get(field)), field);
        }
    };
    check(Brusk::g_instrListPiano, 56, CInstrumentList::kMapPiano);
    check(Brusk::g_instrListSampLib, 60, CInstrumentList::kMapSampLib);
}

TEST_F(CatalogueTest, UnknownHashGivesEmptyName)
{
    EXPECT_STREQ(CInstrumentList::S_Get().GetName(CInstrumentList::kMapPiano, H("Nothing Like This 9.9")), "");
    // 2 is one past the last map. The lookup must answer such a value like an unknown hash.
    EXPECT_STREQ(CInstrumentList::S_Get().GetName(CInstrumentList::EMap(2), 1), "");
}

TEST_F(CatalogueTest, GetMapKnowsTheTwoSoundPartitions)
{
    struct SCase
    {
        char const* name;
        wxString partition;
        bool known;
        CInstrumentList::EMap map;
    } const cases[] = {
        {"piano", wxS("Piano"), true, CInstrumentList::kMapPiano},
        {"sample library", wxS("Samp Lib"), true, CInstrumentList::kMapSampLib},
        {"case matters", wxS("piano"), false, CInstrumentList::EMap(7)},
        {"other partition", wxS("Program"), false, CInstrumentList::EMap(7)},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 7 belongs to no map, so finding it again after the call shows that GetMap left the
        // variable untouched.
        CInstrumentList::EMap map = CInstrumentList::EMap(7);
        EXPECT_EQ(CInstrumentList::GetMap(c.partition, map), c.known);
        EXPECT_EQ(map, c.map);
    }
}

TEST_F(CatalogueTest, SniffRecordsLowerMinorVersions)
{
    CInstrumentList& list = CInstrumentList::S_Get();
    list.Sniff(CInstrumentList::kMapPiano, wxS("Foo 1.2"));
    for (char const* name : {"Foo 1.2", "Foo 1.1", "Foo 1.0"})
        EXPECT_TRUE(Has(CInstrumentList::kMapPiano, name)) << name;
    EXPECT_FALSE(Has(CInstrumentList::kMapSampLib, "Foo 1.1")) << "the other map stays untouched";

    // Lower versions are filled in only from 99 downwards: 1.150 itself is recorded, then 1.99 to
    // 1.0, while 1.100 to 1.149 remain unknown.
    list.Sniff(CInstrumentList::kMapSampLib, wxS("Foo 1.150"));
    EXPECT_TRUE(Has(CInstrumentList::kMapSampLib, "Foo 1.150"));
    for (int minor = 0; minor <= 99; ++minor)
        EXPECT_TRUE(Has(CInstrumentList::kMapSampLib, "Foo 1." + std::to_string(minor))) << minor;
    EXPECT_FALSE(Has(CInstrumentList::kMapSampLib, "Foo 1.100"));
    EXPECT_FALSE(Has(CInstrumentList::kMapSampLib, "Foo 1.149"));

    // Without a dot the 12 is part of the name and not a version, so nothing is counted down from
    // it.
    list.Sniff(CInstrumentList::kMapPiano, wxS("Tines 12"));
    EXPECT_TRUE(Has(CInstrumentList::kMapPiano, "Tines 12"));
    EXPECT_FALSE(Has(CInstrumentList::kMapPiano, "Tines 11"));

    // Names beyond ASCII are recorded in the C library's encoding, versions included.
    const wxString grand = wxString::FromUTF8("Fl\xC3\xBCgel 2.1");
    list.Sniff(CInstrumentList::kMapPiano, grand);
    for (wxString const& name : {grand, wxString::FromUTF8("Fl\xC3\xBCgel 2.0")})
    {
        // The hash is taken over bytes, so the expected name must be converted to the same
        // encoding the catalogue records; in another encoding the same letters would give another
        // hash.
        const wxCharBuffer narrow = name.mb_str(wxConvLibc);
        EXPECT_TRUE(Has(CInstrumentList::kMapPiano, narrow.data() ? narrow.data() : "")) << name;
    }
}

TEST_F(CatalogueTest, FileListsNewestFirstAndSkipsBuiltInNames)
{
    CInstrumentList& list = CInstrumentList::S_Get();
    list.Sniff(CInstrumentList::kMapPiano, wxS("Alpha"));
    list.Sniff(CInstrumentList::kMapSampLib, wxS("Beta"));
    // A factory name is sniffed as well, to show below that it does not get into the file.
    list.Sniff(CInstrumentList::kMapPiano, wxString::FromAscii(Brusk::g_instrListPiano[0]));
    EndRun();

    const std::string text = ReadFile();
    const size_t alpha = text.find("<entry map=\"0\" name=\"Alpha\"/>");
    const size_t beta = text.find("<entry map=\"1\" name=\"Beta\"/>");
    ASSERT_NE(alpha, std::string::npos) << text;
    ASSERT_NE(beta, std::string::npos) << text;
    // Beta was sniffed after Alpha, so it must stand at the smaller offset.
    EXPECT_LT(beta, alpha);
    EXPECT_EQ(text.find(Brusk::g_instrListPiano[0]), std::string::npos);
    EXPECT_NE(text.find("<root version=\"1\">\n  <entry"), std::string::npos) << "indented by two";

    EXPECT_TRUE(Has(CInstrumentList::kMapPiano, "Alpha")) << "read back in the next run";
    EXPECT_TRUE(Has(CInstrumentList::kMapSampLib, "Beta"));
}

// The same name has the same hash in both maps, so a duplicate must be judged by map and hash
// together; by hash alone the second "Twin" would be lost.
TEST_F(CatalogueTest, SameNameInBothMapsComesBackInBoth)
{
    CInstrumentList::S_Get().Sniff(CInstrumentList::kMapPiano, wxS("Twin"));
    CInstrumentList::S_Get().Sniff(CInstrumentList::kMapSampLib, wxS("Twin"));
    EndRun();
    EXPECT_TRUE(Has(CInstrumentList::kMapPiano, "Twin"));
    EXPECT_TRUE(Has(CInstrumentList::kMapSampLib, "Twin"));
}

TEST_F(CatalogueTest, FileReadStopsAtTheFirstBadEntry)
{
    const std::string n128(128, 'n');
    const std::string n129(129, 'm');
    struct SCase
    {
        char const* name;
        std::string version;
        std::vector<SEntry> entries;
        // Each text is the map digit, a colon and the name: "0:Aa 2.1" is looked up as "Aa 2.1" in
        // map 0.
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } const cases[] = {
        {"map 2 ends the read at the third entry", "1",
         {{"0", "Aa 2.1"}, {"1", "Bb"}, {"2", "Cc"}, {"0", "Dd"}},
         {"0:Aa 2.1", "0:Aa 2.0", "1:Bb"}, {"0:Cc", "1:Cc", "0:Dd"}},
        {"version 2 is ignored completely", "2", {{"0", "Ee"}}, {}, {"0:Ee"}},
        {"version must be a number", "one", {{"0", "Ee"}}, {}, {"0:Ee"}},
        {"128 characters are accepted", "1", {{"1", n128}, {"1", "Ff"}}, {"1:" + n128, "1:Ff"}, {}},
        {"129 characters end the read", "1", {{"1", "Gg"}, {"1", n129}, {"1", "Hh"}}, {"1:Gg"}, {"1:" + n129, "1:Hh"}},
        {"non-ASCII ends the read", "1", {{"1", "Ii"}, {"1", "J\xC3\xA9"}, {"1", "Kk"}}, {"1:Ii"}, {"1:Kk"}},
        {"map must be a plain number", "1", {{"1", "Ll"}, {"0x1", "Mm"}}, {"1:Ll"}, {"1:Mm"}},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Must come before the new file is written, because the hooks save the previous case's
        // catalogue to the same path and would overwrite it.
        Brusk::CAppExit::S_OnAppExit();
        WriteEntries(c.version, c.entries);
        // Entries ahead of the bad one stay. Those read from the file get their lower versions
        // too: "Aa 2.1" also brings "Aa 2.0".
        for (std::string const& p : c.present)
            EXPECT_TRUE(Has(CInstrumentList::EMap(p[0] - '0'), p.substr(2))) << p;
        for (std::string const& a : c.absent)
            EXPECT_FALSE(Has(CInstrumentList::EMap(a[0] - '0'), a.substr(2))) << a;
    }
}

TEST_F(CatalogueTest, FileReadAndWriteStopAfter16386Entries)
{
    std::vector<SEntry> entries;
    for (int i = 0; i < 16400; ++i)
        entries.push_back({"1", "N" + std::to_string(i)});
    WriteEntries("1", entries);
    // Counting starts at 0, so N16385 is the 16386th entry and the last one read; the remaining 14
    // are dropped.
    EXPECT_TRUE(Has(CInstrumentList::kMapSampLib, "N16385"));
    EXPECT_FALSE(Has(CInstrumentList::kMapSampLib, "N16386"));

    // Ten more names make 16396, ten above the limit for writing. The entry read first counts as
    // the oldest, so N0 to N9 are left out and N10 is the last to be kept.
    for (int i = 0; i < 10; ++i)
        CInstrumentList::S_Get().Sniff(CInstrumentList::kMapPiano, wxString::Format("P%d", i));
    EndRun();
    const std::string text = ReadFile();
    size_t count = 0;
    for (size_t at = text.find("<entry"); at != std::string::npos; at = text.find("<entry", at + 1))
        ++count;
    EXPECT_EQ(count, 16386u);
    EXPECT_NE(text.find("name=\"P9\""), std::string::npos) << "the newest come first";
    EXPECT_NE(text.find("name=\"N10\""), std::string::npos);
    EXPECT_EQ(text.find("name=\"N9\""), std::string::npos) << "the oldest fall off the end";
}

TEST_F(CatalogueTest, DamagedFileIsIgnoredAndRewritten)
{
    // Cut off inside an attribute, so the text is not well-formed XML.
    WriteFile("<root version=\"1\"><entry map=\"0\" name=\"Broken");
    CInstrumentList::S_Get().Sniff(CInstrumentList::kMapPiano, wxS("Fresh"));
    EndRun();
    EXPECT_NE(ReadFile().find("name=\"Fresh\""), std::string::npos);
    EXPECT_TRUE(Has(CInstrumentList::kMapPiano, "Fresh"));
}

TEST_F(CatalogueTest, FileThatCannotBeRewrittenIsLeftAsItWas)
{
    WriteEntries("1", {{"0", "Kept"}});
    const std::string before = ReadFile();
    ASSERT_TRUE(wxFileName(m_path).SetPermissions(wxPOSIX_USER_READ));
    // A user who may write read-only files (root) still meets a folder where
    // the new file would be written.
    ASSERT_TRUE(wxFileName::Mkdir(m_path + wxS(".temp")));
    CInstrumentList::S_Get().Sniff(CInstrumentList::kMapPiano, wxS("Newer"));
    EndRun();
    // "Newer" gave the catalogue something to add, so a write that got through would have changed
    // the text.
    EXPECT_EQ(ReadFile(), before);
    EXPECT_TRUE(wxFileName::DirExists(m_path + wxS(".temp")));
}

TEST_F(CatalogueTest, WorkerSniffsWhileGuiThreadReads)
{
    // Fetched before the worker starts, so creating the catalogue and reading its file is not part
    // of the race.
    CInstrumentList& list = CInstrumentList::S_Get();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 400; ++i)
            list.Sniff(CInstrumentList::kMapSampLib, wxString::Format("Worker %d 1.9", i));
        done = true;
    });
    size_t seen = 0;
    // Each lookup may meet a name before or after it is recorded, so the total depends on timing
    // and is not checked. Calling strlen reads through the returned pointer while the worker keeps
    // adding names, which must not invalidate it.
    while (!done)
        for (int i = 0; i < 400; i += 7)
            seen += std::strlen(list.GetName(CInstrumentList::kMapSampLib, H("Worker " + std::to_string(i) + " 1.3")));
    // Only after the join is every Sniff finished, so from here each "Worker i 1.9" must have its
    // version 1.0 as well.
    worker.join();
    for (int i = 0; i < 400; ++i)
        EXPECT_TRUE(Has(CInstrumentList::kMapSampLib, "Worker " + std::to_string(i) + " 1.0")) << i;
    (void)seen;
}
}  // namespace InstrumentListTests
