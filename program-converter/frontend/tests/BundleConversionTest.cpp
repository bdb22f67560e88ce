// Program bundles converted into bundles of the target model: their entries,
// the new meta.xml, carried and replaced sounds, progress, cancel, refusals
// of names that leave the bundle, and a conversion started while one runs.
#include "program-converter/frontend/tests/ConverterFixture.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

using namespace ConverterTests;
namespace Feature = Brusk::FileManager::Feature;
using Strings = std::vector<std::string>;

namespace
{
// The new bundle unpacked into a folder of the test.
fs::path Unpack(const wxString& bundle, const fs::path& folder)
{
    // CNoProgress answers 0 to each progress call, so nothing cancels the unpacking. The check is
    // an EXPECT because ASSERT macros cannot be used in a function that returns a value.
    CNoProgress quiet;
    EXPECT_EQ(Brusk::Zip::CArchive(bundle, quiet).UnZip(Wx(folder)), 0u);
    return folder;
}

// The root attributes of a meta.xml as "name=value", in document order.
Strings RootAttributes(const fs::path& meta)
{
    wxXmlDocument doc;
    EXPECT_TRUE(doc.Load(Wx(meta)));
    Strings all;
    // A document without a root gives an empty list instead of a crash, and the comparison in the
    // test then fails with readable output. Order is kept, so the tests also pin the order in
    // which attributes are written.
    for (const wxXmlAttribute* a = doc.GetRoot() ? doc.GetRoot()->GetAttributes() : nullptr; a; a = a->GetNext())
        all.push_back((a->GetName() + "=" + a->GetValue()).utf8_string());
    return all;
}

// Every program of a meta.xml as "name: dep, dep".
Strings Programs(const fs::path& meta)
{
    Feature::CMetaIn in(Wx(meta));
    EXPECT_TRUE(in.Load());
    Strings all;
    for (const Feature::SDep& dep : in.GetDeps())
    {
        // Dependencies follow the colon with one space before each, as in "Two.ta6p:
        // Pianos/P1.tpno Pianos/P2.tpno"; a program without any gives just "Two.ta6p:".
        wxString line = dep.m_file + ":";
        for (const wxString& d : dep.m_deps)
            line += " " + d;
        all.push_back(line.utf8_string());
    }
    return all;
}
// Counts what reaches the log, which would otherwise pop up as boxes.
class CCountingLog final : public wxLog
{
public:
    int count = 0;

protected:
    // Overriding at the record level catches messages of all levels before they are formatted or
    // shown.
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override { ++count; }
};
}  // namespace

using BundleConversionTest = CConverterTest;

// A bundle with one quiet and one remarked program. The remark decides the result of the whole
// bundle, 1, and shows up in meta.xml as issueCount=1 beside conversionCount=2. MakeBundle writes
// product 45 and source 3, so product=57 and source=0 below can only come from the conversion.
TEST_F(BundleConversionTest, KeptSoundsTravelWithTheirPrograms)
{
    const fs::path bundle =
        MakeBundle(m_in, "Evening Set.ta5pbundle",
                   {{"Progs/One.ta5p", {"Pianos/P1.tpno"}}, {"Progs/Two.ta5p", {"Pianos/P2.tpno"}}},
                   {{"Progs/One.ta5p", kQuietArden5}, {"Progs/Two.ta5p", kArden5}},
                   {"Pianos/P1.tpno", "Pianos/P2.tpno", "Extra/unlisted.txt"});
    CLocalFileCollection input, output;
    input.Add(Wx(bundle));
    const int result = ConvertQuietly(57, input, output);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(output.GetCnt(), 1u);
    const fs::path made = Path(output.Get(0)->GetFullPath());
    EXPECT_EQ(made.filename(), "Evening Set.ta6pbundle");
    // The new bundle lies in a folder of its own directly below the temporary folder, hence two
    // steps up. That folder is the single one TempFolderCount finds.
    EXPECT_EQ(made.parent_path().parent_path(), m_tmp);
    EXPECT_EQ(TempFolderCount(), 1u) << "the unpacking and staging folders are gone";

    // The sounds of a program come before the program, then the report and meta.xml close the
    // archive. Extra/unlisted.txt is in the source archive but no program names it, so it is not
    // carried over.
    EXPECT_EQ(EntryNames(Wx(made)), (Strings{"Pianos/P1.tpno", "Progs/One.ta6p", "Pianos/P2.tpno", "Progs/Two.ta6p",
                                             "conversion-report.html", "meta.xml"}));
    const fs::path back = Unpack(Wx(made), m_root / "back");
    EXPECT_EQ(RootAttributes(back / "meta.xml"),
              (Strings{"version=1", "content_version=0", "product=57", "product_version=145", "source=0",
                       "isConverted=1", "conversionCount=2", "issueCount=1"}));
    EXPECT_EQ(Programs(back / "meta.xml"),
              (Strings{"Progs/One.ta6p: Pianos/P1.tpno", "Progs/Two.ta6p: Pianos/P2.tpno"}));
    EXPECT_TRUE(fs::exists(back / Path(Feature::kReportFile)));

    EXPECT_EQ(m_progress.labels, std::vector<wxString>{"Converting bundle..."});
    ASSERT_FALSE(m_progress.records.empty());
    // Percentages may repeat but not fall, so the bar does not jump back between unpacking,
    // converting and packing.
    for (size_t i = 0; i < m_progress.records.size(); ++i)
    {
        EXPECT_LE(m_progress.records[i].percent, 100);
        if (i > 0)
        {
            EXPECT_GE(m_progress.records[i].percent, m_progress.records[i - 1].percent);
        }
    }
    EXPECT_LE(m_progress.records.front().percent, 50) << "unpacking fills the first half";
    EXPECT_DOUBLE_EQ(m_progress.records.back().percent, 100);
}

