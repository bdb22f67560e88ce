// The connection end to end: start-up, report routing, invalidations and
// shut-down against the simulated instrument.
#include "External/Brusk/ProtocolManager/Manager/tests/ConnectionFixture.h"

#include <wx/modalhook.h>

#include <optional>


namespace ManagerTests
{
size_t IndexOf(const std::vector<SimFT::EMsgID>& log, SimFT::EMsgID id)
{
    return size_t(std::find(log.begin(), log.end(), id) - log.begin());
}

TEST_F(Connection, StartupRunsInOrderAndReportsReady)
{
    ASSERT_TRUE(Connect(3));
    EXPECT_EQ(window.connection, std::vector<std::string>{"Connected to Tavlo Vorta 4 v3.01 b12"});
    // The connection's own file cache, made from the configuration, serves the file manager.
    EXPECT_EQ(manager->GetFileManager()->GetFileCache(), &manager->GetFileCache());
    EXPECT_EQ(manager->GetFileCache().GetLocation().GetFullPath(), CacheFolder());
    EXPECT_EQ(manager->GetFileCache().GetMaxSize(), 2048u);
    ASSERT_FALSE(window.status.empty());
    EXPECT_EQ(window.status.front(), "Synchronizing...");

    const std::vector<std::string> display = instrument->Display()->GetLog();
    ASSERT_GE(display.size(), 4u);
    EXPECT_EQ(display[0], "QryInfo");
    EXPECT_EQ(display[1], "ReqBegin");
    EXPECT_EQ(display[2].rfind("ReqText", 0), 0u);
    EXPECT_NE(display[2].find("Synchronizing..."), std::string::npos);
    EXPECT_EQ(display.back(), "ReqEnd");

    const auto ft = FtLog();
    EXPECT_LT(IndexOf(ft, SimFT::eQryPartList), IndexOf(ft, SimFT::eQryContentVersion));
    EXPECT_LT(IndexOf(ft, SimFT::eQryContentVersion), IndexOf(ft, SimFT::eReqInvalidateEnable));
    EXPECT_LT(IndexOf(ft, SimFT::eReqInvalidateEnable), IndexOf(ft, SimFT::eQryPartState));
    EXPECT_LT(IndexOf(ft, SimFT::eQryPartState), ft.size());

    EXPECT_EQ(window.Count("registration"), 1);
    const unsigned partitions = manager->GetPartitionCnt();
    ASSERT_EQ(partitions, 4u);
    for (unsigned i = 0; i < partitions; ++i)
    {
        const std::string prefix = "check " + std::to_string(i) + " ";
        EXPECT_EQ(std::count_if(window.log.begin(), window.log.end(),
                                [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }),
                  1)
            << "partition " << i;
        EXPECT_GE(window.views[i].partitionStates, 1) << "partition " << i;
        EXPECT_EQ(window.views[i].lastFileCnt, 3u) << "partition " << i;
    }
    const auto opened = std::find(window.log.begin(), window.log.end(), "opened 0");
    const auto ready = std::find(window.log.begin(), window.log.end(), "ready 0");
    ASSERT_NE(opened, window.log.end());
    EXPECT_LT(opened, ready);
    EXPECT_EQ(manager->GetState(), CManager::eState_Idle);
}

TEST_F(Connection, PortOpenedOutcomes)
{
    struct SCase
    {
        const char* name;
        uint16_t id;
        uint16_t version;
        unsigned ftVersion;  // 0: not listed
        bool display;
        std::string connection;  // status field 4, empty: none
        std::string dialog;      // title of the error dialog
        std::vector<std::string> lines;  // in the message, in this order
    };
    const SCase cases[] = {
        {"odd version shows the build", 46, 301, 10, true, "Connected to Tavlo Vorta 4 v3.01 b12", "", {}},
        {"even version shows no build", 46, 300, 10, true, "Connected to Tavlo Vorta 4 v3.00", "", {}},
        {"unknown model", 99, 301, 10, true, "", "Product Not Supported",
         {"Connected product is not supported.", "Please visit https://www.tavlo.example/support"}},
        {"OS version refused", 39, 1, 10, true, "", "Product Not Supported",
         {"The OS version of the connected Tavlo Vorta 4 is not supported.", "for the latest software updates."}},
        {"file transfer too new", 46, 301, 11, true, "", "",
         {"FileTransfer protocol v10 (or minimum V3) is required, v11 was found.\n(Korvalo seems outdated)\n"}},
        {"file transfer too old", 46, 301, 2, true, "", "",
         {"FileTransfer protocol v10 (or minimum V3) is required, v2 was found.\n(Tavlo instrument OS seems outdated)\n"}},
        {"file transfer not listed", 46, 301, 0, true, "", "", {"FileTransfer protocol is not supported.\n"}},
        {"display refused alone", 46, 301, 10, false, "", "", {"protocols:\n\nUI Protocol is not supported\n\nPlease visit"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        SimInstrument::SPersonaOptions options;
        options.osVersion = c.version;
        auto persona = SimInstrument::MakeVorta4Persona(2, options);
        persona.identity.productId = c.id;
        persona.sides.protocols.erase(12);
        if (c.ftVersion)
            persona.sides.protocols[12] = c.ftVersion;
        if (!c.display)
            persona.sides.protocols.erase(6);
        Plug(persona);
        const bool connects = !c.connection.empty();
        ASSERT_TRUE(RunUntil([&] { return connects ? window.Heard("ready 0") : GivenUp(); }));
        if (connects)
            EXPECT_EQ(window.connection.front(), c.connection);
        else
        {
            EXPECT_TRUE(window.connection.empty());
            EXPECT_FALSE(window.Heard("registration"));
            EXPECT_FALSE(window.Heard("busy"));
            ASSERT_EQ(window.messages.size(), 1u);
            const std::string& message = window.messages.front();
            EXPECT_TRUE(window.Heard(c.dialog.empty() ? "not supported" : "error dialog: " + c.dialog));
            size_t at = 0;
            for (const std::string& line : c.lines)
            {
                at = message.find(line, at);
                EXPECT_NE(at, std::string::npos) << line << " in " << message;
            }
            if (!c.display)
            {
                EXPECT_EQ(message.find("FileTransfer"), std::string::npos);
            }
        }
        manager.reset();
    }
}

TEST_F(Connection, RefusedContentVersionGivesUpTheInstrument)
{
    Start();
    auto persona = SimInstrument::MakeVorta4Persona(2);
    persona.files.contentVersion = 1;
    Plug(persona);
    bool givenUp = false;
    wxTEST_DIALOG(givenUp = RunUntil([&] {
                      const Brusk::Port::CPortUSB* port = manager->GetPortManager()->GetPort();
                      return window.Heard("registration") && !(port && port->IsConnected()) &&
                             manager->GetState() == CManager::eState_Idle;
                  }),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("Korvalo Is Outdated"));
    ASSERT_TRUE(givenUp) << ::testing::PrintToString(window.log);
    EXPECT_EQ(window.Count("registration"), 1);
    EXPECT_FALSE(window.Heard("opened 0"));
    EXPECT_FALSE(window.Heard("opened 1"));
}

// Answers every dialog in place of its own loop, after running the loop as
// that loop would while the user reads it; what the user does meanwhile is
// the test's. A counted loop is one the program knows of (every dialog it
// shows); an uncounted one stands for a loop of the toolkit's own that the
// program never hears of.
class CDialogLoop : public wxModalDialogHook
{
public:
    CDialogLoop(bool counted, std::function<void(wxDialog&)> meanwhile)
        : m_counted(counted), m_meanwhile(std::move(meanwhile))
    {
        Register();
    }
    ~CDialogLoop() override { Unregister(); }
    std::vector<std::string> shown;

protected:
    int Enter(wxDialog* dialog) override
    {
        std::optional<Brusk::Widget::CModalDepth::CScope> loop;
        if (m_counted)
            loop.emplace();
        shown.push_back(dialog->GetTitle().utf8_string());
        m_meanwhile(*dialog);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    bool m_counted;
    std::function<void(wxDialog&)> m_meanwhile;
};

// The content version's refusal is told from inside the handling of the
// instrument's reply; the cable is pulled while the box shows. The client
// that handles the reply outlives the box, and the connection ends in the
// plain disconnected state; plugged in again, the instrument is refused the
// same way.
TEST_F(Connection, UnplugWhileTheRefusedContentVersionIsToldLeavesTheReplyItsClient)
{
    for (const bool counted : {true, false})
    {
        SCOPED_TRACE(counted ? "a loop the program counts" : "a loop of the toolkit's own");
        Restart();
        auto persona = SimInstrument::MakeVorta4Persona(2);
        persona.files.contentVersion = 1;
        Plug(persona);
        bool pulled = false;
        CDialogLoop loop(counted, [&](wxDialog&) {
            if (pulled)
                return;
            pulled = true;
            instrument->Unplug();
            EXPECT_TRUE(RunUntil([&] { return !manager->IsPortConnected(); })) << Trace();
            RunFor(50);
        });
        ASSERT_TRUE(RunUntil([&] { return pulled; })) << Trace();
        ASSERT_TRUE(RunUntil([&] { return window.Heard("closed") && manager->GetFileManager() == nullptr; }))
            << Trace();
        EXPECT_EQ(loop.shown, std::vector<std::string>{"Korvalo Is Outdated"});
        EXPECT_EQ(manager->GetState(), CManager::eState_Idle);
        EXPECT_EQ(window.connection.back(), "Not connected");
        instrument->Plug();
        ASSERT_TRUE(RunUntil([&] {
            return loop.shown.size() == 2 && !manager->IsPortConnected() &&
                   manager->GetState() == CManager::eState_Idle;
        })) << Trace();
    }
}

TEST_F(Connection, ReportsReachTheDummyBeforeFileTransferIsAccepted)
{
    Start();
    EXPECT_EQ(manager->GetNotifyer(), &g_dummyNotifyer);
    EXPECT_FALSE(g_dummyNotifyer.OnCommandProgress(0, FmCallback::kCommand_Download, FmCallback::SInfo()));
}

TEST_F(Connection, TwoViewsOnOnePartitionRegisterTheConnectionOnce)
{
    ASSERT_TRUE(Connect(2));
    CView second;
    manager->RegisterCallback(0, &second);
    EXPECT_EQ(manager->GetNotifyer_OnPartitionState()->GetListenerCnt(0), 2);
    // The file manager takes a second, different listener only with a refusal;
    // the connection is its one listener and stays so.
    EXPECT_EQ(manager->GetFileManager()->RegisterCallback(0, manager.get()), ICommand::kResult_Success);
}

TEST_F(Connection, CommandDisplayTextsAndProgress)
{
    ASSERT_TRUE(Connect(2));
    instrument->Display()->ClearLog();
    struct SCase
    {
        FmCallback::ECommand command;
        std::string text;
        bool progress;
    };
    const SCase cases[] = {
        {FmCallback::kCommand_Delete, "Deleting...", true},
        {FmCallback::kCommand_Move, std::string(16, ' '), false},
        {FmCallback::kCommand_Rename, std::string(16, ' '), false},
        {FmCallback::kCommand_Convert, "Converting...", true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.text + std::to_string(c.command));
        instrument->Display()->ClearLog();
        manager->OnCommandStarted(0, c.command, "x");
        FmCallback::SInfo info;
        info.percent = 42.9;
        manager->OnCommandProgress(0, c.command, info);
        ASSERT_TRUE(RunUntil([&] { return !instrument->Display()->GetLog().empty(); }));
        RunFor(30);
        const auto display = instrument->Display()->GetLog();
        EXPECT_NE(display.front().find(c.text), std::string::npos) << display.front();
        const bool sentProgress = std::any_of(display.begin(), display.end(), [](const std::string& e) {
            return e.rfind("ReqProgress", 0) == 0 && e.find(" 42") != std::string::npos;
        });
        EXPECT_EQ(sentProgress, c.progress);
    }
}

TEST_F(Connection, OwnImageUpdateSkipsChecksButReachesTheViews)
{
    ASSERT_TRUE(Connect(2));
    const int checks = int(std::count_if(window.log.begin(), window.log.end(),
                                         [](const std::string& e) { return e.rfind("check ", 0) == 0; }));
    const int states = window.views[1].partitionStates;
    Brusk::FileManager::CPartition* image = manager->GetPartition(1);
    manager->OnPartitionState(1, FmCallback::kResult_Success, image->GetInfo(), image->GetFileListConst(), "", true);
    EXPECT_EQ(std::count_if(window.log.begin(), window.log.end(),
                            [](const std::string& e) { return e.rfind("check ", 0) == 0; }),
              checks);
    EXPECT_EQ(window.views[1].partitionStates, states + 1);
}

TEST_F(Connection, InvalidationsBecomeOneQueueInOrder)
{
    ASSERT_TRUE(Connect(3));
    instrument->FileSystem()->ClearLog();
    window.log.clear();
    const SimFT::SFileSpec a(1, 0, 0), b(1, 0, 2);
    manager->OnInvalidate(a);
    manager->OnInvalidate(2u);
    manager->OnInvalidate(b);
    ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); }));
    // Each entry re-reads its own: file A, then partition 2, then file B. A
    // file read names its partition in the Begin before it.
    const auto log = instrument->FileSystem()->GetLog();
    auto find = [&](SimFT::EMsgID id, uint32_t partition, uint32_t location, size_t from) {
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].id == id && (partition == SimFT::kNone || log[i].partition == partition) &&
                (location == SimFT::kNone || log[i].location == location))
                return i;
        return log.size();
    };
    auto partitionOf = [&](size_t at) {
        while (at > 0 && log[--at].id != SimFT::eReqBegin)
        {
        }
        return log[at].partition;
    };
    const size_t readA = find(SimFT::eQryFileInfo, SimFT::kNone, 0, 0);
    ASSERT_LT(readA, log.size());
    EXPECT_EQ(partitionOf(readA), 1u);
    const size_t read2 = find(SimFT::eQryPartState, 2, SimFT::kNone, readA);
    ASSERT_LT(read2, log.size());
    EXPECT_EQ(find(SimFT::eQryPartState, 2, SimFT::kNone, read2 + 1), log.size()) << "partition 2 read once";
    size_t readB = log.size();
    for (size_t i = read2; i < log.size(); ++i)
        if (log[i].id == SimFT::eQryFileInfo && log[i].location == 2 && partitionOf(i) == 1)
            readB = i;
    EXPECT_LT(readB, log.size());
    EXPECT_EQ(find(SimFT::eQryFileInfo, SimFT::kNone, 2, 0) <= readB, true);
    EXPECT_FALSE(window.Heard("busy"));
}

