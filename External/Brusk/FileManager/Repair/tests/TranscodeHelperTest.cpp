/*
 * Checks sample conversion at three levels: the helper's stateless functions, whole runs with real
 * files, and a dialog built on the helper. The run tests drop files on the helper, answer its
 * question through a canned reply, wait until the expected number of results has arrived, and then
 * compare what a recording listener collected. Expected logs are compared as whole sequences, so
 * the order of callbacks is part of what is tested. Conversions finish after the call that starts
 * them has returned, so results can be read only after waiting.
 */
#include "External/Brusk/FileManager/Repair/DlgTranscodeBase.h"
#include "External/Brusk/FileManager/Repair/tests/RepairFixture.h"
#include "External/Brusk/FileManager/Rules/tests/FakeCommand.h"

#include <wx/filename.h>

using namespace RepairTests;
using Brusk::FileManager::Util::ApproximateTranscodedSize;
using Brusk::FileManager::Util::CDlgTranscodeBase;
using Brusk::FileManager::Util::CTranscodeHelper;
using Brusk::FileManager::Util::ITranscodeHelper;
using Brusk::FileManager::Util::NeedsTranscodeByURL;

namespace
{
// Keeps every call in order as one line each.
class CListener : public ITranscodeHelper
{
public:
    std::vector<wxString> log;
    std::vector<wxArrayString> done;

    // Keeps the result as a number in the log and the file names under the same position in done,
    // so done[0] belongs to the first run that reported a result.
    void TranscodeHelper_OnDone(EResult result, const CLocalFileCollection& files) override
    {
        log.push_back(wxString::Format("done %d", int(result)));
        wxArrayString names;
        files.GetFileNames(names);
        done.push_back(names);
    }
    void TranscodeHelper_OnText(const wxString& text) override { log.push_back(text); }
    // Progress stays out of the log, so the exact comparisons below do not depend on how often a
    // conversion reports it.
    void TranscodeHelper_OnProgress(unsigned percent) override {}
};

// Drops the directories, so that lists holding temporary paths can be compared with fixed names.
std::vector<wxString> FullNames(const wxArrayString& paths)
{
    std::vector<wxString> out;
    for (const wxString& path : paths)
        out.push_back(wxFileName(path).GetFullName());
    return out;
}
}  // namespace

TEST(TranscodeHelper, QuestionNamesTheFilesOrCountsThem)
{
    const struct
    {
        const char* name;
        unsigned toConvert;
        unsigned dropped;
        const char* sentence;
    } kCases[] = {
        {"one of three", 1, 3, "Do you want to convert \"Choir\""},
        {"every file", 2, 2, "Do you want to convert these 2 samples"},
        {"some of the files", 2, 5, "Do you want to convert 2 of the samples"},
    };
    // One file to convert is named, even among three dropped. With more, the wording depends on
    // whether the count equals the number dropped: 2 of 2 gives "these 2 samples", 2 of 5 gives "2
    // of the samples".
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CLocalFileCollection files;
        for (unsigned i = 0; i < c.toConvert; ++i)
            files.Add(wxString::Format("/in/%s.tsmp3", i ? "Other" : "Choir"));
        EXPECT_EQ(CTranscodeHelper::S_GetQuestion("Tavlo Dorsa 2", files, c.dropped, "tsmp3"),
                  wxString("Tavlo Dorsa 2 does not support samples in .tsmp3 format.\n\n") + c.sentence +
                      " to the supported format before download?");
    }
}

TEST(TranscodeHelper, ApplicationCodeByName)
{
    // The match is case-sensitive: "Korvalo" gives 3, while "korvalo" falls through to 4, the code
    // for a name that is not recognised.
    const std::pair<const char*, int> kCases[] = {
        {"Korvalo", 3}, {"Tavlo Clipforge", 2}, {"Tavlo Clipshift", 1}, {"korvalo", 4}, {"", 4}};
    for (const auto& [name, code] : kCases)
        EXPECT_EQ(CTranscodeHelper::S_GetApplicationCode(name), code) << name;
}

