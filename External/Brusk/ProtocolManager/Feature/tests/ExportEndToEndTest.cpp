// The export of sound lists driven through the real connection against a
// simulated instrument: the folder dialog and the overwrite questions are
// answered through the feature base's modal seam.
#include "External/Brusk/FileManager/Feature/Export.h"
#include "External/Brusk/ProtocolManager/Feature/tests/FeatureFixture.h"
#include "External/Brusk/ProtocolManager/Feature/tests/ReplaceDialogs.h"
#include "External/Brusk/ProtocolManager/Feature/tests/WorkFolder.h"
#include "tests/SimInstrument/FileSystem/SimFileSystem.h"
#include "tests/SimInstrument/Plug/PluggedInstrument.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <memory>

using namespace Brusk::ProtocolManager;
using namespace Brusk::FileManager::Feature;
using UsbTestSupport::RunUntil;

namespace FeatureEndToEndTests
{
class ExportEndToEnd : public CConnectedTest
{
protected:
    void SetUp() override
    {
        CConnectedTest::SetUp();
        CExport::S_SetTodayForTests(wxDateTime(15, wxDateTime::Dec, 2026));
        CFeatureBase::S_SetModalHookForTests([this](CFeatureBase&, wxDialog& dialog) {
            if (auto* box = dynamic_cast<wxMessageDialog*>(&dialog))
            {
                questions.push_back(box->GetMessage().ToStdString());
                if (onQuestion)
                    onQuestion();
                return overwrite;
            }
            auto* folder = dynamic_cast<wxDirDialog*>(&dialog);
            EXPECT_NE(folder, nullptr);
            shownAt.push_back(folder->GetPath().ToStdString());
            if (onFolder)
                onFolder();
            if (target.empty())
                return int(wxID_CANCEL);
            // The native dialog takes its answer only from its own widget.
            folder->wxDirDialogBase::SetPath(target);
            return int(wxID_OK);
        });
    }
    void TearDown() override
    {
        CConnectedTest::TearDown();
        CExport::S_SetTodayForTests(wxDateTime());
    }

    void Connect(const SimInstrument::SInstrumentPersona& persona = SimInstrument::MakeVorta4Persona(2))
    {
        Plug(persona, eFeature_Export);
        feature = dynamic_cast<CExport*>(manager->GetFeatureHandler().Get(eFeature_Export));
        ASSERT_NE(feature, nullptr);
        window.statuses.clear();
    }
    wxString Path(const char* partition) const
    {
        return target + "/Tavlo Vorta 4 " + partition + " 2026-12-15.html";
    }
    // Runs one export and waits for its end.
    bool Export()
    {
        const size_t before = window.statuses.size();
        EXPECT_EQ(feature->Export(), 0);
        return RunUntil([&] { return feature->GetState() == 0 && window.statuses.size() > before + 2; });
    }
    static wxString Read(const wxString& path)
    {
        wxFFile file(path, "rb");
        wxString text;
        file.ReadAll(&text);
        return text;
    }

    CExport* feature = nullptr;
    wxString target = m_dir.GetDir();
    int overwrite = wxID_YES;
    std::function<void()> onFolder, onQuestion;
    std::vector<std::string> questions, shownAt;
};

TEST_F(ExportEndToEnd, EveryVisiblePartitionGetsItsListAndAnExistingOneIsAskedAbout)
{
    Connect();
    ASSERT_TRUE(Export());
    std::vector<std::string> own;  // the connection reports its display steps in between
    for (const std::string& text : window.statuses)
        if (text.rfind("Unable to execute UI", 0) != 0)
            own.push_back(text);
    EXPECT_EQ(own, (std::vector<std::string>{"Synchronizing...", "Exporting...", "Sound lists exported successfully"}));
    EXPECT_EQ(window.percent, 100);
    const std::pair<const char*, const char*> lists[] = {
        {"Program", "Program 00001"}, {"Piano", "Grand 00001 1.1"}, {"Samp Lib", "Sample 00001 1.1"},
        {"Synth Preset", "Synth 00001"}};
    for (auto [partition, file] : lists)
    {
        const wxString list = Read(Path(partition));
        EXPECT_NE(list.find(wxString("<td>") + file + "</td>"), wxString::npos) << partition;
        EXPECT_TRUE(list.EndsWith("</html>\n")) << partition;
    }
    EXPECT_TRUE(questions.empty());

    // A second export opens the working folder again; the lists are there now.
    const wxString before = Read(Path("Piano"));
    ASSERT_TRUE(wxRemoveFile(Path("Program")));
    wxFFile(Path("Piano"), "wb").Write(wxString("kept"));
    overwrite = wxID_NO;
    ASSERT_TRUE(Export());
    EXPECT_EQ(shownAt, (std::vector<std::string>{manager->GetWorkingDir().ToStdString(),
                                                 manager->GetWorkingDir().ToStdString()}));
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[0], "File " + Path("Piano").ToStdString() + " does already exist. Do you wish to overwrite it?");
    EXPECT_EQ(Read(Path("Piano")), "kept");
    EXPECT_TRUE(wxFileName::FileExists(Path("Program")));
    EXPECT_EQ(window.statuses.back(), "Sound lists exported successfully");

