// The transfer helper over a Sound Library whose worker the test drives:
// results are fed as the worker would give them, into a cache folder that the
// test fills.
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/SoundLibrary/tests/HttpsFixture.h"
#include "External/Brusk/TransferHelper/TransferHelper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace SoundLibraryTests
{
using Brusk::FileManager::Util::CTransferHelper;
using Brusk::FileManager::Util::ITransferHelper;
using testing::ElementsAre;
using testing::IsEmpty;
using Job = CTransferHelper::PendingTransferJob;

// Keeps each result it is told as text. The lock is there because a test may let a worker thread
// make the call while the test thread reads Heard.
class COwner : public ITransferHelper
{
public:
    void TransferHelper_OnDownloadResult(const wxString& url, ISoundLibraryListener::DownloadResult result) override
    {
        // Runs before the lock is taken, so a hook that sleeps holds up the caller but not a test
        // that reads Heard meanwhile.
        if (m_inside)
            m_inside();
        std::lock_guard lock(m_lock);
        m_heard.push_back(wxString::Format(wxS("%s:%d"), url, int(result)));
    }
    std::vector<wxString> Heard()
    {
        std::lock_guard lock(m_lock);
        return m_heard;
    }
    std::function<void()> m_inside;

private:
    std::mutex m_lock;
    std::vector<wxString> m_heard;
};

// Builds one helper over the base fixture's Sound Library. Tests either feed results by calling
// OnDownloadResult themselves or run the library's queue with RunNextJob.
class CHelper : public CHttps
{
protected:
    void SetUp() override
    {
        CHttps::SetUp();
        CSoundLibrary& library = Library();
        // One job is taken off the queue first, so that RunNextJob in the tests below meets the
        // downloads they asked for.
        CSoundLibrary::SoundLibraryJob refresh;
        library.DequeueJob(refresh);
        ASSERT_TRUE(Brusk::FileSystem::Fix_CreateDir(m_folder + wxS("/Cache/Data")));
        library.SetProtocolManager(static_cast<Brusk::FileManager::ICommandEx*>(nullptr),
                                   [this] { return m_folder + wxS("/Cache"); });
        m_helper = std::make_unique<CTransferHelper>(&m_owner);
    }
    void TearDown() override
    {
        // The helper detaches from the Sound Library in its destructor, so it goes before the base
        // fixture is taken down. For tests that already reset it this does nothing.
        m_helper.reset();
        CHttps::TearDown();
    }
    // Only puts the file in place and tells the helper nothing, so a test can choose separately
    // when the file appears and when a result is reported.
    void Cache(wxString const& url) { WriteFile(Library().GetCacheDir() + fileNameFromUrl(url), "cached"); }
    static Job MakeJob(wxString const& url, wxString const& partition = wxS("Piano"), int64_t size = 10)
    {
        Job job;
        job.url = url;
        job.partitionName = partition;
        job.size = size;
        return job;
    }
    // Writes each job as its URL, an @ and its size, in the order given. Jobs of one URL are then
    // told apart by size: sizes 1 and 3 for A end in @1 and @3.
    static std::vector<wxString> Urls(std::vector<Job> const& jobs)
    {
        std::vector<wxString> urls;
        for (Job const& job : jobs)
            urls.push_back(job.url + wxString::Format(wxS("@%lld"), (long long)job.size));
        return urls;
    }

    wxString const m_a = wxS("https://h/p/A.tpno");
    wxString const m_b = wxS("https://h/p/B.tpno");
    wxString const m_c = wxS("https://h/s/C.tsmp4");
    // Declared before the helper, which is given its address, so it is destroyed after it.
    COwner m_owner;
    std::unique_ptr<CTransferHelper> m_helper;
};

TEST_F(CHelper, EmptyUrlChangesNothing)
{
    m_helper->AddPendingTransferJob(MakeJob(m_a));
    m_helper->RequestDownload(m_a, kTransferAfterDownload);
    m_helper->OnDownloadResult(wxString(), ISoundLibraryListener::kFetched);
    m_helper->OnDownloadResult(wxString(), ISoundLibraryListener::kFailed);
    EXPECT_THAT(m_owner.Heard(), IsEmpty());
    // The waiting job and the request for the same URL count as one, and the two empty results
    // took nothing away.
    EXPECT_EQ(m_helper->GetDownloadPendingCount(), 1u);
    EXPECT_FALSE(m_helper->isDownloadSuccess(wxString()));
    EXPECT_FALSE(m_helper->isDownloadFail(wxString()));
    EXPECT_TRUE(Library().FileIsInDownloadQueue(m_a)) << "the request reached the Sound Library";
}

TEST_F(CHelper, OneResultAnswersEveryRequestOfItsUrl)
{
    m_helper->RequestDownload(m_a, kDownloadOnly);
    m_helper->RequestDownload(m_a, kDownloadOnly);
    m_helper->OnDownloadResult(m_a, ISoundLibraryListener::kFailed);
    EXPECT_TRUE(m_helper->isDownloadFail(m_a));
    // Nothing is pending any more, so the next request starts a new batch.
    m_helper->RequestDownload(m_b, kDownloadOnly);
    // The lost mark shows that the single result settled both requests. Had one stayed pending,
    // the batch would have gone on and A would still be marked as failed.
    EXPECT_FALSE(m_helper->isDownloadFail(m_a));
}

TEST_F(CHelper, FailureDropsEveryJobOfItsUrlAndTellsNobody)
{
    m_helper->AddPendingTransferJob(MakeJob(m_a));
    m_helper->AddPendingTransferJob(MakeJob(m_b));
    m_helper->RequestDownload(m_a, kTransferAfterDownload);
    m_helper->AddPendingTransferJob(MakeJob(m_a, wxS("Piano"), 20));  // added after the request
    m_helper->OnDownloadResult(m_a, ISoundLibraryListener::kFailed);
    EXPECT_EQ(m_helper->GetDownloadPendingCount(), 1u);
    // The three jobs were 10, 10 and 20, together 40; the failure of A takes its 10 and its 20,
    // whether set down before or after the request.
    EXPECT_EQ(m_helper->GetTotalPendingTransferSize(wxS("Piano")), 10) << "only B's job is left";
    EXPECT_TRUE(m_helper->isDownloadFail(m_a));
    EXPECT_THAT(m_owner.Heard(), IsEmpty());
}

TEST_F(CHelper, SuccessIsToldAndCountedUntilTheJobsAreTaken)
{
    m_helper->AddPendingTransferJob(MakeJob(m_a, wxS("Piano"), 1));
    m_helper->AddPendingTransferJob(MakeJob(m_b, wxS("Piano"), 2));
    m_helper->AddPendingTransferJob(MakeJob(m_a, wxS("Piano"), 3));
    m_helper->RequestDownload(m_a, kTransferAfterDownload);
    EXPECT_THAT(m_helper->GetFinishedTransfers(), IsEmpty()) << "no download has reported yet";
    m_helper->OnDownloadResult(m_a, ISoundLibraryListener::kFetched);
    EXPECT_THAT(m_owner.Heard(), ElementsAre(m_a + wxS(":0")));
    EXPECT_TRUE(m_helper->isDownloadSuccess(m_a));
    // The reported download is no longer pending, but all three jobs still count, the two fetched
    // ones included, until they are taken.
    EXPECT_EQ(m_helper->GetDownloadPendingCount(), 3u);
    Cache(m_a);
    EXPECT_THAT(Urls(m_helper->GetFinishedTransfers()), ElementsAre(m_a + wxS("@1"), m_a + wxS("@3")));
    EXPECT_EQ(m_helper->GetDownloadPendingCount(), 1u);
    Cache(m_b);  // cached by someone else: B's job waits for its own download
    EXPECT_THAT(m_helper->GetFinishedTransfers(), IsEmpty());
    m_helper->RequestDownload(m_b, kTransferAfterDownload);
    m_helper->OnDownloadResult(m_b, ISoundLibraryListener::kFetched);
    EXPECT_THAT(Urls(m_helper->GetFinishedTransfers()), ElementsAre(m_b + wxS("@2")));
    EXPECT_THAT(m_helper->GetFinishedTransfers(), IsEmpty());
}

// A cancel of the Sound Library's downloads ends every job waiting in any helper: none is
// handed back later, whoever brings its file into the cache, and none counts as pending.
TEST_F(CHelper, CancelEndsTheJobsThatWaitedBeforeIt)
{
    CTransferHelper other(&m_owner);
    m_helper->AddPendingTransferJob(MakeJob(m_a, wxS("Piano"), 1));
    m_helper->RequestDownload(m_a, kTransferAfterDownload);
    other.AddPendingTransferJob(MakeJob(m_b, wxS("Piano"), 2));
    other.RequestDownload(m_b, kTransferAfterDownload);
    Library().CancelPendingJobs();
    m_helper->AddPendingTransferJob(MakeJob(m_c, wxS("Samp Lib"), 3));  // asked for after the cancel
    m_helper->RequestDownload(m_c, kTransferAfterDownload);
    EXPECT_EQ(m_helper->GetDownloadPendingCount(), 1u);
    EXPECT_EQ(other.GetDownloadPendingCount(), 0u);
    EXPECT_EQ(m_helper->GetTotalPendingTransferSize(wxS("Piano")), 0);
    EXPECT_EQ(m_helper->GetTotalPendingTransferSize(wxS("Samp Lib")), 3);
    // A later download of the same files, by these helpers or any other, finishes none of the old jobs.
    for (const wxString& url : {m_a, m_b, m_c})
        Cache(url);
    // The results of A and B come after their jobs have ended, so they find nothing to finish. The
    // job of C was set down after the cancel and is the one that is returned.
    m_helper->OnDownloadResult(m_a, ISoundLibraryListener::kFetched);
    other.OnDownloadResult(m_b, ISoundLibraryListener::kFetched);
    m_helper->OnDownloadResult(m_c, ISoundLibraryListener::kFetched);
    EXPECT_THAT(Urls(m_helper->GetFinishedTransfers()), ElementsAre(m_c + wxS("@3")));
    EXPECT_THAT(other.GetFinishedTransfers(), IsEmpty());
    EXPECT_THAT(other.Detach(), IsEmpty()) << "nothing is left to hand over";
}

TEST_F(CHelper, MarksLastForTheBatchAndARetryLosesItsOwn)
{
    m_helper->RequestDownload(m_a, kDownloadOnly);
    m_helper->RequestDownload(m_b, kDownloadOnly);
    m_helper->RequestDownload(m_c, kDownloadOnly);
    m_helper->OnDownloadResult(m_a, ISoundLibraryListener::kFetched);
    m_helper->OnDownloadResult(m_b, ISoundLibraryListener::kFailed);
    EXPECT_TRUE(m_helper->isDownloadSuccess(m_a));
    EXPECT_TRUE(m_helper->isDownloadFail(m_b));
    m_helper->RequestDownload(m_b, kDownloadOnly);  // C still pending: the batch goes on
    EXPECT_FALSE(m_helper->isDownloadFail(m_b)) << "the retry clears its old mark";
    EXPECT_TRUE(m_helper->isDownloadSuccess(m_a)) << "the other marks stay";
    m_helper->OnDownloadResult(m_b, ISoundLibraryListener::kFailed);
    m_helper->OnDownloadResult(m_c, ISoundLibraryListener::kFetched);
    EXPECT_TRUE(m_helper->isDownloadFail(m_b));
    // The results of B and C were the last ones pending, so this request opens a new batch and
    // wipes the success of A and the failure of B together.
    m_helper->RequestDownload(m_c, kDownloadOnly);  // nothing pending: a new batch
    EXPECT_FALSE(m_helper->isDownloadSuccess(m_a));
    EXPECT_FALSE(m_helper->isDownloadFail(m_b));
}

TEST_F(CHelper, SizePerPartitionNameAndRemovals)
{
    m_helper->AddPendingTransferJob(MakeJob(m_a, wxS("Piano"), 100));
    m_helper->AddPendingTransferJob(MakeJob(m_b, wxS("Piano"), 50));
    m_helper->AddPendingTransferJob(MakeJob(m_c, wxS("Samp Lib"), 7));
    struct SCase
    {
        char const* name;
        wxString partition;
        int64_t size;
    };
    // Names are compared exactly: "piano" differs from "Piano" only in case and still sums to 0,
    // as does a name without jobs.
    for (SCase const& row : {SCase{"two jobs", wxS("Piano"), 150}, {"one job", wxS("Samp Lib"), 7},
                             {"other case", wxS("piano"), 0}, {"no job", wxS("Program"), 0}})
        EXPECT_EQ(m_helper->GetTotalPendingTransferSize(row.partition), row.size) << row.name;
    m_helper->RemovePendingTransferJob(m_b);
    EXPECT_EQ(m_helper->GetTotalPendingTransferSize(wxS("Piano")), 100);
    m_helper->RemoveAllPendingTransferJobs();
    EXPECT_EQ(m_helper->GetDownloadPendingCount(), 0u);
}

// The request outlives its helper: the library's queue still has a job to run after the reset, and
// running it must not reach the destroyed listener.
TEST_F(CHelper, DestroyedHelperIsNotCalledByItsQueuedDownload)
{
    CSoundLibrary& library = Library();
    m_helper->RequestDownload(Url("files/absent.tpno"), kDownloadOnly);
    m_helper.reset();
    ASSERT_TRUE(library.RunNextJob());  // a freed helper called here would be a use after free
    EXPECT_THAT(m_owner.Heard(), IsEmpty());
}

// The hook signals entry, sleeps 300 ms and then sets left. The helper is destroyed during that
// sleep, so left is already true afterwards when the destructor has waited for the call to end.
TEST_F(CHelper, DestructionWaitsForARunningCall)
{
    WriteFile(Served(wxS("Here.tpno")), "payload");
    CSoundLibrary& library = Library();
    std::promise<void> entered;
    std::atomic<bool> left{false};
    m_owner.m_inside = [&] {
        // A promise takes a value once and throws on a second, so the hook must run once; of the
        // two downloads the owner hears only of the successful one.
        entered.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        left = true;
    };
    // The helper's own requests go into the cache, which this test has not; a
    // download to a path reports success through the same listener call.
    m_helper->RequestDownload(Url("files/absent.tpno"), kDownloadOnly);
    library.RequestDownloadToDestination(m_folder + wxS("/here.bin"), Url("files/Here.tpno"), m_helper.get());
    std::thread worker([&] {
        library.RunNextJob();
        library.RunNextJob();
    });
    entered.get_future().wait();
    m_helper.reset();
    // An expectation and not an assertion, because the join must still be reached: destroying a
    // joinable thread ends the program.
    EXPECT_TRUE(left) << "the destructor returned while the worker was inside the helper";
    worker.join();
}
}  // namespace SoundLibraryTests
