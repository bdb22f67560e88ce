/*
 * Turns download requests into queued jobs and carries each one out on the thread that takes it
 * from the queue. A request passes through EnqueueDownloadJob, which announces a new batch, logs
 * the url and queues a closure; that closure runs RunDownloadJob, which fetches the file, hands it
 * to the file cache if asked, closes the log entry and tells the requester. The queue, the current
 * job, the dropped work and the notes on damaged copies are shared under m_mutex, while progress,
 * status and listener callbacks are made outside it. Cancelling empties the queue and raises a
 * flag that a running job checks after its transfer.
 */
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/SoundLibrary/Catalogue.h"

#include <curl/curl.h>

namespace Brusk::SoundLibrary
{
namespace
{
// A name that would leave the download folder or name the folder itself.
bool IsUsableFileName(wxString const& name)
{
    return !name.empty() && name != wxS(".") && name != wxS("..");
}
}  // namespace

void CSoundLibrary::RequestDownload(wxString const& url, ISoundLibraryListener* listener, PostDownloadHint hint)
{
    // The temporary folder is only a stop on the way: RunDownloadJob adds the file to the cache
    // from there and then deletes it.
    EnqueueDownloadJob(m_downloadTempDir + fileNameFromUrl(url), url, listener, kAddToFileCache, hint);
}

void CSoundLibrary::RequestDownloadToDestination(wxString const& destination, wxString const& url,
                                                 ISoundLibraryListener* listener)
{
    EnqueueDownloadJob(destination, url, listener, kLeaveAtDestination, kDownloadOnly);
}

void CSoundLibrary::RequestDownloadCompleteLibrary()
{
    // The urls are collected under the lock but queued after it is released, because
    // EnqueueDownloadJob calls the progress and status callbacks, which must not run while m_mutex
    // is held.
    std::vector<wxString> missing;
    {
        std::lock_guard lock(m_mutex);
        m_catalogue->ForEachFile([&](SFileLoc const&, FileData const& file) {
            wxString const name = fileNameFromUrl(file.url);
            if (IsUsableFileName(name) && !FileSystem::Fix_DoesFileExist(m_cacheDataDir + name))
                missing.push_back(file.url);
        });
    }
    for (wxString const& url : missing)
        EnqueueDownloadJob(m_downloadTempDir + fileNameFromUrl(url), url, nullptr, kAddToFileCache, kDownloadOnly);
}

void CSoundLibrary::EnqueueDownloadJob(wxString const& destination, wxString const& url,
                                       ISoundLibraryListener* listener, PostDownloadAction action,
                                       PostDownloadHint hint)
{
    bool newBatch = false;
    bool queueEmpty = false;
    {
        std::lock_guard lock(m_mutex);
        queueEmpty = m_jobQueue.empty();
        // A running catalogue refresh has an empty url, so a download queued behind it still
        // counts as the start of a batch. One queued behind a running download does not, unless
        // m_batchStarted is set.
        newBatch = m_batchStarted || (queueEmpty && m_currentJob.url.empty());
    }
    if (ISoundLibraryProgress* progress = m_progressCallback; progress && newBatch)
        progress->OnSoundLibraryProgress(0, 0);
    // Field 1 holds the error texts, so an error from earlier work is wiped once nothing else is
    // queued.
    if (queueEmpty)
        SetStatusText(wxString(), 1);
    // The size is -1 when neither the catalogue nor the cache knows the url.
    int32_t const size = int32_t(GetFileSizeFromLibrary(url));
    s_progressBarHelper.AddDownloadData(size, hint);
    // The log entry must exist before EnqueueJob, since the worker may take the job at once and
    // update that entry.
    AddToDownloadLog(url, kWaitingForDownload, size);
    auto ticket = JobListener(listener);
    EnqueueJob({[this, destination, url, ticket, action] { RunDownloadJob(destination, url, ticket, action); },
                url, size, hint});
}

void CSoundLibrary::RunDownloadJob(wxString const& destination, wxString const& url,
                                   std::shared_ptr<SJobListener> const& listener, PostDownloadAction action)
{
    wxString const fileName = fileNameFromUrl(url);
    int pending = 0;
    int total = 0;
    GetQueueSize(pending, total);
    // The running job has already left the queue, hence the + 1. With three downloads queued
    // before the worker takes one, the texts count 3/3, 2/3 and 1/3.
    SetStatusText(wxString::Format(wxS("Downloading file %s. %d/%d left in queue."), fileName, pending + 1, total), 0);
    // This first call carries an empty url; the call at the end of the job carries the real one.
    CallListener(listener, wxString(), ISoundLibraryListener::kFetched);
    UpdateDownloadLog(url, kDownloading, -1);
    // An unusable name skips the transfer and takes curl's own error code instead, so it follows
    // the same failure path as a bad transfer.
    int const result = IsUsableFileName(fileName) ? DownloadFile(destination, url) : int(CURLE_URL_MALFORMAT);
    int cacheResult = 0;
    wxString damaged;
    if (result == 0 && action == kAddToFileCache)
    {
        // The download is removed whether or not the cache took it, so a refused file does not
        // pile up in the temporary folder.
        cacheResult = AddFileToFileCache(destination, &damaged);
        FileSystem::Fix_RemoveFile(destination);
    }
    if (action == kAddToFileCache)
    {
        // A copy found damaged before the download was removed then; this download fetched it again.
        std::lock_guard lock(m_mutex);
        // The note left by VerifyCachedFile is used up here even when the download failed. What
        // the cache has just reported about a damaged copy goes before the older note.
        if (auto const found = m_damagedCopies.find(url); found != m_damagedCopies.end())
        {
            if (damaged.empty())
                damaged = found->second;
            m_damagedCopies.erase(found);
        }
    }
    // The flag stays set on this way out; DequeueJob clears it on the next take. A cancelled job
    // makes no further listener call.
    if (s_abortCurlTransfer)
    {
        EndDownloadLog(url, kDownloadFailed);
        return;
    }
    bool const failed = result != 0 || cacheResult != 0;
    if (failed)
    {
        EndDownloadLog(url, kDownloadFailed);
        // The cache is tried only after a good transfer, so a cacheResult of 0 on this path means
        // that the transfer itself failed.
        if (cacheResult == 0)
            SetStatusText(wxString::Format(wxS("Failed to download file %s. Error = %d"), fileName, result), 1);
        else if (cacheResult == FileManager::CFileCache::kResult_Checksum)
            SetStatusText(wxString::Format(wxS("Error: %s is corrupt"), fileName), 1);
        else
            SetStatusText(
                wxString::Format(wxS("Error: Failed to add %s to local cache. Error = %d"), fileName, cacheResult), 1);
    }
    else
    {
        if (damaged.empty())
            SetStatusText(wxString::Format(wxS("Downloading file %s complete"), fileName), 0);
        else
            SetStatusText(wxString::Format(wxS("Downloading file %s complete. It replaces a damaged copy in the "
                                               "local cache (%s)."),
                                           fileName, damaged),
                          0);
        EndDownloadLog(url, kDownloadDone);
    }
    // Asked again because jobs may have been queued or cancelled during the transfer. A pending
    // count of 0 means that this was the last job.
    GetQueueSize(pending, total);
    if (pending == 0)
    {
        if (ISoundLibraryProgress* progress = m_progressCallback)
            progress->OnSoundLibraryProgress(100.0, s_progressBarHelper.CachedDowloadProgressFraction());
        // Clears the "Downloading" text but leaves the error in field 1 readable.
        if (failed)
            SetStatusText(wxString(), 0);
    }
    // A file the cache refused never arrives there, so its requester must not wait for it.
    CallListener(listener, url, failed ? ISoundLibraryListener::kFailed : ISoundLibraryListener::kFetched);
}

void CSoundLibrary::EndDownloadLog(wxString const& url, SoundTaskStatus status)
{
    wxString dropped;
    {
        // Under the lock that DropChosenWork looks at the log with.
        std::lock_guard lock(m_mutex);
        // The log update and the look at m_droppedWork share one lock, so work dropped by another
        // thread is seen either in the log or here.
        UpdateDownloadLog(url, status, -1);
        if (auto const found = m_droppedWork.find(url); found != m_droppedWork.end())
        {
            dropped = found->second;
            // The entry goes whatever the status, but the work is refused only when the file did
            // arrive, and then outside the lock.
            m_droppedWork.erase(found);
        }
    }
    if (status == kDownloadDone && !dropped.empty())
        RefuseDroppedWork(dropped, url);
}

bool CSoundLibrary::HasTransferWaitingForDownload()
{
    std::lock_guard lock(m_mutex);
    // The job at work is no longer in m_jobQueue, so it has to be checked separately.
    if (!m_currentJob.url.empty() && m_currentJob.hint == kTransferAfterDownload)
        return true;
    for (SoundLibraryJob const& job : m_jobQueue)
        if (job.hint == kTransferAfterDownload)
            return true;
    return false;
}

void CSoundLibrary::CancelPendingJobs()
{
    {
        // Queued jobs never run, so their log entries are closed here. A running download closes
        // its own entry in RunDownloadJob once it sees the flag.
        std::lock_guard lock(m_mutex);
        for (SoundLibraryJob const& job : m_jobQueue)
        {
            UpdateDownloadLog(job.url, kAborted, -1);
            m_droppedWork.erase(job.url);
        }
        m_jobQueue.clear();
    }
    s_abortCurlTransfer = true;
    ++s_cancels;
    SetStatusText(wxS("Downloads Cancelled"), 0);
    // The transfers whose download has ended but which the connection holds until the instrument is free go too.
    if (ProtocolManager::CManager* manager = Manager())
        manager->CancelHeldDownloads();
    if (ISoundLibraryProgress* progress = m_progressCallback)
    {
        // After any report of the transfer still at work, which reports no more.
        std::lock_guard hold(m_progressLock);
        progress->OnSoundLibraryProgress(100.0, s_progressBarHelper.CalculateDowloadProgressFraction());
    }
}

int CSoundLibrary::AddFileToFileCache(wxString const& path)
{
    return AddFileToFileCache(path, nullptr);
}

// Returns 0 on success, which RunDownloadJob relies on; without a manager there is no cache and
// the result is kResult_NotUsable. If damaged is given, it receives the cache's text about a
// damaged copy that was replaced.
int CSoundLibrary::AddFileToFileCache(wxString const& path, wxString* damaged)
{
    ProtocolManager::CManager* manager = Manager();
    if (!manager)
        return FileManager::CFileCache::kResult_NotUsable;
    return int(manager->GetFileCache().Add(FileManager::CLocalFile::S_GetPtr(path), damaged));
}

bool CSoundLibrary::VerifyCachedFile(wxString const& url)
{
    if (!FileExistsInCache(url))
        return false;
    ProtocolManager::CManager* manager = Manager();
    if (!manager)
        return true;  // no cache to check it with; nothing is sent without a connection either
    wxString why;
    unsigned const verified = manager->GetFileCache().VerifyCached(fileNameFromUrl(url), &why);
    // Only these two results mean damage. Other results, errors included, leave the copy counted
    // as present.
    if (verified != FileManager::CFileCache::kResult_Verify && verified != FileManager::CFileCache::kResult_Checksum)
        return true;
    {
        std::lock_guard lock(m_mutex);
        // Kept by url so that the download which replaces the copy can name the reason in its
        // final status text.
        m_damagedCopies[url] = why;
    }
    SetStatusText(wxString::Format(wxS("The copy of %s in the local cache was damaged (%s) and has been removed."),
                                   GetFileRealNameFromLibrary(url), why),
                  0);
    return false;
}
}  // namespace Brusk::SoundLibrary
