// The Sound Library panel end to end: catalogue sounds fetched from the local
// HTTPS server into the connection's file cache and sent on to the simulated
// instrument through the panel's actions.
#include "External/Brusk/FileManager/Feature/Backup.h"
#include "External/Brusk/FileManager/Feature/DlgBackupContents.h"
#include "External/Brusk/FileManager/Repair/Restore.h"
#include "External/Brusk/SoundLibrary/tests/InstrumentFixture.h"
#include "External/Brusk/SoundLibrary/StatusSnapshot.h"
#include "External/Brusk/SoundLibraryPanel/tests/PanelFixture.h"
#include "tests/SimInstrument/FileSystem/SimFileSystem.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace SoundLibraryPanelTests
{
using namespace SoundLibraryTests;
using Panel = CSoundLibraryPanel;

class CPanelToInstrument : public CToInstrument
{
protected:
    void SetUp() override
    {
        CToInstrument::SetUp();
        // The model places each sound in the bank for its kind: the instrument has those banks.
        ASSERT_TRUE(ConnectInstrument(SimInstrument::MakeVorta4PersonaWithSoundBanks(1)))
            << ::testing::PrintToString(m_window.log);
        // The connection reads a partition's files when a view asks for them.
        ASSERT_EQ(m_manager->GetPartitionStateAndFileListAsync(kPiano), 0);
        ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return m_manager->GetFileManager()->IsReady(); }));
    }
    void TearDown() override
    {
        if (m_worker.joinable())
            m_worker.join();
        h.reset();
        CToInstrument::TearDown();
    }
    // A bank of these (name, served file) sounds of the library kind ("piano" or "sample"); the served
    // files are bound to no bank.
    void SoundCatalogue(const std::vector<std::pair<std::string, std::string>>& sounds, const std::string& kind = "piano")
    {
        std::string xml = "<veldra><sound_libraries><lib name=\"Sounds\" type=\"" + kind +
                          "\"><bank name=\"Grand\" category=\"1,2\">";
        uint8_t seed = 1;
        for (const auto& [name, file] : sounds)
        {
            const std::string version = name.find(" 1.5") != std::string::npos ? "1.5" : "1.0";
            xml += "<instrument name=\"" + name + "\"><item version=\"" + version + "\"><file url=\"" +
                   Url(file).utf8_string() + "\" size_kb=\"1\"/></item></instrument>";
            if (file.starts_with("files/"))
                Serve(wxString::FromUTF8(file.substr(6)), Sound(kind == "piano" ? "tpno" : "tsmp", seed++, 0xFFFF));
        }
        WriteCatalogue(xml + "</bank></lib></sound_libraries></veldra>");
    }
    Panel& Shown()
    {
        Idle();
        h = std::make_unique<CPanelHarness>();
        h->host.connected = true;
        h->host.categories = {Category{"Grand", MakeCategoryID(1, 2)}};
        Panel& panel = h->Make();
        panel.OnPartitionChange();
        return panel;
    }
    // Runs the download queue on a worker of its own, as the Sound Library's thread does.
    void RunDownloads()
    {
        if (m_worker.joinable())
            m_worker.join();
        m_worker = std::thread([this] {
            while (CSoundLibrary::S_Get()->RunNextJob())
                ;
        });
    }
    wxString Status(const wxString& name) const
    {
        const int row = h->RowOf(name);
        return row < 0 ? wxString("<no row>") : h->panel->GetList()->GetItemText(row, Panel::kColStatus);
    }
    // Where the instrument holds a file of that name in the partition, or the default address.
    SFileSpec Where(const std::string& name, unsigned partition = kPiano) { return Where(*m_instrument, name, partition); }
    static SFileSpec Where(SimInstrument::CPluggedInstrument& instrument, const std::string& name,
                           unsigned partition = kPiano)
    {
        std::lock_guard lock(instrument.FileSystem()->Lock());
        const auto& banks = instrument.FileSystem()->Partition(partition).banks;
        for (size_t b = 0; b < banks.size(); ++b)
            for (const auto& [location, file] : banks[b].files)
                if (file.name == name && file.complete)
                    return SFileSpec(partition, unsigned(b), location);
        return SFileSpec();
    }
    bool Arrived(const std::string& name, unsigned partition = kPiano)
    {
        return UsbTestSupport::RunUntil(
            [&] { return Where(name, partition) != SFileSpec() && m_manager->IsIdle(); }, 20000);
    }

    static constexpr unsigned kPiano = 1;
    // The bank the model places the served pianos in, by their pack's kind.
    static constexpr unsigned kPianoBank = 3;
    std::unique_ptr<CPanelHarness> h;
    std::thread m_worker;
};

TEST_F(CPanelToInstrument, UncachedSoundIsFetchedThenSent)
{
    SoundCatalogue({{"Concert", "files/Concert.tpno"}, {"Grand 00000 1.0", "files/Grand_00000_1.0.tpno"},
                    {"Grand 00000 1.5", "files/Grand_00000_1.5.tpno"}});
    Panel& panel = Shown();
    // The instrument holds "Grand 00000 1.0": that sound is marked there, the newer one starred.
    const int present = h->RowOf("Grand 00000 1.0"), newer = h->RowOf("Grand 00000 1.5");
    EXPECT_EQ(panel.GetList()->GetItemText(present, Panel::kColVersion), "1.0");
    EXPECT_EQ(panel.GetList()->GetItemText(newer, Panel::kColVersion), "1.5*");
    h->Select({present});
    panel.TransferSelectedFilesToKeyboard();
    EXPECT_THAT(h->messages, testing::ElementsAre("All selected files already exist on instrument|All selected files "
                                                  "already exist on instrument|information"));

    h->Select({h->RowOf("Concert")});
    panel.TransferSelectedFilesToKeyboard();
    EXPECT_EQ(Status("Concert"), "Queued");
    EXPECT_TRUE(panel.GetList()->GetItemFont(h->RowOf("Concert")).GetWeight() == wxFONTWEIGHT_BOLD);
    RunDownloads();
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return Status("Concert") == "Download Done"; }, 20000));
    ASSERT_TRUE(Arrived("Concert")) << ::testing::PrintToString(m_window.log);
    panel.UpdateList();
    const int row = h->RowOf("Concert");
    wxListItem item;
    item.SetId(row);
    item.SetColumn(Panel::kColInst);
    item.SetMask(wxLIST_MASK_IMAGE);
    panel.GetList()->GetItem(item);
    EXPECT_EQ(item.GetImage(), 0) << "now on the instrument";
    item.SetColumn(Panel::kColCache);
    panel.GetList()->GetItem(item);
    EXPECT_EQ(item.GetImage(), 1) << "and in the cache";
    EXPECT_THAT(h->messages, testing::SizeIs(1)) << "no message for the transfer itself";
}

