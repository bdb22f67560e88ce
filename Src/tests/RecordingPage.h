// Partition pages that record what the main window asks of them, the views
// factory that makes them, and Sound Library faces that log their calls.
#pragma once

#include "External/Brusk/FileManager/View/Config.h"
#include "External/Brusk/FileManager/View/PartitionPage.h"
#include "Src/Seams.h"

#include <wx/panel.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace FrmMainTests
{
using Brusk::FileManager::View::IPartitionPage;

// Takes the place of the window's partition pages and Sound Library, answers with values a test
// sets and keeps what it was asked. CRecordingViews and CRecordingLibrary register themselves in
// the shell seams on construction and put the previous object back on destruction, so nested ones
// must go in reverse order. Pages made by the factory share its log and its list of living pages,
// through which a test finds them by partition.
class CRecordingPage : public wxPanel, public IPartitionPage
{
public:
    // Lists itself in pages while it lives.
    CRecordingPage(wxWindow* parent, std::shared_ptr<std::vector<std::string>> log,
                   std::shared_ptr<std::vector<CRecordingPage*>> pages)
        : wxPanel(parent), m_log(std::move(log)), m_pages(std::move(pages))
    {
        // Uses the member, because the parameter of the same purpose has already been moved from.
        m_pages->push_back(this);
    }
    // Takes the page off the shared list, so that Page and Pages do not hand out a destroyed
    // window. The others keep their order.
    ~CRecordingPage() override { std::erase(*m_pages, this); }

    // The page's answers, set by the test.
    std::vector<SFileSpec> selection;
    // Set on its own; it is not worked out from selection.
    uint64_t selectionBytes = 0;
    bool downloading = false;
    // The defaults permit every command, so a test sets only what it wants refused.
    bool cleanEnabled = true;
    bool renameSupported = true;
    bool deletable = true, replacable = true, relinkable = true;
    wxString partitionName;
    // What the window asked.
    std::vector<SWarning> warnings;
    // One entry per call, so a call that clears the selection is kept as an empty list.
    std::vector<std::vector<SFileSpec>> selections;
    bool loadOnArrowKeys = false, split = false, expanded = false;
    unsigned bank = 0;

    // Writes entries such as "rename 2", the action followed by the partition. Before the page is
    // connected the number is 0.
    void Log(const std::string& what) { m_log->push_back(what + " " + std::to_string(m_partition)); }

    wxWindow* GetWindow() override { return this; }
    // Only the partition number is kept. It gives the page its identity for Page and for the log
    // entries.
    void ConnectFileManagerCommand(Brusk::FileManager::ICommand*, unsigned partition) override
    {
        m_partition = partition;
    }
    void Hack_ConnectCommandEx(Brusk::FileManager::ICommandEx*) override {}
    void ConnectProgress(Brusk::ProtocolManager::IProgress*) override {}
    // Keeps a copy, so GetConfig gives back what the window set last.
    void SetConfig(const Brusk::FileManager::View::SConfig& config) override { m_config = config; }
    const Brusk::FileManager::View::SConfig& GetConfig() const override { return m_config; }
    void SetLoadOnArrowKeys(bool on) override { loadOnArrowKeys = on; }
    bool GetLoadOnArrowKeys() const override { return loadOnArrowKeys; }
    void Hack_SetBankTranslation(const unsigned*, unsigned) override {}
    // Assigns and returns the new state in one step.
    bool SetSplitPane(bool on) override { return split = on; }
    bool GetSplitPane() const override { return split; }
    void SetExpanded(bool on) override { expanded = on; }
    bool GetExpanded() const override { return expanded; }
    void SetShowDeletedSpace(bool) override {}
    void ConnectToBankList() override {}
    void InvertSelection() override { Log("invert"); }
    void ClearSearch() override {}
    void FocusSearchBox() override { Log("find"); }
    // Records the request without carrying it out: GetSelection goes on returning the selection
    // the test has set.
    void SetSelection(const std::vector<SFileSpec>& files) override { selections.push_back(files); }
    void SetBank(unsigned b) override { bank = b; }
    void SelectAllFiles(bool) override { Log("select all"); }
    void SetFocusToList() override {}
    void OnFileSelected_SoundLibrary(wxCommandEvent&) override { Log("library item"); }
    // The comma operator logs first and then yields true, so the window is told that the command
    // succeeded.
    bool CleanPartition() override { return Log("clean"), true; }
    bool FormatPartition() override { return Log("format"), true; }
    void ShowWarning(const SWarning& warning) override { warnings.push_back(warning); }
    void DeleteSelection() override { Log("delete"); }
    void RenameSelection() override { Log("rename"); }
    void DuplicateSelection() override { Log("duplicate"); }
    void RestoreDependencies() override { Log("restore"); }
    unsigned GetPartition() const override { return m_partition; }
    unsigned GetBank() const override { return bank; }
    unsigned GetFileManagerState() const override { return 0; }
    uint64_t GetFreeBytes() const override { return 0; }
    std::vector<SFileSpec> GetSelection() const override { return selection; }
    // Gives the same files as GetSelection, so empty places cannot be told apart here.
    std::vector<SFileSpec> GetSelectionInclEmpty() const override { return selection; }
    uint64_t GetSelectionSizeBytes() const override { return selectionBytes; }
    bool IsSelectionDeletable() const override { return deletable; }
    bool IsSelectionReplacable() const override { return replacable; }
    bool IsSelectionRelinkable() const override { return relinkable; }
    bool IsDownloading() const override { return downloading; }
    bool IsCleanEnabled() const override { return cleanEnabled; }
    bool IsRenameSupported() const override { return renameSupported; }
    // There is no list control behind this page, so callers get null.
    Brusk::FileManager::View::IFileListCtrl* GetFileListCtrl() override { return nullptr; }
    wxString GetCurrentPartitionName() const override { return partitionName; }
    void GetCurrentCategories(std::vector<Brusk::FileManager::View::SCategory>&) const override {}

private:
    // Shared, so that a page that outlives its factory still has them.
    std::shared_ptr<std::vector<std::string>> m_log;
    std::shared_ptr<std::vector<CRecordingPage*>> m_pages;
    // Stays 0 until the window connects the page, so until then Page(0) can also find a page meant
    // for another partition.
    unsigned m_partition = 0;
    Brusk::FileManager::View::SConfig m_config;
};

// Makes recording pages while it is the registered views factory.
class CRecordingViews : public IShellViews
{
public:
    // Remembers the factory that was registered before, both to restore it and to pass bank list
    // requests on to it.
    CRecordingViews() : m_previous(SShellSeams::S_Get().views) { SShellSeams::S_Get().views = this; }
    ~CRecordingViews() override { SShellSeams::S_Get().views = m_previous; }
    // A copy's destructor would put the previous factory back while the original is still in use.
    CRecordingViews(const CRecordingViews&) = delete;
    CRecordingViews& operator=(const CRecordingViews&) = delete;

    // Bank lists are not recorded; the earlier factory makes the real one, so it must have been
    // registered and must still live.
    wxWindow* CreateBankList(wxWindow* parent) override { return m_previous->CreateBankList(parent); }
    IPartitionPage* CreatePartitionPage(wxWindow* parent, wxWindow*) override
    {
        // The parent window owns the page, as wxWidgets destroys children with their parent. The
        // factory keeps a plain pointer in the list, which the page removes itself.
        return new CRecordingPage(parent, m_log, m_pages);
    }
    // Gives the first match in the order of creation, or null if no living page has that
    // partition.
    CRecordingPage* Page(unsigned partition) const
    {
        for (CRecordingPage* page : *m_pages)
            if (page->GetPartition() == partition)
                return page;
        return nullptr;
    }

    // The pages that live, in the order they were made, and what they were told to do.
    const std::vector<CRecordingPage*>& Pages() const { return *m_pages; }
    const std::vector<std::string>& Log() const { return *m_log; }
    // Empties the shared list itself rather than replacing it, so pages already made go on writing
    // to the same log.
    void ClearLog() { m_log->clear(); }

private:
    IShellViews* m_previous;
    std::shared_ptr<std::vector<std::string>> m_log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::vector<CRecordingPage*>> m_pages = std::make_shared<std::vector<CRecordingPage*>>();
};

// A Sound Library that logs the calls of the main window while it is registered.
class CRecordingLibrary : public IShellSoundLibrary
{
public:
    // The derived catalogue registers through this constructor too, so it needs no registration of
    // its own.
    CRecordingLibrary() : m_previous(SShellSeams::S_Get().soundLibrary) { SShellSeams::S_Get().soundLibrary = this; }
    ~CRecordingLibrary() override { SShellSeams::S_Get().soundLibrary = m_previous; }
    CRecordingLibrary(const CRecordingLibrary&) = delete;
    CRecordingLibrary& operator=(const CRecordingLibrary&) = delete;

    // Makes no panels; the window has to get by with the parents it passed in.
    void CreatePanels(wxWindow*, wxWindow*, Brusk::FileManager::View::CSoundLibraryPanelInstrumentView&,
                      Brusk::ProtocolManager::IProgress&, Brusk::SoundLibrary::IStatusBarDispatcher&) override
    {
    }
    void Attach(Brusk::SoundLibrary::IStatusBarDispatcher&, Brusk::SoundLibrary::ISoundLibraryProgress&,
                Brusk::SoundLibrary::ISoundLibraryListener&) override
    {
    }
    void SetSoundLibraryMenu(Brusk::FileManager::View::ISoundLibraryMenu*) override {}
    void SetProtocolManager(Brusk::ProtocolManager::CManager*) override {}
    void StopBackgroundThreads() override {}
    // Returns what was last set, by the window or directly by the test.
    long GetBrowserProductId() override { return productId; }
    void SetBrowserProductId(long id) override { productId = id; }
    wxString BrowserPartitionName() override { return "Piano"; }
    std::vector<Brusk::SoundLibrary::Category> BrowserCategories() override { return {}; }
    void ProgressComplete() override { log.push_back("progress complete"); }
    void CancelPendingJobs() override { log.push_back("cancel"); }
    void NotifyListeners() override
    {
        // Logged before the hook runs, so a hook that looks at the log already finds this entry.
        // The hook is optional, and calling an empty std::function would throw.
        log.push_back("notify");
        if (onNotify)
            onNotify();
    }
    void TransferSelectedFilesToKeyboard() override { log.push_back("transfer"); }
    void SubstituteSelectedFile() override { log.push_back("substitute"); }
    void DownloadToCache() override { log.push_back("cache"); }
    // The number becomes part of the entry, so library 3 is logged as "lib 3".
    void SetSelectedLib(unsigned short lib) override { log.push_back("lib " + std::to_string(lib)); }

    long productId = 0;
    std::vector<std::string> log;
    // Runs inside the window's call, so whatever it captures must live until the command is over.
    std::function<void()> onNotify;

private:
    IShellSoundLibrary* m_previous;
};

// A catalogue that offers the installers and the total size the test sets and
// records the fetches asked of it.
class CCatalogueLibrary : public CRecordingLibrary
{
public:
    Brusk::SoundLibrary::ApplicationInfo LatestKorvaloInfo() override { return program; }
    // Every id gets the same answer; which ids were asked for is kept in order in asked.
    Brusk::SoundLibrary::ApplicationInfo InstrumentInstallerInfo(long id) override
    {
        asked.push_back(id);
        return os;
    }
    void RequestDownloadToDestination(const wxString& destination, const wxString& url,
                                      Brusk::SoundLibrary::ISoundLibraryListener* listener) override
    {
        // Nothing is fetched. The entry reads "destination <- address", and the test decides what
        // happens next.
        fetches.push_back(destination.utf8_string() + " <- " + url.utf8_string());
        // Kept so that a test can report the outcome to the listener itself. It holds the latest
        // request's listener only and does not own it.
        requester = listener;
    }
    int64_t CalculateTotalSize() override { return totalSize; }
    // Goes to the inherited log, not to fetches, so its order relative to the other library calls
    // is kept.
    void RequestDownloadCompleteLibrary() override { log.push_back("download all"); }

    // Both are default-constructed until a test fills them in.
    Brusk::SoundLibrary::ApplicationInfo program, os;
    int64_t totalSize = 0;
    std::vector<long> asked;
    std::vector<std::string> fetches;
    Brusk::SoundLibrary::ISoundLibraryListener* requester = nullptr;
};
}  // namespace FrmMainTests
