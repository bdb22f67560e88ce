#include "External/Brusk/FileCache/CopyAsync.h"

#include "External/Brusk/FileSystem/FileOps.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>

namespace Brusk::FileManager
{
namespace CopyAsyncDetail
{
bool s_failStart = false;
}

bool CopyFileReplacing(wxString const& source, wxString const& destination, wxString* why)
{
    wxLogNull quiet;
    // Taken before any clean-up can overwrite it.
    auto reason = [why] {
        const unsigned long code = wxSysErrorCode();
        if (why)
            *why = code ? wxString(wxSysErrorMsgStr(code)) : wxString();
    };
    errno = 0;
    wxFileName temp(destination);
    // Hidden, and with an extension no cached kind has, so a left-over is
    // never taken for a cached file.
    const wxString made = wxFileName::CreateTempFileName(temp.GetPathWithSep() + wxS(".") + temp.GetFullName() + wxS(".part"));
    if (made.empty())
    {
        reason();
        return false;
    }
    if (wxCopyFile(source, made, true) && FileSystem::Fix_RenameFile(made, destination))
        return true;
    reason();
    FileSystem::Fix_RemoveFile(made);
    return false;
}

Thread::EResult CCopyThread::DoThreadedWork()
{
    return CopyFileReplacing(m_source, m_destination) ? 0 : 2;
}

void CCopyAsync::S_FailStartForTest(bool fail)
{
    CopyAsyncDetail::s_failStart = fail;
}

int CCopyAsync::Start(wxString const& source, wxString const& destination)
{
    m_success = false;
    if (CopyAsyncDetail::s_failStart)
        return 2;
    m_thread = new CCopyThread(source, destination);
    const int result = CThreadHandler::Start(m_thread);
    if (result != 0)
        m_thread = nullptr;  // deleted by the handler
    return result;
}

void CCopyAsync::Thread_OnCompleted(Thread::EResult result, Thread::CThreadBase&)
{
    m_thread = nullptr;  // the handler deletes it after this call
    m_success = result == 0;
    m_cache->CopyAsync_OnDone();
}
}  // namespace Brusk::FileManager
