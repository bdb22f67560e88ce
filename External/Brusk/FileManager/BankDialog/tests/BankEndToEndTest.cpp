// The bank download through the connection, its dialog and the simulated
// instrument: files added into a bank, a bank replaced, and a replacement the
// connection refuses.
#include "External/Brusk/FileManager/BankDialog/DlgBankDownload.h"

#include "External/Brusk/FileStream/tests/FileStreamFixtures.h"
#include "External/Brusk/ProtocolManager/Feature/EnabledFeatures.h"
#include "External/Brusk/ProtocolManager/Feature/FeatureHandler.h"
#include "External/Brusk/ProtocolManager/Feature/tests/FaultTable.h"
#include "External/Brusk/ProtocolManager/Feature/tests/FeatureFixture.h"
#include "tests/SimInstrument/Plug/BundlePersona.h"
#include "tests/support/ModalHook.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>

#include <algorithm>
#include <set>

namespace FeatureEndToEndTests
{
namespace SimFT = Pellix::Protocol::FileTransfer;
using namespace FileStreamFixtures;
using Brusk::FileManager::CLocalFileCollection;
using Brusk::FileManager::Feature::CBank;
using Brusk::FileManager::Feature::CDlgBankDownload;
using Brusk::FileManager::Feature::CFeatureBase;
using UsbTestSupport::RunUntil;
using Brusk::ProtocolManager::eFeature_Bank;
using SimFT::SFileSpec;

constexpr unsigned kProgram = SimInstrument::kBundleProgram;
constexpr unsigned kThirdBank = 2;

// Answers the question before a replacement Yes.
class CYesToReplace : public wxExpectModalBase<wxMessageDialog, CYesToReplace>
{
public:
    explicit CYesToReplace(wxString* text) : m_text(text) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *m_text = dialog->GetMessage();
        return wxID_YES;
    }

private:
    wxString* m_text;
};

// Four banks of eight programs; the third holds Old0 and Old1.
void OldInTheThirdBank(SimInstrument::CSimFileTransfer& fs)
{
    for (unsigned l = 0; l < 2; ++l)
        fs.PutFile(kProgram, kThirdBank, l, "Old" + std::to_string(l), std::vector<uint8_t>(64, uint8_t(l)));
}

