/*
 * Edits a private copy of the cache settings: each handler changes m_prefs and calls Draw(false),
 * which updates only the controls whose value differs from the one last shown. Nothing is handed
 * back until the owner reads the copy. Clearing and re-scanning go through ActOnCache and work on
 * the cache itself, which may be null. When a control is missing from the resource, all control
 * pointers are null and Draw does nothing.
 */
#include "Src/Dialog/DialogPrefs.h"

#include "External/Brusk/FileCache/FileCache.h"
#include "External/Brusk/Platform/Desktop.h"
#include "External/Brusk/Widget/StaticText.h"
#include "Src/Dialog/Controls.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/xrc/xmlres.h>

wxString S_FormatSize(unsigned mib)
{
    if (mib < 1000)
        return wxString::Format("%d MB", int(mib));
    return wxString::Format("%.1f GB", mib / 1024.0);
}

Brusk::FileSystem::CFolder S_GetDefaultCacheBaseFolder()
{
    return Brusk::FileManager::CFileCache::S_GetDefaultCacheBaseFolder();
}

wxIMPLEMENT_DYNAMIC_CLASS(CDialogPrefs, wxDialog);

wxBEGIN_EVENT_TABLE(CDialogPrefs, wxDialog)
    EVT_BUTTON(XRCID("ID_BUTTON_LOCATION"), CDialogPrefs::OnButtonChangeLocation)
    EVT_BUTTON(XRCID("ID_BUTTON_DEFAULT"), CDialogPrefs::OnButtonDefault)
    EVT_BUTTON(XRCID("ID_BUTTON_CLEAR_CACHE"), CDialogPrefs::OnButtonClearCache)
    EVT_BUTTON(XRCID("ID_BUTTON_RESCAN_CACHE"), CDialogPrefs::OnButtonRescan)
    EVT_CHECKBOX(XRCID("ID_CHECKBOX_CACHE_ENABLE"), CDialogPrefs::OnCheckBoxCacheEnable)
    EVT_COMMAND_SCROLL(XRCID("ID_SLIDER_SIZE_MAX"), CDialogPrefs::OnSliderMaxSize)
wxEND_EVENT_TABLE()

CDialogPrefs::CDialogPrefs(wxWindow* parent, const SCachePrefs& prefs, Brusk::FileManager::CFileCache* cache)
    : m_prefs(prefs), m_cache(cache)
{
    Create(parent);
}

bool CDialogPrefs::Create(wxWindow* parent)
{
    // Keeps command events of the controls from travelling on to the parent window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    // The parent must be set before the controls are made, because LoadResourceDialog takes it
    // from GetParent().
    SetParent(parent);
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    // Widens the fitted dialog by 150 pixels and makes that its minimum, so the user can't shrink
    // it below this size.
    const wxSize wider = GetSize() + wxSize(150, 0);
    SetSize(wider);
    SetMinSize(wider);
    Layout();
    Centre(wxBOTH);
    return true;
}

void CDialogPrefs::CreateControls()
{
    LoadResourceDialog(*this, "ID_DIALOG_PREFS", "ID_BUTTON_OK", wxID_OK, wxID_CANCEL);
    m_header = FindResourceControl<Brusk::Widget::CStaticText>(*this, "ID_TEXT_FILE_CACHE_HEADER");
    m_notSupported = FindResourceControl<Brusk::Widget::CStaticText>(*this, "ID_TEXT_NOT_SUPPORTED");
    m_location = FindResourceControl<Brusk::Widget::CStaticText>(*this, "ID_TEXT_LOCATION");
    m_sizeCurrent = FindResourceControl<Brusk::Widget::CStaticText>(*this, "ID_TEXT_SIZE_CURRENT");
    m_sizeMax = FindResourceControl<Brusk::Widget::CStaticText>(*this, "ID_TEXT_SIZE_MAX");
    m_ok = FindResourceControl<wxButton>(*this, "ID_BUTTON_OK");
    m_change = FindResourceControl<wxButton>(*this, "ID_BUTTON_LOCATION");
    m_default = FindResourceControl<wxButton>(*this, "ID_BUTTON_DEFAULT");
    m_slider = FindResourceControl<wxSlider>(*this, "ID_SLIDER_SIZE_MAX");
    m_enable = FindResourceControl<wxCheckBox>(*this, "ID_CHECKBOX_CACHE_ENABLE");
    m_clear = FindResourceControl<wxButton>(*this, "ID_BUTTON_CLEAR_CACHE");
    m_rescan = FindResourceControl<wxButton>(*this, "ID_BUTTON_RESCAN_CACHE");
    // One missing control drops them all. That way m_enable alone tells Draw whether the other
    // pointers may be used.
    if (!m_header || !m_notSupported || !m_location || !m_sizeCurrent || !m_sizeMax || !m_ok || !m_change ||
        !m_default || !m_slider || !m_enable || !m_clear || !m_rescan)
    {
        // Without its resource the dialog shows nothing; Draw then has nothing to fill.
        m_header = m_notSupported = m_location = m_sizeCurrent = m_sizeMax = nullptr;
        m_ok = m_change = m_default = m_clear = m_rescan = nullptr;
        m_slider = nullptr;
        m_enable = nullptr;
        return;
    }

    m_header->SetBold(true);
    m_header->IncSize(4);
    m_notSupported->SetBold(true);
    m_notSupported->Hide();
    // Bound on the control itself, since mouse events, unlike command events, don't travel up to
    // the dialog's event table.
    m_location->Bind(wxEVT_LEFT_DOWN, &CDialogPrefs::OnTextClickLocation, this);
    // Clearing and re-scanning act on the cache itself; without one there is nothing to act on.
    m_clear->Enable(m_cache != nullptr);
    m_rescan->Enable(m_cache != nullptr);

    Layout();
    Draw(true);
}

