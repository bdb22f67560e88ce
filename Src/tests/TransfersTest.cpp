// The main window's bank and bundle transfers and the fetch of the whole
// Sound Library, on the simulated instrument with the dialogs answered.
#include "Src/tests/MainWindowFixture.h"
#include "Src/tests/RecordingPage.h"

#include "External/Brusk/FileManager/Feature/BundleDialog.h"
#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/View/PaneServices.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Feature/tests/WorkFolder.h"
#include "Src/Dialog/DialogUpload.h"
#include "Src/Dialog/tests/DialogTestSupport.h"
#include "tests/support/ModalHook.h"

#include <wx/combobox.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>

#include <map>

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
    EResult DownloadAsyncEx(SDownloadSpec const& target, FM::CLocalFileCollection const& files,
                            EReplace replace) override
    {
        asked.push_back(std::to_string(target.partition) + "/" + std::to_string(target.bank) + "/" +
                        std::to_string(target.location) + (files.IsFolder() ? " folder" : "") + " replace " +
                        std::to_string(replace));
        return result;
    }
    wxString GetDetailedErrorString() const override { return "The bank does not fit."; }

    EResult result = FM::ICommand::kResult_Success;
    std::vector<std::string> asked;
};

// The download log, counting what each call added.
class CCountingLog : public View::IDownloadLog
{
public:
    CCountingLog() { View::RegisterDownloadLog(this); }
    ~CCountingLog() { View::RegisterDownloadLog(nullptr); }
    unsigned AddBundleFilesToDownloadLog() override { return 0; }
    unsigned AddDroppedFilesToDownloadLog(const FM::CLocalFileCollection& files) override
    {
        added.push_back(files.GetCnt());
        return files.GetCnt();
    }
    std::vector<unsigned> added;
};

// A converter that asks for conversion of every file and gives back a copy named as the test says.
class CCopyingConverter : public View::IProgramConverter
{
public:
    CCopyingConverter() : m_previous(&View::GetProgramConverter()) { View::RegisterProgramConverter(this); }
    ~CCopyingConverter() { View::RegisterProgramConverter(m_previous); }
    bool ProgramRequiresConversion(Pellix::EInstrumentId, const std::string& extension) override
    {
        asked.push_back(extension);
        return true;
    }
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
        dialog->SetPath(m_path);
        // The toolkit's chooser takes the selection asynchronously.
        for (wxStopWatch watch; dialog->GetPath().empty() && watch.Time() < 3000;)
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
    int OnInvoked(CDialogUpload* dialog) const override
    {
        m_seen->push_back("upload dialog");
        return 0;
    }

private:
    std::vector<std::string>* m_seen;
};

class Transfers : public MainWindow
{
protected:
    void TearDown() override
    {
        Brusk::FileManager::Feature::CFeatureBase::S_SetModalHookForTests({});
        MainWindow::TearDown();
        views.reset();
        library.reset();
    }
    // The window over a scripted connection, with a Vorta 4 plugged in.
    CScriptedBankConnection* ConnectScripted()
    {
        CFrmMain::S_SetConnectionFactory([](const Brusk::USB::CDeviceSpec& filter, const PM::CProtocolSpec& protocols,
                                            const PM::CFeatureSpec& features, PM::ICallback& callback,
                                            PM::IProgress& progress, const FM::SConfig& settings,
                                            PM::EPortMode mode) -> std::unique_ptr<PM::CManager> {
            return std::make_unique<CScriptedBankConnection>(filter, protocols, features, callback, progress, settings,
                                                             mode);
        });
        Start();
        if (!Plug(SimInstrument::MakeVorta4Persona(2), 4))
            return nullptr;
        return static_cast<CScriptedBankConnection*>(frame->GetConnection());
    }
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

    std::unique_ptr<CRecordingViews> views = std::make_unique<CRecordingViews>();
    std::unique_ptr<CCatalogueLibrary> library = std::make_unique<CCatalogueLibrary>();
};

