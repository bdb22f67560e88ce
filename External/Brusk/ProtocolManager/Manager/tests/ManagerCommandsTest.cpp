// The connection's file commands end to end: refusals and their texts, the
// detailed error's resets, queue modes and commands that join a running
// transfer, against the simulated instrument and the real file manager.
#include "External/Brusk/ProtocolManager/Manager/tests/ConnectionFixture.h"

#include <functional>
#include <optional>

namespace ManagerTests
{
using Brusk::FileManager::SFileSpecList;

// The text that an upload without files leaves behind. It serves as a marker: if it is still there
// after a command, the command did not touch the detailed error.
const wxString kSentinel = wxS("Internal Error: Nothing to upload.");

class Commands : public LocalFiles
{
protected:
    // Leaves a known text in the detailed error.
    void MarkDetailedError()
    {
        // An empty upload is refused for its argument and starts nothing, which makes it a cheap
        // way to plant the text. A failed ASSERT leaves this helper only; the calling test goes
        // on.
        ASSERT_EQ(manager->UploadAsync({}, ICommand::kFolderModeNone, Brusk::FileSystem::CFolder()),
                  ICommand::kResult_InputArgument);
        ASSERT_EQ(manager->GetDetailedErrorString(), kSentinel);
    }
};

// Each row waits for idle, plants the marker, brings about the row's state, gives one command and
// compares the code, the detailed error and the manager's state. The rows share one connection and
// run in order, so what a successful row changes stays changed for the rows after it.
TEST_F(Commands, RefusalsAndDetailedErrorResets)
{
    ASSERT_TRUE(Connect(3));
    enum EBefore
    {
        eIdle,
        eBusy,
        // The transfer lock is held, but no request runs, so the manager's state is still Idle.
        eLocked,
    };
    struct SCase
    {
        const char* name;
        EBefore before;
        std::function<EResult(CManager&)> command;
        EResult code;
        std::optional<wxString> detail;  // none: the marked text stays
    };
    const SFileSpecList one{SFileSpec(kProgram, 0, 0)};
    // The delete row takes the file at location 2, because the dependency and rename rows after it
    // still need the one at location 0.
    const SFileSpecList last{SFileSpec(kProgram, 0, 2)};
    const SFileSpecList samples{SFileSpec(kSampLib, 0, 0)};
    // The same location in the next bank, so that the bank is all that differs between source and
    // target in the move and swap rows.
    const SFileSpecList otherBank{SFileSpec(kSampLib, 1, 0)};
    const CLocalFileCollection programs = Files({Local("Bank Program")});
    const SCase cases[] = {
        {"upload stream while busy", eBusy, [&](CManager& m) { return m.UploadStreamAsync(one[0], nullptr); },
         ICommand::kResult_NotReady, kErrorBusy},
        {"copy while busy", eBusy, [&](CManager& m) { return m.CopyAsync(one, one); }, ICommand::kResult_NotReady,
         kErrorBusy},
        {"set focus while busy", eBusy, [&](CManager& m) { return m.SetFocusAsync(one[0]); },
         ICommand::kResult_NotReady, kErrorBusy},
        {"get focus while busy", eBusy, [&](CManager& m) { return m.GetFocusAsync(kProgram); },
         ICommand::kResult_NotReady, kErrorBusy},
        {"bank download while busy", eBusy, [&](CManager& m) { return m.DownloadBankAsync(programs, kProgram, 0); },
         ICommand::kResult_NotReady, kErrorBusy},
        {"bank download while locked", eLocked,
         [&](CManager& m) { return m.DownloadBankAsync(programs, kProgram, 0); }, ICommand::kResult_NotReady,
         kErrorBusy},
        {"erase while busy", eBusy, [&](CManager& m) { return m.EraseDeletedBlocksAsync(kProgram); },
         ICommand::kResult_NotReady, std::nullopt},
        {"format while busy", eBusy, [&](CManager& m) { return m.FormatAsync(kProgram); }, ICommand::kResult_NotReady,
         std::nullopt},
        {"partition re-read while busy", eBusy,
         [&](CManager& m) { return m.GetPartitionStateAndFileListAsync(kProgram); }, ICommand::kResult_NotReady,
         std::nullopt},
        {"every partition while busy", eBusy, [&](CManager& m) { return m.GetPartitionStatesAndFileListsAsync(); },
         ICommand::kResult_NotReady, std::nullopt},
        // The window shows the detailed error of a refused bank upload: the refusal leaves its own.
        {"bank upload while busy", eBusy,
         [&](CManager& m) { return m.BankUploadFolder(kProgram, 0, m_dir->GetDir(), ICommand::kFolderModeNone); },
         ICommand::kResult_NotReady, kErrorBusy},
        {"move out of a dedicated bank", eIdle, [&](CManager& m) { return m.MoveAsync(samples, otherBank); },
         ICommand::kResult_NotAllowed, wxS("The file \"Sample 00000 1.0\" is not allowed to be moved from bank \"Sample 1\".")},
        {"swap out of a dedicated bank", eIdle, [&](CManager& m) { return m.SwapAsync(samples, otherBank); },
         ICommand::kResult_NotAllowed, wxS("The file \"Sample 00000 1.0\" is not allowed to be moved from bank \"Sample 1\".")},
        {"delete resets", eIdle, [&](CManager& m) { return m.DeleteAsync(last); }, ICommand::kResult_Success,
         kNoErrorInfo},
        {"dependencies reset", eIdle, [&](CManager& m) { return m.GetDependencyAsync(one); },
         ICommand::kResult_Success, kNoErrorInfo},
        {"rename keeps the text", eIdle,
         [&](CManager& m) {
             wxArrayString names;
             // The names run parallel to the file list: one file, one name.
             names.Add(wxS("Renamed"));
             return m.SetFilePropsAsync(ICommand::kFileProps_Rename, one, names, {});
         },
         ICommand::kResult_Success, std::nullopt},
        {"erase keeps the text", eIdle, [&](CManager& m) { return m.EraseDeletedBlocksAsync(kProgram); },
         ICommand::kResult_Success, std::nullopt},
        {"re-read keeps the text", eIdle, [&](CManager& m) { return m.GetPartitionStateAndFileListAsync(kProgram); },
         ICommand::kResult_Success, std::nullopt},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A successful row leaves its command running, so the next row has to wait for its end
        // before it sets up anything.
        ASSERT_TRUE(WaitIdle()) << Trace();
        // Planted while the manager is still idle, since the helper insists on the answer for a
        // bad argument. It also means that starting the re-read below must leave the text alone,
        // or the busy rows that expect the marker would fail.
        MarkDetailedError();
        if (c.before == eBusy)
        {
            // A re-read of every partition keeps the manager busy. No event loop is run between
            // here and the row's command, so the command meets a request still under way.
            ASSERT_EQ(manager->GetPartitionStatesAndFileListsAsync(), ICommand::kResult_Success);
        }
        if (c.before == eLocked)
        {
            ASSERT_TRUE(manager->Queue_Lock());
        }
        // Cleared after the set-up and right before the command, so that in the idle rows the log
        // holds nothing but what the command itself sent.
        instrument->FileSystem()->ClearLog();
        EXPECT_EQ(c.command(*manager), c.code);
        // A row without a detail expects the marker: "copy while busy" must give kErrorBusy, while
        // "erase while busy" must leave the planted text.
        EXPECT_EQ(manager->GetDetailedErrorString(), c.detail.value_or(kSentinel));
        if (c.code != ICommand::kResult_Success)
        {
            // Read before any waiting. A busy row still shows the re-read's Request state, while a
            // refusal in a locked or idle row must leave the manager Idle.
            EXPECT_EQ(manager->GetState(), c.before == eBusy ? CManager::eState_Request : CManager::eState_Idle)
                << "a refusal queues nothing";
        }
        if (c.before == eLocked)
        {
            // The lock is given back before the wait, so that the next row starts without it.
            EXPECT_TRUE(manager->Queue_UnLock());
        }
        ASSERT_TRUE(WaitIdle()) << Trace();
        // Only the move and swap rows get here. In the busy rows the re-read sends requests of its
        // own, so an empty log could not be asked for.
        if (c.code != ICommand::kResult_Success && c.before == eIdle)
        {
            EXPECT_TRUE(FtLog().empty()) << ::testing::PrintToString(FtLog());
        }
    }
}

// The manager is started and nothing is plugged. Both the plain command and the hand-made request
// have to be refused for the missing connection.
TEST_F(Commands, WithoutAnInstrument)
{
    Start();
    EXPECT_EQ(manager->DeleteAsync({SFileSpec(kProgram, 0, 0)}), ICommand::kResult_NotConnected);
    // There is no instrument to work on, so the request is built with a null file manager; the
    // refusal has to come before anything needs it.
    EXPECT_EQ(manager->FileManager_QueueCreateAndStart(std::make_unique<CFTReqPartStates>(nullptr),
                                                        CManager::eQueueMode_New),
              ICommand::kResult_NotConnected);
    // The code asked about is kResult_NotReady, yet the expected text speaks of the connection:
    // without an instrument that is the reason the user needs.
    EXPECT_EQ(manager->GetCommandErrorString(ICommand::kResult_NotReady), "Not connected");
    EXPECT_FALSE(manager->IsConnected());
    EXPECT_EQ(manager->GetState(), CManager::eState_Idle);
}

TEST_F(Commands, QueueModes)
{
    ASSERT_TRUE(Connect(3));
    Brusk::FileManager::CFileManager* fm = manager->GetFileManager();

    // At once: the entry's code and its detail come back in the call.
    instrument->Display()->ClearLog();
    // The download is given an empty file collection, so it fails as soon as it is started. With
    // the Append mode that failure comes back from this very call and not later through the
    // window.
    const EResult code = manager->FileManager_QueueCreateAndStart(
        std::make_unique<CFTReqDownload>(fm, ICommand::SDownloadSpec{kProgram, 0, 0}, CLocalFileCollection(),
                                         ICommand::kReplaceNever),
        CManager::eQueueMode_Append);
    // Any failure code will do here; the detailed error on the next line pins down the cause.
    EXPECT_NE(code, ICommand::kResult_Success);
    EXPECT_EQ(manager->GetDetailedErrorString(), "Internal Error: No files to download");
    EXPECT_EQ(manager->GetState(), CManager::eState_Idle);

    // A queue of its own, framed by the display's Begin and End.
    EXPECT_EQ(manager->FileManager_QueueCreateAndStart(std::make_unique<CFTReqPartitionState>(fm, kProgram),
                                                        CManager::eQueueMode_New),
              ICommand::kResult_Success);
    // State and log are read before the event loop runs again, so both show that the call itself
    // made the manager busy and told the window.
    EXPECT_EQ(manager->GetState(), CManager::eState_Request);
    EXPECT_EQ(window.log.back(), "busy");
    // The first "ready 0" came from Connect(); the second one ends this request.
    ASSERT_TRUE(RunUntil([&] { return window.Count("ready 0") == 2; })) << Trace();
    const auto display = instrument->Display()->GetLog();
    // Stops the test when there are fewer than two entries, as front() and back() of an empty
    // vector are undefined and one entry could not be both Begin and End.
    ASSERT_GE(display.size(), 2u);
    EXPECT_EQ(display.front(), "ReqBegin");
    EXPECT_EQ(display.back(), "ReqEnd");
}

TEST_F(Commands, CommandsWhileATransferRunsJoinIt)
{
    ASSERT_TRUE(Connect(3));
    instrument->FileSystem()->ClearLog();
    // 4 << 20 is 4,194,304 bytes, large enough that the transfer is still running when the next
    // commands are given. Location 10 is free, as the three files take 0 to 2.
    ASSERT_EQ(manager->DownloadAsyncStrict({kProgram, 0, 10}, Files({Local("Long", "tv4p", 4 << 20)}),
                                           ICommand::kReplaceNever),
              ICommand::kResult_Success)
        << manager->GetDetailedErrorString();
    // Waits for the first write request, so the delete below meets a transfer that has really
    // begun and not one that is merely queued.
    ASSERT_TRUE(RunUntil([&] { return Count(FtLog(), SimFT::eReqFileWrite) > 0; })) << Trace();

    EXPECT_EQ(manager->DeleteAsync({SFileSpec(kProgram, 0, 1)}), ICommand::kResult_Success);
    // Not every command may join: the erase is turned away while the transfer runs, and the delete
    // just before it is accepted.
    EXPECT_EQ(manager->EraseDeletedBlocksAsync(kProgram), ICommand::kResult_NotReady);
    ASSERT_TRUE(RunUntil([&] { return window.Count("ready 0") == 2; })) << Trace();
    // The delete ran inside the download's frame; the dependency re-read of
    // the touched partition follows in a frame of its own.
    const auto log = FtLog();
    // Cuts the log at its first ReqEnd. The part up to and including it is the download's frame,
    // and later frames are left out of the counts.
    const auto end = std::find(log.begin(), log.end(), SimFT::eReqEnd);
    // Without an end in the log, end + 1 below would step past the vector.
    ASSERT_NE(end, log.end());
    const std::vector<SimFT::EMsgID> frame(log.begin(), end + 1);
    EXPECT_EQ(Count(frame, SimFT::eReqBegin), 1);
    EXPECT_EQ(Count(frame, SimFT::eReqFileCreate), 1);
    EXPECT_EQ(Count(frame, SimFT::eReqFileDelete), 1);
    // One delete in the frame and one in the whole log together mean that it ran inside the frame
    // and was not sent again later.
    EXPECT_EQ(Count(log, SimFT::eReqFileDelete), 1);
    // The refused erase must not have reached the instrument in either of its two forms.
    EXPECT_EQ(Count(log, SimFT::eReqEraseBlock) + Count(log, SimFT::eReqEraseAll), 0);
    Brusk::FileManager::CPartition::CFile* gone = nullptr;
    // The image has to agree with the instrument: nothing may be listed at location 1 any more.
    manager->GetPartitionConst(kProgram)->GetFile(SFileSpec(kProgram, 0, 1), &gone);
    EXPECT_EQ(gone, nullptr);
}
// A view that acts once, in the first Ready report it hears.
class CActOnFirstReady : public CView
{
public:
    explicit CActOnFirstReady(std::function<void()> act) : m_act(std::move(act)) {}
    void OnState(unsigned partition, EState state, wxString const& text) override
    {
        CView::OnState(partition, state, text);
        // Reports of other states and those after the first Ready are recorded but cause no
        // action.
        if (state != kState_Ready || acted)
            return;
        // Set before the action runs, because the action may give commands that bring this view
        // another Ready report; set afterwards, it could let the action start again from within
        // itself.
        acted = true;
        m_act();
    }
    bool acted = false;

private:
    std::function<void()> m_act;
};

// A feature's next step taken from inside the Ready report that ends a
// request queue: the release of the transfer lock joins that queue instead of
// replacing the queue that is running it.
TEST_F(Commands, ReleasingTheLockFromInsideARunningQueue)
{
    ASSERT_TRUE(Connect(2));
    bool locked = false;
    bool unlocked = false;
    CActOnFirstReady view([&] {
        // Both calls are made inside the report, while the queue that sent it has not finished.
        // Their answers are kept and checked after the wait, outside the callback.
        locked = manager->Queue_Lock();
        unlocked = manager->Queue_UnLock();
    });
    manager->RegisterCallback(kProgram, &view);
    instrument->Display()->ClearLog();
    ASSERT_EQ(manager->GetPartitionStateAndFileListAsync(kProgram), ICommand::kResult_Success);
    ASSERT_TRUE(RunUntil([&] { return window.Count("ready 0") == 2; })) << Trace();
    EXPECT_TRUE(view.acted && locked && unlocked);
    // Idle and unlocked together show that the release was carried out and left nothing waiting.
    EXPECT_TRUE(manager->IsIdle());
    EXPECT_FALSE(manager->Queue_IsLocked());
    const auto display = instrument->Display()->GetLog();
    // Each ReqBegin needs its ReqEnd. A queue replaced while it runs would leave a frame open, and
    // the two counts would differ.
    EXPECT_EQ(std::count(display.begin(), display.end(), "ReqBegin"), std::count(display.begin(), display.end(), "ReqEnd"))
        << ::testing::PrintToString(display);
}
// A command given while a failed command's clean-up runs waits for the
// clean-up's end, then runs in a request queue of its own whose failure is
// shown; when the instrument goes first, the command is not done and the user
// is told why. The instrument holds the clean-up's re-read until the command
// has been given.
enum class EAfterCleanUp
{
    kEnds,
    kEndsAndTheCommandIsRefused,
    kUnplugged,
};
struct SCleanUpCase
{
    const char* name;
    EAfterCleanUp then;
    // Whether the download's file is listed at location 10 in the end. The unplugged row returns
    // before this and the expected dialogs are compared.
    bool arrives;
    std::vector<std::string> shown;  // error dialogs after the delete's own
};
// GoogleTest finds this by the type's namespace and prints the row's name in failure messages;
// otherwise it would print the struct's raw bytes.
void PrintTo(const SCleanUpCase& row, std::ostream* out)
{
    *out << row.name;
}

class CommandDuringCleanUp : public Commands, public testing::WithParamInterface<SCleanUpCase>
{
};

TEST_P(CommandDuringCleanUp, RunsAfterItOrSaysWhyNot)
{
    const SCleanUpCase& c = GetParam();
    ASSERT_TRUE(Connect(3));
    SimInstrument::CSimFileTransfer& files = *instrument->FileSystem();
    // The refused delete is what sends the file manager into its clean-up.
    files.AddFault(SimFT::eReqFileDelete, SimInstrument::SFaultRule{});
    // Added after Connect(), so the connection's own partition queries are answered as usual and
    // the clean-up's query is the one held. The clean-up then stays open for as long as the test
    // needs.
    files.AddFault(SimFT::eQryPartState, {SimInstrument::EFault::eHeld, SimFT::eSuccess});
    // In this row the waiting download gets its turn and then fails by itself, at the creation of
    // its file.
    if (c.then == EAfterCleanUp::kEndsAndTheCommandIsRefused)
        files.AddFault(SimFT::eReqFileCreate, SimInstrument::SFaultRule{});
    ASSERT_EQ(manager->DeleteAsync({SFileSpec(kProgram, 0, 1)}), ICommand::kResult_Success);
    // A held request means that the clean-up's re-read has reached the instrument and is waiting
    // for its answer.
    ASSERT_TRUE(RunUntil([&] { return files.HeldCnt() > 0; })) << Trace();
    ASSERT_TRUE(manager->GetFileManager()->Queue_IsErrorCleanup());
    // The dialog for the failed delete appears after this mark, so it is the first one collected
    // below.
    const size_t before = window.log.size();

    // Success means that the command was accepted, not that it ran: the clean-up is still waiting
    // for the held answer.
    EXPECT_EQ(manager->DownloadAsyncStrict({kProgram, 0, 10}, Files({Local("Later")}), ICommand::kReplaceNever),
              ICommand::kResult_Success)
        << manager->GetDetailedErrorString();
    if (c.then == EAfterCleanUp::kUnplugged)
    {
        // The held answer is never released here, so the instrument goes while the download is
        // still waiting for its turn.
        instrument->Unplug();
        ASSERT_TRUE(RunUntil([&] { return window.Heard("closed"); })) << Trace();
    }
    else
    {
        files.ReleaseHeld();
        // Three Ready reports are due: the connection's, the failed delete's and the download's.
        // Results 0 and 1 are added up because the row decides whether the download succeeds.
        ASSERT_TRUE(RunUntil([&] { return window.Count("ready 0") + window.Count("ready 1") >= 3; })) << Trace();
        ASSERT_TRUE(WaitIdle()) << Trace();
        // Gives a late dialog or a repeated download time to show up before the results are read.
        RunFor(200);
        ASSERT_TRUE(WaitIdle()) << Trace();
    }
    if (c.then == EAfterCleanUp::kUnplugged)
    {
        ASSERT_FALSE(window.messages.empty()) << Trace();
        EXPECT_EQ(window.messages.back(), "The work asked for was not done: the instrument it was asked for was "
                                          "disconnected while it waited.");
        EXPECT_TRUE(window.Heard("error dialog: Operation Failed"));
        return;
    }
    std::vector<std::string> shown;
    for (size_t i = before; i < window.log.size(); ++i)
        if (window.log[i].starts_with("error dialog"))
            shown.push_back(window.log[i]);
    // The delete's own failure comes first.
    ASSERT_FALSE(shown.empty()) << Trace();
    // Takes off the delete's dialog, so the rest can be compared with the row: nothing when the
    // download succeeds, one dialog when it is refused.
    shown.erase(shown.begin());
    EXPECT_EQ(shown, c.shown) << Trace() << ::testing::PrintToString(window.messages);
    Brusk::FileManager::CPartition::CFile* later = nullptr;
    manager->GetPartitionConst(kProgram)->GetFile(SFileSpec(kProgram, 0, 10), &later);
    EXPECT_EQ(later != nullptr, c.arrives) << Trace();
    // One create request in either row: the download ran once, and the refused one was not tried a
    // second time.
    EXPECT_EQ(Count(FtLog(), SimFT::eReqFileCreate), 1) << Trace();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandDuringCleanUp,
    testing::Values(SCleanUpCase{"DownloadRunsAfterTheCleanUp", EAfterCleanUp::kEnds, true, {}},
                    SCleanUpCase{"RefusedDownloadShowsItsOwnFailure", EAfterCleanUp::kEndsAndTheCommandIsRefused,
                                 false, {"error dialog: Operation Failed"}},
                    SCleanUpCase{"DownloadForAnInstrumentThatWentSaysWhy", EAfterCleanUp::kUnplugged, false, {}}),
    [](const testing::TestParamInfo<SCleanUpCase>& info) { return std::string(info.param.name); });

// A delete or rename asked for while a failed swap's clean-up runs is held, on
// the file the image lists at that place then (the swap's outcome, shown ahead
// of time). The clean-up's re-read finds another file there: the held command
// is not done on it, and a box says why.
enum class EHeldOnAPlace
{
    kDelete,
    kRename,
};

class HeldCommandOnAPlace : public Commands, public testing::WithParamInterface<EHeldOnAPlace>
{
};

// The image shows "Program 00000" at location 1, the outcome of the swap, while the instrument
// still has "Program 00001" there. The user chose the first, so carrying out the held command by
// place alone would hit the wrong file.
TEST_P(HeldCommandOnAPlace, ActsOnlyOnTheFileTheUserSaw)
{
    ASSERT_TRUE(Connect(3));
    SimInstrument::CSimFileTransfer& files = *instrument->FileSystem();
    files.AddFault(SimFT::eReqFileSwap, SimInstrument::SFaultRule{});
    // Holds the re-read that would put the image right, so the command can be given while the
    // image still shows the swapped order.
    files.AddFault(SimFT::eQryPartState, {SimInstrument::EFault::eHeld, SimFT::eSuccess});
    const SFileSpec place(kProgram, 0, 1);
    ASSERT_EQ(manager->SwapAsync({SFileSpec(kProgram, 0, 0)}, {place}), ICommand::kResult_Success);
    ASSERT_TRUE(RunUntil([&] { return files.HeldCnt() > 0; })) << Trace();
    ASSERT_TRUE(manager->GetFileManager()->Queue_IsErrorCleanup());
    Brusk::FileManager::CPartition::CFile* listed = nullptr;
    ASSERT_EQ(manager->GetPartitionConst(kProgram)->GetFile(place, &listed), 0);
    ASSERT_NE(listed, nullptr);
    // Copied as a string at once, because the re-read may replace the listed file and the pointer
    // is not used after it.
    const std::string seen = listed->GetName().utf8_string();
    const std::string there = files.FindFile(kProgram, 0, 1)->name;
    // The case depends on this difference; with equal names the test could not tell the file
    // chosen from the file found.
    ASSERT_NE(seen, there) << "the image lists the swap's outcome while the clean-up runs";

    // Starts as an error, so a branch that forgot to set it would fail the check below.
    EResult asked = ICommand::kResult_GenericError;
    if (GetParam() == EHeldOnAPlace::kDelete)
        asked = manager->DeleteAsync({place});
    else
    {
        wxArrayString names;
        names.Add(wxS("Renamed"));
        asked = manager->SetFilePropsAsync(ICommand::kFileProps_Rename, {place}, names, {});
    }
    EXPECT_EQ(asked, ICommand::kResult_Success) << manager->GetDetailedErrorString();
    // Tells a command that is being held from one that has already been started, since both answer
    // with success.
    EXPECT_TRUE(manager->HasHeldWork());
    // The re-read now completes and puts the instrument's real order back into the image; after
    // that the held command is looked at again.
    files.ReleaseHeld();
    ASSERT_TRUE(WaitIdle()) << Trace();
    RunFor(200);
    ASSERT_TRUE(WaitIdle()) << Trace();

    // Counted over the whole log: neither kind of request may have been sent, not even one that
    // the instrument then refused.
    EXPECT_EQ(Count(FtLog(), SimFT::eReqFileDelete) + Count(FtLog(), SimFT::eReqFileRename), 0) << Trace();
    ASSERT_NE(files.FindFile(kProgram, 0, 1), nullptr);
    EXPECT_EQ(files.FindFile(kProgram, 0, 1)->name, there);
    // The file the user meant is still on the instrument, at its old place, and the one at the
    // chosen place has kept its name.
    EXPECT_TRUE(OnInstrument(seen, nullptr)) << InstrumentContents(kProgram);
    ASSERT_FALSE(window.messages.empty()) << Trace();
    EXPECT_EQ(window.messages.back(), "The work asked for was not done: \"" + seen +
                                          "\" is no longer at the place chosen on the instrument.")
        << ::testing::PrintToString(window.messages);
    // The command is dropped for good and does not stay behind for a later try.
    EXPECT_FALSE(manager->HasHeldWork());
}

INSTANTIATE_TEST_SUITE_P(Table, HeldCommandOnAPlace, testing::Values(EHeldOnAPlace::kDelete, EHeldOnAPlace::kRename),
                         [](const testing::TestParamInfo<EHeldOnAPlace>& info) {
                             return std::string(info.param == EHeldOnAPlace::kDelete ? "Delete" : "Rename");
                         });

// A re-read of a partition and a command asked right after it, before the
// re-read has reached the file manager: the command takes its turn after the
// re-read, both run, and no failure is shown. A file saved at the
// instrument's panel, unannounced, shows that the re-read itself ran.
enum class EAfterReread
{
    kDelete,
    kDownload,
    kRename,
    kLibraryTransfer,
};
struct SAfterRereadCase
{
    const char* name;
    bool everyPartition;  // the re-read of every partition instead of the program partition's
    EAfterReread command;
    const char* present;  // on the instrument afterwards
    const char* absent;   // gone from it, if any
};
void PrintTo(const SAfterRereadCase& row, std::ostream* out)
{
    *out << row.name;
}

class CommandRightAfterAReread : public Commands, public testing::WithParamInterface<SAfterRereadCase>
{
};

TEST_P(CommandRightAfterAReread, BothRunAndNothingFails)
{
    const SAfterRereadCase& c = GetParam();
    ASSERT_TRUE(Connect(3));
    // The image does not know of this file until a re-read. Location 20 keeps it clear of the
    // places the commands use.
    instrument->FileSystem()->PanelPutFile(kProgram, 0, 20, "Panel Save", std::vector<uint8_t>(48, 0x33));
    // Marks the ends of both lists, so that entries from connecting are not judged with the rest.
    const size_t before = window.log.size();
    const size_t statusBefore = window.status.size();

    // The event loop is not run between this call and the command below, so the re-read is still
    // on its way when the command is asked.
    const EResult reread = c.everyPartition ? manager->GetPartitionStatesAndFileListsAsync()
                                            : manager->GetPartitionStateAndFileListAsync(kProgram);
    ASSERT_EQ(reread, ICommand::kResult_Success);
    EResult asked = ICommand::kResult_GenericError;
    switch (c.command)
    {
    case EAfterReread::kDelete: asked = manager->DeleteAsync({SFileSpec(kProgram, 0, 1)}); break;
    case EAfterReread::kDownload:
        asked = manager->DownloadAsyncStrict({kProgram, 0, 10}, Files({Local("Later")}), ICommand::kReplaceNever);
        break;
    case EAfterReread::kRename:
    {
        wxArrayString names;
        names.Add(wxS("Renamed"));
        asked = manager->SetFilePropsAsync(ICommand::kFileProps_Rename, {SFileSpec(kProgram, 0, 0)}, names, {});
        break;
    }
    case EAfterReread::kLibraryTransfer:
        // No bank or location is chosen for this transfer, so the test looks for the file by name
        // and not at a fixed place.
        asked = manager->DownloadAsyncEx({kProgram, kNone, kNone, 0}, Files({Local("Library")}),
                                         ICommand::kReplaceAsk);
        break;
    }
    EXPECT_EQ(asked, ICommand::kResult_Success) << manager->GetDetailedErrorString();
    ASSERT_TRUE(WaitIdle()) << Trace();
    // Catches work that begins only after the first idle moment; the second wait then lets it
    // finish.
    RunFor(200);
    ASSERT_TRUE(WaitIdle()) << Trace();

    for (size_t i = before; i < window.log.size(); ++i)
        EXPECT_FALSE(window.log[i].starts_with("error dialog")) << window.log[i] << "\n"
                                                                << ::testing::PrintToString(window.messages);
    // A failure could also be told in the status line without a dialog, so the texts added since
    // the mark are searched as well.
    for (size_t i = statusBefore; i < window.status.size(); ++i)
        EXPECT_EQ(window.status[i].find("failed"), std::string::npos) << window.status[i];
    // The last thing the window hears has to be a successful Ready, with no busy or error entry
    // after it.
    EXPECT_EQ(window.log.back(), "ready 0") << Trace();
    EXPECT_TRUE(OnInstrument(c.present, nullptr)) << InstrumentContents(kProgram);
    // The two download rows remove nothing and leave this null.
    if (c.absent)
        EXPECT_FALSE(OnInstrument(c.absent, nullptr)) << InstrumentContents(kProgram);
    // This is what proves the re-read: the image can list the panel's file at location 20 only if
    // the partition was read again. The command's own change has to be in both lists as well.
    EXPECT_EQ(ImageContents(kProgram), InstrumentContents(kProgram));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandRightAfterAReread,
    testing::Values(
        SAfterRereadCase{"Delete", false, EAfterReread::kDelete, "Panel Save", "Program 00001"},
        SAfterRereadCase{"DeleteAfterEveryPartition", true, EAfterReread::kDelete, "Panel Save", "Program 00001"},
        SAfterRereadCase{"Download", false, EAfterReread::kDownload, "Later", nullptr},
        SAfterRereadCase{"Rename", false, EAfterReread::kRename, "Renamed", "Program 00000"},
        SAfterRereadCase{"LibraryTransfer", false, EAfterReread::kLibraryTransfer, "Library", nullptr}),
    [](const testing::TestParamInfo<SAfterRereadCase>& info) { return std::string(info.param.name); });

// A view that asks for a delete from the re-read's own Ready report, after
// the running queue has handed back its last request: the delete runs in that
// queue, in a display frame of its own, and Ready comes once it is done.
TEST_F(Commands, CommandFromARereadsReadyReportEndsBeforeReady)
{
    ASSERT_TRUE(Connect(3));
    EResult deleted = ICommand::kResult_GenericError;
    // The delete is given from inside the report, and its answer is kept for a check outside the
    // callback. The variable starts as an error, so a delete that was never asked for fails that
    // check.
    CActOnFirstReady view([&] { deleted = manager->DeleteAsync({SFileSpec(kProgram, 0, 1)}); });
    manager->RegisterCallback(kProgram, &view);
    instrument->Display()->ClearLog();
    ASSERT_EQ(manager->GetPartitionStateAndFileListAsync(kProgram), ICommand::kResult_Success);
    // The second "ready 0" must come after the delete, so the checks that follow do no further
    // waiting before they look for the deleted file.
    ASSERT_TRUE(RunUntil([&] { return window.Count("ready 0") == 2; })) << Trace();
    EXPECT_TRUE(view.acted);
    EXPECT_EQ(deleted, ICommand::kResult_Success);
    // Ready is told once the delete is done, not while it still runs.
    EXPECT_TRUE(manager->GetFileManager()->IsReady());
    EXPECT_FALSE(OnInstrument("Program 00001", nullptr)) << InstrumentContents(kProgram);
    ASSERT_TRUE(WaitIdle()) << Trace();
    RunFor(200);
    // Still two after more time. A delete run in a separate queue would have ended with a third
    // Ready.
    EXPECT_EQ(window.Count("ready 0"), 2) << Trace();
    EXPECT_EQ(ImageContents(kProgram), InstrumentContents(kProgram));
    const auto display = instrument->Display()->GetLog();
    // Two frames, one for the re-read and one for the delete, each opened and closed once.
    EXPECT_EQ(std::count(display.begin(), display.end(), "ReqBegin"), 2) << ::testing::PrintToString(display);
    EXPECT_EQ(std::count(display.begin(), display.end(), "ReqEnd"), 2) << ::testing::PrintToString(display);
}
}  // namespace ManagerTests
