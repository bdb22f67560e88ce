#pragma once

// The Preferences dialog: whether the local file cache is used, where its
// folder is and how large it may grow. The owner applies the edited values;
// only Clear Cache and Re-scan act on the cache at once.

#include "External/Brusk/FileSystem/File.h"

#include <wx/dialog.h>

#include <cstdint>

class wxButton;
class wxCheckBox;
class wxMouseEvent;
class wxScrollEvent;
class wxSlider;

namespace Brusk::FileManager
{
class CFileCache;
}
namespace Brusk::Widget
{
class CStaticText;
}

// "999 MB" below 1000 MiB, from there on GB with one decimal ("1.0 GB").
wxString S_FormatSize(unsigned mib);
// The user's local application-data folder followed by "Cache".
Brusk::FileSystem::CFolder S_GetDefaultCacheBaseFolder();

class CDialogPrefs : public wxDialog
{
public:
    struct SCachePrefs
    {
        bool supported = false;
        Brusk::FileSystem::CFolder folder;
        bool enabled = false;
        uint64_t currentSize = 0;  // MiB
        uint64_t maxSize = 0;      // MiB
    };

    // A slider step stands for this many MiB of maximum size.
    static constexpr unsigned kSliderStepMiB = 512;

    CDialogPrefs() = default;
    CDialogPrefs(wxWindow* parent, const SCachePrefs& prefs, Brusk::FileManager::CFileCache* cache);

    bool Create(wxWindow* parent);
    void CreateControls();
    // Read by the owner after wxID_OK.
    const SCachePrefs& GetCachePrefs() const { return m_prefs; }
    // Shows the values; without `initial` only what changed since last shown.
    void Draw(bool initial);

private:
    void OnButtonChangeLocation(wxCommandEvent&);
    void OnButtonDefault(wxCommandEvent&);
    void OnButtonClearCache(wxCommandEvent&);
    void OnButtonRescan(wxCommandEvent&);
    void OnCheckBoxCacheEnable(wxCommandEvent&);
    void OnSliderMaxSize(wxScrollEvent&);
    void OnTextClickLocation(wxMouseEvent& event);
    // Asks with `question`; on OK runs `action` on the cache and shows its new size.
    void ActOnCache(const wxString& question, const wxString& title,
                    unsigned (Brusk::FileManager::CFileCache::*action)());

    Brusk::Widget::CStaticText* m_header = nullptr;
    Brusk::Widget::CStaticText* m_notSupported = nullptr;
    Brusk::Widget::CStaticText* m_location = nullptr;
    Brusk::Widget::CStaticText* m_sizeCurrent = nullptr;
    Brusk::Widget::CStaticText* m_sizeMax = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_change = nullptr;
    wxButton* m_default = nullptr;
    wxSlider* m_slider = nullptr;
    wxCheckBox* m_enable = nullptr;
    wxButton* m_clear = nullptr;
    wxButton* m_rescan = nullptr;
    SCachePrefs m_prefs;
    Brusk::FileManager::CFileCache* m_cache = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CDialogPrefs);
    wxDECLARE_EVENT_TABLE();
};
