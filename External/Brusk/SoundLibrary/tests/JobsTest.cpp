// Download jobs from the local HTTPS server into the connection's file cache,
// and cached sounds sent on to a simulated instrument.
#include "External/Brusk/FileManager/Feature/Replace.h"
#include "External/Brusk/SoundLibrary/tests/InstrumentFixture.h"

#include <fstream>
#include <functional>

namespace SoundLibraryTests
{
TEST_F(CJobs, ThreeFilesAreAnnouncedCachedAndReported)
{
    Catalogue({"One.tsmp4", "Two.tsmp4", "Three.tsmp4"});
    // The seed goes into the payload, so the three files differ and the byte comparison at the end
    // would notice a swap.
    for (auto [name, seed] : {std::pair{"One.tsmp4", 1}, {"Two.tsmp4", 2}, {"Three.tsmp4", 3}})
        Serve(name, Sound("tsmp", uint8_t(seed)));
    CSoundLibrary& library = Idle();
    for (char const* name : {"One.tsmp4", "Two.tsmp4", "Three.tsmp4"})
        library.RequestDownload(Url(std::string("files/") + name), &m_listener, kTransferAfterDownload);
    EXPECT_THAT(Log(library), ElementsAre("One: Waiting For Download", "Two: Waiting For Download",
                                          "Three: Waiting For Download"));
    // Each call carries out one job on this thread; false means that there was none to run, which
    // ends the loop.
    while (library.RunNextJob())
        ;
    // The count includes the job that is starting, so it falls 3/3, 2/3, 1/3 while the total stays
    // at the size of the batch. The lone "1:" is an empty text, sent once before the first job.
    EXPECT_THAT(m_status.Texts(),
                ElementsAre("1:", "0:Downloading file One.tsmp4. 3/3 left in queue.",
                            "0:Downloading file One.tsmp4 complete", "0:Downloading file Two.tsmp4. 2/3 left in queue.",
                            "0:Downloading file Two.tsmp4 complete",
                            "0:Downloading file Three.tsmp4. 1/3 left in queue.",
                            "0:Downloading file Three.tsmp4 complete"));
    EXPECT_EQ(m_progress.m_lastOverall, 100.0);
    // Each job is heard twice: at its start with an empty URL, then at its end with its own URL
    // and the result, 0 for success.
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
    // Flipping the last byte leaves the header as it was, so only the checksum can give the file
    // away.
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
    // The last two names end in a failure before any request is made. In the text for the parent
    // folder, the three dots are the name ".." followed by the full stop of the sentence.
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
        // Each row has its own listener and status bar, so the texts and results checked below
        // come from this row's job alone. Each job is also a batch of its own, as the queue is
        // empty again before the next request.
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
    // The exact list also shows that neither the missing file nor the broken one was asked for a
    // second time.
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
    // RunNextJob blocks for as long as the transfer lasts, so it runs on a second thread while
    // this one watches and cancels. A and B stay in the queue meanwhile.
    std::thread worker([&] { library.RunNextJob(); });
    auto const deadline = Clock::now() + std::chrono::seconds(30);
    // Once the server has the request, the byte count is this transfer's own.
    // The list hears of a block just after the count grows, so both are waited for.
    int bytes = 0;
    std::vector<SoundTaskData> log;
    // Each call refills log, and the wait below evaluates it last. When the wait succeeds, log is
    // therefore the very snapshot in which the first entry had bytes, and the checks after the
    // loop read that one.
    auto const listed = [&] {
        library.GetDownloadLog(log);
        return !log.empty() && log.front().transferred > 0;
    };
    while (!(Requests().find("/stall-after-some\n") != std::string::npos &&
             library.FileIsDownloading(Url("stall-after-some"), &bytes) && bytes > 0 && listed()) &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(bytes, 0);
    // The download list follows the running transfer block by block.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().url, Url("stall-after-some"));
    EXPECT_EQ(log.front().status, kDownloading);
    EXPECT_GT(log.front().transferred, 0);
    library.CancelPendingJobs();
    // The worker may still be writing its outcome when the cancel returns; after the join the log,
    // the texts and the listener's list are final.
    worker.join();
    // The job that was running ends as failed, those still queued as aborted. The first URL is not
    // in the catalogue, so its entry goes by the file name, while A and B have their catalogue
    // names.
    EXPECT_THAT(Log(library), ElementsAre("stall-after-some: Download Failed", "A: Aborted", "B: Aborted"));
    EXPECT_THAT(m_status.Texts(), testing::Contains(wxString("0:Downloads Cancelled")));
    EXPECT_EQ(m_status.Texts().back(), "0:Downloads Cancelled") << "the cancelled job adds no text";
    EXPECT_EQ(m_progress.m_lastOverall, 100.0);
    EXPECT_THAT(m_listener.Heard(), ElementsAre(":0")) << "only the start, no result";
    EXPECT_FALSE(library.RunNextJob()) << "the queue is empty";
}

// A request made right after a cancel must not let the transfer that was cancelled go on:
// it would reach the cache and be reported as fetched.
TEST_F(CJobs, RequestRightAfterACancelLeavesTheTransferCancelled)
{
    // The catalogue is written by hand because Catalogue() puts each file under files/, and Slow
    // has to be asked for under pause/. Its bytes are still served from files/Slow.tsmp4.
    std::string samples;
    for (auto [name, path] : {std::pair{"Slow", "pause/Slow.tsmp4"}, {"Next", "files/Next.tsmp4"}})
        samples += std::string("<instrument name=\"") + name + "\"><item version=\"1.0\"><file url=\"" +
                   Url(path).utf8_string() + "\" size_kb=\"1\"/></item></instrument>";
    WriteCatalogue("<veldra><sound_libraries><lib name=\"Samples\" type=\"sample\"><bank name=\"Pads\" "
                   "category=\"5,0\">" +
                   samples + "</bank></lib></sound_libraries></veldra>");
    Serve(wxS("Slow.tsmp4"), Sound("tsmp", 1));
    Serve(wxS("Next.tsmp4"), Sound("tsmp", 2));
    CSoundLibrary& library = Idle();
    library.RequestDownload(Url("pause/Slow.tsmp4"), &m_listener, kTransferAfterDownload);
    std::thread worker([&] { library.RunNextJob(); });
    auto const deadline = Clock::now() + std::chrono::seconds(30);
    int bytes = 0;
    // Bytes must have arrived before the cancel; otherwise it could meet a job that is still
    // queued, which is a different case.
    while (!(library.FileIsDownloading(Url("pause/Slow.tsmp4"), &bytes) && bytes > 0) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(bytes, 0) << "the first half has arrived";
    library.CancelPendingJobs();
    // There is no join between the cancel and this request: the worker must still be inside the
    // cancelled job when the new one is queued, or the test would show nothing.
    library.RequestDownload(Url("files/Next.tsmp4"), &m_listener, kTransferAfterDownload);
    worker.join();
    EXPECT_THAT(Log(library), ElementsAre("Slow: Download Failed", "Next: Waiting For Download"));
    EXPECT_THAT(m_listener.Heard(), ElementsAre(":0")) << "only the start, no result";
    EXPECT_FALSE(Brusk::FileSystem::Fix_DoesFileExist(CacheData(wxS("Slow.tsmp4"))));
    // The new request is carried out after one idle round.
    EXPECT_FALSE(library.RunNextJob());
    // The false above did not mean an empty queue, as Next was still waiting. A loop that stops at
    // the first false would leave it there.
    ASSERT_TRUE(library.RunNextJob());
    EXPECT_EQ(Log(library).back(), "Next: Download Done");
    EXPECT_EQ(m_listener.Heard().back(), Url("files/Next.tsmp4") + ":0");
}

TEST_F(CJobs, CancelWithNothingQueuedStillAnswers)
{
    CSoundLibrary& library = Idle();
    library.CancelPendingJobs();
    EXPECT_THAT(m_status.Texts(), ElementsAre("0:Downloads Cancelled"));
    // The recorded value starts at -1, so 100 shows that a report was sent even with no job to
    // cancel.
    EXPECT_EQ(m_progress.m_lastOverall, 100.0);
}

TEST_F(CJobs, CompleteLibraryQueuesOnlyWhatTheCacheLacks)
{
    // The name is what stands before the first dot, so ".." becomes a sample with an empty name
    // and a URL that ends in the parent folder. Such an entry must not be queued with the rest.
    Catalogue({"Have.tsmp4", "Lack.tsmp4", ".."});
    CSoundLibrary& library = Idle();
    ASSERT_TRUE(Brusk::FileSystem::Fix_CreateDir(m_folder + wxS("/Cache/Data")));
    // The content is no sound container, so Have is left out of the queue because a file of its
    // name is there, not because its bytes were found good.
    WriteFile(CacheData(wxS("Have.tsmp4")), "cached");
    library.RequestDownloadCompleteLibrary();
    EXPECT_FALSE(library.FileIsInDownloadQueue(Url("files/Have.tsmp4")));
    EXPECT_TRUE(library.FileIsInDownloadQueue(Url("files/Lack.tsmp4")));
    EXPECT_FALSE(library.FileIsInDownloadQueue(Url("files/..")));
}

// The header of a cached copy can still fit when bytes behind it were damaged.
void Damage(wxString const& path)
{
    // Opening for both reading and writing keeps the content and fails if the file is absent;
    // writing alone would empty it.
    std::fstream file(path.utf8_string(), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open()) << path;
    file.seekg(-1, std::ios::end);
    char const last = char(file.get());
    // Reading moved the position past the last byte, so it is set back to overwrite that byte
    // instead of adding one. The length stays the same, and 0x08, for example, becomes 0xF7. A
    // second call on the same file would restore it.
    file.seekp(-1, std::ios::end);
    file.put(char(last ^ 0xFF));
}

// The library puts this reason into its status texts and its refusal, and the tests compare them
// word for word.
wxString const kChecksumError = wxS("Checksum error (File seems broken)");

TEST_F(CJobs, AFetchReplacesACachedCopyWhoseBytesWereDamaged)
{
    Catalogue({"Dmg.tsmp4"});
    Serve(wxS("Dmg.tsmp4"), Sound("tsmp", 4));
    CSoundLibrary& library = Idle();
    library.RequestDownload(Url("files/Dmg.tsmp4"), &m_listener, kDownloadOnly);
    ASSERT_TRUE(library.RunNextJob());
    Damage(CacheData(wxS("Dmg.tsmp4")));

    // The same URL is asked for again while a file of that name is still in the cache. The library
    // has to notice the damage and replace the file, and the log keeps one entry for the sound,
    // not two.
    library.RequestDownload(Url("files/Dmg.tsmp4"), &m_listener, kDownloadOnly);
    ASSERT_TRUE(library.RunNextJob());
    EXPECT_TRUE(ReadAll(CacheData(wxS("Dmg.tsmp4"))) == ReadAll(Served(wxS("Dmg.tsmp4"))));
    EXPECT_THAT(Log(library), ElementsAre("Dmg: Download Done"));
    EXPECT_EQ(m_status.Texts().back(), wxS("0:Downloading file Dmg.tsmp4 complete. It replaces a damaged copy in the "
                                           "local cache (") + kChecksumError + wxS(")."));
    EXPECT_THAT(FilesIn(library.GetDownloadTempDir()), IsEmpty());
}

// A damaged copy is never sent: it leaves the cache, the work is refused with the reason, and asked for
// again the sound is fetched anew and sent.
TEST_F(CToInstrument, ADamagedCachedCopyIsRemovedInsteadOfSent)
{
    Catalogue({"Concert.tpno"});
    Bytes const piano = Sound("tpno", 1);
    Serve(wxS("Concert.tpno"), piano);
    ASSERT_TRUE(ConnectInstrument()) << ::testing::PrintToString(m_window.messages);
    CSoundLibrary& library = Idle();
    wxString const url = Url("files/Concert.tpno");
    SFileSpec const piano1(1, 0, 0);
    struct SCase
    {
        char const* work;
        std::function<bool()> request;
    };
    // The requests are kept as functions because each may run only after its row has fetched and
    // damaged the copy. They use url and piano1 by reference, which both outlive the table.
    std::vector<SCase> const cases = {
        {"Transfer", [&] { return library.RequestTransferToKeyboard(url, SFileSpec()); }},
        {"Substitute", [&] { return library.RequestSubstituteFileOnKeyboard(piano1, url); }},
    };
    for (SCase const& row : cases)
    {
        SCOPED_TRACE(row.work);
        // The refusal in the first row removed the cached copy, so each row fetches its own before
        // damaging it.
        library.RequestDownload(url, nullptr, kDownloadOnly);
        ASSERT_TRUE(library.RunNextJob());
        Damage(CacheData(wxS("Concert.tpno")));
        wxString const reason = wxS("its copy in the local cache was damaged (") + kChecksumError +
                                wxS(") and has been removed; asked for again, it is fetched anew");
        EXPECT_FALSE(row.request());
        EXPECT_EQ(library.GetTransferRefusal(), reason);
        // For the first row this reads "Transfer of Concert not carried out:" followed by the
        // reason and a full stop.
        EXPECT_EQ(m_status.Texts().back(), wxString::Format(wxS("0:%s of Concert not carried out: %s."), row.work, reason));
        EXPECT_THAT(Log(library), ElementsAre("Concert: Transfer Error"));
        EXPECT_FALSE(Brusk::FileSystem::Fix_DoesFileExist(CacheData(wxS("Concert.tpno"))));
        EXPECT_FALSE(library.FileExistsInCache(url));
        // Waiting for the connection to be idle gives the next check its meaning: a transfer under
        // way might simply not have reached the instrument yet.
        ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return m_manager->IsIdle(); }));
        EXPECT_EQ(OnInstrument(1, "Concert"), nullptr) << "nothing was sent";
    }

