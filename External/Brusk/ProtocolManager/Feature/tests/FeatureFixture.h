// Features driven through the real connection against a simulated
// instrument: the main window as the connection sees it, which logs the
// window's events and keeps the status texts, error boxes and focused files
// the features report, and a fixture that plugs an instrument in.
#pragma once

#include "External/Brusk/Application/AppExit.h"
#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/Port/PortUSB.h"
#include "External/Brusk/Port/TimeoutHandler.h"
#include "External/Brusk/ProtocolManager/Invalidate.h"
#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/ProtocolManager/Progress.h"
#include "External/Brusk/USB/USBMan.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "tests/SimInstrument/Plug/InstrumentPersona.h"
#include "tests/SimInstrument/Plug/Scramble.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace FeatureEndToEndTests
{
using Log = std::vector<std::string>;
using Brusk::ProtocolManager::CManager;
using Brusk::ProtocolManager::IProgress;
using Brusk::ProtocolManager::EResult;

// Answers a message box the connection shows with OK and keeps its text.
class CExpectMessage : public wxExpectModalBase<wxMessageDialog, CExpectMessage>
{
public:
    explicit CExpectMessage(wxString* text) : m_text(text) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *m_text = dialog->GetMessage();
        return wxID_OK;
    }

private:
    wxString* m_text;
};

class CWindow : public Brusk::ProtocolManager::ICallback, public IProgress
{
public:
    // The views: the connection hears a partition's reports once one listens.
    void OnPartitionRegistration() override
    {
        for (unsigned i = 0; i < manager->GetPartitionCnt(); ++i)
            manager->RegisterCallback(i, &views);
    }
    void OnUSBOpened(EResult) override {}
    void OnUSBClosed() override { log.push_back("closed"); }
    void OnProtocolNotSupported(const wxString&) override {}
    void OnReady(EResult result) override { log.push_back("ready " + std::to_string(result)); }
    void OnBusy() override { log.push_back("busy"); }
    void OnShutdown() override { log.push_back("shutdown"); }
    void SetStatusLabel(const wxString& text, int) override { statuses.push_back(text.ToStdString()); }
    void OnProtocolEvent(wxEvent&) override {}
    void OnErrorDialog(const wxString& message, const wxString& title) override
    {
        log.push_back("dialog " + title.ToStdString());
        errors.push_back(message.ToStdString());
    }
    void OnPartitionCheck(unsigned, ECheckResult, const wxString&) override {}
    void OnStatusLabel(const wxString& text) override { statuses.push_back(text.ToStdString()); }
    void OnCancelEnable(bool) override {}
    void OnSetFocus(const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>& files) override { focus = files; }
    void OnSetView(unsigned, unsigned) override {}
    int OnProgress(const SProgress& progress) override
    {
        percent = progress.percent;
        percents.push_back(progress.percent);
        return cancelPressed ? 1 : 0;
    }

    int Count(const std::string& entry) const { return int(std::count(log.begin(), log.end(), entry)); }
    bool HasStatus(const std::string& text) const
    {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }

    CManager* manager = nullptr;
    CManager::CDummyNotifyer views;
    Log log;
    std::vector<std::string> statuses;
    std::vector<std::string> errors;
    std::vector<Pellix::Protocol::FileTransfer::SFileSpec> focus;
    double percent = -1;
    std::vector<double> percents;
    bool cancelPressed = false;
};

// The main window as a feature's user sees it: status texts and error boxes
// go to one log, in the order shown; a test may answer progress with cancel.
class CLogWindow : public CWindow
{
public:
    void OnBusy() override {}
    void OnShutdown() override {}
    void SetStatusLabel(const wxString& text, int) override { log.push_back(text.utf8_string()); }
    void OnStatusLabel(const wxString& text) override { log.push_back(text.utf8_string()); }
    void OnErrorDialog(const wxString& text, const wxString& title) override
    {
        log.push_back("dialog " + title.utf8_string() + ": " + text.utf8_string());
    }
    int OnProgress(const SProgress& progress) override
    {
        percent = progress.percent;
        return cancel ? cancel() : 0;
    }

