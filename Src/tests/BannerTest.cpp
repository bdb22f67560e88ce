// The update banner over a catalogue face of the test's own, its buttons, the
// colours of the banner and the tab strip, and the welcome message.
#include "Src/tests/MainWindowFixture.h"
#include "Src/tests/RecordingPage.h"

#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Widget/tests/TestAppearance.h"
#include "tests/support/ModalHook.h"

#include <wx/button.h>
#include <wx/ffile.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>

#include <thread>

namespace FrmMainTests
{
using Brusk::SoundLibrary::ApplicationInfo;

// Versions are whole numbers a hundred times the printed one: 915 is shown as 9.15 and 402 as
// 4.02.
inline ApplicationInfo InstallerRecord(int64_t version, const char* url)
{
    ApplicationInfo info;
    info.version = version;
    info.urlMac = url;
    info.urlUpdateHistory = "https://example.com/history";
    return info;
}

// Gives each test a catalogue whose records it can set, a downloads folder to put installers in,
// and helpers that read the banner and press its buttons. A test sets the records, calls Start and
// then compares Shown and the update kind.
class UpdateBanner : public MainWindow
{
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        // The dismissal is static and outlasts a window, so it is cleared before and after each
        // test to keep one test from hiding the banner of the next.
        CFrmMain::S_SetUpdateMessageDismissed(false);
        downloads = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Downloads);
        // Creates missing parent folders as well, so the installers can be written at once.
        wxFileName::Mkdir(downloads, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        CFrmMain::S_SetUpdateMessageDismissed(false);
        // The catalogue stays alive through the base class's TearDown and is released only
        // afterwards.
        library.reset();
    }
    template <typename T>
    T* Find(const char* name)
    {
        // Gives null when the control is absent or of another class. Callers use the result
        // directly, so the name and type must match the resource.
        return wxDynamicCast(frame->FindWindow(wxXmlResource::GetXRCID(name)), T);
    }
    wxWindow* Banner() { return frame->FindWindow(wxXmlResource::GetXRCID("ID_PANEL_UPDATE_MESSAGE")); }
    // "text | button" while the banner shows, else "hidden".
    std::string Shown()
    {
        if (!Banner()->IsShown())
            return "hidden";
        return Find<wxStaticText>("ID_UPDATE_MESSAGE_TEXT")->GetLabel().utf8_string() + " | " +
               Find<wxButton>("ID_UPDATE_BUTTON")->GetLabel().utf8_string();
    }
    void Press(const char* button)
    {
        // The event goes straight to the frame, without the button, so it also works while the
        // banner is hidden.
        wxCommandEvent click(wxEVT_BUTTON, wxXmlResource::GetXRCID(button));
        frame->GetEventHandler()->ProcessEvent(click);
    }
    // An installer file in the downloads folder, removed with the test.
    void PutInstaller(const wxString& name)
    {
        const wxString path = downloads + "/" + name;
        wxFFile(path, "w").Write("installer");
        // Noted for removal, both between table rows and at the end of the test.
        made.push_back(path);
    }
    bool PlugVorta() { return Plug(SimInstrument::MakeVorta4Persona(1), 4); }
    std::string ModelName() { return Brusk::Product::Get()->GetName().utf8_string(); }

    CTempHome home;
    wxString downloads;
    std::unique_ptr<CCatalogueLibrary> library = std::make_unique<CCatalogueLibrary>();
    std::unique_ptr<CRecordingViews> views = std::make_unique<CRecordingViews>();
    // Removes the files in its destructor, so they also go when a failed ASSERT leaves the test
    // early. It offers push_back so that it fills like a plain vector.
    struct SRemove
    {
        std::vector<wxString> paths;
        void push_back(const wxString& p) { paths.push_back(p); }
        ~SRemove()
        {
            for (const wxString& p : paths)
                wxRemoveFile(p);
        }
    } made;
};

