/*
 * Tests the upload dialog and the two free functions that list and count a partition's files.
 * MakePartition builds an image in memory, Populate fills the dialog from it, and the tests then
 * send control events and read the choice back as a bank number, a bank name and a list of file
 * addresses. The order of the combo box entries can differ from the bank numbers, so the tests
 * keep entry and bank apart. The last test replaces the global resource document and covers the
 * preferences dialog too.
 */
#include "Src/Dialog/DialogUpload.h"

#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/Product/Product.h"
#include "Src/Dialog/DialogPrefs.h"
#include "Src/Dialog/tests/DialogTestSupport.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>

namespace
{
using namespace DialogTests;
using Brusk::FileManager::CPartition;
using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;

// The partition number goes into both the image and the file addresses, so that addresses built by
// the tests compare equal to those the image returns.
constexpr unsigned kPart = 2;

// A partition image with named banks and files at (bank, location), added in the given order.
CPartition MakePartition(const wxString& name, const std::vector<wxString>& banks,
                         const std::vector<std::pair<unsigned, unsigned>>& files)
{
    CPartition partition;
    Brusk::Protocol::FileTransfer::CPartInfo info;
    info.m_partition = kPart;
    info.m_props.m_name = name;
    // The count reports the full number of banks even when there are more than kMaxBanks; only the
    // names are cut to the size of the table. This lets a test build a partition that claims too
    // many banks.
    info.m_props.m_bankCnt = unsigned(banks.size());
    for (size_t i = 0; i < banks.size() && i < Pellix::Protocol::FileTransfer::kMaxBanks; ++i)
        info.m_props.m_banks[i].SetBankName_UI(banks[i]);
    partition.SetInfo(info);
    for (const auto& [bank, location] : files)
    {
        Brusk::Protocol::FileTransfer::CFile file(SFileSpec(kPart, bank, location));
        file.SetName(wxString::Format("File %u-%u", bank, location));
        partition.AddFile(file);
    }
    return partition;
}

// Banks A (1 file), B (empty) and C (2 files, added out of address order).
CPartition ThreeBanks()
{
    return MakePartition("Program", {"A", "B", "C"}, {{2, 7}, {0, 4}, {2, 1}});
}

// Reads the entries in display order, so a comparison checks their order as well as their text and
// counts.
std::vector<std::string> Entries(wxComboBox* combo)
{
    std::vector<std::string> entries;
    for (unsigned i = 0; i < combo->GetCount(); ++i)
        entries.push_back(combo->GetString(i).ToStdString());
    return entries;
}

class UploadDialog : public ::testing::Test
{
protected:
    // The noun stays "program" while the title word varies, because the two go to different
    // places: the noun into the choices and their counts, the title word into the title and the
    // name of a selection.
    std::unique_ptr<CDialogUpload> Make(CDialogUpload::EMode mode = CDialogUpload::kModeBank,
                                        const wxString& titleWord = "program", bool withDependencies = true)
    {
        return std::make_unique<CDialogUpload>(nullptr, mode, kPart, "program", "samples", titleWord,
                                               withDependencies);
    }
    // Takes a position in the combo box, not a bank number. Setting a control's value from code
    // sends no event, so each change is followed by the event that lets the dialog update which
    // controls are enabled.
    void ChooseBank(CDialogUpload& dialog, int entry)
    {
        Find<wxRadioButton>(dialog, "ID_RADIOBUTTON_BANK")->SetValue(true);
        Send(dialog, "ID_RADIOBUTTON_BANK", wxEVT_RADIOBUTTON, 1);
        Find<wxComboBox>(dialog, "ID_COMBOBOX_SOURCE")->SetSelection(entry);
        Send(dialog, "ID_COMBOBOX_SOURCE", wxEVT_COMBOBOX, entry);
    }

