// Download jobs from the local HTTPS server into the connection's file cache,
// and cached sounds sent on to a simulated instrument.
#include "External/Brusk/FileManager/Feature/Replace.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/ProtocolManager/Manager/tests/ConnectionFixture.h"
#include "External/Brusk/SoundLibrary/tests/HttpsFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace SoundLibraryTests
{
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using Bytes = std::vector<uint8_t>;
using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;
constexpr size_t kHeaderSize = 44;  // of a version 1 container

// Every result a requester hears, as "url:result".
class CListener : public ISoundLibraryListener
{
public:
    void OnSoundLibraryUpdated() override {}
    void OnDownloadResult(wxString const& url, DownloadResult result) override
    {
        std::lock_guard lock(m_lock);
        m_heard.push_back(wxString::Format(wxS("%s:%d"), url, int(result)));
    }
    std::vector<wxString> Heard()
    {
        std::lock_guard lock(m_lock);
        return m_heard;
    }

private:
    std::mutex m_lock;
    std::vector<wxString> m_heard;
};

class CJobs : public CHttps
{
protected:
    void SetUp() override
    {
        CHttps::SetUp();
        Brusk::USB::CUSBMan::S_SetBackendFactory([this] { return m_bus; });
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(ManagerTests::kReplyTimeoutMs, 0);
        Brusk::ProtocolManager::CInvalidate::S_SetIntervalsForTests(50, 40);
        Brusk::FileManager::SConfig config;
        config.cacheFolder = m_folder + wxS("/Cache");
        config.cacheSize = 2048;
        const Brusk::USB::CDeviceSpec filter(std::vector<Pellix::EInstrumentId>{Pellix::EInstrumentId(46)},
                                             Pellix::USB::eInterfaceType_Any);
        m_manager = std::make_unique<Brusk::ProtocolManager::CManager>(
            filter, Brusk::ProtocolManager::CProtocolSpec(), Brusk::ProtocolManager::CFeatureSpec(m_features),
            m_window, m_window, config, Brusk::ProtocolManager::ePortMode_Single);
        m_window.manager = m_manager.get();
    }
    void TearDown() override
    {
        CSoundLibrary::S_DestroyForTests();
        m_manager.reset();
        m_instrument.reset();
        Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(Brusk::USB::CUSBMan::s_kScanDelayMs);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
        Brusk::ProtocolManager::CInvalidate::S_SetIntervalsForTests(0, 0);
        CHttps::TearDown();
    }

    // A catalogue of these served files; piano files (tpno) in one bank, the others in another.
    void Catalogue(std::vector<std::string> const& files)
    {
        std::string pianos;
        std::string samples;
        for (std::string const& file : files)
        {
            std::string const name = file.substr(0, file.find('.'));
            (file.ends_with(".tpno") ? pianos : samples) +=
                "<instrument name=\"" + name + "\"><item version=\"1.0\"><file url=\"" +
                Url("files/" + file).utf8_string() + "\" size_kb=\"1\"/></item></instrument>";
        }
        WriteCatalogue("<veldra><sound_libraries><lib name=\"Pianos\" type=\"piano\"><bank name=\"Grand\" "
                       "category=\"1,2\">" +
                       pianos +
                       "</bank></lib><lib name=\"Samples\" type=\"sample\"><bank name=\"Pads\" category=\"5,0\">" +
                       samples + "</bank></lib></sound_libraries></veldra>");
    }
    static Bytes Sound(char const* type, uint8_t seed)
    {
        FileStreamFixtures::SVbin v;
        v.type = type;
        v.payload = Bytes{seed, 2, 3, 4, 5, 6, 7, 8};
        v.contentVersion = 400;  // sound kinds the simulated instrument's OS loads
        if (std::string(type) == "tpno")  // a piano carries a sound pack
        {
            FileStreamFixtures::SVtsp pack;
            pack.extra = seed;
            v.contentVersion = 610;
            v.payload = FileStreamFixtures::MakeVtsp(pack);
        }
        return FileStreamFixtures::MakeVbin(v);
    }
    void Serve(wxString const& name, Bytes const& bytes)
    {
        WriteFile(Served(name), std::string(bytes.begin(), bytes.end()));
    }
    // The library with its start-up refresh taken away and its batch count at 0.
    CSoundLibrary& Idle()
    {
        CSoundLibrary& library = Library();
        CSoundLibrary::SoundLibraryJob job;
        EXPECT_TRUE(library.DequeueJob(job));
        EXPECT_FALSE(library.DequeueJob(job));
        library.SetStatusBar(&m_status);
        library.SetProgressCallback(&m_progress);
        library.SetProtocolManager(m_manager.get());
        return library;
    }
    wxString CacheData(wxString const& name) const { return m_folder + wxS("/Cache/Data/") + name; }
    std::vector<wxString> Log(CSoundLibrary& library)
    {
        std::vector<SoundTaskData> log;
        library.GetDownloadLog(log);
        std::vector<wxString> out;
        for (SoundTaskData const& entry : log)
            out.push_back(entry.name + wxS(": ") + SoundTaskStatusToString(entry.status));
        return out;
    }
    std::vector<wxString> FilesIn(wxString const& folder)
    {
        std::vector<wxString> names;
        for (auto const& entry : std::filesystem::directory_iterator(folder.utf8_string()))
            names.push_back(wxString::FromUTF8(entry.path().filename().string()));
        return names;
    }

    std::shared_ptr<SimInstrument::CSimBackend> m_bus = std::make_shared<SimInstrument::CSimBackend>();
    std::unique_ptr<SimInstrument::CPluggedInstrument> m_instrument;
    ManagerTests::CWindow m_window;
    std::unique_ptr<Brusk::ProtocolManager::CManager> m_manager;
    uint32_t m_features = 0;
    CStatus m_status;
    CProgress m_progress;
    CListener m_listener;
};

TEST_F(CJobs, ThreeFilesAreAnnouncedCachedAndReported)
{
    Catalogue({"One.tsmp4", "Two.tsmp4", "Three.tsmp4"});
    for (auto [name, seed] : {std::pair{"One.tsmp4", 1}, {"Two.tsmp4", 2}, {"Three.tsmp4", 3}})
        Serve(name, Sound("tsmp", uint8_t(seed)));
    CSoundLibrary& library = Idle();
    for (char const* name : {"One.tsmp4", "Two.tsmp4", "Three.tsmp4"})
        library.RequestDownload(Url(std::string("files/") + name), &m_listener, kTransferAfterDownload);
    EXPECT_THAT(Log(library), ElementsAre("One: Waiting For Download", "Two: Waiting For Download",
                                          "Three: Waiting For Download"));
    while (library.RunNextJob())
        ;
    EXPECT_THAT(m_status.Texts(),
                ElementsAre("1:", "0:Downloading file One.tsmp4. 3/3 left in queue.",
                            "0:Downloading file One.tsmp4 complete", "0:Downloading file Two.tsmp4. 2/3 left in queue.",
                            "0:Downloading file Two.tsmp4 complete",
                            "0:Downloading file Three.tsmp4. 1/3 left in queue.",
                            "0:Downloading file Three.tsmp4 complete"));
    EXPECT_EQ(m_progress.m_lastOverall, 100.0);
    EXPECT_THAT(m_listener.Heard(), ElementsAre(":0", Url("files/One.tsmp4") + ":0", ":0",
                                                Url("files/Two.tsmp4") + ":0", ":0", Url("files/Three.tsmp4") + ":0"));
    EXPECT_THAT(Log(library),
                ElementsAre("One: Download Done", "Two: Download Done", "Three: Download Done"));
    for (char const* name : {"One.tsmp4", "Two.tsmp4", "Three.tsmp4"})
        EXPECT_TRUE(ReadAll(CacheData(name)) == ReadAll(Served(name))) << name;
    EXPECT_THAT(FilesIn(library.GetDownloadTempDir()), IsEmpty());
}

TEST_F(CJobs, FailuresAreLoggedShownAndReportedAsFailed)
{
    Bytes broken = Sound("tsmp", 9);
    broken.back() ^= 0xFF;
    Serve(wxS("Broken.tsmp4"), broken);
    Serve(wxS("Notes.txt"), Bytes{1, 2, 3});
    struct SCase
    {
        char const* name;
        std::string path;
        char const* fileName;
        char const* text;
    };
    std::vector<SCase> const cases = {
        {"not found", "files/Absent.tsmp4", "Absent.tsmp4", "1:Failed to download file Absent.tsmp4. Error = 404"},
        {"broken checksum", "files/Broken.tsmp4", "Broken.tsmp4", "1:Error: Broken.tsmp4 is corrupt"},
        {"kind the cache does not hold", "files/Notes.txt", "Notes.txt",
         "1:Error: Failed to add Notes.txt to local cache. Error = 1"},
        {"parent folder as name", "files/..", "..", "1:Failed to download file ... Error = 3"},
        {"empty name", "", "", "1:Failed to download file . Error = 3"},
    };
    CSoundLibrary& library = Idle();
    for (SCase const& row : cases)
    {
        SCOPED_TRACE(row.name);
        CListener listener;
        CStatus status;
        library.SetStatusBar(&status);
        wxString const url = row.path.empty() ? wxString() : Url(row.path);
        library.RequestDownload(url, &listener, kDownloadOnly);
        ASSERT_TRUE(library.RunNextJob());
        EXPECT_THAT(status.Texts(), testing::Contains(wxString(row.text)));
        EXPECT_EQ(status.Texts().back(), "0:") << "the batch's last job clears the queue text after a failure";
        EXPECT_THAT(listener.Heard(), ElementsAre(":0", url + ":1"));
        EXPECT_EQ(Log(library).back(), wxString(row.fileName) + wxS(": Download Failed"));
        EXPECT_FALSE(Brusk::FileSystem::Fix_DoesFileExist(CacheData(row.fileName)));
    }
    EXPECT_EQ(Requests(), "/files/Absent.tsmp4\n/files/Broken.tsmp4\n/files/Notes.txt\n")
        << "the unusable names reach no server";
    EXPECT_THAT(FilesIn(library.GetDownloadTempDir()), IsEmpty());
}

TEST_F(CJobs, CancelAbortsTheQueueAndTheRunningTransfer)
{
    Catalogue({"A.tsmp4", "B.tsmp4"});
    CSoundLibrary& library = Idle();
    library.RequestDownload(Url("stall-after-some"), &m_listener, kDownloadOnly);
    library.RequestDownload(Url("files/A.tsmp4"), &m_listener, kDownloadOnly);
    library.RequestDownload(Url("files/B.tsmp4"), &m_listener, kDownloadOnly);
    std::thread worker([&] { library.RunNextJob(); });
    auto const deadline = Clock::now() + std::chrono::seconds(10);
    // Once the server has the request, the byte count is this transfer's own.
    int bytes = 0;
    while (!(Requests().find("/stall-after-some\n") != std::string::npos &&
             library.FileIsDownloading(Url("stall-after-some"), &bytes) && bytes > 0) &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(bytes, 0);
    library.CancelPendingJobs();
    worker.join();
    EXPECT_THAT(Log(library), ElementsAre("stall-after-some: Download Failed", "A: Aborted", "B: Aborted"));
    EXPECT_THAT(m_status.Texts(), testing::Contains(wxString("0:Downloads Cancelled")));
    EXPECT_EQ(m_status.Texts().back(), "0:Downloads Cancelled") << "the cancelled job adds no text";
    EXPECT_EQ(m_progress.m_lastOverall, 100.0);
    EXPECT_THAT(m_listener.Heard(), ElementsAre(":0")) << "only the start, no result";
    EXPECT_FALSE(library.RunNextJob()) << "the queue is empty";
}

TEST_F(CJobs, CancelWithNothingQueuedStillAnswers)
{
    CSoundLibrary& library = Idle();
    library.CancelPendingJobs();
    EXPECT_THAT(m_status.Texts(), ElementsAre("0:Downloads Cancelled"));
    EXPECT_EQ(m_progress.m_lastOverall, 100.0);
}

TEST_F(CJobs, CompleteLibraryQueuesOnlyWhatTheCacheLacks)
{
    Catalogue({"Have.tsmp4", "Lack.tsmp4", ".."});
    CSoundLibrary& library = Idle();
    ASSERT_TRUE(Brusk::FileSystem::Fix_CreateDir(m_folder + wxS("/Cache/Data")));
    WriteFile(CacheData(wxS("Have.tsmp4")), "cached");
    library.RequestDownloadCompleteLibrary();
    EXPECT_FALSE(library.FileIsInDownloadQueue(Url("files/Have.tsmp4")));
    EXPECT_TRUE(library.FileIsInDownloadQueue(Url("files/Lack.tsmp4")));
    EXPECT_FALSE(library.FileIsInDownloadQueue(Url("files/..")));
}

TEST_F(CJobs, ToDestinationOnlyFetches)
{
    Serve(wxS("Installer.pkg"), Bytes{1, 2, 3});
    CSoundLibrary& library = Idle();
    wxString const destination = m_folder + wxS("/Installer.pkg");
    library.RequestDownloadToDestination(destination, Url("files/Installer.pkg"), &m_listener);
    ASSERT_TRUE(library.RunNextJob());
    EXPECT_EQ(ReadAll(destination), std::string("\x01\x02\x03"));
    EXPECT_THAT(m_listener.Heard(), ElementsAre(":0", Url("files/Installer.pkg") + ":0"));
}
// What the features hand over as their listener.
class CFeatureListener : public Brusk::FileManager::Feature::IDownloadListener
{
public:
    void OnLibraryDownloadResult(const wxString& url, EResult result) override
    {
        heard.push_back(wxString::Format(wxS("%s:%d"), url, int(result)));
    }
    std::vector<wxString> heard;
};

TEST_F(CJobs, FeatureListenersHearOnlyResultsUntilRemoved)
{
    Catalogue({"One.tsmp4"});
    Serve(wxS("One.tsmp4"), Sound("tsmp", 1));
    CSoundLibrary& library = Idle();
    CFeatureListener kept;
    CFeatureListener removed;
    library.RequestDownload(Url("files/One.tsmp4"), &kept, 1);
    library.RequestDownload(Url("files/Absent.tsmp4"), &kept, 0);
    library.RequestDownload(Url("files/One.tsmp4"), &removed, 1);
    library.RemoveDownloadListener(&removed);
    while (library.RunNextJob())
        ;
    EXPECT_THAT(kept.heard, ElementsAre(Url("files/One.tsmp4") + ":0", Url("files/Absent.tsmp4") + ":1"));
    EXPECT_THAT(removed.heard, IsEmpty());
    EXPECT_TRUE(library.FileExistsInCache(Url("files/One.tsmp4")));
}

// A catalogue sound on its whole road: fetched into the cache, sent to the
// instrument, followed there by the log.
class CToInstrument : public CJobs
{
protected:
    void SetUp() override
    {
        m_features = Brusk::ProtocolManager::eFeature_Replace;
        CJobs::SetUp();
    }
    bool ConnectInstrument()
    {
        m_instrument = SimInstrument::PlugPersona(*m_bus, SimInstrument::MakeVorta4Persona(1));
        return UsbTestSupport::RunUntil([&] { return m_window.Heard("ready 0"); }, 15000);
    }
    // The instrument file of that name in the partition, or null.
    SimInstrument::SSimFile const* OnInstrument(unsigned partition, std::string const& name)
    {
        std::lock_guard lock(m_instrument->FileSystem()->Lock());
        for (auto const& bank : m_instrument->FileSystem()->Partition(partition).banks)
            for (auto const& [location, file] : bank.files)
                if (file.name == name && file.complete)
                    return &file;
        return nullptr;
    }
    // Each status the entry of that name went through, once.
    void Watch(CSoundLibrary& library)
    {
        std::vector<SoundTaskData> log;
        library.GetDownloadLog(log);
        for (SoundTaskData const& entry : log)
        {
            auto& seen = m_seen[entry.name];
            wxString const text = SoundTaskStatusToString(entry.status);
            if (seen.empty() || seen.back() != text)
                seen.push_back(text);
        }
    }
    // The road without the instrument's passing states, whose sighting depends on timing.
    std::vector<wxString> Road(wxString const& name)
    {
        std::vector<wxString> road;
        for (wxString const& text : m_seen[name])
            if (text != wxS("Erasing...") && text != wxS("Transfer To Instrument"))
                road.push_back(text);
        return road;
    }

    std::map<wxString, std::vector<wxString>> m_seen;
};

// Looks at the log on every progress report of the transfer.
class CWatchingProgress : public ISoundLibraryProgress
{
public:
    explicit CWatchingProgress(std::function<void()> watch) : m_watch(std::move(watch)) {}
    void OnSoundLibraryProgress(double, double) override { m_watch(); }

private:
    std::function<void()> m_watch;
};

TEST_F(CToInstrument, CatalogueSoundsReachTheirPartitions)
{
    Catalogue({"Concert.tpno", "Strings.tsmp4"});
    Bytes const piano = Sound("tpno", 1);
    Bytes const samples = Sound("tsmp", 2);
    Serve(wxS("Concert.tpno"), piano);
    Serve(wxS("Strings.tsmp4"), samples);
    ASSERT_TRUE(ConnectInstrument()) << ::testing::PrintToString(m_window.messages);
    CSoundLibrary& library = Idle();
    CWatchingProgress watching([&] { Watch(library); });
    library.SetProgressCallback(&watching);
    for (char const* name : {"files/Concert.tpno", "files/Strings.tsmp4"})
        library.RequestDownload(Url(name), &m_listener, kTransferAfterDownload);
    Watch(library);
    while (library.RunNextJob())
        Watch(library);
    EXPECT_THAT(FilesIn(library.GetDownloadTempDir()), IsEmpty());
    // One transfer at a time: the connection refuses a second while the first runs.
    SFileSpec const anywhere;
    for (wxString const name : {wxS("Concert"), wxS("Strings")})
    {
        wxString const url = Url(name == wxS("Concert") ? "files/Concert.tpno" : "files/Strings.tsmp4");
        ASSERT_TRUE(library.RequestTransferToKeyboard(url, anywhere)) << m_manager->GetDetailedErrorString();
        bool const arrived = UsbTestSupport::RunUntil(
            [&] {
                Watch(library);
                return Road(name).back() == wxS("Transfer Complete");
            },
            20000);
        ASSERT_TRUE(arrived) << ::testing::PrintToString(m_window.messages);
        ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return m_manager->IsIdle(); }));
    }

    SimInstrument::SSimFile const* concert = OnInstrument(1, "Concert");
    SimInstrument::SSimFile const* strings = OnInstrument(2, "Strings");
    ASSERT_TRUE(concert && strings);
    // The instrument keeps what follows the container header.
    EXPECT_TRUE(concert->data == Bytes(piano.begin() + kHeaderSize, piano.end())) << "first piano partition";
    EXPECT_TRUE(strings->data == Bytes(samples.begin() + kHeaderSize, samples.end())) << "first sample partition";
    for (wxString const name : {wxS("Concert"), wxS("Strings")})
        EXPECT_THAT(Road(name), ElementsAre("Waiting For Download", "Downloading", "Download Done", "Queued",
                                            "Transfer Complete"))
            << name;
}