// Checks which addresses yield a local path. Only https is accepted, in either case of letters,
// and the last part of the address becomes the file name. Names of dots, names with backslashes
// and an address without a name give an empty path.
TEST_F(UpdateBanner, DownloadPathIsAPlainFileInTheDownloadsFolder)
{
    const struct
    {
        const char* url;
        const char* name;  // empty: no path
    } rows[] = {
        {"https://example.com/get/Korvalo-9.15.run", "Korvalo-9.15.run"},
        {"HTTPS://example.com/get/Korvalo.run", "Korvalo.run"},
        {"https://example.com/get/Korvalo/", "Korvalo"},
        {"http://example.com/get/Korvalo.run", ""},
        {"ftp://example.com/Korvalo.run", ""},
        {"/home/user/Korvalo.run", ""},
        {"https://example.com/get/..", ""},
        {"https://example.com/get/../", ""},
        {"https://example.com/get/.", ""},
        {"https://example.com/get/a\\..\\..\\x.run", ""},
        {"https://", ""},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.url);
        const wxString path = getDownloadFilePath(r.url);
        if (!*r.name)
        {
            EXPECT_TRUE(path.empty()) << path;
            continue;
        }
        EXPECT_EQ(path, downloads + "/" + r.name);
        // Compares the folder on its own, so a name that led out of the downloads folder would
        // fail here.
        EXPECT_EQ(wxFileName(path).GetPath(), wxFileName::DirName(downloads).GetPath());
    }
}

// Walks through the conditions for an offer. A newer program comes before a newer instrument
// system, the latter needs a connected instrument, and a dismissal hides both. An installer
// already in the downloads folder turns Download into Install.
TEST_F(UpdateBanner, OfferByCatalogueInstallersInstrumentAndDismissal)
{
    const char* program = "https://example.com/get/Korvalo-9.15.run";
    const char* os = "https://example.com/get/Vorta-OS.bin";
    const struct
    {
        const char* name;
        int64_t programVersion;
        const char* programUrl;
        int64_t osVersion;  // the instrument runs 3.01
        bool connected;
        const char* present;  // installer already in the downloads folder
        bool dismissed;
        std::string shown;  // "%s" stands for the model's name
        // As the rows show: 0 no offer, 1 and 2 download and install the program, 3 and 4 download
        // and install the instrument's system.
        int kind;
    } rows[] = {
        {"newer program", 915, program, 0, false, "", false, "Update available: Korvalo version 9.15 | Download", 1},
        {"same program", 914, program, 0, false, "", false, "hidden", 0},
        {"program fetched", 915, program, 0, false, "Korvalo-9.15.run", false,
         "Update available: Korvalo version 9.15 | Install", 2},
        {"program over OS", 915, program, 400, true, "", false, "Update available: Korvalo version 9.15 | Download", 1},
        {"newer OS", 914, program, 402, true, "", false, "Update available: %s OS version 4.02 | Download", 3},
        {"OS fetched", 914, program, 402, true, "Vorta-OS.bin", false, "Update available: %s OS version 4.02 | Install",
         4},
        {"same OS", 914, program, 301, true, "", false, "hidden", 0},
        {"OS unconnected", 914, program, 402, false, "", false, "hidden", 0},
        {"dismissed", 915, program, 402, true, "", true, "hidden", 0},
        {"plain http", 915, "http://example.com/get/Korvalo-9.15.run", 0, false, "", false, "hidden", 0},
        {"parent folder", 915, "https://example.com/get/..", 0, false, "", false, "hidden", 0},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        // Both records are set before Start, so the window finds them from its first look at the
        // catalogue.
        library->program = InstallerRecord(r.programVersion, r.programUrl);
        library->os = InstallerRecord(r.osVersion, os);
        if (*r.present)
            PutInstaller(r.present);
        CFrmMain::S_SetUpdateMessageDismissed(r.dismissed);
        Start();
        if (r.connected)
        {
            ASSERT_TRUE(PlugVorta());
        }
        // Asks again once the row's instrument is in place, so the result reflects the whole row.
        frame->CheckIfApplicationNeedsUpdate();
        std::string expected = r.shown;
        // The model's name is known only after connecting, so it is filled in here and not in the
        // table.
        if (const size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, ModelName());
        EXPECT_EQ(Shown(), expected);
        EXPECT_EQ(frame->GetUpdateKind(), r.kind);
        if (r.kind)
        {
            auto* link = Find<wxGenericHyperlinkCtrl>("ID_UPDATE_HISTORY_LINK");
            EXPECT_EQ(link->GetURL(), "https://example.com/history");
            // Records what would be opened, so the click on the history link can be checked by its
            // address.
            TestSupport::CRecordingDesktop desktop;
            wxHyperlinkEvent click(link, link->GetId(), link->GetURL());
            link->GetEventHandler()->ProcessEvent(click);
            EXPECT_EQ(desktop.opened, std::vector<std::string>{"https://example.com/history"});
        }
        // True for the "newer program" row alone, so the picture is saved once.
        if (r.kind == 1 && !r.connected)
        {
            RunFor(300);
            TestSupport::SaveScreenshot(frame, "update-banner.png");
        }
        EndRow();
        // The next row must start without this row's installer, or its Download would turn into
        // Install.
        for (const wxString& p : made.paths)
            wxRemoveFile(p);
        made.paths.clear();
    }
    // Showing an offer must not fetch anything; only the button does.
    EXPECT_TRUE(library->fetches.empty());
}