TEST_F(Connection, InvalidationOfferedWhileBusyIsTakenAtTheQueueEnd)
{
    Start();
    Plug(SimInstrument::MakeVorta4Persona(2));
    ASSERT_TRUE(RunUntil([&] { return manager->GetState() == CManager::eState_Startup && manager->GetFileManager(); }));
    EXPECT_FALSE(manager->Invalidate_OnSend({SInvalidate(0u)}));
    manager->OnInvalidate(0u);
    ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); }));
    const auto log = instrument->FileSystem()->GetLog();
    const long reads = std::count_if(log.begin(), log.end(), [](const SimInstrument::SRequestLog& e) {
        return e.id == SimFT::eQryPartState && e.partition == 0;
    });
    EXPECT_GE(reads, 2);  // the start-up listing, then the re-read
    EXPECT_EQ(window.Count("opened 0"), 1);
}

TEST_F(Connection, ShutdownPaths)
{
    // Nothing connected: at once.
    Start();
    EXPECT_EQ(manager->Shutdown(), 0);
    EXPECT_EQ(window.log, std::vector<std::string>{"shutdown"});

    // Connected and idle, in either port mode: the window hears the end only
    // after the instrument was told to stop its reports.
    for (const EPortMode mode : {ePortMode_Single, ePortMode_Multi})
    {
        SCOPED_TRACE(mode == ePortMode_Single ? "one instrument" : "several instruments");
        Restart(CProtocolSpec::eFileTransfer | CProtocolSpec::eDisplay, mode);
        Plug(SimInstrument::MakeVorta4Persona(2));
        ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
        instrument->FileSystem()->ClearLog();
        window.log.clear();
        bool reportsOffFirst = false;
        window.onShutdown = [&] {
            const auto log = instrument->FileSystem()->GetLog();
            reportsOffFirst = std::any_of(log.begin(), log.end(), [](const SimInstrument::SRequestLog& e) {
                return e.id == SimFT::eReqInvalidateEnable && e.value == 0;
            });
        };
        EXPECT_EQ(manager->Shutdown(), 0);
        ASSERT_TRUE(RunUntil([&] { return window.Heard("shutdown"); })) << Trace();
        EXPECT_TRUE(reportsOffFirst);
        EXPECT_EQ(window.log, (std::vector<std::string>{"busy", "shutdown"}));
        EXPECT_EQ(manager->GetState(), CManager::eState_Idle);
    }
}

