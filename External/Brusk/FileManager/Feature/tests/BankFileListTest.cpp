/*
 * Drives CFileList against a fake instrument and files written to a temporary folder. SetFileList
 * takes the local files, checks their kinds and the banks in their headers, and reports through a
 * result code and SCheck; Filter then sorts out what the instrument already holds. Some refusals
 * show a message box, which the tests catch and compare. Partition settings decide which checks
 * apply, so they are set before the list is given its files.
 */
#include "External/Brusk/FileManager/Feature/BankFileList.h"

#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/Feature/tests/KaldoImages.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Product/Partition.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <gtest/gtest.h>

namespace FeatureTests::BankFileList
{
using namespace RulesTests;
using namespace FileStreamFixtures;
using Brusk::FileManager::Feature::CFileList;

constexpr unsigned kProgram = 2;

// Keeps the text and title of a message box and answers OK.
class CBox : public wxExpectModalBase<wxMessageDialog>
{
public:
    // Keeps pointers to the caller's strings, which must outlive the box; through them the const
    // OnInvoked can still pass out what it read.
    CBox(wxString* text, wxString* title) : m_text(text), m_title(title) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *m_text = dialog->GetMessage();
        *m_title = dialog->GetTitle();
        return wxID_OK;
    }

private:
    wxString* m_text;
    wxString* m_title;
};

class CCommand : public CFakeCommand
{
public:
    bool accept = true;
    bool PreDownload_IsExtsOk(unsigned, CLocalFileCollection const&, wxString& text) const override
    {
        text = wxS("Not taken here.");
        return accept;
    }
};

// The path is borrowed, not copied, so the string behind it has to live until Files has written
// the file.
struct SLocal
{
    const char* path;  // below the temporary folder
    int bank;          // -1: none
};

class BankFileListTest : public ::testing::Test
{
protected:
    // Dedicated banks are on unless a test turns them off. The bank names hold a slash, as in
    // "Bank C/2", which cannot stand in a single folder name, so the tests ask for a bank's folder
    // through Folder.
    void SetUp() override
    {
        ConnectKaldo5(m_command);
        CPartition& programs = *m_command.GetPartition(kProgram);
        programs.SetDedicatedBanks(true);
        for (unsigned bank = 0; bank < programs.GetProps().m_bankCnt; ++bank)
            programs.GetProps().m_banks[bank].SetBankName(wxString::Format(wxS("Bank %c/%u"), char('A' + bank), bank));
    }