    // Fetched again, the sound reaches the instrument whole.
    library.RequestDownload(url, nullptr, kTransferAfterDownload);
    ASSERT_TRUE(library.RunNextJob());
    // The damaged file itself was removed at the refusal, yet the text still speaks of it: the
    // library remembers the damage until the sound has been fetched again.
    EXPECT_EQ(m_status.Texts().back(), wxS("0:Downloading file Concert.tpno complete. It replaces a damaged copy in "
                                           "the local cache (") + kChecksumError + wxS(")."));
    ASSERT_TRUE(library.RequestTransferToKeyboard(url, SFileSpec())) << library.GetTransferRefusal();
    // OnInstrument counts only complete files, but it holds the file system's lock just for the
    // search. Waiting for idle as well means that no transfer is running when the data is read
    // below.
    ASSERT_TRUE(UsbTestSupport::RunUntil(
        [&] { return OnInstrument(1, "Concert") != nullptr && m_manager->IsIdle(); }, 20000))
        << ::testing::PrintToString(m_window.messages);
    EXPECT_TRUE(OnInstrument(1, "Concert")->data == Bytes(piano.begin() + kHeaderSize, piano.end()));
}

TEST_F(CJobs, ToDestinationOnlyFetches)
{
    Serve(wxS("Installer.pkg"), Bytes{1, 2, 3});
    CSoundLibrary& library = Idle();
    wxString const destination = m_folder + wxS("/Installer.pkg");
    library.RequestDownloadToDestination(destination, Url("files/Installer.pkg"), &m_listener);
    ASSERT_TRUE(library.RunNextJob());
    // The same three bytes are refused as Notes.txt on the way into the cache, so a fetch to a
    // destination does not ask for a sound file. The expected string may be written as a literal
    // only because it has no zero byte.
    EXPECT_EQ(ReadAll(destination), std::string("\x01\x02\x03"));
    EXPECT_THAT(m_listener.Heard(), ElementsAre(":0", Url("files/Installer.pkg") + ":0"));
}
// A catalogue sound on its whole road: fetched into the cache, sent to the
// instrument, followed there by the log.
TEST_F(CToInstrument, CatalogueSoundsReachTheirPartitions)
{
    Catalogue({"Concert.tpno", "Strings.tsmp4"});
    Bytes const piano = Sound("tpno", 1);
    Bytes const samples = Sound("tsmp", 2);
    Serve(wxS("Concert.tpno"), piano);
    Serve(wxS("Strings.tsmp4"), samples);
    ASSERT_TRUE(ConnectInstrument()) << ::testing::PrintToString(m_window.messages);
    CSoundLibrary& library = Idle();
    // The status "Downloading" exists only while RunNextJob is running, so the calls around the
    // loop would miss it; the progress reports come at the right time to record it.
    CWatchingProgress watching([&] { Watch(library); });
    library.SetProgressCallback(&watching);
    for (char const* name : {"files/Concert.tpno", "files/Strings.tsmp4"})
        library.RequestDownload(Url(name), &m_listener, kTransferAfterDownload);
    // Taken before the first job, while both entries still wait for their download.
    Watch(library);
    while (library.RunNextJob())
        Watch(library);
    EXPECT_THAT(FilesIn(library.GetDownloadTempDir()), IsEmpty());
    // One transfer at a time: the connection refuses a second while the first runs.
    SFileSpec const anywhere;
    for (wxString const name : {wxS("Concert"), wxS("Strings")})
    {
        wxString const url = Url(name == wxS("Concert") ? "files/Concert.tpno" : "files/Strings.tsmp4");
        // The jobs above ended at "Download Done" even with kTransferAfterDownload, so the sending
        // is asked for here.
        ASSERT_TRUE(library.RequestTransferToKeyboard(url, anywhere)) << m_manager->GetDetailedErrorString();
        bool const arrived = UsbTestSupport::RunUntil(
            [&] {
                // Looking at the log on every poll records the states on the way. The name was
                // already seen before the first job, so its road is not empty and back() is valid.
                Watch(library);
                return Road(name).back() == wxS("Transfer Complete");
            },
            20000);
        ASSERT_TRUE(arrived) << ::testing::PrintToString(m_window.messages);
        ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return m_manager->IsIdle(); }));
    }

    // The request named no place, so the kind of sound decides: the piano goes to partition 1 and
    // the sample to partition 2.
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
    // Removes the entry left by the download, so that anything found in the log later would come
    // from one of the refused requests.
    library.ClearDownloadLog(kClearAll);
    SFileSpec const piano(1, 0, 0);
    EXPECT_FALSE(library.RequestTransferToKeyboard(Url("files/Concert.tpno"), piano)) << "no instrument";
    EXPECT_FALSE(library.RequestSubstituteFileOnKeyboard(piano, Url("files/Concert.tpno"))) << "no instrument";
    // The instrument is plugged in only now, which separates the two reasons: the requests above
    // had a cached file but no instrument, those below have an instrument but no cached file.
    ASSERT_TRUE(ConnectInstrument());
    EXPECT_FALSE(library.RequestTransferToKeyboard(Url("files/Other.tpno"), piano)) << "not cached";
    EXPECT_FALSE(library.RequestSubstituteFileOnKeyboard(piano, Url("files/Other.tpno"))) << "not cached";
    std::vector<SoundTaskData> log;
    library.GetDownloadLog(log);
    EXPECT_THAT(log, IsEmpty());

    // The entry is in the log as soon as the request is accepted. The test does not wait for the
    // operation to finish, only checks that it began with the right file.
    EXPECT_TRUE(library.RequestSubstituteFileOnKeyboard(piano, Url("files/Concert.tpno")));
    library.GetDownloadLog(log);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].name, "Concert");
    // The connection's Substitute started on the piano with the cached file:
    // its operation is named, and its checks speak of that file.
    using Brusk::FileManager::Feature::CReplace;
    // The feature is there because CToInstrument adds its flag before the manager is built; the
    // cast gives null for a handler of another type.
    auto* replace =
        dynamic_cast<CReplace*>(m_manager->GetFeatureHandler().Get(Brusk::ProtocolManager::eFeature_Replace));
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->GetOpName(), "Substitute");
    // Both lists are searched together, so it does not matter whether the file's name shows up in
    // a status text or in a message.
    const std::string said = ::testing::PrintToString(m_window.status) + ::testing::PrintToString(m_window.messages);
    EXPECT_NE(said.find("Concert"), std::string::npos) << said;
}
}  // namespace SoundLibraryTests
