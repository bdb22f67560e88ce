// The update banner, which offers newer installers of the program and of the
// connected instrument's OS from the online catalogue, and the welcome
// message shown while nothing else fills the window.
#include "Src/FrmMain.h"

#include "External/Brusk/Application/Application.h"
#include "External/Brusk/FileManager/View/Inspector.h"
#include "External/Brusk/Platform/Desktop.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Widget/Appearance.h"
#include "External/Brusk/Widget/Geometry.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

namespace
{
// True once the user closes the banner or S_SetUpdateMessageDismissed says so.
// CheckIfApplicationNeedsUpdate then returns before looking at anything, so neither a catalogue
// update nor a finished download brings the banner back. The flag belongs to the file, not to one
// frame.
bool s_updateMessageHasBeenDismissed = false;

// Black or white at alpha 8 of 255, about 3 percent. SetColors mixes the tint into the frame's
// background itself and gives the panel an opaque colour.
const wxColour kNotebookButtonPanelBackgroundLight(0, 0, 0, 8);
const wxColour kNotebookButtonPanelBackgroundDark(255, 255, 255, 8);

bool IsHttps(const wxString& url)
{
    return url.Lower().StartsWith("https://");
}

// Looked up at each use rather than kept, and possibly null, so callers test the result.
IShellSoundLibrary* BannerLibrary()
{
    return SShellSeams::S_Get().soundLibrary;
}

// The installer record the banner offers or fetches for updateKind.
Brusk::SoundLibrary::ApplicationInfo OfferedRecord(IShellSoundLibrary& library, bool instrument)
{
    if (!instrument)
        return library.LatestKorvaloInfo();
    return library.InstrumentInstallerInfo(long(Brusk::Product::Get()->GetCaps().id));
}
}  // namespace

wxString getDownloadFilePath(const wxString& url)
{
    // An empty path is the refusal: the update check then makes no offer and the update button
    // does nothing.
    if (!IsHttps(url))
        return wxString();
    const wxString name = Brusk::SoundLibrary::fileNameFromUrl(url);
    // The name comes from the catalogue's address. A separator or ".." could lead out of the
    // downloads folder, and a zero character could cut the path short in system calls.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != wxString::npos ||
        name.find(wxUniChar(0)) != wxString::npos)
        return wxString();
    return wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Downloads) + "/" + name;
}

void CFrmMain::S_SetUpdateMessageDismissed(bool dismissed)
{
    s_updateMessageHasBeenDismissed = dismissed;
}

