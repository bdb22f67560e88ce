/*
 * Makes the one file-manager call each queued entry stands for and turns a refusal into error
 * texts. Execute stores the result in m_result and returns 0, or 1 after Fail has filled m_error
 * from the kind's row in kKinds. WasSynchronous reads the state the call left behind, so it tells
 * something only after Execute.
 */
#include "External/Brusk/ProtocolManager/FileRequests.h"

namespace Brusk::ProtocolManager
{
using FileRequests::IEngine;

int CFTReqBase::Execute()
{
    m_result = Call(*m_fm);
    return m_result == 0 ? 0 : Fail();
}

bool CFTReqBase::WasSynchronous() const
{
    return m_fm->IsReady();
}

int CFTReqBase::Fail()
{
    const FileRequests::SKind& kind = FileRequests::kKinds[m_kind];
    // The file manager's texts are arguments, never a format.
    m_error.message = wxString::Format(kind.format, m_fm->GetCommandErrorString(m_result));
    m_error.title = kind.title;
    if (kind.detail)
        m_error.detail = m_fm->GetDetailedErrorString();
    return 1;
}

int CFTQryContentVersion::Execute()
{
    m_result = Call(*m_fm);
    if (m_result == IEngine::kAnsweredAtOnce)
    {
        // The entry succeeded although m_result keeps a non-zero code. The flag makes
        // WasSynchronous true even if the file manager is not idle.
        m_answeredAtOnce = true;
        return 0;
    }
    return m_result == 0 ? 0 : Fail();
}

FileRequests::ICommand::EResult CFTQryContentVersion::Call(IEngine& fm)
{
    return fm.Init_GetContentVersionAsync();
}

FileRequests::ICommand::EResult CFTReqInvalidateEnable::Call(IEngine& fm)
{
    return m_enable ? fm.Init_InvalidateEnableAsync() : fm.Shutdown_InvalidateDisableAsync();
}

FileRequests::ICommand::EResult CFTReqInvalidateFile::Call(IEngine& fm)
{
    // This refusal goes through Fail like one from the file manager.
    if (m_files.empty())
        return FileRequests::ICommand::kResult_InputArgument;
    return fm.InvalidateAsync(m_files);
}

int CFTQueuePost::Execute()
{
    if (m_fm->Queue_UnLock())
        return 0;
    m_error.message = "Unable to start processing.";
    m_error.title = "Restore Failed";
    m_error.detail = m_fm->GetDetailedErrorString();
    return 1;
}

// Releasing a lock with nothing queued leaves the file manager idle.
bool CFTQueuePost::WasSynchronous() const
{
    return m_fm->IsReady();
}
}  // namespace Brusk::ProtocolManager