// Follows one offer from the first press to the closing window: the download request, the result
// from another thread, an installer that fails verification, a cancelled exit and finally the
// confirmed one.
TEST_F(UpdateBanner, DownloadThenInstallIsRefusedUnverifiedAndRunsTheCloseOnceVerified)
{
    library->program = InstallerRecord(915, "https://example.com/get/Korvalo-9.15.run");
    Start();
    ASSERT_EQ(frame->GetUpdateKind(), 1);
    Press("ID_UPDATE_BUTTON");
    ASSERT_EQ(library->fetches.size(), 1u);
    // The recorded request reads "destination <- address", so one comparison covers both
    // arguments.
    EXPECT_EQ(library->fetches[0], (downloads + "/Korvalo-9.15.run <- https://example.com/get/Korvalo-9.15.run").utf8_string());
    // The window passes itself as the listener, and the result below comes in through that
    // pointer.
    EXPECT_EQ(library->requester, static_cast<Brusk::SoundLibrary::ISoundLibraryListener*>(frame.get()));

    // The fetch ends on the library's worker thread.
    PutInstaller("Korvalo-9.15.run");
    std::thread worker([&] { library->requester->OnDownloadResult("https://example.com/get/Korvalo-9.15.run",
                                                                  Brusk::SoundLibrary::ISoundLibraryListener::kFetched); });
    // The result call has returned by now, but the banner may change only once the event loop
    // runs, hence the wait that follows.
    worker.join();
    ASSERT_TRUE(RunUntil([&] { return frame->GetUpdateKind() == 2; }));
    EXPECT_EQ(Find<wxButton>("ID_UPDATE_BUTTON")->GetLabel(), "Install");
    EXPECT_EQ(Find<wxButton>("ID_UPDATE_BUTTON")->GetToolTipText(), "Launch Korvalo installer");

    std::vector<std::string> boxes;
    {
        // With false, the installer counts as unverified: one message appears, the window stays
        // and no path is left pending for launch.
        TestSupport::CRecordingDesktop refusing(false);
        wxTEST_DIALOG(Press("ID_UPDATE_BUTTON"), CExpectBox(&boxes));
        EXPECT_EQ(boxes, std::vector<std::string>{"The downloaded installer could not be verified and was not opened."});
        EXPECT_FALSE(Closed());
        EXPECT_TRUE(frame->IsRunning());
        EXPECT_TRUE(PendingInstallerPath().empty());
    }
    // Lives through both the cancelled and the accepted attempt, so its list at the end covers the
    // two together.
    TestSupport::CRecordingDesktop verifying(true);
    boxes.clear();
    // Cancelling the question must leave the window open and the offer usable, since the same
    // button is pressed again next.
    wxTEST_DIALOG(Press("ID_UPDATE_BUTTON"), CExpectBox(&boxes, wxID_CANCEL));
    EXPECT_EQ(boxes, std::vector<std::string>{"Do you want to exit Korvalo and launch the installer?"});
    EXPECT_FALSE(Closed()) << "cancelled";
    wxTEST_DIALOG(Press("ID_UPDATE_BUTTON"), CExpectBox(&boxes, wxID_OK));
    ASSERT_TRUE(RunUntil([&] {
        // A destroyed top-level window is deleted during idle processing, so idle is run by hand
        // until the window is gone.
        wxTheApp->ProcessIdle();
        return Closed();
    }));
    // Exactly one entry, so the cancelled attempt opened nothing.
    EXPECT_EQ(verifying.opened, std::vector<std::string>{(downloads + "/Korvalo-9.15.run").utf8_string()});
}

