// The main window's bank and bundle transfers and the fetch of the whole
// Sound Library, on the simulated instrument with the dialogs answered.
#include "Src/tests/MainWindowFixture.h"
#include "Src/tests/RecordingPage.h"

#include "External/Brusk/FileManager/Feature/BundleDialog.h"
#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileManager/View/PaneServices.h"
#include "External/Brusk/FileStream/VbinFile.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"
#include "External/Brusk/ProtocolManager/Feature/tests/ReplaceDialogs.h"
#include "External/Brusk/ProtocolManager/Feature/tests/WorkFolder.h"
#include "External/Brusk/Widget/DlgMsg.h"
#include "Src/Dialog/DialogUpload.h"
#include "Src/Dialog/tests/DialogTestSupport.h"
#include "instrument-protocol/CRC/CRC.h"
#include "tests/SimInstrument/Plug/DependencyPersona.h"
#include "tests/support/ModalHook.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>

#include <algorithm>
#include <map>
#include <optional>

namespace FrmMainTests
{
namespace View = Brusk::FileManager::View;
namespace FM = Brusk::FileManager;
using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;

// A connection whose bank download ends as the test says.
class CScriptedBankConnection : public PM::CManager
{
public:
    using PM::CManager::CManager;
    // The base class's download is not called, so no transfer begins here and the window sees only
    // the scripted result, at once.
    EResult DownloadAsyncEx(SDownloadSpec const& target, FM::CLocalFileCollection const& files,
                            EReplace replace) override
    {
        // One line per request: partition/bank/location, then " folder" when the target collection
        // is a folder, then the replace mode as a number. Partition 1 and bank 2 give a line that
        // starts with "1/2/".
        asked.push_back(std::to_string(target.partition) + "/" + std::to_string(target.bank) + "/" +
                        std::to_string(target.location) + (files.IsFolder() ? " folder" : "") + " replace " +
                        std::to_string(replace));
        return result;
    }
    // The upload of files ends as uploadResult says when it is set.
    EResult UploadAsync(FM::SFileSpecList const& files, EFolderMode mode, Brusk::FileSystem::CFolder const& folder) override
    {
        // While uploadResult is unset the real upload runs, so a single connection can refuse one
        // command and carry out the next after a reset().
        return uploadResult ? *uploadResult : PM::CManager::UploadAsync(files, mode, folder);
    }
    // An empty detail gives back the real error text. A test that wants the connection's own
    // reason has to clear the default below first.
    wxString GetDetailedErrorString() const override
    {
        return detail.empty() ? PM::CManager::GetDetailedErrorString() : detail;
    }

    // These are read when a command ends, so a test may change them between commands without
    // starting the window again.
    EResult result = FM::ICommand::kResult_Success;
    std::optional<EResult> uploadResult;
    wxString detail = "The bank does not fit.";
    std::vector<std::string> asked;
};

// The download log, counting what each call added.
class CCountingLog : public View::IDownloadLog
{
public:
    CCountingLog() { View::RegisterDownloadLog(this); }
    // Leaves no log registered, so the pointer to this object is not used after its scope ends.
    ~CCountingLog() { View::RegisterDownloadLog(nullptr); }
    // Returns without noting anything: added tells about calls for dropped files alone.
    unsigned AddBundleFilesToDownloadLog() override { return 0; }
    unsigned AddDroppedFilesToDownloadLog(const FM::CLocalFileCollection& files) override
    {
        // One entry per call, holding that call's file count. The tests compare the number of
        // entries, which is the number of calls.
        added.push_back(files.GetCnt());
        return files.GetCnt();
    }
    std::vector<unsigned> added;
};

// A converter that asks for conversion of every file and gives back a copy named as the test says.
class CCopyingConverter : public View::IProgramConverter
{
public:
    // The initialiser saves the registered converter before the body replaces it. Taken in the
    // other order, m_previous would point at this object and the destructor would restore nothing.
    CCopyingConverter() : m_previous(&View::GetProgramConverter()) { View::RegisterProgramConverter(this); }
    ~CCopyingConverter() { View::RegisterProgramConverter(m_previous); }
    bool ProgramRequiresConversion(Pellix::EInstrumentId, const std::string& extension) override
    {
        asked.push_back(extension);
        return true;
    }
    // Copies the first input file alone and adds the copy to out when the copying succeeded. The
    // return value does not depend on that, so with an empty copyTo a test gets a conversion that
    // reports success and yields no file.
    int ConvertFiles(const wxString& entityWord, Pellix::EInstrumentId, const FM::CLocalFileCollection& in,
                     FM::CLocalFileCollection& out) override
    {
        words.push_back(entityWord.utf8_string());
        if (!copyTo.empty() && wxCopyFile(in.Get(0)->GetFullPath(), copyTo))
            out.Add(copyTo);
        return result;
    }
    bool IsBundleExtension(Pellix::EInstrumentId, const std::string&) override { return true; }
    bool IsKeepDependencies(Pellix::EInstrumentId, const std::string&) override { return true; }

