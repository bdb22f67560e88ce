// The front end's queries, the conversion of chosen program files with its
// boxes, the scaled progress, the local-cache hand-over and its seams.
#include "program-converter/frontend/tests/ConverterFixture.h"

#include "External/Brusk/FileManager/Rules/DownloadDialog.h"

namespace Brusk::FileManager::Util::DownloadDialogDetail
{
ConvertibleExtensionsFn& Provider();
}

using namespace ConverterTests;
using Strings = std::vector<std::string>;

namespace
{
wxArrayString Arr(std::initializer_list<const char*> texts)
{
    wxArrayString all;
    for (const char* text : texts)
        all.Add(text);
    return all;
}
}  // namespace

TEST(ProgramConverterQueries, ByIdAndExtension)
{
    const CProgramConverter& c = CProgramConverter::S_Get();
    struct SCase
    {
        const char* name;
        int id;
        std::string ext;
        Strings convertible;  // GetConvertableExtensions with ext as target
        std::string target;
        // bundle is true only for a source bundle that the model converts: tv4pbundle, already a
        // target, has it false. keep marks the bundles whose sounds are carried over, and tv3fb
        // shows that a bundle can be converted without it.
        bool required, bundle, keep;
    };
    // The queries read ext in opposite directions. GetConvertableExtensions takes it as the target
    // and lists sources; the others take it as the source. So for model 57, ta6p lists td2p and
    // ta5p but has no target of its own, while ta5p lists nothing and has ta6p as target. An
    // extension or id that matches no pair gives empty texts and false, including the ids -1 and
    // 200.
    const SCase cases[] = {
        {"Vorta 4 program", 46, "tv4p", {"tv3f"}, "", false, false, false},
        {"Vorta 4 bundle", 46, "tv4pbundle", {"tv3fb"}, "", false, false, false},
        {"Vorta 3 program for Vorta 4", 46, "tv3f", {}, "tv4p", true, false, false},
        {"Vorta 3 bundle for Vorta 4 is remapped", 46, "tv3fb", {}, "tv4pbundle", true, true, false},
        {"letter case counts", 46, "TV3F", {}, "", false, false, false},
        {"no prefix match", 46, "tv3", {}, "", false, false, false},
        {"Arden 6 target of another model", 46, "ta6p", {}, "", false, false, false},
        {"Dorsa 2 program not for Vorta 4", 46, "td2p", {}, "", false, false, false},
        {"Arden 6 program", 57, "ta6p", {"td2p", "ta5p"}, "", false, false, false},
        {"Arden 6 bundle", 57, "ta6pbundle", {"td2pbundle", "ta5pbundle"}, "", false, false, false},
        {"Arden 5 bundle keeps its sounds", 57, "ta5pbundle", {}, "ta6pbundle", true, true, true},
        {"Dorsa 2 bundle keeps its sounds", 57, "td2pbundle", {}, "ta6pbundle", true, true, true},
        {"Arden 5 program is no bundle", 57, "ta5p", {}, "ta6p", true, false, false},
        {"id -1", -1, "tv3f", {}, "", false, false, false},
        {"id 200", 200, "tv3f", {}, "", false, false, false},
        {"id 127", 127, "tv4p", {}, "", false, false, false},
        {"model without pairs", 45, "ta5p", {}, "", false, false, false},
    };
    for (const SCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(c.GetConvertableExtensions(k.id, k.ext), k.convertible);
        EXPECT_EQ(c.GetTargetExtension(k.id, k.ext), k.target);
        EXPECT_EQ(c.ProgramRequiresConversion(k.id, k.ext), k.required);
        EXPECT_EQ(c.IsBundleExtension(k.id, k.ext), k.bundle);
        EXPECT_EQ(c.IsKeepDependencies(k.id, k.ext), k.keep);
    }
}

using ConvertFilesTest = CConverterTest;

