/*
 * Runs CUIManager over a simulated link against a responder that plays the instrument and logs the
 * requests it gets. Start gives a test a manager that already knows its display, with both records
 * emptied of earlier tests. From there the tests compare two things: the callback lines in the
 * recorder, such as "begin 0", and the request lines in the responder's log. Answers arrive later
 * than the calls that cause them, so RunUntil waits for a record to reach the expected state. The
 * last test checks the result translation without a link.
 */
#include "External/Brusk/Protocol/Ctrl/tests/SimLink.h"
#include "External/Brusk/UIManager/UIManager.h"
#include "instrument-protocol/Protocol/UI/Types.h"
#include "tests/SimInstrument/Responders/UIResponder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using Brusk::UIManager::CUIManager;
using Brusk::UIManager::ICallback;
using SimLink::RunUntil;

namespace UIManagerTests
{
class CRecorder : public ICallback
{
public:
    void OnInitSent(EResult r) override { calls.push_back("init " + std::to_string(r)); }
    void OnBeginSent(EResult r) override { calls.push_back("begin " + std::to_string(r)); }
    void OnEndSent(EResult r) override { calls.push_back("end " + std::to_string(r)); }
    std::vector<std::string> calls;
};

class UIManager : public SimLink::CLinkTest
{
protected:
    void SetUp() override
    {
        CLinkTest::SetUp();
        responder = std::make_unique<SimInstrument::CUIResponder>(*device);
        ASSERT_TRUE(PlugAndOpen());
    }
    void TearDown() override
    {
        // The manager was built on the base fixture's port, so it goes before the base teardown;
        // the responder outlasts both.
        ui.reset();
        CLinkTest::TearDown();
        responder.reset();
    }
    // A new manager that has learnt the display the responder describes.
    void Start(std::vector<Pellix::Protocol::UI::SDispAttr> displays)
    {
        responder->SetInfo(0, std::move(displays));
        recorder.calls.clear();
        ui = std::make_unique<CUIManager>(port.get());
        ui->Temp_SetInterface(&recorder);
        ASSERT_EQ(ui->SendInitAsync(), 0);
        ASSERT_TRUE(RunUntil([&] { return !recorder.calls.empty(); }));
        // Drops what the information request left in the log, so that the log starts with the
        // test's own requests.
        responder->ClearLog();
    }
    // What the instrument logged up to a marker text sent last; the marker
    // is sent in order after everything before it, so no waiting on time.
    std::vector<std::string> LoggedBeforeMarker()
    {
        // One character fits a display of width 1 or more. On width 0 the manager would leave the
        // marker out and the wait below would fail.
        EXPECT_EQ(ui->SendTextAsyncNoAck("#"), 0);
        EXPECT_TRUE(RunUntil([&] {
            const auto log = responder->GetLog();
            return !log.empty() && log.back() == "ReqText 0 #";
        }));
        std::vector<std::string> log = responder->GetLog();
        // Removes the marker from this copy only. It stays in the responder's own log, so a second
        // call without ClearLog would return the first marker among the lines.
        log.pop_back();
        return log;
    }

    std::unique_ptr<SimInstrument::CUIResponder> responder;
    CRecorder recorder;
    std::unique_ptr<CUIManager> ui;
};
}  // namespace UIManagerTests

using UIManagerTests::UIManager;

TEST_F(UIManager, TextIsSentOnlyWhenItFitsTheDisplay)
{
    // Sixteen blanks are one too many for width 15 and fit width 16 exactly. "Synchronizing..." is
    // also 16 long, so both texts test the same edge, but only the start-up text may be cut.
    const std::string blanks(16, ' ');
    struct SRow
    {
        const char* name;
        uint32_t kind;
        uint32_t width;
        std::string text;
        std::vector<std::string> logged;
    } rows[] = {
        {"kind 1 width 15 cuts the start-up text", 1, 15, "Synchronizing...", {"ReqText 0 Synchronizing.."}},
        {"kind 1 width 12 cuts it further", 1, 12, "Synchronizing...", {"ReqText 0 Synchronizin"}},
        {"kind 1 width 16 sends it whole", 1, 16, "Synchronizing...", {"ReqText 0 Synchronizing..."}},
        {"kind 2 width 8 leaves it out", 2, 8, "Synchronizing...", {}},
        {"kind 2 width 15 does not cut", 2, 15, "Synchronizing...", {}},
        {"other long texts are never cut", 1, 12, "Downloading...", {}},
        {"blanks left out on width 15", 1, 15, blanks, {}},
        {"blanks sent on width 16", 1, 16, blanks, {"ReqText 0 " + blanks}},
        {"blanks sent on width 20", 2, 20, blanks, {"ReqText 0 " + blanks}},
    };
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        Start({{0, r.kind, r.width}});
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"init 0"}));
        EXPECT_EQ(ui->SendTextAsyncNoAck(wxString(r.text)), 0);
        EXPECT_EQ(LoggedBeforeMarker(), r.logged);
    }
}

