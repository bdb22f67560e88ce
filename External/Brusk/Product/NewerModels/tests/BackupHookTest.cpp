// Archive checks and backup fix-ups of the newer models, on folder trees the
// tests build like unpacked backups.

#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/FileManager/FileUtil/LocalFileUtil.h"
#include "External/Brusk/Product/NewerModels/Dorsa2.h"
#include "External/Brusk/Product/NewerModels/Jussa4.h"
#include "External/Brusk/Product/NewerModels/Kaldo5.h"
#include "External/Brusk/Product/NewerModels/Vorta3.h"

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>

namespace BackupHookTests
{
using namespace Brusk::Product;
using Brusk::FileSystem::CFolder;

// Each test gets a new fixture object and with it a temporary folder of its own, so the trees
// built by one test are not seen by the next. Dir and Program build the tree, Root hands it to the
// model and Location reads back what the model wrote.
class BackupTree : public ::testing::Test
{
protected:
    wxString Path(wxString const& relative) const
    {
        wxString path = m_folder.GetDir() + wxFILE_SEP_PATH + relative;
        // Tests write paths with "/", which is exchanged for the platform's separator. Where the
        // separator is "/" already, nothing changes.
        path.Replace(wxS("/"), wxString(wxFILE_SEP_PATH));
        return path;
    }
    // Missing parent folders are created too, so a test can name a deep folder directly.
    void Dir(wxString const& relative) { wxFileName::Mkdir(Path(relative), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL); }
    // A program file in its container, its header naming bank and entry.
    void Program(wxString const& relative, unsigned bank, unsigned entry)
    {
        const wxString path = Path(relative);
        wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        // The size includes the closing null character, so 16 bytes are written and the header
        // states the same 16.
        const char payload[] = "program payload";
        const Brusk::FileStream::CMetaData meta(bank, entry, wxFileName(path).GetName(),
                                                Brusk::FileStream::CMetaData::s_kNone, sizeof payload,
                                                Brusk::FileSystem::CFileType(wxString(wxS("tv3f"))),
                                                wxDateTime::Now(), 1, 0);
        Brusk::FileStream::RUZUFileOutputStream out(path, meta, Brusk::FileStream::RUZUFileOutputStream::kVersion_1);
        out.Write(payload, sizeof payload);
        // A fatal assertion returns from this helper alone; the test that called it goes on,
        // already marked as failed.
        ASSERT_TRUE(out.Close());
    }
    // Returns through pointers because ASSERT_TRUE needs a function without a return value. If the
    // header cannot be read the outputs stay untouched, so callers set them to 0 first.
    void Location(wxString const& relative, unsigned* bank, unsigned* entry) const
    {
        Brusk::FileStream::CMetaData meta;
        ASSERT_TRUE(Brusk::FileManager::Util::GetMetaData(Path(relative), meta)) << relative;
        *bank = meta.GetBank();
        *entry = meta.GetEntry();
    }
    CFolder Root() const { return CFolder(m_folder.GetDir()); }