    // Writes one file for each element and returns them in the given order. The position in the
    // list becomes the entry number in the header, so two files of one call differ there even when
    // they share a bank.
    CLocalFileCollection Files(const std::vector<SLocal>& locals)
    {
        CLocalFileCollection files;
        for (const SLocal& local : locals)
        {
            const unsigned entry = files.GetCnt();
            const wxFileName name(m_dir.GetDir() + wxS("/") + local.path);
            wxFileName::Mkdir(name.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
            SVbin v;
            // A bank of -1 in the tables is written to the header as 0xFFFF, which the reader
            // takes as no bank.
            v.bank = uint16_t(local.bank < 0 ? 0xFFFF : local.bank);
            v.entry = uint16_t(entry);
            files.Add(CLocalFile::S_GetPtr(WriteFile(m_dir, local.path, MakeVbin(v))));
        }
        return files;
    }

    // The folder that holds a bank's files on disk.
    wxString Folder(unsigned bank) const
    {
        return m_command.GetPartitionConst(kProgram)->GetProps().m_banks[bank].GetBankName_FS();
    }

    static std::vector<wxString> Names(const CLocalFileCollection& files)
    {
        std::vector<wxString> names;
        for (unsigned i = 0; i < files.GetCnt(); ++i)
            names.push_back(files.Get(i)->GetName());
        return names;
    }

    CCommand m_command;
    Brusk::FileSystem::CTempFolder m_dir{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
};

// Result 2 comes when the files carry different banks. Files without a bank take no part in the
// comparison, whether they come first or last, and check.bank is the first bank met, or -1 when
// there is none.
TEST_F(BankFileListTest, BanksTheFilesCarry)
{
    struct SCase
    {
        const char* name;
        std::vector<int> banks;
        int result;
        int bank;
    };
    const std::vector<SCase> cases = {
        {"ten files of one bank", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 0, 2},
        {"two banks", {2, 5}, 2, 2},
        {"no bank, then a bank", {-1, 5}, 0, 5},
        {"a bank, then no bank", {5, -1}, 0, 5},
        {"empty list", {}, 0, -1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<SLocal> locals;
        std::vector<std::string> paths;
        // The paths are all built before c_str() is taken from them: a growing vector may move its
        // strings and leave pointers taken earlier dangling.
        for (size_t i = 0; i < c.banks.size(); ++i)
            paths.push_back(std::string(c.name) + "/" + std::to_string(i) + ".tv5p");
        for (size_t i = 0; i < c.banks.size(); ++i)
            locals.push_back({paths[i].c_str(), c.banks[i]});
        CFileList list(m_command, kProgram);
        CFileList::SCheck check;
        EXPECT_EQ(list.SetFileList(Files(locals), &check), c.result);
        EXPECT_EQ(check.bank, c.bank);
        EXPECT_EQ(check.dedicatedBanks, !c.banks.empty());
        EXPECT_EQ(list.GetOriginal().GetCnt(), c.banks.size());
    }
}

// Banks 2 and 5 together give result 2 while dedicated banks are on; with them off the same mix
// passes.
TEST_F(BankFileListTest, WithoutDedicatedBanksNoBankIsRead)
{
    m_command.GetPartition(kProgram)->SetDedicatedBanks(false);
    CFileList list(m_command, kProgram);
    CFileList::SCheck check;
    EXPECT_EQ(list.SetFileList(Files({{"a/1.tv5p", 2}, {"a/2.tv5p", 5}}), &check), 0);
    EXPECT_FALSE(check.dedicatedBanks);
    EXPECT_EQ(check.bank, -1);
}

TEST_F(BankFileListTest, AnUnreadableFileStopsTheBankCheck)
{
    CLocalFileCollection files = Files({{"x/1.tv5p", 2}});
    // No file is written at this path, so its header cannot be read.
    files.Add(CLocalFile::S_GetPtr(m_dir.GetDir() + wxS("/x/gone.tv5p")));
    CFileList list(m_command, kProgram);
    CFileList::SCheck check;
    wxString text, title;
    int result = -1;
    // wxTEST_DIALOG runs the call and lets CBox answer the box; the text expected in it is the
    // failing file's own error.
    wxTEST_DIALOG(result = list.SetFileList(files, &check), CBox(&text, &title));
    EXPECT_EQ(result, 3);
    EXPECT_EQ(title, wxS("Download Error"));
    EXPECT_EQ(text, files.Get(1)->GetErrorStringLong());
    EXPECT_FALSE(check.allBanksPermitted);
}

// All banks are permitted only when each file lies in the folder of the bank in its header. A bank
// number beyond the partition's last has no such folder, so its file must lie in Unknown. An empty
// list passes.
TEST_F(BankFileListTest, AllBanksNeedTheBankFolderLayout)
{
    struct SCase
    {
        const char* name;
        std::vector<std::pair<wxString, int>> files;  // folder, bank
        bool permitted;
    };
    const std::vector<SCase> cases = {
        {"folders named after the banks", {{Folder(0), 0}, {Folder(0), 0}, {Folder(3), 3}}, true},
        {"one file in another folder", {{Folder(0), 0}, {wxS("Bank A"), 0}}, false},
        {"a file of another bank's folder", {{Folder(1), 0}}, false},
        {"a bank past the last in Unknown", {{Folder(2), 2}, {wxS("Unknown"), 9}}, true},
        {"a bank past the last elsewhere", {{Folder(7), 9}}, false},
        {"empty list", {}, true},
    };
    // Numbers a parent folder for each case, so cases that use the same bank folder do not write
    // over each other's files.
    int row = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        std::vector<SLocal> locals;
        for (size_t i = 0; i < c.files.size(); ++i)
            paths.push_back(wxString::Format(wxS("%d/%s/%zu.tv5p"), row, c.files[i].first, i).ToStdString());
        for (size_t i = 0; i < c.files.size(); ++i)
            locals.push_back({paths[i].c_str(), c.files[i].second});
        ++row;
        CFileList list(m_command, kProgram);
        CFileList::SCheck check;
        list.SetFileList(Files(locals), &check);
        EXPECT_EQ(list.IsAllBanksPermitted(), c.permitted);
        EXPECT_EQ(check.allBanksPermitted, c.permitted);
    }
}

// All three local files carry bank 2. InBank is held there and Elsewhere in bank 4. Replacing
// clears bank 2, so InBank must be sent again, while the copy in bank 4 survives and Elsewhere is
// left out; adding keeps both copies, so only New is left.
TEST_F(BankFileListTest, FilterAgainstTheInstrument)
{
    CPartition& programs = *m_command.GetPartition(kProgram);
    programs.AddFile(CFakeCommand::File(kProgram, 2, 0, wxS("InBank")));
    programs.AddFile(CFakeCommand::File(kProgram, 4, 0, wxS("Elsewhere")));
    struct SCase
    {
        const char* name;
        bool allBanks;
        bool replace;
        std::vector<wxString> filtered;
    };
    const std::vector<SCase> cases = {
        {"all banks take every file", true, false, {wxS("InBank"), wxS("Elsewhere"), wxS("New")}},
        {"replace keeps copies in the cleared bank", false, true, {wxS("InBank"), wxS("New")}},
        {"add leaves every copy out", false, false, {wxS("New")}},
    };
    CFileList list(m_command, kProgram);
    CFileList::SCheck check;
    ASSERT_EQ(list.SetFileList(Files({{"s/InBank.tv5p", 2}, {"s/Elsewhere.tv5p", 2}, {"s/New.tv5p", 2}}), &check), 0);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        list.Filter(c.allBanks, c.replace, 2);
        EXPECT_EQ(Names(list.GetFiltered()), c.filtered);
        EXPECT_EQ(list.IsFiltered(), c.filtered.size() != 3);
        EXPECT_EQ(list.GetDiffs().GetCnt(), 0u);
    }
    // A file the instrument gained meanwhile is compared again.
    programs.AddFile(CFakeCommand::File(kProgram, 5, 0, wxS("New")));
    list.Filter(false, false, 2);
    EXPECT_TRUE(Names(list.GetFiltered()).empty());
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetFiltered().GetCnt(), 0u);
}

