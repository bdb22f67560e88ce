// The file manager against the simulated instrument, each figure printed
// beside its reference from the same run:
// - plug to Ready for an instrument with 1,000 programs, 500 pianos and
//   10,000 samples (versioned names, so every sniff records ten names), the
//   listener sniffing every partition report as the connection does, beside
//   the file-transfer client alone listing the same partitions;
// - lock, one delete, unlock over three images of 10,000 files each, beside
//   one plain copy of one such image.
// - plug to Ready through the whole connection (simulated bus, port manager,
//   display and file manager) for an instrument of four partitions of 2,000
//   files each, beside the file-transfer client alone listing them over the
//   same simulated bus, USB manager and message port.
// Goal for these three: at most twice the reference.
// - listing a partition of 10,000 files and planning 1,250, 2,500 and 5,000
//   local files that name no place into it, beside the client alone listing
//   that partition. Goal: at most five times the reference at 5,000 files,
//   and planning time growing no faster than the file count.
#include "External/Brusk/FileManager/Engine/FileManager.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Queue/Queue.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Port/PortUSB.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"
#include "External/Brusk/Protocol/FileTransferClient/FileTransfer.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/USB/Factory.h"
#include "External/Brusk/USB/USBMan.h"
#include "bench/BenchConnection.h"
#include "bench/BestTime.h"
#include "tests/SimInstrument/FileSystem/LoopPort.h"
#include "tests/SimInstrument/FileSystem/Persona.h"
#include "tests/SimInstrument/Plug/InstrumentPersona.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace FileManagerBench
{
using namespace Brusk::FileManager;
namespace FT = Brusk::Protocol::FileTransfer;
namespace PFT = Pellix::Protocol::FileTransfer;
using SimInstrument::CLoopPort;
using SimInstrument::CSimFileTransfer;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the loop port until done holds; false when traffic stopped first.
bool Run(CLoopPort& port, std::function<bool()> const& done)
{
    while (!done())
        if (port.Pump() == 0 && !done())
            return false;
    return true;
}

// The connection's share of the reports: instrument listings of piano and
// sample partitions feed the sound-name catalogue.
class COwner : public ICallback, public Hack_IFileManager
{
public:
    CFileManager* manager = nullptr;
    bool ready = false;
    int lists = 0;
    size_t sniffed = 0;
    double sniffSeconds = 0;

    void OnState(unsigned, EState state, wxString const&) override { ready = state == kState_Ready; }
    void OnCommandStarted(unsigned, ECommand, wxString const&) override {}
    bool OnCommandProgress(unsigned, ECommand, SInfo const&) override { return false; }
    void OnCommandCompleted(SCmdInfo const&) override {}
    void OnPartitionState(unsigned partition, EResult result, FT::CPartInfo const&, FT::CFilePtrList const& files,
                          wxString const&, bool ownChange) override
    {
        Brusk::CInstrumentList::EMap map;
        if (ownChange || result != kResult_Success ||
            !Brusk::CInstrumentList::GetMap(manager->GetPartitionName(partition), map))
            return;
        const double t0 = Now();
        auto& catalogue = Brusk::CInstrumentList::S_Get();
        for (auto it = files.Begin(); it != files.End(); ++it, ++sniffed)
            catalogue.Sniff(map, it->second->GetName());
        sniffSeconds += Now() - t0;
    }
    void OnFileState(unsigned, FT::CFile const&) override {}
    void OnPartitionListCompleted() override { ++lists; }
    void OnInvalidate(unsigned) override {}
    void OnInvalidate(SFileSpec const&) override {}
    void OnContentVersion(unsigned) override {}
};

// Start-up as the connection runs it, up to the first Ready after every
// registered partition was listed.
bool StartUp(CLoopPort& port, CFileManager& fm, COwner& owner)
{
    owner.manager = &fm;
    fm.SetOwnerHooks(&owner);
    fm.SetProtocolVersion(PFT::eVersionMax);
    port.Connect();
    if (fm.Init_GetContentVersionAsync() == ICommand::kResult_Success && !Run(port, [&] { return fm.IsReady(); }))
        return false;
    if (fm.Init_GetPartitionListAsync() != ICommand::kResult_Success || !Run(port, [&] { return owner.lists > 0; }))
        return false;
    for (unsigned p = 0; p < fm.GetPartitionCnt(); ++p)
        fm.RegisterCallback(p, &owner);
    owner.ready = false;
    if (fm.Init_InvalidateEnableAsync() != ICommand::kResult_Success || !Run(port, [&] { return owner.ready; }))
        return false;
    owner.ready = false;
    return fm.GetPartitionStatesAndFileListsAsync() == ICommand::kResult_Success &&
           Run(port, [&] { return owner.ready && fm.IsReady(); });
}

// The reference: the client alone reads the list and every partition with its files.
class CCounter : public FT::IFileTransfer
{
public:
    int done = 0;
    bool ok = true;
    void Done(FT::EResult r) { ok = ok && r == FT::eResultSuccess; ++done; }
    void OnDownloadStarted() override {}
    int OnDownloadProgress(double, double) override { return 0; }
    void OnDownloadFileCreateLocationChange(SFileSpec const&, SFileSpec const&) override {}
    void OnDownloadCompleted(FT::EResult r, SFileSpec const&, double, wxString const&) override { Done(r); }
    void OnUploadStarted() override {}
    int OnUploadProgress(double, double) override { return 0; }
    void OnUploadCompleted(FT::EResult r, SFileSpec const&, double, wxString const&) override { Done(r); }
    void OnDeleteStarted() override {}
    void OnDeleteCompleted(FT::EResult r, wxString const&) override { Done(r); }
    void OnConvertStarted() override {}
    void OnConvertCompleted(FT::EResult r, SFileSpec const&, wxString const&) override { Done(r); }
    void OnEraseStarted() override {}
    int OnEraseProgress(double, double) override { return 0; }
    void OnEraseCompleted(FT::EResult r, unsigned, unsigned, double, wxString const&) override { Done(r); }
    void OnResetSent(FT::EResult r, wxString const&) override { Done(r); }
    void OnContentVersion(unsigned) override { Done(FT::eResultSuccess); }
    void OnBeginSent(FT::EResult r, unsigned, wxString const&) override { Done(r); }
    void OnEndSent(FT::EResult r, unsigned, wxString const&) override { Done(r); }
    void OnMoveCompleted(FT::EResult r, SFileSpec const&, wxString const&) override { Done(r); }
    void OnRenameCompleted(FT::EResult r, SFileSpec const&, wxString const&) override { Done(r); }
    void OnSwapCompleted(FT::EResult r, wxString const&) override { Done(r); }
    void OnCopyCompleted(FT::EResult r, SFileSpec const&, wxString const&) override { Done(r); }
    void OnPartitionList(FT::EResult r, FT::CPartInfo const*, int, wxString const&) override { Done(r); }
    void OnPartitionState(FT::EResult r, FT::CPartInfo const&, wxString const&) override { Done(r); }
    void OnPartitionState(FT::EResult r, FT::CFilePtrList const&, FT::CPartInfo const&, wxString const&) override
    {
        Done(r);
    }
    void OnFileInfoCompleted(FT::EResult r, FT::CFile const&, wxString const&) override { Done(r); }
    void OnGetDependency(FT::EResult r, SFileSpec const&, std::vector<SDepSpec> const&, wxString const&) override
    {
        Done(r);
    }
    void OnSetDependency(FT::EResult r, SFileSpec const&, wxString const&) override { Done(r); }
    void OnError(wxString const&, wxString const&) override { Done(FT::eResultError); }
    void OnDeviceConnect() override {}
    void OnDeviceDisconnect() override {}
    void OnInvalidateEnableCompleted(FT::EResult r, unsigned) override { Done(r); }
    void OnInvalidatePartition(unsigned) override {}
    void OnInvalidateBank(unsigned, unsigned) override {}
    void OnInvalidateFile(unsigned, unsigned, unsigned) override {}
    void OnSetFocusCompleted(FT::EResult r, wxString const&) override { Done(r); }
    void OnSetCategoryCompleted(FT::EResult r, wxString const&) override { Done(r); }
    void OnGetFocusCompleted(FT::EResult r, SFileSpec const&, wxString const&) override { Done(r); }
};

// run carries the traffic until its condition holds; false when it never does.
using Runner = std::function<bool(std::function<bool()> const&)>;

bool ClientListing(Runner const& run, FT::CFileTransfer& client, CCounter& counter, unsigned partitions)
{
    auto command = [&](std::function<FT::EResult()> const& start) {
        const int target = counter.done + 1;
        return start() == FT::eResultSuccess && run([&] { return counter.done >= target; }) && counter.ok;
    };
    if (!command([&] { return client.GetPartitionListAsync(); }))
        return false;
    for (unsigned p = 0; p < partitions; ++p)
        if (!command([&] { return client.SendBeginAsync(p); }) ||
            !command([&] { return client.GetPartitionStateAndFileListAsync(p); }) ||
            !command([&] { return client.SendEndAsync(p); }))
            return false;
    return true;
}

// A file manager over a fresh simulated instrument of the persona, started
// up to Ready; seconds counts from the file manager's creation.
struct CStarted
{
    explicit CStarted(SimInstrument::SPersona const& persona) : sim(PFT::eVersionMax)
    {
        SimInstrument::ApplyPersona(sim, persona);
        port = std::make_unique<CLoopPort>(sim);
        const double t0 = Now();
        fm = std::make_unique<CFileManager>(port.get(), SConfig(), nullptr);
        ok = StartUp(*port, *fm, owner);
        seconds = Now() - t0;
        if (!ok)
            std::printf("bench_filemanager: start-up did not reach Ready\n");
    }

    CSimFileTransfer sim;
    std::unique_ptr<CLoopPort> port;
    COwner owner;
    std::unique_ptr<CFileManager> fm;
    bool ok = false;
    double seconds = 0;
};

// One listing of every partition of the persona by the client alone; best
// keeps the shortest time.
bool TimeClientListing(SimInstrument::SPersona const& persona, double& best)
{
    CSimFileTransfer sim(PFT::eVersionMax);
    SimInstrument::ApplyPersona(sim, persona);
    CLoopPort port(sim);
    CCounter counter;
    const double t0 = Now();
    FT::CFileTransfer client(&port, &counter);
    client.SetProtocolVersion(PFT::eVersionMax);
    port.Connect();
    if (!ClientListing([&](std::function<bool()> const& done) { return Run(port, done); }, client, counter,
                       unsigned(persona.partitions.size())))
    {
        std::printf("bench_filemanager: the client's listing failed\n");
        return false;
    }
    best = std::min(best, Now() - t0);
    return true;
}

// The goals of the part being measured.
BenchSupport::CGoals* g_goals = nullptr;

// Judges the goal; 0, as a part that went right returns.
int Print(const char* what, double ours, double reference)
{
    const bool met = ours <= 2 * reference;
    std::printf("%-58s %9.1f ms   reference %9.1f ms   ratio %5.2f (goal at most 2)%s\n", what, ours * 1e3,
                reference * 1e3, ours / reference, met ? "" : "  MISSED");
    g_goals->Judge(what, met);
    return 0;
}

int PlugToReady()
{
    const SimInstrument::SPersona persona = SimInstrument::MakeSoundLibraryPersona(1000, 500, 10000);
    double best = 1e9, bestReference = 1e9;
    size_t sniffed = 0;
    double sniffSeconds = 0;
    for (int round = 0; round < 3; ++round)
    {
        {
            CStarted started(persona);
            if (!started.ok)
                return 1;
            best = std::min(best, started.seconds);
            sniffed = started.owner.sniffed;
            std::printf("round %d: %.1f ms, of which sniffing %.1f ms\n", round, started.seconds * 1e3,
                        started.owner.sniffSeconds * 1e3);
        }
        if (!TimeClientListing(persona, bestReference))
            return 1;
    }
    std::printf("%zu file names sniffed per start-up\n", sniffed);
    return Print("plug to Ready, 11,500 files, sniffing", best, bestReference);
}

int LockDeleteUnlock()
{
    SimInstrument::SPersona persona;
    for (const char* name : {"Program", "Style", "Song"})
    {
        SimInstrument::SPersonaPartition p;
        p.name = name;
        p.namePrefix = name;
        for (int b = 0; b < 10; ++b)
            p.banks.push_back({"Bank " + std::to_string(b + 1), 1000});
        p.fileCnt = 10000;
        persona.partitions.push_back(p);
    }
    CSimFileTransfer sim(PFT::eVersionMax);
    SimInstrument::ApplyPersona(sim, persona);
    CLoopPort port(sim);
    COwner owner;
    CFileManager fm(&port, SConfig(), nullptr);
    if (!StartUp(port, fm, owner))
    {
        std::printf("bench_filemanager: start-up did not reach Ready\n");
        return 1;
    }
    double best = 1e9, bestReference = 1e9;
    for (unsigned round = 0; round < 20; ++round)
    {
        const double r0 = Now();
        auto copy = std::make_unique<CPartition>(*fm.GetPartitionConst(1));
        bestReference = std::min(bestReference, Now() - r0);
        copy.reset();

        owner.ready = false;
        const double t0 = Now();
        if (!fm.Queue_Lock() || fm.DeleteAsync(SFileSpecList{SFileSpec(1, 2, round)}) != ICommand::kResult_Success ||
            !fm.Queue_UnLock())
        {
            std::printf("bench_filemanager: lock, delete or unlock refused\n");
            return 1;
        }
        best = std::min(best, Now() - t0);
        if (!Run(port, [&] { return owner.ready && fm.IsReady(); }))
        {
            std::printf("bench_filemanager: the delete did not complete\n");
            return 1;
        }
    }
    return Print("lock, one delete, unlock over three 10,000-file images", best, bestReference);
}

int DownloadPlanning()
{
    SimInstrument::SPersona persona;
    SimInstrument::SPersonaPartition part;
    part.name = "Program";
    for (int b = 0; b < 20; ++b)
        part.banks.push_back({"Bank " + std::to_string(b + 1), 1000});
    part.fileCnt = 10000;
    persona.partitions.push_back(part);

    Brusk::FileSystem::CTempFolder dir(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    std::vector<wxString> paths;
    const std::vector<uint8_t> data(64, 0x5A);
    for (unsigned i = 0; i < 5000; ++i)
    {
        const wxString name = wxString::Format("Local%04u", i);
        paths.push_back(dir.GetDir() + "/" + name + ".tpip");
        Brusk::FileStream::CMetaData meta(0xFFFFFFFF, 0xFFFFFFFF, name, 0xFFFFFFFF, unsigned(data.size()),
                                          Brusk::FileSystem::CFileType::s_kTPIP, wxDateTime::Now(), 1, 0);
        Brusk::FileStream::RUZUFileOutputStream writer(paths.back(), meta,
                                                       Brusk::FileStream::RUZUFileOutputStream::kVersion_1);
        writer.Write(data.data(), data.size());
        if (!writer.Close())
        {
            std::printf("bench_filemanager: local files cannot be written\n");
            return 1;
        }
    }

    double bestReference = 1e9;
    for (int round = 0; round < 3; ++round)
        if (!TimeClientListing(persona, bestReference))
            return 1;

    double planning[3] = {};
    const unsigned counts[3] = {1250, 2500, 5000};
    int row = 0;
    for (unsigned count : {1250u, 2500u, 5000u})
    {
        double best = 1e9, bestPlanning = 1e9;
        for (int round = 0; round < 3; ++round)
        {
            CStarted started(persona);
            if (!started.ok)
                return 1;
            CFileManager& fm = *started.fm;
            const double t1 = Now();
            CLocalFileCollection files;
            for (unsigned i = 0; i < count; ++i)
                files.Add(CLocalFile::S_GetPtr(paths[i]));
            ICommand::SDownloadSpec spec;
            spec.partition = 0;
            Queue::CQueue steps;
            if (fm.Queue_SetupDownload(spec, files, ICommand::kReplaceNever, steps) != ICommand::kResult_Success ||
                steps.GetSize() != count)
            {
                std::printf("bench_filemanager: planning failed: %s\n", fm.GetDetailedErrorString().utf8_str().data());
                return 1;
            }
            const double t2 = Now();
            best = std::min(best, started.seconds + t2 - t1);
            bestPlanning = std::min(bestPlanning, t2 - t1);
        }
        planning[row++] = bestPlanning;
        const std::string what = "list 10,000 files, plan " + std::to_string(count) + " downloads";
        const bool met = count < 5000 || best <= 5 * bestReference;
        std::printf("%-58s %9.1f ms   reference %9.1f ms   ratio %5.2f (goal at most 5 at 5,000)   planning %.1f ms%s\n",
                    what.c_str(), best * 1e3, bestReference * 1e3, best / bestReference, bestPlanning * 1e3,
                    met ? "" : "  MISSED");
        g_goals->Judge(what, met);
    }
    // Not growing per file: the planning time grows as the file count, with the
    // room for a logarithm that every growth goal has (40 over 30 times the files).
    const BenchSupport::SGrowth growth = BenchSupport::JudgeGrowth(planning, counts, 3, 40, 30);
    std::printf("planning per file at 1,250 / 2,500 / 5,000 files: %.1f / %.1f / %.1f us (goal: not growing);",
                planning[0] / counts[0] * 1e6, planning[1] / counts[1] * 1e6, planning[2] / counts[2] * 1e6);
    BenchSupport::PrintGrowth(growth, counts);
    g_goals->Judge("planning per file", growth.met);
    return 0;
}

// The reference of the connection's figure: the file-transfer client alone,
// on the same simulated bus, USB manager and message port, listing every
// partition of the instrument; the time runs from the open port to the last
// listing, so plugging and opening count only for the connection.
bool TimeClientListingOnBus(wxEventLoopBase& loop, SimInstrument::CSimBackend& bus,
                            SimInstrument::SInstrumentPersona const& persona, Brusk::USB::CDeviceSpec const& filter,
                            double& best)
{
    wxEvtHandler owner;
    bool opened = false;
    owner.Bind(Brusk::Port::EVT_PORTUSB_OPENED, [&](Brusk::Port::CPortUSBEvent&) { opened = true; });
    Brusk::USB::CFactory factory(&owner, -1);
    auto instrument = SimInstrument::PlugPersona(bus, persona);
    Brusk::Port::CPortUSB port(&factory, filter, &owner, Brusk::USB::ePendingMode_Wait);
    if (!BenchConnection::RunLoop(loop, [&] { return opened; }, 10))
    {
        std::printf("bench_filemanager: the client's port did not open\n");
        return false;
    }
    CCounter counter;
    const double t0 = Now();
    FT::CFileTransfer client(&port, &counter);
    client.SetProtocolVersion(int(persona.sides.protocols.at(12)));
    const auto run = [&](std::function<bool()> const& done) { return BenchConnection::RunLoop(loop, done); };
    if (!ClientListing(run, client, counter,
                       unsigned(persona.files.partitions.size())))
    {
        std::printf("bench_filemanager: the client's listing failed\n");
        return false;
    }
    best = std::min(best, Now() - t0);
    return true;
}

int ConnectionPlugToReady()
{
    using namespace Brusk::ProtocolManager;
    using BenchConnection::RunLoop;
    const SimInstrument::SInstrumentPersona persona = SimInstrument::MakeVorta4Persona(2000);
    auto bus = std::make_shared<SimInstrument::CSimBackend>();
    Brusk::USB::CUSBMan::S_SetBackendFactory([bus] { return bus; });
    // The bus scan runs at once: the figure is the connection's work, not the scan interval.
    Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator active(loop.get());
    const Brusk::USB::CDeviceSpec filter = BenchConnection::Vorta4Filter();
    Brusk::FileManager::SConfig config;
    config.cacheFolder = wxFileName::GetTempDir() + wxS("/korvalo-bench-cache");
    double best = 1e9, bestReference = 1e9;
    int result = 0;
    // Rounds alternate between the two, so that a busy machine slows both alike.
    for (int round = 0; round < 5 && result == 0; ++round)
    {
        {
            BenchConnection::CWindow window;
            CManager manager(filter, CProtocolSpec(), CFeatureSpec(0), window, window, config, ePortMode_Single);
            window.manager = &manager;
            const double t0 = Now();
            auto instrument = SimInstrument::PlugPersona(*bus, persona);
            RunLoop(*loop, [&] { return window.ready >= 0; });
            best = std::min(best, Now() - t0);
            if (window.ready != 0)
            {
                std::printf("bench_filemanager: the connection did not reach Ready\n");
                result = 1;
            }
        }
        if (result == 0 && !TimeClientListingOnBus(*loop, *bus, persona, filter, bestReference))
            result = 1;
    }
    Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
    wxFileName::Rmdir(config.cacheFolder, wxPATH_RMDIR_RECURSIVE);
    if (result == 0)
        result = Print("connection plug to Ready, 4 partitions of 2,000 files", best, bestReference);
    return result;
}
}  // namespace FileManagerBench

int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    if (!init.IsOk())
    {
        std::fprintf(stderr, "wxWidgets could not be initialised\n");
        return 1;
    }
    return BenchConnection::WithOwnCatalogue([] {
        Brusk::CInstrumentList::S_Get();
        // Every part runs, whatever the ones before it gave; a part that
        // misses a goal is measured again, and one that went wrong is not.
        const auto part = [](const char* what, int (*run)()) {
            return BenchSupport::MeasureUntilMet(what, [&](BenchSupport::CGoals& goals) {
                FileManagerBench::g_goals = &goals;
                if (run() != 0)
                    goals.Fail();
                FileManagerBench::g_goals = nullptr;
            });
        };
        bool met = part("plug to Ready", FileManagerBench::PlugToReady);
        met = part("lock, delete, unlock", FileManagerBench::LockDeleteUnlock) && met;
        met = part("connection plug to Ready", FileManagerBench::ConnectionPlugToReady) && met;
        met = part("download planning", FileManagerBench::DownloadPlanning) && met;
        return met ? 0 : 1;
    });
}
