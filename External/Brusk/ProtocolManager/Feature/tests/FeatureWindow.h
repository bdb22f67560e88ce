// The main window as the connection sees it, for tests that drive features
// through the real connection: it logs the window's events and keeps the
// status texts, error boxes and focused files the features report.
#pragma once

#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "External/Brusk/ProtocolManager/Progress.h"

#include <algorithm>
#include <string>
#include <vector>

namespace FeatureEndToEndTests
{
using Log = std::vector<std::string>;
using Brusk::ProtocolManager::CManager;
using Brusk::ProtocolManager::IProgress;
using Brusk::ProtocolManager::EResult;

class CWindow : public Brusk::ProtocolManager::ICallback, public IProgress
{
public:
    // The views: the connection hears a partition's reports once one listens.
    void OnPartitionRegistration() override
    {
        // One listener serves all partitions. The manager pointer must be set before this event
        // arrives, as it is used unchecked.
        for (unsigned i = 0; i < manager->GetPartitionCnt(); ++i)
            manager->RegisterCallback(i, &views);
    }
    void OnUSBOpened(EResult) override {}
    void OnUSBClosed() override { log.push_back("closed"); }
    void OnProtocolNotSupported(const wxString&) override {}
    // The entry ends in the number of the result, so a test can wait for one particular outcome.
    void OnReady(EResult result) override { log.push_back("ready " + std::to_string(result)); }
    void OnBusy() override { log.push_back("busy"); }
    void OnShutdown() override { log.push_back("shutdown"); }
    // Shares its list with OnStatusLabel, so HasStatus finds a text whichever of the two ways it
    // came.
    void SetStatusLabel(const wxString& text, int) override { statuses.push_back(text.ToStdString()); }
    void OnProtocolEvent(wxEvent&) override {}
    void OnErrorDialog(const wxString& message, const wxString& title) override
    {
        // The log gets the title and errors gets the message, one of each per dialog, so the nth
        // "dialog" entry belongs to errors[n - 1].
        log.push_back("dialog " + title.ToStdString());
        errors.push_back(message.ToStdString());
    }
    void OnPartitionCheck(unsigned, ECheckResult, const wxString&) override {}
    void OnStatusLabel(const wxString& text) override { statuses.push_back(text.ToStdString()); }
    void OnCancelEnable(bool) override {}
    // Replaces the earlier files; only the last report is kept.
    void OnSetFocus(const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>& files) override { focus = files; }
    void OnSetView(unsigned, unsigned) override {}
    int OnProgress(const SProgress& progress) override
    {
        percent = progress.percent;
        // The press is passed on as the answer to the next progress report, so it has no effect
        // here until one arrives.
        return cancelPressed ? 1 : 0;
    }

    int Count(const std::string& entry) const { return int(std::count(log.begin(), log.end(), entry)); }
    bool HasStatus(const std::string& text) const
    {
        // Matches whole texts, including old ones: clear statuses before waiting for a text that
        // an earlier run may have left.
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }

    CManager* manager = nullptr;
    CManager::CDummyNotifyer views;
    Log log;
    std::vector<std::string> statuses;
    std::vector<std::string> errors;
    std::vector<Pellix::Protocol::FileTransfer::SFileSpec> focus;
    // Stays -1 until the first progress report.
    double percent = -1;
    bool cancelPressed = false;
};
}  // namespace FeatureEndToEndTests
