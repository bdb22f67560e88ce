// The connection end to end: a simulated instrument on the simulated bus,
// the real port manager, file manager and display manager, a window that
// records what it hears, and shortened timers.
#pragma once

#include "External/Brusk/ProtocolManager/Manager/Manager.h"

#include "External/Brusk/FileManager/Engine/tests/EngineFixture.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/Port/PortUSB.h"
#include "External/Brusk/Port/TimeoutHandler.h"
#include "External/Brusk/ProtocolManager/FileRequests.h"
#include "External/Brusk/ProtocolManager/Notifyer.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/USB/USBMan.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "tests/SimInstrument/FileSystem/SimFileSystem.h"
#include "tests/SimInstrument/Plug/InstrumentPersona.h"
#include "tests/SimInstrument/Responders/InstrCtrlResponder.h"
#include "tests/SimInstrument/Responders/ResponderCore.h"
#include "tests/SimInstrument/Responders/UIResponder.h"
#include "tests/support/NamesFile.h"

#include <optional>
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/utils.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ManagerTests
{
using namespace Brusk::ProtocolManager;
using FmCallback = Brusk::FileManager::ICallback;
using Brusk::FileManager::ICommand;
using UsbTestSupport::RunFor;
using UsbTestSupport::RunUntil;
namespace SimFT = Pellix::Protocol::FileTransfer;

// Long enough that a loaded machine's slow answer is not taken for a silent
// instrument, short enough for the cases that wait for a time-out.
constexpr unsigned kReplyTimeoutMs = 1000;
// Partitions of the Vorta 4 persona.
constexpr unsigned kProgram = 0;
constexpr unsigned kSampLib = 2;
// All bits set stands for no chosen place: the library transfer test passes it as both bank and
// location of its target, and Local() passes it for both address arguments of the file it writes.
constexpr unsigned kNone = 0xFFFFFFFF;

// One view: counts what the file manager's reports bring it.
class CView : public Brusk::FileManager::ICallback
{
public:
    // Keeps the states in the order they were reported. CActOnFirstReady calls this before it
    // acts, so the Ready report it reacts to is already in the list.
    void OnState(unsigned, EState state, wxString const&) override { states.push_back(state); }
    void OnCommandStarted(unsigned, ECommand, wxString const&) override {}
    bool OnCommandProgress(unsigned, ECommand, SInfo const&) override { return false; }
    void OnCommandCompleted(SCmdInfo const&) override {}
    void OnPartitionState(unsigned, EResult, Brusk::Protocol::FileTransfer::CPartInfo const&,
                          Brusk::Protocol::FileTransfer::CFilePtrList const& files, wxString const&, bool) override
    {
        // Counts each report whatever its result, so a failed read raises the count as well;
        // lastFileCnt is overwritten and holds the latest report's number of files.
        ++partitionStates;
        lastFileCnt = files.GetCnt();
    }
    void OnFileState(unsigned, Brusk::Protocol::FileTransfer::CFile const&) override {}

    std::vector<EState> states;
    int partitionStates = 0;
    size_t lastFileCnt = 0;
};

// The main window as the connection sees it.
class CWindow : public Brusk::ProtocolManager::ICallback, public IProgress
{
public:
    // Gives the manager one view per partition. It needs the manager pointer that Start() sets
    // after the constructor returns; a registration heard before that is logged and gets no views.
    void OnPartitionRegistration() override
    {
        log.push_back("registration");
        if (!manager || !registerViews)
            return;
        // The vector gets its full size before any address is taken. Growing it while registering
        // could move the views and leave the manager with pointers to freed memory. A later call
        // with the same partition count moves nothing.
        views.resize(manager->GetPartitionCnt());
        for (unsigned i = 0; i < views.size(); ++i)
            if (i != noViewOn)
                manager->RegisterCallback(i, &views[i]);
    }
    // Results are logged as numbers, so a test matches a whole entry such as "ready 0" with
    // Count() or Heard().
    void OnUSBOpened(EResult result) override { log.push_back("opened " + std::to_string(result)); }
    void OnUSBClosed() override { log.push_back("closed"); }
    // The log gets a fixed entry and the text goes to messages, which error dialogs fill too.
    // GivenUp() reads messages to see that a reason was told.
    void OnProtocolNotSupported(const wxString& message) override
    {
        log.push_back("not supported");
        messages.push_back(message.ToStdString());
    }
    void OnReady(EResult result) override { log.push_back("ready " + std::to_string(result)); }
    void OnBusy() override { log.push_back("busy"); }
    void OnShutdown() override
    {
        log.push_back("shutdown");
        // An empty std::function throws when called, so the hook runs only if a test has set one.
        // The log entry is already written by then.
        if (onShutdown)
            onShutdown();
    }
    // One field goes to the connection list and every other field to the status list, so a test
    // can read the two kinds of text apart.
    void SetStatusLabel(const wxString& text, int field) override
    {
        (field == kConnectionField ? connection : status).push_back(text.ToStdString());
    }
    void OnProtocolEvent(wxEvent&) override { log.push_back("event"); }
    // The title goes into the log, where its order among the other events counts, and the message
    // text into messages. A failed command thus reads "error dialog: Operation Failed" in the log.
    void OnErrorDialog(const wxString& message, const wxString& title) override
    {
        log.push_back("error dialog: " + title.ToStdString());
        messages.push_back(message.ToStdString());
    }
    void OnPartitionCheck(unsigned partition, ECheckResult result, const wxString&) override
    {
        log.push_back("check " + std::to_string(partition) + " " + std::to_string(result));
    }
    // IProgress
    void OnStatusLabel(const wxString& text) override { status.push_back(text.ToStdString()); }
    void OnCancelEnable(bool) override {}
    void OnSetFocus(const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>&) override {}
    void OnSetView(unsigned partition, unsigned) override { log.push_back("view " + std::to_string(partition)); }
    int OnProgress(const SProgress&) override { return 0; }

    // Compares whole entries over the log's full life: "ready 1" does not count as "ready 0".
    // Connect() leaves one "ready 0" behind, so a test that waits for its own command to end waits
    // for a count of 2.
    int Count(const std::string& entry) const { return int(std::count(log.begin(), log.end(), entry)); }
    bool Heard(const std::string& entry) const { return Count(entry) > 0; }

    // Not owned. Start() sets it, and Restart() clears it by replacing the whole window after the
    // old manager is gone.
    CManager* manager = nullptr;
    bool registerViews = true;
    // The default is above any index the registration loop reaches, so no partition is left out
    // unless a test names one.
    unsigned noViewOn = ~0u;  // a partition left without a view
    std::function<void()> onShutdown;
    std::vector<CView> views;
    std::vector<std::string> log;
    std::vector<std::string> messages;
    std::vector<std::string> connection;
    // Filled from two sides, the callback's SetStatusLabel and the progress interface's
    // OnStatusLabel, in the order the texts arrive.
    std::vector<std::string> status;
};

// Start() builds the manager over the window, Plug() puts an instrument on the shared bus, and
// Connect() does both and waits for Ready. The window's log and the instrument's request log are
// what the tests then judge.
class Connection : public ::testing::Test
{
protected:
    // The sound-name catalogue that the connection takes lives until the exit hooks run.
    static void TearDownTestSuite()
    {
        // Runs once after the suite's last test and not after each one, since the catalogue is
        // shared by the suite's connections. The cache folder is removed after the hooks.
        Brusk::CAppExit::S_OnAppExit();
        // The recursive flag is needed because a plain removal fails on a folder that still holds
        // files. The folder stays between the tests of a suite, so cached files can carry over
        // from one to the next.
        wxFileName::Rmdir(CacheFolder(), wxPATH_RMDIR_RECURSIVE);
    }
    static wxString CacheFolder()
    {
        // The process number keeps test programs that run side by side from sharing a cache or
        // deleting each other's, while each call within one process gives the same path.
        return wxFileName::GetTempDir() + wxString::Format(wxS("/korvalo-connection-cache-%lu"), wxGetProcessId());
    }
    void SetUp() override
    {
        // Each call hands out the same bus, so an instrument plugged by the test appears to the
        // manager. The lambda holds this fixture's address and must be withdrawn before the
        // fixture goes.
        Brusk::USB::CUSBMan::S_SetBackendFactory([this] { return bus; });
        // These intervals are set through static functions and outlast the fixture object, so
        // TearDown() has to set them again. They are in place before Start() makes a manager.
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(kReplyTimeoutMs, 0);
        Brusk::Port::CPortUSB::S_SetReconnectDelayForTests(20);
        CInvalidate::S_SetIntervalsForTests(50, 40);
        names.emplace();
    }
    void TearDown() override
    {
        // The manager goes first, while the instrument, the bus and the window it works with still
        // exist.
        manager.reset();
        instrument.reset();
        // Drops the lambda that captured this fixture; a later call of it would reach a destroyed
        // object.
        Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(Brusk::USB::CUSBMan::s_kScanDelayMs);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
        Brusk::Port::CPortUSB::S_SetReconnectDelayForTests(0);
        CInvalidate::S_SetIntervalsForTests(0, 0);
    }

    // Builds the connection and returns without waiting. The display protocol is on by default
    // because several tests read the display's log for ReqBegin and ReqEnd.
    void Start(uint32_t protocols = CProtocolSpec::eFileTransfer | CProtocolSpec::eDisplay,
               EPortMode mode = ePortMode_Single)
    {
        const Brusk::USB::CDeviceSpec filter(
            std::vector<Pellix::EInstrumentId>{Pellix::EInstrumentId(46), Pellix::EInstrumentId(39),
                                               Pellix::EInstrumentId(99)},
            Pellix::USB::eInterfaceType_Any);
        Brusk::FileManager::SConfig config;
        config.cacheFolder = CacheFolder();
        config.cacheSize = 2048;
        // The window is passed twice because it fills two roles, the manager's callback and the
        // progress interface. It must outlive the manager.
        manager = std::make_unique<CManager>(filter, CProtocolSpec(protocols), CFeatureSpec(features), window, window,
                                             config, mode);
        window.manager = manager.get();
    }
    // A new connection and window for the next row of a table; the last instrument is unplugged.
    void Restart(uint32_t protocols = CProtocolSpec::eFileTransfer | CProtocolSpec::eDisplay,
                 EPortMode mode = ePortMode_Single)
    {
        // The old manager must be gone before the window is replaced: the assignment destroys the
        // views whose addresses that manager was given. Settings made on the window, such as
        // registerViews, are lost here and have to be made again.
        manager.reset();
        instrument.reset();
        window = CWindow();
        Start(protocols, mode);
    }
    SimInstrument::CPluggedInstrument& Plug(const SimInstrument::SInstrumentPersona& persona)
    {
        // The new instrument is plugged before the assignment releases the old one, so both exist
        // for a moment. Restart() avoids that by resetting the old one first.
        instrument = SimInstrument::PlugPersona(*bus, persona);
        return *instrument;
    }
    // The default of three files fills locations 0 to 2 of the program partition's bank 0. Tests
    // count on this when they put new files at location 10 or 20.
    bool Connect(uint32_t files = 3, const SimInstrument::SPersonaOptions& options = {})
    {
        return ConnectWith(SimInstrument::MakeVorta4Persona(files, options));
    }
    bool ConnectWith(const SimInstrument::SInstrumentPersona& persona)
    {
        // The manager is started first, so it meets the instrument as one that arrives on the bus.
        // On a time-out the trace is printed and false returned; callers wrap the call in
        // ASSERT_TRUE to stop there.
        Start();
        Plug(persona);
        const bool ready = RunUntil([&] { return window.Heard("ready 0"); });
        EXPECT_TRUE(ready) << Trace();
        return ready;
    }
    std::vector<SimFT::EMsgID> FtLog() { return instrument->FileSystem()->GetLogIds(); }
    // What the window heard and the instrument was asked, for a wait that timed out.
    std::string Trace()
    {
        std::string trace = "window: " + ::testing::PrintToString(window.log) + " status: " +
                            ::testing::PrintToString(window.status) + " state " + std::to_string(manager->GetState());
        // FtLog() goes straight through the instrument and its file system, so both are checked
        // first. This matters for a trace printed before Plug() or after an unplug.
        if (instrument && instrument->IsPlugged() && instrument->FileSystem())
            trace += " requests: " + ::testing::PrintToString(FtLog());
        return trace;
    }
    // The connection told why and closed the instrument.
    bool GivenUp() const
    {
        // The port may be null, and no port counts as closed just as an unconnected one does.
        const Brusk::Port::CPortUSB* port = manager->GetPortManager()->GetPort();
        return !window.messages.empty() && !(port && port->IsConnected()) &&
               manager->GetState() == CManager::eState_Idle;
    }

    // Members are destroyed in reverse order, so the bus, declared first, goes last, and the
    // manager goes before the window and the instrument.
    std::shared_ptr<SimInstrument::CSimBackend> bus = std::make_shared<SimInstrument::CSimBackend>();
    std::unique_ptr<SimInstrument::CPluggedInstrument> instrument;
    CWindow window;
    std::unique_ptr<CManager> manager;
    std::optional<KorvaloTest::SNamesFile> names;
    // Read by Start(), so a test has to set it before it starts or restarts the connection.
    uint32_t features = 0;
};

using Brusk::FileManager::CLocalFileCollection;
using Brusk::FileManager::CLocalFilePtr;
using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;
using EResult = ICommand::EResult;

// A connection with program files on the computer to download.
class LocalFiles : public Connection
{
protected:
    void SetUp() override
    {
        Connection::SetUp();
        m_dir = std::make_unique<Brusk::FileSystem::CTempFolder>(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    }
    void TearDown() override
    {
        // The base goes first: it destroys the manager while the folder with the files being
        // downloaded still exists.
        Connection::TearDown();
        m_dir.reset();
    }
    // A program file of the given size, saved under another extension when asked.
    CLocalFilePtr Local(const wxString& name, const wxString& ext = "tv4p", size_t size = 64)
    {
        // The file is filled with one repeated byte. Another extension changes the name alone, as
        // the file type passed stays "tv4p".
        return EngineFixture::WriteLocalFile(m_dir->GetDir(), name, std::vector<uint8_t>(size, 0x5A), kNone, kNone,
                                             ext, Brusk::FileSystem::CFileType(wxS("tv4p")));
    }
    static CLocalFileCollection Files(std::initializer_list<CLocalFilePtr> files)
    {
        CLocalFileCollection out;
        for (const auto& file : files)
            out.Add(file);
        return out;
    }
    bool WaitIdle()
    {
        // Both have to be idle at the same moment. Work that starts a little later is not
        // foreseen, which is why some tests run the event loop for a while and then wait again.
        return RunUntil([&] { return manager->IsIdle() && manager->GetFileManager()->IsReady(); });
    }
    static int Count(const std::vector<SimFT::EMsgID>& log, SimFT::EMsgID id)
    {
        return int(std::count(log.begin(), log.end(), id));
    }
    // A whole file of that name in the program partition, holding data when given.
    bool OnInstrument(std::string const& name, std::vector<uint8_t> const* data)
    {
        SimInstrument::CSimFileTransfer const& files = *instrument->FileSystem();
        // The lock is held for the whole walk, so the banks and their maps cannot change under the
        // loops.
        std::lock_guard lock(files.Lock());
        for (auto const& bank : instrument->FileSystem()->Partition(kProgram).banks)
            for (auto const& [location, file] : bank.files)
                if (file.complete && file.name == name &&
                    (!data || std::equal(file.data.begin(), file.data.end(), data->begin(), data->end())))
                    return true;
        // Also reached when a file of that name exists but is not complete, or when its data
        // differ from the bytes given.
        return false;
    }

    // A partition's files as "bank,location name size" lines, as the image and the instrument hold them.
    std::string ImageContents(unsigned p) const
    {
        // Tests compare this string with InstrumentContents(), so the two must keep the same
        // format and order: ascending banks, then ascending locations. A 48-byte file saved at
        // bank 0, location 20 gives the line "0,20 Panel Save 48".
        std::string out;
        Brusk::FileManager::CPartition const* image = manager->GetPartitionConst(p);
        if (!image)
            return out;
        for (auto it = image->Begin(); it != image->End(); ++it)
            out += std::to_string(it->first.bank) + "," + std::to_string(it->first.location) + " " +
                   it->second->GetName().utf8_string() + " " + std::to_string(it->second->GetSize()) + "\n";
        return out;
    }
    std::string InstrumentContents(unsigned p) const
    {
        std::string out;
        SimInstrument::CSimFileTransfer const& files = *instrument->FileSystem();
        std::lock_guard lock(files.Lock());
        auto const& banks = instrument->FileSystem()->Partition(p).banks;
        // Incomplete files are listed here too, unlike in OnInstrument(), so a half-written file
        // on the instrument shows up as a difference from the image.
        for (unsigned b = 0; b < banks.size(); ++b)
            for (auto const& [l, f] : banks[b].files)
                out += std::to_string(b) + "," + std::to_string(l) + " " + f.name + " " + std::to_string(f.size) +
                       "\n";
        return out;
    }

    std::unique_ptr<Brusk::FileSystem::CTempFolder> m_dir;
};
}  // namespace ManagerTests

