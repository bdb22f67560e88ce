// The catalogue queries over one small catalogue, a cache folder and the
// partition images of a connected instrument.
#include "External/Brusk/FileManager/Rules/tests/FakeInstrument.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/SoundLibrary/tests/SoundLibraryFixture.h"
#include "instrument-protocol/Common/Hash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace SoundLibraryTests
{
using namespace Brusk::SoundLibrary;
using testing::ElementsAreArray;

// Checks the Sound Library's lookups against one fixed catalogue, so the versions, sizes and URLs
// the tests expect can be read off the XML below. CQueries::SetUp writes that XML and a cached
// file to disk, prepares a fake instrument with two partitions, and then creates the library. The
// worker stays off, so lookups run on the test's own thread with no refresh in between. Table
// tests loop over rows and print the row name on failure. Tests that need sounds on the instrument
// add them through OnInstrument.
char const* const kCatalogue = R"(<veldra>
 <supported_devices>
   <piano version="5" supported_devices="39,41"/>
   <piano version="4" supported_devices="20"/>
   <sample version="2" supported_devices="39"/>
 </supported_devices>
 <sound_libraries>
  <lib name="Pianos" type="piano">
   <bank name="Grand" category="1,2">
     <instrument name="Zq Grand">
       <item version="4.0"><file url="https://h/p/Zq_Grand_4.0.tpno" size_kb="10"/></item>
       <item version="5.1"><file url="https://h/p/Zq_Grand_Sml_5.1.tpno" size_description="Sml" size_kb="1"/>
                           <file url="https://h/p/Zq_Grand_Lrg_5.1.tpno" size_description="Lrg" size_kb="3"/></item>
       <item version="5.2"><file url="https://h/p/Zq_Grand_Sml_5.2.tpno" size_description="Sml"/>
                           <file url="https://h/p/Zq_Grand_Lrg_5.2.tpno" size_description="Lrg"/></item>
       <item version="6.0"><file url="https://h/p/Zq_Grand_6.0.tpno"/></item>
     </instrument>
   </bank>
   <bank name="Upright" category="1,3">
     <instrument name="Zq Upright"><item version="4.1"><file url="https://h/p/Zq_Upright_4.1.tpno"/></item></instrument>
   </bank>
  </lib>
  <lib name="Samples" type="sample">
   <bank name="Pads" category="5,0">
     <instrument name="Zq Pad"><item version="2.0"><file url="https://h/s/Zq_Pad.tsmp4" size_kb="4"/></item></instrument>
   </bank>
  </lib>
 </sound_libraries>
</veldra>)";

