#pragma once

// What the shell asks of subsystems that are not part of the program yet:
// the Sound Library with its panels and the views of the main window. Each
// is a face registered by its subsystem when that lands; while one is unset,
// the shell skips what it would ask of it.

#include "External/Brusk/Product/Caps.h"
#include "External/Brusk/SoundLibrary/SoundLibrary.h"
#include "External/Brusk/SoundLibraryPanel/SoundLibraryPanel.h"

#include <wx/string.h>

#include <vector>

class wxWindow;

namespace Brusk::ProtocolManager
{
class CManager;
class IProgress;
}  // namespace Brusk::ProtocolManager

namespace Brusk::FileManager::View
{
class IPartitionPage;
class ISoundLibraryPanel;
}  // namespace Brusk::FileManager::View

// The Sound Library and its three panels as the main window uses them.
class IShellSoundLibrary
{
public:
    virtual ~IShellSoundLibrary() = default;
    // Makes the chooser, the list panel and the download log in their resource panels.
    virtual void CreatePanels(wxWindow* chooserAndList, wxWindow* downloadLog,
                              Brusk::FileManager::View::CSoundLibraryPanelInstrumentView& view,
                              Brusk::ProtocolManager::IProgress& progress,
                              Brusk::SoundLibrary::IStatusBarDispatcher& status) = 0;
    virtual void Attach(Brusk::SoundLibrary::IStatusBarDispatcher& status,
                        Brusk::SoundLibrary::ISoundLibraryProgress& progress,
                        Brusk::SoundLibrary::ISoundLibraryListener& listener) = 0;
    // The window that attached itself goes away.
    virtual void Detach(Brusk::SoundLibrary::IStatusBarDispatcher&, Brusk::SoundLibrary::ISoundLibraryProgress&,
                        Brusk::SoundLibrary::ISoundLibraryListener&)
    {
    }
    virtual void SetSoundLibraryMenu(Brusk::FileManager::View::ISoundLibraryMenu* menu) = 0;
    virtual void SetProtocolManager(Brusk::ProtocolManager::CManager* connection) = 0;
    virtual void StopBackgroundThreads() = 0;
    // The model the browser shows while no instrument is connected.
    virtual long GetBrowserProductId() = 0;
    virtual void SetBrowserProductId(long id) = 0;
    virtual wxString BrowserPartitionName() = 0;
    virtual std::vector<Brusk::SoundLibrary::Category> BrowserCategories() = 0;

    // What the main window's commands, tabs and progress ask of the library and
    // its panels; a library that lacks one ignores it.
    virtual void ProgressComplete() {}
    virtual void CancelPendingJobs() {}
    // Tells the library's listeners that its data changed (the file cache was edited).
    virtual void NotifyListeners() {}
    // The date text of the loaded catalogue.
    virtual wxString XmlDateString() { return wxString(); }
    // The list panel: what its selection allows, and the partition it follows.
    virtual void TransferSelectedFilesToKeyboard() {}
    virtual void SubstituteSelectedFile() {}
    virtual void DownloadToCache() {}
    virtual void FocusList() {}
    virtual void OnPartitionChange() {}
    // The chooser shown while no instrument is connected: the library kind (0 piano, 1 samples).
    virtual void SetSelectedLib(unsigned short) {}
    virtual void FocusCategorySelector() {}
    virtual void UpdateInstrumentList() {}
    // The panels' windows, so that the window can show and hide them; null while absent.
    virtual wxWindow* GetChooserWindow() { return nullptr; }
    virtual wxWindow* GetListWindow() { return nullptr; }

    // The catalogue's installer records (version 0 when it names none) and the
    // fetches the update banner and the offline cache ask for.
    virtual Brusk::SoundLibrary::ApplicationInfo LatestKorvaloInfo() { return {}; }
    virtual Brusk::SoundLibrary::ApplicationInfo InstrumentInstallerInfo(long) { return {}; }
    virtual void RequestDownloadToDestination(const wxString&, const wxString&,
                                              Brusk::SoundLibrary::ISoundLibraryListener*)
    {
    }
    virtual int64_t CalculateTotalSize() { return 0; }
    virtual void RequestDownloadCompleteLibrary() {}

    // The list panel as the partition views drive it; null while absent.
    virtual Brusk::FileManager::View::ISoundLibraryPanel* GetViewPanel() { return nullptr; }
};

// The Sound Library of the program, over the process-wide library and its panels.
IShellSoundLibrary& ShellSoundLibrary();

// The views the main window places in its resource panels.
class IShellViews
{
public:
    virtual ~IShellViews() = default;
    virtual wxWindow* CreateBankList(wxWindow* parent) = 0;
    // The page of one partition of the connected instrument, attached to the shared bank list.
    virtual Brusk::FileManager::View::IPartitionPage* CreatePartitionPage(wxWindow* parent, wxWindow* bankList) = 0;
};

// Registered faces (not owned); null while a subsystem is absent.
struct SShellSeams
{
    IShellSoundLibrary* soundLibrary = nullptr;
    IShellViews* views = nullptr;

    static SShellSeams& S_Get();
};
