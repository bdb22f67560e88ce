/*
 * Checks the Arden models with tables of rows that run against models built through the registry.
 * Ids 32, 34, 45 and 57 stand for Arden, Arden 2, Arden 5 and Arden 6; the last two often share a
 * loop because the same sample library and location rules are expected of them. The Build helper
 * makes a new model on each call, so a change made by SetModel or an archive check stays within
 * its row.
 */
#include "External/Brusk/Product/OlderModels/Arden.h"
#include "External/Brusk/Product/OlderModels/SampleBanks.h"
#include "External/Brusk/Product/OlderModels/tests/ModelTestUtil.h"
#include "External/Brusk/Product/BankCategories.h"
#include "External/Brusk/Codec/Threaded/tests/DriverFixture.h"

#include <gtest/gtest.h>

using namespace Brusk::Product;
using namespace ModelTestUtil;
using Brusk::FileStream::kStreamType_Plain;
using Brusk::FileStream::kStreamType_TSP;
using Brusk::FileStream::kStreamType_VBIN;
using Brusk::FileSystem::CFileType;

namespace ArdenTests
{
// The defaults, OS 1.20 and build 300, lie above the version gates tested below, so all four ids
// give a model. When New fails, the expectation marks the test as failed and the returned pointer
// is whatever New left, null at the start.
std::unique_ptr<CProductBase> Build(uint32_t id, uint32_t os = 120, uint32_t build = 300)
{
    CRegistry registry;
    CProductBase* raw = nullptr;
    EXPECT_EQ(registry.Get().New(Caps(id, os, build), &raw), 0);
    return std::unique_ptr<CProductBase>(raw);
}
}  // namespace ArdenTests

TEST(ArdenTest, VariantsAndVersionGates)
{
    struct SRow
    {
        const char* name;
        uint32_t id, os, build;
        int result;
        bool (*is)(CProductBase const*);
    };
    // The rows stand on both sides of the gate at 100: for Arden 2 and Arden 5, 99 is refused with
    // 2 and 100 is accepted. OS 1 with build 1 passes for id 34 but not for 45, while ids 32 and
    // 57 are accepted below 100.
    const SRow rows[] = {
        {"Arden", 32, 50, 1, 0, &Is<CArden>},
        {"Arden 2 at 0.99", 34, 99, 300, 2, nullptr},
        {"Arden 2 at 1.00", 34, 100, 300, 0, &Is<CArden2>},
        {"Arden 2 at 1.01", 34, 101, 300, 0, &Is<CArden2>},
        {"Arden 2 development instrument", 34, 1, 1, 0, &Is<CArden2>},
        {"Arden 5 at 0.99", 45, 99, 300, 2, nullptr},
        {"Arden 5 development instrument has no exception", 45, 1, 1, 2, nullptr},
        {"Arden 5 at 1.00", 45, 100, 300, 0, &Is<CArden5>},
        {"Arden 5 at 1.01", 45, 101, 300, 0, &Is<CArden5>},
        {"Arden 6 at any version", 57, 1, 2, 0, &Is<CArden6>},
    };
    CRegistry registry;
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        CProductBase* raw = nullptr;
        EXPECT_EQ(registry.Get().New(Caps(row.id, row.os, row.build), &raw), row.result);
        std::unique_ptr<CProductBase> model(raw);
        EXPECT_EQ(raw != nullptr, row.result == 0);
        // Refused rows hold a null function pointer, so it is called only when there is a model.
        if (raw)
        {
            EXPECT_TRUE(row.is(raw));
        }
    }
}

TEST(ArdenTest, ModelValues)
{
    struct SRow
    {
        uint32_t id;
        const wxChar* name;
        unsigned recommended;
        const wxChar* ext;
        // The cache column stands for two answers, the file cache and unique names when
        // organizing, which go together in these models.
        bool clipforge, cache;
    };
    const SRow rows[] = {
        {32, wxS("Tavlo Arden"), 148, wxS("tab"), false, false},
        {34, wxS("Tavlo Arden 2"), 120, wxS("ta2b"), true, false},
        {45, wxS("Tavlo Arden 5"), 100, wxS("ta5b"), true, true},
        {57, wxS("Tavlo Arden 6"), 100, wxS("ta6b"), true, true},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.id);
        auto model = ArdenTests::Build(row.id);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->GetName(), row.name);
        EXPECT_EQ(model->GetVersion_Min(), 100u);
        EXPECT_EQ(model->GetVersion_Recommended(), row.recommended);
        EXPECT_EQ(model->GetVersion_Max(), kVersionUnlimited);
        EXPECT_EQ(model->GetExt_Backup().GetString(), row.ext);
        EXPECT_EQ(model->GetDesc_Backup(), wxString(row.name) + wxS(" Backup"));
        EXPECT_EQ(model->IsClipforge3Supported(), row.clipforge);
        EXPECT_EQ(model->IsFileCacheSupported(), row.cache);
        EXPECT_EQ(model->IsOrganizeUniqueNamesEnabled(), row.cache);
    }
}

