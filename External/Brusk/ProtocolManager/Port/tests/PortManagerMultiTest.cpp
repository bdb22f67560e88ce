/*
 * Drives the multi-instrument port manager over the simulated bus and checks which calls its owner
 * hears, in which order, and when the chooser appears. A test plugs instruments, runs the event
 * loop until the owner's log is long enough, then compares the log. When the manager shows the
 * chooser, the hook runs the next queued answer against the real dialog, so an answer must be
 * queued before the event loop can reach that showing. A showing without an answer fails the test,
 * which also guards the tests that expect no question.
 */
#include "External/Brusk/ProtocolManager/Port/PortManagerMulti.h"
#include "External/Brusk/ProtocolManager/Port/tests/ChooserHook.h"
#include "External/Brusk/ProtocolManager/Port/tests/PortFixture.h"

#include <set>

using Brusk::ProtocolManager::CPortManagerMulti;
using Brusk::ProtocolManager::CProbe;
using PortFixture::kAccepted;
using PortFixture::kOther;
using PortFixture::RunFor;
using PortFixture::RunUntil;
using namespace ChooserTest;

namespace PortManagerMultiTests
{
class PortManagerMulti : public PortFixture::CPortTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it installs the simulated bus, which has to be in place
        // before the manager is made.
        CPortTest::SetUp();
        // The first value is the refresh delay in milliseconds. At 40 it lies well inside the 100
        // ms that the tests wait for late refreshes.
        CPortManagerMulti::S_SetDelaysForTests(40, 10);
        manager = std::make_unique<CPortManagerMulti>(owner, filter);
        owner.manager = manager.get();
    }
    void TearDown() override
    {
        // The manager goes before the base clears the instruments, so their removal cannot reach
        // it. The delays are static and would otherwise carry over into the next test.
        manager.reset();
        CPortManagerMulti::S_SetDelaysForTests(0, 0);
        CPortTest::TearDown();
    }
    // Waits until the owner has heard that many calls, and a while longer
    // for anything that should not follow.
    bool Heard(size_t calls)
    {
        // The count is the total length of the log, not the number of new calls: with one call
        // already logged, Heard(1) is met at once and only the 100 ms wait remains.
        const bool ok = RunUntil([&] { return owner.log.size() >= calls; });
        RunFor(100);
        return ok;
    }
    std::string SelectedSerial() const { return manager->GetDeviceCapExt().GetSerialNumber().ToStdString(); }

    const Brusk::USB::CDeviceSpec filter{std::vector<Pellix::EInstrumentId>{Pellix::EInstrumentId(kAccepted)},
                                         Pellix::USB::eInterfaceType_Main};
    // Registered for the whole test, so a chooser that appears unexpectedly is caught at any point
    // between SetUp and TearDown.
    CChooserHook hook;
    std::unique_ptr<CPortManagerMulti> manager;
};

// Drops the order of the rows, so a comparison does not depend on which instrument was reported
// first. Equal rows would merge into one.
std::set<std::string> AsSet(const std::vector<std::string>& rows) { return {rows.begin(), rows.end()}; }
}  // namespace PortManagerMultiTests

using PortManagerMultiTests::AsSet;
using PortManagerMultiTests::PortManagerMulti;

TEST_F(PortManagerMulti, NothingSelectedMeansAPortThatIsNeverConnected)
{
    ASSERT_NE(manager->GetPort(), nullptr);
    EXPECT_FALSE(manager->GetPort()->IsConnected());
    // Compares addresses: the manager hands out the shared null object itself, not a copy with the
    // same values.
    EXPECT_EQ(&manager->GetDeviceCapExt(), &Brusk::ProtocolManager::CDeviceCapExt::g_nullCapExt);
    EXPECT_EQ(manager->GetProbes().size(), 10u);
}

TEST_F(PortManagerMulti, OneCompatibleInstrumentIsTakenWithoutAsking)
{
    Plug(kAccepted, "A");
    // An incompatible instrument does not count as a choice, so the chooser stays away although
    // two instruments are plugged.
    Plug(kOther, "OTHER");
    ASSERT_TRUE(Heard(1));
    EXPECT_EQ(owner.log, std::vector<std::string>{"opened"});
    EXPECT_EQ(hook.shown, 0);
    EXPECT_EQ(SelectedSerial(), "A");
    EXPECT_TRUE(manager->GetPort()->IsConnected());
    EXPECT_TRUE(manager->GetDeviceCapExt().Protocol_IsSupported(Pellix::Port::eProtocolFileTransfer));
    // Once an instrument is taken, the selected probe is the only one left of the ten.
    EXPECT_EQ(manager->GetProbes(), std::vector<CProbe*>{manager->GetSelectedProbe()});
}