// A cached copy whose bytes were damaged is not trusted: "Cache file" fetches it anew instead of answering
// that it is cached, and a transfer fetches it anew and sends the sound copy.
TEST_F(CPanelToInstrument, ADamagedCachedSoundIsFetchedAgainBeforeItIsTrusted)
{
    SoundCatalogue({{"Concert", "files/Concert.tpno"}});
    Panel& panel = Shown();
    const wxString cached = CacheData(wxS("Concert.tpno"));
    h->Select({h->RowOf("Concert")});
    panel.DownloadSelectedToCache();
    RunDownloads();
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return Status("Concert") == "Download Done"; }, 20000));
    m_worker.join();
    const std::string served = ReadAll(Served(wxS("Concert.tpno")));
    auto said = [&] {
        std::vector<std::string> out;
        for (const wxString& text : m_status.Texts())
            out.push_back(text.utf8_string());
        return out;
    };
    const std::string damagedText = "0:The copy of Concert in the local cache was damaged (Checksum error (File "
                                    "seems broken)) and has been removed.";
    const std::string replacedText = "0:Downloading file Concert.tpno complete. It replaces a damaged copy in the "
                                     "local cache (Checksum error (File seems broken)).";
    for (const bool transfer : {false, true})
    {
        SCOPED_TRACE(transfer ? "transfer" : "cache file");
        std::string bytes = served;
        bytes.back() = char(bytes.back() ^ 0xFF);
        WriteFile(cached, bytes);
        h->Select({h->RowOf("Concert")});
        if (transfer)
            panel.TransferSelectedFilesToKeyboard();
        else
            panel.DownloadSelectedToCache();
        EXPECT_THAT(h->messages, IsEmpty());
        EXPECT_THAT(said(), testing::Contains(damagedText));
        RunDownloads();
        if (transfer)
        {
            ASSERT_TRUE(Arrived("Concert")) << ::testing::PrintToString(m_window.log);
        }
        else
        {
            ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return Status("Concert") == "Download Done"; }, 20000));
        }
        m_worker.join();
        EXPECT_TRUE(ReadAll(cached) == served);
        EXPECT_THAT(said(), testing::Contains(replacedText));
    }
    const SFileSpec at = Where("Concert");
    ASSERT_NE(at, SFileSpec());
    std::lock_guard lock(m_instrument->FileSystem()->Lock());
    EXPECT_TRUE(m_instrument->FileSystem()->Partition(kPiano).banks[at.bank].files.at(at.location).data ==
                Bytes(served.begin() + kHeaderSize, served.end()));
}

TEST_F(CPanelToInstrument, CancelWhileATransferWaitsSendsNothing)
{
    SoundCatalogue({{"Stalled", "stall-after-some"}});
    Panel& panel = Shown();
    h->Select({0});
    panel.TransferSelectedFilesToKeyboard();
    EXPECT_EQ(Status("Stalled"), "Queued");
    RunDownloads();
    // The running download shows its share of the catalogue size and renews itself.
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return Status("Stalled").StartsWith("Downloading... ("); }))
        << Status("Stalled");
    EXPECT_EQ(Status("Stalled"), "Downloading... (0%)") << "10 of 1024 bytes";
    h->Command(Panel::kMenuCancelPending, wxEVT_MENU);
    m_worker.join();
    UsbTestSupport::RunUntil([&] { return m_manager->IsIdle(); });
    UsbTestSupport::RunFor(500);
    EXPECT_EQ(panel.GetTransferHelper().GetTotalPendingTransferSize("Piano"), 0);
    EXPECT_EQ(Where("stall-after-some"), SFileSpec()) << "nothing reached the instrument";
    EXPECT_TRUE(m_manager->IsIdle());
    EXPECT_THAT(h->messages, testing::IsEmpty());
}

// A transfer whose sound is still being fetched is work the connection has been promised: a close is refused while
// it waits for its download (the sound would never reach the instrument), and not once the sound is there.
TEST_F(CPanelToInstrument, ACloseIsRefusedWhileATransferWaitsForItsDownload)
{
    SoundCatalogue({{"Concert", "files/Concert.tpno"}});
    Panel& panel = Shown();
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return m_manager->IsIdle(); }));
    EXPECT_FALSE(m_manager->GetWorkInProgress().Any());
    h->Select({h->RowOf("Concert")});
    panel.TransferSelectedFilesToKeyboard();
    EXPECT_EQ(Status("Concert"), "Queued");
    EXPECT_TRUE(m_manager->GetWorkInProgress().kept);
    int refused = -1;
    wxTEST_DIALOG(refused = m_manager->Shutdown(),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("Operation In Progress"));
    EXPECT_EQ(refused, 2);
    EXPECT_FALSE(m_window.Heard("shutdown"));
    RunDownloads();
    ASSERT_TRUE(Arrived("Concert")) << ::testing::PrintToString(m_window.log);
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return !m_manager->GetWorkInProgress().Any(); }));
    EXPECT_THAT(h->messages, testing::IsEmpty());
}

// Two empty slots chosen on the instrument take the first two sounds; the third,
// with no slot left, goes where the model places it.
TEST_F(CPanelToInstrument, ThreeSoundsFillTwoChosenSlotsThenTheDefault)
{
    SoundCatalogue({{"Alpha", "files/Alpha.tpno"}, {"Beta", "files/Beta.tpno"}, {"Gamma", "files/Gamma.tpno"}});
    Panel& panel = Shown();
    const SFileSpec first(kPiano, kPianoBank, 7), second(kPiano, kPianoBank, 9);
    h->partition->all = {first, second};
    h->Select({h->RowOf("Alpha"), h->RowOf("Beta"), h->RowOf("Gamma")});
    panel.TransferSelectedFilesToKeyboard();
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        EXPECT_EQ(Status(name), "Queued") << name;
    RunDownloads();
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        ASSERT_TRUE(Arrived(name)) << name << ::testing::PrintToString(m_window.log)
                                   << ::testing::PrintToString(h->messages);
    EXPECT_EQ(Where("Alpha"), first);
    EXPECT_EQ(Where("Beta"), second);
    const SFileSpec third = Where("Gamma");
    EXPECT_EQ(third.bank, kPianoBank);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(Where("Grand 00000 1.0"), SFileSpec(kPiano, 0, 0)) << "the sound already there stays";
    EXPECT_THAT(h->messages, testing::IsEmpty());
}

// The sound selected in the list takes the place of the sound selected on the instrument.
TEST_F(CPanelToInstrument, SubstituteReplacesTheSelectedInstrumentSound)
{
    SoundCatalogue({{"Concert", "files/Concert.tpno"}, {"Upright", "files/Upright.tpno"}});
    Panel& panel = Shown();
    // A sound of the same kind on the instrument, in the bank for that kind.
    h->Select({h->RowOf("Upright")});
    panel.TransferSelectedFilesToKeyboard();
    RunDownloads();
    ASSERT_TRUE(Arrived("Upright")) << ::testing::PrintToString(m_window.log);
    const SFileSpec old = Where("Upright");
    ASSERT_EQ(old.bank, kPianoBank);
    h->partition->occupied = h->partition->all = {old};
    h->Select({h->RowOf("Concert")});
    panel.SubstituteSelectedFile();
    EXPECT_EQ(Status("Concert"), "Queued");
    RunDownloads();
    ASSERT_TRUE(Arrived("Concert")) << ::testing::PrintToString(m_window.log)
                                    << ::testing::PrintToString(h->messages);
    EXPECT_EQ(Where("Concert"), old);
    EXPECT_EQ(Where("Upright"), SFileSpec()) << "the old sound is gone";
    EXPECT_NE(Where("Grand 00000 1.0"), SFileSpec()) << "the others stay";
    EXPECT_THAT(h->messages, testing::IsEmpty());
}

