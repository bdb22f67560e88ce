/*
 * Takes reports about the connection, the focused page and the selection, and offers the view
 * switches to the rest of the program. Call OnInit once before reporting any state. The support
 * setters only store their value, so set them before OnConnect or OnReady, which apply them to the
 * controls. View switches are read from the menu items, with no second copy kept here.
 */
#pragma once

// Keeps the menu bar and the tool bar in step with the program's state, and
// holds the check marks of the view items, which are the view state itself.

#include "Src/CmdLine.h"
#include "Src/Seams.h"
#include "Src/ToolBar.h"

class wxMenuBar;
class wxBookCtrlBase;

// Implements ISoundLibraryMenu, through which the transfer and substitute permissions can be set
// without knowledge of this class.
class CMenuHandler : public Brusk::FileManager::View::ISoundLibraryMenu
{
public:
    using IPartitionPage = Brusk::FileManager::View::IPartitionPage;

    CMenuHandler(wxMenuBar* bar, wxBookCtrlBase* notebook, const CCmdLine::SConfig& config);

    // Not repeatable: without multiple, a second call would remove one more item from the File
    // menu.
    void OnInit();
    void OnConnect() { EnableSynth(true); }
    void OnReady() { EnableSynth(true); }
    // Leaves the check marks as they are, whereas OnDisconnect also clears the organize mark.
    void OnBusy() { EnableSynth(false); }
    void OnDisconnect();
    // The page that has the focus; null without one.
    void OnPartitionFocusChange(IPartitionPage* page);
    IPartitionPage* GetCurrentPage() const { return m_page; }
    void OnDownloadMode();

    void EnableSynth(bool ready);
    void EnablePartition(bool ready);
    void EnableSelectedFile(bool hasSelection);
    void FixBundleToolTip();
    // The three focus items are independent of the ready flag: after OnInit they change only
    // through these calls.
    void EnableFocusCategory(bool enable) { Enable("ID_MENUITEM_FOCUS_CATEGORY", enable); }
    void EnableFocusSoundLibrary(bool enable) { Enable("ID_MENUITEM_FOCUS_SOUND_LIB", enable); }
    void EnableFocusInstrumentView(bool enable) { Enable("ID_MENUITEM_FOCUS_INSTRUMENT", enable); }
    void EnableViewSoundLibrary(bool available);
    void EnableTransferToInstrument(bool allowed) override;
    void EnableSubstituteSelectedSound(bool allowed) override;

    // Takes effect at the next EnableSynth, not at once.
    void SetExportSupported(bool supported) { m_exportSupported = supported; }
    // Takes effect at the next EnablePartition, which EnableSynth also runs.
    void SetBundleSupported(bool supported) { m_bundleSupported = supported; }
    void SetSamplesSupported(bool supported) { m_samplesSupported = supported; }
    bool IsExportSupported() const { return m_exportSupported; }
    bool IsBundleSupported() const { return m_bundleSupported; }

    bool IsSplitPaneChecked() const { return IsChecked("ID_MENUITEM_SPLIT_PANE"); }
    void SetSplitPaneChecked(bool checked) { Check("ID_MENUITEM_SPLIT_PANE", kToolDualView, checked); }
    bool IsOrganizeChecked() const { return IsChecked("ID_MENUITEM_SHOW_EMPTY"); }
    void SetOrganizeChecked(bool checked) { Check("ID_MENUITEM_SHOW_EMPTY", kToolOrganize, checked); }
    bool IsLoadOnArrowKeysChecked() const { return IsChecked("ID_MENUITEM_LOADONARROWKEYS"); }
    void SetLoadOnArrowKeysChecked(bool checked) { Check("ID_MENUITEM_LOADONARROWKEYS", kToolAutoSelect, checked); }
    bool IsInspectorChecked() const { return IsChecked("ID_MENUITEM_INSPECTOR"); }
    void SetInspectorChecked(bool checked) { Check("ID_MENUITEM_INSPECTOR", kToolInfo, checked); }
    bool IsSoundLibraryChecked() const { return IsChecked("ID_MENUITEM_SOUND_LIBRARY"); }
    void SetSoundLibraryChecked(bool checked);
    bool IsDownloadsChecked() const { return IsChecked("ID_MENUITEM_DOWNLOADS"); }
    // This view has a menu item but no tool button, hence kToolCnt.
    void SetDownloadsChecked(bool checked) { Check("ID_MENUITEM_DOWNLOADS", kToolCnt, checked); }

    bool IsMenusEnabled() const { return m_menusEnabled; }
    CToolBar& GetToolBar() { return m_toolBar; }

private:
    void Enable(const char* item, bool enable);
    void Enable(const char* item, EToolBar tool, bool enable);
    bool IsChecked(const char* item) const;
    // kToolCnt names no tool.
    void Check(const char* item, EToolBar tool, bool checked);
    bool Downloading() const;

    // Not owned, like the notebook and the page below.
    wxMenuBar* m_bar;
    CToolBar m_toolBar;
    wxBookCtrlBase* m_notebook;
    CCmdLine::SConfig m_config;
    IPartitionPage* m_page = nullptr;
    // The last value given to EnableSynth, reused when the focus changes.
    bool m_menusEnabled = false;
    bool m_exportSupported = false;
    bool m_bundleSupported = false;
    bool m_samplesSupported = false;
    // True while the Sound Library view was closed only because it became unavailable.
    bool m_restoreSoundLibraryCheck = false;
    // Kept apart from the item's state so that it outlasts closing the view.
    bool m_transferToInstrumentAllowed = false;
    bool m_substituteAllowed = false;
};