    ShellTests::CShellEnvironment environment;
};

TEST_F(UploadDialog, PopulateNamesChoicesWithCountsAndEnablesWhatHoldsFiles)
{
    // A selection that holds files becomes the source, and the combo box is then disabled though
    // it still preselects the bank. Without one the bank is the source, and Upload depends on its
    // file count. Banks outside the partition fall back to entry 0: 3 is one past the last of
    // three banks, and 0xFFFFFFFE, which stands for every file in Private_GetSpecList, is no entry
    // either.
    const struct
    {
        const char* name;
        std::vector<SFileSpec> selection;
        unsigned bank;
        std::string selectionLabel;
        bool selectionSet, selectionEnabled;
        int entry;
        bool comboEnabled, uploadEnabled;
    } rows[] = {
        {"three selected", {{kPart, 0, 4}, {kPart, 2, 1}, {kPart, 2, 7}}, 1, "Selection (3 programs)", true, true, 1,
         false, true},
        {"one selected", {{kPart, 0, 4}}, 0, "Selection (1 program)", true, true, 0, false, true},
        {"no selection, bank with files", {}, 2, "Selection (0 programs)", false, false, 2, true, true},
        {"no selection, empty bank", {}, 1, "Selection (0 programs)", false, false, 1, true, false},
        {"bank at the count", {}, 3, "Selection (0 programs)", false, false, 0, true, true},
        {"bank far past the count", {}, 0xFFFFFFFE, "Selection (0 programs)", false, false, 0, true, true},
    };
    const CPartition partition = ThreeBanks();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto dialog = Make();
        dialog->Populate(partition, row.selection, row.bank);
        auto* combo = Find<wxComboBox>(*dialog, "ID_COMBOBOX_SOURCE");
        auto* selection = Find<wxRadioButton>(*dialog, "ID_RADIOBUTTON_SELECTION");
        EXPECT_EQ(Entries(combo), (std::vector<std::string>{"A (1 program)", "B (0 programs)", "C (2 programs)"}));
        EXPECT_EQ(selection->GetLabel(), row.selectionLabel);
        EXPECT_EQ(selection->GetValue(), row.selectionSet);
        // The two radio buttons must exclude each other, and IsBank has to agree with them.
        EXPECT_EQ(Find<wxRadioButton>(*dialog, "ID_RADIOBUTTON_BANK")->GetValue(), !row.selectionSet);
        EXPECT_EQ(dialog->IsBank(), !row.selectionSet);
        EXPECT_EQ(selection->IsEnabled(), row.selectionEnabled);
        EXPECT_EQ(combo->GetSelection(), row.entry);
        EXPECT_EQ(combo->IsEnabled(), row.comboEnabled);
        EXPECT_EQ(Find<wxButton>(*dialog, "ID_BUTTON_UPLOAD")->IsEnabled(), row.uploadEnabled);
    }
}

TEST_F(UploadDialog, ChoosingABankFollowsItsCountAndGivesItsFilesInAddressOrder)
{
    // Declared before the dialog, which refers to the image by pointer, so the image is destroyed
    // after it.
    const CPartition partition = ThreeBanks();
    auto dialog = Make();
    dialog->Populate(partition, {{kPart, 0, 4}}, 0);
    auto* upload = Find<wxButton>(*dialog, "ID_BUTTON_UPLOAD");

    // Entry 1 is bank B without files. Choosing it must disable Upload, and moving on to C must
    // enable it again.
    ChooseBank(*dialog, 1);
    EXPECT_TRUE(Find<wxComboBox>(*dialog, "ID_COMBOBOX_SOURCE")->IsEnabled());
    EXPECT_FALSE(upload->IsEnabled()) << "an empty bank";
    ChooseBank(*dialog, 2);
    EXPECT_TRUE(upload->IsEnabled());

    // The upload button ends the dialog with 0 and not with its own id. The choice is read after
    // the loop has ended, as a caller would do.
    EXPECT_EQ(RunModal(*dialog, [&] { Click(*dialog, "ID_BUTTON_UPLOAD"); }), 0);
    EXPECT_TRUE(dialog->IsBank());
    EXPECT_EQ(dialog->GetBank(), 2u);
    EXPECT_EQ(dialog->GetBankName(), "C");
    std::vector<SFileSpec> specs;
    dialog->GetSpecList(specs);
    // The image got location 7 before location 1, so this order can only come from the addresses.
    EXPECT_EQ(specs, (std::vector<SFileSpec>{{kPart, 2, 1}, {kPart, 2, 7}}));
}