void CFrmMain::SetupWelcomeMessage()
{
    auto* title = new wxStaticText(m_welcomePanel, wxID_ANY, "Welcome to Korvalo");
    wxFont titleFont = m_welcomePanel->GetFont();
    titleFont.SetPointSize(20);
    titleFont.MakeBold();
    title->SetFont(titleFont);
    auto* subtitle =
        new wxStaticText(m_welcomePanel, wxID_ANY, "Connect an instrument or open the Sound Library to get started");
    wxFont subtitleFont = m_welcomePanel->GetFont();
    subtitleFont.SetPointSize(14);
    subtitle->SetFont(subtitleFont);

    wxSizer* sizer = m_welcomePanel->GetSizer();
    // A sizer already set on the panel is reused, because setting a new one would delete it.
    if (!sizer)
        m_welcomePanel->SetSizer(sizer = new wxBoxSizer(wxVERTICAL));
    // This stretch spacer and the one after the subtitle share the spare height equally, which
    // centres the two lines vertically.
    sizer->AddStretchSpacer();
    sizer->Add(title, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->AddSpacer(Brusk::Widget::CCoord(15));
    sizer->Add(subtitle, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->AddStretchSpacer();
    // The message stays hidden for the first second; OnWelcomeDelay then sets the flag that
    // UpdateWelcomeMessageVisibility requires.
    m_welcomeTimer.StartOnce(1000);
}

void CFrmMain::OnWelcomeDelay(wxTimerEvent&)
{
    m_welcomeDelayElapsed = true;
    UpdateWelcomeMessageVisibility();
    Layout();
    RefreshUI();
}

void CFrmMain::UpdateWelcomeMessageVisibility()
{
    // The library panel and the notebook take precedence over the message. The notebook is judged
    // by its parent, which MyOnDownloadLog shows and hides along with it.
    if (!m_welcomeDelayElapsed || m_soundLibraryPanel->IsShown() || m_notebook->GetParent()->IsShown())
        m_welcomePanel->Hide();
    else
    {
        const bool show = !m_downloadLogPanel->IsShown();
        m_welcomePanel->Show(show);
        if (show)
        {
            m_inspectorPanel->Hide();
            return;
        }
    }
    // With no welcome message, the inspector's panel follows the inspector's own shown flag, which
    // MyOnInspector sets.
    m_inspectorPanel->Show(m_inspector->IsShown());
}

void CFrmMain::ShowUpdateOffer(const wxString& text, const wxString& path, const wxString& historyUrl,
                               const wxString& what, int fetchKind)
{
    // Whether the file is already on disk decides the button: fetchKind 1 stays 1 (download) or
    // becomes 2 (install), and 3 likewise becomes 4. OnButtonUpdate acts on that number.
    const bool fetched = wxFileName::FileExists(path);
    m_updateKind = fetched ? fetchKind + 1 : fetchKind;
    const wxString tip = wxString::Format(fetched ? "Launch %s installer" : "Download %s installer", what);
    m_updateButton->SetLabel(fetched ? "Install" : "Download");
    m_updateButton->SetToolTip(tip);
    m_updateButton->SetHelpText(tip);
    m_updateLink->SetURL(IsHttps(historyUrl) ? historyUrl : wxString());
    m_updateText->SetLabel(text);
    SetUpdateMessageColors();
    m_updatePanel->Show();
    RefreshUI();
}

void CFrmMain::CheckIfApplicationNeedsUpdate()
{
    if (s_updateMessageHasBeenDismissed || !m_updatePanel)
        return;
    IShellSoundLibrary* library = BannerLibrary();
    // The window is laid out again only if the banner was really showing.
    const auto hide = [this] {
        if (m_updatePanel->IsShown())
        {
            m_updatePanel->Hide();
            RefreshUI();
        }
    };
    // Kinds 0 to 2 mean no offer or one for the program. A standing instrument offer, 3 or 4,
    // skips this check.
    if (m_updateKind <= 2)
    {
        const Brusk::CApplication* app = Brusk::CApplication::S_Get();
        const auto record = library ? library->LatestKorvaloInfo() : Brusk::SoundLibrary::ApplicationInfo();
        const wxString path = getDownloadFilePath(record.urlMac);
        // An address that gives no safe place in the downloads folder offers nothing.
        if (app && record.version > int64_t(app->GetVersion()) && !path.empty())
            ShowUpdateOffer(wxString::Format("Update available: Korvalo version %.2f", double(record.version) / 100),
                            path, record.urlUpdateHistory, "Korvalo", 1);
        else
            hide();
    }
    // An offer for the program holds the banner, so the instrument's is not considered.
    if (m_updateKind == 1 || m_updateKind == 2)
        return;
    // An instrument offer makes no sense without its instrument. Going back to 0 also lets the
    // next check consider the program again.
    if (!IsConnected() || !library)
    {
        m_updateKind = 0;
        hide();
        return;
    }
    const Brusk::Product::CProductBase* model = Brusk::Product::Get();
    const auto record = OfferedRecord(*library, true);
    const wxString path = getDownloadFilePath(record.urlMac);
    if (model && record.version > int64_t(model->GetCaps().osVersion) && !path.empty())
        ShowUpdateOffer(wxString::Format("Update available: %s OS version %.2f", model->GetName(),
                                         double(record.version) / 100),
                        path, record.urlUpdateHistory, model->GetName() + " OS", 3);
    else
        hide();
}

void CFrmMain::OnButtonUpdate(wxCommandEvent&)
{
    IShellSoundLibrary* library = BannerLibrary();
    if (m_updateKind == 0 || !library)
        return;
    const bool instrument = m_updateKind >= 3;
    // The instrument may have been unplugged since the offer appeared, and its record is looked up
    // by the connected product's id.
    if (instrument && !IsConnected())
    {
        wxMessageBox("Please connect instrument and then try again", "Error", wxOK | wxCENTRE, this);
        return;
    }
    // Record and path are worked out afresh at the click, by the same steps as in the check.
    const auto record = OfferedRecord(*library, instrument);
    const wxString path = getDownloadFilePath(record.urlMac);
    if (path.empty())
        return;
    if (m_updateKind == 1 || m_updateKind == 3)
        library->RequestDownloadToDestination(path, record.urlMac, this);
    else
        OfferInstall(path, instrument ? "Install OS Update" : "Install Application Update");
}

void CFrmMain::OfferInstall(const wxString& path, const wxString& title)
{
    // Nothing downloaded is opened unchecked; the check at shut-down stays as well.
    if (!IDesktop::S_Get().IsInstallerSignatureValid(path))
    {
        wxMessageBox("The downloaded installer could not be verified and was not opened.", title,
                     wxOK | wxICON_WARNING, this);
        return;
    }
    if (wxMessageBox("Do you want to exit Korvalo and launch the installer?", title, wxOK | wxCANCEL | wxICON_QUESTION,
                     this) != wxOK)
        return;
    // Stored before OnClose runs, so that the closing code can already find it.
    PendingInstallerPath() = path;
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, GetId());
    close.SetEventObject(this);
    close.SetCanVeto(true);
    OnClose(close);
}

void CFrmMain::OnButtonDismissUpdate(wxCommandEvent&)
{
    // The flag only stops later checks, so the panel has to be hidden here as well.
    s_updateMessageHasBeenDismissed = true;
    m_updatePanel->Hide();
    RefreshUI();
}

void CFrmMain::SetUpdateMessageColors()
{
    const bool dark = Brusk::Widget::IAppearance::S_Get().IsDark();
    const wxColour background = dark ? wxColour(84, 84, 84) : wxColour(255, 224, 139);
    const wxColour text = dark ? wxColour(191, 191, 191) : wxColour(64, 64, 64);
    m_updatePanel->SetBackgroundColour(background);
    m_updateLink->SetNormalColour(text);
    m_updateLink->SetHoverColour(text);
    m_updateLink->SetVisitedColour(text);
    m_updateLink->SetForegroundColour(text);
    m_updatePanel->Refresh();
}

void CFrmMain::SetColors()
{
    // A hidden banner can wait, because ShowUpdateOffer sets the colours each time before showing
    // it.
    if (m_updatePanel && m_updatePanel->IsShown())
        SetUpdateMessageColors();
    const wxColour over = Brusk::Widget::IAppearance::S_Get().IsDark() ? kNotebookButtonPanelBackgroundDark
                                                                       : kNotebookButtonPanelBackgroundLight;
    const wxColour under = GetBackgroundColour();
    const double alpha = over.Alpha() / 255.0;
    // Each channel moves about 3 percent towards the tint: a dark background of 40 becomes about
    // 46, a light one of 240 about 232.
    m_tabButtonPanel->SetBackgroundColour(wxColour(wxColour::AlphaBlend(over.Red(), under.Red(), alpha),
                                                   wxColour::AlphaBlend(over.Green(), under.Green(), alpha),
                                                   wxColour::AlphaBlend(over.Blue(), under.Blue(), alpha)));
    m_tabButtonPanel->Refresh();
}

void CFrmMain::OnSoundLibraryUpdated()
{
    // Queued to the main thread's event loop, because the check changes windows.
    CallAfter([this] {
        CheckIfApplicationNeedsUpdate();
        if (IShellSoundLibrary* library = BannerLibrary())
            library->UpdateInstrumentList();
    });
}

void CFrmMain::OnDownloadResult(const wxString&, Brusk::SoundLibrary::ISoundLibraryListener::DownloadResult)
{
    // The result itself is not used. The new check looks for the file on disk, and if it is there
    // the button turns from "Download" to "Install".
    CallAfter([this] { CheckIfApplicationNeedsUpdate(); });
}
