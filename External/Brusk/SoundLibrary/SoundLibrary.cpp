/*
 * Holds the one library object, its worker thread, its catalogue and its listeners. Construction
 * loads the local catalogue, starts the worker and queues a refresh; from then on the worker takes
 * jobs one at a time, downloads as well as refreshes. A catalogue is built completely before it
 * replaces the old one, so readers keep a consistent snapshot. m_mutex guards the queue, the
 * catalogue and the cache folder, while m_listenerLock guards the listeners and the record of
 * calls in progress, which lets RemoveListener wait until a listener is no longer in use. Stopping
 * must come before curl is cleaned up.
 */
#include "External/Brusk/SoundLibrary/SoundLibrary.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/StdPaths.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/SoundLibrary/Catalogue.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/wfstream.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace Brusk::SoundLibrary
{
namespace
{
std::unique_ptr<CSoundLibrary> s_soundLibrary;
// Read by the constructor, so folder and worker settings must be in place before the first S_Get.
CSoundLibrary::STestConfig s_testConfig;
std::mutex s_reporterLock;
CSoundLibrary::MessageReporter s_reporter;
// Wakes an idle worker when it is told to stop.
std::mutex s_sleepLock;
std::condition_variable s_wake;
}  // namespace

CSoundLibrary::STestConfig const& TestConfig()
{
    return s_testConfig;
}

void CSoundLibrary::S_SetTestConfig(STestConfig const& config)
{
    s_testConfig = config;
}

// Unlike S_Get, this does not create the library and may return null.
CSoundLibrary* CSoundLibrary::S_Existing()
{
    return s_soundLibrary.get();
}

void CSoundLibrary::S_DestroyForTests()
{
    s_soundLibrary.reset();
}

void CSoundLibrary::S_SetMessageReporter(MessageReporter reporter)
{
    std::lock_guard lock(s_reporterLock);
    s_reporter = std::move(reporter);
}

void CSoundLibrary::ShowMessage(wxString const& text, wxString const& caption)
{
    // Copied out so that the reporter runs without the lock and may itself call
    // S_SetMessageReporter.
    MessageReporter reporter;
    {
        std::lock_guard lock(s_reporterLock);
        reporter = s_reporter;
    }
    if (reporter)
        return reporter(text, caption);
    // Captures copies, because CallAfter runs it after this method has returned. Off the main
    // thread and without an app object nothing is shown.
    auto show = [text, caption] {
        wxMessageBox(text, caption, wxOK | wxICON_INFORMATION, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    };
    // The worker never waits for the user.
    if (wxIsMainThread())
        show();
    else if (wxTheApp)
        wxTheApp->CallAfter(show);
}

CSoundLibrary* CSoundLibrary::S_Get()
{
    if (!s_soundLibrary)
        s_soundLibrary.reset(new CSoundLibrary());
    return s_soundLibrary.get();
}

CSoundLibrary::CSoundLibrary() : m_catalogue(std::make_shared<SCatalogue>())
{
    wxString const data = s_testConfig.dataFolder.empty()
                              ? FileSystem::CStdPaths::S_Get().GetFolder_UserData().GetFullPath()
                              : s_testConfig.dataFolder;
    m_catalogPath = data + wxS("/veldra.xml");
    m_downloadTempDir = data + wxS("/DownloadTemp/");
    if (!FileSystem::Fix_CreateDir(m_downloadTempDir))
        ShowMessage(wxString::Format(wxS("Error initializing Sound Library. Can not create directory %s"),
                                     m_downloadTempDir),
                    wxS("Error Initializing Sound Library"));
    // The local copy is loaded before the refresh, so queries have answers without waiting for the
    // network.
    ParseXml();
    AddFilesToInstrumentSniffer();
    curl_global_init(CURL_GLOBAL_ALL);
    // A library made after another was stopped starts with no cancel pending.
    s_abortCurlTransfer = false;
    // Must be set before the thread starts, or JobThreadFunction would leave its loop at once.
    // Without a worker, jobs run only when RunNextJob is called.
    m_running = true;
    if (s_testConfig.worker)
        m_workerThread = std::thread(JobThreadFunction, this);
    Refresh(false);
    FileManager::Feature::SetSoundLibraryQuery(this);
}

CSoundLibrary::~CSoundLibrary()
{
    // Unregisters only itself, so that a query set by someone else since then stays in place.
    if (&FileManager::Feature::GetSoundLibraryQuery() == this)
        FileManager::Feature::SetSoundLibraryQuery(nullptr);
    // The worker may be inside a curl transfer, so it has to be joined before the global cleanup.
    StopBackgroundThreads();
    curl_global_cleanup();
}

void CSoundLibrary::StopBackgroundThreads()
{
    {
        // Setting m_running under the lock the worker sleeps with closes the gap between its test
        // and its wait; otherwise the wake-up could be missed.
        std::lock_guard sleep(s_sleepLock);
        m_running = false;
    }
    s_wake.notify_all();
    {
        std::lock_guard lock(m_mutex);
        m_jobQueue.clear();
    }
    // Ends a transfer still at work, which the join would otherwise wait out.
    s_abortCurlTransfer = true;
    // A thread that joins itself gets an exception, so the worker is left alone if this runs on
    // it.
    if (m_workerThread.joinable() && m_workerThread.get_id() != std::this_thread::get_id())
        m_workerThread.join();
}

void CSoundLibrary::EnqueueJob(SoundLibraryJob const& job)
{
    std::lock_guard lock(m_mutex);
    // A cancel stays set for the transfer it was meant for; the worker clears it on its next take.
    if (m_jobQueue.empty())
        m_batchStarted = true;
    m_jobQueue.push_back(job);
    ++m_batchTotal;
}

// Returns false when there is nothing to run now, which is not the same as an empty queue.
bool CSoundLibrary::DequeueJob(SoundLibraryJob& job)
{
    std::lock_guard lock(m_mutex);
    // Reads and clears the cancel in one step. Jobs queued after the cancel stay in the queue and
    // are taken on the next call.
    if (s_abortCurlTransfer.exchange(false))
        return false;
    if (m_jobQueue.empty())
    {
        // The total grows with each job and goes back to zero only here: three jobs queued
        // together keep a total of 3 until the queue is found empty.
        m_batchTotal = 0;
        return false;
    }
    m_batchStarted = false;
    job = std::move(m_jobQueue.front());
    m_jobQueue.pop_front();
    return true;
}

// pending leaves out the job at work, which total still counts.
void CSoundLibrary::GetQueueSize(int& pending, int& total)
{
    std::lock_guard lock(m_mutex);
    pending = int(m_jobQueue.size());
    total = m_batchTotal;
}

bool CSoundLibrary::IsBatchStarted()
{
    std::lock_guard lock(m_mutex);
    return m_batchStarted;
}

// Runs at most one job on the calling thread and returns false when none was taken.
bool CSoundLibrary::RunNextJob()
{
    SoundLibraryJob job;
    if (!DequeueJob(job))
        return false;
    {
        std::lock_guard lock(m_mutex);
        // Published so that other threads can ask what is being downloaded. The job itself runs
        // without m_mutex, since a transfer may take long and those questions need the lock.
        m_currentJob = job;
    }
    if (job.job)
        job.job();
    std::lock_guard lock(m_mutex);
    m_currentJob = SoundLibraryJob();
    return true;
}

void CSoundLibrary::JobThreadFunction(CSoundLibrary* library)
{
    while (library->m_running)
    {
        if (library->RunNextJob())
            continue;
        std::unique_lock sleep(s_sleepLock);
        // Wakes early only for a stop; the one-second limit is what makes an idle worker look at
        // the queue again.
        s_wake.wait_for(sleep, std::chrono::seconds(1), [library] { return !library->m_running; });
    }
}

void CSoundLibrary::Refresh(bool force)
{
    // Queued like a download, so a refresh never overlaps one on the worker. The empty url keeps
    // it from counting as a download in progress.
    EnqueueJob({[this, force] {
                    SetStatusText(wxS("Updating Sound Library..."), 0);
                    bool const fetched = GetConfigFile(force);
                    // Read again even when nothing was fetched, since the local file may still
                    // serve.
                    ParseXml();
                    AddFilesToInstrumentSniffer();
                    SetStatusText(fetched ? wxS("Sound Library Updated") : wxS("Using Cached Sound Library"), 0);
                    ForEachListener([](ISoundLibraryListener& listener) { listener.OnSoundLibraryUpdated(); });
                },
                wxString(), 0});
}

// Returns true only when a new catalogue is in place; false covers both a skipped fetch and a
// failed one, and the local copy stays as it was.
bool CSoundLibrary::GetConfigFile(bool force)
{
    wxDateTime const modified = FileSystem::Fix_DoesFileExist(m_catalogPath)
                                    ? FileSystem::Fix_GetModificationTime(m_catalogPath)
                                    : wxDateTime();
    // A missing file gets -1, which lies before the present time, so it is fetched even without
    // force.
    time_t const seconds = modified.IsValid() ? modified.GetTicks() : time_t(-1);
    if (!force && seconds >= std::time(nullptr))
        return false;
    // The fetched copy replaces the local one only once it reads as a catalogue.
    wxString const fresh = m_catalogPath + wxS(".new");
    wxString const url = s_testConfig.catalogUrl.empty() ? wxString(kCatalogUrl) : s_testConfig.catalogUrl;
    if (DownloadFile(fresh, url) != 0)
        return false;
    if (!IsCatalogueDocument(fresh) || !FileSystem::Fix_RenameFile(fresh, m_catalogPath))
    {
        FileSystem::Fix_RemoveFile(fresh);
        return false;
    }
    return true;
}

void CSoundLibrary::AddListener(ISoundLibraryListener* listener)
{
    std::lock_guard lock(m_listenerLock);
    m_listeners.insert(listener);
}

// On return no other thread is inside a call to the listener, except one that is itself removing
// it, so the owner may then destroy it.
void CSoundLibrary::RemoveListener(ISoundLibraryListener* listener)
{
    std::unique_lock lock(m_listenerLock);
    m_listeners.erase(listener);
    if (auto const ticket = m_jobListeners.find(listener); ticket != m_jobListeners.end())
    {
        // Jobs hold the ticket rather than the listener, so clearing it silences all of the
        // listener's queued and running downloads at once.
        ticket->second->listener = nullptr;
        m_jobListeners.erase(ticket);
    }
    // Waits for the calls of other threads to end, but not for a call whose
    // thread is itself removing the listener from inside that call: two such
    // threads would otherwise wait for each other for ever.
    auto const self = std::this_thread::get_id();
    // Recorded before waiting and announced to the others, so that a thread already waiting in
    // here can see that this thread's call no longer needs to be waited for.
    auto const removal = m_listenerRemovals.emplace(listener, self);
    m_listenerIdle.notify_all();
    m_listenerIdle.wait(lock, [&] {
        auto [begin, end] = m_listenerCalls.equal_range(listener);
        return std::none_of(begin, end, [&](auto const& call) {
            if (call.second == self)
                return false;
            // If threads A and B both remove the listener from inside its calls, A skips its own
            // call and finds B's among the removals, and B does the same, so both go on.
            auto [from, to] = m_listenerRemovals.equal_range(listener);
            return std::none_of(from, to, [&](auto const& r) { return r.second == call.second; });
        });
    });
    m_listenerRemovals.erase(removal);
}

void CSoundLibrary::ForEachListener(std::function<void(ISoundLibraryListener&)> const& call)
{
    std::vector<ISoundLibraryListener*> listeners;
    {
        std::lock_guard lock(m_listenerLock);
        // The calls run on a copy without the lock, so a listener may add or remove listeners from
        // inside its call.
        listeners.assign(m_listeners.begin(), m_listeners.end());
    }
    for (ISoundLibraryListener* listener : listeners)
    {
        decltype(m_listenerCalls)::iterator running;
        {
            std::lock_guard lock(m_listenerLock);
            // An earlier call in this loop or another thread may have removed this listener since
            // the copy was made.
            if (!m_listeners.count(listener))
                continue;
            // The entry is what RemoveListener waits for. Keeping its iterator lets the call erase
            // just its own entry when other threads call the same listener.
            running = m_listenerCalls.emplace(listener, std::this_thread::get_id());
        }
        call(*listener);
        {
            std::lock_guard lock(m_listenerLock);
            m_listenerCalls.erase(running);
        }
        m_listenerIdle.notify_all();
    }
}

std::shared_ptr<CSoundLibrary::SJobListener> CSoundLibrary::JobListener(ISoundLibraryListener* listener)
{
    if (!listener)
        return nullptr;
    std::lock_guard lock(m_listenerLock);
    // One ticket serves all jobs of a listener. After a removal the entry is gone, so a new
    // listener at the same address gets a fresh ticket and hears nothing of the old jobs.
    auto& ticket = m_jobListeners[listener];
    if (!ticket)
        ticket = std::make_shared<SJobListener>(SJobListener{listener});
    return ticket;
}

// Does nothing for a null ticket or one whose listener was removed. The listener is read and its
// call recorded under one lock, so a removal comes either before both or waits for the call.
void CSoundLibrary::CallListener(std::shared_ptr<SJobListener> const& ticket, wxString const& url,
                                 ISoundLibraryListener::DownloadResult result)
{
    if (!ticket)
        return;
    ISoundLibraryListener* listener = nullptr;
    decltype(m_listenerCalls)::iterator running;
    {
        std::lock_guard lock(m_listenerLock);
        listener = ticket->listener;
        if (!listener)
            return;
        running = m_listenerCalls.emplace(listener, std::this_thread::get_id());
    }
    listener->OnDownloadResult(url, result);
    {
        std::lock_guard lock(m_listenerLock);
        m_listenerCalls.erase(running);
    }
    m_listenerIdle.notify_all();
}

void CSoundLibrary::NotifyListeners()
{
    // The cache folder is read first so that listeners who ask about cached files get answers for
    // the current folder.
    ReadCacheDir();
    ForEachListener([](ISoundLibraryListener& listener) { listener.OnSoundLibraryUpdated(); });
}

void CSoundLibrary::SetStatusText(wxString const& text, int field)
{
    // The pointer is read once, so the test and the call use the same one.
    if (IStatusBarDispatcher* statusBar = m_statusBar)
        statusBar->SetStatusText(text, field);
}

void CSoundLibrary::SetProtocolManager(FileManager::ICommandEx* connection, std::function<wxString()> cacheFolder)
{
    {
        std::lock_guard lock(m_mutex);
        m_protocolManager = connection;
        m_cacheFolder = std::move(cacheFolder);
    }
    ReadCacheDir();
}

// Asks the callback for the folder without holding m_mutex, then stores the result. Without a
// callback the former value stays.
void CSoundLibrary::ReadCacheDir()
{
    std::function<wxString()> folder;
    {
        std::lock_guard lock(m_mutex);
        folder = m_cacheFolder;
    }
    if (!folder)
        return;
    wxString const path = folder();
    std::lock_guard lock(m_mutex);
    // The folder "/cache" becomes "/cache/Data/" on Unix. An empty path stays empty, which
    // FileExistsInCache takes as no cache.
    m_cacheDataDir = path.empty() ? wxString() : path + wxFILE_SEP_PATH + wxS("Data") + wxFILE_SEP_PATH;
}

wxString CSoundLibrary::GetCacheDir()
{
    std::lock_guard lock(m_mutex);
    return m_cacheDataDir;
}

void CSoundLibrary::ProgressComplete()
{
    s_progressBarHelper.ProgressComplete();
}

// The lock covers only the copy of the pointer. A caller that keeps the snapshot can read it at
// leisure, as ParseXml puts a new object in place and leaves this one unchanged.
std::shared_ptr<SCatalogue const> CSoundLibrary::Catalogue()
{
    std::lock_guard lock(m_mutex);
    return m_catalogue;
}

wxString CSoundLibrary::XmlDateString()
{
    return Catalogue()->catalogDate;
}

ApplicationInfo CSoundLibrary::LatestKorvaloInfo()
{
    return Catalogue()->korvaloInfo;
}

ApplicationInfo CSoundLibrary::InstrumentInstallerInfo(int64_t modelId)
{
    auto const catalogue = Catalogue();
    auto const found = catalogue->instrumentInstallers.find(modelId);
    return found == catalogue->instrumentInstallers.end() ? ApplicationInfo() : found->second;
}

// A missing file or a failed read leaves the present catalogue in use.
void CSoundLibrary::ParseXml()
{
    if (!FileSystem::Fix_DoesFileExist(m_catalogPath))
        return;
    SCatalogue fresh;
    {
        auto const old = Catalogue();
        // Carried over so that whatever ReadCatalogue does not set keeps its former value.
        fresh.korvaloInfo = old->korvaloInfo;
        fresh.instrumentInstallers = old->instrumentInstallers;
    }
    wxFileInputStream in(m_catalogPath);
    if (!ReadCatalogue(in, fresh, [](wxString const& text) { ShowMessage(text, wxS("XML parsing error")); }))
        return;
    // Built before the lock is taken, so readers are held up only for the change of pointer.
    auto loaded = std::make_shared<SCatalogue const>(std::move(fresh));
    std::lock_guard lock(m_mutex);
    m_catalogue = std::move(loaded);
}

// Teaches the instrument list the piano and sample names of the catalogue, which
// GetLatestVersionOfSoundName later finds by hash. Names go in without their extension, and files
// of other types are passed over.
void CSoundLibrary::AddFilesToInstrumentSniffer()
{
    auto const catalogue = Catalogue();
    CInstrumentList& names = CInstrumentList::S_Get();
    catalogue->ForEachFile([&](SFileLoc const& at, FileData const& file) {
        wxString const& type = catalogue->LibraryAt(at).type;
        if (type == wxS("piano") || type == wxS("sample"))
            names.Sniff(type == wxS("piano") ? CInstrumentList::kMapPiano : CInstrumentList::kMapSampLib,
                        WithoutExtension(fileNameFromUrl(file.url)));
    });
}
}  // namespace Brusk::SoundLibrary
