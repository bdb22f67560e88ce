// Downloads and uploads through the connection end to end: redirects to
// another partition, bundle and backup files, comparisons, bank uploads into
// folders, the bundle upload dialog and the working folder.
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/FileSystemPlatform.h"
#include "External/Brusk/ProtocolManager/Manager/tests/ConnectionFixture.h"

#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/file.h>
#include <wx/filedlg.h>

#include <cstdlib>
#include <functional>

#include <unistd.h>

namespace ManagerTests
{

namespace
{
// Answers a message dialog and keeps its text and whether it offered Cancel.
class CMessage : public wxExpectModalBase<wxMessageDialog, CMessage>
{
public:
    // The hook below is const, so what it sees goes out through pointers to the test's own locals,
    // which must outlive the dialog. The text is written unconditionally and may not be null;
    // cancel may be.
    CMessage(int id, wxString* text, bool* cancel = nullptr) : m_id(id), m_text(text), m_cancel(cancel) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *m_text = dialog->GetMessage();
        if (m_cancel)
            *m_cancel = (dialog->GetMessageDialogStyle() & wxCANCEL) != 0;
        return m_id;
    }

private:
    int m_id;
    wxString* m_text;
    bool* m_cancel;
};

// Plays the user who cancels the folder picker, which an upload opens when it is given an empty
// folder.
class CCancelFolder : public wxExpectModalBase<wxDirDialog, CCancelFolder>
{
protected:
    int OnInvoked(wxDirDialog*) const override { return wxID_CANCEL; }
};

// Cancels the save dialog after noting what it proposed.
class CSaveDialog : public wxExpectModalBase<wxFileDialog, CSaveDialog>
{
public:
    explicit CSaveDialog(wxString* seen) : m_seen(seen) {}

protected:
    // Joins message and file name with a bar, so that one string comparison checks both. A string
    // still empty afterwards means that no dialog came up.
    int OnInvoked(wxFileDialog* dialog) const override
    {
        *m_seen = dialog->GetMessage() + "|" + dialog->GetFilename();
        return wxID_CANCEL;
    }

private:
    wxString* m_seen;
};

wxArrayString One(const wxString& entry)
{
    wxArrayString out;
    out.Add(entry);
    return out;
}

// The names directly in the folder, dot files and sub-folders included, sorted because a directory
// has no fixed order. A folder that cannot be opened gives an empty list.
wxArrayString Entries(const wxString& folder)
{
    wxArrayString out;
    wxDir dir(folder);
    wxString name;
    // IsOpened has to come first, since GetFirst must not be called on a directory that failed to
    // open.
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
         more; more = dir.GetNext(&name))
        out.Add(name);
    out.Sort();
    return out;
}
}  // namespace

class Transfers : public LocalFiles
{
protected:
    // Tests that ask this clear the file system's log beforehand, so that requests from connecting
    // or from an earlier row do not count.
    bool Has(SimFT::EMsgID id) { return Count(FtLog(), id) > 0; }
    // Creates missing parents too, so a name such as "tmp/child" works, and a folder that already
    // exists is no error.
    wxString Folder(const wxString& name)
    {
        const wxString path = m_dir->GetDir() + "/" + name;
        wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        return path;
    }
};

