/*
 * Makes private, uniquely named folders under the temporary folder and removes them only while
 * their path still leads to the same file-system object. Clearing moves the old folder into a
 * fresh private one, queues that for a single worker thread and makes the folder anew. Folders
 * that live as long as the application are recorded for CExitHook, which removes them at exit; the
 * worker empties its queue before it is joined.
 */
#include "External/Brusk/FileSystem/TempFolder.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/StdPaths.h"

#include <wx/app.h>
#include <wx/filename.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

namespace Brusk::FileSystem
{
namespace TempFolderDetail
{
// The name becomes part of a single path component, hence the replaced slashes. Without an
// application object or name, "tmp" is used.
wxString NamePrefix()
{
    wxAppConsole* const instance = wxAppConsole::GetInstance();
    wxString app = instance ? instance->GetAppName() : wxString();
    app.MakeLower();
    app.Replace(wxS("/"), wxS("_"));
    return app.empty() ? wxString(wxS("tmp")) : app;
}

wxString TempRoot()
{
    wxString temp = CStdPaths::S_Get().GetFolder_Temp().GetFullPath();
    while (temp.length() > 1 && temp.EndsWith(wxFileName::GetPathSeparator()))
        temp.RemoveLast();
    return temp;
}

// One thread that removes folders handed to it, in order. It is joined when
// the application exits (and at the latest when the process ends).
class CRemover : public Brusk::CAppExit
{
public:
    static CRemover& S_Get()
    {
        static CRemover s_remover;
        return s_remover;
    }

    ~CRemover() override { Stop(); }

    void OnAppExit() override { Stop(); }

    // The thread starts with the first folder queued, and starts again if Stop has ended it
    // before.
    void Queue(CTempFolder::SMade made)
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(made));
        if (!m_thread.joinable())
        {
            m_stop = false;
            m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_all();
    }

    void WaitIdle()
    {
        std::unique_lock lock(m_mutex);
        // A missing thread also ends the wait, as nothing would ever signal it. While removals are
        // held and the queue is not empty, this blocks until the hold is lifted or Stop runs.
        m_idle.wait(lock, [this] { return (m_queue.empty() && !m_busy) || !m_thread.joinable(); });
    }

    void Hold(bool hold)
    {
        std::lock_guard lock(m_mutex);
        m_hold = hold;
        m_wake.notify_all();
    }

private:
    CRemover() = default;

    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;)
        {
            m_wake.wait(lock, [this] { return m_stop || (!m_hold && !m_queue.empty()); });
            // An empty queue can only mean m_stop here, since the other wake condition needs an
            // entry. A stop with entries left therefore keeps looping until all are removed.
            if (m_queue.empty())
                break;
            const CTempFolder::SMade made = std::move(m_queue.front());
            m_queue.pop_front();
            // Set before the lock is released; otherwise WaitIdle could see an empty queue while
            // the last folder is still being deleted.
            m_busy = true;
            lock.unlock();
            Remove(made);
            lock.lock();
            m_busy = false;
            m_idle.notify_all();
        }
        m_idle.notify_all();
    }

    // The worker touches no wxWidgets state: the path is converted once and
    // removed without following links.
    static void Remove(CTempFolder::SMade const& made)
    {
        // Time has passed in the queue, so the identity is checked again; a path that now names
        // something else is left alone.
        if (!CTempFolder::S_IsSameFolder(made))
            return;
        // A file-system error thrown out of the thread function would end the process, so the
        // error_code form is used and its result dropped.
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(made.path.utf8_string()), error);
    }

    // Whatever is still queued is removed before the thread ends.
    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            // Both OnAppExit and the destructor come here; the later call finds no thread and
            // returns.
            if (!m_thread.joinable())
                return;
            m_stop = true;
            // m_stop alone gets the worker past a hold; clearing this also keeps a thread started
            // later from being held.
            m_hold = false;
            m_wake.notify_all();
        }
        // Joined without the lock, because the worker needs the mutex to finish and would
        // otherwise deadlock with this thread.
        m_thread.join();
        std::lock_guard lock(m_mutex);
        m_thread = std::thread();
        m_idle.notify_all();
    }

    // Guards the queue and the three flags below; both conditions are waited on with it.
    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<CTempFolder::SMade> m_queue;
    std::thread m_thread;
    bool m_stop = false;
    bool m_hold = false;
    bool m_busy = false;
};
}  // namespace TempFolderDetail

using namespace TempFolderDetail;

wxArrayString CExitHook::s_appLifeSpanFolderNames;

CTempFolder::CTempFolder(ELifeSpan span) : m_span(span)
{
    // One retry; if that fails too, nothing is reported here, and a later Create or Clear tries
    // again.
    if (!MakeUnique())
        MakeUnique();
    Registered();
}

CTempFolder::~CTempFolder()
{
    if (m_span == kLifeSpan_Object && m_owned)
        S_RemoveMade(m_made);
}

