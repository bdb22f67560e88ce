#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"

namespace Brusk::SoundLibrary
{
void CSoundLibrary::SetProtocolManager(ProtocolManager::CManager* connection)
{
    {
        std::lock_guard lock(m_mutex);
        m_manager = connection;
    }
    std::function<wxString()> folder;
    if (connection)
        folder = [connection] {
            FileManager::CFileManager::SCacheInfo info;
            connection->GetCacheInfo(&info);
            return info.folder;
        };
    SetProtocolManager(connection, std::move(folder));
}

ProtocolManager::CManager* CSoundLibrary::Manager()
{
    std::lock_guard lock(m_mutex);
    return m_manager;
}

bool CSoundLibrary::RequestTransferToKeyboard(wxString const& url, Pellix::Protocol::FileTransfer::SFileSpec target)
{
    ProtocolManager::CManager* manager = Manager();
    if (!manager || !manager->IsConnected() || !FileExistsInCache(url))
        return false;
    wxString const fileName = fileNameFromUrl(url);
    FileManager::ICommand::SDownloadSpec spec{target.partition, target.bank, target.location, 0};
    if (target.partition == 0xFFFFFFFF)
        spec = {GetPartitionFromFileName(*manager, fileName), 0xFFFFFFFF, 0xFFFFFFFF, 0};
    FileManager::CLocalFileCollection files;
    files.Add(GetCacheDir() + fileName);
    UpdateDownloadLog(url, kQueued, -1);
    FileManager::ICommand::EResult const answer =
        manager->DownloadAsyncEx(spec, files, FileManager::ICommand::kReplaceAsk);
    {
        std::lock_guard lock(m_mutex);
        if (answer == FileManager::ICommand::kResult_Success)
            m_queuedTransfers.insert(url);
        else
            m_queuedTransfers.erase(url);
    }
    return answer == FileManager::ICommand::kResult_Success || answer == FileManager::ICommand::kResult_UpToDate;
}

bool CSoundLibrary::RequestSubstituteFileOnKeyboard(Pellix::Protocol::FileTransfer::SFileSpec const& target,
                                                    wxString const& url)
{
    ProtocolManager::CManager* manager = Manager();
    if (!manager || !manager->IsConnected() || !FileExistsInCache(url))
        return false;
    FileManager::CLocalFilePtr const file = FileManager::CLocalFile::S_GetPtr(GetCacheDir() + fileNameFromUrl(url));
    {
        std::lock_guard lock(m_mutex);
        m_queuedTransfers.erase(url);
    }
    UpdateDownloadLog(url, kQueued, -1);
    manager->Replace(target, file);
    return true;
}
}  // namespace Brusk::SoundLibrary