// The instrument takes the shut-down's last request and never answers, then
// goes away: the shut-down completes with the port's close, so the program
// ends instead of waiting for an answer that can no longer come.
TEST_F(Connection, ShutdownCompletesWhenTheSilentInstrumentIsUnplugged)
{
    ASSERT_TRUE(Connect(2));
    instrument->FileSystem()->AddFault(SimFT::eReqInvalidateEnable, {SimInstrument::EFault::eSilent});
    window.log.clear();
    EXPECT_EQ(manager->Shutdown(), 0);
    ASSERT_TRUE(RunUntil([&] {
        const auto log = FtLog();
        return std::count(log.begin(), log.end(), SimFT::eReqInvalidateEnable) > 0;
    })) << Trace();
    EXPECT_FALSE(window.Heard("shutdown"));
    EXPECT_EQ(manager->GetState(), CManager::eState_Shutdown);
    instrument->Unplug();
    ASSERT_TRUE(RunUntil([&] { return window.Heard("shutdown"); })) << Trace();
    EXPECT_EQ(window.Count("shutdown"), 1);
    EXPECT_TRUE(window.Heard("closed"));
    EXPECT_EQ(manager->GetState(), CManager::eState_Idle);
}

// A shut-down asked by the window or by the instrument chooser while the
// start-up runs is refused; the chooser's refused request is forgotten, so
// the next shut-down is the window's again.
TEST_F(Connection, ShutdownWhileBusyIsRefused)
{
    // The held reply must outlast the dialog, however slow the machine.
    Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(60000, 0);
    for (const bool byChooser : {false, true})
    {
        SCOPED_TRACE(byChooser ? "asked by the chooser" : "asked by the window");
        Restart(CProtocolSpec::eFileTransfer | CProtocolSpec::eDisplay,
                byChooser ? ePortMode_Multi : ePortMode_Single);
        // The file manager's first partition read is held, so the start-up
        // is still running when the shut-down is asked, however slow the machine.
        SimInstrument::SFaultRule held;
        held.kind = SimInstrument::EFault::eHeld;
        Plug(SimInstrument::MakeVorta4Persona(2)).FileSystem()->AddFault(SimFT::eQryPartState, held);
        ASSERT_TRUE(RunUntil([&] { return instrument->FileSystem()->HeldCnt() > 0; })) << Trace();
        ASSERT_EQ(manager->GetState(), CManager::eState_Startup);
        ASSERT_NE(manager->GetFileManager(), nullptr);
        int result = -1;
        wxTEST_DIALOG(byChooser ? manager->Select_OnShutdownRequest() : void(result = manager->Shutdown()),
                      wxExpectModal<wxMessageDialog>(wxID_OK).Describe("Operation In Progress"));
        EXPECT_EQ(result, byChooser ? -1 : 2);
        EXPECT_FALSE(window.Heard("shutdown"));
        instrument->FileSystem()->ReleaseHeld();
        ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
        EXPECT_EQ(manager->Shutdown(), 0);
        ASSERT_TRUE(RunUntil([&] { return window.Heard("shutdown"); })) << Trace();
    }
}

