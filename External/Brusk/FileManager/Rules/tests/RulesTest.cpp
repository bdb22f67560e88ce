/*
 * Checks which files may go to which partition and bank, and the exact texts shown when they may
 * not. The fixture adds three partition images to a CFakeCommand and gives the command to CRules,
 * which the tests question about extensions, versions, downloads, moves, copies and bundles. Piano
 * has dedicated banks in this model while Program has not, so many cases set one against the
 * other. Checks that read file content work on small containers written to a temporary folder.
 */
#include "External/Brusk/FileManager/Rules/Rules.h"

#include "External/Brusk/FileManager/Rules/tests/FakeInstrument.h"
#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/FileSystem/TempFolder.h"

namespace RulesTests::PlacementTests
{
using namespace FileStreamFixtures;
using Brusk::FileSystem::CFileExtension;

// These follow the order of the AddImage calls in SetUp; Samp Lib takes 1, which puts Program at
// 2.
constexpr unsigned kPiano = 0;
constexpr unsigned kSampLib = 1;
constexpr unsigned kProgram = 2;
// Stands for a bank or location left open, and in the version texts for an undefined version.
constexpr unsigned kNone = 0xFFFFFFFF;

class RulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseKaldo5();
        m_command.AddImage(wxS("Piano"));
        m_command.AddImage(wxS("Samp Lib"));
        m_command.AddImage(wxS("Program")).GetProps().m_depsSupported = true;
        m_command.Connect();
    }

    // A piano container: its sound pack's main type is the bank it belongs to.
    wxString Piano(std::string const& name, uint8_t bank, uint32_t version)
    {
        // The version is in hundredths, 550 being 5.50, and bank counts from 0, so 2 ties the file
        // to "Bank C".
        SVtsp pack;
        pack.mainType = bank;
        SVbin v;
        v.type = "tpno";
        v.contentVersion = version;
        v.payload = MakeVtsp(pack);
        return WriteFile(m_dir, name, MakeVbin(v));
    }

    // The path need not lead to a file: the extension tests pass names under /x/ that they do not
    // create.
    CLocalFileCollection Files(wxString const& path)
    {
        CLocalFileCollection files;
        files.Add(path);
        return files;
    }

    CFakeCommand m_command;
    // Must stay below m_command, from which it is constructed. The images are added later, in
    // SetUp.
    CRules m_rules{m_command};
    Brusk::FileSystem::CTempFolder m_dir{Brusk::FileSystem::CTempFolder::kLifeSpan_Object};
};

TEST_F(RulesTest, ExtensionRefusalNamesThePartitionThatTakesTheFile)
{
    wxString text;
    // Another partition takes this type, so the text names Piano as the place where the file
    // belongs.
    EXPECT_FALSE(m_rules.IsExtsOk(kProgram, Files(wxS("/x/Grand.tpno")), text));
    EXPECT_EQ(text, wxS("File extension for \"Grand\" (tpno) is not supported in this partition. Program partition "
                        "supports files of type tk5p, tk5pbundle.\n\nThe file you are trying to download belongs in "
                        "the Piano partition.\n\nPlease use a file of correct type, and try again."));

    // No partition takes this type, so the text speaks of the whole instrument and suggests no
    // other partition.
    EXPECT_FALSE(m_rules.IsExtsOk(kProgram, Files(wxS("/x/Notes.xyz")), text));
    EXPECT_EQ(text, wxS("File extension for \"Notes\" (xyz) is not supported by this instrument.\n\n"
                        "Please use a file of correct type, and try again."));
    // An empty collection has nothing to refuse and passes.
    EXPECT_TRUE(m_rules.IsExtsOk(kPiano, CLocalFileCollection(), text));
}

