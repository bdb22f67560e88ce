/*
 * Keeps two queues under one mutex, the addresses asked for and the jobs waiting for their files.
 * A failed download drops its waiting jobs and ends there; a fetched one leaves them queued and
 * calls the owner, after which GetFinishedTransfers can take them out. Library calls and the
 * owner's callback run with the mutex released.
 */
#include "External/Brusk/FileManager/Repair/TransferJobs.h"

#include <algorithm>

namespace Brusk::FileManager::Util
{
CTransferJobs::~CTransferJobs()
{
    if (m_listening)
        Feature::GetSoundLibraryQuery().RemoveDownloadListener(this);
}

void CTransferJobs::AddPendingTransferJob(PendingTransferJob job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pendingTransfers.push_back(std::move(job));
}

void CTransferJobs::RequestDownload(const wxString& url, int hint)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingDownloads.push_back(url);
        // Set before the request goes out, so a result reported at once finds its entry to erase,
        // and the destructor knows it must detach.
        m_listening = true;
    }
    // Not under the lock: a library may report at once, on this thread.
    Feature::GetSoundLibraryQuery().RequestDownload(url, this, hint);
}

std::vector<CTransferJobs::PendingTransferJob> CTransferJobs::GetFinishedTransfers()
{
    std::deque<PendingTransferJob> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pending = m_pendingTransfers;
    }
    // The library is asked without the lock: it may report a download, which
    // takes the lock, while holding its own.
    Feature::ISoundLibraryQuery& library = Feature::GetSoundLibraryQuery();
    std::vector<PendingTransferJob> finished;
    for (const PendingTransferJob& job : pending)
        if (library.FileExistsInCache(job.url))
            finished.push_back(job);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Erasing goes by address: of two finished jobs for one address the first pass removes both
    // and the second finds none, yet the caller gets both.
    for (const PendingTransferJob& job : finished)
        std::erase_if(m_pendingTransfers, [&](const PendingTransferJob& j) { return j.url == job.url; });
    return finished;
}

size_t CTransferJobs::GetDownloadPendingCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingTransfers.size();
}

void CTransferJobs::OnLibraryDownloadResult(const wxString& url, EResult result)
{
    if (url.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase(m_pendingDownloads, url);
        if (result != kFetched)
        {
            std::erase_if(m_pendingTransfers, [&](const PendingTransferJob& j) { return j.url == url; });
            return;
        }
    }
    m_owner->TransferHelper_OnDownloadResult(url, 0);
}
}  // namespace Brusk::FileManager::Util