TEST_F(Connection, UnplugDuringStartupThenPlugAgainConnects)
{
    Start();
    Plug(SimInstrument::MakeVorta4Persona(2));
    ASSERT_TRUE(RunUntil([&] { return window.Heard("registration"); }));
    instrument->Unplug();
    ASSERT_TRUE(RunUntil([&] { return window.Heard("closed"); }));
    EXPECT_EQ(manager->GetFileManager(), nullptr);
    EXPECT_EQ(window.connection.back(), "Not connected");
    instrument->Plug();
    ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
}

// The cable pulled and put back before the connection has heard of the removal: the removal's
// reports, handled after the new arrival, must not close the new connection.
TEST_F(Connection, UnplugAndPlugAgainAtOnceConnects)
{
    const struct
    {
        const char* name;
        const char* after;  // what the window has heard when the cable is pulled
    } rows[] = {{"idle", "ready 0"}, {"in the start-up", "registration"}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        Restart();
        Plug(SimInstrument::MakeVorta4Persona(2));
        ASSERT_TRUE(RunUntil([&] { return window.Heard(r.after); })) << Trace();
        window.log.clear();
        instrument->Unplug();
        instrument->Plug();
        ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
        RunFor(300);
        EXPECT_TRUE(manager->IsConnected()) << Trace();
        EXPECT_EQ(window.log.back(), "ready 0") << Trace();
        EXPECT_EQ(window.Count("closed"), 1) << Trace();
    }
}