// The program files of a folder, as the bank download command hands them over.
CLocalFileCollection BankFolder(const Brusk::FileSystem::CTempFolder& dir, const std::vector<std::string>& names)
{
    CLocalFileCollection files;
    wxFileName::Mkdir(dir.GetDir() + "/Bank", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    for (const std::string& name : names)
        files.Add(WriteFile(dir, "Bank/" + name + ".tv4p", MakeVbin(SVbin{.type = "tv4p", .bank = 0xFFFF, .entry = 0xFFFF})));
    files.SetFolder(true);
    return files;
}

// The dialog is answered by choosing replace or add and pressing Download.
void AnswerBankDialog(bool replace, wxString* sourceText)
{
    CFeatureBase::S_SetModalHookForTests([sourceText, replace](CFeatureBase&, wxDialog& shown) {
        auto& dialog = dynamic_cast<CDlgBankDownload&>(shown);
        *sourceText = dialog.GetSourceText()->GetLabel();
        wxRadioButton* radio = replace ? dialog.GetReplaceRadio() : dialog.GetAddRadio();
        radio->SetValue(true);
        wxCommandEvent choose(wxEVT_RADIOBUTTON, radio->GetId());
        choose.SetEventObject(radio);
        radio->ProcessWindowEvent(choose);
        wxCommandEvent press(wxEVT_BUTTON, CDlgBankDownload::kId_Download);
        dialog.ProcessWindowEvent(press);
        return dialog.GetReturnCode();
    });
}

class BankEndToEnd : public CConnectedTest
{
protected:
    void SetUp() override
    {
        CConnectedTest::SetUp();
        Brusk::FileManager::Feature::InstallBankDialog();
    }
    void TearDown() override
    {
        CConnectedTest::TearDown();
        Brusk::FileManager::Feature::SetBankDialogMaker(nullptr);
    }

    void Connect()
    {
        Plug(SimInstrument::MakeBundlePersona(4, 8), eFeature_Bank, OldInTheThirdBank);
    }

    CLocalFileCollection Folder(const std::vector<std::string>& names) { return BankFolder(m_dir, names); }
    void AnswerDialog(bool replace) { AnswerBankDialog(replace, &sourceText); }

    CBank& Bank() { return *dynamic_cast<CBank*>(manager->GetFeatureHandler().Get(eFeature_Bank)); }

    std::set<std::string> BankNames(unsigned bank) const
    {
        std::set<std::string> names;
        for (unsigned l = 0; l < 8; ++l)
            if (const SimInstrument::SSimFile* file = instrument->FileSystem()->FindFile(kProgram, bank, l))
                names.insert(file->name);
        return names;
    }

    wxString sourceText;
};

TEST_F(BankEndToEnd, FilesAreAddedIntoTheThirdBank)
{
    Connect();
    AnswerDialog(false);
    const CLocalFileCollection files = Folder({"New0", "New1", "New2"});
    ASSERT_EQ(manager->DownloadAsyncEx({kProgram, kThirdBank, SimFT::kNone, 0}, files,
                                       Brusk::FileManager::ICommand::kReplaceNever),
              0) << manager->GetDetailedErrorString();
    EXPECT_EQ(sourceText, wxS("3 programs"));
    EXPECT_EQ(Bank().GetDestination(), int(kThirdBank));
    EXPECT_EQ(Bank().GetFileList().GetCnt(), 3u);
    ASSERT_TRUE(RunUntil([&] { return window.Count("ready 0") == 2; }));
    EXPECT_EQ(BankNames(kThirdBank), (std::set<std::string>{"Old0", "Old1", "New0", "New1", "New2"}));
    EXPECT_TRUE(BankNames(0).empty());
    // Called directly, the feature answers 1 for add.
    EXPECT_EQ(Bank().Download(Folder({"New3"}), SFileSpec(kProgram, kThirdBank, SimFT::kNone)), CBank::kResult_Add);
}

TEST_F(BankEndToEnd, ReplacementEmptiesTheBankThenFillsIt)
{
    Connect();
    AnswerDialog(true);
    instrument->FileSystem()->ClearLog();
    wxString question;
    Brusk::FileManager::ICommand::EResult result = Brusk::FileManager::ICommand::kResult_GenericError;
    wxTEST_DIALOG(result = manager->DownloadAsyncEx({kProgram, kThirdBank, SimFT::kNone, 0}, Folder({"A", "B"}),
                                                    Brusk::FileManager::ICommand::kReplaceNever),
                  CYesToReplace(&question));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(question, wxS("This will replace all programs in the destination bank.\n\nDo you wish to continue?"));
    ASSERT_TRUE(RunUntil([&] { return window.Count("ready 0") == 2; }));
    EXPECT_EQ(BankNames(kThirdBank), (std::set<std::string>{"A", "B"}));

    int lastDelete = -1, firstCreate = -1, deletes = 0, creates = 0;
    const std::vector<SimInstrument::SRequestLog> log = instrument->FileSystem()->GetLog();
    for (int i = 0; i < int(log.size()); ++i)
    {
        if (log[i].id == SimFT::eReqFileDelete && log[i].bank == kThirdBank)
        {
            lastDelete = i;
            ++deletes;
        }
        if (log[i].id == SimFT::eReqFileCreate && log[i].bank == kThirdBank)
        {
            firstCreate = firstCreate < 0 ? i : firstCreate;
            ++creates;
        }
    }
    EXPECT_EQ(deletes, 2);
    EXPECT_EQ(creates, 2);
    EXPECT_LT(lastDelete, firstCreate);
}

TEST_F(BankEndToEnd, RefusedReplacementIsReported)
{
    Connect();
    // A transfer that is still running keeps the connection from taking a
    // bank replacement.
    instrument->FileSystem()->AddFault(SimFT::eReqFileCreate, {.kind = SimInstrument::EFault::eHeld});
    ASSERT_EQ(manager->DownloadAsyncStrict({kProgram, 0, SimFT::kNone, 0}, Folder({"Busy"}),
                                           Brusk::FileManager::ICommand::kReplaceNever),
              0);
    AnswerDialog(true);
    wxString question;
    int result = -1;
    wxTEST_DIALOG(result = Bank().Download(Folder({"A", "B"}), SFileSpec(kProgram, kThirdBank, SimFT::kNone)),
                  CYesToReplace(&question));
    EXPECT_EQ(result, CBank::kResult_Failed);
    EXPECT_EQ(window.Count("dialog Bank Download Failed"), 1);
    EXPECT_TRUE(std::any_of(window.statuses.begin(), window.statuses.end(),
                            [](const std::string& s) { return s.rfind("Bank download failed: ", 0) == 0; }));
    instrument->FileSystem()->ReleaseHeld();
    ASSERT_TRUE(RunUntil([&] { return window.Count("ready 0") + window.Count("ready 1") == 2; }));
    EXPECT_EQ(BankNames(kThirdBank), (std::set<std::string>{"Old0", "Old1"}));
}

// The instrument unplugged while a bank replacement writes its files: the
// feature names the interruption, as every feature does, in the one box the
// unplug shows.
TEST_F(BankEndToEnd, AnUnplugDuringAReplacementIsNamed)
{
    Connect();
    AnswerDialog(true);
    // The first file's creation is carried out but never answered.
    instrument->FileSystem()->AddFault(SimFT::eReqFileCreate, {.kind = SimInstrument::EFault::eSilent});
    wxString question;
    int result = -1;
    wxTEST_DIALOG(result = Bank().Download(Folder({"A", "B"}), SFileSpec(kProgram, kThirdBank, SimFT::kNone)),
                  CYesToReplace(&question));
    EXPECT_EQ(result, CBank::kResult_Nothing);
    ASSERT_TRUE(RunUntil([&] {
        const auto ids = instrument->FileSystem()->GetLogIds();
        return std::count(ids.begin(), ids.end(), SimFT::eReqFileCreate) >= 1;
    }));
    instrument->Unplug();
    ASSERT_TRUE(RunUntil([&] { return window.Count("closed") == 1; }));
    EXPECT_EQ(window.Count("dialog Bank Download Failed"), 1) << ::testing::PrintToString(window.log);
    // The connection does not repeat what the bank's box told.
    EXPECT_EQ(window.Count("dialog Operation Failed"), 0) << ::testing::PrintToString(window.log);
    ASSERT_EQ(window.errors.size(), 1u) << ::testing::PrintToString(window.errors);
    EXPECT_EQ(window.errors[0], "Instrument disconnected. The instrument may keep an incomplete \"A\": please delete it "
                                "and download it again.");
    // The file whose creation was never answered may be left incomplete: it is named with the interruption.
    EXPECT_TRUE(window.HasStatus("Bank download failed: Instrument disconnected. The instrument may keep an "
                                 "incomplete \"A\": please delete it and download it again."))
        << ::testing::PrintToString(window.statuses);
}

// The fault table's rows for the bank download: the third bank of Old0 and
// Old1 replaced by a set of files.
class BankFaultTable : public FaultTableTests::FaultTable
{
protected:
    void SetUp() override
    {
        FaultTable::SetUp();
        Brusk::FileManager::Feature::InstallBankDialog();
    }
    void TearDown() override
    {
        FaultTable::TearDown();
        Brusk::FileManager::Feature::SetBankDialogMaker(nullptr);
    }

    // Runs the row that replaces the third bank by the named program files.
    void RunReplacement(const std::string& row, const std::vector<std::string>& names)
    {
        Table({{row, [this] { AnswerBankDialog(true, &sourceText); },
                [this, names] {
                    auto* bank = dynamic_cast<CBank*>(manager->GetFeatureHandler().Get(eFeature_Bank));
                    wxString question;
                    int result = -1;
                    wxTEST_DIALOG(result = bank->Download(BankFolder(m_dir, names),
                                                          SFileSpec(kProgram, kThirdBank, SimFT::kNone)),
                                  CYesToReplace(&question));
                    return result == CBank::kResult_Nothing;
                },
                [] { return true; }, "", {},
                [this] {
                    ASSERT_NO_FATAL_FAILURE(
                        Plug(SimInstrument::MakeBundlePersona(4, 8), eFeature_Bank, OldInTheThirdBank));
                }}},
              row);
    }

    wxString sourceText;
};

TEST_F(BankFaultTable, Replacement) { RunReplacement("bank download", {"A", "B"}); }

// The same with a set that carries the name of one of the bank's files: Old0
// replaces Old0, and New1 takes Old1's bank place. A run that deletes Old0
// and does not write it again names it.
TEST_F(BankFaultTable, ReplacementOfAFileOfTheBank)
{
    RunReplacement("bank download of a file of the bank", {"Old0", "New1"});
}
}  // namespace FeatureEndToEndTests
