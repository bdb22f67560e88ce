// Program bundles at an instrument's size: 50, 500 and 1,500 programs (1x,
// 10x, 30x), each with a sample it shares with one other program and one of
// ten samples shared by many (the model's sample partition holds about a
// thousand sounds),
// uploaded from the simulated instrument into a bundle file through the real
// connection, and the bundle downloaded into an empty instrument. Prints the
// time of each beside the growth factor from the smallest size (goal: the
// 30x figure at most 40 times the 1x one). Needs a display (xvfb-run).
//
//   bench_bundle [programs ...]
#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/FileManager/Feature/Bundle.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/USB/USBMan.h"
#include "bench/BenchConnection.h"
#include "bench/BestTime.h"
#include "tests/SimInstrument/Plug/BundlePersona.h"

#include <wx/apptrait.h>
#include <wx/evtloop.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace BundleBench
{
using namespace Brusk::ProtocolManager;
using Brusk::FileManager::Feature::CBundle;
using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;

// Passed to Upload as its last argument and to SFileSpec as both bank and entry when the download
// names no particular place.
constexpr unsigned kNone = 0xFFFFFFFF;
constexpr unsigned kProgram = SimInstrument::kBundleProgram, kSampLib = SimInstrument::kBundleSampLib;
// The kinds the Vorta 4 takes.
constexpr uint32_t kProgramType = 0x74763470, kSampleType = 0x74736D70;
// Also the first entry after the shared samples: they fill entries 0 to 9, so the samples owned by
// pairs of programs start at 10.
constexpr unsigned kShared = 10;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// One instrument plugged in with its connection, ready.
struct SConnection
{
    // Declared before the manager, which is constructed with it as both callback and progress, so
    // that it is destroyed after the manager.
    BenchConnection::CWindow window;
    std::unique_ptr<CManager> manager;
    std::unique_ptr<SimInstrument::CPluggedInstrument> instrument;

    // Builds the connection first, then plugs the instrument into the bus and runs the event loop
    // until the first Ready arrives. A Ready with an error ends the wait too, which is why
    // window.failed is checked as well; false also after 300 seconds without one.
    bool Plug(SimInstrument::CSimBackend& bus, unsigned programs, bool filled)
    {
        // One bank holds every program; every sound takes one block.
        const SimInstrument::SInstrumentPersona persona = SimInstrument::MakeBundlePersona(2, programs, 2 * programs + 4 * kShared);
        const Brusk::USB::CDeviceSpec filter(std::vector<Pellix::EInstrumentId>{Pellix::EInstrumentId(persona.identity.productId)},
                                             Pellix::USB::eInterfaceType_Any);
        manager = std::make_unique<CManager>(filter, CProtocolSpec(), CFeatureSpec(eFeature_Bundle), window, window,
                                             Brusk::FileManager::SConfig(), ePortMode_Single);
        // Has to be set before the loop runs: OnPartitionRegistration goes through this pointer to
        // register a view for each partition.
        window.manager = manager.get();
        instrument = std::make_unique<SimInstrument::CPluggedInstrument>(bus, persona.identity, persona.sides);
        SimInstrument::ApplyPersona(*instrument->FileSystem(), persona.files);
        // The files are in place before RunLoop dispatches anything; without them the instrument
        // starts empty, as the download needs it.
        if (filled)
            Fill(*instrument->FileSystem(), programs);
        return BenchConnection::RunLoop([&] { return window.readyCnt > 0; }, 300) && !window.failed;
    }

    // Stores a file in bank 0 whose size and content follow from its entry, so runs are
    // repeatable: entry 260 gives 210 bytes of value 4. The reference returned lets Fill add the
    // dependencies.
    static SimInstrument::SSimFile& Put(SimInstrument::CSimFileTransfer& fs, unsigned p, unsigned l, const std::string& name,
                                        uint32_t type)
    {
        SimInstrument::SSimFile& file = fs.PutFile(p, 0, l, name, std::vector<uint8_t>(200 + l % 50, uint8_t(l)), type);
        file.version = type == kSampleType ? 400 : 100;
        return file;
    }

    // For 50 programs this stores 35 samples, 10 shared and 25 owned by pairs. With an odd number
    // of programs the last own sample has a single user.
    static void Fill(SimInstrument::CSimFileTransfer& fs, unsigned programs)
    {
        for (unsigned s = 0; s < kShared; ++s)
            Put(fs, kSampLib, s, "Shared " + std::to_string(s) + " 1.0", kSampleType);
        for (unsigned i = 0; i < programs; ++i)
        {
            // Programs 6 and 7 both get "Sample 3 1.0". Only the even one stores it, at entry 13.
            // The dependencies go by name, so this string must be the same for the file and for
            // both programs.
            const std::string own = "Sample " + std::to_string(i / 2) + " 1.0";
            if (i % 2 == 0)
                Put(fs, kSampLib, kShared + i / 2, own, kSampleType);
            // Program 13, for example, depends on "Sample 6 1.0" and "Shared 3 1.0".
            Put(fs, kProgram, i, "Program " + std::to_string(i), kProgramType).deps = {
                SimInstrument::DepByName(kSampLib, own),
                SimInstrument::DepByName(kSampLib, "Shared " + std::to_string(i % kShared) + " 1.0")};
        }
    }

    // Valid only between Plug, which creates the manager with the bundle feature, and Unplug.
    CBundle& Feature() { return *dynamic_cast<CBundle*>(manager->GetFeatureHandler().Get(eFeature_Bundle)); }

    // Waits until the window shows exactly this status and the manager is idle, both in the same
    // check. A transfer that ends with another status gives false only once the 1200 seconds have
    // passed.
    bool Ends(const char* text)
    {
        return BenchConnection::RunLoop([&] { return window.status == text && manager->IsIdle(); }, 1200);
    }

    void Unplug()
    {
        // The manager goes first, while the instrument it is connected to still exists.
        manager.reset();
        instrument.reset();
    }
};

struct SRow
{
    unsigned programs = 0;
    double up = 0, down = 0;
    size_t downloaded = 0;
    unsigned onInstrument = 0;
};

// Uploads from a filled instrument, then downloads that same bundle into an empty one. On false
// the row may be filled only in part.
bool Measure(SimInstrument::CSimBackend& bus, unsigned programs, const wxString& dir, SRow* row)
{
    row->programs = programs;
    const wxString path = dir + "/Bench" + std::to_string(programs) + ".tv4pbundle";
    {
        // Lives in a block of its own, so the source is gone from the shared bus before the target
        // is plugged in.
        SConnection source;
        if (!source.Plug(bus, programs, true))
            return false;
        std::vector<SFileSpec> all;
        for (unsigned i = 0; i < programs; ++i)
            all.emplace_back(kProgram, 0, i);
        // Started after Plug, so connecting is not counted. Upload returning success is not yet
        // the end: the time runs until Ends has seen the final status.
        const double t0 = Now();
        if (source.Feature().Upload(all, Brusk::FileManager::CLocalFile::S_GetPtr(path), kNone) != CBundle::kResult_Success ||
            !source.Ends("Bundle uploaded successfully."))
        {
            std::printf("  upload of %u programs: %s\n", programs, source.window.status.utf8_str().data());
            return false;
        }
        row->up = Now() - t0;
        source.Unplug();
    }
    SConnection target;
    if (!target.Plug(bus, programs, false))
        return false;
    Brusk::FileManager::CLocalFileCollection downloaded;
    const double t0 = Now();
    if (target.Feature().Download(Brusk::FileManager::CLocalFile::S_GetPtr(path), SFileSpec(kProgram, kNone, kNone), downloaded) !=
            CBundle::kResult_Success ||
        !target.Ends("Bundle downloaded successfully."))
    {
        std::printf("  download of %u programs: %s\n", programs, target.window.status.utf8_str().data());
        return false;
    }
    row->down = Now() - t0;
    row->downloaded = downloaded.GetCnt();
    // Looks for each program at the entry it had on the source; one that landed elsewhere is not
    // counted, and Run then fails the try.
    for (unsigned i = 0; i < programs; ++i)
        row->onInstrument += target.instrument->FileSystem()->FindFile(kProgram, 0, i) != nullptr;
    target.Unplug();
    return true;
}

int Run(const std::vector<unsigned>& sizes)
{
    auto bus = std::make_shared<SimInstrument::CSimBackend>();
    // Every call of the factory gives the same bus, the one Plug puts its instruments on. The
    // captured pointer keeps the bus alive for as long as the factory is set.
    Brusk::USB::CUSBMan::S_SetBackendFactory([bus] { return bus; });
    Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
    const std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    // BenchConnection::RunLoop without a loop argument takes the active one, so this must stay in
    // force for as long as Measure is called.
    wxEventLoopActivator active(loop.get());
    Brusk::FileSystem::CTempFolder dir(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    std::printf("bench_bundle: programs with a sample for every two and one of %u shared, up to a bundle and down into an empty "
                "instrument\n",
                kShared);
    // A first bundle, not counted, so that what is done once (loading, first
    // allocations) does not weigh on the smallest size alone.
    SRow warm;
    // A fifth of the smallest size, 10 programs for 50, but at least 2, so that one own sample is
    // shared by a pair.
    if (!Measure(*bus, std::max(2u, sizes.front() / 5), dir.GetDir(), &warm))
        return 1;
    const bool met = BenchSupport::MeasureUntilMet("bench_bundle", [&](BenchSupport::CGoals& goals) {
        std::vector<SRow> rows;
        for (unsigned programs : sizes)
        {
            SRow row;
            if (!Measure(*bus, programs, dir.GetDir(), &row))
            {
                std::printf("bench_bundle: the run of %u programs failed\n", programs);
                goals.Fail();
                return;
            }
            // The first row is compared with itself and prints x1.0.
            const SRow& first = rows.empty() ? row : rows.front();
            std::printf("  %5u programs (%2ux): up %8.1f ms (x%5.1f)   down %8.1f ms (x%5.1f)   %zu files sent, %u programs placed\n",
                        programs, programs / sizes.front(), row.up * 1e3, row.up / first.up, row.down * 1e3, row.down / first.down,
                        row.downloaded, row.onInstrument);
            if (row.onInstrument != programs)
            {
                goals.Fail();
                return;
            }
            rows.push_back(row);
        }
        // A single size has no growth to judge; with no goal recorded, the measuring counts as
        // met.
        if (rows.size() < 2)
            return;
        const SRow& a = rows.front();
        const SRow& b = rows.back();
        // These plain ratios are only printed. What decides is JudgeGrowth below, which may start
        // from a larger size when the smallest ran under the noise floor.
        std::printf("  growth at %ux the programs: up %.1fx, down %.1fx (goal at most 40)\n", b.programs / a.programs, b.up / a.up,
                    b.down / a.down);
        std::vector<double> up, down;
        for (const SRow& r : rows)
            up.push_back(r.up), down.push_back(r.down);
        for (const auto& [what, times] : {std::pair{"up", &up}, std::pair{"down", &down}})
        {
            // Expects the sizes in ascending order. The goal of 40 belongs to a span of 30 and is
            // scaled to the sizes compared: from 50 to 500 programs about 12.1 times is allowed.
            const BenchSupport::SGrowth growth =
                BenchSupport::JudgeGrowth(times->data(), sizes.data(), int(rows.size()), 40, 30);
            std::printf("  %s:", what);
            BenchSupport::PrintGrowth(growth, sizes.data());
            // Up and down are separate figures, so one may meet its goal in the first try and the
            // other in a later one.
            goals.Judge(what, growth.met);
        }
    });
    const int result = met ? 0 : 1;
    Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
    return result;
}
}  // namespace BundleBench

int main(int argc, char** argv)
{
    // The download's wizard is made, and answered without being shown.
    return BenchConnection::RunWithConnection(argc, argv, [&] {
        std::vector<unsigned> sizes;
        // The order given is kept: the first size is the base of the printed factors, the last the
        // one whose growth is judged.
        for (int i = 1; i < argc; ++i)
            sizes.push_back(unsigned(std::strtoul(argv[i], nullptr, 10)));
        if (sizes.empty())
            sizes = {50, 500, 1500};
        const int result = BundleBench::Run(sizes);
        // Runs after Run has let go of its connections and event loop, but while the toolkit
        // started by RunWithConnection is still up.
        Brusk::CAppExit::S_OnAppExit();
        return result;
    });
}
