// The Sound Library panel end to end: catalogue sounds fetched from the local
// HTTPS server into the connection's file cache and sent on to the simulated
// instrument through the panel's actions.
#include "External/Brusk/SoundLibrary/tests/InstrumentFixture.h"
#include "External/Brusk/SoundLibrary/StatusSnapshot.h"
#include "External/Brusk/SoundLibraryPanel/tests/PanelFixture.h"

#include <wx/menu.h>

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
    SFileSpec Where(const std::string& name, unsigned partition = kPiano)
    {
        std::lock_guard lock(m_instrument->FileSystem()->Lock());
        const auto& banks = m_instrument->FileSystem()->Partition(partition).banks;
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
}  // namespace SoundLibraryPanelTests
