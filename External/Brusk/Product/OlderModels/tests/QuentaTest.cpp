/*
 * Checks how CQuenta and CQuenta2 set themselves up from the OS version and build they are made
 * with, and what they do to an unpacked archive folder. Tables of rows sit on both sides of each
 * version limit; a new model is built per row and its partitions, sample locations, result codes
 * or files are compared with the row. The archive tests run on real files in a temporary folder,
 * which has to be filled before the unzip hook is called. The CQuenta2 archive test also installs
 * ReadMeta as the meta reader before its loop and removes it afterwards.
 */
#include "External/Brusk/Product/BackupMeta.h"
#include "External/Brusk/Product/OlderModels/Quenta.h"
#include "External/Brusk/Product/OlderModels/tests/ModelTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Brusk::Product;
using namespace ModelTestUtil;
using Brusk::FileStream::kStreamType_Plain;
using Brusk::FileStream::kStreamType_TSP;
using Brusk::FileStream::kStreamType_VBIN;
using Brusk::FileSystem::CFileType;

namespace QuentaTests
{
// Kept as a string so that it can be joined into paths and also serve as the replacement text when
// a row's forward slashes are turned into the platform's separator.
const wxString kSep = wxFileName::GetPathSeparator();

// Stands in for the features' meta.xml reader: the test's meta file holds
// "<product version> <product build>"; anything else does not load.
bool ReadMeta(wxString const& path, SBackupMeta* meta)
{
    // The path is taken apart again because the helper wants the folder and the file name
    // separately.
    const Bytes bytes = ModelTestUtil::ReadFile(wxFileName(path).GetPath(), wxFileName(path).GetFullName());
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    unsigned version = 0, build = 0;
    // "84 443" gives version 84 and build 443. "broken" already fails at the first number, so
    // false is returned before meta has been touched.
    if (!(in >> version >> build))
        return false;
    // The file version is the same for every test file; only product version and build decide the
    // outcome of a row.
    meta->values[SBackupMeta::eFileVersion] = 1;
    meta->values[SBackupMeta::eProductVersion] = version;
    meta->values[SBackupMeta::eProductBuild] = build;
    return true;
}

// wxFileName::Exists accepts a folder as well as a file, so a row can list a whole folder such as
// "Samples" as present or absent.
bool Exists(wxString const& root, wxString const& relative)
{
    return wxFileName::Exists(root + kSep + relative);
}
}  // namespace QuentaTests

TEST(QuentaTest, QuentaSampleLibraryAndPartitions)
{
    struct SRow
    {
        const char* name;
        uint32_t os, build;
        bool v2;
    };
    const SRow rows[] = {
        {"2.02 build 626", 202, 626, false}, {"2.03 build 625", 203, 625, false},
        {"2.03 build 626", 203, 626, true},  {"2.04 build 627", 204, 627, true},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto model = Make<CQuenta>(Caps(5, row.os, row.build));
        SPartition const& sampLib = Part(*model, kPartitionNameSampLib);
        // A dynamic_cast of a pointer gives null on a mismatch instead of throwing, so one
        // comparison covers the rows that expect the newer class and those that do not.
        EXPECT_EQ(dynamic_cast<SPartitionSampLibV2 const*>(&sampLib) != nullptr, row.v2);
        EXPECT_EQ(sampLib.GetFileTypeSupported(CFileType(wxString(wxS("tqi")))), 0);
        // The highest 32-bit version is accepted too, so neither generation turns a tsmp file away
        // for being too new.
        EXPECT_EQ(sampLib.GetFileTypeSupported(CFileType::s_kTSMP, 0xFFFFFFFF), 0);
        EXPECT_FALSE(sampLib.m_splitPane);
        EXPECT_TRUE(sampLib.m_colDate);
    }

    auto model = Make<CQuenta>(Caps(5, 214, 700));
    ExpectPartitionsFound(*model, {wxS("Samp Lib"), wxS("Program"), wxS("SWave"), wxS("RAMFS"), wxS("System")});
    SPartition const& program = Part(*model, wxS("Program"));
    EXPECT_EQ(program.GetType(), kPartitionTypeProgram);
    EXPECT_TRUE(program.m_backup);
    EXPECT_FALSE(program.m_hidden);
    EXPECT_FALSE(program.m_colDate);
    EXPECT_EQ(program.GetCategories().size(), 18u);
    EXPECT_TRUE(program.IsSetCategorySupported());
    EXPECT_EQ(Part(*model, wxS("SWave")).GetEntityName(), wxS("wave"));
    EXPECT_EQ(Part(*model, wxS("SWave")).GetType(), kPartitionTypeNative);
    EXPECT_FALSE(Part(*model, wxS("RAMFS")).m_backup);
    EXPECT_FALSE(Part(*model, wxS("System")).m_colVersion);
    EXPECT_EQ(model->GetKeyboardLoKey(), 36u);
    EXPECT_EQ(model->GetKeyboardHiKey(), 84u);
    EXPECT_EQ(model->GetExt_Backup().GetString(), wxS("tqb"));
    EXPECT_TRUE(model->IsClipforge3Supported());
    // The list starts with a 5 to show that AddExtraCategories appends to what the caller already
    // collected and does not replace it.
    std::vector<Brusk::SoundLibrary::CategoryID> out = {5};
    model->AddExtraCategories(3, out);
    EXPECT_EQ(out, (std::vector<Brusk::SoundLibrary::CategoryID>{5, 0xFFFFFFFF}));
    unsigned bank = 0, entry = 0;
    // 0x90002 carries main type 9 in its upper half and sub type 2 in its lower half. The result
    // is 1 here, whereas a CQuenta2 with many banks converts the same sample and returns 0.
    EXPECT_EQ(model->GetLocationConverter()->ConvertLocation(CFileType::s_kTSMP, kStreamType_VBIN, 0x90002, 1, 1, &bank,
                                                             &entry),
              1);
}