TEST(ArdenTest, PartitionsOfEveryModel)
{
    struct SRow
    {
        uint32_t id;
        std::vector<wxString> names;
    };
    // The names differ in small ways that matter for lookup: Arden has System where the others
    // have Settings, and only Arden 2 calls its native pedal partition Piano Pedal (Native).
    const SRow rows[] = {
        {32, {wxS("Piano (Native)"), wxS("Piano"), wxS("Pedal (Native)"), wxS("Program"), wxS("Live"), wxS("System")}},
        {34, {wxS("Piano (Native)"), wxS("Piano"), wxS("Piano Pedal (Native)"), wxS("Piano Pedal"),
              wxS("Samp Lib (Native)"), wxS("Samp Lib"), wxS("Program"), wxS("Live"), wxS("Settings")}},
        {45, {wxS("Piano (Native)"), wxS("Piano"), wxS("Pedal (Native)"), wxS("Piano Pedal"), wxS("Samp Lib (Native)"),
              wxS("Samp Lib"), wxS("Program"), wxS("Live"), wxS("Settings"), wxS("E2P FFS")}},
        {57, {wxS("Piano (Native)"), wxS("Piano"), wxS("Pedal (Native)"), wxS("Piano Pedal"), wxS("Samp Lib (Native)"),
              wxS("Samp Lib"), wxS("Program"), wxS("Live"), wxS("Settings"), wxS("E2P FFS")}},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.id);
        auto model = ArdenTests::Build(row.id);
        ASSERT_TRUE(model);
        ExpectPartitionsFound(*model, row.names);
    }

    auto arden2 = ArdenTests::Build(34);
    SPartition const& program2 = Part(*arden2, wxS("Program"));
    EXPECT_FALSE(program2.m_colCategory);
    EXPECT_EQ(program2.GetBundleExt().GetString(), wxS("ta2pb"));
    EXPECT_EQ(program2.GetDepInfo().GetCnt(), 2u);
    // The Arden 2 pedal partition keeps only the kind's own checks.
    EXPECT_EQ(Part(*arden2, wxS("Piano Pedal")).m_checks.Get(0).GetType(), kCheckFileStatus);

    // Arden 5 and Arden 6 must agree here in all but their file extensions, so one loop serves
    // both and picks the extension by id.
    for (uint32_t id : {45u, 57u})
    {
        SCOPED_TRACE(id);
        auto model = ArdenTests::Build(id);
        SPartition const& sampLib = Part(*model, kPartitionNameSampLib);
        EXPECT_TRUE(sampLib.m_dedicatedBanks);
        EXPECT_FALSE(sampLib.m_colCategory);
        // The same file type gives 3 or 0 depending on the second argument: 350 is turned down and
        // 450 accepted.
        EXPECT_EQ(sampLib.GetFileTypeSupported(CFileType::s_kTSMP, 350), 3);
        EXPECT_EQ(sampLib.GetFileTypeSupported(CFileType::s_kTSMP, 450), 0);
        EXPECT_EQ(sampLib.GetFileExtWildcard(), wxS("*.tsmp4;*.tsmp;*.tsmp3"));
        EXPECT_EQ(Part(*model, wxS("Piano Pedal")).m_checks.Get(0).GetType(), kCheckOldPedalSounds);
        SPartition const& program = Part(*model, wxS("Program"));
        EXPECT_EQ(program.GetBundleExt().GetString(), id == 45 ? wxS("ta5pbundle") : wxS("ta6pbundle"));
        EXPECT_EQ(program.GetDepInfo().GetCnt(), 4u);
        EXPECT_EQ(program.GetCategories().size(), 22u);
        EXPECT_EQ(program.Category_GetName(3), wxS("Percussion Tuned"));
        EXPECT_EQ(program.GetFileTypeSupported(CFileType(wxString(id == 45 ? wxS("ta5p") : wxS("ta6p")))), 0);
        EXPECT_EQ(Part(*model, wxS("Settings")).GetFileTypeSupported(CFileType(wxString(id == 45 ? wxS("ta5t") : wxS("ta6t")))), 0);
    }
}