// Each row is one ConvertFiles call. Its result sums up the run: 0 when no program has issues, 1
// when at least one has minor issues, 6 when the summary is cancelled, and a failure's own code
// such as 3 or 5. A failure ends the run at that file: with b.td2p failing, a.ta6p stays in the
// output and c.td2p is not converted. A cancelled summary still leaves both outputs in place.
TEST_F(ConvertFilesTest, ResultsBoxesAndOutput)
{
    struct SFile
    {
        const char* path;  // below the input folder; a .txt holds text
        EProgram kind;
    };
    struct SCase
    {
        const char* name;
        int id;
        std::vector<SFile> files;
        bool throwing;  // the catalogue throws a non-int
        int answer;     // to the one box
        const char* caption;  // of that box; none shown when empty
        const char* text;
        int result;
        Strings outputs;  // the output names, each in a folder of its own
    };
    const char* const summary = "Program Converter";
    const char* const error = "Conversion Error";
    const SCase cases[] = {
        {"empty list", 57, {}, false, 0, "", "", 0, {}},
        {"same name from two folders",
         57,
         {{"A/Choir.td2p", kQuietDorsa2}, {"B/Choir.td2p", kQuietDorsa2}},
         false,
         wxID_OK,
         summary,
         "Done!\n\n2 programs converted with no issues.\n",
         0,
         {"Choir.ta6p", "Choir.ta6p"}},
        {"second of three at version 1.3",
         57,
         {{"a.td2p", kQuietDorsa2}, {"b.td2p", kLateDorsa2}, {"c.td2p", kQuietDorsa2}},
         false,
         wxID_OK,
         error,
         "The program version is not supported\n\nb.td2p",
         3,
         {"a.ta6p"}},
        {"results 1 and 0, summary closed with Ok",
         57,
         {{"x.ta5p", kArden5}, {"y.ta5p", kQuietArden5}},
         false,
         wxID_NO,
         summary,
         "Done!\n\n1 program converted with no issues.\n1 program converted with minor issues.\n\n"
         "View log for details",
         1,
         {"x.ta6p", "y.ta6p"}},
        {"summary cancelled",
         57,
         {{"x.ta5p", kArden5}, {"y.ta5p", kQuietArden5}},
         false,
         wxID_CANCEL,
         summary,
         "Done!\n\n1 program converted with no issues.\n1 program converted with minor issues.\n\n"
         "View log for details",
         6,
         {"x.ta6p", "y.ta6p"}},
        {"unconvertible files skipped",
         57,
         {{"notes.txt", kQuietArden5}, {"Brass.tv3f", kVorta3}, {"Pad.ta5p", kQuietArden5}},
         false,
         wxID_OK,
         summary,
         "Done!\n\n1 program converted with no issues.\n",
         0,
         {"Pad.ta6p"}},
        // A driver's failure reaches the front end as the entry's 5.
        {"driver failure",
         57,
         {{"Broken.ta5p", kBrokenArden5}},
         false,
         wxID_OK,
         error,
         "Unknown error\n\nBroken.ta5p",
         5,
         {}},
        {"non-int exception", 46, {{"Grand.tv3f", kVorta3}}, true, wxID_OK, error, "Unknown error\n\nGrand.tv3f", 5,
         {}},
        {"organ vibrato type its model lacks",
         46,
         {{"Organ.tv3f", kVorta3Vibrato}},
         false,
         wxID_NO,
         summary,
         "Done!\n\n1 program converted with minor issues.\n\nView log for details",
         1,
         {"Organ.tv4p"}},
        {"path outside ASCII",
         57,
         {{"Chör/Glöckchen.ta5p", kQuietArden5}},
         false,
         wxID_OK,
         summary,
         "Done!\n\n1 program converted with no issues.\n",
         0,
         {"Glöckchen.ta6p"}},
    };
    for (const SCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        // Two rows use x.ta5p and y.ta5p, so what an earlier row wrote is removed before this one
        // writes its own.
        fs::remove_all(m_in);
        CLocalFileCollection input, output;
        for (const SFile& file : k.files)
        {
            const fs::path path = m_in / fs::path(file.path);
            if (path.extension() == ".txt")
                WriteText(path, "not a program");
            else
                WriteProgram(path, file.kind);
            input.Add(Wx(path));
        }
        m_catalogue.throwOnHash = k.throwing;
        SBox box;
        // No row expects -1, so a conversion that never ran cannot pass.
        int result = -1;
        // An empty caption means that no box may appear. wxTEST_DIALOG reports a failure when the
        // expected box is not shown, so the quiet rows need a call without it; box then keeps its
        // empty texts, which match the row's.
        if (*k.caption)
        {
            wxTEST_DIALOG(result = converter().ConvertFiles("program", k.id, input, output), CAnswer(k.answer, &box));
        }
        else
            result = ConvertQuietly(k.id, input, output);
        EXPECT_EQ(result, k.result);
        EXPECT_EQ(box.caption, k.caption);
        EXPECT_EQ(box.message, wxString::FromUTF8(k.text));
        if (*k.caption)
        {
            // This compares pointers, not texts. It works because the rows take their caption from
            // the error constant above; a literal with the same words in a row might have another
            // address.
            EXPECT_EQ(box.style & wxICON_MASK, k.caption == error ? wxICON_ERROR : 0);
        }

        const std::vector<wxString> paths = Paths(output);
        ASSERT_EQ(paths.size(), k.outputs.size());
        // A set drops repeats, so its size equals the number of outputs only when no two share a
        // folder. The two Choir.ta6p files would otherwise overwrite each other.
        std::set<wxString> folders;
        for (size_t i = 0; i < paths.size(); ++i)
        {
            const fs::path path = Path(paths[i]);
            EXPECT_EQ(path.filename().string(), k.outputs[i]);
            EXPECT_TRUE(fs::exists(path));
            EXPECT_EQ(path.parent_path().parent_path(), m_tmp);
            folders.insert(Wx(path.parent_path()));
        }
        EXPECT_EQ(folders.size(), paths.size()) << "one folder per program";
        for (const SFile& file : k.files)
            EXPECT_TRUE(fs::exists(m_in / fs::path(file.path))) << "sources stay";
    }
}

