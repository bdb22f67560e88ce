#pragma once

#include "External/Brusk/Thread/ThreadHandlerIf.h"

#include <wx/event.h>
#include <wx/thread.h>

#include <atomic>

namespace Brusk::Thread
{
// Ids of the command events a worker posts to its handler.
enum EThreadEvent : int
{
    kEvtStarted = 201,
    kEvtProgress = 202,
    kEvtMessage = 203,
    kEvtCompleted = 204,
};

// One unit of work on a detached thread of its own. The thread object stays
// alive after its work is done until the GUI thread has handled the
// completion and asked it to end, so the completion handler may use it.
class CThreadBase : public wxThread
{
public:
    CThreadBase();

    void Init(wxEvtHandler* handler, unsigned id);
    void Cancel() { m_cancelRequested = true; }
    unsigned GetID() const { return m_id; }

    // For the worker thread.
    void Post_Started();
    void Post_Progress(unsigned progress);
    void Post_Message(const wxString& message);
    void Post_Completed(EResult result);

protected:
    ExitCode Entry() override;
    virtual EResult DoThreadedWork() = 0;

    bool IsCancelRequested() const { return m_cancelRequested; }

private:
    void Post(int id, int value, const wxString& text);

    // Written by the GUI thread, polled by the work.
    std::atomic<bool> m_cancelRequested{false};
    wxEvtHandler* m_handler = nullptr;
    unsigned m_id = 0;
};
}  // namespace Brusk::Thread