    Brusk::FileSystem::CTempFolder m_folder{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
};

// Splits banks of 50 into banks of 25. Lead is at 1 * 50 + 10 = 60, which is bank 2 entry 10, and
// Pad at 49 is bank 1 entry 24, the last place of its bank.
TEST_F(BackupTree, Vorta3RebanksVersion4ProgramsForVersion5)
{
    Program(wxS("Program/Bank B/Lead.tv3f"), 1, 10);
    Program(wxS("Program/Bank A/Pad.tv3f"), 0, 49);
    CVorta3 model(SCaps{38, 254, 1, 9, 0});
    // Set before the archive call, which compares this version with the archive's 4 and picks the
    // conversion from the pair.
    model.ContentVersion_Set(5);
    ASSERT_EQ(model.Archive_OnPostUnZip(eArchive_Backup, Root(), 4), 0) << model.Archive_GetResultString();

    unsigned bank = 0, entry = 0;
    Location(wxS("Program/Bank C/Lead.tv3f"), &bank, &entry);
    EXPECT_EQ(bank, 2u);
    EXPECT_EQ(entry, 10u);
    Location(wxS("Program/Bank B/Pad.tv3f"), &bank, &entry);
    EXPECT_EQ(bank, 1u);
    EXPECT_EQ(entry, 24u);
    // Success removes the folder of originals. Lead must also be gone from Bank B, which shows
    // that the new tree was built afresh and not merged into the old one.
    EXPECT_FALSE(wxFileName::DirExists(Path(wxS("Program_X"))));
    EXPECT_FALSE(wxFileName::FileExists(Path(wxS("Program/Bank B/Lead.tv3f"))));
}

// The opposite direction joins two banks of 25 into one of 50: 3 * 25 + 24 = 99, which is bank 1
// entry 49.
TEST_F(BackupTree, Vorta3RebanksVersion5ProgramsForVersion4)
{
    Program(wxS("Program/Bank D/Keys.tv3f"), 3, 24);
    CVorta3 model(SCaps{38, 254, 1, 9, 0});
    model.ContentVersion_Set(4);
    ASSERT_EQ(model.Archive_OnPostUnZip(eArchive_Backup, Root(), 5), 0) << model.Archive_GetResultString();
    unsigned bank = 0, entry = 0;
    Location(wxS("Program/Bank B/Keys.tv3f"), &bank, &entry);
    EXPECT_EQ(bank, 1u);
    EXPECT_EQ(entry, 49u);
}

// Position 8 * 50 + 49 = 449 falls in bank 17 of the new layout, above the limit of 16, so the
// conversion stops with 2.
TEST_F(BackupTree, Vorta3StopsAtABankPastTheLastAndKeepsTheOriginals)
{
    Program(wxS("Program/Bank I/Far.tv3f"), 8, 49);
    CVorta3 model(SCaps{38, 254, 1, 9, 0});
    model.ContentVersion_Set(5);
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Backup, Root(), 4), 2);
    EXPECT_TRUE(model.Archive_GetResultString().StartsWith(
        wxS("Backup_ConvertProgramBanks: Failed to translate file meta data for ")));
    // The failure comes after the rename, so the original is found under Program_X with its old
    // bank folder.
    EXPECT_TRUE(wxFileName::FileExists(Path(wxS("Program_X/Bank I/Far.tv3f"))));
}

// Two failures in a row on one model: first there is no Program folder to rename, then the folder
// exists but its file has no usable location. The second text has to replace the first.
TEST_F(BackupTree, Vorta3ReportsAMissingProgramFolderAndAFileWithoutLocation)
{
    CVorta3 model(SCaps{38, 254, 1, 9, 0});
    model.ContentVersion_Set(5);
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Backup, Root(), 4), 2);
    EXPECT_TRUE(model.Archive_GetResultString().StartsWith(
        wxS("Backup_ConvertProgramBanks: Failed to rename directory: ")));

    Dir(wxS("Program/Bank A"));
    // Creates a file of zero bytes. The expected text is the translation failure, so reading its
    // meta data must succeed and the range check must be what stops it.
    wxFFile(Path(wxS("Program/Bank A/Empty.tv3f")), "wb").Close();
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Backup, Root(), 4), 2);
    // A file without a container states no bank, so it has no place in the new layout.
    EXPECT_TRUE(model.Archive_GetResultString().StartsWith(
        wxS("Backup_ConvertProgramBanks: Failed to translate file meta data for ")));
}

// Both files are named Lead in different banks, which version 3 to 4 has to resolve. No Synth
// folder is made, so the result 0 also shows that a missing folder does not count as a failure.
TEST_F(BackupTree, Vorta3MakesVersion3NamesUniqueForVersion4)
{
    Program(wxS("Program/Bank A/Lead.tv3f"), 0, 1);
    Program(wxS("Program/Bank B/Lead.tv3f"), 1, 1);
    Dir(wxS("Song"));
    CVorta3 model(SCaps{38, 254, 1, 9, 0});
    model.ContentVersion_Set(4);
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Backup, Root(), 3), 0);
    wxArrayString files;
    // Searches the bank folders as well. The order of the results is not fixed, so the test
    // compares the two names with each other and not with expected ones.
    wxDir::GetAllFiles(Path(wxS("Program")), &files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(wxFileName(files[0]).GetName(), wxFileName(files[1]).GetName());
}

