#pragma once

// Which Sound Library downloads were asked for on behalf of the instrument,
// how they ended, and which transfers wait for their file to reach the local
// file cache. Its owner sends the finished ones on.

#include "External/Brusk/SoundLibrary/SoundLibrary.h"
#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace Brusk::FileManager::Util
{
// The owner's side; told of successful downloads only, on the Sound Library's worker thread.
class ITransferHelper
{
public:
    virtual void TransferHelper_OnDownloadResult(const wxString& url,
                                                 SoundLibrary::ISoundLibraryListener::DownloadResult result) = 0;

protected:
    ~ITransferHelper() = default;
};

// Lock order: the helper's mutex may be held while calling into the Sound
// Library, never the other way round; the owner is called without it.
class CTransferHelper : public SoundLibrary::ISoundLibraryListener
{
public:
    struct PendingTransferJob
    {
        wxString url;
        bool isSubstitute = false;
        Pellix::Protocol::FileTransfer::SFileSpec fileSpec;
        wxString partitionName;
        int64_t size = 0;
        // The instrument and the sound at fileSpec it was chosen for; carried out only while both still stand.
        Feature::SChosenTarget chosen;
    };

    explicit CTransferHelper(ITransferHelper* listener);
    // Detaches from the Sound Library: its queued downloads no longer call
    // this helper, and a call running on the worker is waited for.
    ~CTransferHelper();
    // Detaches as the destructor does and hands over the transfers that still wait; they leave the queue.
    std::vector<PendingTransferJob> Detach();
    CTransferHelper(const CTransferHelper&) = delete;
    CTransferHelper& operator=(const CTransferHelper&) = delete;

    void OnSoundLibraryUpdated() override {}
    void OnDownloadResult(const wxString& url, DownloadResult result) override;

    // The job waits for this helper's own download of its URL; a cancel of the Sound Library's
    // downloads ends it.
    void AddPendingTransferJob(PendingTransferJob job);
    void RequestDownload(const wxString& url, SoundLibrary::PostDownloadHint hint);
    // The jobs whose own download has reported their file fetched into the local file cache, in queue
    // order; they leave the queue. The owner checks that the file is still there. A file cached by
    // anyone else finishes no job.
    std::vector<PendingTransferJob> GetFinishedTransfers();
    int64_t GetTotalPendingTransferSize(const wxString& partitionName);
    bool isDownloadSuccess(const wxString& url);
    bool isDownloadFail(const wxString& url);
    // The URLs that isDownloadSuccess and isDownloadFail name, read at once.
    void GetDownloadMarks(std::unordered_set<wxString>& success, std::unordered_set<wxString>& fail);
    size_t GetDownloadPendingCount();
    void RemovePendingDownloadJob(const wxString& url);
    void RemovePendingTransferJob(const wxString& url);
    void RemoveAllPendingTransferJobs();

private:
    struct SWaiting
    {
        PendingTransferJob job;
        uint64_t cancels = 0;  // the Sound Library's cancel count when the job was set down
        bool fetched = false;  // this helper's download of the job's URL has reported success
    };
    // Drops the jobs a cancel of the downloads ended; under m_mutex.
    void DropCancelled();

    ITransferHelper* m_listener;
    std::deque<wxString> m_pendingDownloads;
    std::vector<wxString> m_successfulDownloads;
    std::vector<wxString> m_failedDownloads;
    std::deque<SWaiting> m_pendingTransfers;
    std::mutex m_mutex;
    bool m_requested = false;  // whether the Sound Library may hold this helper
};
}  // namespace Brusk::FileManager::Util
