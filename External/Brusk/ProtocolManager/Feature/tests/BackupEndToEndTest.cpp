// The backup feature through the real connection against a simulated
// instrument: backup, update and restore round trips, failures on the way,
// hostile names, and archives other zip tools read and write.
#include "External/Brusk/FileManager/Feature/Backup.h"
#include "External/Brusk/FileManager/Feature/DlgBackupContents.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/FileType.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Feature/tests/FeatureFixture.h"
#include "External/Brusk/ProtocolManager/Feature/tests/WorkFolder.h"
#include "External/Brusk/Zip/Archive.h"
#include "tests/SimInstrument/FileSystem/SimFileSystem.h"
#include "tests/SimInstrument/Plug/Scramble.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace Brusk::ProtocolManager;
using Brusk::FileManager::Feature::CBackup;
using Brusk::FileManager::Feature::CFeatureBase;
using UsbTestSupport::RunUntil;

namespace SimInstrument
{
void PrintTo(const SSnapshotFile& file, std::ostream* out)
{
    *out << file.name << " (" << file.data.size() << " bytes, sum " << std::accumulate(file.data.begin(), file.data.end(), 0u)
         << ")";
}
}  // namespace SimInstrument

namespace BackupEndToEndTests
{
using FeatureEndToEndTests::Log;

using CWindow = FeatureEndToEndTests::CLogWindow;

// A connection whose file manager refuses swaps, as a busy one would.
class CRefusingManager : public CManager
{
public:
    using CManager::CManager;
    EResult SwapAsync(Brusk::FileManager::SFileSpecList const& first,
                      Brusk::FileManager::SFileSpecList const& second) override
    {
        return refuseSwaps ? kResult_NotAllowed : CManager::SwapAsync(first, second);
    }
    bool refuseSwaps = false;
};

class BackupEndToEnd : public FeatureEndToEndTests::CConnectedTestOf<CWindow>
{
protected:
    void SetUp() override
    {
        CConnectedTestOf::SetUp();
        Brusk::FileSystem::Fix_CreateDir(folder);
        // The simulated files are bytes of no real kind: only their type is checked.
        Brusk::Product::SetAllFileVersionsAllowed(true);
        CFeatureBase::S_SetModalHookForTests([this](CFeatureBase&, wxDialog& dialog) {
            boxes.push_back(dialog.GetTitle().utf8_string());
            if (dynamic_cast<Brusk::FileManager::Feature::CDlgBackupContents*>(&dialog))
            {
                if (onContents)
                    onContents();
                return contentsAnswer;
            }
            if (auto* chooser = dynamic_cast<wxFileDialog*>(&dialog))
            {
                if (chosen.empty())
                    return int(wxID_CANCEL);
                // The native chooser takes the path from its own widget, a little later.
                chooser->SetPath(chosen);
                for (wxStopWatch watch; chooser->GetPath() != chosen && watch.Time() < 20000;)
                    wxYield();
            }
            return int(wxID_OK);
        });
    }
    void TearDown() override
    {
        CConnectedTestOf::TearDown();
        refusing = nullptr;
        Brusk::FileSystem::Fix_RemoveDirRecursive(folder);
        Brusk::Product::SetAllFileVersionsAllowed(false);
    }

    // A Vorta 4 of six files per partition (no Piano); byName: partitions of unique
    // names compared by date, which the backup matches by name.
    CBackup& Connect(bool byName, const std::function<void(SimInstrument::SInstrumentPersona&)>& edit = {})
    {
        SimInstrument::SInstrumentPersona persona = SimInstrument::MakeVorta4Persona(6);
        // Program and Synth Preset, holding files of the kinds the model gives them.
        auto& partitions = persona.files.partitions;
        std::erase_if(partitions, [](const auto& p) { return p.name == "Piano"; });
        for (SimInstrument::SPersonaPartition& partition : partitions)
        {
            partition.compareByDate = byName;
            partition.fileType = partition.name == "Program"    ? Brusk::FileSystem::CFileType(wxS("tv4p")).GetType()
                                 : partition.name == "Samp Lib" ? Brusk::FileSystem::CFileType::s_kTSMP.GetType()
                                                                : Brusk::FileSystem::CFileType(wxS("tv4y")).GetType();
        }
        if (edit)
            edit(persona);
        const Brusk::USB::CDeviceSpec filter(std::vector<Pellix::EInstrumentId>{Pellix::EInstrumentId(46)},
                                             Pellix::USB::eInterfaceType_Any);
        auto connection = std::make_unique<CRefusingManager>(filter, CProtocolSpec(), CFeatureSpec(eFeature_Backup),
                                                             window, window, Brusk::FileManager::SConfig(), ePortMode_Single);
        refusing = connection.get();
        manager = std::move(connection);
        window.manager = manager.get();
        instrument = SimInstrument::PlugPersona(*bus, persona);
        EXPECT_TRUE(RunUntil([&] { return window.Has("ready 0"); }, longest));
        if (giveWorkingDir)
        {
            manager->SetWorkingDir(folder);
            EXPECT_EQ(manager->GetWorkingDir(), folder);
        }
        auto* backup = dynamic_cast<CBackup*>(manager->GetFeatureHandler().Get(eFeature_Backup));
        EXPECT_NE(backup, nullptr);
        return *backup;
    }
    SimInstrument::CSimFileTransfer& Files() { return *instrument->FileSystem(); }
    // Scrambled in the tests: its dates tell changed files apart.
    unsigned SampLib() const
    {
        for (unsigned p = 0; p < manager->GetPartitionCnt(); ++p)
            if (manager->GetPartitionConst(p)->GetName() == "Samp Lib")
                return p;
        ADD_FAILURE() << "no Samp Lib";
        return 0;
    }
    std::vector<SimInstrument::CSnapshot> Snapshots()
    {
        std::vector<SimInstrument::CSnapshot> all;
        for (unsigned p = 0; p < manager->GetPartitionCnt(); ++p)
            all.push_back(SimInstrument::TakeSnapshot(Files(), p));
        return all;
    }
    // The names of the files that stood in `before` and stand nowhere in the
    // same partition of `after`.
    static std::vector<std::string> LostNames(const std::vector<SimInstrument::CSnapshot>& before,
                                              const std::vector<SimInstrument::CSnapshot>& after)
    {
        std::vector<std::string> lost;
        for (size_t p = 0; p < before.size() && p < after.size(); ++p)
        {
            std::set<std::string> now;
            for (const auto& [at, file] : after[p])
                now.insert(file.name);
            for (const auto& [at, file] : before[p])
                if (!now.count(file.name))
                    lost.push_back(file.name);
        }
        return lost;
    }
    // Whether a line of the window's log names the file in quotes.
    bool Named(const std::string& name) const
    {
        return std::any_of(window.log.begin(), window.log.end(),
                           [&](const std::string& e) { return e.find("\"" + name + "\"") != std::string::npos; });
    }
    // Runs until the feature is idle again; true when it ended with the status.
    bool Finish(CBackup& backup, const std::string& status, long timeoutMs = 20000)
    {
        const bool idle = RunUntil([&] { return backup.GetStep() == 0; }, timeoutMs);
        return idle && window.Has(status);
    }
    wxString Archive(const char* name = "Backup.tv4b") const { return folder + "/" + name; }
    unsigned Uploads() const
    {
        unsigned n = 0;
        for (const SimInstrument::SRequestLog& entry : instrument->FileSystem()->GetLog())
            n += entry.id == Pellix::Protocol::FileTransfer::eReqFileOpen;
        return n;
    }