// Covers the version pairs that are settled without touching any file. None of the rows reaches a
// conversion or the unique name step, which is why a folder that does not exist will do.
TEST(Vorta3Archive, ContentVersionTable)
{
    constexpr unsigned kUnstated = 0xFFFFFFFF;
    struct SCase
    {
        char const* name;
        EArchive kind;
        unsigned archive;
        unsigned instrument;
        int result;
        // Fragments are enough here, since the full text also carries the advice and the download
        // sentence.
        char const* text;  // part of the result text, or null when it stays "Success"
    } const cases[] = {
        {"same version", eArchive_Backup, 5, 5, 0, nullptr},
        {"unstated bundle counts as 3", eArchive_Bundle, kUnstated, 3, 0, nullptr},
        {"unstated bundle on 4", eArchive_Bundle, kUnstated, 4, 1, "(bundle is v3, instrument is v4)."},
        {"unstated bundle on 5", eArchive_Bundle, kUnstated, 5, 1, "(bundle is v3, instrument is v5)."},
        {"bundle 4 on 5", eArchive_Bundle, 4, 5, 0, nullptr},
        {"bundle 5 on 4", eArchive_Bundle, 5, 4, 0, nullptr},
        {"bundle 3 on 5", eArchive_Bundle, 3, 5, 1, "The bundle you have selected does not match"},
        {"backup 3 on 5", eArchive_Backup, 3, 5, 1, "(archive is v3, instrument is v5)."},
        {"backup 5 on 3", eArchive_Backup, 5, 3, 1, "Make sure you are using the latest version"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new model for each row, so the text of an earlier refusal cannot show up in a row that
        // expects "Success".
        CVorta3 model(SCaps{38, 254, 1, 9, 0});
        model.ContentVersion_Set(c.instrument);
        EXPECT_EQ(model.Archive_OnPostUnZip(c.kind, CFolder(wxS("/nonexistent-backup")), c.archive), c.result);
        if (c.text)
            EXPECT_NE(model.Archive_GetResultString().Find(wxString::FromAscii(c.text)), wxNOT_FOUND)
                << model.Archive_GetResultString();
        else
            EXPECT_EQ(model.Archive_GetResultString(), wxS("Success"));
    }
}

// Only bundle 4 on instrument 5 allows a download over several banks; the reverse pair and equal
// versions do not. The link kind is 1 on version 3 and 0 from version 4 on.
TEST(Vorta3Archive, SetListsAndMultiBankBundles)
{
    struct SCase
    {
        unsigned instrument;
        unsigned bundle;
        bool multiBank;
        unsigned linkKind;
    } const cases[] = {{3, 4, false, 1}, {4, 5, false, 0}, {5, 4, true, 0}, {5, 5, false, 0}};
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.instrument);
        CVorta3 model(SCaps{38, 254, 1, 9, 0});
        model.ContentVersion_Set(c.instrument);
        EXPECT_EQ(model.Bundle_IsMultiBankDownloadOk(c.bundle), c.multiBank);
        EXPECT_TRUE(model.GetSetListInfo()->supported);
        EXPECT_EQ(model.GetSetListInfo()->linkKind, c.linkKind);
    }
}

class CNames : public IPartitionSource
{
public:
    unsigned GetPartitionCnt() const override { return 2; }
    wxString GetPartitionName(unsigned index) const override { return index == 0 ? wxS("Program") : wxS("Piano"); }
};

// Model 2 lies just below the variant range, while 3 and 5 are its two ends. The model number is
// the last value in the caps.
TEST(Vorta3Archive, VariantsNameTwoPianoBanks)
{
    for (unsigned model : {2u, 3u, 5u})
    {
        SCOPED_TRACE(model);
        CVorta3 vorta(SCaps{38, 254, 1, 9, model});
        // The temporary lives until the end of this statement, long enough for OnConnect to search
        // it.
        vorta.OnConnect(static_cast<IPartitionSource const&>(CNames()));
        Brusk::Protocol::FileTransfer::CPartInfo info;
        // Gives the fourth bank a known name, so that a model that is no variant can be seen to
        // leave it alone. The sixth bank is compared with the name it had before the call.
        info.m_props.m_banks[3].SetBankName_UI(wxS("Bank 4"));
        const wxString bank6 = info.m_props.m_banks[5].GetBankName_UI();
        // Called directly, so the renaming is checked without relying on the hook that OnConnect
        // installs.
        vorta.OnPartInfo(info);
        const bool variant = model != 2;
        EXPECT_EQ(info.m_props.m_banks[3].GetBankName_UI(), variant ? wxS("Clav") : wxS("Bank 4"));
        EXPECT_EQ(info.m_props.m_banks[5].GetBankName_UI(), variant ? wxS("Misc") : bank6);
    }
}