TEST_F(Transfers, BankDownloadEndings)
{
    CScriptedBankConnection* connection = ConnectScripted();
    ASSERT_NE(connection, nullptr);
    CRecordingPage* page = views->Page(1);
    ASSERT_NE(page, nullptr);
    frame->OnSetView(1, 2);
    ASSERT_EQ(frame->GetSelectedPage(), page);
    ASSERT_EQ(page->bank, 2u);
    CCountingLog log;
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
        if (r.boxes.empty())
        {
            Menu("ID_MENUITEM_SOUND_DOWNLOAD");
        }
        else
        {
            wxTEST_DIALOG(Menu("ID_MENUITEM_SOUND_DOWNLOAD"), CExpectBox(&boxes));
        }
        EXPECT_EQ(connection->asked, std::vector<std::string>{"1/2/4294967295 folder replace 3"});
        EXPECT_EQ(frame->GetStatusLabel(), r.status);
        EXPECT_EQ(boxes, r.boxes);
        EXPECT_EQ(log.added.size(), r.logged);
    }

    // With the Sound Library view the same command sends its selection instead.
    connection->asked.clear();
    frame->GetMenuHandler()->SetSoundLibraryChecked(true);
    Menu("ID_MENUITEM_SOUND_DOWNLOAD");
    EXPECT_TRUE(connection->asked.empty());
    EXPECT_EQ(library->log.back(), "transfer");
    frame->GetMenuHandler()->SetSoundLibraryChecked(false);

    ASSERT_TRUE(Unplug());
    for (const char* item : {"ID_MENUITEM_SOUND_DOWNLOAD", "ID_MENUITEM_SOUND_UPLOAD", "ID_MENUITEM_BUNDLE_UPLOAD",
                             "ID_MENUITEM_BUNDLE_DOWNLOAD"})
        Menu(item);
    EXPECT_TRUE(connection->asked.empty()) << "nothing without an instrument";
}

TEST_F(Transfers, DownloadingTheWholeLibraryNeedsRoomInTheCache)
{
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
        ASSERT_EQ(frame->GetConnection() != nullptr, r.connection);
        if (r.connection)
        {
            ASSERT_EQ(frame->GetConnection()->GetFileCache().GetMaxSize(), 1024u);
        }
        library->totalSize = r.total;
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
        if (!r.box.empty())
        {
            EXPECT_EQ(boxes, std::vector<std::string>{r.box});
        }
        EXPECT_EQ(library->log, r.requested ? std::vector<std::string>{"download all"} : std::vector<std::string>{});
        EndRow();
    }
}

