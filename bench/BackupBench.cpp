// Backup and restore of a whole instrument through the connection and the
// simulated link, beside the raw transfers of the same bytes plus an outside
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
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Feature/tests/WorkFolder.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/USB/USBMan.h"
#include "bench/BenchConnection.h"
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
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace BackupBench
{
using namespace Brusk::ProtocolManager;
using Brusk::FileManager::Feature::CBackup;

// A whole instrument takes a while: every wait allows 20 minutes.
bool RunLoop(wxEventLoopBase& loop, const std::function<bool()>& done, double timeoutSeconds = 1200)
{
    return BenchConnection::RunLoop(loop, done, timeoutSeconds);
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

void Print(const char* what, double ours, double reference)
{
    std::printf("%-44s %9.1f ms   reference %9.1f ms   ratio %5.2f (goal at most 1.2)\n", what, ours * 1e3,
                reference * 1e3, ours / reference);
}

int Run(unsigned mebibytes)
{
    SimInstrument::SInstrumentPersona persona = SimInstrument::MakeVorta4Persona(16);
    auto& partitions = persona.files.partitions;
    std::erase_if(partitions, [](const auto& p) { return p.name == "Piano"; });
    for (SimInstrument::SPersonaPartition& p : partitions)
    {
        p.fileType = p.name == "Program"    ? Brusk::FileSystem::CFileType(wxS("tv4p")).GetType()
                     : p.name == "Samp Lib" ? Brusk::FileSystem::CFileType::s_kTSMP.GetType()
                                            : Brusk::FileSystem::CFileType(wxS("tv4y")).GetType();
        if (p.name == "Samp Lib")
        {
            p.fileCnt = mebibytes / 8;
            p.fileSize = 8u << 20;
            p.totalBlocks = (mebibytes + 64) * 256;
        }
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
        Brusk::FileManager::SFileSpecList all;
        for (unsigned p = 0; p < manager.GetPartitionCnt(); ++p)
            if (const Brusk::FileManager::CPartition* image = manager.GetPartitionConst(p))
                for (auto it = image->Begin(); it != image->End(); ++it)
                    all.push_back(it->second->GetSpec());
        Brusk::FileSystem::Fix_RemoveDirRecursive(work + "/raw");
        Brusk::FileSystem::Fix_CreateDir(work + "/raw");
        Brusk::FileSystem::Fix_RemoveFile(work + "/raw.zip");
        int ready = window.readyCnt;
        t0 = Now();
        if (manager.UploadAsync(all, Brusk::FileManager::ICommand::kFolderModeBankName,
                                Brusk::FileSystem::CFolder(work + "/raw")) != 0 ||
            !RunLoop(*loop, [&] { return window.readyCnt > ready; }) || window.failed ||
            !Shell("cd '" + workText + "/raw' && zip -q -0 -r ../raw.zip ."))
            break;
        referenceBackup = std::min(referenceBackup, Now() - t0);
        Brusk::FileSystem::Fix_RemoveDirRecursive(work + "/raw");
        t0 = Now();
        if (!Shell("unzip -q '" + workText + "/raw.zip' -d '" + workText + "/raw'"))
            break;
        ready = window.readyCnt;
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
        Print("backup (refresh, uploads, description, zip)", oursBackup, referenceBackup);
        Print("restore (unzip, confirm, delete, download)", oursRestore, referenceRestore);
    }
    if (result != 0)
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
        const unsigned mebibytes = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 1024;
        return BackupBench::Run(mebibytes < 8 ? 8 : mebibytes);
    });
}
