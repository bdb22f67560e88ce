#pragma once

#include "External/Brusk/Thread/BriefLock.h"
#include "External/Brusk/Thread/ThreadHandlerIf.h"

#include <wx/event.h>
#include <wx/thread.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace Brusk::Thread
{
// Ids of the command events a worker posts to its handler.
enum EThreadEvent : int
{
    kEvtStarted = 201,
    kEvtProgress = 202,
    kEvtMessage = 203,
    kEvtCompleted = 204,
    // A worker of a pool has finished a job, and maybe others have since;
    // the value is the index of the first.
    kEvtJobCompleted = 205,
};

// Where workers post their events: the handler until it goes away, then
// nobody. The handler and each of its threads hold it, so a worker that ends
// after its handler was deleted never touches the freed handler.
class CPostTarget
{
public:
    explicit CPostTarget(wxEvtHandler* handler) : m_handler(handler) {}

    void Post(const wxEvent& event);
    // Called by the handler before it goes away.
    void Detach();

private:
    // Every worker of a handler posts through it; a worker that sleeps here
    // waits milliseconds to be woken, far longer than a post takes.
    CBriefLock m_lock;
    wxEvtHandler* m_handler;
};

// One unit of work on a detached thread of its own. The thread object stays
// alive after its work is done until the GUI thread has handled the
// completion and asked it to end, so the completion handler may use it.
class CThreadBase : public wxThread
{
public:
    CThreadBase();
    ~CThreadBase() override;

    // Test hook: thread objects that exist, running or not yet deleted.
    static int S_GetAliveCountForTest();
    // Every thread of the lasting crew is asleep and no task waits.
    static bool S_IsCrewAtRestForTest();

    void Init(wxEvtHandler* handler, unsigned id);
    void Init(std::shared_ptr<CPostTarget> target, unsigned id);
    void Cancel() { m_cancelRequested = true; }
    unsigned GetID() const { return m_id; }

    // For the worker thread.
    void Post_Started();
    void Post_Progress(unsigned progress);
    void Post_Message(const wxString& message);
    void Post_Completed(EResult result);
    void Post_JobCompleted(unsigned job);

    // Does the work on the calling thread: for a pool worker that runs this
    // object as one of its jobs instead of as a thread of its own.
    EResult RunAsJob() { return DoThreadedWork(); }

    // Does the work, with the same events, on a thread of the process's
    // lasting crew instead of a thread of its own, so that a run starts no
    // thread; false when no thread could be had for it. The work waits
    // for the next S_WakeCrew.
    bool RunOnCrew();
    static void S_WakeCrew();
    // Runs work(0) .. work(pieces - 1), each once, on the calling thread and
    // on up to `helpers` threads of the crew, and returns when every piece
    // has run. Whoever is free takes the next piece, so a helper slow to
    // start does less, and with no helper the caller does them all.
    static void S_SharePieces(unsigned pieces, unsigned helpers, const std::function<void(unsigned)>& work);
    bool IsOnCrew() const { return m_onCrew; }
    // The GUI thread is done with an object run on the crew: it is deleted
    // now, or by its crew thread as soon as the work has ended.
    void ReleaseFromCrew();

protected:
    ExitCode Entry() override;
    virtual EResult DoThreadedWork() = 0;

    bool IsCancelRequested() const { return m_cancelRequested; }

private:
    void Post(int id, int value, const wxString& text);
    void CrewWork();

    enum ECrewState : int
    {
        kCrew_Running,
        kCrew_Finished,
        kCrew_Released,
    };
    std::atomic<int> m_crewState{kCrew_Running};
    bool m_onCrew = false;

    // Written by the GUI thread, polled by the work.
    std::atomic<bool> m_cancelRequested{false};
    std::shared_ptr<CPostTarget> m_target;
    unsigned m_id = 0;
};
}  // namespace Brusk::Thread