TEST_F(Connection, SeveralInstrumentsModeShutsDownWithNothingConnected)
{
    Start(CProtocolSpec::eFileTransfer | CProtocolSpec::eDisplay, ePortMode_Multi);
    EXPECT_EQ(manager->Shutdown(), 0);
    EXPECT_TRUE(window.Heard("shutdown"));
}
// Program (0) and Synth Preset (3) refer to samples of Samp Lib (2): file 0
// of each names a sample the instrument reported missing, file 1 one that is
// there, file 2 has an unused slot only.
void GiveDependencies(SimInstrument::CSimFileTransfer& fs)
{
    auto dep = [](uint32_t status, uint32_t location) {
        SimFT::SDepSpec d;
        d.valid = true;
        d.status = status;
        d.partition = 2;
        d.refKind = SimFT::SDepSpec::eRefByAddress;
        d.bank = 0;
        d.location = location;
        return d;
    };
    std::lock_guard<std::mutex> lock(fs.Lock());
    for (unsigned p : {0u, 3u})
    {
        auto& files = fs.Partition(p).banks[0].files;
        files[0].deps = {dep(0, 1), dep(1, 7)};
        files[1].deps = {dep(0, 0)};
        files[2].deps = {dep(3, 0)};
    }
}

TEST_F(Connection, DependencyRefreshEnqueuesFilesWithMissingDependencies)
{
    struct SCase
    {
        const char* name;
        unsigned downloadedInto;
        unsigned noViewOn;
        std::vector<SimFT::SFileSpec> enqueued;
    };
    const SCase cases[] = {
        {"samples, every view open", 2, ~0u, {SimFT::SFileSpec(0, 0, 0), SimFT::SFileSpec(3, 0, 0)}},
        {"samples, no view on the programs", 2, 0, {SimFT::SFileSpec(3, 0, 0)}},
        {"programs, which nothing refers to", 0, ~0u, {}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        window.noViewOn = c.noViewOn;
        GiveDependencies(*Plug(SimInstrument::MakeVorta4Persona(3)).FileSystem());
        ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
        manager->Hack_PerhapsEnqueueInvalidate(c.downloadedInto);
        std::vector<SimFT::SFileSpec> enqueued;
        for (const SInvalidate& item : manager->GetInvalidate().GetPending())
        {
            EXPECT_FALSE(item.wholePartition);
            enqueued.push_back(item.spec);
        }
        EXPECT_EQ(enqueued, c.enqueued);
        manager.reset();
    }
}

// The end of a queue that downloaded into the samples: its result, the
// error dialog (with neither title nor detail stored, the file manager's
// detail) and the dependency refresh, which only a successful queue runs.
TEST_F(Connection, QueueEndByResult)
{
    struct SCase
    {
        const char* name;
        IQueueProcessor::EResult result;
        std::string heard;
        bool dialog;
        bool reread;
    };
    const SCase cases[] = {
        {"done", IQueueProcessor::eDone, "ready 0", false, true},
        {"failed", IQueueProcessor::eFailed, "ready 1", true, false},
        {"cancelled", IQueueProcessor::eCancelled, "ready 2", false, false},
    };
    Start();
    GiveDependencies(*Plug(SimInstrument::MakeVorta4Persona(3)).FileSystem());
    ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        window.log.clear();
        window.messages.clear();
        instrument->FileSystem()->ClearLog();
        const CFTReqDownloadBank download(manager->GetFileManager(), Brusk::FileManager::CLocalFileCollection(), 2, 0);
        manager->Hack_FixDep_Add(download);
        manager->Hack_FixDep_Add(download);
        EXPECT_EQ(manager->GetTouchedPartitions(), std::vector<unsigned>{2});
        manager->OnQueueProcessed(c.result);
        EXPECT_TRUE(manager->GetTouchedPartitions().empty());
        EXPECT_EQ(window.Heard("error dialog: Operation Failed"), c.dialog);
        if (c.dialog)
        {
            EXPECT_EQ(window.messages.front(), manager->GetFileManager()->GetDetailedErrorString().ToStdString());
        }
        ASSERT_TRUE(RunUntil([&] { return window.Heard(c.heard); }));
        RunFor(100);
        const auto log = instrument->FileSystem()->GetLog();
        const long rereads = std::count_if(log.begin(), log.end(), [](const SimInstrument::SRequestLog& e) {
            return e.id == SimFT::eQryFileGetDependency && e.location == 0;
        });
        EXPECT_EQ(rereads, c.reread ? 2 : 0);
        EXPECT_EQ(window.Count(c.heard), 1);
    }
}

