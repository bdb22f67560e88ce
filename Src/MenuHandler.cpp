/*
 * Works out which menu items and tool buttons are usable and sets their state. EnableSynth stores
 * the ready flag, sets the general items and then hands over to EnablePartition and
 * EnableSelectedFile for those that depend on the page or its selection. A change of page reuses
 * the stored flag. The rules join that flag with the page's SConfig and the stored support flags,
 * and the results reach the controls through the Enable and Check helpers.
 */
#include "Src/MenuHandler.h"

#include "External/Brusk/FileManager/View/Config.h"
#include "External/Brusk/FileManager/View/PartitionPage.h"

#include <wx/bookctrl.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

using Brusk::FileManager::View::SConfig;

namespace
{
// Every rule that reads the page gives false without one.
const SConfig& Flags(const Brusk::FileManager::View::IPartitionPage* page)
{
    // Static, so the returned reference stays valid after the call. Only transfersAllowed is set
    // by hand; the other flags keep the defaults of SConfig.
    static const SConfig s_none = [] {
        SConfig none;
        none.transfersAllowed = false;
        return none;
    }();
    return page ? page->GetConfig() : s_none;
}
}  // namespace

// The bar must already be attached to its frame, because the tool bar is built from
// bar->GetFrame(). No item is changed until OnInit.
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
        // The item to drop is found by position, the last but one: with 9 items that is position
        // 7. It is taken out while both device items are still present, since the count includes
        // them. Remove only detaches the item and passes ownership to the caller, hence the
        // delete.
        wxMenu* file = m_bar->GetMenu(size_t(m_bar->FindMenu("File")));
        delete file->Remove(file->FindItemByPosition(file->GetMenuItemCount() - 2));
        for (const char* item : {"ID_MENUITEM_SELECT_DEVICE", "ID_MENUITEM_DISCONNECT_DEVICE"})
            file->Destroy(XRCID(item));
    }
    // Everything that needs an instrument starts disabled and waits for the first report of a
    // connection.
    EnableSynth(false);
    EnableFocusCategory(false);
    EnableFocusSoundLibrary(false);
    EnableFocusInstrumentView(false);
}

bool CMenuHandler::Downloading() const
{
    return m_page && m_page->IsDownloading();
}

// The page is stored first because EnablePartition reads m_page. Passing the last ready value
// keeps a focus change during a busy spell from enabling commands such as format. Report null
// before a page is destroyed, as later updates call into it.
void CMenuHandler::OnPartitionFocusChange(IPartitionPage* page)
{
    m_page = page;
    EnablePartition(m_menusEnabled);
}

// The flag is stored before anything else so that later focus changes see the current state.
void CMenuHandler::EnableSynth(bool ready)
{
    m_menusEnabled = ready;
    const SConfig& flags = Flags(m_page);
    Enable("ID_MENUITEM_SOUND_DOWNLOAD", kToolSoundDown, ready && flags.transfersAllowed);
    Enable("ID_MENUITEM_BACKUP", kToolBackup, ready);
    Enable("ID_MENUITEM_RESTORE", kToolRestore, ready);
    Enable("ID_MENUITEM_SHOW_EMPTY", kToolOrganize, ready);
    for (const char* item : {"ID_MENUITEM_SELECT_ALL", "ID_MENUITEM_INVERT_SELECTION", "ID_MENUITEM_FIND"})
        Enable(item, ready);
    Enable("ID_MENUITEM_LOADONARROWKEYS", ready && flags.setFocusSupported);
    m_toolBar.ToolEnable(kToolAutoSelect, ready);
    Enable("ID_MENUITEM_EXPORT", ready && m_exportSupported);
    // Without multiple, OnInit has removed both items from the menu.
    if (m_config.multiple)
    {
        Enable("ID_MENUITEM_SELECT_DEVICE", ready);
        Enable("ID_MENUITEM_DISCONNECT_DEVICE", ready);
    }
    // Must follow the lines above: it sets the sound download item again and its value has to win.
    // With ready false during a download on a page that allows transfers, the first value is false
    // and this one true.
    EnablePartition(ready);
    // The page is tested before its selection is read, so no page counts as no selection.
    EnableSelectedFile(ready && m_page && !m_page->GetSelection().empty());
}

void CMenuHandler::EnablePartition(bool ready)
{
    const SConfig& flags = Flags(m_page);
    const bool downloading = Downloading();
    Enable("ID_MENUITEM_FORMAT", ready);
    Enable("ID_MENUITEM_CLEAN", ready && m_page && m_page->IsCleanEnabled());
    Enable("ID_MENUITEM_SPLIT_PANE", kToolDualView, ready && flags.dualViewSupported);
    Enable("ID_MENUITEM_INSPECTOR", kToolInfo,
           ready && (flags.hasDependencies || flags.hasReferences) && m_samplesSupported);
    // A running download keeps this item enabled even when ready is false, while the upload item
    // below is switched off by it.
    Enable("ID_MENUITEM_SOUND_DOWNLOAD", kToolSoundDown, (ready || downloading) && flags.transfersAllowed);
    Enable("ID_MENUITEM_SOUND_UPLOAD", kToolSoundUp, ready && flags.transfersAllowed && !downloading);
    const bool bundle = ready && m_bundleSupported && flags.hasDependencies;
    Enable("ID_MENUITEM_BUNDLE_UPLOAD", kToolBundleUp, bundle);
    Enable("ID_MENUITEM_BUNDLE_DOWNLOAD", kToolBundleDown, bundle);
    // The page may have changed, so the bundle texts are checked along with the bundle items.
    FixBundleToolTip();
}

