/*
 * Checks a model description as a whole: how it finds its partitions, names files, changes version
 * ranges and judges archives, and how bank numbers become sound categories. Lookup by name works
 * as soon as the partitions are added, while lookup by index needs OnConnect first, which matches
 * the instrument's list against the model by name. Failed lookups give shared placeholder
 * partitions instead of null, and the tests compare their addresses to tell the cases apart. The
 * generic model skips all of this and answers with a single partition.
 */
#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/Product/Generic.h"
#include "External/Brusk/Product/PartitionKinds.h"
#include "instrument-protocol/TavloSmp/Category.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Brusk::Product;
using Brusk::FileSystem::CFileExtension;
using Brusk::FileSystem::CFileType;

namespace ProductBaseTests
{
// The connected instrument's partition list in the shape of the
// connection's file-command interface.
struct SListedPartition
{
    wxString name;
    wxString const& GetName() const { return name; }
};
// Not derived from anything, so OnConnect depends only on these method names and signatures.
struct SCommand
{
    std::vector<SListedPartition> partitions;
    unsigned GetPartitionCnt() const { return unsigned(partitions.size()); }
    SListedPartition const& GetPartitionConst(unsigned i) const { return partitions[i]; }
};

// A small model: programs that depend on pianos, pianos, and a settings area.
class CModel : public CProductBase
{
public:
    // The capabilities are, in order, id, OS version, build, transfer version and model.
    CModel() : CProductBase(wxS("Tavlo Test"), SCaps{33, 500, 1, 6, 0})
    {
        m_backupExt = CFileExtension(wxS("ttbackup"));
        auto* piano = new SPartitionPianoV6;
        auto* program = new SPartitionProgram(CFileSpec(CFileType(wxString(wxS("ttp")))));
        SPartition::SDepInfo rule;
        // The rule links the very objects that are added to the model below, so the program refers
        // to the model's own piano. Giving the model a different piano would leave the link
        // pointing outside it.
        rule.partition1 = piano;
        program->Add(CBundleInfo{true, wxS("Program Bundle"), CFileExtension(wxS("ttbundle"))}, rule);
        Add(piano);
        Add(program);
        Add(new SPartitionSettings(wxS("Settings"), CFileSpec(CFileType::s_kTPIP)));
    }
};
}  // namespace ProductBaseTests

using namespace ProductBaseTests;

TEST(ProductBase, LookupsNeverGiveNull)
{
    CModel model;
    EXPECT_EQ(model.GetPartition(0), &g_dummyPart) << "before the first connect";
    EXPECT_EQ(model.GetPartitionByName(wxS("Program"))->GetType(), kPartitionTypeProgram);
    EXPECT_EQ(model.GetPartitionByName(wxS("program")), &g_dummyPartNonConst) << "names are case-sensitive";
    EXPECT_FALSE(model.IsPartitionSupported(wxS("Samp Lib")));
    EXPECT_TRUE(model.IsSamplesSupported()) << "a piano partition is enough";

    // The order differs from the one in which the model added its partitions, and one name is
    // unknown to the model. Matching by position would put the piano at index 0.
    SCommand command{{{wxS("Settings")}, {wxS("Unknown")}, {wxS("Program")}, {wxS("Piano")}}};
    model.OnConnect(command);
    EXPECT_EQ(model.GetPartition(0)->GetName(), wxS("Settings"));
    // A listed name that the model lacks gives the non-const placeholder, while an index outside
    // the list gives the const one.
    EXPECT_EQ(model.GetPartition(1), &g_dummyPartNonConst);
    EXPECT_EQ(model.GetPartition(2)->GetName(), wxS("Program"));
    EXPECT_EQ(model.GetPartition(3)->GetName(), wxS("Piano"));
    EXPECT_EQ(model.GetPartition(4), &g_dummyPart) << "index equal to the partition count";
    EXPECT_EQ(g_dummyPart.GetType(), kPartitionTypeNative);
    EXPECT_EQ(g_dummyPart.GetEntityName(), wxS("file"));
    EXPECT_TRUE(g_dummyPart.m_fileSpecs.IsEmpty());

    // Both piano kinds carry the name "Piano". The count below also shows that connecting did not
    // add the unknown partition to the model.
    EXPECT_FALSE(model.Add(new SPartitionPianoV5)) << "a taken name is refused";
    EXPECT_EQ(model.GetPartitions().size(), 3u);
}