// A start-up query the instrument refuses or does not answer in time ends the
// start-up failed; a reply after its time-out changes nothing.
TEST_F(Connection, StartupQueryWithoutAnswerEndsInAFailedStartup)
{
    struct SCase
    {
        const char* name;
        SimFT::EMsgID query;
        SimInstrument::EFault fault;
    };
    // A held reply is sent once the start-up has failed on its time-out.
    const SCase cases[] = {
        {"partition list silent", SimFT::eQryPartList, SimInstrument::EFault::eSilent},
        {"partition list refused", SimFT::eQryPartList, SimInstrument::EFault::eRefuse},
        {"content version silent", SimFT::eQryContentVersion, SimInstrument::EFault::eSilent},
        {"content version late", SimFT::eQryContentVersion, SimInstrument::EFault::eHeld},
        // The late list meets the content-version query, which then fails while no view has registered.
        {"partition list late", SimFT::eQryPartList, SimInstrument::EFault::eHeld},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        SimInstrument::SFaultRule rule;
        rule.kind = c.fault;
        rule.times = -1;
        Plug(SimInstrument::MakeVorta4Persona(2)).FileSystem()->AddFault(c.query, rule);
        ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 1"); })) << Trace();
        if (c.fault == SimInstrument::EFault::eHeld)
        {
            ASSERT_TRUE(RunUntil([&] { return window.Heard("error dialog: Operation Failed"); })) << Trace();
            ASSERT_GT(instrument->FileSystem()->HeldCnt(), 0u);
            instrument->FileSystem()->ReleaseHeld();
        }
        RunFor(100);
        EXPECT_EQ(window.Count("opened 1"), 1) << Trace();
        EXPECT_EQ(window.Count("ready 1"), 1) << Trace();
        EXPECT_EQ(window.Count("registration"), 1);
        EXPECT_TRUE(window.Heard("error dialog: Operation Failed")) << Trace();
        EXPECT_EQ(manager->GetState(), CManager::eState_Idle);
        manager.reset();
    }
}