    // Cancel ends the export at the first question.
    questions.clear();
    overwrite = wxID_CANCEL;
    ASSERT_TRUE(Export());
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(window.statuses.back(), "Sound list export cancelled.");
    EXPECT_EQ(window.Count("dialog Sound List Export Failed"), 0);
}

TEST_F(ExportEndToEnd, TheBarFollowsTheRowsWritten)
{
    Connect(SimInstrument::MakeVorta4Persona(20));
    window.percents.clear();
    ASSERT_TRUE(Export());
    // Re-reading fills 100 of 110 parts of the bar, writing the rest.
    const double synced = 100.0 * 100 / 110;
    std::vector<double> writing;
    for (double percent : window.percents)
        if (percent > synced + 1e-9 && percent < 100)
            writing.push_back(percent);
    EXPECT_GE(writing.size(), 10u);
    EXPECT_TRUE(std::is_sorted(writing.begin(), writing.end()));
    ASSERT_FALSE(window.percents.empty());
    EXPECT_EQ(window.percents.back(), 100);
}

TEST_F(ExportEndToEnd, FailuresAreListedOnceWithTheAdvice)
{
    Connect();
    // Directories in the way: the lists cannot take their places.
    ASSERT_TRUE(wxFileName::Mkdir(Path("Piano")));
    ASSERT_TRUE(wxFileName::Mkdir(Path("Samp Lib")));
    ASSERT_TRUE(Export());
    EXPECT_EQ(window.statuses.back(), "Sound list export failed.");
    // A loaded machine may add the connection's own reply time-outs; the export's box comes once.
    const std::string message = "Unable to export sound lists:\n\n" + Path("Piano").ToStdString() +
                                ": Unable to write to stream\n" + Path("Samp Lib").ToStdString() +
                                ": Unable to write to stream\n\nMake sure you close any application that might use "
                                "these files, and try again.";
    EXPECT_EQ(std::count(window.errors.begin(), window.errors.end(), message), 1);
    EXPECT_EQ(window.Count("dialog Sound List Export Failed"), 1);
    EXPECT_TRUE(wxFileName::FileExists(Path("Program"))) << "the others are written";
}

TEST_F(ExportEndToEnd, RefusedSyncIsReportedAndTheNextExportAsksAgain)
{
    Connect();
    // The connection is busy when the export asks for the re-reading.
    onFolder = [&] { manager->GetDependencyAsync({Pellix::Protocol::FileTransfer::SFileSpec(0, 0, 0)}); };
    EXPECT_EQ(feature->Export(), 0);
    EXPECT_EQ(feature->GetState(), CExport::eState_SyncRefused);
    ASSERT_FALSE(window.statuses.empty());
    EXPECT_EQ(window.statuses.back().rfind("Unable to sync: ", 0), 0u) << window.statuses.back();
    ASSERT_TRUE(RunUntil([&] { return manager->GetState() == CManager::eState_Idle; }));

    onFolder = nullptr;
    target.clear();
    EXPECT_EQ(feature->Export(), 0);
    EXPECT_EQ(shownAt.size(), 2u) << "the folder dialog opens again";
    EXPECT_EQ(feature->GetState(), CExport::eState_SyncRefused) << "cancelled: nothing happens";
}