TEST(ArdenTest, Arden2SampleLibraryThresholds)
{
    struct SRow
    {
        const char* name;
        uint32_t os, build;
        bool v2;
    };
    // V2 needs both values: the first two rows each miss one of them by 1, and the third sits
    // exactly on the edge.
    const SRow rows[] = {
        {"1.16 build 222", 116, 222, false}, {"1.17 build 221", 117, 221, false},
        {"1.17 build 222", 117, 222, true},  {"1.18 build 223", 118, 223, true},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto model = ArdenTests::Build(34, row.os, row.build);
        EXPECT_EQ(dynamic_cast<SPartitionSampLibV2 const*>(&Part(*model, kPartitionNameSampLib)) != nullptr, row.v2);
    }
}

TEST(ArdenTest, PianoLocationTables)
{
    struct SRow
    {
        const char* name;
        uint32_t id;
        unsigned bank;
        unsigned newBank;
    };
    // The letter in a name marks the table a model uses: A for Arden, B for Arden 2, C for Arden 5
    // and 6. The rows include values at and past the ends, which still give a bank: banks 0 and 8
    // of A both go to 3, and banks 0 and 16 of C both go to 5.
    const SRow rows[] = {
        {"A bank 0", 32, 0, 3},   {"A bank 1", 32, 1, 3},   {"A bank 4", 32, 4, 4},  {"A bank 7", 32, 7, 5},
        {"A bank 8", 32, 8, 3},   {"B bank 1", 34, 1, 0},   {"B bank 3", 34, 3, 3},  {"B bank 7", 34, 7, 5},
        {"B bank 8", 34, 8, 3},   {"C bank 0", 45, 0, 5},   {"C bank 1", 45, 1, 0},  {"C bank 3", 45, 3, 2},
        {"C bank 14", 57, 14, 4}, {"C bank 15", 45, 15, 4}, {"C bank 16", 45, 16, 5}, {"C bank 8", 57, 8, 5},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto model = ArdenTests::Build(row.id);
        // 99 is no expected result, so a call that returns 0 without writing its outputs would
        // fail the checks.
        unsigned bank = 99, entry = 99;
        EXPECT_EQ(model->GetLocationConverter()->ConvertLocation(CFileType::s_kTPNO, kStreamType_TSP, 0, row.bank, 3,
                                                                 &bank, &entry),
                  0);
        EXPECT_EQ(bank, row.newBank);
        EXPECT_EQ(entry, 3u);
        // The same call with a plain stream must be declined; it comes last because it reuses both
        // variables.
        EXPECT_EQ(model->GetLocationConverter()->ConvertLocation(CFileType::s_kTPNO, kStreamType_Plain, 0, row.bank, 3,
                                                                 &bank, &entry),
                  1);
    }
}

TEST(ArdenTest, SampleLocationsByCategory)
{
    struct SRow
    {
        const char* name;
        unsigned main, sub;
        Brusk::FileStream::EStreamType stream;
        unsigned bank;
        int result;
        unsigned newBank, newEntry;
    };
    // The entry passed in is 7 for each row: it comes back when the bank stays and turns into
    // 0xFFFFFFFF when the bank changes. Synth sub-category 5 has no bank of its own and goes to
    // 25, the undefined one. Main category 40 ends there too, and since it starts in 25 it keeps
    // its 7.
    const SRow rows[] = {
        {"ensemble strings already in their bank", 9, 2, kStreamType_VBIN, 16, 0, 16, 7},
        {"ensemble strings from another bank", 9, 2, kStreamType_VBIN, 3, 0, 16, 0xFFFFFFFF},
        {"synth sub-category 5 has no bank", 10, 5, kStreamType_VBIN, 2, 0, 25, 0xFFFFFFFF},
        {"any sub-category of bass", 1, 9, kStreamType_VBIN, 1, 0, 1, 7},
        {"wind solo", 18, 1, kStreamType_VBIN, 0, 0, 23, 0xFFFFFFFF},
        {"a main category past the table", 40, 0, kStreamType_VBIN, 25, 0, 25, 7},
        {"plain file", 9, 2, kStreamType_Plain, 16, 1, 0, 0},
        {"raw sound pack", 9, 2, kStreamType_TSP, 16, 1, 0, 0},
    };
    for (uint32_t id : {45u, 57u})
    {
        auto model = ArdenTests::Build(id);
        for (SRow const& row : rows)
        {
            SCOPED_TRACE(row.name);
            unsigned bank = 0, entry = 0;
            // The category code holds the main category from bit 16 up and the sub-category below
            // it: 9 and 2 give 0x90002.
            EXPECT_EQ(model->GetLocationConverter()->ConvertLocation(CFileType::s_kTSMP, row.stream,
                                                                     row.main << 16 | row.sub, row.bank, 7, &bank,
                                                                     &entry),
                      row.result);
            // A result of 1 carries no location, so the last two columns of those rows are not
            // compared.
            if (row.result != 0)
                continue;
            EXPECT_EQ(bank, row.newBank);
            EXPECT_EQ(entry, row.newEntry);
        }
    }
}