TEST_F(UIManager, RepeatedProgressIsSentOnceUntilTheMemoryIsReset)
{
    Start({{0, 1, 16}});
    // The second 7 repeats the last value and is not sent. After the reset 8 counts as new again,
    // which makes three requests for four calls.
    for (int value : {7, 7, 8})
        EXPECT_EQ(ui->SendProgressAsyncNoAck(value), 0);
    ui->ResetProgressMemory();
    EXPECT_EQ(ui->SendProgressAsyncNoAck(8), 0);
    EXPECT_EQ(LoggedBeforeMarker(),
              (std::vector<std::string>{"ReqProgress 0 0 7", "ReqProgress 0 0 8", "ReqProgress 0 0 8"}));
}

TEST_F(UIManager, ShutdownGivesAnOpenTakeoverBackAndSwallowsTheAnswer)
{
    Start({{0, 1, 16}});
    EXPECT_EQ(ui->ShutdownNoAck(), 0);
    EXPECT_EQ(LoggedBeforeMarker(), std::vector<std::string>{});

    ASSERT_EQ(ui->SendBeginAsync(), 0);
    EXPECT_EQ(ui->GetBeginDepth(), 1);
    // The begin answer must be in first: the client refuses an end while it waits for one, and the
    // takeover would then stay open.
    ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 2; }));
    EXPECT_EQ(ui->ShutdownNoAck(), 0);
    EXPECT_EQ(ui->GetBeginDepth(), 0);
    // The client takes a new request once the end answer was handled.
    ASSERT_TRUE(RunUntil([&] { return ui->SendInitAsync() == 0; }));
    // The third call is the answer to the second information request. The end was answered before
    // it, so a swallowed answer shows as a missing "end 0" between them.
    ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 3; }));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"init 0", "begin 0", "init 0"}));
    const std::vector<std::string> log = responder->GetLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "ReqBegin"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "ReqEnd"), 1);
}

TEST_F(UIManager, EndAnswerReachesTheCallbackOutsideShutdown)
{
    Start({{0, 1, 16}});
    ASSERT_EQ(ui->SendBeginAsync(), 0);
    EXPECT_EQ(ui->SendEndAsync(), 2);  // the client still waits for the begin answer
    // A refused end does not lower the depth, so the takeover still counts as open and can be
    // ended later.
    EXPECT_EQ(ui->GetBeginDepth(), 1);
    ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 2; }));
    ASSERT_EQ(ui->SendEndAsync(), 0);
    ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 3; }));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"init 0", "begin 0", "end 0"}));
    EXPECT_EQ(ui->GetBeginDepth(), 0);
}

TEST_F(UIManager, InformationReplyWithoutDisplaysKeepsTheDisplayUnknown)
{
    struct SRow
    {
        const char* name;
        uint32_t status;
        const char* reported;
    } rows[] = {{"accepted, no display", 0, "init 0"}, {"refused", 1, "init 1"}};
    // With no display in the reply the kind and width stay 0. An accepted reply is still reported
    // as 0, so that result alone does not tell the caller that a display is known.
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        responder->SetInfo(r.status, {});
        recorder.calls.clear();
        ui = std::make_unique<CUIManager>(port.get());
        ui->Temp_SetInterface(&recorder);
        ASSERT_EQ(ui->SendInitAsync(), 0);
        ASSERT_TRUE(RunUntil([&] { return !recorder.calls.empty(); }));
        EXPECT_EQ(recorder.calls, std::vector<std::string>{r.reported});
        EXPECT_EQ(ui->GetDisplayWidth(), 0u);
        EXPECT_EQ(ui->GetDisplayKind(), 0u);
    }
}

TEST(UIManagerResult, ClientResultsAboveThreeBecomeFour)
{
    const std::pair<unsigned, int> rows[] = {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {200, 4}};
    for (const auto& [client, translated] : rows)
        EXPECT_EQ(CUIManager::TranslateResult(client), translated) << client;
}
