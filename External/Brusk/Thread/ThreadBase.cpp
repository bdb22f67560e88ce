#include "External/Brusk/Thread/ThreadBase.h"

#include <wx/utils.h>

namespace Brusk::Thread
{
namespace ThreadBaseDetail
{
std::atomic<int> g_alive{0};
}  // namespace ThreadBaseDetail

CThreadBase::CThreadBase() : wxThread(wxTHREAD_DETACHED)
{
    ++ThreadBaseDetail::g_alive;
}

CThreadBase::~CThreadBase()
{
    --ThreadBaseDetail::g_alive;
}

int CThreadBase::S_GetAliveCountForTest()
{
    return ThreadBaseDetail::g_alive;
}

void CPostTarget::Post(const wxEvent& event)
{
    std::lock_guard lock(m_lock);
    if (m_handler)
        m_handler->AddPendingEvent(event);
}

void CPostTarget::Detach()
{
    std::lock_guard lock(m_lock);
    m_handler = nullptr;
}

void CThreadBase::Init(wxEvtHandler* handler, unsigned id)
{
    Init(handler ? std::make_shared<CPostTarget>(handler) : nullptr, id);
}

void CThreadBase::Init(std::shared_ptr<CPostTarget> target, unsigned id)
{
    m_target = std::move(target);
    m_id = id;
}

void CThreadBase::Post(int id, int value, const wxString& text)
{
    if (!m_target)
        return;
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetInt(value);
    event.SetString(text);
    event.SetClientData(this);
    // The slot lets the handler recognise its own threads without touching them.
    event.SetExtraLong(static_cast<long>(m_id));
    m_target->Post(event);
}

void CThreadBase::Post_Started()
{
    Post(kEvtStarted, 0, wxString());
}

void CThreadBase::Post_Progress(unsigned progress)
{
    Post(kEvtProgress, static_cast<int>(progress), wxString());
}

void CThreadBase::Post_Message(const wxString& message)
{
    // A copy of its own: the event crosses threads.
    Post(kEvtMessage, 0, wxString(message.wc_str()));
}

void CThreadBase::Post_Completed(EResult result)
{
    Post(kEvtCompleted, result, wxString());
}

void CThreadBase::Post_JobCompleted(unsigned job)
{
    Post(kEvtJobCompleted, static_cast<int>(job), wxString());
}

wxThread::ExitCode CThreadBase::Entry()
{
    Post_Started();
    const EResult result = DoThreadedWork();
    Post_Completed(result);
    while (!TestDestroy())
        wxMilliSleep(100);
    return nullptr;
}
}  // namespace Brusk::Thread
