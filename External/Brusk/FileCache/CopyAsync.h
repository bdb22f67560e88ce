#pragma once

#include "External/Brusk/Thread/ThreadBase.h"
#include "External/Brusk/Thread/ThreadHandler.h"

#include <wx/string.h>

namespace Brusk::FileManager
{
// What the file cache hears from its own copy job, on the GUI thread.
class ICopyAsync
{
public:
    virtual ~ICopyAsync() = default;
    virtual void CopyAsync_OnDone() = 0;
};

// Copies one file over another on a worker thread; result 0 or 2.
class CCopyThread : public Thread::CThreadBase
{
public:
    CCopyThread(wxString const& source, wxString const& destination)
        : m_source(source.Clone()), m_destination(destination.Clone())
    {
    }

protected:
    Thread::EResult DoThreadedWork() override;

private:
    // Own copies: the strings are read on the worker thread.
    wxString m_source;
    wxString m_destination;
};

// One asynchronous copy out of the cache: runs a CCopyThread and reports its
// end to the cache on the GUI thread.
class CCopyAsync : public Thread::CThreadHandler, public Thread::IThreadHandler
{
public:
    explicit CCopyAsync(ICopyAsync& cache) : Thread::CThreadHandler(1, *this), m_cache(&cache) {}

    // 0 when the thread runs, 2 when it could not be started.
    int Start(wxString const& source, wxString const& destination);
    bool GetSuccess() const { return m_success; }

    void Thread_OnCompleted(Thread::EResult result, Thread::CThreadBase& thread) override;
    void Thread_OnAllCancelled() override {}

    // Test-only: the next starts fail as if no thread could be created.
    static void S_FailStartForTest(bool fail);

private:
    ICopyAsync* m_cache;
    CCopyThread* m_thread = nullptr;
    bool m_success = false;
};

// Copies source over destination through a temporary file beside the
// destination, so a failure never leaves a partly written destination.
// why, when given, gets the system's reason for a failure (empty when it
// gave none).
bool CopyFileReplacing(wxString const& source, wxString const& destination, wxString* why = nullptr);
}  // namespace Brusk::FileManager
