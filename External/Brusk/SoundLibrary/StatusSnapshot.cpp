/*
 * Answers questions about many sounds from one copy of the library's state. The constructor copies
 * the queue, the running job's URL, the connection and the catalogue pointer, then lists the cache
 * folder. A question about the instrument goes from URL to file name, extension, partition number
 * and that partition's index, which is built when first needed and then kept. Const methods fill
 * those maps without a lock, so calls on one snapshot must not overlap.
 */
#include "External/Brusk/SoundLibrary/StatusSnapshot.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/SoundLibrary/Catalogue.h"

#include <wx/dir.h>

namespace Brusk::SoundLibrary
{
namespace
{
constexpr unsigned kSnapshotNoPartition = 0xFFFFFFFF;
}

CStatusSnapshot::CStatusSnapshot(CSoundLibrary& library) : m_library(library)
{
    {
        // Held only while members are copied, so the folder scan below does not keep other threads
        // waiting for the library.
        std::lock_guard lock(library.m_mutex);
        for (auto const& job : library.m_jobQueue)
            m_queued.insert(job.url);
        m_runningUrl = library.m_currentJob.url;
        m_connection = library.m_protocolManager;
        m_catalogue = library.m_catalogue;
        m_cacheDir = library.m_cacheDataDir;
    }
    m_runningBytes = int(TransferBytesReceived());
    // Without a live connection the pointer is dropped, and both keyboard questions then answer
    // false.
    if (!m_connection || !m_connection->IsConnected())
        m_connection = nullptr;
    if (!m_cacheDir.empty())
    {
        // Every file, hidden and system ones too, as a look at one path would find it.
        wxDir folder(m_cacheDir);
        wxString name;
        for (bool more = folder.IsOpened() && folder.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more;
             more = folder.GetNext(&name))
            m_cached.insert(name);
    }
}

bool CStatusSnapshot::FileExistsInCache(wxString const& url) const
{
    return !m_cacheDir.empty() && m_cached.count(fileNameFromUrl(url)) != 0;
}

CStatusSnapshot::SPartitionIndex const* CStatusSnapshot::IndexOf(wxString const& fileName) const
{
    if (!m_connection)
        return nullptr;
    // The first file name seen with an extension settles the partition for later ones; "no
    // partition" is remembered too.
    wxString const extension = fileName.AfterLast('.');
    auto known = m_partitionOfExtension.find(extension);
    if (known == m_partitionOfExtension.end())
        known = m_partitionOfExtension
                    .emplace(extension, CSoundLibrary::GetPartitionFromFileName(*m_connection, fileName))
                    .first;
    unsigned const number = known->second;
    if (number == kSnapshotNoPartition)
        return nullptr;
    if (auto const built = m_partitions.find(number); built != m_partitions.end())
        return &built->second;
    FileManager::CPartition const* partition = m_connection->GetPartitionConst(number);
    if (!partition)
        return nullptr;
    // Growing an unordered_map does not move its elements, so index pointers handed out earlier
    // stay valid.
    SPartitionIndex& index = m_partitions[number];
    for (auto file = partition->Begin(); file != partition->End(); ++file)
    {
        wxString const& name = file->second->GetName();
        index.names.insert(name);
        if (name.empty())
            continue;
        // The type is appended as an extension so that the name splits the same way as a file name
        // taken from a URL.
        FileParts parts = splitFileName(name + wxS(".") + file->second->GetFileType().GetString(), true);
        int const version = FormatVersion(parts);
        auto const key = std::make_pair(name[0].GetValue(), parts.name);
        auto const [at, inserted] = index.lowestVersion.emplace(key, version);
        // Keeps the minimum: versions 300, 200 and 250 under one key leave 200.
        if (!inserted && version < at->second)
            at->second = version;
    }
    return &index;
}

bool CStatusSnapshot::FileExistsOnKeyboard(wxString const& url) const
{
    wxString const fileName = fileNameFromUrl(url);
    SPartitionIndex const* index = IndexOf(fileName);
    return index && index->names.count(WithoutExtension(fileName)) != 0;
}

bool CStatusSnapshot::FileOlderVersionExistsOnKeyboard(wxString const& url) const
{
    wxString const fileName = fileNameFromUrl(url);
    SPartitionIndex const* index = IndexOf(fileName);
    if (!index || fileName.empty())
        return false;
    FileParts wanted = splitFileName(fileName, true);
    int const version = FormatVersion(wanted);
    auto const found = index->lowestVersion.find(std::make_pair(fileName[0].GetValue(), wanted.name));
    // Strictly lower: with 200 as the lowest on the instrument, a wanted 300 gives true and a
    // wanted 200 false.
    return found != index->lowestVersion.end() && found->second < version;
}

bool CStatusSnapshot::FileIsInDownloadQueue(wxString const& url) const
{
    return m_queued.count(url) != 0;
}

bool CStatusSnapshot::FileIsDownloading(wxString const& url, int* bytes) const
{
    if (m_runningUrl != url)
        return false;
    if (bytes)
        *bytes = m_runningBytes;
    return true;
}

int64_t CStatusSnapshot::GetFileSizeFromLibrary(wxString const& url) const
{
    if (auto const found = m_catalogue->byUrl.find(url); found != m_catalogue->byUrl.end())
        return m_catalogue->FileAt(found->second).sizeBytes;
    // A URL outside the catalogue is passed to the live library only if its file was cached;
    // otherwise the size is -1.
    return FileExistsInCache(url) ? m_library.GetFileSizeFromLibrary(url) : -1;
}
}  // namespace Brusk::SoundLibrary