// The target, whether a name needs converting and the size it is expected to
// grow to, all follow the kinds the model's sample partition accepts.
TEST(TranscodeHelper, TargetAndEstimatesFollowTheSamplePartition)
{
    using namespace Pellix::TavloSmp;
    // A model without a sample partition gets the same target as one that takes generation 4, yet
    // nothing is converted for it, as the checks on names and sizes below show.
    const struct
    {
        const char* name;
        EModel model;
        EFormat format;
        int minor;
    } kModels[] = {
        {"takes generation 4", EModel::kTakesGen4, kFormat_4, 5},
        {"takes generation 3 only", EModel::kTakesGen3, kFormat_3, 12},
        {"no sample partition", EModel::kNoSamples, kFormat_4, 5},
    };
    for (const auto& m : kModels)
    {
        SCOPED_TRACE(m.name);
        // Declared inside the loop, so one model's scope ends before the next one's begins.
        CModelScope scope(m.model);
        const auto target = CTranscodeHelper::S_GetTarget();
        EXPECT_EQ(target.target.format, m.format);
        EXPECT_EQ(target.target.metric, kMetric_Sharc);
        EXPECT_EQ(target.target.subFormat, kSubFormat_Normal);
        EXPECT_EQ(target.target.minor, m.minor);

        const bool gen4 = m.model == EModel::kTakesGen4;
        // The extension is found behind a host and path and in front of a query, and a bare
        // "tsmp3" without a dot counts too. Names in .tsmp4 or .tsmp need no conversion under any
        // of the three models.
        const struct
        {
            const char* url;
            bool needs;
        } kUrls[] = {
            {"https://host/s/Choir.tsmp3", gen4},
            {"file://Choir.tsmp3?v=2", gen4},
            {"Choir.tsmp4", false},
            {"Choir.tsmp", false},
            {"tsmp3", gen4},
        };
        for (const auto& u : kUrls)
            EXPECT_EQ(NeedsTranscodeByURL(u.url), u.needs) << u.url;
        EXPECT_EQ(ApproximateTranscodedSize("Choir.tsmp3", 1000), gen4 ? 1010 : 1000);
        // The estimate adds one percent and rounds down: 999 grows by 9.99 to 1008.99, which gives
        // 1008. A name that needs no conversion keeps its size.
        EXPECT_EQ(ApproximateTranscodedSize("Choir.tsmp3", 999), gen4 ? 1008 : 999);
        EXPECT_EQ(ApproximateTranscodedSize("Choir.tsmp4", 999), 999);
    }
}

namespace
{
// A helper for a model that takes the fourth generation and converts the third.
class TranscodeRuns : public ::testing::Test
{
protected:
    // The order of these members matters: the helper is given the listener by reference, so the
    // listener has to be constructed before it and is destroyed after it.
    CModelScope scope{EModel::kTakesGen4};
    STempDir dir;
    CListener listener;
    CTranscodeHelper helper{listener};
};
}  // namespace

TEST_F(TranscodeRuns, FilesTheModelTakesStartNothing)
{
    // With nothing to convert the listener is not called at all, not even with a result, so the
    // caller learns only from the return value that it must use the files itself.
    EXPECT_EQ(helper.OnFilesDropped(Files({"/in/a.tsmp4", "/in/b.tsmp4"}), CTranscodeHelper::kMode_Ask),
              CTranscodeHelper::kDrop_NothingToConvert);
    EXPECT_TRUE(listener.log.empty());
    EXPECT_FALSE(helper.IsBusy());
}

TEST_F(TranscodeRuns, DecliningConvertsAndHandsOverNothing)
{
    wxString question, caption;
    int result = 0;
    // The macro answers the modal question in place of a user and copies its text and caption out
    // for the checks below.
    wxTEST_DIALOG(result = helper.OnFilesDropped(Files({"/in/a.tsmp4", WriteGen3(dir, "Choir"), "/in/b.tsmp4"}),
                                                 CTranscodeHelper::kMode_Ask),
                  CAnswer(wxID_NO, &question, &caption));
    EXPECT_EQ(result, CTranscodeHelper::kDrop_Declined);
    EXPECT_EQ(caption, "Sample Conversion Required");
    EXPECT_TRUE(question.Contains("Do you want to convert \"Choir\" to the supported format")) << question;
    // Waits before looking at the log, so that a run started despite the refusal would have time
    // to report.
    RunFor(50);
    EXPECT_TRUE(listener.log.empty());
    EXPECT_FALSE(helper.IsBusy());
}

// A real conversion: the run's list holds the files that pass (a repeated
// path once) and then the converted file; a second run's list holds only its
// own files; two runs asked for back to back run one after the other.
TEST_F(TranscodeRuns, RunsConvertOneAfterAnotherEachWithItsOwnList)
{
    const wxString choir = WriteGen3(dir, "Choir");
    const wxString pad = WriteGen3(dir, "Pad");
    int first = 0;
    wxString question;
    wxTEST_DIALOG(first = helper.OnFilesDropped(Files({"/in/a.tsmp4", choir, "/in/a.tsmp4"}),
                                                CTranscodeHelper::kMode_Ask),
                  CAnswer(wxID_YES, &question));
    EXPECT_EQ(first, CTranscodeHelper::kDrop_Started);
    // Asked for while the first run is still unfinished, and still reported as started. The
    // converted file is dropped first here but comes last in the list: b.tsmp4, then Pad.tsmp4.
    EXPECT_EQ(helper.OnFilesDropped(Files({pad, "/in/b.tsmp4"}), CTranscodeHelper::kMode_NoAsk),
              CTranscodeHelper::kDrop_Started);
    ASSERT_TRUE(RunUntil([&] { return listener.done.size() == 2; }));
    Settle();

    // The second "Converting sample..." comes after the first "done 0", which shows that the runs
    // do not overlap.
    EXPECT_EQ(listener.log, (std::vector<wxString>{"Converting sample...", "Conversion finished", "done 0",
                                                   "Converting sample...", "Conversion finished", "done 0"}));
    EXPECT_EQ(FullNames(listener.done[0]), (std::vector<wxString>{"a.tsmp4", "Choir.tsmp4"}));
    EXPECT_EQ(FullNames(listener.done[1]), (std::vector<wxString>{"b.tsmp4", "Pad.tsmp4"}));
    // Index 1 is the converted file, after the one that passed, and its listed path must exist on
    // disk.
    EXPECT_TRUE(wxFileExists(listener.done[1][1]));
    EXPECT_EQ(helper.GetErrorText(), "Success");
    EXPECT_FALSE(helper.IsBusy());
}