// The snapshot a refresh reads answers exactly what the Sound Library's own queries answer.
TEST_F(CPanelToInstrument, SnapshotAnswersAsThePerSoundQueries)
{
    SoundCatalogue({{"Grand 00000 1.0", "files/Grand_00000_1.0.tpno"},
                    {"Grand 00000 1.5", "files/Grand_00000_1.5.tpno"},
                    {"Grand 00000 0.5", "files/Grand_00000_0.5.tpno"},
                    {"Concert", "files/Concert.tpno"},
                    {"Queued", "files/Queued.tpno"},
                    {"Strings", "files/Strings.tsmp4"}});
    CSoundLibrary& library = Idle();
    library.RequestDownload(Url("files/Concert.tpno"), nullptr, kDownloadOnly);
    ASSERT_TRUE(library.RunNextJob());
    library.RequestDownload(Url("files/Queued.tpno"), nullptr, kDownloadOnly);
    const CStatusSnapshot snapshot(library);
    for (const char* file : {"files/Grand_00000_1.0.tpno", "files/Grand_00000_1.5.tpno", "files/Grand_00000_0.5.tpno",
                             "files/Concert.tpno", "files/Queued.tpno", "files/Strings.tsmp4", "files/None.tpno",
                             "files/.hidden.tpno", "no-extension"})
    {
        SCOPED_TRACE(file);
        const wxString url = Url(file);
        EXPECT_EQ(snapshot.FileExistsInCache(url), library.FileExistsInCache(url));
        EXPECT_EQ(snapshot.FileExistsOnKeyboard(url), library.FileExistsOnKeyboard(url));
        EXPECT_EQ(snapshot.FileOlderVersionExistsOnKeyboard(url), library.FileOlderVersionExistsOnKeyboard(url));
        EXPECT_EQ(snapshot.FileIsInDownloadQueue(url), library.FileIsInDownloadQueue(url));
        EXPECT_EQ(snapshot.FileIsDownloading(url), library.FileIsDownloading(url));
        EXPECT_EQ(snapshot.GetFileSizeFromLibrary(url), library.GetFileSizeFromLibrary(url));
    }
    // The rows above cover every answer both ways.
    EXPECT_TRUE(snapshot.FileExistsOnKeyboard(Url("files/Grand_00000_1.0.tpno")));
    EXPECT_TRUE(snapshot.FileOlderVersionExistsOnKeyboard(Url("files/Grand_00000_1.5.tpno")));
    EXPECT_FALSE(snapshot.FileOlderVersionExistsOnKeyboard(Url("files/Grand_00000_0.5.tpno")));
    EXPECT_TRUE(snapshot.FileExistsInCache(Url("files/Concert.tpno")));
    EXPECT_TRUE(snapshot.FileIsInDownloadQueue(Url("files/Queued.tpno")));
}

// Work that waits (a library sound's download before a Substitute, a transfer or
// a repair; an instrument's change report before its re-read) is done only to the
// instrument it was chosen for, as that instrument stood when it was chosen.
enum class EWork
{
    kSubstitute,
    kTransferToSlot,
    kTransferAnywhere,
    kRepair,
    // A repair started from a list pane, which the window builds anew when the instrument goes
    // (or comes back): the pane's repair goes with it while its download waits ...
    kRepairPaneRebuilt,
    // ... or once its file is fetched, before the repair could go on.
    kRepairFetchedPaneRebuilt,
};
enum class EMeanwhile
{
    kSwapped,     // unplugged, and another of the same model plugged in
    kUnplugged,   // unplugged, nothing else
    kAsleep,      // the computer sleeps
    kWokeAgain,   // slept and woke again before the file came: the same instrument
    kSoundChanged, // the chosen instrument sound was replaced on the instrument
    // A delete the instrument refuses: its clean-up runs when the file comes, and ends after.
    kCleanUpRuns,
    kSoundRenamed, // the chosen instrument sound was renamed on the instrument: still the sound chosen
    kSoundDeleted, // the chosen instrument sound was deleted on the instrument
    kCacheMoved,   // the cache folder was moved in the preferences
    kCacheShrunk,  // the file had arrived when a lower maximum size trimmed it from the cache
    kCancelAll,    // "Cancel all pending downloads"; the file is saved to the cache later
    // The file comes while a restore shows the archive's contents; the user declines, and the restore ends.
    kFeatureWaits,
    // The same, and the instrument is unplugged while the contents are shown.
    kUnpluggedWhileFeatureWaits,
    // The file is written, and the instrument unplugged before its files are read back.
    kUnpluggedOnceWritten,
    // The instrument is unplugged while the file is written.
    kUnpluggedAsItWrites,
};
struct SWaitingCase
{
    const char* name;
    EWork work;
    EMeanwhile meanwhile;
};
void PrintTo(const SWaitingCase& row, std::ostream* out)
{
    *out << row.name;
}