TEST_F(ConvertFilesTest, ErrorBoxNamesTheProgramOfABundleThatFailed)
{
    // The second program fails; the box names it and its bundle.
    const fs::path bundle = MakeBundle(m_in, "Stage.ta5pbundle", {{"Good.ta5p", {}}, {"Bad.ta5p", {}}},
                                       {{"Good.ta5p", kQuietArden5}, {"Bad.ta5p", kBrokenArden5}}, {});
    CLocalFileCollection input, output;
    input.Add(Wx(bundle));
    SBox box;
    int result = -1;
    wxTEST_DIALOG(result = converter().ConvertFiles("program", 57, input, output), CAnswer(wxID_OK, &box));
    EXPECT_EQ(result, 5);
    EXPECT_EQ(box.caption, "Conversion Error");
    EXPECT_EQ(box.message, "Unknown error\n\nBad.ta5p in Stage.ta5pbundle");
    // Good.ta5p converts, but a bundle with one failed program gives no output at all, unlike
    // loose files, where those converted before the failure stay.
    EXPECT_EQ(output.GetCnt(), 0u);
}

TEST_F(ConvertFilesTest, ProgressScaledByPhase)
{
    struct SCase
    {
        const char* name;
        bool split, unpacking;
        double expected;
    };
    // All rows report 40 percent of the current phase. With split on, each phase takes half of the
    // scale: unpacking gives 40 / 2 = 20 and packing 50 + 40 / 2 = 70. With split off, unpacking
    // gives its 40 unchanged and packing stands at 100.
    const SCase cases[] = {
        {"kept sounds, unpacking", true, true, 20},
        {"kept sounds, packing", true, false, 70},
        {"remapped sounds, unpacking", false, true, 40},
        {"remapped sounds, packing", false, false, 100},
    };
    for (const SCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        // The arguments come in the opposite order to the fields of SCase: unpacking first, then
        // split. Both are bool, so a swap would compile.
        converter().SetPhaseForTests(k.unpacking, k.split);
        m_progress.records.clear();
        EXPECT_EQ(converter().OnProgress(40), 0);
        ASSERT_EQ(m_progress.records.size(), 1u);
        EXPECT_DOUBLE_EQ(m_progress.records[0].percent, k.expected);
        EXPECT_FALSE(m_progress.records[0].hasTimeLeft);
        EXPECT_EQ(m_progress.records[0].command, 20);
    }

    m_progress.records.clear();
    // The first report still returns 0 and the second does not; a return other than 0 is what
    // tells the archive to stop.
    m_progress.cancelAt = 1;
    EXPECT_EQ(converter().OnProgress(10), 0);
    EXPECT_NE(converter().OnProgress(20), 0) << "the receiver's Cancel stops the archive";

    m_progress.records.clear();
    converter().SetProgressBar(nullptr);
    EXPECT_EQ(converter().OnProgress(40), 0);
    EXPECT_TRUE(m_progress.records.empty());
}

