// The Sound Library panel's status refresh (UpdateList) over a 5,000-sound
// catalogue against a connected simulated instrument whose piano partition
// holds 2,000 files, with 50 sounds queued for download, beside two
// references from the same run: the same refresh over 500 sounds (goal: the
// time per row grows at most 1.5 times) and a loop that only writes the same
// texts, fonts, colours and images into the list (goal: the refresh takes at
// most 2 times as long). Then the panel's fill, sort by Name, search and select
// all over 2,000 and over 20,000 sounds, with the growth from one to the other
// (goal: at most 13 times for ten times the sounds, as n log n gives).
// Needs a display (run it under Xvfb where there is none).
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"
#include "External/Brusk/SoundLibraryPanel/SoundLibraryPanel.h"
#include "External/Brusk/USB/USBMan.h"
#include "tests/SimInstrument/Plug/InstrumentPersona.h"
#include "bench/BenchConnection.h"
#include "bench/BestTime.h"
#include "bench/GuiBench.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace SoundLibraryPanelBench
{
namespace PM = Brusk::ProtocolManager;
namespace SL = Brusk::SoundLibrary;
using namespace Brusk::FileManager::View;
using BenchConnection::RunLoop;
using BenchSupport::BestSeconds;

constexpr int kSounds = 5000;
constexpr int kSmall = 500;
constexpr int kInstrumentFiles = 2000;
constexpr int kQueued = 50;
// The two catalogues of the scaling figures, in banks of their own.
constexpr int kScaleSounds[2] = {2000, 20000};

class CQuiet : public PM::ICallback, public PM::IProgress
{
public:
    void OnPartitionRegistration() override {}
    void OnUSBOpened(PM::EResult) override {}
    void OnUSBClosed() override {}
    void OnProtocolNotSupported(const wxString&) override {}
    void OnReady(PM::EResult result) override { ready = ready || result == PM::EResult(0); }
    void OnBusy() override {}
    void OnShutdown() override {}
    void SetStatusLabel(const wxString&, int) override {}
    void OnProtocolEvent(wxEvent&) override {}
    void OnErrorDialog(const wxString&, const wxString&) override {}
    void OnPartitionCheck(unsigned, ECheckResult, const wxString&) override {}
    void OnStatusLabel(const wxString&) override {}
    void OnCancelEnable(bool) override {}
    void OnSetFocus(const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>&) override {}
    void OnSetView(unsigned, unsigned) override {}
    int OnProgress(const SProgress&) override { return 0; }
    bool ready = false;
};

class CHost : public CSoundLibraryPanelInstrumentView
{
public:
    wxString CurrentPartitionName() override { return "Piano"; }
    std::vector<SL::Category> SelectedCategories() override { return categories; }
    bool IsConnected() override { return true; }
    CPartitionCtrl* PartitionCtrl() override { return nullptr; }
    int64_t ProductId() override { return -2; }
    std::vector<SL::Category> categories;
};

// Sound i: the instrument's own file for a third of the first 2,000, a newer
// version of one for another third, and sounds the instrument lacks.
wxString SoundFile(int i)
{
    if (i < kInstrumentFiles && i % 3 == 0)
        return wxString::Format("Grand_%05d_1.%d.tpno", i, i % 10);
    if (i < kInstrumentFiles && i % 3 == 1)
        return wxString::Format("Grand_%05d_2.0.tpno", i);
    return wxString::Format("Other_%05d_1.0.tpno", i);
}

wxString Catalogue()
{
    wxString xml = "<veldra><sound_libraries><lib name=\"Pianos\" type=\"piano\">";
    const int firsts[4] = {0, kSounds, kSounds + kSmall, kSounds + kSmall + kScaleSounds[0]};
    const int counts[4] = {kSounds, kSmall, kScaleSounds[0], kScaleSounds[1]};
    for (int bank = 0; bank < 4; ++bank)
    {
        const int first = firsts[bank], count = counts[bank];
        xml += wxString::Format("<bank name=\"B%d\" category=\"%d,0\">", bank, bank + 1);
        for (int i = first; i < first + count; ++i)
            xml += wxString::Format("<instrument name=\"Sound %05d\"><item version=\"1.0\"><file url=\"https://"
                                    "catalogue.test/files/%s\" size_kb=\"%d\"/></item></instrument>",
                                    i, SoundFile(i), 100 + i % 900);
        xml += "</bank>";
    }
    return xml + "</lib></sound_libraries></veldra>";
}

// Writes into every row what the panel's refresh wrote there, without asking anything.
double WritesOnly(wxListCtrl* list)
{
    struct SRow
    {
        wxFont font;
        wxColour background;
        wxString version, status;
        int cache, inst;
    };
    std::vector<SRow> rows(list->GetItemCount());
    for (int row = 0; row < int(rows.size()); ++row)
    {
        auto image = [&](int column) {
            wxListItem item;
            item.SetId(row);
            item.SetColumn(column);
            item.SetMask(wxLIST_MASK_IMAGE);
            list->GetItem(item);
            return item.GetImage();
        };
        rows[row] = {list->GetItemFont(row), list->GetItemBackgroundColour(row),
                     list->GetItemText(row, CSoundLibraryPanel::kColVersion),
                     list->GetItemText(row, CSoundLibraryPanel::kColStatus), image(CSoundLibraryPanel::kColCache),
                     image(CSoundLibraryPanel::kColInst)};
    }
    return BestSeconds(
        [&] {
            wxWindowUpdateLocker frozen(list->GetParent());
            for (int row = 0; row < int(rows.size()); ++row)
            {
                const SRow& r = rows[row];
                list->SetItemFont(row, r.font);
                list->SetItemBackgroundColour(row, r.background);
                list->SetItem(row, CSoundLibraryPanel::kColVersion, r.version);
                list->SetItem(row, CSoundLibraryPanel::kColStatus, r.status);
                list->SetItemColumnImage(row, CSoundLibraryPanel::kColCache, r.cache);
                list->SetItemColumnImage(row, CSoundLibraryPanel::kColInst, r.inst);
            }
        },
        7);
}

// One try of every figure; non-zero when a run went wrong.
int RunOnce(BenchSupport::CGoals& goals)
{
    const wxString folder = wxFileName::CreateTempFileName("korvalo-panel-bench");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
    {
        wxFFile file(folder + "/veldra.xml", "wb");
        file.Write(Catalogue(), wxConvUTF8);
    }
    SL::CSoundLibrary::STestConfig config;
    config.dataFolder = folder;
    config.worker = false;
    config.catalogUrl = "https://127.0.0.1:9/veldra_sound_libraries.xml";
    SL::CSoundLibrary::S_SetTestConfig(config);
    SL::CSoundLibrary& library = *SL::CSoundLibrary::S_Get();
    SL::CSoundLibrary::SoundLibraryJob refresh;
    library.DequeueJob(refresh);

    auto bus = std::make_shared<SimInstrument::CSimBackend>();
    Brusk::USB::CUSBMan::S_SetBackendFactory([bus] { return bus; });
    Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
    CQuiet quiet;
    Brusk::FileManager::SConfig settings;
    settings.cacheFolder = folder + "/Cache";
    settings.cacheSize = 2048;
    auto connection = std::make_unique<PM::CManager>(BenchConnection::Vorta4Filter(), PM::CProtocolSpec(),
                                                     PM::CFeatureSpec(0), quiet, quiet, settings, PM::ePortMode_Single);
    auto instrument = SimInstrument::PlugPersona(*bus, SimInstrument::MakeVorta4Persona(kInstrumentFiles));
    int result = 0;
    if (!RunLoop([&] { return quiet.ready && connection->IsIdle(); }, 120))
    {
        std::printf("bench_soundlibrary_panel: the instrument did not connect\n");
        result = 1;
    }
    library.SetProtocolManager(connection.get());
    // The connection reads a partition's files when a view asks for them.
    constexpr unsigned kPianoPartition = 1;
    connection->GetPartitionStateAndFileListAsync(kPianoPartition);
    if (result == 0 && !RunLoop(
                           [&] {
                               const Brusk::FileManager::CPartition* piano = connection->GetPartitionConst(kPianoPartition);
                               return piano && piano->GetFileCnt() == kInstrumentFiles && connection->GetFileManager()->IsReady();
                           },
                           120))
    {
        const Brusk::FileManager::CPartition* piano = connection->GetPartitionConst(kPianoPartition);
        std::printf("bench_soundlibrary_panel: the piano partition was not read (%u files, ready %d)\n",
                    piano ? piano->GetFileCnt() : 0, int(connection->GetFileManager()->IsReady()));
        result = 1;
    }

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Sound Library", wxPoint(0, 0), wxSize(1200, 800));
    CHost host;
    auto* panel = new CSoundLibraryPanel(frame, &host, nullptr, nullptr, 25000);
    frame->Show();
    auto refreshPerRow = [&](int categoryX, int sounds, double* writes) {
        host.categories = {SL::Category{"B", SL::MakeCategoryID(int16_t(categoryX), 0)}};
        panel->OnPartitionChange();
        if (panel->GetList()->GetItemCount() != sounds)
        {
            std::printf("bench_soundlibrary_panel: %d rows listed, %d expected\n", panel->GetList()->GetItemCount(),
                        sounds);
            result = 1;
        }
        for (int i = 0; i < kQueued; ++i)
            panel->GetTransferHelper().RequestDownload(panel->ItemUrl(i * (sounds / kQueued)), SL::kDownloadOnly);
        const double seconds = BestSeconds([&] { panel->UpdateList(); }, 7);
        if (writes)
        {
            *writes = WritesOnly(panel->GetList());
            // What the rows show, so that the figures are known to cover every kind of row.
            wxListCtrl* list = panel->GetList();
            int onInstrument = 0, older = 0, queued = 0;
            for (int row = 0; row < list->GetItemCount(); ++row)
            {
                wxListItem item;
                item.SetId(row);
                item.SetColumn(CSoundLibraryPanel::kColInst);
                item.SetMask(wxLIST_MASK_IMAGE);
                list->GetItem(item);
                onInstrument += item.GetImage() == 0;
                older += list->GetItemText(row, CSoundLibraryPanel::kColVersion).EndsWith("*");
                queued += list->GetItemText(row, CSoundLibraryPanel::kColStatus) == "Queued";
            }
            std::printf("rows: %d on the instrument, %d with an older version there, %d queued\n", onInstrument,
                        older, queued);
        }
        library.CancelPendingJobs();
        return seconds / sounds;
    };
    double writes = 0;
    const double small = refreshPerRow(2, kSmall, nullptr);
    const double large = refreshPerRow(1, kSounds, &writes);

    // Fill, sort, search and select all at both sizes.
    const char* const steps[4] = {"fill", "sort by Name", "search", "select all"};
    double scaled[4][2] = {};
    for (int s = 0; s < 2; ++s)
    {
        // Each fill starts from an empty list, so that every run fills (the same
        // categories again would only renew the rows' status).
        const std::vector<SL::Category> bank = {SL::Category{"B", SL::MakeCategoryID(int16_t(3 + s), 0)}};
        scaled[0][s] = BestSeconds([&] { panel->OnPartitionChange(); }, 3,
                                   [&] {
                                       host.categories.clear();
                                       panel->OnPartitionChange();
                                       host.categories = bank;
                                   });
        if (panel->GetList()->GetItemCount() != kScaleSounds[s])
        {
            std::printf("bench_soundlibrary_panel: %d rows listed, %d expected\n", panel->GetList()->GetItemCount(),
                        kScaleSounds[s]);
            result = 1;
        }
        const auto clickName = [&] {
            wxListEvent click(wxEVT_LIST_COL_CLICK, CSoundLibraryPanel::kListId);
            click.m_col = CSoundLibraryPanel::kColName;
            click.SetEventObject(panel->GetList());
            panel->GetEventHandler()->ProcessEvent(click);
        };
        // The first click orders the rows by name, from an order that differs
        // between the catalogues; every timed click then turns the whole order
        // about, the same work per row at both sizes.
        clickName();
        scaled[1][s] = BestSeconds(clickName, 3);
        panel->GetSearch()->ChangeValue("Sound");  // every row of both banks matches
        scaled[2][s] = BestSeconds([&] { panel->DoSearch(); }, 3);
        panel->GetSearch()->ChangeValue(wxString());
        panel->DoSearch();
        // Selecting all takes well under a millisecond at the smaller size, where
        // three runs leave the best figure at the mercy of a busy moment.
        scaled[3][s] = BenchSupport::BestSecondsPerRun([&] { panel->SelectAllFiles(true); }, 5,
                                                       [&] { panel->SelectAllFiles(false); });
    }
    const unsigned scaleSizes[2] = {unsigned(kScaleSounds[0]), unsigned(kScaleSounds[1])};
    for (int step = 0; step < 4; ++step)
    {
        const BenchSupport::SGrowth growth = BenchSupport::JudgeGrowth(scaled[step], scaleSizes, 2, 13, 10);
        goals.Judge(steps[step], growth.met);
        std::printf("Sound Library panel %-14s %6d sounds %9.2f ms  %6d sounds %9.2f ms  growth %5.1f (goal <= 13)",
                    steps[step], kScaleSounds[0], scaled[step][0] * 1e3, kScaleSounds[1], scaled[step][1] * 1e3,
                    growth.growth);
        if (growth.underFloor)
            std::printf("; judged instead: under %.0f ms at the larger size", BenchSupport::kNoiseFloor * 1e3);
        std::printf("\n");
        if (!growth.met)
            std::printf("  MISSED\n");
    }
    panel->Destroy();
    frame->Destroy();
    RunLoop([] { return false; }, 0.2);
    SL::CSoundLibrary::S_DestroyForTests();
    connection.reset();
    instrument.reset();
    Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    if (result != 0)
        return result;
    const double largeTotal = large * kSounds;
    std::printf("%-62s %9.2f us/row   %d sounds %9.2f us/row   ratio %5.3f (goal at most 1.5)%s\n",
                "Sound Library refresh, 5000 sounds, per row", large * 1e6, kSmall, small * 1e6, large / small,
                large / small <= 1.5 ? "" : "  MISSED");
    std::printf("%-62s %9.1f ms   writes only %9.1f ms   ratio %5.3f (goal at most 2)%s\n",
                "Sound Library refresh, 5000 sounds, 2000 files, 50 queued", largeTotal * 1e3, writes * 1e3,
                largeTotal / writes, largeTotal / writes <= 2 ? "" : "  MISSED");
    goals.Judge("refresh per row", large / small <= 1.5);
    goals.Judge("refresh against writes only", largeTotal / writes <= 2);
    return 0;
}

int Run()
{
    return BenchSupport::MeasureUntilMet("bench_soundlibrary_panel", [](BenchSupport::CGoals& goals) {
        if (RunOnce(goals) != 0)
            goals.Fail();
    })
               ? 0
               : 2;
}

}  // namespace SoundLibraryPanelBench

wxIMPLEMENT_APP_NO_MAIN(BenchSupport::CBenchApp);

int main(int argc, char** argv)
{
    return BenchSupport::RunWithToolkit(argc, argv, "bench_soundlibrary_panel", [] {
        const wxString names = wxFileName::CreateTempFileName("korvalo-bench");
        Brusk::CInstrumentList::S_SetFileNameForTests(names);
        const int result = SoundLibraryPanelBench::Run();
        wxRemoveFile(names);
        return result;
    });
}