// Knows nothing of the ready flag: the caller must fold it into hasSelection, as EnableSynth does.
void CMenuHandler::EnableSelectedFile(bool hasSelection)
{
    // When normal is true m_page is not null, which is why the lines below use the page without
    // another test.
    const bool normal = hasSelection && m_page && !m_page->IsDownloading();
    Enable("ID_MENUITEM_RENAME", kToolRename, normal && m_page->IsRenameSupported());
    Enable("ID_MENUITEM_DUPLICATE", normal && m_page->IsRenameSupported());
    // Uses hasSelection instead of normal, so a download does not rule out deleting; the page
    // decides.
    Enable("ID_MENUITEM_DELETE", kToolDelete, hasSelection && m_page && m_page->IsSelectionDeletable());
    Enable("ID_MENUITEM_REPLACE", kToolSubstitute, normal && m_page->IsSelectionReplacable() && m_samplesSupported);
    Enable("ID_MENUITEM_RELINK", kToolRelink,
           normal && m_page->IsSelectionRelinkable() && Flags(m_page).hasDependencies && m_samplesSupported);
}

// Sets just these items and leaves m_menusEnabled alone, so the next EnableSynth or
// EnablePartition works them out again from the stored state.
void CMenuHandler::OnDownloadMode()
{
    Enable("ID_MENUITEM_SELECT_ALL", true);
    Enable("ID_MENUITEM_SHOW_EMPTY", kToolOrganize, true);
    Enable("ID_MENUITEM_SOUND_DOWNLOAD", kToolSoundDown, Flags(m_page).transfersAllowed);
    Enable("ID_MENUITEM_SOUND_UPLOAD", kToolSoundUp, false);
}

// Rewords the two bundle commands when the focus moves between a song page without transfers and
// another kind of page. Without a page the last wording stays.
void CMenuHandler::FixBundleToolTip()
{
    // Starts as false, so a first page that is not a set list leaves the controls with the texts
    // they already have. Moving to a song page rewrites them once, and a second song page in a row
    // returns early.
    static bool s_lastWasSetList = false;
    if (!m_page)
        return;
    const SConfig& flags = m_page->GetConfig();
    const bool setList = flags.entityName == "song" && !flags.transfersAllowed;
    if (setList == s_lastWasSetList)
        return;
    s_lastWasSetList = setList;
    const struct
    {
        const char* item;
        EToolBar tool;
        const char* text;
    } texts[] = {
        {"ID_MENUITEM_BUNDLE_UPLOAD", kToolBundleUp,
         setList ? "Upload song(s) from instrument including used programs and their used pianos/samples to a bundle"
                 : "Upload program(s) from instrument including any used pianos/samples to a bundle"},
        {"ID_MENUITEM_BUNDLE_DOWNLOAD", kToolBundleDown,
         setList ? "Download song(s) to instrument including used programs and pianos/samples"
                 : "Download program(s) to instrument including any used pianos/samples"},
    };
    for (const auto& t : texts)
    {
        if (wxMenuItem* found = m_bar->FindItem(XRCID(t.item)))
            found->SetHelp(t.text);
        if (CToolBarButton* tool = m_toolBar.GetTool(t.tool))
            tool->SetToolTip(t.text);
    }
}

void CMenuHandler::OnDisconnect()
{
    EnableSynth(false);
    // Has to come after EnableSynth(false), which disables this item too; otherwise no other
    // device could be chosen after a disconnect.
    if (m_config.multiple)
        Enable("ID_MENUITEM_SELECT_DEVICE", true);
    if (!IsOrganizeChecked())
        return;
    SetOrganizeChecked(false);
    // A null notebook ends the loop at its first test, and pages of another type are skipped by
    // the cast.
    for (size_t i = 0; m_notebook && i < m_notebook->GetPageCount(); ++i)
        if (auto* page = dynamic_cast<IPartitionPage*>(m_notebook->GetPage(i)))
            page->SetExpanded(false);
}

// Transfer and substitute need both the open view and their stored permission, so reopening the
// view brings back what was last allowed.
void CMenuHandler::SetSoundLibraryChecked(bool checked)
{
    Check("ID_MENUITEM_SOUND_LIBRARY", kToolSoundLibrary, checked);
    Enable("ID_SNDLIB_TRANSFER", checked && m_transferToInstrumentAllowed);
    Enable("ID_SNDLIB_SUBSTITUTE", checked && m_substituteAllowed);
    Enable("ID_SNDLIB_CACHE", checked);
}

// Remembers an open view while it is unavailable. If it is checked, a call with false unchecks it
// and sets the restore flag; a second false changes nothing, as the check is already gone; true
// then checks it again and clears the flag.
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

// An item missing from the bar is skipped silently, which the device items rely on after removal;
// a misspelt name goes unnoticed for the same reason.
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

// A missing item counts as unchecked.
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