    wxString copyTo;
    int result = 0;
    std::vector<std::string> asked, words;

private:
    View::IProgramConverter* m_previous;
};

// Answers the file chooser with a path (Cancel without one) and notes its title and proposed name.
class CExpectChooser : public wxExpectModal<wxFileDialog>
{
public:
    // OnInvoked is const, so what it sees goes out through seen. The vector belongs to the caller
    // and must live until the dialog has been answered.
    CExpectChooser(const wxString& path, std::vector<std::string>* seen)
        : wxExpectModal(path, path.empty() ? wxID_CANCEL : wxID_OK), m_path(path), m_seen(seen)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        m_seen->push_back(dialog->GetMessage().utf8_string() + " | " + dialog->GetFilename().utf8_string());
        if (m_path.empty())
            return wxID_CANCEL;
        // The wait below lets events run until the chooser reports a path, for 20 seconds at most.
        // Returning OK right after SetPath could hand the window an empty path.
        dialog->SetPath(m_path);
        // The toolkit's chooser takes the selection asynchronously.
        for (wxStopWatch watch; dialog->GetPath().empty() && watch.Time() < 20000;)
            wxYield();
        return wxID_OK;
    }

private:
    wxString m_path;
    std::vector<std::string>* m_seen;
};

// Answers a folder chooser with a folder of the test's own.
class CExpectFolder : public wxExpectModalBase<wxDirDialog, CExpectFolder>
{
public:
    CExpectFolder(const wxString& path, std::vector<std::string>* seen) : m_path(path), m_seen(seen) {}

protected:
    // The message is noted before the answer is chosen, so a cancelled chooser is recorded too. An
    // empty path means Cancel.
    int OnInvoked(wxDirDialog* dialog) const override
    {
        m_seen->push_back(dialog->GetMessage().utf8_string());
        dialog->SetPath(m_path);
        return m_path.empty() ? wxID_CANCEL : wxID_OK;
    }

private:
    wxString m_path;
    std::vector<std::string>* m_seen;
};

// Confirms the upload dialog with the source it was filled with.
class CExpectUploadSource : public wxExpectModalBase<CDialogUpload, CExpectUploadSource>
{
public:
    explicit CExpectUploadSource(std::vector<std::string>* seen) : m_seen(seen) {}

protected:
    // The controls are left untouched, so the dialog's own default source is what gets confirmed.
    // The value 0 is what lets the upload go on, as the folder chooser that follows in the tests
    // shows.
    int OnInvoked(CDialogUpload* dialog) const override
    {
        m_seen->push_back("upload dialog");
        return 0;
    }

private:
    std::vector<std::string>* m_seen;
};

// Fixture for the transfer commands. It holds the recording pages and library that stand in for
// the program's own, and can start the window over a scripted connection.
class Transfers : public MainWindow
{
protected:
    void TearDown() override
    {
        // The hook captures locals of the test by reference, and those are gone once the test body
        // has returned, so it is cleared before anything in the teardown could open a dialog.
        Brusk::FileManager::Feature::CFeatureBase::S_SetModalHookForTests({});
        MainWindow::TearDown();
        // Released after the base teardown, so that the recording pages and library outlive the
        // window's own cleanup.
        views.reset();
        library.reset();
    }
    // The window over a scripted connection, with a Vorta 4 plugged in.
    CScriptedBankConnection* ConnectScripted()
    {
        // Has to be set before Start and Plug, because the window gets its connection through this
        // factory. The cast at the end of the method relies on it too.
        CFrmMain::S_SetConnectionFactory([](const Brusk::USB::CDeviceSpec& filter, const PM::CProtocolSpec& protocols,
                                            const PM::CFeatureSpec& features, PM::ICallback& callback,
                                            PM::IProgress& progress, const FM::SConfig& settings,
                                            PM::EPortMode mode) -> std::unique_ptr<PM::CManager> {
            return std::make_unique<CScriptedBankConnection>(filter, protocols, features, callback, progress, settings,
                                                             mode);
        });
        Start();
        // Null tells the caller that the instrument did not connect; the tests assert on it before
        // they use the pointer.
        if (!Plug(SimInstrument::MakeVorta4Persona(2), 4))
            return nullptr;
        // The cast is unchecked and holds because the factory above makes this type. The pointer
        // is borrowed: the factory gave the object away in a unique_ptr.
        return static_cast<CScriptedBankConnection*>(frame->GetConnection());
    }
    // Walks the children depth first and puts each label on its own line. The window passed in
    // contributes no text of its own, only its descendants do.
    std::string StaticTexts(wxWindow* window)
    {
        std::string out;
        for (wxWindow* child : window->GetChildren())
        {
            if (auto* text = wxDynamicCast(child, wxStaticText))
                out += text->GetLabel().utf8_string() + "\n";
            out += StaticTexts(child);
        }
        return out;
    }

    // Member initialisers run before SetUp and Start, so both objects are there when the window is
    // built. A test that needs the program's own pages resets views before it calls Start.
    std::unique_ptr<CRecordingViews> views = std::make_unique<CRecordingViews>();
    std::unique_ptr<CCatalogueLibrary> library = std::make_unique<CCatalogueLibrary>();
};

