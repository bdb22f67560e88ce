// The job queue and its batch counters, the idle round after a cancel, the
// running job, the worker's refresh, and listeners added and removed while the
// worker calls them.
#include "External/Brusk/SoundLibrary/tests/SoundLibraryFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

namespace SoundLibraryTests
{
using namespace Brusk::SoundLibrary;
using SoundLibraryJob = CSoundLibrary::SoundLibraryJob;

// Drives the library's job queue by hand with the worker off, then lets real threads call its
// listeners. The queue tests begin with the refresh job that creation puts in the queue, and take
// it out before they test their own jobs. Counts() turns the queue state into one value that a
// single EXPECT_EQ can compare and print. The later tests use two listener classes that remove
// themselves or are removed during a call, and a hang or a late call shows as a failure. The last
// tests cover the cache folder, catalogue entries and a data folder that cannot be created.
struct SCounts
{
    int pending;
    int total;
    bool batchStarted;
    bool operator==(SCounts const&) const = default;
};

// Reads the numbers and the flag in two separate calls, so the result is one consistent state only
// while no other thread changes the queue, as with the worker off.
SCounts Counts(CSoundLibrary& library)
{
    SCounts counts{};
    library.GetQueueSize(counts.pending, counts.total);
    counts.batchStarted = library.IsBatchStarted();
    return counts;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SCounts. A failure then prints, for example, "1/3 started".
void PrintTo(SCounts const& counts, std::ostream* out)
{
    *out << counts.pending << "/" << counts.total << (counts.batchStarted ? " started" : "");
}

TEST_F(CSoundLibraryFixture, BatchCountersWithTheWorkerOff)
{
    CSoundLibrary& library = Library();
    SoundLibraryJob job;
    EXPECT_EQ(Counts(library), (SCounts{1, 1, true})) << "the first refresh is queued at creation";
    ASSERT_TRUE(library.DequeueJob(job));
    // An empty URL marks the refresh job.
    EXPECT_TRUE(job.url.empty());
    // Taking a job lowers the pending number but not the total, so progress can be shown as a part
    // of the whole batch.
    EXPECT_EQ(Counts(library), (SCounts{0, 1, false}));
    EXPECT_FALSE(library.DequeueJob(job));
    EXPECT_EQ(Counts(library), (SCounts{0, 0, false})) << "an empty take ends the batch";

    library.EnqueueJob({nullptr, wxS("https://h/a.tpno"), 10});
    library.EnqueueJob({nullptr, wxS("https://h/b.tpno"), 20});
    // The total starts from 0 again, because the empty take above closed the earlier batch.
    EXPECT_EQ(Counts(library), (SCounts{2, 2, true}));
    EXPECT_TRUE(library.FileIsInDownloadQueue(wxS("https://h/b.tpno")));
    ASSERT_TRUE(library.DequeueJob(job));
    EXPECT_EQ(job.url, wxS("https://h/a.tpno"));
    EXPECT_EQ(Counts(library), (SCounts{1, 2, false}));
    ASSERT_TRUE(library.DequeueJob(job));
    EXPECT_EQ(job.expectedSize, 20);
    EXPECT_FALSE(library.DequeueJob(job));
    EXPECT_EQ(Counts(library), (SCounts{0, 0, false}));
}

TEST_F(CSoundLibraryFixture, IdleRoundAfterACancel)
{
    CSoundLibrary& library = Library();
    SoundLibraryJob job;
    // Takes the first refresh, which leaves nothing pending and a total of 1.
    ASSERT_TRUE(library.DequeueJob(job));

    // A cancel with nothing queued: one empty take clears it.
    s_abortCurlTransfer = true;
    EXPECT_FALSE(library.DequeueJob(job));
    EXPECT_FALSE(s_abortCurlTransfer);
    // The take that clears a cancel does not end the batch: the total stays 1, where an ordinary
    // empty take would reset it to 0.
    EXPECT_EQ(Counts(library), (SCounts{0, 1, false}));

    // A job queued after a cancel leaves it to the transfer it was meant for, and runs after the idle round.
    s_abortCurlTransfer = true;
    library.EnqueueJob({nullptr, wxS("u"), 0});
    EXPECT_TRUE(s_abortCurlTransfer);
    // Returns false although "u" is waiting, so false from DequeueJob does not prove that the
    // queue is empty.
    EXPECT_FALSE(library.DequeueJob(job));
    ASSERT_TRUE(library.DequeueJob(job));
    EXPECT_EQ(job.url, wxS("u"));

    library.EnqueueJob({nullptr, wxS("v"), 0});
    s_abortCurlTransfer = true;
    EXPECT_FALSE(library.DequeueJob(job));
    EXPECT_FALSE(s_abortCurlTransfer);
    // The total of 3 is the first refresh, "u" and "v"; only "v" is still pending.
    EXPECT_EQ(Counts(library), (SCounts{1, 3, true})) << "the idle round leaves the queue alone";
    ASSERT_TRUE(library.DequeueJob(job));
    EXPECT_EQ(job.url, wxS("v"));

    library.EnqueueJob({nullptr, wxS("w"), 0});
    // Stopping also drops jobs that have not run, even when no worker was ever started.
    library.StopBackgroundThreads();
    EXPECT_EQ(Counts(library).pending, 0);
}

TEST_F(CSoundLibraryFixture, RunningJobIsKnownByItsUrl)
{
    CSoundLibrary& library = Library();
    SoundLibraryJob skipped;
    // Clears the first refresh, so that RunNextJob below runs this test's own job.
    ASSERT_TRUE(library.DequeueJob(skipped));
    // Both flags start at the opposite of the expected value, so a job that never ran would fail
    // the test.
    bool downloading = false;
    bool queued = true;
    // The job queries the library from inside its own run, so RunNextJob must not hold a lock that
    // these queries need.
    library.EnqueueJob({[&] {
                            downloading = library.FileIsDownloading(wxS("https://h/a.tpno"));
                            queued = library.FileIsInDownloadQueue(wxS("https://h/a.tpno"));
                        },
                        wxS("https://h/a.tpno"), 5});
    EXPECT_TRUE(library.RunNextJob());
    EXPECT_TRUE(downloading);
    EXPECT_FALSE(queued);
    EXPECT_FALSE(library.FileIsDownloading(wxS("https://h/a.tpno")));
    EXPECT_FALSE(library.RunNextJob());
}

class CListener : public ISoundLibraryListener
{
public:
    void OnSoundLibraryUpdated() override
    {
        {
            std::lock_guard lock(m_lock);
            ++m_updates;
            m_inCall = true;
        }
        // Wakes the waiting test before the hold, so the test can act while this call is still
        // going on.
        m_changed.notify_all();
        // Sleeps with m_lock released; otherwise WaitForUpdates could not return until the call
        // was nearly over.
        if (m_hold.count())
            std::this_thread::sleep_for(m_hold);
        if (m_removeSelf)
            m_library->RemoveListener(this);
        m_finished = m_updates;
    }
    void OnDownloadResult(wxString const&, DownloadResult) override {}

    // The condition is tested before sleeping, so an update that came earlier is not missed.
    // Returns false after ten seconds without enough updates.
    bool WaitForUpdates(int count)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_updates >= count; });
    }
    int Updates()
    {
        std::lock_guard lock(m_lock);
        return m_updates;
    }

    std::chrono::milliseconds m_hold{0};
    bool m_removeSelf = false;
    CSoundLibrary* m_library = nullptr;
    // Written as the last step of a call, while m_updates is raised at its start; a difference
    // between them means a call is still running. Atomic because the test reads it while the
    // worker may write it.
    std::atomic<int> m_finished{0};

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_updates = 0;
    bool m_inCall = false;
};