TEST_F(CToInstrument, NothingIsSentOrLoggedWithoutInstrumentOrCachedFile)
{
    Catalogue({"Concert.tpno"});
    Serve(wxS("Concert.tpno"), Sound("tpno", 1));
    CSoundLibrary& library = Idle();
    library.RequestDownload(Url("files/Concert.tpno"), nullptr, kDownloadOnly);
    ASSERT_TRUE(library.RunNextJob());
    library.ClearDownloadLog(kClearAll);
    SFileSpec const piano(1, 0, 0);
    EXPECT_FALSE(library.RequestTransferToKeyboard(Url("files/Concert.tpno"), piano)) << "no instrument";
    EXPECT_FALSE(library.RequestSubstituteFileOnKeyboard(piano, Url("files/Concert.tpno"))) << "no instrument";
    ASSERT_TRUE(ConnectInstrument());
    EXPECT_FALSE(library.RequestTransferToKeyboard(Url("files/Other.tpno"), piano)) << "not cached";
    EXPECT_FALSE(library.RequestSubstituteFileOnKeyboard(piano, Url("files/Other.tpno"))) << "not cached";
    std::vector<SoundTaskData> log;
    library.GetDownloadLog(log);
    EXPECT_THAT(log, IsEmpty());

    EXPECT_TRUE(library.RequestSubstituteFileOnKeyboard(piano, Url("files/Concert.tpno")));
    library.GetDownloadLog(log);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].name, "Concert");
    // The connection's Substitute started on the piano with the cached file:
    // its operation is named, and its checks speak of that file.
    using Brusk::FileManager::Feature::CReplace;
    auto* replace =
        dynamic_cast<CReplace*>(m_manager->GetFeatureHandler().Get(Brusk::ProtocolManager::eFeature_Replace));
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->GetOpName(), "Substitute");
    const std::string said = ::testing::PrintToString(m_window.status) + ::testing::PrintToString(m_window.messages);
    EXPECT_NE(said.find("Concert"), std::string::npos) << said;
}
}  // namespace SoundLibraryTests
