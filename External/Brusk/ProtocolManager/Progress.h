// Status, dialogs, cancel button, focus, view and progress of the main
// window, as the connection, views, panels and converter report them.
#pragma once

#include "instrument-protocol/Protocol/FileTransfer/Records.h"

#include <wx/string.h>

#include <vector>

namespace Brusk::ProtocolManager
{
class IProgress
{
public:
    struct SProgress
    {
        double percent = 0;      // of the running work, 0 to 100
        double rateKBps = 0;     // as the running step reports it
        bool hasTimeLeft = false;
        double secondsLeft = 0;
        int command = 0;         // the file manager's command, or kFeatureCommand
    };

    // The command of progress that comes from a feature.
    static constexpr int kFeatureCommand = 20;
    // OnSetView without a particular bank.
    static constexpr unsigned kNoBank = 0xFFFFFFFF;

    virtual ~IProgress() = default;
    virtual void OnStatusLabel(const wxString& text) = 0;
    virtual void OnErrorDialog(const wxString& message, const wxString& title) = 0;
    virtual void OnCancelEnable(bool enable) = 0;
    virtual void OnSetFocus(const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>& files) = 0;
    virtual void OnSetView(unsigned partition, unsigned bank) = 0;
    // 1 when the user asked to cancel.
    virtual int OnProgress(const SProgress& progress) = 0;
};
}  // namespace Brusk::ProtocolManager