    CRefusingManager* refusing = nullptr;
    const wxString folder = FeatureTestSupport::WorkFolder("backup-e2e");
    Log boxes;
    int contentsAnswer = wxID_OK;
    // Done while the restore's contents dialog is shown.
    std::function<void()> onContents;
    // The path the backup and restore choosers answer with; empty: they are cancelled.
    wxString chosen;
    bool giveWorkingDir = true;
    // The longest wait for a whole step of the connection or the feature.
    long longest = 20000;
};

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const wxString& path)
{
    wxFFile file(path, "rb");
    Bytes bytes(file.IsOpened() ? size_t(file.Length()) : 0);
    if (!bytes.empty() && file.Read(bytes.data(), bytes.size()) != bytes.size())
        bytes.clear();
    return bytes;
}

bool WriteAll(const wxString& path, const Bytes& bytes)
{
    wxFFile file(path, "wb");
    return file.IsOpened() && file.Write(bytes.data(), bytes.size()) == bytes.size() && file.Close();
}

bool HaveTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }
}  // namespace BackupEndToEndTests

using namespace BackupEndToEndTests;

TEST_F(BackupEndToEnd, BackupScrambleRestoreGivesTheSameBytes)
{
    struct SCase
    {
        const char* name;
        bool byName;
        bool over4GiB;  // the sounds' partition
    };
    const SCase cases[] = {
        {"files matched by name", true, false},
        {"partitions written whole", false, false},
        {"a sounds partition of more than 4 GiB", true, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool byName = c.byName;
        CBackup& backup = Connect(byName, [&](SimInstrument::SInstrumentPersona& persona) {
            for (SimInstrument::SPersonaPartition& partition : persona.files.partitions)
                if (c.over4GiB && partition.name == "Samp Lib")
                    SimInstrument::MakeOver4GiB(partition);
        });
        if (c.over4GiB)
        {
            const auto& info = manager->GetPartitionConst(SampLib())->GetInfo();
            EXPECT_GT(uint64_t(info.m_freeBlocks + info.m_usedBlocks + info.m_deletedBlocks) * info.m_props.m_blockSize,
                      uint64_t(4) << 30);
        }
        ASSERT_FALSE(backup.GetConfig().partitions.empty());
        const bool wantMode = !byName;
        for (const CBackup::SRegPartition& reg : backup.GetConfig().partitions)
            EXPECT_EQ(reg.mode == CBackup::eMode_Other, wantMode) << reg.partition;
        const auto before = Snapshots();
        ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
        EXPECT_EQ(backup.Backup("Other.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Busy);
        ASSERT_TRUE(Finish(backup, "Backup completed successfully.")) << window.Tail();
        ASSERT_TRUE(Brusk::FileSystem::Fix_DoesFileExist(Archive()));
        if (HaveTool("unzip"))
            EXPECT_EQ(std::system(("unzip -tq '" + Archive().utf8_string() + "' >/dev/null").c_str()), 0);

        SimInstrument::Scramble(Files(), SampLib());
        ASSERT_NE(Snapshots(), before);
        ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
        ASSERT_TRUE(Finish(backup, "Restore completed successfully.")) << window.Tail();
        EXPECT_EQ(Snapshots(), before);
        EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Restore"), boxes.end()) << "the contents were confirmed";

        window.log.clear();
        ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
        if (byName)
            EXPECT_TRUE(Finish(backup, "Restore completed: Instrument is up to date."))
                << window.Tail();
        else
            EXPECT_TRUE(Finish(backup, "Restore completed successfully."));
        EXPECT_EQ(Snapshots(), before);
        TearDown();
        SetUp();
        window.log.clear();
        boxes.clear();
    }
}

// A sample edited on the instrument after the backup comes back from it
// where the sounds' partition has no room for both copies: every place is
// taken, or fewer blocks are free than the sample takes. The restore's size
// check and the download agree that the edited sample's own place and blocks
// make way for the backed-up one.
TEST_F(BackupEndToEnd, AnEditedSampleComesBackIntoANearlyFullPartition)
{
    constexpr uint32_t kSampleBlocks = 3;
    struct SCase
    {
        const char* name;
        uint32_t places;
        uint32_t freeBlocks;
        bool eraseSupported;
    };
    const SCase cases[] = {
        {"every place taken", 6, 100, true},
        {"one block free, erase supported", 10, 1, true},
        {"one block free, without erase", 10, 1, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBackup& backup = Connect(true, [&](SimInstrument::SInstrumentPersona& persona) {
            for (SimInstrument::SPersonaPartition& partition : persona.files.partitions)
                if (partition.name == "Samp Lib")
                {
                    partition.banks = {{"Samples", c.places}};
                    partition.fileSize = kSampleBlocks * partition.blockSize - partition.fileOverhead;
                    partition.totalBlocks = 6 * kSampleBlocks + c.freeBlocks;
                    partition.eraseSupported = c.eraseSupported;
                }
        });
        const auto before = Snapshots();
        ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
        ASSERT_TRUE(Finish(backup, "Backup completed successfully.")) << window.Tail();
        SimInstrument::Edit(Files(), SampLib(), 0, 0);
        ASSERT_NE(Snapshots(), before);
        ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
        ASSERT_TRUE(Finish(backup, "Restore completed successfully.")) << window.Tail();
        EXPECT_EQ(Snapshots(), before);
        TearDown();
        SetUp();
        window.log.clear();
        boxes.clear();
    }
}

TEST_F(BackupEndToEnd, ThousandsOfFilesComeBackAfterAWipe)
{
    // An instrument of 20,000 files with KORVALO_LONG_TESTS set (about ten
    // minutes under the address checker), of 600 in the suite.
    const uint32_t total = std::getenv("KORVALO_LONG_TESTS") ? 20000 : 600;
    longest = 1800000;
    CBackup& backup = Connect(false, [&](SimInstrument::SInstrumentPersona& persona) {
        auto& partitions = persona.files.partitions;
        const uint32_t count = uint32_t(partitions.size());
        for (uint32_t p = 0; p < count; ++p)
        {
            SimInstrument::SPersonaPartition& partition = partitions[p];
            partition.fileCnt = total / count + (p < total % count ? 1 : 0);
            const std::string prefix = partition.banks[0].name.substr(0, partition.banks[0].name.rfind(' '));
            partition.banks.clear();
            for (uint32_t b = 0; b * 1000 < partition.fileCnt; ++b)
                partition.banks.push_back({prefix + " " + std::to_string(b + 1), 1000});
            partition.fileSize = 96;
            // Files of several versions and categories, so that each field is told apart.
            partition.content = [&partition](uint32_t index, unsigned, unsigned) {
                SimInstrument::SPersonaFile file;
                file.data.resize(partition.fileSize);
                // Bytes of their own: the instrument knows a file's version by them.
                for (uint32_t i = 0; i < partition.fileSize; ++i)
                    file.data[i] = uint8_t(i < 4 ? index >> (8 * i) : (index * 131 + i * 7) & 0xFF);
                file.version = 1 + index % 5;
                file.category = partition.name == "Samp Lib" ? SimInstrument::SimFT::kNone : index % 3;
                return file;
            };
        }
    });
    std::vector<unsigned> parts(manager->GetPartitionCnt());
    std::iota(parts.begin(), parts.end(), 0u);
    const SimInstrument::CKept before = SimInstrument::TakeKept(Files(), parts);
    ASSERT_EQ(before.size(), size_t(total));
    const wxStopWatch clock;
    ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Backup completed successfully.", longest)) << window.Tail();
    const long backedUp = clock.Time();

    // Wiped at the panel, which reports every partition changed.
    {
        std::lock_guard lock(Files().Lock());
        for (unsigned p : parts)
            for (SimInstrument::SSimBank& bank : Files().Partition(p).banks)
                bank.files.clear();
    }
    for (unsigned p : parts)
        Files().NotifyPartition(p);
    ASSERT_TRUE(RunUntil([&] {
        for (unsigned p : parts)
            if (manager->GetPartitionConst(p)->GetFileCnt() != 0)
                return false;
        return manager->IsIdle();
    }, longest));
    ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Restore completed successfully.", longest)) << window.Tail();
    std::printf("%zu files: backup %.1f s, backup and restore %.1f s\n", before.size(), backedUp / 1000.0,
                clock.Time() / 1000.0);
    const std::vector<std::string> differences = SimInstrument::KeptDifferences(before, SimInstrument::TakeKept(Files(), parts));
    EXPECT_TRUE(differences.empty()) << differences.size() << " differences, the first: " << differences.front();
}

TEST_F(BackupEndToEnd, UpdateUploadsOnlyWhatChanged)
{
    CBackup& backup = Connect(true);
    ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Backup completed successfully."));

    // Nothing changed: the archive is written anew without any upload.
    Files().ClearLog();
    window.log.clear();
    ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_Update), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Backup completed successfully.")) << window.Tail();
    EXPECT_EQ(Uploads(), 0u);

    // Swapped and moved files keep their copies with new headers; the changed and the new file are uploaded.
    SimInstrument::Scramble(Files(), SampLib());
    const auto scrambled = Snapshots();
    Files().ClearLog();
    ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_Update), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Backup completed successfully.")) << window.Tail();
    EXPECT_EQ(Uploads(), 2u);

    // The updated archive describes the scrambled instrument exactly.
    window.log.clear();
    ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
    EXPECT_TRUE(Finish(backup, "Restore completed: Instrument is up to date.")) << window.Tail();
    EXPECT_EQ(Snapshots(), scrambled);
}

// A backup archive dropped while the restore shows its contents is refused as
// busy, and the user is told so; the restore goes on.
TEST_F(BackupEndToEnd, AnArchiveDroppedWhileTheRestoreAsksIsRefusedAsBusy)
{
    CBackup& backup = Connect(true);
    ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Backup completed successfully."));
    wxString box;
    Brusk::FileManager::ICommand::EResult dropped = Brusk::FileManager::ICommand::kResult_GenericError;
    onContents = [&] {
        Brusk::FileManager::CLocalFileCollection files;
        files.Add(Brusk::FileManager::CLocalFile::S_GetPtr(Archive()));
        EXPECT_EQ(manager->GetState(), CManager::eState_Idle);
        dropped = manager->DownloadAsyncEx({0, 0xFFFFFFFF, 0xFFFFFFFF}, files, Brusk::FileManager::ICommand::kReplaceNever);
    };
    window.log.clear();
    wxTEST_DIALOG(
        {
            ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
            EXPECT_TRUE(Finish(backup, "Restore completed: Instrument is up to date.")) << window.Tail();
        },
        FeatureEndToEndTests::CExpectMessage(&box).Optional());
    EXPECT_EQ(dropped, Brusk::FileManager::ICommand::kResult_Success);
    EXPECT_TRUE(box.StartsWith("The Restore operation cannot be started right now.")) << box;
}

TEST_F(BackupEndToEnd, TheBarMovesWhileTheUnpackedFilesAreRead)
{
    CBackup& backup = Connect(true);
    ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Backup completed successfully."));

    // The status shown at each move of the bar.
    std::vector<std::string> shown;
    window.cancel = [&] {
        shown.push_back(window.log.empty() ? std::string() : window.log.back());
        return 0;
    };
    const auto movesDuring = [&](const std::string& status) { return std::count(shown.begin(), shown.end(), status); };
    SimInstrument::Scramble(Files(), SampLib());
    ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_Update), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Backup completed successfully.")) << window.Tail();
    // Every partition's unpacked files are compared with the instrument's.
    EXPECT_GE(movesDuring("Building file list..."), long(manager->GetPartitionCnt()));

    shown.clear();
    SimInstrument::Scramble(Files(), SampLib());
    ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Restore completed successfully.")) << window.Tail();
    EXPECT_GE(movesDuring("Preparing restore..."), long(manager->GetPartitionCnt()));
    window.cancel = nullptr;
}

TEST_F(BackupEndToEnd, TheBarMovesWhileTheRestoreDeletes)
{
    // Partitions written whole: the restore deletes every file before the downloads.
    CBackup& backup = Connect(false);
    ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Backup completed successfully."));

    using Pellix::Protocol::FileTransfer::eReqFileCreate;
    using Pellix::Protocol::FileTransfer::eReqFileDelete;
    // The deletes asked for before the first download.
    const auto deletesFirst = [&] {
        size_t deletes = 0;
        for (const SimInstrument::SRequestLog& entry : Files().GetLog())
        {
            if (entry.id == eReqFileCreate)
                break;
            deletes += entry.id == eReqFileDelete;
        }
        return deletes;
    };
    // The bar at each report made after a delete and before the first download.
    std::set<double> whileDeleting;
    window.cancel = [&] {
        const auto log = Files().GetLog();
        const bool downloading = std::any_of(log.begin(), log.end(), [](const auto& e) { return e.id == eReqFileCreate; });
        if (!downloading && deletesFirst() > 0)
            whileDeleting.insert(window.percent);
        return 0;
    };
    Files().ClearLog();
    ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Restore completed successfully.")) << window.Tail();
    window.cancel = nullptr;
    const size_t deletes = deletesFirst();
    ASSERT_GE(deletes, 3u);
    // One step of the bar for each delete.
    EXPECT_GE(whileDeleting.size(), deletes - 1);
}

// A restore whose erase, or whose first new file, fails after it deleted
// files it was to write again: every such file is named, with the archive
// that still holds it, whether the partitions are matched by name or
// written whole, and also when the cable is pulled at the erase.
TEST_F(BackupEndToEnd, AFailedRestoreNamesWhatItDeletedAndDidNotWrite)
{
    using SimInstrument::SimFT::eReqEraseBlock;
    using SimInstrument::SimFT::eReqFileCreate;
    struct SCase
    {
        const char* name;
        bool byName;
        SimInstrument::SimFT::EMsgID request;
        SimInstrument::EFault fault;
    };
    const SCase cases[] = {
        {"by name, the erase refused", true, eReqEraseBlock, SimInstrument::EFault::eRefuse},
        {"written whole, the erase refused", false, eReqEraseBlock, SimInstrument::EFault::eRefuse},
        {"written whole, the first create refused", false, eReqFileCreate, SimInstrument::EFault::eRefuse},
        {"written whole, unplugged at the erase", false, eReqEraseBlock, SimInstrument::EFault::eDisconnect},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBackup& backup = Connect(c.byName, [](SimInstrument::SInstrumentPersona& persona) {
            FeatureEndToEndTests::SamplesThatNeedAnErase(persona, 10);
        });
        ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
        ASSERT_TRUE(Finish(backup, "Backup completed successfully.")) << window.Tail();
        if (c.byName)
            SimInstrument::Edit(Files(), SampLib(), 0, 0);
        const auto before = Snapshots();
        SimInstrument::SFaultRule rule;
        rule.kind = c.fault;
        rule.result = SimInstrument::SimFT::eInternalError;
        Files().AddFault(c.request, rule);
        window.log.clear();
        ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
        // The feature goes with the connection: only what it reported is looked at.
        if (c.fault == SimInstrument::EFault::eDisconnect)
            ASSERT_TRUE(RunUntil(
                [&] {
                    return window.Has("closed") || window.HasPrefix("Restore not completed: ") ||
                           window.HasPrefix("Backup/restore not completed: ");
                },
                longest))
                << window.Tail();
        else
            ASSERT_TRUE(RunUntil([&] { return backup.GetStep() == 0; }, longest)) << window.Tail();
        Files().ClearFaults();
        std::vector<SimInstrument::CSnapshot> after;
        for (unsigned p = 0; p < Files().PartitionCnt(); ++p)
            after.push_back(SimInstrument::TakeSnapshot(Files(), p));
        const std::vector<std::string> lost = LostNames(before, after);
        ASSERT_FALSE(lost.empty()) << "the restore was to delete files before the fault" << window.Tail();
        for (const std::string& name : lost)
            EXPECT_TRUE(Named(name)) << name << window.Tail();
        EXPECT_TRUE(std::any_of(window.log.begin(), window.log.end(), [&](const std::string& e) {
            return e.find("The backup archive \"Backup.tv4b\" still holds") != std::string::npos;
        })) << window.Tail();
        TearDown();
        SetUp();
        window.log.clear();
        boxes.clear();
    }
}

// A restore while the instrument refuses the details of the partitions'
// files, read again or not: the listing keeps them under the unread name,
// which no file of the archive has. Matched by name, such files would be
// deleted as files the archive does not hold, and a failure of the next new
// file would leave them deleted and unnamed. The restore stops before it
// changes anything, with the reason in a box; nothing is lost unnamed.
TEST_F(BackupEndToEnd, ARestoreOverFilesWhoseDetailsWereRefusedStopsWithTheReason)
{
    for (const bool byName : {true, false})
    {
        SCOPED_TRACE(byName ? "matched by name" : "written whole");
        CBackup& backup = Connect(byName);
        ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
        ASSERT_TRUE(Finish(backup, "Backup completed successfully.")) << window.Tail();
        const auto before = Snapshots();
        SimInstrument::SFaultRule unread;
        unread.times = -1;
        Files().AddFault(SimInstrument::SimFT::eQryFileInfo, unread);
        Files().AddFault(SimInstrument::SimFT::eReqFileCreate, SimInstrument::SFaultRule{});
        window.log.clear();
        ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
        ASSERT_TRUE(RunUntil([&] { return backup.GetStep() == 0; }, longest)) << window.Tail();
        Files().ClearFaults();
        EXPECT_FALSE(window.Has("Restore completed successfully.")) << window.Tail();
        const auto after = Snapshots();
        for (const std::string& name : LostNames(before, after))
            EXPECT_TRUE(Named(name)) << name << window.Tail();
        EXPECT_EQ(after, before) << window.Tail();
        EXPECT_TRUE(std::any_of(window.log.begin(), window.log.end(), [&](const std::string& e) {
            return e.rfind("dialog Restore Failed: ", 0) == 0 && e.find("did not give the details") != std::string::npos;
        })) << window.Tail();
        TearDown();
        SetUp();
        window.log.clear();
        boxes.clear();
    }
}

TEST_F(BackupEndToEnd, FailuresOnTheWay)
{
    CBackup& backup = Connect(true);
    ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Backup completed successfully."));
    const wxDateTime written = Brusk::FileSystem::Fix_GetModificationTime(Archive());

    // Cancelled while zipping: the old archive stays whole.
    window.log.clear();
    window.cancel = [&] { return window.Has("Finishing backup...") ? 1 : 0; };
    ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
    EXPECT_TRUE(Finish(backup, "Backup not completed: Unable to create backup archive."))
        << window.Tail();
    window.cancel = {};
    EXPECT_EQ(Brusk::FileSystem::Fix_GetModificationTime(Archive()), written);
    EXPECT_TRUE(Brusk::FileSystem::Fix_DoesFileExist(Archive()));

    // The contents dialog declined: nothing happens on the instrument.
    SimInstrument::Scramble(Files(), SampLib());
    const auto scrambled = Snapshots();
    contentsAnswer = wxID_CANCEL;
    ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
    EXPECT_TRUE(Finish(backup, "Restore not completed: Cancelled"));
    EXPECT_EQ(Snapshots(), scrambled);
    contentsAnswer = wxID_OK;

    // A refused swap aborts the whole locked batch.
    refusing->refuseSwaps = true;
    Files().ClearLog();
    ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
    ASSERT_TRUE(RunUntil([&] { return backup.GetStep() == 0; }));
    EXPECT_TRUE(window.HasPrefix("dialog Restore Error: Unable to restore: ")) << window.Tail();
    const auto error = std::find_if(window.log.begin(), window.log.end(),
                                    [](const std::string& e) { return e.rfind("dialog Restore Error", 0) == 0; });
    ASSERT_NE(error, window.log.end());
    EXPECT_TRUE(error->ends_with(" (Swap)")) << *error;
    EXPECT_TRUE(window.HasPrefix("dialog Restore Failed: ")) << window.Tail();
    EXPECT_EQ(Snapshots(), scrambled) << "no queued command ran";
    refusing->refuseSwaps = false;

    // Unplugged in the middle of the uploads: the first file's opening is
    // held, so the backup cannot finish first, however quick the machine.
    window.log.clear();
    SimInstrument::SFaultRule held;
    held.kind = SimInstrument::EFault::eHeld;
    Files().AddFault(SimInstrument::SimFT::eReqFileOpen, held);
    ASSERT_EQ(backup.Backup("Broken.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
    ASSERT_TRUE(RunUntil([&] { return Files().HeldCnt() > 0; })) << window.Tail();
    EXPECT_TRUE(window.HasPrefix("Backing up ")) << window.Tail();
    instrument->Unplug();
    // The feature goes with the connection: only what it reported is looked at.
    ASSERT_TRUE(RunUntil([&] { return window.Has("closed"); })) << window.Tail();
    EXPECT_TRUE(window.HasPrefix("Backup/restore not completed: ")) << window.Tail();
    EXPECT_TRUE(window.HasPrefix("dialog Backup / Restore Failed")) << window.Tail();
    EXPECT_FALSE(Brusk::FileSystem::Fix_DoesFileExist(Archive("Broken.tv4b")));
}

// An archive one of whose files has a header the program cannot read: the
// restore names the file and stops before it asks anything of the instrument.
TEST_F(BackupEndToEnd, AnUnreadableFileInTheArchiveStopsTheRestoreWithItsName)
{
    CBackup& backup = Connect(true);
    ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Backup completed successfully."));
    struct CQuiet : Brusk::Zip::IZip
    {
        int OnProgress(double) override { return 0; }
    } quiet;
    const wxString tree = folder + "/tree";
    ASSERT_EQ(Brusk::Zip::CArchive(Archive(), quiet).UnZip(tree), 0u);
    wxArrayString programs;
    wxDir::GetAllFiles(tree + "/Program", &programs);
    ASSERT_FALSE(programs.empty());
    programs.Sort();
    const wxString damaged = programs[0];
    const Bytes intact = ReadAll(damaged);
    ASSERT_GT(intact.size(), 44u);
    SimInstrument::Scramble(Files(), SampLib());
    const auto scrambled = Snapshots();

    // A container of a later version than this program reads.
    Bytes bytes = intact;
    bytes[4] = 2;
    ASSERT_TRUE(WriteAll(damaged, bytes));
    wxArrayString all;
    wxDir::GetAllFiles(tree, &all);
    const wxString packed = Archive("Damaged.tv4b");
    ASSERT_EQ(Brusk::Zip::CArchive(packed, quiet).Zip(all, tree), 0u);
    window.log.clear();
    ASSERT_EQ(backup.Restore(packed), CBackup::eResult_Success);
    EXPECT_TRUE(Finish(backup, "Restore not completed: Local file version error")) << window.Tail();
    const std::string box = "dialog Restore Failed: Unable to open file " + wxFileName(damaged).GetFullName().utf8_string();
    const auto shown =
        std::find_if(window.log.begin(), window.log.end(), [&](const std::string& e) { return e.rfind(box, 0) == 0; });
    ASSERT_NE(shown, window.log.end()) << window.Tail();
    EXPECT_NE(shown->find("Please make sure that you are running the latest version of", box.size()), std::string::npos)
        << *shown;
    EXPECT_FALSE(window.Has("Restore completed successfully.")) << window.Tail();
    EXPECT_EQ(Snapshots(), scrambled) << "nothing of the instrument changed";
}

TEST_F(BackupEndToEnd, HostileNamesStayInsideTheWorkingFolder)
{
    CBackup& backup = Connect(true, [](SimInstrument::SInstrumentPersona& persona) {
        auto& partitions = persona.files.partitions;
        for (SimInstrument::SPersonaPartition& partition : partitions)
            if (partition.name == "Program")
            {
                partition.banks.front().name = "../hostile-bank";
                partition.namePrefix = "../../hostile-file";
            }
        SimInstrument::SPersonaPartition dots = partitions.back();
        dots.name = "..";
        partitions.push_back(dots);
    });
    const auto listing = [](const wxString& dir) {
        wxArrayString names;
        wxDir::GetAllFiles(dir, &names, wxEmptyString, wxDIR_FILES | wxDIR_DIRS);
        names.Sort();
        return names;
    };
    // Where names that climb out of the working folder or the archive's folder would land.
    const wxString work = backup.GetWorkingFolder();
    const auto escaped = [&] {
        for (const wxString& dir : {wxFileName(work).GetPath(), wxFileName(wxFileName(work).GetPath()).GetPath(),
                                    wxFileName(folder).GetPath()})
            if (!wxFindFirstFile(dir + "/hostile-file*").empty() || wxFileName::DirExists(dir + "/hostile-bank"))
                return true;
        return false;
    };
    ASSERT_FALSE(escaped());
    const wxArrayString beside = listing(folder);
    ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Backup completed successfully.")) << window.Tail();
    // The files keep their names in the archive: the restore finds every one
    // of them on the instrument as it is and changes nothing.
    const auto expected = Snapshots();
    ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Restore completed: Instrument is up to date.")) << window.Tail();
    EXPECT_EQ(Snapshots(), expected);

    wxArrayString now = listing(folder);
    const int archive = now.Index(Archive());
    ASSERT_NE(archive, wxNOT_FOUND);
    now.RemoveAt(archive);
    EXPECT_TRUE(now == beside) << "only the archive was added beside it";
    EXPECT_FALSE(escaped());
    if (HaveTool("unzip"))
    {
        const std::string list = "unzip -Z1 '" + Archive().utf8_string() + "' | grep -E '(^|/)\\.\\.(/|$)' >/dev/null";
        EXPECT_NE(std::system(list.c_str()), 0) << "an entry names a parent folder";
        const std::string named = "unzip -Z1 '" + Archive().utf8_string() +
                                  "' | grep -q '^Program/\\.\\._hostile-bank/%2E\\.%2F\\.\\.%2Fhostile-file 00000'";
        EXPECT_EQ(std::system(named.c_str()), 0) << "the names keep their text, their separators made harmless";
    }
}

TEST_F(BackupEndToEnd, ArchivesOfOtherZipToolsAndTheirDescriptions)
{
    if (!HaveTool("zip") || !HaveTool("unzip"))
        GTEST_SKIP() << "zip and unzip are not installed";
    CBackup& backup = Connect(true);
    ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
    ASSERT_TRUE(Finish(backup, "Backup completed successfully."));
    const std::string tree = (folder + "/tree").utf8_string();
    ASSERT_EQ(std::system(("unzip -q '" + Archive().utf8_string() + "' -d '" + tree + "'").c_str()), 0);
    const auto before = Snapshots();
    SimInstrument::Scramble(Files(), SampLib());

    struct SCase
    {
        const char* name;
        const char* meta;  // written in place of the description; null removes it
        std::string status;
        bool restored;
    };
    const SCase cases[] = {
        {"format version 2 is refused", "<backup file_version=\"1\" backup_format_version=\"2\" product_id=\"46\" "
         "product_version=\"301\" product_build=\"12\" product_content_version=\"0\" manager_version=\"1\" "
         "manager_build=\"1\"/>", "Restore failed: Archive extraction error", false},
        {"a broken description is refused", "<Backup/>", "Restore failed: Archive extraction error", false},
        {"no description restores as content version 0", nullptr, "Restore completed successfully.", true},
    };
    for (const SCase& c : cases)
    {
        const std::string meta = tree + "/meta.xml";
        if (c.meta)
        {
            wxFFile file(wxString::FromUTF8(meta), "wb");
            file.Write(wxString::FromUTF8(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + c.meta));
        }
        else
            std::remove(meta.c_str());
        const std::string packed = (folder + "/Packed.tv4b").utf8_string();
        std::remove(packed.c_str());
        ASSERT_EQ(std::system(("cd '" + tree + "' && zip -q -0 -r '" + packed + "' .").c_str()), 0) << c.name;
        window.log.clear();
        ASSERT_EQ(backup.Restore(wxString::FromUTF8(packed)), CBackup::eResult_Success) << c.name;
        EXPECT_TRUE(Finish(backup, c.status)) << c.name << window.Tail();
        EXPECT_EQ(Snapshots() == before, c.restored) << c.name;
    }
}

TEST_F(BackupEndToEnd, ArchivesGoWhereTheUserChoseWhateverTheWorkingFolderKeeps)
{
    struct SCase
    {
        const char* name;
        wxString folder;
        bool workingDir;  // one was set before, as the window does from the Documents folder
        bool taken;       // the working folder rule takes the chosen folder for the next dialog
    };
    const SCase cases[] = {
        {"a folder under the temporary folder", m_dir.GetDir() + "/Backups", true, false},
        {"a folder never used before", folder + "/never used", true, true},
        {"no working folder at all, as without a Documents folder", folder + "/first", false, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        giveWorkingDir = c.workingDir;
        CBackup& backup = Connect(true);
        const wxString before = manager->GetWorkingDir();
        ASSERT_TRUE(wxFileName::Mkdir(c.folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        const wxString name = wxString::Format("Chosen %lu.tv4b", wxGetProcessId());
        chosen = c.folder + "/" + name;

        ASSERT_EQ(backup.Backup(), CBackup::eResult_Success);
        ASSERT_TRUE(Finish(backup, "Backup completed successfully.")) << window.Tail();
        EXPECT_TRUE(wxFileExists(chosen));
        EXPECT_FALSE(wxFileExists(before + "/" + name));
        EXPECT_EQ(manager->GetWorkingDir(), c.taken ? c.folder : before);

        // Restored from where it was chosen, wherever the working folder stays.
        window.log.clear();
        ASSERT_EQ(backup.Restore(), CBackup::eResult_Success);
        EXPECT_TRUE(Finish(backup, "Restore completed: Instrument is up to date.")) << window.Tail();

        if (wxFileExists(before + "/" + name))
            wxRemoveFile(before + "/" + name);
        TearDown();
        SetUp();
        window.log.clear();
        boxes.clear();
    }
}

namespace BackupEndToEndTests
{
class CNoProgress : public Brusk::Zip::IZip
{
public:
    int OnProgress(double) override { return 0; }
};
}  // namespace BackupEndToEndTests

// Work the feature did not start comes in while it waits inside one of its
// steps (its own dialog, or the archive's progress, which turns the event
// loop): a save on the instrument's panel, whose change report asks for a
// re-read, or a dropped file. The re-read and the drop wait until the feature
// has ended; the feature's step runs once, the user's
// answer in its own dialog decides, and at the end the window's image of
// every partition equals the instrument.
TEST_F(BackupEndToEnd, WorkOfOthersWhileAStepWaitsNeitherRepeatsNorOverrulesIt)
{
    enum EKind
    {
        kRestore,
        kBackup,
        kUpdate,
    };
    const struct
    {
        const char* name;
        EKind kind;
        const char* waitsIn;  // the status under which the archive's progress turns the loop; null: the contents dialog
        int answer;           // the user's answer in the contents dialog
    } rows[] = {
        {"the restore's contents dialog, confirmed", kRestore, nullptr, wxID_OK},
        {"the restore's contents dialog, declined", kRestore, nullptr, wxID_CANCEL},
        {"the restore's unpacking", kRestore, "Verifying backup archive...", wxID_OK},
        {"the backup's packing", kBackup, "Finishing backup...", wxID_OK},
        {"the update's unpacking", kUpdate, "Verifying backup archive...", wxID_OK},
        {"the update's packing", kUpdate, "Finishing backup...", wxID_OK},
    };
    for (const bool drop : {false, true})
        for (const auto& r : rows)
        {
            SCOPED_TRACE(std::string(r.name) + (drop ? ", a drop" : ", a save on the panel"));
            CBackup& backup = Connect(true);
            ASSERT_EQ(backup.Backup("Backup.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
            ASSERT_TRUE(Finish(backup, "Backup completed successfully.")) << window.Tail();
            const auto archived = Snapshots();
            // The dropped file: a program of the archive under a name the instrument does not hold.
            const wxString unpacked = folder + "/unpacked";
            CNoProgress quiet;
            ASSERT_EQ(Brusk::Zip::CArchive(Archive(), quiet).UnZip(unpacked), 0u);
            wxArrayString programs;
            wxDir::GetAllFiles(unpacked + "/Program", &programs, "*.tv4p");
            ASSERT_FALSE(programs.empty());
            const wxString dropped = folder + "/Dropped.tv4p";
            ASSERT_TRUE(wxCopyFile(programs[0], dropped));
            Brusk::FileSystem::Fix_RemoveDirRecursive(unpacked);

            SimInstrument::Scramble(Files(), SampLib());
            const auto scrambled = Snapshots();
            // The panel saves into the first place of the first bank that neither the archive nor the instrument uses.
            const unsigned partition = SampLib();
            unsigned freePlace = 0;
            while (scrambled[partition].count(std::make_tuple(0u, freePlace)) ||
                   archived[partition].count(std::make_tuple(0u, freePlace)))
                ++freePlace;
            window.log.clear();
            boxes.clear();

            bool acted = false, inContents = false;
            int contentsShown = 0;
            Brusk::FileManager::ICommand::EResult dropResult = Brusk::FileManager::ICommand::kResult_Success;
            wxString dropDetail;
            const auto act = [&] {
                if (acted)
                    return;
                acted = true;
                if (drop)
                {
                    Brusk::FileManager::CLocalFileCollection files;
                    files.Add(dropped);
                    dropResult = manager->DownloadAsyncEx({0, 0xFFFFFFFF, 0xFFFFFFFF, 0}, files,
                                                          Brusk::FileManager::ICommand::kReplaceAlways);
                    dropDetail = manager->GetDetailedErrorString();
                }
                else
                {
                    Files().PanelPutFile(partition, 0, freePlace, "Saved On Panel", std::vector<uint8_t>(4096, 0x33));
                    EXPECT_TRUE(RunUntil([&] { return manager->GetInvalidate().IsPending(); }, longest));
                    // Offered now, as its timer would.
                    manager->GetInvalidate().Send();
                }
                // Whatever was started runs to its end here, inside the step.
                EXPECT_TRUE(RunUntil([&] { return manager->IsIdle() && manager->GetFileManager()->IsReady(); }, longest));
            };
            CFeatureBase::S_SetModalHookForTests([&](CFeatureBase&, wxDialog& dialog) {
                boxes.push_back(dialog.GetTitle().utf8_string());
                if (!dynamic_cast<Brusk::FileManager::Feature::CDlgBackupContents*>(&dialog))
                    return int(wxID_OK);
                ++contentsShown;
                // A second contents dialog over the first is declined; the first gets the row's answer.
                if (inContents)
                    return int(wxID_CANCEL);
                inContents = true;
                if (!r.waitsIn)
                    act();
                inContents = false;
                return r.answer;
            });
            window.cancel = [&] {
                if (r.waitsIn && !window.log.empty() && window.log.back() == r.waitsIn)
                    act();
                return 0;
            };
            if (r.kind == kRestore)
                ASSERT_EQ(backup.Restore(Archive()), CBackup::eResult_Success);
            else
                ASSERT_EQ(backup.Backup(r.kind == kUpdate ? "Backup.tv4b" : "Other.tv4b",
                                        r.kind == kUpdate ? CBackup::eBackupMode_Update : CBackup::eBackupMode_New),
                          CBackup::eResult_Success);
            const char* const ending = r.kind != kRestore       ? "Backup completed successfully."
                                       : r.answer == wxID_OK ? "Restore completed successfully."
                                                             : "Restore not completed: Cancelled";
            EXPECT_TRUE(Finish(backup, ending)) << window.Tail();
            window.cancel = nullptr;
            EXPECT_TRUE(acted);

            // The step ran once.
            EXPECT_EQ(contentsShown, r.kind == kRestore ? 1 : 0);
            EXPECT_EQ(window.Count("Finishing backup..."), r.kind == kRestore ? 0 : 1);
            EXPECT_EQ(window.Count("Verifying backup archive..."), r.kind == kBackup ? 0 : 1);
            EXPECT_EQ(window.Count(ending), 1);
            // The drop waits for the step and is written once the feature has ended, without a box.
            const auto droppedOn = [&](std::vector<SimInstrument::CSnapshot>& snapshots) {
                for (auto it = snapshots[0].begin(); it != snapshots[0].end(); ++it)
                    if (it->second.name == "Dropped")
                        return it;
                return snapshots[0].end();
            };
            if (drop)
            {
                EXPECT_EQ(dropResult, Brusk::FileManager::ICommand::kResult_Success) << dropDetail;
                EXPECT_TRUE(RunUntil(
                    [&] {
                        auto all = Snapshots();
                        return manager->IsIdle() && !manager->HasHeldWork() && droppedOn(all) != all[0].end();
                    },
                    longest))
                    << window.Tail();
            }

            // The instrument holds what the answer asked for, and what was saved on the panel or dropped.
            auto now = Snapshots();
            if (!drop)
            {
                const std::tuple<unsigned, unsigned> saved(0, freePlace);
                EXPECT_EQ(now[partition].count(saved) ? now[partition][saved].name : std::string(), "Saved On Panel");
                now[partition].erase(saved);
            }
            else if (const auto written = droppedOn(now); written != now[0].end())
                now[0].erase(written);
            const bool restored = r.kind == kRestore && r.answer == wxID_OK;
            EXPECT_TRUE(now == (restored ? archived : scrambled)) << "the instrument holds another state";

            // The re-read that waited has run: the window shows what the instrument holds.
            EXPECT_TRUE(RunUntil([&] { return manager->IsIdle() && !manager->GetInvalidate().IsPending(); }, longest));
            EXPECT_EQ(FeatureEndToEndTests::ImageDifferences(*manager, Files()), std::vector<std::string>());

            wxRemoveFile(dropped);
            TearDown();
            SetUp();
            window.log.clear();
            boxes.clear();
        }
}