// The same program file is redirected when only the sample partition is named, but refused when
// the target is a location in it. A redirect shows as a view switch to the Program partition plus
// a file that lands there.
TEST_F(Transfers, RefusedPartitionGivesWayToOneThatAccepts)
{
    struct SCase
    {
        const char* name;
        ICommand::SDownloadSpec target;
        const char* ext;
        EResult code;
        const char* view;    // the window switched to it; empty: it stayed
        const char* detail;  // a part of the detailed error
    };
    const SCase cases[] = {
        {"program on the sample partition", {kSampLib, kNone, kNone}, "tv4p", ICommand::kResult_Success, "view 0", ""},
        {"program on a sample location", {kSampLib, 0, 5}, "tv4p", ICommand::kResult_WrongFileType, "",
         "belongs in the Program partition"},
        {"no partition takes it", {kProgram, kNone, kNone}, "xyz", ICommand::kResult_WrongFileType, "",
         "is not supported by this instrument"},
    };
    ASSERT_TRUE(Connect(3));
    int row = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous row's download has to end before the logs are cleared, or its late traffic
        // would count for this row.
        ASSERT_TRUE(WaitIdle());
        window.log.clear();
        instrument->FileSystem()->ClearLog();
        // A new name for each row, so that a file landed by an earlier row is neither a duplicate
        // under kReplaceNever nor mistaken for this row's file.
        const wxString name = wxString::Format("Dropped %d", ++row);
        EXPECT_EQ(manager->DownloadAsyncEx(c.target, Files({Local(name, c.ext)}), ICommand::kReplaceNever), c.code);
        // Checks both directions: a row with an empty view fails if the window switched after all.
        EXPECT_EQ(window.Heard("view 0"), *c.view != 0) << ::testing::PrintToString(window.log);
        // Find returns 0 for an empty string, so rows without a detail pass whatever the error
        // text is.
        EXPECT_NE(manager->GetDetailedErrorString().Find(c.detail), wxNOT_FOUND) << manager->GetDetailedErrorString();
        ASSERT_TRUE(WaitIdle());
        Brusk::FileManager::CPartition::CFile* landed = nullptr;
        // The pointer starts as null and counts as landed only if the lookup in the manager's
        // image of the partition sets it.
        manager->GetPartitionConst(kProgram)->GetFile(name, &landed, Brusk::FileManager::CPartition::kCase_Sensitive);
        EXPECT_EQ(landed != nullptr, c.code == ICommand::kResult_Success);
        // A refusal has to come before any traffic: not even a create request may reach the
        // instrument.
        EXPECT_EQ(Has(SimFT::eReqFileCreate), c.code == ICommand::kResult_Success);
    }
}

// Repeats the download that is redirected to the Program partition above, but with that partition
// hidden. No destination remains, so the file is refused and the view stays.
TEST_F(Transfers, HiddenPartitionsTakeNoRedirectedFiles)
{
    auto persona = SimInstrument::MakeVorta4Persona(2);
    persona.files.partitions[kProgram].hidden = true;
    ASSERT_TRUE(ConnectWith(persona));
    window.log.clear();
    EXPECT_EQ(manager->DownloadAsyncEx({kSampLib, kNone, kNone}, Files({Local("Hidden Home")}), ICommand::kReplaceNever),
              ICommand::kResult_WrongFileType);
    EXPECT_FALSE(window.Heard("view 0")) << ::testing::PrintToString(window.log);
}