// Each case runs a bundle through ConvertBundle directly and compares the result code. Code 5
// stands for a refused bundle, which must leave the output collection empty; the shared piano is
// the one case that succeeds, and its entries and meta.xml are checked as well.
TEST_F(BundleConversionTest, RefusedAndStructuralCases)
{
    // An absolute path inside the test's own root. If the name in meta.xml were followed, the
    // folder "abs" would appear there, which the loop checks after each case.
    const std::string outside = (m_root / "abs" / "x.ta5p").string();
    struct SCase
    {
        const char* name;
        std::vector<SBundleProgram> programs;
        std::map<std::string, EProgram> files;
        Strings others;
        int result;
        Strings entries;  // of the new bundle when it was made
        Strings metaPrograms;
    };
    const SCase cases[] = {
        {"second piano missing from the archive",
         {{"One.ta5p", {"P1.tpno"}}, {"Two.ta5p", {"P2.tpno"}}},
         {{"One.ta5p", kQuietArden5}, {"Two.ta5p", kQuietArden5}},
         {"P1.tpno"},
         5,
         {},
         {}},
        {"a program already of the target kind", {{"X.ta6p", {}}}, {{"X.ta6p", kQuietArden5}}, {}, 5, {}, {}},
        {"no file element", {}, {}, {}, 5, {}, {}},
        {"program failing its conversion", {{"Bad.ta5p", {}}}, {{"Bad.ta5p", kBrokenArden5}}, {}, 5, {}, {}},
        {"a piano shared by two programs is packed once",
         {{"One.ta5p", {"Pianos/P1.tpno"}}, {"Two.ta5p", {"Pianos/P1.tpno", "Pianos/P2.tpno"}}},
         {{"One.ta5p", kQuietArden5}, {"Two.ta5p", kQuietArden5}},
         {"Pianos/P1.tpno", "Pianos/P2.tpno"},
         0,
         {"Pianos/P1.tpno", "One.ta6p", "Pianos/P2.tpno", "Two.ta6p", "conversion-report.html", "meta.xml"},
         {"One.ta6p: Pianos/P1.tpno", "Two.ta6p: Pianos/P1.tpno Pianos/P2.tpno"}},
        {"report path taken by a program's folder",
         {{"conversion-report.html/x.ta5p", {}}},
         {{"conversion-report.html/x.ta5p", kQuietArden5}},
         {},
         5,
         {},
         {}},
        {"program name climbing out", {{"../x.ta5p", {}}}, {{"x.ta5p", kQuietArden5}}, {}, 5, {}, {}},
        {"absolute program name",
         {{wxString::FromUTF8(outside.c_str()), {}}},
         {{"x.ta5p", kQuietArden5}},
         {},
         5,
         {},
         {}},
        {"dependency climbing out with back slashes",
         {{"x.ta5p", {"a\\..\\..\\p.tpno"}}},
         {{"x.ta5p", kQuietArden5}},
         {"p.tpno"},
         5,
         {},
         {}},
    };
    // Installed around the whole loop and put back afterwards, since the log target is a local
    // object that must not stay active once the test returns.
    CCountingLog log;
    wxLog* const previous = wxLog::SetActiveTarget(&log);
    int index = 0;
    for (const SCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        // Starts each case with an empty temporary folder, so that what is found there afterwards
        // belongs to this case alone.
        fs::remove_all(m_tmp);
        fs::create_directories(m_tmp);
        const fs::path bundle =
            MakeBundle(m_in, "b" + std::to_string(index++) + ".ta5pbundle", k.programs, k.files, k.others);
        CLocalFileCollection input, output;
        input.Add(Wx(bundle));
        EXPECT_EQ(converter().ConvertBundle(57, input.Get(0), output), k.result);
        EXPECT_FALSE(fs::exists(m_root / "abs"));
        // Working folders may remain, but a plain file at this level would have been written by a
        // name that climbed out of its folder.
        for (const fs::directory_entry& entry : fs::directory_iterator(m_tmp))
            EXPECT_TRUE(entry.is_directory()) << entry.path() << " written outside the working folders";
        // Results 0 and 1 deliver a bundle; from 2 on there must be no output, and the entry lists
        // of the case are left empty.
        if (k.result >= 2)
        {
            EXPECT_EQ(output.GetCnt(), 0u);
            continue;
        }
        EXPECT_EQ(output.GetCnt(), 1u);
        // Goes on with the next case instead of using ASSERT, whose early return would skip
        // putting the old log target back.
        if (output.GetCnt() != 1)
            continue;
        EXPECT_EQ(EntryNames(output.Get(0)->GetFullPath()), k.entries);
        // The index was already raised when the bundle was made, so the fifth case, b4.ta5pbundle,
        // is unpacked into back5.
        const fs::path back = Unpack(output.Get(0)->GetFullPath(), m_root / ("back" + std::to_string(index)));
        EXPECT_EQ(Programs(back / "meta.xml"), k.metaPrograms);
    }
    wxLog::SetActiveTarget(previous);
    EXPECT_EQ(log.count, 0) << "failures are results, not log messages";
}