// Checks how an offer for the instrument's system ends. Unplugging withdraws it and sets the kind
// to 0, while dismissing hides the banner but keeps the kind, so the button's action can still be
// reached without an instrument.
TEST_F(UpdateBanner, DismissDisconnectAndAnOsInstallWithoutInstrument)
{
    library->os = InstallerRecord(402, "https://example.com/get/Vorta-OS.bin");
    Start();
    ASSERT_TRUE(PlugVorta());
    EXPECT_EQ(frame->GetUpdateKind(), 3) << "offered on connect";
    // The catalogue is asked for the model that is connected.
    EXPECT_EQ(library->asked.back(), long(Pellix::eInstrumentId_Vorta4));
    ASSERT_TRUE(Unplug());
    EXPECT_EQ(Shown(), "hidden");
    EXPECT_EQ(frame->GetUpdateKind(), 0);

    instrument->Plug();
    // Waits for the menus as well as the offer, so the connection is complete before the banner is
    // dismissed.
    ASSERT_TRUE(RunUntil([&] { return frame->GetUpdateKind() == 3 && frame->GetMenuHandler()->IsMenusEnabled(); }, 20000));
    Press("ID_UPDATE_MESSAGE_DISMISS_BUTTON");
    EXPECT_EQ(Shown(), "hidden");
    // Even a newer program, which would otherwise come first, does not bring the banner back after
    // a dismissal.
    library->program = InstallerRecord(999, "https://example.com/get/Korvalo-9.99.run");
    frame->CheckIfApplicationNeedsUpdate();
    EXPECT_EQ(Shown(), "hidden") << "nothing more in this run";

    // The offer's kind outlives the instrument while dismissed, so its button still meets an empty bus.
    ASSERT_TRUE(Unplug());
    ASSERT_EQ(frame->GetUpdateKind(), 3);
    std::vector<std::string> boxes;
    wxTEST_DIALOG(Press("ID_UPDATE_BUTTON"), CExpectBox(&boxes));
    EXPECT_EQ(boxes, std::vector<std::string>{"Please connect instrument and then try again"});
    // The press ends at the message: nothing is fetched and the offer is unchanged.
    EXPECT_TRUE(library->fetches.empty());
    EXPECT_EQ(frame->GetUpdateKind(), 3);
}

