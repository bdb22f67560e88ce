// The main window's program-conversion glue over recording pages on the
// simulated instrument: which partitions wait for conversion, the views'
// dependency features and bundle support, and the Convert button.
#include "Src/tests/MainWindowFixture.h"
#include "Src/tests/RecordingPage.h"

#include "External/Brusk/FileManager/View/Config.h"

namespace FrmMainTests
{
namespace View = Brusk::FileManager::View;

// Feeds partition check results and Ready calls to the main window and compares what it does with
// them: the list of partitions to convert, the features set on the pages, bundle support and the
// inspector. Check only reports a result; the expectations are read after a closing OnReady. The
// recording pages keep the configuration the window last gave them, and Flags turns that into a
// short string.
class ConversionGlue : public MainWindow
{
protected:
    // The views factory stays registered through the base teardown, and its destructor then puts
    // the previous factory back.
    void TearDown() override
    {
        MainWindow::TearDown();
        views.reset();
    }
    // Starts the window as well as plugging in the instrument, so a test that connects must not
    // call Start itself. The version becomes the persona's file transfer version.
    bool Connect(unsigned version)
    {
        Start();
        SimInstrument::SPersonaOptions options;
        options.fileTransferVersion = version;
        return Plug(SimInstrument::MakeVorta4Persona(2, options), 4);
    }
    // "dr" per page in partition order: d has dependencies, r has references, - neither.
    std::string Flags()
    {
        // A page with both features adds "dr ", one with references alone "r ", one with neither
        // "- ". Four pages without features therefore give "- - - - ", including the last blank.
        // Page is dereferenced unchecked, so pages for partitions 0 to 3 must exist.
        std::string out;
        for (unsigned p = 0; p < 4; ++p)
        {
            const View::SConfig& config = views->Page(p)->GetConfig();
            out += std::string(config.hasDependencies ? "d" : "") + (config.hasReferences ? "r" : "") +
                   (config.hasDependencies || config.hasReferences ? " " : "- ");
        }
        return out;
    }
    void Check(unsigned partition, PM::ICallback::ECheckResult result)
    {
        frame->OnPartitionCheck(partition, result, "Programs need conversion");
    }

    // Made with the fixture, so the factory is registered before Start is called.
    std::unique_ptr<CRecordingViews> views = std::make_unique<CRecordingViews>();
};

TEST_F(ConversionGlue, ChecksDecideThePendingPartitionsTheDependencyFeaturesAndBundles)
{
    using R = PM::ICallback::ECheckResult;
    constexpr R ok = R::eCheckOk, failed = R::eCheckFailed, old = R::eCheckVersionFailed;
    // A check is (partition, result); -1 as partition stands for the connection's Ready.
    const struct
    {
        const char* name;
        unsigned version;
        std::vector<std::pair<int, R>> steps;
        std::vector<unsigned> pending;
        bool depsOff;  // after the last Ready
        bool bundles;
        bool inspector;
    } rows[] = {
        {"one partition reported twice", 10, {{0, old}, {0, old}, {-1, ok}}, {0}, true, false, false},
        {"partitions in the order of their reports", 10, {{2, old}, {0, old}, {2, old}, {-1, ok}}, {2, 0}, true,
         false, false},
        {"other results need no conversion", 10, {{0, failed}, {1, ok}, {-1, ok}}, {}, false, true, true},
        {"a partition that passes again no longer counts", 10, {{0, old}, {-1, ok}, {0, ok}, {-1, ok}}, {0}, false,
         true, false},
        {"before protocol 6 bundles stay off when the features return", 5, {{0, old}, {-1, ok}, {0, ok}, {-1, ok}},
         {0}, false, false, false},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(Connect(r.version));
        // Taken after connecting and before any check, as the state the features must return to.
        const std::string asMade = Flags();
        if (r.version >= 6)
        {
            ASSERT_NE(asMade, "- - - - ") << "the model gives some page dependency features";
        }
        // The inspector is opened first, so that a row expecting false shows it was really hidden.
        frame->MyOnInspector(true);
        // In the fourth row the first Ready turns the features off and hides the inspector. The
        // second, after partition 0 has passed, brings the features back, but the inspector stays
        // closed.
        for (const auto& [partition, result] : r.steps)
            if (partition < 0)
                frame->OnReady(PM::eResultOk);
            else
                Check(unsigned(partition), result);
        // The list keeps the order of first reports without duplicates: 2, 0, 2 gives {2, 0}. A
        // later pass does not take a partition out, so the fourth row still expects {0}.
        EXPECT_EQ(frame->GetProgramConvert().GetPartitionsToConvert(), r.pending);
        EXPECT_EQ(Flags(), r.depsOff ? "- - - - " : asMade);
        EXPECT_EQ(frame->GetMenuHandler()->IsBundleSupported(), r.bundles);
        EXPECT_EQ(frame->GetMenuHandler()->IsInspectorChecked(), r.inspector) << "hidden once, not re-opened";
        EXPECT_FALSE(frame->GetProgramConvert().WasDisableDepWarningDismissedByUser());
        ASSERT_TRUE(Unplug());
        EXPECT_TRUE(frame->GetProgramConvert().GetPartitionsToConvert().empty()) << "forgotten on disconnect";
        // Closes this row, as the next one calls Connect, and with it Start, again on the same
        // fixture.
        EndRow();
    }
}

TEST_F(ConversionGlue, ConvertPressedTwiceStartsTheConversionOnce)
{
    ASSERT_TRUE(Connect(10));
    Check(0, PM::ICallback::eCheckVersionFailed);
    Check(2, PM::ICallback::eCheckVersionFailed);
    frame->OnReady(PM::eResultOk);
    // Sends the warning button's event straight to the frame, with page 0 as its source, although
    // partitions 0 and 2 are both waiting.
    const auto press = [&] {
        wxCommandEvent warning(View::EVT_PARTITIONCTRL_BUTTON_WARNING);
        warning.SetEventObject(views->Page(0));
        frame->GetEventHandler()->ProcessEvent(warning);
    };
    press();
    // The list is emptied by the press itself while the status still says "Synchronizing...", so a
    // later press finds nothing to convert.
    EXPECT_TRUE(frame->GetProgramConvert().GetPartitionsToConvert().empty());
    EXPECT_EQ(frame->GetStatusLabel(), "Synchronizing...");
    // Waits for an idle connection and a changed status together, so that the first run has
    // written its last text before the marker is set.
    ASSERT_TRUE(RunUntil([&] { return frame->GetConnection()->IsIdle() && frame->GetStatusLabel() != "Synchronizing..."; },
                         8000));
    // A marker text: a second run would overwrite it with its own status.
    frame->SetStatusLabel("after the first", 0);
    press();
    // Gives the event loop time to carry out anything the second press might have queued.
    RunFor(100);
    EXPECT_EQ(frame->GetStatusLabel(), "after the first") << "a second press starts nothing";
}
}  // namespace FrmMainTests
