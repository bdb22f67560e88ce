#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/ProtocolManager/Port/DeviceCapExt.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"

#include <algorithm>

namespace Brusk::SoundLibrary
{
using FileManager::Feature::SChosenTarget;
using Pellix::Protocol::FileTransfer::SFileSpec;

namespace
{
// The instrument the connection talks to, or null when none is connected.
ProtocolManager::CDeviceCapExt const* ConnectedInstrument(ProtocolManager::CManager* manager)
{
    if (!manager || !manager->IsConnected() || !manager->GetPortManager())
        return nullptr;
    return &manager->GetPortManager()->GetDeviceCapExt();
}

// Whether an instrument is connected and is the one the work was chosen for. A connected
// instrument's product id is never -1, so work chosen while none was connected matches none.
bool IsChosenInstrument(ProtocolManager::CDeviceCapExt const* instrument, SChosenTarget const& chosen)
{
    return instrument && chosen.IsInstrument(int64_t(instrument->GetProductID()), instrument->GetSerialNumber());
}
}  // namespace

void CSoundLibrary::SetProtocolManager(ProtocolManager::CManager* connection)
{
    bool fresh = false;
    {
        std::lock_guard lock(m_mutex);
        fresh = connection && connection != m_manager;
        m_manager = connection;
    }
    // A transfer whose download is still under way is work the connection has been promised: it counts while
    // this library serves that connection. The connection keeps the question and lets it go when it ends.
    if (fresh)
        connection->AddWorkKeeper([connection] {
            CSoundLibrary* library = S_Existing();
            return library && library->Manager() == connection && library->HasTransferWaitingForDownload();
        });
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
    if (!VerifyCachedFile(url))
    {
        RefuseDamagedCopy(wxS("Transfer"), url);
        return false;
    }
    wxString const fileName = fileNameFromUrl(url);
    FileManager::ICommand::SDownloadSpec spec{target.partition, target.bank, target.location, 0};
    if (target.partition == 0xFFFFFFFF)
        spec = {GetPartitionFromFileName(*manager, fileName), 0xFFFFFFFF, 0xFFFFFFFF, 0};
    FileManager::CLocalFileCollection files;
    files.Add(GetCacheDir() + fileName);
    UpdateDownloadLog(url, kQueued, -1);
    // Held by the connection while it finishes other work, the transfer starts only on the instrument
    // and the sound chosen now, and says why when it cannot start at all.
    // A Cancel all of the downloads after now reaches it too, while it is held.
    SChosenTarget const chosen = ChooseTarget(target);
    uint64_t const cancels = S_CancelCount();
    ProtocolManager::CManager::CHeldFor heldFor(
        *manager, [this, url, target, chosen] { return IsStillChosen(wxS("Transfer"), url, target, chosen); },
        [this, url, chosen, cancels](wxString const& reason) {
            RefuseTransfer(url, reason,
                           S_CancelCount() != cancels                                   ? kAborted
                           : IsChosenInstrument(ConnectedInstrument(Manager()), chosen) ? kTransferError
                                                                                        : kNotSentInstrumentChanged);
        },
        true);
    FileManager::ICommand::EResult const answer =
        manager->DownloadAsyncEx(spec, files, FileManager::ICommand::kReplaceAsk);
    bool const accepted =
        answer == FileManager::ICommand::kResult_Success || answer == FileManager::ICommand::kResult_UpToDate;
    {
        std::lock_guard lock(m_mutex);
        if (answer == FileManager::ICommand::kResult_Success)
            m_sentTo[url] = chosen;
        else
            m_sentTo.erase(url);
        m_transferRefusal.clear();
    }
    if (!accepted && answer != FileManager::ICommand::kResult_Cancelled)
        RefuseTransfer(url, manager->GetDetailedErrorString(), kTransferError);
    return accepted;
}

void CSoundLibrary::RefuseTransfer(wxString const& url, wxString const& reason, SoundTaskStatus status)
{
    {
        std::lock_guard lock(m_mutex);
        m_sentTo.erase(url);
        m_transferRefusal = reason;
    }
    RefuseChosenWork(wxS("Transfer"), url, status, reason);
}

void CSoundLibrary::RefuseDamagedCopy(wxString const& work, wxString const& url)
{
    wxString reason;
    {
        std::lock_guard lock(m_mutex);
        auto const found = m_damagedCopies.find(url);
        reason = wxString::Format(wxS("its copy in the local cache was damaged (%s) and has been removed; "
                                      "asked for again, it is fetched anew"),
                                  found == m_damagedCopies.end() ? wxString() : found->second);
        m_sentTo.erase(url);
        m_transferRefusal = reason;
    }
    UpdateDownloadLog(url, kTransferError, -1);
    SetStatusText(wxString::Format(wxS("%s of %s not carried out: %s."), work, GetFileRealNameFromLibrary(url), reason),
                  0);
}

wxString CSoundLibrary::GetTransferRefusal()
{
    std::lock_guard lock(m_mutex);
    return m_transferRefusal;
}

bool CSoundLibrary::RequestSubstituteFileOnKeyboard(Pellix::Protocol::FileTransfer::SFileSpec const& target,
                                                    wxString const& url, FileManager::Util::SChosenSound const& chosen)
{
    ProtocolManager::CManager* manager = Manager();
    if (!manager || !manager->IsConnected() || !FileExistsInCache(url))
        return false;
    if (!VerifyCachedFile(url))
    {
        RefuseDamagedCopy(wxS("Substitute"), url);
        return false;
    }
    FileManager::CLocalFilePtr const file = FileManager::CLocalFile::S_GetPtr(GetCacheDir() + fileNameFromUrl(url));
    {
        std::lock_guard lock(m_mutex);
        m_sentTo.erase(url);
    }
    UpdateDownloadLog(url, kQueued, -1);
    // Taken now unless the user chose the sound earlier; the Substitute checks it again where it acts.
    FileManager::Util::SChosenSound const sound =
        chosen.IsPlace() ? chosen : FileManager::Util::ChooseSound(*manager, target);
    SChosenTarget const instrument = ChooseTarget(target);
    // Held by the connection while it finishes other work, the Substitute starts once that has ended,
    // while its file is still cached; when it is not carried out, the download log says so and why.
    // A Cancel all of the downloads after now reaches it too, while it is held.
    uint64_t const cancels = S_CancelCount();
    auto const refuse = [this, url, sound, instrument, cancels](wxString const& reason) {
        ProtocolManager::CManager* now = Manager();
        SoundTaskStatus status = kTransferError;
        if (S_CancelCount() != cancels)
            status = kAborted;
        else if (!IsChosenInstrument(ConnectedInstrument(now), instrument))
            status = kNotSentInstrumentChanged;
        else if (!FileManager::Util::WhatChanged(*now, sound).empty())
            status = kNotSentSoundChanged;
        RefuseChosenWork(wxS("Substitute"), url, status, reason);
    };
    ProtocolManager::CManager::CHeldFor heldFor(
        *manager, [this, url] { return IsStillCached(wxS("Substitute"), url); }, refuse, true);
    if (manager->Replace(target, file, sound) != 0)
    {
        wxString const reason = manager->GetDetailedErrorString();
        if (!reason.empty() && reason != ProtocolManager::kNoErrorInfo)
            refuse(reason);
    }
    return true;
}

SChosenTarget CSoundLibrary::ChooseTarget(SFileSpec const& target)
{
    SChosenTarget chosen;
    ProtocolManager::CManager* manager = Manager();
    ProtocolManager::CDeviceCapExt const* instrument = ConnectedInstrument(manager);
    if (!instrument)
        return chosen;
    chosen.product = int64_t(instrument->GetProductID());
    chosen.serial = instrument->GetSerialNumber();
    chosen.sound = FileManager::Util::ChooseSound(*manager, target);
    return chosen;
}

bool CSoundLibrary::IsConnectedTo(SChosenTarget const& chosen)
{
    return IsChosenInstrument(ConnectedInstrument(Manager()), chosen);
}

bool CSoundLibrary::IsStillChosen(wxString const& work, wxString const& url, SFileSpec const&,
                                  SChosenTarget const& chosen)
{
    ProtocolManager::CManager* manager = Manager();
    ProtocolManager::CDeviceCapExt const* instrument = ConnectedInstrument(manager);
    SoundTaskStatus status = kNotSentInstrumentChanged;
    wxString reason;
    if (!instrument)
        reason = wxS("the instrument it was chosen for is not connected");
    else if (!IsConnectedTo(chosen))
        reason = wxS("the connected instrument is not the one it was chosen for");
    else
    {
        reason = FileManager::Util::WhatChanged(*manager, chosen.sound);
        if (!reason.empty())
            status = kNotSentSoundChanged;
    }
    if (reason.empty())
        return true;
    RefuseChosenWork(work, url, status, reason);
    return false;
}

void CSoundLibrary::DropChosenWork(wxString const& work, wxString const& url)
{
    {
        // A download that waits or runs ends its log entry under this lock (EndDownloadLog), and refuses the work then.
        std::lock_guard lock(m_mutex);
        auto const found = std::find_if(m_downloadLog.begin(), m_downloadLog.end(),
                                        [&](SoundTaskData const& logged) { return logged.url == url; });
        if (found != m_downloadLog.end() && (found->status == kWaitingForDownload || found->status == kDownloading))
        {
            m_droppedWork[url] = work;
            return;
        }
    }
    if (FileExistsInCache(url))
        RefuseDroppedWork(work, url);
}

bool CSoundLibrary::IsStillCached(wxString const& work, wxString const& url)
{
    if (FileExistsInCache(url))
        return true;
    UpdateDownloadLog(url, kTransferError, -1);
    SetStatusText(wxString::Format(wxS("%s of %s not carried out: its file left the local cache before it could be "
                                       "sent. Please try again."),
                                   work, GetFileRealNameFromLibrary(url)),
                  0);
    return false;
}

void CSoundLibrary::RefuseDroppedWork(wxString const& work, wxString const& url)
{
    RefuseChosenWork(work, url, kNotSentInstrumentChanged,
                     wxS("the instrument it was chosen for was disconnected while it waited"));
}

void CSoundLibrary::RefuseChosenWork(wxString const& work, wxString const& url, SoundTaskStatus status,
                                     wxString const& reason)
{
    UpdateDownloadLog(url, status, -1);
    SetStatusText(wxString::Format(wxS("%s of %s not carried out: %s. The file stays in the cache."), work,
                                   GetFileRealNameFromLibrary(url), reason),
                  0);
}
}  // namespace Brusk::SoundLibrary