TEST(QuentaTest, QuentaBackupRenaming)
{
    using QuentaTests::kSep;
    struct SRow
    {
        const char* name;
        std::vector<const wxChar*> folders;  // made before the restore
        std::vector<const wxChar*> files;    // written before the restore
        // Result of the backup call alone; the bundle call before it has to return 0 in every row.
        int result;
        std::vector<const wxChar*> present;  // after the restore
        std::vector<const wxChar*> absent;
    };
    const SRow rows[] = {
        {"nothing to rename", {wxS("Program")}, {wxS("Program/a.tqp")}, 0, {wxS("Program/a.tqp")}, {}},
        {"old layout",
         {wxS("Samples/Bank 1"), wxS("Programs")},
         {wxS("Samples/Bank 1/pad.tqi"), wxS("Samples/loud.TQI"), wxS("Samples/keep.tsmp"), wxS("Programs/a.tqp")},
         0,
         {wxS("Samp Lib/Bank 1/pad.tsmp"), wxS("Samp Lib/loud.tsmp"), wxS("Samp Lib/keep.tsmp"), wxS("Program/a.tqp")},
         {wxS("Samples"), wxS("Programs"), wxS("Samp Lib/Bank 1/pad.tqi")}},
        {"a sample folder that cannot take the old name's place",
         {wxS("Samples"), wxS("Samp Lib"), wxS("Programs")},
         {wxS("Samples/a.tqi"), wxS("Samp Lib/b.tqi"), wxS("Programs/a.tqp")},
         2,
         {wxS("Samples/a.tqi"), wxS("Samp Lib/b.tsmp"), wxS("Program/a.tqp")},
         {wxS("Programs")}},
        {"a sample under the new name stays as it is",
         {wxS("Samp Lib")},
         {wxS("Samp Lib/pad.tqi"), wxS("Samp Lib/pad.tsmp")},
         0,
         {wxS("Samp Lib/pad.tqi"), wxS("Samp Lib/pad.tsmp")},
         {}},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        Brusk::FileSystem::CTempFolder temp(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
        const wxString root = temp.GetDir();
        // Rows are written with forward slashes for readability; each path goes through here
        // before it touches the disk or is looked up.
        auto native = [&](const wxChar* relative) {
            wxString path(relative);
            path.Replace(wxS("/"), kSep);
            return path;
        };
        // Folders come first because the files are written into them. Making "Samples/Bank 1" also
        // has to provide "Samples" itself, where loud.TQI goes.
        for (const wxChar* folder : row.folders)
            MakeDirs(root, native(folder));
        for (const wxChar* file : row.files)
        {
            wxFileName name(root + kSep + native(file));
            // The first byte records the length of the extension the file was written with, 3 for
            // tqi and 4 for tsmp, so the origin of a file can still be told after a rename.
            WriteFile(name.GetPath(), name.GetFullName(), Bytes{uint8_t(name.GetExt().length()), 2, 3});
        }
        auto model = Make<CQuenta>(Caps(5, 214, 700));
        // The bundle call runs on the same tree before the backup call and succeeds even in the
        // row whose backup restore ends with 2.
        EXPECT_EQ(model->Archive_OnPostUnZip(eArchive_Bundle, root, 0), 0);
        EXPECT_EQ(model->Archive_OnPostUnZip(eArchive_Backup, root, 0), row.result);
        for (const wxChar* path : row.present)
            EXPECT_TRUE(QuentaTests::Exists(root, native(path))) << wxString(path);
        for (const wxChar* path : row.absent)
            EXPECT_FALSE(QuentaTests::Exists(root, native(path))) << wxString(path);
        // True only for the row where pad.tqi and pad.tsmp lie side by side. A leading 4 proves
        // that pad.tsmp was not overwritten by pad.tqi, whose first byte is 3.
        if (QuentaTests::Exists(root, native(wxS("Samp Lib/pad.tqi"))))
        {
            // The sample that already had the new name kept its own contents.
            EXPECT_EQ(ReadFile(root + kSep + wxS("Samp Lib"), wxS("pad.tsmp")), (Bytes{4, 2, 3}));
        }
    }
}

// OS numbers are in hundredths, so 84 is 0.84. The build matters only at exactly 0.84: below 375
// few banks, from 375 to 443 the first many-bank layout, from 444 the second. 0.83 has few banks
// and 0.85 has the second layout even with build 0.
TEST(QuentaTest, Quenta2LayoutByVersionAndBuild)
{
    struct SRow
    {
        const char* name;
        uint32_t os, build;
        CQuenta2::ESampLibLayout layout;
    };
    const SRow rows[] = {
        {"0.84 build 374", 84, 374, CQuenta2::eSampLibLayout_FewBanks},
        {"0.84 build 375", 84, 375, CQuenta2::eSampLibLayout_ManyBanksV1},
        {"0.84 build 376", 84, 376, CQuenta2::eSampLibLayout_ManyBanksV1},
        {"0.84 build 443", 84, 443, CQuenta2::eSampLibLayout_ManyBanksV1},
        {"0.84 build 444", 84, 444, CQuenta2::eSampLibLayout_ManyBanksV2},
        {"0.84 build 445", 84, 445, CQuenta2::eSampLibLayout_ManyBanksV2},
        {"0.85 whatever the build", 85, 0, CQuenta2::eSampLibLayout_ManyBanksV2},
        {"0.83 build 0", 83, 0, CQuenta2::eSampLibLayout_FewBanks},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto model = Make<CQuenta2>(Caps(44, row.os, row.build));
        EXPECT_EQ(model->GetSampLibLayout(), row.layout);
        const bool few = row.layout == CQuenta2::eSampLibLayout_FewBanks;
        std::vector<wxString> names = {wxS("Samp Lib (Native)"), wxS("Samp Lib"), wxS("Program"), wxS("Live"),
                                       wxS("Settings"), wxS("E2P FFS")};
        // Only the few-banks layout has a "Transient" partition; index 2 puts it between "Samp
        // Lib" and "Program".
        if (few)
            names.insert(names.begin() + 2, wxS("Transient"));
        ExpectPartitionsFound(*model, names);
        SPartition const& sampLib = Part(*model, kPartitionNameSampLib);
        // Dedicated banks and the category column exclude each other: the column is shown only
        // where the banks do not already stand for categories.
        EXPECT_EQ(sampLib.m_dedicatedBanks, !few);
        EXPECT_EQ(sampLib.m_colCategory, few);
        unsigned bank = 0, entry = 0;
        // A sample location is converted only when there are many banks; with few banks the answer
        // is 1.
        EXPECT_EQ(model->ConvertLocation(CFileType::s_kTSMP, kStreamType_VBIN, 0x90002, 16, 1, &bank, &entry),
                  few ? 1 : 0);
        if (few)
        {
            SPartition const& transient = Part(*model, wxS("Transient"));
            EXPECT_TRUE(transient.m_checks.IsEmpty());
            EXPECT_FALSE(transient.m_backup);
            EXPECT_FALSE(transient.m_colDate);
            EXPECT_EQ(transient.GetFileTypeSupported(CFileType::s_kTSMP), 0);
            EXPECT_EQ(transient.GetFileExtensionSupported(Brusk::FileSystem::FileExtension_kTSMP3), 0);
        }
    }
}

// In the rows that convert, entry 4 survives only if the sample stays in its bank. Main type 18,
// sub type 2 in bank 22 under v2 stays at 22/4, while sub type 1 in bank 0 moves to bank 23 and
// gets entry 0xFFFFFFFF in place of a fixed one.
TEST(QuentaTest, Quenta2SampleLocations)
{
    struct SRow
    {
        const char* name;
        uint32_t build;  // at OS 0.84: 400 many banks v1, 500 v2
        unsigned main, sub;
        Brusk::FileStream::EStreamType stream;
        unsigned bank;
        int result;
        unsigned newBank, newEntry;
    };
    const SRow rows[] = {
        {"v1 wind has no bank", 400, 18, 1, kStreamType_VBIN, 0, 0, 23, 0xFFFFFFFF},
        {"v1 user", 400, 15, 3, kStreamType_VBIN, 22, 0, 22, 4},
        {"v2 wind solo", 500, 18, 1, kStreamType_VBIN, 0, 0, 23, 0xFFFFFFFF},
        {"v2 wind ensemble", 500, 18, 2, kStreamType_VBIN, 22, 0, 22, 4},
        {"v2 user", 500, 15, 0, kStreamType_VBIN, 0, 0, 24, 0xFFFFFFFF},
        {"v2 brass solo", 500, 12, 1, kStreamType_VBIN, 3, 0, 3, 4},
        {"raw sound pack", 500, 12, 1, kStreamType_TSP, 3, 1, 0, 0},
        {"plain file", 500, 12, 1, kStreamType_Plain, 3, 1, 0, 0},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto model = Make<CQuenta2>(Caps(44, 84, row.build));
        unsigned bank = 0, entry = 0;
        // Main type 18 with sub type 1 is packed as 0x120001. The entry passed in is 4 in every
        // row.
        EXPECT_EQ(model->GetLocationConverter()->ConvertLocation(CFileType::s_kTSMP, row.stream, row.main << 16 | row.sub,
                                                                 row.bank, 4, &bank, &entry),
                  row.result);
        // The zeros in the rows with result 1 are only fillers, so bank and entry are not compared
        // there.
        if (row.result != 0)
            continue;
        EXPECT_EQ(bank, row.newBank);
        EXPECT_EQ(entry, row.newEntry);
    }
    auto model = Make<CQuenta2>(Caps(44, 84, 500));
    unsigned bank = 0, entry = 0;
    EXPECT_EQ(model->ConvertLocation(CFileType::s_kTPNO, kStreamType_VBIN, 0, 1, 1, &bank, &entry), 1);

    using Pellix::TavloSmp::EMainCat;
    // Sub type -1 leaves the choice to main type and layout. Main type 18 then goes to 23 in the
    // first layout but to 22 in the second, the bank that sub type 2 keeps above, not the 23 given
    // to sub type 1.
    EXPECT_EQ(CQuenta2::S_GetBank(EMainCat(9), -1, CQuenta2::eSampLibLayout_ManyBanksV2), 15u);
    EXPECT_EQ(CQuenta2::S_GetBank(EMainCat(18), -1, CQuenta2::eSampLibLayout_ManyBanksV1), 23u);
    EXPECT_EQ(CQuenta2::S_GetBank(EMainCat(18), -1, CQuenta2::eSampLibLayout_ManyBanksV2), 22u);
}

// Bank 25 is the last one accepted; bank 26 and the piano kind return 1. The 7 put in beforehand
// stays in front. The id 0x20009 has 9 in its lower half and 2 in its upper half, the reverse of
// the location word 0x90002.
TEST(QuentaTest, Quenta2BankCategoriesTranscodeAndEntries)
{
    auto model = Make<CQuenta2>(Caps(44, 100, 500));
    std::vector<Brusk::SoundLibrary::CategoryID> out = {7};
    EXPECT_EQ(model->BankToCategories(eCategoryIntrumentType_Sample, 16, out), 0);
    EXPECT_EQ(model->BankToCategories(eCategoryIntrumentType_Sample, 25, out), 0);
    EXPECT_EQ(model->BankToCategories(eCategoryIntrumentType_Sample, 26, out), 1);
    EXPECT_EQ(model->BankToCategories(eCategoryIntrumentType_Piano, 0, out), 1);
    EXPECT_EQ(out, (std::vector<Brusk::SoundLibrary::CategoryID>{7, 0x20009, 0}));

    EXPECT_TRUE(model->IsTranscode(Brusk::FileSystem::CFile(wxS("/x/a.tsmp"))));
    EXPECT_FALSE(model->IsTranscode(Brusk::FileSystem::CFile(wxS("/x/a.tsmp3"))));
    EXPECT_FALSE(model->IsTranscode(Brusk::FileSystem::CFile(wxS("/x/a.tsmp4"))));

    SPartition const& program = Part(*model, wxS("Program"));
    EXPECT_EQ(program.GetType(), kPartitionTypePerformance);
    EXPECT_EQ(program.FormatEntry(0), wxS("1:1"));
    // Five entries make a page, and both numbers count from 1: 7 is one full page plus 2, hence
    // page 2, slot 3.
    EXPECT_EQ(program.FormatEntry(7), wxS("2:3"));
    EXPECT_EQ(program.GetCategories().size(), 19u);
    EXPECT_EQ(program.GetBundleExt().GetString(), wxS("tq2pbundle"));
    CDepInfo const& dep = program.GetDepInfo();
    ASSERT_EQ(dep.GetCnt(), 4u);
    EXPECT_EQ(dep.GetEntrySlotName(3), wxS("D"));
    EXPECT_EQ(model->GetKeyboardLoKey(), 36u);
    EXPECT_EQ(model->GetKeyboardHiKey(), 96u);
    EXPECT_EQ(model->GetVersion_Min(), 80u);
}

// A backup is accepted only if the version and build in its meta.xml lead to the same bank layout
// as the instrument's. "84 443" differs from build 400 yet shares its layout and passes; "84 374"
// and "85 0" fall on either side and are refused.
TEST(QuentaTest, Quenta2BackupLayoutTest)
{
    struct SRow
    {
        const char* name;
        const char* meta;  // null: no meta.xml
        int result;
        // Null stands for the long mismatch message held in other.
        const wxChar* text;
    };
    const wxString other = wxS("The backup archive you have selected does not match the Samp Lib bank configuration of "
                               "the connected instrument.\n\nA converter is coming...");
    // The instrument is at OS 0.84 build 400: many banks, first version.
    const SRow rows[] = {
        {"no meta.xml", nullptr, 1, wxS("The backup archive you have selected is corrupt.")},
        {"meta.xml that does not load", "broken", 1, wxS("The backup archive you have selected is corrupt.")},
        {"same layout", "84 443", 0, wxS("Success")},
        {"few banks", "84 374", 1, nullptr},
        {"newer layout", "85 0", 1, nullptr},
    };
    // Has to be in place before the first backup call, which depends on it to read meta.xml.
    SetBackupMetaReader(&QuentaTests::ReadMeta);
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        Brusk::FileSystem::CTempFolder temp(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
        if (row.meta)
            WriteText(temp.GetDir(), wxS("meta.xml"), row.meta);
        auto model = Make<CQuenta2>(Caps(44, 84, 400));
        // A bundle succeeds even without a meta.xml, so the layout comparison concerns backups
        // alone.
        EXPECT_EQ(model->Archive_OnPostUnZip(eArchive_Bundle, temp.GetDir(), 0), 0);
        EXPECT_EQ(model->Archive_OnPostUnZip(eArchive_Backup, temp.GetDir(), 0), row.result);
        EXPECT_EQ(model->Archive_GetResultString(), row.text ? wxString(row.text) : other);
    }
    SetBackupMetaReader(nullptr);

    Brusk::FileSystem::CTempFolder temp(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    // The function is given only the bank's name and looks below "Samp Lib" by itself, as the
    // check after MakeDirs shows.
    EXPECT_FALSE(CQuenta2::S_DoesSampLibFolderExist(temp.GetDir(), wxS("Bank 1")));
    MakeDirs(temp.GetDir(), wxS("Samp Lib") + QuentaTests::kSep + wxS("Bank 1"));
    EXPECT_TRUE(CQuenta2::S_DoesSampLibFolderExist(temp.GetDir(), wxS("Bank 1")));
}