TEST(ProductBase, FileDescriptions)
{
    CModel model;
    struct Row
    {
        const char* name;
        const wchar_t* ext;
        const wchar_t* text;
    };
    // A description is the model name followed by the name of the partition, of its bundle, or
    // "Backup". The match ignores case, and an unknown extension is repeated in the text.
    const Row rows[] = {
        {"program extension", L"ttp", L"Tavlo Test Program"},
        {"piano extension in upper case", L"TPNO", L"Tavlo Test Piano"},
        {"bundle extension", L"ttbundle", L"Tavlo Test Program Bundle"},
        {"backup extension", L"ttbackup", L"Tavlo Test Backup"},
        {"unknown extension", L"xyz", L"Unsupported File Extension: xyz"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(model.GetFileDesc(CFileExtension(row.ext)), wxString(row.text));
    }
    // Lookup by type uses the entity name, hence the small "piano" here against "Piano" for the
    // extension.
    EXPECT_EQ(model.GetFileDesc(CFileType::s_kTPNO), wxS("Tavlo Test piano"));
    EXPECT_EQ(model.GetFileDesc(CFileType::s_kTSMP), wxS("Unknown File Type: tsmp"));
}

TEST(ProductBase, SetExtensionVersion)
{
    CModel model;
    // Fails because the model has no partition of that name; nothing is created for it.
    EXPECT_FALSE(model.SetExtensionVersion(wxS("Samp Lib"), CFileExtension(wxS("tsmp")), 0, 1, wxS("x")));

    ASSERT_TRUE(model.SetExtensionVersion(wxS("Program"), CFileExtension(wxS("ttp")), 6, 9, wxS("6.x")));
    // Fetched once and used again after the next call, which changes this same partition in place.
    SPartition const* program = model.GetPartitionByName(wxS("Program"));
    ASSERT_EQ(program->m_fileSpecs.GetCnt(), 1u) << "the old kind is replaced";
    // The new range starts at 6, so version 5 is refused with 3 and version 6 is accepted.
    EXPECT_EQ(program->GetFileTypeSupported(CFileType(wxString(wxS("ttp"))), 5), 3);
    EXPECT_EQ(program->GetFileTypeSupported(CFileType(wxString(wxS("ttp"))), 6), 0);

    ASSERT_TRUE(model.SetExtensionVersion(wxS("Program"), CFileExtension(wxS("ttq")), 1, 2, wxS("1.x")));
    EXPECT_EQ(program->m_fileSpecs.GetCnt(), 2u) << "a new extension is only appended";
}

TEST(ProductBase, ArchiveChecks)
{
    CModel model;
    model.ContentVersion_Set(3);
    // Once a content version is set, another version is refused, but 0 still passes. The archive
    // checks below let 0 and 0xFFFFFFFF through in the same way.
    EXPECT_TRUE(model.ContentVersion_IsSupported(0));
    EXPECT_FALSE(model.ContentVersion_IsSupported(1));
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Bundle, Brusk::FileSystem::CFolder("/tmp"), 0xFFFFFFFF), 0);
    // A mismatch is reported through the result for bundles and backups alike, but only the backup
    // also fills the result text.
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Bundle, Brusk::FileSystem::CFolder("/tmp"), 2), 1);
    EXPECT_EQ(model.Archive_GetResultString(), wxS("Success")) << "bundles leave the text";
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Backup, Brusk::FileSystem::CFolder("/tmp"), 0), 0);
    EXPECT_EQ(model.Archive_OnPostUnZip(eArchive_Backup, Brusk::FileSystem::CFolder("/tmp"), 2), 1);
    // Only the beginning and the end of the message are compared, so the wording in between may
    // change freely.
    EXPECT_TRUE(model.Archive_GetResultString().StartsWith(
        wxS("The backup archive you have selected does not match the content version of the connected instrument "
            "(archive is v2, instrument is v3).\n\nMake sure")));
    EXPECT_TRUE(model.Archive_GetResultString().EndsWith(wxS("OS.\n\nDownload the latest software from ") +
                                                         kMakerDownloadAddress + wxS(".")));

    // Filled beforehand to show that the model replaces the content of the list, whereas the free
    // function of the same name, tested below, appends to it. Without a piano bank table the
    // result is still 0, with 0xFFFFFFFF as the only category.
    std::vector<Brusk::SoundLibrary::CategoryID> out = {7, 8};
    EXPECT_EQ(model.BankToCategories(eCategoryIntrumentType_Piano, 0, out), 0);
    EXPECT_EQ(out, std::vector<Brusk::SoundLibrary::CategoryID>{0xFFFFFFFF});
    EXPECT_FALSE(model.GetSetListInfo()->supported);
}