TEST_F(ConvertFilesTest, LocalCacheHandOverOncePerName)
{
    m_catalogue.catalogueFiles = {"Known.tsmp"};
    m_catalogue.cachedUrls = {"file://Cached.tsmp"};
    for (const char* path : {"/a/Known.tsmp", "/a/Cached.tsmp", "/a/New.tsmp", "/b/New.tsmp", "/a/Other.tpno"})
        converter().AddToLocalCache(path);
    // Five paths give four checks: names are remembered without their folder, so /b/New.tsmp
    // counts as /a/New.tsmp seen again and only the first path is handed over. Known.tsmp is left
    // out because the catalogue has it, Cached.tsmp because the cache does.
    EXPECT_EQ(m_catalogue.nameChecks, (std::vector<wxString>{"Known.tsmp", "Cached.tsmp", "New.tsmp", "Other.tpno"}));
    EXPECT_EQ(m_catalogue.handedToCache, (std::vector<wxString>{"/a/New.tsmp", "/a/Other.tpno"}));
}

TEST_F(ConvertFilesTest, SeamsReachTheConverter)
{
    namespace Util = Brusk::FileManager::Util;
    programConverter::RegisterConverterSeams();
    ASSERT_TRUE(Util::DownloadDialogDetail::Provider());
    EXPECT_EQ(Util::DownloadDialogDetail::Provider()(57, "ta6pbundle"), Arr({"td2pbundle", "ta5pbundle"}));
    EXPECT_EQ(Util::DownloadDialogDetail::Provider()(46, "tv4p"), Arr({"tv3f"}));
    // The provider outlives this test, so it is cleared to keep later tests from finding it set.
    Util::SetConvertibleExtensionsProvider(nullptr);

    // The catalogue's wide names reach the sound mapping as UTF-8.
    converter().SetSoundCatalogue(&m_catalogue);
    // Hash 7 maps to result 2 and this name; mapPiano returns the first and writes the hash and
    // the name through its reference arguments.
    m_catalogue.byHash[7] = {2, wxString::FromUTF8("Flügel")};
    uint32_t hash = 0;
    std::string name;
    EXPECT_EQ(soundMapping::mapPiano(hash, 7, Pellix::eInstrumentId_Vorta4, name), 2);
    EXPECT_EQ(hash, 7u);
    EXPECT_EQ(name, "Fl\xC3\xBCgel");
    // Also needed as cleanup: m_catalogue goes with the fixture, and the mapping must not keep a
    // pointer to it. With no catalogue mapPiano returns 1.
    converter().SetSoundCatalogue(nullptr);
    EXPECT_EQ(soundMapping::mapPiano(hash, 7, Pellix::eInstrumentId_Vorta4, name), 1);
}
