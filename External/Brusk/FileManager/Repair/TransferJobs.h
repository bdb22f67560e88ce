#pragma once

// Sounds fetched from the Sound Library before they go to the instrument: the
// downloads asked for and the transfer jobs waiting for their files, kept for
// one owner, which hears of each successful download.

#include "External/Brusk/FileManager/Feature/SoundLibraryQuery.h"

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace Brusk::FileManager::Util
{
using Pellix::Protocol::FileTransfer::SFileSpec;

class ITransferHelper
{
public:
    // Only for successful downloads, on the Sound Library's worker thread.
    virtual void TransferHelper_OnDownloadResult(const wxString& url, int result) = 0;

protected:
    ~ITransferHelper() = default;
};

// Every operation but the listener's runs on the GUI thread.
class CTransferJobs final : public Feature::IDownloadListener
{
public:
    struct PendingTransferJob
    {
        wxString url;
        bool isSubstitute = false;
        SFileSpec fileSpec;
        wxString partitionName;
        int64_t size = 0;
    };

    explicit CTransferJobs(ITransferHelper* owner) : m_owner(owner) {}
    // Detaches from the Sound Library first, so no result reaches a destroyed owner.
    ~CTransferJobs();
    CTransferJobs(const CTransferJobs&) = delete;
    CTransferJobs& operator=(const CTransferJobs&) = delete;

    void AddPendingTransferJob(PendingTransferJob job);
    void RequestDownload(const wxString& url, int hint);
    // Takes out, in queue order, every job whose file is now in the cache.
    std::vector<PendingTransferJob> GetFinishedTransfers();
    size_t GetDownloadPendingCount();

    void OnLibraryDownloadResult(const wxString& url, EResult result) override;

private:
    ITransferHelper* m_owner;
    std::mutex m_mutex;
    std::deque<wxString> m_pendingDownloads;
    std::deque<PendingTransferJob> m_pendingTransfers;
    bool m_listening = false;
};
}  // namespace Brusk::FileManager::Util
