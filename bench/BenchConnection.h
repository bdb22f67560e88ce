// What the benchmarks that drive the whole connection share: the main window
// as the connection sees it (one do-nothing view per partition; it keeps the
// last Ready result and status text), the event loop run until a condition
// holds, and the filter that finds the simulated Vorta 4.
#pragma once

#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/USB/DeviceFilter.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace BenchConnection
{
class CWindow : public Brusk::ProtocolManager::ICallback, public Brusk::ProtocolManager::IProgress
{
public:
    Brusk::ProtocolManager::CManager* manager = nullptr;
    int ready = -1;  // the last Ready's result
    int readyCnt = 0;
    bool failed = false;  // a Ready reported an error
    wxString status;
    std::vector<Brusk::ProtocolManager::CManager::CDummyNotifyer> views;

    void OnPartitionRegistration() override
    {
        views.resize(manager->GetPartitionCnt());
        for (unsigned i = 0; i < views.size(); ++i)
            manager->RegisterCallback(i, &views[i]);
    }
    void OnUSBOpened(Brusk::ProtocolManager::EResult) override {}
    void OnUSBClosed() override {}
    void OnProtocolNotSupported(const wxString&) override {}
    void OnReady(Brusk::ProtocolManager::EResult result) override
    {
        ready = int(result);
        ++readyCnt;
        failed |= result != 0;
    }
    void OnBusy() override {}
    void OnShutdown() override {}
    void SetStatusLabel(const wxString& text, int) override { status = text; }
    void OnProtocolEvent(wxEvent&) override {}
    void OnErrorDialog(const wxString& text, const wxString&) override
    {
        std::printf("error: %s\n", text.utf8_str().data());
    }
    void OnPartitionCheck(unsigned, ECheckResult, const wxString&) override {}
    void OnStatusLabel(const wxString& text) override { status = text; }
    void OnCancelEnable(bool) override {}
    void OnSetFocus(const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>&) override {}
    void OnSetView(unsigned, unsigned) override {}
    int OnProgress(const SProgress&) override
    {
        Mark();
        return 0;
    }

    // The longest time the bar stood still since Watch(), up to now: what a
    // user waits for without seeing progress.
    void Watch()
    {
        m_mark = Seconds();
        m_quiet = 0;
        m_markStatus = status;
        m_quietStatus.clear();
    }
    double Quiet() const { return std::max(m_quiet, Seconds() - m_mark); }
    // The status shown when the longest still time began.
    wxString QuietStatus() const { return Seconds() - m_mark > m_quiet ? m_markStatus : m_quietStatus; }

private:
    static double Seconds()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void Mark()
    {
        const double now = Seconds();
        if (now - m_mark > m_quiet)
        {
            m_quiet = now - m_mark;
            m_quietStatus = m_markStatus;
        }
        m_mark = now;
        m_markStatus = status;
    }
    double m_mark = 0;
    double m_quiet = 0;
    wxString m_markStatus, m_quietStatus;
};

// Runs the event loop until done holds; false after timeoutSeconds.
inline bool RunLoop(wxEventLoopBase& loop, const std::function<bool()>& done, double timeoutSeconds = 120)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    while (!done())
    {
        if (std::chrono::duration<double>(Clock::now() - t0).count() > timeoutSeconds)
            return false;
        loop.DispatchTimeout(1);
        wxTheApp->ProcessPendingEvents();
    }
    return true;
}
// The same on the event loop that is active.
inline bool RunLoop(const std::function<bool()>& done, double timeoutSeconds = 120)
{
    return RunLoop(*wxEventLoopBase::GetActive(), done, timeoutSeconds);
}

// Runs run with a catalogue of instrument names of its own, so that what the
// sniffing learns stays out of the user's data folder.
inline int WithOwnCatalogue(const std::function<int()>& run)
{
    const wxString catalogue = wxFileName::CreateTempFileName("korvalo-bench");
    Brusk::CInstrumentList::S_SetFileNameForTests(catalogue);
    const int result = run();
    wxRemoveFile(catalogue);
    return result;
}

// The start of a benchmark that drives the connection: a GUI application
// (run it with a display, e.g. under xvfb-run), a catalogue of instrument
// names of its own, and every question of the features answered with OK
// without being shown. Returns run's result, or 1 when the toolkit does not
// start.
inline int RunWithConnection(int argc, char** argv, const std::function<int()>& run)
{
    wxApp::SetInstance(new wxApp);
    wxInitializer init(argc, argv);
    if (!init.IsOk())
    {
        std::fprintf(stderr, "wxWidgets could not be initialised\n");
        return 1;
    }
    return WithOwnCatalogue([&] {
        Brusk::FileManager::Feature::CFeatureBase::S_SetModalHookForTests(
            [](Brusk::FileManager::Feature::CFeatureBase&, wxDialog&) { return int(wxID_OK); });
        const int result = run();
        Brusk::FileManager::Feature::CFeatureBase::S_SetModalHookForTests({});
        return result;
    });
}

// The simulated Vorta 4 on any interface.
inline Brusk::USB::CDeviceSpec Vorta4Filter()
{
    return Brusk::USB::CDeviceSpec(std::vector<Pellix::EInstrumentId>{Pellix::EInstrumentId(46)},
                                   Pellix::USB::eInterfaceType_Any);
}
}  // namespace BenchConnection
