/*
 * Keeps the list of sound downloads and transfers and works out how each one stands. Entries come
 * from downloads and from files dropped for an instrument; UpdateDownloadLog changes them by url,
 * and GetDownloadLog brings unfinished transfers up to date before copying the list out. For
 * dropped files m_sentTo remembers the chosen target until FollowTransfer has settled the outcome.
 * m_mutex guards both the list and that map.
 */
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/SoundLibrary/Catalogue.h"

#include <algorithm>

namespace Brusk::SoundLibrary
{
wxString SoundTaskStatusToString(SoundTaskStatus status)
{
    // The order must match the values of SoundTaskStatus, which index the table directly; a value
    // outside it gives "Unknown Status".
    static char const* const kTexts[] = {
        "Waiting For Download", "Downloading", "Download Failed", "Download Done",     "Queued",
        "Erasing...",           "Transfer To Instrument",        "Transfer Complete", "Transfer Error",
        "Aborted",              "Not Sent: Instrument Changed", "Not Sent: Sound Changed",
    };
    return status >= 0 && size_t(status) < std::size(kTexts) ? wxString(kTexts[status]) : wxString("Unknown Status");
}

// Maps the flag of a file on the instrument to a log status. Flags 0 and 4 both mean complete, and
// a flag not listed counts as an error.
SoundTaskStatus FileFlagToTaskStatus(unsigned flag)
{
    switch (flag)
    {
    case 0:
    case 4:
        return kTransferComplete;
    case 1:
        return kQueued;
    case 2:
        return kErasing;
    case 3:
        return kTransferToInstrument;
    default:
        return kTransferError;
    }
}

void CSoundLibrary::AddToDownloadLog(wxString const& url, SoundTaskStatus status, int64_t size)
{
    SoundTaskData entry{url, wxString(), wxString(), wxString(), status, size, 0};
    entry.name = GetFileRealNameFromLibrary(url, &entry.type, &entry.category);
    AddToDownloadLog(entry);
}

// One entry per name: an older one with the same name is removed and the new one goes to the end.
// Returns true only if the name was new, which AddDroppedFilesToDownloadLog uses for counting.
bool CSoundLibrary::AddToDownloadLog(SoundTaskData const& entry)
{
    std::lock_guard lock(m_mutex);
    auto const old = std::find_if(m_downloadLog.begin(), m_downloadLog.end(),
                                  [&](SoundTaskData const& logged) { return logged.name == entry.name; });
    bool const added = old == m_downloadLog.end();
    if (!added)
        m_downloadLog.erase(old);
    m_downloadLog.push_back(entry);
    return added;
}

// Searches by url, whereas AddToDownloadLog replaces by name. An url not yet listed gets a new
// entry with its details looked up in the library.
void CSoundLibrary::UpdateDownloadLog(wxString const& url, SoundTaskStatus status, int64_t bytes)
{
    std::lock_guard lock(m_mutex);
    auto const found = std::find_if(m_downloadLog.begin(), m_downloadLog.end(),
                                    [&](SoundTaskData const& logged) { return logged.url == url; });
    if (found != m_downloadLog.end())
    {
        found->status = status;
        // A count of 0 changes the status alone and keeps the bytes shown before.
        if (bytes > 0)
            found->transferred = bytes;
        return;
    }
    SoundTaskData entry{url, wxString(), wxString(), wxString(), status, GetFileSizeFromLibrary(url), bytes};
    entry.name = GetFileRealNameFromLibrary(url, &entry.type, &entry.category);
    m_downloadLog.push_back(entry);
}

void CSoundLibrary::GetDownloadLog(std::vector<SoundTaskData>& out)
{
    std::lock_guard lock(m_mutex);
    // A file the connection has accepted reaches its partition image only when
    // the connection's request runs; until then it is not missing.
    // Work the connection holds until it has finished other work counts as running, and so does a feature's
    // work between its requests (a held bundle's download asks its questions before it sends anything).
    bool const requestRuns = m_manager && m_manager->IsConnected() &&
                             (!m_manager->IsIdle() || m_manager->HasHeldWork() || m_manager->GetWorkInProgress().feature);
    for (SoundTaskData& entry : m_downloadLog)
    {
        // Just these three states depend on the instrument; entries in other states are copied out
        // as they stand.
        if (entry.status != kQueued && entry.status != kErasing && entry.status != kTransferToInstrument)
            continue;
        if (auto const sentTo = m_sentTo.find(entry.url); sentTo != m_sentTo.end())
        {
            // Once the outcome is known the target is forgotten. The entry then has a final
            // status, so later calls skip it.
            if (FollowTransfer(entry, sentTo->second, requestRuns))
                m_sentTo.erase(sentTo);
            continue;
        }
        if (Protocol::FileTransfer::CFile const* file = GetFileOnKeyboard(entry.url))
        {
            entry.status = FileFlagToTaskStatus(file->GetFlag());
            // The user data serves as a percentage: a size of 2000 at 35 gives 700 bytes. An entry
            // with neither a file nor a running request becomes a transfer error.
            entry.transferred = entry.size * int64_t(file->GetUserData()) / 100;
        }
        else if (!requestRuns)
            entry.status = kTransferError;
    }
    out = m_downloadLog;
}

// Returns true once the outcome is final, which tells GetDownloadLog to drop the target. While the
// request runs on the same instrument, the file there supplies progress but cannot settle the
// result.
bool CSoundLibrary::FollowTransfer(SoundTaskData& entry, FileManager::Feature::SChosenTarget const& sentTo,
                                   bool requestRuns)
{
    // Another instrument may hold a file of the same name, and so may the
    // instrument it was sent to when a download fails (its creation went
    // through but the reply was lost); the instrument may also go before its
    // files are read back: the files alone never tell how this download
    // ended, only its own result does.
    if (requestRuns && IsConnectedTo(sentTo))
    {
        if (Protocol::FileTransfer::CFile const* file = GetFileOnKeyboard(entry.url))
        {
            SoundTaskStatus const status = FileFlagToTaskStatus(file->GetFlag());
            // A complete file seen this early may not be the one being sent, so the entry keeps
            // its status until the request has ended.
            if (status != kTransferComplete)
            {
                entry.status = status;
                entry.transferred = entry.size * int64_t(file->GetUserData()) / 100;
            }
        }
        return false;
    }
    // The request has ended, or the instrument it ran on is gone and took it along.
    bool const written = m_manager && m_manager->LatestDownloadSucceeded(fileNameFromUrl(entry.url));
    // Without a manager or a recorded success the transfer counts as failed, and the byte count
    // stays where it last was.
    entry.status = written ? kTransferComplete : kTransferError;
    if (written)
        entry.transferred = entry.size;
    return true;
}

// kClearFinished removes entries with a final status; those waiting, downloading, queued, erasing
// or transferring stay.
void CSoundLibrary::ClearDownloadLog(ClearOperation operation)
{
    std::lock_guard lock(m_mutex);
    if (operation == kClearAll)
        m_downloadLog.clear();
    else if (operation == kClearFinished)
        std::erase_if(m_downloadLog, [](SoundTaskData const& entry) {
            switch (entry.status)
            {
            case kDownloadFailed:
            case kDownloadDone:
            case kTransferComplete:
            case kTransferError:
            case kAborted:
            case kNotSentInstrumentChanged:
            case kNotSentSoundChanged:
                return true;
            default:
                return false;
            }
        });
}

// Returns how many names were new to the log, not how many files came in: three files, one of them
// replacing an entry of the same name, give 2.
unsigned CSoundLibrary::AddDroppedFilesToDownloadLog(FileManager::CLocalFileCollection const& files)
{
    unsigned added = 0;
    // Chosen once before the loop, so the files of one drop share a target.
    FileManager::Feature::SChosenTarget const droppedOn = ChooseTarget(Pellix::Protocol::FileTransfer::SFileSpec());
    FileManager::ICommandEx const* connection = nullptr;
    {
        std::lock_guard lock(m_mutex);
        connection = m_protocolManager;
    }
    for (unsigned i = 0; i < files.GetCnt(); ++i)
    {
        FileManager::CLocalFilePtr file = files.Get(i);
        // Dropped files have no web address, so the marker and file name together act as the key
        // in both the log and m_sentTo.
        wxString const url = wxString(dropMarkerPrefix) + file->GetFullName();
        SoundTaskData entry{url, wxString(), wxString(), wxString(), kQueued,
                            int64_t(uint32_t(file->GetSizeBytes().GetValue())), 0};
        entry.name = GetFileRealNameFromLibrary(url, &entry.type, &entry.category);
        // An empty type means the library lookup gave none. With a connected instrument the type
        // then comes from a partition that takes the file.
        if (entry.type.empty() && connection && connection->IsConnected())
        {
            FileStream::EResult read = FileStream::kResult_Success;
            // If the metadata cannot be read, the name from the library lookup stays and the
            // category ends up empty.
            FileStream::CMetaData const* meta = file->GetMetaData(&read);
            if (read != FileStream::kResult_Success)
                meta = nullptr;
            else
                entry.name = meta->GetName();
            // The extension check takes a collection, so the file is wrapped alone. The first
            // visible partition that accepts it supplies the type and ends the search.
            FileManager::CLocalFileCollection one;
            one.Add(file);
            for (unsigned p = 0; p < connection->GetPartitionCnt(); ++p)
            {
                FileManager::CPartition const* partition = connection->GetPartitionConst(p);
                wxString error;
                if (!partition || partition->GetProps().IsHidden() || !connection->PreDownload_IsExtsOk(p, one, error))
                    continue;
                entry.type = partition->GetName();
                Product::SPartition const* model = Product::Get()->GetPartition(p);
                wxString const category = model && meta ? model->Category_GetName(meta->GetCategory()) : wxString();
                // "Undefined" is stored as an empty category, the same as having none.
                entry.category = category == wxS("Undefined") ? wxString() : category;
                RememberExtensionPartition(file->GetExtension().GetString(), p);
                break;
            }
        }
        added += AddToDownloadLog(entry);
        std::lock_guard lock(m_mutex);
        // This entry makes GetDownloadLog judge the file through FollowTransfer. Dropping the same
        // file again overwrites the earlier target.
        m_sentTo[url] = droppedOn;
    }
    return added;
}

// Logs the files of the latest download bundle like dropped ones. Returns the number of files in
// the bundle, including those that replaced an entry, and 0 without a manager.
int CSoundLibrary::AddBundleFilesToDownloadLog()
{
    ProtocolManager::CManager* manager = Manager();
    if (!manager)
        return 0;
    FileManager::CLocalFileCollection files;
    manager->GetFilesFromLatestDownloadBundle(files);
    AddDroppedFilesToDownloadLog(files);
    return int(files.GetCnt());
}
}  // namespace Brusk::SoundLibrary
