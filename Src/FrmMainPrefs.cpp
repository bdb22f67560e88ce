// The Preferences command: the file cache's settings edited in the preferences
// dialog, applied to the connection and kept in the settings store.
#include "Src/FrmMain.h"

#include "External/Brusk/ProtocolManager/Manager/Manager.h"
#include "Src/App.h"
#include "Src/Dialog/DialogPrefs.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>

void CFrmMain::OnMenuPreferences(wxCommandEvent&)
{
    if (!m_connection)
        return;
    Brusk::FileManager::CFileManager::SCacheInfo old;
    m_connection->GetCacheInfo(&old);
    CDialogPrefs::SCachePrefs prefs;
    prefs.supported = true;
    prefs.folder = Brusk::FileSystem::CFolder(old.folder);
    prefs.enabled = old.enabled;
    prefs.currentSize = old.currentSize;
    prefs.maxSize = old.maxSize;
    CDialogPrefs dialog(this, prefs, &m_connection->GetFileCache());
    const int result = dialog.ShowModal();
    const CDialogPrefs::SCachePrefs& edited = dialog.GetCachePrefs();
    if (result == wxID_OK && (edited.folder.GetFullPath() != old.folder || edited.enabled != old.enabled ||
                              edited.maxSize != old.maxSize))
    {
        wxBusyCursor busy;
        SetStatusLabel("Updating file cache preferences...", 0);
        Brusk::FileManager::CFileManager::SCacheInfo wanted = old;
        wanted.folder = edited.folder.GetFullPath();
        wanted.enabled = edited.enabled;
        wanted.maxSize = uint32_t(std::min<uint64_t>(edited.maxSize, UINT32_MAX));
        if (m_connection->SetCacheInfo(wanted))
        {
            CApp::Save(CApp::eRegString_FileCacheDir, wanted.folder);
            CApp::Save(CApp::eRegBool_EnableFileCache, wanted.enabled);
            CApp::Save(CApp::eRegLong_FileCacheMaxSize, long(wanted.maxSize));
            SetStatusLabel("File cache preferences updated successfully.", 0);
        }
        else
        {
            SetStatusLabel("File cache preferences update failed.", 0);
            // A failed move of the cache says why, and where the cache stayed.
            wxString message = "Failed to update preferences. Please try again.";
            if (const wxString why = m_connection->GetFileCache().GetMoveFailure(); !why.empty())
                message += "\n\n" + why;
            wxMessageDialog box(this, message, "Update Preferences Failed", wxOK | wxCENTRE | wxICON_NONE);
            box.ShowModal();
        }
    }
    // Clear Cache and Re-scan act even when the dialog is cancelled, so every view re-reads the cache. Only
    // once a new folder is in place: the Sound Library takes the folder it looks in from this call.
    if (IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary)
        library->NotifyListeners();
}