TEST_F(ExportEndToEnd, NothingVisibleStillSucceeds)
{
    SimInstrument::SInstrumentPersona persona = SimInstrument::MakeVorta4Persona(2);
    for (auto& partition : persona.files.partitions)
        partition.name = "Hidden " + partition.name;
    Connect(persona);
    ASSERT_TRUE(Export());
    EXPECT_EQ(window.statuses.back(), "Sound lists exported successfully");
    wxArrayString written;
    EXPECT_EQ(wxDir::GetAllFiles(target, &written, "*.html"), 0u);
}

TEST_F(ExportEndToEnd, ListsGoToTheChosenFolderWhateverTheWorkingFolderKeeps)
{
    const wxString work = FeatureTestSupport::WorkFolder("export-e2e");
    struct SCase
    {
        const char* name;
        wxString folder;
        bool workingDir;  // one was set before, as the window does from the Documents folder
    };
    const SCase cases[] = {
        {"a folder under the temporary folder", m_dir.GetDir() + "/Lists", true},
        {"a folder never used before", work + "/never used", true},
        {"no working folder at all, as without a Documents folder", m_dir.GetDir() + "/first", false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connect();
        ASSERT_TRUE(wxFileName::Mkdir(work, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        if (c.workingDir)
            manager->SetWorkingDir(work);
        ASSERT_TRUE(wxFileName::Mkdir(c.folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        target = c.folder;
        ASSERT_TRUE(Export());
        EXPECT_EQ(std::count(window.statuses.begin(), window.statuses.end(), "Sound lists exported successfully"), 1);
        for (const char* partition : {"Program", "Piano", "Samp Lib", "Synth Preset"})
            EXPECT_TRUE(wxFileExists(Path(partition))) << partition;
        TearDown();
        wxFileName::Rmdir(work, wxPATH_RMDIR_RECURSIVE);
        SetUp();
        window.log.clear();
    }
}
}  // namespace FeatureEndToEndTests

namespace FeatureEndToEndTests
{
// Work the export did not start comes in while it asks whether to overwrite a
// list: a save on the instrument's panel, or a dropped file. The save is read
// and the drop written once the export has ended; the export runs once and
// writes what the user answered.
TEST_F(ExportEndToEnd, WorkOfOthersDuringAQuestionWaitsOrIsRefused)
{
    for (const bool drop : {false, true})
    {
        SCOPED_TRACE(drop ? "a drop" : "a save on the panel");
        Connect();
        ASSERT_TRUE(Export());
        Brusk::FileManager::ICommand::EResult dropResult = Brusk::FileManager::ICommand::kResult_Success;
        wxString dropDetail;
        onQuestion = [&] {
            if (questions.size() != 1)
                return;
            if (drop)
            {
                Brusk::FileManager::CLocalFileCollection files;
                files.Add(WriteSample(m_dir.GetDir(), "Dropped", 400));
                dropResult = manager->DownloadAsyncEx({2, 0xFFFFFFFF, 0xFFFFFFFF, 0}, files,
                                                      Brusk::FileManager::ICommand::kReplaceAlways);
                dropDetail = manager->GetDetailedErrorString();
            }
            else
            {
                instrument->FileSystem()->PanelPutFile(0, 0, 9, "Saved On Panel", std::vector<uint8_t>(64, 3));
                EXPECT_TRUE(RunUntil([&] { return manager->GetInvalidate().IsPending(); }));
                manager->GetInvalidate().Send();
            }
            EXPECT_TRUE(RunUntil([&] { return manager->IsIdle() && manager->GetFileManager()->IsReady(); }));
        };
        questions.clear();
        window.statuses.clear();
        ASSERT_TRUE(Export());
        onQuestion = nullptr;
        EXPECT_EQ(questions.size(), 4u) << "one question for each list";
        EXPECT_EQ(std::count(window.statuses.begin(), window.statuses.end(), "Exporting..."), 1);
        EXPECT_EQ(std::count(window.statuses.begin(), window.statuses.end(), "Sound lists exported successfully"), 1);
        if (drop)
        {
            // The drop waited for the question and is written once the export has ended.
            EXPECT_EQ(dropResult, Brusk::FileManager::ICommand::kResult_Success) << dropDetail;
            EXPECT_TRUE(RunUntil([&] {
                return manager->IsIdle() && !manager->HasHeldWork() && HoldsFile(*instrument->FileSystem(), 2, "Dropped");
            }));
        }
        EXPECT_TRUE(RunUntil([&] { return manager->IsIdle() && !manager->GetInvalidate().IsPending(); }));
        EXPECT_EQ(ImageDifferences(*manager, *instrument->FileSystem()), std::vector<std::string>());
        manager.reset();
        instrument.reset();
        window.log.clear();
        for (const char* partition : {"Program", "Piano", "Samp Lib", "Synth Preset"})
            wxRemoveFile(Path(partition));
    }
}
}  // namespace FeatureEndToEndTests

namespace FeatureEndToEndTests
{
// The re-reading before the lists are written does not end well: the
// instrument refuses a partition's state, refuses or never answers its
// listing, or the user presses the cancel button while a listing's answer is
// held back. A failure still writes the lists from the images and says they
// come from the last listing and why; a cancel writes nothing. Neither is
// reported as a success.
TEST_F(ExportEndToEnd, AReReadingThatFailsOrIsCancelledIsNotASuccess)
{
    namespace SimFT = Pellix::Protocol::FileTransfer;
    struct SCase
    {
        const char* name;
        SimFT::EMsgID at;
        SimInstrument::EFault fault;
        const char* reason;  // what the status names after "Unable to sync: "; none: the export is cancelled
    };
    const SCase cases[] = {
        {"a refused partition state", SimFT::eQryPartState, SimInstrument::EFault::eRefuse, "Internal error"},
        {"a refused listing", SimFT::eQryFileIterate, SimInstrument::EFault::eRefuse, "Internal error"},
        {"an unanswered listing", SimFT::eQryFileIterate, SimInstrument::EFault::eSilent, "No reply from synth"},
        {"the cancel button while a listing is held", SimFT::eQryFileIterate, SimInstrument::EFault::eHeld, nullptr},
    };
    const char* const partitions[] = {"Program", "Piano", "Samp Lib", "Synth Preset"};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Connect();
        SimInstrument::SFaultRule rule;
        rule.kind = c.fault;
        rule.skip = 1;  // the second partition's
        rule.times = 1;
        instrument->FileSystem()->AddFault(c.at, rule);
        window.cancelPressed = false;
        EXPECT_EQ(feature->Export(), 0);
        if (!c.reason)
        {
            ASSERT_TRUE(RunUntil([&] {
                unsigned asked = 0;
                for (const SimInstrument::SRequestLog& request : instrument->FileSystem()->GetLog())
                    asked += request.id == c.at;
                return asked > rule.skip;
            }));
            window.cancelPressed = true;
            instrument->FileSystem()->ReleaseHeld();
        }
        ASSERT_TRUE(RunUntil([&] { return feature->GetState() == CExport::eState_Idle && manager->IsIdle(); }, 30000));
        window.cancelPressed = false;
        ASSERT_FALSE(window.statuses.empty());
        EXPECT_EQ(std::count(window.statuses.begin(), window.statuses.end(), "Sound lists exported successfully"), 0);
        const std::string last = window.statuses.back();
        if (c.reason)
        {
            const std::string said = "Sound lists exported from the last listing. Unable to sync: ";
            EXPECT_EQ(last.rfind(said, 0), 0u) << last;
            EXPECT_NE(last.find(c.reason), std::string::npos) << last;
            for (const char* partition : partitions)
                EXPECT_TRUE(wxFileExists(Path(partition))) << partition;
        }
        else
        {
            EXPECT_EQ(last, "Sound list export cancelled.");
            for (const char* partition : partitions)
                EXPECT_FALSE(wxFileExists(Path(partition))) << partition;
        }
        EXPECT_EQ(window.Count("dialog Sound List Export Failed"), 0);
        manager.reset();
        instrument.reset();
        window.log.clear();
        window.statuses.clear();
        for (const char* partition : partitions)
            if (wxFileExists(Path(partition)))
                wxRemoveFile(Path(partition));
    }
}
}  // namespace FeatureEndToEndTests
