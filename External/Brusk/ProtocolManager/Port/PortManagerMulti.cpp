/*
 * Manages a pool of probes and decides which of them becomes the connection's port. A probe's
 * report is judged against the filter, shown in the chooser's rows, and then either selects a
 * known instrument at once or arms the timer. That one timer serves two purposes, told apart by
 * m_pendingAction when Notify runs. A choice in the chooser goes the long way round: OnOK stores
 * the id and asks the owner to shut down, Select_OnShutdownCompleted arms the timer, and Notify
 * finds the probe and calls Select.
 */
#include "External/Brusk/ProtocolManager/Port/PortManagerMulti.h"

#include "External/Brusk/Port/PortUSB.h"
#include "External/Brusk/ProtocolManager/Port/DeviceCapExt.h"

#include <algorithm>
#include <atomic>

namespace Brusk::ProtocolManager
{
wxIMPLEMENT_CLASS(CPortManagerMulti, wxTimer);

wxBEGIN_EVENT_TABLE(CPortManagerMulti, wxTimer)
wxEND_EVENT_TABLE()

namespace PortManagerMultiDetail
{
std::atomic<unsigned> g_refreshDelayMs{0};
std::atomic<unsigned> g_selectDelayMs{0};

unsigned RefreshDelay()
{
    // Zero means no override: after S_SetDelaysForTests(20, 0) this gives 20, while SelectDelay
    // still gives 50.
    const unsigned ms = g_refreshDelayMs;
    return ms ? ms : CPortManagerMulti::s_kRefreshDelayMs;
}

unsigned SelectDelay()
{
    const unsigned ms = g_selectDelayMs;
    return ms ? ms : CPortManagerMulti::s_kSelectDelayMs;
}

// "v3.01", with " b12" when the version number is odd (a build that is not a release).
wxString VersionText(const CDeviceCapExt& caps)
{
    wxString text = wxString::Format("v%.2f", caps.GetVersion() / 100.0);
    if (caps.GetVersion() % 2)
        text += wxString::Format(" b%d", int(caps.GetBuild()));
    return text;
}
}  // namespace PortManagerMultiDetail

void CPortManagerMulti::S_SetDelaysForTests(unsigned refreshMs, unsigned selectMs)
{
    PortManagerMultiDetail::g_refreshDelayMs = refreshMs;
    PortManagerMultiDetail::g_selectDelayMs = selectMs;
}

CPortManagerMulti::CPortManagerMulti(IPortManager& owner, const Brusk::USB::CDeviceSpec& filter)
    : m_owner(owner), m_filter(filter)
{
    Init();
}

CPortManagerMulti::~CPortManagerMulti() { Dispose(); }

void CPortManagerMulti::Init()
{
    try
    {
        m_factory = new Brusk::USB::CFactory(this, -1);
    }
    catch (const Brusk::USB::XUSBException&)
    {
        m_factory = nullptr;
    }
    m_dialog = new CProbeListDialog(nullptr, -1, "Connect Instrument", wxDefaultPosition, wxDefaultSize,
                                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    m_dialog->SetInterface(this);
    // Probes come last because their reports use m_dialog without a null check.
    CreateProbes();
}

void CPortManagerMulti::Dispose()
{
    // The timer stops first so that Notify cannot run on deleted probes; the probes go before the
    // factory their ports were made from.
    Stop();
    m_selected = nullptr;
    m_pendingDeviceId = -1;
    delete m_lastSelected;
    m_lastSelected = nullptr;
    DestroyProbes();
    delete m_factory;
    m_factory = nullptr;
    if (m_dialog)
    {
        m_dialog->SetInterface(nullptr);
        m_dialog->Destroy();
        m_dialog = nullptr;
    }
}

Brusk::Port::CPortUSB* CPortManagerMulti::GetPort() const
{
    if (m_selected)
        return m_selected->GetPort();
    // Lives as long as the program, like the null capabilities; never connected.
    static Brusk::Port::CPortUSB* const s_unconnected =
        new Brusk::Port::CPortUSB(nullptr, nullptr, Brusk::USB::ePendingMode_Wait);
    return s_unconnected;
}

const CDeviceCapExt& CPortManagerMulti::GetDeviceCapExt() const
{
    return m_selected ? m_selected->GetDeviceCapExt() : CDeviceCapExt::g_nullCapExt;
}

void CPortManagerMulti::CreateProbes()
{
    if (!m_factory)
        return;
    // Tops the pool up, so with one probe kept nine are added. The probes accept any instrument;
    // m_filter is applied in OnProbeCompleted, so an unsuitable device can still be listed with a
    // reason.
    while (m_probes.size() < s_kProbeCnt)
        m_probes.push_back(new CProbe(*this, m_factory, Brusk::USB::kAnyInstrument));
}

void CPortManagerMulti::DestroyProbes() { DestroyProbesExcept(nullptr); }

// m_selected is left alone, so a caller must pass the selected probe or have cleared that pointer.
void CPortManagerMulti::DestroyProbesExcept(CProbe* keep)
{
    std::vector<CProbe*> kept;
    for (CProbe* probe : m_probes)
        if (probe == keep)
            kept.push_back(probe);
        else
            delete probe;
    m_probes = std::move(kept);
}

void CPortManagerMulti::OnProbeCompleted(CProbe* probe, IProbe::EResult result)
{
    bool compatible = false;
    wxString text;
    if (result != eResult_ProtocolInfo || !probe->IsDone())
        text = S_GetResultString(result);
    else
    {
        const CDeviceCapExt& caps = probe->GetDeviceCapExt();
        text = "Incompatible: ";
        compatible = m_filter.IsCompatible(caps.GetProductID());
        if (!compatible)
            text += " Product does not match.";
        if (caps.GetInterfaceType() != Pellix::USB::eInterfaceType_Main)
        {
            text += " Interface type is unknown.";
            compatible = false;
        }
    }
    probe->User_SetCompatible(compatible);
    if (!compatible)
        probe->User_SetString(text);
    UpdateDialogList();

    // With no earlier instrument, or with the chooser open, the decision waits. StartOnce restarts
    // a running timer, so reports at 0 and 300 ms lead to one Notify at 800 ms, which sees both
    // devices.
    if (!m_lastSelected || m_dialog->IsShown())
    {
        m_pendingAction = ePending_Refresh;
        StartOnce(int(PortManagerMultiDetail::RefreshDelay()));
        return;
    }
    // An instrument was in use before, and just the same one, by product and serial number, is
    // taken back without asking.
    const CDeviceCapExt& caps = probe->GetDeviceCapExt();
    if (caps.GetProductID() == m_lastSelected->GetProductID() &&
        caps.GetSerialNumber() == m_lastSelected->GetSerialNumber())
        Select(probe);
}

void CPortManagerMulti::UpdateDialogList()
{
    m_dialog->Clear();
    for (CProbe* probe : m_probes)
    {
        if (!probe->IsDone())
            continue;
        const CDeviceCapExt& caps = probe->GetDeviceCapExt();
        CProbeListDialog::SListEntry entry;
        entry.id = caps.GetDeviceID();
        entry.current = probe == m_selected;
        entry.compatible = probe->User_IsCompatible();
        if (probe->GetPort() && probe->GetPort()->IsConnected())
        {
            entry.text = wxString::Format("%s (%s)", caps.GetProductName(), PortManagerMultiDetail::VersionText(caps));
            if (!entry.compatible)
                entry.text += wxString::Format(" %s", probe->User_GetString());
        }
        else
            entry.text = probe->User_GetString();
        m_dialog->Add(entry);
    }
}

void CPortManagerMulti::Notify()
{
    const int action = m_pendingAction;
    if (action == ePending_Select)
    {
        m_pendingAction = ePending_None;
        for (CProbe* probe : m_probes)
            if (probe->IsDone() && probe->GetDeviceCapExt().GetDeviceID() == m_pendingDeviceId)
            {
                m_pendingDeviceId = -1;
                Select(probe);
                return;
            }
        return;
    }
    if (action != ePending_Refresh)
        return;
    // Cleared before the chooser opens, because probe reports handled in its modal loop may set it
    // again.
    m_pendingAction = ePending_None;
    if (m_dialog->IsShown())
        return;
    CProbe* only = nullptr;
    int compatible = 0;
    // The compatible flag survives a disconnect, so IsDone must hold as well. No match or several
    // matches lead to the chooser.
    for (CProbe* probe : m_probes)
        if (probe->IsDone() && probe->User_IsCompatible())
        {
            ++compatible;
            only = probe;
        }
    if (compatible == 1)
        Select(only);
    else
        ShowChooser();
}

void CPortManagerMulti::ShowChooser()
{
    if (m_dialog->IsShown())
        return;
    m_dialog->ShowModal();
    // A report that came while the chooser showed only rebuilt its rows; its
    // refresh must not open the chooser again after the user closed it.
    if (m_pendingAction == ePending_Refresh)
    {
        Stop();
        m_pendingAction = ePending_None;
    }
}

void CPortManagerMulti::OnOK(int id)
{
    if (id == GetDeviceCapExt().GetDeviceID())
    {
        OnCancel();
        return;
    }
    m_pendingDeviceId = id;
    m_owner.Select_OnShutdownRequest();
}

void CPortManagerMulti::Select_OnShutdownCompleted()
{
    m_pendingAction = ePending_Select;
    StartOnce(int(PortManagerMultiDetail::SelectDelay()));
}

void CPortManagerMulti::OnCancel()
{
    if (m_selected)
        return;
    // With nothing selected, cancelling ends the search: no device is watched until CreateProbes
    // runs again.
    DestroyProbes();
}

void CPortManagerMulti::Select(CProbe* probe)
{
    m_dialog->Hide();
    // The old instrument goes first, so the owner gets OnPortClosed before OnPortOpened.
    if (m_selected && m_selected != probe)
        DisconnectSelected();
    DestroyProbesExcept(probe);
    m_selected = probe;
    delete m_lastSelected;
    // A copy of its own, because the probe's capabilities are deleted with the probe, while this
    // one must still recognise the instrument later.
    m_lastSelected = new CDeviceCapExt(probe->GetDeviceCapExt());
    m_owner.OnPortOpened();
}

void CPortManagerMulti::DisconnectSelected()
{
    if (!m_selected)
        return;
    CProbe* selected = m_selected;
    if (selected->GetPort())
        selected->GetPort()->Close();
    // The owner is told while m_selected still points to the probe, so GetPort keeps working
    // during the call.
    m_owner.OnPortClosed();
    m_probes.erase(std::remove(m_probes.begin(), m_probes.end(), selected), m_probes.end());
    delete selected;
    m_selected = nullptr;
    // If this were kept, OnProbeCompleted would take the same instrument back at its next report.
    delete m_lastSelected;
    m_lastSelected = nullptr;
    UpdateDialogList();
}

void CPortManagerMulti::OnProbeDisconnected(CProbe* probe)
{
    UpdateDialogList();
    if (probe != m_selected)
        return;
    // m_selected and m_lastSelected stay set, so the same instrument is recognised when it is
    // plugged in again. Select leaves a single probe, so the pool is refilled to catch it.
    m_owner.OnPortClosed();
    CreateProbes();
}

void CPortManagerMulti::OpenSelectDialog()
{
    DestroyProbesExcept(m_selected);
    CreateProbes();
    UpdateDialogList();
    ShowChooser();
}
}  // namespace Brusk::ProtocolManager
