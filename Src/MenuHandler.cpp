#include "Src/MenuHandler.h"

#include <wx/bookctrl.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

// The rules that read the current partition page give false until pages exist.
CMenuHandler::CMenuHandler(wxMenuBar* bar, wxBookCtrlBase* notebook, const CCmdLine::SConfig& config)
    : m_bar(bar), m_toolBar(bar->GetFrame()), m_notebook(notebook), m_config(config)
{
}

void CMenuHandler::OnInit()
{
    if (m_config.multiple)
        Enable("ID_MENUITEM_SELECT_DEVICE", true);
    else
    {
        wxMenu* file = m_bar->GetMenu(size_t(m_bar->FindMenu("File")));
        delete file->Remove(file->FindItemByPosition(file->GetMenuItemCount() - 2));
        for (const char* item : {"ID_MENUITEM_SELECT_DEVICE", "ID_MENUITEM_DISCONNECT_DEVICE"})
            file->Destroy(XRCID(item));
    }
    EnableSynth(false);
    EnableFocusCategory(false);
    EnableFocusSoundLibrary(false);
    EnableFocusInstrumentView(false);
}

void CMenuHandler::EnableSynth(bool ready)
{
    m_menusEnabled = ready;
    const bool transfersAllowed = false;  // a page's flag; no page yet
    const bool setFocusSupported = false;
    Enable("ID_MENUITEM_SOUND_DOWNLOAD", kToolSoundDown, ready && transfersAllowed);
    Enable("ID_MENUITEM_BACKUP", kToolBackup, ready);
    Enable("ID_MENUITEM_RESTORE", kToolRestore, ready);
    Enable("ID_MENUITEM_SHOW_EMPTY", kToolOrganize, ready);
    for (const char* item : {"ID_MENUITEM_SELECT_ALL", "ID_MENUITEM_INVERT_SELECTION", "ID_MENUITEM_FIND"})
        Enable(item, ready);
    Enable("ID_MENUITEM_LOADONARROWKEYS", ready && setFocusSupported);
    m_toolBar.ToolEnable(kToolAutoSelect, ready);
    Enable("ID_MENUITEM_EXPORT", ready && m_exportSupported);
    if (m_config.multiple)
    {
        Enable("ID_MENUITEM_SELECT_DEVICE", ready);
        Enable("ID_MENUITEM_DISCONNECT_DEVICE", ready);
    }
    EnablePartition(ready);
    EnableSelectedFile(false);
}

void CMenuHandler::EnablePartition(bool ready)
{
    // Every flag below comes from the current page's view settings; without a page all are off.
    const bool page = false;
    Enable("ID_MENUITEM_FORMAT", ready);
    Enable("ID_MENUITEM_CLEAN", ready && page);
    Enable("ID_MENUITEM_SPLIT_PANE", kToolDualView, ready && page);
    Enable("ID_MENUITEM_INSPECTOR", kToolInfo, ready && page && m_samplesSupported);
    Enable("ID_MENUITEM_SOUND_DOWNLOAD", kToolSoundDown, ready && page);
    Enable("ID_MENUITEM_SOUND_UPLOAD", kToolSoundUp, ready && page);
    const bool bundle = ready && m_bundleSupported && page;
    Enable("ID_MENUITEM_BUNDLE_UPLOAD", kToolBundleUp, bundle);
    Enable("ID_MENUITEM_BUNDLE_DOWNLOAD", kToolBundleDown, bundle);
}

void CMenuHandler::EnableSelectedFile(bool hasSelection)
{
    const bool page = false;
    const bool normal = hasSelection && page;
    Enable("ID_MENUITEM_RENAME", kToolRename, normal);
    Enable("ID_MENUITEM_DUPLICATE", normal);
    Enable("ID_MENUITEM_DELETE", kToolDelete, normal);
    Enable("ID_MENUITEM_REPLACE", kToolSubstitute, normal && m_samplesSupported);
    Enable("ID_MENUITEM_RELINK", kToolRelink, normal && m_samplesSupported);
}

void CMenuHandler::OnDisconnect()
{
    EnableSynth(false);
    if (m_config.multiple)
        Enable("ID_MENUITEM_SELECT_DEVICE", true);
    if (IsOrganizeChecked())
        SetOrganizeChecked(false);
}

void CMenuHandler::SetSoundLibraryChecked(bool checked)
{
    Check("ID_MENUITEM_SOUND_LIBRARY", kToolSoundLibrary, checked);
    Enable("ID_SNDLIB_TRANSFER", checked && m_transferToInstrumentAllowed);
    Enable("ID_SNDLIB_SUBSTITUTE", checked && m_substituteAllowed);
    Enable("ID_SNDLIB_CACHE", checked);
}

void CMenuHandler::EnableViewSoundLibrary(bool available)
{
    if (!available && IsSoundLibraryChecked())
    {
        m_restoreSoundLibraryCheck = true;
        SetSoundLibraryChecked(false);
    }
    else if (available && m_restoreSoundLibraryCheck)
    {
        SetSoundLibraryChecked(true);
        m_restoreSoundLibraryCheck = false;
    }
    Enable("ID_MENUITEM_SOUND_LIBRARY", kToolSoundLibrary, available);
}

void CMenuHandler::EnableTransferToInstrument(bool allowed)
{
    m_transferToInstrumentAllowed = allowed;
    Enable("ID_SNDLIB_TRANSFER", allowed);
}

void CMenuHandler::EnableSubstituteSelectedSound(bool allowed)
{
    m_substituteAllowed = allowed;
    Enable("ID_SNDLIB_SUBSTITUTE", allowed);
}

void CMenuHandler::Enable(const char* item, bool enable)
{
    if (wxMenuItem* found = m_bar->FindItem(XRCID(item)))
        found->Enable(enable);
}

void CMenuHandler::Enable(const char* item, EToolBar tool, bool enable)
{
    Enable(item, enable);
    m_toolBar.ToolEnable(tool, enable);
}

bool CMenuHandler::IsChecked(const char* item) const
{
    const wxMenuItem* found = m_bar->FindItem(XRCID(item));
    return found && found->IsChecked();
}

void CMenuHandler::Check(const char* item, EToolBar tool, bool checked)
{
    if (wxMenuItem* found = m_bar->FindItem(XRCID(item)))
        found->Check(checked);
    if (tool != kToolCnt)
        m_toolBar.ToolCheck(tool, checked);
}
