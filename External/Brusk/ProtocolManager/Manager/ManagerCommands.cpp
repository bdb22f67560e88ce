// The file-command interface of the connection. The views' commands run as
// request queues of their own; until those exist each command is refused
// and says so in the detailed error, while the accessors answer from the
// file manager.
#include "External/Brusk/ProtocolManager/Manager/Manager.h"

#include "External/Brusk/FileManager/Partition/Partition.h"

namespace Brusk::ProtocolManager
{
using namespace Brusk::FileManager;

namespace
{
const wxString kNotTaken = wxS("The connection does not take this command.");
}

CManager::EResult CManager::Refuse()
{
    m_detailedError = kNotTaken;
    return kResult_NotAllowed;
}

CManager::EResult CManager::DownloadAsyncEx(SDownloadSpec const&, CLocalFileCollection const&, EReplace) { return Refuse(); }
CManager::EResult CManager::DownloadAsyncStrict(SDownloadSpec const&, CLocalFileCollection const&, EReplace) { return Refuse(); }
CManager::EResult CManager::UploadAsync(SFileSpecList const&, EFolderMode, FileSystem::CFolder const&) { return Refuse(); }
CManager::EResult CManager::UploadStreamAsync(SFileSpec const&, Stream::IOutput*) { return Refuse(); }
CManager::EResult CManager::DeleteAsync(SFileSpecList const&) { return Refuse(); }
CManager::EResult CManager::SwapAsync(SFileSpecList const&, SFileSpecList const&) { return Refuse(); }
CManager::EResult CManager::MoveAsync(SFileSpecList const&, SFileSpecList const&) { return Refuse(); }
CManager::EResult CManager::CopyAsync(SFileSpecList const&, SFileSpecList const&) { return Refuse(); }
CManager::EResult CManager::SetFilePropsAsync(uint32_t, SFileSpecList const&, wxArrayString const&, std::vector<unsigned> const&) { return Refuse(); }
CManager::EResult CManager::EraseDeletedBlocksAsync(unsigned) { return Refuse(); }
CManager::EResult CManager::FormatAsync(unsigned) { return Refuse(); }
CManager::EResult CManager::GetDependencyAsync(SFileSpecList const&) { return Refuse(); }
CManager::EResult CManager::SetDependencyAsync(SFileSpec const&, std::vector<SDepSpec> const&) { return Refuse(); }
CManager::EResult CManager::GetPartitionStateAndFileListAsync(unsigned) { return Refuse(); }
CManager::EResult CManager::SetFocusAsync(SFileSpec const&) { return Refuse(); }
CManager::EResult CManager::GetFocusAsync(unsigned) { return Refuse(); }
CManager::EResult CManager::GetPartitionStatesAndFileListsAsync() { return Refuse(); }
CManager::EResult CManager::DownloadBankAsync(CLocalFileCollection const&, unsigned, unsigned) { return Refuse(); }

bool CManager::IsConnected() const
{
    return m_fileManager && m_fileManager->IsConnected();
}

unsigned CManager::GetPartitionCnt() const
{
    return m_fileManager ? m_fileManager->GetPartitionCnt() : 0;
}

wxString CManager::GetSubFolderName(EFolderMode mode, unsigned partition, unsigned bank) const
{
    return m_fileManager ? m_fileManager->GetSubFolderName(mode, partition, bank) : wxString();
}

void CManager::SetWorkingDir(wxString const& folder)
{
    m_workingDir = folder;
    if (m_fileManager)
        m_fileManager->SetWorkingDir(folder);
}

CPartition* CManager::GetPartition(unsigned partition)
{
    return m_fileManager ? m_fileManager->GetPartition(partition) : nullptr;
}

CPartition const* CManager::GetPartitionConst(unsigned partition) const
{
    return m_fileManager ? m_fileManager->GetPartitionConst(partition) : nullptr;
}

bool CManager::IsCancelSupported(ECommand command) const
{
    return m_fileManager && m_fileManager->IsCancelSupported(command);
}

bool CManager::Queue_IsLocked() const
{
    return m_fileManager && m_fileManager->Queue_IsLocked();
}

bool CManager::Queue_Lock()
{
    return m_fileManager && m_fileManager->Queue_Lock();
}

bool CManager::Queue_UnLock()
{
    return m_fileManager && m_fileManager->Queue_UnLock();
}

bool CManager::Queue_Abort()
{
    return m_fileManager && m_fileManager->Queue_Abort();
}

bool CManager::PreDownload_IsExtsOk(unsigned partition, CLocalFileCollection const& files, wxString& error) const
{
    return m_fileManager && m_fileManager->PreDownload_IsExtsOk(partition, files, error);
}
}  // namespace Brusk::ProtocolManager
