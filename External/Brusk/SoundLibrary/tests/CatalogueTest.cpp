// The catalogue document read into records: every format message, defaults,
// dropped parts, numbers, the program and installer entries, the sniffer feed
// and the file name of a URL.
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/SoundLibrary/Catalogue.h"
#include "External/Brusk/SoundLibrary/tests/SoundLibraryFixture.h"
#include "instrument-protocol/Common/Hash.h"

#include <wx/mstream.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace SoundLibraryTests
{
using namespace Brusk::SoundLibrary;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Keeps the return value and the messages of one call together, because the two are independent: a
// document may be read successfully and still give messages.
struct SRead
{
    bool ok = false;
    std::vector<wxString> messages;
};

// The caller owns the catalogue, so a test can fill it beforehand and see what a read keeps or
// replaces. The stream reads straight from the buffer of xml, which must outlive it, and the
// callback writes to the local result, so neither may be used after the return.
SRead Read(std::string const& xml, SCatalogue& catalogue)
{
    SRead read;
    wxMemoryInputStream in(xml.data(), xml.size());
    read.ok = ReadCatalogue(in, catalogue, [&](wxString const& text) { read.messages.push_back(text); });
    return read;
}

// The bank names of every library, "library/bank" each, in catalogue order.
std::vector<wxString> Banks(SCatalogue const& catalogue)
{
    // A library without banks adds nothing here, so an empty result fits both a library that was
    // dropped and one that was kept with no banks.
    std::vector<wxString> names;
    for (Library const& library : catalogue.libraries)
        for (Bank const& bank : library.banks)
            names.push_back(library.name + wxS("/") + bank.name);
    return names;
}

// An instrument that reads without a message: the item has a version and its file has a url. Rows
// use it as filling, so that only the part under test is wrong.
std::string const kItem = R"(<instrument name="I"><item version="5.1"><file url="https://h/a.tpno"/></item></instrument>)";

// One body with a single fault, the messages it must give and the banks that must survive it.
struct SMessageCase
{
    char const* name;
    std::string body;  // inside the root
    // The full list in order of arrival; a further message fails the row.
    std::vector<wxString> messages;
    // In the "library/bank" form that Banks() returns.
    std::vector<wxString> banks;
};

TEST(CatalogueRead, MessagesAndWhatStays)
{
    // Ends in a blank because the rows append the exact reason to it.
    wxString const malformed = wxS("Bad XML format. bank attribute 'category' malformed. ");
    wxString const invalidItem = wxS("Bad XML format. Invalid 'item' tag");
    // Joins the text as it is, without escaping, so a row can put a foreign tag between two banks.
    auto lib = [](std::string const& banks) { return "<sound_libraries><lib name=\"L\">" + banks + "</lib></sound_libraries>"; };
    // An empty category leaves the attribute out instead of writing category="". The bank then
    // takes the default category and gives no message about it, which keeps such rows to the one
    // fault they are about.
    auto bank = [](std::string const& name, std::string const& category, std::string const& inner) {
        return "<bank name=\"" + name + "\"" + (category.empty() ? "" : " category=\"" + category + "\"") + ">" +
               inner + "</bank>";
    };
    // The banks column shows how far each fault reaches. A bad category or item costs its own
    // bank: with "item without version", A goes and B stays. A foreign tag among the banks costs
    // the whole library, including bank A, which was read before it. A foreign tag beside the
    // libraries leaves L/A in place, and one below the root leaves what came before it but stops
    // the reading, so the second L with bank B never appears.
    std::vector<SMessageCase> const cases = {
        {"one piece", lib(bank("A", "3", kItem)), {malformed + wxS("Expected format \"x,y\"")}, {}},
        {"three pieces", lib(bank("A", "1,2,3", kItem)), {malformed + wxS("Expected format \"x,y\"")}, {}},
        {"first not integer", lib(bank("A", "a,2", kItem)), {malformed + wxS("First arg not integer")}, {}},
        {"empty second piece", lib(bank("A", "1,", kItem)), {malformed + wxS("Second arg not integer")}, {}},
        {"item without version",
         lib(bank("A", "1,2", R"(<instrument><item><file url="u"/></item></instrument>)") + bank("B", "1,2", kItem)),
         {invalidItem},
         {wxS("L/B")}},
        {"file without url", lib(bank("A", "", R"(<instrument><item version="1"><file/></item></instrument>)")),
         {invalidItem},
         {}},
        {"item without file", lib(bank("A", "", R"(<instrument><item version="1"/></instrument>)")), {invalidItem}, {}},
        {"instrument child not item", lib(bank("A", "", "<instrument><thing/></instrument>")),
         {wxS("Bad XML format. Expected 'item' tag")},
         {}},
        {"bank child not instrument", lib(bank("A", "", "<item/>")), {wxS("Bad XML format. Expected 'instrument' tag")}, {}},
        {"library with a foreign child is dropped whole", lib(bank("A", "", kItem) + "<extra/>" + bank("B", "", kItem)),
         {wxS("Bad XML format expected 'bank' tag")},
         {}},
        {"foreign child of sound_libraries",
         "<sound_libraries><lib name=\"L\">" + bank("A", "", kItem) + "</lib><other/><lib name=\"M\"/></sound_libraries>",
         {wxS("Bad XML format expected 'lib' tag")},
         {wxS("L/A")}},
        {"foreign root child ends the walk", lib(bank("A", "", kItem)) + "<stray/>" + lib(bank("B", "", kItem)),
         {wxS("Bad XML format expected 'sound_libraries' tag")},
         {wxS("L/A")}},
        {"supported_devices child", "<supported_devices><organ/></supported_devices>",
         {wxS("Bad XML format. 'supported_devices' expected 'piano' or 'sample' tag")},
         {}},
        {"supported_devices version", R"(<supported_devices><piano version="5x" supported_devices="1"/></supported_devices>)",
         {wxS("Bad XML format. supported_devices item expected valid 'version' attribute")},
         {}},
        {"applications child", "<applications><thing/></applications>",
         {wxS("Bad XML format. 'applications' expected 'apps' or 'instruments' tag")},
         {}},
        {"apps child", "<applications><apps><application/></apps></applications>",
         {wxS("Bad XML format. 'apps' expected 'app' tag")},
         {}},
        {"instruments child", "<applications><instruments><app/></instruments></applications>",
         {wxS("Bad XML format. 'instruments' expected 'instrument' tag")},
         {}},
    };
    for (SMessageCase const& row : cases)
    {
        SCOPED_TRACE(row.name);
        // New for each row, so the banks found can only come from this row's document.
        SCatalogue catalogue;
        SRead const read = Read("<veldra>" + row.body + "</veldra>", catalogue);
        // Faults inside the document are reported but do not fail the read; false is for documents
        // refused as a whole, as in the next test.
        EXPECT_TRUE(read.ok);
        // Compares number and order, so a fault that was reported twice would fail too.
        EXPECT_THAT(read.messages, ElementsAreArray(row.messages));
        EXPECT_THAT(Banks(catalogue), ElementsAreArray(row.banks));
    }
}

// A refused document must leave the catalogue as it was, so a caller can go on using the records
// it already has. The records are therefore filled before the read and checked after it.
TEST(CatalogueRead, RefusedDocumentsLeaveTheRecords)
{
    struct SCase
    {
        char const* name;
        std::string xml;
        std::vector<wxString> messages;
    };
    // Only the wrong root, which is well-formed XML, gives a message through the callback. Text
    // that does not parse, and an empty stream, are reported by the return value alone.
    std::vector<SCase> const cases = {
        {"root differs in case", R"(<Veldra><sound_libraries><lib name="X"/></sound_libraries></Veldra>)",
         {wxS("Bad XML format")}},
        {"not well-formed", "<veldra><sound_libraries>", {}},
        {"empty", "", {}},
    };
    for (SCase const& row : cases)
    {
        SCOPED_TRACE(row.name);
        SCatalogue catalogue;
        // Stands for records of an earlier read.
        catalogue.libraries.push_back(Library{wxS("Old"), wxS("piano"), {}});
        catalogue.catalogDate = wxS("then");
        SRead const read = Read(row.xml, catalogue);
        EXPECT_FALSE(read.ok);
        EXPECT_THAT(read.messages, ElementsAreArray(row.messages));
        ASSERT_EQ(catalogue.libraries.size(), 1u);
        // The count alone is not enough for the first row: its document also has one library, so a
        // replaced list would have size 1 as well. The date would give that away, because a
        // document that is read without a datetime empties it.
        EXPECT_EQ(catalogue.catalogDate, wxS("then"));
    }
}

// One document with many optional attributes left out, read over a catalogue that already has
// program and installer entries. None of the gaps may give a message. A second read then shows
// which records outlive a document that doesn't mention them.
TEST(CatalogueRead, DefaultsNumbersAndEntries)
{
    SCatalogue catalogue;
    // Both entries are there to be replaced: 800 must give way to 914, and installer 9 must be
    // gone once the document brings its own list.
    catalogue.korvaloInfo.version = 800;
    catalogue.instrumentInstallers[9] = ApplicationInfo{9, 1, wxS("old"), wxString()};
    SRead const read = Read(R"(<veldra datetime="2026-12-01 10:00">
      <supported_devices>
        <piano version="5" supported_devices="45,x,46"/>
        <sample version="3" supported_devices=""/>
      </supported_devices>
      <sound_libraries>
        <lib>
          <bank category="-1,7">
            <instrument description="warm">
              <item version="5.3"><file url="https://h/a.tpno" size_kb="2048" size_description="Lrg"/></item>
              <item version="5.4" name="Own"><file url="https://h/b.tpno"/></item>
              <item version="5.5"><file url="https://h/c.tpno" size_kb="99999999999999999999"/></item>
            </instrument>
            <instrument name="Named"/>
          </bank>
        </lib>
      </sound_libraries>
      <applications>
        <apps><app name="korvalo" version="1"/><app name="Korvalo" version="914" url_mac="m" url_update_history="h"/></apps>
        <instruments>
          <instrument id="39" version="120" url_mac="a"/>
          <instrument id="39" version="130" url_mac="b"/>
          <instrument id="40"/>
        </instruments>
      </applications>
    </veldra>)",
                            catalogue);
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(read.messages.empty());
    EXPECT_EQ(catalogue.catalogDate, wxS("2026-12-01 10:00"));

    ASSERT_EQ(catalogue.supportedDevices.size(), 2u);
    EXPECT_EQ(catalogue.supportedDevices[0].type, wxS("piano"));
    EXPECT_EQ(catalogue.supportedDevices[0].version, 5);
    // The "x" between the numbers is skipped without a message, and the numbers on both sides of
    // it are kept.
    EXPECT_THAT(catalogue.supportedDevices[0].devices, ElementsAre(45, 46));
    // An empty list of devices stays empty; it does not become one device 0.
    EXPECT_TRUE(catalogue.supportedDevices[1].devices.empty());

    ASSERT_EQ(catalogue.libraries.size(), 1u);
    Library const& library = catalogue.libraries[0];
    EXPECT_EQ(library.name, wxS("Unknown Library"));
    EXPECT_EQ(library.type, wxS(""));
    ASSERT_EQ(library.banks.size(), 1u);
    EXPECT_EQ(library.banks[0].name, wxS("Unknown Bank"));
    // Both halves are packed into one category value, so this also checks that a negative x comes
    // back with its sign and does not disturb y.
    EXPECT_EQ(CategoryX(library.banks[0].category), -1);
    EXPECT_EQ(CategoryY(library.banks[0].category), 7);
    ASSERT_EQ(library.banks[0].instruments.size(), 2u);
    auto const& items = library.banks[0].instruments[0].items;
    ASSERT_EQ(items.size(), 3u);
    // Neither the item nor its instrument has a name here, so the default applies. The second item
    // shows that its own name wins.
    EXPECT_EQ(items[0].name, wxS("Unknown Instrument"));
    EXPECT_EQ(items[1].name, wxS("Own"));
    // The description stands on the instrument and is handed down to its items.
    EXPECT_EQ(items[0].description, wxS("warm"));
    // size_kb counts units of 1024 bytes: 2048 * 1024 = 2097152.
    EXPECT_EQ(items[0].files[0].sizeBytes, 2097152);
    EXPECT_EQ(items[0].files[0].sizeDescription, wxS("Lrg"));
    // A file without size_kb has size 0, which is no fault.
    EXPECT_EQ(items[1].files[0].sizeBytes, 0);
    // Twenty nines do not fit into 64 bits, so the size stops at the largest value instead of
    // wrapping round.
    EXPECT_EQ(items[2].files[0].sizeBytes, INT64_MAX);
    // An instrument without items is kept and does not cost the bank, unlike an item without a
    // file.
    EXPECT_TRUE(library.banks[0].instruments[1].items.empty());
    // The sizes are 2097152, 0 and INT64_MAX. A plain sum would overflow, so the total has to stop
    // at the largest value too.
    EXPECT_EQ(catalogue.totalSize, INT64_MAX);

    EXPECT_EQ(catalogue.korvaloInfo.version, 914);
    EXPECT_EQ(catalogue.korvaloInfo.urlMac, wxS("m"));
    EXPECT_EQ(catalogue.korvaloInfo.urlUpdateHistory, wxS("h"));
    // Entries 39 and 40 only: installer 9 from before the read is gone, and the two entries with
    // id 39 count as one.
    ASSERT_EQ(catalogue.instrumentInstallers.size(), 2u);
    // Of two entries with the same id the later one wins as a whole, version and address alike.
    EXPECT_EQ(catalogue.instrumentInstallers[39].version, 130);
    EXPECT_EQ(catalogue.instrumentInstallers[39].urlMac, wxS("b"));
    // An entry with nothing but an id is kept, with version 0.
    EXPECT_EQ(catalogue.instrumentInstallers[40].version, 0);

    // A later document without entries keeps the program's; categories default to 0,0.
    SRead const again = Read(R"(<veldra><sound_libraries><lib><bank/></lib></sound_libraries></veldra>)", catalogue);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(catalogue.korvaloInfo.version, 914);
    EXPECT_EQ(catalogue.instrumentInstallers.size(), 2u);
    // The date, unlike the program and installer entries, is taken from each document that is
    // read, so a missing datetime clears it.
    EXPECT_EQ(catalogue.catalogDate, wxS(""));
    EXPECT_EQ(catalogue.libraries[0].banks[0].category, MakeCategoryID(0, 0));
}