// Target 46 refers to sounds by name instead of packing them, so the new archive holds programs,
// report and meta.xml only. The seven references cover the ways a name can be settled: replaced,
// unknown, without an address, with a slash in the new name, outside any folder, and refused by
// the catalogue.
TEST_F(BundleConversionTest, ReplacedSoundsTakeTheirNewestNames)
{
    // The number is the catalogue's answer, 0 for a newer name found. "Unknown" is left out on
    // purpose and so gets 1 from the fake; "Far" gets 3. Both keep their old names in the new
    // meta.xml.
    m_catalogue.newest = {{"Old", {0, "Old v2"}},
                          {"NoUrl", {0, "NoUrl v2"}},
                          {"Slashy", {0, "lib/evil"}},
                          {"Root", {0, "Root v3"}},
                          {"Far", {3, "Far"}}};
    // NoUrl v2 has no entry, and its dependency disappears from the new meta.xml. The address of
    // Old v2 ends in a slash, which must not reach the file name. The name lib/evil has an address
    // but contains a slash, so Samples/Slashy.tsmp stays as it was.
    m_catalogue.urls = {{"Old v2", "https://example.invalid/lib/Old v2.tsmp/"},
                        {"lib/evil", "https://example.invalid/evil.tsmp"},
                        {"Root v3", "https://example.invalid/Root v3.tsmp"}};
    const fs::path bundle = MakeBundle(
        m_in, "Lead Set.tv3fb",
        {{"Set/Lead.tv3f", {"Samples/Old.tsmp", "Samples/Unknown.tsmp", "Samples/NoUrl.tsmp", "Samples/Slashy.tsmp",
                            "Root.tsmp", "Samples/Far.tsmp"}},
         {"Set/Pad.tv3f", {"Samples/Old.tsmp"}}},
        {{"Set/Lead.tv3f", kVorta3}, {"Set/Pad.tv3f", kVorta3}},
        {"Samples/Old.tsmp", "Samples/NoUrl.tsmp", "Samples/Slashy.tsmp", "Root.tsmp", "Samples/Far.tsmp"});
    CLocalFileCollection input, output;
    input.Add(Wx(bundle));
    EXPECT_EQ(converter().ConvertBundle(46, input.Get(0), output), 1);
    ASSERT_EQ(output.GetCnt(), 1u);
    EXPECT_EQ(EntryNames(output.Get(0)->GetFullPath()),
              (Strings{"Set/Lead.tv4p", "Set/Pad.tv4p", "conversion-report.html", "meta.xml"}));
    const fs::path back = Unpack(output.Get(0)->GetFullPath(), m_root / "back");
    EXPECT_EQ(Programs(back / "meta.xml"),
              (Strings{"Set/Lead.tv4p: Samples/Old v2.tsmp Samples/Unknown.tsmp Samples/Slashy.tsmp Root v3.tsmp "
                       "Samples/Far.tsmp",
                       "Set/Pad.tv4p: Samples/Old v2.tsmp"}));
    // The product is the third root attribute, after version and content_version.
    EXPECT_EQ(RootAttributes(back / "meta.xml")[2], "product=46");

    std::vector<wxString> handed;
    // The handed paths lie in an unpacking folder whose name differs from run to run, so only the
    // part after the last slash is compared.
    for (const wxString& path : m_catalogue.handedToCache)
        handed.push_back(path.AfterLast('/'));
    EXPECT_EQ(handed, (std::vector<wxString>{"Old.tsmp", "Unknown.tsmp", "NoUrl.tsmp", "Slashy.tsmp", "Root.tsmp",
                                             "Far.tsmp"}))
        << "each sound once, the shared one too";

    // Unpacking fills the bar; packing keeps it full.
    ASSERT_GE(m_progress.records.size(), 2u);
    // Counts the records at 100 percent. At least two are needed to show that packing still
    // reports after unpacking has filled the bar, unlike target 57, where unpacking takes up to
    // 50.
    size_t full = 0;
    for (size_t i = 0; i < m_progress.records.size(); ++i)
    {
        if (i > 0)
        {
            EXPECT_GE(m_progress.records[i].percent, m_progress.records[i - 1].percent);
        }
        full += m_progress.records[i].percent == 100 ? 1 : 0;
    }
    EXPECT_GE(full, 2u);
    EXPECT_DOUBLE_EQ(m_progress.records.back().percent, 100);
}