TEST_F(CSoundLibraryFixture, WorkerRefreshesAndRemovedListenersHearNoMore)
{
    // Has to be set before the first Library() call, which builds the library with this
    // configuration.
    m_config.worker = true;
    WriteCatalogue(R"(<veldra datetime="d1"/>)");
    CStatus status;
    CListener slow;
    slow.m_hold = std::chrono::milliseconds(300);
    CListener self;
    CSoundLibrary& library = Library();
    self.m_removeSelf = true;
    self.m_library = &library;
    library.SetStatusBar(&status);
    library.AddListener(&slow);
    // The second add must not earn a second call: the count is still 1 at the end.
    library.AddListener(&slow);
    library.AddListener(&self);
    ASSERT_TRUE(slow.WaitForUpdates(1));
    // The worker is inside the slow call now: removal waits for its end.
    library.RemoveListener(&slow);
    // The call sleeps for 300 ms after its wake-up, so a removal that did not wait would find 0
    // here.
    EXPECT_EQ(slow.m_finished, 1);
    EXPECT_EQ(library.XmlDateString(), wxS("d1"));
    // The fixture's catalogue address refuses connections, so the refresh falls back to the file
    // on disk.
    EXPECT_EQ(status.Texts(),
              (std::vector<wxString>{wxS("0:Updating Sound Library..."), wxS("0:Using Cached Sound Library")}));
    // The worker's call to the listener that removes itself comes after the
    // slow one's; the next notices are sent once it has ended.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls with a time limit, so a removal that blocks inside the call ends in a failed assertion
    // and not in an endless loop.
    while (self.m_finished < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(self.m_finished, 1);

    library.Refresh(true);
    library.NotifyListeners();
    // Stops the worker before the counts are read, so a late notice cannot arrive after the
    // checks.
    library.StopBackgroundThreads();
    EXPECT_EQ(slow.Updates(), 1);
    EXPECT_EQ(self.Updates(), 1) << "a listener may remove itself inside its call";
}

// Removes itself once two threads are inside its call at the same time.
class CMeetingListener : public ISoundLibraryListener
{
public:
    explicit CMeetingListener(CSoundLibrary& library) : m_library(library) {}
    // The first thread waits until the second has raised m_inside to 2, then both call
    // RemoveListener while the other is still in its call. m_lock is released before that. After
    // five seconds a thread goes on alone, so a library that lets calls in one at a time does not
    // block the test.
    void OnSoundLibraryUpdated() override
    {
        {
            std::unique_lock lock(m_lock);
            ++m_inside;
            m_met.notify_all();
            m_met.wait_for(lock, std::chrono::seconds(5), [&] { return m_inside >= 2; });
        }
        m_library.RemoveListener(this);
    }
    void OnDownloadResult(wxString const&, DownloadResult) override {}

private:
    CSoundLibrary& m_library;
    std::mutex m_lock;
    std::condition_variable m_met;
    int m_inside = 0;
};

TEST_F(CSoundLibraryFixture, TwoThreadsRemovingTheListenerFromInsideItsCallBothGoOn)
{
    WriteCatalogue(R"(<veldra datetime="d1"/>)");
    CSoundLibrary& library = Library();
    CMeetingListener listener(library);
    library.AddListener(&listener);
    auto done = std::make_shared<std::promise<void>>();
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&library, &finished, done] {
            library.NotifyListeners();
            // The increment is atomic, so just one thread sees 2. A second set_value on the same
            // promise would throw.
            if (++finished == 2)
                done->set_value();
        });
    // A join has no time limit and would hang if the removals blocked each other, so the test
    // waits on the future first. The 60 seconds leave ample room for the five-second wait in the
    // listener.
    if (done->get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        // The two calls wait for each other: nothing else in this process can end well.
        std::fprintf(stderr, "two listener removals wait for each other\n");
        std::abort();
    }
    for (std::thread& thread : threads)
        thread.join();
    library.NotifyListeners();  // the listener is gone: nothing calls it
}