TEST_F(RulesTest, HiddenPartitionsTakeNoFiles)
{
    // Piano is the partition that takes tpno, so hiding it leaves that type without a home, while
    // tk5p still finds Program.
    m_command.GetPartition(kPiano)->GetProps().m_hidden = true;
    wxString name = wxS("unchanged");
    EXPECT_FALSE(m_rules.GetSupportedPartition(CFileExtension(wxS("tpno")), name));
    // A failed search must leave the caller's name as it was.
    EXPECT_EQ(name, wxS("unchanged"));
    EXPECT_TRUE(m_rules.GetSupportedPartition(CFileExtension(wxS("tk5p")), name));
    EXPECT_EQ(name, wxS("Program"));
}

TEST_F(RulesTest, VersionRefusalTexts)
{
    wxString text;
    // 650 is shown as 6.50, and its major number 6 is above the supported 5, so the advice
    // includes an OS update.
    m_rules.GetError_FileVersion(kPiano, CFileExtension(wxS("tpno")), 650, wxS("Grand"), text);
    EXPECT_EQ(text, wxS("The file \"Grand\" has version 6.50. The OS currently installed in your Tavlo Kaldo 5 only "
                        "supports pianos of version 5.x.\n\nPlease use a version 5.x file from the Tavlo Piano Library "
                        "or check the Tavlo Keyboards website for a version 6.x compatible OS update for your unit."));
    // 4.50 is below the supported 5.x, so the text ends with the library advice and offers no
    // update.
    m_rules.GetError_FileVersion(kPiano, CFileExtension(wxS("tpno")), 450, wxS("Old"), text);
    EXPECT_TRUE(text.EndsWith(wxS("Tavlo Piano Library, and try again."))) << text;
    m_rules.GetError_FileVersion(kPiano, CFileExtension(wxS("tpno")), kNone, wxS("Odd"), text);
    EXPECT_TRUE(text.StartsWith(wxS("The file \"Odd\" has undefined version. "))) << text;
}

TEST_F(RulesTest, DownloadPreCheck)
{
    struct SCase
    {
        char const* name;
        unsigned partition;
        unsigned bank;
        wxString file;
        ICommand::EResult result;
        char const* text;  // the start of the text; null when not checked
    };
    // Has the right extension but plain text inside, so it passes the type check and fails when
    // its content is read.
    const wxString plain = WriteFile(m_dir, "Plain.tpno", Bytes{'t', 'e', 'x', 't'});
    const SCase cases[] = {
        {"bank-bound file to its own bank", kPiano, 2, Piano("Own.tpno", 2, 550), ICommand::kResult_Success, nullptr},
        {"bank-bound file left to the instrument", kPiano, kNone, Piano("Free.tpno", 2, 550),
         ICommand::kResult_Success, nullptr},
        {"bank-bound file to another bank", kPiano, 5, Piano("Bound.tpno", 2, 550), ICommand::kResult_NotAllowed,
         "The file \"Bound\" can only be downloaded to bank \"Bank C\".\n\nPlease try again with the correct target "
         "bank."},
        {"version above the kind", kPiano, kNone, Piano("New.tpno", 2, 650), ICommand::kResult_UnsupportedVersion,
         "The file \"New\" has version 6.50."},
        {"type the partition refuses", kProgram, kNone, Piano("Grand.tpno", 2, 550), ICommand::kResult_WrongFileType,
         "File type for \"Grand.tpno\" (tpno) is not supported in this partition."},
        {"plain file", kPiano, kNone, plain, ICommand::kResult_LocalFileAccess, "Unknown file stream type: 0"},
        {"missing file", kPiano, kNone, m_dir.GetDir() + wxS("/Missing.tpno"), ICommand::kResult_LocalFileAccess,
         nullptr},
    };
    for (SCase const& c : cases)
    {
        wxString text;
        // The location is left open in every case, so only partition, bank and file decide the
        // result.
        EXPECT_EQ(m_rules.IsDownloadOk(SFileSpec(c.partition, c.bank, kNone), Files(c.file), text), c.result)
            << c.name << ": " << text;
        if (c.text)
            EXPECT_TRUE(text.StartsWith(wxString::FromUTF8(c.text))) << c.name << ": " << text;
    }
}

