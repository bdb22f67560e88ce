// The connection's small services: the supported-product list of the about
// box, the file-cache settings, the features' entry points, the instrument
// chooser, per-partition settings of the file manager, queries and the
// instrument-control sends.
#include "External/Brusk/Product/Partition.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/ProtocolManager/Port/DeviceCapExt.h"

#include <wx/dcscreen.h>

#include <algorithm>
#include <memory>

namespace Brusk::ProtocolManager
{
using namespace Brusk::FileManager;

wxString CManager::GetAboutString(EAbout mode, std::vector<Pellix::EInstrumentId> const* leaveOut) const
{
    return GetAboutProductsHeader(mode) + GetAboutProducts(mode, leaveOut);
}

wxString CManager::GetAboutProductsHeader(EAbout mode)
{
    if (mode == eAbout_MinimumAndRecommended)
        return wxS("Supported Products (and OS Versions):\n\nProduct\t\t\t\tMininum\tRecommended\n");
    return wxS("Supported Products (OS Versions):\n\nProduct\t\t\t\tMininum\n");
}

wxString CManager::GetAboutProducts(EAbout mode, std::vector<Pellix::EInstrumentId> const* leaveOut) const
{
    wxString text;
    wxScreenDC dc;
    for (unsigned i = 0; i < m_filter.GetProductIDCnt(); ++i)
    {
        const Pellix::EInstrumentId id = m_filter.GetProductID(int(i));
        if (leaveOut && std::find(leaveOut->begin(), leaveOut->end(), id) != leaveOut->end())
            continue;
        const std::unique_ptr<Brusk::Product::CProductBase> model(Brusk::Product::CreateForReadOnly(id));
        unsigned minimum = 0, recommended = 0;
        if (!model || !Brusk::Product::GetVersionMinAndRecommended(id, &minimum, &recommended))
            continue;
        const wxString name = model->GetName();
        const wxCoord width = dc.GetTextExtent(name).GetWidth();
        wxString tabs = wxS("\t\t");
        for (const wxCoord limit : {95, 63, 31})
            if (width <= limit)
                tabs += wxS("\t");
        if (mode == eAbout_MinimumAndRecommended)
            text += wxString::Format(wxS(" %s%s v%.2f\t v%.2f\n"), name, tabs, minimum / 100.0, recommended / 100.0);
        else
            text += wxString::Format(wxS(" %s%s v%.2f\n"), name, tabs, minimum / 100.0);
    }
    return text;
}

// --- File cache -------------------------------------------------------------------------

void CManager::GetCacheInfo(CFileManager::SCacheInfo* info) const
{
    if (m_fileManager)
    {
        m_fileManager->GetCacheInfo(*info);
        return;
    }
    info->enabled = m_config.useFileCacheOnUpload;
    info->folder = m_cache.GetLocation().GetFullPath();
    info->currentSize = m_cache.GetCurrentSize();
    info->maxSize = m_cache.GetMaxSize();
}

bool CManager::SetCacheInfo(CFileManager::SCacheInfo const& info)
{
    m_config.useFileCacheOnUpload = info.enabled;
    m_config.cacheSize = std::clamp<unsigned>(info.maxSize, 1024, 102400);
    const unsigned moved = m_cache.SetLocation(FileSystem::CFolder(info.folder));
    // The next file manager opens the folder the cache really lives in.
    if (moved == 0)
        m_config.cacheFolder = m_cache.GetLocation().GetFullPath();
    const unsigned sized = m_cache.SetMaxSize(info.maxSize);
    if (m_fileManager)
        m_fileManager->SetCacheInfo(info);
    return moved == 0 && sized == 0;
}

// --- Features ---------------------------------------------------------------------------

int CManager::Export() { return m_features->Export(); }
int CManager::Backup() { return m_features->Backup(); }
int CManager::Restore() { return m_features->Restore(); }

// Substitute and Relink lock the file manager's queue for the commands they collect. Asked for while the
// connection runs other work (a queue, a failed command's clean-up, a feature, another Substitute or Relink
// being chosen or running), they are held with what the user chose, and start once that work has ended.
bool CManager::ReplaceMustWait() const
{
    return m_fileManager && (MustHold() || m_state != eState_Idle || !m_fileManager->IsReady() ||
                             m_fileManager->Queue_IsLocked() || m_features->IsWorking() ||
                             m_features->Replace_IsBusy());
}

int CManager::RunReplace(std::function<int()> const& run)
{
    m_detailedError = kNoErrorInfo;
    if (ReplaceMustWait())
    {
        // The feature's status tells the window's user why it refuses (what the user chose has gone,
        // say), as it does when asked directly; a caller that asked to hear why held work is not done
        // (the Sound Library, for its download log) hears it too. The user's own stop in one of its
        // questions is no failure.
        const bool callerHears = bool(m_heldRefused);
        Hold(
            [this, run, callerHears] {
                if (run() == 0)
                    return ICommand::kResult_Success;
                const wxString refusal = m_features->Replace_GetRefusal();
                if (refusal.empty() || !callerHears)
                    return ICommand::kResult_Cancelled;
                m_detailedError = refusal;
                return ICommand::kResult_GenericError;
            },
            {}, [this] { return ReplaceMustWait(); });
        return 0;
    }
    const int result = run();
    if (result != 0)
        if (const wxString refusal = m_features->Replace_GetRefusal(); !refusal.empty())
            m_detailedError = refusal;
    return result;
}

int CManager::Replace(SFileSpec const& file)
{
    const Util::SChosenSound chosen = Util::ChooseSound(*this, file);
    return RunReplace([this, file, chosen] { return m_features->Replace(file, chosen); });
}

int CManager::Replace(SFileSpec const& file, CLocalFilePtr with, Brusk::FileManager::Util::SChosenSound const& chosen)
{
    return RunReplace([this, file, with, chosen] { return m_features->Replace(file, with, chosen); });
}

int CManager::Relink(SFileSpec const& file)
{
    const Util::SChosenSound chosen = Util::ChooseSound(*this, file);
    return RunReplace([this, file, chosen] { return m_features->Relink(file, chosen); });
}

int CManager::RelinkDep(std::vector<SFileSpec> const& files, unsigned slot)
{
    std::vector<Util::SChosenSound> chosen;
    for (SFileSpec const& program : files)
        chosen.push_back(Util::ChooseSound(*this, program));
    return RunReplace([this, files, slot, chosen] { return m_features->RelinkDep(files, slot, chosen); });
}
int CManager::Hack_ProgramConvert(std::vector<uint32_t> const& partitions)
{
    return m_features->Hack_ProgramConvert(partitions);
}

// --- Instrument chooser and per-partition settings ---------------------------------------

void CManager::Select_OpenDialog()
{
    if (m_portMode != ePortMode_Single && m_portManager)
        m_portManager->OpenSelectDialog();
}

void CManager::Select_Disconnect()
{
    if (m_portMode != ePortMode_Single && m_portManager)
        m_portManager->DisconnectSelected();
}

void CManager::Hack_EnableClavinetHack(unsigned partition)
{
    if (m_fileManager)
        m_fileManager->Hack_EnableClavinetHack(partition);
}

void CManager::Hack_SetDedicatedBanks(unsigned partition, bool dedicated)
{
    if (m_fileManager)
        m_fileManager->SetDedicatedBanks(partition, dedicated);
}

// --- Queries ----------------------------------------------------------------------------

int CManager::GetProtocolVersion_FileTransfer() const
{
    if (!m_portManager)
        return 0;
    const CDeviceCapExt& caps = m_portManager->GetDeviceCapExt();
    return caps.Protocol_IsSupported(Pellix::Port::eProtocolFileTransfer)
               ? caps.Protocol_GetVersion(Pellix::Port::eProtocolFileTransfer)
               : 0;
}

wxString CManager::GetPartitionName(unsigned partition) const
{
    return m_fileManager ? m_fileManager->GetPartitionName(partition) : wxString();
}

Brusk::Product::CCheckList const* CManager::GetCheckList(unsigned partition) const
{
    Brusk::Product::SPartition const* model = Brusk::Product::Get()->GetPartition(partition);
    return model ? &model->m_checks : nullptr;
}

CManager::EResult CManager::DoesFileFit(CLocalFilePtr file, SFileSpec const& target, EReplace replace,
                                        SFileFitDeficit& deficit) const
{
    return m_fileManager ? m_fileManager->DoesFileFit(file, target, replace, deficit) : ICommand::kResult_NotConnected;
}

// --- Instrument control ------------------------------------------------------------------

void CManager::InstrCtrl_SendSetFocus(int focus)
{
    if (Has(CProtocolSpec::eInstrCtrl) && m_instrCtrl && IsIdle())
        m_instrCtrl->SendSetFocus(focus);
}

void CManager::InstrCtrl_SendLevel(int note, int value)
{
    if (Has(CProtocolSpec::eInstrCtrl) && m_instrCtrl && IsIdle())
        m_instrCtrl->SendLevel(0, 0, note, value);
}

void CManager::InstrCtrl_SendTune(int note, int value)
{
    if (Has(CProtocolSpec::eInstrCtrl) && m_instrCtrl && IsIdle())
        m_instrCtrl->SendTune(0, 0, note, value);
}

void CManager::InstrCtrl_SendTuneMap(int* values)
{
    if (Has(CProtocolSpec::eInstrCtrl) && m_instrCtrl && IsIdle())
        m_instrCtrl->SendTuneMap(0, 0, values);
}

void CManager::InstrCtrl_SendLevelMap(int* values)
{
    if (Has(CProtocolSpec::eInstrCtrl) && m_instrCtrl && IsIdle())
        m_instrCtrl->SendLevelMap(0, 0, values);
}
}  // namespace Brusk::ProtocolManager
