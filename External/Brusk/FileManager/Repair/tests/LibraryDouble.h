#pragma once

// A Sound Library stand-in for the questions the repair asks: a table of
// sound names, a cache folder and an instrument that holds some sounds. Its
// downloads are the real Sound Library's, which the transfer helper asks.

#include "External/Brusk/FileManager/Feature/SoundLibraryQuery.h"

#include <wx/filename.h>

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
    std::vector<STransfer> transfers;
    std::vector<wxString> addedToCache;  // paths
    // Runs for every accepted transfer, e.g. a real download to the instrument.
    std::function<void(const wxString& url)> onTransfer;
    wxString cacheDir;  // ends with a separator
    bool stillChosen = true;
    std::vector<wxString> notCarriedOut;

    CLibraryDouble() { Feature::SetSoundLibraryQuery(this); }
    ~CLibraryDouble() { Feature::SetSoundLibraryQuery(nullptr); }

    void Cache(const wxString& url)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cached.insert(url);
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
    // The work waiting for a download is carried out while stillChosen holds; each refusal is noted.
    bool IsStillChosen(const wxString& work, const wxString& url, const SFileSpec&,
                       const Feature::SChosenTarget&) override
    {
        if (!stillChosen)
            notCarriedOut.push_back(work + wxS(" ") + url);
        return stillChosen;
    }
    bool IsStillCached(const wxString& work, const wxString& url) override
    {
        if (FileExistsInCache(url))
            return true;
        notCarriedOut.push_back(work + wxS(" ") + url + wxS(": not cached"));
        return false;
    }
    int AddFileToFileCache(const wxString& path) override
    {
        addedToCache.push_back(path);
        Cache(wxS("file://") + wxFileName(path).GetFullName());
        return 0;
    }
private:
    wxString Find(const wxString& name) const
    {
        auto it = urls.find(name);
        return it == urls.end() ? wxString() : it->second;
    }

    std::mutex m_mutex;
    std::set<wxString> m_cached;
};
}  // namespace RepairTests