class CQueries : public CSoundLibraryFixture
{
protected:
    void SetUp() override
    {
        // Must come first: it creates m_folder, from which the paths below are built.
        CSoundLibraryFixture::SetUp();
        // The catalogue has to be on disk before the first Library() call, because the tests query
        // it without ever running a refresh job.
        WriteCatalogue(kCatalogue);
        // The full flag also creates the missing parent Cache; a plain Mkdir would fail in the
        // fresh scratch folder.
        ASSERT_TRUE(wxFileName::Mkdir(m_folder + wxS("/Cache/Data"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        WriteFile(m_folder + wxS("/Cache/Data/Cached One.tpno"), std::string(1234, 'x'));
        RulesTests::UseKaldo5();
        // The order of the images fixes the partition numbers: Piano is 0 and Samp Lib is 1.
        // OnInstrument and PartitionOfAFileName depend on it.
        m_command.AddImage(wxS("Piano"));
        m_command.AddImage(wxS("Samp Lib"));
        m_command.Connect();
        // The library is given the address of a fixture member. The inherited TearDown destroys
        // the library before the fixture's members go, so the pointer does not outlive its target.
        Library().SetProtocolManager(&m_command, [this] { return m_folder + wxS("/Cache"); });
    }

    // Puts a sound into partition 0, the piano one. Names go in with spaces and without an
    // extension, unlike the file names in URLs, and each call takes a new location so that two
    // sounds do not share one.
    void OnInstrument(wxString const& name)
    {
        m_command.GetPartition(0)->AddFile(RulesTests::CFakeCommand::File(0, 0, m_location++, name));
    }

    RulesTests::CFakeCommand m_command;
    unsigned m_location = 0;
};

TEST_F(CQueries, SoundsByModelTypeAndCategory)
{
    struct SCase
    {
        char const* name;
        int64_t model;
        wxString type;
        CategoryID category;
        std::vector<wxString> versions;
    };
    // An x of -1 matches every bank whatever y is: no bank has y 99, yet rows with this ID still
    // return sounds.
    CategoryID const any = MakeCategoryID(-1, 99);
    // Model -2 lifts the version filter and lists all items in catalogue order. A real model gets
    // one item per instrument: 39 supports piano major 5, so Zq Grand offers 5.1 and 5.2 and the
    // later one wins, while 6.0 and Zq Upright 4.1 drop out. Model 20 supports major 4, and the
    // category then decides between 4.0 and 4.1.
    std::vector<SCase> const cases = {
        {"every version", -2, wxS("piano"), any, {wxS("4.0"), wxS("5.1"), wxS("5.2"), wxS("6.0"), wxS("4.1")}},
        {"last item of major 5", 39, wxS("piano"), any, {wxS("5.2")}},
        {"one bank by x and y", 20, wxS("piano"), MakeCategoryID(1, 3), {wxS("4.1")}},
        {"other bank", 20, wxS("piano"), MakeCategoryID(1, 2), {wxS("4.0")}},
        {"sample type", 39, wxS("sample"), any, {wxS("2.0")}},
        {"unknown model", 99, wxS("piano"), any, {}},
        {"unknown type", -2, wxS("organ"), any, {}},
    };
    for (SCase const& row : cases)
    {
        // Starts with three blank items, so a query that appended to the list instead of replacing
        // it would fail.
        std::vector<SoundItem> out(3);
        Library().GetSounds(row.model, row.type, row.category, out);
        std::vector<wxString> versions;
        for (SoundItem const& item : out)
            versions.push_back(item.version);
        EXPECT_THAT(versions, ElementsAreArray(row.versions)) << row.name;
    }
    std::vector<Category> categories(1);
    Library().GetCategories(wxS("piano"), categories);
    // The two piano banks take entries 1 and 2 in catalogue order; the sample bank is not listed.
    ASSERT_EQ(categories.size(), 3u);
    EXPECT_EQ(categories[1].name, wxS("Grand"));
    EXPECT_EQ(categories[2].id, MakeCategoryID(1, 3));
}

TEST_F(CQueries, NamesUrlsAndSizes)
{
    struct SCase
    {
        char const* name;
        wxString query;
        wxString url;
    };
    std::vector<SCase> const cases = {
        {"file name", wxS("Zq Grand 4.0.tpno"), wxS("https://h/p/Zq_Grand_4.0.tpno")},
        {"name without extension", wxS("Zq Grand Lrg 5.1"), wxS("https://h/p/Zq_Grand_Lrg_5.1.tpno")},
        {"cache file name", wxS("Cached One.tpno"), wxS("file://Cached One.tpno")},
        {"cache name without extension", wxS("Cached One"), wxS("file://Cached One.tpno")},
        {"neither", wxS("Nothing"), wxString()},
    };
    CSoundLibrary& library = Library();
    for (SCase const& row : cases)
        EXPECT_EQ(library.GetFileUrlFromName(row.query), row.url) << row.name;

    // size_kb="3" is returned in bytes: 3 * 1024 = 3072.
    EXPECT_EQ(library.GetFileSizeFromLibrary(wxS("https://h/p/Zq_Grand_Lrg_5.1.tpno")), 3072);
    EXPECT_EQ(library.GetFileSizeFromLibrary(wxS("file://Cached One.tpno")), 1234);
    EXPECT_EQ(library.GetFileSizeFromLibrary(wxS("https://h/p/Elsewhere.tpno")), -1);
    // 10 + 1 + 3 + 4 = 18 KB, pianos and samples together. Files without size_kb, such as those of
    // 5.2 and 6.0, add nothing.
    EXPECT_EQ(library.CalculateTotalSize(), 18 * 1024);
    // The host does not count: the last part of the URL, with underscores read as spaces, is what
    // has to match the cached file.
    EXPECT_TRUE(library.FileExistsInCache(wxS("https://other/Cached_One.tpno")));
    EXPECT_FALSE(library.FileExistsInCache(wxS("https://h/p/Zq_Grand_4.0.tpno")));

    wxString type;
    wxString bank;
    // The version and extension are dropped but the size word stays. The two output pointers are
    // optional, as the next calls show.
    EXPECT_EQ(library.GetFileRealNameFromLibrary(wxS("https://x/Zq_Grand_Lrg_5.1.tpno"), &type, &bank),
              wxS("Zq Grand Lrg"));
    EXPECT_EQ(type, wxS("piano"));
    EXPECT_EQ(bank, wxS("Grand"));
    EXPECT_EQ(library.GetFileRealNameFromLibrary(wxS("https://x/Zq_Grand_4.0.tpno")), wxS("Zq Grand"));
    EXPECT_EQ(library.GetFileRealNameFromLibrary(wxS("file://Mine.tsmp"), &type), wxS("Mine.tsmp"));

    Instrument const* grand = library.FindSoundInstrument(wxS("Zq Grand 4.0"), false, true);
    ASSERT_NE(grand, nullptr);
    EXPECT_EQ(grand->items.size(), 4u);
    EXPECT_EQ(library.FindSoundInstrument(wxS("Zq Grand 4.0"), true, true), nullptr);
    EXPECT_EQ(library.FindSoundInstrument(wxS("Upright"), false, false)->items[0].version, wxS("4.1"));
    // An empty name matches the first instrument of the catalogue.
    EXPECT_EQ(library.FindSoundInstrument(wxString(), true, false), grand);
    EXPECT_EQ(library.FindSoundInstrument(wxS("Pad.tsmp4"), true, false)->items[0].name, wxS("Zq Pad"));
}

// The features reach the library through their query while it lives, and
// hear "unknown" again once it is gone.
TEST_F(CQueries, FeaturesAskTheLibraryWhileItLives)
{
    using Brusk::FileManager::Feature::GetSoundLibraryQuery;
    CSoundLibrary& library = Library();
    // Compared as interface pointers, because a base class may sit at another address than the
    // whole object.
    EXPECT_EQ(&GetSoundLibraryQuery(), static_cast<Brusk::FileManager::Feature::ISoundLibraryQuery*>(&library));
    EXPECT_EQ(GetSoundLibraryQuery().GetFileUrlFromName(wxS("Zq Grand 4.0.tpno")), wxS("https://h/p/Zq_Grand_4.0.tpno"));
    // From here on the reference is dangling, so the remaining checks go through
    // GetSoundLibraryQuery() alone. TearDown calls the same function again, so it must cope with a
    // library that is already gone.
    CSoundLibrary::S_DestroyForTests();
    EXPECT_EQ(GetSoundLibraryQuery().GetFileUrlFromName(wxS("Zq Grand 4.0.tpno")), wxString());
    EXPECT_FALSE(GetSoundLibraryQuery().FileExistsOnKeyboard(wxS("https://h/p/Zq_Grand_4.0.tpno")));
}

TEST_F(CQueries, PartitionOfAFileName)
{
    // Lacks the Samp Lib image, for the row where a known extension has no partition to go to. The
    // rows hold references to it, so it must outlive them.
    RulesTests::CFakeCommand pianoOnly;
    pianoOnly.AddImage(wxS("Piano"));
    CSoundLibrary::RememberExtensionPartition(wxS("tprg"), 7);
    struct SCase
    {
        char const* name;
        Brusk::FileManager::ICommandEx const& command;
        wxString file;
        unsigned partition;
    };
    // 0xFFFFFFFF stands for no partition. Learnt numbers come back as given, even 7 on an
    // instrument with two images, and a bare "tprg" without a dot works like "a.tprg".
    std::vector<SCase> const cases = {
        {"piano", m_command, wxS("a.tpno"), 0},
        {"sample", m_command, wxS("a.tsmp4"), 1},
        {"no sample partition", pianoOnly, wxS("a.tsmp4"), 0xFFFFFFFF},
        {"extension case counts", m_command, wxS("a.TPNO"), 0xFFFFFFFF},
        {"learnt extension", m_command, wxS("a.tprg"), 7},
        {"unknown extension", m_command, wxS("tprg"), 7},
        {"nothing known", m_command, wxS("a.zzz"), 0xFFFFFFFF},
    };
    for (SCase const& row : cases)
        EXPECT_EQ(CSoundLibrary::GetPartitionFromFileName(row.command, row.file), row.partition) << row.name;
}

TEST_F(CQueries, InstrumentFilesAndOlderVersions)
{
    OnInstrument(wxS("Zq Grand Lrg 5.1"));
    OnInstrument(wxS("Other 1.0"));
    CSoundLibrary& library = Library();
    // The version is part of the match: 5.1 is on the instrument, so the 5.2 URL below is not
    // found.
    EXPECT_NE(library.GetFileOnKeyboard(wxS("https://h/p/Zq_Grand_Lrg_5.1.tpno")), nullptr);
    EXPECT_FALSE(library.FileExistsOnKeyboard(wxS("https://h/p/Zq_Grand_Lrg_5.2.tpno")));
    struct SCase
    {
        char const* name;
        wxString url;
        bool older;
    };
    // The size word is ignored in this comparison, so Lrg 5.1 counts as older than plain 6.0. A
    // URL without a version is never newer, and 9.9 in the sample row is not compared with piano
    // files.
    std::vector<SCase> const cases = {
        {"lower minor on the instrument", wxS("https://h/p/Zq_Grand_Lrg_5.2.tpno"), true},
        {"same version", wxS("https://h/p/Zq_Grand_Lrg_5.1.tpno"), false},
        {"another size word, higher major", wxS("https://h/p/Zq_Grand_6.0.tpno"), true},
        {"catalogue name without version", wxS("https://h/p/Zq_Grand.tpno"), false},
        {"other partition", wxS("https://h/s/Zq_Grand_9.9.tsmp"), false},
    };
    for (SCase const& row : cases)
        EXPECT_EQ(library.FileOlderVersionExistsOnKeyboard(row.url), row.older) << row.name;
}

TEST_F(CQueries, LatestVersionOfASound)
{
    Brusk::CInstrumentList& names = Brusk::CInstrumentList::S_Get();
    // Makes the name known, so that its hash can be turned back into text. The Lrg 5.1 rows need
    // no such call.
    names.Sniff(Brusk::CInstrumentList::kMapPiano, wxS("Zq Lost Sound"));
    names.Sniff(Brusk::CInstrumentList::kMapPiano, wxS("Zq Grand Med 5.1"));
    struct SCase
    {
        char const* name;
        wxString sound;
        int64_t model;
        int result;
        wxString latest;
    };
    // Result 0 means a version was found, 1 an unknown hash, 2 a sound outside the catalogue and 3
    // no version for the model. Results 2 and 3 hand back the name that was asked for.
    std::vector<SCase> const cases = {
        {"unknown hash", wxS("Nothing At All 1.0"), 39, 1, wxString()},
        {"not in the catalogue", wxS("Zq Lost Sound"), 39, 2, wxS("Zq Lost Sound")},
        {"no version for the model", wxS("Zq Upright 4.1"), 39, 3, wxS("Zq Upright 4.1")},
        {"first file of the last supported item", wxS("Zq Grand Lrg 5.1"), 39, 0, wxS("Zq Grand Sml 5.2")},
        {"found by base name", wxS("Zq Grand Med 5.1"), 41, 0, wxS("Zq Grand Sml 5.2")},
        {"older model", wxS("Zq Grand Lrg 5.1"), 20, 0, wxS("Zq Grand 4.0")},
        {"sample map", wxS("Zq_Pad"), 39, 0, wxS("Zq_Pad")},
    };
    CSoundLibrary& library = Library();
    // Runs before anything is on the instrument; a stored Lrg 5.2 would change the rows that
    // expect Sml 5.2.
    for (SCase const& row : cases)
    {
        // A non-empty start value shows that the unknown-hash case clears the output.
        wxString latest = wxS("stale");
        EXPECT_EQ(library.GetLatestVersionOfSoundName(latest, row.sound, row.model), row.result) << row.name;
        EXPECT_EQ(latest, row.latest) << row.name;
    }
    // The size variant already on the instrument wins.
    OnInstrument(wxS("Zq Grand Lrg 5.2"));
    uint32_t hash = 0;
    wxString latest;
    EXPECT_EQ(library.GetLatestVersionOfSoundHash(hash, Pellix::Hash::Get("Zq Grand Lrg 5.1"), 39, &latest), 0);
    EXPECT_EQ(latest, wxS("Zq Grand Lrg 5.2"));
    EXPECT_EQ(hash, Pellix::Hash::Get("Zq Grand Lrg 5.2"));
    // Without a result the output hash is the one passed in, and the name pointer may be left out.
    EXPECT_EQ(library.GetLatestVersionOfSoundHash(hash, Pellix::Hash::Get("Zq Lost Sound"), 39), 2);
    EXPECT_EQ(hash, Pellix::Hash::Get("Zq Lost Sound"));
}
}  // namespace SoundLibraryTests