class CWaitingWork : public CPanelToInstrument, public testing::WithParamInterface<SWaitingCase>
{
protected:
    void SetUp() override
    {
        if (FeatureWaits(GetParam().meanwhile))
            m_features = Brusk::ProtocolManager::eFeature_Backup;
        CPanelToInstrument::SetUp();
        if (HasFatalFailure())
            return;
        PlaceChosenSound(*m_instrument);
        ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return m_manager->IsIdle(); }));
        ASSERT_EQ(m_manager->GetPartitionStateAndFileListAsync(kPiano), 0);
        ASSERT_TRUE(UsbTestSupport::RunUntil(
            [&] { return m_manager->IsIdle() && m_manager->GetFileManager()->IsReady(); }));
    }
    void TearDown() override
    {
        Brusk::FileManager::Feature::CFeatureBase::S_SetModalHookForTests({});
        m_restore.reset();
        if (m_asleep)
            m_bus->Wake();
        CPanelToInstrument::TearDown();
        m_other.reset();
    }
    // The repair's owner, which shows nothing here.
    class CRepairOwner final : public Brusk::FileManager::Util::IRestore
    {
        void Restore_OnText(const wxString&) override {}
        void Restore_OnProgress(unsigned) override {}
    };

    bool Closed() { return UsbTestSupport::RunUntil([&] { return !m_manager->IsConnected(); }, 15000); }
    static bool FeatureWaits(EMeanwhile what)
    {
        return what == EMeanwhile::kFeatureWaits || what == EMeanwhile::kUnpluggedWhileFeatureWaits;
    }
    // A backup of the instrument, then its restore, whose contents dialog runs inside() and is declined.
    void WhileARestoreAsks(const std::function<void()>& inside)
    {
        using Brusk::FileManager::Feature::CBackup;
        auto* backup = dynamic_cast<CBackup*>(m_manager->GetFeatureHandler().Get(Brusk::ProtocolManager::eFeature_Backup));
        ASSERT_NE(backup, nullptr);
        const wxString archive = m_folder + "/Backup.tv4b";
        const auto featureEnded = [&] {
            return !m_manager->GetFeatureHandler().IsWorking() && m_manager->IsIdle();
        };
        ASSERT_EQ(backup->Backup(archive, CBackup::eBackupMode_New), CBackup::eResult_Success);
        ASSERT_TRUE(UsbTestSupport::RunUntil(featureEnded, 60000));
        ASSERT_TRUE(Brusk::FileSystem::Fix_DoesFileExist(archive)) << ::testing::PrintToString(m_window.status);
        // The backup only makes the archive; what the test judges starts with the restore.
        m_window.status.clear();
        bool asked = false;
        Brusk::FileManager::Feature::CFeatureBase::S_SetModalHookForTests(
            [&](Brusk::FileManager::Feature::CFeatureBase& feature, wxDialog& dialog) {
                if (!dynamic_cast<Brusk::FileManager::Feature::CDlgBackupContents*>(&dialog))
                    return int(wxID_OK);
                asked = true;
                EXPECT_TRUE(feature.IsInModal());
                inside();
                return int(wxID_CANCEL);
            });
        ASSERT_EQ(backup->Restore(archive), CBackup::eResult_Success);
        ASSERT_TRUE(UsbTestSupport::RunUntil(featureEnded, 60000));
        Brusk::FileManager::Feature::CFeatureBase::S_SetModalHookForTests({});
        ASSERT_TRUE(asked) << ::testing::PrintToString(m_window.status);
    }
    // The user asks for the work with the library's "Concert" selected.
    void Ask(EWork work, Panel& panel, const wxString& url)
    {
        const SFileSpec emptySlot(kPiano, kPianoBank, 7);
        h->Select({h->RowOf("Concert")});
        switch (work)
        {
        case EWork::kSubstitute:
            h->partition->occupied = h->partition->all = {m_chosen};
            panel.SubstituteSelectedFile();
            break;
        case EWork::kTransferToSlot:
            m_chosen = emptySlot;
            h->partition->all = {emptySlot};
            panel.TransferSelectedFilesToKeyboard();
            break;
        case EWork::kTransferAnywhere:
            panel.TransferSelectedFilesToKeyboard();
            break;
        case EWork::kRepair:
        case EWork::kRepairPaneRebuilt:
        case EWork::kRepairFetchedPaneRebuilt:
            m_restore = std::make_unique<Brusk::FileManager::Util::CRestore>(&m_repairOwner);
            m_restore->Hack_ConnectCommandEx(m_manager.get());
            ASSERT_TRUE(m_restore->RequestRepair(url, "Piano"));
            break;
        }
    }
    // The work's file comes to the connection while the feature waits: the work is held, and the download log
    // says it waits.
    void ArrivesAndIsHeld(const wxString& url)
    {
        RunDownloads();
        ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return CSoundLibrary::S_Get()->FileExistsInCache(url); }, 20000));
        ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return m_manager->HasHeldWork(); }, 20000))
            << ::testing::PrintToString(m_window.log) << ::testing::PrintToString(m_window.status);
        std::vector<SoundTaskData> log;
        CSoundLibrary::S_Get()->GetDownloadLog(log);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(SoundTaskStatusToString(log.back().status), "Queued") << "it waits, and has not failed";
        EXPECT_EQ(Where("Concert"), SFileSpec()) << "nothing is sent while the feature waits";
    }
    // Waits for the instrument's start-up and reads its pianos, as the window's view does.
    bool Opened(int readyBefore)
    {
        return UsbTestSupport::RunUntil([&] { return m_window.Count("ready 0") > readyBefore; }, 15000) &&
               m_manager->GetPartitionStateAndFileListAsync(kPiano) == 0 &&
               UsbTestSupport::RunUntil([&] { return m_manager->IsIdle() && m_manager->GetFileManager()->IsReady(); });
    }
    void Meanwhile(EMeanwhile what, const wxString& url = wxString())
    {
        const int ready = m_window.Count("ready 0");
        switch (what)
        {
        case EMeanwhile::kFeatureWaits:
            WhileARestoreAsks([&] { ArrivesAndIsHeld(url); });
            break;
        case EMeanwhile::kUnpluggedWhileFeatureWaits:
            WhileARestoreAsks([&] {
                ArrivesAndIsHeld(url);
                m_instrument->Unplug();
                EXPECT_TRUE(Closed());
            });
            break;
        case EMeanwhile::kSwapped:
        {
            m_instrument->Unplug();
            ASSERT_TRUE(Closed());
            SimInstrument::SInstrumentPersona other = SimInstrument::MakeVorta4PersonaWithSoundBanks(1);
            other.identity.serial = "V4-0002";
            m_other = SimInstrument::PlugPersona(*m_bus, other);
            PlaceChosenSound(*m_other);
            ASSERT_TRUE(Opened(ready)) << ::testing::PrintToString(m_window.log);
            break;
        }
        case EMeanwhile::kUnplugged:
            m_instrument->Unplug();
            ASSERT_TRUE(Closed());
            break;
        case EMeanwhile::kAsleep:
            m_bus->Sleep();
            m_asleep = true;
            ASSERT_TRUE(Closed());
            break;
        case EMeanwhile::kWokeAgain:
            m_bus->Sleep();
            ASSERT_TRUE(Closed());
            m_bus->Wake();
            ASSERT_TRUE(Opened(ready)) << ::testing::PrintToString(m_window.log);
            break;
        case EMeanwhile::kSoundChanged:
            // Another sound takes the chosen place, by the instrument's own hand.
            ChangeOnInstrument(m_chosen, "Changed Piano");
            break;
        case EMeanwhile::kCleanUpRuns:
        {
            // The instrument holds the clean-up's re-read until the work has arrived.
            SimInstrument::CSimFileTransfer& files = *m_instrument->FileSystem();
            files.AddFault(Pellix::Protocol::FileTransfer::eReqFileDelete, SimInstrument::SFaultRule{});
            files.AddFault(Pellix::Protocol::FileTransfer::eQryPartState,
                           {SimInstrument::EFault::eHeld, Pellix::Protocol::FileTransfer::eSuccess});
            ASSERT_EQ(m_manager->DeleteAsync({SFileSpec(kPiano, 0, 0)}), 0);
            ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return files.HeldCnt() > 0; }));
            ASSERT_TRUE(m_manager->GetFileManager()->Queue_IsErrorCleanup());
            break;
        }
        case EMeanwhile::kSoundRenamed:
            {
                std::lock_guard lock(m_instrument->FileSystem()->Lock());
                m_instrument->FileSystem()->Partition(kPiano).banks[m_chosen.bank].files.at(m_chosen.location).name =
                    "Renamed Grand";
            }
            m_instrument->FileSystem()->NotifyFile(kPiano, m_chosen.bank, m_chosen.location);
            ASSERT_TRUE(UsbTestSupport::RunUntil(
                [&] { return SoundAtChosen() == "Renamed Grand" && m_manager->IsIdle(); }))
                << SoundAtChosen();
            break;
        case EMeanwhile::kSoundDeleted:
            ASSERT_TRUE(m_instrument->FileSystem()->PanelDeleteFile(kPiano, m_chosen.bank, m_chosen.location));
            ASSERT_TRUE(
                UsbTestSupport::RunUntil([&] { return SoundAtChosen() == "<none>" && m_manager->IsIdle(); }))
                << SoundAtChosen();
            break;
        case EMeanwhile::kCacheMoved:
        {
            // As the preferences apply a new folder: the cache moves, then the library is told.
            Brusk::FileManager::CFileManager::SCacheInfo info;
            m_manager->GetCacheInfo(&info);
            info.folder = m_folder + "/Moved";
            ASSERT_TRUE(m_manager->SetCacheInfo(info));
            CSoundLibrary::S_Get()->NotifyListeners();
            ASSERT_TRUE(CSoundLibrary::S_Get()->GetCacheDir().StartsWith(m_folder + "/Moved"))
                << CSoundLibrary::S_Get()->GetCacheDir();
            break;
        }
        case EMeanwhile::kCacheShrunk:
        {
            // A file the cache counts but does not own (so cannot trim) keeps it over the lowest maximum:
            // every file it owns goes, the newest too. Sparse, so it takes no room.
            const std::string filler = (m_folder + "/Cache/Data/Filler.bin").utf8_string();
            std::ofstream(filler).close();
            std::filesystem::resize_file(filler, uint64_t(2) << 30);
            Brusk::FileManager::CFileManager::SCacheInfo info;
            m_manager->GetCacheInfo(&info);
            info.maxSize = Brusk::FileManager::CFileCache::kMinSize;
            ASSERT_TRUE(m_manager->SetCacheInfo(info));
            break;
        }
        case EMeanwhile::kUnpluggedOnceWritten:
        case EMeanwhile::kUnpluggedAsItWrites:
            // The instrument holds the read of its files that follows the write, or the write.
            m_instrument->FileSystem()->AddFault(what == EMeanwhile::kUnpluggedOnceWritten
                                                     ? Pellix::Protocol::FileTransfer::eQryPartState
                                                     : Pellix::Protocol::FileTransfer::eReqFileWrite,
                                                 {SimInstrument::EFault::eHeld, Pellix::Protocol::FileTransfer::eSuccess});
            break;
        case EMeanwhile::kCancelAll:
            h->Command(Panel::kMenuCancelPending, wxEVT_MENU);
            // The worker's idle round after a cancel.
            EXPECT_FALSE(CSoundLibrary::S_Get()->RunNextJob());
            break;
        }
    }
    // The instrument sound a Substitute replaces, where a library piano may go: a copy of the first piano.
    static void PlaceChosenSound(SimInstrument::CPluggedInstrument& instrument)
    {
        std::lock_guard lock(instrument.FileSystem()->Lock());
        auto& banks = instrument.FileSystem()->Partition(kPiano).banks;
        SimInstrument::SSimFile file = banks[0].files.at(0);
        file.name = kChosenSound;
        banks[kChosenPlace.bank].files[kChosenPlace.location] = file;
    }
    // The file at place becomes another piano of that name, whose checksum and date differ from the
    // first piano's; the instrument reports it.
    void ChangeOnInstrument(const SFileSpec& place, const std::string& name)
    {
        {
            std::lock_guard lock(m_instrument->FileSystem()->Lock());
            auto& banks = m_instrument->FileSystem()->Partition(kPiano).banks;
            SimInstrument::SSimFile file = banks[0].files.at(0);
            file.name = name;
            file.crc ^= 0x5a5a5a5a;
            file.date += 3600;
            banks[place.bank].files[place.location] = file;
        }
        m_instrument->FileSystem()->NotifyFile(kPiano, place.bank, place.location);
        ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return SoundAtChosen() == name && m_manager->IsIdle(); }))
            << SoundAtChosen();
    }
    wxString SoundAtChosen()
    {
        const Brusk::FileManager::CPartition* image = m_manager->GetPartitionConst(kPiano);
        Brusk::Protocol::FileTransfer::CFile* file = nullptr;
        return image && image->GetFile(m_chosen, &file) == 0 && file ? file->GetName() : wxString("<none>");
    }
    static std::vector<std::string> Utf8(const std::vector<wxString>& texts)
    {
        std::vector<std::string> out;
        for (const wxString& text : texts)
            out.push_back(text.utf8_string());
        return out;
    }
    // The instrument connected at the end, if any.
    SimInstrument::CPluggedInstrument* Connected()
    {
        if (!m_manager->IsConnected())
            return nullptr;
        return m_other ? m_other.get() : m_instrument.get();
    }

    // Work that a lower cache maximum or Cancel all ended: nothing of it reaches the instrument, even
    // once its file is in the cache again and later work of its kind is done; the user is told why.
    void CheckEndedWork(const SWaitingCase& row, Panel& panel, const wxString& url)
    {
        const bool cancelled = row.meanwhile == EMeanwhile::kCancelAll;
        const char* work = row.work == EWork::kSubstitute ? "Substitute"
                           : row.work == EWork::kRepair   ? "Repair"
                                                          : "Transfer";
        if (cancelled)
        {
            // The user saves the sound for offline use, then asks for another sound the same way.
            h->Select({h->RowOf("Concert")});
            panel.DownloadSelectedToCache();
            if (row.work == EWork::kRepair)
            {
                ASSERT_TRUE(m_restore->RequestRepair(Url("files/Upright.tpno"), "Piano"));
            }
            else
            {
                h->Select({h->RowOf("Upright")});
                h->partition->occupied = h->partition->all = {};
                panel.TransferSelectedFilesToKeyboard();
            }
            RunDownloads();
            ASSERT_TRUE(Arrived("Upright")) << ::testing::PrintToString(m_window.log);
            EXPECT_TRUE(CSoundLibrary::S_Get()->FileExistsInCache(url));
            EXPECT_THAT(Utf8(m_status.Texts()), testing::Contains("0:Downloads Cancelled"));
        }
        else
        {
            UsbTestSupport::RunUntil([&] {
                std::vector<SoundTaskData> log;
                CSoundLibrary::S_Get()->GetDownloadLog(log);
                return !log.empty() && log.back().status == kTransferError;
            });
            EXPECT_FALSE(CSoundLibrary::S_Get()->FileExistsInCache(url));
            EXPECT_THAT(Utf8(Log(*CSoundLibrary::S_Get())), ElementsAre("Concert: Transfer Error"));
            EXPECT_THAT(Utf8(m_status.Texts()),
                        testing::Contains(wxString::Format("0:%s of Concert not carried out: its file left the local "
                                                           "cache before it could be sent. Please try again.",
                                                           work)
                                              .utf8_string()));
        }
        UsbTestSupport::RunFor(300);
        UsbTestSupport::RunUntil([&] { return m_manager->IsIdle(); });
        EXPECT_EQ(Where("Concert"), SFileSpec()) << "nothing of the ended work reached the instrument";
        EXPECT_EQ(Where(kChosenSound), kChosenPlace);
        EXPECT_EQ(panel.GetTransferHelper().GetDownloadPendingCount(), 0u);
        for (const std::string& text : m_window.status)
            EXPECT_EQ(text.find("completed successfully"), std::string::npos) << text;
        EXPECT_THAT(h->messages, IsEmpty());
    }

    // The instrument goes while the work's file is written (its write is not answered), or once it is written
    // whole but before the instrument's files are read back. The download log tells the transfer by its own result, not by the
    // files of an instrument no longer there.
    void CheckUnpluggedAtTheInstrument(const SWaitingCase& row)
    {
        const bool written = row.meanwhile == EMeanwhile::kUnpluggedOnceWritten;
        SimInstrument::CSimFileTransfer& files = *m_instrument->FileSystem();
        ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return files.HeldCnt() > 0; }, 20000))
            << ::testing::PrintToString(m_window.log) << ::testing::PrintToString(m_window.status);
        if (written)
        {
            const SFileSpec at = Where("Concert");
            ASSERT_NE(at, SFileSpec()) << "written whole";
            if (row.work == EWork::kTransferToSlot)
                ASSERT_EQ(at, m_chosen);
        }
        m_instrument->Unplug();
        ASSERT_TRUE(Closed());
        EXPECT_THAT(Utf8(Log(*CSoundLibrary::S_Get())),
                    ElementsAre(written ? "Concert: Transfer Complete" : "Concert: Transfer Error"))
            << ::testing::PrintToString(m_window.log);
        for (const wxString& text : m_status.Texts())
            EXPECT_FALSE(text.Contains("not carried out")) << text;
        EXPECT_THAT(h->messages, IsEmpty());
    }

    static constexpr const char* kChosenSound = "Old Grand";
    static inline const SFileSpec kChosenPlace{kPiano, kPianoBank, 0};
    std::unique_ptr<SimInstrument::CPluggedInstrument> m_other;
    CRepairOwner m_repairOwner;
    std::unique_ptr<Brusk::FileManager::Util::CRestore> m_restore;
    SFileSpec m_chosen;
    bool m_asleep = false;
};