// Switches between light and dark while the window is open and checks the banner, its link and the
// tab strip, by their set colours and, for the link, by the pixels drawn.
TEST_F(UpdateBanner, ColoursFollowTheAppearance)
{
    library->program = InstallerRecord(915, "https://example.com/get/Korvalo-9.15.run");
    Start();
    const struct
    {
        bool dark;
        const char* banner;
        const char* text;
        int over;  // the tab strip's colour before blending
    } rows[] = {{false, "255,224,139", "64,64,64", 0}, {true, "84,84,84", "191,191,191", 255}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.dark ? "dark" : "light");
        Brusk::Widget::CTestAppearance appearance(r.dark);
        // The test appearance is in force before the event is sent, so handlers that ask for it
        // get the new one.
        wxSysColourChangedEvent changed;
        frame->GetEventHandler()->ProcessEvent(changed);
        EXPECT_EQ(Rgb(Banner()->GetBackgroundColour()), r.banner);
        auto* link = Find<wxGenericHyperlinkCtrl>("ID_UPDATE_HISTORY_LINK");
        EXPECT_EQ(Rgb(link->GetForegroundColour()), r.text);
        ASSERT_TRUE(Banner()->IsShown());
        // The words are drawn in the text colour: no pixel of the theme's blue link colour.
        int blue = 0, text = 0;
        // Copies the link's pixels and counts afresh on each try, so a frame drawn before the
        // change does not spoil the result. The last counts are judged below.
        const auto look = [&] {
            const wxImage drawn = TestSupport::CopyWindow(link).ConvertToImage();
            blue = text = 0;
            for (int y = 0; y < drawn.GetHeight(); ++y)
                for (int x = 0; x < drawn.GetWidth(); ++x)
                {
                    // A pixel counts as blue when its blue exceeds its red by more than 40; greys
                    // such as 64,64,64 have a difference of 0.
                    blue += drawn.GetBlue(x, y) > drawn.GetRed(x, y) + 40;
                    text += PixelAt(drawn, x, y) == r.text;
                }
            return text > 10;
        };
        RunUntil(look);
        EXPECT_EQ(blue, 0);
        EXPECT_GT(text, 10) << "the label is drawn";
        const wxColour under = frame->GetBackgroundColour();
        // Mixes 8/255 of black or white into the window colour. In light mode 240 becomes 240 -
        // 7.5, cut to 232; in dark mode 50 becomes 50 + 6.4, cut to 56.
        const auto blend = [&](int channel) { return int(channel + 8 / 255.0 * (r.over - channel)); };
        const wxColour strip = frame->FindWindow(wxXmlResource::GetXRCID("ID_PANEL_NOTEBOOK_BUTTONS"))->GetBackgroundColour();
        EXPECT_EQ(Rgb(strip), Rgb(wxColour(blend(under.Red()), blend(under.Green()), blend(under.Blue()))));
        EXPECT_EQ(strip.Alpha(), 255) << "opaque";
    }
}

// The welcome panel appears only after its timer, then hides while the download log or the sound
// library is open and returns when that closes. Connecting an instrument hides it as well.
TEST_F(UpdateBanner, WelcomeWaitsForItsTimerAndGivesWayToTheDownloadLog)
{
    Start();
    wxWindow* welcome = frame->FindWindow(wxXmlResource::GetXRCID("ID_PANEL_WELCOME_SCREEN"));
    EXPECT_FALSE(welcome->IsShown()) << "not in the first second";
    // An update asked for ahead of the timer must not bring the panel up early.
    frame->UpdateWelcomeMessageVisibility();
    EXPECT_FALSE(welcome->IsShown());
    // Only the event loop runs here, so it is the timer that shows the panel.
    ASSERT_TRUE(RunUntil([&] { return welcome->IsShown(); }));
    // Gives the window time to paint before the picture is taken.
    RunFor(300);
    TestSupport::SaveScreenshot(frame, "welcome.png");
    EXPECT_FALSE(frame->FindWindow(wxXmlResource::GetXRCID("ID_PANEL_INSPECTOR"))->IsShown());
    frame->MyOnDownloadLog(true);
    EXPECT_FALSE(welcome->IsShown());
    frame->MyOnDownloadLog(false);
    EXPECT_TRUE(welcome->IsShown());
    frame->MyOnSoundLibrary(true);
    EXPECT_FALSE(welcome->IsShown());
    frame->MyOnSoundLibrary(false);
    EXPECT_TRUE(welcome->IsShown());
    ASSERT_TRUE(PlugVorta());
    EXPECT_FALSE(welcome->IsShown()) << "the instrument's pages fill the window";
}
}  // namespace FrmMainTests