// A file whose header cannot be read cannot be compared; it goes to the
// download (which tells why it fails) and the files after it are still sorted.
TEST_F(BankFileListTest, AFileThatCannotBeComparedDropsNoFile)
{
    CPartition& programs = *m_command.GetPartition(kProgram);
    programs.SetDedicatedBanks(false);
    programs.GetProps().m_crcSupported = true;
    programs.GetProps().m_usageUnknown = true;  // compared by CRC
    programs.GetProps().m_flag8 = false;
    CLocalFileCollection files = Files({{"c/Held.tv5p", 2}, {"c/First.tv5p", 2}});
    SVbin newer;
    newer.headerVersion = 2;  // a container version this reader refuses
    files.Add(CLocalFile::S_GetPtr(WriteFile(m_dir, "c/Newer.tv5p", MakeVbin(newer))));
    // Last comes after the unreadable file to show that the comparison goes on past it.
    files.Add(Files({{"c2/Last.tv5p", 2}}).Get(0));
    // The instrument's Held gets the CRC of the local one, so the two compare as equal and Held is
    // left out in both modes. First and Last have no counterpart on the instrument.
    const unsigned heldCrc = files.Get(0)->GetMetaData()->GetCRC();
    programs.AddFile(CFakeCommand::File(kProgram, 4, 0, wxS("Held"), heldCrc));

    CFileList list(m_command, kProgram);
    CFileList::SCheck check;
    ASSERT_EQ(list.SetFileList(files, &check), 0);
    const std::vector<wxString> expected = {wxS("First"), wxS("Newer"), wxS("Last")};
    // Going back to add after replace shows that repeated filtering gives the same list.
    for (const bool replace : {false, true, false})
    {
        SCOPED_TRACE(replace ? "replace" : "add");
        list.Filter(false, replace, 2);
        EXPECT_EQ(Names(list.GetFiltered()), expected);
        EXPECT_EQ(list.GetDiffs().GetCnt(), 0u);
    }
}

TEST_F(BankFileListTest, KindsOfTheList)
{
    // The product description is shared with other tests, so the flag is changed in place and its
    // old value put back after the loop.
    auto& described = const_cast<Brusk::Product::SPartition&>(*Brusk::Product::Get()->GetPartition(kProgram));
    const bool wasMixed = described.m_mixedFileTypes;
    struct SCase
    {
        const char* name;
        bool mixed;
        bool accept;
        int result;
        const char* box;  // empty: no box
    };
    const std::vector<SCase> cases = {
        {"two kinds where the partition takes mixed kinds", true, true, 0, ""},
        {"mixed kinds whose extensions are refused", true, false, 1, "Not taken here."},
        {"two kinds where one kind goes at a time", false, true, 1,
         "The files you are trying to download are of different file types:\n "},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        described.m_mixedFileTypes = c.mixed;
        m_command.accept = c.accept;
        CFileList list(m_command, kProgram);
        CFileList::SCheck check;
        const CLocalFileCollection files = Files({{"k/1.tv5p", 2}, {"k/2.tv5s", 2}});
        int result = -1;
        wxString text, title;
        // Rows with an expected text run under wxTEST_DIALOG, which reports a failure when no box
        // appears; the others call directly. Only the start of the text is compared, because the
        // message goes on after it.
        if (*c.box)
        {
            wxTEST_DIALOG(result = list.SetFileList(files, &check), CBox(&text, &title));
            EXPECT_TRUE(text.StartsWith(c.box)) << text;
            EXPECT_EQ(title, wxS("Download Error"));
        }
        else
            result = list.SetFileList(files, &check);
        EXPECT_EQ(result, c.result);
    }
    described.m_mixedFileTypes = wasMixed;
    m_command.accept = false;
    wxString text, title;
    // A hidden partition takes both kinds even though the command now refuses the extensions.
    m_command.GetPartition(kProgram)->GetProps().m_hidden = true;
    CFileList exempt(m_command, kProgram);
    CFileList::SCheck check;
    EXPECT_EQ(exempt.SetFileList(Files({{"h/1.tv5p", 2}, {"h/2.tv5s", 2}}), &check), 0);
}
}  // namespace FeatureTests::BankFileList