TEST(GenericModel, OnePartitionForEveryName)
{
    CGeneric generic(SCaps{99, 1, 1, 6, 0});
    SPartition* partition = generic.GetPartitionByName(wxS("Program"));
    EXPECT_EQ(generic.GetPartitionByName(wxS("Anything")), partition);
    EXPECT_EQ(generic.GetPartition(0), partition);
    // Index 31 is answered before any connect, and index 5 below is answered although the
    // instrument lists a single partition.
    EXPECT_EQ(generic.GetPartition(31), partition);
    SCommand command{{{wxS("Program")}}};
    generic.OnConnect(command);
    EXPECT_EQ(generic.GetPartition(5), partition) << "no index table is built";

    EXPECT_EQ(partition->GetName(), wxS("Generic"));
    EXPECT_TRUE(partition->m_acceptAnyFile);
    EXPECT_TRUE(partition->m_backup);
    EXPECT_FALSE(partition->m_hidden);
    EXPECT_TRUE(partition->m_splitPane);
    EXPECT_TRUE(generic.ContentVersion_IsSupported(12345));
    EXPECT_EQ(generic.GetVersion_Max(), kVersionUnlimited);
    EXPECT_EQ(generic.GetFileDesc(CFileExtension(wxS("tpno"))), wxS("Unsupported File Extension: tpno"));
    EXPECT_EQ(generic.GetFileDesc(CFileExtension(wxS("tbackup"))), wxS("Generic Backup"));

    auto const& categories = partition->GetCategories();
    // 53 entries fit the ids 0 to 52: 47 with a name of their own, including "None", and the six
    // undefined ones collected below.
    ASSERT_EQ(categories.size(), 53u);
    EXPECT_EQ(categories.back().id, 17u);
    EXPECT_EQ(categories.back().name, wxS("None"));
    std::vector<unsigned> undefined;
    for (auto const& category : categories)
        if (category.name == wxS("Undefined"))
            undefined.push_back(category.id);
    EXPECT_EQ(undefined, (std::vector<unsigned>{47, 48, 49, 50, 51, 52}));
    // Stops one short of the end, because "None" sits last out of alphabetical order. With 53
    // entries the last pair compared is 50 and 51.
    for (size_t i = 1; i + 1 < categories.size(); ++i)
        EXPECT_LE(categories[i - 1].name.compare(categories[i].name), 0) << i;
}

TEST(BankCategories, Table)
{
    using CatList = std::vector<Brusk::SoundLibrary::CategoryID>;
    struct Row
    {
        const char* name;
        std::span<SPianoBank const> piano;
        ECategoryIntrumentType kind;
        unsigned bank;
        int result;
        CatList out;
    };
    // The two kinds treat a bank past the end differently: for samples it is an error, result 1
    // with nothing appended, while for pianos it succeeds and appends 0xFFFFFFFF. A sample bank
    // gives one packed value, such as 0x20009 for main 2 and sub 9; a piano bank can give several
    // categories, kept in table order.
    const Row rows[] = {
        {"sample bank 0", kPianoBanks_Arden6, eCategoryIntrumentType_Sample, 0, 0, {0x3}},
        {"sample bank 16 swaps the halves", kPianoBanks_Arden6, eCategoryIntrumentType_Sample, 16, 0, {0x20009}},
        {"sample bank 25 is undefined", kPianoBanks_Vorta, eCategoryIntrumentType_Sample, 25, 0, {0}},
        {"sample bank 26 is past the table", kPianoBanks_Vorta, eCategoryIntrumentType_Sample, 26, 1, {}},
        {"piano bank in table order", kPianoBanks_Arden6, eCategoryIntrumentType_Piano, 5, 0, {16, 8, 0}},
        {"piano bank past the Arden 6 table", kPianoBanks_Arden6, eCategoryIntrumentType_Piano, 6, 0, {0xFFFFFFFF}},
        {"piano bank past the Kaldo 3 HP table", kPianoBanks_Kaldo3HP, eCategoryIntrumentType_Piano, 5, 0,
         {0xFFFFFFFF}},
        {"Vorta piano bank 0", kPianoBanks_Vorta, eCategoryIntrumentType_Piano, 0, 0, {3, 2, 14, 15, 16, 8, 0}},
        {"Kaldo 3 piano bank 3", kPianoBanks_Kaldo3, eCategoryIntrumentType_Piano, 3, 0, {3, 2, 14, 15}},
        {"Arden piano bank 3", kPianoBanks_Arden, eCategoryIntrumentType_Piano, 3, 0, {1}},
        {"Arden 2 piano bank 4", kPianoBanks_Arden2, eCategoryIntrumentType_Piano, 4, 0, {4}},
        {"another kind", kPianoBanks_Arden2, ECategoryIntrumentType(2), 0, 1, {}},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The 42 must survive in each row, also when the call fails, where the list has to stay
        // exactly as it was.
        CatList out = {42};
        EXPECT_EQ(BankToCategories(row.kind, row.bank, row.piano, out), row.result);
        CatList expected = {42};
        expected.insert(expected.end(), row.out.begin(), row.out.end());
        EXPECT_EQ(out, expected) << "appends to what the list held";
    }
}

TEST(BankCategories, SampleTableFollowsTheCategoryModel)
{
    const auto table = GetSampleBankCategoryTable();
    ASSERT_EQ(table.size(), 26u);
    for (size_t bank = 0; bank < table.size(); ++bank)
    {
        SCOPED_TRACE(bank);
        // The mask tests bits 8 to 15, which stay zero as long as the sub category fits in one
        // byte. Packing 2 and 9 with a shift of 8 would give 0x0209 and fail here.
        EXPECT_EQ(table[bank] & 0xFF00u, 0u) << "main << 16 | sub";
        EXPECT_LE(table[bank] >> 16, 18u);
        EXPECT_TRUE(Pellix::TavloSmp::IsCategoryValid(table[bank]));
    }
    EXPECT_EQ(table[25], 0u);
}