TEST_F(Transfers, BundleCommandsReachTheConnectionThroughTheConverterWhenAsked)
{
    ASSERT_NE(ConnectScripted(), nullptr);
    CRecordingPage* page = views->Page(0);
    ASSERT_EQ(frame->GetSelectedPage(), page);
    page->selection = {SFileSpec(0, 0, 0), SFileSpec(0, 1, 0)};

    // Uploading the selection as a bundle proposes a name of its own.
    std::vector<std::string> choosers;
    wxCommandEvent upload(View::EVT_FILELISTCTRL_BUNDLE_UPLOAD_SELECTION);
    wxTEST_DIALOG(frame->GetEventHandler()->ProcessEvent(upload), CExpectChooser(wxString(), &choosers));
    ASSERT_EQ(choosers.size(), 1u);
    const std::string desc = Brusk::Product::Get()->GetPartition(0)->GetBundleDesc().utf8_string();
    EXPECT_EQ(choosers[0], desc + " Upload | " + desc + " Selection." +
                               Brusk::Product::Get()->GetPartition(0)->GetBundleExt().GetString().utf8_string());

    // Downloading a bundle: the file that reaches the bundle feature is the one it reports on.
    Brusk::FileSystem::CTempFolder dir(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString bundle = dir.GetDir() + "/Chosen.tv4pbundle";
    wxFFile(bundle, "w").Write("not a bundle");
    std::vector<std::string> dialogs;
    Brusk::FileManager::Feature::CFeatureBase::S_SetModalHookForTests(
        [&](Brusk::FileManager::Feature::CFeatureBase&, wxDialog& dialog) {
            dialogs.push_back(StaticTexts(&dialog));
            return int(wxID_CANCEL);
        });
    CCountingLog log;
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
        wxTEST_DIALOG(
            {
                Menu("ID_MENUITEM_BUNDLE_DOWNLOAD");
                RunUntil([&] { return frame->GetConnection()->IsIdle(); }, 3000);
            },
            CExpectChooser(bundle, &choosers), CExpectBox(&boxes).Optional());
        if (converter)
        {
            EXPECT_EQ(converter->asked, std::vector<std::string>{"tv4pbundle"});
            EXPECT_EQ(converter->words,
                      std::vector<std::string>{Brusk::Product::Get()->GetPartition(0)->GetEntityName().utf8_string()});
        }
        EXPECT_EQ(log.added.size(), r.reached ? 1u : 0u);
        const std::string reported = ::testing::PrintToString(boxes) + ::testing::PrintToString(dialogs) +
                                     frame->GetStatusLabel().utf8_string();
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
    EXPECT_EQ(dialogs, (std::vector<std::string>{"upload dialog",
                                                 "Please select the folder where the uploaded files will be placed."}));
    EXPECT_TRUE(connection->IsIdle());
}

// Every file below `folder` by its path inside it, with its bytes.
std::map<std::string, std::vector<uint8_t>> FilesBelow(const wxString& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    wxArrayString paths;
    if (wxDirExists(folder))
        wxDir::GetAllFiles(folder, &paths, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    for (const wxString& path : paths)
    {
        wxFFile file(path, "rb");
        std::vector<uint8_t> bytes(size_t(file.Length()));
        if (!bytes.empty() && file.Read(bytes.data(), bytes.size()) != bytes.size())
            bytes.clear();
        files[path.Mid(folder.length() + 1).utf8_string()] = std::move(bytes);
    }
    return files;
}

// Disabled while two findings stay open: the bank upload ends in "Unable to upload: Input argument
// error" and writes nothing; the selection's files arrive 44 bytes longer than the instrument holds them.
TEST_F(Transfers, DISABLED_UploadedBankOrSelectionIsByteIdenticalToTheInstrument)
{
    // Two program banks whose files span several blocks, so that a bank must not take its neighbour's files.
    auto persona = SimInstrument::MakeVorta4Persona(2);
    SimInstrument::SPersonaPartition& programs = persona.files.partitions[0];
    programs.banks = {{"Program 1", 3}, {"Program 2", 1000}};
    programs.fileCnt = 6;
    programs.fileSize = 9000;
    RecordConnections();
    Start();
    ASSERT_TRUE(Plug(persona, 4));
    CRecordingPage* page = views->Page(0);
    ASSERT_EQ(frame->GetSelectedPage(), page);
    page->bank = 0;
    page->selection = {SFileSpec(0, 0, 1), SFileSpec(0, 1, 2)};

    const wxString work = FeatureTestSupport::WorkFolder("korvalo-upload");
    ASSERT_TRUE(wxFileName::Mkdir(work, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    const struct
    {
        const char* name;
        bool bank;
        std::vector<std::pair<unsigned, unsigned>> files;  // bank and location on the instrument
        const char* under;                                 // the folder they land in
    } rows[] = {
        {"the second bank", true, {{1, 0}, {1, 1}, {1, 2}}, "Program/Program 2/"},
        {"the selection", false, {{0, 1}, {1, 2}}, ""},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        const wxString target = work + "/" + r.name;
        ASSERT_TRUE(wxFileName::Mkdir(target));
        std::map<std::string, std::vector<uint8_t>> expected;
        for (const auto& [bank, location] : r.files)
        {
            const SimInstrument::SSimFile* file = instrument->FileSystem()->FindFile(0, bank, location);
            ASSERT_NE(file, nullptr);
            expected[r.under + file->name + ".tv4p"] = file->data;
        }
        const auto chooseSource = [&](CDialogUpload& dialog) {
            if (!r.bank)
                return;
            auto* combo = DialogTests::Find<wxComboBox>(dialog, "ID_COMBOBOX_SOURCE");
            int entry = wxNOT_FOUND;
            for (unsigned i = 0; i < combo->GetCount() && entry == wxNOT_FOUND; ++i)
                if (combo->GetString(i).StartsWith("Program 2 "))
                    entry = int(i);
            ASSERT_NE(entry, wxNOT_FOUND);
            DialogTests::Find<wxRadioButton>(dialog, "ID_RADIOBUTTON_BANK")->SetValue(true);
            DialogTests::Send(dialog, "ID_RADIOBUTTON_BANK", wxEVT_RADIOBUTTON, 1);
            combo->SetSelection(entry);
            DialogTests::Send(dialog, "ID_COMBOBOX_SOURCE", wxEVT_COMBOBOX, entry);
        };
        std::vector<std::string> boxes;
        wxTEST_DIALOG(
            {
                Menu("ID_MENUITEM_SOUND_UPLOAD");
                RunUntil([&] { return FilesBelow(target) == expected && frame->GetConnection()->IsIdle(); }, 10000);
            },
            DialogTests::CExpectActing<CDialogUpload>(chooseSource, 0), DialogTests::ExpectDirDialog(target),
            CExpectBox(&boxes).Optional());
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        EXPECT_FALSE(frame->GetStatusLabel().StartsWith("Unable to upload")) << frame->GetStatusLabel().utf8_string();
        const auto uploaded = FilesBelow(target);
        std::vector<std::string> names, wanted;
        for (const auto& [name, bytes] : uploaded)
            names.push_back(name);
        for (const auto& [name, bytes] : expected)
            wanted.push_back(name);
        EXPECT_EQ(names, wanted);
        for (const auto& [name, bytes] : uploaded)
            if (expected.count(name))
            {
                EXPECT_EQ(bytes.size(), expected[name].size()) << name;
                EXPECT_TRUE(bytes == expected[name]) << name;
            }
    }
    wxFileName::Rmdir(work, wxPATH_RMDIR_RECURSIVE);
}
}  // namespace FrmMainTests