TEST_F(PortManagerMulti, SeveralInstrumentsAreListedAndTheUserChooses)
{
    // One instrument for each kind of row. The version number is shown with two decimals, so 301
    // reads v3.01 and 250 reads v2.50, the latter without the b12 part.
    Plug(kAccepted, "A", 0, 301, "Tavlo X");
    Plug(kAccepted, "B", 0, 250, "Tavlo Y");
    Plug(kOther, "C", 0, 301, "Tavlo Z");
    Plug(kAccepted, "D", 0, 301, "Tavlo Q").Ctrl().SetSilent(true);
    // This device refuses to open, so its row carries only the error and no product name.
    Plug(kAccepted, "E").Device().SetBusyOpens(1000);
    // Completes the shut-down inside the request itself, so the switch goes through without a
    // further step by the test.
    owner.onShutdownRequest = [&] { manager->Select_OnShutdownCompleted(); };
    hook.answers.push_back([&](CProbeListDialog& chooser) {
        const std::set<std::string> expected = {
            "Tavlo X (v3.01 b12)",
            "Tavlo Y (v2.50)",
            "Tavlo Z (v3.01 b12) Incompatible:  Product does not match.",
            "Tavlo Q (v3.01 b12) Error: Probe timeout",
            "Error: Device opened by another application",
        };
        EXPECT_TRUE(RunUntil([&] { return AsSet(Rows(chooser)) == expected; }))
            << ::testing::PrintToString(Rows(chooser));
        RunFor(100);  // later reports only rebuild the rows
        // No instrument is current yet, so no row starts selected and OK has nothing to report.
        EXPECT_FALSE(Button(chooser, wxID_OK)->IsEnabled());
        const struct
        {
            const char* row;
            bool grey;
        } looks[] = {{"Tavlo X (v3.01 b12)", false},
                     {"Tavlo Y (v2.50)", false},
                     {"Tavlo Z (v3.01 b12) Incompatible:  Product does not match.", true},
                     {"Tavlo Q (v3.01 b12) Error: Probe timeout", true},
                     {"Error: Device opened by another application", true}};
        for (const auto& l : looks)
            EXPECT_EQ(IsGrey(chooser, RowOf(chooser, l.row)), l.grey) << l.row;
        SelectOnly(chooser, RowOf(chooser, "Tavlo Y (v2.50)"));
        EXPECT_TRUE(Button(chooser, wxID_OK)->IsEnabled());
        Press(chooser, wxID_OK);
        return wxID_OK;
    });
    ASSERT_TRUE(RunUntil([&] { return owner.log.size() >= 2; }));
    RunFor(100);
    EXPECT_EQ(hook.shown, 1);
    // The shut-down is requested even though nothing was open, but there is no "closed" because no
    // port had been opened.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"shutdown request", "opened"}));
    EXPECT_EQ(SelectedSerial(), "B");
}

TEST_F(PortManagerMulti, SwitchingWaitsForTheShutDownAndChoosingTheCurrentRowChangesNothing)
{
    Plug(kAccepted, "A", 0, 300, "Tavlo X");
    ASSERT_TRUE(Heard(1));
    Plug(kAccepted, "B", 0, 300, "Tavlo Y");
    const auto pressOKOn = [&](const char* row) {
        // The row is captured by value because the answer runs after pressOKOn has returned and
        // its parameter is gone.
        return [&, row](CProbeListDialog& chooser) {
            EXPECT_TRUE(RunUntil([&] { return Rows(chooser).size() == 2; }));
            RunFor(100);  // the user takes longer than the refresh delay
            const long current = RowOf(chooser, "Tavlo X (v3.00)");
            // 700 is the numeric weight of a bold font, which marks the current instrument.
            EXPECT_EQ(List(chooser)->GetItemFont(current).GetNumericWeight(), 700);
            EXPECT_TRUE(Button(chooser, wxID_OK)->IsEnabled()) << "the current row starts selected";
            SelectOnly(chooser, RowOf(chooser, row));
            Press(chooser, wxID_OK);
            return wxID_OK;
        };
    };
    hook.answers = {pressOKOn("Tavlo X (v3.00)"), pressOKOn("Tavlo Y (v3.00)")};

    manager->OpenSelectDialog();
    // Already met by the first "opened", so this only gives a wrong extra call 100 ms to arrive.
    ASSERT_TRUE(Heard(1));
    EXPECT_EQ(owner.log, std::vector<std::string>{"opened"});
    EXPECT_EQ(SelectedSerial(), "A");

    manager->OpenSelectDialog();
    ASSERT_TRUE(Heard(2));
    EXPECT_EQ(owner.log, (std::vector<std::string>{"opened", "shutdown request"}));
    EXPECT_EQ(SelectedSerial(), "A") << "nothing changes before the shut-down completes";
    // onShutdownRequest is not set in this test, so the test plays the application and completes
    // the shut-down by hand. Only then is A closed and B opened.
    manager->Select_OnShutdownCompleted();
    ASSERT_TRUE(Heard(4));
    EXPECT_EQ(owner.log, (std::vector<std::string>{"opened", "shutdown request", "closed", "opened"}));
    EXPECT_EQ(SelectedSerial(), "B");
    EXPECT_EQ(hook.shown, 2);
}

