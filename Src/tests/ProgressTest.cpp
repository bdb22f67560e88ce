// The main window's status bar, shared progress bar, time left, Cancel and
// error boxes, fed the way the connection, the converter and the Sound
// Library's worker feed them; Cancel also against a real download.
#include "External/Brusk/FileManager/Engine/tests/EngineFixture.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "Src/ProgressBar.h"
#include "Src/tests/MainWindowFixture.h"
#include "Src/tests/RecordingPage.h"

#include <wx/statusbr.h>
#include <wx/testing.h>

#include <cmath>
#include <thread>

namespace FrmMainTests
{
using SProgress = PM::IProgress::SProgress;

// A window whose time-left pacing reads a clock the test moves.
class ProgressWindow : public MainWindow
{
protected:
    // The clock is replaced before the tests call Start. The function captures this fixture, so
    // TearDown has to take it out again.
    void SetUp() override
    {
        MainWindow::SetUp();
        CFrmMain::S_SetClockForTests([this] { return now; });
    }
    // The order matters: the base teardown runs while clock and library are still in place, then
    // the clock that refers to this fixture is removed, and last the library gives its seam back.
    void TearDown() override
    {
        MainWindow::TearDown();
        CFrmMain::S_SetClockForTests(nullptr);
        library.reset();
    }
    // Builds a report as a sender would. With the defaults it claims an estimate of 0 seconds and
    // a rate of 0, so tests of the bar need to give only the percentage.
    static SProgress Report(double percent, double secondsLeft = 0, bool hasTimeLeft = true, double rate = 0)
    {
        SProgress p;
        p.percent = percent;
        p.hasTimeLeft = hasTimeLeft;
        p.secondsLeft = secondsLeft;
        p.rateKBps = rate;
        return p;
    }
    std::string TimeLeft() { return frame->GetStatusLabel(CFrmMain::kTimeLeftField).ToStdString(); }
    // Hands the click straight to the frame, without going through the button, so the button's own
    // state plays no part.
    void Cancel()
    {
        wxCommandEvent click(wxEVT_BUTTON, CFrmMain::kCancelId);
        frame->GetEventHandler()->ProcessEvent(click);
    }