TEST_F(Connection, SeveralInstrumentsModeShutsDownForTheChooser)
{
    Start(CProtocolSpec::eFileTransfer | CProtocolSpec::eDisplay, ePortMode_Multi);
    Plug(SimInstrument::MakeVorta4Persona(2));
    ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
    instrument->FileSystem()->ClearLog();
    window.log.clear();
    manager->Select_OnShutdownRequest();
    ASSERT_TRUE(RunUntil([&] {
        const auto log = instrument->FileSystem()->GetLog();
        return manager->GetState() == CManager::eState_Idle &&
               std::any_of(log.begin(), log.end(), [](const SimInstrument::SRequestLog& e) {
                   return e.id == SimFT::eReqInvalidateEnable && e.value == 0;
               });
    })) << Trace();
    RunFor(100);
    // The chooser hears the end, not the window.
    EXPECT_FALSE(window.Heard("shutdown")) << Trace();
}

// Unplugged while the instrument holds back its answer in the middle of a
// transfer: the connection closes and the next plug connects.
TEST_F(Connection, UnplugDuringATransferThenPlugAgainConnects)
{
    struct SCase
    {
        const char* name;
        SimFT::EMsgID heldBack;
        CManager::EState during;
        std::function<void(CManager&)> start;
    };
    const wxString folder = CacheFolder() + wxS("-uploads");
    const SCase cases[] = {
        {"re-read of a partition", SimFT::eQryPartState, CManager::eState_Request,
         [](CManager& m) { m.OnInvalidate(2u); }},
        {"upload of a file", SimFT::eReqFileOpen, CManager::eState_Idle,
         [&](CManager& m) {
             EXPECT_EQ(m.GetFileManager()->UploadAsync(Brusk::FileManager::SFileSpecList{SimFT::SFileSpec(0, 0, 0)},
                                                      ICommand::kFolderModeNone, folder),
                       ICommand::kResult_Success);
         }},
    };
    ASSERT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        Plug(SimInstrument::MakeVorta4Persona(200));
        ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
        SimInstrument::SFaultRule late;
        late.kind = SimInstrument::EFault::eHeld;
        instrument->FileSystem()->AddFault(c.heldBack, late);
        instrument->FileSystem()->ClearLog();
        window.log.clear();
        c.start(*manager);
        ASSERT_TRUE(RunUntil([&] {
            const auto ids = FtLog();
            return std::find(ids.begin(), ids.end(), c.heldBack) != ids.end();
        })) << Trace();
        EXPECT_EQ(manager->GetState(), c.during);
        instrument->Unplug();
        ASSERT_TRUE(RunUntil([&] { return window.Heard("closed"); })) << Trace();
        EXPECT_EQ(manager->GetState(), CManager::eState_Idle);
        EXPECT_EQ(manager->GetFileManager(), nullptr);
        EXPECT_FALSE(window.Heard("ready 0"));
        instrument->Plug();
        ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
        EXPECT_EQ(window.Count("opened 0"), 1);
    }
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

