#pragma once

#include "External/Brusk/Thread/ThreadBase.h"
#include "External/Brusk/Thread/ThreadHandlerIf.h"

#include <wx/event.h>

#include <memory>

namespace Brusk::Thread
{
// Runs up to a fixed number of worker threads and handles their completion on
// the GUI thread, telling an IThreadHandler.
class CThreadHandler : public wxEvtHandler
{
public:
    static constexpr int kSlotCnt = 128;

    CThreadHandler(EThreadCnt count, IThreadHandler& handler);
    ~CThreadHandler() override;

    // 0 when the thread runs, 2 when the platform could not create it (the
    // thread object is then deleted). Only when CanStartThread.
    int Start(CThreadBase* thread);
    // The same, with the work run on the process's lasting crew of threads
    // rather than a thread of its own; it starts at the next
    // CThreadBase::S_WakeCrew.
    int StartOnCrew(CThreadBase* thread);
    bool CanStartThread() const { return m_running < m_maximum && !m_cancelled; }
    bool IsWorking() const { return m_running != 0; }
    int GetMaximum() const { return m_maximum; }
    void Cancel();
    void Remove(CThreadBase* thread);
    void Delete(CThreadBase* thread);
    void Dispose();
    void Init();

    // Gives the handler up while threads may still run: it tells nobody any
    // more, cancels its threads and deletes itself once the last one has
    // posted its completion (at once when none runs).
    void Release();

    // The maximum a count stands for on this machine.
    static int S_Maximum(EThreadCnt count);
    // The processors this process may run on (its affinity), at least 1.
    static int S_UsableProcessors();
    // Test-only: pretend the machine has this many processors (-1: unknown, 0: ask the system).
    static void S_SetProcessorCountForTest(int count);

    void OnStarted(wxCommandEvent& event);
    void OnCompleted(wxCommandEvent& event);
    void OnJobCompleted(wxCommandEvent& event);

private:
    // The slot's thread when the event came from a thread of ours that is still
    // in its slot; null otherwise (the pointer is then never followed).
    CThreadBase* KnownThread(const wxCommandEvent& event) const;
    // A free slot for the thread, or -1.
    int TakeSlot(CThreadBase* thread);
    // Asks a thread to end once its work is done; it deletes itself.
    static void LetGo(CThreadBase* thread);

    IThreadHandler* m_handler;
    std::shared_ptr<CPostTarget> m_target;
    int m_running = 0;
    CThreadBase* m_slots[kSlotCnt] = {};
    int m_maximum;
    bool m_cancelled = false;
    bool m_released = false;
    bool m_inCompletion = false;

    static int s_processorCountForTest;
};
}  // namespace Brusk::Thread
