/*
 * Holds transfer jobs back until the sound each one needs has been downloaded. A job waits in a
 * list while its url is requested from the shared sound library with this object as listener; the
 * result either flags the matching jobs as fetched or drops them, and the owner then collects the
 * flagged ones. One mutex guards the job and download lists, and jobs added before the library's
 * latest cancel are discarded when the list is next read.
 */
#include "External/Brusk/TransferHelper/TransferHelper.h"

#include <algorithm>

namespace Brusk::FileManager::Util
{
CTransferHelper::CTransferHelper(ITransferHelper* listener) : m_listener(listener) {}

CTransferHelper::~CTransferHelper()
{
    if (m_requested)
        SoundLibrary::CSoundLibrary::S_Get()->RemoveListener(this);
}

// Hands over every job still waiting, fetched or not; the fetched flag and the cancel count stay
// behind.
std::vector<CTransferHelper::PendingTransferJob> CTransferHelper::Detach()
{
    if (m_requested)
        SoundLibrary::CSoundLibrary::S_Get()->RemoveListener(this);
    // Keeps the destructor from removing the listener again unless another download is requested.
    m_requested = false;
    std::lock_guard lock(m_mutex);
    DropCancelled();
    std::vector<PendingTransferJob> waiting;
    for (SWaiting& pending : m_pendingTransfers)
        waiting.push_back(std::move(pending.job));
    m_pendingTransfers.clear();
    return waiting;
}

void CTransferHelper::AddPendingTransferJob(PendingTransferJob job)
{
    // Stamps the job with the current count: one added at 4 is dropped once the count is 5, one
    // added at 5 stays.
    const uint64_t cancels = SoundLibrary::CSoundLibrary::S_CancelCount();
    std::lock_guard lock(m_mutex);
    m_pendingTransfers.push_back(SWaiting{std::move(job), cancels});
}

void CTransferHelper::RequestDownload(const wxString& url, SoundLibrary::PostDownloadHint hint)
{
    std::lock_guard lock(m_mutex);
    // Marks last for one batch: a request made while nothing is pending forgets the earlier
    // results, one made during a download keeps them.
    if (m_pendingDownloads.empty())
    {
        m_failedDownloads.clear();
        m_successfulDownloads.clear();
    }
    // A retried sound loses the mark of its last attempt.
    std::erase(m_failedDownloads, url);
    std::erase(m_successfulDownloads, url);
    m_pendingDownloads.push_back(url);
    m_requested = true;
    SoundLibrary::CSoundLibrary::S_Get()->RequestDownload(url, this, hint);
}

void CTransferHelper::OnDownloadResult(const wxString& url, DownloadResult result)
{
    if (url.empty())
        return;
    // Called without the lock, because the helper takes the mutex itself.
    RemovePendingDownloadJob(url);
    if (result != kFetched)
    {
        {
            std::lock_guard lock(m_mutex);
            m_failedDownloads.push_back(url);
        }
        RemovePendingTransferJob(url);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_successfulDownloads.push_back(url);
        // Several jobs may share a url, and only those already waiting are flagged, so a job has
        // to be added before its result arrives.
        for (SWaiting& pending : m_pendingTransfers)
            if (pending.job.url == url)
                pending.fetched = true;
    }
    // The lock is released by now, so the listener can collect the finished jobs from inside this
    // call.
    if (m_listener)
        m_listener->TransferHelper_OnDownloadResult(url, kFetched);
}

std::vector<CTransferHelper::PendingTransferJob> CTransferHelper::GetFinishedTransfers()
{
    std::lock_guard lock(m_mutex);
    DropCancelled();
    std::vector<PendingTransferJob> finished;
    // A fetched file is in the cache; one the cache has let go since comes back all the same, so that
    // its owner tells why the job is not carried out instead of leaving it waiting for ever.
    for (const SWaiting& pending : m_pendingTransfers)
        if (pending.fetched)
            finished.push_back(pending.job);
    // Erased under the same lock as the copying, so each job is handed out once and none flagged
    // in between is lost.
    std::erase_if(m_pendingTransfers, [](const SWaiting& pending) { return pending.fetched; });
    return finished;
}

int64_t CTransferHelper::GetTotalPendingTransferSize(const wxString& partitionName)
{
    std::lock_guard lock(m_mutex);
    DropCancelled();
    int64_t total = 0;
    for (const SWaiting& pending : m_pendingTransfers)
        if (pending.job.partitionName == partitionName)
            total += pending.job.size;
    return total;
}

bool CTransferHelper::isDownloadSuccess(const wxString& url)
{
    std::lock_guard lock(m_mutex);
    return std::find(m_successfulDownloads.begin(), m_successfulDownloads.end(), url) != m_successfulDownloads.end();
}

bool CTransferHelper::isDownloadFail(const wxString& url)
{
    std::lock_guard lock(m_mutex);
    return std::find(m_failedDownloads.begin(), m_failedDownloads.end(), url) != m_failedDownloads.end();
}

void CTransferHelper::GetDownloadMarks(std::unordered_set<wxString>& success, std::unordered_set<wxString>& fail)
{
    std::lock_guard lock(m_mutex);
    success.insert(m_successfulDownloads.begin(), m_successfulDownloads.end());
    fail.insert(m_failedDownloads.begin(), m_failedDownloads.end());
}

size_t CTransferHelper::GetDownloadPendingCount()
{
    std::lock_guard lock(m_mutex);
    DropCancelled();
    // Counts jobs rather than urls, including fetched ones not yet collected.
    return m_pendingTransfers.size();
}

void CTransferHelper::RemovePendingDownloadJob(const wxString& url)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_pendingDownloads, url);
}

void CTransferHelper::RemovePendingTransferJob(const wxString& url)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_pendingTransfers, [&](const SWaiting& pending) { return pending.job.url == url; });
}

void CTransferHelper::RemoveAllPendingTransferJobs()
{
    std::lock_guard lock(m_mutex);
    m_pendingTransfers.clear();
}

// The caller must hold the mutex.
void CTransferHelper::DropCancelled()
{
    const uint64_t cancels = SoundLibrary::CSoundLibrary::S_CancelCount();
    std::erase_if(m_pendingTransfers, [&](const SWaiting& pending) { return pending.cancels != cancels; });
}
}  // namespace Brusk::FileManager::Util