bool CTempFolder::MakeUnique()
{
    // With "/tmp" and an application named "Demo" the prefix is "/tmp/demo-", and six random
    // characters follow.
    const wxString prefix = TempRoot() + wxFileName::GetPathSeparator() + NamePrefix() + wxS("-");
    const wxString made = Platform::MakePrivateUniqueFolder(prefix);
    if (made.empty())
    {
        // Keeps a path (that does not exist) so callers fail when they write.
        m_folder = prefix + wxS("XXXXXX");
        m_owned = false;
        return false;
    }
    m_folder = made;
    m_made.path = m_folder;
    m_owned = Platform::GetFolderId(m_folder, &m_made.id);
    return m_owned;
}

// Re-creates the folder under its own name; that fails when anything holds
// the name, so success means the folder is ours.
bool CTempFolder::MakeAgain()
{
    if (!Platform::MakePrivateFolder(m_folder))
        return false;
    m_made.path = m_folder;
    m_owned = Platform::GetFolderId(m_folder, &m_made.id);
    return m_owned;
}

void CTempFolder::Registered()
{
    // Clear and Create call this after every remake, because removal at exit compares identities
    // and a remade folder may have a new one.
    if (m_span == kLifeSpan_App && m_owned)
        CExitHook::S_Add(m_made);
}

bool CTempFolder::Exists() const
{
    return m_owned && S_IsSameFolder(m_made);
}

int CTempFolder::Clear()
{
    // What could not be removed stays behind; a fresh folder takes its place.
    if (Exists() && !RemoveLater())
        S_RemoveMade(m_made);
    m_owned = false;
    // The old name is tried first so that GetDir stays the same. MakeUnique changes m_folder, so a
    // copy of the path taken before Clear may be out of date.
    if (MakeAgain() || MakeUnique())
    {
        Registered();
        return 0;
    }
    return 1;
}

bool CTempFolder::RemoveLater()
{
    // The new private folder is ours alone, so nothing else can hold the
    // name the folder is moved to.
    SMade aside;
    aside.path = Platform::MakePrivateUniqueFolder(TempRoot() + wxFileName::GetPathSeparator() + NamePrefix() +
                                                   wxS("-removing-"));
    if (aside.path.empty() || !Platform::GetFolderId(aside.path, &aside.id))
        return false;
    // Both paths lie under the temporary folder, so the move is normally a mere change of name,
    // however many files are inside.
    const wxString moved = aside.path + wxFileName::GetPathSeparator() + wxS("old");
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(m_made.path.utf8_string()),
                            std::filesystem::path(moved.utf8_string()), error);
    if (error)
    {
        S_RemoveMade(aside);
        return false;
    }
    // Another folder may have taken the name between the check in Exists and the rename. A folder
    // keeps its identity when renamed, so the moved one must still match m_made.id.
    Platform::SFolderId id;
    if (!Platform::GetFolderId(moved, &id) || !(id == m_made.id))
    {
        // Something else had taken the name meanwhile: it goes back untouched.
        std::filesystem::rename(std::filesystem::path(moved.utf8_string()),
                                std::filesystem::path(m_made.path.utf8_string()), error);
        // If moving back failed, the new folder still holds what belongs to someone else and must
        // stay.
        if (!error)
            S_RemoveMade(aside);
        return false;
    }
    // The outer folder is queued under its own identity, and deleting it takes "old" along.
    CRemover::S_Get().Queue(std::move(aside));
    return true;
}

void CTempFolder::S_WaitForRemovals() { CRemover::S_Get().WaitIdle(); }

void CTempFolder::S_HoldRemovals(bool hold) { CRemover::S_Get().Hold(hold); }

int CTempFolder::Create()
{
    if (Exists())
        return 0;
    m_owned = false;
    if (MakeAgain() || MakeUnique())
    {
        Registered();
        return 0;
    }
    return 1;
}

int CTempFolder::Remove()
{
    if (!Exists())
        return 0;
    // m_owned stays set, but Exists asks the disk each time, so a later Create notices that the
    // folder is gone.
    return S_RemoveMade(m_made) ? 0 : 1;
}

bool CTempFolder::S_IsTempFolder(wxString const& path)
{
    const wxString temp = CStdPaths::S_Get().GetFolder_Temp().GetFullPath();
    return !temp.empty() && path.Contains(temp);
}

bool CTempFolder::S_IsSameFolder(SMade const& made)
{
    Platform::SFolderId now;
    return Platform::GetFolderId(made.path, &now) && now == made.id;
}

bool CTempFolder::S_RemoveMade(SMade const& made)
{
    if (!S_IsSameFolder(made))
        return true;
    return Fix_RemoveDirRecursive(made.path);
}

void CExitHook::OnAppExit()
{
    for (const CTempFolder::SMade& made : S_Made())
        CTempFolder::S_RemoveMade(made);
}

std::vector<CTempFolder::SMade>& CExitHook::S_Made()
{
    // A function static is built on first use, so recording a folder does not depend on the order
    // of static initialisation.
    static std::vector<CTempFolder::SMade> s_made;
    return s_made;
}

void CExitHook::S_Add(CTempFolder::SMade const& made)
{
    static CExitHook s_hook;
    S_Made().push_back(made);
    // OnAppExit works from S_Made; this list holds no identities and takes no part in the removal.
    s_appLifeSpanFolderNames.Add(made.path);
}
}  // namespace Brusk::FileSystem