// A run that cannot start is dropped at once: the one asked for directly
// reports it at once, a waiting one when its turn comes, with an empty list;
// the planned outputs of neither reach a later run's list.
TEST_F(TranscodeRuns, RunsThatCannotStartAreDropped)
{
    // The failure is reported before the call returns: two texts, the second being the error.
    // OnDone is not called, which is why done can still be counted from zero below.
    EXPECT_FALSE(helper.TranscodeAsync(Files({dir.File("Missing.tsmp3")})));
    EXPECT_FALSE(helper.IsBusy());
    EXPECT_TRUE(helper.GetErrorText().StartsWith("Decode error: ")) << helper.GetErrorText();
    ASSERT_EQ(listener.log.size(), 2u);
    EXPECT_EQ(listener.log[1], helper.GetErrorText());

    listener.log.clear();
    ASSERT_TRUE(helper.TranscodeAsync(Files({WriteGen3(dir, "Choir")})));
    // Returns true although the file does not exist, because the run only waits here. Its failure
    // shows up later as "done 4" with an empty list.
    EXPECT_TRUE(helper.TranscodeAsync(Files({dir.File("Gone.tsmp3")})));
    ASSERT_TRUE(RunUntil([&] { return listener.done.size() == 2; }));
    Settle();
    // Missing.tsmp4 would appear here if the failed run had left its planned output behind.
    EXPECT_EQ(FullNames(listener.done[0]), std::vector<wxString>{"Choir.tsmp4"});
    EXPECT_TRUE(listener.done[1].empty());
    EXPECT_EQ(listener.log.back(), "done 4");
    EXPECT_FALSE(helper.IsBusy());
}

namespace
{
// Puts texts, enabling and file lists into one log, so their order relative to each other can be
// checked.
class CDialog : public CDlgTranscodeBase
{
public:
    using CDlgTranscodeBase::CDlgTranscodeBase;
    std::vector<wxString> log;
    wxArrayString files;

protected:
    void DlgTranscodeBase_OnText(const wxString& text) override { log.push_back(text); }
    void DlgTranscodeBase_EnableUI(bool enable) override { log.push_back(enable ? "enable" : "disable"); }
    void DlgTranscodeBase_SetFiles(const CLocalFileCollection& list) override
    {
        // Cleared first, so files holds just the latest list.
        files.clear();
        list.GetFileNames(files);
        log.push_back("files");
    }
};
}  // namespace

TEST(DlgTranscodeBase, ChosenFilesPassThroughTheConversion)
{
    CModelScope scope(EModel::kTakesGen4);
    STempDir dir;
    RulesTests::CFakeCommand command;
    CDialog dialog(command, 1);

    // Files that need no conversion reach the dialog within the call, without the controls being
    // disabled or any text shown.
    dialog.OnFileList(Files({"/in/a.tsmp4"}));
    EXPECT_EQ(dialog.log, std::vector<wxString>{"files"});
    EXPECT_FALSE(dialog.IsTranscoding());

    dialog.log.clear();
    wxString question;
    wxTEST_DIALOG(dialog.OnFileList(Files({WriteGen3(dir, "Choir")})), CAnswer(wxID_YES, &question));
    EXPECT_TRUE(dialog.IsTranscoding());
    ASSERT_TRUE(RunUntil([&] { return !dialog.IsTranscoding(); }));
    Settle();
    // The controls are enabled again before the converted files are handed over, and progress
    // arrives as ordinary text.
    EXPECT_EQ(dialog.log, (std::vector<wxString>{"Converting sample...", "disable", "Converting samples... 100%",
                                                 "Conversion finished", "enable", "files"}));
    EXPECT_EQ(FullNames(dialog.files), std::vector<wxString>{"Choir.tsmp4"});

    dialog.log.clear();
    // Called directly, with no conversion running, to check the wording at a value other than 100.
    dialog.TranscodeHelper_OnProgress(37);
    EXPECT_EQ(dialog.log, std::vector<wxString>{"Converting samples... 37%"});
}
