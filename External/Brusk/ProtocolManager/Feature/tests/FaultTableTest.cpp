// The fault table's rows for the backup, Substitute, Relink and the program
// conversion (FaultTable.h holds the runner).
#include "External/Brusk/ProtocolManager/Feature/tests/FaultTable.h"

#include "External/Brusk/FileManager/Feature/Backup.h"
#include "External/Brusk/FileManager/Feature/Replace.h"
#include "External/Brusk/ProtocolManager/Feature/tests/ReplaceDialogs.h"
#include "tests/SimInstrument/Plug/BundlePersona.h"
#include "tests/SimInstrument/Plug/DependencyPersona.h"

#include <mutex>

using namespace Brusk::ProtocolManager;
using Brusk::FileManager::Feature::CBackup;

namespace FaultTableTests
{
// The features of the backup, with the archive of the instrument as plugged
// in kept for the update and the restore.
class BackupFaultTable : public FaultTable
{
protected:
    CBackup& Backup() { return *dynamic_cast<CBackup*>(manager->GetFeatureHandler().Get(eFeature_Backup)); }
    void Table(const char* name)
    {
        auto idle = [this] { return Backup().GetStep() == 0; };
        Connect();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(Backup().Backup("Kept.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
        ASSERT_TRUE(RunUntil(idle) && window.Has("Backup completed successfully.")) << window.Tail();

        // Changed as on the instrument's panel: it reports the change, and the window re-reads the partition.
        auto scramble = [this] {
            const unsigned sounds = Partition("Samp Lib");
            SimInstrument::Scramble(Files(), sounds);
            Files().NotifyPartition(sounds);
            ASSERT_TRUE(RunUntil([&] { return manager->IsIdle() && OutOfStep().empty(); })) << OutOfStep();
        };
        FaultTable::Table(
            {
                {"backup",
                 [this] {
                     if (wxFileExists(archive))
                         wxRemoveFile(archive);
                 },
                 [this] { return Backup().Backup("Backup.tv4b", CBackup::eBackupMode_New) == CBackup::eResult_Success; },
                 idle, "Backup completed successfully.", [this] { return ArchiveContents(archive); }, {}},
                {"backup update",
                 [&] {
                     wxCopyFile(kept, archive, true);
                     scramble();
                 },
                 [this] {
                     return Backup().Backup("Backup.tv4b", CBackup::eBackupMode_Update) == CBackup::eResult_Success;
                 },
                 idle, "Backup completed successfully.", [this] { return ArchiveContents(archive); }, {}},
                {"restore", scramble, [this] { return Backup().Restore(kept) == CBackup::eResult_Success; }, idle,
                 "Restore completed successfully.", {}, {}},
            },
            name);
    }
};

// The restore of a sample edited on the instrument into a sounds partition
// whose every place is taken: the edited sample is deleted before the one of
// the archive is written into its place.
TEST_F(BackupFaultTable, RestoreIntoAFullPartition)
{
    auto idle = [this] { return Backup().GetStep() == 0; };
    auto connect = [this] {
        Connect([](SimInstrument::SInstrumentPersona& persona) {
            for (SimInstrument::SPersonaPartition& partition : persona.files.partitions)
                if (partition.name == "Samp Lib")
                    partition.banks = {{"Samples", 5}};
        });
    };
    connect();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Backup().Backup("Kept.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
    ASSERT_TRUE(RunUntil(idle) && window.Has("Backup completed successfully.")) << window.Tail();
    // Edited at the panel; the window re-reads the partition.
    auto edit = [this] {
        const unsigned sounds = Partition("Samp Lib");
        SimInstrument::Edit(Files(), sounds, 0, 2);
        Files().NotifyPartition(sounds);
        ASSERT_TRUE(RunUntil([&] { return manager->IsIdle() && OutOfStep().empty(); })) << OutOfStep();
    };
    SFeature restore{"restore into a full partition", edit,
                     [this] { return Backup().Restore(kept) == CBackup::eResult_Success; }, idle,
                     "Restore completed successfully.", {}, connect};
    restore.cancels = true;
    FaultTable::Table({restore}, restore.name);
}

// Restores into a sounds partition of three-block samples with one block
// free, so that the samples written again need the deleted blocks erased:
// matched by name, with the edited sample's erase refused or left without a
// reply, and written whole (the partition's names may repeat), with every
// fault at every request.
TEST_F(BackupFaultTable, RestoreWithAnErase)
{
    auto idle = [this] { return Backup().GetStep() == 0; };
    for (const bool whole : {false, true})
    {
        SCOPED_TRACE(whole ? "written whole" : "matched by name");
        auto connect = [this, whole] {
            Connect([whole](SimInstrument::SInstrumentPersona& persona) {
                FeatureEndToEndTests::SamplesThatNeedAnErase(persona, 8);
                for (SimInstrument::SPersonaPartition& partition : persona.files.partitions)
                    if (partition.name == "Samp Lib")
                        partition.compareByDate = !whole;
            });
        };
        connect();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(Backup().Backup("Kept.tv4b", CBackup::eBackupMode_New), CBackup::eResult_Success);
        ASSERT_TRUE(RunUntil(idle) && window.Has("Backup completed successfully.")) << window.Tail();
        // Written whole, every sample is edited: the faultless run writes
        // each place of the partition again, and each is the restore's own.
        auto edit = [this, whole] {
            const unsigned sounds = Partition("Samp Lib");
            for (unsigned l = whole ? 0 : 2; l < (whole ? 5 : 3); ++l)
                SimInstrument::Edit(Files(), sounds, 0, l);
            Files().NotifyPartition(sounds);
            ASSERT_TRUE(RunUntil([&] { return manager->IsIdle() && OutOfStep().empty(); })) << OutOfStep();
        };
        SFeature restore{whole ? "restore written whole" : "restore with an erase", edit,
                         [this] { return Backup().Restore(kept) == CBackup::eResult_Success; }, idle,
                         "Restore completed successfully.", {}, connect};
        restore.cancels = true;
        if (!whole)
        {
            FaultTable::Table({restore}, restore.name);
            // The erase refused, and left without a reply, wherever it comes.
            restore.name += ", the erase failing";
            restore.silences = {SimFT::eReqEraseBlock};
        }
        FaultTable::Table({restore}, restore.name);
    }
}

TEST_F(BackupFaultTable, Backup) { Table("backup"); }
TEST_F(BackupFaultTable, BackupUpdate) { Table("backup update"); }
TEST_F(BackupFaultTable, Restore) { Table("restore"); }

// Substitute and Relink on a Kaldo 4 whose programs 0 and 1 use sample 0 by
// name and program 2 uses it by address; what they make is every program's links.
class ReplaceFaultTable : public FaultTable, public Brusk::FileManager::Feature::IReplaceDialogMaker
{
protected:
    static constexpr unsigned kProgram = 0, kSampLib = 2;
    using SReplacement = Brusk::FileManager::Feature::SReplacement;
    using CReplace = Brusk::FileManager::Feature::CReplace;
    using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;

    void SetUp() override
    {
        FaultTable::SetUp();
        Brusk::FileManager::Feature::SetReplaceDialogMaker(this);
    }
    void TearDown() override
    {
        FaultTable::TearDown();
        Brusk::FileManager::Feature::SetReplaceDialogMaker(nullptr);
    }
    Brusk::FileManager::Feature::IDlgReplace* NewDlgReplace(Brusk::FileManager::ICommandEx&, unsigned,
                                                            Brusk::FileManager::Feature::IDlgReplace::EMode,
                                                            const wxString&, const wxString&) override
    {
        return new FeatureEndToEndTests::CFakeDlgReplace(choice, dialogs);
    }
    Brusk::FileManager::Feature::IDlgDepSelect* NewDlgDepSelect(Brusk::FileManager::ICommandEx&,
                                                                const SFileSpec&) override
    {
        return new FeatureEndToEndTests::CFakeDlgDepSelect(0);
    }

    void ConnectKaldo()
    {
        using namespace SimInstrument;
        ASSERT_NO_FATAL_FAILURE(Plug(MakeKaldo4Persona(3), eFeature_Replace, [](CSimFileTransfer& sim) {
            std::lock_guard<std::mutex> lock(sim.Lock());
            auto& programs = sim.Partition(kProgram).banks[0].files;
            programs[0].deps = {DepByName(kSampLib, "Sample 00000 1.0", uint32_t(0))};
            programs[1].deps = {DepByName(kSampLib, "Sample 00000 1.0", uint32_t(0))};
            programs[2].deps = {DepByAddress(kSampLib, 0, 0, uint32_t(0))};
        }));
        ASSERT_EQ(manager->GetDependencyAsync(
                      {SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1), SFileSpec(kProgram, 0, 2)}),
                  0u);
        ASSERT_TRUE(RunUntil([&] { return window.Count("ready 0") == 2; })) << window.Tail();
    }
    CReplace& Replace() { return *dynamic_cast<CReplace*>(manager->GetFeatureHandler().Get(eFeature_Replace)); }

    void Table(const char* name)
    {
        auto idle = [this] {
            auto* feature = dynamic_cast<CReplace*>(manager->GetFeatureHandler().Get(eFeature_Replace));
            return !feature || feature->GetState() == 0;
        };
        auto connect = [this] { ConnectKaldo(); };
        auto links = [this] { return Links({kProgram}); };
        FaultTable::Table(
            {
                {"Substitute", [] {},
                 [this] {
                     return Replace().Replace(SFileSpec(kSampLib, 0, 0),
                                              FeatureEndToEndTests::WriteSample(folder, "Fresh 2.0", 200)) == 0;
                 },
                 idle, "Substitute completed successfully.", links, connect},
                {"Relink",
                 [this] {
                     choice.isInstrumentFile = true;
                     choice.spec = SFileSpec(kSampLib, 0, 2);
                 },
                 [this] { return Replace().Relink(SFileSpec(kSampLib, 0, 0)) == 0; }, idle,
                 "Relink completed successfully.", links, connect},
            },
            name);
    }

    SReplacement choice;
    std::vector<std::string> dialogs;
};

TEST_F(ReplaceFaultTable, Substitute) { Table("Substitute"); }
TEST_F(ReplaceFaultTable, Relink) { Table("Relink"); }

// Old programs of the program and synth partitions converted in place; what
// it makes is their versions and links.
class ConvertFaultTable : public FaultTable
{
protected:
    static constexpr unsigned kProgram = 0, kPiano = 1, kSynth = 3;
    static constexpr uint32_t kLinkVersion = 6;

    void TearDown() override
    {
        for (auto& [partition, version] : savedLinks)
            Described(partition).m_convertBelowVersion = version;
        FaultTable::TearDown();
    }
    static Brusk::Product::SPartition& Described(unsigned partition)
    {
        return const_cast<Brusk::Product::SPartition&>(*Brusk::Product::Get()->GetPartition(partition));
    }
    static SimInstrument::SSimFile& Program(SimInstrument::CSimFileTransfer& fs, unsigned partition,
                                            unsigned location, uint32_t version)
    {
        SimInstrument::SSimFile& file =
            fs.PutFile(partition, 0, location, "Prog" + std::to_string(location), std::vector<uint8_t>(64, 1));
        file.version = version;
        return file;
    }
    void ConnectVorta()
    {
        ASSERT_NO_FATAL_FAILURE(Plug(SimInstrument::MakeVorta4Persona(0), eFeature_ProgramConvert,
                                     [](SimInstrument::CSimFileTransfer& fs) {
                                         fs.Partition(kProgram).linkVersion = kLinkVersion;
                                         fs.Partition(kSynth).linkVersion = kLinkVersion;
                                         fs.PutFile(kPiano, 0, 4, "Grand", std::vector<uint8_t>(64, 2), 0x54504E4F);
                                         Program(fs, kProgram, 0, 2).deps = {
                                             SimInstrument::DepByLocation(kPiano, 0, 4)};
                                         Program(fs, kProgram, 1, 5);
                                         Program(fs, kProgram, 2, kLinkVersion);
                                         Program(fs, kSynth, 0, 1);
                                     }));
        for (unsigned partition : {kProgram, kSynth})
        {
            if (!savedLinks.count(partition))
                savedLinks[partition] = Described(partition).m_convertBelowVersion;
            Described(partition).m_convertBelowVersion = kLinkVersion;
        }
    }

    std::map<unsigned, unsigned> savedLinks;
};

// A read of Samp Lib, then, once it has ended, a drop that replaces one of
// its samples, with each End and each step of the listing left without a
// reply: the partition is read again before the replacement is planned on
// it, so the image equals the instrument, which never holds two samples of
// one name, and the failure is named.
class DropFaultTable : public FaultTable
{
protected:
    // The drop of one sample into Samp Lib, replacing the one of its name;
    // a refusal is shown as the window shows it.
    bool Drop(const std::string& name, uint8_t fill)
    {
        Brusk::FileManager::CLocalFileCollection files;
        files.Add(FeatureEndToEndTests::WriteSample(folder, name, 400, 0, fill));
        const auto result = manager->DownloadAsyncStrict({Partition("Samp Lib"), 0xFFFFFFFF, 0xFFFFFFFF, 0}, files,
                                                         Brusk::FileManager::ICommand::kReplaceAlways);
        if (result != 0)
            window.log.push_back("dialog Download Failed: " + manager->GetDetailedErrorString().utf8_string());
        return result == 0;
    }
    // The samples of Samp Lib that share a name with another.
    std::string SecondFilesOfOneName()
    {
        std::map<std::string, int> seen;
        for (const auto& [at, file] : SimInstrument::TakeSnapshot(Files(), Partition("Samp Lib")))
            ++seen[file.name];
        std::string twice;
        for (const auto& [name, count] : seen)
            if (count > 1)
                twice += " \"" + name + "\" is held " + std::to_string(count) + " times";
        return twice;
    }
};

TEST_F(DropFaultTable, ReplacementAfterASilentEndOrListing)
{
    std::string replaced;
    int phase = 0;
    SFeature drops{"replacement after a read",
                   [&] {
                       phase = 0;
                       const auto* image = manager->GetPartitionConst(Partition("Samp Lib"));
                       ASSERT_TRUE(image && image->GetFileCnt() > 0);
                       replaced = image->Begin()->second->GetName().utf8_string();
                   },
                   [&] {
                       phase = 1;
                       return manager->GetPartitionStateAndFileListAsync(Partition("Samp Lib")) == 0;
                   },
                   [&] {
                       if (!manager->IsConnected())
                           return true;
                       if (phase == 1 && manager->IsIdle())
                       {
                           phase = 2;
                           Drop(replaced, 5);
                           return false;
                       }
                       return phase == 2 && manager->IsIdle();
                   },
                   {}};
    drops.silences = {SimFT::eReqEnd, SimFT::eQryFileIterate};
    drops.holds = [&] {
        std::string wrong = SecondFilesOfOneName();
        for (const std::string& difference : FeatureEndToEndTests::ImageDifferences(*manager, Files()))
            wrong += " " + difference;
        return wrong;
    };
    Table({drops}, drops.name);
}

TEST_F(ConvertFaultTable, ProgramConversion)
{
    Table({{"program conversion", [] {}, [this] { return manager->Hack_ProgramConvert({kProgram, kSynth}) == 0; },
            {}, "Conversion completed sucessfully.", [this] { return Links({kProgram, kSynth}); },
            [this] { ConnectVorta(); }}},
          "program conversion");
}
}  // namespace FaultTableTests