TEST_F(Transfers, BankDownloadEndings)
{
    CScriptedBankConnection* connection = ConnectScripted();
    ASSERT_NE(connection, nullptr);
    CRecordingPage* page = views->Page(1);
    ASSERT_NE(page, nullptr);
    // Selects partition 1 and bank 2. The same two numbers open the request text that the rows
    // expect.
    frame->OnSetView(1, 2);
    ASSERT_EQ(frame->GetSelectedPage(), page);
    ASSERT_EQ(page->bank, 2u);
    CCountingLog log;
    // A status of "before" means that the command left the status line alone. Of the four endings
    // only a started download reaches the log, and only a failure opens a box.
    const struct
    {
        const char* name;
        FM::ICommand::EResult result;
        std::string status;
        std::vector<std::string> boxes;
        size_t logged;
    } rows[] = {
        {"started", FM::ICommand::kResult_Success, "before", {}, 1},
        {"up to date", FM::ICommand::kResult_UpToDate, "All files already downloaded.", {}, 0},
        {"cancelled", FM::ICommand::kResult_Cancelled, "before", {}, 0},
        {"failed", FM::ICommand::kResult_BankTooSmall,
         "Bank download failed: " + connection->GetCommandErrorString(FM::ICommand::kResult_BankTooSmall).utf8_string(),
         {"The bank does not fit."}, 0},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        connection->result = r.result;
        connection->asked.clear();
        log.added.clear();
        frame->SetStatusLabel("before", 0);
        std::vector<std::string> boxes;
        // wxTEST_DIALOG fails when an expected dialog does not appear, so the rows without a box
        // have to run the command outside it.
        if (r.boxes.empty())
        {
            Menu("ID_MENUITEM_SOUND_DOWNLOAD");
        }
        else
        {
            wxTEST_DIALOG(Menu("ID_MENUITEM_SOUND_DOWNLOAD"), CExpectBox(&boxes));
        }
        // The request is the same whatever its ending. As asked was cleared for the row, equality
        // also proves that the command asked exactly once.
        EXPECT_EQ(connection->asked, std::vector<std::string>{"1/2/4294967295 folder replace 3"});
        EXPECT_EQ(frame->GetStatusLabel(), r.status);
        EXPECT_EQ(boxes, r.boxes);
        EXPECT_EQ(log.added.size(), r.logged);
    }

    // With the Sound Library view the same command sends its selection instead.
    connection->asked.clear();
    // The connection's list must stay empty from here on, while the library's log gains
    // "transfer": the command goes to one of the two, not to both.
    frame->GetMenuHandler()->SetSoundLibraryChecked(true);
    Menu("ID_MENUITEM_SOUND_DOWNLOAD");
    EXPECT_TRUE(connection->asked.empty());
    EXPECT_EQ(library->log.back(), "transfer");
    // Switched back so that the commands after the unplugging take the instrument's route.
    // Otherwise an empty list could be due to the library view and not to the missing instrument.
    frame->GetMenuHandler()->SetSoundLibraryChecked(false);

    // The connection pointer is read again below, so this part relies on the window keeping the
    // object after the instrument is gone.
    ASSERT_TRUE(Unplug());
    for (const char* item : {"ID_MENUITEM_SOUND_DOWNLOAD", "ID_MENUITEM_SOUND_UPLOAD", "ID_MENUITEM_BUNDLE_UPLOAD",
                             "ID_MENUITEM_BUNDLE_DOWNLOAD"})
        Menu(item);
    EXPECT_TRUE(connection->asked.empty()) << "nothing without an instrument";
}

TEST_F(Transfers, DownloadingTheWholeLibraryNeedsRoomInTheCache)
{
    // The limit is 1024 MB: 1024 * 1024 * 1024 = 1073741824 bytes. That total still leads to the
    // question, and one byte more leads to the refusal. Both texts speak of 2 GB. An empty box
    // text means that the row does not compare it.
    const struct
    {
        const char* name;
        bool connection;
        int64_t total;
        int answer;
        std::string box;
        bool requested;
    } rows[] = {
        {"one byte too many", true, 1073741825, wxID_OK,
         "File cache too small\n\nDownloading the complete Sound Library requires a larger Maximum Size for the File "
         "Cache than the current configuration. Please increase the Maximum Size to at least 2 GB. \n\nPreferences "
         "is found in the Edit menu.",
         false},
        {"exactly the limit, yes", true, 1073741824, wxID_YES,
         "Downloading all files in the Tavlo Sound Library may take a long time.\n\nIt will require up to 2 GB to be "
         "downloaded.\n\nDo you want to download all files in the Tavlo Sound Library?",
         true},
        {"exactly the limit, no", true, 1073741824, wxID_NO, "", false},
        {"no connection", false, 1000, wxID_YES, "", false},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        RecordConnections(!r.connection);
        Start();
        // Confirms that the row has the connection state it asks for, since the row without a
        // connection would otherwise prove nothing.
        ASSERT_EQ(frame->GetConnection() != nullptr, r.connection);
        if (r.connection)
        {
            // Pins the cache size from which the totals in the table are derived. If the default
            // changes, this fails first and points at the table.
            ASSERT_EQ(frame->GetConnection()->GetFileCache().GetMaxSize(), 1024u);
        }
        library->totalSize = r.total;
        // Cleared after Start, so that the comparison below sees nothing but what the menu command
        // adds.
        library->log.clear();
        std::vector<std::string> boxes;
        if (r.connection)
        {
            wxTEST_DIALOG(Menu("ID_SNDLIB_DOWNLOAD_ALL"), CExpectBox(&boxes, r.answer));
        }
        else
        {
            Menu("ID_SNDLIB_DOWNLOAD_ALL");
        }
        // The "no" row still requires the box to appear, through wxTEST_DIALOG; its text is the
        // one already compared in the "yes" row.
        if (!r.box.empty())
        {
            EXPECT_EQ(boxes, std::vector<std::string>{r.box});
        }
        // The total alone is not enough: the library is asked to download when the total fits and
        // the user answers yes, and its log stays empty in the other three rows.
        EXPECT_EQ(library->log, r.requested ? std::vector<std::string>{"download all"} : std::vector<std::string>{});
        // Each row starts a window with its own connection setting, so the current one is ended
        // before the next Start.
        EndRow();
    }
}