TEST(CatalogueRead, FileNameFromUrl)
{
    struct SCase
    {
        char const* name;
        wxString url;
        wxString expected;
    };
    // The name is what follows the last slash, where a slash at the very end does not count.
    // Underscores turn into blanks only for names ending in ".tpno" in exactly that case, so
    // "a_b.TPNO" keeps its underscore. Escapes such as %20 are not decoded.
    std::vector<SCase> const cases = {
        {"piano underscores become blanks", wxS("https://h/p/Black_Grand_Lrg_5.3.tpno"), wxS("Black Grand Lrg 5.3.tpno")},
        {"sample keeps underscores", wxS("https://h/s/Soft_Pad_2.1.tsmp"), wxS("Soft_Pad_2.1.tsmp")},
        {"trailing slash gives the folder", wxS("https://h/sounds/Folder_x/"), wxS("Folder_x")},
        {"no slash", wxS("a_b.tpno"), wxS("a b.tpno")},
        {"encoded blank stays", wxS("https://h/a%20b.tsmp"), wxS("a%20b.tsmp")},
        {"extension case counts", wxS("https://h/a_b.TPNO"), wxS("a_b.TPNO")},
    };
    for (SCase const& row : cases)
        EXPECT_EQ(fileNameFromUrl(row.url), row.expected) << row.name;
}

