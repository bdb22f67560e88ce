#pragma once

// The Sound Library's answers about many sounds at once: the download queue,
// the running download, the cache folder and the instrument's partitions are
// read once, and every question after that is a lookup. The answers are the
// same as CSoundLibrary's own queries at the moment the snapshot was taken.

#include "External/Brusk/SoundLibrary/SoundLibrary.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

namespace Brusk::SoundLibrary
{
class CStatusSnapshot
{
public:
    // GUI thread; the snapshot must not outlive a change of the connection.
    explicit CStatusSnapshot(CSoundLibrary& library);

    bool FileExistsInCache(wxString const& url) const;
    bool FileExistsOnKeyboard(wxString const& url) const;
    bool FileOlderVersionExistsOnKeyboard(wxString const& url) const;
    bool FileIsInDownloadQueue(wxString const& url) const;
    bool FileIsDownloading(wxString const& url, int* bytes = nullptr) const;
    int64_t GetFileSizeFromLibrary(wxString const& url) const;

private:
    // One partition's files: the first file of each name, and the lowest
    // version of each base name, keyed by the name's first letter and base name.
    struct SPartitionIndex
    {
        std::unordered_set<wxString> names;
        std::map<std::pair<wxUniChar::value_type, std::wstring>, int> lowestVersion;
    };
    SPartitionIndex const* IndexOf(wxString const& fileName) const;

    CSoundLibrary& m_library;
    std::unordered_set<wxString> m_queued;
    wxString m_runningUrl;
    int m_runningBytes = 0;
    wxString m_cacheDir;
    std::unordered_set<wxString> m_cached;
    std::shared_ptr<SCatalogue const> m_catalogue;
    FileManager::ICommandEx const* m_connection = nullptr;
    mutable std::unordered_map<wxString, unsigned> m_partitionOfExtension;
    mutable std::unordered_map<unsigned, SPartitionIndex> m_partitions;
};
}  // namespace Brusk::SoundLibrary
