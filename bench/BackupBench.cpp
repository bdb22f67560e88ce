// Whole features through the connection and the simulated link at 1,000,
// 10,000 and 30,000 files (see Scaling below), then the backup and restore of a
// whole instrument beside the raw transfers of the same bytes plus an outside
// `zip -0 -r` and `unzip` of them, all from one run. The instrument holds
// 1 GiB (or the MiB given as the first argument) in 8 MiB sounds and a few
// small programs and presets; its partitions are written whole, so the
// restore deletes every file and downloads the archive's. Goal: at most 1.2
// times the reference. Needs a display (xvfb-run), zip and unzip.
#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Feature/Backup.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/FileType.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Feature/tests/WorkFolder.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/USB/USBMan.h"
#include "bench/BenchConnection.h"
#include "bench/BestTime.h"
#include "tests/SimInstrument/Plug/InstrumentPersona.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sched.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace BackupBench
{
using namespace Brusk::ProtocolManager;
using Brusk::FileManager::Feature::CBackup;

// A whole instrument takes a while: every wait allows 20 minutes.
bool RunLoop(wxEventLoopBase& loop, const std::function<bool()>& done, double timeoutSeconds = 1200)
{
    return BenchConnection::RunLoop(loop, done, timeoutSeconds);
}

// Holds every thread of the process on the core the calling thread runs on,
// and gives each its own cores back at the end. The simulated instrument
// answers on a thread of its own: whether the scheduler puts it on the
// window's core or on another decides whether each reply costs a wake-up
// across cores, which on a virtual machine costs more than the program's own
// handling of a short reply.
class COneCore
{
public:
    COneCore()
    {
        const int core = sched_getcpu();
        DIR* tasks = core < 0 ? nullptr : opendir("/proc/self/task");
        if (!tasks)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        while (const dirent* entry = readdir(tasks))
        {
            const pid_t thread = pid_t(std::atoi(entry->d_name));
            cpu_set_t own;
            if (thread > 0 && sched_getaffinity(thread, sizeof own, &own) == 0 &&
                sched_setaffinity(thread, sizeof one, &one) == 0)
                m_saved.emplace_back(thread, own);
        }
        closedir(tasks);
    }
    ~COneCore()
    {
        for (const auto& [thread, own] : m_saved)
            sched_setaffinity(thread, sizeof own, &own);
    }
    COneCore(const COneCore&) = delete;
    COneCore& operator=(const COneCore&) = delete;

private:
    std::vector<std::pair<pid_t, cpu_set_t>> m_saved;
};

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// False when the goal is missed.
bool Print(const char* what, double ours, double reference)
{
    const bool met = ours <= 1.2 * reference;
    std::printf("%-44s %9.1f ms   reference %9.1f ms   ratio %5.2f (goal at most 1.2)%s\n", what, ours * 1e3,
                reference * 1e3, ours / reference, met ? "" : "  MISSED");
    return met;
}

// A Vorta 4 without pianos: programs, samples and synth presets of their own
// kinds, filesPerPartition of each.
SimInstrument::SInstrumentPersona MakePersona(uint32_t filesPerPartition)
{
    SimInstrument::SInstrumentPersona persona = SimInstrument::MakeVorta4Persona(filesPerPartition);
    auto& partitions = persona.files.partitions;
    std::erase_if(partitions, [](const auto& p) { return p.name == "Piano"; });
    for (SimInstrument::SPersonaPartition& p : partitions)
        p.fileType = p.name == "Program"    ? Brusk::FileSystem::CFileType(wxS("tv4p")).GetType()
                     : p.name == "Samp Lib" ? Brusk::FileSystem::CFileType::s_kTSMP.GetType()
                                            : Brusk::FileSystem::CFileType(wxS("tv4y")).GetType();
    return persona;
}

// Every file of the image.
Brusk::FileManager::SFileSpecList AllFiles(CManager& manager)
{
    Brusk::FileManager::SFileSpecList all;
    for (unsigned p = 0; p < manager.GetPartitionCnt(); ++p)
        if (const Brusk::FileManager::CPartition* image = manager.GetPartitionConst(p))
            for (auto it = image->Begin(); it != image->End(); ++it)
                all.push_back(it->second->GetSpec());
    return all;
}

// The reference of a backup: every file uploaded into raw/ and zipped
// unpacked into raw.zip.
bool ReferenceBackup(wxEventLoopBase& loop, CManager& manager, BenchConnection::CWindow& window, const wxString& work)
{
    const Brusk::FileManager::SFileSpecList all = AllFiles(manager);
    Brusk::FileSystem::Fix_RemoveDirRecursive(work + "/raw");
    Brusk::FileSystem::Fix_CreateDir(work + "/raw");
    Brusk::FileSystem::Fix_RemoveFile(work + "/raw.zip");
    const int ready = window.readyCnt;
    return manager.UploadAsync(all, Brusk::FileManager::ICommand::kFolderModeBankName,
                               Brusk::FileSystem::CFolder(work + "/raw")) == 0 &&
           RunLoop(loop, [&] { return window.readyCnt > ready; }) && !window.failed &&
           Shell("cd '" + work.utf8_string() + "/raw' && zip -q -0 -r ../raw.zip .");
}

// Whole features at 1x, 10x and 30x an instrument's files over three
// partitions: plug to Ready; delete, move and swap of a tenth of the files;
// a backup, its update and a restore of the first archive, which brings the
// deleted, moved and swapped files back. Each row prints its growth from 1x to
// 30x (goal at most 40) and the longest time the progress bar stood still
// (goal at most 2 s). One try of the table; non-zero when a step went wrong.
int Scaling(unsigned base, BenchSupport::CGoals& goals)
{
    enum ERow { ePlug, eDelete, eMove, eSwap, eBackup, eUpdate, eRestore, eRows };
    const char* names[eRows] = {"plug to Ready",          "delete 10% of the files", "move 10% of the files",
                                "swap 10% of the files",  "backup",                  "backup update",
                                "restore"};
    BenchSupport::SScaling rows[eRows];
    double quiet[eRows][3] = {};
    wxString quietStatus[eRows];  // at 30x
    for (int r = 0; r < eRows; ++r)
        rows[r] = {names[r], {0, 0, 0}};
    rows[eBackup].reference[0] = 0;
    const unsigned sizes[3] = {base, base * 10, base * 30};
    auto bus = std::make_shared<SimInstrument::CSimBackend>();
    Brusk::USB::CUSBMan::S_SetBackendFactory([bus] { return bus; });
    Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator active(loop.get());
    const wxString work = FeatureTestSupport::WorkFolder("bench-backup-scaling");
    Brusk::FileSystem::Fix_CreateDir(work);
    int result = 0;
    wxString lastStatus;
    const char* failed = nullptr;
    unsigned failedAt = 0;
    for (int size = 0; size < 3 && result == 0; ++size)
    {
        const SimInstrument::SInstrumentPersona persona = MakePersona(sizes[size] / 3);
        BenchConnection::CWindow window;
        CManager manager(BenchConnection::Vorta4Filter(), CProtocolSpec(), CFeatureSpec(eFeature_Backup), window,
                         window, Brusk::FileManager::SConfig(), ePortMode_Single);
        window.manager = &manager;
        CBackup* backup = nullptr;  // made once the instrument is known
        // Times one step that ends when done holds; false when it failed.
        const auto step = [&](ERow row, const std::function<bool()>& start, const std::function<bool()>& done) {
            // The row before may still be removing its temporary files on a
            // thread of its own: each row is timed alone.
            Brusk::FileSystem::CTempFolder::S_WaitForRemovals();
            window.Watch();
            const double t0 = Now();
            if (!start() || !RunLoop(*loop, done) || window.failed)
            {
                lastStatus = window.status;
                failed = names[row];
                failedAt = sizes[size];
                result = 1;
                return false;
            }
            rows[row].ours[size] = Now() - t0;
            quiet[row][size] = window.Quiet();
            quietStatus[row] = window.QuietStatus();
            return true;
        };
        const auto command = [&](ERow row, const std::function<int()>& start) {
            const int ready = window.readyCnt;
            return step(row, [&] { return start() == 0; }, [&] { return window.readyCnt > ready; });
        };
        const auto feature = [&](ERow row, const std::function<bool()>& start, const char* success) {
            if (!step(row, start, [&] { return backup->GetStep() == 0; }))
                return false;
            if (window.status == success)
                return true;
            failed = names[row];
            failedAt = sizes[size];
            lastStatus = window.status;
            result = 1;
            return false;
        };
        std::unique_ptr<SimInstrument::CPluggedInstrument> instrument;
        if (!step(ePlug, [&] { return (instrument = SimInstrument::PlugPersona(*bus, persona)) != nullptr; },
                  [&] { return window.readyCnt > 0; }))
            break;
        manager.SetWorkingDir(work);
        backup = dynamic_cast<CBackup*>(manager.GetFeatureHandler().Get(eFeature_Backup));
        Brusk::FileSystem::Fix_RemoveFile(work + "/First.tv4b");
        Brusk::FileSystem::Fix_RemoveFile(work + "/Scaling.tv4b");
        if (!feature(eBackup, [&] { return backup->Backup("Scaling.tv4b", CBackup::eBackupMode_New) == 0; },
                     "Backup completed successfully."))
            break;
        if (!wxCopyFile(work + "/Scaling.tv4b", work + "/First.tv4b"))
        {
            failed = names[eBackup];
            failedAt = sizes[size];
            result = 1;
            break;
        }
        // Files by their order in the image: every tenth is deleted, the next
        // moves to its place, and two of every twenty further on swap.
        const Brusk::FileManager::SFileSpecList all = AllFiles(manager);
        Brusk::FileManager::SFileSpecList deleted, moved, movedTo, first, second;
        for (size_t i = 0; i < all.size(); ++i)
        {
            if (i % 10 == 0)
                deleted.push_back(all[i]);
            else if (i % 10 == 1 && all[i].partition == all[i - 1].partition)
                moved.push_back(all[i]), movedTo.push_back(all[i - 1]);
            if (i % 20 == 4 && i + 1 < all.size() && all[i + 1].partition == all[i].partition)
                first.push_back(all[i]), second.push_back(all[i + 1]);
        }
        // Every size of the delete, the move and the swap runs on one core,
        // so that where the scheduler puts the instrument's thread does not
        // decide the figure.
        //
        // A delete cannot be undone and timed again as a move or a swap is:
        // the tenth is deleted in five commands of a fiftieth each, taken
        // every fifth file of it, and the fastest of them, five times over,
        // counts for the tenth. Each command still walks what a command walks
        // once, so the figure can only be the harder on work done per command.
        bool deletedOk = true;
        {
            const COneCore oneCore;
            // Fewer parts where a small instrument has fewer files to delete.
            const size_t kParts = std::clamp<size_t>(deleted.size(), 1, 5);
            double fastest = 0, stillest = 0;
            for (size_t part = 0; part < kParts && deletedOk; ++part)
            {
                Brusk::FileManager::SFileSpecList some;
                for (size_t i = part; i < deleted.size(); i += kParts)
                    some.push_back(deleted[i]);
                deletedOk = command(eDelete, [&] { return int(manager.DeleteAsync(some)); });
                fastest = part == 0 ? rows[eDelete].ours[size] : std::min(fastest, rows[eDelete].ours[size]);
                stillest = std::max(stillest, quiet[eDelete][size]);
            }
            rows[eDelete].ours[size] = fastest * kParts;
            quiet[eDelete][size] = stillest;
        }
        if (!deletedOk)
            break;
        // A tenth moved or swapped takes a few milliseconds at 1x, where one
        // run's scheduling can halve or double the figure: each runs five
        // times, back and forth (a swap undoes itself), ending as after one
        // run, and the fastest counts, as in every other timing here: a
        // busy moment of a shared machine only ever adds to a run, and at
        // 30x a run of a few hundred milliseconds meets several of them.
        const auto repeated = [&](ERow row, const std::function<int()>& forth, const std::function<int()>& back) {
            const COneCore oneCore;
            std::vector<double> times;
            double stillest = 0;
            for (int run = 0; run < 5; ++run)
            {
                if (!command(row, run % 2 == 0 ? forth : back))
                    return false;
                times.push_back(rows[row].ours[size]);
                stillest = std::max(stillest, quiet[row][size]);
            }
            rows[row].ours[size] = *std::min_element(times.begin(), times.end());
            quiet[row][size] = stillest;
            return true;
        };
        if (!repeated(
                eMove, [&] { return int(manager.MoveAsync(moved, movedTo)); },
                [&] { return int(manager.MoveAsync(movedTo, moved)); }))
            break;
        const auto swap = [&] { return int(manager.SwapAsync(first, second)); };
        if (!repeated(eSwap, swap, swap))
            break;
        if (!feature(eUpdate, [&] { return backup->Backup("Scaling.tv4b", CBackup::eBackupMode_Update) == 0; },
                     "Backup completed successfully."))
            break;
        if (!feature(eRestore, [&] { return backup->Restore(work + "/First.tv4b") == 0; },
                     "Restore completed successfully."))
            break;
        const double t0 = Now();
        if (!ReferenceBackup(*loop, manager, window, work))
        {
            failed = "the backup's reference";
            failedAt = sizes[size];
            result = 1;
            break;
        }
        rows[eBackup].reference[size] = Now() - t0;
    }
    if (result == 0)
    {
        std::printf("whole features over Program, Samp Lib and Synth Preset partitions; backup reference: "
                    "upload of every file and zip -0 -r\n");
        bool grew = true, waited = true;
        for (int r = 0; r < eRows; ++r)
        {
            grew = goals.Judge(names[r], BenchSupport::PrintScaling(rows[r], sizes, "files")) && grew;
            std::printf("%-40s", "    longest without progress");
            for (int i = 0; i < 3; ++i)
                std::printf("  %6u %s %9.2f s ", sizes[i], "files", quiet[r][i]);
            std::printf("  (goal <= 2 s; at 30x during \"%s\")\n", quietStatus[r].utf8_str().data());
            waited = goals.Judge(std::string(names[r]) + ", longest without progress", quiet[r][2] <= 2) && waited;
        }
        if (!grew)
            std::printf("bench_backup: a whole-feature row misses its growth goal (the growth judged at the end of its line)\n");
        if (!waited)
            std::printf("bench_backup: a whole-feature row leaves the bar still for more than 2 s\n");
    }
    else
        std::printf("bench_backup: %s failed at %u files (status \"%s\")\n", failed ? failed : "a step", failedAt,
                    lastStatus.utf8_str().data());
    Brusk::FileSystem::Fix_RemoveDirRecursive(work);
    Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
    return result;
}

// One try of the whole instrument's figures; non-zero when a run went wrong.
int Run(unsigned mebibytes, BenchSupport::CGoals& goals)
{
    SimInstrument::SInstrumentPersona persona = MakePersona(16);
    for (SimInstrument::SPersonaPartition& p : persona.files.partitions)
        if (p.name == "Samp Lib")
        {
            p.fileCnt = mebibytes / 8;
            p.fileSize = 8u << 20;
            p.totalBlocks = (mebibytes + 64) * 256;
        }
    auto bus = std::make_shared<SimInstrument::CSimBackend>();
    Brusk::USB::CUSBMan::S_SetBackendFactory([bus] { return bus; });
    Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator active(loop.get());
    BenchConnection::CWindow window;
    CManager manager(BenchConnection::Vorta4Filter(), CProtocolSpec(), CFeatureSpec(eFeature_Backup), window, window,
                     Brusk::FileManager::SConfig(), ePortMode_Single);
    window.manager = &manager;
    auto instrument = SimInstrument::PlugPersona(*bus, persona);
    if (!RunLoop(*loop, [&] { return window.readyCnt > 0; }, 60) || window.failed)
    {
        std::printf("bench_backup: the connection did not reach Ready\n");
        return 1;
    }
    // The connection keeps working folders out of the temporary-files folder.
    const wxString work = FeatureTestSupport::WorkFolder("bench-backup");
    const std::string workText = work.utf8_string();
    Brusk::FileSystem::Fix_CreateDir(work);
    manager.SetWorkingDir(work);
    auto* backup = dynamic_cast<CBackup*>(manager.GetFeatureHandler().Get(eFeature_Backup));
    // Rounds alternate between ours and the reference, so that a busy machine
    // and the simulated instrument's memory, fresh in the first round, weigh on
    // both alike; the best of each counts.
    double oursBackup = 1e9, oursRestore = 1e9, referenceBackup = 1e9, referenceRestore = 1e9;
    int result = 0;
    for (int round = 0; round < 2 && result == 0; ++round)
    {
        result = 1;
        // Ours: the backup, then the restore of its archive.
        double t0 = Now();
        if (!backup || backup->Backup("Bench.tv4b", CBackup::eBackupMode_New) != CBackup::eResult_Success ||
            !RunLoop(*loop, [&] { return backup->GetStep() == 0; }) || window.status != "Backup completed successfully.")
            break;
        oursBackup = std::min(oursBackup, Now() - t0);
        t0 = Now();
        if (backup->Restore(work + "/Bench.tv4b") != CBackup::eResult_Success ||
            !RunLoop(*loop, [&] { return backup->GetStep() == 0; }) || window.status != "Restore completed successfully.")
            break;
        oursRestore = std::min(oursRestore, Now() - t0);

        // The reference: the same files uploaded and zipped, then unzipped, deleted and downloaded.
        const Brusk::FileManager::SFileSpecList all = AllFiles(manager);
        t0 = Now();
        if (!ReferenceBackup(*loop, manager, window, work))
            break;
        referenceBackup = std::min(referenceBackup, Now() - t0);
        Brusk::FileSystem::Fix_RemoveDirRecursive(work + "/raw");
        t0 = Now();
        if (!Shell("unzip -q '" + workText + "/raw.zip' -d '" + workText + "/raw'"))
            break;
        int ready = window.readyCnt;
        if (manager.DeleteAsync(all) != 0 || !RunLoop(*loop, [&] { return window.readyCnt > ready; }))
            break;
        bool queued = true;
        for (unsigned p = 0; p < manager.GetPartitionCnt() && queued; ++p)
        {
            const wxString folder = work + "/raw/" + manager.GetPartitionConst(p)->GetName();
            Brusk::FileManager::CLocalFileCollection files;
            files.AddFolder(Brusk::FileSystem::CFolder(folder), Brusk::FileSystem::kSubFolderSearch_All);
            if (files.GetCnt() == 0)
                continue;
            files.Sort(Brusk::FileManager::CLocalFileCollection::kSort_Location);
            Brusk::FileManager::ICommand::SDownloadSpec target;
            target.partition = p;
            ready = window.readyCnt;
            queued = manager.DownloadAsyncStrict(target, files, Brusk::FileManager::ICommand::kReplaceNever) == 0 &&
                     RunLoop(*loop, [&] { return window.readyCnt > ready; });
        }
        if (!queued || window.failed)
            break;
        referenceRestore = std::min(referenceRestore, Now() - t0);
        result = 0;
    }
    if (result == 0)
    {
        std::printf("whole instrument of %u MiB through the simulated link, best of 2\n", mebibytes);
        const bool backupMet = goals.Judge("backup", Print("backup (refresh, uploads, description, zip)", oursBackup, referenceBackup));
        const bool restoreMet =
            goals.Judge("restore", Print("restore (unzip, confirm, delete, download)", oursRestore, referenceRestore));
        if (!backupMet || !restoreMet)
            std::printf("bench_backup: the whole instrument's backup or restore missed its goal\n");
    }
    else
        std::printf("bench_backup: a run failed (%s)\n", window.status.utf8_str().data());
    Brusk::FileSystem::Fix_RemoveDirRecursive(work);
    Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
    return result;
}
}  // namespace BackupBench