    // Milliseconds; the pacing tests below move it by hand, so they need not sleep.
    long long now = 0;
    std::unique_ptr<CRecordingLibrary> library = std::make_unique<CRecordingLibrary>();
};

TEST(PrettySize, RoundsUpToTheNextUnit)
{
    // An exact multiple also goes up: 1024 bytes give "2 kB", and 0 gives "1 kB". The change to MB
    // comes at 1000 times 1024 bytes; one byte less is still "1000 kB".
    const struct
    {
        long long bytes;
        const char* text;
    } rows[] = {{0, "1 kB"},           {1024, "2 kB"},          {1023999, "1000 kB"},
                {1024000, "2 MB"},     {1073741824, "2 GB"},    {1073741825, "2 GB"}};
    for (const auto& r : rows)
        EXPECT_EQ(prettySizeRoundUpString(r.bytes), r.text) << r.bytes;
}

TEST_F(ProgressWindow, TimeLeftTextIsPacedAndWorded)
{
    Start();
    // Nothing before more than a second of the clock has passed.
    now = 1000;
    frame->OnProgress(Report(10, 150));
    EXPECT_EQ(TimeLeft(), "");

    // 60 seconds still count as less than a minute. Above that the minutes are rounded: 150 s is
    // 2.5 and becomes 2, 151 s is just over 2.5 and becomes 3.
    const struct
    {
        const char* name;
        double seconds;
        bool rate;
        const char* text;
    } rows[] = {
        {"a minute exactly", 60.0, false, "Less than one minute"},
        {"just over", 60.5, false, "About 1 minute"},
        {"half a minute rounds down", 150, false, "About 2 minutes"},
        {"31 seconds round up", 151, false, "About 3 minutes"},
        {"with the rate switch", 150, true, "About 2 minutes (350.2KB/s)"},
    };
    for (const auto& r : rows)
    {
        // Works on a copy of the current configuration, so that only the rate switch differs.
        CCmdLine::SConfig config = frame->GetConfig();
        config.rate = r.rate;
        frame->SetConfig(config);
        // One millisecond more than the pacing interval, so each row's report may renew the text.
        now += 1001;
        // The rate of 350.21 is sent in every row but shows up, cut to "350.2", only where the
        // switch is on. The answer 0 tells the sender to go on.
        EXPECT_EQ(frame->OnProgress(Report(10, r.seconds, true, 350.21)), 0);
        EXPECT_EQ(TimeLeft(), r.text) << r.name;
    }
    // Turns the rate off again without touching the text on show, which is why the first row below
    // still expects the rate.
    frame->SetConfig(CCmdLine::SConfig());

    // The rows build on each other. 1000 ms after the last text nothing changes; 1 ms more makes
    // 1001 and renews it. The refused reports do not restart the interval: the clock moves 2000 ms
    // before the first of them and then stands still, yet the valid 600 s report is shown at once
    // as 10 minutes.
    const struct
    {
        const char* name;
        long long later;
        SProgress report;
        const char* text;
    } paced[] = {
        {"a second after: kept", 1000, Report(20, 30), "About 2 minutes (350.2KB/s)"},
        {"just over a second: renewed", 1, Report(20, 30), "Less than one minute"},
        {"not a number: nothing", 2000, Report(30, std::nan("")), "Less than one minute"},
        {"negative: nothing", 0, Report(30, -5), "Less than one minute"},
        {"no estimate: nothing", 0, Report(30, 600, false), "Less than one minute"},
        {"after the refused ones", 0, Report(30, 600), "About 10 minutes"},
        {"complete clears it", 5000, Report(100, 600), ""},
    };
    for (const auto& p : paced)
    {
        now += p.later;
        frame->OnProgress(p.report);
        EXPECT_EQ(TimeLeft(), p.text) << p.name;
    }
}

TEST_F(ProgressWindow, TheBarWeighsTransferAgainstTheSoundLibrary)
{
    Start();
    CProgressBar* bar = frame->GetProgressBar();
    // The bar is the transfer's share plus the library's, split by the weight. With the transfer
    // at 40 % and the library at 80 %, weight 0 gives 0.4, weight 1 gives 0.8, and 0.5 gives 0.2 +
    // 0.4 = 0.6.
    const struct
    {
        double weight;
        double bar;
    } rows[] = {{0, 0.4}, {1, 0.8}, {0.5, 0.6}};
    for (const auto& r : rows)
    {
        // Takes the library back to 0 before its new value, so a row does not build on the 80 of
        // the row before.
        frame->OnSoundLibraryProgress(0, r.weight);
        frame->OnSoundLibraryProgress(80, r.weight);
        RunFor(20);
        frame->OnProgress(Report(40));
        EXPECT_DOUBLE_EQ(bar->Get(), r.bar) << "weight " << r.weight;
        EXPECT_TRUE(frame->IsCancelEnabled());
    }
    // A combined value of 0 leaves the bar and the button as they are.
    frame->OnCancelEnable(false);
    frame->OnSoundLibraryProgress(0, 0.5);
    frame->OnProgress(Report(0));
    RunFor(20);
    // Still the 0.6 of the last row, although both sides now report 0.
    EXPECT_DOUBLE_EQ(bar->Get(), 0.6);
    EXPECT_FALSE(frame->IsCancelEnabled());
    // No row has reached the full bar, so the library has not been told of a completion.
    EXPECT_TRUE(library->log.empty());

    // Full: the state is reset and the library's accounting too.
    frame->OnSoundLibraryProgress(100, 0.5);
    RunFor(20);
    frame->OnProgress(Report(100));
    // Both sides are at 100 %, so the halves add up to 1.0. Reaching it also disables Cancel and
    // notifies the library once.
    EXPECT_DOUBLE_EQ(bar->Get(), 1.0);
    EXPECT_FALSE(frame->IsCancelEnabled());
    EXPECT_EQ(library->log, std::vector<std::string>{"progress complete"});
}

TEST_F(ProgressWindow, CancelAnswersTheNextReportAndDropsLibraryReports)
{
    Start();
    frame->OnSoundLibraryProgress(0, 0.5);
    frame->OnProgress(Report(20));
    Cancel();
    // Cancelling fills the bar instead of emptying it, the same end state as a finished run.
    EXPECT_DOUBLE_EQ(frame->GetProgressBar()->Get(), 1.0);
    EXPECT_FALSE(frame->IsCancelEnabled());
    // The pending jobs are cancelled first, and only then is the library told that the progress is
    // complete.
    EXPECT_EQ(library->log, (std::vector<std::string>{"cancel", "progress complete"}));
    // The answer 1 is how a sender learns that it should stop.
    EXPECT_EQ(frame->OnProgress(Report(30)), 1);
    // At weight 1 this report would move the bar to 0.5 if it were accepted.
    frame->OnSoundLibraryProgress(50, 1);
    RunFor(20);
    EXPECT_DOUBLE_EQ(frame->GetProgressBar()->Get(), 1.0) << "dropped until a new run";
    // Enabling Cancel again clears the remembered cancellation, so the next report is answered
    // with 0.
    frame->OnCancelEnable(true);
    EXPECT_EQ(frame->OnProgress(Report(30)), 0);
    // The report of 0 opens the new run; the 50 that follows at weight 1 then gives 0.5.
    frame->OnSoundLibraryProgress(0, 1);
    frame->OnSoundLibraryProgress(50, 1);
    RunFor(20);
    EXPECT_DOUBLE_EQ(frame->GetProgressBar()->Get(), 0.5) << "a new run is shown";
}

TEST_F(ProgressWindow, CancelIsEnabledOnlyWhileSomethingCanBeCancelled)
{
    Start();
    EXPECT_FALSE(frame->IsCancelEnabled()) << "no instrument, nothing running";
    ASSERT_TRUE(Plug(SimInstrument::MakeVorta4Persona(2), 4));
    EXPECT_FALSE(frame->IsCancelEnabled()) << "connected and idle";
    // No real transfer runs here: a report alone is enough to enable the button, and one of 100
    // disables it.
    frame->OnProgress(Report(40));
    EXPECT_TRUE(frame->IsCancelEnabled()) << "a transfer under way";
    frame->OnProgress(Report(100));
    EXPECT_FALSE(frame->IsCancelEnabled()) << "the transfer has ended";
}

TEST_F(ProgressWindow, CancelStopsARealDownload)
{
    Start();
    ASSERT_TRUE(Plug(SimInstrument::MakeVorta4Persona(2), 4));
    Brusk::FileSystem::CTempFolder folder(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    // Four files of 1 MiB each, so that there is still something left to send when Cancel comes.
    Brusk::FileManager::CLocalFileCollection files;
    for (const char* name : {"Big One", "Big Two", "Big Three", "Big Four"})
        files.Add(EngineFixture::WriteLocalFile(folder.GetDir(), name, std::vector<uint8_t>(1u << 20, 0x5A), 0xFFFFFFFF,
                                                0xFFFFFFFF, "tv4p", Brusk::FileSystem::CFileType(wxS("tv4p"))));
    PM::CManager* connection = frame->GetConnection();
    ASSERT_EQ(connection->DownloadAsyncEx({0, 0xFFFFFFFF, 0xFFFFFFFF}, files,
                                          Brusk::FileManager::ICommand::kReplaceNever),
              Brusk::FileManager::ICommand::kResult_Success);
    // Waits until the bar has moved and Cancel is enabled, so the click meets a transfer that is
    // really under way.
    ASSERT_TRUE(RunUntil([&] { return frame->GetProgressBar()->Get() > 0 && frame->IsCancelEnabled(); }, 20000));
    Cancel();
    EXPECT_DOUBLE_EQ(frame->GetProgressBar()->Get(), 1.0);
    EXPECT_FALSE(frame->IsCancelEnabled());
    // The window shows the end at once, but the transfer needs time to wind down. The instrument's
    // files are read only after connection and file manager have come to rest.
    ASSERT_TRUE(RunUntil([&] { return connection->IsIdle() && connection->GetFileManager()->IsReady(); }, 20000));

    size_t arrived = 0;
    for (const SimInstrument::SSimBank& bank : instrument->FileSystem()->Partition(0).banks)
        for (const auto& [location, file] : bank.files)
            if (file.name.rfind("Big", 0) == 0)
            {
                // Files may have arrived before the cancellation, but those that did must be
                // whole: marked complete and at their full 1 MiB.
                ++arrived;
                EXPECT_TRUE(file.complete) << file.name;
                EXPECT_EQ(file.size, 1u << 20) << file.name;
            }
    // Any count from 0 to 3 passes, since how far the transfer gets depends on timing.
    EXPECT_LT(arrived, 4u) << "the transfer ended early";
    frame->OnCancelEnable(true);
    EXPECT_EQ(frame->OnProgress(Report(10)), 0);
}

TEST_F(ProgressWindow, StatusTextsFromAWorkerKeepTheirOrder)
{
    Start();
    std::vector<wxString> seen;
    // Skip passes each event on to the window's own handler. Without it the texts would be
    // recorded but not shown, and the last check would fail.
    frame->Bind(EVT_STATUSBAR_UPDATE, [&](wxCommandEvent& event) {
        seen.push_back(event.GetString());
        event.Skip();
    });
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i)
            frame->SetStatusText(wxString::Format("text %d", i), 1);
    });
    // The worker has finished before the loop is run here, so all 1000 texts have been handed over
    // when the wait begins.
    worker.join();
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 1000; }));
    // Compared one by one, stopping at the first text that is missing or out of place.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(seen[size_t(i)], wxString::Format("text %d", i));
    EXPECT_EQ(frame->GetStatusLabel(1), "text 999");
}