// A refused or unanswered instrument-control reply in the start-up only informs.
TEST_F(Connection, FailedInstrumentControlReplyShowsItsTextAndGoesOn)
{
    struct SCase
    {
        const char* name;
        bool silent;          // the instrument never answers: the reply timer ends the wait
        std::string text;     // in status field 0; empty: the refusal's own text
    };
    const SCase cases[] = {
        {"refused", false, ""},
        {"timed out", true, "Timeout: No reply from synth"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart(CProtocolSpec::eFileTransfer | CProtocolSpec::eDisplay | CProtocolSpec::eInstrCtrl);
        SimInstrument::SPersonaOptions options;
        options.instrCtrl = true;
        SimInstrument::CPluggedInstrument& plugged = Plug(SimInstrument::MakeVorta4Persona(2, options));
        if (c.silent)
            plugged.Device().RegisterResponder(Pellix::Port::eProtocolInstrCtrl,
                                               [](SimInstrument::CSimDevice&, const SimInstrument::Bytes&) {});
        else
            plugged.InstrCtrl()->SetAckResult(1);
        ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
        EXPECT_EQ(window.Count("opened 0"), 1);
        // "Synchronizing..." and then the failure's text.
        ASSERT_GE(window.status.size(), 2u) << Trace();
        EXPECT_NE(window.status.back(), "Synchronizing...");
        EXPECT_FALSE(window.status.back().empty());
        if (!c.text.empty())
        {
            EXPECT_EQ(window.status.back(), c.text);
        }
        EXPECT_EQ(instrument->Display()->GetLog().back(), "ReqEnd");
        manager.reset();
    }
}

TEST_F(Connection, StaleRepliesDoNotResumeTheStartup)
{
    Start();
    SimInstrument::SFaultRule late;
    // The reply is held while the stale replies come, and well within the
    // reply time-out.
    late.kind = SimInstrument::EFault::eHeld;
    Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(4000, 0);
    Plug(SimInstrument::MakeVorta4Persona(2)).FileSystem()->AddFault(SimFT::eQryPartList, late);
    ASSERT_TRUE(RunUntil([&] {
        const auto ids = FtLog();
        return std::find(ids.begin(), ids.end(), SimFT::eQryPartList) != ids.end();
    })) << Trace();
    // The partition-list entry waits for the file manager: replies of the
    // display and of a client are not its answer.
    const auto none = Brusk::UIManager::ICallback::EResult(0);
    manager->OnInitSent(none);
    manager->OnBeginSent(none);
    manager->OnEndSent(none);
    manager->MIDIX_OnEnableReply(Pellix::Protocol::MIDIX::EResult(0));
    manager->InstrCtrl_OnMessageSent(Pellix::Protocol::InstrCtrl::eSuccess, wxString());
    RunFor(10);
    const auto ids = FtLog();
    EXPECT_EQ(std::find(ids.begin(), ids.end(), SimFT::eQryContentVersion), ids.end());
    EXPECT_FALSE(window.Heard("registration"));
    instrument->FileSystem()->ReleaseHeld();
    ASSERT_TRUE(RunUntil([&] { return window.Heard("ready 0"); })) << Trace();
    EXPECT_EQ(window.Count("registration"), 1);
    EXPECT_EQ(window.Count("opened 0"), 1);
    const auto display = instrument->Display()->GetLog();
    EXPECT_EQ(std::count(display.begin(), display.end(), "ReqEnd"), 1);
}

}  // namespace ManagerTests