// Each "Bank N" folder under Set List becomes "Set List N" with the same number. Bank 2 is left
// out to show that a gap in the numbers does not end the work.
TEST_F(BackupTree, Kaldo5MovesSetListBankFolders)
{
    Dir(wxS("Set List/Bank 1"));
    Dir(wxS("Set List/Bank 3"));
    CKaldo5 model(SCaps{39, 140, 1, 9, 0});
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Backup, Root(), 7), 0);
    EXPECT_TRUE(wxFileName::DirExists(Path(wxS("Set List/Set List 1"))));
    EXPECT_TRUE(wxFileName::DirExists(Path(wxS("Set List/Set List 3"))));
    EXPECT_FALSE(wxFileName::DirExists(Path(wxS("Set List/Bank 1"))));
    EXPECT_EQ(model.Archive_GetResultString(), wxS("Success"));
}

// Bank 2 cannot take its new name because a folder with a file in it is already there. The result
// is 2, yet Bank 4 after it still moves and the file in the way survives.
TEST_F(BackupTree, Kaldo5KeepsGoingPastAFolderThatCannotMove)
{
    Dir(wxS("Set List/Bank 1"));
    Dir(wxS("Set List/Bank 2"));
    // The helper is used for the folder and file it creates; the header inside plays no part in
    // this test.
    Program(wxS("Set List/Set List 2/Kept.tk5t"), 0, 0);  // a full folder in the way
    Dir(wxS("Set List/Bank 4"));
    CKaldo5 model(SCaps{39, 140, 1, 9, 0});
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Backup, Root(), 1), 2);
    EXPECT_TRUE(wxFileName::DirExists(Path(wxS("Set List/Set List 1"))));
    EXPECT_TRUE(wxFileName::DirExists(Path(wxS("Set List/Set List 4"))));
    EXPECT_TRUE(wxFileName::FileExists(Path(wxS("Set List/Set List 2/Kept.tk5t"))));
}

// The tree is empty, so there is no Set List folder to work on and the backup still passes. The
// bundle passes with version 9 as well.
TEST_F(BackupTree, Kaldo5AcceptsBackupsWithoutSetListsAndEveryBundle)
{
    CKaldo5 model(SCaps{39, 140, 1, 9, 0});
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Backup, Root(), 0), 0);
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Bundle, Root(), 9), 0);
    EXPECT_EQ(model.GetSetListInfo()->linkKind, 1u);
}

// A Bank B folder under Performance makes the older model refuse a backup with 1, whatever version
// is passed. The same tree passes as a bundle, and the newer model takes it as a backup.
TEST_F(BackupTree, JussaRefusesASecondPerformanceBankItCannotHold)
{
    Dir(wxS("Performance/Bank B"));
    CJussa4_FTv7 older(SCaps{36, 110, 1, 7, 0});
    EXPECT_EQ(older.Archive_OnPostUnZip(eArchive_Backup, Root(), 0), 1);
    EXPECT_TRUE(older.Archive_GetResultString().StartsWith(
        wxS("The backup archive you have selected was created with a more recent Tavlo Jussa 4 OS version")));
    // Checks the end of the text too, so the download sentence must come last, after the blank
    // line.
    EXPECT_TRUE(older.Archive_GetResultString().EndsWith(wxS("OS.\n\n") + DownloadSentence()));
    EXPECT_EQ(older.Archive_OnPostUnZip(eArchive_Bundle, Root(), 0), 0);
    CJussa4_FTv8 newer(SCaps{36, 130, 1, 8, 0});
    EXPECT_EQ(newer.Archive_OnPostUnZip(eArchive_Backup, Root(), 0), 0);
}

// The counterpart to the refusal above: with Bank A alone the older model accepts the backup and
// leaves the result text at "Success".
TEST_F(BackupTree, JussaAcceptsABackupWithOneBank)
{
    Dir(wxS("Performance/Bank A"));
    CJussa4_FTv7 older(SCaps{36, 110, 1, 7, 0});
    EXPECT_EQ(older.Archive_OnPostUnZip(eArchive_Backup, Root(), 1), 0);
    EXPECT_EQ(older.Archive_GetResultString(), wxS("Success"));
}

// Neither archive kind is turned down, on an empty tree and with the same version number for both.
TEST_F(BackupTree, Dorsa2AcceptsEveryArchive)
{
    CDorsa2 model(SCaps{56, 100, 1, 9, 0});
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Backup, Root(), 5), 0);
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Bundle, Root(), 5), 0);
}
}  // namespace BackupHookTests