TEST_F(CSoundLibraryFixture, CacheFolderIsFollowedAndEntriesAreCopies)
{
    WriteCatalogue(R"(<veldra datetime="2026"><applications><apps><app name="Korvalo" version="914"/></apps>
        <instruments><instrument id="39" version="120" url_mac="m"/></instruments></applications></veldra>)");
    CSoundLibrary& library = Library();
    wxString folder = wxS("/x/Cache");
    // The callback reads the local by reference, so the later assignment is seen without setting
    // it again. No instrument manager is needed for this.
    library.SetProtocolManager(nullptr, [&] { return folder; });
    EXPECT_EQ(library.GetCacheDir(), wxS("/x/Cache/Data/"));
    folder = wxS("/y/Other");
    // The new folder is expected after a notice; the test does not check what GetCacheDir returns
    // before one.
    library.NotifyListeners();
    EXPECT_EQ(library.GetCacheDir(), wxS("/y/Other/Data/"));

    EXPECT_EQ(library.XmlDateString(), wxS("2026"));
    EXPECT_EQ(library.LatestKorvaloInfo().version, 914);
    EXPECT_EQ(library.InstrumentInstallerInfo(39).urlMac, wxS("m"));
    // An id missing from the catalogue yields an entry with zeros and empty strings, not an error.
    ApplicationInfo const absent = library.InstrumentInstallerInfo(40);
    EXPECT_EQ(absent.id, 0);
    EXPECT_EQ(absent.version, 0);
    EXPECT_TRUE(absent.urlMac.empty() && absent.urlUpdateHistory.empty());
}

TEST_F(CSoundLibraryFixture, UnwritableDataFolderIsReportedAndTheLibraryWorksOn)
{
    // A plain file stands where the data folder should be, so creating DownloadTemp beneath it
    // fails whatever rights the user has.
    WriteFile(m_folder + wxS("/blocker"), "file, not folder");
    m_config.dataFolder = m_folder + wxS("/blocker");
    CSoundLibrary& library = Library();
    // Exactly one message: the failure is reported once, and Library() still returns a usable
    // object.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], wxS("Error Initializing Sound Library: Error initializing Sound Library. Can not create "
                                 "directory ") +
                                 m_folder + wxS("/blocker/DownloadTemp/"));
    std::vector<SoundItem> sounds;
    library.GetSounds(-2, wxS("piano"), MakeCategoryID(-1, 0), sounds);
    EXPECT_TRUE(sounds.empty());
}
}  // namespace SoundLibraryTests