void CDialogPrefs::Draw(bool initial)
{
    // Shared by all instances of the dialog, so it may still hold what an earlier one showed. The
    // first Draw of a new dialog therefore has to pass `initial`, which writes every control and
    // refreshes every remembered value.
    static SCachePrefs s_last;
    if (!m_enable)
        return;
    if (initial || m_prefs.enabled != s_last.enabled)
    {
        m_enable->SetValue(m_prefs.enabled);
        s_last.enabled = m_prefs.enabled;
    }
    if (initial || m_prefs.folder.GetFullPath() != s_last.folder.GetFullPath())
    {
        s_last.folder = m_prefs.folder;
        m_location->SetLabel(m_prefs.folder.GetFullPath());
    }
    if (initial || m_prefs.currentSize != s_last.currentSize)
    {
        s_last.currentSize = m_prefs.currentSize;
        m_sizeCurrent->SetLabel(S_FormatSize(unsigned(m_prefs.currentSize)));
    }
    if (initial || m_prefs.maxSize != s_last.maxSize)
    {
        s_last.maxSize = m_prefs.maxSize;
        m_sizeMax->SetLabel(S_FormatSize(unsigned(m_prefs.maxSize)));
        // The division rounds down: 1300 MiB puts the slider at 2, while the label still says "1.3
        // GB". The exact value stays in m_prefs until the slider is moved.
        m_slider->SetValue(int(m_prefs.maxSize / kSliderStepMiB));
    }
    // Runs on each Draw, after the normal updates, so that the box ends up unticked whatever
    // m_prefs.enabled says; that field itself is left alone. With OK disabled the dialog can only
    // be cancelled. Clear and re-scan aren't in the list, as their state depends on m_cache.
    if (!m_prefs.supported)
    {
        m_notSupported->Show();
        m_enable->SetValue(false);
        for (wxWindow* control : {static_cast<wxWindow*>(m_enable), static_cast<wxWindow*>(m_slider),
                                  static_cast<wxWindow*>(m_ok), static_cast<wxWindow*>(m_change),
                                  static_cast<wxWindow*>(m_default)})
            control->Disable();
        Layout();
    }
}

void CDialogPrefs::OnCheckBoxCacheEnable(wxCommandEvent&)
{
    m_prefs.enabled = m_enable->GetValue();
    Draw(false);
}

void CDialogPrefs::OnSliderMaxSize(wxScrollEvent&)
{
    // Position 4 means 2048 MiB. The cast comes before the multiplication so that it is done in 64
    // bits.
    m_prefs.maxSize = uint64_t(m_slider->GetValue()) * kSliderStepMiB;
    Draw(false);
}

void CDialogPrefs::OnButtonDefault(wxCommandEvent&)
{
    // Changes only the edited copy; the folder takes effect when the owner applies it.
    m_prefs.folder = S_GetDefaultCacheBaseFolder();
    Draw(false);
}

void CDialogPrefs::OnButtonChangeLocation(wxCommandEvent&)
{
    wxDirDialog dialog(this, "Please select a new folder for the file cache", m_prefs.folder.GetFullPath(),
                       wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_prefs.folder = Brusk::FileSystem::CFolder(dialog.GetPath());
    Draw(false);
}

// Common path of the two cache buttons; the member pointer is the only thing that differs in what
// they do. The count the action returns is dropped, and the size is read anew from the cache
// instead. Cancelling leaves both the cache and the display as they were.
void CDialogPrefs::ActOnCache(const wxString& question, const wxString& title,
                              unsigned (Brusk::FileManager::CFileCache::*action)())
{
    if (!m_cache)
        return;
    wxMessageDialog ask(this, question, title, wxOK | wxCANCEL);
    if (ask.ShowModal() != wxID_OK)
        return;
    (m_cache->*action)();
    m_prefs.currentSize = m_cache->GetCurrentSize();
    Draw(false);
}

void CDialogPrefs::OnButtonClearCache(wxCommandEvent&)
{
    ActOnCache("Do you want to clear the cache? It will remove all temporary files from the local disk.",
               "Clear Cache", &Brusk::FileManager::CFileCache::Clear);
}

void CDialogPrefs::OnButtonRescan(wxCommandEvent&)
{
    ActOnCache("Do you want to re-scan the cache?", "Re-scan Cache",
               &Brusk::FileManager::CFileCache::ReScanCacheDirectory);
}

void CDialogPrefs::OnTextClickLocation(wxMouseEvent& event)
{
    // Opens the folder now shown, even if that choice hasn't been confirmed with OK.
    IDesktop::S_Get().OpenWithDefaultApplication(m_prefs.folder.GetFullPath());
    // Lets the control's own handling of the click go on.
    event.Skip();
}