    bool Has(const std::string& entry) const { return Count(entry) > 0; }
    bool HasPrefix(const std::string& prefix) const
    {
        return std::any_of(log.begin(), log.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }

    // The last reports, for failure messages.
    std::string Tail() const
    {
        std::string text;
        for (size_t i = log.size() > 12 ? log.size() - 12 : 0; i < log.size(); ++i)
            text += "\n  " + log[i];
        return text;
    }

    std::function<int()> cancel;
    // The bar as the last progress report left it.
    double percent = 0;
};

// The persona's "Samp Lib" as one bank of that many places whose samples
// take three blocks each, with one block free besides: a sample written again
// needs the deleted blocks erased.
inline void SamplesThatNeedAnErase(SimInstrument::SInstrumentPersona& persona, uint32_t places)
{
    for (SimInstrument::SPersonaPartition& partition : persona.files.partitions)
        if (partition.name == "Samp Lib")
        {
            partition.banks = {{"Samples", places}};
            partition.fileSize = 3 * partition.blockSize - partition.fileOverhead;
            partition.totalBlocks = partition.fileCnt * 3 + 1;
            partition.eraseSupported = true;
        }
}

// Whether the instrument holds a complete file of that name in the partition.
inline bool HoldsFile(SimInstrument::CSimFileTransfer& instrument, unsigned partition, const std::string& name)
{
    std::lock_guard lock(instrument.Lock());
    for (const auto& bank : instrument.Partition(partition).banks)
        for (const auto& [location, file] : bank.files)
            if (file.name == name && file.complete)
                return true;
    return false;
}

// Where the connection's image of the partitions differs from what the
// instrument holds, by name and place, one line each; empty when the window
// shows the instrument as it is.
inline std::vector<std::string> ImageDifferences(const CManager& manager, SimInstrument::CSimFileTransfer& instrument)
{
    std::vector<std::string> differences;
    for (unsigned p = 0; p < manager.GetPartitionCnt(); ++p)
    {
        std::map<std::pair<unsigned, unsigned>, std::string> listed, held;
        if (const Brusk::FileManager::CPartition* image = manager.GetPartitionConst(p))
            for (auto it = image->Begin(); it != image->End(); ++it)
                listed[{it->second->GetBank(), it->second->GetEntry()}] = it->second->GetName().utf8_string();
        for (const auto& [at, file] : SimInstrument::TakeSnapshot(instrument, p))
            held[{std::get<0>(at), std::get<1>(at)}] = file.name;
        for (const auto& [at, name] : held)
            if (!listed.count(at) || listed[at] != name)
                differences.push_back(wxString::Format("partition %u bank %u place %u: \"%s\" is shown as \"%s\"", p,
                                                       at.first, at.second, name,
                                                       listed.count(at) ? listed[at] : std::string("nothing"))
                                          .utf8_string());
        for (const auto& [at, name] : listed)
            if (!held.count(at))
                differences.push_back(wxString::Format("partition %u bank %u place %u: \"%s\" is shown, not held", p,
                                                       at.first, at.second, name)
                                          .utf8_string());
    }
    return differences;
}

// The connection's timers shortened and the simulated bus in place; Plug
// connects an instrument with the given features and waits until it is ready.
// TWindow: the window the connection reports to, a CWindow or one derived from it.
template <class TWindow>
class CConnectedTestOf : public ::testing::Test
{
protected:
    static void TearDownTestSuite() { Brusk::CAppExit::S_OnAppExit(); }
    void SetUp() override
    {
        Brusk::USB::CUSBMan::S_SetBackendFactory([this] { return bus; });
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(1);
        // A loaded machine's slow answer must not be taken for a silent instrument.
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(1000, 0);
        Brusk::Port::CPortUSB::S_SetReconnectDelayForTests(20);
        Brusk::ProtocolManager::CInvalidate::S_SetIntervalsForTests(20, 20);
        Brusk::CInstrumentList::S_SetFileNameForTests(m_dir.GetDir() + "/names.xml");
    }
    void TearDown() override
    {
        manager.reset();
        instrument.reset();
        Brusk::FileManager::Feature::CFeatureBase::S_SetModalHookForTests({});
        Brusk::USB::CUSBMan::S_SetBackendFactory(nullptr);
        Brusk::USB::CUSBMan::S_SetScanDelayForTests(Brusk::USB::CUSBMan::s_kScanDelayMs);
        Brusk::Port::CTimeoutHandler::S_SetIntervalsForTests(0, 0);
        Brusk::Port::CPortUSB::S_SetReconnectDelayForTests(0);
        Brusk::ProtocolManager::CInvalidate::S_SetIntervalsForTests(0, 0);
    }
    // Files may be changed between the plug and the first listing.
    void Plug(const SimInstrument::SInstrumentPersona& persona, uint32_t features,
              const std::function<void(SimInstrument::CSimFileTransfer&)>& prepare = {})
    {
        using namespace Brusk::ProtocolManager;
        const Brusk::USB::CDeviceSpec filter(
            std::vector<Pellix::EInstrumentId>{Pellix::EInstrumentId(persona.identity.productId)},
            Pellix::USB::eInterfaceType_Any);
        manager = std::make_unique<CManager>(filter, CProtocolSpec(), CFeatureSpec(features), window, window,
                                             config, ePortMode_Single);
        window.manager = manager.get();
        instrument = SimInstrument::PlugPersona(*bus, persona);
        if (prepare)
            prepare(*instrument->FileSystem());
        ASSERT_TRUE(UsbTestSupport::RunUntil([&] { return window.Count("ready 0") >= 1; }))
            << "heard " << ::testing::PrintToString(window.log) << ", status "
            << ::testing::PrintToString(window.statuses) << ", errors " << ::testing::PrintToString(window.errors);
    }

    Brusk::FileSystem::CTempFolder m_dir{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
    Brusk::FileManager::SConfig config;  // the connection's settings, as Plug makes it
    std::shared_ptr<SimInstrument::CSimBackend> bus = std::make_shared<SimInstrument::CSimBackend>();
    std::unique_ptr<SimInstrument::CPluggedInstrument> instrument;
    TWindow window;
    std::unique_ptr<CManager> manager;
};
using CConnectedTest = CConnectedTestOf<CWindow>;
}  // namespace FeatureEndToEndTests
