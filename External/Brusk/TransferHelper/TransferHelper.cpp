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

std::vector<CTransferHelper::PendingTransferJob> CTransferHelper::Detach()
{
    if (m_requested)
        SoundLibrary::CSoundLibrary::S_Get()->RemoveListener(this);
    m_requested = false;
    std::lock_guard lock(m_mutex);
    std::vector<PendingTransferJob> waiting(m_pendingTransfers.begin(), m_pendingTransfers.end());
    m_pendingTransfers.clear();
    return waiting;
}

void CTransferHelper::AddPendingTransferJob(PendingTransferJob job)
{
    std::lock_guard lock(m_mutex);
    m_pendingTransfers.push_back(std::move(job));
}

void CTransferHelper::RequestDownload(const wxString& url, SoundLibrary::PostDownloadHint hint)
{
    std::lock_guard lock(m_mutex);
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
    }
    if (m_listener)
        m_listener->TransferHelper_OnDownloadResult(url, kFetched);
}

std::vector<CTransferHelper::PendingTransferJob> CTransferHelper::GetFinishedTransfers()
{
    std::lock_guard lock(m_mutex);
    SoundLibrary::CSoundLibrary& library = *SoundLibrary::CSoundLibrary::S_Get();
    std::vector<PendingTransferJob> finished;
    for (const PendingTransferJob& job : m_pendingTransfers)
        if (library.FileExistsInCache(job.url))
            finished.push_back(job);
    for (const PendingTransferJob& job : finished)
        std::erase_if(m_pendingTransfers, [&](const PendingTransferJob& pending) { return pending.url == job.url; });
    return finished;
}

int64_t CTransferHelper::GetTotalPendingTransferSize(const wxString& partitionName)
{
    std::lock_guard lock(m_mutex);
    int64_t total = 0;
    for (const PendingTransferJob& job : m_pendingTransfers)
        if (job.partitionName == partitionName)
            total += job.size;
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
    std::erase_if(m_pendingTransfers, [&](const PendingTransferJob& job) { return job.url == url; });
}

void CTransferHelper::RemoveAllPendingTransferJobs()
{
    std::lock_guard lock(m_mutex);
    m_pendingTransfers.clear();
}
}  // namespace Brusk::FileManager::Util