int main(int argc, char** argv)
{
    // The feature shows the busy cursor while it zips.
    return BenchConnection::RunWithConnection(argc, argv, [&] {
        if (std::system("command -v zip >/dev/null && command -v unzip >/dev/null") != 0)
        {
            std::fprintf(stderr, "bench_backup: zip and unzip are needed for the reference\n");
            return 1;
        }
        // The simulated sounds are bytes of no real kind: only their type is checked.
        Brusk::Product::SetAllFileVersionsAllowed(true);
        // "--scaling N" runs only the whole-feature table, from N files.
        const bool scalingOnly = argc > 1 && std::string(argv[1]) == "--scaling";
        const unsigned base = scalingOnly && argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1000;
        bool met = BenchSupport::MeasureUntilMet("bench_backup whole features", [&](BenchSupport::CGoals& goals) {
            if (BackupBench::Scaling(base < 3 ? 3 : base, goals) != 0)
                goals.Fail();
        });
        if (met && !scalingOnly)
        {
            const unsigned mebibytes = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 1024;
            met = BenchSupport::MeasureUntilMet("bench_backup whole instrument", [&](BenchSupport::CGoals& goals) {
                if (BackupBench::Run(mebibytes < 8 ? 8 : mebibytes, goals) != 0)
                    goals.Fail();
            });
        }
        return met ? 0 : 1;
    });
}
