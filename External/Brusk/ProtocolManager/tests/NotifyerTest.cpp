/*
 * Checks how CNotifyer passes state, completion, listing and progress reports to one window and to
 * the callbacks registered for a partition. Both fakes append a string for each call they log, so
 * the tests compare exact calls and their order. The notifyer keeps a last error text between
 * calls, and later reports extend or replace it, so the order of reports within a test matters.
 * Progress also flows back: the answers of window and callback decide the value OnCommandProgress
 * returns.
 */
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "External/Brusk/Protocol/FileTransfer/PartInfo.h"
#include "External/Brusk/ProtocolManager/Notifyer.h"
#include "External/Brusk/ProtocolManager/Progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Brusk::FileManager::ICallback;
using Brusk::ProtocolManager::CNotifyer;
using Brusk::ProtocolManager::IProgress;
using Brusk::Protocol::FileTransfer::CFile;
using Brusk::Protocol::FileTransfer::CFilePtrList;
using Brusk::Protocol::FileTransfer::CPartInfo;

namespace NotifyerTests
{
using Calls = std::vector<std::string>;

// The text is copied into the result because the buffer from utf8_str may last only until the end
// of the statement.
std::string Str(const wxString& s)
{
    return std::string(s.utf8_str());
}

class CWindow : public IProgress
{
public:
    void OnStatusLabel(const wxString& text) override { calls.push_back("status " + Str(text)); }
    void OnErrorDialog(const wxString& message, const wxString& title) override
    {
        calls.push_back("dialog " + Str(title) + ": " + Str(message));
    }
    // This call and the next two are logged so that an unexpected one breaks the comparison of the
    // whole list.
    void OnCancelEnable(bool) override { calls.push_back("cancel enable"); }
    void OnSetFocus(const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>&) override { calls.push_back("focus"); }
    void OnSetView(unsigned, unsigned) override { calls.push_back("view"); }
    int OnProgress(const SProgress& p) override
    {
        // The casts cut off fractions, so 42.9 percent and a rate of 310.5 are logged as 42 and
        // 310.
        calls.push_back("progress " + std::to_string(int(p.percent)) + " " + std::to_string(int(p.rateKBps)) + " " +
                        (p.hasTimeLeft ? "est " : "no est ") + std::to_string(int(p.secondsLeft)) + " cmd " +
                        std::to_string(p.command));
        return answer;
    }
    Calls calls;
    // What OnProgress returns; the progress test shows that 1 cancels while 0 and 2 let the
    // command go on.
    int answer = 0;
};

class CView : public ICallback
{
public:
    void OnState(unsigned partition, EState state, wxString const& text) override
    {
        calls.push_back("state " + std::to_string(partition) + " " + std::to_string(state) + " " + Str(text));
    }
    void OnCommandStarted(unsigned, ECommand, wxString const&) override {}
    bool OnCommandProgress(unsigned, ECommand, SInfo const&) override
    {
        calls.push_back("progress");
        return cancel;
    }
    void OnCommandCompleted(SCmdInfo const& info) override { calls.push_back("completed " + Str(info.text)); }
    void OnPartitionState(unsigned, EResult result, CPartInfo const&, CFilePtrList const&, wxString const&,
                          bool) override
    {
        // The text is left out of the log, so listing texts are checked through GetLastError
        // instead.
        calls.push_back("partition " + std::to_string(result));
    }
    void OnFileState(unsigned, CFile const&) override {}
    Calls calls;
    bool cancel = false;
};

class Notifyer : public ::testing::Test
{
protected:
    // The view listens to partition 1 only, so reports for that partition reach it and those for
    // partition 9 do not. The assertion keeps a test from running without its listener.
    void SetUp() override { ASSERT_EQ(notifyer.RegisterCallback(1, &view), 0u); }

    ICallback::SCmdInfo Completion(ICallback::EResult result, const char* text)
    {
        ICallback::SCmdInfo info;
        info.command = ICallback::kCommand_Delete;
        info.result = result;
        // Partition 1 is the one the view is registered for, which lets the completion reach it.
        info.spec = Pellix::Protocol::FileTransfer::SFileSpec(1, 0xFFFFFFFF, 0xFFFFFFFF);
        info.text = text;
        return info;
    }

    CWindow window;
    CView view;
    CNotifyer notifyer{window};
};
}  // namespace NotifyerTests

using NotifyerTests::Calls;
using NotifyerTests::Notifyer;