TEST_F(UploadDialog, SelectionAsSourceGivesTheSelectionUnderTheTitleWord)
{
    const CPartition partition = ThreeBanks();
    // The selection is not in address order on purpose: it has to come back in the order it was
    // given, unlike the files of a bank.
    const std::vector<SFileSpec> selection{{kPart, 2, 7}, {kPart, 0, 4}};
    auto dialog = Make(CDialogUpload::kModeBundle, "program bundle");
    dialog->Populate(partition, selection, 2);
    EXPECT_EQ(RunModal(*dialog, [&] { Click(*dialog, "ID_BUTTON_UPLOAD"); }), 0);
    EXPECT_FALSE(dialog->IsBank());
    // Bank 2 was passed to Populate, but with the selection as source no bank is reported.
    EXPECT_EQ(dialog->GetBank(), 0xFFFFFFFFu);
    EXPECT_EQ(dialog->GetBankName(), "Program Bundle Selection");
    // The entry put in beforehand shows that GetSpecList replaces the list, whereas
    // Private_GetSpecList appends to it.
    std::vector<SFileSpec> specs{{kPart, 9, 9}};
    dialog->GetSpecList(specs);
    EXPECT_EQ(specs, selection) << "the selection replaces what the list held";
}

TEST_F(UploadDialog, CancelEscapeAndCloseBoxEndWithOne)
{
    const CPartition partition = ThreeBanks();
    const struct
    {
        const char* name;
        std::function<void(CDialogUpload&)> act;
    } rows[] = {
        {"Cancel", [](CDialogUpload& d) { Click(d, "ID_BUTTON_CANCEL"); }},
        {"Escape", [](CDialogUpload& d) { PressEscape(d); }},
        {"close box", [](CDialogUpload& d) { d.Close(); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto dialog = Make();
        dialog->Populate(partition, {{kPart, 0, 4}}, 0);
        CDialogUpload& shown = *dialog;
        // Each way of leaving has to return 1, the dialog's own result for Cancel, and not
        // wxID_CANCEL.
        EXPECT_EQ(RunModal(shown, [&] { row.act(shown); }), 1);
    }
}

TEST_F(UploadDialog, TitleHeaderAndButtonOrderFollowTheMode)
{
    // The bank row passes dependencies as well, yet its header does not mention samples; only the
    // bundle text changes with that flag.
    const struct
    {
        const char* name;
        CDialogUpload::EMode mode;
        const char* titleWord;
        bool withDependencies;
        std::string title, header;
    } rows[] = {
        {"bank", CDialogUpload::kModeBank, "program", true, "Program Upload",
         "This will upload one or more programs from the instrument.\n\nIf source is set to Bank, the programs will "
         "be put in a folder with the same name as the source bank."},
        {"bundle with sounds", CDialogUpload::kModeBundle, "program bundle", true, "Program Bundle Upload",
         "This will upload one or more programs and their used samples to a Program Bundle."},
        {"bundle alone", CDialogUpload::kModeBundle, "program bundle", false, "Program Bundle Upload",
         "This will upload one or more programs to a Program Bundle."},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto dialog = Make(row.mode, row.titleWord, row.withDependencies);
        EXPECT_EQ(dialog->GetTitle(), row.title);
        EXPECT_EQ(Find<wxWindow>(*dialog, "ID_TEXT_TITLE")->GetLabel(), row.title);
        wxString header = Find<wxWindow>(*dialog, "ID_TEXT_HEADER")->GetLabel();
        header.Replace("\n", " ");  // wrapping breaks the lines anew
        wxString expected(row.header);
        expected.Replace("\n", " ");
        // A paragraph break has turned into two spaces by now, and a wrapped line may end in a
        // space before its break. Reducing pairs to one space on both sides leaves only the words
        // to compare.
        header.Replace("  ", " ");
        expected.Replace("  ", " ");
        EXPECT_EQ(header, expected);
        // Cancel, then the default Upload at the right.
        auto* cancel = Find<wxButton>(*dialog, "ID_BUTTON_CANCEL");
        auto* upload = Find<wxButton>(*dialog, "ID_BUTTON_UPLOAD");
        EXPECT_LT(cancel->GetPosition().x, upload->GetPosition().x);
        EXPECT_EQ(dialog->GetDefaultItem(), upload);
        EXPECT_EQ(dialog->GetEscapeId(), cancel->GetId());
        // The choices are empty until Populate runs, so Upload has to start disabled.
        EXPECT_FALSE(upload->IsEnabled()) << "nothing to upload before Populate";
    }
}

TEST_F(UploadDialog, TranslatedPartitionListsAndPreselectsBanksByValue)
{
    // The product is global state that decides how banks are translated for display, so it is set
    // before Populate and disposed of at the end to keep it from affecting later tests.
    ASSERT_EQ(Brusk::Product::Set(Brusk::Product::SCaps{3, 500, 1, 10, 0}), 0);
    const CPartition partition =
        MakePartition("Piano", {"P1", "P2", "P3", "P4", "P5", "P6"}, {{0, 0}, {0, 1}, {3, 0}});
    auto dialog = Make();
    dialog->Populate(partition, {}, 0);
    auto* combo = Find<wxComboBox>(*dialog, "ID_COMBOBOX_SOURCE");
    // Entry e shows bank (e + 3) % 6 here: entry 0 is bank 3 (P4) and entry 3 is bank 0 (P1). The
    // counts must move along with the names, so the two files of bank 0 appear beside P1.
    EXPECT_EQ(Entries(combo), (std::vector<std::string>{"P4 (1 program)", "P5 (0 programs)", "P6 (0 programs)",
                                                        "P1 (2 programs)", "P2 (0 programs)", "P3 (0 programs)"}));
    EXPECT_EQ(combo->GetSelection(), 3) << "bank 0 is shown in entry 3";
    EXPECT_EQ(dialog->GetBank(), 0u);
    EXPECT_EQ(dialog->GetBankName(), "P1");
    std::vector<SFileSpec> specs;
    dialog->GetSpecList(specs);
    EXPECT_EQ(specs, (std::vector<SFileSpec>{{kPart, 0, 0}, {kPart, 0, 1}}));
    // The way back is checked too: choosing entry 0 has to report bank 3, not 0.
    ChooseBank(*dialog, 0);
    EXPECT_EQ(dialog->GetBank(), 3u);
    Brusk::Product::g_product.Dispose();
}

TEST_F(UploadDialog, PartitionTheModelDoesNotKnowListsItsBanksUntranslated)
{
    // Generic and all-partitions modes show partitions that no model table names.
    const CPartition partition = MakePartition("Unknown Part", {"U1", "U2"}, {{1, 0}});
    auto dialog = Make();
    dialog->Populate(partition, {}, 1);
    auto* combo = Find<wxComboBox>(*dialog, "ID_COMBOBOX_SOURCE");
    EXPECT_EQ(Entries(combo), (std::vector<std::string>{"U1 (0 programs)", "U2 (1 program)"}));
    // Without a translation entry and bank number are the same, so bank 1 is entry 1.
    EXPECT_EQ(combo->GetSelection(), 1);
    EXPECT_EQ(dialog->GetBank(), 1u);
}

TEST_F(UploadDialog, FileListsOfABankOrOfEveryBank)
{
    const CPartition partition = ThreeBanks();
    // 0xFFFFFFFE gathers the three files across the banks, sorted by bank and then by location.
    // 0xFFFFFFFF, the dialog's value for no bank, matches nothing, and so does the empty bank 1.
    const struct
    {
        unsigned bank;
        std::vector<SFileSpec> specs;
    } rows[] = {
        {0, {{kPart, 0, 4}}},
        {1, {}},
        {2, {{kPart, 2, 1}, {kPart, 2, 7}}},
        {0xFFFFFFFE, {{kPart, 0, 4}, {kPart, 2, 1}, {kPart, 2, 7}}},
        {0xFFFFFFFF, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.bank);
        // The list starts with one foreign entry; if the function cleared the list, the erase
        // below would remove a real file and the comparison would fail.
        std::vector<SFileSpec> specs{{kPart, 9, 9}};
        Private_GetSpecList(partition, row.bank, specs);
        specs.erase(specs.begin());  // appended after what the list held
        EXPECT_EQ(specs, row.specs);
        // The count has to agree with the list for the two special values as well.
        EXPECT_EQ(GetFileCnt(partition, row.bank), row.specs.size());
    }
}

// A partition reporting more banks than the bank table holds lists the table's banks only.
TEST_F(UploadDialog, BankCountBeyondTheBankTableListsTheTableOnly)
{
    // Eight more names than the table has room for; MakePartition stores those that fit but still
    // reports the full count.
    std::vector<wxString> names(Pellix::Protocol::FileTransfer::kMaxBanks + 8, "X");
    const CPartition partition = MakePartition("Program", names, {{0, 0}});
    auto dialog = Make();
    dialog->Populate(partition, {}, 35);
    auto* combo = Find<wxComboBox>(*dialog, "ID_COMBOBOX_SOURCE");
    EXPECT_EQ(combo->GetCount(), Pellix::Protocol::FileTransfer::kMaxBanks);
    // Bank 35 is expected to have no entry, so the choice falls back to the first one.
    EXPECT_EQ(combo->GetSelection(), 0);
}

TEST_F(UploadDialog, Screenshot)
{
    const CPartition partition = ThreeBanks();
    auto dialog = Make(CDialogUpload::kModeBank);
    dialog->Populate(partition, {{kPart, 0, 4}, {kPart, 2, 1}, {kPart, 2, 7}}, 0);
    // The modal loop has to be running while the picture is taken; Cancel ends it afterwards.
    RunModal(*dialog, [&] {
        ShellTests::RunFor(300);
        TestSupport::SaveScreenshot(dialog.get(), "upload-dialog.png");
        Click(*dialog, "ID_BUTTON_CANCEL");
    });
}
}  // namespace

namespace
{
// Both dialogs come up empty, and stay usable, when the resource document lacks them.
TEST(DialogsWithoutResource, ComeUpEmptyAndAnswerWithoutControls)
{
    ShellTests::CShellEnvironment environment;
    // Set returns the document in use without deleting it. An empty one takes its place, so the
    // dialogs below find no layout to load and have no controls.
    wxXmlResource* loaded = wxXmlResource::Set(new wxXmlResource);
    {
        // The inner scope destroys the dialogs before the empty document is deleted and the loaded
        // one returns.
        const CPartition partition = ThreeBanks();
        CDialogUpload upload(nullptr, CDialogUpload::kModeBundle, kPart, "program", "samples", "program bundle",
                             true);
        upload.Populate(partition, {{kPart, 0, 4}}, 0);
        // With no radio button to ask, the dialog reports no bank, and the list stays empty even
        // though Populate was given one selected file.
        EXPECT_FALSE(upload.IsBank());
        EXPECT_EQ(upload.GetBank(), 0xFFFFFFFFu);
        std::vector<SFileSpec> specs;
        upload.GetSpecList(specs);
        EXPECT_TRUE(specs.empty());

        CDialogPrefs prefs(nullptr, CDialogPrefs::SCachePrefs{}, nullptr);
        // Called to show that redrawing copes with missing controls; the check after it confirms
        // that the controls really are missing.
        prefs.Draw(true);
        EXPECT_EQ(prefs.FindWindow(wxXmlResource::GetXRCID("ID_BUTTON_OK")), nullptr);
    }
    // Puts the loaded document back for later tests; the call returns the empty one, which is
    // owned here and has to be deleted.
    delete wxXmlResource::Set(loaded);
}
}  // namespace
