// The connection's fan-out of the file manager's reports to the views, which
// also feeds the main window: file progress to the progress bar, errors to
// the status label and an error dialog, and the last error for that dialog.
#pragma once

#include "External/Brusk/FileManager/Command/Notifyer.h"
#include "External/Brusk/ProtocolManager/Progress.h"

namespace Brusk::ProtocolManager
{
// The window's progress record of the file manager's progress report; command
// is the report's command or IProgress::kFeatureCommand.
IProgress::SProgress ProgressOf(Brusk::FileManager::ICallback::SInfo const& info, int command);

class CNotifyer : public Brusk::FileManager::CNotifyer
{
public:
    explicit CNotifyer(IProgress& progress) : m_progress(progress) {}

    void OnState(unsigned partition, EState state, wxString const& text) override;
    void OnState(unsigned partition, EState state, EState othersState, wxString const& text) override;
    // True when the window or any listener asks to cancel.
    bool OnCommandProgress(unsigned partition, ECommand command, SInfo const& info) override;
    void OnCommandCompleted(SCmdInfo const& info) override;
    void OnPartitionState(unsigned partition, EResult result, Brusk::Protocol::FileTransfer::CPartInfo const& info,
                          Brusk::Protocol::FileTransfer::CFilePtrList const& files, wxString const& text,
                          bool ownChange) override;

    wxString const& GetLastError() const { return m_lastError; }

private:
    void HandleState(EState state, wxString const& text);

    IProgress& m_progress;  // not owned
    wxString m_lastError;
};
}  // namespace Brusk::ProtocolManager
