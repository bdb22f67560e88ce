// The port manager of several instruments: up to ten probes look at every
// device of the maker; one compatible instrument is taken at once, otherwise
// the user chooses in the chooser. Switching instruments first shuts the
// current connection down through the owner.
#pragma once

#include "External/Brusk/ProtocolManager/Port/PortManagerBase.h"
#include "External/Brusk/ProtocolManager/Port/Probe.h"
#include "External/Brusk/ProtocolManager/Port/ProbeListDialog.h"
#include "External/Brusk/USB/DeviceFilter.h"

#include <wx/timer.h>

#include <vector>

namespace Brusk::ProtocolManager
{
class CPortManagerMulti : public wxTimer, public CPortManagerBase, public IProbe, public IProbeDialog
{
public:
    static constexpr unsigned s_kProbeCnt = 10;
    // After a probe report: select the only compatible instrument or ask.
    static constexpr unsigned s_kRefreshDelayMs = 500;
    // After a shut-down the chooser asked for: select the chosen instrument.
    static constexpr unsigned s_kSelectDelayMs = 50;

    enum EPendingAction
    {
        ePending_None = 0,
        ePending_Refresh = 1,
        ePending_Select = 2,
    };

    CPortManagerMulti(IPortManager& owner, const Brusk::USB::CDeviceSpec& filter);
    ~CPortManagerMulti() override;
    CPortManagerMulti(const CPortManagerMulti&) = delete;
    CPortManagerMulti& operator=(const CPortManagerMulti&) = delete;

    void Notify() override;
    void OpenSelectDialog() override;
    void DisconnectSelected() override;
    // The selected probe's port, or a port that is never connected.
    Brusk::Port::CPortUSB* GetPort() const override;
    const CDeviceCapExt& GetDeviceCapExt() const override;
    void OnProbeCompleted(CProbe* probe, IProbe::EResult result) override;
    void OnProbeDisconnected(CProbe* probe) override;
    void OnOK(int id) override;
    void OnCancel() override;
    void Select_OnShutdownCompleted() override;

    bool IsAProbeSelected() const { return m_selected != nullptr; }
    CProbe* GetSelectedProbe() const { return m_selected; }
    const std::vector<CProbe*>& GetProbes() const { return m_probes; }
    void CreateProbes();
    void DestroyProbes();

    // Test hook: both delays; 0 restores the real one.
    static void S_SetDelaysForTests(unsigned refreshMs, unsigned selectMs);

private:
    void Init();
    void Dispose();
    void Select(CProbe* probe);
    void UpdateDialogList();
    // Deletes every probe but the one given (which may be null).
    void DestroyProbesExcept(CProbe* keep);
    void ShowChooser();

    int m_pendingAction = ePending_None;
    IPortManager& m_owner;
    Brusk::USB::CFactory* m_factory = nullptr;
    std::vector<CProbe*> m_probes;
    Brusk::USB::CDeviceSpec m_filter;
    CProbe* m_selected = nullptr;
    CProbeListDialog* m_dialog = nullptr;
    int m_pendingDeviceId = -1;
    CDeviceCapExt* m_lastSelected = nullptr;

    wxDECLARE_CLASS(CPortManagerMulti);
    wxDECLARE_EVENT_TABLE();
};
}  // namespace Brusk::ProtocolManager