// A bundle or backup is handed to a feature instead of being downloaded as a file. While another
// request runs, the call still returns Success, but the work is held and its outcome arrives later
// as a status or message text.
TEST_F(Transfers, BundleAndBackupFilesGoToTheirFeatures)
{
    struct SCase
    {
        const char* name;
        uint32_t features;
        bool busy;
        const char* ext;
        EResult code;
        const char* view;
        const char* box;  // the start of the message box shown; empty: none
        // Held until the running request has ended, when the feature takes it and says this; empty: not held.
        const char* held;
    };
    const SCase cases[] = {
        {"bundle of another partition", eFeature_Bundle, false, "tv4ybundle", ICommand::kResult_Success, "view 3", "",
         ""},
        {"bundle while busy", eFeature_Bundle, true, "tv4pbundle", ICommand::kResult_Success, "", "",
         "Unable to extract"},
        {"backup while busy", eFeature_Backup, true, "tv4b", ICommand::kResult_Success, "", "",
         "Restore failed"},
        {"backup feature disabled", 0, false, "tv4b", ICommand::kResult_WrongFileType, "", "", ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Features are set before connecting, so each row needs a new connection. The manager is
        // released before the instrument it talks to.
        manager.reset();
        instrument.reset();
        window = CWindow();
        features = c.features;
        ASSERT_TRUE(Connect(2));
        if (c.busy)
        {
            // Started without waiting, so that this request is still running when the download is
            // asked for.
            ASSERT_EQ(manager->GetPartitionStatesAndFileListsAsync(), ICommand::kResult_Success);
        }
        window.log.clear();
        const CLocalFileCollection files = Files({Local("Pack", c.ext)});
        EResult code = ICommand::kResult_GenericError;
        wxString box;
        const CMessage answer(wxID_OK, &box);
        // Without an expected box the answer is Optional(), so the macro does not fail when no
        // dialog opens.
        wxTEST_DIALOG(code = manager->DownloadAsyncEx({kProgram, kNone, kNone}, files, ICommand::kReplaceNever),
                      *c.box ? answer : answer.Optional());
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(box.StartsWith(c.box)) << box;
        if (*c.view)
        {
            EXPECT_TRUE(window.Heard(c.view)) << ::testing::PrintToString(window.log);
        }
        // Has to be read before WaitIdle, which lets the running request end and so releases the
        // held work.
        EXPECT_EQ(manager->HasHeldWork(), *c.held != 0);
        ASSERT_TRUE(WaitIdle());
        if (*c.held)
        {
            // The feature's text may arrive as a status or as a message, so both lists are
            // searched for it.
            const auto said = [&] {
                for (const auto* list : {&window.status, &window.messages})
                    for (const std::string& line : *list)
                        if (line.find(c.held) != std::string::npos)
                            return true;
                return false;
            };
            // Waits until the held work was taken up, its text has arrived and the manager is idle
            // again, so that the next row does not tear down the connection in the middle of it.
            EXPECT_TRUE(RunUntil([&] { return !manager->HasHeldWork() && said() && WaitIdle(); }))
                << ::testing::PrintToString(window.status) << ::testing::PrintToString(window.messages);
        }
    }
}

// Both local files carry names that the persona's Program partition already holds, so kReplaceAsk
// leaves out both and the result is UpToDate.
TEST_F(Transfers, AskModeWithEveryFileLeftOutDownloadsNothing)
{
    auto persona = SimInstrument::MakeVorta4Persona(3);
    ASSERT_TRUE(ConnectWith(persona));
    const auto& programs = persona.files.partitions[kProgram];
    const CLocalFileCollection files = Files({Local(SimInstrument::PersonaFileName(programs, 0)),
                                              Local(SimInstrument::PersonaFileName(programs, 1))});
    instrument->FileSystem()->ClearLog();
    EResult code = ICommand::kResult_GenericError;
    wxString text;
    // Starts as true, so that the false expected below can only come from the dialog itself.
    bool cancel = true;
    wxTEST_DIALOG(code = manager->DownloadAsyncEx({kProgram, kNone, kNone}, files, ICommand::kReplaceAsk),
                  CMessage(wxID_OK, &text, &cancel));
    EXPECT_EQ(code, ICommand::kResult_UpToDate);
    EXPECT_EQ(text, "2 programs already exist in instrument and will not be downloaded.");
    EXPECT_FALSE(cancel) << "nothing remains to download: OK alone";
    EXPECT_EQ(manager->GetState(), CManager::eState_Idle);
    // Gives a create request that was queued by mistake time to reach the instrument before the
    // log is checked.
    RunFor(50);
    EXPECT_FALSE(Has(SimFT::eReqFileCreate));
}

// An empty file list is an input error. An empty folder is not: it opens the folder picker, and
// cancelling that leaves the manager idle.
TEST_F(Transfers, UploadRefusals)
{
    ASSERT_TRUE(Connect(2));
    EXPECT_EQ(manager->UploadAsync({}, ICommand::kFolderModeNone, Brusk::FileSystem::CFolder(m_dir->GetDir())),
              ICommand::kResult_InputArgument);
    EXPECT_EQ(manager->GetDetailedErrorString(), "Internal Error: Nothing to upload.");
    EResult code = ICommand::kResult_GenericError;
    wxTEST_DIALOG(code = manager->UploadAsync({SFileSpec(kProgram, 0, 0)}, ICommand::kFolderModeNone,
                                              Brusk::FileSystem::CFolder()),
                  CCancelFolder());
    EXPECT_EQ(code, ICommand::kResult_Cancelled);
    EXPECT_EQ(manager->GetState(), CManager::eState_Idle);
}

// Each row puts something else at the target before the upload. The test checks whether the user
// is asked and then compares the whole folder, so old content left beside the uploaded files fails
// as well.
TEST_F(Transfers, BankUploadIntoAFolder)
{
    enum EAnswer
    {
        eNoQuestion,
        eOk,
        eCancel,
    };
    struct SCase
    {
        const char* name;
        // Called while only the base folder exists; the target and its parent are still missing.
        std::function<void(const wxString& target)> prepare;
        EAnswer answer;
        bool uploaded;
        const char* survivor;  // an entry that must still exist afterwards
    };
    // The folder must exist. The temporary wxFile closes at the end of the statement, so the byte
    // is on disk before the upload looks.
    const auto put = [](const wxString& path) { wxFile(path, wxFile::write).Write("x", 1); };
    // The link row points here. Its one file shows whether clearing the target follows the link
    // and deletes what lies behind it.
    const wxString outside = Folder("outside");
    put(outside + "/kept.txt");
    const SCase cases[] = {
        {"missing folder", [](const wxString&) {}, eNoQuestion, true, ""},
        {"empty folder", [](const wxString& t) { wxFileName::Mkdir(t, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL); },
         eNoQuestion, true, ""},
        {"only bookkeeping files",
         [&](const wxString& t) {
             wxFileName::Mkdir(t, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
             // macOS and Windows leave such files behind on their own. A folder holding nothing
             // else counts as empty, so no question is asked, yet they are gone after the upload.
             put(t + "/._Program 00000.tv4p");
             put(t + "/Thumbs.db");
         },
         eNoQuestion, true, ""},
        {"a dot-less file",
         [&](const wxString& t) {
             wxFileName::Mkdir(t, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
             put(t + "/README");
         },
         eOk, true, ""},
        {"a hidden file",
         [&](const wxString& t) {
             wxFileName::Mkdir(t, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
             // A leading dot alone does not make a file bookkeeping: unlike the "._" file above,
             // this one brings up the question.
             put(t + "/.notes");
         },
         eOk, true, ""},
        {"a sub-folder", [](const wxString& t) { wxFileName::Mkdir(t + "/inner", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL); },
         eOk, true, ""},
        {"cancelled",
         [&](const wxString& t) {
             wxFileName::Mkdir(t, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
             put(t + "/README");
         },
         eCancel, false, "README"},
        {"a link as target",
         [&](const wxString& t) {
             // Only the parent is created, because symlink fails if the target's name is already
             // taken.
             wxFileName::Mkdir(wxFileName(t).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
             ASSERT_EQ(symlink(outside.utf8_str(), t.utf8_str()), 0);
         },
         eOk, true, ""},
    };
    ASSERT_TRUE(Connect(3));
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString base = Folder(wxString::Format("bank %s", c.name));
        // kFolderModeBankName adds a folder for the partition and one for the bank below the base,
        // here "Program" and "Program 1" for bank 0.
        const wxString target = base + "/Program/Program 1";
        c.prepare(target);
        ASSERT_TRUE(WaitIdle());
        instrument->FileSystem()->ClearLog();
        EResult code = ICommand::kResult_GenericError;
        wxString question;
        const CMessage answer(c.answer == eCancel ? wxID_CANCEL : wxID_OK, &question);
        wxTEST_DIALOG(code = manager->BankUploadFolder(kProgram, 0, base, ICommand::kFolderModeBankName),
                      c.answer == eNoQuestion ? answer.Optional() : answer);
        // The question stays empty if no dialog opened, so a needless question fails here even
        // though Optional() let it pass.
        EXPECT_EQ(question, c.answer == eNoQuestion ? wxString()
                                                    : "All files and subfolders in folder \"" + target +
                                                          "\" will be overwritten.\n\nDo you wish to continue?");
        // Cancelling the question returns Success too. What tells that row apart is the folder's
        // content: README alone, with no program uploaded.
        EXPECT_EQ(code, ICommand::kResult_Success);
        ASSERT_TRUE(WaitIdle()) << Trace();
        wxArrayString expected;
        // Added in index order without sorting, so the persona's names have to sort the same way
        // to match what Entries returns.
        if (c.uploaded)
            for (unsigned i = 0; i < 3; ++i)
                expected.Add(SimInstrument::PersonaFileName(SimInstrument::MakeVorta4Persona(3).files.partitions[0], i) +
                             ".tv4p");
        if (*c.survivor)
            expected.Add(c.survivor);
        EXPECT_EQ(Entries(target), expected);
        // The link itself is replaced by a real folder, which then holds the programs.
        EXPECT_FALSE(Brusk::FileSystem::Platform::IsLink(target));
        EXPECT_EQ(Entries(outside), One("kept.txt")) << "what a link pointed to stays";
    }
    // Bank 32 and kNone are both input errors: a bank upload needs one actual bank, and kNone does
    // not stand for all of them.
    EXPECT_EQ(manager->BankUploadFolder(kProgram, 32, m_dir->GetDir(), ICommand::kFolderModeBankName),
              ICommand::kResult_InputArgument);
    EXPECT_EQ(manager->BankUploadFolder(kProgram, kNone, m_dir->GetDir(), ICommand::kFolderModeBankName),
              ICommand::kResult_InputArgument);
}

// A bank's name becomes a folder name, so a slash or a name made of dots could lead elsewhere. The
// slash turns into an underscore, as does each dot of "." and "..".
TEST_F(Transfers, BankUploadFolderNamesFromTheInstrumentStayInside)
{
    struct SCase
    {
        const char* bank;
        const char* folder;
    };
    const SCase cases[] = {{"a/b", "a_b"}, {"..", "__"}, {".", "_"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.bank);
        manager.reset();
        instrument.reset();
        window = CWindow();
        auto persona = SimInstrument::MakeVorta4Persona(2);
        // Changed before connecting, because the manager learns the bank's name from the
        // instrument.
        persona.files.partitions[kProgram].banks[0].name = c.bank;
        ASSERT_TRUE(ConnectWith(persona));
        const wxString base = Folder(wxString::Format("names %s", c.folder));
        const wxString program = base + "/Program";
        EXPECT_EQ(manager->BankUploadFolder(kProgram, 0, base, ICommand::kFolderModeBankName), ICommand::kResult_Success);
        ASSERT_TRUE(WaitIdle()) << Trace();
        // Checks level by level. With ".." kept as it is, base/Program/.. would be the base
        // itself, and the two files would lie beside "Program".
        EXPECT_EQ(Entries(base), One("Program"));
        EXPECT_EQ(Entries(program), One(c.folder));
        EXPECT_EQ(Entries(program + "/" + c.folder).size(), 2u);
    }
}

// A single file proposes its own name from the manager's image, or a placeholder if the image
// lacks it. Several files use the given name, or "Bundle" without one. With a bank, the given name
// wins even for a single file.
TEST_F(Transfers, BundleUploadProposesAName)
{
    struct SCase
    {
        const char* name;
        std::vector<SFileSpec> files;
        unsigned bank;
        const char* given;
        const char* proposed;  // empty: no dialog
    };
    const SCase cases[] = {
        {"one file", {SFileSpec(kProgram, 0, 1)}, kNone, "", "Program Bundle Upload|Program 00001.tv4pbundle"},
        {"a file the image lacks", {SFileSpec(kProgram, 0, 90)}, kNone, "",
         "Program Bundle Upload|(unknown sound).tv4pbundle"},
        {"two files without a name", {SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)}, kNone, "",
         "Program Bundle Upload|Bundle.tv4pbundle"},
        {"two files with a name", {SFileSpec(kProgram, 0, 0), SFileSpec(kProgram, 0, 1)}, kNone, "Mine",
         "Program Bundle Upload|Mine.tv4pbundle"},
        {"a bank", {SFileSpec(kProgram, 0, 0)}, 0, "Bank One", "Program Bundle Upload|Bank One.tv4pbundle"},
        {"nothing selected", {}, kNone, "", ""},
    };
    ASSERT_TRUE(Connect(3));
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        wxString seen;
        const CSaveDialog answer(&seen);
        wxTEST_DIALOG(manager->ShowBundleUploadDialog(c.files, c.bank, c.given),
                      *c.proposed ? answer : answer.Optional());
        // The hook cancels the dialog, so only the proposal is tested. With nothing selected no
        // dialog may open, and the string stays empty.
        EXPECT_EQ(seen, c.proposed);
    }
}

// A refused folder raises no error: SetWorkingDir just keeps the one set before, and that is what
// the rows look for.
TEST_F(Transfers, WorkingFolderKeepsOutOfTheProgramsOwnFolders)
{
    const wxString temp = Folder("tmp");
    const wxString before = Folder("before");
    const char* kept = std::getenv("TMPDIR");
    // Copied into a string at once, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string restore = kept ? kept : "";
    setenv("TMPDIR", temp.utf8_str(), 1);
    struct SCase
    {
        const char* name;
        wxString path;
        bool taken;
    };
    // "tmpfiles" begins with the same characters as the temporary folder "tmp" but lies beside it,
    // so comparing bare path prefixes would wrongly refuse it.
    const SCase cases[] = {
        {"a temporary-folder child", Folder("tmp/child"), false},
        {"the temporary folder", temp, false},
        {"a sibling sharing its name's start", Folder("tmpfiles"), true},
        {"a missing folder", m_dir->GetDir() + "/missing", false},
        {"an empty path", "", false},
    };
    Start();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Returns to a known folder before each row, so that a refusal shows as this folder and
        // not as one that an earlier row had set.
        manager->SetWorkingDir(before);
        ASSERT_EQ(manager->GetWorkingDir(), before);
        manager->SetWorkingDir(c.path);
        EXPECT_EQ(manager->GetWorkingDir(), c.taken ? c.path : before);
    }
    // A variable that was not set before is removed again, since an empty value is not the same as
    // none.
    if (kept)
        setenv("TMPDIR", restore.c_str(), 1);
    else
        unsetenv("TMPDIR");
}
}  // namespace ManagerTests