TEST_F(ProgressWindow, ErrorBoxesNeedAMessageAndATitle)
{
    Start();
    // With either part empty no box may come up, so these two calls stand outside wxTEST_DIALOG.
    frame->OnErrorDialog("", "Title");
    frame->OnErrorDialog("Message", "");
    std::vector<std::string> boxes;
    wxTEST_DIALOG(frame->OnErrorDialog("Message", "Title"), CExpectBox(&boxes));
    EXPECT_EQ(boxes, std::vector<std::string>{"Message"});
}
}  // namespace FrmMainTests

namespace FrmMainTests
{
TEST_F(ProgressWindow, FullBarWithoutAConnectionLeavesTheCacheAlone)
{
    // Must come before Start, so that the window has no connection when the bar fills.
    RecordConnections(true);
    Start();
    ASSERT_EQ(frame->GetConnection(), nullptr);
    frame->OnProgress(Report(100));
    EXPECT_DOUBLE_EQ(frame->GetProgressBar()->Get(), 1.0);
    // The library's accounting is completed even without an instrument.
    EXPECT_EQ(library->log, std::vector<std::string>{"progress complete"});
}
}  // namespace FrmMainTests

namespace FrmMainTests
{
TEST_F(ProgressWindow, StatusFieldsWidenForTheirTexts)
{
    Start();
    wxStatusBar* bar = frame->GetStatusBar();
    // Compares the field's width in pixels with the width of its text in the status bar's font.
    const auto fits = [&](int field) {
        wxRect rect;
        bar->GetFieldRect(field, rect);
        return rect.width >= bar->GetTextExtent(bar->GetStatusText(field)).x;
    };
    EXPECT_TRUE(fits(0)) << "the first text at start-up";
    // In wxStatusBar a positive width is a fixed number of pixels, while a negative one is a share
    // of the remaining space.
    EXPECT_GT(bar->GetStatusWidth(0), 0);
    // A long text in field 4 must not take away the room that field 0 needs.
    frame->SetStatusLabel("Connected to Tavlo Vorta 4 v3.01 b12 and a little more besides", 4);
    EXPECT_TRUE(fits(0));
    EXPECT_TRUE(fits(4));
    // Short texts share the width in the resource's ratios again.
    frame->SetStatusLabel("Ready", 0);
    frame->SetStatusLabel("", 4);
    // Negative again for every field, so no fixed width is left over from the long texts.
    for (int i = 0; i < bar->GetFieldsCount(); ++i)
        EXPECT_LT(bar->GetStatusWidth(i), 0) << i;
}
}  // namespace FrmMainTests
