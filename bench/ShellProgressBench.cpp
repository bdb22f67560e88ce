// A 64 MiB download through the whole connection to the simulated instrument
// with the main window as its progress receiver (status bar, time left, bar,
// Cancel button), beside the same download in a second main window whose
// connection reports progress to a receiver that does nothing,
// in one run, as wall time and as CPU time of the GUI thread. Goal: at most
// 1.05 times the bare time. Needs a display (run it under Xvfb where there is none).
// Argument: the number of rounds (default 9); KORVALO_BENCH_ROUNDS set prints every round.
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/USB/USBMan.h"
#include "Src/App.h"
#include "Src/FrmMain.h"
#include "tests/SimInstrument/Plug/InstrumentPersona.h"
#include "bench/BenchConnection.h"
#include "bench/BestTime.h"
#include "bench/GuiBench.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace ShellProgressBench
{
namespace PM = Brusk::ProtocolManager;
using Brusk::FileManager::ICommand;
using BenchConnection::RunLoop;

constexpr size_t kSize = 64u << 20;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds of the calling (GUI) thread, where every receiver runs; less
// sensitive than the wall clock to other work on a shared machine.
double GuiCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct STimes
{
    double wall = -1;
    double cpu = -1;
};

// The bare receiver: progress ignored.
class CBare : public PM::IProgress
{
public:
    void OnStatusLabel(const wxString&) override {}
    void OnErrorDialog(const wxString&, const wxString&) override {}
    void OnCancelEnable(bool) override {}
    void OnSetFocus(const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>&) override {}
    void OnSetView(unsigned, unsigned) override {}
    int OnProgress(const SProgress&) override { return 0; }
};

// A program file of kSize bytes; its path.
wxString ProgramFile(const wxString& folder)
{
    const wxString path = folder + "/Large.tv4p";
    const Brusk::FileSystem::CFileType type(wxS("tv4p"));
    Brusk::FileStream::CMetaData meta(0xFFFFFFFF, 0xFFFFFFFF, "Large", 0xFFFFFFFF, unsigned(kSize), type,
                                      wxDateTime::Now(), 1, 0);
    Brusk::FileStream::RUZUFileOutputStream writer(path, meta, Brusk::FileStream::RUZUFileOutputStream::kVersion_1);
    std::vector<uint8_t> data(kSize);
    for (size_t i = 0; i < kSize; ++i)
        data[i] = uint8_t(i * 131 + (i >> 12));
    writer.Write(data.data(), data.size());
    writer.Close();
    return path;
}

STimes Fail(const wxString& why)
{
    std::printf("bench_shell_progress: %s\n", why.utf8_str().data());
    return {};
}

// Plugs a fresh instrument, waits until the connection is idle, then times
// the download up to Ready; negative times when something failed.
STimes TimeDownload(SimInstrument::CSimBackend& bus, PM::CManager& connection, const wxString& path,
                    const std::function<bool()>& ready)
{
    // A local file is read once: every download gets its own.
    Brusk::FileManager::CLocalFileCollection files;
    files.Add(Brusk::FileManager::CLocalFile::S_GetPtr(path));
    auto instrument = SimInstrument::PlugPersona(bus, SimInstrument::MakeVorta4Persona(2));
    if (!RunLoop([&] { return connection.IsConnected() && connection.IsIdle() && ready(); }, 20))
        return Fail("the instrument did not connect");
    const double t0 = Now(), c0 = GuiCpu();
    const ICommand::EResult started = connection.DownloadAsyncEx({0, 0xFFFFFFFF, 0xFFFFFFFF}, files, ICommand::kReplaceNever);
    if (started != ICommand::kResult_Success)
        return Fail(connection.GetCommandErrorString(started) + " " + connection.GetDetailedErrorString());
    if (!RunLoop([&] { return connection.IsIdle() && connection.GetFileManager()->IsReady(); }))
        return Fail("the download did not end");

    const STimes times{Now() - t0, GuiCpu() - c0};
    const SimInstrument::SSimFile* file = nullptr;
    for (const SimInstrument::SSimBank& bank : instrument->FileSystem()->Partition(0).banks)
        for (const auto& [location, f] : bank.files)
            if (f.name == "Large")
                file = &f;
    if (!file || !file->complete)
        return Fail("the file is not on the instrument");
    instrument->Unplug();
    RunLoop([&] { return !connection.IsConnected(); }, 10);
    return times;
}

// A shown main window whose connection watches its own bus; with bare, the
// connection reports progress there instead of to the window.
CFrmMain* MakeWindow(std::shared_ptr<SimInstrument::CSimBackend> bus, CBare* bare)
{
    Brusk::USB::CUSBMan::S_SetBackendFactory([bus] { return bus; });
    CFrmMain::S_SetConnectionFactory([bare](const Brusk::USB::CDeviceSpec& filter, const PM::CProtocolSpec& protocols,
                                            const PM::CFeatureSpec& features, PM::ICallback& callback,
                                            PM::IProgress& progress, const Brusk::FileManager::SConfig& settings,
                                            PM::EPortMode mode) {
        return std::make_unique<PM::CManager>(filter, protocols, features, callback, bare ? *bare : progress,
                                              settings, mode);
    });
    auto* frame = new CFrmMain(nullptr, wxID_ANY, "Korvalo", wxPoint(0, 0), wxSize(1200, 700), wxDEFAULT_FRAME_STYLE);
    frame->PreRun();
    frame->Run(wxSize(1200, 700), wxPoint(0, 0));
    frame->Show();
    CFrmMain::S_SetConnectionFactory(nullptr);
    return frame;
}

using BenchSupport::Median;

// One try of the figure.
int RunOnce(int rounds, BenchSupport::CGoals& goals)
{
    Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
    Brusk::FileSystem::CTempFolder folder(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString file = ProgramFile(folder.GetDir());
    // Two windows alike but for the receiver, each with a bus of its own so that
    // neither connection takes the other's instrument.
    CBare bare;
    auto windowBus = std::make_shared<SimInstrument::CSimBackend>();
    auto bareBus = std::make_shared<SimInstrument::CSimBackend>();
    CFrmMain* window = MakeWindow(windowBus, nullptr);
    CFrmMain* bareWindow = MakeWindow(bareBus, &bare);

    STimes best{1e9, 1e9}, bestBare{1e9, 1e9};
    // Each round's window time over its bare time: their median shows how far the best rounds can be trusted.
    std::vector<double> wallRatios, cpuRatios;
    int result = window->GetConnection() && bareWindow->GetConnection() ? 0 : 1;
    // Rounds alternate between the two, and so does which one goes first, so
    // that a busy machine or a warm cache favours neither; the best round counts.
    for (int round = 0; round < rounds && result == 0; ++round)
    {
        STimes windowTime, bareTime;
        const auto timeWindow = [&] {
            windowTime = TimeDownload(*windowBus, *window->GetConnection(), file, [&] { return window->IsConnected(); });
        };
        const auto timeBare = [&] {
            bareTime = TimeDownload(*bareBus, *bareWindow->GetConnection(), file, [&] { return bareWindow->IsConnected(); });
        };
        if (round % 2 == 0)
            timeWindow(), timeBare();
        else
            timeBare(), timeWindow();
        if (windowTime.wall < 0 || bareTime.wall < 0)
        {
            std::printf("bench_shell_progress: a download did not complete (round %d)\n", round);
            result = 1;
            break;
        }
        best = {std::min(best.wall, windowTime.wall), std::min(best.cpu, windowTime.cpu)};
        bestBare = {std::min(bestBare.wall, bareTime.wall), std::min(bestBare.cpu, bareTime.cpu)};
        wallRatios.push_back(windowTime.wall / bareTime.wall);
        cpuRatios.push_back(windowTime.cpu / bareTime.cpu);
        if (std::getenv("KORVALO_BENCH_ROUNDS"))
            std::printf("round %d: window %.1f ms wall, %.1f ms GUI CPU; bare %.1f ms wall, %.1f ms GUI CPU\n", round,
                        windowTime.wall * 1e3, windowTime.cpu * 1e3, bareTime.wall * 1e3, bareTime.cpu * 1e3);
    }
    window->Destroy();
    bareWindow->Destroy();
    RunLoop([] { return false; }, 0.2);
    Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
    if (result == 0)
    {
        std::printf("best of %d rounds each\n", rounds);
        const bool met = best.wall <= 1.05 * bestBare.wall;
        std::printf("%-62s %9.1f ms   bare receiver %9.1f ms   ratio %5.3f (goal at most 1.05)   median round %5.3f%s\n",
                    "64 MiB download, main window as progress receiver, wall", best.wall * 1e3, bestBare.wall * 1e3,
                    best.wall / bestBare.wall, Median(wallRatios), met ? "" : "  MISSED");
        goals.Judge("wall ratio", met);
        std::printf("%-62s %9.1f ms   bare receiver %9.1f ms   ratio %5.3f                      median round %5.3f\n",
                    "64 MiB download, main window as progress receiver, GUI CPU", best.cpu * 1e3, bestBare.cpu * 1e3,
                    best.cpu / bestBare.cpu, Median(cpuRatios));
    }
    return result;
}

int Run(int rounds)
{
    return BenchSupport::MeasureUntilMet("bench_shell_progress", [&](BenchSupport::CGoals& goals) {
        if (RunOnce(rounds, goals) != 0)
            goals.Fail();
    })
               ? 0
               : 1;
}

// What the application's start-up gives the main window: settings kept in
// memory only, the resource document and the images it shows.
bool LoadShellResources()
{
    wxMemoryInputStream empty("", 0);
    delete wxConfigBase::Set(new wxFileConfig(empty));
    wxXmlResource::Get()->InitAllHandlers();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    return TavloFileManagerInitXML();
}
}  // namespace ShellProgressBench

wxIMPLEMENT_APP_NO_MAIN(BenchSupport::CBenchApp);

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    return BenchSupport::RunWithToolkit(argc, argv, "bench_shell_progress", [rounds] {
        if (!ShellProgressBench::LoadShellResources())
            return 1;
        const wxString catalogue = wxFileName::CreateTempFileName("korvalo-bench");
        Brusk::CInstrumentList::S_SetFileNameForTests(catalogue);
        const int result = ShellProgressBench::Run(rounds);
        wxRemoveFile(catalogue);
        return result;
    });
}
