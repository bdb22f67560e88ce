// The Sound Library and its three panels as the main window uses them: the
// process-wide library, the model chooser and list panel in the library area,
// and the download log.

#include "External/Brusk/DownloadStatusPanel/DownloadStatusPanel.h"
#include "External/Brusk/FileManager/View/PaneServices.h"
#include "External/Brusk/FileManager/View/PartitionPage.h"
#include "External/Brusk/FileManager/View/SoundLibraryLink.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"
#include "External/Brusk/SoundLibraryPanel/SoundLibraryPanel.h"
#include "External/Brusk/SoundLibraryUnconnectedSelectorPanel/SoundLibraryUnconnectedSelectorPanel.h"
#include "Src/FrmMain.h"
#include "Src/Seams.h"

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <algorithm>

namespace
{
namespace View = Brusk::FileManager::View;
using Brusk::SoundLibrary::CSoundLibrary;

// Puts the process-wide sound library and the window's panels behind one object, which
// ShellSoundLibrary hands out. Calls about the catalogue, downloads and the connection go straight
// to the library. Calls about what is on screen go to the panels through weak references, and do
// nothing or answer with a default while a panel is absent. CreatePanels must therefore run before
// the panel calls have an effect, and Attach before Detach does anything. Small link objects,
// registered by address, let the partition views, the bank lists and the drop targets reach the
// panels and the library without holding either.
CSoundLibrary& TheSoundLibrary()
{
    return *CSoundLibrary::S_Get();
}

// The list panel as the partition views drive it, and the catalogue's
// categories for their bank lists.
class CViewLink final : public View::ISoundLibraryPanel, public View::ICategorySource
{
public:
    // Becomes null by itself when the panel window is destroyed, so a partition change that
    // arrives during teardown does nothing.
    wxWeakRef<View::CSoundLibraryPanel> panel;

    void OnPartitionChange() override
    {
        if (panel)
            panel->OnPartitionChange();
    }
    void SelectAllFiles(bool all) override
    {
        if (panel)
            panel->SelectAllFiles(all);
    }
    // Appends to the caller's vector without clearing it: two entries in it and three found make
    // five. The answer comes from the catalogue, so it needs no list panel.
    void GetCategories(const wxString& soundType, std::vector<View::SCategory>& categories) const override
    {
        std::vector<Brusk::SoundLibrary::Category> found;
        TheSoundLibrary().GetCategories(soundType, found);
        for (const auto& category : found)
            categories.push_back(View::SCategory{category.name, View::ViewCategory(category.id)});
    }
};

// Refills the chooser's models when the catalogue changes.
class CCatalogueWatch final : public Brusk::SoundLibrary::ISoundLibraryListener
{
public:
    wxWeakRef<View::CSoundLibraryUnconnectedSelectorPanel> chooser;

    // Any thread: the chooser is reached on the GUI thread only.
    void OnSoundLibraryUpdated() override
    {
        // Near shutdown there may be no application object left to queue the call on; the update
        // is then dropped.
        if (wxTheApp)
            wxTheApp->CallAfter([this] {
                // Tested inside the queued call, not when the notification comes in, because the
                // panel can be destroyed between the two.
                if (chooser)
                    chooser->UpdateInstrumentList();
            });
    }
    // A finished download leaves the chooser's models as they are, so the result is ignored here.
    void OnDownloadResult(const wxString&, DownloadResult) override {}
};

// The download log as the panes add dropped files and bundle contents to it.
class CDownloadLogLink final : public View::IDownloadLog
{
public:
    unsigned AddBundleFilesToDownloadLog() override
    {
        // A negative count is taken as nothing added. Without the clamp, -1 would turn into
        // 4294967295 in the unsigned result.
        return static_cast<unsigned>(std::max(0, TheSoundLibrary().AddBundleFilesToDownloadLog()));
    }
    unsigned AddDroppedFilesToDownloadLog(const Brusk::FileManager::CLocalFileCollection& files) override
    {
        return TheSoundLibrary().AddDroppedFilesToDownloadLog(files);
    }
};

// Holds the links by value and the panels by weak reference: the links last as long as this
// object, the panels only as long as their parent windows.
class CShellSoundLibrary final : public IShellSoundLibrary
{
public:
    CShellSoundLibrary()
    {
        // The members are built before this body runs, so their addresses can be handed out here.
        // The library itself is not touched yet.
        View::ICategorySource::S_Set(&m_link);
        View::RegisterDownloadLog(&m_log);
    }