TEST(ArdenTest, CategoryBanksAgreeWithTheSampleBankCategoryTable)
{
    // Same main category per bank; a bank that names a sub-category names the code's.
    const auto codes = GetSampleBankCategoryTable();
    const auto banks = SampleBanks::ManyBanksV2();
    // Has to stop the test on a mismatch, since the last loop indexes codes by the size of banks.
    ASSERT_EQ(banks.size(), codes.size());
    // The first version lacks the two wind banks and is otherwise the same.
    const auto v1 = SampleBanks::ManyBanksV1();
    ASSERT_EQ(v1.size(), 24u);
    for (size_t i = 0; i < v1.size(); ++i)
    {
        // Skips the two wind banks, 22 and 23: user goes from 22 to 24 and undefined from 23 to
        // 25.
        const size_t same = i < 22 ? i : i + 2;
        EXPECT_EQ(v1[i].main, banks[same].main);
        EXPECT_EQ(v1[i].sub, banks[same].sub);
    }
    for (size_t i = 0; i < banks.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(unsigned(banks[i].main), codes[i] >> 16);
        // A bank for any sub-category holds -1, which has no counterpart in the code, so only its
        // main category is compared.
        if (banks[i].sub != SampleBanks::kAnySub)
        {
            EXPECT_EQ(unsigned(banks[i].sub), codes[i] & 0xFF);
        }
    }
}

// The generation comes from the file's own header sections.
TEST(ArdenTest, TranscodeOnlyKnownOlderSampleGenerations)
{
    using Pellix::TavloSmp::kSubFormat_Normal;
    DriverFixture::STempDir dir;
    // The last file has a second generation header under a program extension, so it shows that the
    // content alone does not decide.
    struct SFile
    {
        const wxChar* name;
        Brusk::Codec::SCodec codec;
    } const files[] = {
        {wxS("gen2.tsmp"), {Pellix::TavloSmp::kFormat_2, kSubFormat_Normal, Pellix::TavloSmp::kMetric_Freescale, 0}},
        {wxS("gen3.tsmp3"), {Pellix::TavloSmp::kFormat_3, kSubFormat_Normal, Pellix::TavloSmp::kMetric_Sharc, 0}},
        {wxS("gen4.tsmp4"), {Pellix::TavloSmp::kFormat_4, kSubFormat_Normal, Pellix::TavloSmp::kMetric_Sharc, 0}},
        {wxS("gen2.ta5p"), {Pellix::TavloSmp::kFormat_2, kSubFormat_Normal, Pellix::TavloSmp::kMetric_Freescale, 0}},
    };
    for (auto const& f : files)
        DriverFixture::WriteSampleFile(dir.File(f.name), f.codec, 1, {}, true);
    {
        // The block closes the file before a model reads it. 17 is the length of the text without
        // its ending null.
        wxFFile broken(dir.File(wxS("broken.tsmp")), "wb");
        broken.Write("not a sample file", 17);
    }
    struct SRow
    {
        const char* name;
        const wxChar* file;
        bool transcode;
    };
    // Generations 2 and 3 are to be transcoded and generation 4 is taken as it is; a file whose
    // header cannot be read must give false instead of a guess.
    const SRow rows[] = {
        {"second generation", wxS("gen2.tsmp"), true},
        {"third generation", wxS("gen3.tsmp3"), true},
        {"unreadable header", wxS("broken.tsmp"), false},
        {"the accepted generation is not transcoded", wxS("gen4.tsmp4"), false},
        {"a program", wxS("gen2.ta5p"), false},
    };
    for (uint32_t id : {45u, 57u})
    {
        auto model = ArdenTests::Build(id);
        for (SRow const& row : rows)
        {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(model->IsTranscode(Brusk::FileSystem::CFile(dir.File(row.file))), row.transcode);
        }
    }
    // Arden 2 declines the same file that the two newer models transcode.
    EXPECT_FALSE(ArdenTests::Build(34)->IsTranscode(Brusk::FileSystem::CFile(dir.File(wxS("gen2.tsmp")))));
}

