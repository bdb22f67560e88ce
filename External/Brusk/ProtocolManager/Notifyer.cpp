/*
 * Passes each report on to the base class, which serves the listeners, and picks out what the main
 * window needs. Failed commands and partition reports only store their text as the last error; an
 * error state also shows it, and an unrecoverable state combines it with its own text in a dialog.
 */
#include "External/Brusk/ProtocolManager/Notifyer.h"

#include "External/Brusk/ProtocolManager/Progress.h"

namespace Brusk::ProtocolManager
{
using Base = Brusk::FileManager::CNotifyer;

void CNotifyer::OnState(unsigned partition, EState state, wxString const& text)
{
    Base::OnState(partition, state, text);
    HandleState(state, text);
}

void CNotifyer::OnState(unsigned partition, EState state, EState othersState, wxString const& text)
{
    Base::OnState(partition, state, othersState, text);
    HandleState(state, text);
}

IProgress::SProgress ProgressOf(Brusk::FileManager::ICallback::SInfo const& info, int command)
{
    IProgress::SProgress progress;
    progress.percent = info.percent;
    progress.rateKBps = info.rate;
    progress.hasTimeLeft = info.estimateValid;
    progress.secondsLeft = info.secondsLeft;
    progress.command = command;
    return progress;
}

bool CNotifyer::OnCommandProgress(unsigned partition, ECommand command, SInfo const& info)
{
    const bool listenerCancels = Base::OnCommandProgress(partition, command, info);
    // The listeners were called first and their answer kept, so a cancel from the window,
    // signalled by 1, cannot short-circuit them.
    return m_progress.OnProgress(ProgressOf(info, int(command))) == 1 || listenerCancels;
}

void CNotifyer::OnCommandCompleted(SCmdInfo const& info)
{
    // Stored before the listeners are told, so that one asking for the last error gets this one. A
    // success leaves the old text in place.
    if (info.result != kResult_Success)
        m_lastError = info.text;
    Base::OnCommandCompleted(info);
}

void CNotifyer::OnPartitionState(unsigned partition, EResult result,
                                 Brusk::Protocol::FileTransfer::CPartInfo const& info,
                                 Brusk::Protocol::FileTransfer::CFilePtrList const& files, wxString const& text,
                                 bool ownChange)
{
    if (result != kResult_Success)
        m_lastError = text;
    Base::OnPartitionState(partition, result, info, files, text, ownChange);
}

void CNotifyer::HandleState(EState state, wxString const& text)
{
    if (state == kState_Error)
    {
        m_lastError = text;
        m_progress.OnStatusLabel(text);
    }
    else if (state == kState_Unrecoverable)
    {
        // Both texts are arguments, never a format.
        m_lastError = wxString::Format("%s\n\nError: %s", text, m_lastError);
        // With "Lost" as text and "Timeout" stored, the dialog shows "Lost", a blank line and
        // "Error: Timeout", which is now the last error.
        m_progress.OnErrorDialog(m_lastError, "Error");
    }
}
}  // namespace Brusk::ProtocolManager