TEST_F(BundleConversionTest, CancelWhileUnpackingShowsNothing)
{
    const fs::path bundle = MakeBundle(m_in, "Set.ta5pbundle", {{"One.ta5p", {}}}, {{"One.ta5p", kQuietArden5}}, {});
    CLocalFileCollection input, output;
    input.Add(Wx(bundle));
    // The first progress call answers 1. The single record below proves that no further call
    // followed, and ConvertQuietly fails the test if a summary box appears.
    m_progress.cancelAt = 0;
    const int result = ConvertQuietly(57, input, output);
    EXPECT_EQ(result, 6);
    EXPECT_EQ(output.GetCnt(), 0u);
    EXPECT_EQ(m_progress.records.size(), 1u);
}

TEST_F(BundleConversionTest, ConversionStartedDuringTheYieldIsRefused)
{
    const fs::path bundle = MakeBundle(m_in, "Set.ta5pbundle", {{"One.ta5p", {}}}, {{"One.ta5p", kQuietArden5}}, {});
    WriteProgram(m_in / "Other.ta5p", kQuietArden5);
    CLocalFileCollection input, output, secondInput, secondOutput;
    input.Add(Wx(bundle));
    secondInput.Add(Wx(m_in / "Other.ta5p"));
    int second = -1;
    // Queued now, this runs when the first conversion lets the event loop work. The call is
    // refused with 6 because the converter is busy. The lambda holds references to locals, which
    // is fine as long as it runs before the test returns, and the start value -1 would reveal that
    // it never ran.
    wxTheApp->CallAfter([&] { second = converter().ConvertFiles("program", 57, secondInput, secondOutput); });
    const int result = ConvertQuietly(57, input, output);
    EXPECT_EQ(second, 6);
    EXPECT_EQ(secondOutput.GetCnt(), 0u);
    // The refused call must leave the running conversion alone: it still ends with 0 and its one
    // bundle.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.GetCnt(), 1u);
}