TEST_F(Notifyer, UnrecoverableErrorNamesTheErrorBeforeIt)
{
    notifyer.OnState(1, ICallback::kState_Error, "T");
    notifyer.OnState(1, ICallback::kState_Unrecoverable, "U");
    // The earlier error shows as status text only; the unrecoverable one opens a dialog. Its title
    // is "Error" and its message is "U\n\nError: T", the new text followed by the last error.
    EXPECT_EQ(window.calls, (Calls{"status T", "dialog Error: U\n\nError: T"}));
    // The view gets each text as it was reported, without the earlier error joined on.
    EXPECT_EQ(view.calls, (Calls{"state 1 5 T", "state 1 6 U"}));
    // The joined text is stored as the new last error, not just shown.
    EXPECT_EQ(notifyer.GetLastError(), "U\n\nError: T");
}

TEST_F(Notifyer, UnrecoverableErrorWithoutAnEarlierOne)
{
    // A text with format characters is shown as it is.
    notifyer.OnState(1, ICallback::kState_Unrecoverable, "Lost %s");
    // With no earlier error the "Error: " suffix stays and is followed by nothing.
    EXPECT_EQ(window.calls, (Calls{"dialog Error: Lost %s\n\nError: "}));
}

TEST_F(Notifyer, OtherStatesReachOnlyTheViews)
{
    for (ICallback::EState s : {ICallback::kState_Ready, ICallback::kState_Busy, ICallback::kState_BusyDownloading,
                                ICallback::kState_Connected, ICallback::kState_Disconnected})
        notifyer.OnState(1, s, "x");
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(view.calls.size(), 5u);
    // None of these states is an error, so the last error is still empty although each came with a
    // text.
    EXPECT_EQ(notifyer.GetLastError(), "");
}

TEST_F(Notifyer, TwoStateReportHandlesTheFirstState)
{
    // Only the Error state and its text are passed on; the Ready state given with it produces no
    // second call.
    notifyer.OnState(1, ICallback::kState_Error, ICallback::kState_Ready, "Broken");
    EXPECT_EQ(window.calls, (Calls{"status Broken"}));
    EXPECT_EQ(view.calls, (Calls{"state 1 5 Broken"}));
}

TEST_F(Notifyer, FailedCompletionsAndListingsReplaceTheLastError)
{
    notifyer.OnState(1, ICallback::kState_Error, "first");
    notifyer.OnCommandCompleted(Completion(ICallback::kResult_Success, "Delete: Success"));
    // A successful completion must not wipe the earlier error.
    EXPECT_EQ(notifyer.GetLastError(), "first");
    notifyer.OnCommandCompleted(Completion(ICallback::kResult_UnknownError, "Delete: Unknown error"));
    EXPECT_EQ(notifyer.GetLastError(), "Delete: Unknown error");
    notifyer.OnPartitionState(1, ICallback::kResult_Success, CPartInfo(), CFilePtrList(), "fine", false);
    // The listing follows the same rule: its text "fine" is dropped because the result is a
    // success.
    EXPECT_EQ(notifyer.GetLastError(), "Delete: Unknown error");
    notifyer.OnPartitionState(1, ICallback::kResult_LocalFile, CPartInfo(), CFilePtrList(), "listing broke", false);
    EXPECT_EQ(notifyer.GetLastError(), "listing broke");
    // The view hears of successes and failures alike; only the last error depends on the result.
    EXPECT_EQ(view.calls, (Calls{"state 1 5 first", "completed Delete: Success", "completed Delete: Unknown error",
                                 "partition 0", "partition 3"}));
}

TEST_F(Notifyer, ProgressReachesTheWindowAndEitherMayCancel)
{
    struct SRow
    {
        const char* name;
        // 9 has no registered callback, 1 has the view.
        unsigned partition;
        int windowAnswer;
        bool viewCancels;
        bool cancels;
        size_t viewCalls;
    } rows[] = {
        {"no listeners, window goes on", 9, 0, false, false, 0},
        {"no listeners, window cancels", 9, 1, false, true, 0},
        {"other window answers are no cancel", 9, 2, false, false, 0},
        {"listener cancels", 1, 0, true, true, 1},
        {"both go on", 1, 0, false, false, 1},
    };
    for (const SRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        // Window and view are shared by all rows, so the calls of the row before must go first.
        window.calls.clear();
        view.calls.clear();
        window.answer = r.windowAnswer;
        view.cancel = r.viewCancels;
        ICallback::SInfo info;
        info.value = 7;
        info.percent = 42.9;
        info.rate = 310.5;
        info.estimateValid = true;
        info.secondsLeft = 12;
        // True if either the window answers 1 or the view returns true; with neither, the command
        // goes on.
        EXPECT_EQ(notifyer.OnCommandProgress(r.partition, ICallback::kCommand_Download, info), r.cancels);
        // The window is told in each row, including the one where the listener cancels.
        // estimateValid arrives as hasTimeLeft and is logged as "est".
        EXPECT_EQ(window.calls, (Calls{"progress 42 310 est 12 cmd 2"}));
        EXPECT_EQ(view.calls.size(), r.viewCalls);
    }
}