TEST_F(Transfers, BundleCommandsReachTheConnectionThroughTheConverterWhenAsked)
{
    ASSERT_NE(ConnectScripted(), nullptr);
    CRecordingPage* page = views->Page(0);
    ASSERT_EQ(frame->GetSelectedPage(), page);
    // Two sounds from different banks, so the proposed file name cannot come from a single bank or
    // sound.
    page->selection = {SFileSpec(0, 0, 0), SFileSpec(0, 1, 0)};

    // Uploading the selection as a bundle proposes a name of its own.
    std::vector<std::string> choosers;
    // The event goes straight to the frame's handler, because the recording page stands in for the
    // page that would send it. The empty path cancels the chooser, so the command ends after its
    // proposal has been noted.
    wxCommandEvent upload(View::EVT_FILELISTCTRL_BUNDLE_UPLOAD_SELECTION);
    wxTEST_DIALOG(frame->GetEventHandler()->ProcessEvent(upload), CExpectChooser(wxString(), &choosers));
    ASSERT_EQ(choosers.size(), 1u);
    // The expected text is built from the product's own description and extension, so it follows a
    // change of those. What is tested is how the window puts them together.
    const std::string desc = Brusk::Product::Get()->GetPartition(0)->GetBundleDesc().utf8_string();
    EXPECT_EQ(choosers[0], desc + " Upload | " + desc + " Selection." +
                               Brusk::Product::Get()->GetPartition(0)->GetBundleExt().GetString().utf8_string());

    // Downloading a bundle: the file that reaches the bundle feature is the one it reports on.
    Brusk::FileSystem::CTempFolder dir(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString bundle = dir.GetDir() + "/Chosen.tv4pbundle";
    // The temporary wxFFile is closed at the end of the statement, so the text is on disk before
    // the command opens the file. The content is deliberately no bundle: the test is about which
    // commands reach the feature, not about unpacking.
    wxFFile(bundle, "w").Write("not a bundle");
    std::vector<std::string> dialogs;
    // Cancels any dialog the bundle feature opens and keeps its texts, which are printed if a row
    // fails.
    Brusk::FileManager::Feature::CFeatureBase::S_SetModalHookForTests(
        [&](Brusk::FileManager::Feature::CFeatureBase&, wxDialog& dialog) {
            dialogs.push_back(StaticTexts(&dialog));
            return int(wxID_CANCEL);
        });
    CCountingLog log;
    // Results 0 and 1 let the converted copy go on to the feature. Result 2 stops the command
    // although a copy was made, and result 0 without a copy stops it as well. The names differ so
    // that a copy left by an earlier row cannot serve a later one.
    const struct
    {
        const char* name;
        bool converter;
        int result;
        const char* copy;
        bool reached;
    } rows[] = {
        {"no conversion needed", false, 0, "", true},
        {"converted", true, 0, "Converted.tv4pbundle", true},
        {"converted with remarks", true, 1, "Remarked.tv4pbundle", true},
        {"conversion failed", true, 2, "Failed.tv4pbundle", false},
        {"converted into nothing", true, 0, "", false},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        // Lives for one row: its destructor puts the previous converter back, so the rows do not
        // affect one another.
        std::unique_ptr<CCopyingConverter> converter;
        if (r.converter)
        {
            converter = std::make_unique<CCopyingConverter>();
            converter->result = r.result;
            if (*r.copy)
                converter->copyTo = dir.GetDir() + "/" + r.copy;
        }
        dialogs.clear();
        log.added.clear();
        choosers.clear();
        std::vector<std::string> boxes;
        frame->SetStatusLabel("before", 0);
        // The wait for idle is inside the macro so that a box opened late is still answered. The
        // box is optional because the rows differ in whether one comes up.
        wxTEST_DIALOG(
            {
                Menu("ID_MENUITEM_BUNDLE_DOWNLOAD");
                RunUntil([&] { return frame->GetConnection()->IsIdle(); });
            },
            CExpectChooser(bundle, &choosers), CExpectBox(&boxes).Optional());
        if (converter)
        {
            // The extension arrives without its dot, and a single entry shows that the converter
            // was asked once for the one chosen file.
            EXPECT_EQ(converter->asked, std::vector<std::string>{"tv4pbundle"});
            EXPECT_EQ(converter->words,
                      std::vector<std::string>{Brusk::Product::Get()->GetPartition(0)->GetEntityName().utf8_string()});
        }
        // The log call serves as the sign that a bundle went through: one call when it reached the
        // feature, none when conversion stopped it.
        EXPECT_EQ(log.added.size(), r.reached ? 1u : 0u);
        const std::string reported = ::testing::PrintToString(boxes) + ::testing::PrintToString(dialogs) +
                                     frame->GetStatusLabel().utf8_string();
        // Checks both directions: a bundle that reached the feature must change the status line,
        // and one that was stopped must leave "before" standing.
        EXPECT_EQ(frame->GetStatusLabel() != "before", r.reached) << reported;
    }

    // A cancelled choice ends the command.
    log.added.clear();
    wxTEST_DIALOG(Menu("ID_MENUITEM_BUNDLE_DOWNLOAD"), CExpectChooser(wxString(), &choosers));
    EXPECT_TRUE(log.added.empty());
}
TEST_F(Transfers, UploadOfTheSelectionAsksForItsFolder)
{
    CScriptedBankConnection* connection = ConnectScripted();
    ASSERT_NE(connection, nullptr);
    CRecordingPage* page = views->Page(0);
    ASSERT_EQ(frame->GetSelectedPage(), page);
    page->selection = {SFileSpec(0, 0, 0), SFileSpec(0, 0, 1)};
    std::vector<std::string> dialogs;
    // The folder choice is cancelled: the toolkit's folder chooser gives no path unless it is shown.
    wxTEST_DIALOG(Menu("ID_MENUITEM_SOUND_UPLOAD"), CExpectUploadSource(&dialogs),
                  CExpectFolder(wxString(), &dialogs));
    // The order counts: the source is confirmed first and the folder is asked for afterwards.
    EXPECT_EQ(dialogs, (std::vector<std::string>{"upload dialog",
                                                 "Please select the folder where the uploaded files will be placed."}));
    // Cancelling the folder must leave no command running on the connection.
    EXPECT_TRUE(connection->IsIdle());
}

// An upload the connection refuses once the window's dialogs are answered shows
// why: the files' upload, and the bank's, whose folder chooser saw another
// command start.
TEST_F(Transfers, RefusedUploadShowsWhy)
{
    CScriptedBankConnection* connection = ConnectScripted();
    ASSERT_NE(connection, nullptr);
    CRecordingPage* page = views->Page(0);
    ASSERT_EQ(frame->GetSelectedPage(), page);
    page->selection = {SFileSpec(0, 0, 0)};
    const wxString folder = FeatureTestSupport::WorkFolder("korvalo-refused-upload");
    ASSERT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // Taken from the connection, so the expected status follows its wording. Both refusals below
    // end with this same result, the first scripted and the second real.
    const std::string busy = connection->GetCommandErrorString(FM::ICommand::kResult_NotReady).utf8_string();

    // The files' upload is refused.
    connection->uploadResult = FM::ICommand::kResult_NotReady;
    connection->detail = "Refused for the test.";
    std::vector<std::string> dialogs, boxes;
    // With a single sound selected, no folder chooser is expected between the upload dialog and
    // the box, unlike with the two sounds of the test above.
    wxTEST_DIALOG(Menu("ID_MENUITEM_SOUND_UPLOAD"), CExpectUploadSource(&dialogs), CExpectBox(&boxes).WithTitle());
    EXPECT_EQ(frame->GetStatusLabel().utf8_string(), "Upload failed: " + busy);
    // WithTitle puts the box's title and a colon before its text. The status line carries the
    // general reason for the result, while the box carries the connection's detailed one.
    EXPECT_EQ(boxes, std::vector<std::string>{"Upload Failed: Refused for the test."});

    // The bank's upload: a re-read starts while the folder is chosen.
    connection->uploadResult.reset();
    connection->detail.clear();
    boxes.clear();
    // In wxWidgets, SetValue and SetSelection change the control without sending an event. The
    // dialog would not notice the choice, so the matching event is sent by hand after each of
    // them.
    const auto chooseBank = [](CDialogUpload& dialog) {
        DialogTests::Find<wxRadioButton>(dialog, "ID_RADIOBUTTON_BANK")->SetValue(true);
        DialogTests::Send(dialog, "ID_RADIOBUTTON_BANK", wxEVT_RADIOBUTTON, 1);
        DialogTests::Find<wxComboBox>(dialog, "ID_COMBOBOX_SOURCE")->SetSelection(0);
        DialogTests::Send(dialog, "ID_COMBOBOX_SOURCE", wxEVT_COMBOBOX, 0);
    };
    const auto chooseFolderWhileBusy = [&](wxDirDialog& dialog) {
        // Starts a command while the chooser is still open. The connection is then busy when the
        // window asks for the upload, and refuses it as not ready.
        EXPECT_EQ(connection->GetPartitionStatesAndFileListsAsync(), FM::ICommand::kResult_Success);
        // The qualified call bypasses the platform's override and stores the path in the base
        // class, since this chooser is answered without being shown.
        dialog.wxDirDialogBase::SetPath(folder);
    };
    wxTEST_DIALOG(Menu("ID_MENUITEM_SOUND_UPLOAD"), DialogTests::CExpectActing<CDialogUpload>(chooseBank, 0),
                  DialogTests::CExpectActing<wxDirDialog>(chooseFolderWhileBusy, wxID_OK),
                  CExpectBox(&boxes).WithTitle());
    EXPECT_EQ(frame->GetStatusLabel().utf8_string(), "Upload failed: " + busy);
    EXPECT_EQ(boxes, std::vector<std::string>{"Upload Failed: " + busy});
    // The re-read is still running after the refusal; it has to finish before the test tears the
    // window down.
    EXPECT_TRUE(RunUntil([&] { return connection->IsIdle(); }, 10000));
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

// Every file below `folder` by its path inside it, with its bytes.
std::map<std::string, std::vector<uint8_t>> FilesBelow(const wxString& folder)
{
    // A map keeps its keys sorted, so the names of two such maps can be compared as lists,
    // whatever order the directory is read in.
    std::map<std::string, std::vector<uint8_t>> files;
    wxArrayString paths;
    // A folder that does not exist yet counts as empty, which lets a caller poll while an upload
    // is still creating it.
    if (wxDirExists(folder))
        wxDir::GetAllFiles(folder, &paths, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    for (const wxString& path : paths)
    {
        wxFFile file(path, "rb");
        std::vector<uint8_t> bytes(size_t(file.Length()));
        // A file that cannot be read in full is entered with no bytes, so its size will not match
        // and a polling caller goes on waiting.
        if (!bytes.empty() && file.Read(bytes.data(), bytes.size()) != bytes.size())
            bytes.clear();
        // Cuts off the folder and one separator: below "/w/a", the path "/w/a/Program/x" has
        // Mid(5) taken and becomes "Program/x". The folder must therefore be passed without a
        // trailing separator.
        files[path.Mid(folder.length() + 1).utf8_string()] = std::move(bytes);
    }
    return files;
}

// The upload writes each file in the computer's container: a version-1 header naming the file's
// place, kind, category and content version and the payload's CRC-32, then the instrument's bytes.
void ExpectContainerOf(const std::vector<uint8_t>& written, const SimInstrument::SSimFile& source, unsigned bank,
                       unsigned location, const std::string& name)
{
    SCOPED_TRACE(name);
    Brusk::FileStream::RUZUHeader header;
    // A failed ASSERT returns from this function alone, so the caller still goes on to its
    // remaining files. It also keeps the lines below from using a header that was not parsed.
    ASSERT_EQ(header.Parse(written.data(), written.size(), (long long)written.size()), Brusk::FileStream::kResult_Success);
    ASSERT_EQ(header.GetVersion(), 1u);
    // The sizes must add up exactly, so extra bytes after the payload fail here, and the split
    // below stays within the data.
    ASSERT_EQ(written.size(), header.GetSize() + source.data.size());
    const std::vector<uint8_t> payload(written.begin() + header.GetSize(), written.end());
    EXPECT_TRUE(payload == source.data);
    EXPECT_EQ(header.GetPayloadCRC(), Pellix::CRC::CCRC32X(payload.data(), unsigned(payload.size())).Get());
    EXPECT_EQ(header.GetBank(), bank);
    EXPECT_EQ(header.GetEntry(), location);
    EXPECT_EQ(header.GetCategory(), source.category);
    EXPECT_EQ(header.GetContentVersion(), source.version);
    // Takes the type apart from the highest byte down, independent of the machine's byte order:
    // 0x41424344 becomes "ABCD". Both strings are built with an explicit length of 4, so neither
    // needs a terminator.
    const char type[4] = {char(source.type >> 24), char(source.type >> 16), char(source.type >> 8), char(source.type)};
    EXPECT_EQ(std::string(header.GetTypeCode(), 4), std::string(type, 4));
}

TEST_F(Transfers, UploadedBankOrSelectionIsByteIdenticalToTheInstrument)
{
    // Three program banks whose files span several blocks each: the middle bank must take neither
    // neighbour's files. The pages are the program's own, so the instrument is listed as a user sees it.
    views.reset();
    auto persona = SimInstrument::MakeVorta4Persona(2);
    SimInstrument::SPersonaPartition& programs = persona.files.partitions[0];
    // The 8 files fill the banks in order up to the number beside each name: 3, 3 and the
    // remaining 2. The combo entries in the table, "(3 programs)" and "(2 programs)", follow from
    // this, so a change here has to be made there too.
    programs.banks = {{"Program 1", 3}, {"Program 2", 3}, {"Program 3", 1000}};
    programs.fileCnt = 8;
    programs.fileSize = 9000;
    RecordConnections();
    Start();
    ASSERT_TRUE(Plug(persona, 4));
    IPartitionPage* page = frame->GetSelectedPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetPartition(), 0u);
    // The user shows every bank and picks a program from each.
    const std::vector<SFileSpec> picked = {SFileSpec(0, 0, 1), SFileSpec(0, 1, 2), SFileSpec(0, 2, 0)};
    page->SetBank(0xFFFFFFFE);
    page->SetSelection(picked);
    // Makes sure that the page took all three picks. If it dropped one, the selection row would
    // fail later for a reason that is harder to see.
    ASSERT_EQ(page->GetSelection(), picked);

    const wxString work = FeatureTestSupport::WorkFolder("korvalo-upload");
    ASSERT_TRUE(wxFileName::Mkdir(work, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // A bank lands in a folder for its partition with one for the bank inside it, whereas a
    // selection lands directly in the chosen folder, even when it crosses banks.
    const struct
    {
        const char* name;
        const char* bank;  // the combo entry chosen, or none for the selection
        std::vector<std::pair<unsigned, unsigned>> files;  // bank and location on the instrument
        const char* under;                                 // the folder they land in
    } rows[] = {
        {"the middle bank", "Program 2 (3 programs)", {{1, 0}, {1, 1}, {1, 2}}, "Program/Program 2/"},
        {"the last bank", "Program 3 (2 programs)", {{2, 0}, {2, 1}}, "Program/Program 3/"},
        {"the selection across banks", nullptr, {{0, 1}, {1, 2}, {2, 0}}, ""},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        // A folder of its own for each row, so that files from an earlier upload are not counted
        // as arrived.
        const wxString target = work + "/" + r.name;
        ASSERT_TRUE(wxFileName::Mkdir(target));
        std::map<std::string, std::pair<const SimInstrument::SSimFile*, std::pair<unsigned, unsigned>>> expected;
        for (const auto& [bank, location] : r.files)
        {
            const SimInstrument::SSimFile* file = instrument->FileSystem()->FindFile(0, bank, location);
            ASSERT_NE(file, nullptr);
            // The key is the path FilesBelow will report, for example "Program/Program 2/"
            // followed by the sound's name and ".tv4p". The file pointer is borrowed from the
            // simulated instrument.
            expected[r.under + file->name + ".tv4p"] = {file, {bank, location}};
        }
        bool uploadEnabled = false;
        const auto chooseSource = [&](CDialogUpload& dialog) {
            // Without a bank name the dialog is left as it opened, with the selection as its
            // source.
            if (r.bank)
            {
                auto* combo = DialogTests::Find<wxComboBox>(dialog, "ID_COMBOBOX_SOURCE");
                const int entry = combo->FindString(r.bank, true);
                // Inside a lambda a failed ASSERT leaves the lambda only. uploadEnabled then stays
                // false, and the check after the upload fails as well.
                ASSERT_NE(entry, wxNOT_FOUND) << r.bank;
                DialogTests::Find<wxRadioButton>(dialog, "ID_RADIOBUTTON_BANK")->SetValue(true);
                DialogTests::Send(dialog, "ID_RADIOBUTTON_BANK", wxEVT_RADIOBUTTON, 1);
                combo->SetSelection(entry);
                DialogTests::Send(dialog, "ID_COMBOBOX_SOURCE", wxEVT_COMBOBOX, entry);
            }
            // Read here because the dialog is open now; the check comes after it has closed.
            uploadEnabled = DialogTests::Find<wxButton>(dialog, "ID_BUTTON_UPLOAD")->IsEnabled();
        };
        // Compares names and full sizes, header plus payload, so a file that is still being
        // written does not count. The count() test comes first because operator[] would insert a
        // missing name into expected and change the number being waited for.
        const auto arrived = [&] {
            const auto files = FilesBelow(target);
            return files.size() == expected.size() &&
                   std::all_of(files.begin(), files.end(), [&](const auto& file) {
                       return expected.count(file.first) &&
                              file.second.size() ==
                                  Brusk::FileStream::RUZUHeader::s_kSizeV1 + expected[file.first].first->data.size();
                   });
        };
        std::vector<std::string> boxes;
        // Waits for the files as well as for an idle connection, 10 seconds at most. The outcome
        // of the wait is not tested here, since the checks below name what is missing.
        wxTEST_DIALOG(
            {
                Menu("ID_MENUITEM_SOUND_UPLOAD");
                RunUntil([&] { return arrived() && frame->GetConnection()->IsIdle(); }, 10000);
            },
            DialogTests::CExpectActing<CDialogUpload>(chooseSource, 0), DialogTests::ExpectDirDialog(target),
            CExpectBox(&boxes).Optional());
        EXPECT_TRUE(uploadEnabled);
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        EXPECT_FALSE(frame->GetStatusLabel().StartsWith("Unable to upload")) << frame->GetStatusLabel().utf8_string();
        const auto uploaded = FilesBelow(target);
        std::vector<std::string> names, wanted;
        for (const auto& [name, bytes] : uploaded)
            names.push_back(name);
        for (const auto& [name, source] : expected)
            wanted.push_back(name);
        // Both lists come from sorted maps, so this reports missing files and surplus ones alike,
        // a neighbouring bank's included.
        EXPECT_EQ(names, wanted);
        // Names that were not expected have already failed above. They are skipped here because
        // there is no source to compare them with.
        for (const auto& [name, bytes] : uploaded)
            if (expected.count(name))
                ExpectContainerOf(bytes, *expected[name].first, expected[name].second.first,
                                  expected[name].second.second, name);
    }
    wxFileName::Rmdir(work, wxPATH_RMDIR_RECURSIVE);
}
// Answers the offer to substitute the sound a file was dropped on with Substitute,
// after the instrument's own hand did what the row says while it was open.
class CSubstituteOffer : public wxExpectModalBase<Brusk::CDlgMsg>
{
public:
    explicit CSubstituteOffer(std::function<void()> meanwhile) : m_meanwhile(std::move(meanwhile)) {}

protected:
    int OnInvoked(Brusk::CDlgMsg*) const override
    {
        // Runs before the answer is given, so the change on the instrument falls between the
        // question and the user's yes.
        m_meanwhile();
        return wxID_YES;
    }

private:
    std::function<void()> m_meanwhile;
};

// A file dropped on a sound, with the offer to substitute it answered, replaces
// the sound it was dropped on and the one the user was asked about: the
// selection may move before the request reaches the window, and the instrument
// may put another sound in its place while the offer is open.
TEST_F(Transfers, DroppedFileSubstitutesOnlyTheSoundItWasDroppedOn)
{
    // The program's own pages are needed, as the drop goes to the real list control that is
    // fetched from the page below.
    views.reset();
    constexpr unsigned kSampLib = 2;
    const SFileSpec droppedOn(kSampLib, 0, 0), other(kSampLib, 0, 1);
    const struct
    {
        const char* name;
        bool selectOther;  // the user selects another sound before the request is handled
        bool panelSave;    // another sound is saved on the panel in the place while the offer is open
    } rows[] = {
        {"the selection moves to another sound", true, false},
        {"another sound is saved on the panel in the place", false, true},
    };
    Brusk::FileSystem::CTempFolder dir(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    // Written once for both rows. Its name, "Fresh 2.0", is what the instrument shows after a
    // substitution that went through.
    const FM::CLocalFilePtr fresh = FeatureEndToEndTests::WriteSample(dir.GetDir(), "Fresh 2.0", 200);
    FM::CLocalFileCollection files;
    files.Add(fresh);
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        RecordConnections();
        Start();
        ASSERT_TRUE(Plug(SimInstrument::MakeKaldo4Persona(3), 3));
        frame->OnSetView(kSampLib, 0);
        IPartitionPage* page = frame->GetSelectedPage();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->GetPartition(), kSampLib);
        page->SetExpanded(true);
        auto* pane = static_cast<View::CLibrarianCtrl*>(page->GetFileListCtrl());
        SimInstrument::CSimFileTransfer& fs = *instrument->FileSystem();
        // Copied as strings before the drop, because the panel save and the substitution change
        // what is stored at these places.
        const std::string oldName = fs.FindFile(kSampLib, 0, 0)->name, otherName = fs.FindFile(kSampLib, 0, 1)->name;
        // Reads the name from the connection's image of the instrument, not from the instrument
        // itself. A missing partition or file gives an empty string, so the function can be
        // polled.
        const auto nameAt = [&](const SFileSpec& at) {
            const FM::CPartition* image = frame->GetConnection()->GetPartitionConst(at.partition);
            Brusk::Protocol::FileTransfer::CFile* file = nullptr;
            return image && image->GetFile(at, &file) == 0 && file ? file->GetName().utf8_string() : std::string();
        };

        int answer = -1;
        wxTEST_DIALOG(answer = pane->OnFilesDropped_Substitute_(droppedOn, files), CSubstituteOffer([&] {
                          if (!r.panelSave)
                              return;
                          fs.PanelPutFile(kSampLib, 0, 0, "Panel Saved", SimInstrument::FtBytes(300, 3));
                          // Waits until the connection's image has the new sound while the offer
                          // is still open, so the answer is given after the window's side has
                          // learned of the change.
                          EXPECT_TRUE(RunUntil([&] { return nameAt(droppedOn) == "Panel Saved"; }));
                      }));
        // Means that the offer was accepted, not that the file is in place; the transfer is waited
        // for below. The selection is moved in between, before the events that carry out the
        // request are run.
        ASSERT_EQ(answer, 0) << "substituted";
        if (r.selectOther)
            page->SetSelection({other});
        // A panel save must end the request with a message naming the sound the user was asked
        // about. A moved selection must not matter, so that row expects the ordinary success text.
        const std::string status =
            r.panelSave ? "Substitute not carried out: \"" + oldName +
                              "\" is no longer at the place chosen on the instrument."
                        : std::string("Substitute completed successfully.");
        std::vector<std::string> boxes;
        bool ended = false;
        // Waits for the final status and the idle state together, because either one alone could
        // be seen before the request has ended.
        wxTEST_DIALOG(ended = RunUntil([&] {
                          return frame->GetStatusLabel().utf8_string() == status &&
                                 frame->GetConnection()->GetState() == PM::CManager::eState_Idle;
                      }),
                      CExpectBox(&boxes).Optional());
        EXPECT_TRUE(ended) << frame->GetStatusLabel();
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        ASSERT_NE(fs.FindFile(kSampLib, 0, 0), nullptr);
        // In the panel row the newly saved sound must survive: the user agreed to replace the old
        // one, not this one.
        EXPECT_EQ(fs.FindFile(kSampLib, 0, 0)->name, r.panelSave ? "Panel Saved" : "Fresh 2.0");
        ASSERT_NE(fs.FindFile(kSampLib, 0, 1), nullptr);
        // This is the sound selected in the first row, so a substitution that followed the
        // selection would show up here.
        EXPECT_EQ(fs.FindFile(kSampLib, 0, 1)->name, otherName) << "the other sound stays";
        EndRow();
    }
}
}  // namespace FrmMainTests