TEST_P(CWaitingWork, IsDoneOnlyToTheInstrumentItWasChosenFor)
{
    const SWaitingCase& row = GetParam();
    SoundCatalogue({{"Concert", "files/Concert.tpno"}, {"Upright", "files/Upright.tpno"}});
    const wxString url = Url("files/Concert.tpno");
    Panel& panel = Shown();
    m_chosen = kChosenPlace;
    ASSERT_EQ(Where(kChosenSound), kChosenPlace);
    ASSERT_NO_FATAL_FAILURE(Ask(row.work, panel, url));
    EXPECT_TRUE(CSoundLibrary::S_Get()->FileIsInDownloadQueue(url)) << "the work waits for its download";
    if (row.work == EWork::kRepairFetchedPaneRebuilt)
    {
        // Fetched here, so the repair's turn still waits in the event queue when its pane goes.
        ASSERT_TRUE(CSoundLibrary::S_Get()->RunNextJob());
        ASSERT_TRUE(CSoundLibrary::S_Get()->FileExistsInCache(url));
        m_restore.reset();
    }
    if (row.meanwhile == EMeanwhile::kCacheShrunk)
    {
        // Fetched here, so the hand-over still waits in the event queue when the cache shrinks.
        ASSERT_TRUE(CSoundLibrary::S_Get()->RunNextJob());
        ASSERT_TRUE(CSoundLibrary::S_Get()->FileExistsInCache(url));
    }
    Meanwhile(row.meanwhile, url);
    if (HasFatalFailure())
        return;
    if (row.meanwhile == EMeanwhile::kCacheShrunk || row.meanwhile == EMeanwhile::kCancelAll)
    {
        CheckEndedWork(row, panel, url);
        return;
    }
    const bool paneRebuilt = row.work == EWork::kRepairPaneRebuilt || row.work == EWork::kRepairFetchedPaneRebuilt;
    if (paneRebuilt)
        m_restore.reset();

    RunDownloads();
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return CSoundLibrary::S_Get()->FileExistsInCache(url); }, 20000));
    if (row.meanwhile == EMeanwhile::kUnpluggedOnceWritten || row.meanwhile == EMeanwhile::kUnpluggedAsItWrites)
    {
        CheckUnpluggedAtTheInstrument(row);
        return;
    }
    if (row.meanwhile == EMeanwhile::kCleanUpRuns)
    {
        // The work has come to the connection while the clean-up still runs; then the clean-up ends.
        ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return m_manager->HasHeldWork(); }, 20000))
            << ::testing::PrintToString(m_window.log) << ::testing::PrintToString(h->messages);
        std::vector<SoundTaskData> log;
        CSoundLibrary::S_Get()->GetDownloadLog(log);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(SoundTaskStatusToString(log.back().status), "Queued") << "it waits, and has not failed";
        m_instrument->FileSystem()->ReleaseHeld();
    }
    const bool carriedOut =
        ((row.meanwhile == EMeanwhile::kWokeAgain || row.meanwhile == EMeanwhile::kCleanUpRuns ||
          row.meanwhile == EMeanwhile::kCacheMoved || row.meanwhile == EMeanwhile::kFeatureWaits) &&
         !paneRebuilt) ||
        row.meanwhile == EMeanwhile::kSoundRenamed;
    if (carriedOut)
    {
        ASSERT_TRUE(Arrived("Concert")) << ::testing::PrintToString(m_window.log)
                                        << ::testing::PrintToString(m_window.messages)
                                        << ::testing::PrintToString(m_window.status);
        if (row.work == EWork::kSubstitute)
            EXPECT_EQ(Where("Concert"), m_chosen) << "in the place of the chosen sound";
        if (row.work == EWork::kTransferToSlot)
            EXPECT_EQ(Where("Concert"), m_chosen);
        EXPECT_THAT(h->messages, IsEmpty());
        return;
    }
    // Whatever was wrongly started would be on its way by now.
    UsbTestSupport::RunUntil([&] {
        std::vector<SoundTaskData> log;
        CSoundLibrary::S_Get()->GetDownloadLog(log);
        return !log.empty() && log.back().status >= kNotSentInstrumentChanged;
    });
    UsbTestSupport::RunFor(300);
    UsbTestSupport::RunUntil([&] { return m_manager->IsIdle(); });

    // Nothing was done to any instrument.
    for (SimInstrument::CPluggedInstrument* instrument : {m_instrument.get(), m_other.get()})
        if (instrument)
        {
            EXPECT_EQ(Where(*instrument, "Concert"), SFileSpec()) << instrument->GetIdentity().serial;
            if (row.meanwhile != EMeanwhile::kSoundChanged && row.meanwhile != EMeanwhile::kSoundDeleted)
                EXPECT_EQ(Where(*instrument, kChosenSound), kChosenPlace) << instrument->GetIdentity().serial;
        }
    // And the user is told, in the download log and the status line; the file stays in the cache.
    const bool soundChanged = row.meanwhile == EMeanwhile::kSoundChanged || row.meanwhile == EMeanwhile::kSoundDeleted;
    EXPECT_THAT(Utf8(Log(*CSoundLibrary::S_Get())),
                ElementsAre(soundChanged ? "Concert: Not Sent: Sound Changed"
                                         : "Concert: Not Sent: Instrument Changed"));
    const char* work = row.work == EWork::kSubstitute                 ? "Substitute"
                       : row.work == EWork::kRepair || paneRebuilt ? "Repair"
                                                                   : "Transfer";
    const wxString reason =
        soundChanged ? (row.work == EWork::kTransferToSlot
                            ? wxString("the place chosen on the instrument is no longer empty")
                            : wxString::Format("\"%s\" is no longer at the place chosen on the instrument",
                                               kChosenSound))
        : paneRebuilt ? wxString("the instrument it was chosen for was disconnected while it waited")
        : row.meanwhile == EMeanwhile::kUnpluggedWhileFeatureWaits
            ? wxString("the instrument it was asked for was disconnected while it waited")
        : row.meanwhile == EMeanwhile::kSwapped ? wxString("the connected instrument is not the one it was chosen for")
                                                 : wxString("the instrument it was chosen for is not connected");
    EXPECT_THAT(Utf8(m_status.Texts()),
                testing::Contains(wxString::Format("0:%s of Concert not carried out: %s. The file stays in the cache.",
                                                   work, reason)
                                      .utf8_string()));
    EXPECT_TRUE(CSoundLibrary::S_Get()->FileExistsInCache(url));
    for (const std::string& text : m_window.status)
        EXPECT_EQ(text.find("completed successfully"), std::string::npos) << text;
    EXPECT_THAT(h->messages, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CWaitingWork,
    testing::Values(SWaitingCase{"SubstituteSwapped", EWork::kSubstitute, EMeanwhile::kSwapped},
                    SWaitingCase{"SubstituteUnplugged", EWork::kSubstitute, EMeanwhile::kUnplugged},
                    SWaitingCase{"SubstituteAsleep", EWork::kSubstitute, EMeanwhile::kAsleep},
                    SWaitingCase{"SubstituteWokeAgain", EWork::kSubstitute, EMeanwhile::kWokeAgain},
                    SWaitingCase{"SubstituteSoundChanged", EWork::kSubstitute, EMeanwhile::kSoundChanged},
                    SWaitingCase{"SubstituteSoundRenamed", EWork::kSubstitute, EMeanwhile::kSoundRenamed},
                    SWaitingCase{"SubstituteSoundDeleted", EWork::kSubstitute, EMeanwhile::kSoundDeleted},
                    SWaitingCase{"TransferToSlotSwapped", EWork::kTransferToSlot, EMeanwhile::kSwapped},
                    SWaitingCase{"TransferToSlotUnplugged", EWork::kTransferToSlot, EMeanwhile::kUnplugged},
                    SWaitingCase{"TransferToSlotAsleep", EWork::kTransferToSlot, EMeanwhile::kAsleep},
                    SWaitingCase{"TransferToSlotWokeAgain", EWork::kTransferToSlot, EMeanwhile::kWokeAgain},
                    SWaitingCase{"TransferToSlotTaken", EWork::kTransferToSlot, EMeanwhile::kSoundChanged},
                    SWaitingCase{"TransferAnywhereSwapped", EWork::kTransferAnywhere, EMeanwhile::kSwapped},
                    SWaitingCase{"TransferAnywhereUnplugged", EWork::kTransferAnywhere, EMeanwhile::kUnplugged},
                    SWaitingCase{"TransferAnywhereAsleep", EWork::kTransferAnywhere, EMeanwhile::kAsleep},
                    SWaitingCase{"RepairSwapped", EWork::kRepair, EMeanwhile::kSwapped},
                    SWaitingCase{"RepairUnplugged", EWork::kRepair, EMeanwhile::kUnplugged},
                    SWaitingCase{"RepairAsleep", EWork::kRepair, EMeanwhile::kAsleep},
                    SWaitingCase{"RepairWokeAgain", EWork::kRepair, EMeanwhile::kWokeAgain},
                    SWaitingCase{"RepairPaneRebuiltSwapped", EWork::kRepairPaneRebuilt, EMeanwhile::kSwapped},
                    SWaitingCase{"RepairPaneRebuiltUnplugged", EWork::kRepairPaneRebuilt, EMeanwhile::kUnplugged},
                    SWaitingCase{"RepairPaneRebuiltAsleep", EWork::kRepairPaneRebuilt, EMeanwhile::kAsleep},
                    SWaitingCase{"RepairPaneRebuiltWokeAgain", EWork::kRepairPaneRebuilt, EMeanwhile::kWokeAgain},
                    SWaitingCase{"RepairFetchedPaneRebuilt", EWork::kRepairFetchedPaneRebuilt,
                                 EMeanwhile::kUnplugged},
                    // Work that comes while a failed command's clean-up runs waits for it, then is done.
                    SWaitingCase{"TransferToSlotDuringCleanUp", EWork::kTransferToSlot, EMeanwhile::kCleanUpRuns},
                    SWaitingCase{"TransferAnywhereDuringCleanUp", EWork::kTransferAnywhere, EMeanwhile::kCleanUpRuns},
                    SWaitingCase{"RepairDuringCleanUp", EWork::kRepair, EMeanwhile::kCleanUpRuns},
                    SWaitingCase{"SubstituteDuringCleanUp", EWork::kSubstitute, EMeanwhile::kCleanUpRuns},
                    SWaitingCase{"SubstituteCacheMoved", EWork::kSubstitute, EMeanwhile::kCacheMoved},
                    SWaitingCase{"TransferAnywhereCacheMoved", EWork::kTransferAnywhere, EMeanwhile::kCacheMoved},
                    SWaitingCase{"RepairCacheMoved", EWork::kRepair, EMeanwhile::kCacheMoved},
                    SWaitingCase{"SubstituteCacheShrunk", EWork::kSubstitute, EMeanwhile::kCacheShrunk},
                    SWaitingCase{"TransferAnywhereCacheShrunk", EWork::kTransferAnywhere, EMeanwhile::kCacheShrunk},
                    SWaitingCase{"RepairCacheShrunk", EWork::kRepair, EMeanwhile::kCacheShrunk},
                    SWaitingCase{"SubstituteCancelAll", EWork::kSubstitute, EMeanwhile::kCancelAll},
                    SWaitingCase{"TransferAnywhereCancelAll", EWork::kTransferAnywhere, EMeanwhile::kCancelAll},
                    SWaitingCase{"RepairCancelAll", EWork::kRepair, EMeanwhile::kCancelAll},
                    // Work that comes while a feature waits inside a step waits for it, then is done.
                    SWaitingCase{"TransferToSlotWhileRestoreAsks", EWork::kTransferToSlot, EMeanwhile::kFeatureWaits},
                    SWaitingCase{"TransferAnywhereWhileRestoreAsks", EWork::kTransferAnywhere,
                                 EMeanwhile::kFeatureWaits},
                    SWaitingCase{"RepairWhileRestoreAsks", EWork::kRepair, EMeanwhile::kFeatureWaits},
                    SWaitingCase{"SubstituteWhileRestoreAsks", EWork::kSubstitute, EMeanwhile::kFeatureWaits},
                    SWaitingCase{"SubstituteUnpluggedWhileRestoreAsks", EWork::kSubstitute,
                                 EMeanwhile::kUnpluggedWhileFeatureWaits},
                    SWaitingCase{"TransferToSlotUnpluggedWhileRestoreAsks", EWork::kTransferToSlot,
                                 EMeanwhile::kUnpluggedWhileFeatureWaits},
                    SWaitingCase{"TransferAnywhereUnpluggedWhileRestoreAsks", EWork::kTransferAnywhere,
                                 EMeanwhile::kUnpluggedWhileFeatureWaits},
                    // Work written just before the instrument went is told as done.
                    SWaitingCase{"TransferToSlotUnpluggedOnceWritten", EWork::kTransferToSlot,
                                 EMeanwhile::kUnpluggedOnceWritten},
                    SWaitingCase{"TransferAnywhereUnpluggedOnceWritten", EWork::kTransferAnywhere,
                                 EMeanwhile::kUnpluggedOnceWritten},
                    SWaitingCase{"RepairUnpluggedOnceWritten", EWork::kRepair, EMeanwhile::kUnpluggedOnceWritten},
                    // ... and work cut as it is written is told as failed.
                    SWaitingCase{"TransferToSlotUnpluggedAsItWrites", EWork::kTransferToSlot,
                                 EMeanwhile::kUnpluggedAsItWrites},
                    SWaitingCase{"TransferAnywhereUnpluggedAsItWrites", EWork::kTransferAnywhere,
                                 EMeanwhile::kUnpluggedAsItWrites},
                    SWaitingCase{"RepairUnpluggedAsItWrites", EWork::kRepair, EMeanwhile::kUnpluggedAsItWrites}),
    [](const testing::TestParamInfo<SWaitingCase>& info) { return std::string(info.param.name); });

