#pragma once

// A Sound Library stand-in: a table of sound names, a cache folder, an
// instrument that holds some sounds, and downloads that finish on worker
// threads of their own, optionally held back until released.

#include "External/Brusk/FileManager/Feature/SoundLibraryQuery.h"

#include <wx/filename.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace RepairTests
{
using Pellix::Protocol::FileTransfer::SFileSpec;
namespace Feature = Brusk::FileManager::Feature;

class CLibraryDouble : public Feature::ISoundLibraryQuery
{
public:
    struct STransfer
    {
        wxString url;
        SFileSpec target;
        std::thread::id thread;
    };

    std::map<wxString, wxString> urls;   // name -> URL
    std::map<wxString, int64_t> sizes;   // URL -> bytes
    std::map<wxString, int> partitions;  // extension -> partition
    std::set<wxString> onKeyboard;       // URLs
    std::set<wxString> refused;          // URLs whose transfer is refused
    std::set<wxString> failing;          // URLs whose download fails
    std::vector<STransfer> transfers;
    std::vector<wxString> addedToCache;  // paths
    // Runs for every accepted transfer, e.g. a real download to the instrument.
    std::function<void(const wxString& url)> onTransfer;
    wxString cacheDir;  // ends with a separator
    bool holdDownloads = false;

    CLibraryDouble() { Feature::SetSoundLibraryQuery(this); }
    ~CLibraryDouble()
    {
        Release();
        Join();
        Feature::SetSoundLibraryQuery(nullptr);
    }

    void Cache(const wxString& url)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cached.insert(url);
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        holdDownloads = false;
        m_gate.notify_all();
    }
    void Join()
    {
        for (std::thread& t : m_threads)
            if (t.joinable())
                t.join();
    }
    int Delivered()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_delivered;
    }

    wxString GetFileUrlFromName(const wxString& name) override { return Find(name); }
    wxString GetFileUrlFromNameLibrary(const wxString& name) override { return Find(name); }
    bool FileExistsOnKeyboard(const wxString& url) override { return onKeyboard.count(url) != 0; }
    int64_t GetFileSizeFromLibrary(const wxString& url) override { return sizes.count(url) ? sizes.at(url) : 0; }
    int PartitionOfFileName(const Brusk::FileManager::ICommandEx*, const wxString& name) override
    {
        auto it = partitions.find(wxFileName(name).GetExt());
        return it == partitions.end() ? -1 : it->second;
    }
    bool FileExistsInCache(const wxString& url) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cached.count(url) != 0;
    }
    wxString GetCacheDir() override { return cacheDir; }
    bool RequestTransferToKeyboard(const wxString& url, SFileSpec target) override
    {
        transfers.push_back({url, target, std::this_thread::get_id()});
        if (refused.count(url))
            return false;
        if (onTransfer)
            onTransfer(url);
        return true;
    }
    void AddFileToFileCache(const wxString& path) override
    {
        addedToCache.push_back(path);
        Cache(wxS("file://") + wxFileName(path).GetFullName());
    }
    void RequestDownload(const wxString& url, Feature::IDownloadListener* listener, int) override
    {
        m_threads.emplace_back([this, url, listener] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_gate.wait(lock, [&] { return !holdDownloads; });
            const bool ok = failing.count(url) == 0;
            if (ok)
                m_cached.insert(url);
            // The listener is called under the lock, so removing it waits for the call.
            if (m_removed.count(listener))
                return;
            ++m_delivered;
            listener->OnLibraryDownloadResult(url, ok ? Feature::IDownloadListener::kFetched
                                                      : Feature::IDownloadListener::kFailed);
        });
    }
    void RemoveDownloadListener(Feature::IDownloadListener* listener) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_removed.insert(listener);
    }

private:
    wxString Find(const wxString& name) const
    {
        auto it = urls.find(name);
        return it == urls.end() ? wxString() : it->second;
    }

    std::mutex m_mutex;
    std::condition_variable m_gate;
    std::set<wxString> m_cached;
    std::set<Feature::IDownloadListener*> m_removed;
    std::vector<std::thread> m_threads;
    int m_delivered = 0;
};
}  // namespace RepairTests