TEST(ArdenTest, BackupSampleFolderCheck)
{
    struct SRow
    {
        const char* name;
        uint32_t id;
        bool samplesFolder;
        EArchive kind;
        int result;
    };
    // Only one mix is refused: Arden 5, a backup, and a Samples folder inside Samp Lib. Each of
    // the other rows changes one of the three and must pass.
    const SRow rows[] = {
        {"Arden 5 refuses the old sample layout", 45, true, eArchive_Backup, 1},
        {"Arden 5 takes a current backup", 45, false, eArchive_Backup, 0},
        {"Arden 5 takes a bundle", 45, true, eArchive_Bundle, 0},
        {"Arden 6 takes every backup", 57, true, eArchive_Backup, 0},
    };
    for (SRow const& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so the Samples folder of one row cannot decide the next.
        Brusk::FileSystem::CTempFolder temp(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
        if (row.samplesFolder)
            MakeDirs(temp.GetDir(), wxS("Samp Lib") + wxString(wxFileName::GetPathSeparator()) + wxS("Samples"));
        auto model = ArdenTests::Build(row.id);
        // The content version is not looked at.
        EXPECT_EQ(model->Archive_OnPostUnZip(row.kind, temp.GetDir(), 7), row.result);
        if (row.result == 1)
            EXPECT_TRUE(model->Archive_GetResultString().EndsWith(wxS("A converter is coming...")));
        else
            EXPECT_EQ(model->Archive_GetResultString(), wxS("Success"));
    }
}

TEST(ArdenTest, KeyboardsEntryNamesAndBanks)
{
    struct SKeys
    {
        const char* name;
        uint32_t id;
        unsigned short model;
        int result;
        unsigned lo, hi;
    };
    // Result 5 means the model number was refused and the keys keep their earlier values, which
    // are 0 and 0 for Arden 2 but already 21 and 108 for Arden 5 and 6. Arden accepts the number
    // without setting keys.
    const SKeys keys[] = {
        {"Arden 2 model 0", 34, 0, 0, 28, 100}, {"Arden 2 model 1", 34, 1, 0, 28, 100},
        {"Arden 2 model 2", 34, 2, 5, 0, 0},    {"Arden 2 model 3", 34, 3, 0, 21, 108},
        {"Arden 5 model 0", 45, 0, 0, 21, 108}, {"Arden 5 model 1", 45, 1, 0, 28, 100},
        {"Arden 5 model 2", 45, 2, 5, 21, 108}, {"Arden 6 model 3", 57, 3, 5, 21, 108},
        {"Arden keeps the base", 32, 3, 0, 0, 0},
    };
    for (SKeys const& row : keys)
    {
        SCOPED_TRACE(row.name);
        auto model = ArdenTests::Build(row.id);
        EXPECT_EQ(model->SetModel(row.model), row.result);
        EXPECT_EQ(model->GetKeyboardLoKey(), row.lo);
        EXPECT_EQ(model->GetKeyboardHiKey(), row.hi);
    }

    struct SEntry
    {
        const char* name;
        uint32_t id;
        unsigned location;
        const wxChar* text;
    };
    // Arden 2 and 5 count five programs to a page, so location 7 is page 2, program 3; Arden 6
    // counts six, which makes it page 2, program 2. Arden only adds 1.
    const SEntry entries[] = {
        {"Arden plain", 32, 7, wxS("8")},     {"Arden 2 first", 34, 0, wxS("01:1")}, {"Arden 2 eighth", 34, 7, wxS("02:3")},
        {"Arden 5 first", 45, 0, wxS("11")},  {"Arden 5 eighth", 45, 7, wxS("23")},  {"Arden 6 first", 57, 0, wxS("11")},
        {"Arden 6 eighth", 57, 7, wxS("22")},
    };
    for (SEntry const& row : entries)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Part(*ArdenTests::Build(row.id), wxS("Program")).FormatEntry(row.location), row.text);
    }

    // The three calls share this vector and it is compared whole at the end, so anything the piano
    // calls left in it would show.
    std::vector<Brusk::SoundLibrary::CategoryID> out;
    EXPECT_EQ(ArdenTests::Build(57)->BankToCategories(eCategoryIntrumentType_Piano, 6, out), 0);
    EXPECT_EQ(ArdenTests::Build(32)->BankToCategories(eCategoryIntrumentType_Piano, 0, out), 0);
    EXPECT_EQ(ArdenTests::Build(45)->BankToCategories(eCategoryIntrumentType_Sample, 16, out), 0);
    EXPECT_EQ(out, (std::vector<Brusk::SoundLibrary::CategoryID>{0xFFFFFFFF, 5, 16, 8, 0, 0x20009}));
}