// Work whose file has come while a failed command's clean-up runs is held by the connection; the user then chooses
// "Cancel all pending downloads". The cancel reaches the held work: when the clean-up ends nothing of it is written,
// and the download log and the status line say that it was not carried out.
class CCancelAllReachesHeldWork : public CWaitingWork
{
};

TEST_P(CCancelAllReachesHeldWork, NothingIsWrittenOnceTheCleanUpEnds)
{
    SoundCatalogue({{"Concert", "files/Concert.tpno"}, {"Upright", "files/Upright.tpno"}});
    const wxString url = Url("files/Concert.tpno");
    Panel& panel = Shown();
    m_chosen = kChosenPlace;
    ASSERT_NO_FATAL_FAILURE(Ask(GetParam().work, panel, url));
    Meanwhile(EMeanwhile::kCleanUpRuns);
    if (HasFatalFailure())
        return;
    RunDownloads();
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return m_manager->HasHeldWork(); }, 20000))
        << ::testing::PrintToString(m_window.log) << ::testing::PrintToString(h->messages);
    EXPECT_THAT(Utf8(Log(*CSoundLibrary::S_Get())), ElementsAre("Concert: Queued"));

    h->Command(Panel::kMenuCancelPending, wxEVT_MENU);
    EXPECT_FALSE(m_manager->HasHeldWork()) << "the cancel reaches the held work at once";
    m_instrument->FileSystem()->ReleaseHeld();
    UsbTestSupport::RunFor(300);
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return m_manager->IsIdle() && !m_manager->HasHeldWork(); }));
    UsbTestSupport::RunFor(300);

    EXPECT_EQ(Where("Concert"), SFileSpec()) << "nothing is written after the cancel";
    EXPECT_EQ(Where(kChosenSound), kChosenPlace);
    EXPECT_THAT(Utf8(Log(*CSoundLibrary::S_Get())), ElementsAre("Concert: Aborted"));
    EXPECT_THAT(Utf8(m_status.Texts()), testing::Contains("0:Downloads Cancelled"));
    const std::string work = GetParam().work == EWork::kSubstitute ? "Substitute" : "Transfer";
    EXPECT_THAT(Utf8(m_status.Texts()),
                testing::Contains("0:" + work +
                                  " of Concert not carried out: the pending downloads were cancelled. The "
                                  "file stays in the cache."));
    EXPECT_TRUE(CSoundLibrary::S_Get()->FileExistsInCache(url));
    for (const std::string& text : m_window.status)
        EXPECT_EQ(text.find("completed successfully"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CCancelAllReachesHeldWork,
    testing::Values(SWaitingCase{"Substitute", EWork::kSubstitute, EMeanwhile::kCleanUpRuns},
                    SWaitingCase{"TransferToSlot", EWork::kTransferToSlot, EMeanwhile::kCleanUpRuns},
                    SWaitingCase{"TransferAnywhere", EWork::kTransferAnywhere, EMeanwhile::kCleanUpRuns},
                    SWaitingCase{"Repair", EWork::kRepair, EMeanwhile::kCleanUpRuns}),
    [](const testing::TestParamInfo<SWaitingCase>& info) { return std::string(info.param.name); });

// The re-read that an instrument's change report asks for waits a moment to gather
// more reports; it never reaches an instrument that did not report the change.
class CWaitingReread : public CWaitingWork
{
};

TEST_P(CWaitingReread, IsDroppedWithTheInstrumentThatReported)
{
    const SFileSpec reported(kPiano, 0, 0);
    m_chosen = reported;
    // Held back for longer than the test runs.
    Brusk::ProtocolManager::CInvalidate::S_SetIntervalsForTests(600000, 600000);
    m_instrument->FileSystem()->NotifyFile(kPiano, reported.bank, reported.location);
    ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return m_manager->GetInvalidate().IsPending(); }));
    Brusk::ProtocolManager::CInvalidate::S_SetIntervalsForTests(50, 40);
    Meanwhile(GetParam().meanwhile);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(m_manager->GetInvalidate().IsPending());
    UsbTestSupport::RunFor(200);
    UsbTestSupport::RunUntil([&] { return m_manager->IsIdle(); });
    if (SimInstrument::CPluggedInstrument* connected = Connected())
        for (const SimInstrument::SRequestLog& request : connected->FileSystem()->GetLog())
            EXPECT_FALSE(request.partition == reported.partition && request.bank == reported.bank &&
                         request.location == reported.location)
                << "request " << int(request.id) << " about the reported file";
}

INSTANTIATE_TEST_SUITE_P(Table, CWaitingReread,
                         testing::Values(SWaitingCase{"Swapped", EWork::kSubstitute, EMeanwhile::kSwapped},
                                         SWaitingCase{"Unplugged", EWork::kSubstitute, EMeanwhile::kUnplugged},
                                         SWaitingCase{"Asleep", EWork::kSubstitute, EMeanwhile::kAsleep}),
                         [](const testing::TestParamInfo<SWaitingCase>& info) { return std::string(info.param.name); });
}  // namespace SoundLibraryPanelTests