TEST_F(RulesTest, HiddenTargetPassesAnything)
{
    // Bank 5 and a file that does not exist would fail on a visible partition; success shows that
    // hidden targets skip those checks.
    m_command.GetPartition(kPiano)->GetProps().m_hidden = true;
    wxString text;
    EXPECT_EQ(m_rules.IsDownloadOk(SFileSpec(kPiano, 5, kNone), Files(m_dir.GetDir() + wxS("/Missing.tpno")), text),
              ICommand::kResult_Success);
}

TEST_F(RulesTest, MovesBetweenDedicatedBanks)
{
    // Gives the refusal text a name to show, since the move lists hold only addresses.
    m_command.GetPartition(kPiano)->AddFile(CFakeCommand::File(kPiano, 1, 3, wxS("Grand")));
    wxString text;
    // In turn: nothing to move, a move within one dedicated bank, and a move across banks in
    // Program, whose banks are not dedicated.
    EXPECT_TRUE(m_rules.IsMoveOk({}, {}, text));
    EXPECT_TRUE(m_rules.IsMoveOk({SFileSpec(kPiano, 1, 3)}, {SFileSpec(kPiano, 1, 0)}, text));
    EXPECT_TRUE(m_rules.IsMoveOk({SFileSpec(kProgram, 1, 3)}, {SFileSpec(kProgram, 4, 0)}, text));
    // The first pair stays in bank 1 and is fine; the second goes from bank 1 to 2 and refuses the
    // whole move. The text names the file of that second pair.
    EXPECT_FALSE(m_rules.IsMoveOk({SFileSpec(kPiano, 1, 0), SFileSpec(kPiano, 1, 3)},
                                  {SFileSpec(kPiano, 1, 1), SFileSpec(kPiano, 2, 0)}, text));
    EXPECT_EQ(text, wxS("The file \"Grand\" is not allowed to be moved from bank \"Bank B\"."));
    // A bank past the 32-entry table is named by its number from 1.
    EXPECT_FALSE(m_rules.IsMoveOk({SFileSpec(kPiano, 40, 0)}, {SFileSpec(kPiano, 1, 0)}, text));
    EXPECT_EQ(text, wxS("The file \"\" is not allowed to be moved from bank \"41\"."));
    // Copying the same file across the same two banks is allowed; only moving is refused.
    EXPECT_TRUE(m_rules.IsCopyOk({SFileSpec(kPiano, 1, 3)}, {SFileSpec(kPiano, 2, 0)}, text));
}

TEST_F(RulesTest, DownloadTargetAndBundles)
{
    // A dedicated bank is kept only when a location comes with it: 3 with location 7 stays 3,
    // while 3 without a location is opened to kNone. Program keeps bank 3 either way.
    struct SCase
    {
        char const* name;
        unsigned partition, bank, location;
        unsigned expectedBank;
    } const cases[] = {
        {"undefined bank is left open", kProgram, 0xFFFFFFFE, 4, kNone},
        {"dedicated banks without location", kPiano, 3, kNone, kNone},
        {"dedicated banks with a location", kPiano, 3, 7, 3},
        {"ordinary bank stays", kProgram, 3, kNone, 3},
    };
    for (SCase const& c : cases)
    {
        ICommand::SDownloadSpec spec;
        spec.partition = c.partition;
        spec.bank = c.bank;
        spec.location = c.location;
        EXPECT_EQ(m_rules.PreDownload_GetSpec(spec), SFileSpec(c.partition, c.expectedBank, c.location)) << c.name;
    }

    unsigned partition = 99;
    // The extension matches in upper case too, and the partition is written only on success, as
    // the 99 left by the second call shows.
    EXPECT_TRUE(m_rules.IsBundleExt(CFileExtension(wxS("TK5PBUNDLE")), &partition));
    EXPECT_EQ(partition, kProgram);
    partition = 99;
    EXPECT_FALSE(m_rules.IsBundleExt(CFileExtension(wxS("tk5p")), &partition));
    EXPECT_EQ(partition, 99u);
}
}  // namespace RulesTests::PlacementTests