TEST_F(PortManagerMulti, ClosingTheChooserRightAfterAReportDoesNotOpenItAgain)
{
    struct SCase
    {
        const char* name;
        int button;
    };
    const SCase cases[] = {{"OK on the current row", wxID_OK}, {"Cancel", wxID_CANCEL}};
    Plug(kAccepted, "A", 0, 300, "Tavlo X");
    ASSERT_TRUE(Heard(1));
    auto& b = Plug(kAccepted, "B", 0, 300, "Tavlo Y");
    // B is unplugged again so that each answer can plug it while the chooser is showing.
    b.Unplug();
    // The refresh that the second instrument's report starts is still pending
    // when the user closes the chooser: the instrument comes while the chooser
    // shows, and the user answers as soon as its row appears.
    constexpr unsigned kRefreshMs = 400;
    CPortManagerMulti::S_SetDelaysForTests(kRefreshMs, 10);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        hook.answers.push_back([&](CProbeListDialog& chooser) {
            b.Plug();
            EXPECT_TRUE(RunUntil([&] { return Rows(chooser).size() == 2; }));
            SelectOnly(chooser, RowOf(chooser, "Tavlo X (v3.00)"));
            Press(chooser, c.button);
            return c.button;
        });
        const int shown = hook.shown;
        manager->OpenSelectDialog();
        // 800 ms outlasts the pending 400 ms refresh. If that refresh opened the chooser again,
        // the hook would find no answer left and fail the test.
        RunFor(2 * kRefreshMs);
        EXPECT_EQ(hook.shown, shown + 1);
        EXPECT_EQ(owner.log, std::vector<std::string>{"opened"});
        EXPECT_EQ(SelectedSerial(), "A");
        // The next case has to start with A alone, or its wait for two rows would be met before B
        // arrives.
        b.Unplug();
    }
}

TEST_F(PortManagerMulti, SameInstrumentPluggedBackIsTakenAgainWithoutAsking)
{
    struct SCase
    {
        const char* name;
        bool othersBusy;  // the new probes are all taken, so the old selected probe finds it
        std::vector<std::string> log;
        bool sameProbe;
    };
    // In the second case the log has one more "closed": the selection moves from the old probe to
    // a new one, as in a switch between instruments.
    const SCase cases[] = {
        {"the old selected probe finds it", true, {"opened", "closed", "opened"}, true},
        {"a new probe finds it", false, {"opened", "closed", "closed", "opened"}, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& a = Plug(kAccepted, "A");
        ASSERT_TRUE(Heard(1));
        CProbe* first = manager->GetSelectedProbe();
        a.Unplug();
        ASSERT_TRUE(Heard(2));
        EXPECT_EQ(manager->GetProbes().size(), 10u);
        if (c.othersBusy)
        {
            // Nine other instruments occupy nine of the ten probes, so only the old selected probe
            // is free when A comes back.
            for (int i = 0; i < 9; ++i)
                Plug(kOther, "OTHER" + std::to_string(i));
            RunUntil([&] {
                int done = 0;
                for (CProbe* p : manager->GetProbes())
                    done += p->IsDone();
                return done == 9;
            });
        }
        a.Plug();
        ASSERT_TRUE(Heard(c.log.size()));
        EXPECT_EQ(owner.log, c.log);
        EXPECT_EQ(SelectedSerial(), "A");
        EXPECT_TRUE(manager->GetPort()->IsConnected());
        EXPECT_EQ(manager->GetSelectedProbe() == first, c.sameProbe);
        EXPECT_EQ(hook.shown, 0);

        // Each case needs a fresh manager. The old one goes first, so that clearing the
        // instruments adds no calls, and owner.manager must be set again because it would point to
        // the destroyed one.
        manager.reset();
        instruments.clear();
        owner.log.clear();
        owner.opened.clear();
        manager = std::make_unique<CPortManagerMulti>(owner, filter);
        owner.manager = manager.get();
    }
}

TEST_F(PortManagerMulti, CancelWithNothingSelectedStopsProbingUntilTheChooserOpens)
{
    Plug(kAccepted, "A", 0, 300, "Tavlo X");
    Plug(kAccepted, "B", 0, 300, "Tavlo Y");
    const auto cancelAt = [&](size_t rows) {
        return [&, rows](CProbeListDialog& chooser) {
            EXPECT_TRUE(RunUntil([&] { return Rows(chooser).size() == rows; }));
            RunFor(100);
            Press(chooser, wxID_CANCEL);
            return wxID_CANCEL;
        };
    };
    // The second chooser waits for three rows: C, plugged while probing is stopped, has to be
    // found along with A and B once the chooser opens.
    hook.answers = {cancelAt(2), cancelAt(3)};
    ASSERT_TRUE(RunUntil([&] { return hook.shown == 1; }));
    RunFor(100);
    // Cancelling without a selected instrument removes all probes, so plugging C below causes
    // neither a call nor a chooser.
    EXPECT_TRUE(manager->GetProbes().empty());

    Plug(kAccepted, "C", 0, 300, "Tavlo W");
    RunFor(200);
    EXPECT_EQ(hook.shown, 1);
    EXPECT_TRUE(owner.log.empty());

    manager->OpenSelectDialog();
    // Checked without waiting, because the answer runs inside the modal show and is finished when
    // OpenSelectDialog returns.
    EXPECT_EQ(hook.shown, 2);
    EXPECT_TRUE(owner.log.empty());
}