    // The panels are children of the windows passed in, which delete them. A later call points the
    // weak references at the new panels.
    void CreatePanels(wxWindow* chooserAndList, wxWindow* downloadLog, View::CSoundLibraryPanelInstrumentView& view,
                      Brusk::ProtocolManager::IProgress& progress,
                      Brusk::SoundLibrary::IStatusBarDispatcher& status) override
    {
        m_chooser = new View::CSoundLibraryUnconnectedSelectorPanel(chooserAndList, &TheSoundLibrary(), 25000,
                                                                    wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
        m_list = new View::CSoundLibraryPanel(chooserAndList, &view, &progress, &status, 25000, wxDefaultPosition,
                                              wxDefaultSize, wxTAB_TRAVERSAL);
        // Set before the chooser receives the link, so that a call it makes at once already
        // reaches the list.
        m_link.panel = m_list.get();
        m_chooser->setSoundLibraryPanel(&m_link);
        // Set before the watch is registered, so that an update queued straight after registration
        // finds the chooser.
        m_watch.chooser = m_chooser.get();
        TheSoundLibrary().AddListener(&m_watch);
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        // Proportion 0 keeps the chooser at its own width; the list, with 1, takes the rest.
        sizer->Add(m_chooser, 0, wxGROW);
        sizer->Add(m_list, 1, wxGROW);
        chooserAndList->SetSizer(sizer);

        m_downloads = new View::CDownloadStatusPanel(downloadLog, &TheSoundLibrary(), 25002, wxDefaultPosition,
                                                     wxDefaultSize, wxTAB_TRAVERSAL);
        // The log window may already have a sizer with other content. It is reused, because
        // SetSizer would delete the old one.
        wxSizer* logSizer = downloadLog->GetSizer();
        if (!logSizer)
            downloadLog->SetSizer(logSizer = new wxBoxSizer(wxVERTICAL));
        logSizer->Add(m_downloads, 1, wxGROW);
    }
    // Remembers the listener's address as the mark of the attached window, which Detach compares
    // with its own argument.
    void Attach(Brusk::SoundLibrary::IStatusBarDispatcher& status, Brusk::SoundLibrary::ISoundLibraryProgress& progress,
                Brusk::SoundLibrary::ISoundLibraryListener& listener) override
    {
        TheSoundLibrary().SetStatusBar(&status);
        TheSoundLibrary().SetProgressCallback(&progress);
        TheSoundLibrary().AddListener(&listener);
        m_attached = &listener;
    }
    void Detach(Brusk::SoundLibrary::IStatusBarDispatcher&, Brusk::SoundLibrary::ISoundLibraryProgress&,
                Brusk::SoundLibrary::ISoundLibraryListener& listener) override
    {
        // A window that never attached must not bring the library up on its way out.
        if (m_attached != &listener)
            return;
        // Cleared first, so that a second Detach from the same window returns at the test above.
        m_attached = nullptr;
        // The window's connection goes with it.
        TheSoundLibrary().SetProtocolManager(nullptr);
        // The library outlives the window, so the pointers to the window's objects must be
        // withdrawn before those objects go.
        TheSoundLibrary().RemoveListener(&listener);
        TheSoundLibrary().SetStatusBar(nullptr);
        TheSoundLibrary().SetProgressCallback(nullptr);
    }
    // The menu is not remembered here: set before the list panel exists, it is dropped.
    void SetSoundLibraryMenu(View::ISoundLibraryMenu* menu) override
    {
        if (m_list)
            m_list->SetSoundLibraryMenu(menu);
    }
    void SetProtocolManager(Brusk::ProtocolManager::CManager* connection) override
    {
        TheSoundLibrary().SetProtocolManager(connection);
    }
    void StopBackgroundThreads() override { TheSoundLibrary().StopBackgroundThreads(); }
    // While the chooser offers no model (no catalogue yet), the stored one is
    // kept, so that it is written back as it was read.
    long GetBrowserProductId() override
    {
        // -1 stands for no model. With 7 stored, a chooser that reports -1 gives 7 and one that
        // reports 12 gives 12; without a chooser the stored id is returned.
        const long shown = m_chooser ? m_chooser->ProductId() : -1;
        return shown != -1 ? shown : m_storedProductId;
    }
    void SetBrowserProductId(long id) override
    {
        // Stored even when there is no chooser, so that GetBrowserProductId can still return it.
        m_storedProductId = id;
        if (m_chooser)
            m_chooser->SetProductId(id);
    }
    wxString BrowserPartitionName() override { return m_chooser ? m_chooser->CurrentPartitionName() : wxString(); }
    std::vector<Brusk::SoundLibrary::Category> BrowserCategories() override
    {
        return m_chooser ? m_chooser->SelectedCategories() : std::vector<Brusk::SoundLibrary::Category>();
    }
    void ProgressComplete() override { TheSoundLibrary().ProgressComplete(); }
    void CancelPendingJobs() override { TheSoundLibrary().CancelPendingJobs(); }
    wxString XmlDateString() override { return TheSoundLibrary().XmlDateString(); }
    void TransferSelectedFilesToKeyboard() override
    {
        if (m_list)
            m_list->TransferSelectedFilesToKeyboard();
    }
    void SubstituteSelectedFile() override
    {
        if (m_list)
            m_list->SubstituteSelectedFile();
    }
    void DownloadToCache() override
    {
        if (m_list)
            m_list->DownloadToCache();
    }
    void FocusList() override
    {
        if (m_list)
            m_list->FocusList();
    }
    void OnPartitionChange() override { m_link.OnPartitionChange(); }
    void SetSelectedLib(unsigned short kind) override
    {
        if (m_chooser)
            m_chooser->SetSelectedLib(kind);
    }
    void FocusCategorySelector() override
    {
        if (m_chooser)
            m_chooser->FocusCategorySelector();
    }
    void UpdateInstrumentList() override
    {
        if (m_chooser)
            m_chooser->UpdateInstrumentList();
    }
    // Null until CreatePanels has run and again once the window is destroyed, so callers must test
    // it.
    wxWindow* GetChooserWindow() override { return m_chooser; }
    wxWindow* GetListWindow() override { return m_list; }
    // Returns the link and not the panel itself, so the pointer stays usable after the list panel
    // is gone.
    View::ISoundLibraryPanel* GetViewPanel() override { return &m_link; }

    void NotifyListeners() override { TheSoundLibrary().NotifyListeners(); }
    Brusk::SoundLibrary::ApplicationInfo LatestKorvaloInfo() override { return TheSoundLibrary().LatestKorvaloInfo(); }
    Brusk::SoundLibrary::ApplicationInfo InstrumentInstallerInfo(long modelId) override
    {
        return TheSoundLibrary().InstrumentInstallerInfo(modelId);
    }
    void RequestDownloadToDestination(const wxString& destination, const wxString& url,
                                      Brusk::SoundLibrary::ISoundLibraryListener* listener) override
    {
        TheSoundLibrary().RequestDownloadToDestination(destination, url, listener);
    }
    int64_t CalculateTotalSize() override { return TheSoundLibrary().CalculateTotalSize(); }
    void RequestDownloadCompleteLibrary() override { TheSoundLibrary().RequestDownloadCompleteLibrary(); }

private:
    CViewLink m_link;
    CDownloadLogLink m_log;
    CCatalogueWatch m_watch;
    Brusk::SoundLibrary::ISoundLibraryListener* m_attached = nullptr;
    // -1 until SetBrowserProductId supplies an id.
    long m_storedProductId = -1;
    // The panels belong to the window that made them last.
    wxWeakRef<View::CSoundLibraryUnconnectedSelectorPanel> m_chooser;
    wxWeakRef<View::CSoundLibraryPanel> m_list;
    wxWeakRef<View::CDownloadStatusPanel> m_downloads;
};
}  // namespace

// The object is built on the first call, which is also when the category source and the download
// log become registered.
IShellSoundLibrary& ShellSoundLibrary()
{
    static CShellSoundLibrary s_library;
    return s_library;
}

// Without a live connection there is no selected page, and the event is ignored.
void CFrmMain::OnFileSelected_SoundLibrary(wxCommandEvent& event)
{
    if (Brusk::FileManager::View::IPartitionPage* page = GetSelectedPage())
        page->OnFileSelected_SoundLibrary(event);
}