// Loading a catalogue also registers its sound names with the shared instrument list, and the type
// of the library decides which map they go to. The list is reached by hash, so a name is found
// only in the exact spelling it was registered with.
TEST_F(CSoundLibraryFixture, SnifferFeedTakesPianoAndSampleLibrariesOnly)
{
    WriteCatalogue(R"(<veldra><sound_libraries>
      <lib type="piano"><bank><instrument><item version="5.2"><file url="https://h/Zq_Test_Grand_5.2.tpno"/></item></instrument></bank></lib>
      <lib type="sample"><bank><instrument><item version="2"><file url="https://h/Zq_Soft_Pad.tsmp4"/></item></instrument></bank></lib>
      <lib type="organ"><bank><instrument><item version="2"><file url="https://h/Zq_Organ_Only.tsmp"/></item></instrument></bank></lib>
    </sound_libraries></veldra>)");
    // Taken before the catalogue is loaded and still expected to show its names, as the list is
    // shared and not a copy.
    Brusk::CInstrumentList const& names = Brusk::CInstrumentList::S_Get();
    // Returns the registered text for the hash of the given text, or an empty string when that map
    // has no such name.
    auto name = [&](Brusk::CInstrumentList::EMap map, char const* text) {
        return std::string(names.GetName(map, Pellix::Hash::Get(text)));
    };
    // Called for its effect: the first call creates the library, which reads the catalogue written
    // above. The lookups below depend on it.
    Library();
    EXPECT_EQ(name(Brusk::CInstrumentList::kMapPiano, "Zq Test Grand 5.2"), "Zq Test Grand 5.2");
    // The document has only version 5.2, yet the 5.0 name must be known as well: the feed adds it
    // for a piano.
    EXPECT_EQ(name(Brusk::CInstrumentList::kMapPiano, "Zq Test Grand 5.0"), "Zq Test Grand 5.0");
    EXPECT_EQ(name(Brusk::CInstrumentList::kMapSampLib, "Zq_Soft_Pad"), "Zq_Soft_Pad");
    // The organ file ends in .tsmp like a sample, but the type of its library keeps it out.
    EXPECT_EQ(name(Brusk::CInstrumentList::kMapSampLib, "Zq_Organ_Only"), "");
    // The maps are separate, so a sample name is not found among the pianos.
    EXPECT_EQ(name(Brusk::CInstrumentList::kMapPiano, "Zq_Soft_Pad"), "");
}
}  // namespace SoundLibraryTests
